// Render states through OpenGL: the blend presets the render-state cache
// sends, the stencil sequence of the shadow volumes, and constants that stay
// device state across shader switches.
#include "tests/platform/d3d9/gl/GLTestDevice.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gltest {
namespace {

using GLStateTest = GLDeviceTest;

using Colour = std::array<float, 4>;

// D3DCOLOR packs alpha, red, green and blue from the top byte down, while a Colour is red, green,
// blue, alpha in 0..1. 0x80C04020 gives {192/255, 64/255, 32/255, 128/255}. Factor relies on index
// 3 being alpha.
Colour FromD3D(D3DCOLOR c)
{
    return {float(c >> 16 & 0xFF) / 255, float(c >> 8 & 0xFF) / 255, float(c & 0xFF) / 255, float(c >> 24) / 255};
}

// Direct3D's factor of a blend, per channel.
Colour Factor(DWORD blend, const Colour& src, const Colour& dst, const Colour& constant)
{
    switch (blend) {
    case D3DBLEND_ZERO: return {0, 0, 0, 0};
    case D3DBLEND_ONE: return {1, 1, 1, 1};
    case D3DBLEND_SRCCOLOR: return src;
    case D3DBLEND_INVSRCCOLOR: return {1 - src[0], 1 - src[1], 1 - src[2], 1 - src[3]};
    // A colour factor differs per channel, but an alpha factor repeats src[3] in all four, so the
    // caller can multiply channel by channel without knowing which kind it got.
    case D3DBLEND_SRCALPHA: return {src[3], src[3], src[3], src[3]};
    case D3DBLEND_INVSRCALPHA: return {1 - src[3], 1 - src[3], 1 - src[3], 1 - src[3]};
    case D3DBLEND_DESTCOLOR: return dst;
    case D3DBLEND_BLENDFACTOR: return constant;
    case D3DBLEND_INVBLENDFACTOR: return {1 - constant[0], 1 - constant[1], 1 - constant[2], 1 - constant[3]};
    // An unlisted factor counts as one, so a new preset that uses another factor needs its own
    // case above.
    default: return {1, 1, 1, 1};
    }
}

// One row of the blend table: the arguments for four render states, with number used only in
// failure messages.
struct Preset {
    int number;
    bool enable;
    DWORD op, src, dst;
};

TEST_F(GLStateTest, BlendPresetsGiveTheirFormulas)
{
    GL_REQUIRE_CONTEXT(made);
    const Preset presets[] = {
        {0, false, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO},
        {1, true, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE},
        {2, true, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR},
        {3, true, D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {4, true, D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
        {5, true, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {6, true, D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR},
        {7, true, D3DBLENDOP_ADD, D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR},
    };
    // The four channels differ, so a swapped channel shows up, and the sums leave the range both
    // ways. Preset 1 gives alpha 192 + 128 = 320, stored as 255. Preset 3 gives green 64 - 96 *
    // 192/255, about -8, stored as 0.
    const D3DCOLOR destination = 0x80C04020u, source = 0xC0306090u, blendFactor = 0x40A08030u;
    UseProgram(Program(kColourPixels));
    device->SetRenderState(D3DRS_BLENDFACTOR, blendFactor);
    // With separate alpha off, alpha goes through the same operation and factors as the colours,
    // which is why one formula below serves all four channels.
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    for (const Preset& p : presets) {
        // The previous preset's result is still in the target, and blending would read it as the
        // destination. Depth is cleared too, so what an earlier quad left there cannot reject this
        // one.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, destination, 1.0f, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, p.enable);
        device->SetRenderState(D3DRS_BLENDOP, p.op);
        device->SetRenderState(D3DRS_SRCBLEND, p.src);
        device->SetRenderState(D3DRS_DESTBLEND, p.dst);
        DrawList(FullQuad(source));
        const Colour s = FromD3D(source), d = FromD3D(destination), k = FromD3D(blendFactor);
        // Holds for preset 0 as it stands: with blending off the source replaces the destination,
        // alpha included.
        Colour expected = s;
        if (p.enable) {
            const Colour fs = Factor(p.src, s, d, k), fd = Factor(p.dst, s, d, k);
            for (int ch = 0; ch < 4; ++ch) {
                // REVSUBTRACT takes the source term from the destination term. Preset 3 on red:
                // 192 - 48 * 192/255, about 156. Every other preset adds: preset 2 on red is 48 +
                // 192 * (1 - 48/255), about 204.
                const float v = p.op == D3DBLENDOP_REVSUBTRACT ? d[ch] * fd[ch] - s[ch] * fs[ch]
                                                              : s[ch] * fs[ch] + d[ch] * fd[ch];
                expected[ch] = std::clamp(v, 0.0f, 1.0f);
            }
        }
        const uint32_t got = Bgra(Capture(), 7, 7);
        const Colour g = FromD3D(got);
        for (int ch = 0; ch < 4; ++ch) {
            // The comparison is in 8-bit steps, and one step is allowed for rounding in the blend
            // and in the stored value.
            EXPECT_NEAR(g[ch] * 255, expected[ch] * 255, 1.0f) << "preset " << p.number << " channel " << ch;
        }
    }
}

// Volumes of the shadow renderer as two quads each: front faces before the
// surface (z 0.25, clockwise), back faces behind it (z 0.75, counter-clockwise).
std::vector<Vertex> Volume(float left, float right)
{
    std::vector<Vertex> front = GLDeviceTest::ScreenQuad(left, 0, right, 64, 64, 64, 0xFFFFFFFFu, 0.25f);
    std::vector<Vertex> back = GLDeviceTest::ScreenQuad(left, 0, right, 64, 64, 64, 0xFFFFFFFFu, 0.75f);
    // Reversing the six vertices of the triangle list turns a b c, d e f into f e d, c b a: the
    // same two triangles with opposite winding. The cull mode can then pick front or back faces
    // out of a single draw.
    std::reverse(back.begin(), back.end());
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// Counts shadow volumes in the stencil buffer, then reads the counts back as colour. The helpers
// pass render states on to one another: CountVolumes turns on the stencil test and binds the
// program that DarkenShadows and StencilEquals draw with, so they must come after it or after
// equivalent setup.
class GLStencilTest : public GLDeviceTest {
protected:
    void SetUp() override
    {
        UseSoftwareRendering();
        // The column loops below run over x 0..63 and depend on this width. The result of Create
        // goes to GL_REQUIRE_CONTEXT at the start of each test, before the device is used.
        made = Create(Parameters(64, 64));
    }

    // The renderer's steps 1 to 7 for two unflagged volumes over x 0..40 and 20..60.
    void CountVolumes()
    {
        // Depth 0.5 puts the surface between the front faces at 0.25 and the back faces at 0.75,
        // that is, inside both volumes. Stencil starts at 128, so a count can go down without
        // reaching zero.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF808080u, 0.5f, 128);
        UseProgram(Program(kColourPixels));
        device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        // Both volumes have their front at 0.25. If the first wrote its depth, the second would
        // fail LESS where they overlap, and columns 20..40 would hold 127 instead of 126.
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_STENCILREF, 128);
        // Direct3D compares the reference with the stored value, in that order: the test passes
        // while 128 >= stencil. Pixels already counted down to 127 therefore still pass for the
        // next volume.
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_GREATEREQUAL);
        const std::vector<Vertex> volumes[2] = {Volume(0, 40), Volume(20, 60)};
        for (int round = 0; round < 2; ++round) {
            // Round 0 draws the clockwise front faces, which pass the depth test and take one off.
            // Round 1 draws the back faces, which fail it at 0.75 against 0.5 and keep the value.
            // A surface behind a whole volume would get both steps and end at 128 again.
            device->SetRenderState(D3DRS_STENCILPASS, round == 0 ? D3DSTENCILOP_DECR : D3DSTENCILOP_INCR);
            device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
            device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
            device->SetRenderState(D3DRS_CULLMODE, round == 0 ? D3DCULL_CCW : D3DCULL_CW);
            for (const auto& v : volumes) {
                DrawList(v);
            }
        }
        // The shadow quad and the probe draws show their results as colour, so colour writes must
        // be back on before either runs.
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    }

    // Step 8: the shadow quad over the whole target.
    void DarkenShadows()
    {
        device->SetRenderState(D3DRS_STENCILREF, 128);
        // Passes where 128 > stencil, that is, where at least one volume was counted. An uncovered
        // pixel holds exactly 128 and fails.
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_GREATER);
        // All three outcomes write the reference, so the whole buffer is back at 128 after the
        // quad, whether a pixel was darkened or not.
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_REPLACE);
        device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // Alpha 128/255 over grey 128 leaves 128 * (1 - 128/255), about 64. The quad touches a
        // pixel once, so a count of 126 darkens no more than 127.
        DrawList(FullQuad(0x80000000u));
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }

    // Which columns of row 10 hold the stencil value: a probe draw that
    // passes only on it and writes white.
    std::vector<bool> StencilEquals(DWORD value)
    {
        device->SetRenderState(D3DRS_STENCILREF, value);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        // KEEP on all outcomes makes the probe read-only for the stencil, so one count can be
        // probed for several values in a row.
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Clears colour only. Adding the stencil flag would wipe the counts about to be read; the
        // depth and stencil arguments have no effect without their flags.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        DrawList(FullQuad(0xFFFFFFFFu));
        const CapturedImage image = Capture();
        std::vector<bool> columns;
        for (UINT x = 0; x < 64; ++x) {
            columns.push_back(Bgra(image, x, 10) == 0xFFFFFFFFu);
        }
        return columns;
    }
};

TEST_F(GLStencilTest, OverlappingVolumesCountDownTwiceAndTheQuadResetsThem)
{
    GL_REQUIRE_CONTEXT(made);
    CountVolumes();
    struct Case {
        DWORD value;
        int from, to;  // the columns that hold it
    };
    // Volumes over 0..40 and 20..60 take two off in 20..40 and one off on either side; 60..64
    // stays untouched. The value 127 has two ranges but a row holds one, so the condition in the
    // loop adds 40..60.
    const Case before[] = {{126, 20, 40}, {127, 0, 20}, {128, 60, 64}};
    for (const Case& c : before) {
        const std::vector<bool> columns = StencilEquals(c.value);
        for (int x = 0; x < 64; ++x) {
            const bool expected = (x >= c.from && x < c.to) || (c.value == 127 && x >= 40 && x < 60);
            EXPECT_EQ(columns[size_t(x)], expected) << "stencil " << c.value << " column " << x;
        }
    }

    // The probes have painted over the grey and changed the stencil, depth and cull states.
    // Counting again clears all three buffers and sets those states anew before the quad is drawn.
    CountVolumes();
    DarkenShadows();
    const CapturedImage image = Capture();
    for (UINT x = 0; x < 64; ++x) {
        // Grey 0x80 under half-transparent black: 0x40 once, whatever the count.
        const uint32_t expected = x < 60 ? 0xFF404040u : 0xFF808080u;
        const uint32_t got = Bgra(image, x, 10);
        // Blue alone is compared, which is enough because the expected colours are greys.
        EXPECT_NEAR(double(got & 0xFF), double(expected & 0xFF), 1.0) << "column " << x;
    }
    const std::vector<bool> after = StencilEquals(128);
    EXPECT_EQ(std::count(after.begin(), after.end(), true), 64);
}

TEST_F(GLStencilTest, IncrAndDecrWrapWhileTheSaturatingOpsStop)
{
    GL_REQUIRE_CONTEXT(made);
    struct Case {
        DWORD start, op, expected;
    };
    // The values assume an 8-bit stencil: 0 - 1 wraps to 255, 255 + 1 wraps to 0, and inverting 5
    // gives 255 - 5 = 250.
    const Case cases[] = {
        {0, D3DSTENCILOP_DECR, 255},
        {0, D3DSTENCILOP_DECRSAT, 0},
        {255, D3DSTENCILOP_INCR, 0},
        {255, D3DSTENCILOP_INCRSAT, 255},
        {5, D3DSTENCILOP_INVERT, 250},
        {5, D3DSTENCILOP_ZERO, 0},
    };
    UseProgram(Program(kColourPixels));
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, c.start);
        device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        // With ALWAYS the stencil test cannot fail, so the pass operation under test is the one
        // that runs. StencilEquals leaves EQUAL and KEEP behind, hence both states are set again
        // for each case.
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_STENCILPASS, c.op);
        DrawList(FullQuad(0xFFFFFFFFu));
        const std::vector<bool> columns = StencilEquals(c.expected);
        EXPECT_EQ(std::count(columns.begin(), columns.end(), true), 64) << "op " << c.op << " from " << c.start;
    }
}

// Two shader pairs read the same registers: constants are the device's,
// not a program's, and every register written between draws arrives.
TEST_F(GLStateTest, ConstantsStayAcrossShaderSwitchesAndArriveByDirtyRange)
{
    GL_REQUIRE_CONTEXT(made);
    GLProgramSource reads5 = Program(kColourPixels);
    reads5.vertex = R"(
layout(location = 0) in vec4 v0;
out vec4 io_COLOR0;
out vec4 io_TEXCOORD0;
void vs_main() { gl_Position = v0; io_COLOR0 = vc[5]; io_TEXCOORD0 = vec4(0.0); }
)";
    GLProgramSource reads5And200 = reads5;
    reads5And200.vertex = R"(
layout(location = 0) in vec4 v0;
out vec4 io_COLOR0;
out vec4 io_TEXCOORD0;
void vs_main() { gl_Position = v0; io_COLOR0 = vc[5] + vc[200]; io_TEXCOORD0 = vec4(0.0); }
)";
    // Blue has alpha 0, so the sum of the two registers keeps alpha at 1 and comes out as exactly
    // 0xFFFF00FF.
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 0};
    // Written before the program that reads it is in use, so the value has to be held by the
    // device until then.
    device->SetVertexShaderConstantF(5, red, 1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    UseProgram(reads5);
    DrawList(FullQuad(0));
    EXPECT_EQ(Bgra(Capture(), 3, 3), 0xFFFF0000u);

    device->SetVertexShaderConstantF(200, blue, 1);
    // Register 5 is not written again: the red in the result must carry over from before the
    // switch.
    UseProgram(reads5And200);
    DrawList(FullQuad(0));
    EXPECT_EQ(Bgra(Capture(), 3, 3), 0xFFFF00FFu);

    // Two writes far apart between draws: both arrive.
    const float green[4] = {0, 1, 0, 1}, none[4] = {0, 0, 0, 0};
    // Each lost write would give its own wrong colour: without the first the result stays red,
    // without the second it is green plus the old blue.
    device->SetVertexShaderConstantF(5, green, 1);
    device->SetVertexShaderConstantF(200, none, 1);
    DrawList(FullQuad(0));
    EXPECT_EQ(Bgra(Capture(), 3, 3), 0xFF00FF00u);
}

// More constant changes than the back end's ring holds at once (a program
// that may read the whole file: 4 KiB a change): every draw still sees the
// values set just before it. A program that reads six registers takes a
// slice of its own size, and the same frame leaves no part of the ring.
TEST_F(GLStateTest, ConstantsSurviveTheRingWrappingAround)
{
    GL_REQUIRE_CONTEXT(made);
    // A failed ASSERT returns from the lambda only, so the loop at the end still runs the other
    // size.
    const auto drawFrameOfConstantChanges = [&](unsigned read) {
        GLProgramSource reads5 = Program(kColourPixels);
        reads5.vertex = R"(
layout(location = 0) in vec4 v0;
out vec4 io_COLOR0;
out vec4 io_TEXCOORD0;
void vs_main() { gl_Position = v0; io_COLOR0 = vc[5]; io_TEXCOORD0 = vec4(0.0); }
)";
        reads5.vertexConstantsRead = read;
        UseProgram(reads5);
        // The statistic is a running count, so the test works with the difference across the
        // frame.
        const uint64_t fencesBefore = platform::d3d9::GLStats(*platform::d3d9::test::GLBackendOf(device)).constantRingFences;
        const int width = 120, height = 80, count = width * height;  // 9,600 draws
        std::vector<Vertex> quads;
        quads.reserve(size_t(count) * 6);
        for (int i = 0; i < count; ++i) {
            const float x = float(i % width), y = float(i / width);
            // Direct3D 9 has pixel centres at whole coordinates, so a quad from x - 0.5 to x + 0.5
            // covers exactly one pixel, and pixel i records what draw i saw.
            const auto q = ScreenQuad(x - 0.5f, y - 0.5f, x + 0.5f, y + 0.5f, 640, 480, 0);
            quads.insert(quads.end(), q.begin(), q.end());
        }
        IDirect3DVertexBuffer9* vb = Buffer(quads);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        for (int i = 0; i < count; ++i) {
            // Red and green hold the low and high byte of the draw number, so no two of the 9,600
            // draws share a colour. Draw 300 gives red 44 and green 1; a constant left over from
            // another draw is visible.
            const float colour[4] = {float(i % 256) / 255, float(i / 256 % 256) / 255, 0.5f, 1};
            device->SetVertexShaderConstantF(5, colour, 1);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(i) * 6, 2);
        }
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const CapturedImage image = Capture();
        int wrong = 0;
        for (int i = 0; i < count; ++i) {
            const uint32_t expected = 0xFF000000u | uint32_t(i % 256) << 16 | uint32_t(i / 256 % 256) << 8 | 0x80u;
            const uint32_t got = Bgra(image, UINT(i % width), UINT(i / width));
            // Blue is masked out because 0.5 * 255 = 127.5 may round either way. The count goes up
            // for each mismatch, but only the first three are printed.
            if ((got & 0xFFFFFF00u) != (expected & 0xFFFFFF00u) && wrong++ < 3) {
                ADD_FAILURE() << "draw " << i << ": " << std::hex << got << " instead of " << expected;
            }
        }
        EXPECT_EQ(wrong, 0);
        const uint64_t fences = platform::d3d9::GLStats(*platform::d3d9::test::GLBackendOf(device)).constantRingFences - fencesBefore;
        if (read == 256) {
            // 9,600 draws of 4,096 bytes make 37.5 MiB, which crosses the end of an 8 MiB part at
            // least four times.
            EXPECT_GE(fences, 4u);  // 38 MiB through a ring of four 8 MiB parts
        } else {
            // Six registers of 16 bytes are 96 bytes a draw, about 0.9 MiB for the frame and far
            // less than one part.
            EXPECT_EQ(fences, 0u);
        }
    };
    // 256 stands for the whole register file; 6 is the smallest count that still includes register
    // 5, which the shader reads.
    for (const unsigned read : {256u, 6u}) {
        SCOPED_TRACE(read);
        drawFrameOfConstantChanges(read);
    }
}

// A long scene reaches the driver in batches while it is still being drawn,
// whether or not the draws change constants and however they are uploaded:
// a software driver rasterises only what it was handed, so a scene held
// back to its end is rasterised after its last draw instead of beside it.
TEST_F(GLStateTest, LongScenesReachTheDriverInBatches)
{
    GL_REQUIRE_CONTEXT(made);
    struct Case {
        const char* name;
        bool writeEachDraw;
        platform::d3d9::GLConstantUpload upload;
    };
    // Between them the rows vary the two things that might decide when work is handed over:
    // whether a constant changes between draws, and how constants are uploaded.
    const Case cases[] = {
        {"no constant writes", false, platform::d3d9::GLConstantUpload::DirtyRange},
        {"a read register written each draw", true, platform::d3d9::GLConstantUpload::DirtyRange},
        {"whole files each draw", true, platform::d3d9::GLConstantUpload::WholeFiles},
    };
    auto* gl = platform::d3d9::test::GLBackendOf(device);
    GLProgramSource reads5 = Program(kColourPixels);
    reads5.vertex = R"(
layout(location = 0) in vec4 v0;
out vec4 io_COLOR0;
out vec4 io_TEXCOORD0;
void vs_main() { gl_Position = v0; io_COLOR0 = vc[5]; io_TEXCOORD0 = vec4(0.0); }
)";
    reads5.vertexConstantsRead = 6;
    UseProgram(reads5);
    IDirect3DVertexBuffer9* vb = Buffer(ScreenQuad(0, 0, 1, 1, 640, 480, 0));
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    const int draws = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::d3d9::GLSetConstantUpload(*gl, c.upload);
        const float red[4] = {1, 0, 0, 1};
        device->SetVertexShaderConstantF(5, red, 1);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        const uint64_t before = platform::d3d9::GLStats(*gl).batchesHandedOver;
        for (int i = 0; i < draws; ++i) {
            if (c.writeEachDraw) {
                const float colour[4] = {1, float(i % 256) / 255, 0, 1};
                device->SetVertexShaderConstantF(5, colour, 1);
            }
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
        }
        // Read before EndScene, so that a hand-over caused by ending the scene is not counted.
        // Only batches that left while the scene was open can satisfy the lower bound.
        const uint64_t handed = platform::d3d9::GLStats(*gl).batchesHandedOver - before;
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_GE(handed, 3u) << "of " << draws << " draws";
        // 1000 / 64 is 15 in whole numbers, so between 3 and 15 hand-overs are accepted, an
        // average of at least 64 draws per batch.
        EXPECT_LE(handed, uint64_t(draws / 64)) << "a hand-off per few draws costs the driver more than it gives";
    }
    // The upload mode belongs to the back end and outlasts a case, so the WholeFiles of the last
    // row is set back here.
    platform::d3d9::GLSetConstantUpload(*gl, platform::d3d9::GLConstantUpload::DirtyRange);
}

TEST_F(GLStateTest, PixelConstantsReachThePixelPrograms)
{
    GL_REQUIRE_CONTEXT(made);
    // Adding two registers far apart makes the blue channel depend on both: 0.5 + 0.5 = 1. If
    // register 31 did not arrive, blue would stay near 128.
    UseProgram(Program("void ps_main() { oC0 = pc[3] + pc[31]; }\n"));
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1}, blue[4] = {0, 0, 0.5f, 0};
    device->SetPixelShaderConstantF(3, grey, 1);
    device->SetPixelShaderConstantF(31, blue, 1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    DrawList(FullQuad(0));
    const uint32_t got = Bgra(Capture(), 3, 3);
    // Red is 0.5, or 127.5 in 8 bits, and may round either way; blue reaches 1.0 and can be
    // compared exactly.
    EXPECT_NEAR(double(got >> 16 & 0xFF), 128.0, 1.0);
    EXPECT_EQ(got & 0xFF, 0xFFu);
}

}  // namespace
}  // namespace gltest
