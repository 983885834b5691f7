// Byte-order rule, typed readers and writers, and the string length checks.
#include "base/BaseByteVector.h"
#include "base/BaseMemoryStream.h"
#include "tests/support/ReportingStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Content(const CBaseMemoryStreamOut& out)
{
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

TEST(BaseSwapBytes, SwapsOnlyTwoFourAndEightByteScalars)
{
    struct Case {
        uint32_t size;
        bool reversed;
    };
    const Case cases[] = {{1, false}, {2, true}, {3, false}, {4, true}, {5, false}, {6, false}, {8, true}, {16, false}};
    for (const Case& c : cases) {
        uint8_t bytes[16];
        uint8_t expected[16];
        for (uint32_t i = 0; i < 16; ++i)
            bytes[i] = expected[i] = uint8_t(i + 1);
        if (c.reversed) {
            for (uint32_t i = 0; i < c.size; ++i)
                expected[i] = uint8_t(c.size - i);
        }
        BaseSwapBytes(bytes, c.size);
        EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof(bytes))) << "size " << c.size;
    }
}

TEST(BaseStreamOut, WriteValueSwapsOnlyScalarSizesOnASwappingStream)
{
    const uint8_t three[3] = {1, 2, 3};
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    CBaseMemoryStreamOut plain;
    plain.WriteValue(three, 3);
    plain.WriteValue(eight, 8);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8}), Content(plain));

    CBaseMemoryStreamOut swapping;
    swapping.SetSwapBytes(true);
    swapping.WriteValue(three, 3);
    swapping.WriteValue(eight, 8);
    swapping.Write(eight, 2);  // raw runs are never swapped
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2}), Content(swapping));
}

// Every typed value written and read back, on plain and on swapping streams:
// a swapping writer and a swapping reader agree, and a swapping reader sees
// the plain writer's bytes reversed per scalar.
TEST(BaseStreamTyped, RoundTripsOnPlainAndSwappingStreams)
{
    for (bool swap : {false, true}) {
        CBaseMemoryStreamOut out;
        out.SetSwapBytes(swap);
        const uint16_t quad16[4] = {1, 0x0203, 0xFFFF, 7};
        const float quadF[4] = {1.5f, -2.0f, 0.0f, 1e10f};
        const float matrix[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        out.WriteUInt8(0xAB).WriteBool(true).WriteUInt16(0x1234).WriteUInt32(0xDEADBEEF).WriteInt32(-5);
        out.WriteFloat(3.25f).WriteUInt64(0x0102030405060708ull).WriteUInt32Pair<uint32_t>(11, 22);
        out.WriteUInt16Quad(quad16).WriteUInt32Quad(quadF).WriteString("abc");
        BaseWriteMatrix33(out, matrix);

        CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, swap);
        uint8_t u8 = 0;
        bool flag = false;
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        int32_t i32 = 0;
        float f = 0;
        uint64_t u64 = 0;
        uint32_t a = 0, b = 0;
        uint16_t q16[4] = {};
        float qf[4] = {};
        std::string text;
        float m[3][3] = {};
        in.ReadByte(u8).ReadBool(flag).ReadUInt16(u16).ReadUInt32(u32).ReadUInt32(i32).ReadUInt32(f);
        in.ReadUInt64(u64).ReadUInt32Pair(a, b).ReadUInt16Quad(q16).ReadUInt32Quad(qf).ReadString(text);
        BaseReadMatrix33(in, m);

        SCOPED_TRACE(swap ? "swapping" : "plain");
        EXPECT_EQ(0xAB, u8);
        EXPECT_TRUE(flag);
        EXPECT_EQ(0x1234, u16);
        EXPECT_EQ(0xDEADBEEFu, u32);
        EXPECT_EQ(-5, i32);
        EXPECT_EQ(3.25f, f);
        EXPECT_EQ(0x0102030405060708ull, u64);
        EXPECT_EQ(11u, a);
        EXPECT_EQ(22u, b);
        EXPECT_EQ(0, std::memcmp(q16, quad16, sizeof(q16)));
        EXPECT_EQ(0, std::memcmp(qf, quadF, sizeof(qf)));
        EXPECT_EQ("abc", text);
        EXPECT_EQ(0, std::memcmp(m, matrix, sizeof(m)));
        EXPECT_TRUE(in.IsEnd());
    }
}

TEST(BaseStreamTyped, ScalarsAreLittleEndianOnDisk)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt32(0x11223344).WriteUInt16(0x5566).WriteString("hi");
    EXPECT_EQ((std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 2, 0, 0, 0, 'h', 'i'}), Content(out));
}

TEST(BaseStreamTyped, SwappingReaderReversesEachScalar)
{
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0x7F};
    CBaseMemoryStreamIn in(bytes, sizeof(bytes), false, true);
    uint32_t u32 = 0;
    uint16_t u16 = 0;
    uint8_t u8 = 0;
    in.ReadUInt32(u32).ReadUInt16(u16).ReadUInt8(u8);
    EXPECT_EQ(0x11223344u, u32);
    EXPECT_EQ(0xAABB, u16);
    EXPECT_EQ(0x7F, u8);
}

TEST(BaseStreamTyped, FailedReadLeavesTheTargetAsItWas)
{
    const uint8_t bytes[] = {1, 2, 3};
    CBaseMemoryStreamIn in(bytes, sizeof(bytes), false, true);
    uint32_t u32 = 0xCAFEF00D;
    float f = 2.5f;
    bool flag = true;
    in.ReadUInt32(u32).ReadUInt32(f);
    EXPECT_EQ(0xCAFEF00Du, u32);
    EXPECT_EQ(2.5f, f);
    in.Seek(3);
    in.ReadBool(flag);
    EXPECT_TRUE(flag);
}

// Wide strings: the writer swaps each unit on a swapping stream, the reader
// takes the units as stored.
TEST(BaseStreamWide, UnitsAreWrittenAsScalarsAndReadAsStored)
{
    const std::u16string text = u"A\u00e9\u4e2d";
    CBaseMemoryStreamOut plain;
    BaseStreamWriteWideString(text, plain);
    EXPECT_EQ((std::vector<uint8_t>{3, 0, 0, 0, 0x41, 0, 0xE9, 0, 0x2D, 0x4E}), Content(plain));

    CBaseMemoryStreamIn in(plain.GetBuffer(), plain.Tell(), false, false);
    std::u16string read;
    in.ReadWString(read);
    EXPECT_EQ(text, read);

    CBaseMemoryStreamOut swapping;
    swapping.SetSwapBytes(true);
    BaseStreamWriteWideString(u"A", swapping);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 1, 0, 0x41}), Content(swapping));
    CBaseMemoryStreamIn swappedIn(swapping.GetBuffer(), swapping.Tell(), false, true);
    swappedIn.ReadWString(read);
    EXPECT_EQ(std::u16string(1, char16_t(0x4100)), read);
}

TEST(BaseStreamStrings, ZeroLengthClearsTheString)
{
    const uint8_t bytes[] = {0, 0, 0, 0, 'x'};
    CBaseMemoryStreamIn in(bytes, sizeof(bytes), false, false);
    std::string text = "previous";
    in.ReadString(text);
    EXPECT_EQ("", text);
    EXPECT_EQ(4u, in.Tell());

    CBaseMemoryStreamIn wide(bytes, sizeof(bytes), false, false);
    std::u16string wtext = u"previous";
    wide.ReadWString(wtext);
    EXPECT_EQ(u"", wtext);
}

TEST(BaseStreamStrings, ShorterAndLongerLengthsResizeExactly)
{
    const uint8_t bytes[] = {2, 0, 0, 0, 'o', 'k', 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
    CBaseMemoryStreamIn in(bytes, sizeof(bytes), false, false);
    std::string text = "much longer";
    in.ReadString(text);
    EXPECT_EQ("ok", text);
    in.ReadString(text);
    EXPECT_EQ("hello", text);
    EXPECT_TRUE(in.IsEnd());
}

// A length the stream cannot deliver fails the read before any resize: a
// corrupt file must not make the reader allocate gigabytes.
TEST(BaseStreamStrings, LengthBeyondTheStreamFailsWithoutResizing)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool wide;
    };
    const Case cases[] = {
        {"4 GiB narrow", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}, false},
        {"one byte short narrow", {3, 0, 0, 0, 'a', 'b'}, false},
        {"4 GiB wide", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}, true},
        {"2 GiB units wide (byte count overflows 32 bits)", {0x00, 0x00, 0x00, 0x80, 'a', 0}, true},
        {"one unit short wide", {2, 0, 0, 0, 'a', 0, 'b'}, true},
    };
    for (const Case& c : cases) {
        CBaseMemoryStreamIn in(c.bytes.data(), uint32_t(c.bytes.size()), false, false);
        std::string text = "kept";
        std::u16string wtext = u"kept";
        if (c.wide)
            in.ReadWString(wtext);
        else
            in.ReadString(text);
        EXPECT_EQ("kept", text) << c.name;
        EXPECT_EQ(u"kept", wtext) << c.name;
        EXPECT_EQ(4u, in.Tell()) << c.name << ": only the length was consumed";
    }
}

TEST(BaseStreamStrings, RefusedLengthIsReportedAsAShortRead)
{
    const uint8_t bytes[] = {9, 0, 0, 0, 'a', 4, 0, 0, 0};
    CReportingStream in(bytes, sizeof(bytes), false, false);
    std::string text;
    in.ReadString(text);
    std::u16string wtext;
    in.Seek(5);
    in.ReadWString(wtext);
    EXPECT_EQ((std::vector<uint32_t>{9, 8}), in.failures);
}

// The length field itself cut short: the read fails, the stream hears of it
// and the target keeps what it held.
TEST(BaseStreamStrings, LengthCutShortKeepsTheTargetAndIsReported)
{
    const uint8_t bytes[] = {5, 0};
    for (bool wide : {false, true}) {
        CReportingStream in(bytes, sizeof(bytes), false, false);
        std::string text = "kept";
        std::u16string wtext = u"kept";
        if (wide)
            in.ReadWString(wtext);
        else
            in.ReadString(text);
        EXPECT_EQ("kept", text);
        EXPECT_EQ(u"kept", wtext);
        EXPECT_EQ((std::vector<uint32_t>{4}), in.failures) << (wide ? "wide" : "narrow");
        EXPECT_EQ(0u, in.Tell());
    }
}

// Every refusal of the checked reads is a short read the stream hears of,
// with the byte count it could not deliver; accepted reads report nothing.
TEST(BaseReadChecked, RefusalsGoThroughTheStreamsShortReadPath)
{
    // Each read returns whether it was accepted and checks that a refused
    // read kept its target.
    using ReadFunction = bool (*)(CBaseStreamIn&);
    const ReadFunction scalar = [](CBaseStreamIn& in) {
        uint32_t value = 77;
        const bool accepted = BaseReadChecked(in, value);
        EXPECT_TRUE(accepted || value == 77u);
        return accepted;
    };
    const ReadFunction count = [](CBaseStreamIn& in) {
        uint32_t value = 77;
        const bool accepted = BaseReadCheckedCount(in, value, 8);
        EXPECT_TRUE(accepted || value == 77u);
        return accepted;
    };
    const ReadFunction string = [](CBaseStreamIn& in) {
        std::string text = "kept";
        const bool accepted = BaseReadCheckedString(in, text);
        EXPECT_TRUE(accepted || text == "kept");
        return accepted;
    };
    const ReadFunction bytes = [](CBaseStreamIn& in) {
        std::vector<uint8_t> kept = {7};
        const bool accepted = ReadByteVector(in, kept);
        EXPECT_TRUE(accepted || kept == std::vector<uint8_t>{7});
        return accepted;
    };
    struct SCase {
        const char* name;
        ReadFunction read;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> failures;
    };
    const SCase cases[] = {
        {"scalar cut short", scalar, {1, 2}, {4}},
        {"count of 8-byte elements beyond the stream", count, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {24}},
        {"count that fits", count, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"count field cut short", count, {1, 0, 0}, {4}},
        {"string length beyond the stream", string, {9, 0, 0, 0, 'a'}, {9}},
        {"string length cut short", string, {9, 0}, {4}},
        {"byte vector count beyond the stream", bytes, {5, 0, 0, 0, 1, 2}, {5}},
        {"byte vector count cut short", bytes, {5, 0}, {4}},
    };
    for (const SCase& c : cases) {
        CReportingStream in(c.bytes.data(), uint32_t(c.bytes.size()), false, false);
        EXPECT_EQ(c.failures.empty(), c.read(in)) << c.name;
        EXPECT_EQ(c.failures, in.failures) << c.name;
    }
}

TEST(BaseReadChecked, CountsThatCannotFitTheStreamAreRefused)
{
    struct SCase {
        uint32_t count;
        uint32_t elementSize;
        uint32_t bodyBytes;
        bool accepted;
    };
    const SCase cases[] = {
        {0, 12, 0, true},  {2, 12, 24, true}, {3, 12, 24, false},
        {0xFFFFFFFF, 12, 24, false}, {5, 0, 5, true}, {6, 0, 5, false},
    };
    for (const SCase& c : cases) {
        CBaseMemoryStreamOut out;
        out.WriteUInt32(c.count);
        for (uint32_t i = 0; i < c.bodyBytes; ++i)
            out.WriteUInt8(0);
        CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
        uint32_t count = 77;
        EXPECT_EQ(BaseReadCheckedCount(in, count, c.elementSize), c.accepted) << c.count;
        EXPECT_EQ(count, c.accepted ? c.count : 77u);
    }
}

TEST(BaseReadChecked, ShortReadsFailAndLeaveTheTarget)
{
    const uint8_t bytes[] = {3, 0, 0, 0, 'a', 'b', 'c', 9, 0, 0, 0, 'x'};
    CBaseMemoryStreamIn in(bytes, sizeof(bytes), false, false);
    std::string text = "kept";
    EXPECT_TRUE(BaseReadCheckedString(in, text));
    EXPECT_EQ("abc", text);
    EXPECT_FALSE(BaseReadCheckedString(in, text)) << "9 bytes claimed, 1 left";
    EXPECT_EQ("abc", text);
    uint16_t value = 0xBEEF;
    in.Seek(11);
    EXPECT_FALSE(BaseReadChecked(in, value));
    EXPECT_EQ(0xBEEF, value);
}

// The count follows the stream's byte order; the bytes are single bytes.
TEST(ReadByteVector, CountIsSwappedWithTheStreamBytesAreNot)
{
    for (bool swap : {false, true}) {
        const std::vector<uint8_t> littleCount = {3, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xEE};
        const std::vector<uint8_t> bigCount = {0, 0, 0, 3, 0xA1, 0xB2, 0xC3, 0xEE};
        const std::vector<uint8_t>& bytes = swap ? bigCount : littleCount;
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, swap);
        std::vector<uint8_t> read = {9, 9, 9, 9, 9};
        ASSERT_TRUE(ReadByteVector(in, read)) << swap;
        EXPECT_EQ((std::vector<uint8_t>{0xA1, 0xB2, 0xC3}), read) << swap;
        EXPECT_EQ(7u, in.Tell()) << swap;
    }
}

}  // namespace
