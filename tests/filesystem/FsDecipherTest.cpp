// Enciphered containers: lengths, the unused header fields, and mounting the
// deciphered archive.
#include "FsTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "filesystem/FsDecipher.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsPak.h"
#include "tools/ToolContainerWriter.h"
#include "tools/ToolPakWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using FsTest::Bytes;
using FsTest::SReport;

// Two 16-byte keys that already differ in their first byte. Containers here are enciphered with
// testKey; otherKey serves only to decipher one with the wrong key.
const uint8_t testKey[16] = {'t', 'e', 's', 't', '-', 'k', 'e', 'y', '-', '0', '1', '2', '3', '4', '5', '6'};
const uint8_t otherKey[16] = {'o', 't', 'h', 'e', 'r', '-', 'k', 'e', 'y', '-', '0', '1', '2', '3', '4', '5'};

std::vector<uint8_t> Content(const CBaseMemoryStreamOut& out)
{
    // Tell() is the count of bytes written so far, so the copy ends there and leaves out any spare
    // capacity of the buffer.
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

// GoogleTest builds a new fixture for each test, so reports and exits recorded in one test don't
// carry over into the next.
class FsDecipherTest : public ::testing::Test {
protected:
    FsTest::CTemporaryFolder folder;
    FsTest::CRecorder recorder;
};

TEST_F(FsDecipherTest, DeciphersToThePlainLengthAndReadsNothingAfterTheLastBlock)
{
    struct Case {
        uint32_t plainLength;
        uint32_t blocks;
    };
    // The lengths sit on and around the 16-byte block edges: 16 fills one block, 17 needs a second
    // for a single byte, and 0 has no block at all. 200000 is exactly 12500 blocks.
    const Case cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {32, 2}, {200000, 12500}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> plain = FsTest::Pattern(c.plainLength, 3);
        std::vector<uint8_t> container = ToolEncipherContainer(testKey, plain);
        // The container is a 10-byte header followed by whole blocks, so 17 plain bytes give 10 +
        // 16 x 2 = 42. A wrong size stops the test here, since the position check below relies on
        // the same sum.
        ASSERT_EQ(10u + 16u * c.blocks, container.size());
        container.insert(container.end(), {1, 2, 3});  // trailing bytes are not read

        CBaseMemoryStreamIn in(container.data(), uint32_t(container.size()), false, false);
        CBaseMemoryStreamOut out;
        EXPECT_TRUE(FsDecipherContainer(testKey, in, out)) << c.plainLength;
        EXPECT_EQ(plain, Content(out)) << c.plainLength;
        // The stream must stop right after the last block, with the three added bytes still
        // unread.
        EXPECT_EQ(10u + 16u * c.blocks, in.Tell()) << c.plainLength;
    }
}

// The output is written at its position: content before it stays, and the
// plain bytes follow it whichever way they reach the output's storage.
TEST_F(FsDecipherTest, DeciphersAfterWhatTheOutputAlreadyHolds)
{
    const std::vector<uint8_t> plain = FsTest::Pattern(3 * 4096 + 17, 11);
    const std::vector<uint8_t> container = ToolEncipherContainer(testKey, plain);
    // The plain text is 12305 bytes. Capacity 0 starts with no room, 5 leaves one byte free after
    // "head", and 65536 holds everything without growing.
    for (uint32_t capacity : {0u, 5u, 1u << 16}) {
        CBaseMemoryStreamIn in(container.data(), uint32_t(container.size()), false, false);
        CBaseMemoryStreamOut out(capacity);
        out.Write("head", 4);
        ASSERT_TRUE(FsDecipherContainer(testKey, in, out));
        std::vector<uint8_t> expected = Bytes("head");
        expected.insert(expected.end(), plain.begin(), plain.end());
        EXPECT_EQ(expected, Content(out)) << capacity;
    }
}

TEST_F(FsDecipherTest, FileAndMemoryStreamsDecipherAlike)
{
    // Long enough for several batches either way.
    const std::vector<uint8_t> plain = FsTest::Pattern(300001, 5);
    const std::vector<uint8_t> container = ToolEncipherContainer(testKey, plain);
    TestWriteDiskFile("big.crypt", container);

    CFsFileInput file("big.crypt", false);
    CBaseMemoryStreamOut fromFile;
    EXPECT_TRUE(FsDecipherContainer(testKey, file, fromFile));
    EXPECT_EQ(plain, Content(fromFile));

    // A window of a larger block, as a sub-stream.
    std::vector<uint8_t> padded(7 + container.size(), 0xCC);
    // The container starts at offset 7, so a read that used the larger block's start instead of
    // the window's would get 0xCC bytes and not the header.
    std::copy(container.begin(), container.end(), padded.begin() + 7);
    CBaseMemoryStreamIn whole(padded.data(), uint32_t(padded.size()), false, false);
    std::unique_ptr<CBaseStreamInSeekable> window(whole.CreateSubStream(7, uint32_t(container.size())));
    CBaseMemoryStreamOut fromMemory;
    EXPECT_TRUE(FsDecipherContainer(testKey, *window, fromMemory));
    EXPECT_EQ(plain, Content(fromMemory));
    EXPECT_TRUE(recorder.Reports().empty());
}

TEST_F(FsDecipherTest, UnusedHeaderFieldsMayHoldAnything)
{
    // 17 bytes take two blocks, the second mostly padding, so the plain length must still come out
    // right whatever the unused fields hold.
    const std::vector<uint8_t> plain = Bytes("seventeen bytes!!");
    ASSERT_EQ(17u, plain.size());
    for (uint32_t value : {0u, 0xA5A5A5A5u, 0xFFFFFFFFu}) {
        const std::vector<uint8_t> container = ToolEncipherContainer(testKey, plain, value);
        CBaseMemoryStreamIn in(container.data(), uint32_t(container.size()), false, false);
        CBaseMemoryStreamOut out;
        EXPECT_TRUE(FsDecipherContainer(testKey, in, out));
        EXPECT_EQ(plain, Content(out)) << value;
    }
}

TEST_F(FsDecipherTest, DeciphersAContainerFileAndMountsItAsAMemoryArchive)
{
    CToolPakWriter writer;
    writer.AddFile("configs\\characters.txt", Bytes("Character \"Anna\"\n"));
    writer.AddFile("interface\\layout.cui", FsTest::Pattern(300));
    TestWriteDiskFile("bin_win32/configs_win32.pak.crypt", ToolEncipherContainer(testKey, writer.Build()));

    CFsFileInput container("bin_win32\\configs_win32.pak.crypt", false);
    // The container's size is a sufficient capacity, as the plain content is at least the 10
    // header bytes shorter.
    CBaseMemoryStreamOut plain(container.GetSize());
    ASSERT_TRUE(FsDecipherContainer(testKey, container, plain));
    // The archive is opened over the output's buffer, so plain is declared first and outlives pak.
    CFsPak pak(plain.GetBuffer(), plain.Tell());
    ASSERT_TRUE(pak.IsOpen());
    CFsFileSystem::GetInstance()->MountPak(&pak);

    // The entry was added in lower case with a backslash; this lookup differs in both case and
    // separator and must still find it.
    EXPECT_EQ("Character \"Anna\"\n", FsLoadTextFile("Configs/Characters.txt"));
    CFsFileInput layout("interface\\layout.cui", false);
    EXPECT_TRUE(layout.IsInPak());
    std::vector<uint8_t> bytes(layout.GetSize());
    layout.Read(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(FsTest::Pattern(300), bytes);
    EXPECT_TRUE(recorder.Reports().empty());
    // The file system was given the address of a local, so it must be unmounted before pak goes
    // out of scope. The ASSERT checks all come before the mount, so none can return early and skip
    // this.
    CFsFileSystem::GetInstance()->UnmountPak(&pak);
}

TEST_F(FsDecipherTest, ShortContainerFailsAndAFileStreamReportsIt)
{
    std::vector<uint8_t> container = ToolEncipherContainer(testKey, FsTest::Pattern(40));
    // 40 bytes take three blocks, 58 bytes with the header; dropping one leaves the last block
    // with only 15.
    container.pop_back();
    TestWriteDiskFile("short.crypt", container);

    CBaseMemoryStreamIn memory(container.data(), uint32_t(container.size()), false, false);
    CBaseMemoryStreamOut out;
    EXPECT_FALSE(FsDecipherContainer(testKey, memory, out));
    // A memory stream that runs short shows only in the return value. This is checked before the
    // file case, which does add a report.
    EXPECT_TRUE(recorder.Reports().empty());

    CFsFileInput file("short.crypt", false);
    CBaseMemoryStreamOut fileOut;
    EXPECT_FALSE(FsDecipherContainer(testKey, file, fileOut));
    // The same short content read from a file gives exactly one report, naming the file, and one
    // exit with code 1.
    EXPECT_EQ((std::vector<SReport>{{2, false, "short.crypt"}}), recorder.Reports());
    EXPECT_EQ((std::vector<int32_t>{1}), recorder.Exits());

    // Shorter than the header.
    recorder.Clear();
    // Five bytes are half a header, so the failure comes before any block could be read.
    const uint8_t header[5] = {};
    CBaseMemoryStreamIn tiny(header, 5, false, false);
    EXPECT_FALSE(FsDecipherContainer(testKey, tiny, out));
}

TEST_F(FsDecipherTest, ContentThatIsNoArchiveIsNotMounted)
{
    CToolPakWriter writer;
    writer.AddFile("configs\\a.txt", Bytes("a"));
    const std::vector<uint8_t> container = ToolEncipherContainer(testKey, writer.Build());
    CBaseMemoryStreamIn in(container.data(), uint32_t(container.size()), false, false);
    CBaseMemoryStreamOut plain;
    // Deciphering succeeds even with the wrong key: the result tells that the container was
    // complete, not that the key matched. The mismatch first shows when the output is opened as an
    // archive.
    EXPECT_TRUE(FsDecipherContainer(otherKey, in, plain));

    CFsPak pak(plain.GetBuffer(), plain.Tell());
    EXPECT_FALSE(pak.IsOpen());
    EXPECT_EQ((std::vector<SReport>{{2, false, ""}}), recorder.Reports());
    EXPECT_EQ((std::vector<int32_t>{1}), recorder.Exits());
}

}  // namespace
