// The stream writer: its own byte order for scalars, the target's for string
// lengths, and the axis conversions.
#include "fendrix/base/BaseStreamWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/BaseMemoryStream.h"

namespace {

// Writes through the stream writer into a memory stream and compares the bytes, or converts
// vectors in place and compares the components. Two byte orders meet here: the writer turns
// scalars round itself, while string lengths follow the order set on the target stream.
std::vector<uint8_t> Bytes(const CBaseMemoryStreamOut& out)
{
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

TEST(BaseStreamWriter, ScalarsAreReversedAndOddSizesAreNot)
{
    CBaseMemoryStreamOut out;
    CBaseStreamWriter writer(out, 7);
    // On a little-endian machine 0x0102 lies in memory as 02 01 and must come out as 01 02. The
    // three-byte value below keeps its order.
    writer.WriteInt16(uint16_t(0x0102)).WriteInt32(uint32_t(0x03040506)).WriteInt64(uint64_t(0x0708090A0B0C0D0Eull));
    writer.WriteByte(uint8_t(0x0F));
    const uint8_t three[3] = {0x10, 0x11, 0x12};
    writer.WriteValue(three, 3);
    const std::vector<uint8_t> expected = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                           0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12};
    EXPECT_EQ(expected, Bytes(out));
    EXPECT_EQ(7u, writer.GetValue());
}

TEST(BaseStreamWriter, StringLengthsFollowTheTargetsByteOrder)
{
    for (bool swapTarget : {false, true}) {
        CBaseMemoryStreamOut out;
        out.SetSwapBytes(swapTarget);
        CBaseStreamWriter writer(out, 0);
        writer.WriteString("ab").WriteText("cd").WriteWString(u"").WriteWString(u"\u0102");
        // The wide length counts characters: U+0102 gives length 1 and two bytes. WriteText puts
        // no length before "cd".
        const std::vector<uint8_t> plain = {2, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0, 1, 0, 0, 0, 0x02, 0x01};
        const std::vector<uint8_t> swapped = {0, 0, 0, 2, 'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 1, 0x01, 0x02};
        EXPECT_EQ(swapTarget ? swapped : plain, Bytes(out)) << swapTarget;
    }
}

TEST(BaseStreamWriter, AxisModes)
{
    struct Case {
        uint32_t mode;
        CMatVector3 vector;
        CMatVector3 rotation;
    };
    // In modes 1 and 3 the rotation is the converted vector negated. Mode 2 differs: its vector is
    // (1, 3, -2), its rotation (-1, 3, 2).
    const Case cases[] = {
        {0, {1, 2, 3}, {1, 2, 3}},
        {1, {1, 3, 2}, {-1, -3, -2}},
        {2, {1, 3, -2}, {-1, 3, 2}},
        {3, {1, -2, 3}, {-1, 2, -3}},
    };
    for (const Case& c : cases) {
        CBaseMemoryStreamOut out;
        CBaseStreamWriter writer(out, 0);
        // Clearing 0x10 must leave the mode bits standing, or the expected values below wouldn't
        // come out.
        writer.SetFlags(0x10 | c.mode, true).SetFlags(0x10, false);
        CMatVector3 v(1, 2, 3);
        writer.ConvertVector(v);
        EXPECT_EQ(c.vector.x, v.x) << c.mode;
        EXPECT_EQ(c.vector.y, v.y) << c.mode;
        EXPECT_EQ(c.vector.z, v.z) << c.mode;
        CMatVector3 r(1, 2, 3);
        writer.ConvertRotation(r);
        EXPECT_EQ(c.rotation.x, r.x) << c.mode;
        EXPECT_EQ(c.rotation.y, r.y) << c.mode;
        EXPECT_EQ(c.rotation.z, r.z) << c.mode;
        CMatVector4 four(1, 2, 3, 9);
        writer.ConvertVector4(four);
        EXPECT_EQ(c.vector.y, four.y) << c.mode;
        EXPECT_EQ(9.0f, four.w) << c.mode;
        EXPECT_EQ(0u, out.Tell());
    }
    // Negating a zero flips its sign bit.
    CBaseMemoryStreamOut out;
    CBaseStreamWriter writer(out, 0);
    writer.SetFlags(3, true);
    float x = 1, y = 0, z = 2;
    writer.ConvertComponents(x, y, z);
    // An equality test can't tell -0 from 0, so the sign bit is read.
    EXPECT_TRUE(std::signbit(y));
}

}  // namespace
