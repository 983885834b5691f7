// Dynamic-decal definition texts from tables: items with their looks,
// animations and ground rules, templates naming them; with comments, unknown
// words and stray marks when asked, for the reader's tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tools {

struct SDynamicDecalTemplateRecord;

struct SDecalFrameRow {
    float duration = 1.0f;
    std::string decal;
};

// A "Decal" line (one endless frame) when animated is false, else an
// "AnimatedDecal" block.
struct SDecalAnimationRow {
    bool animated = true;
    std::string decal;  // of a "Decal" line
    std::optional<int32_t> looping;
    std::optional<float> fadeInNext;  // "BlendDuration" with both values
    float fadeOutCurrent = 0.0f;
    std::vector<SDecalFrameRow> frames;
};

struct SDecalMaterialRow {
    std::string material;
    float share = 0.0f;
};

// Lines left out stay at the reader's defaults.
struct SDecalItemRow {
    std::string name;
    std::optional<float> fadeIn;  // "FadeDuration" with fadeOut
    float fadeOut = 0.0f;
    std::optional<float> opacity;
    std::optional<float> progressFadeLength;
    std::optional<float> materialRadius;
    std::optional<float> scaleX;  // "XZScale" with scaleZ
    float scaleZ = 0.0f;
    std::vector<SDecalAnimationRow> animations;
    std::vector<SDecalMaterialRow> forbidden;
    std::vector<SDecalMaterialRow> required;
};

struct SDecalTemplateRow {
    std::string name;
    std::vector<std::string> items;
    std::optional<float> lifetimeMinimum;  // "Lifetime" with lifetimeMaximum
    float lifetimeMaximum = 0.0f;
    std::optional<int32_t> persistent;
    std::optional<int32_t> sortKeyBase;
};

struct SDecalDefinitionRows {
    std::vector<SDecalItemRow> items;
    std::vector<SDecalTemplateRow> templates;
    // Templates ahead of the items: their "Item" lines then name nothing.
    bool templatesFirst = false;
};

struct SDecalTextOptions {
    // Line and block comments around and inside every block.
    bool comments = false;
    // A line of two unknown words at the start of every block and between
    // the top-level blocks.
    bool unknownWords = false;
    // A ';' before the top-level block of this number (in written order):
    // the reader stops there. Past the last block: after everything.
    std::optional<uint32_t> strayMarkBefore;
    // Keywords written in lower case.
    bool lowerCaseKeywords = false;
    // The last block's closing "End" left out: the end of the text ends it.
    bool omitLastEnd = false;
};

std::string DecalDefinitionsText(const SDecalDefinitionRows& rows, const SDecalTextOptions& options = {});

// The demo data set's "configs\main_dynamicdecals.txt": marks named after
// the demo's ".deg" decal templates "scorch", "blood", "splash" and "step",
// among them the combat presentation's "GrenadeExplosion", "BloodDeath" and
// "BloodPreDeath".
std::string DemoDecalDefinitionsText();
// The terrain's decal templates (a level's ".deg") the demo definitions name
// their frames by, each drawn with the texture of its name with "decal_" in
// front ("decal_scorch") and the flat normal map "yard_flat".
std::vector<SDynamicDecalTemplateRecord> DemoDecalTemplateRecords();

}  // namespace Tools
