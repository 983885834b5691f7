// Writes interface template sets ("interface.cui"): every section and
// record kind, nested window templates and hot keys per language slot, with
// any field, count or length as given so that damaged sets can be made. For
// tests, fuzz seeds and data sets; the game only reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Colours are packed 0xAARRGGBB and written as R, G, B, A.
struct SToolUINamedConstant {
    int32_t id = 0;  // -1 writes the id alone
    std::string name;
    std::string value;
    std::optional<uint32_t> storedNameLength;
    // Written as this many levels of one child each above the template
    // itself, every level with the template's fields: deep chains without a
    // deep tree in memory.
    uint32_t chainLevels = 0;
};

struct SToolUISound {
    int32_t id = 0;
    std::string fileName;
};

struct SToolUIColor {
    int32_t id = 0;
    uint8_t kind = 0;
    uint32_t colorA = 0xFFFFFFFFu;
    uint32_t colorB = 0xFFFFFFFFu;
};

// A font or a texture: a name and a file name.
struct SToolUINamedFile {
    int32_t id = 0;
    std::string name;
    std::string fileName;
};

struct SToolUIImage {
    int32_t id = 0;
    int32_t textureId = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};

struct SToolUIColorSlot {
    int32_t slot = 0;
    uint32_t colorA = 0xFFFFFFFFu;
    uint32_t colorB = 0xFFFFFFFFu;
    uint8_t kind = 0;
};

struct SToolUIFontOutput {
    int32_t id = 0;
    std::string name;
    int32_t fontId = 0;
    uint16_t size = 14;
    uint16_t lineSpacing = 0;
    uint8_t horizontalAlignment = 0;
    uint8_t verticalAlignment = 1;
    uint8_t effect = 0;
    int16_t effectX = 0, effectY = 0;
    uint16_t borderX = 2, borderY = 2;
    std::vector<SToolUIColorSlot> colors;
    std::vector<std::pair<int32_t, int32_t>> images;   // slot, image id
    std::vector<std::pair<uint16_t, int32_t>> sounds;  // slot index, sound id
    // The slot counts as stored, when set.
    std::optional<uint16_t> storedColorCount, storedImageCount, storedSoundCount;
};

struct SToolUIWindowTemplate {
    uint8_t layer = 0;
    uint32_t style = 0;
    int32_t fontOutputId = 0;
    int32_t imageId = -1;
    uint8_t kind = 0;
    uint8_t horizontalAlignment = 3;
    std::vector<std::pair<int16_t, int32_t>> soundOverrides;  // slot index, sound id
    std::string name;
    uint8_t horizontalAnchor = 0, verticalAnchor = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    int32_t captionId = -1;
    uint32_t captionContext = 0;
    uint32_t command = 0, unused1 = 0;
    uint32_t parameter = 0, unused2 = 0;
    int32_t toolTipId = -1;
    uint32_t toolTipContext = 0;
    int32_t alternateToolTipId = -1;
    uint32_t alternateToolTipContext = 0;
    std::vector<SToolUIWindowTemplate> children;
    std::optional<uint16_t> storedOverrideCount;
    std::optional<uint32_t> storedChildCount;
    std::optional<uint32_t> storedNameLength;
    // Written as this many levels of one child each above the template
    // itself, every level with the template's fields: deep chains without a
    // deep tree in memory.
    uint32_t chainLevels = 0;
};

struct SToolUIHotKey {
    uint32_t command = 0;
    uint32_t parameter = 0;
    int32_t keys[3] = {-1, -1, -1};  // language slots 0, 1, 2
};

struct SToolUIGroup {
    int32_t id = 0;
    std::string name;
    std::vector<SToolUIWindowTemplate> windows;
    std::vector<SToolUIHotKey> hotKeys;
    std::optional<uint32_t> storedWindowCount;
    std::optional<uint32_t> storedHotKeyCount;
};

struct SToolUITemplateSet {
    std::vector<SToolUINamedConstant> constants;
    std::vector<SToolUISound> sounds;
    std::vector<SToolUIColor> colors;
    std::vector<SToolUINamedFile> fonts;
    std::vector<SToolUINamedFile> textures;
    std::vector<SToolUIImage> images;
    std::vector<SToolUIFontOutput> fontOutputs;
    std::vector<SToolUIGroup> groups;
    // A section's record count as stored, when set (sections 1 to 8 at 0 to 7).
    std::optional<uint32_t> storedCounts[8];
};

// The file's bytes, little-endian.
std::vector<uint8_t> ToolWriteUITemplates(const SToolUITemplateSet& set);

// A chain of templates depth deep, one child each.
SToolUIWindowTemplate ToolUINestedTemplate(uint32_t depth, int32_t fontOutputId);

// A small set with something in every section: constants "EMainTextID"
// (id 1) and "EHelpTextID" (id 2), and in group 1 a 200 x 150 frame centred
// in its parent holding a title text (layer 1, caption 0 of context 1), a
// text button with background and overlay images (layer 3, caption 1) and
// an image view (layer 8) of image 1, the top-left 32 x 32 of texture
// "ui_main" (a 64 x 64 texture from textureFile); every font output uses
// font "main" from fontFile at size 14; one hot key.
SToolUITemplateSet ToolUIDemoTemplateSet(const std::string& fontFile, const std::string& textureFile);
