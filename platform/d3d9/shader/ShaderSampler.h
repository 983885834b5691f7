// Texture sampling for the interpreter: point and linear filtering, the four
// address modes, cube face selection and volumes, at level 0 or the bias or
// level given (one pixel has no derivatives). Texels come from a source the
// caller supplies, so the device can decode its formats with its own codec.
#pragma once

#include "platform/d3d9/shader/ShaderTokens.h"

#include <cstdint>

namespace platform::d3d9::shader {

enum class TextureFilter : uint8_t { None, Point, Linear };
enum class TextureAddress : uint8_t { Wrap, Mirror, Clamp, Border };

struct SamplerSettings {
    TextureAddress addressU = TextureAddress::Wrap;
    TextureAddress addressV = TextureAddress::Wrap;
    TextureAddress addressW = TextureAddress::Wrap;
    TextureFilter magFilter = TextureFilter::Point;
    TextureFilter minFilter = TextureFilter::Point;
    TextureFilter mipFilter = TextureFilter::None;
    float border[4] = {0, 0, 0, 0};
    // Linear filtering as GPUs do it on 8-bit texels: the position rounded
    // to 256ths of a texel, then one lerp an axis on whole 8-bit values,
    // each rounded to 8 bits. Through lighting that amplifies them (a
    // normal map under a narrow highlight) float weights differ by several
    // steps.
    bool roundFiltered = false;
    // Positions a float's last bits decide: with `roundFiltered`, a position
    // within `band` 256ths of a texel of the half way between two 256ths
    // counts in `count`, and with `flip` rounds the other way. A caller may
    // run a program again flipped to see whether its result hangs on them.
    struct Ties {
        double band = 1.0 / 128;
        bool flip = false;
        unsigned count = 0;
    };
    Ties* ties = nullptr;
};

// Texels of one texture as float RGBA. Faces are 0 to 5 (+X, -X, +Y, -Y,
// +Z, -Z) for cube textures and 0 otherwise.
class TexelSource {
public:
    virtual ~TexelSource() = default;
    virtual SamplerType Type() const = 0;
    virtual unsigned LevelCount() const = 0;
    virtual void LevelSize(unsigned level, unsigned& width, unsigned& height, unsigned& depth) const = 0;
    virtual void Fetch(unsigned face, unsigned level, unsigned x, unsigned y, unsigned z, float rgba[4]) const = 0;
};

// Samples 'texture' at 'coord' (u, v[, w] or a cube direction) with level of
// detail 'lod': at or below 0 the magnification filter on level 0, above it
// the minification filter on the level the mip filter picks.
void SampleTexture(const TexelSource& texture, const SamplerSettings& settings, const float coord[4], float lod,
                   float rgba[4]);

// What the interpreter calls for texld, texldp and texldb: 'coord' is the
// coordinate after projection, 'lod' 0 or the bias.
class SamplerCallback {
public:
    virtual ~SamplerCallback() = default;
    virtual void Sample(unsigned sampler, SamplerType declared, const float coord[4], float lod, float rgba[4]) = 0;
};

// A sampler callback over up to 16 bound textures; an empty or mismatched
// binding samples (0, 0, 0, 1).
class TextureSamplers : public SamplerCallback {
public:
    static constexpr unsigned Count = 16;

    void Bind(unsigned sampler, const TexelSource* texture, const SamplerSettings& settings);
    void Sample(unsigned sampler, SamplerType declared, const float coord[4], float lod, float rgba[4]) override;

private:
    const TexelSource* textures[Count] = {};
    SamplerSettings settings[Count];
};

} // namespace platform::d3d9::shader
