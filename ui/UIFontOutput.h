// Text output: wide strings turned into glyph quads with one face of a font.
// The pen advances by the glyphs' ABC widths and kerning; tabs, line breaks
// and in-line colour codes ("|c1|") are interpreted; an offset copy or an
// outline in the effect colour can be drawn beneath; text is aligned in
// rectangles, measured and wrapped. Main thread only.
#pragma once

#include "ui/UIColor.h"
#include "ui/UIDisplay.h"
#include "ui/UIFont.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CDspTexture;

class CUIFontOutputBase {
public:
    static constexpr uint32_t kEffectNone = 0;
    static constexpr uint32_t kEffectOffset = 1;
    static constexpr uint32_t kEffectOutline = 2;

    // The face nearest the size; every text colour slot the colour.
    CUIFontOutputBase(CUIFont* font, uint32_t colour, int16_t size, uint16_t fallback);
    virtual ~CUIFontOutputBase() = default;

    // Chooses the nearest face again when the size differs from the face's.
    void SetSize(int16_t newSize);
    // The distance of a line break: the spacing a user sets, or the face's
    // own line height for 0.
    void SetLineHeight(int16_t spacing);
    // The code's glyph, else the fallback character's, else null.
    const SUIFontGlyph* FindGlyph(uint16_t code) const;
    // True exactly for a line break.
    bool OutputChar(uint16_t code, const SUIColorRecord& colour, uint16_t next, SUIPoint& pen);
    void OutputColoredText(const std::u16string& text, SUIPoint& pen);
    void OutputEffectText(const std::u16string& text, SUIPoint& pen);
    void OutputText(SUIPoint position, const std::u16string& text);
    void OutputTextInRect(uint32_t verticalAlignment, const std::u16string& text, const SUIRect& rect,
                          uint32_t horizontalAlignment);
    void OutputNarrowTextInRect(const std::string& text, const SUIRect& rect, uint32_t horizontalAlignment,
                                uint32_t verticalAlignment);
    // The width of the first line, without kerning and colour codes.
    uint16_t GetLineWidth(const std::u16string& text) const;
    // The text with line breaks placed for the width; the widest placed line.
    uint16_t WrapText(uint16_t maxWidth, const std::u16string& text, std::u16string& result) const;

    const SUIFontFace* GetFace() const { return face; }
    CUIFont* GetFont() const { return font; }

    int16_t size = 0;
    int16_t lineHeight = 0;
    int16_t thirdMetric = 0;
    int16_t tabWidth = 0;
    int16_t spaceWidth = 0;
    SUIColorRecord colors[4];
    uint8_t layerOffset = 0;
    uint32_t effect = kEffectNone;
    SUIColorRecord effectColor;
    int16_t effectDx = 1;
    int16_t effectDy = 1;
    uint16_t fallbackChar = 0;

protected:
    // Where a glyph quad goes; the base draws nowhere.
    virtual void AddGlyph(CDspTexture* texture, const SUIRect& box, const SUIRect& textureRect,
                          const SUIColorRecord& colour, uint32_t channelMask, int32_t layer);
    // Glyphs in text order that share texture, colour and layer; the base
    // hands each to AddGlyph.
    virtual void AddGlyphRun(CDspTexture* texture, const SUIGlyphQuad* quads, size_t count,
                             const SUIColorRecord& colour, int32_t layer);

private:
    void ChooseFace(int16_t wanted);
    // The pen advance of one character outside colour codes; 0 for a line
    // break, a bar and a code without glyph.
    uint16_t CharWidth(char16_t c) const;
    // One pass; with effect set every glyph takes the effect colour and the
    // colour codes are skipped.
    void OutputPass(const std::u16string& text, SUIPoint& pen, bool effectPass);

    CUIFont* font;
    const SUIFontFace* face = nullptr;
};

struct SUIFontImage {
    CDspTexture* texture = nullptr;
    SUIRect rect;
};

class CUIFontOutput : public CUIFontOutputBase {
public:
    static constexpr uint32_t kSoundSlots = 14;

    CUIFontOutput(CUIDisplay* display, CUIFont* font, int16_t size, uint16_t fallback);
    // Size 14, no fallback, and the style defaults of a font output.
    static std::unique_ptr<CUIFontOutput> CreateForFont(CUIDisplay* display, CUIFont* font);

    // Slots 15 to 17 also colour the text colour slots 1 to 3.
    void SetColor(int32_t slot, const SUIColorRecord& record);
    // Magenta when the slot is not set.
    const SUIColorRecord& GetColor(int32_t slot) const;
    // Null when the slot is not set.
    CDspTexture* FindImage(int32_t slot, SUIRect& rect) const;

    CUIDisplay* GetDisplay() const { return display; }

    int16_t styleSize = 14;
    int16_t lineSpacing = 0;
    uint32_t horizontalAlignment = 0;  // 0 left, 1 right, 2 centre
    uint32_t verticalAlignment = 1;    // 0 top, 1 centre, 2 bottom
    int32_t sounds[kSoundSlots];
    std::map<int32_t, SUIColorRecord> colorSlots;
    std::map<int32_t, SUIFontImage> images;
    SUIPoint pressShift{2, 2};
    SUIPoint pressGrowth{0, 0};
    SUIPoint hoverShift{0, 0};
    SUIPoint hoverGrowth{0, 0};
    SUIPoint borderSize{2, 2};
    SUIPoint extraPair{0, 0};

protected:
    void AddGlyphRun(CDspTexture* texture, const SUIGlyphQuad* quads, size_t count, const SUIColorRecord& colour,
                     int32_t layer) override;

private:
    CUIDisplay* display;
};
