// A small perspective scene (a textured ground and two intersecting quads)
// drawn through OpenGL with translated programs and by the reference
// renderer: the same picture within the frame thresholds, edges left out;
// the same frame twice byte for byte; the draw order changes nothing.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GLTestDevice.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"

namespace {

using gltest::CapturedImage;
namespace sh = platform::d3d9::shader;

constexpr UINT kWidth = 160;
constexpr UINT kHeight = 90;
constexpr UINT kTexture = 16;

struct SceneVertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};

const char* const kVs = "vs_3_0\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\ndcl_position o0\n"
                        "dcl_color o1\ndcl_texcoord o2.xy\nm4x4 o0, v0, c0\nmov o1, v1\nmul o2.xy, v2, c4\n";
const char* const kPs = "ps_3_0\ndcl_color v0\ndcl_texcoord v1.xy\ndcl_2d s0\ntexld r0, v1, s0\nmul oC0, r0, v0\n";

// Quads of four corners: the ground, then two upright quads slanted in depth
// so that they cut through each other.
std::vector<SceneVertex> Quads()
{
    return {
        {-4, -1, 1.5f, 0xFFFFFFFF, 0, 0},   {4, -1, 1.5f, 0xFFFFFFFF, 1, 0},
        {4, -1, 12, 0xFFFFFFFF, 1, 3},      {-4, -1, 12, 0xFFFFFFFF, 0, 3},
        {-1.5f, 1, 4, 0xFFFF6040, 0, 0},    {1, 1, 6.5f, 0xFFFF6040, 1, 0},
        {1, -1, 6.5f, 0xFFFF6040, 1, 1},    {-1.5f, -1, 4, 0xFFFF6040, 0, 1},
        {-1, 0.8f, 6.5f, 0xFF4080FF, 0, 0}, {1.5f, 0.8f, 4, 0xFF4080FF, 1, 0},
        {1.5f, -1, 4, 0xFF4080FF, 1, 1},    {-1, -1, 6.5f, 0xFF4080FF, 0, 1},
    };
}

std::vector<uint32_t> Indices(bool swapped)
{
    std::vector<uint32_t> indices;
    const uint32_t order[3] = {0, swapped ? 2u : 1u, swapped ? 1u : 2u};
    for (uint32_t q : order) {
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) {
            indices.push_back(q * 4 + i);
        }
    }
    return indices;
}

// Rows of the projection: clip = M * (x, y, z, 1), 60 degrees high, depth 1 to 20.
std::vector<float> Projection()
{
    const float f = 1.0f / std::tan(0.5236f), aspect = float(kWidth) / float(kHeight);
    const float zn = 1.0f, zf = 20.0f;
    return {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, zf / (zf - zn), -zn * zf / (zf - zn), 0, 0, 1, 0,
            // c4: the texture coordinate scale
            2, 2, 0, 0};
}

std::vector<uint8_t> TextureBytes()
{
    std::vector<uint8_t> bgra(kTexture * kTexture * 4);
    for (UINT y = 0; y < kTexture; ++y) {
        for (UINT x = 0; x < kTexture; ++x) {
            uint8_t* p = &bgra[(y * kTexture + x) * 4];
            const bool light = ((x / 4) + (y / 4)) % 2 == 0;
            p[0] = uint8_t(light ? 200 : 60 + x * 4);
            p[1] = uint8_t(light ? 220 - y * 5 : 90);
            p[2] = uint8_t(light ? 240 : 40 + y * 8);
            p[3] = 255;
        }
    }
    return bgra;
}

std::vector<uint32_t> Tokens(const char* text)
{
    std::vector<uint32_t> tokens;
    sh::ShaderError error;
    EXPECT_TRUE(sh::AssembleShader(text, std::strlen(text), tokens, &error)) << sh::FormatShaderError(error);
    return tokens;
}

const std::vector<D3DVERTEXELEMENT9> kElements = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

class GLReferenceTest : public gltest::GLDeviceTest {
protected:
    void SetUp() override
    {
        gltest::UseSoftwareRendering();
        made = Create(gltest::Parameters(kWidth, kHeight));
    }

    CapturedImage DrawScene(bool swapped)
    {
        if (!scene) {
            const std::vector<uint32_t> vsTokens = Tokens(kVs), psTokens = Tokens(kPs);
            const std::vector<DWORD> vsWords(vsTokens.begin(), vsTokens.end()), psWords(psTokens.begin(), psTokens.end());
            EXPECT_EQ(device->CreateVertexShader(vsWords.data(), &vs), D3D_OK);
            EXPECT_EQ(device->CreatePixelShader(psWords.data(), &ps), D3D_OK);
            Keep(vs);
            Keep(ps);
            EXPECT_EQ(device->CreateVertexDeclaration(kElements.data(), &decl), D3D_OK);
            Keep(decl);
            const std::vector<SceneVertex> vertices = Quads();
            EXPECT_EQ(device->CreateVertexBuffer(UINT(vertices.size() * sizeof(SceneVertex)), 0, 0, D3DPOOL_MANAGED,
                                                 &vb, nullptr),
                      D3D_OK);
            Keep(vb);
            void* memory = nullptr;
            vb->Lock(0, 0, &memory, 0);
            std::memcpy(memory, vertices.data(), vertices.size() * sizeof(SceneVertex));
            vb->Unlock();
            EXPECT_EQ(device->CreateTexture(kTexture, kTexture, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                            nullptr),
                      D3D_OK);
            Keep(texture);
            D3DLOCKED_RECT locked{};
            texture->LockRect(0, &locked, nullptr, 0);
            const std::vector<uint8_t> bytes = TextureBytes();
            for (UINT y = 0; y < kTexture; ++y) {
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * size_t(locked.Pitch), &bytes[y * kTexture * 4],
                            kTexture * 4);
            }
            texture->UnlockRect(0);
            scene = true;
        }
        {
            const std::vector<uint32_t> indices = Indices(swapped);
            IDirect3DIndexBuffer9* ib = nullptr;
            EXPECT_EQ(device->CreateIndexBuffer(UINT(indices.size() * 4), 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib,
                                                nullptr),
                      D3D_OK);
            void* memory = nullptr;
            ib->Lock(0, 0, &memory, 0);
            std::memcpy(memory, indices.data(), indices.size() * 4);
            ib->Unlock();
            device->SetIndices(ib);
            const std::vector<float> constants = Projection();
            device->SetVertexShaderConstantF(0, constants.data(), 5);
            device->SetVertexDeclaration(decl);
            device->SetStreamSource(0, vb, 0, sizeof(SceneVertex));
            device->SetVertexShader(vs);
            device->SetPixelShader(ps);
            device->SetTexture(0, texture);
            device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
            device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
            EXPECT_EQ(device->BeginScene(), D3D_OK);
            EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 0, UINT(indices.size() / 3)), D3D_OK);
            EXPECT_EQ(device->EndScene(), D3D_OK);
            device->SetIndices(nullptr);
            ib->Release();
        }
        return Capture();
    }

    static platform::d3d9::test::ReferenceRenderer Reference(bool swapped)
    {
        platform::d3d9::test::ReferenceRenderer reference(kWidth, kHeight);
        EXPECT_TRUE(reference.SetShaders(Tokens(kVs), Tokens(kPs)));
        const std::vector<float> constants = Projection();
        reference.SetVertexConstants(0, constants.data(), 5);
        const std::vector<uint8_t> bytes = TextureBytes();
        static std::unique_ptr<platform::d3d9::test::CodecTexture> texture;
        texture = std::make_unique<platform::d3d9::test::CodecTexture>(D3DFMT_A8R8G8B8, kTexture, kTexture,
                                                                       bytes.data(), kTexture * 4);
        EXPECT_TRUE(texture->Ok());
        sh::SamplerSettings settings;
        settings.minFilter = settings.magFilter = sh::TextureFilter::Linear;
        reference.SetTexture(0, texture.get(), settings);
        reference.SetCull(D3DCULL_NONE);
        reference.SetSampleOffset((1.0f - platform::d3d9::kGLHalfPixelShare) / 2.0f);
        reference.SetDepth(true, true, D3DCMP_LESSEQUAL);
        reference.Clear(0xFF203040, 1.0f);
        const std::vector<SceneVertex> vertices = Quads();
        std::vector<D3DVERTEXELEMENT9> elements(kElements.begin(), kElements.end() - 1);
        reference.DrawTriangles(elements, reinterpret_cast<const uint8_t*>(vertices.data()), sizeof(SceneVertex),
                                Indices(swapped));
        EXPECT_EQ(reference.Skipped(), 0u);
        return reference;
    }

    // The frame thresholds, with the reference's edge pixels left out.
    static void ExpectLikeReference(const CapturedImage& actual, const platform::d3d9::test::ReferenceRenderer& r,
                                    const std::string& name)
    {
        ASSERT_EQ(actual.width, kWidth);
        CapturedImage expected = actual;
        CapturedImage masked = actual;
        expected.bytes = r.Pixels();
        size_t edges = 0, background = 0;
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
            if (r.Edges()[i]) {
                std::memcpy(&masked.bytes[i * 4], &expected.bytes[i * 4], 4);
                ++edges;
            }
            uint32_t p;
            std::memcpy(&p, &expected.bytes[i * 4], 4);
            background += p == 0xFF203040 ? 1 : 0;
        }
        // The scene covers most of the frame and its edges only a little of it.
        EXPECT_LT(background, size_t(kWidth) * kHeight * 3 / 4);
        EXPECT_LT(edges, size_t(kWidth) * kHeight / 5) << edges << " edge pixels, " << background << " background";
        const auto comparison = platform::d3d9::test::CompareImages(masked, expected, 2, 0.005,
                                                                     ::testing::TempDir(), name);
        EXPECT_TRUE(comparison.passed) << comparison.message << " largest " << comparison.largestDifference
                                       << " share " << comparison.shareBeyondOne;
    }

    bool scene = false;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DTexture9* texture = nullptr;
};

TEST_F(GLReferenceTest, ASceneMatchesTheReferenceRenderer)
{
    GL_REQUIRE_CONTEXT(made);
    ExpectLikeReference(DrawScene(false), Reference(false), "scene");
}

TEST_F(GLReferenceTest, TheSameFrameTwiceIsByteIdenticalAndTheDrawOrderChangesNothing)
{
    GL_REQUIRE_CONTEXT(made);
    const CapturedImage first = DrawScene(false);
    const CapturedImage second = DrawScene(false);
    EXPECT_EQ(first.bytes, second.bytes);
    const CapturedImage swapped = DrawScene(true);
    ExpectLikeReference(swapped, Reference(false), "swapped");
}

}  // namespace
