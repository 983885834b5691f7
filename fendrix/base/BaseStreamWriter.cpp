/*
 * Converts vectors and rotations between axis conventions and writes values, text and matrices to
 * a target. The mode bits in flags select the axis change, which the Convert methods apply in
 * place without writing anything; swap separately controls byte order in WriteValue.
 */
#include "fendrix/base/BaseStreamWriter.h"

#include <cmath>
#include <cstring>

// For (1, 2, 3), mode 1 gives (1, 3, 2), mode 2 gives (1, 3, -2) and mode 3 gives (1, -2, 3).
// Other modes change nothing.
void CBaseStreamWriter::ConvertVector(CMatVector3& v) const
{
    const float x = v.x;
    const float y = v.y;
    const float z = v.z;
    // Negation flips the sign bit, so 0 becomes -0 as the writer's readers expect.
    switch (flags & kAxisModeMask) {
    case 1:
        v.Set(x, z, y);
        break;
    case 2:
        v.Set(x, z, std::copysign(std::fabs(y), std::signbit(y) ? 1.0f : -1.0f));
        break;
    case 3:
        v.Set(x, std::copysign(std::fabs(y), std::signbit(y) ? 1.0f : -1.0f), z);
        break;
    default:
        break;
    }
}

CMatVector4& CBaseStreamWriter::ConvertVector4(CMatVector4& v) const
{
    CMatVector3 xyz(v.x, v.y, v.z);
    ConvertVector(xyz);
    v.x = xyz.x;
    v.y = xyz.y;
    v.z = xyz.z;
    return v;
}

void CBaseStreamWriter::ConvertComponents(float& x, float& y, float& z) const
{
    CMatVector3 v(x, y, z);
    ConvertVector(v);
    x = v.x;
    y = v.y;
    z = v.z;
}

void CBaseStreamWriter::ConvertRotation(CMatVector3& v) const
{
    const float x = v.x;
    const float y = v.y;
    const float z = v.z;
    switch (flags & kAxisModeMask) {
    case 1:
        // Exchanging two axes mirrors space and reverses the sense of turning, so the exchanged
        // vector is also negated.
        v.Set(x * -1.0f, z * -1.0f, y * -1.0f);
        break;
    case 2:
        v.Set(x * -1.0f, z, y);
        break;
    case 3:
        v.Set(x * -1.0f, y, z * -1.0f);
        break;
    default:
        break;
    }
}

void CBaseStreamWriter::WriteValue(const void* data, uint32_t size)
{
    // Bytes are reversed in a copy, leaving the caller's data alone. Other sizes pass unswapped,
    // so arrays must be written value by value.
    if (swap && (size == 2 || size == 4 || size == 8)) {
        uint8_t reversed[8];
        std::memcpy(reversed, data, size);
        BaseSwapBytes(reversed, size);
        target.Write(reversed, size);
        return;
    }
    target.Write(data, size);
}

CBaseStreamWriter& CBaseStreamWriter::WriteText(const char* text)
{
    // The terminator is not written, and null text writes nothing.
    if (text)
        target.Write(text, uint32_t(std::strlen(text)));
    return *this;
}

CBaseStreamWriter& CBaseStreamWriter::WriteMatrix33(const CMatMatrix33& m)
{
    WriteVector3(m.row0.x, m.row0.y, m.row0.z);
    WriteVector3(m.row1.x, m.row1.y, m.row1.z);
    return WriteVector3(m.row2.x, m.row2.y, m.row2.z);
}
