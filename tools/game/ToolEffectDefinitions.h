// Move-effect and water-effect definition texts from tables: conditions,
// actions and the trigger blocks that join them; with comments, unknown
// words and stray marks when asked, for the readers' tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tools {

// What every definition text writer can add to a text.
struct SEffectTextOptions {
    // Line and block comments around and inside every block (never where a
    // name is read without skipping them).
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

// Lines left out stay at the reader's defaults.
struct SMoveConditionRow {
    std::string name;
    std::optional<std::string> material;
    std::optional<float> minSpeed;
    std::optional<float> maxSpeed;
    std::optional<float> minDistanceToGround;
    std::optional<float> maxDistanceToGround;
    std::optional<float> minRatioBelowWater;
    std::optional<float> maxRatioBelowWater;
    std::optional<float> cooldownTime;  // "Cooldown" with the two below
    float cooldownDistance = 0.0f;
    int32_t rearm = 0;
};

struct SMoveDecalRow {
    std::string decal;
    float delay = 0.0f;
    float offsetX = 0.0f;
    float offsetZ = 0.0f;
};

struct SMoveActionRow {
    std::string name;
    std::optional<uint32_t> effect;
    std::optional<SMoveDecalRow> decal;
};

struct SMoveTriggerRow {
    uint32_t samplePoint = 0;
    std::string condition;
    std::string action;
};

struct SMoveTypeRow {
    std::string name;
    std::vector<SMoveTriggerRow> triggers;
};

// Written in the order conditions, actions, move types, unless the move
// types go first (their triggers then name nothing).
struct SMoveEffectRows {
    std::vector<SMoveConditionRow> conditions;
    std::vector<SMoveActionRow> actions;
    std::vector<SMoveTypeRow> moveTypes;
    bool moveTypesFirst = false;
};

std::string MoveEffectsText(const SMoveEffectRows& rows, const SEffectTextOptions& options = {});

struct SWaterConditionRow {
    std::string name;
    std::optional<float> minSpeed;
    std::optional<float> maxSpeed;
    std::optional<float> minAngle;
    std::optional<float> maxAngle;
    std::optional<float> minXZRadius;
    std::optional<float> maxXZRadius;
    std::optional<float> minBelowSurface;
    std::optional<float> maxBelowSurface;
    std::optional<float> cooldownTime;  // "Cooldown" with the distance
    float cooldownDistance = 0.0f;
};

struct SWaterActionRow {
    std::string name;
    std::optional<uint32_t> effect;
};

struct SWaterTriggerRow {
    std::string condition;
    std::string action;
};

// One "Material" block: the water type and its triggers.
struct SWaterTypeRow {
    uint32_t waterType = 0;
    std::vector<SWaterTriggerRow> triggers;
};

struct SWaterEffectRows {
    std::vector<SWaterConditionRow> conditions;
    std::vector<SWaterActionRow> actions;
    std::vector<SWaterTypeRow> waterTypes;
    bool waterTypesFirst = false;
};

std::string WaterEffectsText(const SWaterEffectRows& rows, const SEffectTextOptions& options = {});

// The demo data set's "configs\main_moveeffects.txt" (footstep dust and
// splashes, with the decal "step" of the dynamic-decal file) and
// "configs\water\main_effects.txt" (splashes in water type 1).
std::string DemoMoveEffectsText();
std::string DemoWaterEffectsText();

}  // namespace Tools
