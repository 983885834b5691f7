// Filters of the generated families drawn end to end through OpenGL: the
// colour matrix with identity settings over a drawn frame, and the glow
// extract of a test image against the interpreter, pixel by pixel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "display/DspInflatedData.h"
#include "platform/d3d9/shader/ShaderInterpreter.h"
#include "shaders/DspGeneratedShader.h"
#include "ShdFamilies.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"

namespace {

namespace sh = platform::d3d9::shader;
using gltest::CapturedImage;

// The size is small and not square, so a swap of width and height, or of the u and v steps, would
// show up in the compared pixels.
constexpr UINT kWidth = 48;
constexpr UINT kHeight = 24;

// Walks the family's records by index until GetBytecodeRecord returns false and unpacks the first
// one whose flags and model both match. `*table` is written only together with a returned stream.
// Without a match the test is marked failed and an empty vector comes back, so callers assert that
// it is not empty before they index the table.
std::vector<DWORD> RecordTokens(const CDspGeneratedShader& family, uint32_t flags, uint16_t model,
                                const int32_t** table)
{
    SDspBytecodeRecord record;
    for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
        if (record.flags != flags || record.model != model) {
            continue;
        }
        CDspInflatedData data(record.data, record.compressedSize, record.size);
        std::vector<DWORD> tokens(data.GetSize() / 4);
        for (size_t i = 0; i < tokens.size(); ++i) {
            const uint8_t* p = data.GetData() + 4 * i;
            // The tokens are put together from bytes, lowest first, whatever the byte order of the
            // host. The bytes 00 03 FF FF, for example, give 0xFFFF0300, the version token of
            // ps_3_0.
            tokens[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
        *table = family.GetConstantTable(r);
        return tokens;
    }
    ADD_FAILURE() << family.GetName() << ": no record for flags " << flags << " model " << model;
    return {};
}

// A test image with every channel varied and some bright areas.
std::vector<uint8_t> Pattern()
{
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    for (UINT y = 0; y < kHeight; ++y) {
        for (UINT x = 0; x < kWidth; ++x) {
            uint8_t* p = &bgra[(size_t(y) * kWidth + x) * 4];
            // The bytes are in the memory order of D3DFMT_A8R8G8B8: blue, green, red, alpha. Blue
            // and green wrap at 256, so neighbouring texels can jump: at y 0, blue goes from 222
            // at x 6 to 3 at x 7.
            p[0] = uint8_t((x * 37 + y * 11) % 256);
            p[1] = uint8_t((x * 5 + y * 53) % 256);
            // Red is a checkerboard of 6 by 6 texel cells. Odd cells hold 250 - x, which stays
            // within 203 to 250, and even cells hold 20 + 3y, within 20 to 89, so there are
            // clearly bright and clearly dark areas.
            p[2] = uint8_t(((x / 6 + y / 6) % 2) ? 250 - x : 20 + y * 3);
            // x * 3 + y reaches at most 141 + 23 = 164, so alpha runs from 255 down to 91 and is
            // not zero anywhere.
            p[3] = uint8_t(255 - (x * 3 + y) % 200);
        }
    }
    return bgra;
}

// The image as the interpreter's sampler reads it.
class ByteTexture : public sh::TexelSource {
public:
    explicit ByteTexture(const std::vector<uint8_t>& bgra) : bytes(bgra) {}
    sh::SamplerType Type() const override { return sh::Sampler2D; }
    // One level, as in the texture that Image() creates and with the mip filter that DrawFilter()
    // switches off.
    unsigned LevelCount() const override { return 1; }
    void LevelSize(unsigned, unsigned& w, unsigned& h, unsigned& d) const override
    {
        w = kWidth;
        h = kHeight;
        d = 1;
    }
    // Turns the stored blue, green, red, alpha bytes into red, green, blue, alpha floats, with 255
    // becoming 1.0. The level and the depth coordinate are ignored, and x and y are not checked,
    // so they must already lie inside the image.
    void Fetch(unsigned, unsigned, unsigned x, unsigned y, unsigned, float rgba[4]) const override
    {
        const uint8_t* p = &bytes[(size_t(y) * kWidth + x) * 4];
        rgba[0] = float(p[2]) / 255.0f;
        rgba[1] = float(p[1]) / 255.0f;
        rgba[2] = float(p[0]) / 255.0f;
        rgba[3] = float(p[3]) / 255.0f;
    }
    // A reference, not a copy: the vector given to the constructor must outlive the texture.
    const std::vector<uint8_t>& bytes;
};

// The layout is repeated in DrawFilter's vertex declaration: position at byte 0, texture
// coordinates at byte 16, 24 bytes in all. A change here has to be made there too.
struct QuadVertex {
    float x, y, z, w;
    float u, v;
};

class GLFilterTest : public gltest::GLDeviceTest {
protected:
    // Copies the image row by row, because the locked pitch may be larger than the 192 bytes of a
    // row. Managed pool textures can be locked directly, unlike the default pool target below.
    IDirect3DTexture9* Image(const std::vector<uint8_t>& bgra)
    {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(kWidth, kHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        t->LockRect(0, &locked, nullptr, 0);
        for (UINT y = 0; y < kHeight; ++y) {
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, &bgra[size_t(y) * kWidth * 4],
                        kWidth * 4);
        }
        t->UnlockRect(0);
        return Keep(t);
    }

    // Creates a texture, binds it as render target 0 and returns it, so a call also moves drawing
    // away from the previous target. Dropping the depth surface keeps older depth contents from
    // rejecting the quad.
    IDirect3DTexture9* Target()
    {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                        &t, nullptr),
                  D3D_OK);
        Keep(t);
        IDirect3DSurface9* s = nullptr;
        t->GetSurfaceLevel(0, &s);
        device->SetRenderTarget(0, s);
        // GetSurfaceLevel added a reference. The device holds its own while the surface is bound,
        // so this one can go at once.
        s->Release();
        device->SetDepthStencilSurface(nullptr);
        return t;
    }

    // The filter's quad over the whole target with the half-texel offset of
    // its vertex program, point sampling with clamping on sampler `unit`.
    void DrawFilter(const std::vector<DWORD>& vsTokens, const std::vector<DWORD>& psTokens, unsigned unit,
                    IDirect3DTexture9* source)
    {
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        ASSERT_EQ(device->CreateVertexShader(vsTokens.data(), &vs), D3D_OK);
        ASSERT_EQ(device->CreatePixelShader(psTokens.data(), &ps), D3D_OK);
        Keep(vs);
        Keep(ps);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END()};
        IDirect3DVertexDeclaration9* decl = nullptr;
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
        Keep(decl);
        // Clip-space corners in strip order: top left, top right, bottom left, bottom right.
        // Texture v grows downwards while clip y grows upwards, so the image is not turned upside
        // down.
        const QuadVertex quad[4] = {{-1, 1, 0.5f, 1, 0, 0}, {1, 1, 0.5f, 1, 1, 0}, {-1, -1, 0.5f, 1, 0, 1},
                                    {1, -1, 0.5f, 1, 1, 1}};
        IDirect3DVertexBuffer9* vb = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(sizeof quad, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        Keep(vb);
        void* memory = nullptr;
        vb->Lock(0, 0, &memory, 0);
        std::memcpy(memory, quad, sizeof quad);
        vb->Unlock();
        // Direct3D 9 has pixel centres at whole coordinates, so pixel x would get u = x / 48, the
        // edge between two texels. Adding 0.5 / 48 moves it to the texel centre: pixel 10 reads
        // 10.5 / 48.
        const float offset[4] = {0.5f / kWidth, 0.5f / kHeight, 0, 0};
        // vsTable maps the vertex family's constants to register numbers, so RecordTokens() must
        // have filled it for these same vertex tokens before this call.
        device->SetVertexShaderConstantF(UINT(vsTable[0]), offset, 1);
        device->SetTexture(unit, source);
        device->SetSamplerState(unit, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(unit, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(unit, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetSamplerState(unit, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(unit, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetVertexDeclaration(decl);
        device->SetStreamSource(0, vb, 0, sizeof(QuadVertex));
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        // Without culling, the winding of the strip has no influence on whether it appears.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        D3DVIEWPORT9 viewport{0, 0, kWidth, kHeight, 0, 1};
        device->SetViewport(&viewport);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // The backend counts the draws it refuses, so the counter is checked as well as the result
        // of DrawPrimitive.
        EXPECT_EQ(platform::d3d9::GLStats(*platform::d3d9::test::GLBackendOf(device)).refusedDraws, 0u);
    }

    // Constant tables of the records in use, set by RecordTokens(). An entry is indexed by the
    // family's constant and gives the register or sampler number, which can differ between models,
    // so they are fetched again for each model.
    const int32_t* vsTable = nullptr;
    const int32_t* psTable = nullptr;
};

TEST_F(GLFilterTest, ColourMatrixIdentityLeavesAFrameUnchanged)
{
    GL_REQUIRE_CONTEXT(made);
    // The frame: the pattern drawn into a target first, then captured.
    const std::vector<uint8_t> pattern = Pattern();
    IDirect3DTexture9* frame = Target();
    IDirect3DSurface9* frameSurface = nullptr;
    frame->GetSurfaceLevel(0, &frameSurface);
    IDirect3DTexture9* image = Image(pattern);
    IDirect3DSurface9* imageSurface = nullptr;
    image->GetSurfaceLevel(0, &imageSurface);
    CapturedImage drawn;
    {
        IDirect3DSurface9* system = nullptr;
        // UpdateSurface copies only from a system memory surface into a default pool one, so the
        // pattern goes through this plain surface to reach the render target.
        ASSERT_EQ(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system,
                                                      nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        system->LockRect(&locked, nullptr, 0);
        for (UINT y = 0; y < kHeight; ++y) {
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                        &pattern[size_t(y) * kWidth * 4], kWidth * 4);
        }
        system->UnlockRect();
        ASSERT_EQ(device->UpdateSurface(system, nullptr, frameSurface, nullptr), D3D_OK);
        system->Release();
    }
    imageSurface->Release();
    // The reference is read back from the target itself instead of taken from the pattern, so
    // whatever the readback does to the bytes applies to both sides of the comparison.
    ASSERT_EQ(platform::d3d9::test::CaptureSurface(device, frameSurface, drawn), D3D_OK);
    frameSurface->Release();

    CShdVS_ColorMatrix vsFamily;
    CShdPS_ColorMatrix psFamily;
    const std::vector<DWORD> vs = RecordTokens(vsFamily, 0, 0x300, &vsTable);
    const std::vector<DWORD> ps = RecordTokens(psFamily, 0, 0x300, &psTable);
    ASSERT_FALSE(vs.empty());
    ASSERT_FALSE(ps.empty());
    // The settings that make the filter an identity: no desaturation, contrast or brightness
    // change, and an intensity of 1 in the first component.
    const float zero[4] = {0, 0, 0, 0}, intensity[4] = {1, 0, 0, 0};
    device->SetPixelShaderConstantF(UINT(psTable[CShdPS_ColorMatrix::kDesaturation]), zero, 1);
    device->SetPixelShaderConstantF(UINT(psTable[CShdPS_ColorMatrix::kContrast]), zero, 1);
    device->SetPixelShaderConstantF(UINT(psTable[CShdPS_ColorMatrix::kBrightness]), zero, 1);
    device->SetPixelShaderConstantF(UINT(psTable[CShdPS_ColorMatrix::kIntensity]), intensity, 1);
    // Binds a fresh target first, because `frame` is about to be sampled and a texture must not be
    // read while it is being drawn to.
    Target();
    DrawFilter(vs, ps, unsigned(psTable[CShdPS_ColorMatrix::kSource]), frame);
    const CapturedImage filtered = Capture();
    ASSERT_EQ(filtered.bytes.size(), drawn.bytes.size());
    int largest = 0;
    for (size_t i = 0; i < drawn.bytes.size(); ++i) {
        if (i % 4 == 3) {
            continue;  // the filter writes its own alpha
        }
        largest = std::max(largest, std::abs(int(filtered.bytes[i]) - int(drawn.bytes[i])));
    }
    // One step of 255 is allowed for rounding when the shader's floats are written back to 8 bits.
    EXPECT_LE(largest, 1);
}

TEST_F(GLFilterTest, GlowExtractMatchesTheInterpreter)
{
    GL_REQUIRE_CONTEXT(made);
    const std::vector<uint8_t> pattern = Pattern();
    IDirect3DTexture9* image = Image(pattern);
    CShdVS_Glow vsFamily;
    CShdPS_Glow psFamily;
    // Both models run through the same steps with the same constants, and SCOPED_TRACE adds the
    // model to the message of a failure.
    for (const uint16_t model : {uint16_t(0x200), uint16_t(0x300)}) {
        SCOPED_TRACE(model);
        const std::vector<DWORD> vs = RecordTokens(vsFamily, 0, model, &vsTable);
        const std::vector<DWORD> ps = RecordTokens(psFamily, 0, model, &psTable);
        ASSERT_FALSE(vs.empty());
        ASSERT_FALSE(ps.empty());
        // Nine taps 1.25 texels apart, a threshold of 0.5.
        const float k = 1.25f, w = kWidth, h = kHeight;
        // A tap holds an offset in texture units and its weight in the fourth component. The
        // weights add up to 4/16 + 4/8 + 1/4 = 1, so an even area keeps its brightness. From a
        // texel centre, 1.25 texels lands a quarter texel inside the neighbour's far edge, so
        // point sampling picks the direct neighbour without depending on rounding.
        const float taps[9][4] = {{-k / w, k / h, 0, 1.0f / 16}, {-k / w, -k / h, 0, 1.0f / 16},
                                  {k / w, -k / h, 0, 1.0f / 16}, {k / w, k / h, 0, 1.0f / 16},
                                  {-k / w, 0, 0, 1.0f / 8},      {k / w, 0, 0, 1.0f / 8},
                                  {0, -k / h, 0, 1.0f / 8},      {0, k / h, 0, 1.0f / 8},
                                  {0, 0, 0, 1.0f / 4}};
        // With colour * 2 - 1, a value of 0.75 becomes 0.5, 1 stays 1, and 0.5 or less ends at 0
        // after clamping. Alpha gets scale 1 and bias 1, so it saturates at 1.
        const float scale[4] = {2, 2, 2, 1}, bias[4] = {-1, -1, -1, 1};
        // The nine taps occupy consecutive registers, and the table gives the first of them.
        device->SetPixelShaderConstantF(UINT(psTable[CShdPS_Glow::kTaps]), &taps[0][0], 9);
        device->SetPixelShaderConstantF(UINT(psTable[CShdPS_Glow::kScale]), scale, 1);
        device->SetPixelShaderConstantF(UINT(psTable[CShdPS_Glow::kBias]), bias, 1);
        Target();
        const unsigned unit = unsigned(psTable[CShdPS_Glow::kSource]);
        DrawFilter(vs, ps, unit, image);
        const CapturedImage glow = Capture();

        sh::ShaderInterpreter interpreter;
        sh::ShaderError error;
        const std::vector<uint32_t> stream(ps.begin(), ps.end());
        // The interpreter runs the same tokens with the same constants as the device, so a
        // difference comes from the translation or the driver and not from the inputs.
        ASSERT_TRUE(interpreter.Load(stream.data(), stream.size(), &error)) << error.message;
        interpreter.SetConstants(unsigned(psTable[CShdPS_Glow::kTaps]), &taps[0][0], 9);
        interpreter.SetConstants(unsigned(psTable[CShdPS_Glow::kScale]), scale, 1);
        interpreter.SetConstants(unsigned(psTable[CShdPS_Glow::kBias]), bias, 1);
        ByteTexture texture(pattern);
        sh::TextureSamplers samplers;
        sh::SamplerSettings settings;
        // Must agree with the addressing in DrawFilter(): at pixel 0 the left taps sample u = (0.5
        // - 1.25) / 48, which is outside the image.
        settings.addressU = settings.addressV = sh::TextureAddress::Clamp;
        samplers.Bind(unit, &texture, settings);
        interpreter.SetSampler(&samplers);
        int largest = 0, lit = 0;
        for (UINT y = 0; y < kHeight; ++y) {
            for (UINT x = 0; x < kWidth; ++x) {
                // Fresh registers for each pixel, so no value is carried over from the one before.
                sh::ShaderRegisters io;
                float* uv = interpreter.Input(io, sh::UsageTexCoord, 0);
                ASSERT_NE(uv, nullptr);
                // The same texel centre that the drawn quad reaches through its half-texel offset.
                uv[0] = (float(x) + 0.5f) / w;
                uv[1] = (float(y) + 0.5f) / h;
                interpreter.Run(io);
                const uint8_t* p = glow.Pixel(x, y);
                // Expected values are listed in the captured order of blue, green, red, alpha,
                // hence color[2] first. Clamping comes before the scaling because the target
                // saturates what the shader writes: -0.4 becomes 0, and 0.5 becomes 127.5, rounded
                // to 128.
                const int expected[4] = {int(std::lround(std::clamp(io.color[2], 0.0f, 1.0f) * 255.0f)),
                                         int(std::lround(std::clamp(io.color[1], 0.0f, 1.0f) * 255.0f)),
                                         int(std::lround(std::clamp(io.color[0], 0.0f, 1.0f) * 255.0f)),
                                         int(std::lround(std::clamp(io.color[3], 0.0f, 1.0f) * 255.0f))};
                // Only colour decides whether a pixel is lit; alpha is left out because the bias
                // saturates it.
                lit += expected[0] + expected[1] + expected[2] > 0 ? 1 : 0;
                for (int c = 0; c < 4; ++c) {
                    largest = std::max(largest, std::abs(int(p[c]) - expected[c]));
                }
            }
        }
        EXPECT_LE(largest, 1);
        // The threshold keeps some pixels and darkens others.
        EXPECT_GT(lit, int(kWidth * kHeight / 10));
        // Together the two bounds demand 116 to 1151 lit pixels out of 1152. Two black images
        // would also agree exactly, so the comparison alone would prove little.
        EXPECT_LT(lit, int(kWidth * kHeight));
    }
}

}  // namespace
