/*
 * Turns full-precision vertices into the packed bytes of the two compressed mesh streams.
 * Positions stay floats, direction vectors become one colour word each, and coordinates become
 * pairs of 16-bit values. The stream builders append these pieces vertex by vertex, so the order
 * of the calls is the layout, and the pieces must add up to the stride.
 */
#include "tools/ToolCompressedVertices.h"

#include <cmath>
#include <cstring>

namespace tool {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
    for (int b = 0; b < 4; ++b) {
        out.push_back(uint8_t(v >> (8 * b)));
    }
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(out, bits);
}

void PutShort2N(std::vector<uint8_t>& out, const std::array<float, 2>& uv)
{
    for (const float v : uv) {
        const uint16_t s = uint16_t(PackShort2N(v));
        out.push_back(uint8_t(s));
        out.push_back(uint8_t(s >> 8));
    }
}

void PutPosition(std::vector<uint8_t>& out, const std::array<float, 3>& position)
{
    for (const float p : position) {
        PutFloat(out, p);
    }
}

uint32_t Channel(float v)
{
    // Maps -1 to 0 and 1 to 255. Zero gives 127.5, which lround takes away from zero to 128, so it
    // does not unpack to exactly zero.
    const float c = std::fmin(std::fmax((v + 1.0f) * 0.5f, 0.0f), 1.0f);
    return uint32_t(std::lround(c * 255.0f));
}

}  // namespace

uint32_t PackVectorColor(const std::array<float, 3>& v)
{
    // The normal (0, 1, 0) gives 0xFF80FF80.
    return 0xFF000000u | Channel(v[0]) << 16 | Channel(v[1]) << 8 | Channel(v[2]);
}

int16_t PackShort2N(float v)
{
    const float c = std::fmin(std::fmax(v, -1.0f), 1.0f);
    // The scale is the same on both sides of zero: -1 gives -32767, so -32768 does not occur, and
    // 0.5 gives 16384.
    return int16_t(std::lround(c * 32767.0f));
}

// Elements lie in the order of the vertex element table's rows: XYZ,
// Diffuse, Specular, Tex1 Short, Tex2 Short, BlendWeight1.
SMeshStream Compressed32ByteStream(const std::vector<SCompressedVertex>& vertices)
{
    SMeshStream stream;
    stream.format = kCompressed32ByteFormat;
    // 12 bytes of position, three colours of 4 and two coordinate pairs of 4.
    stream.stride = 32;
    for (const SCompressedVertex& v : vertices) {
        PutPosition(stream.data, v.position);
        Put32(stream.data, PackVectorColor(v.normal));
        Put32(stream.data, PackVectorColor(v.tangent));
        PutShort2N(stream.data, v.uv1);
        PutShort2N(stream.data, v.uv2);
        Put32(stream.data, PackVectorColor(v.binormal));
    }
    return stream;
}

SMeshStream Compressed16ByteStream(const std::vector<SCompressedVertex>& vertices)
{
    SMeshStream stream;
    stream.format = kCompressed16ByteFormat;
    // 12 bytes of position and one coordinate pair of 4; the vectors and uv2 are dropped.
    stream.stride = 16;
    for (const SCompressedVertex& v : vertices) {
        PutPosition(stream.data, v.position);
        PutShort2N(stream.data, v.uv1);
    }
    return stream;
}

}  // namespace tool
