// The whole-file read of a disk file: what it returns for files, folders,
// names only an archive holds and files too long for it, never reporting.
#include "FsTestSupport.h"

#include "filesystem/FsFile.h"
#include "filesystem/FsPak.h"
#include "tools/ToolPakWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using FsTest::Bytes;

// Paths in the tests are relative to the temporary folder, as the case built from folder.Path()
// shows by naming the same file in full. The recorder collects error reports and exit requests, so
// a test can prove that there were none.
class FsDiskFileTest : public ::testing::Test {
protected:
    FsTest::CTemporaryFolder folder;
    FsTest::CRecorder recorder;
};

TEST_F(FsDiskFileTest, ReadsWholeDiskFilesAndFailsByItsResultOnly)
{
    TestWriteDiskFile("data/Container.bin", FsTest::Pattern(70001, 3));
    TestWriteDiskFile("empty.bin", {});
    std::filesystem::create_directories("folder.bin");
    CToolPakWriter writer;
    writer.AddFile("packed.bin", Bytes("in the archive"));
    const std::vector<uint8_t> archive = writer.Build();
    CFsPak pak(archive.data(), archive.size());
    ASSERT_TRUE(CFsFileSystem::GetInstance()->MountPak(&pak));

    struct SCase {
        std::string path;
        bool read;
        std::vector<uint8_t> content;
    };
    // A disk name matches whatever its case and slashes, while a folder, an empty name and a name
    // held only by the mounted archive all fail. An empty file succeeds, so only the result tells
    // it from a missing one.
    const SCase cases[] = {
        {"data\\Container.bin", true, FsTest::Pattern(70001, 3)},
        {"DATA/container.BIN", true, FsTest::Pattern(70001, 3)},
        {folder.Path() + "\\data\\container.bin", true, FsTest::Pattern(70001, 3)},
        {"empty.bin", true, {}},
        {"missing.bin", false, {}},
        {"folder.bin", false, {}},
        {"packed.bin", false, {}},
        {"", false, {}},
    };
    for (const SCase& test : cases) {
        // Starts filled so that the failing cases prove the vector is emptied, not merely left
        // alone.
        std::vector<uint8_t> bytes = Bytes("left from before");
        EXPECT_EQ(test.read, FsReadDiskFile(test.path, bytes)) << test.path;
        EXPECT_EQ(test.content, bytes) << test.path;
    }
    EXPECT_TRUE(recorder.Reports().empty());
    EXPECT_TRUE(recorder.Exits().empty());
    // The file system is a singleton that outlives this test, while pak is a local, so it has to
    // be unmounted before it goes out of scope.
    CFsFileSystem::GetInstance()->UnmountPak(&pak);
}

TEST_F(FsDiskFileTest, AFileOfFourGibibytesIsRefusedUnread)
{
    // Sparse: the length is there without the bytes being written.
    { std::ofstream("huge.bin", std::ios::binary); }
    // 0x100000000 is one more than a uint32_t can hold. Cut to 32 bits the length would be 0, and
    // the file would pass for an empty one.
    std::filesystem::resize_file("huge.bin", 0x100000000ull);
    std::vector<uint8_t> bytes = Bytes("left from before");
    EXPECT_FALSE(FsReadDiskFile("huge.bin", bytes));
    EXPECT_TRUE(bytes.empty());
    std::filesystem::remove("huge.bin");
    EXPECT_TRUE(recorder.Reports().empty());
}

}  // namespace
