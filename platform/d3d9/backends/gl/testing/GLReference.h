// A reference renderer for frame tests: triangles cut to Direct3D's depth
// range in clip space, then set up in screen space with Direct3D's pixel
// centres (integer coordinates, top-left rule),
// perspective-correct interpolation, the depth test and culling, and the
// vertex and pixel programs run in the CPU interpreter with texels decoded by
// the pixel-format codec. Slow and plain on purpose: it is what OpenGL's
// pictures are compared with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/shader/ShaderInterpreter.h"
#include "platform/d3d9/shader/ShaderSampler.h"

namespace platform::d3d9::test {

// Level 0 of a texture decoded once by the codec.
class CodecTexture : public shader::TexelSource {
public:
    // Rows `pitch` bytes apart; false from Ok() when the codec refuses the format.
    CodecTexture(D3DFORMAT format, UINT width, UINT height, const uint8_t* bits, size_t pitch);
    bool Ok() const { return ok_; }
    shader::SamplerType Type() const override { return shader::Sampler2D; }
    unsigned LevelCount() const override { return 1; }
    void LevelSize(unsigned level, unsigned& width, unsigned& height, unsigned& depth) const override;
    void Fetch(unsigned face, unsigned level, unsigned x, unsigned y, unsigned z, float rgba[4]) const override;

private:
    UINT width_, height_;
    std::vector<float> texels_;
    bool ok_ = false;
};

// Level 0 of the six faces of a cube texture, in Direct3D's face order
// (+x, -x, +y, -y, +z, -z), sampled along the direction as Direct3D picks
// face and coordinates.
class CodecCubeTexture : public shader::TexelSource {
public:
    // Face f's rows start at bits[f], `pitch` bytes apart.
    CodecCubeTexture(D3DFORMAT format, UINT size, const uint8_t* const bits[6], size_t pitch);
    bool Ok() const { return ok_; }
    shader::SamplerType Type() const override { return shader::SamplerCube; }
    unsigned LevelCount() const override { return 1; }
    void LevelSize(unsigned level, unsigned& width, unsigned& height, unsigned& depth) const override;
    void Fetch(unsigned face, unsigned level, unsigned x, unsigned y, unsigned z, float rgba[4]) const override;

private:
    UINT size_;
    std::vector<float> texels_;  // face by face
    bool ok_ = false;
};

class ReferenceRenderer {
public:
    ReferenceRenderer(UINT width, UINT height);

    void Clear(D3DCOLOR colour, float z);
    // Starts from a frame the device already holds: `bgra` as Pixels()
    // gives it, every depth z.
    void Load(const std::vector<uint8_t>& bgra, float z);
    // False when a stream does not validate.
    bool SetShaders(const std::vector<uint32_t>& vertex, const std::vector<uint32_t>& pixel);
    void SetVertexConstants(unsigned first, const float* values, unsigned registers);
    void SetPixelConstants(unsigned first, const float* values, unsigned registers);
    void SetTexture(unsigned sampler, const shader::TexelSource* texture, const shader::SamplerSettings& settings);
    void SetCull(D3DCULL cull) { cull_ = cull; }
    // Where each pixel's coverage and depth are sampled, in pixels right of
    // and below Direct3D's centre (0): a back end that places its samples
    // elsewhere is compared where it samples. The pixel program's inputs
    // are always those at the centre.
    void SetSampleOffset(float offset) { offset_ = offset; }
    void SetDepth(bool test, bool write, D3DCMPFUNC func)
    {
        depthTest_ = test;
        depthWrite_ = write;
        depthFunc_ = func;
    }
    // The depth buffer's format: with one of 16, 24 or 32 bits given, two
    // surfaces' depths are taken to meet only within a few of its steps
    // and what a sixteenth of a pixel moves either of them (a biased draw's
    // depth anywhere its back end's own offset may put it, see
    // SetDepthBias); otherwise within the wide band every format shares.
    void SetDepthFormat(D3DFORMAT format);
    // Direct3D's user clip plane 0 in clip space (a, b, c, d): what lies
    // where a x + b y + c z + d w is negative is cut away. Null turns it off.
    void SetClipPlane(const float* plane)
    {
        clipping_ = plane != nullptr;
        if (plane) {
            std::copy_n(plane, 4, clipPlane_);
        }
    }
    // Direct3D's depth bias: each triangle's depths moved by the bias and
    // the slope scale times the larger of its depth's changes along x and y.
    // Back ends offset by their own measure of the slope (up to the length
    // of the depth's gradient) and their own smallest step (up to four of
    // the format's), so a biased depth meets others wherever those may put
    // it.
    void SetDepthBias(float bias, float slopeScale)
    {
        depthBias_ = bias;
        slopeScaleDepthBias_ = slopeScale;
    }

    // Direct3D's alpha blending: the colour and alpha both blended with the
    // one pair of factors (separate alpha blending is not modelled).
    void SetBlend(bool enable, D3DBLENDOP op, D3DBLEND source, D3DBLEND dest)
    {
        blend_ = enable;
        blendOp_ = op;
        sourceBlend_ = source;
        destBlend_ = dest;
    }
    // D3DRS_BLENDFACTOR: the constant colour (0xAARRGGBB) of the blend
    // factors D3DBLEND_BLENDFACTOR and D3DBLEND_INVBLENDFACTOR.
    void SetBlendFactor(DWORD colour)
    {
        blendFactor_[0] = float((colour >> 16) & 0xFF) / 255.0f;
        blendFactor_[1] = float((colour >> 8) & 0xFF) / 255.0f;
        blendFactor_[2] = float(colour & 0xFF) / 255.0f;
        blendFactor_[3] = float(colour >> 24) / 255.0f;
    }
    // The alpha test: the program's alpha as a byte against the reference.
    void SetAlphaTest(bool enable, D3DCMPFUNC func, DWORD reference)
    {
        alphaTest_ = enable;
        alphaFunc_ = func;
        alphaReference_ = reference;
    }

    // The channels written: Direct3D's bits 1 red, 2 green, 4 blue, 8 alpha.
    void SetColorWrite(DWORD mask) { colorWrite_ = mask; }

    // Direct3D's stencil test (reference against the stored value, both
    // masked) and its operations for a failed stencil test, a failed depth
    // test and a pass; INCR and DECR wrap, the SAT forms clamp.
    void SetStencil(bool enable, D3DCMPFUNC func, DWORD reference, D3DSTENCILOP pass, D3DSTENCILOP fail,
                    D3DSTENCILOP depthFail, DWORD readMask = 0xFF, DWORD writeMask = 0xFF)
    {
        stencil_ = enable;
        stencilFunc_ = func;
        stencilReference_ = reference;
        stencilPass_ = pass;
        stencilFail_ = fail;
        stencilDepthFail_ = depthFail;
        stencilReadMask_ = readMask;
        stencilWriteMask_ = writeMask;
    }
    // Two-sided stencil: counterclockwise triangles take these comparison
    // and operations instead (reference and masks shared).
    void SetCcwStencil(bool twoSided, D3DCMPFUNC func, D3DSTENCILOP pass, D3DSTENCILOP fail,
                       D3DSTENCILOP depthFail)
    {
        twoSided_ = twoSided;
        ccwFunc_ = func;
        ccwPass_ = pass;
        ccwFail_ = fail;
        ccwDepthFail_ = depthFail;
    }
    void ClearStencil(uint8_t value) { std::fill(stencilValues_.begin(), stencilValues_.end(), value); }
    // Rows top down, one byte a pixel.
    const std::vector<uint8_t>& Stencil() const { return stencilValues_; }

    // A triangle list: vertices laid out by the declaration (stream 0 only;
    // FLOAT1 to FLOAT4, SHORT2N and D3DCOLOR elements), three indices per
    // triangle.
    void DrawTriangles(const std::vector<D3DVERTEXELEMENT9>& declaration, const uint8_t* vertices, UINT stride,
                       const std::vector<uint32_t>& indices);
    // A line list of count lines from the vertex first, one pixel wide.
    void DrawLines(const std::vector<D3DVERTEXELEMENT9>& declaration, const uint8_t* vertices, UINT stride,
                   UINT first, UINT count);
    // The same over several streams: vertex i of stream s at
    // streams[s].bytes + i x streams[s].stride. Elements of a stream not
    // given are left out.
    struct Stream {
        const uint8_t* bytes = nullptr;
        UINT stride = 0;
    };
    void DrawTriangles(const std::vector<D3DVERTEXELEMENT9>& declaration, const std::vector<Stream>& streams,
                       const std::vector<uint32_t>& indices);

    // Rows top down, B, G, R, A.
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    // What a float target holds: rows top down, R, G, B, A as the pixel
    // program wrote them, neither saturated nor blended.
    const std::vector<float>& Colors() const { return colors_; }
    // Pixels whose sample lies within half a pixel of a drawn triangle's
    // edge on a surface's outline (not one two triangles of a draw share with
    // equal vertices), or where two surfaces' depths nearly meet:
    // rasterisers may decide those either way. Also those whose colour hangs
    // on a filtered position within a 128th of a 256th of a texel of a
    // rounding tie, which a float's last bits decide.
    const std::vector<uint8_t>& Edges() const { return edges_; }
    // Lines left out because an end lies behind the eye or beyond the depth
    // range (lines are not cut), and triangles whose cut corners still lie
    // in the eye's plane (w 0), where nothing can be projected.
    unsigned Skipped() const { return skipped_; }

private:
    struct Vertex {
        float x, y, z, w;  // screen x, y; depth; clip w
        float clip = 0.0f;  // the clip plane's distance over w, which runs straight across the screen
        float position[4] = {};  // in clip space, before the divide
        std::vector<float> inputs;  // pixel inputs, 4 floats each
    };
    // The vertex program's outputs; `inside` when the position lies within
    // the depth range (0 <= z <= w, w > 0), and then projected.
    Vertex Transform(const std::vector<D3DVERTEXELEMENT9>& declaration, const std::vector<Stream>& streams,
                     uint32_t index, bool& inside);
    // Screen position, depth and clip plane distance from the position.
    void Project(Vertex& v) const;
    // The part of a triangle within the depth range, cut in clip space by
    // the planes z = 0 and z = w: a convex polygon of up to five corners,
    // the cut ones with their position and inputs carried on linearly.
    static std::vector<Vertex> CutToDepthRange(const Vertex& a, const Vertex& b, const Vertex& c);
    // `inner` marks the edges a to b (1), b to c (2) and c to a (4) that
    // lie inside a surface and are no edges to be left out.
    void Rasterise(const Vertex& a, const Vertex& b, const Vertex& c, unsigned inner);
    void RasteriseLine(const Vertex& a, const Vertex& b);
    // Depth test, pixel program, alpha test, blending and writes of one pixel.
    // `slope` is how far the depth runs across a pixel (its change along
    // x and y summed), negative where it is not known.
    void Shade(int x, int y, float depth, float slope, const std::vector<float>& values);
    // How near two depths, each running by its slope across a pixel, may
    // lie and still be decided either way.
    float MeetingBand(float slope, float storedSlope) const;
    // What the targets hold at one pixel, and whether it is an edge.
    struct PixelState {
        uint8_t bytes[4];
        float colour[4];
        float depth;
        float slope;
        uint8_t stencil;
        uint8_t edge;
        bool operator==(const PixelState& o) const
        {
            return std::memcmp(bytes, o.bytes, 4) == 0 && std::memcmp(colour, o.colour, sizeof(colour)) == 0 &&
                   depth == o.depth && stencil == o.stencil;
        }
    };
    PixelState Save(size_t at) const;
    void Restore(size_t at, const PixelState& state);
    void ApplyStencil(size_t at, D3DSTENCILOP op);

    UINT width_, height_;
    std::vector<uint8_t> pixels_;
    std::vector<float> colors_;
    std::vector<float> depth_;
    std::vector<float> depthSlopes_;  // of the surface each depth came from; negative unknown
    std::vector<uint8_t> edges_;
    shader::ShaderInterpreter vertex_, pixel_;
    shader::TextureSamplers samplers_;
    shader::SamplerSettings::Ties ties_;
    // The pixel program's inputs: usage, index, register mask.
    struct Input {
        uint8_t usage, index, mask;
    };
    std::vector<Input> pixelInputs_;
    D3DCULL cull_ = D3DCULL_CCW;
    bool depthTest_ = true, depthWrite_ = true;
    bool clipping_ = false;
    float clipPlane_[4] = {};
    D3DCMPFUNC depthFunc_ = D3DCMP_LESSEQUAL;
    double depthStep_ = 0.0;  // one step of the depth buffer; 0 when not known
    float depthBias_ = 0.0f, slopeScaleDepthBias_ = 0.0f;
    bool blend_ = false;
    D3DBLENDOP blendOp_ = D3DBLENDOP_ADD;
    D3DBLEND sourceBlend_ = D3DBLEND_ONE, destBlend_ = D3DBLEND_ZERO;
    float blendFactor_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    DWORD colorWrite_ = 0xF;
    std::vector<uint8_t> stencilValues_;
    bool stencil_ = false;
    D3DCMPFUNC stencilFunc_ = D3DCMP_ALWAYS;
    DWORD stencilReference_ = 0;
    D3DSTENCILOP stencilPass_ = D3DSTENCILOP_KEEP, stencilFail_ = D3DSTENCILOP_KEEP,
                 stencilDepthFail_ = D3DSTENCILOP_KEEP;
    DWORD stencilReadMask_ = 0xFF, stencilWriteMask_ = 0xFF;
    bool twoSided_ = false;
    D3DCMPFUNC ccwFunc_ = D3DCMP_ALWAYS;
    D3DSTENCILOP ccwPass_ = D3DSTENCILOP_KEEP, ccwFail_ = D3DSTENCILOP_KEEP, ccwDepthFail_ = D3DSTENCILOP_KEEP;
    bool counterClockwise_ = false;  // the triangle being shaded
    // How far below and above its Direct3D depth a back end's own offset
    // may put the biased triangle being shaded.
    float offsetLow_ = 0.0f, offsetHigh_ = 0.0f;
    bool alphaTest_ = false;
    D3DCMPFUNC alphaFunc_ = D3DCMP_ALWAYS;
    DWORD alphaReference_ = 0;
    unsigned skipped_ = 0;
    double offset_ = 0.0;
};

}  // namespace platform::d3d9::test
