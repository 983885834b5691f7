// The whole demo data set: written twice alike, every name where the game's
// lookups find it, the check passing, and the check's refusals of a broken
// set naming the file, its archive and its reader.
#include <gtest/gtest.h>

#include "DemoDataTestSupport.h"

#include "tools/demodata/DemoDataArchives.h"
#include "tools/demodata/DemoDataCheck.h"
#include "tools/demodata/DemoDataContent.h"

#include <algorithm>
#include <cctype>
#include <sstream>

using namespace Tools::Demo;
using DemoDataTest::Changed;
using DemoDataTest::CTemporaryFolder;
using DemoDataTest::FindFile;

namespace {

// Made and written once for the program: the set takes seconds.
class FullSet : public testing::Test {
protected:
    // Runs once before the first test of the suite. The outcome of the write is only stored in
    // writtenOk and writeError here; SetUp turns it into a failure of each test.
    static void SetUpTestSuite()
    {
        set = new CDemoSet(BuildDemoSet());
        folder = new CTemporaryFolder();
        std::ostringstream log;
        writtenOk = WriteDemoArchives(*set, folder->Path(), kDemoContainerKey, log, writeError);
    }
    // The pointers are nulled after deletion, so nothing later can reach a freed set or folder
    // through them.
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
        delete set;
        set = nullptr;
    }

    // A fatal failure here makes gtest skip the test's body, so the tests may use set and folder
    // without checking them again.
    void SetUp() override
    {
        ASSERT_FALSE(set->Failed()) << set->Error();
        ASSERT_TRUE(writtenOk) << writeError;
    }

    // Writes the given set under the given key, yet checks the folder against the unchanged set
    // and the set's own key. A file left out, cut short or ciphered differently therefore shows as
    // a mismatch; checking against the written set would expect the very change that was made.
    static SDemoCheckResult WriteAndCheck(const CDemoSet& written, const std::string& key)
    {
        CTemporaryFolder changed;
        std::ostringstream log;
        std::string why;
        EXPECT_TRUE(WriteDemoArchives(written, changed.Path(), key, log, why)) << why;
        return CheckDemoSet(*set, changed.Path(), kDemoContainerKey, log);
    }

    // Static because gtest makes a new fixture object for each test, while these must outlive them
    // all.
    static CDemoSet* set;
    static CTemporaryFolder* folder;
    static bool writtenOk;
    static std::string writeError;
};

CDemoSet* FullSet::set = nullptr;
CTemporaryFolder* FullSet::folder = nullptr;
bool FullSet::writtenOk = false;
std::string FullSet::writeError;

const EDemoArchive kArchives[] = {EDemoArchive::Data, EDemoArchive::Voices, EDemoArchive::Music,
                                  EDemoArchive::Configs, EDemoArchive::Interface};

}  // namespace

TEST_F(FullSet, ASecondWriteIsByteEqualAndEveryNameIsLowerCaseUnderBinWin32)
{
    CTemporaryFolder second;
    std::ostringstream log;
    std::string why;
    // The set is built anew rather than reused, so the comparison covers the building of the
    // contents as well as the writing of the archives.
    ASSERT_TRUE(WriteDemoArchives(BuildDemoSet(), second.Path(), kDemoContainerKey, log, why)) << why;
    size_t stored = 0;
    for (EDemoArchive archive : kArchives) {
        const std::string name = DemoArchiveFileName(archive);
        const std::vector<uint8_t> bytes = TestReadDiskFile(*folder / name);
        EXPECT_TRUE(bytes == TestReadDiskFile(second / name)) << name << " differs between two writes";
        // Only these two archives are ciphered; the other three are read as plain paks.
        const bool container = archive == EDemoArchive::Configs || archive == EDemoArchive::Interface;
        const std::vector<uint8_t> pak = container ? DemoDataTest::Decipher(bytes, kDemoContainerKey) : bytes;
        for (const std::string& path : DemoDataTest::StoredNames(pak)) {
            ++stored;
            // Stored names carry a prefix that the set's paths lack: "configs\characters.txt" is
            // stored as "\bin_win32\configs\characters.txt". Searching backwards from position 0
            // can match only at the start.
            EXPECT_EQ(path.rfind("\\bin_win32\\", 0), 0u) << name << ": " << path;
            // The cast matters because isupper is undefined for a negative char.
            EXPECT_TRUE(std::none_of(path.begin(), path.end(), [](char c) { return std::isupper(uint8_t(c)); }))
                << name << ": " << path;
        }
    }
    // A file dropped by the writer, or held in an archive absent from kArchives, would make this
    // sum fall short.
    EXPECT_EQ(stored, set->Files().size());
}

TEST_F(FullSet, TheCheckOpensEveryRequiredFileThroughItsReader)
{
    std::ostringstream log;
    const SDemoCheckResult result = CheckDemoSet(*set, folder->Path(), kDemoContainerKey, log);
    EXPECT_TRUE(result.passed) << result.failure;
    const size_t required =
        size_t(std::count_if(set->Files().begin(), set->Files().end(), [](const SDemoFile& f) { return f.required; }));
    // Optional files may open too, so the required count is only a lower bound.
    EXPECT_GE(result.opened, required);
    // Each file is either opened or listed as an optional refusal, so none goes by uncounted.
    EXPECT_EQ(result.opened + result.optionalRefusals.size(), set->Files().size());
}

TEST_F(FullSet, TheCharacterTableLeftOutFailsNamingItAndItsArchive)
{
    ASSERT_NE(FindFile(*set, "configs\\characters.txt"), nullptr);
    const SDemoCheckResult result = WriteAndCheck(Changed(*set, "configs\\characters.txt", nullptr), kDemoContainerKey);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.failure.rfind("\\bin_win32\\configs\\characters.txt: missing from configs_win32.pak.crypt", 0),
              0u)
        << result.failure;
}

TEST_F(FullSet, TheFontCutShortFailsNamingItAndItsReader)
{
    const SDemoFile* font = FindFile(*set, "interface\\universe.jff");
    ASSERT_NE(font, nullptr);
    // Keeps the first half, rounded down: 1001 bytes would leave 500.
    const std::vector<uint8_t> cut(font->bytes.begin(), font->bytes.begin() + long(font->bytes.size() / 2));
    const SDemoCheckResult result = WriteAndCheck(Changed(*set, font->path, &cut), kDemoContainerKey);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.failure.rfind("\\bin_win32\\interface\\universe.jff in interface_win32.pak.crypt: refused by the "
                                   "reader \"" + std::string(font->reader->name) + "\"",
                                   0),
              0u)
        << result.failure;
}

TEST_F(FullSet, ContainersUnderAnotherKeyAreNotDeciphered)
{
    const SDemoCheckResult result = WriteAndCheck(*set, "ZqmWT4hRKDVN271e");
    EXPECT_FALSE(result.passed);
    // The interface container is under the wrong key as well, but the failure names just the
    // configs one.
    EXPECT_EQ(result.failure, "configs_win32.pak.crypt: not deciphered under the set's key");
}

TEST_F(FullSet, ASecondBlackTextureUnderInterfaceTexturesIsRefusedNamingBoth)
{
    // The eight compared characters include the dot, so a name such as "black_cold.dds" does not
    // match.
    const auto first = std::find_if(set->Files().begin(), set->Files().end(), [](const SDemoFile& file) {
        return file.path.rfind("textures\\", 0) == 0 &&
               file.path.compare(file.path.find_last_of('\\') + 1, 8, "black_c.") == 0;
    });
    ASSERT_NE(first, set->Files().end()) << "the set holds no texture \"black_c\"";
    // Add records its error in the set it is called on, so a copy keeps the shared set usable for
    // the other tests.
    CDemoSet copy = *set;
    // The second path goes to whichever folder the first is not in. The full paths then differ and
    // only the file name clashes.
    const std::string second = first->path.rfind("textures\\interface\\", 0) == 0 ? "textures\\black_c.dds"
                                                                                   : "textures\\interface\\black_c.dds";
    EXPECT_FALSE(copy.Add(second, first->bytes, *first->reader));
    EXPECT_NE(copy.Error().find(first->path), std::string::npos) << copy.Error();
    EXPECT_NE(copy.Error().find(second), std::string::npos) << copy.Error();
}
