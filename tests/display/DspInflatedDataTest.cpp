// Inflated blocks: a block made by zlib comes back byte for byte; damaged
// bytes and wrong declared sizes leave the block empty.
#include "display/DspInflatedData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "base/BaseMemoryStream.h"

namespace {

// Compresses a known byte pattern, wraps it in the block layout and expects CDspInflatedData to
// give back exactly those bytes or nothing at all. The pattern mixes two step lengths and wraps at
// 256, so a shifted or truncated result would not match. One set of tests reads a block from a
// stream, header included; the table of damaged cases passes the compressed bytes and the declared
// size directly.
std::vector<uint8_t> Uneven(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + i / 13);
    return bytes;
}

// The buffer starts at zlib's worst-case size; compress then sets length to the bytes really
// written, and the resize drops the unused tail.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& plain)
{
    uLongf length = compressBound(uLong(plain.size()));
    std::vector<uint8_t> out(length);
    EXPECT_EQ(Z_OK, compress(out.data(), &length, plain.data(), uLong(plain.size())));
    out.resize(length);
    return out;
}

// For 5000, 0x1388, the bytes are 88 13 00 00, or 00 00 13 88 when big endian.
void Put32(std::vector<uint8_t>& out, uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

// The layout is the plain size, the compressed size, then the compressed bytes. The declared size
// is a parameter of its own so that it can disagree with the data.
std::vector<uint8_t> Block(uint32_t declared, const std::vector<uint8_t>& compressed, bool bigEndian = false)
{
    std::vector<uint8_t> out;
    Put32(out, declared, bigEndian);
    Put32(out, uint32_t(compressed.size()), bigEndian);
    out.insert(out.end(), compressed.begin(), compressed.end());
    return out;
}

TEST(DspInflatedData, ABlockMadeByZlibComesBackWhole)
{
    const std::vector<uint8_t> plain = Uneven(5000);
    // The header's byte order and the stream's swap flag change together, so both orders must
    // yield the same sizes.
    for (bool swapped : {false, true}) {
        const std::vector<uint8_t> file = Block(5000, Deflate(plain), swapped);
        CBaseMemoryStreamIn stream(file.data(), uint32_t(file.size()), false, swapped);
        const CDspInflatedData data(stream);
        ASSERT_TRUE(data.IsValid());
        ASSERT_EQ(5000u, data.GetSize());
        EXPECT_EQ(plain, std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetSize()));
        // Reading must use up the whole block, so that whatever follows it in a stream would be
        // found at the right place.
        EXPECT_TRUE(stream.IsEnd());
    }
}

TEST(DspInflatedData, DamagedBlocksHoldNothing)
{
    const std::vector<uint8_t> plain = Uneven(5000);
    const std::vector<uint8_t> compressed = Deflate(plain);
    std::vector<uint8_t> flipped = compressed;
    flipped[flipped.size() / 2] ^= 0x10;
    std::vector<uint8_t> cut = compressed;
    // Five bytes take away the four-byte checksum that ends a zlib stream and one byte before it.
    cut.resize(cut.size() - 5);

    struct Case {
        const char* what;
        uint32_t declared;
        std::vector<uint8_t> bytes;
    };
    // Each row spoils either the bytes or the declared size, and the other stays right. Deflate
    // cannot expand beyond about 1032 to 1, so 1033 times the compressed size is impossible for
    // any data.
    const Case cases[] = {
        {"one byte flipped", 5000, flipped},
        {"declared size doubled", 10000, compressed},
        {"declared size one short", 4999, compressed},
        {"compressed bytes cut short", 5000, cut},
        {"declared beyond deflate's ratio", uint32_t(compressed.size() * 1033), compressed},
        {"declared beyond the cap", 0xFFFFFFF0u, compressed},
        {"nothing declared", 0, compressed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CDspInflatedData data(c.bytes.data(), uint32_t(c.bytes.size()), c.declared);
        EXPECT_FALSE(data.IsValid());
        EXPECT_EQ(nullptr, data.GetData());
        EXPECT_EQ(0u, data.GetSize());
    }
}

TEST(DspInflatedData, ACompressedSizeBeyondTheStreamReadsNothing)
{
    std::vector<uint8_t> file = Block(5000, Deflate(Uneven(5000)));
    // The header still promises the full length, one byte more than the stream holds. Only the two
    // four-byte sizes are consumed, hence the position of 8.
    file.resize(file.size() - 1);
    CBaseMemoryStreamIn stream(file.data(), uint32_t(file.size()), false, false);
    const CDspInflatedData data(stream);
    EXPECT_FALSE(data.IsValid());
    EXPECT_EQ(8u, stream.Tell()) << "the compressed bytes are not read when they are not all there";
}

}  // namespace
