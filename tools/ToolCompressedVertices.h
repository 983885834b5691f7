// Packs vertices into the two compressed stream formats of the mesh file:
// 32 bytes (position; normal, tangent and binormal as colours "Diffuse",
// "Specular" and "BlendWeight1" with x, y, z in red, green, blue as
// (v + 1) / 2; two SHORT2N coordinate sets) and 16 bytes (position and one
// SHORT2N set). Coordinates are given already in -1 to 1: the material
// uploads the transform that takes them to texture space.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/ToolMeshFileWriter.h"

namespace tool {

inline constexpr uint32_t kCompressed32ByteFormat = 0xC018021;
inline constexpr uint32_t kCompressed16ByteFormat = 0x4000001;

struct SCompressedVertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{0.0f, 1.0f, 0.0f};
    std::array<float, 3> tangent{1.0f, 0.0f, 0.0f};
    std::array<float, 3> binormal{0.0f, 0.0f, 1.0f};
    std::array<float, 2> uv1{};
    std::array<float, 2> uv2{};
};

// A unit vector as a D3DCOLOR (alpha 255): x in red, y in green, z in blue.
uint32_t PackVectorColor(const std::array<float, 3>& v);
// -1 to 1 (clamped) as a signed 16-bit normalised value.
int16_t PackShort2N(float v);

SMeshStream Compressed32ByteStream(const std::vector<SCompressedVertex>& vertices);
SMeshStream Compressed16ByteStream(const std::vector<SCompressedVertex>& vertices);

}  // namespace tool
