// The lit scene for test programs: an engine prepared for it, one frame
// display and the scene's files, all gone after each test; the repetition of
// a device's draws in the reference renderer and the frame thresholds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/backends/gl/GLBackend.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/scene/GLLitScene.h"

namespace gltest {

namespace sh = platform::d3d9::shader;

inline sh::TextureFilter Filter(DWORD f)
{
    return f == D3DTEXF_NONE ? sh::TextureFilter::None
                             : f == D3DTEXF_POINT ? sh::TextureFilter::Point : sh::TextureFilter::Linear;
}

inline sh::TextureAddress Address(DWORD a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return sh::TextureAddress::Mirror;
    case D3DTADDRESS_CLAMP: return sh::TextureAddress::Clamp;
    case D3DTADDRESS_BORDER: return sh::TextureAddress::Border;
    default: return sh::TextureAddress::Wrap;
    }
}

// Repeats the device's last draw in the reference renderer: the programs,
// constants, vertices, indices, textures and states it used, the stencil's
// among them. Triangle lists, indexed or not, and plain line lists.
class DrawMirror {
public:
    explicit DrawMirror(platform::d3d9::test::ReferenceRenderer& reference) : reference_(reference) {}

    void Repeat(IDirect3DDevice9* device)
    {
        const std::vector<platform::d3d9::DrawSnapshot> draws = platform::d3d9::test::Draws(device);
        ASSERT_FALSE(draws.empty());
        const platform::d3d9::DrawSnapshot& draw = draws.back();
        const bool lines = !draw.indexed && draw.type == D3DPT_LINELIST;
        ASSERT_TRUE(lines || draw.type == D3DPT_TRIANGLELIST);

        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        ASSERT_EQ(device->GetVertexShader(&vs), D3D_OK);
        ASSERT_EQ(device->GetPixelShader(&ps), D3D_OK);
        ASSERT_TRUE(vs && ps);
        UINT size = 0;
        vs->GetFunction(nullptr, &size);
        std::vector<uint32_t> vertexTokens(size / 4);
        vs->GetFunction(vertexTokens.data(), &size);
        ps->GetFunction(nullptr, &size);
        std::vector<uint32_t> pixelTokens(size / 4);
        ps->GetFunction(pixelTokens.data(), &size);
        vs->Release();
        ps->Release();
        ASSERT_TRUE(reference_.SetShaders(vertexTokens, pixelTokens));

        float constants[256 * 4];
        device->GetVertexShaderConstantF(0, constants, 256);
        reference_.SetVertexConstants(0, constants, 256);
        device->GetPixelShaderConstantF(0, constants, 224);
        reference_.SetPixelConstants(0, constants, 224);

        for (DWORD s = 0; s < 16; ++s) {
            IDirect3DBaseTexture9* base = nullptr;
            device->GetTexture(s, &base);
            if (!base) {
                continue;
            }
            if (base->GetType() == D3DRTYPE_CUBETEXTURE) {
                // The six faces of level 0, in Direct3D's face order.
                auto* cube = static_cast<IDirect3DCubeTexture9*>(base);
                D3DSURFACE_DESC desc;
                ASSERT_EQ(cube->GetLevelDesc(0, &desc), D3D_OK);
                std::vector<std::vector<uint8_t>> faces(6);
                const uint8_t* bits[6];
                size_t pitch = 0;
                for (UINT f = 0; f < 6; ++f) {
                    D3DLOCKED_RECT rect;
                    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(f), 0, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
                    pitch = size_t(rect.Pitch);
                    faces[f].assign(static_cast<const uint8_t*>(rect.pBits),
                                    static_cast<const uint8_t*>(rect.pBits) + pitch * desc.Height);
                    bits[f] = faces[f].data();
                    cube->UnlockRect(D3DCUBEMAP_FACES(f), 0);
                }
                auto decoded =
                    std::make_unique<platform::d3d9::test::CodecCubeTexture>(desc.Format, desc.Width, bits, pitch);
                ASSERT_TRUE(decoded->Ok());
                textures_.push_back(std::move(decoded));
            } else {
                ASSERT_EQ(base->GetType(), D3DRTYPE_TEXTURE);
                auto* texture = static_cast<IDirect3DTexture9*>(base);
                D3DSURFACE_DESC desc;
                ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
                std::unique_ptr<platform::d3d9::test::CodecTexture> decoded;
                if (desc.Usage & D3DUSAGE_RENDERTARGET) {
                    // Not lockable: what the device drew into it, read back.
                    IDirect3DSurface9* surface = nullptr;
                    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
                    if (const platform::d3d9::test::ReferenceRenderer* stand = StandIn(surface)) {
                        surface->Release();
                        decoded = std::make_unique<platform::d3d9::test::CodecTexture>(
                            desc.Format, desc.Width, desc.Height, stand->Pixels().data(), size_t(desc.Width) * 4);
                        ASSERT_TRUE(decoded->Ok());
                        textures_.push_back(std::move(decoded));
                        base->Release();
                        SetSampler(device, s);
                        continue;
                    }
                    platform::d3d9::test::CapturedImage image;
                    const HRESULT captured = platform::d3d9::test::CaptureSurface(device, surface, image);
                    surface->Release();
                    ASSERT_EQ(captured, D3D_OK);
                    decoded = std::make_unique<platform::d3d9::test::CodecTexture>(
                        desc.Format, desc.Width, desc.Height, image.bytes.data(), size_t(image.width) * image.bytesPerPixel);
                } else if (desc.Pool == D3DPOOL_DEFAULT && !(desc.Usage & D3DUSAGE_DYNAMIC)) {
                    // Not lockable either: the texels the device keeps.
                    UINT pitch = 0;
                    const uint8_t* bits = platform::d3d9::test::StoredLevel(texture, 0, pitch);
                    ASSERT_NE(bits, nullptr);
                    decoded = std::make_unique<platform::d3d9::test::CodecTexture>(desc.Format, desc.Width,
                                                                                   desc.Height, bits, size_t(pitch));
                } else {
                    D3DLOCKED_RECT rect;
                    ASSERT_EQ(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
                    decoded = std::make_unique<platform::d3d9::test::CodecTexture>(
                        desc.Format, desc.Width, desc.Height, static_cast<const uint8_t*>(rect.pBits),
                        size_t(rect.Pitch));
                    texture->UnlockRect(0);
                }
                ASSERT_TRUE(decoded->Ok());
                textures_.push_back(std::move(decoded));
            }
            base->Release();
            SetSampler(device, s);
        }

        DWORD cull = 0, zenable = 0, zwrite = 0, zfunc = 0;
        device->GetRenderState(D3DRS_CULLMODE, &cull);
        device->GetRenderState(D3DRS_ZENABLE, &zenable);
        device->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
        device->GetRenderState(D3DRS_ZFUNC, &zfunc);
        reference_.SetCull(D3DCULL(cull));
        reference_.SetDepth(zenable != 0, zwrite != 0, D3DCMPFUNC(zfunc));
        DWORD bias = 0, slopeBias = 0;
        device->GetRenderState(D3DRS_DEPTHBIAS, &bias);
        device->GetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, &slopeBias);
        float biasValue = 0.0f, slopeValue = 0.0f;
        std::memcpy(&biasValue, &bias, sizeof biasValue);
        std::memcpy(&slopeValue, &slopeBias, sizeof slopeValue);
        reference_.SetDepthBias(biasValue, slopeValue);
        DWORD clipping = 0;
        device->GetRenderState(D3DRS_CLIPPLANEENABLE, &clipping);
        float plane[4] = {};
        device->GetClipPlane(0, plane);
        reference_.SetClipPlane((clipping & 1) ? plane : nullptr);
        DWORD blend = 0, op = 0, source = 0, dest = 0, test = 0, func = 0, ref = 0, write = 0;
        device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        device->GetRenderState(D3DRS_BLENDOP, &op);
        device->GetRenderState(D3DRS_SRCBLEND, &source);
        device->GetRenderState(D3DRS_DESTBLEND, &dest);
        device->GetRenderState(D3DRS_ALPHATESTENABLE, &test);
        device->GetRenderState(D3DRS_ALPHAFUNC, &func);
        device->GetRenderState(D3DRS_ALPHAREF, &ref);
        device->GetRenderState(D3DRS_COLORWRITEENABLE, &write);
        reference_.SetBlend(blend != 0, D3DBLENDOP(op), D3DBLEND(source), D3DBLEND(dest));
        DWORD factor = 0xFFFFFFFF;
        device->GetRenderState(D3DRS_BLENDFACTOR, &factor);
        reference_.SetBlendFactor(factor);
        reference_.SetAlphaTest(test != 0, D3DCMPFUNC(func), ref);
        reference_.SetColorWrite(write);
        auto state = [&](D3DRENDERSTATETYPE type) {
            DWORD value = 0;
            device->GetRenderState(type, &value);
            return value;
        };
        reference_.SetStencil(state(D3DRS_STENCILENABLE) != 0, D3DCMPFUNC(state(D3DRS_STENCILFUNC)),
                              state(D3DRS_STENCILREF), D3DSTENCILOP(state(D3DRS_STENCILPASS)),
                              D3DSTENCILOP(state(D3DRS_STENCILFAIL)), D3DSTENCILOP(state(D3DRS_STENCILZFAIL)),
                              state(D3DRS_STENCILMASK), state(D3DRS_STENCILWRITEMASK));
        reference_.SetCcwStencil(state(D3DRS_TWOSIDEDSTENCILMODE) != 0, D3DCMPFUNC(state(D3DRS_CCW_STENCILFUNC)),
                                 D3DSTENCILOP(state(D3DRS_CCW_STENCILPASS)),
                                 D3DSTENCILOP(state(D3DRS_CCW_STENCILFAIL)),
                                 D3DSTENCILOP(state(D3DRS_CCW_STENCILZFAIL)));

        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device->GetVertexDeclaration(&declaration), D3D_OK);
        ASSERT_NE(declaration, nullptr);
        UINT count = 0;
        declaration->GetDeclaration(nullptr, &count);
        std::vector<D3DVERTEXELEMENT9> elements(count);
        declaration->GetDeclaration(elements.data(), &count);
        declaration->Release();
        ASSERT_GE(elements.size(), 1u);
        elements.pop_back();  // the end marker
        // Every stream the declaration reads, from its offset on.
        DWORD lastStream = 0;
        for (const D3DVERTEXELEMENT9& e : elements) {
            lastStream = std::max<DWORD>(lastStream, e.Stream);
        }
        std::vector<std::vector<uint8_t>> streamBytes(lastStream + 1);
        std::vector<platform::d3d9::test::ReferenceRenderer::Stream> streams(lastStream + 1);
        for (DWORD n = 0; n <= lastStream; ++n) {
            IDirect3DVertexBuffer9* vb = nullptr;
            UINT offset = 0, stride = 0;
            ASSERT_EQ(device->GetStreamSource(n, &vb, &offset, &stride), D3D_OK);
            if (!vb) {
                continue;
            }
            D3DVERTEXBUFFER_DESC vbDesc;
            vb->GetDesc(&vbDesc);
            void* vertexBits = nullptr;
            ASSERT_EQ(vb->Lock(0, 0, &vertexBits, D3DLOCK_READONLY), D3D_OK);
            streamBytes[n].assign(static_cast<uint8_t*>(vertexBits) + offset,
                                  static_cast<uint8_t*>(vertexBits) + vbDesc.Size);
            vb->Unlock();
            vb->Release();
            streams[n] = {streamBytes[n].data(), stride};
        }
        ASSERT_NE(streams[0].bytes, nullptr);
        if (lines) {
            reference_.DrawLines(elements, streams[0].bytes, streams[0].stride, draw.start, draw.primitiveCount);
            return;
        }

        if (!draw.indexed) {
            std::vector<uint32_t> indices(size_t(draw.primitiveCount) * 3);
            for (size_t i = 0; i < indices.size(); ++i) {
                indices[i] = uint32_t(draw.start + i);
            }
            reference_.DrawTriangles(elements, streams, indices);
            return;
        }
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(device->GetIndices(&ib), D3D_OK);
        ASSERT_NE(ib, nullptr);
        D3DINDEXBUFFER_DESC ibDesc;
        ib->GetDesc(&ibDesc);
        void* indexBits = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, &indexBits, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> indices;
        for (UINT i = draw.start; i < draw.start + draw.primitiveCount * 3; ++i) {
            uint32_t index;
            if (ibDesc.Format == D3DFMT_INDEX16) {
                uint16_t small;
                std::memcpy(&small, static_cast<uint8_t*>(indexBits) + i * 2, 2);
                index = small;
            } else {
                std::memcpy(&index, static_cast<uint8_t*>(indexBits) + i * 4, 4);
            }
            indices.push_back(uint32_t(int64_t(index) + draw.baseVertex));
        }
        ib->Unlock();
        ib->Release();

        reference_.DrawTriangles(elements, streams, indices);
    }

    // Draws that sample the render target texture whose level 0 is
    // `surface` read `stand`, a reference (of its size, 8-bit BGRA) that
    // repeated the draws into it, instead of what the device drew there:
    // a chain of passes through textures stays the references' own.
    void SampleFrom(IDirect3DSurface9* surface, const platform::d3d9::test::ReferenceRenderer& stand)
    {
        standIns_.emplace_back(platform::d3d9::test::ObjectId(surface), &stand);
    }

private:
    const platform::d3d9::test::ReferenceRenderer* StandIn(IDirect3DSurface9* surface) const
    {
        const uint32_t id = platform::d3d9::test::ObjectId(surface);
        for (const auto& [standId, stand] : standIns_) {
            if (standId == id) {
                return stand;
            }
        }
        return nullptr;
    }

    // Sampler s takes the last decoded texture with the device's states.
    void SetSampler(IDirect3DDevice9* device, DWORD s)
    {
        sh::SamplerSettings settings;
        DWORD value = 0;
        device->GetSamplerState(s, D3DSAMP_ADDRESSU, &value);
        settings.addressU = Address(value);
        device->GetSamplerState(s, D3DSAMP_ADDRESSV, &value);
        settings.addressV = Address(value);
        // The driver filters 8-bit texels in fixed point where both axes
        // wrap or clamp, and in float where one mirrors or has a border.
        const auto simple = [](sh::TextureAddress a) {
            return a == sh::TextureAddress::Wrap || a == sh::TextureAddress::Clamp;
        };
        settings.roundFiltered = EightBitTexels(device, s) && simple(settings.addressU) && simple(settings.addressV);
        device->GetSamplerState(s, D3DSAMP_MAGFILTER, &value);
        settings.magFilter = Filter(value);
        device->GetSamplerState(s, D3DSAMP_MINFILTER, &value);
        settings.minFilter = Filter(value);
        // One level: the mip filter has nothing to choose from.
        reference_.SetTexture(s, textures_.back().get(), settings);
    }

    // Whether the texture on sampler s holds 8 bits a channel: GPUs filter
    // those in fixed point (see SamplerSettings), float and 16-bit texels in
    // float. Channels of 4, 5 or 6 bits reach the fixed-point filter widened
    // by repeating their bits, a step off their value at times: the
    // reference filters those in float, within a step of both.
    static bool EightBitTexels(IDirect3DDevice9* device, DWORD s)
    {
        IDirect3DBaseTexture9* base = nullptr;
        device->GetTexture(s, &base);
        if (!base) {
            return false;
        }
        D3DSURFACE_DESC desc{};
        if (base->GetType() == D3DRTYPE_CUBETEXTURE) {
            static_cast<IDirect3DCubeTexture9*>(base)->GetLevelDesc(0, &desc);
        } else if (base->GetType() == D3DRTYPE_TEXTURE) {
            static_cast<IDirect3DTexture9*>(base)->GetLevelDesc(0, &desc);
        }
        base->Release();
        switch (desc.Format) {
        case D3DFMT_R16F: case D3DFMT_G16R16F: case D3DFMT_A16B16G16R16F: case D3DFMT_R32F: case D3DFMT_G32R32F:
        case D3DFMT_A32B32G32R32F: case D3DFMT_G16R16: case D3DFMT_L16:
        case D3DFMT_R5G6B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
        case D3DFMT_UNKNOWN:
            return false;
        default:
            return true;
        }
    }

    platform::d3d9::test::ReferenceRenderer& reference_;
    std::vector<std::pair<uint32_t, const platform::d3d9::test::ReferenceRenderer*>> standIns_;
    std::vector<std::unique_ptr<platform::d3d9::shader::TexelSource>> textures_;
};

// The reference's frame as an image like `actual`, and `actual` with the
// reference's edge pixels (which either side may decide) taken from it;
// returns how many edge pixels there are, and fails the test when they are
// more than kMaxEdgeShare of the frame: a check that leaves out more
// compares too little.
inline size_t MaskReferenceEdges(const platform::d3d9::test::CapturedImage& actual,
                                 const platform::d3d9::test::ReferenceRenderer& r,
                                 platform::d3d9::test::CapturedImage& expected,
                                 platform::d3d9::test::CapturedImage& masked)
{
    expected = actual;
    expected.bytes = r.Pixels();
    masked = actual;
    size_t edges = 0;
    const size_t pixels = size_t(actual.width) * actual.height;
    for (size_t i = 0; i < pixels; ++i) {
        if (r.Edges()[i]) {
            std::memcpy(&masked.bytes[i * 4], &expected.bytes[i * 4], 4);
            ++edges;
        }
    }
    EXPECT_LE(double(edges), double(pixels) * kMaxEdgeShare)
        << edges << " of " << pixels << " pixels would be left out as edges";
    return edges;
}

// Ground pixels a caster's shadow falls on against the same frame without
// it: `classify` gives 1 where the ground point's ray to the light meets
// the caster, 0 where it does not and -1 where the pixel is not plain
// ground. A pixel whose neighbourhood classifies alike is in the shadow
// (darker by more than 30 over its channels) or lit (within 1). Edges are
// left out: where a side of a volume meets the ground at a grazing angle
// the renderer's depth bias moves them by a few pixels.
template <class TClassify>
void ExpectShadowWhereTheRayMeetsTheCaster(const platform::d3d9::test::CapturedImage& unshadowed,
                                           const platform::d3d9::test::CapturedImage& shadowed, TClassify classify,
                                           uint32_t leastShadowed, uint32_t leastLit)
{
    uint32_t inShadow = 0, lit = 0;
    for (uint32_t y = 0; y < shadowed.height; ++y) {
        for (uint32_t x = 0; x < shadowed.width; ++x) {
            const int centre = classify(float(x) + 0.5f, float(y) + 0.5f);
            bool edge = centre < 0;
            for (float dy : {-5.5f, 0.5f, 6.5f}) {
                for (float dx : {-5.5f, 0.5f, 6.5f}) {
                    edge = edge || classify(float(x) + dx, float(y) + dy) != centre;
                }
            }
            if (edge) {
                continue;
            }
            const uint8_t* a = unshadowed.Pixel(x, y);
            const uint8_t* b = shadowed.Pixel(x, y);
            int darker = 0, largest = 0;
            for (int c = 0; c < 3; ++c) {
                darker += int(a[c]) - int(b[c]);
                largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
            }
            if (centre == 1) {
                ++inShadow;
                EXPECT_GT(darker, 30) << "in the shadow at " << x << "," << y;
            } else {
                ++lit;
                EXPECT_LE(largest, 1) << "lit at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(inShadow, leastShadowed);
    EXPECT_GT(lit, leastLit);
}

// A frame of the size given within the frame thresholds of the reference's,
// every draw repeated there, with the reference's edge pixels left out (at
// most kMaxEdgeShare of the frame, see MaskReferenceEdges).
inline void ExpectFrameLikeReference(const platform::d3d9::test::CapturedImage& actual,
                                     const platform::d3d9::test::ReferenceRenderer& r, uint32_t width,
                                     uint32_t height, const std::string& name)
{
    ASSERT_EQ(actual.width, width);
    ASSERT_EQ(actual.height, height);
    EXPECT_EQ(r.Skipped(), 0u);
    platform::d3d9::test::CapturedImage expected, masked;
    MaskReferenceEdges(actual, r, expected, masked);
    const auto comparison = platform::d3d9::test::CompareImages(masked, expected, kMaxDifference, kMaxShareBeyondOne,
                                                                ::testing::TempDir(), name);
    EXPECT_TRUE(comparison.passed) << comparison.message;
}

// The lit scene's frame like the reference's, the scene covering most of it.
inline void ExpectLikeReference(const platform::d3d9::test::CapturedImage& actual,
                                const platform::d3d9::test::ReferenceRenderer& r, const std::string& name)
{
    constexpr uint32_t width = CLitScene::kWidth, height = CLitScene::kHeight;
    ASSERT_NO_FATAL_FAILURE(ExpectFrameLikeReference(actual, r, width, height, name));
    size_t background = 0;
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        uint32_t p;
        std::memcpy(&p, &r.Pixels()[i * 4], 4);
        background += p == CLitScene::kBackground ? 1 : 0;
    }
    EXPECT_LT(background, size_t(width) * height / 2);
}

class LitSceneFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = CLitScene::kWidth, kHeight = CLitScene::kHeight;

    void SetUp() override
    {
        PrepareSceneEngine();
        scene_ = std::make_unique<CLitScene>(NewSceneFolder());
    }
    void TearDown() override
    {
        ReleaseDisplay();
        scene_.reset();
        ClearSceneEngine();
    }

    // A folder of its own for each scene: the frame and window tests run
    // side by side, and one scene's end removes its folder.
    static std::filesystem::path NewSceneFolder()
    {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "gl_lit_scene-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no folder for the scene";
        }
        return pattern;
    }

    // A frame display of the scene's size, offscreen or on `window`.
    bool MakeDisplay(HWND window = nullptr)
    {
        ReleaseDisplay();
        return frame_.Make(kWidth, kHeight, window);
    }
    // The mesh file through the display's texture manager.
    bool LoadScene() { return scene_->Load(); }
    void ReleaseDisplay()
    {
        if (scene_) {
            scene_->Release();
        }
        frame_.Release();
    }

    // The frame as render target 0 held it before the view ended; the
    // device's validation stays clean.
    platform::d3d9::test::CapturedImage Draw(bool swapped,
                                             const std::function<void(IDirect3DDevice9*)>& afterDraw = nullptr)
    {
        platform::d3d9::test::CapturedImage image;
        EXPECT_TRUE(scene_->Draw(frame_, swapped, afterDraw, image)) << "no frame";
        EXPECT_TRUE(platform::d3d9::test::ValidationErrors(frame_.Device()).empty());
        return image;
    }

    // Ends a frame begun on the fixture's view: the draw hook off, the
    // draws counted when asked, render target 0 captured as it was before
    // the view ended, the device's validation clean.
    platform::d3d9::test::CapturedImage EndFrame(size_t* draws = nullptr)
    {
        IDirect3DDevice9* device = frame_.Device();
        platform::d3d9::test::SetDrawHook(device, nullptr);
        if (draws) {
            *draws = platform::d3d9::test::Draws(device).size();
        }
        platform::d3d9::test::CapturedImage image;
        EXPECT_TRUE(frame_.Capture(image));
        EXPECT_TRUE(platform::d3d9::test::ValidationErrors(device).empty());
        frame_.view->End(nullptr, true);
        EXPECT_TRUE(frame_.display->EndFrame());
        return image;
    }

    // The frame `draw` makes, each of its draws repeated through the mirror
    // in a fresh reference of the scene's size, compared with it.
    platform::d3d9::test::CapturedImage DrawnLikeReference(
        const std::string& name, const std::function<platform::d3d9::test::CapturedImage(DrawMirror&)>& draw)
    {
        platform::d3d9::test::ReferenceRenderer reference(kWidth, kHeight);
        reference.SetSampleOffset((1.0f - platform::d3d9::kGLHalfPixelShare) / 2.0f);
        reference.Clear(CLitScene::kBackground, 1.0f);
        DrawMirror mirror(reference);
        const platform::d3d9::test::CapturedImage image = draw(mirror);
        ExpectLikeReference(image, reference, name);
        return image;
    }

    CFrameDisplay frame_;
    std::unique_ptr<CLitScene> scene_;
};

}  // namespace gltest
