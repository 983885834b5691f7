// The set's writing and check on a small set of its own, with readers of
// the test's own: one that answers false with a reason, one that reads the
// way the game's readers do, through a stream whose short read is fatal.
#include <gtest/gtest.h>

#include "DemoDataTestSupport.h"

#include "base/BaseExit.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "tools/demodata/DemoDataArchives.h"
#include "tools/demodata/DemoDataCheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace Tools::Demo;
using DemoDataTest::Changed;
using DemoDataTest::CTemporaryFolder;

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Every reader call: the name it was handed and the working folder then.
struct SCall {
    // The name arrives without a leading backslash, as in "bin_win32\configs\characters.txt",
    // while the stored names and the failure texts carry one.
    std::string gamePath;
    std::string folder;
};
// Shared by both readers and the tests. Record appends to it and Check empties it first, so a test
// that calls CheckDemoSet directly has to clear it itself.
std::vector<SCall> calls;

void Record(const std::string& gamePath)
{
    // The working folder belongs to the whole process and the check changes it for a while, so it
    // has to be taken here, during the reader's call, and not afterwards.
    calls.push_back({gamePath, std::filesystem::current_path().string()});
}

// A text that must start with "text:".
bool OpenText(const std::string& gamePath, std::string& why)
{
    // Recorded before the file is opened, so that a refused file still counts as a call. The call
    // counts in the refusal cases rely on this.
    Record(gamePath);
    std::unique_ptr<CFsFileInput> in = CFsFileInput::OpenIfPresent(gamePath);
    if (in == nullptr) {
        why = "not found";
        return false;
    }
    std::string text(in->GetSize(), '\0');
    // An empty file skips the read and is then refused below, since an empty text does not start
    // with "text:".
    if (!text.empty())
        in->Read(text.data(), uint32_t(text.size()));
    // With a start position of 0, rfind can match only at the very beginning and does not search
    // the rest of the text. "txet: viktor" gives npos and is refused.
    if (text.rfind("text:", 0) != 0) {
        why = "no \"text:\" at the start";
        return false;
    }
    return true;
}
const SDemoReader kTextReader = {"fixture text", &OpenText};

// A u32 length and that many bytes, read like the game's binary readers: a
// stream that is not optional, whose short read ends the process.
bool OpenBlock(const std::string& gamePath, std::string&)
{
    // As in OpenText, recorded before the first read, so a file whose read turns out fatal is
    // counted too.
    Record(gamePath);
    CFsFileInput in(gamePath, false);
    uint32_t length = 0;
    in.ReadUInt32(length);
    // The length comes from the file's own first four bytes. In a file cut short behind them it
    // still states the full size, which is what makes the next read run out of data.
    std::vector<uint8_t> block(length);
    if (length != 0)
        in.Read(block.data(), length);
    // No refusal comes from this return value, and the reason argument stays unused. A short read
    // has to reach the check through the file system's error report instead.
    return true;
}
const SDemoReader kBlockReader = {"fixture block", &OpenBlock};

// Builds what OpenBlock reads: the length in four bytes, lowest first, then that many fill bytes.
// Block(300, 0x5a) starts with 2c 01 00 00, as 300 is 0x12c, and is 304 bytes long in all.
std::vector<uint8_t> Block(uint32_t length, uint8_t fill)
{
    std::vector<uint8_t> bytes = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    bytes.insert(bytes.end(), length, fill);
    return bytes;
}

// Files in four of the five archives (music holds none), required and
// optional, in several folders of one archive.
CDemoSet FixtureSet()
{
    // The order of these calls matters. The check goes through the files in the order of the set,
    // and the refusal cases count the readers called up to the failing file: characters.txt is
    // second, main_effects.txt third, universe.jff fourth.
    CDemoSet set;
    set.Add("levels\\tutorial.lvl", Block(300, 0x5a), kBlockReader);
    set.Add("configs\\characters.txt", Bytes("text: viktor mara"), kTextReader);
    set.Add("configs\\water\\main_effects.txt", Bytes("text: ripples"), kTextReader);
    set.Add("interface\\universe.jff", Block(77, 0xa5), kBlockReader);
    set.Add("textures\\interface\\black_c.dds", Bytes("text: black"), kTextReader);
    set.Add("sounds\\voices\\viktor\\hello.wav", Block(5, 1), kBlockReader);
    // The one optional file of the set, and the third one in the configs archive. The log test
    // looks for "3 files", a count no other archive of this set reaches.
    set.Add("configs\\extra.txt", Bytes("text: optional"), kTextReader, false);
    EXPECT_FALSE(set.Failed()) << set.Error();
    return set;
}

// Writes all archives and returns the log for tests that look into it. A failed write is reported
// with its reason but does not stop the calling test. The key can be replaced to make containers
// that Check, which keeps to kDemoContainerKey, cannot decipher.
std::string Write(const CDemoSet& set, const std::string& folder, const std::string& key = kDemoContainerKey)
{
    std::ostringstream log;
    std::string why;
    EXPECT_TRUE(WriteDemoArchives(set, folder, key, log, why)) << why;
    return log.str();
}

// Runs the check on a fresh list of calls, so that the list afterwards holds this check's readers
// only. The log is dropped here; a test that needs it calls CheckDemoSet itself.
SDemoCheckResult Check(const CDemoSet& set, const std::string& folder)
{
    calls.clear();
    std::ostringstream log;
    return CheckDemoSet(set, folder, kDemoContainerKey, log);
}

const EDemoArchive kArchives[] = {EDemoArchive::Data, EDemoArchive::Voices, EDemoArchive::Music,
                                  EDemoArchive::Configs, EDemoArchive::Interface};

}  // namespace

TEST(DemoDataWrite, TwoWritesAreByteEqualAndEveryArchiveIsWritten)
{
    const CDemoSet set = FixtureSet();
    CTemporaryFolder first;
    CTemporaryFolder second;
    const std::string log = Write(set, first.Path());
    // The set is built a second time and written to another folder, so bytes that depended on the
    // folder or on one set object would show up as a difference.
    Write(FixtureSet(), second.Path());
    for (EDemoArchive archive : kArchives) {
        const std::string name = DemoArchiveFileName(archive);
        const std::vector<uint8_t> bytes = TestReadDiskFile(first / name);
        // Two empty reads would compare as equal, so an archive without content has to stop the
        // test before the comparison.
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(bytes, TestReadDiskFile(second / name)) << name;
    }
    // Only the archives: no temporary file is left beside them.
    size_t written = 0;
    // Only the number of entries matters, not the entries themselves. One left beside the five
    // archives would make it six.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(first.Path()))
        ++written;
    EXPECT_EQ(written, 5u);
    // Name, size and count per archive; the key never.
    EXPECT_NE(log.find("music_win32.pak: 24 bytes, 0 files\n"), std::string::npos) << log;
    EXPECT_NE(log.find("configs_win32.pak.crypt: "), std::string::npos) << log;
    // Tied to the configs archive by its count: data and voices hold one file each, interface two
    // and music none.
    EXPECT_NE(log.find(" bytes, 3 files\n"), std::string::npos) << log;
    EXPECT_NE(log.find("interface_win32.pak.crypt: "), std::string::npos) << log;
    EXPECT_EQ(log.find(kDemoContainerKey), std::string::npos) << log;
}

TEST(DemoDataWrite, EachFileIsStoredLowerCaseUnderBinWin32InItsArchive)
{
    const CDemoSet set = FixtureSet();
    CTemporaryFolder folder;
    Write(set, folder.Path());
    for (EDemoArchive archive : kArchives) {
        const std::string name = DemoArchiveFileName(archive);
        std::vector<uint8_t> pak = TestReadDiskFile(folder / name);
        // Only these two archives are written as enciphered containers. They are turned back into
        // plain archives first, so that the steps below can treat all five alike.
        if (archive == EDemoArchive::Configs || archive == EDemoArchive::Interface)
            pak = DemoDataTest::Decipher(pak, kDemoContainerKey);
        std::vector<std::string> expected;
        for (const SDemoFile& file : set.Files()) {
            // The expected names come from the same DemoArchiveOf that sorts paths into archives.
            // For music the list stays empty, so its archive has to hold no names at all.
            if (DemoArchiveOf(file.path) == archive)
                expected.push_back("\\bin_win32\\" + file.path);
        }
        std::vector<std::string> stored = DemoDataTest::StoredNames(pak);
        // Both lists are sorted, so the test checks which names are stored and not the order in
        // which the archive holds them.
        std::sort(stored.begin(), stored.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(stored, expected) << name;

        CFsPak reader(pak.data(), pak.size());
        ASSERT_TRUE(reader.IsOpen()) << name;
        for (const SDemoFile& file : set.Files()) {
            if (DemoArchiveOf(file.path) != archive)
                continue;
            const std::string full = "\\bin_win32\\" + file.path;
            // Directories are looked up with their closing backslash:
            // "\bin_win32\configs\characters.txt" is split into "\bin_win32\configs\" and
            // "characters.txt".
            const size_t split = full.find_last_of('\\');
            const CFsPak::CDirectory* directory = reader.FindDirectory(full.substr(0, split + 1));
            ASSERT_NE(directory, nullptr) << full;
            const CFsPak::CFile* entry = directory->FindFile(full.substr(split + 1));
            ASSERT_NE(entry, nullptr) << full;
            // Has to hold before the contents are compared, because the comparison takes as many
            // bytes from the archive as the set's file has. The entry's offset counts from the
            // start of the deciphered archive.
            ASSERT_EQ(entry->GetSize(), file.bytes.size()) << full;
            EXPECT_TRUE(std::equal(file.bytes.begin(), file.bytes.end(), pak.begin() + long(entry->GetOffset())))
                << full;
        }
    }
}

TEST(DemoDataWrite, AKeyOfAnotherLengthIsRefused)
{
    CTemporaryFolder folder;
    std::ostringstream log;
    std::string why;
    // Calls WriteDemoArchives directly, as the Write helper expects success. "short" has 5
    // characters, and the reason has to state the length that is wanted.
    EXPECT_FALSE(WriteDemoArchives(FixtureSet(), folder.Path(), "short", log, why));
    EXPECT_NE(why.find("16 characters"), std::string::npos) << why;
}

// Does nothing. The test only needs a function address of its own that it can recognise again
// after the check.
void CallerCallback(void*, int32_t, bool, const std::string&)
{
}

TEST(DemoDataCheck, PassesWithEveryReaderHandedTheGamePathInTheSetsFolder)
{
    const CDemoSet set = FixtureSet();
    CTemporaryFolder folder;
    Write(set, folder.Path());
    const std::filesystem::path before = std::filesystem::current_path();
    // A callback the caller had installed comes back after the check.
    int callerContext = 0;
    // Both the function and its context are set, as the check has to put back the pair and not
    // just the function.
    CFsFileSystem::GetInstance()->SetErrorCallback(&callerContext, &CallerCallback);
    const SDemoCheckResult result = Check(set, folder.Path());
    void* context = nullptr;
    EXPECT_EQ(CFsFileSystem::GetInstance()->GetErrorCallback(context), &CallerCallback);
    EXPECT_EQ(context, &callerContext);
    // The installed context points to a local variable of this test, so it must be taken out
    // before the test ends and the pointer goes stale.
    CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
    EXPECT_TRUE(result.passed) << result.failure;
    EXPECT_EQ(result.opened, set.Files().size());
    EXPECT_TRUE(result.optionalRefusals.empty());
    // Stops the test on a different count, since the loop below uses the index of a call to look
    // up the file in the set.
    ASSERT_EQ(calls.size(), set.Files().size());
    // The working folder may be reported with links resolved, for example where the temporary
    // folder lies behind one. The canonical form makes the two texts comparable.
    const std::string inside = std::filesystem::canonical(folder.Path()).string();
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].gamePath, "bin_win32\\" + set.Files()[i].path);
        EXPECT_EQ(calls[i].folder, inside);
    }
    // The working folder, the exit hook and the archives are as before.
    EXPECT_EQ(std::filesystem::current_path(), before);
    // Setting a hook returns the one that was there, so a null result shows that the check left
    // none of its own behind.
    EXPECT_EQ(BaseSetExitHook(nullptr), nullptr);
    // No entry is found any more, so the archives opened for the check do not stay open for later
    // lookups.
    EXPECT_EQ(CFsFileSystem::GetInstance()->FindPakEntry("bin_win32\\configs\\characters.txt").first, nullptr);
}

// Each case writes a changed set (or the set under another key) and checks
// it against the whole fixture table.
struct SRefusalCase {
    const char* name;
    // Gets the full set and the folder to fill. What it writes may differ from the set, while the
    // check is always made against the full one.
    std::function<void(const CDemoSet& set, const std::string& folder)> write;
    // Parts that must all occur in the failure text, in no particular order.
    std::vector<std::string> named;
    // Readers called before the check stopped.
    size_t calls;
};

TEST(DemoDataCheck, FailsAtTheFirstMissingOrRefusedRequiredFileNamingIt)
{
    const std::vector<uint8_t> cut = [] {
        std::vector<uint8_t> bytes = Block(77, 0xa5);
        // Block(77) is 81 bytes long. Cut to 40, it keeps the four length bytes and 36 of the 77
        // bytes they promise, so the length is read well and the block behind it is not.
        bytes.resize(40);
        return bytes;
    }();
    const std::vector<uint8_t> notText = Bytes("txet: viktor");
    const SRefusalCase cases[] = {
        {"file left out",
         [](const CDemoSet& set, const std::string& folder) {
             // A null pointer leaves the file out. Only the reader of tutorial.lvl runs before it,
             // since a missing file is reported without calling its own reader: one call.
             Write(Changed(set, "configs\\characters.txt", nullptr), folder);
         },
         {"\\bin_win32\\configs\\characters.txt: missing from configs_win32.pak.crypt", "\"fixture text\""},
         1},
        {"binary file cut short",
         [&cut](const CDemoSet& set, const std::string& folder) {
             // Fourth in the set, and its own reader is called, so four calls are expected. The
             // fatal read has to come back as a failure text instead of ending the test process.
             Write(Changed(set, "interface\\universe.jff", &cut), folder);
         },
         {"\\bin_win32\\interface\\universe.jff in interface_win32.pak.crypt: refused by the reader \"fixture block\"",
          "fatal read error on bin_win32\\interface\\universe.jff"},
         4},
        {"text refused by its reader",
         [&notText](const CDemoSet& set, const std::string& folder) {
             // The reader's own reason has to appear behind its name in the failure. The file is
             // third in the set and its reader runs, hence three calls.
             Write(Changed(set, "configs\\water\\main_effects.txt", &notText), folder);
         },
         {"\\bin_win32\\configs\\water\\main_effects.txt in configs_win32.pak.crypt: refused by the reader \"fixture "
          "text\": no \"text:\" at the start"},
         3},
        {"containers under another key",
         [](const CDemoSet& set, const std::string& folder) { Write(set, folder, "0123456789abcdef"); },
         {"configs_win32.pak.crypt: not deciphered"},
         0},
        {"an archive missing",
         [](const CDemoSet& set, const std::string& folder) {
             Write(set, folder);
             // The remaining archives are complete, yet no reader may be called: a missing archive
             // is reported before the first file is opened.
             std::filesystem::remove(folder + "/voices_win32.pak");
         },
         {"voices_win32.pak: missing"},
         0},
        {"a loose file before the archive's",
         [](const CDemoSet& set, const std::string& folder) {
             Write(set, folder);
             std::filesystem::create_directories(folder + "/bin_win32/configs");
             // The loose text starts with "text:", so OpenText would accept it. The refusal
             // therefore has to come from the check itself, before the reader is called, which
             // leaves the one call for tutorial.lvl.
             std::ofstream(folder + "/bin_win32/configs/characters.txt") << "text: loose";
         },
         {"\\bin_win32\\configs\\characters.txt in configs_win32.pak.crypt: a loose file"},
         1},
    };
    const CDemoSet set = FixtureSet();
    for (const SRefusalCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a folder of its own, so a removed archive or a loose file cannot reach
        // the next case.
        CTemporaryFolder folder;
        test.write(set, folder.Path());
        const SDemoCheckResult result = Check(set, folder.Path());
        EXPECT_FALSE(result.passed);
        for (const std::string& part : test.named)
            EXPECT_NE(result.failure.find(part), std::string::npos) << result.failure;
        EXPECT_EQ(calls.size(), test.calls);
        // Failure texts must not give the key away, not even for containers that could not be
        // deciphered.
        EXPECT_EQ(result.failure.find(kDemoContainerKey), std::string::npos);
        // A fatal report during the check left the hook as it was.
        EXPECT_EQ(BaseSetExitHook(nullptr), nullptr);
    }
}

// A reader that drops the file system's error callback on its way out, as
// a reader with a guard of its own may.
bool OpenAndDropCallback(const std::string& gamePath, std::string& why)
{
    // The text is read while the callback is still in place, and the result is kept, so this
    // reader accepts its file and the check goes on to the next one.
    const bool taken = OpenText(gamePath, why);
    CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
    return taken;
}
const SDemoReader kDroppingReader = {"fixture dropping", &OpenAndDropCallback};

TEST(DemoDataCheck, AReaderThatDropsTheCallbackDoesNotHideTheNextRefusal)
{
    CDemoSet set;
    // Has to stand before the cut file: its reader clears the callback, and the next file then
    // needs one for its fatal read to be reported.
    set.Add("configs\\first.txt", Bytes("text: first"), kDroppingReader);
    set.Add("levels\\cut.lvl", Block(50, 3), kBlockReader);
    std::vector<uint8_t> cut = Block(50, 3);
    // Leaves the four length bytes and 16 of the 50 bytes they announce, so the block reader runs
    // into a short read.
    cut.resize(20);
    CTemporaryFolder folder;
    Write(Changed(set, "levels\\cut.lvl", &cut), folder.Path());
    const SDemoCheckResult result = Check(set, folder.Path());
    EXPECT_FALSE(result.passed);
    EXPECT_NE(result.failure.find("\\bin_win32\\levels\\cut.lvl in data_win32.pak: refused by the reader \"fixture "
                                  "block\""),
              std::string::npos)
        << result.failure;
}

TEST(DemoDataCheck, AnOptionalFileMissingOrRefusedIsReportedAndDoesNotFail)
{
    const CDemoSet set = FixtureSet();
    // Both ways an optional file can fall out: not in the archive at all, or there but refused by
    // OpenText, as "broken" does not start with "text:".
    for (const bool leaveOut : {true, false}) {
        SCOPED_TRACE(leaveOut ? "left out" : "refused");
        CTemporaryFolder folder;
        const std::vector<uint8_t> broken = Bytes("broken");
        Write(Changed(set, "configs\\extra.txt", leaveOut ? nullptr : &broken), folder.Path());
        calls.clear();
        std::ostringstream log;
        // Called directly and not through Check, because the log is looked at below.
        const SDemoCheckResult result = CheckDemoSet(set, folder.Path(), kDemoContainerKey, log);
        EXPECT_TRUE(result.passed) << result.failure;
        // Six of the seven files: an optional file that is missing or refused does not count as
        // opened.
        EXPECT_EQ(result.opened, set.Files().size() - 1);
        ASSERT_EQ(result.optionalRefusals.size(), 1u);
        EXPECT_NE(result.optionalRefusals[0].find("\\bin_win32\\configs\\extra.txt"), std::string::npos);
        EXPECT_NE(log.str().find("\\bin_win32\\configs\\extra.txt"), std::string::npos) << log.str();
    }
}

TEST(DemoDataCheck, AFolderThatCannotBeEnteredFails)
{
    const CDemoSet set = FixtureSet();
    CTemporaryFolder folder;
    // The subfolder "none" was not created, so the check already fails on entering it.
    const SDemoCheckResult result = Check(set, folder / "none");
    EXPECT_FALSE(result.passed);
    EXPECT_NE(result.failure.find("cannot enter the folder"), std::string::npos) << result.failure;
}

// The texture lookup searches four folders by base name, so two textures
// of one base name in those folders cannot both be found.
TEST(DemoDataSet, ATextureBaseNameTwiceInTheSearchFoldersIsRefusedNamingBoth)
{
    struct SCase {
        const char* first;
        const char* second;
        bool refused;
    };
    // The extension does not count, so black_c.dds and black_c.tga clash, even within one folder.
    // "textures\sky\" is not among the searched folders, and black_cc is another base name, so
    // those two pairs are accepted.
    const SCase cases[] = {
        {"textures\\black_c.dds", "textures\\interface\\black_c.dds", true},
        {"textures\\characters\\black_c.dds", "textures\\items\\black_c.tga", true},
        {"textures\\interface\\black_c.dds", "textures\\interface\\black_c.png", true},
        {"textures\\black_c.dds", "textures\\sky\\black_c.dds", false},
        {"textures\\black_c.dds", "textures\\black_cc.dds", false},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(std::string(test.first) + " + " + test.second);
        CDemoSet set;
        ASSERT_TRUE(set.Add(test.first, Bytes("text: a"), kTextReader));
        EXPECT_EQ(set.Add(test.second, Bytes("text: b"), kTextReader), !test.refused);
        if (test.refused) {
            EXPECT_NE(set.Error().find(test.first), std::string::npos) << set.Error();
            EXPECT_NE(set.Error().find(test.second), std::string::npos) << set.Error();
            // The refused texture is not kept; the first one stays in the set.
            EXPECT_EQ(set.Files().size(), 1u);
        }
    }
}

TEST(DemoDataSet, APathTheGameCouldNotFindIsRefusedAndTheFirstReasonKept)
{
    struct SCase {
        const char* path;
        const char* reason;
    };
    // Each path is added to a set that already holds "configs\first.txt", which is what makes the
    // last case a duplicate. A backslash at the start, at the end or doubled leaves an empty part
    // in the path, and all three give the same reason.
    const SCase cases[] = {
        {"", "without a path"},
        {"configs\\Characters.txt", "upper-case"},
        {"configs/characters.txt", "'/'"},
        {"\\configs\\characters.txt", "empty folder"},
        {"configs\\", "empty folder"},
        {"configs\\\\characters.txt", "empty folder"},
        {"configs\\first.txt", "added twice"},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.path);
        CDemoSet set;
        ASSERT_TRUE(set.Add("configs\\first.txt", Bytes("text: a"), kTextReader));
        EXPECT_FALSE(set.Add(test.path, Bytes("text: b"), kTextReader));
        EXPECT_TRUE(set.Failed());
        EXPECT_NE(set.Error().find(test.reason), std::string::npos) << set.Error();
        EXPECT_EQ(set.Files().size(), 1u);
        // A later refusal does not replace the first reason.
        EXPECT_FALSE(set.Add("configs\\first.txt", Bytes("text: c"), kTextReader));
        EXPECT_NE(set.Error().find(test.reason), std::string::npos) << set.Error();
    }
    CDemoSet set;
    // Only the path is filled in. The path itself is fine, so the refusal comes from the reader
    // that was not set.
    SDemoFile unread;
    unread.path = "configs\\unread.txt";
    EXPECT_FALSE(set.Add(unread));
    EXPECT_NE(set.Error().find("no reader"), std::string::npos) << set.Error();
    EXPECT_TRUE(set.Files().empty());
}

TEST(DemoDataSet, EachPathGoesToTheArchiveOfItsKind)
{
    // The folder alone does not decide. Under "configs\" the kind of file counts as well, textures
    // go to the interface archive only from "textures\interface\", and a file without a folder,
    // such as main.vtp, goes to the data archive.
    const struct {
        const char* path;
        EDemoArchive archive;
    } kCases[] = {
        {"configs\\characters.txt", EDemoArchive::Configs},
        {"configs\\water\\main.txt", EDemoArchive::Configs},
        {"configs\\ragdoll01.bom", EDemoArchive::Configs},
        {"configs\\main_worldnavmesh.nav", EDemoArchive::Configs},
        // Binary files under "configs\" are not texts: the data archive.
        {"configs\\main.deg", EDemoArchive::Data},
        {"interface\\universe.jff", EDemoArchive::Interface},
        {"interface\\interface.cui", EDemoArchive::Interface},
        {"textures\\interface\\black_c.dds", EDemoArchive::Interface},
        {"textures\\black_c.dds", EDemoArchive::Data},
        {"sounds\\voices\\pc001\\hello.wav", EDemoArchive::Voices},
        {"music\\track00.mp3", EDemoArchive::Music},
        {"levels\\tutorial.lvl", EDemoArchive::Data},
        {"main.vtp", EDemoArchive::Data},
        {"videos\\story_intro.wmv", EDemoArchive::Data},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(int(DemoArchiveOf(c.path)), int(c.archive)) << c.path;
}
