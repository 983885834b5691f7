// Text tables: the block of the asked language, the fallback text, and the
// refusal of truncated or inconsistent streams.
#include "base/BaseText.h"

#include "base/BaseMemoryStream.h"
#include "tools/ToolTextTableWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The writer takes the number of entries per language and the largest id, then the blocks. Three
// entries under a largest id of 5 leave ids 1, 3 and 4 without a text.
std::vector<uint8_t> TwoLanguageTable()
{
    return ToolWriteTextTable(3, 5,
                      {{"eng", {{0, u"Yes"}, {2, u"Cancel"}, {5, u"Price: {0}"}}},
                       {"ger", {{0, u"Ja"}, {2, u"Abbrechen"}, {5, u"Preis: {0} \u20AC"}}}});
}

TEST(BaseText, ReadsTheBlockOfTheAskedLanguage)
{
    const std::vector<uint8_t> bytes = TwoLanguageTable();
    struct Case {
        const char* asked;
        const char16_t* text0;
        const char16_t* text5;
    };
    const Case cases[] = {
        {"eng", u"Yes", u"Price: {0}"},
        {"ger", u"Ja", u"Preis: {0} \u20AC"},
        {"GER", u"Ja", u"Preis: {0} \u20AC"},  // the request is lower-cased
        {"fra", u"Yes", u"Price: {0}"},        // absent: the first block
        {"", u"Yes", u"Price: {0}"},
    };
    for (const Case& c : cases) {
        // Each row needs its own stream, because reading a table uses the stream up.
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CBaseText text(in, c.asked);
        ASSERT_TRUE(text.IsLoaded()) << c.asked;
        // The count is the largest id plus one, 5 + 1, and not the number of entries, which is 3.
        EXPECT_EQ(6u, text.GetCount());
        EXPECT_EQ(c.text0, text.GetText(0)) << c.asked;
        EXPECT_EQ(c.text5, text.GetText(5)) << c.asked;
        EXPECT_EQ(u"", text.GetText(1)) << "an id without an entry is empty";
    }
}

// Id 6 is the first one refused, as the count is 6. The largest 32-bit value is included because
// it would pass as -1 if the id were compared as signed.
TEST(BaseText, IdsPastTheLargestGiveTheFallbackText)
{
    const std::vector<uint8_t> bytes = TwoLanguageTable();
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CBaseText text(in, "eng");
    for (uint32_t id : {6u, 7u, 1000u, 0xFFFFFFFFu})
        EXPECT_EQ(u"<invalid text>", text.GetText(id)) << id;
}

// The reader does not stop at the first match: a later block with the same code replaces the texts
// of an earlier one.
TEST(BaseText, LastMatchingLanguageWins)
{
    const std::vector<uint8_t> bytes =
        ToolWriteTextTable(1, 0, {{"eng", {{0, u"first"}}}, {"ger", {{0, u"second"}}}, {"ger", {{0, u"third"}}}});
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CBaseText text(in, "ger");
    EXPECT_EQ(u"third", text.GetText(0));
}

TEST(BaseText, EveryTruncationFailsTheRead)
{
    const std::vector<uint8_t> bytes = TwoLanguageTable();
    // The German block is the last one; cutting anywhere inside it, or
    // before it, must fail a German read.
    for (size_t size = 0; size < bytes.size(); ++size) {
        // The bytes stay the same and only the stated size shrinks. Where the cut leaves the
        // English block whole, the read must still fail and not settle for the fallback language.
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(size), false, false);
        CBaseText text(in, "ger");
        EXPECT_FALSE(text.IsLoaded()) << "size " << size;
        EXPECT_EQ(0u, text.GetCount());
        EXPECT_EQ(u"<invalid text>", text.GetText(0));
    }
}

// Each table breaks one rule, and the read has to end unloaded with the fallback text instead of a
// partly filled table.
TEST(BaseText, InconsistentTablesFailTheRead)
{
    struct Case {
        const char* rule;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> hugeSkip = ToolWriteTextTable(1, 0, {{"eng", {{0, u"x"}}}});
    // The three 4-byte header fields and 4 more bytes come before the skip, which therefore starts
    // at offset 16. Adding 3 reaches its highest byte, so the skip points far beyond the stream.
    hugeSkip[4 * 3 + 4 + 3] = 0xFF;  // the skip of "eng"
    std::vector<uint8_t> hugeText = ToolWriteTextTable(1, 0, {{"eng", {{0, u"x"}}}});
    // Counted from the end: the text "x" takes 2 bytes and its unit count the 4 before them.
    // Setting the highest byte turns a count of 1 into 0x7F000001.
    hugeText[hugeText.size() - 2 - 4 + 3] = 0x7F;  // the unit count of the text

    // The writer stores the stated entry count and largest id even if they contradict the blocks,
    // which makes these rows possible. A largest id of 0xFFFFFFFF plus one wraps to 0 in 32 bits,
    // and maxCount as the largest id asks for one slot more than maxCount.
    const Case cases[] = {
        {"an entry id past the largest id", ToolWriteTextTable(1, 2, {{"eng", {{3, u"x"}}}})},
        {"no language", ToolWriteTextTable(0, 0, {})},
        {"more entries than the block holds", ToolWriteTextTable(4, 2, {{"eng", {{0, u"a"}, {1, u"b"}}}})},
        {"a largest id that overflows the count", ToolWriteTextTable(0, 0xFFFFFFFFu, {{"eng", {}}})},
        {"a table too large to allocate", ToolWriteTextTable(0, CBaseText::maxCount, {{"eng", {}}})},
        {"a skip past the end", hugeSkip},
        {"a text longer than the stream", hugeText},
    };
    for (const Case& c : cases) {
        CBaseMemoryStreamIn in(c.bytes.data(), uint32_t(c.bytes.size()), false, false);
        CBaseText text(in, "eng");
        EXPECT_FALSE(text.IsLoaded()) << c.rule;
        EXPECT_EQ(u"<invalid text>", text.GetText(0)) << c.rule;
    }
}

// No entries is a valid table, unlike no languages. Ids 0 to 2 have slots without text, and only
// id 3, past the count, gives the fallback text.
TEST(BaseText, EmptyBlockGivesEmptySlots)
{
    const std::vector<uint8_t> bytes = ToolWriteTextTable(0, 2, {{"eng", {}}});
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CBaseText text(in, "eng");
    ASSERT_TRUE(text.IsLoaded());
    EXPECT_EQ(3u, text.GetCount());
    EXPECT_EQ(u"", text.GetText(2));
    EXPECT_EQ(u"<invalid text>", text.GetText(3));
}

// A derived table starts empty and fills itself with the same reader; a
// failed second read empties it again.
class CDerivedText : public CBaseText {
public:
    CDerivedText() = default;
};

TEST(BaseText, DerivedTableFillsItselfAndAFailedReadEmptiesIt)
{
    CDerivedText text;
    EXPECT_EQ(0u, text.GetCount());
    EXPECT_EQ(u"<invalid text>", text.GetText(0));

    const std::vector<uint8_t> bytes = TwoLanguageTable();
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    // Read reports the same outcome that IsLoaded gives after construction from a stream.
    EXPECT_TRUE(text.Read(in, "ger"));
    EXPECT_EQ(u"Abbrechen", text.GetText(2));

    // Twenty bytes end just after the first block's skip, so the header is whole and the failure
    // comes only once reading is under way. The German texts from the first read must not survive
    // it.
    CBaseMemoryStreamIn shorter(bytes.data(), 20, false, false);
    EXPECT_FALSE(text.Read(shorter, "ger"));
    EXPECT_EQ(u"<invalid text>", text.GetText(2));
}

}  // namespace
