// Lookup through mounted archives and the disk, the error callback with its
// codes, and the exit after a failure that was not optional.
#include "FsTestSupport.h"

#include "base/BaseText.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsPak.h"
#include "filesystem/FsSplitPath.h"
#include "tools/ToolPakWriter.h"
#include "tools/ToolTextTableWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using FsTest::Bytes;
using FsTest::SReport;

// Sizes the text from the whole stream and fills it with one read from the current position, so it
// needs a freshly opened stream. After a seek to 3 in a 7-byte entry it would ask for 7 bytes
// where 4 are left, and that read would fail whole.
std::string ReadAll(CFsFileInput& input)
{
    std::string text(input.GetSize(), '\0');
    input.Read(text.data(), uint32_t(text.size()));
    return text;
}

// A temporary working folder with one disk archive mounted ("game.pak") and
// loose files beside it.
class FsFileSystemTest : public ::testing::Test {
protected:
    // Names go into the archive in mixed case and with both kinds of slash, so the lookups can be
    // tried in other spellings. shared.txt is in the archive and on disk with different content
    // and length, which shows which one was used. hundred.bin has the same 100 bytes in both
    // places, so one test body can run over either source.
    void SetUp() override
    {
        CToolPakWriter writer;
        writer.AddFile("A/B/c.DAT", Bytes("entry c"));
        writer.AddFile("root.dat", Bytes("in the root"));
        writer.AddFile("shared.txt", Bytes("archive"));
        writer.AddFile("levels\\map01.ngrid", Bytes("grid"));
        writer.AddFile("hundred.bin", FsTest::Pattern(100));
        writer.AddFile("empty.bin", {});
        // The length 7 is given because a string built from the literal alone would stop at the
        // zero byte and hold only "abc".
        writer.AddFile("text\\zero.txt", Bytes(std::string("abc\0def", 7)));
        ASSERT_TRUE(ToolWriteFile("game.pak", writer.Build()));
        pak = std::make_unique<CFsPak>("game.pak");
        ASSERT_TRUE(pak->IsOpen());
        CFsFileSystem::GetInstance()->MountPak(pak.get());

        TestWriteDiskFile("shared.txt", Bytes("on the disk"));
        TestWriteDiskFile("loose/hundred.bin", FsTest::Pattern(100));
    }

    CFsFileSystem& FileSystem() { return *CFsFileSystem::GetInstance(); }

    FsTest::CTemporaryFolder folder;
    FsTest::CRecorder recorder;
    // Declared last and so destroyed first, while the temporary folder with game.pak in it still
    // exists.
    std::unique_ptr<CFsPak> pak;
};

TEST_F(FsFileSystemTest, EverySpellingOfANameOpensTheSameEntry)
{
    // Found by walking the archive itself, not through the file system. The loop compares entry
    // pointers with it, which proves that a spelling reaches this very entry and not another with
    // equal content.
    const CFsPak::CFile* expected = pak->FindDirectory("\\a\\b\\")->FindFile("c.dat");
    ASSERT_NE(nullptr, expected);
    for (const char* name : {"A/B/c.DAT", "\\a\\b\\c.dat", "a\\\\b\\c.dat", "/a//B/C.Dat", "a/b\\c.dat"}) {
        const auto [entry, owner] = FileSystem().FindPakEntry(name);
        EXPECT_EQ(expected, entry) << name;
        EXPECT_EQ(pak.get(), owner) << name;
        CFsFileInput input(name, false);
        EXPECT_TRUE(input.IsInPak()) << name;
        EXPECT_EQ("entry c", ReadAll(input)) << name;
    }
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(FsFileSystemTest, BareNameIsLookedUpInTheRootDirectory)
{
    CFsFileInput input("ROOT.dat", false);
    EXPECT_TRUE(input.IsInPak());
    EXPECT_EQ("in the root", ReadAll(input));
    // The file exists only under a\b, so a bare name must not be searched for in subfolders.
    EXPECT_EQ(nullptr, FileSystem().FindPakEntry("c.dat").first);
}

TEST_F(FsFileSystemTest, ArchiveWinsForReadingAndTheDiskForExistenceAndSize)
{
    CFsFileInput input("shared.txt", false);
    EXPECT_TRUE(input.IsInPak());
    EXPECT_EQ("archive", ReadAll(input));
    // 11 is the length of "on the disk", while the stream opened above reads the 7 bytes of
    // "archive". A buffer for an open stream must therefore be sized by the stream's own GetSize,
    // not by this call.
    EXPECT_EQ(11u, FileSystem().GetFileSize("shared.txt"));
    EXPECT_TRUE(FileSystem().FileExists("shared.txt", true));

    // Only in the archive: existence unless disk only, and the entry's size.
    EXPECT_TRUE(FileSystem().Exists("a\\b\\c.dat"));
    EXPECT_FALSE(FileSystem().FileExists("a\\b\\c.dat", true));
    EXPECT_EQ(7u, FileSystem().GetFileSize("a\\b\\c.dat"));

    // Only on disk.
    EXPECT_TRUE(FileSystem().FileExists("LOOSE\\Hundred.BIN", true));
    EXPECT_EQ(100u, FileSystem().GetFileSize("loose\\hundred.bin"));
    EXPECT_FALSE(FileSystem().Exists("loose\\missing.bin"));
    // A folder is no file.
    EXPECT_FALSE(FileSystem().FileExists("loose", true));
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(FsFileSystemTest, OpeningWhatIsPresentFindsArchiveAndDiskAndReportsNothingMissing)
{
    struct SCase {
        const char* name;
        bool present;
        bool inPak;
        std::vector<uint8_t> content;
    };
    // The absent names cover a disk folder, a directory inside the archive and an empty name as
    // well as a plain missing file. Each must give a null stream without a report, unlike the
    // CFsFileInput constructor, which reports a missing file even when it is optional.
    const SCase cases[] = {
        {"A\\b/C.dat", true, true, Bytes("entry c")},
        {"shared.txt", true, true, Bytes("archive")},
        {"Loose\\HUNDRED.bin", true, false, FsTest::Pattern(100)},
        {"loose\\missing.bin", false, false, {}},
        {"loose", false, false, {}},
        {"a\\b", false, false, {}},
        {"", false, false, {}},
    };
    for (const SCase& test : cases) {
        std::unique_ptr<CFsFileInput> input = CFsFileInput::OpenIfPresent(test.name);
        if (!test.present) {
            EXPECT_EQ(nullptr, input) << test.name;
            continue;
        }
        ASSERT_NE(nullptr, input) << test.name;
        EXPECT_EQ(test.inPak, input->IsInPak()) << test.name;
        // A stream from OpenIfPresent is optional, so a later short read on it would be reported
        // but would not end the program.
        EXPECT_TRUE(input->IsOptional()) << test.name;
        std::vector<uint8_t> bytes(input->GetSize());
        input->Read(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(test.content, bytes) << test.name;
    }
    EXPECT_TRUE(recorder.Reports().empty());
    EXPECT_TRUE(recorder.Exits().empty());
}

TEST_F(FsFileSystemTest, ArchivesAreSearchedInMountingOrder)
{
    // The second archive repeats one name of the first and adds one of its own. The repeated name
    // shows which archive wins, the other that the search goes on past the first.
    CToolPakWriter writer;
    writer.AddFile("a\\b\\c.dat", Bytes("second archive"));
    writer.AddFile("only\\second.txt", Bytes("2"));
    const std::vector<uint8_t> bytes = writer.Build();
    CFsPak second(bytes.data(), bytes.size());
    FileSystem().MountPak(&second);

    EXPECT_EQ(pak.get(), FileSystem().FindPakEntry("a\\b\\c.dat").second);
    EXPECT_EQ(&second, FileSystem().FindPakEntry("only\\second.txt").second);

    EXPECT_TRUE(FileSystem().UnmountPak(pak.get()));
    // The archive is no longer mounted, so a second unmount changes nothing and says so by its
    // result.
    EXPECT_FALSE(FileSystem().UnmountPak(pak.get()));
    EXPECT_FALSE(FileSystem().UnmountPak(nullptr));
    // With the first archive gone, the entry it was hiding in the second comes into view.
    CFsFileInput input("a\\b\\c.dat", false);
    EXPECT_EQ("second archive", ReadAll(input));

    // Mounted twice, unmounted once: every mounting goes.
    FileSystem().MountPak(&second);
    EXPECT_TRUE(FileSystem().UnmountPak(&second));
    EXPECT_EQ(nullptr, FileSystem().FindPakEntry("only\\second.txt").first);
}

TEST_F(FsFileSystemTest, MissingOptionalFileReportsCode0AndGoesOn)
{
    CFsFileInput input("configs\\missing.txt", true);
    // A report holds the code, whether the stream was optional, and the path as the caller spelled
    // it.
    EXPECT_EQ((std::vector<SReport>{{0, true, "configs\\missing.txt"}}), recorder.Reports());
    EXPECT_TRUE(recorder.Exits().empty());
    EXPECT_FALSE(input.IsOpen());
    EXPECT_EQ(0xFFFFFFFFu, input.Tell());
    EXPECT_TRUE(input.IsEnd());
    EXPECT_EQ(0u, input.Available());
    // Any value but 0 will do here: it shows that a read on a closed stream leaves its target
    // alone and does not zero it.
    uint32_t value = 42;
    input.ReadUInt32(value);
    EXPECT_EQ(42u, value);
    EXPECT_EQ(nullptr, input.CreateSubStream(0, 1));
    // Still the one report from opening: neither the read nor the sub-stream request on the closed
    // stream added another.
    EXPECT_EQ(1u, recorder.Reports().size());
}

TEST_F(FsFileSystemTest, MissingFileThatIsNotOptionalReportsAndExitsWithCode1)
{
    CFsFileInput input("configs\\missing.txt", false);
    EXPECT_EQ((std::vector<SReport>{{0, false, "configs\\missing.txt"}}), recorder.Reports());
    EXPECT_EQ((std::vector<int32_t>{1}), recorder.Exits());
    // The exit hook returned: the stream stays closed.
    EXPECT_FALSE(input.IsOpen());
}

// Writes to stderr because the death test runs in a child process, where the parent can match the
// output but can't see what a recorder there has collected.
void PrintReport(void*, int32_t code, bool optional, const std::string& path)
{
    std::fprintf(stderr, "file error %d optional %d %s\n", code, optional ? 1 : 0, path.c_str());
}

using FsFileSystemDeathTest = FsFileSystemTest;

TEST_F(FsFileSystemDeathTest, MissingFileThatIsNotOptionalEndsTheProcessWithCode1)
{
    // In this style the child starts the test program again and runs this test from its beginning,
    // so SetUp builds a folder and an archive for the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto open = [] {
        // The real exit: no hook.
        BaseSetExitHook(nullptr);
        // Only its address matters: the file system calls no callback whose context is null, and
        // PrintReport ignores the pointer. Without it the expected text would never be printed.
        static int context;
        CFsFileSystem::GetInstance()->SetErrorCallback(&context, &PrintReport);
        CFsFileInput input("configs\\missing.txt", false);
        // Reached only if the exit came back. The pattern below ends with the line break and $, so
        // this extra line would make the match fail.
        std::fprintf(stderr, "still running\n");
    };
    // The dot between configs and missing stands for the backslash, which would otherwise need
    // escaping both for C++ and for the pattern.
    EXPECT_EXIT(open(), ::testing::ExitedWithCode(1), "file error 0 optional 0 configs.missing\\.txt\n$");
}

TEST_F(FsFileSystemTest, ReadPastTheEndFailsWholeWithCode2)
{
    for (const char* name : {"hundred.bin", "loose\\hundred.bin"}) {
        for (bool optional : {false, true}) {
            // One recorder serves all four rounds, so the reports and exits of the round before
            // must go first.
            recorder.Clear();
            CFsFileInput input(name, optional);
            ASSERT_TRUE(input.IsOpen()) << name;
            // 5 of the 100 bytes are left and 10 are asked for. The read hands over none of them,
            // as the buffer that stays zero shows.
            input.Seek(95);
            EXPECT_EQ(95u, input.Tell());
            uint8_t buffer[10] = {};
            input.Read(buffer, 10);
            EXPECT_EQ(std::vector<uint8_t>(10, 0), std::vector<uint8_t>(buffer, buffer + 10)) << name;
            EXPECT_EQ((std::vector<SReport>{{2, optional, name}}), recorder.Reports()) << name;
            // The short read is reported either way. Being optional only spares the program the
            // exit, and the stream is closed in both cases.
            EXPECT_EQ(optional ? std::vector<int32_t>{} : std::vector<int32_t>{1}, recorder.Exits()) << name;
            EXPECT_FALSE(input.IsOpen()) << name;
            // A closed stream reads nothing and reports nothing more.
            input.Read(buffer, 1);
            EXPECT_EQ(1u, recorder.Reports().size());
        }
    }
}

TEST_F(FsFileSystemTest, ReadsSeeksAndSkipsOnEntriesAndDiskFilesAlike)
{
    const std::vector<uint8_t> pattern = FsTest::Pattern(100);
    for (const char* name : {"hundred.bin", "loose/hundred.bin"}) {
        CFsFileInput input(name, false);
        EXPECT_EQ(100u, input.GetSize());
        EXPECT_EQ(100u, input.GetFileSize());
        uint8_t byte = 0;
        input.Skip(10);
        input.ReadUInt8(byte);
        EXPECT_EQ(pattern[10], byte) << name;
        EXPECT_EQ(11u, input.Tell());
        // 10 bytes skipped and 1 read put the position at 11, which leaves 89 of the 100.
        EXPECT_EQ(89u, input.Available());
        input.Seek(99);
        input.ReadUInt8(byte);
        EXPECT_EQ(pattern[99], byte) << name;
        EXPECT_TRUE(input.IsEnd());
        // Exactly to the end is no failure.
        input.Seek(90);
        uint8_t tail[10];
        input.Read(tail, 10);
        EXPECT_TRUE(input.IsOpen());
        EXPECT_EQ(std::vector<uint8_t>(pattern.begin() + 90, pattern.end()), std::vector<uint8_t>(tail, tail + 10));
    }
    // An archive entry clamps its position to its size.
    CFsFileInput entry("hundred.bin", false);
    entry.Seek(500);
    EXPECT_EQ(100u, entry.Tell());
    entry.Seek(50);
    // Added in 32 bits, 50 + 0xFFFFFFF0 would wrap round to 34. The clamp has to compare with the
    // bytes that are left, not with the wrapped sum.
    entry.Skip(0xFFFFFFF0u);
    EXPECT_EQ(100u, entry.Tell());
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(FsFileSystemTest, EmptyEntryOpensAndItsFirstReadFails)
{
    CFsFileInput input("empty.bin", false);
    EXPECT_TRUE(input.IsOpen());
    // An empty entry is open and at its end at once, so IsEnd alone can't tell it from a file that
    // failed to open.
    EXPECT_TRUE(input.IsEnd());
    uint8_t byte = 0;
    input.Read(&byte, 1);
    EXPECT_EQ((std::vector<SReport>{{2, false, "empty.bin"}}), recorder.Reports());
    EXPECT_EQ((std::vector<int32_t>{1}), recorder.Exits());
}

TEST_F(FsFileSystemTest, PathWithoutExtensionRebuildsToANameTheArchiveFinds)
{
    CFsSplitPath level("levels\\map01");
    // The extension carries its own dot.
    level.extension = ".ngrid";
    level.Rebuild();
    // The literal stands for two backslashes in a row after the folder. The archive lookup takes
    // repeated separators as one, so the name is used as it is and needs no tidying.
    ASSERT_EQ("levels\\\\map01.ngrid", level.fullPath);
    CFsFileInput input(level.fullPath, false);
    EXPECT_TRUE(input.IsInPak());
    EXPECT_EQ("grid", ReadAll(input));
}

TEST_F(FsFileSystemTest, SizeOfANameThatExistsNowhereReportsCode5)
{
    // The 0 is seen here only because the recorder's exit hook returns. The failure counts as not
    // optional, so callers must check that a name exists before they ask for its size.
    EXPECT_EQ(0u, FileSystem().GetFileSize("nowhere.bin"));
    EXPECT_EQ((std::vector<SReport>{{5, false, "nowhere.bin"}}), recorder.Reports());
    EXPECT_EQ((std::vector<int32_t>{1}), recorder.Exits());
}

// Kept at namespace scope because the callback gets a null context and so has no other way to
// reach a counter.
int contextlessCalls = 0;

void CountContextlessCall(void*, int32_t, bool, const std::string&)
{
    ++contextlessCalls;
}

TEST_F(FsFileSystemTest, NoCallbackIsCalledWithoutAContext)
{
    // Replaces the recorder's callback but not its exit hook, so the exit with code 1 is still
    // recorded below although nobody was told of the error.
    FileSystem().SetErrorCallback(nullptr, &CountContextlessCall);
    CFsFileInput input("missing.bin", false);
    EXPECT_EQ(0, contextlessCalls);
    EXPECT_EQ((std::vector<int32_t>{1}), recorder.Exits());
}

TEST_F(FsFileSystemTest, RemoveFileIsRefusedWhileAnArchiveIsMounted)
{
    TestWriteDiskFile("Saves/old.dat", Bytes("x"));
    // The file lies only on disk and the mounted archive has no entry for it. Any mounted archive
    // is enough for the refusal.
    EXPECT_FALSE(FileSystem().RemoveFile("saves\\old.dat"));
    EXPECT_TRUE(std::filesystem::exists("Saves/old.dat"));
    FileSystem().UnmountPak(pak.get());
    EXPECT_TRUE(FileSystem().RemoveFile("saves\\OLD.dat"));
    EXPECT_FALSE(std::filesystem::exists("Saves/old.dat"));
    // The file is already gone, and removing a missing file fails by the result.
    EXPECT_FALSE(FileSystem().RemoveFile("saves\\old.dat"));
}

TEST_F(FsFileSystemTest, StringLongerThanTheStreamFailsLikeAShortRead)
{
    CToolPakWriter writer;
    // The length is stored lowest byte first: E8 03 00 00 is 0x3E8, or 1000, with only 4 bytes of
    // text behind it.
    writer.AddFile("strings.bin", {0xE8, 0x03, 0x00, 0x00, 'a', 'b', 'c', 'd'});  // length 1000, 4 bytes
    const std::vector<uint8_t> bytes = writer.Build();
    CFsPak strings(bytes.data(), bytes.size());
    FileSystem().MountPak(&strings);

    CFsFileInput input("strings.bin", false);
    // The string must come through the failed read unchanged, neither cleared nor grown to the
    // 1000 characters promised.
    std::string value = "kept";
    input.ReadString(value);
    EXPECT_EQ("kept", value);
    EXPECT_EQ((std::vector<SReport>{{2, false, "strings.bin"}}), recorder.Reports());
    EXPECT_EQ((std::vector<int32_t>{1}), recorder.Exits());
    EXPECT_FALSE(input.IsOpen());
    // strings is a local and goes before the fixture does, so the file system must let go of it
    // here.
    FileSystem().UnmountPak(&strings);
}

// An archive that failed to open is never mounted, so nothing searches it.
TEST_F(FsFileSystemTest, ArchivesThatFailedToOpenAreNotMounted)
{
    CFsPak missing("no such.pak");
    const uint8_t truncated[] = {1, 2, 3};
    CFsPak broken(truncated, sizeof(truncated));
    EXPECT_FALSE(FileSystem().MountPak(&missing));
    EXPECT_FALSE(FileSystem().MountPak(&broken));
    EXPECT_FALSE(FileSystem().MountPak(nullptr));
    EXPECT_FALSE(FileSystem().UnmountPak(&missing));
    EXPECT_FALSE(FileSystem().UnmountPak(&broken));
    // The refused archives must not disturb the one mounted by SetUp.
    EXPECT_EQ(pak.get(), FileSystem().FindPakEntry("root.dat").second);
}

// A text table cut short is a short read of its file stream: reported
// (code 2) and fatal unless the stream is optional, never a quiet empty table.
TEST_F(FsFileSystemTest, TruncatedTextTableIsReportedAsAShortRead)
{
    std::vector<uint8_t> table = ToolWriteTextTable(2, 1, {{"eng", {{0, u"Yes"}, {1, u"No"}}}});
    struct SCase {
        const char* fault;
        size_t length;
    };
    // Each length stops the table in a different part, so each part of the loader has to notice
    // the end of the stream for itself. The last case lacks a single byte.
    const SCase cases[] = {
        {"inside the counts", 6},
        {"inside the language directory", 14},
        {"inside the last text", table.size() - 1},
    };
    for (const SCase& c : cases) {
        for (bool optional : {false, true}) {
            recorder.Clear();
            TestWriteDiskFile("texts/cut.ctx", std::vector<uint8_t>(table.begin(), table.begin() + c.length));
            CFsFileInput input("texts\\cut.ctx", optional);
            // The table is read by the constructor, so the report and the exit request have
            // already been recorded when IsLoaded is asked.
            CBaseText text(input, "eng");
            EXPECT_FALSE(text.IsLoaded()) << c.fault;
            EXPECT_EQ((std::vector<SReport>{{2, optional, "texts\\cut.ctx"}}), recorder.Reports()) << c.fault;
            EXPECT_EQ(optional ? std::vector<int32_t>{} : std::vector<int32_t>{1}, recorder.Exits()) << c.fault;
        }
    }
    recorder.Clear();
    TestWriteDiskFile("texts/whole.ctx", table);
    // The uncut table loads through the same steps, so the failures above come from the cut and
    // not from the table.
    CFsFileInput whole("texts\\whole.ctx", false);
    CBaseText text(whole, "eng");
    EXPECT_EQ(u"No", text.GetText(1));
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(FsFileSystemTest, SubStreamsReadTheirWindowAndEndWithTheEntry)
{
    const std::vector<uint8_t> pattern = FsTest::Pattern(100);
    for (const char* name : {"hundred.bin", "loose\\hundred.bin"}) {
        recorder.Clear();
        // The parent is opened as optional so that the reports below can show that its sub-streams
        // don't take this over.
        CFsFileInput input(name, true);
        input.Seek(30);
        // The start counts from the beginning of the file, not from the parent's position of 30,
        // so the window covers bytes 10 to 29. The caller owns the stream it gets.
        std::unique_ptr<CBaseStreamInSeekable> window(input.CreateSubStream(10, 20));
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(0u, window->Tell());
        EXPECT_EQ(20u, window->Available());
        uint8_t bytes[20];
        window->Read(bytes, 20);
        EXPECT_EQ(std::vector<uint8_t>(pattern.begin() + 10, pattern.begin() + 30),
                  std::vector<uint8_t>(bytes, bytes + 20)) << name;
        EXPECT_TRUE(window->IsEnd());
        // The parent keeps its own position.
        EXPECT_EQ(30u, input.Tell());

        // A window asked to reach past the file ends with it; a sub-stream
        // is never optional.
        std::unique_ptr<CBaseStreamInSeekable> tail(input.CreateSubStream(90, 50));
        EXPECT_EQ(10u, tail->Available());
        // One byte more than the window holds, though the buffer has room for 20.
        tail->Read(bytes, 11);
        // The report has an empty path, so it doesn't say which file the sub-stream came from.
        EXPECT_EQ((std::vector<SReport>{{2, false, ""}}), recorder.Reports()) << name;
        EXPECT_EQ((std::vector<int32_t>{1}), recorder.Exits()) << name;
    }
}

TEST_F(FsFileSystemTest, ShortReadOfAnArchiveEntryIsAFailure)
{
    // The archive file loses its end after mounting.
    const uint64_t size = std::filesystem::file_size("game.pak");
    CFsFileInput input("hundred.bin", false);
    const CFsPak::CFile* entry = FileSystem().FindPakEntry("hundred.bin").first;
    // Cuts the archive file 50 bytes into this entry's data. The mounted archive still counts the
    // entry as 100 bytes long, so the 60 asked for pass the check against its size and only the
    // file itself runs short.
    std::filesystem::resize_file("game.pak", entry->GetOffset() + 50);
    uint8_t bytes[60];
    input.Read(bytes, 60);
    EXPECT_EQ((std::vector<SReport>{{2, false, "hundred.bin"}}), recorder.Reports());
    EXPECT_FALSE(input.IsOpen());
    // Proves that the resize really shortened the file. If the entry had ended up behind the old
    // end, resizing would have made the archive longer.
    EXPECT_LT(entry->GetOffset() + 50, size);
}

TEST_F(FsFileSystemTest, LoadTextFileReadsAWholeFileUpToItsFirstZeroByte)
{
    TestWriteDiskFile("Text/empty.txt", {});
    TestWriteDiskFile("Text/plain.txt", Bytes("line 1\nline 2\n"));
    struct Case {
        const char* name;
        std::string text;
    };
    // Names on disk and in the archive both load. zero.txt holds 7 bytes, "abc", a zero and "def",
    // and comes back as the 3 before the zero.
    const Case cases[] = {
        {"text\\empty.txt", ""},
        {"TEXT/Plain.txt", "line 1\nline 2\n"},
        {"text\\zero.txt", "abc"},
        {"a/b/c.dat", "entry c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, FsLoadTextFile(c.name)) << c.name;
    EXPECT_TRUE(recorder.Reports().empty());

    // A missing file gives the same empty text as an empty one, and only the report and the exit
    // request tell them apart.
    EXPECT_EQ("", FsLoadTextFile("text\\missing.txt"));
    EXPECT_EQ((std::vector<SReport>{{0, false, "text\\missing.txt"}}), recorder.Reports());
    EXPECT_EQ((std::vector<int32_t>{1}), recorder.Exits());
}

TEST_F(FsFileSystemTest, DiskNamesKeepTheirBackslashesAndMixedCase)
{
    // Leaves only the disk to search, so the match can't come from the archive.
    FileSystem().UnmountPak(pak.get());
    TestWriteDiskFile("Data/Sub Folder/File.TXT", Bytes("found"));
    CFsFileInput input("data\\SUB FOLDER\\file.txt", false);
    ASSERT_TRUE(input.IsOpen());
    EXPECT_FALSE(input.IsInPak());
    // The path stays as the caller spelled it and isn't replaced by the name found on disk.
    EXPECT_EQ("data\\SUB FOLDER\\file.txt", input.GetPath());
    EXPECT_EQ("found", ReadAll(input));
    EXPECT_TRUE(FileSystem().FileExists(folder.Path() + "\\DATA\\sub folder\\FILE.txt", true));
}

TEST_F(FsFileSystemTest, CommonDocumentsFolderFollowsXdgDataHome)
{
    const char* savedData = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string savedDataValue = savedData != nullptr ? savedData : "";
    const char* savedHome = std::getenv("HOME");
    const std::string savedHomeValue = savedHome != nullptr ? savedHome : "";

    const std::string documents = folder.Path() + "/data home/share";
    // Set with a slash at the end, which the result must not have. The folder doesn't exist yet,
    // and the call has to create it.
    setenv("XDG_DATA_HOME", (documents + "/").c_str(), 1);
    EXPECT_EQ(documents, FsGetCommonDocumentsFolder());
    EXPECT_TRUE(std::filesystem::is_directory(documents));

    // A relative XDG_DATA_HOME is ignored for HOME's default.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", (folder.Path() + "/home").c_str(), 1);
    EXPECT_EQ(folder.Path() + "/home/.local/share", FsGetCommonDocumentsFolder());

    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    // With neither variable set there is no folder to name, and callers must be ready for an empty
    // result.
    EXPECT_EQ("", FsGetCommonDocumentsFolder());

    // The environment belongs to the whole process, so later tests would see these changes. The
    // pointer is tested, not the copy, so that a variable that was unset before stays unset and
    // doesn't come back empty.
    if (savedData != nullptr)
        setenv("XDG_DATA_HOME", savedDataValue.c_str(), 1);
    if (savedHome != nullptr)
        setenv("HOME", savedHomeValue.c_str(), 1);
}

}  // namespace
