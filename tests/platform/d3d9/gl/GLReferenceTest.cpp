// A small perspective scene (a textured ground and two intersecting quads)
// drawn through OpenGL with translated programs and by the reference
// renderer: the same picture within the frame thresholds, edges left out;
// the same frame twice byte for byte; the draw order changes nothing; two
// translucent quads over it with each blend preset of the render-state
// cache and with the alpha test.
#include <cmath>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GLTestDevice.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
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

// Two quads in front of the scene, one colour each: the left one's alpha
// below the alpha test's reference, the right one's above it.
std::vector<SceneVertex> TranslucentQuads()
{
    return {
        {-2.0f, 0.6f, 3, 0x50FF8020, 0, 0},  {0.2f, 0.6f, 3, 0x50FF8020, 1, 0},
        {0.2f, -0.6f, 3, 0x50FF8020, 1, 1},  {-2.0f, -0.6f, 3, 0x50FF8020, 0, 1},
        {-0.4f, 0.4f, 2.8f, 0xA020C0FF, 0, 0}, {1.8f, 0.4f, 2.8f, 0xA020C0FF, 1, 0},
        {1.8f, -0.8f, 2.8f, 0xA020C0FF, 1, 1}, {-0.4f, -0.8f, 2.8f, 0xA020C0FF, 0, 1},
    };
}

// The render-state cache's blend presets 0 to 5.
struct BlendPreset {
    bool enable;
    D3DBLENDOP op;
    D3DBLEND source, dest;
};
constexpr BlendPreset kBlendPresets[6] = {
    {false, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO},
    {true, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE},
    {true, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR},
    {true, D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
    {true, D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
    {true, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
};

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

    // `more` draws after the scene, before the scene ends.
    CapturedImage DrawScene(bool swapped, const std::function<void()>& more = nullptr)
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
            if (more) {
                more();
            }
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
        EXPECT_LE(double(edges), double(kWidth) * kHeight * gltest::kMaxEdgeShare)
            << edges << " edge pixels, " << background << " background";
        const auto comparison = platform::d3d9::test::CompareImages(
            masked, expected, gltest::kMaxDifference, gltest::kMaxShareBeyondOne, ::testing::TempDir(), name);
        EXPECT_TRUE(comparison.passed) << comparison.message;
    }

    // The translucent quads over the scene with a preset, and the alpha
    // test when asked; the states are set back afterwards.
    void DrawTranslucent(const BlendPreset& preset, bool alphaTest)
    {
        const std::vector<SceneVertex> vertices = TranslucentQuads();
        IDirect3DVertexBuffer9* quads = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(UINT(vertices.size() * sizeof(SceneVertex)), 0, 0, D3DPOOL_MANAGED,
                                             &quads, nullptr),
                  D3D_OK);
        void* memory = nullptr;
        quads->Lock(0, 0, &memory, 0);
        std::memcpy(memory, vertices.data(), vertices.size() * sizeof(SceneVertex));
        quads->Unlock();
        const std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(UINT(indices.size() * 4), 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib,
                                            nullptr),
                  D3D_OK);
        ib->Lock(0, 0, &memory, 0);
        std::memcpy(memory, indices.data(), indices.size() * 4);
        ib->Unlock();
        device->SetStreamSource(0, quads, 0, sizeof(SceneVertex));
        device->SetIndices(ib);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, preset.enable);
        device->SetRenderState(D3DRS_BLENDOP, preset.op);
        device->SetRenderState(D3DRS_SRCBLEND, preset.source);
        device->SetRenderState(D3DRS_DESTBLEND, preset.dest);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        device->SetRenderState(D3DRS_ALPHAREF, 0x60);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 4), D3D_OK);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device->SetStreamSource(0, vb, 0, sizeof(SceneVertex));
        device->SetIndices(nullptr);
        ib->Release();
        quads->Release();
    }

    static void ReferenceTranslucent(platform::d3d9::test::ReferenceRenderer& reference, const BlendPreset& preset,
                                     bool alphaTest)
    {
        reference.SetBlend(preset.enable, preset.op, preset.source, preset.dest);
        reference.SetAlphaTest(alphaTest, D3DCMP_GREATER, 0x60);
        const std::vector<SceneVertex> vertices = TranslucentQuads();
        std::vector<D3DVERTEXELEMENT9> elements(kElements.begin(), kElements.end() - 1);
        reference.DrawTriangles(elements, reinterpret_cast<const uint8_t*>(vertices.data()), sizeof(SceneVertex),
                                {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
        reference.SetBlend(false, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO);
        reference.SetAlphaTest(false, D3DCMP_ALWAYS, 0);
    }

    bool scene = false;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DTexture9* texture = nullptr;
};

PICTURE_CHECK_F(GLReferenceTest, ASceneMatchesTheReferenceRenderer)
{
    GL_REQUIRE_CONTEXT(made);
    ExpectLikeReference(DrawScene(false), Reference(false), "scene");
}

PICTURE_CHECK_F(GLReferenceTest, TheSameFrameTwiceIsByteIdenticalAndTheDrawOrderChangesNothing)
{
    GL_REQUIRE_CONTEXT(made);
    const CapturedImage first = DrawScene(false);
    const CapturedImage second = DrawScene(false);
    EXPECT_EQ(first.bytes, second.bytes);
    const CapturedImage swapped = DrawScene(true);
    ExpectLikeReference(swapped, Reference(false), "swapped");
}

PICTURE_CHECK_F(GLReferenceTest, TranslucentQuadsBlendLikeTheReferenceWithEveryPresetAndTheAlphaTest)
{
    GL_REQUIRE_CONTEXT(made);
    struct Case {
        int preset;
        bool alphaTest;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, false}, Case{4, false},
                         Case{5, false}, Case{5, true}, Case{0, true}}) {
        const BlendPreset& preset = kBlendPresets[c.preset];
        const CapturedImage image = DrawScene(false, [&] { DrawTranslucent(preset, c.alphaTest); });
        platform::d3d9::test::ReferenceRenderer reference = Reference(false);
        ReferenceTranslucent(reference, preset, c.alphaTest);
        ExpectLikeReference(image, reference,
                            "blend" + std::to_string(c.preset) + (c.alphaTest ? "_alpha_test" : ""));
    }
    // The blend shows: preset 5 differs from the opaque quads.
    const CapturedImage opaque = DrawScene(false, [&] { DrawTranslucent(kBlendPresets[0], false); });
    const CapturedImage blended = DrawScene(false, [&] { DrawTranslucent(kBlendPresets[5], false); });
    EXPECT_NE(opaque.bytes, blended.bytes);
}

}  // namespace

namespace {

// A line list with positions as normalised shorts, on the processor alone.
TEST(GLReferenceLines, ALineCoversThePixelCentresFromItsStartUpToItsEnd)
{
    const char* vs = "vs_3_0\ndcl_position v0\ndcl_color v1\ndcl_position o0\ndcl_color o1\n"
                     "def c0, 0, 0, 0, 1\nmov r0, c0\nmov r0.xy, v0\nmov o0, r0\nmov o1, v1\n";
    const char* ps = "ps_3_0\ndcl_color v0\nmov oC0, v0\n";
    platform::d3d9::test::ReferenceRenderer reference(16, 8);
    reference.Clear(0xFF000000u, 1.0f);
    reference.SetCull(D3DCULL_NONE);
    reference.SetDepth(false, false, D3DCMP_ALWAYS);
    ASSERT_TRUE(reference.SetShaders(Tokens(vs), Tokens(ps)));
    const std::vector<D3DVERTEXELEMENT9> declaration = {
        {0, 0, D3DDECLTYPE_SHORT2N, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    };
    // From x 3.5 to 11.5 (between pixel centres) on row 4; a vertex before
    // them that the draw starts past.
    const int16_t xs[3] = {32767, -18432, 14336};
    std::vector<uint8_t> vertices;
    for (const int16_t x : xs) {
        const uint8_t v[8] = {uint8_t(x), uint8_t(uint16_t(x) >> 8), 0, 0, 0x40, 0x80, 0xC0, 0xFF};
        vertices.insert(vertices.end(), v, v + 8);
    }
    reference.DrawLines(declaration, vertices.data(), 8, 1, 1);
    auto pixel = [&](UINT x, UINT y) {
        uint32_t p;
        std::memcpy(&p, &reference.Pixels()[(size_t(y) * 16 + x) * 4], 4);
        return p;
    };
    for (UINT x = 0; x < 16; ++x) {
        EXPECT_EQ(pixel(x, 3), 0xFF000000u) << x;
        EXPECT_EQ(pixel(x, 5), 0xFF000000u) << x;
        const bool drawn = x >= 4 && x < 12;
        EXPECT_EQ(pixel(x, 4), drawn ? 0xFFC08040u : 0xFF000000u) << x;
        // About the ends either way; inside, decided.
        const bool undecided = (x >= 2 && x <= 4) || (x >= 11 && x <= 13);
        EXPECT_EQ(reference.Edges()[4 * 16 + x] != 0, undecided) << x;
    }
}

// The fixture's reference frame, which needs no device.
struct ReferenceFrame : GLReferenceTest {
    using GLReferenceTest::Reference;
};

// The scene's vertices split over three streams (positions, colours, texture
// coordinates) in another order than the declaration's: the same picture.
TEST(GLReferenceStreams, VerticesSplitOverSeveralStreamsDrawTheSamePicture)
{
    const platform::d3d9::test::ReferenceRenderer whole = ReferenceFrame::Reference(false);
    platform::d3d9::test::ReferenceRenderer split = ReferenceFrame::Reference(false);
    split.Clear(0xFF203040, 1.0f);
    const std::vector<SceneVertex> vertices = Quads();
    std::vector<float> positions, uvs;
    std::vector<D3DCOLOR> colours;
    for (const SceneVertex& v : vertices) {
        positions.insert(positions.end(), {v.x, v.y, v.z});
        uvs.insert(uvs.end(), {v.u, v.v, 9.0f});  // a padding float the declaration skips
        colours.push_back(v.colour);
    }
    const std::vector<D3DVERTEXELEMENT9> elements = {
        {2, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    };
    using Stream = platform::d3d9::test::ReferenceRenderer::Stream;
    const std::vector<Stream> streams = {
        {reinterpret_cast<const uint8_t*>(colours.data()), 4},
        {reinterpret_cast<const uint8_t*>(uvs.data()), 12},
        {reinterpret_cast<const uint8_t*>(positions.data()), 12},
    };
    split.DrawTriangles(elements, streams, Indices(false));
    EXPECT_EQ(0u, split.Skipped());
    EXPECT_TRUE(whole.Pixels() == split.Pixels());
    // A stream not given leaves its input at (0, 0, 0, 1): no colour.
    platform::d3d9::test::ReferenceRenderer missing = ReferenceFrame::Reference(false);
    missing.Clear(0xFF203040, 1.0f);
    missing.DrawTriangles(elements, std::vector<Stream>{Stream{}, streams[1], streams[2]}, Indices(false));
    EXPECT_FALSE(whole.Pixels() == missing.Pixels());
}

// A 16 x 8 target cleared to black and to `stencil`, culling nothing; its
// shaders take positions as clip space and colour with c0.
void MakeQuadTarget(platform::d3d9::test::ReferenceRenderer& reference, uint8_t stencil)
{
    const char* vs = "vs_3_0\ndcl_position v0\ndcl_position o0\ndef c1, 0, 0, 0, 1\n"
                     "mov r0, c1\nmov r0.xyz, v0\nmov o0, r0\n";
    const char* ps = "ps_3_0\nmov oC0, c0\n";
    reference.Clear(0xFF000000u, 1.0f);
    reference.ClearStencil(stencil);
    reference.SetCull(D3DCULL_NONE);
    ASSERT_TRUE(reference.SetShaders(Tokens(vs), Tokens(ps)));
}

// A quad over the target's height from x0 to x1 in clip space at depth z;
// clockwise on screen, or counterclockwise with the order reversed.
void ClipQuad(platform::d3d9::test::ReferenceRenderer& reference, float x0, float x1, float z,
                 bool clockwise = true)
{
    static const std::vector<D3DVERTEXELEMENT9> declaration = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    };
    const float v[12] = {x0, 1, z, x1, 1, z, x1, -1, z, x0, -1, z};
    reference.DrawTriangles(declaration, reinterpret_cast<const uint8_t*>(v), 12,
                            clockwise ? std::vector<uint32_t>{0, 1, 2, 0, 2, 3}
                                      : std::vector<uint32_t>{0, 2, 1, 0, 3, 2});
}

// Quads in clip space over a 16 x 8 target: a far one on the left half
// writes depth 0.5; two quads at depth 0.25 and 0.75 over the middle count
// into the stencil. Passes increment (wrapping), depth failures decrement,
// and a later test against the counts draws only where they match.
TEST(GLReferenceStencil, TheStencilTestAndOperationsFollowDirect3D)
{
    platform::d3d9::test::ReferenceRenderer reference(16, 8);
    ASSERT_NO_FATAL_FAILURE(MakeQuadTarget(reference, 255));
    auto quad = [&](float x0, float x1, float z) { ClipQuad(reference, x0, x1, z); };
    const float red[4] = {1, 0, 0, 1};
    reference.SetPixelConstants(0, red, 1);
    reference.SetDepth(true, true, D3DCMP_LESS);
    quad(-1, 0, 0.5f);  // columns 0 to 7
    EXPECT_EQ(reference.Stencil()[0], 255) << "no stencil: nothing counted";
    reference.SetDepth(true, false, D3DCMP_LESS);
    reference.SetColorWrite(0);
    reference.SetStencil(true, D3DCMP_ALWAYS, 0, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR);
    quad(-0.5f, 0.5f, 0.25f);  // columns 4 to 11, in front of everything
    quad(-0.5f, 0.5f, 0.75f);  // behind the left quad, in front of the clear
    // Column 2 untouched; column 4 one pass and one depth failure (back to
    // 255); column 10 two passes, wrapping to 1.
    EXPECT_EQ(reference.Stencil()[2], 255);
    EXPECT_EQ(reference.Stencil()[4], 255);
    EXPECT_EQ(reference.Stencil()[10], 1);
    // A failed stencil test runs its own operation and draws nothing.
    reference.SetColorWrite(0xF);
    reference.SetDepth(false, false, D3DCMP_ALWAYS);
    const float green[4] = {0, 1, 0, 1};
    reference.SetPixelConstants(0, green, 1);
    reference.SetStencil(true, D3DCMP_GREATER, 128, D3DSTENCILOP_REPLACE, D3DSTENCILOP_ZERO, D3DSTENCILOP_KEEP);
    quad(-1, 1, 0.1f);
    for (UINT x = 0; x < 16; ++x) {
        uint32_t p;
        std::memcpy(&p, &reference.Pixels()[(3 * 16 + x) * 4], 4);
        const uint8_t before = x >= 4 && x < 8 ? 255 : (x >= 8 && x < 12 ? 1 : 255);
        const bool drawn = 128 > before;
        EXPECT_EQ(p, drawn ? 0xFF00FF00u : (x < 8 ? 0xFFFF0000u : 0xFF000000u)) << x;
        EXPECT_EQ(reference.Stencil()[3 * 16 + x], drawn ? 128 : 0) << x;
    }
}

TEST(GLReferenceStencil, TwoSidedStencilGivesCounterclockwiseTrianglesTheirOwnOperations)
{
    platform::d3d9::test::ReferenceRenderer reference(16, 8);
    ASSERT_NO_FATAL_FAILURE(MakeQuadTarget(reference, 10));
    reference.SetDepth(false, false, D3DCMP_ALWAYS);
    auto quad = [&](float x0, float x1, bool clockwise) { ClipQuad(reference, x0, x1, 0.5f, clockwise); };
    reference.SetColorWrite(0);
    reference.SetStencil(true, D3DCMP_ALWAYS, 0, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
    reference.SetCcwStencil(true, D3DCMP_ALWAYS, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
    quad(-1, 0, true);    // columns 0 to 7 up
    quad(-0.5f, 1, false);  // columns 4 to 15 down
    // A failed counterclockwise comparison keeps the clockwise pass.
    reference.SetCcwStencil(true, D3DCMP_NEVER, D3DSTENCILOP_DECR, D3DSTENCILOP_ZERO, D3DSTENCILOP_KEEP);
    quad(0.5f, 1, false);  // columns 12 to 15 zeroed
    // Off again: both windings take the clockwise operations.
    reference.SetCcwStencil(false, D3DCMP_NEVER, D3DSTENCILOP_DECR, D3DSTENCILOP_ZERO, D3DSTENCILOP_KEEP);
    quad(-1, -0.5f, false);  // columns 0 to 3 up once more
    for (UINT x = 0; x < 16; ++x) {
        const uint8_t expected = x < 4 ? 12 : (x < 8 ? 10 : (x < 12 ? 9 : 0));
        EXPECT_EQ(reference.Stencil()[3 * 16 + x], expected) << x;
    }
}

// A frame loaded from the device's bytes is the one blending adds to and
// the depth test compares against: a quad in front of it adds (4, 8, 12)
// to each pixel's red, green and blue, one behind it draws nothing.
TEST(GLReferenceLoad, BlendingAndTheDepthTestStartFromTheLoadedFrame)
{
    platform::d3d9::test::ReferenceRenderer reference(16, 8);
    ASSERT_NO_FATAL_FAILURE(MakeQuadTarget(reference, 0));
    std::vector<uint8_t> frame(16 * 8 * 4);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = uint8_t((i * 37 + 11) % 200);  // uneven in every channel, room above
    }
    reference.Load(frame, 0.5f);
    EXPECT_TRUE(reference.Pixels() == frame);
    const float add[4] = {4.0f / 255, 8.0f / 255, 12.0f / 255, 0};
    reference.SetPixelConstants(0, add, 1);
    reference.SetBlend(true, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE);
    reference.SetDepth(true, false, D3DCMP_LESS);
    ClipQuad(reference, -1, 0, 0.25f);  // columns 0 to 7
    ClipQuad(reference, 0, 1, 0.75f);   // columns 8 to 15, behind
    for (size_t i = 0; i < 16 * 8; ++i) {
        const bool drawn = i % 16 < 8;
        const uint8_t* p = &reference.Pixels()[i * 4];
        const uint8_t* was = &frame[i * 4];
        EXPECT_EQ(p[0], was[0] + (drawn ? 12 : 0)) << i;  // blue
        EXPECT_EQ(p[1], was[1] + (drawn ? 8 : 0)) << i;
        EXPECT_EQ(p[2], was[2] + (drawn ? 4 : 0)) << i;  // red
        EXPECT_EQ(p[3], was[3]) << i;
    }
}

// A red quad over the whole 16 x 8 target at depth 0.5, then a green one
// at depth z with the given bias, the depth test LESSEQUAL; below the
// quads' top outline, which runs through row 0's centres, every pixel is
// green or red as drawn says and undecided as undecided says.
void ExpectGreenOverRed(const char* what, D3DFORMAT format, float bias, float z, bool drawn, bool undecided)
{
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    platform::d3d9::test::ReferenceRenderer reference(16, 8);
    ASSERT_NO_FATAL_FAILURE(MakeQuadTarget(reference, 0));
    reference.SetDepthFormat(format);
    reference.SetDepth(true, true, D3DCMP_LESSEQUAL);
    reference.SetPixelConstants(0, red, 1);
    ClipQuad(reference, -2, 2, 0.5f);
    reference.SetPixelConstants(0, green, 1);
    reference.SetDepthBias(bias, 0.0f);
    ClipQuad(reference, -2, 2, z);
    for (size_t i = 16; i < 16 * 8; ++i) {
        uint32_t p;
        std::memcpy(&p, &reference.Pixels()[i * 4], 4);
        EXPECT_EQ(p, drawn ? 0xFF00FF00u : 0xFFFF0000u) << what << " " << i;
        EXPECT_EQ(reference.Edges()[i] != 0, undecided) << what << " " << i;
    }
}

// A red quad over the whole 16 x 8 target at depth 0.5, then a green one
// over it at another depth with the depth test LESSEQUAL: whether the
// green one is drawn and whether the pixels stay undecided, by the depth
// buffer's format and the green one's bias. Knowing the format, depths
// that differ by more than a few of its steps are decided; without it, or
// with a bias the back end applies its own way, only beyond the wide band.
TEST(GLReferenceDepth, DepthsMeetWithinTheFormatsStepsUnlessBiasedOrTheFormatIsUnknown)
{
    struct SCase {
        const char* what;
        D3DFORMAT format;
        float bias;
        float z;  // the green quad's
        bool drawn, undecided;
    };
    const SCase cases[] = {
        {"24 bits, 5e-5 in front", D3DFMT_D24S8, 0.0f, 0.5f - 5e-5f, true, false},
        {"24 bits, 5e-5 behind", D3DFMT_D24S8, 0.0f, 0.5f + 5e-5f, false, false},
        {"24 bits, 1e-6 in front", D3DFMT_D24S8, 0.0f, 0.5f - 1e-6f, true, true},
        {"32 bits, 5e-5 in front", D3DFMT_D32, 0.0f, 0.5f - 5e-5f, true, false},
        {"16 bits, 5e-5 in front", D3DFMT_D16, 0.0f, 0.5f - 5e-5f, true, true},
        {"unknown, 5e-5 in front", D3DFMT_UNKNOWN, 0.0f, 0.5f - 5e-5f, true, true},
        {"24 bits, biased 2e-5, 5e-5 in front", D3DFMT_D24S8, 2e-5f, 0.5f - 5e-5f, true, true},
        {"24 bits, 1e-3 behind biased forward by 2e-3", D3DFMT_D24S8, -2e-3f, 0.5f + 1e-3f, true, false},
        {"24 bits, 1e-3 in front biased back by 2e-3", D3DFMT_D24S8, 2e-3f, 0.5f - 1e-3f, false, false},
    };
    for (const SCase& c : cases)
        ExpectGreenOverRed(c.what, c.format, c.bias, c.z, c.drawn, c.undecided);
}

// A red quad at depth 0.5 and a biased green one over it, the 24-bit
// format known: the green quad meets the red one only where a back end's
// own offset (up to four times Direct3D's bias) could carry it across;
// clear of that, it is decided by Direct3D's biased depth.
TEST(GLReferenceDepth, ABiasedDrawMeetsAnotherOnlyWhereABackEndsOwnOffsetCouldCarryItAcross)
{
    struct SCase {
        const char* what;
        float z, bias;  // the green quad's
        bool drawn, undecided;
    };
    const SCase cases[] = {
        {"on it, biased back by 1e-5", 0.5f, 1e-5f, false, false},
        {"on it, biased forward by 1e-5", 0.5f, -1e-5f, true, false},
        {"1e-4 in front, biased back by 1e-5", 0.5f - 1e-4f, 1e-5f, true, false},
        {"2e-5 in front, biased back by 1e-5", 0.5f - 2e-5f, 1e-5f, true, true},
        {"2e-5 behind, biased forward by 1e-5", 0.5f + 2e-5f, -1e-5f, false, true},
    };
    for (const SCase& c : cases)
        ExpectGreenOverRed(c.what, D3DFMT_D24S8, c.bias, c.z, c.drawn, c.undecided);
}

// A depth's run across the pixel widens the band it meets another in: a
// slanted quad (depth 0.4 to 0.6 across the 16 columns) 5e-5 in front of a
// flat one at 0.5 is undecided, as rasterisers snap its corners to their
// grid; the same gap between flat quads is decided.
TEST(GLReferenceDepth, ASlantedSurfaceMeetsAnotherWithinASixteenthOfItsRunAcrossAPixel)
{
    static const std::vector<D3DVERTEXELEMENT9> declaration = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    };
    platform::d3d9::test::ReferenceRenderer reference(16, 8);
    ASSERT_NO_FATAL_FAILURE(MakeQuadTarget(reference, 0));
    reference.SetDepthFormat(D3DFMT_D24S8);
    reference.SetDepth(true, true, D3DCMP_LESSEQUAL);
    ClipQuad(reference, -2, 2, 0.5f);
    // Through depth 0.5 - 5e-5 at column 8, rising 1/80 a column.
    const float z0 = 0.5f - 5e-5f - 0.1f * 2.0f, z1 = 0.5f - 5e-5f + 0.1f * 2.0f;
    const float v[12] = {-2, 1, z0, 2, 1, z1, 2, -1, z1, -2, -1, z0};
    reference.DrawTriangles(declaration, reinterpret_cast<const uint8_t*>(v), 12, {0, 1, 2, 0, 2, 3});
    EXPECT_TRUE(reference.Edges()[3 * 16 + 8]) << "the slanted quad's run is 1/80 a pixel";
    EXPECT_FALSE(reference.Edges()[3 * 16 + 2]) << "far from the crossing";
}

// Clip plane 0 in clip space cuts what lies on its negative side, the line
// it draws across the screen undecided like an outline; turned off, the
// whole quad is drawn.
TEST(GLReferenceClipPlane, ThePlaneCutsTheNegativeSideAndItsLineIsUndecided)
{
    struct SCase {
        const char* what;
        bool on;
        float plane[4];
        int firstDrawn, lastDrawn;  // columns
    };
    const SCase cases[] = {
        {"x >= 0 kept", true, {1, 0, 0, 0}, 9, 15},
        {"x <= 0 kept", true, {-1, 0, 0, 0}, 0, 7},
        {"x >= 0.5 kept (w scaled)", true, {2, 0, 0, -1}, 13, 15},
        {"off", false, {1, 0, 0, 0}, 0, 15},
    };
    const float red[4] = {1, 0, 0, 1};
    for (const SCase& c : cases) {
        platform::d3d9::test::ReferenceRenderer reference(16, 8);
        ASSERT_NO_FATAL_FAILURE(MakeQuadTarget(reference, 0));
        reference.SetDepth(false, false, D3DCMP_ALWAYS);
        reference.SetPixelConstants(0, red, 1);
        reference.SetClipPlane(c.on ? c.plane : nullptr);
        ClipQuad(reference, -2, 2, 0.5f);
        const int line = c.plane[0] > 0 ? c.firstDrawn - 1 : c.lastDrawn + 1;
        for (int x = 0; x < 16; ++x) {
            const size_t i = size_t(3 * 16 + x);
            uint32_t p;
            std::memcpy(&p, &reference.Pixels()[i * 4], 4);
            const bool undecided = c.on && x == line;
            EXPECT_EQ(reference.Edges()[i] != 0, undecided) << c.what << " " << x;
            if (!undecided) {
                EXPECT_EQ(p, x >= c.firstDrawn && x <= c.lastDrawn ? 0xFFFF0000u : 0xFF000000u) << c.what << " " << x;
            }
        }
    }
}

// A red triangle on a 16 x 8 target with its corners at pixel centres
// (1, 1), (6, 1) and (1, 6): only pixels within half a pixel of its outline
// stay undecided; past a corner, along the line an edge would run on, the
// pixels lie further from it and are decided.
TEST(GLReferenceOutline, OnlyPixelsNearTheOutlineItselfStayUndecidedNotThoseAlongItsLinesPastACorner)
{
    struct SCase {
        const char* what;
        int x, y;
        bool undecided, red;
    };
    const SCase cases[] = {
        {"on the corner", 6, 1, true, false},
        {"a pixel past the corner along the top edge's line", 7, 1, false, false},
        {"past the corner along the slanted edge's line", 7, 0, false, false},
        {"above the top edge", 3, 0, false, false},
        {"a pixel left of the left edge", 0, 3, false, false},
        {"inside", 2, 3, false, true},
    };
    platform::d3d9::test::ReferenceRenderer reference(16, 8);
    ASSERT_NO_FATAL_FAILURE(MakeQuadTarget(reference, 0));
    reference.SetDepth(false, false, D3DCMP_ALWAYS);
    const float red[4] = {1, 0, 0, 1};
    reference.SetPixelConstants(0, red, 1);
    static const std::vector<D3DVERTEXELEMENT9> declaration = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    };
    // Screen x = (clip x + 1) 8, y = (1 - clip y) 4.
    const float v[9] = {-0.875f, 0.75f, 0.5f, -0.25f, 0.75f, 0.5f, -0.875f, -0.5f, 0.5f};
    reference.DrawTriangles(declaration, reinterpret_cast<const uint8_t*>(v), 12, {0, 1, 2});
    for (const SCase& c : cases) {
        const size_t i = size_t(c.y) * 16 + size_t(c.x);
        uint32_t p;
        std::memcpy(&p, &reference.Pixels()[i * 4], 4);
        EXPECT_EQ(reference.Edges()[i] != 0, c.undecided) << c.what;
        if (!c.undecided) {
            EXPECT_EQ(p, c.red ? 0xFFFF0000u : 0xFF000000u) << c.what;
        }
    }
}

// Triangles on the ground below the eye (y = -0.75 in view space), coloured
// red, green and blue at their corners, seen through a projection whose
// depth range runs from 1 to 10 in front of the eye: each pixel whose ray
// meets the ground within that range and inside the triangle takes the
// colour of the point it meets (the corners' colours weighed by where the
// point lies, which clip space carries on linearly); every other pixel
// keeps the clear colour. A triangle reaching behind the eye or beyond the
// far plane is drawn where it lies within the range, not left out.
TEST(GLReferenceDepthRange, ATriangleIsCutWhereItLeavesTheDepthRangeAndDrawnWithin)
{
    constexpr UINT kSize = 64;
    constexpr float kGround = -0.75f, kNear = 1.0f, kFar = 10.0f;
    constexpr uint32_t kClear = 0xFF808080u;
    struct SCase {
        const char* what;
        float corners[3][2];  // x, z in view space
        bool drawn;
    };
    const SCase cases[] = {
        {"wholly in front", {{-2, 1.5f}, {2, 1.5f}, {0, 6}}, true},
        {"one corner behind the eye", {{-2, 3}, {2, 3}, {0, -2}}, true},
        {"two corners behind the eye", {{0, 5}, {-3, -1}, {3, -1}}, true},
        {"all corners behind the eye", {{-1, 0.5f}, {1, 0.5f}, {0, -3}}, false},
        {"one corner on the near plane", {{0, kNear}, {-2, 4}, {2, 4}}, true},
        {"one on the near plane, one behind", {{-1, kNear}, {3, 4}, {2, -1}}, true},
        {"one corner beyond the far plane", {{-2, 3}, {2, 3}, {0, 20}}, true},
    };
    const char* vs = "vs_3_0\ndcl_position v0\ndcl_color v1\ndcl_position o0\ndcl_color o1\n"
                     "m4x4 o0, v0, c0\nmov o1, v1\n";
    const char* ps = "ps_3_0\ndcl_color v0\nmov oC0, v0\n";
    // Clip z runs from 0 at the near plane to w at the far one.
    const float a = kFar / (kFar - kNear);
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, a, -a * kNear, 0, 0, 1, 0};
    const std::vector<D3DVERTEXELEMENT9> declaration = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    };
    struct Corner {
        float x, y, z;
        D3DCOLOR colour;
    };
    const D3DCOLOR colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (const SCase& c : cases) {
        platform::d3d9::test::ReferenceRenderer reference(kSize, kSize);
        reference.Clear(kClear, 1.0f);
        reference.SetCull(D3DCULL_NONE);
        reference.SetDepth(false, false, D3DCMP_ALWAYS);
        ASSERT_TRUE(reference.SetShaders(Tokens(vs), Tokens(ps)));
        reference.SetVertexConstants(0, projection, 4);
        Corner corners[3];
        for (int k = 0; k < 3; ++k) {
            corners[k] = {c.corners[k][0], kGround, c.corners[k][1], colours[k]};
        }
        reference.DrawTriangles(declaration, reinterpret_cast<const uint8_t*>(corners), sizeof(Corner), {0, 1, 2});
        EXPECT_EQ(reference.Skipped(), 0u) << c.what;

        // Where the ray through the screen point (x, y) meets the ground, and
        // the corners' weights there; false outside the range or triangle.
        const auto meets = [&](double x, double y, double weights[3]) {
            const double ndcX = 2.0 * x / kSize - 1.0, ndcY = 1.0 - 2.0 * y / kSize;
            if (ndcY >= 0.0) {
                return false;
            }
            const double z = kGround / ndcY, gx = ndcX * z;
            const auto& p = c.corners;
            const double area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
            for (int k = 0; k < 3; ++k) {
                const auto& b = p[(k + 1) % 3];
                const auto& e = p[(k + 2) % 3];
                weights[k] = ((b[0] - gx) * (e[1] - z) - (e[0] - gx) * (b[1] - z)) / area;
            }
            return z >= kNear && z <= kFar && weights[0] >= 0.0 && weights[1] >= 0.0 && weights[2] >= 0.0;
        };
        int drawn = 0;
        for (UINT y = 0; y < kSize; ++y) {
            for (UINT x = 0; x < kSize; ++x) {
                double weights[3], around[3];
                const bool inside = meets(x, y, weights);
                // Within a little more than half a pixel of the outline or
                // the cut, either way.
                bool clear = true;
                for (const double dx : {-0.6, 0.0, 0.6}) {
                    for (const double dy : {-0.6, 0.0, 0.6}) {
                        clear = clear && meets(x + dx, y + dy, around) == inside;
                    }
                }
                if (!clear) {
                    continue;
                }
                const size_t i = size_t(y) * kSize + x;
                const uint8_t* p = &reference.Pixels()[i * 4];
                uint32_t value;
                std::memcpy(&value, p, 4);
                if (!inside) {
                    EXPECT_EQ(value, kClear) << c.what << " " << x << "," << y;
                    continue;
                }
                // Inside, clear of the outline and the cut: decided, also
                // along the edges the cut polygon's pieces share.
                EXPECT_FALSE(reference.Edges()[i]) << c.what << " " << x << "," << y;
                ++drawn;
                for (int k = 0; k < 3; ++k) {
                    // Red, green and blue are bytes 2, 1 and 0.
                    EXPECT_NEAR(p[2 - k], 255.0 * weights[k], 1.0) << c.what << " " << x << "," << y << " " << k;
                }
            }
        }
        if (c.drawn) {
            EXPECT_GT(drawn, 40) << c.what;
        } else {
            EXPECT_EQ(drawn, 0) << c.what;
        }
    }
}

}  // namespace
