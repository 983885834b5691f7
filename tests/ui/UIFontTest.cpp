/*
 * Checks that a font file is read field by field, that lookups by size and code give the right
 * face and glyph, and that broken data is refused. Most tests describe a font in memory, let the
 * tool writer turn it into bytes and read those back, so writer and reader are checked against
 * each other. Damage is put into the description or the bytes before reading. The last two tests
 * use real files with the fatal path recorded, and a font rendered from DejaVu Sans.
 */
#include "tests/ui/UIFontTestSupport.h"
#include "tools/ui/ToolFontWriter.h"
#include "ui/UIFont.h"

#include <gtest/gtest.h>

#include <set>

using namespace uitest;

TEST(UIFontTest, TheNearestFaceWinsAndTheEarlierOfTwoAsNear)
{
    CUIFont font;
    ASSERT_TRUE(ReadFont(font, ToolWriteFont(MakeFont({10, 12, 16}))));
    const struct {
        int16_t request;
        // For 14 the faces 12 and 16 are both 2 away, and for 11 the faces 10 and 12 are both 1
        // away; the earlier one in the file wins. Requests outside the range, even negative ones,
        // get the nearest end.
        int16_t expected;
    } cases[] = {{14, 12}, {11, 10}, {100, 16}, {-5, 10}, {16, 16}};
    for (const auto& c : cases) {
        const SUIFontFace* face = font.FindFaceBySize(c.request);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->size, c.expected) << "request " << c.request;
    }
    CUIFont empty;
    EXPECT_EQ(empty.FindFaceBySize(14), nullptr);
}

TEST(UIFontTest, TheSpaceWidthIsAThirdOfTheSizeWhateverTheFileStores)
{
    CUIFont font;
    ASSERT_TRUE(ReadFont(font, ToolWriteFont(MakeFont({14, 15}))));
    // Whole-number division: 14 / 3 gives 4 and 15 / 3 gives 5.
    EXPECT_EQ(font.Faces()[0]->spaceWidth, 4);
    EXPECT_EQ(font.Faces()[1]->spaceWidth, 5);
}

TEST(UIFontTest, FieldsReadInOrderAndCodesOutsideTheRangeHaveNoGlyph)
{
    CUIFont font;
    ASSERT_TRUE(ReadFont(font, ToolWriteFont(MakeFont({14}))));
    const SUIFontFace& face = *font.Faces()[0];
    EXPECT_EQ(face.lineHeight, 18);
    EXPECT_EQ(face.thirdMetric, 11);
    EXPECT_EQ(face.tabWidth, 30);
    // The codes right below and above the table's range; the lookup must refuse both before it
    // indexes the table.
    EXPECT_EQ(face.FindGlyph('!' - 1), nullptr);
    EXPECT_EQ(face.FindGlyph('z' + 1), nullptr);
    // Inside the range, but the entry 0xFFFF marks a code without a glyph, so callers must expect
    // null here too.
    EXPECT_EQ(face.FindGlyph('x'), nullptr) << "table entry 0xFFFF";
    const SUIFontGlyph* a = face.FindGlyph('A');
    ASSERT_NE(a, nullptr);
    // Each expected value follows from the code 65, so two fields read in the wrong order would
    // show: the texels are 65, 66, 72 and 77, the B width is 6 and the C width 2.
    EXPECT_EQ(a->left, 'A');
    EXPECT_EQ(a->top, 'A' + 1);
    EXPECT_EQ(a->right, 'A' + 7);
    EXPECT_EQ(a->bottom, 'A' + 12);
    EXPECT_EQ(a->b, 4 + 'A' % 3);
    EXPECT_EQ(a->c, 1 + 'A' % 2);
    EXPECT_EQ(a->yOffset, 'A' % 4);
    EXPECT_EQ(a->textureIndex, uint32_t('A' % 2));
    EXPECT_EQ(a->channelMask, kToolFontChannelMasks['A' % 4]);
    ASSERT_EQ(a->kerning.size(), 2u);
    // The second pair is kept as stored, though the font output applies the first one that
    // matches.
    EXPECT_EQ(a->kerning[1].next, 'V');
    EXPECT_EQ(a->kerning[1].adjustment, -5);
    // Lies past the gap at 'x', so it shows that the table leads to the right glyph after an empty
    // entry.
    EXPECT_EQ(face.FindGlyph('z')->left, 'z');
    EXPECT_EQ(font.TextureNames(), (std::vector<std::string>{"sheet_0", "sheet_1"}));
    EXPECT_EQ(font.GetTextureCount(), 0u) << "no texture manager: names only";
}

TEST(UIFontTest, ASwappingStreamReadsABigEndianFile)
{
    CUIFont little;
    CUIFont big;
    ASSERT_TRUE(ReadFont(little, ToolWriteFont(MakeFont({14, 10}))));
    // The first flag writes the bytes swapped and the second makes the stream swap them back; both
    // must be set together.
    ASSERT_TRUE(ReadFont(big, ToolWriteFont(MakeFont({14, 10}), true), true));
    ASSERT_EQ(big.Faces().size(), 2u);
    EXPECT_EQ(big.Faces()[1]->size, 10);
    const SUIFontGlyph* a = big.Faces()[0]->FindGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->channelMask, little.Faces()[0]->FindGlyph('A')->channelMask);
    // A negative value also shows that the sign survives the swap.
    EXPECT_EQ(a->kerning[0].adjustment, -2);
    EXPECT_EQ(big.Faces()[0]->FindGlyph('q')->left, 'q');
}

TEST(UIFontTest, DamagedFontsAreRefusedWhole)
{
    SToolFont indexAtCount = MakeFont({14});
    // The font has two textures, so 2 is the first index out of range.
    indexAtCount.faces[0].glyphs[5].textureIndex = 2;
    SToolFont reversed = MakeFont({14});
    reversed.faces[0].firstCode = 'z';
    reversed.faces[0].lastCode = '!';
    reversed.faces[0].codeTable.resize(1);
    SToolFont entryAtCount = MakeFont({12, 14});
    // One past the last glyph. It sits in the second face, so the reader has already taken in a
    // sound first face and must drop it as well.
    entryAtCount.faces[1].codeTable[3] = uint16_t(entryAtCount.faces[1].glyphs.size());
    SToolFont hugeFaces = MakeFont({14});
    // The stored count is written in place of the real one, so the file claims far more faces than
    // its bytes can hold; the reader has to notice this without trusting the number.
    hugeFaces.storedFaceCount = 0x10000000u;
    SToolFont hugeGlyphs = MakeFont({14});
    hugeGlyphs.faces[0].storedGlyphCount = 0xFFFF;
    SToolFont hugeTextures = MakeFont({14});
    hugeTextures.storedTextureCount = 0x7FFFFFFFu;
    SToolFont longName = MakeFont({14});
    std::vector<uint8_t> longNameBytes = ToolWriteFont(longName);
    // Patched after writing and counted from the end, so it hits the length only while the last
    // texture name keeps its present length.
    longNameBytes[longNameBytes.size() - 11] = 0x7F;  // the last name's length grows past the end
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"texture index equal to the count", ToolWriteFont(indexAtCount)},
        {"last code below the first", ToolWriteFont(reversed)},
        {"code-table entry equal to the glyph count", ToolWriteFont(entryAtCount)},
        {"face count past the data", ToolWriteFont(hugeFaces)},
        {"glyph count past the data", ToolWriteFont(hugeGlyphs)},
        {"texture count past the data", ToolWriteFont(hugeTextures)},
        {"name length past the data", longNameBytes},
    };
    for (const auto& c : cases) {
        CUIFont font;
        EXPECT_FALSE(ReadFont(font, c.bytes)) << c.name;
        // A refused font must be left empty, not half filled.
        EXPECT_TRUE(font.Faces().empty()) << c.name;
        EXPECT_TRUE(font.TextureNames().empty()) << c.name;
    }
}

TEST(UIFontTest, AFontCutAtEveryLengthIsRefused)
{
    const std::vector<uint8_t> whole = ToolWriteFont(MakeFont({10, 14}));
    for (size_t length = 0; length < whole.size(); ++length) {
        // A copy of exactly that length, so that a read past it shows.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        CUIFont font;
        EXPECT_FALSE(ReadFont(font, cut)) << "cut at " << length;
    }
    CUIFont font;
    // The uncut bytes do load, so each refusal above comes from the cut and not from the font.
    EXPECT_TRUE(ReadFont(font, whole));
}

TEST(UIFontTest, AFileThatFailsOrIsMissingTakesTheFatalPathWithItsPath)
{
    CScratchFolder folder;
    SToolFont bad = MakeFont({14});
    // The file is complete but names a texture that does not exist, so it opens and fails only
    // while being read, like the cut one.
    bad.faces[0].glyphs[0].textureIndex = 7;
    const std::vector<uint8_t> whole = ToolWriteFont(MakeFont({14}));
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"bad.jff", ToolWriteFont(bad)},
        {"cut.jff", std::vector<uint8_t>(whole.begin(), whole.begin() + 100)},
    };
    for (const auto& c : cases) {
        const std::string path = folder.Write(c.name, c.bytes);
        // Has to exist before the font, whose constructor already reports the failure.
        CFatalRecorder recorder;
        CUIFont font(path);
        EXPECT_TRUE(font.Faces().empty()) << c.name;
        ASSERT_EQ(recorder.reports.size(), 1u) << c.name;
        EXPECT_EQ(recorder.reports[0].code, CFsFileSystem::kErrorRead);
        EXPECT_EQ(recorder.reports[0].path, path);
        // exits is static and is compared with exactly one entry on both turns, so each new
        // recorder must start with it empty.
        EXPECT_EQ(CFatalRecorder::exits, std::vector<int32_t>{1});
    }
    CFatalRecorder recorder;
    const std::string missing = (folder.Path() / "missing.jff").string();
    CUIFont font(missing);
    ASSERT_EQ(recorder.reports.size(), 1u);
    // A missing file is told apart from a damaged one by its code: open here, read above.
    EXPECT_EQ(recorder.reports[0].code, CFsFileSystem::kErrorOpen);
    EXPECT_EQ(recorder.reports[0].path, missing);

    CFatalRecorder quiet;
    CUIFont good(folder.Write("good.jff", whole));
    EXPECT_TRUE(quiet.reports.empty());
    EXPECT_EQ(good.Faces().size(), 1u);
}

TEST(UIFontTest, TheRenderedDejaVuFontReadsBackWithGlyphsInAllFourChannels)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    const SToolRenderedFont rendered = ToolRenderDejaVuFont("dejavu", {14, 16}, 32, 126, 64);
    ASSERT_EQ(rendered.font.faces.size(), 2u);
    CUIFont font;
    ASSERT_TRUE(ReadFont(font, ToolWriteFont(rendered.font)));
    const SUIFontFace* face = font.FindFaceBySize(14);
    ASSERT_NE(face, nullptr);
    // The range starts at 32, yet the space gets no glyph; its width comes from the face.
    EXPECT_EQ(face->FindGlyph(' '), nullptr) << "the space is no glyph";
    const SUIFontGlyph* w = face->FindGlyph('W');
    const SUIFontGlyph* i = face->FindGlyph('i');
    ASSERT_NE(w, nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_GT(w->b, i->b);
    EXPECT_GT(w->a + w->b + w->c, i->a + i->b + i->c);
    // Offset plus height is the lower edge of a glyph, and y grows downwards.
    EXPECT_GT(face->FindGlyph('p')->yOffset + face->FindGlyph('p')->height,
              face->FindGlyph('a')->yOffset + face->FindGlyph('a')->height)
        << "a descender reaches lower";
    // A set keeps each mask once, so a size of 4 over both faces means that all four channels are
    // used.
    std::set<uint32_t> masks;
    for (const auto& f : font.Faces())
        for (const SUIFontGlyph& glyph : f->glyphs) {
            masks.insert(glyph.channelMask);
            EXPECT_LT(glyph.textureIndex, font.TextureNames().size());
        }
    EXPECT_EQ(masks.size(), 4u);
    size_t pairs = 0;
    for (const SUIFontGlyph& glyph : face->glyphs)
        pairs += glyph.kerning.size();
    EXPECT_GT(pairs, 0u) << "FreeType's kerning pairs";
    // One rendered sheet for each texture name in the file.
    EXPECT_EQ(rendered.sheets.size(), font.TextureNames().size());
}
