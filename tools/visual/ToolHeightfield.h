// "Heightfield" sections of a level: a grid of height samples over a
// rectangle, given sample by sample or laid out over a height function, in
// either byte order, and a sample count the samples need not follow.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CBaseStreamOut;

namespace Tools {

struct SHeightfieldRecord {
    uint32_t width = 0;  // samples along x
    uint32_t rows = 0;   // samples along z
    float origin[2] = {0.0f, 0.0f};
    float size[2] = {0.0f, 0.0f};
    std::vector<float> samples;  // row after row
    std::optional<uint32_t> sampleCount;  // a count other than the samples'
};

// width x rows samples over the rectangle: sample (i, k) is the height at
// origin + (i x size x / width, k x size z / rows), where the reader places
// it.
SHeightfieldRecord HeightfieldGrid(uint32_t width, uint32_t rows, float originX, float originZ, float sizeX,
                                   float sizeZ, const std::function<float(float, float)>& heightAt);

void WriteHeightfield(CBaseStreamOut& stream, const SHeightfieldRecord& record);
std::vector<uint8_t> HeightfieldBytes(const SHeightfieldRecord& record, bool swap = false);

}  // namespace Tools
