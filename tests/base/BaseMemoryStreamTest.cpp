// Memory input and output streams: windows, sub-streams, shared blocks, growth.
#include "base/BaseMemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Checks streams that read from a block of memory and streams that write into a growing one. Bytes
// fills a block with each byte's own index, modulo 256, so a value read back tells where it came
// from. The input tests go from plain reads and seeks to sub-streams, their clamping to the block
// and the lifetime of a shared block. The output tests follow the buffer's growth, then space
// filled in place, then seeking back to patch. In the input constructor the third argument makes
// the stream copy the block and the fourth turns on byte swapping.
std::vector<uint8_t> Bytes(uint32_t count)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return bytes;
}

TEST(BaseMemoryStreamIn, ShortReadCopiesNothingAndKeepsThePosition)
{
    const uint8_t bytes[6] = {1, 0, 0, 0, 2, 0};
    CBaseMemoryStreamIn in(bytes, sizeof(bytes), false, false);
    uint32_t first = 0;
    uint32_t second = 0xAAAAAAAA;
    // The second read wants four bytes where two are left. It must take neither of them, so the
    // variable keeps its marker and the position stays at 4.
    in.ReadUInt32(first).ReadUInt32(second);
    EXPECT_EQ(1u, first);
    EXPECT_EQ(0xAAAAAAAAu, second);
    EXPECT_EQ(4u, in.Tell());
    EXPECT_FALSE(in.IsEnd());
    EXPECT_EQ(2u, in.Available());
}

TEST(BaseMemoryStreamIn, SeekAndSkipAreUncheckedButReadsStayInside)
{
    const std::vector<uint8_t> bytes = Bytes(8);
    CBaseMemoryStreamIn in(bytes.data(), 8, false, false);
    struct Case {
        const char* name;
        uint32_t seek;
        uint32_t skip;
        uint32_t tell;
        bool readable;  // a one-byte read succeeds
    };
    // Positions are 32 bits wide and wrap: 4 + 0xFFFFFFFF gives 3, which is inside the block again
    // and readable.
    const Case cases[] = {
        {"start", 0, 0, 0, true},
        {"last byte", 7, 0, 7, true},
        {"end", 8, 0, 8, false},
        {"far past the end", 1000, 0, 1000, false},
        {"skip past the end", 4, 10, 14, false},
        {"skip wraps around 4 GiB", 4, 0xFFFFFFFFu, 3, true},
        {"skip to just below 4 GiB", 0, 0xFFFFFFFFu, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        // Seek sets an absolute position, so nothing carries over from the case before.
        in.Seek(c.seek);
        in.Skip(c.skip);
        EXPECT_EQ(c.tell, in.Tell()) << c.name;
        uint8_t value = 0xEE;
        in.ReadUInt8(value);
        // 0xEE does not occur in the block, so it proves that nothing was copied. The condition
        // also keeps bytes from being indexed past its end.
        EXPECT_EQ(c.readable ? bytes[c.tell] : 0xEE, value) << c.name;
    }
}

TEST(BaseMemoryStreamIn, CopyingStreamOwnsItsBytes)
{
    std::vector<uint8_t> bytes = Bytes(4);
    CBaseMemoryStreamIn in(bytes.data(), 4, true, false);
    // Overwrites the source after the stream was made; a stream still pointing at it would read
    // 0xFFFFFFFF.
    bytes.assign(4, 0xFF);
    uint32_t value = 0;
    in.ReadUInt32(value);
    EXPECT_EQ(0x03020100u, value);
}

// Sub-streams take their window from the parent's base offset, whatever the
// parent's position.
TEST(BaseMemoryStreamIn, SubStreamWindowIsRelativeToTheBaseOffset)
{
    const std::vector<uint8_t> bytes = Bytes(32);
    CBaseMemoryStreamIn root(bytes.data(), 32, false, true);
    std::unique_ptr<CBaseStreamInSeekable> based(root.CreateSubStream(10, 20));
    // Moves the parent so that a window counted from its position would show. The sub-stream must
    // start at 10 + 2 = 12 and not at 19, and its three bytes are 12, 13 and 14.
    based->Seek(7);
    std::unique_ptr<CBaseStreamInSeekable> sub(based->CreateSubStream(2, 3));

    EXPECT_EQ(0u, sub->Tell());
    EXPECT_TRUE(sub->IsSwapping());
    uint8_t value = 0;
    sub->ReadUInt8(value);
    EXPECT_EQ(12, value);
    sub->ReadUInt8(value);
    sub->ReadUInt8(value);
    EXPECT_EQ(14, value);
    EXPECT_TRUE(sub->IsEnd());
    sub->ReadUInt8(value);
    EXPECT_EQ(14, value) << "no byte beyond the window";
    sub->Seek(1);
    sub->ReadUInt8(value);
    EXPECT_EQ(13, value);
}

// Windows come from file data: a sub-stream never reaches past the block.
TEST(BaseMemoryStreamIn, SubStreamIsClampedToTheBlock)
{
    const std::vector<uint8_t> bytes = Bytes(16);
    CBaseMemoryStreamIn root(bytes.data(), 16, false, false);
    struct Case {
        const char* name;
        uint32_t offset;
        uint32_t size;
        uint32_t expectedSize;
    };
    // The last two rows overflow when offset and size are added in 32 bits: 0xFFFFFFF0 + 0x20
    // wraps to 0x10, and 1 + 0xFFFFFFFF wraps to 0. A bound checked on that sum would be wrong;
    // the size has to be compared with what is left after the offset.
    const Case cases[] = {
        {"inside", 4, 8, 8},
        {"runs past the end", 12, 100, 4},
        {"starts past the end", 20, 4, 0},
        {"offset near 4 GiB", 0xFFFFFFF0u, 0x20, 0},
        {"size near 4 GiB", 1, 0xFFFFFFFFu, 15},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CBaseStreamInSeekable> sub(root.CreateSubStream(c.offset, c.size));
        EXPECT_EQ(c.expectedSize, sub->Available()) << c.name;
        std::vector<uint8_t> all(c.expectedSize + 1, 0xEE);
        sub->Read(all.data(), c.expectedSize + 1);
        EXPECT_EQ(0u, sub->Tell()) << c.name << ": one byte too many copies nothing";
        // An empty window has no first byte, and its offset may lie past the end of bytes.
        if (c.expectedSize != 0) {
            sub->Read(all.data(), c.expectedSize);
            EXPECT_EQ(bytes[c.offset], all[0]) << c.name;
        }
    }
}

// Sharers of an owned block keep it alive in any order of destruction; run
// under the address sanitizer this catches a block freed too early or never.
TEST(BaseMemoryStreamIn, SharedBlockLivesUntilTheLastSharer)
{
    const std::vector<uint8_t> bytes = Bytes(16);
    // Stream 0 made the copy, 1 and 2 are windows on it and 3 is a window on 1. The orders destroy
    // the copying stream first, last and in between, and stream 1 both before and after its child.
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}, {2, 0, 3, 1}, {0, 2, 1, 3},
    };
    for (const std::vector<int>& order : orders) {
        std::unique_ptr<CBaseMemoryStreamIn> owner(new CBaseMemoryStreamIn(bytes.data(), 16, true, false));
        std::vector<std::unique_ptr<CBaseStreamInSeekable>> streams;
        streams.emplace_back(owner.release());
        streams.emplace_back(streams[0]->CreateSubStream(0, 4));
        streams.emplace_back(streams[0]->CreateSubStream(4, 4));
        streams.emplace_back(streams[1]->CreateSubStream(2, 2));  // a sub-stream of a sub-stream
        // Stream 2 starts at byte 4 and stream 3 at byte 0 + 2; the other two start at byte 0.
        const uint8_t firstByte[] = {0, 0, 4, 2};

        std::vector<bool> alive(4, true);
        for (int victim : order) {
            streams[victim].reset();
            alive[victim] = false;
            for (int i = 0; i < 4; ++i) {
                if (!alive[i])
                    continue;
                // Each round reads one byte, so without going back the next round would see a
                // different byte, and the two-byte stream 3 would soon run out.
                streams[i]->Seek(0);
                uint8_t value = 0xEE;
                streams[i]->ReadUInt8(value);
                EXPECT_EQ(firstByte[i], value) << "stream " << i;
            }
        }
    }
}

TEST(BaseMemoryStreamIn, BorrowedBlockSubStreamsAreIndependent)
{
    const std::vector<uint8_t> bytes = Bytes(8);
    std::unique_ptr<CBaseStreamInSeekable> sub;
    {
        CBaseMemoryStreamIn borrowed(bytes.data(), 8, false, false);
        // The sub-stream outlives its parent here, but bytes still exists. With a borrowed block
        // the caller has to keep the memory alive for the sub-streams too.
        sub.reset(borrowed.CreateSubStream(6, 2));
    }
    uint16_t value = 0;
    sub->ReadUInt16(value);
    EXPECT_EQ(0x0706, value);
}

TEST(BaseMemoryStreamOut, GrowthDoublesOrFitsTheWrite)
{
    struct Step {
        uint32_t write;
        uint32_t capacity;
    };
    // The new capacity is the larger of twice the old one and the size needed. The sixth byte
    // doubles 5 to 10, the next four just fit, and one more gives 20. Fifty more need 61, which is
    // above 40, so the buffer gets exactly 61.
    const Step steps[] = {{5, 5}, {1, 10}, {4, 10}, {1, 20}, {50, 61}};
    CBaseMemoryStreamOut out(0);
    EXPECT_EQ(0u, out.GetCapacity());
    EXPECT_EQ(nullptr, out.GetBuffer());
    uint32_t total = 0;
    for (const Step& step : steps) {
        std::vector<uint8_t> bytes(step.write, uint8_t(total));
        out.Write(bytes.data(), step.write);
        total += step.write;
        EXPECT_EQ(step.capacity, out.GetCapacity()) << "after " << total << " bytes";
        EXPECT_EQ(total, out.Tell());
    }
}

// Space filled in place grows the stream as a Write of the same length would.
TEST(BaseMemoryStreamOut, WriteSpaceGrowsLikeWriteAndPassesThePosition)
{
    CBaseMemoryStreamOut out;
    out.Write("ab", 2);
    uint8_t* space = out.WriteSpace(3);
    ASSERT_NE(nullptr, space);
    std::memcpy(space, "cde", 3);
    EXPECT_EQ(5u, out.Tell());
    // Five bytes are needed and doubling a capacity of 2 gives 4, so the buffer is fitted to the
    // write.
    EXPECT_EQ(5u, out.GetCapacity());
    EXPECT_EQ("abcde", std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.Tell()));
    out.Seek(0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 would wrap to 0x10. The refusal also leaves the position where it was, as
    // the next check shows.
    EXPECT_EQ(nullptr, out.WriteSpace(0x20)) << "past 4 GiB is refused";
    EXPECT_EQ(0xFFFFFFF0u, out.Tell());
}

TEST(BaseMemoryStreamOut, SeekBackShortensAndSkipLeavesAGap)
{
    CBaseMemoryStreamOut out(4);
    out.WriteUInt32(0x04030201);
    out.Seek(2);
    EXPECT_EQ(2u, out.Tell());
    out.Skip(6);  // past the old buffer; growth must not read beyond it
    out.WriteUInt8(9);
    // Stops the test if the length is wrong, since byte 8 is read below. The position is 2 + 6 + 1
    // = 9. What the gap holds is not checked.
    ASSERT_EQ(9u, out.Tell());
    const uint8_t* content = out.GetBuffer();
    EXPECT_EQ(1, content[0]);
    EXPECT_EQ(2, content[1]);
    EXPECT_EQ(9, content[8]);

    // A size field patched in afterwards: the usual reason to seek back.
    out.Seek(0);
    out.WriteUInt16(0xBEEF);
    // Tell doubles as the length of the content, so after patching the start the position has to
    // go back to the end, or the stream would count as two bytes long.
    out.Seek(9);
    EXPECT_EQ(0xEF, out.GetBuffer()[0]);
    EXPECT_EQ(0xBE, out.GetBuffer()[1]);
}

}  // namespace
