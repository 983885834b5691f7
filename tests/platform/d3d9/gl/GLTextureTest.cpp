// Textures through OpenGL: every format samples as Direct3D samples it, mip
// chains, address modes and cube faces, read into an RGBA32F target.
#include "tests/platform/d3d9/gl/GLTestDevice.h"

#include "platform/d3d9/core/D3D9Codec.h"

namespace gltest {
namespace {

using GLTextureTest = GLDeviceTest;

// Writes the low byte first, as Direct3D lays out 16-bit texels: 0xF810 becomes 10 F8.
std::vector<uint8_t> Le16(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> out;
    for (uint16_t v : values) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    return out;
}

// Copies the floats' own bytes unchanged, so a 32-bit float format should return exactly the value
// put in.
std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

// Converts to 16-bit floats, low byte first. The values used below, such as 0.375 and -2.0, are
// exact in half precision, which is why their tolerance can be as small as 1e-6.
std::vector<uint8_t> Halves(std::initializer_list<float> values)
{
    std::vector<uint8_t> out;
    for (float v : values) {
        const uint16_t h = platform::d3d9::FloatToHalf(v);
        out.push_back(uint8_t(h));
        out.push_back(uint8_t(h >> 8));
    }
    return out;
}

// One row of the format test. The length of texel doubles as the step between copies, so it must
// be the format's exact texel or block size.
struct FormatCase {
    D3DFORMAT format;
    std::vector<uint8_t> texel;  // one texel, or one 4 x 4 block
    // Red, green, blue, alpha as the shader sees them, whatever order the format stores them in.
    float expected[4];
    float tolerance;
};

// Half of one 8-bit step: a result closer to the neighbouring level than to the expected one
// fails.
constexpr float k8 = 0.5f / 255.0f;
// A full 8-bit step and a little more, because decoders may round the interpolated colours of a
// block differently.
constexpr float kDxt = 1.0f / 255.0f + 1e-4f;

// A DXT1 block of red and blue in four-colour mode, every texel two thirds red.
const std::vector<uint8_t> kDxt1Block = {0x00, 0xF8, 0x1F, 0x00, 0xAA, 0xAA, 0xAA, 0xAA};

// The first part is taken by value and extended, so the caller's copy is untouched. Alpha goes
// first, because a DXT2 to DXT5 block stores its 8 alpha bytes ahead of its 8 colour bytes.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each format gets a texture filled with one repeated texel or block, draws it to a fresh float
// target and compares one pixel by channel. A wrong swizzle, sign or scale shows up as a wrong
// channel.
TEST_F(GLTextureTest, EveryFormatSamplesDirect3DsValues)
{
    GL_REQUIRE_CONTEXT(made);
    // DXT3: explicit alpha 9 of 15; DXT5: alphas 255 and 0, index 2 = (6 x 255 + 0) / 7.
    const std::vector<uint8_t> dxt3 = Join({0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}, kDxt1Block);
    const std::vector<uint8_t> dxt5 = Join({0xFF, 0x00, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49}, kDxt1Block);
    // Two thirds of 255 is 170 and one third is 85, the mix that the block's red and blue should
    // give.
    const float twoThirdsRed = 170.0f / 255.0f, thirdBlue = 85.0f / 255.0f;
    // Channels that a format lacks read as 1, except that A8 gives black colour. X8R8G8B8 stores 0
    // in its spare byte, so an alpha of 1 can't have come from the data. For R5G6B5, 0xF810 splits
    // into red 31, green 0 and blue 16, hence 1, 0 and 16/31. The DXT4 and DXT5 alpha uses integer
    // division, 1530 / 7 = 218, and the tolerance covers the dropped fraction.
    const std::vector<FormatCase> cases = {
        {D3DFMT_A8R8G8B8, {0x20, 0x40, 0x80, 0xC0}, {0x80 / 255.f, 0x40 / 255.f, 0x20 / 255.f, 0xC0 / 255.f}, k8},
        {D3DFMT_X8R8G8B8, {0x20, 0x40, 0x80, 0x00}, {0x80 / 255.f, 0x40 / 255.f, 0x20 / 255.f, 1}, k8},
        {D3DFMT_R5G6B5, Le16({0xF810}), {1, 0, 16 / 31.f, 1}, k8},
        {D3DFMT_A1R5G5B5, Le16({0x83E8}), {0, 1, 8 / 31.f, 1}, k8},
        {D3DFMT_A4R4G4B4, Le16({0x8F40}), {1, 4 / 15.f, 0, 8 / 15.f}, k8},
        {D3DFMT_L8, {0x40}, {0x40 / 255.f, 0x40 / 255.f, 0x40 / 255.f, 1}, k8},
        {D3DFMT_L16, Le16({0x4000}), {16384 / 65535.f, 16384 / 65535.f, 16384 / 65535.f, 1}, 1e-4f},
        {D3DFMT_A8, {0x40}, {0, 0, 0, 0x40 / 255.f}, k8},
        {D3DFMT_A8L8, {0x30, 0xA0}, {0x30 / 255.f, 0x30 / 255.f, 0x30 / 255.f, 0xA0 / 255.f}, k8},
        {D3DFMT_V8U8, {0xC0, 0x40}, {-64 / 127.f, 64 / 127.f, 1, 1}, 1e-3f},
        {D3DFMT_G16R16, Le16({0x4000, 0xC000}), {16384 / 65535.f, 49152 / 65535.f, 1, 1}, 1e-4f},
        {D3DFMT_R16F, Halves({0.375f}), {0.375f, 1, 1, 1}, 1e-6f},
        {D3DFMT_R32F, Floats({0.3f}), {0.3f, 1, 1, 1}, 1e-6f},
        {D3DFMT_G16R16F, Halves({0.375f, -2.0f}), {0.375f, -2.0f, 1, 1}, 1e-6f},
        {D3DFMT_G32R32F, Floats({0.3f, -2.5f}), {0.3f, -2.5f, 1, 1}, 1e-6f},
        {D3DFMT_A16B16G16R16F, Halves({0.125f, 0.25f, 0.5f, 0.75f}), {0.125f, 0.25f, 0.5f, 0.75f}, 1e-6f},
        {D3DFMT_A32B32G32R32F, Floats({0.1f, -0.2f, 3.0f, 0.4f}), {0.1f, -0.2f, 3.0f, 0.4f}, 1e-6f},
        {D3DFMT_DXT1, kDxt1Block, {twoThirdsRed, 0, thirdBlue, 1}, kDxt},
        {D3DFMT_DXT2, dxt3, {twoThirdsRed, 0, thirdBlue, 0x99 / 255.f}, kDxt},
        {D3DFMT_DXT3, dxt3, {twoThirdsRed, 0, thirdBlue, 0x99 / 255.f}, kDxt},
        {D3DFMT_DXT4, dxt5, {twoThirdsRed, 0, thirdBlue, (6 * 255 / 7) / 255.f}, kDxt},
        {D3DFMT_DXT5, dxt5, {twoThirdsRed, 0, thirdBlue, (6 * 255 / 7) / 255.f}, kDxt},
    };
    for (const FormatCase& c : cases) {
        const platform::d3d9::FormatInfo* info = platform::d3d9::FindFormat(c.format);
        ASSERT_NE(info, nullptr);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK)
            << c.format;
        Keep(texture);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // A compressed block already covers the 4 x 4 texture, so one copy fills it. Other formats
        // need sixteen, one for each texel.
        const UINT rows = info->block ? 1 : 4;
        const UINT perRow = info->block ? 1 : 4;
        for (UINT y = 0; y < rows; ++y) {
            for (UINT x = 0; x < perRow; ++x) {
                // Rows are stepped by the locked pitch and not by the texel size times four, since
                // the driver side may pad them.
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + x * c.texel.size(),
                            c.texel.data(), c.texel.size());
            }
        }
        texture->UnlockRect(0);

        // The float target keeps negative values and values above 1, such as -2.5 and 3.0, which
        // an 8-bit target would clamp.
        FloatTarget();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetTexture(0, texture);
        UseProgram(Program(kTexturePixels, 1), true);
        // 0.375 of four texels is 1.5, the centre of texel 1, so the sample is not on a texel
        // edge.
        DrawList(FullQuad(0xFFFFFFFFu, 0.5f, 0.375f, 0.375f));
        device->SetTexture(0, nullptr);
        const CapturedImage image = Capture();
        const float* got = image.Floats(1, 1);
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_NEAR(got[ch], c.expected[ch], c.tolerance) << "format " << c.format << " channel " << ch;
        }
    }
}

// Covers two mipmap cases. A texture with one level must still sample under a mip filter, and a
// texture with generated levels must hold the average of the level that was filled.
TEST_F(GLTextureTest, OneLevelUnderAMipFilterAndGeneratedLevels)
{
    GL_REQUIRE_CONTEXT(made);
    // The four texels are equal, so minification and filtering can't change the colour; only a
    // failed lookup can.
    const uint32_t colours[4] = {0xFF804020u, 0xFF804020u, 0xFF804020u, 0xFF804020u};
    IDirect3DTexture9* single = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &single, nullptr), D3D_OK);
    Keep(single);
    FillTwoByTwo(single, colours);
    FloatTarget();
    device->SetTexture(0, single);
    // The filter asks for levels this texture doesn't have. OpenGL treats a texture with an
    // incomplete mip chain as black, so the back end has to limit sampling to the one level.
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    UseProgram(Program(kTexturePixels, 1), true);
    // Coordinates 0 to 4 over four pixels: two texels a pixel, minified.
    std::vector<Vertex> minified = FullQuad(0xFFFFFFFFu);
    for (Vertex& v : minified) {
        // Clip x of -1 gives 0 and 1 gives 4. The next line flips y, so that v also starts at 0 at
        // the top of the target.
        v.u = (v.x + 1) * 2;
        v.v = (1 - v.y) * 2;
    }
    DrawList(minified);
    CapturedImage image = Capture();
    const float* got = image.Floats(0, 0);
    EXPECT_NEAR(got[0], 0x80 / 255.0f, k8);
    EXPECT_NEAR(got[1], 0x40 / 255.0f, k8);
    EXPECT_NEAR(got[2], 0x20 / 255.0f, k8);

    // Level 1 of an AUTOGENMIPMAP texture is the box average of level 0.
    const uint32_t uneven[4] = {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0x000000FFu};
    IDirect3DTexture9* generated = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &generated,
                                    nullptr),
              D3D_OK);
    Keep(generated);
    // Only level 0 is written, so a right answer from level 1 must have been generated.
    FillTwoByTwo(generated, uneven);
    device->SetTexture(0, generated);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    // The quad has one constant coordinate, so its level of detail would select level 0. Excluding
    // that level forces the read from level 1. If the limit were ignored, the sample at 0.25, 0.25
    // would return the first texel, black with alpha 1, and the checks would fail.
    device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 1);
    DrawList(FullQuad(0xFFFFFFFFu, 0.5f, 0.25f, 0.25f));
    device->SetTexture(0, nullptr);
    image = Capture();
    got = image.Floats(0, 0);
    // One texel in four has each colour at full, and 255 / 4 is 63.75. Stored in 8 bits this is 63
    // or 64, and the tolerance of about 0.00296 accepts both, as 63 / 255 is off by 0.00294. Alpha
    // is full in three texels of four, hence 0.75.
    EXPECT_NEAR(got[0], 0.25f, k8 + 1e-3f);
    EXPECT_NEAR(got[1], 0.25f, k8 + 1e-3f);
    EXPECT_NEAR(got[2], 0.25f, k8 + 1e-3f);
    EXPECT_NEAR(got[3], 0.75f, k8 + 1e-3f);
}

TEST_F(GLTextureTest, AddressModesAtUOneAndAQuarter)
{
    GL_REQUIRE_CONTEXT(made);
    // Five texels, so that every mode lands on a different one.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(5, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    Keep(texture);
    // The blue values all differ, so the blue read back tells which texel was sampled.
    const uint32_t texels[5] = {0xFF000010u, 0xFF000020u, 0xFF000030u, 0xFF000040u, 0xFF000050u};
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // The texture has a single row, so the pitch plays no part in the copy.
    std::memcpy(locked.pBits, texels, sizeof texels);
    texture->UnlockRect(0);
    struct Case {
        DWORD mode;
        float blue, alpha;
    };
    // At u = 1.25, wrapping leaves 0.25, which is 1.25 texels in and so texel 1. Mirroring gives
    // 0.75, or 3.75 texels, and so texel 3. Clamping ends at texel 4, and the border colour is
    // transparent black.
    const Case cases[] = {
        {D3DTADDRESS_WRAP, 0x20 / 255.f, 1},    // 0.25: texel 1
        {D3DTADDRESS_CLAMP, 0x50 / 255.f, 1},   // the edge texel
        {D3DTADDRESS_BORDER, 0, 0},             // BORDERCOLOR 0
        {D3DTADDRESS_MIRROR, 0x40 / 255.f, 1},  // 0.75: texel 3
    };
    FloatTarget();
    UseProgram(Program(kTexturePixels, 1), true);
    device->SetTexture(0, texture);
    for (const Case& c : cases) {
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
        // Clearing to opaque white means that the zeros expected for the border mode must come
        // from the draw.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
        // v = 0.5 is the centre of the only row, so only the u address mode matters.
        DrawList(FullQuad(0xFFFFFFFFu, 0.5f, 1.25f, 0.5f));
        const CapturedImage image = Capture();
        const float* got = image.Floats(1, 1);
        EXPECT_NEAR(got[2], c.blue, k8) << c.mode;
        EXPECT_NEAR(got[3], c.alpha, k8) << c.mode;
    }
    device->SetTexture(0, nullptr);
}

// Direction of the centre of texel (u, v) of a face, from Direct3D's face
// table (major axis, then sc and tc).
void FaceDirection(int face, float u, float v, float d[3])
{
    // Moves a position from 0..1 to -1..1, so the texel centres 0.25 and 0.75 become -0.5 and 0.5.
    const float sc = 2 * u - 1, tc = 2 * v - 1;
    // Faces run +X, -X, +Y, -Y, +Z, -Z, the order of D3DCUBEMAP_FACES. The major axis is 1 or -1
    // and the other two stay smaller for texel centres, so the direction selects the intended
    // face. Face 0 at u = 0.25, v = 0.75 gives (1, -0.5, 0.5).
    switch (face) {
    case 0: d[0] = 1, d[1] = -tc, d[2] = -sc; break;
    case 1: d[0] = -1, d[1] = -tc, d[2] = sc; break;
    case 2: d[0] = sc, d[1] = 1, d[2] = tc; break;
    case 3: d[0] = sc, d[1] = -1, d[2] = -tc; break;
    case 4: d[0] = sc, d[1] = -tc, d[2] = 1; break;
    default: d[0] = -sc, d[1] = -tc, d[2] = -1; break;
    }
}

// Paints each texel with a colour that names its own face, column and row, then samples along
// known directions. A swapped, mirrored or rotated face returns a colour that names the wrong
// place.
TEST_F(GLTextureTest, CubeFacesKeepDirect3DsOrientation)
{
    GL_REQUIRE_CONTEXT(made);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    Keep(cube);
    // Texel (x, y) of face f: red = face, green = column, blue = row.
    auto texel = [](int face, int x, int y) { return 0xFF000000u | uint32_t(face * 40) << 16 | x * 200 << 8 | y * 200; };
    // Steps of 40 keep the largest face value at 200, inside one byte. Column 1, row 0 of face 3
    // becomes 0xFF78C800: red 120, green 200, blue 0.
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                const uint32_t t = texel(face, x, y);
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &t, 4);
            }
        }
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    // One pixel per direction: along each axis (any texel of its face), then
    // through the centre of each face's four texels.
    struct Probe {
        float d[3];
        int face, x, y;  // x = -1: any texel of the face
    };
    // Each face adds one axis probe and four texel probes, so there are 30 in all.
    std::vector<Probe> probes;
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face) {
        // The axis meets the face at the corner shared by its four texels, so which one is
        // returned is a matter of rounding. The -1 limits the check to the face.
        probes.push_back({{axes[face][0], axes[face][1], axes[face][2]}, face, -1, -1});
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                Probe p{{}, face, x, y};
                FaceDirection(face, 0.25f + 0.5f * x, 0.25f + 0.5f * y, p.d);
                probes.push_back(p);
            }
        }
    }
    const float width = float(probes.size());
    IDirect3DTexture9* target = nullptr;
    // One row with a pixel for each probe. The target has the same 8-bit format as the cube, so
    // colours can be compared exactly.
    ASSERT_EQ(device->CreateTexture(UINT(probes.size()), 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    Keep(target);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    device->SetRenderTarget(0, surface);
    // Gives back the reference from GetSurfaceLevel; the bound target stays alive through the
    // device and the kept texture.
    surface->Release();
    device->SetDepthStencilSurface(nullptr);
    device->SetTexture(0, cube);
    UseProgram(Program(kCubePixels, 1), true, "cube");
    std::vector<Vertex> vertices;
    // Direct3D 9 puts pixel centres on whole numbers, so a quad from i - 0.5 to i + 0.5 is centred
    // on pixel i and covers no other. Its corners carry the same direction, so interpolation
    // leaves that direction unchanged.
    for (size_t i = 0; i < probes.size(); ++i) {
        const auto& d = probes[i].d;
        const auto quad =
            ScreenQuad(float(i) - 0.5f, -0.5f, float(i) + 0.5f, 0.5f, width, 1, 0xFFFFFFFFu, 0.5f, d[0], d[1], d[2]);
        vertices.insert(vertices.end(), quad.begin(), quad.end());
    }
    // All probes go in one draw: 30 quads of six vertices, 180 in total.
    DrawList(vertices);
    device->SetTexture(0, nullptr);
    const CapturedImage image = Capture();
    for (size_t i = 0; i < probes.size(); ++i) {
        const Probe& p = probes[i];
        const uint32_t got = Bgra(image, UINT(i), 0);
        // Red alone identifies the face, so this check holds for axis probes as well.
        EXPECT_EQ(int(got >> 16 & 0xFF), p.face * 40) << "probe " << i << " face " << p.face;
        if (p.x >= 0) {
            // The full colour also fixes column and row, which is what catches a face that is
            // right but flipped or turned.
            EXPECT_EQ(got, texel(p.face, p.x, p.y)) << "face " << p.face << " texel " << p.x << ", " << p.y;
        }
    }
}

}  // namespace
}  // namespace gltest
