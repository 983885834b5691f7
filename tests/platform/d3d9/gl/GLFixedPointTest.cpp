// The reference renderer's fixed-point filtering and blending against the
// device: the same bytes, where float arithmetic is a step off.
#include "tests/platform/d3d9/gl/GLTestDevice.h"

#include <cmath>

#include "platform/d3d9/backends/gl/testing/GLReference.h"

namespace gltest {
namespace {

namespace sh = platform::d3d9::shader;

using GLFixedPointTest = GLDeviceTest;

// Turns shader assembly into the token list that SetShaders takes. A failed assembly is recorded
// as a non-fatal failure, so the caller still gets whatever tokens there are and must check that
// the shaders were accepted.
std::vector<uint32_t> Tokens(const char* text)
{
    std::vector<uint32_t> tokens;
    sh::ShaderError error{};
    EXPECT_TRUE(sh::AssembleShader(text, std::strlen(text), tokens, &error));
    return tokens;
}

// A 2 x 2 texture, each row black to white in red, 10 to 97 in green and
// 200 to 13 in blue, sampled along u with linear filtering and clamping.
TEST_F(GLFixedPointTest, LinearFilteringOfEightBitTexelsGivesTheDevicesBytes)
{
    GL_REQUIRE_CONTEXT(made);
    // Both rows are the same, so the vertical weight cannot change a result and only the blend
    // along u is measured.
    const uint32_t texels[4] = {0xFF000AC8u, 0xFFFF610Du, 0xFF000AC8u, 0xFFFF610Du};
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    Keep(texture);
    FillTwoByTwo(texture, texels);
    // The reference decodes the same texel array the device texture was filled from; the last
    // argument is the row pitch, two texels of 4 bytes.
    const platform::d3d9::test::CodecTexture decoded(D3DFMT_A8R8G8B8, 2, 2,
                                                     reinterpret_cast<const uint8_t*>(texels), 8);
    ASSERT_TRUE(decoded.Ok());
    // These settings have to mirror the sampler states given to the device below, or the two sides
    // would filter differently for reasons other than rounding.
    sh::SamplerSettings settings;
    settings.addressU = settings.addressV = sh::TextureAddress::Clamp;
    settings.magFilter = settings.minFilter = sh::TextureFilter::Linear;

    // The result is read back as floats: an eight-bit target would round it on writing and hide
    // whether the filtering had already done so.
    FloatTarget();
    UseProgram(Program(kTexturePixels, 1), true);
    device->SetTexture(0, texture);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    int floatMisses = 0;
    // Positions a 1024th of the texture apart, ties of the 256ths among them.
    for (int step = 256; step <= 768; ++step) {
        // u runs from 0.25 to 0.75, the centres of the two texels, so the right texel's weight is
        // (step - 256) / 512 and goes from 0 to 1. Odd steps fall halfway between two 256ths: step
        // 257 gives a weight of 0.5 / 256.
        const float u = float(step) / 1024.0f;
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        DrawList(FullQuad(0xFFFFFFFFu, 0.5f, u, 0.5f));
        const CapturedImage image = Capture();
        const float* got = image.Floats(1, 1);
        const float coord[4] = {u, 0.5f, 0.0f, 0.0f};
        float fixed[4], exact[4];
        // The reference samples the same coordinate twice, differing only in this flag: rounded
        // for the expected value, unrounded for the float result it is contrasted with.
        settings.roundFiltered = true;
        sh::SampleTexture(decoded, settings, coord, 0.0f, fixed);
        settings.roundFiltered = false;
        sh::SampleTexture(decoded, settings, coord, 0.0f, exact);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(got[c] * 255.0f, fixed[c] * 255.0f, 1e-3f) << "u " << u << " channel " << c;
            // Counts the channels where float filtering, rounded to a byte at the end, lands on
            // another byte than the device. Alpha is left out, being 255 in every texel.
            floatMisses += std::lround(exact[c] * 255.0f) != std::lround(got[c] * 255.0f) ? 1 : 0;
        }
    }
    device->SetTexture(0, nullptr);
    EXPECT_GT(floatMisses, 0) << "float filtering would give the same bytes";
}

// Colours at several alphas over every eighth grey: the device's bytes.
TEST_F(GLFixedPointTest, AlphaBlendingIntoAnEightBitTargetGivesTheDevicesBytes)
{
    GL_REQUIRE_CONTEXT(made);
    const char* vs = "vs_3_0\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\ndcl_position o0\ndcl_color o1\n"
                     "dcl_texcoord o2\nmov o0, v0\nmov o1, v1\nmov o2, v2\n";
    // The reference's programs pass the vertex colour straight through, so the source colour
    // reaches the blend unchanged.
    const char* ps = "ps_3_0\ndcl_color v0\nmov oC0, v0\n";
    // Offsets follow the layout of Vertex: four floats, a packed colour at byte 16, then three
    // floats from byte 20.
    const std::vector<D3DVERTEXELEMENT9> declaration = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 20, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    };
    UseProgram(Program(kColourPixels));
    // No separate alpha blend is set up here, so the alpha channel is blended with the same
    // factors as the colours and is compared too.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    int floatMisses = 0;
    for (const D3DCOLOR source : {0x21E64D33u, 0x99208060u, 0x4F03FC74u}) {
        const std::vector<Vertex> quad = ScreenQuad(0, 0, 4, 4, 640, 480, source);
        for (int d = 0; d < 256; d += 8) {
            // The channels move differently so that one pass covers many pairs: d = 8 gives
            // 0x0808F704, with alpha and red rising, green falling and blue at half the pace.
            const D3DCOLOR dest = D3DCOLOR_ARGB(d, d, 255 - d, d / 2);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, dest, 1.0f, 0);
            DrawList(quad);
            uint32_t got;
            // The captured image is a temporary that ends with this statement, so the pixel is
            // copied out here rather than kept as a pointer.
            std::memcpy(&got, Capture().Pixel(1, 1), 4);

            platform::d3d9::test::ReferenceRenderer reference(8, 8);
            reference.SetSampleOffset((1.0f - platform::d3d9::kGLHalfPixelShare) / 2.0f);
            reference.Clear(dest, 1.0f);
            reference.SetCull(D3DCULL_NONE);
            reference.SetDepth(false, false, D3DCMP_ALWAYS);
            reference.SetBlend(true, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            ASSERT_TRUE(reference.SetShaders(Tokens(vs), Tokens(ps)));
            // The same quad in an 8 x 8 frame.
            std::vector<Vertex> small = ScreenQuad(0, 0, 4, 4, 8, 8, source);
            reference.DrawTriangles(declaration, reinterpret_cast<const uint8_t*>(small.data()), sizeof(Vertex),
                                    {0, 1, 2, 3, 4, 5});
            uint32_t expected;
            // Pixel (1, 1) again, the one read from the device: row 1 of 8 pixels plus column 1,
            // at 4 bytes each, is byte 36.
            std::memcpy(&expected, &reference.Pixels()[(1 * 8 + 1) * 4], 4);
            EXPECT_EQ(got, expected) << std::hex << "source " << source << " over " << dest;
            // Blending in float and rounding once.
            const float a = float(source >> 24) / 255.0f;
            for (int shift = 0; shift < 32; shift += 8) {
                const float s = float((source >> shift) & 0xFF), t = float((dest >> shift) & 0xFF);
                // For example, blue 0x33 at alpha 0x21 over 0 is 51 * 33 / 255 = 6.6, which rounds
                // to 7; a device byte other than 7 counts as a miss.
                floatMisses += uint32_t(std::lround(s * a + t * (1.0f - a))) != ((got >> shift) & 0xFF) ? 1 : 0;
            }
        }
    }
    // Without at least one miss, the chosen colours could not tell fixed-point blending from
    // float, and the equalities above would prove nothing about it.
    EXPECT_GT(floatMisses, 0) << "float blending would give the same bytes";
}

}  // namespace
}  // namespace gltest
