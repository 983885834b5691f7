/*
 * Turns UTF-16 text into glyph quads, with glyphs and metrics from the one font face that
 * ChooseFace picked. Text goes from OutputTextInRect through OutputText to OutputPass, which walks
 * the characters with a pen, gathers quads into a run and hands the run to the virtual
 * AddGlyphRun; CUIFontOutput forwards it to its display. Measuring and wrapping share the glyph
 * lookup with its fallback character but leave kerning out. Choosing another face overwrites the
 * line height, so a custom one has to be set after the size.
 */
#include "ui/UIFontOutput.h"

#include "base/BaseString.h"
#include "base/BaseSystemInfo.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace {

// The wide digit test of the C locale.
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Compared with the system's language index in WrapText, where it allows breaks inside long words.
constexpr int32_t kJapanese = 1;

}  // namespace

CUIFontOutputBase::CUIFontOutputBase(CUIFont* font, uint32_t colour, int16_t size, uint16_t fallback)
    : fallbackChar(fallback), font(font)
{
    for (SUIColorRecord& record : colors)
        record = SUIColorRecord(colour);
    ChooseFace(size);
}

void CUIFontOutputBase::ChooseFace(int16_t wanted)
{
    face = font != nullptr ? font->FindFaceBySize(wanted) : nullptr;
    // Without a face the metrics keep their last values, which are 0 after construction, and the
    // glyph lookup finds nothing.
    if (face == nullptr)
        return;
    size = face->size;
    lineHeight = face->lineHeight;
    thirdMetric = face->thirdMetric;
    tabWidth = face->tabWidth;
    spaceWidth = face->spaceWidth;
}

void CUIFontOutputBase::SetSize(int16_t newSize)
{
    // Compares with the face's own size, so a wanted size that has no exact face is looked up
    // again on each call. An equal size changes nothing and keeps a custom line height.
    if (face == nullptr || newSize != face->size)
        ChooseFace(newSize);
}

void CUIFontOutputBase::SetLineHeight(int16_t spacing)
{
    // For 0 without a face the current line height stays.
    if (spacing != 0)
        lineHeight = spacing;
    else if (face != nullptr)
        lineHeight = face->lineHeight;
}

namespace {

// The per-glyph helpers are local and inlined: members of a library built
// as position-independent code are not inlined into each other.

[[gnu::always_inline]] inline const SUIFontGlyph* LookUpGlyph(const SUIFontFace* face, uint16_t fallback,
                                                              uint16_t code)
{
    if (face == nullptr)
        return nullptr;
    const SUIFontGlyph* glyph = face->FindGlyph(code);
    if (glyph == nullptr && fallback != 0)
        glyph = face->FindGlyph(fallback);
    return glyph;
}

// Tab, line break and space move the pen, other codes up to 32 nothing;
// true exactly for a line break.
[[gnu::always_inline]] inline bool MovePen(const CUIFontOutputBase& output, uint16_t code, SUIPoint& pen)
{
    // The pen is stepped in int and cast back to 16 bits. The x position is not reset at a line
    // break: the caller knows where its line started.
    if (code == 9) {
        pen.x = int16_t(pen.x + output.tabWidth);
    } else if (code == 10) {
        pen.y = int16_t(pen.y + output.lineHeight);
        return true;
    } else if (code == 32) {
        pen.x = int16_t(pen.x + output.spaceWidth);
    }
    return false;
}

// The glyph's quad at the pen; the pen moved past it and kerned towards the
// next code.
[[gnu::always_inline]] inline void PlaceGlyph(const SUIFontGlyph& glyph, uint16_t next, SUIPoint& pen,
                                              SUIGlyphQuad& quad)
{
    // With the pen at 10 and a, b, c of 1, 7, 1 the quad spans 11 to 18 and the pen ends at 19,
    // before kerning.
    pen.x = int16_t(pen.x + glyph.a);
    quad.screen.left = pen.x;
    quad.screen.top = int16_t(pen.y + glyph.yOffset);
    quad.screen.right = int16_t(pen.x + glyph.b);
    quad.screen.bottom = int16_t(quad.screen.top + glyph.height);
    quad.textureRect.left = int16_t(glyph.left);
    quad.textureRect.top = int16_t(glyph.top);
    quad.textureRect.right = int16_t(glyph.right);
    quad.textureRect.bottom = int16_t(glyph.bottom);
    quad.channelMask = glyph.channelMask;
    pen.x = int16_t(pen.x + glyph.b + glyph.c);
    // The first pair that names the next code counts. The match is on the code itself, even if
    // that code is later drawn with the fallback glyph.
    for (const SUIFontKerningPair& pair : glyph.kerning) {
        if (pair.next == next) {
            pen.x = int16_t(pen.x + pair.adjustment);
            break;
        }
    }
}

// Glyphs gathered until the texture or the colour changes, then handed on
// in one call. A quad is made only where a glyph is placed: every pass,
// five for an outlined label, would otherwise clear the whole run first.
struct SGlyphRun {
    static constexpr size_t kCapacity = 64;
    alignas(SUIGlyphQuad) std::byte storage[kCapacity * sizeof(SUIGlyphQuad)];
    size_t count = 0;
    uint32_t textureIndex = 0;
    const SUIColorRecord* colour = nullptr;

    // The empty body leaves the storage uninitialised; Next constructs each quad in place.
    SGlyphRun() {}
    // There is no bounds check here: the caller must flush at kCapacity before asking for another
    // quad. The members of the returned quad are for PlaceGlyph to fill.
    SUIGlyphQuad& Next() { return *::new (storage + count++ * sizeof(SUIGlyphQuad)) SUIGlyphQuad; }
    const SUIGlyphQuad* Quads() const { return std::launder(reinterpret_cast<const SUIGlyphQuad*>(storage)); }
};

}  // namespace

const SUIFontGlyph* CUIFontOutputBase::FindGlyph(uint16_t code) const
{
    return LookUpGlyph(face, fallbackChar, code);
}

void CUIFontOutputBase::AddGlyph(CDspTexture*, const SUIRect&, const SUIRect&, const SUIColorRecord&, uint32_t,
                                 int32_t)
{
}

void CUIFontOutputBase::AddGlyphRun(CDspTexture* texture, const SUIGlyphQuad* quads, size_t count,
                                    const SUIColorRecord& colour, int32_t layer)
{
    // Splits a run for derived classes that override AddGlyph alone; one that overrides
    // AddGlyphRun takes the whole run and bypasses AddGlyph.
    for (size_t i = 0; i < count; ++i)
        AddGlyph(texture, quads[i].screen, quads[i].textureRect, colour, quads[i].channelMask, layer);
}

// Places a single character as a run of one. After a true result the pen is one line lower but its
// x is unchanged, so the caller has to move it back to the start of the line.
bool CUIFontOutputBase::OutputChar(uint16_t code, const SUIColorRecord& colour, uint16_t next, SUIPoint& pen)
{
    if (code <= 32)
        return MovePen(*this, code, pen);
    const SUIFontGlyph* glyph = LookUpGlyph(face, fallbackChar, code);
    if (glyph == nullptr)
        return false;
    SUIGlyphQuad quad;
    PlaceGlyph(*glyph, next, pen, quad);
    // A glyph can come only from a face, and a face only from a font, so the font is not null
    // here.
    AddGlyphRun(font->GetTexture(glyph->textureIndex), &quad, 1, colour, layerOffset);
    return false;
}

// The common walk behind the coloured and the effect pass. The pen is the caller's and is left
// behind the last character; line breaks return it to the x it came in with.
void CUIFontOutputBase::OutputPass(const std::u16string& text, SUIPoint& pen, bool effectPass)
{
    const int16_t startX = pen.x;
    uint32_t index = 0;
    const size_t length = text.size();
    const char16_t* chars = text.data();
    SGlyphRun run;
    run.colour = effectPass ? &effectColor : &colors[0];
    // Resetting the count lets the storage be reused. The run's texture and colour must still be
    // the old ones when this is called, so both are changed only afterwards.
    auto flush = [&] {
        if (run.count == 0)
            return;
        AddGlyphRun(font->GetTexture(run.textureIndex), run.Quads(), run.count, *run.colour, layerOffset);
        run.count = 0;
    };
    size_t i = 0;
    while (i < length) {
        const char16_t c = chars[i];
        if (c != u'|') {
            // The raw following unit, 0 at the end of the text. Before a colour code this is the
            // bar, so kerning is looked up against the bar and not the letter behind the code.
            const uint16_t next = i + 1 < length ? uint16_t(chars[i + 1]) : 0;
            if (c <= 32) {
                if (MovePen(*this, uint16_t(c), pen))
                    pen.x = startX;
            } else if (const SUIFontGlyph* glyph = LookUpGlyph(face, fallbackChar, uint16_t(c))) {
                // Flushing a full run first keeps Next inside its storage; flushing on another
                // texture keeps one texture per run.
                if (run.count == SGlyphRun::kCapacity || (run.count != 0 && glyph->textureIndex != run.textureIndex))
                    flush();
                run.textureIndex = glyph->textureIndex;
                PlaceGlyph(*glyph, next, pen, run.Next());
            }
            ++i;
            continue;
        }
        // A control sequence up to its closing bar.
        ++i;
        // Without a closing bar the loop runs to the end of the text, and the rest is not drawn.
        while (i < length) {
            const char16_t d = chars[i];
            if (d == u'|') {
                ++i;
                break;
            }
            if (!effectPass && (d == u'c' || d == u'C')) {
                // A colour letter that ends the text has no digit to read. The glyphs gathered so
                // far are still handed on.
                if (i + 1 >= length) {
                    flush();
                    return;
                }
                // '2' selects slot 2. '7' gives 7 and is capped to 3; a unit below '0', such as
                // '/', wraps to 65535 in 16 bits and also ends at 3, so the index stays within the
                // four slots.
                index = std::min<uint32_t>(uint16_t(chars[i + 1] - u'0'), 3);
                // Compares slots, not colour values: naming the current slot again does not split
                // the run.
                if (&colors[index] != run.colour) {
                    flush();
                    run.colour = &colors[index];
                }
                i += 2;
                continue;
            }
            ++i;
        }
    }
    flush();
}

void CUIFontOutputBase::OutputColoredText(const std::u16string& text, SUIPoint& pen)
{
    OutputPass(text, pen, false);
}

void CUIFontOutputBase::OutputEffectText(const std::u16string& text, SUIPoint& pen)
{
    OutputPass(text, pen, true);
}

void CUIFontOutputBase::OutputText(SUIPoint position, const std::u16string& text)
{
    // Each pass gets a fresh pen, so the position stays untouched for the next one.
    auto pass = [&](int32_t dx, int32_t dy) {
        SUIPoint pen{int16_t(position.x + dx), int16_t(position.y + dy)};
        OutputEffectText(text, pen);
    };
    if (effect == kEffectOffset) {
        pass(effectDx, effectDy);
    } else if (effect == kEffectOutline) {
        // The four diagonal corners: offsets of 1 and 1 draw at (1, 1), (-1, -1), (1, -1) and (-1,
        // 1), ahead of the coloured text.
        pass(effectDx, effectDy);
        pass(-effectDx, -effectDy);
        pass(effectDx, -effectDy);
        pass(-effectDx, effectDy);
    }
    SUIPoint pen = position;
    OutputColoredText(text, pen);
}

void CUIFontOutputBase::OutputTextInRect(uint32_t verticalAlignment, const std::u16string& text,
                                         const SUIRect& rect, uint32_t horizontalAlignment)
{
    int32_t lines = 0;
    if (!text.empty()) {
        lines = 1;
        // The last unit is not looked at, so a trailing line break adds no line: "a\nb\n" counts
        // as 2.
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == u'\n')
                ++lines;
    }
    const int32_t s = size;
    const int32_t h = lineHeight;
    int16_t y = 0;
    switch (verticalAlignment) {
    case 0:
        y = int16_t(rect.top + s / 2);
        break;
    case 1:
        // For a rectangle from 0 to 100, size 14, line height 16 and 3 lines: 50 + 3 - 16 = 37.
        // With one line the last term is 0.
        y = int16_t((rect.top + rect.bottom) / 2 + s / 4 - (h * lines - h) / 2);
        break;
    case 2:
        // With the same numbers: 100 + 14 - 48 = 66.
        y = int16_t(rect.bottom + s - h * lines);
        break;
    default:
        break;
    }
    // Left-aligned text goes out whole, so a colour chosen on one line carries on to the next. In
    // the other alignments each line is a separate OutputText and starts again with colour slot 0.
    if (horizontalAlignment == 0) {
        OutputText({rect.left, y}, text);
        return;
    }
    if (horizontalAlignment != 1 && horizontalAlignment != 2)
        return;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        if (end > start) {
            const std::u16string line = text.substr(start, end - start);
            const int32_t w = GetLineWidth(line);
            const int16_t x = horizontalAlignment == 1 ? int16_t(rect.right - w)
                                                       : int16_t((rect.left + rect.right) / 2 - w / 2);
            OutputText({x, y}, line);
        }
        // Empty lines draw nothing but still take up their height.
        y = int16_t(y + h);
        if (end == text.size())
            break;
        start = end + 1;
    }
}

void CUIFontOutputBase::OutputNarrowTextInRect(const std::string& text, const SUIRect& rect,
                                               uint32_t horizontalAlignment, uint32_t verticalAlignment)
{
    // The two alignments change places here: this method takes the horizontal one first,
    // OutputTextInRect the vertical one.
    OutputTextInRect(verticalAlignment, BaseStringToWString(text), rect, horizontalAlignment);
}

uint16_t CUIFontOutputBase::CharWidth(char16_t c) const
{
    if (c == u'\t')
        return uint16_t(tabWidth);
    if (c == u' ')
        return uint16_t(spaceWidth);
    if (c == u'\n' || c == u'|')
        return 0;
    const SUIFontGlyph* glyph = LookUpGlyph(face, fallbackChar, uint16_t(c));
    return glyph != nullptr ? uint16_t(glyph->a + glyph->b + glyph->c) : 0;
}

uint16_t CUIFontOutputBase::GetLineWidth(const std::u16string& text) const
{
    uint16_t width = 0;
    for (size_t i = 0; i < text.size() && text[i] != u'\n'; ++i) {
        if (text[i] == u'|') {
            const size_t close = text.find(u'|', i + 1);
            if (close == std::u16string::npos)
                break;
            // The loop's own increment then steps past the closing bar: in "a|c1|b" the scan goes
            // from 1 to 4 and continues with b at 5.
            i = close;
        } else {
            width = uint16_t(width + CharWidth(text[i]));
        }
    }
    return width;
}

// Collects units into a word until one allows a break, then places the word and that unit after
// it. The breaking unit itself is not tested for fit. The result is cleared first, so it must not
// be the same string as the text.
uint16_t CUIFontOutputBase::WrapText(uint16_t maxWidth, const std::u16string& text, std::u16string& result) const
{
    result.clear();
    const bool japanese = CBaseSystemInfo::GetInstance().GetLanguageIndex() == kJapanese;
    int16_t remaining = int16_t(maxWidth);
    uint16_t widest = 0;
    std::u16string word;

    auto placeWord = [&] {
        if (word.empty())
            return;
        const uint16_t w = GetLineWidth(word);
        remaining = int16_t(remaining - w);
        // Nothing before it on its line: it stays however wide it is.
        if (remaining >= 0 || uint16_t(w + remaining) == maxWidth) {
            widest = std::max(widest, uint16_t(maxWidth - remaining));
        } else {
            result += u'\n';
            remaining = int16_t(maxWidth - w);
        }
        result += word;
        word.clear();
    };

    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool hasNext = i + 1 < text.size();
        const char16_t n = hasNext ? text[i + 1] : 0;
        // In Japanese a word of two units lets the next one break, unless it is a digit followed
        // by another digit.
        bool b = japanese && word.size() > 1;
        if (IsDigit(c) && hasNext && IsDigit(n))
            b = false;
        bool breaks;
        if (c > u'/') {
            breaks = (c >= u':' && c <= u'?') || b;
        } else {
            // Units up to '/' break, spaces and line breaks among them, except quotes and
            // parentheses, which stay with their word.
            b = c != u'"' && c != u'(' && c != u')' && c != u'\'';
            // The comma or point inside a number.
            if ((c == u',' || c == u'.') && !word.empty() && hasNext && IsDigit(word.back()) && IsDigit(n))
                b = false;
            breaks = b;
        }
        if (!breaks) {
            word += c;
        } else {
            placeWord();
            result += c;
            remaining = int16_t(remaining - CharWidth(c));
        }
        // A line break has no width of its own; the full room comes back after it has been
        // appended.
        if (c == u'\n')
            remaining = int16_t(maxWidth);
    }
    placeWord();
    return widest;
}

CUIFontOutput::CUIFontOutput(CUIDisplay* display, CUIFont* font, int16_t size, uint16_t fallback)
    : CUIFontOutputBase(font, 0xFFFFFFFFu, size, fallback), display(display)
{
    std::fill(std::begin(sounds), std::end(sounds), -1);
}

std::unique_ptr<CUIFontOutput> CUIFontOutput::CreateForFont(CUIDisplay* display, CUIFont* font)
{
    auto output = std::make_unique<CUIFontOutput>(display, font, int16_t(14), uint16_t(0));
    // The line height of the face chosen for the style size; 0 without one.
    output->lineSpacing = output->lineHeight;
    output->SetColor(0, SUIColorRecord(0xFF808080u));
    output->SetColor(1, SUIColorRecord(0xFFE0E0E0u));
    output->SetColor(2, SUIColorRecord(0xFFFFFFFFu));
    output->SetColor(3, SUIColorRecord(0xA0606060u));
    for (int32_t slot = 15; slot <= 17; ++slot)
        output->SetColor(slot, SUIColorRecord(0xFF00FFFFu));
    // SetColor reaches only text slots 1 to 3, so slot 0 is copied directly. A later SetColor(1)
    // does not change it.
    output->colors[0] = output->GetColor(1);
    return output;
}

void CUIFontOutput::SetColor(int32_t slot, const SUIColorRecord& record)
{
    colorSlots[slot] = record;
    // Slot 15 goes to text colour 1, 16 to 2 and 17 to 3.
    if (slot >= 15 && slot <= 17)
        colors[slot - 14] = record;
}

const SUIColorRecord& CUIFontOutput::GetColor(int32_t slot) const
{
    static const SUIColorRecord unset;
    const auto found = colorSlots.find(slot);
    return found != colorSlots.end() ? found->second : unset;
}

CDspTexture* CUIFontOutput::FindImage(int32_t slot, SUIRect& rect) const
{
    const auto found = images.find(slot);
    if (found == images.end())
        return nullptr;
    // Written only on a hit; the caller's rectangle is untouched when null is returned.
    rect = found->second.rect;
    return found->second.texture;
}

void CUIFontOutput::AddGlyphRun(CDspTexture* texture, const SUIGlyphQuad* quads, size_t count,
                                const SUIColorRecord& colour, int32_t layer)
{
    // Without a display the glyphs are dropped, while the pen has already advanced as usual.
    if (display != nullptr)
        display->AddGlyphQuads(texture, quads, count, colour, layer);
}
