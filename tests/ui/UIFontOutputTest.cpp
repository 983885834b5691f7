/*
 * Checks how text is measured, wrapped, aligned and drawn by the font output, mostly with a
 * synthetic font whose metrics follow from the character code, so that expected positions can be
 * computed. A test makes a recording output over a font and calls a text method; each glyph
 * arrives in AddGlyph and is kept in drawing order, and the test compares those records or the
 * returned pen, width or text. One test renders DejaVu Sans instead, and the last two check the
 * defaults of CUIFontOutput. The language index is process-wide state that one test changes and
 * puts back.
 */
#include "base/BaseSystemInfo.h"
#include "tests/ui/UIFontTestSupport.h"
#include "ui/UIFontOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// One AddGlyph call. The position in the list matters as well, since a later glyph is drawn over
// an earlier one.
struct SGlyphCall {
    SUIRect box;
    SUIRect textureRect;
    uint32_t colour;
    uint32_t mask;
    int32_t layer;
};

// Replaces the drawing step by a list, so layout can be tested without textures or a device. The
// base class does all the placing; this class only sets recognisable colours and stores what it is
// handed.
class CRecordingOutput : public CUIFontOutputBase {
public:
    CRecordingOutput(CUIFont* font, int16_t size, uint16_t fallback = 0)
        : CUIFontOutputBase(font, 0xFFFFFFFFu, size, fallback)
    {
        // A colour per slot, so that every glyph tells its slot.
        for (uint32_t i = 0; i < 4; ++i)
            colors[i] = SUIColorRecord(0xFF000010u + i);
        // Its own value, outside the four slot colours, so Slot can tell an effect pass from the
        // text itself.
        effectColor = SUIColorRecord(0xFF0000EEu);
    }

    std::vector<SGlyphCall> calls;

protected:
    void AddGlyph(CDspTexture*, const SUIRect& box, const SUIRect& textureRect, const SUIColorRecord& colour,
                  uint32_t channelMask, int32_t layer) override
    {
        // Only colorA is kept, which is enough for Slot because the colours set in the constructor
        // differ there. The texture is dropped; the channel mask and texture rectangle identify
        // the glyph.
        calls.push_back({box, textureRect, colour.colorA, channelMask, layer});
    }
};

// The slot a recorded colour stands for; 9 for the effect colour.
int32_t Slot(uint32_t colour)
{
    // Inverts the numbering of the constructor: 0xFF000012 gives slot 2. Any other colour gives a
    // number outside 0 to 3 and so fails the comparison.
    return colour == 0xFF0000EEu ? 9 : int32_t(colour - 0xFF000010u);
}

// Writes the description to bytes and reads them back, so these tests go through the real reader.
// A failed read is reported with EXPECT_TRUE, and the font is still returned, so the pointer is
// not null.
std::unique_ptr<CUIFont> Font(const SToolFont& written)
{
    auto font = std::make_unique<CUIFont>();
    EXPECT_TRUE(ReadFont(*font, ToolWriteFont(written)));
    return font;
}

// Advance of a test-font glyph: A + B + C.
int16_t Advance(char16_t code)
{
    // For 'A' (65) this is 1 + (4 + 2) + (1 + 1) = 9, for 'V' (86) 1 + 6 + 1 = 8, for 'B' (66) 1 +
    // 4 + 1 = 6. It must agree with the metrics MakeFont writes; a change there breaks the
    // expected positions below.
    return int16_t(1 + 4 + code % 3 + 1 + code % 2);
}

// GoogleTest builds a new fixture for each test, so the font with faces 14 and 16 is fresh every
// time and outlives the outputs made in a test body.
class UIFontOutputTest : public ::testing::Test {
protected:
    std::unique_ptr<CUIFont> font = Font(MakeFont({14, 16}));
};

}  // namespace

TEST_F(UIFontOutputTest, ControlCodesMoveThePenWithoutDrawing)
{
    CRecordingOutput output(font.get(), 14);
    SUIPoint pen{10, 20};
    // The tab adds the face's tab width of 30 to the pen: 10 + 30 = 40.
    EXPECT_FALSE(output.OutputChar(9, output.colors[0], 0, pen));
    EXPECT_EQ(pen.x, 40);
    // True reports a line break. The pen goes down by the line height, 20 + 18 = 38, but x stays
    // at 40, so going back to the line's start is the caller's work.
    EXPECT_TRUE(output.OutputChar(10, output.colors[0], 0, pen));
    EXPECT_EQ(pen.y, 38);
    // A space adds 14 / 3 = 4, and 44 also shows that the line break left x alone.
    EXPECT_FALSE(output.OutputChar(32, output.colors[0], 0, pen));
    EXPECT_EQ(pen.x, 44);
    EXPECT_FALSE(output.OutputChar(7, output.colors[0], 0, pen));
    EXPECT_EQ(pen.x, 44);
    EXPECT_EQ(pen.y, 38);
    EXPECT_TRUE(output.calls.empty());
}

TEST_F(UIFontOutputTest, ACodeOutsideTheFaceDrawsNothingOrTheFallback)
{
    SToolFont written = MakeFont({14});
    // Codes from '#': the table's first two entries go.
    written.faces[0].firstCode = '#';
    // The table is indexed by code minus firstCode, so moving the first code from '!' to '#' must
    // drop two entries, or every later code would find the wrong glyph.
    written.faces[0].codeTable.erase(written.faces[0].codeTable.begin(), written.faces[0].codeTable.begin() + 2);
    auto narrow = Font(written);
    // The two codes just outside the range: '"' lies right below '#', and '{' right above 'z'.
    for (char16_t code : {u'"', u'{'}) {
        CRecordingOutput plain(narrow.get(), 14);
        SUIPoint pen{5, 5};
        plain.OutputChar(uint16_t(code), plain.colors[0], 0, pen);
        EXPECT_TRUE(plain.calls.empty());
        EXPECT_EQ(pen.x, 5) << "no advance";
        EXPECT_EQ(plain.GetLineWidth(std::u16string(1, code)), 0);

        CRecordingOutput withFallback(narrow.get(), 14, u'?');
        // The pen still stands at 5, as the plain output did not move it. The fallback then
        // advances it like an ordinary glyph, by 7 to 12.
        withFallback.OutputChar(uint16_t(code), withFallback.colors[0], 0, pen);
        ASSERT_EQ(withFallback.calls.size(), 1u);
        // In the test font the left texel of a glyph equals its code, which tells which glyph was
        // really drawn.
        EXPECT_EQ(withFallback.calls[0].textureRect.left, '?');
        EXPECT_EQ(pen.x, 5 + Advance(u'?'));
    }
}

TEST_F(UIFontOutputTest, KerningAppliesBeforeItsCodeOnlyAndMeasuringIgnoresIt)
{
    CRecordingOutput output(font.get(), 14);
    SUIPoint pen{0, 0};
    output.OutputColoredText(u"AV", pen);
    SUIPoint other{0, 0};
    output.OutputColoredText(u"AW", other);
    ASSERT_EQ(output.calls.size(), 4u);
    // 'A' holds two pairs for 'V', -2 and then -5. The first counts, so the box starts at 9 - 2 +
    // 1 = 8, where the last 1 is the A width of 'V'. With 'W' no pair matches and the box starts
    // at 10.
    EXPECT_EQ(output.calls[1].box.left, Advance(u'A') - 2 + 1) << "the first matching pair";
    EXPECT_EQ(output.calls[3].box.left, Advance(u'A') + 1);
    // The measured width is 9 + 8 = 17 although the drawn pair is 2 narrower, so aligned text is
    // placed by its unkerned width.
    EXPECT_EQ(output.GetLineWidth(u"AV"), Advance(u'A') + Advance(u'V'));
    // The glyph box and texture of the first glyph.
    const SGlyphCall& a = output.calls[0];
    EXPECT_EQ(a.box.left, 1);
    // The box covers the B width only: 1 to 7 for 'A', whose whole advance is 9. Its top is the
    // glyph's y offset, 65 % 4 = 1, and its height is 10.
    EXPECT_EQ(a.box.right, 1 + 4 + 'A' % 3);
    EXPECT_EQ(a.box.top, 'A' % 4);
    EXPECT_EQ(a.box.bottom, 'A' % 4 + 10);
    EXPECT_EQ(a.textureRect.bottom, 'A' + 12);
    EXPECT_EQ(a.mask, kToolFontChannelMasks['A' % 4]);
}

TEST_F(UIFontOutputTest, ColourCodesPickTheSlots)
{
    // An empty code between two bars changes nothing, and an unclosed code at the end is not drawn
    // as text. A 7 and a blank both lead to slot 3, the last one, and a capital C works like a
    // small one.
    const struct {
        const char16_t* text;
        std::vector<int32_t> slots;
    } cases[] = {
        {u"A|c1|B|c0|C", {0, 1, 0}},
        {u"A||B", {0, 0}},
        {u"AB|c", {0, 0}},
        {u"|c7|X", {3}},
        {u"|c |Y", {3}},
        {u"|C2|Z", {2}},
    };
    for (const auto& c : cases) {
        CRecordingOutput output(font.get(), 14);
        // Each recorded glyph must carry this value as its layer.
        output.layerOffset = 3;
        SUIPoint pen{0, 0};
        output.OutputColoredText(c.text, pen);
        std::vector<int32_t> slots;
        for (const SGlyphCall& call : output.calls) {
            slots.push_back(Slot(call.colour));
            EXPECT_EQ(call.layer, 3);
        }
        EXPECT_EQ(slots, c.slots) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    CRecordingOutput output(font.get(), 14);
    SUIPoint pen{0, 0};
    output.OutputColoredText(u"A||B", pen);
    EXPECT_EQ(output.calls[1].box.left, Advance(u'A') + 1) << "A and B adjacent";
}

TEST_F(UIFontOutputTest, TextsLongerThanOneRunPlaceEveryGlyphAsOneByOne)
{
    // Runs are handed on in batches; a text of several batches, with a
    // colour change and a line break inside, drawn as a whole and outlined,
    // gives the same boxes, texels and masks as its glyphs placed singly.
    std::u16string text;
    // Steps of 7 run through all 26 letters before repeating, so neighbouring glyphs differ in
    // width, offset and mask, and a swapped or lost glyph shows.
    for (int32_t i = 0; i < 150; ++i)
        text += char16_t(u'A' + (i * 7) % 26);
    text.insert(70, u"|c2|");
    // The position counts the four characters of the colour code inserted before it, so the line
    // breaks after 126 letters, while the colour changes after 70.
    text.insert(130, u"\n");
    for (uint32_t effect : {CUIFontOutputBase::kEffectNone, CUIFontOutputBase::kEffectOutline}) {
        CRecordingOutput whole(font.get(), 14);
        whole.effect = effect;
        whole.OutputText({3, 5}, text);

        CRecordingOutput single(font.get(), 14);
        const int32_t passes = effect == CUIFontOutputBase::kEffectOutline ? 5 : 1;
        const int16_t shifts[5][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}, {0, 0}};
        // Without an effect only the last entry, {0, 0}, is used; with the outline all five are,
        // the four shifted ones first. Their order must match the drawing order, since the calls
        // are compared by index.
        for (int32_t pass = 5 - passes; pass < 5; ++pass) {
            SUIPoint pen{int16_t(3 + shifts[pass][0]), int16_t(5 + shifts[pass][1])};
            const int16_t startX = pen.x;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == u'|') {
                    // Stops on the closing bar, and the loop's own step goes past it. The code is
                    // only skipped here, so every single glyph has slot 0; that is why colours are
                    // left out of the comparison and checked on the whole text below.
                    i = text.find(u'|', i + 1);
                    continue;
                }
                const uint16_t next = i + 1 < text.size() ? uint16_t(text[i + 1]) : 0;
                // OutputChar leaves x alone at a line break, so the start of this pass, shift
                // included, is restored here.
                if (single.OutputChar(uint16_t(text[i]), single.colors[0], next, pen))
                    pen.x = startX;
            }
        }
        ASSERT_EQ(whole.calls.size(), single.calls.size()) << effect;
        ASSERT_EQ(single.calls.size(), size_t(passes) * 150u);
        for (size_t i = 0; i < single.calls.size(); ++i) {
            const SGlyphCall& got = whole.calls[i];
            const SGlyphCall& want = single.calls[i];
            EXPECT_EQ(got.box.left, want.box.left) << effect << " glyph " << i;
            EXPECT_EQ(got.box.top, want.box.top) << effect << " glyph " << i;
            EXPECT_EQ(got.box.right, want.box.right) << effect << " glyph " << i;
            EXPECT_EQ(got.box.bottom, want.box.bottom) << effect << " glyph " << i;
            EXPECT_EQ(got.textureRect.left, want.textureRect.left) << effect << " glyph " << i;
            EXPECT_EQ(got.textureRect.bottom, want.textureRect.bottom) << effect << " glyph " << i;
            EXPECT_EQ(got.mask, want.mask) << effect << " glyph " << i;
        }
        // The colour code turns the main pass's later glyphs to slot 2.
        const size_t last = whole.calls.size() - 1;
        // The main pass is the last 150 calls, so last - 149 is its first glyph, ahead of the
        // colour code.
        EXPECT_EQ(Slot(whole.calls[last - 149].colour), 0);
        EXPECT_EQ(Slot(whole.calls[last].colour), 2);
    }
}

TEST_F(UIFontOutputTest, EffectPassesGoBeneathTheText)
{
    CRecordingOutput offset(font.get(), 14);
    offset.effect = CUIFontOutputBase::kEffectOffset;
    offset.OutputText({10, 20}, u"|c1|B");
    ASSERT_EQ(offset.calls.size(), 2u);
    // The effect pass keeps the effect colour in spite of the |c1| in the text; only the main pass
    // obeys the code and takes slot 1.
    EXPECT_EQ(Slot(offset.calls[0].colour), 9);
    EXPECT_EQ(offset.calls[0].box.left, 10 + 1 + 1);
    EXPECT_EQ(offset.calls[0].box.top, 20 + 1 + 'B' % 4);
    EXPECT_EQ(Slot(offset.calls[1].colour), 1);
    EXPECT_EQ(offset.calls[1].box.left, 10 + 1);

    CRecordingOutput outline(font.get(), 14);
    outline.effect = CUIFontOutputBase::kEffectOutline;
    outline.effectDx = 2;
    outline.effectDy = 1;
    outline.OutputText({10, 20}, u"B");
    ASSERT_EQ(outline.calls.size(), 5u);
    // Pen positions, with the glyph's own offsets taken off: x is 10 plus or minus 2 and y is 20
    // plus or minus 1. The unshifted text comes last and so lies on top of its outline.
    const int16_t expected[5][2] = {{12, 21}, {8, 19}, {12, 19}, {8, 21}, {10, 20}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(outline.calls[i].box.left - 1, expected[i][0]) << i;
        EXPECT_EQ(outline.calls[i].box.top - 'B' % 4, expected[i][1]) << i;
        EXPECT_EQ(Slot(outline.calls[i].colour), i < 4 ? 9 : 0) << i;
    }

    CRecordingOutput none(font.get(), 14);
    // A value that matches no effect draws the plain text once.
    none.effect = 7;
    none.OutputText({0, 0}, u"B");
    EXPECT_EQ(none.calls.size(), 1u);
}

TEST_F(UIFontOutputTest, VerticalAlignmentPlacesTheFirstLine)
{
    const struct {
        uint32_t alignment;
        int16_t y;
    } cases[] = {{1, 44}, {0, 8}, {2, 76}, {5, 0}};
    for (const auto& c : cases) {
        CRecordingOutput output(font.get(), 16);
        // Replaces the 18 taken from the face, so the distance of 20 between the lines shows that
        // this field is used. With alignment 1 the lines stand at 44 and 64.
        output.lineHeight = 20;
        output.OutputTextInRect(c.alignment, u"A\nA", SUIRect{0, 0, 100, 100}, 0);
        ASSERT_EQ(output.calls.size(), 2u);
        EXPECT_EQ(output.calls[0].box.top - 'A' % 4, c.y) << c.alignment;
        EXPECT_EQ(output.calls[1].box.top - 'A' % 4, c.y + 20) << c.alignment;
    }
}

// The game's fonts are rendered from DejaVu Sans: text centred in a box as
// high as its lines keeps its capitals and descenders inside the box.
TEST(UIFontOutputRenderedTest, TextCentredInABoxOfItsLinesStaysInside)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    const std::vector<int16_t> sizes = {11, 14, 16, 20, 28};
    const SToolRenderedFont rendered = ToolRenderDejaVuFont("dejavu", sizes, 32, 126, 256);
    CUIFont font;
    ASSERT_TRUE(ReadFont(font, ToolWriteFont(rendered.font)));
    for (int16_t size : sizes) {
        for (const std::u16string& text : {std::u16string(u"Hg(jy)"), std::u16string(u"Hg\nAp\nTyQ")}) {
            CRecordingOutput output(&font, size);
            const int16_t lines = int16_t(1 + std::count(text.begin(), text.end(), u'\n'));
            // The height is exactly that of the lines, with the output's own line height, so text
            // placed too high or too low leaves the box.
            const SUIRect box{30, 200, 330, int16_t(200 + lines * output.lineHeight)};
            output.OutputTextInRect(1, text, box, 0);
            ASSERT_FALSE(output.calls.empty());
            // Grows to the bounds of all the glyph boxes; starting from the first glyph avoids an
            // invented starting value, and the assertion above guarantees that there is one.
            int32_t top = output.calls[0].box.top, bottom = output.calls[0].box.bottom;
            for (const SGlyphCall& call : output.calls) {
                top = std::min<int32_t>(top, call.box.top);
                bottom = std::max<int32_t>(bottom, call.box.bottom);
            }
            const std::string what = "size " + std::to_string(size) + ", " + std::to_string(lines) + " lines";
            EXPECT_GE(top, box.top - 1) << what;
            EXPECT_LE(bottom, box.bottom + 1) << what;
            // Nor sits it at one end with the room at the other.
            EXPECT_LE(std::abs((top - box.top) - (box.bottom - bottom)), size / 3 + 1) << what;
        }
    }
}

TEST_F(UIFontOutputTest, HorizontalAlignmentPlacesEachLine)
{
    CRecordingOutput right(font.get(), 14);
    right.OutputTextInRect(0, u"AB\nCDE", SUIRect{0, 0, 200, 50}, 1);
    ASSERT_EQ(right.calls.size(), 5u);
    // The advance, not the visible box, touches the edge: 'B' has a C width of 1 and its box ends
    // at 199, while 'E' has 2 and ends at 198.
    EXPECT_EQ(right.calls[1].box.right + 1 + 'B' % 2, 200);
    EXPECT_EQ(right.calls[4].box.right + 1 + 'E' % 2, 200);
    // The line height of 18 plus the difference of the two glyph offsets, 3 - 1, gives 20.
    EXPECT_EQ(right.calls[2].box.top - right.calls[0].box.top, 18 + 'C' % 4 - 'A' % 4);

    CRecordingOutput centre(font.get(), 14);
    centre.OutputTextInRect(0, u"AB", SUIRect{0, 0, 200, 50}, 2);
    ASSERT_EQ(centre.calls.size(), 2u);
    // The width is 9 + 6 = 15, and its half is cut to 7, so the line starts at 93.
    EXPECT_EQ(centre.calls[0].box.left - 1, 100 - (Advance(u'A') + Advance(u'B')) / 2);

    CRecordingOutput left(font.get(), 14);
    left.OutputTextInRect(0, u"AB\nCDE", SUIRect{0, 0, 200, 50}, 0);
    ASSERT_EQ(left.calls.size(), 5u);
    EXPECT_EQ(left.calls[2].box.left, 1) << "the second line at the left edge";

    CRecordingOutput other(font.get(), 14);
    // An unknown horizontal alignment draws nothing, unlike an unknown vertical one, which still
    // draws.
    other.OutputTextInRect(0, u"AB\nCDE", SUIRect{0, 0, 200, 50}, 3);
    EXPECT_TRUE(other.calls.empty());

    CRecordingOutput narrow(font.get(), 14);
    // Here the horizontal alignment comes directly after the rectangle, while OutputTextInRect
    // takes it last.
    narrow.OutputNarrowTextInRect("AB", SUIRect{0, 0, 200, 50}, 1, 0);
    ASSERT_EQ(narrow.calls.size(), 2u);
    EXPECT_EQ(narrow.calls[1].box.right + 1 + 'B' % 2, 200);
}

TEST_F(UIFontOutputTest, LineWidthSkipsColourCodesAndStopsAtTheLineBreak)
{
    CRecordingOutput output(font.get(), 14);
    EXPECT_EQ(output.GetLineWidth(u"ab|c2|cd"), output.GetLineWidth(u"abcd"));
    EXPECT_EQ(output.GetLineWidth(u"ab\ncd"), output.GetLineWidth(u"ab"));
    // A tab and a space count with their fixed widths: 8 + 30 + 8 + 4 + 7 = 57.
    EXPECT_EQ(output.GetLineWidth(u"a\tb c"), Advance(u'a') + 30 + Advance(u'b') + 4 + Advance(u'c'));
}

TEST_F(UIFontOutputTest, WrapBreaksAfterSpacesHyphensAndSlashesButNotInsideNumbers)
{
    CRecordingOutput output(font.get(), 14);
    // widthOf is measured to give the limit, so each text is too wide for one line by its last
    // characters. Where no break is allowed the text stays whole and runs over the limit; a break
    // already in the text is kept and not doubled.
    const struct {
        const char16_t* text;
        const char16_t* widthOf;
        const char16_t* expected;
    } cases[] = {
        {u"a-b", u"a-", u"a-\nb"},
        {u"c/d", u"c/", u"c/\nd"},
        {u"a b", u"a ", u"a \nb"},
        {u"1,000", u"1,", u"1,000"},
        {u"3.5", u"3.", u"3.5"},
        {u"(two)", u"(t", u"(two)"},
        {u"\"x\"y", u"\"x", u"\"x\"y"},
        {u"ab:cd", u"ab:", u"ab:\ncd"},
        {u"ab\ncd", u"abc", u"ab\ncd"},
    };
    for (const auto& c : cases) {
        std::u16string result;
        output.WrapText(output.GetLineWidth(c.widthOf), c.text, result);
        EXPECT_EQ(result, std::u16string(c.expected))
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }

    const std::u16string text = u"it costs 1,000 or 3.5 (two) \"x\" a-b c/d";
    // The limit ends inside the number, which tempts the wrapping to cut 1,000 after its comma.
    const uint16_t width = output.GetLineWidth(u"costs 1,0");
    std::u16string result;
    const uint16_t widest = output.WrapText(width, text, result);
    std::u16string joined;
    std::vector<std::u16string> lines(1);
    for (size_t i = 0; i < result.size(); ++i) {
        if (result[i] == u'\n') {
            // Guards the look at the character before the break.
            ASSERT_GT(i, 0u);
            EXPECT_NE(std::u16string(u" -/").find(result[i - 1]), std::u16string::npos)
                << "a break after a space, hyphen or slash only, at " << i;
            lines.emplace_back();
        } else {
            joined += result[i];
            lines.back() += result[i];
        }
    }
    // Wrapping only inserts breaks: with them taken out the text is unchanged, and the space at a
    // line's end stays there.
    EXPECT_EQ(joined, text);
    EXPECT_GT(lines.size(), 3u);
    for (const char16_t* whole : {u"1,000", u"3.5", u"(two)", u"\"x\""})
        EXPECT_NE(result.find(whole), std::u16string::npos);
    // The widest line that a word joined, measured without its break character.
    uint16_t expectedWidest = 0;
    for (std::u16string line : lines) {
        // Separators at the end go first, so a line that holds one word and its space has none
        // left and does not count towards the widest.
        while (!line.empty() && std::u16string(u" -/").find(line.back()) != std::u16string::npos)
            line.pop_back();
        if (line.find_first_of(u" -/") != std::u16string::npos)
            expectedWidest = std::max(expectedWidest, output.GetLineWidth(line));
    }
    EXPECT_EQ(widest, expectedWidest);
    EXPECT_LE(widest, width);
}

TEST_F(UIFontOutputTest, JapaneseModeCutsRunsOfLettersInTwos)
{
    CBaseSystemInfo& info = CBaseSystemInfo::GetInstance();
    // The instance is shared by the whole process, so its index is remembered and put back at the
    // end. The checks between use EXPECT, which goes on after a failure; an ASSERT would return
    // early and leave the index changed.
    const int32_t previous = info.GetLanguageIndex();
    CRecordingOutput output(font.get(), 14);
    std::u16string result;
    info.SetLanguageIndex(1);
    output.WrapText(output.GetLineWidth(u"ab"), u"abcdef", result);
    // With index 1 a run of letters may be cut, but here only after the third letter, though the
    // limit holds just two, so a line can be wider than asked.
    EXPECT_EQ(result, u"abc\ndef");
    info.SetLanguageIndex(0);
    output.WrapText(output.GetLineWidth(u"ab"), u"abcdef", result);
    // The same limit leaves the word whole. The earlier content of result is replaced, not added
    // to.
    EXPECT_EQ(result, u"abcdef");
    info.SetLanguageIndex(previous);
}

TEST_F(UIFontOutputTest, SetSizeChoosesTheNearestFaceAgain)
{
    CRecordingOutput output(font.get(), 14);
    output.lineHeight = 25;
    output.SetSize(14);
    EXPECT_EQ(output.lineHeight, 25) << "same size: kept";
    // The faces are 14 and 16, so 17 picks 16, and size holds the face's size and not the request.
    // Choosing again also overwrites the line height of 25 set by hand.
    output.SetSize(17);
    EXPECT_EQ(output.size, 16);
    EXPECT_EQ(output.spaceWidth, 5);
    EXPECT_EQ(output.lineHeight, 18);
}

TEST_F(UIFontOutputTest, WithoutFacesNothingIsDrawnOrMeasured)
{
    CUIFont empty;
    // The fallback needs a face too, so it cannot bring a glyph back here.
    CRecordingOutput output(&empty, 14, u'?');
    output.effect = CUIFontOutputBase::kEffectOutline;
    output.OutputTextInRect(1, u"AB\nC", SUIRect{0, 0, 100, 100}, 1);
    output.OutputText({0, 0}, u"A|c1|B");
    output.SetSize(20);
    EXPECT_TRUE(output.calls.empty());
    EXPECT_EQ(output.GetLineWidth(u"A B"), 0);
    std::u16string result;
    EXPECT_EQ(output.WrapText(10, u"a b", result), 0);
    CRecordingOutput noFont(nullptr, 14);
    noFont.OutputText({0, 0}, u"A");
    EXPECT_TRUE(noFont.calls.empty());
}

TEST_F(UIFontOutputTest, CreateForFontSetsTheStyleDefaults)
{
    // The nearest face to the style size of 14 is the font's own 14, whose line height of 18
    // becomes the line spacing.
    auto output = CUIFontOutput::CreateForFont(nullptr, font.get());
    EXPECT_EQ(output->size, 14);
    EXPECT_EQ(output->styleSize, 14);
    EXPECT_EQ(output->lineSpacing, 18);
    EXPECT_EQ(output->horizontalAlignment, 0u);
    EXPECT_EQ(output->verticalAlignment, 1u);
    EXPECT_EQ(output->fallbackChar, 0);
    for (int32_t sound : output->sounds)
        EXPECT_EQ(sound, -1);
    const struct {
        int32_t slot;
        uint32_t colour;
    } slots[] = {{0, 0xFF808080u}, {1, 0xFFE0E0E0u}, {2, 0xFFFFFFFFu},
                 {3, 0xA0606060u}, {15, 0xFF00FFFFu}, {17, 0xFF00FFFFu}};
    for (const auto& s : slots) {
        EXPECT_EQ(output->GetColor(s.slot).colorA, s.colour) << s.slot;
        EXPECT_EQ(output->GetColor(s.slot).colorB, s.colour) << s.slot;
        EXPECT_EQ(output->GetColor(s.slot).kind, 0u);
    }
    EXPECT_EQ(output->GetColor(4).colorA, kUIColorUnset);
    // The text colours are copies of style slots: slot 1 goes to text colour 0, and slots 15 to 17
    // go to 1 to 3.
    EXPECT_EQ(output->colors[0].colorA, 0xFFE0E0E0u) << "text slot 0 takes slot 1";
    EXPECT_EQ(output->colors[1].colorA, 0xFF00FFFFu);
    EXPECT_EQ(output->colors[3].colorA, 0xFF00FFFFu);
    EXPECT_EQ(output->pressShift.x, 2);
    EXPECT_EQ(output->borderSize.y, 2);
    EXPECT_EQ(output->effect, 0u);
    EXPECT_EQ(output->effectColor.colorA, kUIColorUnset);
    EXPECT_EQ(output->effectDx, 1);

    // Setting slot 16 must also reach its copy in text colour 2, with kind and both colours.
    output->SetColor(16, SUIColorRecord(2, 0xFF112233u, 0xFF445566u));
    EXPECT_EQ(output->colors[2].kind, 2u);
    EXPECT_EQ(output->colors[2].colorB, 0xFF445566u);
    output->SetColor(18, SUIColorRecord(0xFF010101u));
    EXPECT_EQ(output->colors[3].colorA, 0xFF00FFFFu) << "only 15 to 17 mirror";

    SUIRect rect{};
    EXPECT_EQ(output->FindImage(1, rect), nullptr);
    // The font's address serves as a texture pointer here; the test only compares it.
    output->images[1] = SUIFontImage{reinterpret_cast<CDspTexture*>(font.get()), SUIRect{1, 2, 3, 4}};
    EXPECT_EQ(output->FindImage(1, rect), reinterpret_cast<CDspTexture*>(font.get()));
    EXPECT_EQ(rect.bottom, 4);
}

TEST_F(UIFontOutputTest, CreateForFontTakesTheLineSpacingOfTheFaceNearestTheStyleSize)
{
    SToolFont written;
    // The distances to 14 are 6, 1 and 2, so the face of 13 in the middle wins and gives a spacing
    // of 17, while styleSize stays 14.
    written.faces = {MakeFace(20, 26), MakeFace(13, 17), MakeFace(16, 21)};
    written.textureNames = {"sheet_0", "sheet_1"};
    const std::unique_ptr<CUIFont> uneven = Font(written);
    auto output = CUIFontOutput::CreateForFont(nullptr, uneven.get());
    EXPECT_EQ(output->size, 13);
    EXPECT_EQ(output->styleSize, 14);
    EXPECT_EQ(output->lineSpacing, 17);
    EXPECT_EQ(CUIFontOutput::CreateForFont(nullptr, nullptr)->lineSpacing, 0);
}
