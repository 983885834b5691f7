// The level's height grid: a regular grid of height samples over a
// rectangle, from the level's "Heightfield" section. The strategy camera
// takes the height under a point from it.
#pragma once

#include <cstdint>
#include <vector>

class CBaseStreamIn;

namespace Visual {

class CHeightfield {
public:
    // Reads the section. A sample count other than width x height refuses
    // the rest of the stream (the short-read path): the camera indexes the
    // samples by the grid and must not run past them.
    explicit CHeightfield(CBaseStreamIn& stream);
    virtual ~CHeightfield() = default;

    // False when the section could not be read whole; the grid is then
    // empty.
    bool IsValid() const { return valid_; }

    // Bilinear between the four samples around (x, z), every index clamped
    // to the grid, so a point outside takes the nearest edge's samples.
    // 0 for an empty grid.
    float GetHeight(float x, float z) const;

    // Sample (i, k) is samples[i + width x k] and lies at
    // origin + (i / samplesPerUnitX, k / samplesPerUnitZ).
    const std::vector<float>& GetSamples() const { return samples_; }
    uint32_t GetWidth() const { return width_; }  // samples along x
    uint32_t GetRows() const { return rows_; }    // samples along z
    float GetOriginX() const { return origin_[0]; }
    float GetOriginZ() const { return origin_[1]; }
    float GetSizeX() const { return size_[0]; }
    float GetSizeZ() const { return size_[1]; }
    // Samples per unit of length; 0 along an axis of size 0.
    float GetSamplesPerUnitX() const { return samplesPerUnit_[0]; }
    float GetSamplesPerUnitZ() const { return samplesPerUnit_[1]; }

private:
    bool Read(CBaseStreamIn& stream);
    float Sample(int64_t i, int64_t k) const;

    std::vector<float> samples_;
    uint32_t width_ = 0;
    uint32_t rows_ = 0;
    float origin_[2] = {0.0f, 0.0f};
    float size_[2] = {0.0f, 0.0f};
    float samplesPerUnit_[2] = {0.0f, 0.0f};
    bool valid_ = false;
};

}  // namespace Visual
