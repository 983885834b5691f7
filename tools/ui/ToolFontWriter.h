// Writes ".jff" font files: hand-made ones with every header, face, glyph and
// code-table field as given (inconsistent or cut short when asked), and
// fonts rendered from DejaVu Sans through FreeType with their glyph sheets
// as A8R8G8B8 DDS images, one glyph set per channel. For tests and fuzz
// seeds; the game only reads fonts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SToolFontGlyph {
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
    int16_t a = 0;
    uint16_t b = 0;
    int16_t c = 0;
    uint16_t height = 0;
    int16_t yOffset = 0;
    uint32_t textureIndex = 0;
    uint32_t channelMask = 0xFF000000u;
    std::vector<std::pair<uint16_t, int16_t>> kerning;  // next code, adjustment
};

struct SToolFontFace {
    int16_t size = 14;
    int16_t lineHeight = 16;
    int16_t thirdMetric = 0;
    int16_t tabWidth = 40;
    uint16_t storedSpaceWidth = 0;  // the reader computes its own
    uint16_t firstCode = 'A';
    uint16_t lastCode = 'A';
    std::vector<SToolFontGlyph> glyphs;
    // One entry per code from first to last; empty makes entry i = i for
    // codes with a glyph of that index, else 0xFFFF.
    std::vector<uint16_t> codeTable;
    // The glyph count as stored, when set.
    std::optional<uint16_t> storedGlyphCount;
};

struct SToolFont {
    uint32_t header[2] = {0x0046464Au, 1};
    std::vector<SToolFontFace> faces;
    std::vector<std::string> textureNames;
    std::optional<uint32_t> storedFaceCount;
    std::optional<uint32_t> storedTextureCount;
};

// The file's bytes, every scalar little-endian, or big-endian with swap set
// (the one unswapped glyph value excepted).
std::vector<uint8_t> ToolWriteFont(const SToolFont& font, bool swap = false);

// The channel masks in the order the renderer fills the channels.
inline constexpr uint32_t kToolFontChannelMasks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};

struct SToolRenderedFont {
    SToolFont font;
    // DDS files, one per texture name.
    std::vector<std::vector<uint8_t>> sheets;
};

// DejaVu Sans rendered at the sizes, codes first to last (those without an
// outline glyph, the space among them, get none), packed in rows into square
// sheets of the edge, filling red, green, blue then alpha before the next
// sheet. Sheets are named name + "_" + index. Empty font when FreeType or
// the font file cannot be had.
SToolRenderedFont ToolRenderDejaVuFont(const std::string& name, const std::vector<int16_t>& sizes,
                                       uint16_t firstCode = 32, uint16_t lastCode = 126, uint32_t sheetEdge = 256);

// Writes name.jff and the sheets as name_i.dds into the folder; false on a
// write error.
bool ToolWriteRenderedFont(const std::string& folder, const std::string& name, const SToolRenderedFont& font);

// The path of DejaVu Sans, empty when it is not installed.
std::string ToolDejaVuSansPath();
