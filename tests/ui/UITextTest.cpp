/*
 * Checks how CUIText loads a table of texts from disk: choosing the block for a language code,
 * answering for ids without a record, and reporting damaged or missing files. The tests build the
 * table bytes with ToolWriteTextTable, write them to a scratch folder and construct a CUIText from
 * path and code. Where failures matter, a CFatalRecorder is created first and collects the reports
 * raised during construction.
 */
#include "tests/ui/UIFontTestSupport.h"
#include "tools/ToolTextTableWriter.h"
#include "ui/UIText.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace {

std::vector<uint8_t> TwoLanguages()
{
    // Each block has 3 records and the largest id is 6, so ids 1, 2, 3 and 5 lie inside the range
    // without a record.
    return ToolWriteTextTable(3, 6,
                              {{"eng", {{0, u"Yes"}, {4, u"Cancel"}, {6, u"Quit"}}},
                               {"ger", {{0, u"Ja"}, {4, u"Abbrechen"}, {6, u"Beenden"}}}});
}

}  // namespace

TEST(UITextTest, TheBlockOfTheLowerCasedCodeOrTheFirstBlock)
{
    CScratchFolder folder;
    const std::string path = folder.Write("main.ctx", TwoLanguages());
    const struct {
        const char* code;
        const char16_t* zero;
        const char16_t* six;
    } cases[] = {{"GER", u"Ja", u"Beenden"}, {"ger", u"Ja", u"Beenden"}, {"pol", u"Yes", u"Quit"}, {"eng", u"Yes", u"Quit"}};
    for (const auto& c : cases) {
        CFatalRecorder recorder;
        CUIText text(path, c.code);
        EXPECT_TRUE(recorder.reports.empty());
        // The count is the largest id plus one, 6 + 1, not the 3 records written.
        ASSERT_EQ(text.GetCount(), 7u) << c.code;
        EXPECT_EQ(text.GetText(0), c.zero) << c.code;
        EXPECT_EQ(text.GetText(6), c.six) << c.code;
        EXPECT_TRUE(text.GetText(5).empty());
        // Id 7 is the first past the range and gets a placeholder, while 5 inside it is merely
        // empty.
        EXPECT_EQ(text.GetText(7), u"<invalid text>");
    }
}

TEST(UITextTest, NoEntriesGiveEmptyTextsAndTheLaterOfTwoRecordsStays)
{
    CScratchFolder folder;
    {
        CUIText text(folder.Write("empty.ctx", ToolWriteTextTable(0, 4, {{"eng", {}}})), "eng");
        ASSERT_EQ(text.GetCount(), 5u);
        for (uint32_t id = 0; id <= 4; ++id)
            EXPECT_TRUE(text.GetText(id).empty());
    }
    CUIText text(folder.Write("twice.ctx", ToolWriteTextTable(2, 1, {{"eng", {{1, u"first"}, {1, u"later"}}}})),
                 "eng");
    EXPECT_EQ(text.GetText(1), u"later");
}

TEST(UITextTest, AnIdAboveTheLargestOrAMissingFileTakesTheFatalPathWithThePath)
{
    CScratchFolder folder;
    const std::vector<uint8_t> whole = TwoLanguages();
    // Id 4 exceeds the declared largest of 3, and the cut file ends after 30 bytes; both open but
    // fail while being read.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t code;
    } cases[] = {
        {"above.ctx", ToolWriteTextTable(2, 3, {{"eng", {{1, u"a"}, {4, u"b"}}}}), CFsFileSystem::kErrorRead},
        {"cut.ctx", std::vector<uint8_t>(whole.begin(), whole.begin() + 30),
         CFsFileSystem::kErrorRead},
    };
    for (const auto& c : cases) {
        const std::string path = folder.Write(c.name, c.bytes);
        CFatalRecorder recorder;
        CUIText text(path, "eng");
        ASSERT_EQ(recorder.reports.size(), 1u) << c.name;
        EXPECT_EQ(recorder.reports[0].code, c.code);
        EXPECT_EQ(recorder.reports[0].path, path);
        EXPECT_EQ(CFatalRecorder::exits, std::vector<int32_t>{1});
    }
    CFatalRecorder recorder;
    const std::string missing = (folder.Path() / "help.ctx").string();
    CUIText text(missing, "eng");
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].code, CFsFileSystem::kErrorOpen);
    EXPECT_EQ(recorder.reports[0].path, missing);
}
