// The checksum against its definition (the reflected CRC-32 table, start 0,
// no inversion), computed here bit by bit, and against zlib's CRC-32, from
// which it differs only by the inversions at start and end.
#include "base/BaseChecksum.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The definition: value = (value >> 8) ^ T[(value ^ byte) & 0xFF], with T the
// reflected table of 0xEDB88320, here each entry worked out bit by bit.
uint32_t ChecksumByDefinition(uint32_t value, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t entry = (value ^ bytes[i]) & 0xFF;
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 1) ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
        value = (value >> 8) ^ entry;
    }
    return value;
}

uint32_t ChecksumOf(const std::string& text)
{
    CBaseChecksum32 checksum(0);
    checksum.Write(text.data(), uint32_t(text.size()));
    return checksum.GetValue();
}

TEST(BaseChecksum32, MatchesTheDefinitionOnShortTexts)
{
    for (const std::string text : {"", "a", "abc", "123456789", "bone_pelvis", "The quick brown fox jumps"}) {
        const uint32_t expected =
            ChecksumByDefinition(0, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        EXPECT_EQ(expected, ChecksumOf(text)) << text;
    }
    // The values the definition gives, and that the standard CRC-32 does not.
    EXPECT_EQ(0u, ChecksumOf(""));
    EXPECT_EQ(0x3AB551CEu, ChecksumOf("a"));
    EXPECT_EQ(0xCA6598D0u, ChecksumOf("abc"));
    EXPECT_NE(0x352441C2u, ChecksumOf("abc"));  // the standard CRC-32 of "abc"
}

TEST(BaseChecksum32, MatchesTheDefinitionAtEveryLengthAndAlignment)
{
    std::mt19937 generator(7);
    std::vector<uint8_t> bytes(5000);
    for (uint8_t& b : bytes)
        b = uint8_t(generator());
    for (size_t offset = 0; offset < 8; ++offset) {
        // Every length up to 160 (each tail after whole blocks), then longer runs.
        for (size_t length = 0; length + offset <= bytes.size(); length += length < 160 ? 1 : 1 + length / 3) {
            const uint32_t start = uint32_t(generator());
            CBaseChecksum32 checksum(start);
            checksum.Write(bytes.data() + offset, uint32_t(length));
            EXPECT_EQ(ChecksumByDefinition(start, bytes.data() + offset, length), checksum.GetValue())
                << "offset " << offset << " length " << length;
            // zlib inverts at the start and at the end.
            const uint32_t zlib = ~uint32_t(crc32(~start, bytes.data() + offset, uInt(length)));
            EXPECT_EQ(zlib, checksum.GetValue()) << "offset " << offset << " length " << length;
        }
    }
}

TEST(BaseChecksum32, SplitWritesAndTypedWritesGiveTheSameValue)
{
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    CBaseChecksum32 whole;
    whole.Write(bytes, sizeof(bytes));

    CBaseChecksum32 typed;
    typed.WriteUInt32(0x12345678u);  // little-endian, never swapped
    typed.Write(bytes + 4, 5);
    typed.Write(nullptr, 100);  // a null buffer adds nothing
    typed.Write(bytes + 9, sizeof(bytes) - 9);
    EXPECT_EQ(whole.GetValue(), typed.GetValue());
}

}  // namespace
