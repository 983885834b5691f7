// Packed blocks: records written from a memory stream and read back from a
// stream or from memory, and damaged records that must give empty blocks.
#include "base/BasePackedBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"

namespace {

// Uneven content that still packs: a text with a NUL at the end.
std::vector<uint8_t> Text(uint32_t length)
{
    // Starts out as zeros; the loop then overwrites every byte.
    std::vector<uint8_t> bytes(length);
    // Each 26-character line is raised by 0, 1 or 2, so the text repeats only every 78 bytes:
    // index 0 gives 'm', 26 gives 'n', 52 gives 'o' and 78 gives 'm' again.
    for (uint32_t i = 0; i < length; ++i)
        bytes[i] = uint8_t("mad r0.xyz, c12, v3.w, r7\n"[i % 26] + (i / 26) % 3);
    // back() on an empty vector is undefined, and NothingToPackWritesNothing asks for length 0.
    if (length > 0)
        bytes.back() = 0;
    return bytes;
}

// Packs content with WritePacked and returns everything the target received. With sizes the record
// is the unpacked size, the packed size (a u32 each) and then the zlib stream; without them it is
// the zlib stream alone. The content must be long enough to pack, because a failed write is
// reported here but does not stop the calling test.
std::vector<uint8_t> Record(const std::vector<uint8_t>& content, bool sizes, int level, bool swap = false)
{
    CBaseMemoryStreamOut source;
    source.Write(content.data(), uint32_t(content.size()));
    CBaseMemoryStreamOut target;
    target.SetSwapBytes(swap);
    EXPECT_TRUE(source.WritePacked(target, sizes, level));
    return std::vector<uint8_t>(target.GetBuffer(), target.GetBuffer() + target.Tell());
}

// Builds the number from single bytes, so the result depends neither on the host's byte order nor
// on the alignment of p.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(BasePackedBlock, RecordsWithSizesReadBackWhole)
{
    struct Case {
        uint32_t length;
        int level;
    };
    // Level 0 stores without compressing. For 11 bytes that makes 2 header, 5 block header, 11
    // data and 4 checksum bytes: 22, exactly twice the content and so just within the limit. Level
    // -1 is zlib's default, and 70000 is more than 16 bits can count.
    const Case cases[] = {{11, 9}, {11, 0}, {12, -1}, {37, 9}, {500, 1}, {4096, 9}, {70000, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes at level " << c.level);
        const std::vector<uint8_t> content = Text(c.length);
        const std::vector<uint8_t> record = Record(content, true, c.level);
        // Must stop the test on failure, since the two reads below need 8 bytes.
        ASSERT_GE(record.size(), 8u);
        EXPECT_EQ(c.length, Le32(record.data()));
        // The second size counts the zlib stream only, not the 8 bytes of sizes before it.
        EXPECT_EQ(record.size() - 8, Le32(record.data() + 4));
        // Two records back to back: the first leaves the stream on the second.
        std::vector<uint8_t> two = record;
        two.insert(two.end(), record.begin(), record.end());
        CBaseMemoryStreamIn in(two.data(), uint32_t(two.size()), true, false);
        CBasePackedBlock first(in);
        EXPECT_EQ(record.size(), in.Tell());
        CBasePackedBlock second(in);
        EXPECT_TRUE(in.IsEnd());
        for (const CBasePackedBlock* block : {&first, &second}) {
            // These two must hold before the memcmp, which reads c.length bytes from the block.
            ASSERT_FALSE(block->IsEmpty());
            ASSERT_EQ(c.length, block->GetSize());
            EXPECT_EQ(0, std::memcmp(content.data(), block->GetData(), c.length));
        }
    }
}

TEST(BasePackedBlock, LevelNineRecordsBeginWithTheBestCompressionHeader)
{
    const std::vector<uint8_t> record = Record(Text(300), true, 9);
    // The zlib header follows the two 4-byte sizes. Read as one big-endian number it must be a
    // multiple of 31: 0x78DA is 30938, or 31 * 998.
    EXPECT_EQ(0x78, record[8]);
    EXPECT_EQ(0xDA, record[9]);
}

TEST(BasePackedBlock, BareStreamUnpacksFromMemoryGivenBothSizes)
{
    const std::vector<uint8_t> content = Text(257);
    // Without sizes in the record, the caller has to keep both: the packed one is the vector's
    // length, the unpacked one is 257.
    const std::vector<uint8_t> bare = Record(content, false, 9);
    EXPECT_EQ(0x78, bare[0]);
    CBasePackedBlock block(bare.data(), uint32_t(bare.size()), 257);
    ASSERT_EQ(257u, block.GetSize());
    EXPECT_EQ(0, std::memcmp(content.data(), block.GetData(), 257));
    // Sizes that do not match what the stream holds are refused.
    for (uint32_t wrong : {256u, 258u, 0u}) {
        CBasePackedBlock bad(bare.data(), uint32_t(bare.size()), wrong);
        EXPECT_TRUE(bad.IsEmpty()) << wrong;
        EXPECT_EQ(0u, bad.GetSize()) << wrong;
    }
    // The missing byte is the last of the 4-byte checksum that ends a zlib stream. All 257 content
    // bytes are still there, yet the block must be empty.
    CBasePackedBlock shortPacked(bare.data(), uint32_t(bare.size() - 1), 257);
    EXPECT_TRUE(shortPacked.IsEmpty());
}

TEST(BasePackedBlock, NothingToPackWritesNothing)
{
    struct Case {
        uint32_t length;
        bool mayFit;
    };
    // Up to 4 bytes never fit twice their size; from 11 bytes on they always do.
    const Case cases[] = {{0, false}, {1, false}, {4, false}, {11, true}, {16, true}};
    for (const Case& c : cases) {
        CBaseMemoryStreamOut source;
        const std::vector<uint8_t> content = Text(c.length);
        source.Write(content.data(), c.length);
        CBaseMemoryStreamOut target;
        // The marker puts the target at position 1, so that a failed write can be seen to leave
        // the position alone, neither adding bytes nor going back to the start. Four bytes fail
        // because only 8 are allowed, and header and checksum already take 6 of them.
        const uint8_t marker = 0x5A;
        target.Write(&marker, 1);
        EXPECT_EQ(c.mayFit, source.WritePacked(target, true, 9)) << c.length;
        if (!c.mayFit) {
            EXPECT_EQ(1u, target.Tell()) << c.length;
        }
    }
    // A level zlib does not know fails the same way.
    CBaseMemoryStreamOut source;
    // 64 bytes are long enough to pack, which leaves the level as the only cause of the failure.
    const std::vector<uint8_t> content = Text(64);
    source.Write(content.data(), 64);
    CBaseMemoryStreamOut target;
    EXPECT_FALSE(source.WritePacked(target, true, 10));
    EXPECT_EQ(0u, target.Tell());
}

TEST(BasePackedBlock, ByteSwappedStreamsReverseBothSizes)
{
    const std::vector<uint8_t> content = Text(123);
    const std::vector<uint8_t> record = Record(content, true, 9, true);
    const uint32_t packed = uint32_t(record.size() - 8);
    // 123 is 0x7B and is stored as 00 00 00 7B, so its low byte lands at index 3. The packed size
    // ends at index 7 in the same way.
    EXPECT_EQ(0u, record[0]);
    EXPECT_EQ(123u, record[3]);
    EXPECT_EQ(packed & 0xFF, record[7]);
    CBaseMemoryStreamIn swapped(record.data(), uint32_t(record.size()), false, true);
    CBasePackedBlock block(swapped);
    ASSERT_EQ(123u, block.GetSize());
    EXPECT_EQ(0, std::memcmp(content.data(), block.GetData(), 123));
    // Read without swapping, the same record states absurd sizes.
    CBaseMemoryStreamIn plain(record.data(), uint32_t(record.size()), false, false);
    // Here 00 00 00 7B is taken as 0x7B000000, or 2063597568 bytes, which this short record cannot
    // hold.
    CBasePackedBlock wrong(plain);
    EXPECT_TRUE(wrong.IsEmpty());
}

TEST(BasePackedBlock, RecordCutAtEveryLengthIsEmpty)
{
    const std::vector<uint8_t> record = Record(Text(200), true, 9);
    // Lengths below 8 cut into the sizes; from 8 on the sizes are whole and the stream is short.
    // The full length is left out because that record is valid.
    for (size_t length = 0; length < record.size(); ++length) {
        // A copy of exactly the cut length, so that any read past it shows.
        std::vector<uint8_t> cut(record.begin(), record.begin() + std::ptrdiff_t(length));
        CBaseMemoryStreamIn in(cut.data(), uint32_t(cut.size()), true, false);
        CBasePackedBlock block(in);
        EXPECT_TRUE(block.IsEmpty()) << length;
        EXPECT_EQ(0u, block.GetSize()) << length;
    }
}

TEST(BasePackedBlock, DamagedRecordsAreEmpty)
{
    const std::vector<uint8_t> content = Text(200);
    const std::vector<uint8_t> record = Record(content, true, 9);
    struct Case {
        const char* name;
        uint32_t offset;
        uint32_t value;  // little-endian u32 written at offset
    };
    // The true packed size, from which the table strays by as little as one byte: packed + 1
    // reaches past the record, packed - 1 loses the last checksum byte.
    const uint32_t packed = uint32_t(record.size() - 8);
    const Case cases[] = {
        {"packed size past the end", 4, packed + 1},
        {"packed size far past the end", 4, 0xFFFFFFF0u},
        {"packed size short", 4, packed - 1},
        {"unpacked size larger", 0, 201},
        {"unpacked size smaller", 0, 199},
        {"unpacked size beyond any ratio", 0, 0x7FFFFFFFu},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = record;
        // Overwrites one size field, lowest byte first: 201 becomes C9 00 00 00. Offset 0 is the
        // unpacked size, 4 the packed size.
        for (int k = 0; k < 4; ++k)
            bad[c.offset + k] = uint8_t(c.value >> (8 * k));
        CBaseMemoryStreamIn in(bad.data(), uint32_t(bad.size()), true, false);
        CBasePackedBlock block(in);
        EXPECT_TRUE(block.IsEmpty()) << c.name;
        EXPECT_EQ(0u, block.GetSize()) << c.name;
    }
    // Every flipped byte of the zlib stream.
    for (size_t at = 8; at < record.size(); ++at) {
        std::vector<uint8_t> bad = record;
        // XOR with 0xFF changes a byte whatever its value, so no round tests an undamaged record
        // by chance. The sizes stay intact, which leaves the zlib stream itself to reveal the
        // damage, its checksum bytes included.
        bad[at] ^= 0xFF;
        CBaseMemoryStreamIn in(bad.data(), uint32_t(bad.size()), true, false);
        CBasePackedBlock block(in);
        EXPECT_TRUE(block.IsEmpty()) << "flipped byte " << at;
    }
}

}  // namespace
