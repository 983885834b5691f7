/*
 * Checks the launcher's compiled text table and the parser for its source text. ReadCompiledTable
 * walks the binary resource by hand, through header, language list and blocks, so the layout is
 * tested without the help of CBaseText. Two cases examine the copy it returns, and a third loads
 * the same resource through CBaseText for each language. The last case leaves the resource alone
 * and feeds damaged copies of the source to ToolParseLauncherTexts. LauncherRegisterResources runs
 * ahead of each lookup, so the cases don't depend on their order.
 */
#include <gtest/gtest.h>

#include "launcher/LauncherApp.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseText.h"
#include "base/BaseUtf.h"
#include "platform/win32/Win32Resource.h"
#include "tools/launcher/ToolLauncherResources.h"

#include <fstream>
#include <sstream>

namespace {

struct SBlock {
    std::string code;
    // Counted from the first byte after the language list, not from the start of the resource.
    uint32_t offset = 0;
    // Pairs in stored order and not a map, so an id given twice stays visible to the cases.
    std::vector<std::pair<uint32_t, std::u16string>> texts;
};

// The compiled table, read field by field as it lies in the program.
struct STable {
    uint32_t textCount = 0;
    uint32_t highestId = 0;
    std::vector<SBlock> blocks;
    uint32_t trailing = 0;
};

STable ReadCompiledTable()
{
    LauncherRegisterResources();
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(999), u"BINARY");
    EXPECT_NE(resource, nullptr);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, resource)));
    const uint32_t size = SizeofResource(nullptr, resource);
    STable table;
    // Returns an empty table, which the callers' checks on the number of blocks then report.
    if (data == nullptr) {
        return table;
    }
    CBaseMemoryStreamIn stream(data, size, false, false);
    uint32_t languages = 0;
    stream.ReadUInt32(table.textCount).ReadUInt32(table.highestId).ReadUInt32(languages);
    // The bound of 64 keeps a damaged count from driving a very long loop.
    for (uint32_t i = 0; i < languages && i < 64; ++i) {
        SBlock block;
        stream.ReadString(block.code).ReadUInt32(block.offset);
        table.blocks.push_back(block);
    }
    const uint32_t start = stream.Tell();
    // Blocks are read back to back without seeking, so the position reached must equal the stored
    // offset: 0 for the first block, and for the second the byte length of the first. A gap or an
    // overlap shows up as a mismatch.
    for (SBlock& block : table.blocks) {
        EXPECT_EQ(stream.Tell() - start, block.offset) << block.code;
        for (uint32_t i = 0; i < table.textCount; ++i) {
            uint32_t id = 0;
            std::u16string text;
            stream.ReadUInt32(id).ReadWString(text);
            block.texts.emplace_back(id, text);
        }
    }
    table.trailing = size - stream.Tell();
    return table;
}

// Binary mode keeps line ends as they are, which matters because the damaged copies are made by
// searching for exact text with newlines.
std::string ReadSource()
{
    std::ifstream file(LAUNCHER_TEXT_SOURCE, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST(LauncherTextTableTest, NineBlocksOfNineteenTextsInTheTablesOrder)
{
    const STable table = ReadCompiledTable();
    EXPECT_EQ(table.textCount, 19u);
    EXPECT_EQ(table.highestId, 18u);
    const std::vector<std::string> order = {"ger", "eng", "fra", "rus", "cze", "ita", "spa", "jap", "kor"};
    ASSERT_EQ(table.blocks.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(table.blocks[i].code, order[i]);
        // Nineteen texts with ids below 19 and none repeated leave no id out, so missing ids need
        // no check of their own.
        std::vector<bool> seen(19, false);
        for (const auto& [id, text] : table.blocks[i].texts) {
            // Fatal, because the id is used as an index into seen on the next lines.
            ASSERT_LT(id, 19u);
            EXPECT_FALSE(seen[id]) << order[i] << " id " << id;
            seen[id] = true;
            // Every used text is translated; 15 to 17 stay empty.
            EXPECT_EQ(text.empty(), id >= 15 && id <= 17) << order[i] << " id " << id;
        }
    }
    EXPECT_EQ(table.trailing, 0u);
}

TEST(LauncherTextTableTest, TheEnglishBlockHoldsTheLaunchersTexts)
{
    const STable table = ReadCompiledTable();
    ASSERT_GE(table.blocks.size(), 2u);
    const std::pair<uint32_t, const char*> expected[] = {
        {0, "Available 3D Adapter"},
        {1, "Screen resolution"},
        {2, "Multisampling"},
        {3, "Anisoptropic Filtering"},
        {4, "Fullscreen"},
        {5, "Vertical Sync"},
        {6, "Start game"},
        {7, "Cancel"},
        {8, "This game requires a shader model 3.0 compatible graphics adapter."},
        {9, "<off>"},
        {10, "(fast, low quality)"},
        {11, "(slow, high quality)"},
        {12, "(moderate quality)"},
        {13, "Samples"},
        {14, "Error"},
        {18, "Max. Refresh rate"},
    };
    // English is second in the stored order, which the case above pins down.
    const SBlock& english = table.blocks[1];
    for (const auto& [id, text] : expected) {
        // Without this flag an id missing from the block would go unnoticed, as the comparison
        // would never run.
        bool found = false;
        for (const auto& entry : english.texts) {
            if (entry.first == id) {
                EXPECT_EQ(BaseUtf16ToUtf8(entry.second), text) << "id " << id;
                found = true;
            }
        }
        EXPECT_TRUE(found) << "id " << id;
    }
}

TEST(LauncherTextTableTest, EveryBlockReadsThroughTheTextTableAndFormatsSafely)
{
    LauncherRegisterResources();
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(999), u"binary");
    const void* data = LockResource(LoadResource(nullptr, resource));
    ASSERT_NE(data, nullptr);
    for (const char* code : kToolLauncherLanguages) {
        // A new stream for each language, so that each load begins at the first byte of the table.
        CBaseMemoryStreamIn stream(data, SizeofResource(nullptr, resource), false, false);
        CBaseText texts(stream, code);
        ASSERT_TRUE(texts.IsLoaded()) << code;
        // Text 9 is used as a format with one text argument: it must not
        // ask for more than that.
        const std::u16string off = texts.GetText(9);
        EXPECT_EQ(off.find(u'%'), std::u16string::npos) << code;
        EXPECT_FALSE(texts.GetText(8).empty()) << code;
    }
}

struct SSourceCase {
    const char* name;
    std::string source;
    // Only a part of the expected message, searched for within the error text.
    const char* reason;
};

// The undamaged source must parse first; otherwise a refusal below could have another cause than
// the damage made for it.
TEST(LauncherTextSourceTest, DamagedSourcesAreRefusedWithTheirLine)
{
    const std::string good = ReadSource();
    std::vector<SToolLanguageBlock> blocks;
    std::string error;
    ASSERT_TRUE(ToolParseLauncherTexts(good, blocks, error)) << error;
    ASSERT_EQ(blocks.size(), 9u);

    // Alters the first match only and works on a copy. The patterns start with a newline to tie an
    // id to the start of its line: "7, tab" alone would also match inside 17. A pattern that isn't
    // found fails the case, since the source would be left undamaged.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Each entry carries one kind of damage. Renaming [fra] to [rus], for example, puts rus third,
    // where fra is due, and cutting at [kor] leaves eight languages of nine.
    const SSourceCase cases[] = {
        {"languages swapped", replaced("[fra]", "[rus]"), "out of order"},
        {"a text missing", replaced("\n13\tSamples\n", "\n"), "lacks texts"},
        {"an id twice", replaced("\n13\tSamples\n", "\n12\tSamples\n"), "given twice"},
        {"an id beyond 18", replaced("\n18\tMax. Refresh rate", "\n19\tMax. Refresh rate"), "beyond 18"},
        {"no tab", replaced("\n7\tCancel", "\n7 Cancel"), "id, tab, text"},
        {"text before a language", "0\tx\n" + good, "before the first language"},
        {"a language short", good.substr(0, good.find("[kor]")), "expected 9 languages"},
    };
    for (const SSourceCase& c : cases) {
        EXPECT_FALSE(ToolParseLauncherTexts(c.source, blocks, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // On the first pass blocks still holds the nine from the good source, so this shows that a
        // refusal clears the list and leaves no old or partial result.
        EXPECT_TRUE(blocks.empty()) << c.name;
    }
}
