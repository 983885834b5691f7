// A typeface read from a ".jff" font file: faces, each one glyph set rendered
// at one pixel size, and the glyph textures every face shares. Text outputs
// pick the face nearest the size they want.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBaseStreamIn;
class CDspTexture;

struct SUIFontKerningPair {
    uint16_t next = 0;
    int16_t adjustment = 0;
};

struct SUIFontGlyph {
    uint16_t left = 0, top = 0, right = 0, bottom = 0;  // texels of the glyph texture
    int16_t a = 0;        // pen advance before the box
    uint16_t b = 0;       // box width
    int16_t c = 0;        // pen advance after the box
    uint16_t height = 0;  // box height
    int16_t yOffset = 0;  // from the pen's y to the top of the box
    uint32_t textureIndex = 0;
    uint32_t channelMask = 0;  // ARGB: the channel that holds the glyph
    std::vector<SUIFontKerningPair> kerning;
};

struct SUIFontFace {
    int16_t size = 0;
    int16_t lineHeight = 0;
    int16_t thirdMetric = 0;
    int16_t tabWidth = 0;
    int16_t spaceWidth = 0;  // always a third of the size
    uint16_t firstCode = 0;
    uint16_t lastCode = 0;
    std::vector<uint16_t> codeTable;  // glyph index per code, 0xFFFF for none
    std::vector<SUIFontGlyph> glyphs;

    // Null outside [firstCode, lastCode] and for a code without glyph.
    const SUIFontGlyph* FindGlyph(uint16_t code) const;
};

class CUIFont {
public:
    static constexpr uint16_t kNoGlyph = 0xFFFF;

    // Opens the path as a file that must exist and reads it; a file that
    // fails to read goes the file system's fatal read-error path.
    explicit CUIFont(const std::string& path);
    ~CUIFont();
    CUIFont(const CUIFont&) = delete;
    CUIFont& operator=(const CUIFont&) = delete;

    // Replaces the font with the stream's. Every count, range and index is
    // checked against the bytes left and the other counts; a font that fails
    // is refused whole (false, the font empty) and the stream hears of it as
    // a short read, so that a file stream reports it.
    bool Read(CBaseStreamIn& stream);

    // The face nearest the size, the earlier of equally near ones; null only
    // without faces.
    const SUIFontFace* FindFaceBySize(int16_t size) const;

    const std::vector<std::unique_ptr<SUIFontFace>>& Faces() const { return faces_; }
    const std::vector<std::string>& TextureNames() const { return textureNames_; }
    // Null when the texture manager did not exist at reading.
    CDspTexture* GetTexture(uint32_t index) const
    {
        return index < textures_.size() ? textures_[index].get() : nullptr;
    }
    size_t GetTextureCount() const { return textures_.size(); }

    // An empty font, for outputs made before any font file exists.
    CUIFont();

private:
    bool ReadFace(CBaseStreamIn& stream, SUIFontFace& face, uint32_t textureCount);
    bool ReadGlyph(CBaseStreamIn& stream, SUIFontGlyph& glyph, uint32_t textureCount);
    void Clear();

    std::vector<std::unique_ptr<SUIFontFace>> faces_;
    std::vector<std::unique_ptr<CDspTexture>> textures_;
    std::vector<std::string> textureNames_;
};

// Inline, as text output looks up every glyph through it.
inline const SUIFontGlyph* SUIFontFace::FindGlyph(uint16_t code) const
{
    if (code < firstCode || code > lastCode)
        return nullptr;
    const uint16_t index = codeTable[code - firstCode];
    return index == CUIFont::kNoGlyph ? nullptr : &glyphs[index];
}
