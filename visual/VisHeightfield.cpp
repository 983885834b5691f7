#include "visual/VisHeightfield.h"

#include "base/BaseSectionReader.h"

#include <algorithm>
#include <cmath>

namespace Visual {

namespace {

float PerUnit(uint32_t count, float size)
{
    return size != 0.0f ? float(count) / size : 0.0f;
}

// floor(value), kept within [-1, last] so that the conversion can hold it
// (NaN and infinities too); both indices of a pair then still clamp to the
// same edge sample as the unbounded floor's would.
int64_t BoundedFloor(float value, uint32_t last)
{
    const float f = std::floor(value);
    if (!(f > -1.0f))
        return -1;
    if (f >= float(last))
        return last;
    return int64_t(f);
}

// The weight of the upper sample; 0 where it cannot be told (an infinite
// coordinate), whose pair lies beyond the grid and is one sample.
float Fraction(float value)
{
    const float fraction = value - std::floor(value);
    return fraction >= 0.0f && fraction < 1.0f ? fraction : 0.0f;
}

}  // namespace

CHeightfield::CHeightfield(CBaseStreamIn& stream)
{
    valid_ = Read(stream);
    if (!valid_) {
        samples_.clear();
        width_ = 0;
        rows_ = 0;
    }
    samplesPerUnit_[0] = PerUnit(width_, size_[0]);
    samplesPerUnit_[1] = PerUnit(rows_, size_[1]);
}

bool CHeightfield::Read(CBaseStreamIn& stream)
{
    CBaseSectionReader in(stream);
    uint32_t count = 0;
    in.Value(width_).Value(rows_).Values(origin_).Values(size_).Count(count, 4);
    if (in.ok && uint64_t(count) != uint64_t(width_) * rows_)
        in.Refuse();
    if (!in.ok)
        return false;
    samples_.resize(count);
    for (float& sample : samples_)
        in.Value(sample);
    return in.ok;
}

float CHeightfield::Sample(int64_t i, int64_t k) const
{
    i = std::clamp<int64_t>(i, 0, int64_t(width_) - 1);
    k = std::clamp<int64_t>(k, 0, int64_t(rows_) - 1);
    return samples_[size_t(i + int64_t(width_) * k)];
}

float CHeightfield::GetHeight(float x, float z) const
{
    if (samples_.empty())
        return 0.0f;
    const float u = (x - origin_[0]) * samplesPerUnit_[0];
    const float v = (z - origin_[1]) * samplesPerUnit_[1];
    const float fu = Fraction(u);
    const float fv = Fraction(v);
    const int64_t i = BoundedFloor(u, width_ - 1);
    const int64_t k = BoundedFloor(v, rows_ - 1);
    const float s00 = Sample(i, k);
    const float s10 = Sample(i + 1, k);
    const float s01 = Sample(i, k + 1);
    const float s11 = Sample(i + 1, k + 1);
    const float low = s00 + (s10 - s00) * fu;
    const float high = s01 + (s11 - s01) * fu;
    return low + (high - low) * fv;
}

}  // namespace Visual
