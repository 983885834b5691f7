// The file output stream: positions, byte order, and the file replaced only
// once the stream is done with it.
#include "FsTestSupport.h"

#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileOutput.h"
#include "platform/win32/Win32File.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Small fields are gathered into whole buffers: a 1 MiB file of four-byte
// fields took a system read per field.
TEST_F(FsFileOutputTest, ReadingFieldByFieldTakesASystemReadPerBuffer)
{
    constexpr uint32_t kFields = 262144;
    {
        CFsFileOutput out("fields.bin");
        for (uint32_t i = 0; i < kFields; ++i)
            out.WriteUInt32(i * 2654435761u);
    }
    const unsigned long long before = Win32GetFileCallCounts().reads;
    CFsFileInput in("fields.bin", false);
    bool allRight = true;
    for (uint32_t i = 0; i < kFields; ++i) {
        uint32_t value = 0;
        in.ReadUInt32(value);
        allRight = allRight && value == i * 2654435761u;
    }
    EXPECT_TRUE(allRight);
    EXPECT_TRUE(in.IsEnd());
    const unsigned long long reads = Win32GetFileCallCounts().reads - before;
    EXPECT_LE(reads, 4u * kFields / CFsFile::kBufferSize + 2) << reads << " reads";
    EXPECT_TRUE(recorder.Reports().empty());
}

// Seeks inside and outside the buffer, reads across its end and reads
// larger than it all give the file's bytes.
TEST_F(FsFileOutputTest, BufferedReadsGiveTheFileAtEveryPosition)
{
    const std::vector<uint8_t> content = FsTest::Pattern(3 * CFsFile::kBufferSize + 777, 5);
    TestWriteDiskFile("pattern.bin", content);
    CFsFileInput in("pattern.bin", false);
    struct SRead {
        uint32_t at;
        uint32_t count;
    };
    const SRead reads[] = {
        {10, 4},  {12, 100}, {0, 2},  {CFsFile::kBufferSize - 3, 9}, {CFsFile::kBufferSize + 5, 1},
        {5, CFsFile::kBufferSize + 10}, {uint32_t(content.size()) - 7, 7}, {200, 3 * CFsFile::kBufferSize},
    };
    for (const SRead& read : reads) {
        in.Seek(read.at);
        std::vector<uint8_t> got(read.count);
        in.Read(got.data(), read.count);
        ASSERT_TRUE(in.IsOpen()) << read.at;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin() + read.at)) << read.at << " " << read.count;
        EXPECT_EQ(read.at + read.count, in.Tell());
    }
    // A read past the end still fails whole.
    in.Seek(uint32_t(content.size()) - 2);
    uint32_t value = 0;
    in.ReadUInt32(value);
    EXPECT_FALSE(in.IsOpen());
}

// Writes are gathered too; a seek back, a skip past the end and a write
// larger than the buffer land where they were aimed.
TEST_F(FsFileOutputTest, BufferedWritesLandWhereTheyWereAimed)
{
    std::vector<uint8_t> expected;
    {
        CFsFileOutput out("aimed.bin");
        for (uint32_t i = 0; i < 40000; ++i) {
            out.WriteUInt16(uint16_t(i));
            expected.push_back(uint8_t(i));
            expected.push_back(uint8_t(i >> 8));
        }
        out.Seek(3);
        out.WriteUInt8(0xAB);
        expected[3] = 0xAB;
        out.Seek(uint32_t(expected.size()));
        out.Skip(5);
        expected.resize(expected.size() + 5, 0);
        const std::vector<uint8_t> large = FsTest::Pattern(CFsFile::kBufferSize + 3, 9);
        out.Write(large.data(), uint32_t(large.size()));
        expected.insert(expected.end(), large.begin(), large.end());
        out.WriteUInt8(0x11);
        expected.push_back(0x11);
        EXPECT_EQ(uint32_t(expected.size()), out.Tell());
    }
    EXPECT_EQ(expected, TestReadDiskFile("aimed.bin"));
}

// Only a file marked durable is synced to the disk when it is closed.
TEST_F(FsFileOutputTest, OnlyDurableFilesAreSyncedWhenClosed)
{
    for (const bool durable : {false, true}) {
        const unsigned long long before = Win32GetFileCallCounts().syncs;
        {
            CFsFileOutput out("synced.bin");
            out.SetDurable(durable);
            out.WriteUInt32(7);
            EXPECT_TRUE(out.Close());
        }
        EXPECT_EQ(Win32GetFileCallCounts().syncs - before, durable ? 1u : 0u) << durable;
        EXPECT_EQ((std::vector<uint8_t>{7, 0, 0, 0}), TestReadDiskFile("synced.bin"));
    }
}

}  // namespace
