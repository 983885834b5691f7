#include "platform/d3d9/shader/ShaderSampler.h"

#include <algorithm>
#include <cmath>

namespace platform::d3d9::shader {

namespace {

// Texel positions are kept far inside the integer range; a coordinate that
// large has no precision left anyway.
int64_t FloorIndex(float x)
{
    if (!(x == x)) {
        return 0;
    }
    const float limited = x < -1.0e9f ? -1.0e9f : x > 1.0e9f ? 1.0e9f : x;
    return int64_t(std::floor(limited));
}

float Fraction(float x)
{
    if (!std::isfinite(x)) {
        return 0.0f;
    }
    return x - std::floor(x);
}

// The texel index an address mode gives; false when it falls on the border.
bool Address(int64_t i, unsigned size, TextureAddress mode, unsigned& out)
{
    const int64_t n = size;
    switch (mode) {
    case TextureAddress::Wrap:
        out = unsigned(((i % n) + n) % n);
        return true;
    case TextureAddress::Mirror: {
        const int64_t p = ((i % (2 * n)) + 2 * n) % (2 * n);
        out = unsigned(p < n ? p : 2 * n - 1 - p);
        return true;
    }
    case TextureAddress::Clamp:
        out = unsigned(i < 0 ? 0 : i >= n ? n - 1 : i);
        return true;
    case TextureAddress::Border:
    default:
        if (i < 0 || i >= n) {
            return false;
        }
        out = unsigned(i);
        return true;
    }
}

struct LevelView {
    const TexelSource& texture;
    const SamplerSettings& settings;
    unsigned face;
    unsigned level;
    unsigned size[3];
    TextureAddress modes[3];
    bool volume;

    void Texel(int64_t x, int64_t y, int64_t z, float rgba[4]) const
    {
        unsigned ix = 0;
        unsigned iy = 0;
        unsigned iz = 0;
        if (!Address(x, size[0], modes[0], ix) || !Address(y, size[1], modes[1], iy) ||
            (volume && !Address(z, size[2], modes[2], iz))) {
            for (int c = 0; c < 4; ++c) {
                rgba[c] = settings.border[c];
            }
            return;
        }
        texture.Fetch(face, level, ix, iy, iz, rgba);
    }

    // Linear filtering in fixed point, as GPUs filter 8-bit texels: the
    // position in 256ths of a texel (rounded), then one lerp an axis on
    // whole 8-bit values, each product rounded to the nearest 256th.
    void SampleFixed(const float uvw[3], unsigned axes, float rgba[4]) const
    {
        int64_t base[3] = {0, 0, 0};
        int32_t weight[3] = {0, 0, 0};
        for (unsigned a = 0; a < axes; ++a) {
            const double position = double(uvw[a] * float(size[a] * 256u));
            int64_t at = int64_t(std::nearbyint(position)) - 128;
            if (settings.ties && std::isfinite(position) &&
                std::fabs(position - std::floor(position) - 0.5) < settings.ties->band) {
                settings.ties->count += 1;
                if (settings.ties->flip) {
                    at = (int64_t(std::nearbyint(position)) == int64_t(std::floor(position)) ? int64_t(std::floor(position)) + 1
                                                                                               : int64_t(std::floor(position))) -
                         128;
                }
            }
            base[a] = at >> 8;
            weight[a] = int32_t(at & 255);
        }
        // Corner k has bit a set for the upper texel on axis a.
        int32_t values[8][4];
        const unsigned corners = 1u << axes;
        for (unsigned k = 0; k < corners; ++k) {
            float texel[4];
            Texel(base[0] + (k & 1), base[1] + ((k >> 1) & 1), axes > 2 ? base[2] + ((k >> 2) & 1) : 0, texel);
            for (int c = 0; c < 4; ++c) {
                values[k][c] = int32_t(std::lround(std::clamp(texel[c], 0.0f, 1.0f) * 255.0f));
            }
        }
        const auto lerp = [](int32_t w, int32_t v0, int32_t v1) { return v0 + ((w * (v1 - v0) + 128) >> 8); };
        for (int c = 0; c < 4; ++c) {
            int32_t row[4];
            for (unsigned k = 0; k < corners / 2; ++k) {
                row[k] = lerp(weight[0], values[2 * k][c], values[2 * k + 1][c]);
            }
            int32_t plane[2];
            for (unsigned k = 0; k < corners / 4; ++k) {
                plane[k] = lerp(weight[1], row[2 * k], row[2 * k + 1]);
            }
            const int32_t v = axes > 2 ? lerp(weight[2], plane[0], plane[1]) : plane[0];
            rgba[c] = float(v) / 255.0f;
        }
    }

    void Sample(const float uvw[3], TextureFilter filter, float rgba[4]) const
    {
        if (filter != TextureFilter::Linear) {
            Texel(FloorIndex(uvw[0] * float(size[0])), FloorIndex(uvw[1] * float(size[1])),
                  volume ? FloorIndex(uvw[2] * float(size[2])) : 0, rgba);
            return;
        }
        const unsigned axes = volume ? 3 : 2;
        if (settings.roundFiltered) {
            SampleFixed(uvw, axes, rgba);
            return;
        }
        int64_t base[3] = {0, 0, 0};
        float frac[3] = {0, 0, 0};
        for (unsigned a = 0; a < axes; ++a) {
            const float x = uvw[a] * float(size[a]) - 0.5f;
            base[a] = FloorIndex(x);
            frac[a] = Fraction(x);
        }
        float sum[4] = {0, 0, 0, 0};
        const unsigned corners = volume ? 8 : 4;
        for (unsigned k = 0; k < corners; ++k) {
            float weight = 1.0f;
            int64_t at[3];
            for (unsigned a = 0; a < 3; ++a) {
                const bool upper = (k >> a) & 1;
                at[a] = base[a] + (upper ? 1 : 0);
                if (a < axes) {
                    weight *= upper ? frac[a] : 1.0f - frac[a];
                }
            }
            float texel[4];
            Texel(at[0], at[1], at[2], texel);
            for (int c = 0; c < 4; ++c) {
                sum[c] += weight * texel[c];
            }
        }
        for (int c = 0; c < 4; ++c) {
            rgba[c] = sum[c];
        }
    }
};

// Direct3D's cube face selection: the major axis picks the face, the other
// two give (u, v) on it. Ties go to x, then y.
void CubeFace(const float d[3], unsigned& face, float uv[2])
{
    const float ax = std::fabs(d[0]);
    const float ay = std::fabs(d[1]);
    const float az = std::fabs(d[2]);
    float ma;
    float sc;
    float tc;
    if (ax >= ay && ax >= az) {
        face = d[0] >= 0 ? 0 : 1;
        ma = ax;
        sc = d[0] >= 0 ? -d[2] : d[2];
        tc = -d[1];
    } else if (ay >= az) {
        face = d[1] >= 0 ? 2 : 3;
        ma = ay;
        sc = d[0];
        tc = d[1] >= 0 ? d[2] : -d[2];
    } else {
        face = d[2] >= 0 ? 4 : 5;
        ma = az;
        sc = d[2] >= 0 ? d[0] : -d[0];
        tc = -d[1];
    }
    if (!(ma > 0.0f) || !std::isfinite(ma)) {
        uv[0] = uv[1] = 0.5f;
        return;
    }
    uv[0] = 0.5f * (sc / ma + 1.0f);
    uv[1] = 0.5f * (tc / ma + 1.0f);
}

void SampleOneLevel(const TexelSource& texture, const SamplerSettings& settings, unsigned level,
                    TextureFilter filter, const float coord[4], float rgba[4])
{
    unsigned w = 0;
    unsigned h = 0;
    unsigned d = 0;
    texture.LevelSize(level, w, h, d);
    const SamplerType type = texture.Type();
    const bool volume = type == SamplerVolume;
    if (w == 0 || h == 0 || (volume && d == 0)) {
        rgba[0] = rgba[1] = rgba[2] = 0.0f;
        rgba[3] = 1.0f;
        return;
    }
    if (type == SamplerCube) {
        unsigned face = 0;
        float uvw[3] = {0, 0, 0};
        CubeFace(coord, face, uvw);
        const LevelView view{texture, settings, face, level, {w, h, 1},
                             {TextureAddress::Clamp, TextureAddress::Clamp, TextureAddress::Clamp}, false};
        view.Sample(uvw, filter, rgba);
        return;
    }
    const LevelView view{texture, settings, 0, level, {w, h, volume ? d : 1},
                         {settings.addressU, settings.addressV, settings.addressW}, volume};
    const float uvw[3] = {coord[0], coord[1], coord[2]};
    view.Sample(uvw, filter, rgba);
}

} // namespace

void SampleTexture(const TexelSource& texture, const SamplerSettings& settings, const float coord[4], float lod,
                   float rgba[4])
{
    const unsigned levels = texture.LevelCount();
    if (levels == 0) {
        rgba[0] = rgba[1] = rgba[2] = 0.0f;
        rgba[3] = 1.0f;
        return;
    }
    if (!(lod > 0.0f) || settings.mipFilter == TextureFilter::None) {
        SampleOneLevel(texture, settings, 0, lod > 0.0f ? settings.minFilter : settings.magFilter, coord, rgba);
        return;
    }
    const unsigned last = levels - 1;
    const float limited = lod > float(last) ? float(last) : lod;
    if (settings.mipFilter == TextureFilter::Point) {
        const unsigned level = unsigned(std::floor(limited + 0.5f));
        SampleOneLevel(texture, settings, level > last ? last : level, settings.minFilter, coord, rgba);
        return;
    }
    const unsigned lower = unsigned(std::floor(limited));
    const float f = limited - float(lower);
    SampleOneLevel(texture, settings, lower, settings.minFilter, coord, rgba);
    if (lower < last && f > 0.0f) {
        float upper[4];
        SampleOneLevel(texture, settings, lower + 1, settings.minFilter, coord, upper);
        for (int c = 0; c < 4; ++c) {
            rgba[c] = rgba[c] + f * (upper[c] - rgba[c]);
        }
    }
}

void TextureSamplers::Bind(unsigned sampler, const TexelSource* texture, const SamplerSettings& samplerSettings)
{
    if (sampler < Count) {
        textures[sampler] = texture;
        settings[sampler] = samplerSettings;
    }
}

void TextureSamplers::Sample(unsigned sampler, SamplerType declared, const float coord[4], float lod, float rgba[4])
{
    if (sampler >= Count || !textures[sampler] || textures[sampler]->Type() != declared) {
        rgba[0] = rgba[1] = rgba[2] = 0.0f;
        rgba[3] = 1.0f;
        return;
    }
    SampleTexture(*textures[sampler], settings[sampler], coord, lod, rgba);
}

} // namespace platform::d3d9::shader
