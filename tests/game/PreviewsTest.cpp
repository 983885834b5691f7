// The order previews over a windowless device: the ribbon's and the arrow's
// fixed buffers, the shapes fed through their constants, the route's cut,
// the scroll, and which pass draws which preview with what state.
#include "game/Previews.h"

#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspStaticMesh.h"
#include "display/DspContext.h"
#include "math/MatMatrix.h"
#include "tests/game/SystemTestSupport.h"
#include "tests/support/TestAllocations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Game::Kv::CPlayerArrowPreview;
using Game::Kv::CPlayerCurvePreview;
using Game::Kv::CPlayerPathPreview;
using Game::Kv::CPlayerPreview;

class PreviewsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(systemtest::StartWindowlessDisplay(display)); }
    void TearDown() override
    {
        if (view != nullptr)
            view->Release();
        systemtest::StopWindowlessDisplay(display);
        platform::d3d9::SetConfig(platform::d3d9::Config{});
    }
    CDspView& View()
    {
        if (view == nullptr)
            view = DspEngine().display->CreateView(0, 1);
        return *view;
    }

    DWORD RenderState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0xFFFFFFFFu;
        EXPECT_EQ(display->Device()->GetRenderState(state, &value), D3D_OK);
        return value;
    }

    CDspMainDX9* display = nullptr;
    CDspView* view = nullptr;
};

// The four bytes of vertex i: blue, green, red, alpha.
std::vector<uint8_t> VertexBytes(CDspVertices& vertices, uint32_t index)
{
    const auto* data = static_cast<const uint8_t*>(vertices.Lock());
    EXPECT_NE(data, nullptr);
    std::vector<uint8_t> bytes;
    if (data != nullptr)
        bytes.assign(data + index * 4, data + index * 4 + 4);
    vertices.Unlock();
    return bytes;
}

TEST_F(PreviewsTest, RibbonVerticesRunThreeFractionsASegmentAndIndicesPairThem)
{
    CPlayerCurvePreview curve(false);
    EXPECT_EQ(curve.GetVertices().Count(), 236u);
    EXPECT_EQ(curve.GetIndices().Count(), 234u * 3u);
    // Pair k: blue the fraction, green the segment, red the side.
    const struct {
        uint32_t pair;
        uint8_t blue, green;
    } pairs[] = {{0, 0, 0}, {1, 85, 0}, {2, 170, 0}, {3, 0, 1}, {117, 0, 39}};
    for (const auto& p : pairs) {
        for (uint32_t side = 0; side < 2; ++side) {
            const std::vector<uint8_t> bytes = VertexBytes(curve.GetVertices(), p.pair * 2 + side);
            ASSERT_EQ(bytes.size(), 4u);
            EXPECT_EQ(bytes[0], p.blue) << p.pair;
            EXPECT_EQ(bytes[1], p.green) << p.pair;
            EXPECT_EQ(bytes[2], side == 0 ? 0 : 255) << p.pair;
        }
    }
    const auto* indices = static_cast<const uint16_t*>(curve.GetIndices().Lock());
    ASSERT_NE(indices, nullptr);
    const uint16_t segment5[6] = {10, 11, 13, 10, 13, 12};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(indices[5 * 6 + i], segment5[i]) << i;
    EXPECT_EQ(indices[116 * 6 + 2], 235) << "the last segment ends on the last vertex";
    curve.GetIndices().Unlock();
}

TEST_F(PreviewsTest, RibbonTextureRepeatsWholeTimesAndScrollsFromTheNextPoints)
{
    CPlayerCurvePreview curve(true);
    // Segments of 3, 4 and 5: 12 units, ceil(12 x 0.1995) = 3 repeats.
    const std::vector<CMatVector3> points = {{0, 0, 0}, {3, 0, 0}, {3, 0, 4}, {3, 5, 4}};
    curve.SetPoints(points);
    ASSERT_EQ(curve.GetPointCount(), 4);
    const float k = 3.0f / 12.0f;
    const float expectedV[] = {0.0f, -3.0f * k, -7.0f * k, -12.0f * k};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(curve.GetControlPoint(i)[3], expectedV[i], 1e-6f) << i;
    // Tangents from the neighbours, halved; ends use themselves.
    EXPECT_FLOAT_EQ(curve.GetControlPoint(0)[4], 1.5f);
    EXPECT_FLOAT_EQ(curve.GetControlPoint(1)[6], 2.0f);
    // Sides: d x (0, 1, 0) = (-d.z, 0, d.x), the last from the last segment
    // (straight up: no ground side).
    EXPECT_FLOAT_EQ(curve.GetControlPoint(0)[8], 0.0f);
    EXPECT_FLOAT_EQ(curve.GetControlPoint(0)[10], 1.0f);
    EXPECT_FLOAT_EQ(curve.GetControlPoint(1)[8], -1.0f);
    EXPECT_FLOAT_EQ(curve.GetControlPoint(3)[8], curve.GetControlPoint(2)[8]);
    EXPECT_FLOAT_EQ(curve.GetControlPoint(2)[11], 1.5f);

    curve.SetTime(0.0f);
    curve.Advance(0.1f);
    EXPECT_FLOAT_EQ(curve.GetScroll(), -0.25f);
    EXPECT_FLOAT_EQ(curve.GetControlPoint(0)[3], 0.0f) << "the scroll waits for the next points";
    curve.SetPoints(points);
    EXPECT_FLOAT_EQ(curve.GetControlPoint(0)[3], 0.25f);
    EXPECT_NEAR(curve.GetControlPoint(3)[3], -3.0f + 0.25f, 1e-6f);

    // Coinciding points cover no length: every v is the scroll alone.
    curve.SetPoints({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(curve.GetControlPoint(i)[3], 0.25f) << i;
        EXPECT_FALSE(std::isnan(curve.GetControlPoint(i)[8])) << i;
    }
    // Forty points at most.
    curve.SetPoints(std::vector<CMatVector3>(55, CMatVector3(0, 0, 0)));
    EXPECT_EQ(curve.GetPointCount(), 40);
}

TEST_F(PreviewsTest, ArrowPointsStopAtTheCapacityCarryTheirWeightsAndTheVPattern)
{
    CPlayerArrowPreview arrow(false, 60);
    EXPECT_EQ(arrow.GetVertices().Count(), 122u);
    for (uint32_t i : {0u, 1u}) {
        EXPECT_EQ(VertexBytes(arrow.GetVertices(), i)[0], 128) << "the first point at half opacity";
        EXPECT_EQ(VertexBytes(arrow.GetVertices(), i)[2], i == 0 ? 0 : 255);
    }
    EXPECT_EQ(VertexBytes(arrow.GetVertices(), 2)[0], 255);
    EXPECT_EQ(VertexBytes(arrow.GetVertices(), 3)[1], 1);

    // 600 units at 8: 75 + 3 points wanted, 60 held: registers c11 to c70.
    arrow.SetPath(CMatVector3(10, 1, 20), CMatVector3(10, 1, 620), 8.0f, 0.5f);
    EXPECT_EQ(arrow.GetSegmentsInUse(), 59);
    EXPECT_LE(CPlayerArrowPreview::kPointRegister + arrow.GetSegmentsInUse(), 70);
    EXPECT_FLOAT_EQ(arrow.GetPoint(0)[2], 20.0f);
    EXPECT_FLOAT_EQ(arrow.GetPoint(0)[1], 1.5f) << "no ground below: the height above the start";
    EXPECT_FLOAT_EQ(arrow.GetPoint(1)[2], 30.0f) << "600 / 60 apart";
    // Side: d x (0, 1, 0) for d = +z, times half the segment length.
    EXPECT_FLOAT_EQ(arrow.GetSide()[0], -4.0f);
    EXPECT_FLOAT_EQ(arrow.GetSide()[3], 1.0f);

    const std::vector<CMatVector3> six = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
    arrow.SetPoints(six, CMatVector3(0, 0, 1));
    ASSERT_EQ(arrow.GetSegmentsInUse(), 5);
    const float v[] = {0.05f, 0.45f, 0.05f, 0.45f, 0.5f, 0.91f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(arrow.GetPoint(i)[3], v[i]) << i;

    // No segment length: no points, nothing drawn.
    for (float length : {0.0f, -2.0f}) {
        arrow.SetPath(CMatVector3(0, 0, 0), CMatVector3(0, 0, 50), length, 0.5f);
        EXPECT_EQ(arrow.GetSegmentsInUse(), 0) << length;
    }
    arrow.SetPoints({CMatVector3(0, 0, 0)}, CMatVector3(0, 0, 1));
    EXPECT_EQ(arrow.GetSegmentsInUse(), 0) << "one position: nothing happens";
}

TEST_F(PreviewsTest, ARouteIsCutToTheBufferAndItsMarkersPulseOutOfPhase)
{
    CPlayerPathPreview path;
    path.SetTime(0.25f);
    EXPECT_FLOAT_EQ(path.GetTime(), 1.5f);
    Game::Kv::SRoute route;
    route.destination = CMatVector3(5, 0, 5);
    path.SetRoute(route);
    EXPECT_EQ(path.GetTriangleCount(), 2) << "the destination quad alone";

    for (int i = 0; i < 700; ++i)
        route.markers.push_back({CMatVector3(float(i), 1.0f, 0.0f), 0.3f});
    path.SetRoute(route);
    // 333 markers leave 4 slots: too few for the destination.
    EXPECT_EQ(path.GetTriangleCount(), 333 * 4);

    route.markers.resize(2);
    path.colour = {0.5f, 1.0f, 0.25f};
    path.SetRoute(route);
    ASSERT_EQ(path.GetTriangleCount(), 2 * 4 + 2);
    const auto* data = static_cast<const uint8_t*>(path.GetVertices().Lock());
    ASSERT_NE(data, nullptr);
    const uint32_t stride = path.GetVertices().Stride();
    auto red = [&](uint32_t vertex) { return data[vertex * stride + 14]; };
    for (int marker = 0; marker < 2; ++marker) {
        const float g = (std::sin(1.5f + 0.62831855f * float(marker)) + 1.0f) * 0.5f * 0.3f + 0.8f;
        // Underlay first (black, alpha 80), then the marker in the pulsed colour.
        EXPECT_EQ(red(uint32_t(marker) * 12), 0);
        EXPECT_EQ(data[marker * 12 * stride + 15], 80);
        EXPECT_EQ(red(uint32_t(marker) * 12 + 6), uint8_t(std::min(0.5f * g, 1.0f) * 255.0f)) << marker;
        EXPECT_EQ(data[(marker * 12 + 6) * stride + 13], 255) << "green limited to 1";
        EXPECT_EQ(data[(marker * 12 + 6) * stride + 15], 190);
    }
    // The destination: alpha + 50, not rotated, lifted by 2.
    float y = 0.0f;
    std::memcpy(&y, data + 24 * stride + 4, 4);
    EXPECT_FLOAT_EQ(y, 2.0f);
    EXPECT_EQ(data[24 * stride + 15], 240);
    path.GetVertices().Unlock();
}

TEST_F(PreviewsTest, TheMouseControlsPreviewsDrawBlendedTheHudsInPlanModeAndMarkTheStencil)
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    ASSERT_NE(states, nullptr);
    CPlayerCurvePreview mouse(false);
    CPlayerCurvePreview hud(true);
    CDspView& view = View();
    const struct {
        bool hudPreview;
        uint32_t mode;
        bool draws;
    } cases[] = {
        {false, 7, true}, {false, 8, false}, {false, 4, true}, {false, 1, false},
        {true, 7, false}, {true, 8, true},   {true, 4, true},  {true, 1, false},
    };
    for (const auto& c : cases) {
        CPlayerCurvePreview& preview = c.hudPreview ? hud : mouse;
        preview.visible = 1;
        view.renderMode = c.mode;
        // The pass's own state before the preview.
        states->SetBlendMode(2, 0, 0.0f);
        states->SetColorWriteMask(15);
        SCOPED_TRACE(testing::Message() << (c.hudPreview ? "hud" : "mouse") << " mode " << c.mode);
        EXPECT_EQ(preview.BeginPreviewPass(view), c.draws);
        if (!c.draws)
            continue;
        EXPECT_EQ(states->depthPreset, 8u) << "less-or-equal without writes";
        EXPECT_EQ(states->cullMode, 0u);
        if (c.mode != 4) {
            EXPECT_EQ(states->blendPreset, 5u);
            EXPECT_EQ(states->alphaTestMode, 0u);
        } else if (c.hudPreview) {
            EXPECT_EQ(states->blendPreset, 0u);
            EXPECT_EQ(states->alphaTestMode, 1u);
            EXPECT_EQ(states->alphaReference, 0.25f);
            EXPECT_EQ(states->colourWriteMask, 0u) << "stencil only";
            // What reaches the device: greater than 63, and a 0 written
            // wherever the preview passes.
            EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATER));
            EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 63u);
            EXPECT_EQ(RenderState(D3DRS_STENCILPASS), DWORD(D3DSTENCILOP_REPLACE));
            EXPECT_EQ(RenderState(D3DRS_STENCILFAIL), DWORD(D3DSTENCILOP_KEEP));
            EXPECT_EQ(RenderState(D3DRS_STENCILZFAIL), DWORD(D3DSTENCILOP_KEEP));
            EXPECT_EQ(RenderState(D3DRS_STENCILFUNC), DWORD(D3DCMP_ALWAYS));
            EXPECT_EQ(RenderState(D3DRS_STENCILREF), 0u);
        } else {
            EXPECT_EQ(states->blendPreset, 2u) << "the pass's own blending";
            EXPECT_EQ(states->colourWriteMask, 15u);
        }
        preview.EndPreviewPass(view);
        EXPECT_EQ(states->cullMode, 2u) << "back to counter-clockwise";
        if (c.mode == 4 && c.hudPreview) {
            // The pass's own state again: colour, and drawing where marked.
            EXPECT_EQ(states->colourWriteMask, 14u);
            EXPECT_EQ(RenderState(D3DRS_STENCILPASS), DWORD(D3DSTENCILOP_KEEP));
            EXPECT_EQ(RenderState(D3DRS_STENCILFUNC), DWORD(D3DCMP_EQUAL));
            EXPECT_EQ(RenderState(D3DRS_STENCILREF), 1u);
        }
    }
    hud.visible = 0;
    view.renderMode = 8;
    EXPECT_FALSE(hud.BeginPreviewPass(view)) << "hidden";
}

TEST_F(PreviewsTest, TheBandsSideIsPerpendicularOnTheGroundAndTheFanGetsItsMesh)
{
    Game::Kv::CPlayerAimingPreview band(0.75f);
    band.SetLine(CMatVector3(1, 0, 1), CMatVector3(1, 3, 5));
    EXPECT_FLOAT_EQ(band.GetSide()[0], -0.75f);
    EXPECT_FLOAT_EQ(band.GetSide()[2], 0.0f);
    band.SetLine(CMatVector3(1, 0, 1), CMatVector3(1, 0, 1));
    EXPECT_FLOAT_EQ(band.GetSide()[0], 0.0f) << "no direction leaves no side";
    band.SetColour(1, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(band.GetColour(1), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(band.GetColour(0), (std::array<float, 4>{0.4f, 0.9f, 0.4f, 0.6f}));

    Game::Kv::CPlayerSightPreview fan;
    EXPECT_EQ(fan.GetMesh(), nullptr);
    fan.SetSight(CMatVector3(4, 1, -2), 0.5f, 30.0f, 45.0f);
    EXPECT_FLOAT_EQ(fan.GetConeAngle(), 90.0f * 0.017453292f);
    ASSERT_NE(fan.GetMesh(), nullptr);
    EXPECT_EQ(fan.GetMesh()->vertexCount, 121u);
    EXPECT_EQ(fan.GetMesh()->primitiveCount, 119u);
    // The bounds reach the range along the heading (the middle ray).
    const float aheadX = 4.0f + 30.0f * std::cos(0.5f);
    EXPECT_GE(fan.GetMesh()->boundsMax.x, aheadX - 1e-3f);
    EXPECT_LE(fan.GetMesh()->boundsMin.x, 4.0f);
}

// The world view calls its items in every pass; the see-through fan draws
// in its own pass alone and leaves the passes' counter-clockwise culling
// behind (what it draws with shows from above on the yard's frame).
TEST_F(PreviewsTest, TheFanDrawsOnceAFrameInItsOwnPass)
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    ASSERT_NE(states, nullptr);
    CDspView& view = View();
    view.SetNearFar(0.5f, 200.0f);
    // From above, looking down at the fan.
    CMatMatrix43 camera;
    MatMatrix43LookAt(CMatVector3(4.0f, 0.0f, -2.0f), camera, CMatVector3(4.0f, 40.0f, -12.0f),
                      CMatVector3(0.0f, 1.0f, 0.0f));
    view.SetPerspective(camera, 1.0f);
    Game::Kv::CPlayerSightPreview fan;
    fan.SetSight(CMatVector3(4, 1, -2), 0.5f, 30.0f, 45.0f);
    for (const uint8_t layer : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(testing::Message() << "plan-mode layer " << int(layer));
        fan.planModeLayer = layer;
        CDspContext context;
        for (uint32_t mode = 1; mode <= 8; ++mode) {
            view.renderMode = mode;
            states->SetCullMode(CPlayerPreview::CULL_COUNTER_CLOCKWISE);
            const uint32_t before = DspStatistics().drawCalls;
            fan.Render(view, context);
            EXPECT_EQ(DspStatistics().drawCalls - before, mode == (layer != 0 ? 8u : 7u) ? 1u : 0u)
                << "mode " << mode;
            EXPECT_EQ(states->cullMode, uint32_t(CPlayerPreview::CULL_COUNTER_CLOCKWISE)) << "mode " << mode;
        }
    }
}

// Plan mode sets every fan every frame: the fan keeps its mesh and buffers
// and rewrites the positions and the bounds of the new sight.
TEST_F(PreviewsTest, AFanSetAgainKeepsItsMeshAndFollowsTheNewSight)
{
    Game::Kv::CPlayerSightPreview fan;
    fan.SetSight(CMatVector3(4, 1, -2), 0.5f, 30.0f, 45.0f);
    const CDspStaticMesh* mesh = fan.GetMesh();
    ASSERT_NE(mesh, nullptr);
    const int32_t vertexBuffer = mesh->GetVertices(0)->BufferId();
    const int32_t indexBuffer = mesh->GetIndices()->BufferId();

    // Facing +x from (-10, 3, 7), a quarter turn open: the side rays end
    // about 21.2 ahead, only the middle one reaches the full 30.
    fan.SetSight(CMatVector3(-10, 3, 7), 0.0f, 30.0f, 45.0f);
    ASSERT_EQ(fan.GetMesh(), mesh);
    EXPECT_EQ(mesh->GetVertices(0)->BufferId(), vertexBuffer);
    EXPECT_EQ(mesh->GetIndices()->BufferId(), indexBuffer);
    EXPECT_EQ(mesh->vertexCount, 121u);
    EXPECT_EQ(mesh->primitiveCount, 119u);
    const auto* data = static_cast<const float*>(mesh->GetVertices(0)->Lock());
    ASSERT_NE(data, nullptr);
    EXPECT_FLOAT_EQ(data[0], -10.0f) << "the apex at the new origin";
    EXPECT_FLOAT_EQ(data[1], 3.0f);
    EXPECT_FLOAT_EQ(data[2], 7.0f);
    const float middleX = data[60 * 3];
    mesh->GetVertices(0)->Unlock();
    EXPECT_GT(middleX, -10.0f + 29.0f) << "the middle ray runs along +x";
    // The box of the apex, the first, the last and the middle ray's ends.
    EXPECT_FLOAT_EQ(mesh->boundsMax.x, middleX);
    EXPECT_FLOAT_EQ(mesh->boundsMin.x, -10.0f);
    EXPECT_NEAR(mesh->boundsMax.z - 7.0f, 7.0f - mesh->boundsMin.z, 1e-3f);
    EXPECT_NEAR(mesh->boundsMax.z, 7.0f + 30.0f * std::sin(0.7853982f), 0.05f);
}

// A throw arc and a facing arrow fed anew every frame ask for no room once
// made.
TEST_F(PreviewsTest, RibbonPointsAndArrowPathsSetEveryFrameAskForNoRoom)
{
    CPlayerCurvePreview curve(true);
    CPlayerArrowPreview arrow(true, 30);
    std::vector<CMatVector3> arc;
    for (int i = 0; i < 40; ++i)
        arc.emplace_back(float(i) * 1.5f, 4.0f * std::sin(float(i) * 0.08f), float(i % 7) * 0.3f);
    curve.SetPoints(arc);
    arrow.SetPath(CMatVector3(0, 0, 0), CMatVector3(40, 0, 25), 3.0f, 0.5f);
    const long before = TestAllocationCount();
    for (int frame = 0; frame < 3; ++frame) {
        curve.Advance(0.02f);
        curve.SetPoints(arc);
        arrow.SetPath(CMatVector3(float(frame), 0, 0), CMatVector3(40, 0, 25 + float(frame)), 3.0f, 0.5f);
    }
    EXPECT_EQ(TestAllocationCount(), before);
    EXPECT_EQ(curve.GetPointCount(), 40);
    EXPECT_EQ(arrow.GetSegmentsInUse(), 17) << "about 47 units at 3: 18 points";
}

}  // namespace
