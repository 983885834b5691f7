// The shadow volume renderer on the headless back end: the call log of its
// steps, the states it leaves, and its draws replayed through the reference
// renderer with the stencil: counts on a wall the volumes cut through,
// darkened once, and flagged volumes keeping their inside lit.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ShdFamilies.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspStaticMesh.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnShadowVolumeRenderer.h"
#include "tests/display/DspTestSupport.h"
#include "tests/shaders/ShdTestSupport.h"
#include "tools/ToolMeshFileWriter.h"

namespace {

namespace d3d = platform::d3d9;
using dsptest::RS;

// The size of the replay's picture. Pixel maps onto the same size, so an index it returns fits
// both the colour and the stencil of the reference, 64 x 48 = 3072 pixels.
constexpr UINT kWidth = 64;
constexpr UINT kHeight = 48;

// A closed box volume in world space, its faces wound as the generator's.
struct SVolume {
    // The plain arrays are kept next to the buffers, because the replay needs the geometry itself
    // and the device's draw log only names the buffers.
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    std::unique_ptr<CDspStdIndices> indexBuffer;
    std::unique_ptr<CDspSimpleVertices> vertexBuffer;
    std::unique_ptr<CDspStaticMesh> mesh;

    SVolume(const std::array<float, 3>& lo, const std::array<float, 3>& hi)
    {
        const tool::SShadowGeometry box = tool::BoxGeometry(lo, hi);
        for (const auto& p : box.positions) {
            positions.insert(positions.end(), p.begin(), p.end());
        }
        for (uint32_t i : box.indices) {
            indices.push_back(uint16_t(i));
        }
        indexBuffer = std::make_unique<CDspStdIndices>(uint32_t(indices.size()), 2);
        // The sizes are in bytes: 2 for each 16-bit index here, and 4 for each float of the
        // positions below.
        std::memcpy(indexBuffer->Lock(), indices.data(), indices.size() * 2);
        indexBuffer->Unlock();
        const uint32_t vertices = uint32_t(box.positions.size());
        vertexBuffer = std::make_unique<CDspSimpleVertices>(vertices, 2);
        std::memcpy(vertexBuffer->Lock(), positions.data(), positions.size() * 4);
        vertexBuffer->Unlock();
        const CMatBox bounds(CMatVector3(lo[0], lo[1], lo[2]), CMatVector3(hi[0], hi[1], hi[2]));
        mesh = std::make_unique<CDspStaticMesh>(int32_t(indices.size()), bounds, indexBuffer.get(),
                                                vertexBuffer.get(), int32_t(vertices), false);
    }
    ~SVolume()
    {
        // The mesh was given bare pointers to both buffers, so it goes while they still exist.
        mesh.reset();
    }
    // The item points at this volume's mesh, so the volume must live until the item has been
    // rendered.
    SScnShadowVolumeItem Item(uint8_t technique, uint8_t clipNear = 0) const
    {
        SScnShadowVolumeItem item;
        item.mesh = mesh.get();
        item.technique = technique;
        item.clipNear = clipNear;
        return item;
    }
};

// Unpacks the first program of a shader family into its tokens. The replay thereby runs the
// programs that the renderer itself uses. The check is an EXPECT, as an ASSERT can't be used in a
// function that returns a value.
template <class Family>
std::vector<uint32_t> Tokens()
{
    Family family;
    SDspBytecodeRecord record;
    EXPECT_TRUE(family.GetBytecodeRecord(0, record));
    return shdtest::Inflate(record);
}

// Sets up a view of a wall and two volumes that cut through it. Render drives the renderer on the
// logging device, then Steps reads the order of its calls and Replay turns the logged draws into a
// picture and a stencil.
class ScnShadowVolumeRendererTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        device_ = display_->Device();
        view_ = display_->CreateView(0, 1);
        ASSERT_NE(view_, nullptr);
        view_->SetNearFar(0.5f, 100.0f);
        // At (0, 0, -10) looking along +z; the wall at z 5 faces it.
        view_->SetPerspective(CMatMatrix43(CMatMatrix33(), CMatVector3(0, 0, -10)), 1.2f);
        // The constants are derived from the near and far distances and the camera, so this comes
        // after both are set. Replay and Pixel read these constants, and a stale set would put the
        // geometry elsewhere.
        view_->UpdateShaderConstants();
        renderer_ = std::make_unique<CScnShadowVolumeRenderer>();
        // Two boxes through the wall, overlapping for x in [-1, 1].
        left_ = std::make_unique<SVolume>(std::array<float, 3>{-3, -2, 3}, std::array<float, 3>{1, 2, 7});
        // Both boxes span z 3 to 7, so the wall at z 5 hides their back faces but not their front
        // ones. Each front face is therefore counted on the wall without its back face cancelling
        // it.
        right_ = std::make_unique<SVolume>(std::array<float, 3>{-1, -2, 3}, std::array<float, 3>{3, 2, 7});
        d3d::test::ClearLogs(device_);
    }
    void TearDown() override
    {
        // A test that never called Render has no open scene to end.
        if (begun_) {
            device_->EndScene();
        }
        left_.reset();
        right_.reset();
        renderer_.reset();
        // The view is null if its creation failed in SetUp, since TearDown still runs after a
        // fatal failure there. It is released before the display that made it goes away.
        if (view_) {
            view_->Release();
        }
        DisplayTest::TearDown();
    }
    // Inside the view's frame, with the log emptied first.
    void Render(const std::vector<SScnShadowVolumeItem>& items)
    {
        // The scene is opened once and stays open until TearDown, so a test may render more than
        // once.
        if (!begun_) {
            ASSERT_EQ(device_->BeginScene(), D3D_OK);
            begun_ = true;
        }
        // Steps and Replay read the whole log, so it must hold only the draws of this call.
        d3d::test::ClearLogs(device_);
        renderer_->Render(*view_, items);
        EXPECT_TRUE(d3d::test::ValidationErrors(device_).empty());
    }
    // The render states set and the draws, in order.
    std::vector<std::string> Steps()
    {
        // Keeps the render states word for word, so they can be compared with what RS produces,
        // and shortens each draw to a single word. Other calls are dropped, so the tests don't
        // depend on them.
        std::vector<std::string> steps;
        for (const std::string& line : d3d::test::CallLog(device_)) {
            if (line.rfind("SetRenderState(", 0) == 0) {
                steps.push_back(line);
            } else if (line.rfind("DrawIndexedPrimitive(", 0) == 0) {
                steps.push_back("indexed");
            } else if (line.rfind("DrawPrimitive(", 0) == 0) {
                steps.push_back("quad");
            }
        }
        return steps;
    }

    // The wall (grey, depth written), then every draw of the log replayed
    // with its states; the stencil just before the quad goes to `counted`.
    d3d::test::ReferenceRenderer Replay(std::vector<uint8_t>& counted)
    {
        // Rebuilds on the processor what the logged draws would show. It first draws the wall that
        // the volumes are tested against, then repeats each draw with the states that were set
        // when it was made. Render must have run before.
        d3d::test::ReferenceRenderer reference(kWidth, kHeight);
        reference.Clear(0xFF000000u, 1.0f);
        // The counts start at the base, 128, and not at 0, which leaves room for counting down as
        // well as up.
        reference.ClearStencil(CScnShadowVolumeRenderer::kStencilBase);
        const std::vector<uint32_t> volumeVS = Tokens<CShdVS_ShadowVolume>();
        const std::vector<uint32_t> volumePS = Tokens<CShdPS_ShadowVolume>();
        const std::vector<uint32_t> quadVS = Tokens<CShdVS_ShadowScreenQuad>();
        const std::vector<uint32_t> quadPS = Tokens<CShdPS_ShadowScreenQuad>();
        const std::vector<D3DVERTEXELEMENT9> positions = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}};
        // Loading programs empties the constants: they follow every load.
        EXPECT_TRUE(reference.SetShaders(volumeVS, quadPS));
        // These are the registers that hold the camera, so the wall goes through the same
        // projection as the volumes.
        reference.SetVertexConstants(0, view_->Constants(), CDspView::kConstantRegisters);
        const float grey[4] = {0.6f, 0.6f, 0.6f, 1.0f};
        reference.SetPixelConstants(0, grey, 1);
        reference.SetCull(D3DCULL_NONE);
        // The wall must write its depth. The stencil counts depend on which faces of a volume are
        // in front of it.
        reference.SetDepth(true, true, D3DCMP_LESS);
        const float wall[12] = {-20, 20, 5, 20, 20, 5, 20, -20, 5, -20, -20, 5};
        reference.DrawTriangles(positions, reinterpret_cast<const uint8_t*>(wall), 12, {0, 1, 2, 0, 2, 3});

        auto* buffers = static_cast<CDspBufferDX9*>(DspEngine().bufferManager);
        // Each snapshot holds the states as they were at its draw, so the states restored at the
        // end of Render don't disturb the replay.
        for (const d3d::DrawSnapshot& draw : d3d::test::Draws(device_)) {
            reference.SetCull(D3DCULL(draw.RenderState(D3DRS_CULLMODE)));
            reference.SetDepth(draw.RenderState(D3DRS_ZENABLE) != 0, draw.RenderState(D3DRS_ZWRITEENABLE) != 0,
                               D3DCMPFUNC(draw.RenderState(D3DRS_ZFUNC)));
            reference.SetBlend(draw.RenderState(D3DRS_ALPHABLENDENABLE) != 0,
                               D3DBLENDOP(draw.RenderState(D3DRS_BLENDOP)),
                               D3DBLEND(draw.RenderState(D3DRS_SRCBLEND)), D3DBLEND(draw.RenderState(D3DRS_DESTBLEND)));
            reference.SetAlphaTest(draw.RenderState(D3DRS_ALPHATESTENABLE) != 0,
                                   D3DCMPFUNC(draw.RenderState(D3DRS_ALPHAFUNC)), draw.RenderState(D3DRS_ALPHAREF));
            reference.SetColorWrite(draw.RenderState(D3DRS_COLORWRITEENABLE));
            reference.SetStencil(draw.RenderState(D3DRS_STENCILENABLE) != 0,
                                 D3DCMPFUNC(draw.RenderState(D3DRS_STENCILFUNC)), draw.RenderState(D3DRS_STENCILREF),
                                 D3DSTENCILOP(draw.RenderState(D3DRS_STENCILPASS)),
                                 D3DSTENCILOP(draw.RenderState(D3DRS_STENCILFAIL)),
                                 D3DSTENCILOP(draw.RenderState(D3DRS_STENCILZFAIL)),
                                 draw.RenderState(D3DRS_STENCILMASK), draw.RenderState(D3DRS_STENCILWRITEMASK));
            if (!draw.indexed) {
                // The stencil is copied before the quad is drawn, because the quad resets the
                // counts where it darkens.
                counted = reference.Stencil();
                EXPECT_TRUE(reference.SetShaders(quadVS, quadPS));
                reference.SetPixelConstants(0, renderer_->ShadowColor(), 1);
                // The corners are already in clip space from -1 to 1, so the quad covers the whole
                // picture and needs no camera constants.
                const float quad[18] = {-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
                reference.DrawTriangles(positions, reinterpret_cast<const uint8_t*>(quad), 12, {0, 1, 2, 3, 4, 5});
                continue;
            }
            EXPECT_TRUE(reference.SetShaders(volumeVS, volumePS));
            reference.SetVertexConstants(0, view_->Constants(), CDspView::kConstantRegisters);
            const SVolume* volume = nullptr;
            for (const SVolume* v : {left_.get(), right_.get()}) {
                // A snapshot knows its vertex buffer only by the id of the device's object. The
                // volume is found by comparing that id with the ids of both volumes' buffers.
                if (d3d::test::ObjectId(buffers->Vertex(v->vertexBuffer->BufferId())->buffer) ==
                    draw.streams[0].buffer) {
                    volume = v;
                }
            }
            EXPECT_NE(volume, nullptr);
            if (volume) {
                reference.DrawTriangles(positions, reinterpret_cast<const uint8_t*>(volume->positions.data()), 12,
                                        std::vector<uint32_t>(volume->indices.begin(), volume->indices.end()));
            }
        }
        return reference;
    }
    // The reference pixel a point of the wall falls on.
    size_t Pixel(float x, float y) const
    {
        // Projects a point of the wall as the vertex program would, to find where the tests must
        // look. The point has to be visible, since the result isn't limited to the picture.
        const float* c = view_->Constants();
        float clip[4];
        for (int r = 0; r < 4; ++r) {
            // The four rows of the projection are in registers 3 to 6, four floats each, so row r
            // starts at float 4 x (3 + r). The 5 below is the wall's z.
            const float* row = c + 4 * (3 + r);
            clip[r] = row[0] * x + row[1] * y + row[2] * 5.0f + row[3];
        }
        const int px = int((clip[0] / clip[3] + 1.0f) * 0.5f * kWidth);
        // Clip space runs upward and rows run downward, so y is turned over. A point in the middle
        // of the view gives column 32 and row 24, which is index 24 x 64 + 32 = 1568.
        const int py = int((1.0f - clip[1] / clip[3]) * 0.5f * kHeight);
        return size_t(py) * kWidth + size_t(px);
    }
    static uint8_t Red(const d3d::test::ReferenceRenderer& reference, size_t pixel)
    {
        // Each pixel has four bytes with blue first, so red is at offset 2. The blue check further
        // down reads offset 0.
        return reference.Pixels()[pixel * 4 + 2];
    }

    IDirect3DDevice9* device_ = nullptr;
    CDspView* view_ = nullptr;
    bool begun_ = false;
    std::unique_ptr<CScnShadowVolumeRenderer> renderer_;
    std::unique_ptr<SVolume> left_, right_;
};

// Where `line` comes next after `from`; the size when it does not.
size_t Next(const std::vector<std::string>& steps, size_t from, const std::string& line)
{
    // The search includes from itself, so a caller that wants a later match passes the position
    // plus one. A miss returns the size, and a search from there misses again, so a chain of calls
    // needs checking only at its end.
    for (size_t i = from; i < steps.size(); ++i) {
        if (steps[i] == line) {
            return i;
        }
    }
    return steps.size();
}

TEST_F(ScnShadowVolumeRendererTest, ConstructedWithHalfBlackAndNoBias)
{
    const float* colour = renderer_->ShadowColor();
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0, 0, 0, 0.5f}));
    EXPECT_EQ(renderer_->DepthBias(), 0.0f);
    EXPECT_EQ(renderer_->SlopeScaleDepthBias(), 0.0f);
    EXPECT_NE(renderer_->VolumeDeclaration(), 0u);
}

// The unflagged volume is handed over first, yet the flagged one must be drawn first: the
// unflagged one's stencil test relies on the counts that the flagged one leaves.
TEST_F(ScnShadowVolumeRendererTest, TheCallLogShowsTheStepsInOrder)
{
    Render({right_->Item(0), left_->Item(1)});
    const std::vector<std::string> steps = Steps();
    const size_t on = Next(steps, 0, RS(D3DRS_STENCILENABLE, TRUE));
    ASSERT_LT(on, steps.size());
    // Colour writes off before the first volume and not touched until after
    // the last.
    const size_t off = Next(steps, on, RS(D3DRS_COLORWRITEENABLE, 0));
    const size_t firstDraw = Next(steps, on, "indexed");
    ASSERT_LT(off, firstDraw);
    size_t lastDraw = firstDraw;
    for (size_t i = firstDraw; i < steps.size(); ++i) {
        if (steps[i] == "indexed") {
            lastDraw = i;
        }
    }
    // The comma in the searched text ends the state's number, so a state whose number merely
    // starts with the same digits doesn't match.
    for (size_t i = off + 1; i < lastDraw; ++i) {
        EXPECT_EQ(steps[i].rfind("SetRenderState(" + std::to_string(D3DRS_COLORWRITEENABLE) + ",", 0),
                  std::string::npos)
            << steps[i];
    }
    // The flagged volume: back faces counting down, then front faces up.
    size_t at = Next(steps, on, RS(D3DRS_STENCILREF, 0));
    // With ALWAYS the stored count isn't looked at, so a flagged volume counts wherever its faces
    // pass the depth test.
    at = Next(steps, at, RS(D3DRS_STENCILFUNC, D3DCMP_ALWAYS));
    at = Next(steps, at, RS(D3DRS_STENCILPASS, D3DSTENCILOP_DECR));
    at = Next(steps, at, RS(D3DRS_CULLMODE, D3DCULL_CW));
    EXPECT_EQ(Next(steps, at, "indexed"), firstDraw);
    at = Next(steps, firstDraw, RS(D3DRS_STENCILPASS, D3DSTENCILOP_INCR));
    at = Next(steps, at, RS(D3DRS_CULLMODE, D3DCULL_CCW));
    const size_t second = Next(steps, at, "indexed");
    // The unflagged one in two rounds, only where no flagged one counted.
    at = Next(steps, second, RS(D3DRS_STENCILREF, 128));
    // The test compares the reference with the stored count, so 128 passes against 128 or less and
    // fails against the 129 that a flagged volume leaves. Counting down comes first for the same
    // reason: a count raised to 129 first would block the later step down.
    at = Next(steps, at, RS(D3DRS_STENCILFUNC, D3DCMP_GREATEREQUAL));
    at = Next(steps, at, RS(D3DRS_STENCILPASS, D3DSTENCILOP_DECR));
    const size_t third = Next(steps, at, "indexed");
    at = Next(steps, third, RS(D3DRS_STENCILPASS, D3DSTENCILOP_INCR));
    at = Next(steps, at, RS(D3DRS_CULLMODE, D3DCULL_CW));
    const size_t fourth = Next(steps, at, "indexed");
    ASSERT_LT(fourth, steps.size());
    EXPECT_EQ(fourth, lastDraw);
    // One quad, then the restored states.
    const size_t quad = Next(steps, fourth, "quad");
    ASSERT_LT(quad, steps.size());
    // The search starts one past the quad, as it would otherwise find the same one again. However
    // many volumes there are, the darkening is one draw.
    EXPECT_EQ(Next(steps, quad + 1, "quad"), steps.size());
    at = Next(steps, quad, RS(D3DRS_STENCILENABLE, FALSE));
    ASSERT_LT(at, steps.size());
    for (const std::string& line : {RS(D3DRS_CULLMODE, D3DCULL_CCW), RS(D3DRS_ZWRITEENABLE, TRUE),
                                    RS(D3DRS_ZFUNC, D3DCMP_LESS), RS(D3DRS_STENCILREF, 0),
                                    RS(D3DRS_STENCILFUNC, D3DCMP_ALWAYS)}) {
        EXPECT_LT(Next(steps, at, line), steps.size()) << line;
    }
    size_t draws = 0;
    for (const std::string& step : steps) {
        draws += step == "indexed";
    }
    // Two volumes, each drawn once for its front and once for its back faces.
    EXPECT_EQ(draws, 4u);
    // The device is left as the cache thinks it is.
    DWORD value = 0;
    // This asks the device itself. The log shows only which calls were made, and a state cache may
    // leave out calls it takes to be needless.
    device_->GetRenderState(D3DRS_STENCILENABLE, &value);
    EXPECT_EQ(value, DWORD(FALSE));
    device_->GetRenderState(D3DRS_COLORWRITEENABLE, &value);
    EXPECT_NE(value, 0u);
}

// The frame around the volumes is kept even when there are none, so the states must end as they do
// after a full run. The stencil test and the replace operation that belong to the quad must not
// appear.
TEST_F(ScnShadowVolumeRendererTest, AnEmptyListSetsAndRestoresStatesButDrawsNothing)
{
    Render({});
    const std::vector<std::string> steps = Steps();
    for (const std::string& step : steps) {
        EXPECT_NE(step, "indexed");
        EXPECT_NE(step, "quad");
    }
    EXPECT_LT(Next(steps, 0, RS(D3DRS_STENCILENABLE, TRUE)), steps.size());
    EXPECT_LT(Next(steps, 0, RS(D3DRS_COLORWRITEENABLE, 0)), steps.size());
    EXPECT_EQ(Next(steps, 0, RS(D3DRS_STENCILFUNC, D3DCMP_GREATER)), steps.size()) << "no step 8";
    EXPECT_EQ(Next(steps, 0, RS(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE)), steps.size());
    DWORD value = 0;
    device_->GetRenderState(D3DRS_STENCILENABLE, &value);
    EXPECT_EQ(value, DWORD(FALSE));
    device_->GetRenderState(D3DRS_ZWRITEENABLE, &value);
    EXPECT_EQ(value, DWORD(TRUE));
    device_->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_LESS));
    device_->GetRenderState(D3DRS_STENCILFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_ALWAYS));
    EXPECT_EQ(DspEngine().renderStateCache->colourWriteMask, 14u) << "the cached mask restored";
}

TEST_F(ScnShadowVolumeRendererTest, TheClipNearItemGetsTheNearPlaneMovedAlongItsSignAndTheDepth)
{
    Render({left_->Item(0, 1)});
    const CMatPlane& plane = view_->frustum.GetPlane(CMatFrustum::PlaneNear);
    // The shift below takes its direction from the sign of d, so a d of zero would make the
    // expected value ambiguous.
    ASSERT_NE(plane.d, 0.0f);
    // The distance grows away from zero: a d of 9.5 becomes 10.5 and one of -9.5 becomes -10.5.
    // The second register holds the near distance plus 0.1, here 0.5 + 0.1 = 0.6.
    const float sign = plane.d > 0 ? 1.0f : -1.0f;
    float constants[8];
    device_->GetVertexShaderConstantF(CScnShadowVolumeRenderer::kClipNearRegister, constants, 2);
    EXPECT_EQ(std::vector<float>(constants, constants + 8),
              (std::vector<float>{plane.normal.x, plane.normal.y, plane.normal.z, plane.d + sign,
                                  view_->nearZ + 0.1f, 0, 0, 0}));
    // Drawn with the clip-near program.
    const std::vector<d3d::DrawSnapshot> draws = d3d::test::Draws(device_);
    // Two draws for the one volume, then the quad. Both volume draws must use the same vertex
    // program, or the two faces would be clipped differently.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_NE(draws[0].vertexShader, draws[2].vertexShader) << "volumes, then the quad";
    EXPECT_EQ(draws[0].vertexShader, draws[1].vertexShader);
}

TEST_F(ScnShadowVolumeRendererTest, TheDepthBiasesApplyToTheVolumesAndAreRestored)
{
    renderer_->SetDepthBias(0.002f);
    renderer_->SetSlopeScaleDepthBias(1.5f);
    Render({left_->Item(0)});
    const std::vector<d3d::DrawSnapshot> draws = d3d::test::Draws(device_);
    ASSERT_EQ(draws.size(), 3u);
    // Direct3D takes these two states as the bits of a float inside a DWORD. Copying the bytes
    // gives the number back, where a cast would convert the integer's value.
    auto asFloat = [](DWORD bits) {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    };
    EXPECT_EQ(asFloat(draws[0].RenderState(D3DRS_DEPTHBIAS)), 0.002f);
    EXPECT_EQ(asFloat(draws[1].RenderState(D3DRS_SLOPESCALEDEPTHBIAS)), 1.5f);
    // Starts at 1 so that a query which wrote nothing couldn't pass for the expected zero.
    DWORD value = 1;
    device_->GetRenderState(D3DRS_DEPTHBIAS, &value);
    EXPECT_EQ(asFloat(value), 0.0f);
    device_->GetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, &value);
    EXPECT_EQ(asFloat(value), 0.0f);
}

TEST_F(ScnShadowVolumeRendererTest, TwoOverlappingVolumesCount126AndDarkenOnceWithTheSetColour)
{
    renderer_->SetShadowColor(0.0f, 0.0f, 0.2f, 0.5f);
    Render({left_->Item(0), right_->Item(0)});
    std::vector<uint8_t> counted;
    const d3d::test::ReferenceRenderer reference = Replay(counted);
    ASSERT_EQ(counted.size(), size_t(kWidth) * kHeight);
    const size_t leftOnly = Pixel(-2, 0.7f), overlap = Pixel(0, 0.7f), rightOnly = Pixel(2, 0.7f),
                 above = Pixel(0, 3.5f);
    // On the wall, the front face at z 3 passes the depth test and takes one off, while the back
    // face at z 7 is hidden and adds nothing back. One volume gives 128 - 1 = 127 and two give
    // 126. The point at y 3.5 is above both boxes and stays at 128.
    EXPECT_EQ(counted[leftOnly], 127);
    EXPECT_EQ(counted[overlap], 126);
    EXPECT_EQ(counted[rightOnly], 127);
    EXPECT_EQ(counted[above], 128);
    // The quad replaces the counts it darkens with the base value, so the stencil ends as it
    // began.
    for (const uint8_t value : reference.Stencil()) {
        ASSERT_EQ(value, 128);
    }
    // 0.6 half covered by black: 0.3; blue 0.6 x 0.5 + 0.2 x 0.5.
    const int darkRed = int(std::lround(0.3f * 255.0f));
    EXPECT_NEAR(Red(reference, leftOnly), darkRed, 1);
    // Red is the same under one volume and under two. Darkened twice, the overlap would be 0.6 x
    // 0.5 x 0.5 = 0.15, or about 38 instead of 76.
    EXPECT_EQ(Red(reference, overlap), Red(reference, leftOnly));
    EXPECT_EQ(Red(reference, rightOnly), Red(reference, leftOnly));
    EXPECT_NEAR(reference.Pixels()[overlap * 4], std::lround(0.4f * 255.0f), 1);
    EXPECT_NEAR(Red(reference, above), std::lround(0.6f * 255.0f), 1);
}

// The left volume is flagged and the right one isn't. Where they overlap the flagged one must win,
// although it is handed over second.
TEST_F(ScnShadowVolumeRendererTest, AFlaggedVolumeKeepsItsOverlapWithAnUnflaggedOneLit)
{
    Render({right_->Item(0), left_->Item(1)});
    std::vector<uint8_t> counted;
    const d3d::test::ReferenceRenderer reference = Replay(counted);
    const size_t leftOnly = Pixel(-2, 0.7f), overlap = Pixel(0, 0.7f), rightOnly = Pixel(2, 0.7f);
    EXPECT_EQ(counted[leftOnly], 129);
    // The flagged volume has raised the count to 129. The unflagged one is tested with 128 >= 129,
    // fails and leaves the count alone, so the overlap isn't darkened. On the right its test meets
    // 128, passes and gives 127.
    EXPECT_EQ(counted[overlap], 129);
    EXPECT_EQ(counted[rightOnly], 127);
    const int lit = int(std::lround(0.6f * 255.0f));
    // Counts above 128 are not darkened, so the overlap and the left part keep the wall's grey of
    // 0.6 x 255 = 153. The tolerance of 1 allows for rounding to bytes.
    EXPECT_NEAR(Red(reference, overlap), lit, 1);
    EXPECT_NEAR(Red(reference, leftOnly), lit, 1);
    EXPECT_NEAR(Red(reference, rightOnly), std::lround(0.3f * 255.0f), 1);
}

}  // namespace
