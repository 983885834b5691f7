// The file output stream: positions, byte order, and the file replaced only
// once the stream is done with it.
#include "FsTestSupport.h"

#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using FsTest::Bytes;

class FsFileOutputTest : public ::testing::Test {
protected:
    FsTest::CTemporaryFolder folder;
    FsTest::CRecorder recorder;
};

TEST_F(FsFileOutputTest, WritesSeeksAndSwapsScalars)
{
    {
        CFsFileOutput out("values.bin");
        ASSERT_TRUE(out.IsFileOpen());
        EXPECT_EQ(0u, out.Tell());
        out.WriteUInt32(0x01020304).WriteUInt16(0x0506);
        out.SetSwapBytes(true);
        out.WriteUInt32(0x01020304);
        out.Write("ab", 2);  // raw bytes are never swapped
        EXPECT_EQ(12u, out.Tell());
        out.Seek(1);
        out.WriteUInt8(0xEE);
        out.Seek(12);
        out.Skip(2);  // past the end: the gap reads as zeros
        out.WriteUInt8(0x7F);
        EXPECT_EQ(15u, out.Tell());
    }
    EXPECT_EQ((std::vector<uint8_t>{0x04, 0xEE, 0x02, 0x01, 0x06, 0x05, 0x01, 0x02, 0x03, 0x04, 'a', 'b', 0, 0, 0x7F}),
              TestReadDiskFile("values.bin"));
}

TEST_F(FsFileOutputTest, FileThatCannotBeCreatedTakesWritesSilently)
{
    CFsFileOutput out("no such folder\\file.bin");
    EXPECT_FALSE(out.IsFileOpen());
    EXPECT_EQ(0xFFFFFFFFu, out.Tell());
    out.WriteUInt32(1);
    out.Seek(4);
    EXPECT_EQ(0xFFFFFFFFu, out.Tell());
    EXPECT_TRUE(recorder.Reports().empty());
    EXPECT_FALSE(std::filesystem::exists("no such folder"));
}

TEST_F(FsFileOutputTest, OldFileStaysInPlaceUntilTheNewOneIsWhole)
{
    TestWriteDiskFile("Saves/register.dat", Bytes("old content"));
    {
        CFsFileOutput out("saves\\REGISTER.dat");
        ASSERT_TRUE(out.IsFileOpen());
        out.Write("new", 3);
        // Readers still see the old file while the new one is written.
        EXPECT_EQ(Bytes("old content"), TestReadDiskFile("Saves/register.dat"));
    }
    EXPECT_EQ(Bytes("new"), TestReadDiskFile("Saves/register.dat"));
    // Nothing else is left in the folder.
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("Saves")) {
        EXPECT_EQ("register.dat", entry.path().filename().string());
        ++count;
    }
    EXPECT_EQ(1u, count);
}

TEST_F(FsFileOutputTest, WrittenFileReadsBackThroughTheInputStream)
{
    {
        CFsFileOutput out("round.bin");
        out.WriteUInt32(77).WriteString("text").WriteFloat(1.5f);
    }
    CFsFileInput in("ROUND.bin", false);
    uint32_t number = 0;
    std::string text;
    float value = 0;
    in.ReadUInt32(number).ReadString(text).ReadUInt32(value);
    EXPECT_EQ(77u, number);
    EXPECT_EQ("text", text);
    EXPECT_EQ(1.5f, value);
    EXPECT_TRUE(in.IsEnd());
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(FsFileOutputTest, OpenSupportsReadingWritingAndAppending)
{
    CFsFile file;
    EXPECT_FALSE(file.Open("log.txt", 3, 0));
    EXPECT_EQ("", file.GetPath());
    EXPECT_FALSE(file.Open("log.txt", CFsFile::kAccessRead, 0));

    ASSERT_TRUE(file.Open("log.txt", CFsFile::kAccessWrite, CFsFile::kModeText));
    EXPECT_EQ(CFsFile::kAccessWrite, file.GetAccessMode());
    EXPECT_EQ(CFsFile::kModeText, file.GetTextMode());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(CFsFile::kAccessClosed, file.GetAccessMode());

    TestWriteDiskFile("log.txt", Bytes("abc"));
    ASSERT_TRUE(file.Open("LOG.TXT", CFsFile::kAccessAppend, 0));
    EXPECT_EQ(3u, file.GetFileSize());
    EXPECT_EQ("LOG.TXT", file.GetPath());
    ASSERT_TRUE(file.Open("log.txt", CFsFile::kAccessRead, 0));
    EXPECT_EQ(3u, file.GetFileSize());
}

}  // namespace
