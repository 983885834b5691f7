// The sight cones on the OpenGL back end against the reference renderer
// repeating each draw: cones of the three colour kinds built by the worker,
// lying on a ground with a step, drawn as stencil volumes in the plan-mode
// pass half faded in and then fully. Without the rules no character is an
// own mercenary that watches, so the kind 0 cone stays hidden.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/DspContext.h"
#include "display/DspIndices.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "game/SightCones.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "scene/ScnShadowVolumeRenderer.h"
#include "tests/game/gl/CharacterFrameFixture.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/scene/ScnBoxModel.h"
#include "tests/support/ClipPoint.h"
#include "visual/VisSightCone.h"

namespace {

using Game::Kv::CSightCones;
using Game::Kv::CSightConesWorker;
using Game::Kv::SSightConeRequest;
using gltest::CapturedImage;

// Each cone looks along +z from 2 above the ground; the worker lowers it by
// 2, so the ground cuts it through its axis.
Visual::SSightParameters Sight(float x)
{
    Visual::SSightParameters sight;
    sight.apex = CMatVector3(x, 2.0f, 0.0f);
    sight.forward = CMatVector3(0.0f, 0.0f, 1.0f);
    sight.side = CMatVector3(0.0f, 1.0f, 0.0f);
    sight.halfAngle = 0.5f;
    sight.range = 30.0f;
    sight.verticalScale = 0.75f;
    return sight;
}

constexpr float kConeX[3] = {-34.0f, 0.0f, 34.0f};

class SightConesFrameTest : public gametest::CharacterFrameFixture {
protected:
    void TearDown() override
    {
        // The cones' buffers go before the display, the cones after them.
        cones.reset();
        for (Visual::CSightCone* cone : held)
            cone->Release();
        held.clear();
        groundNode.reset();
        stepNode.reset();
        ground.reset();
        step.reset();
        CharacterFrameFixture::TearDown();
    }

    // A flat ground and, under the kind 2 cone, a step 3 high.
    void BuildGround()
    {
        ground = std::make_unique<CScnResource>(
            "ground.crf", 0, scntest::Box({-70.0f, -0.5f, -20.0f}, {70.0f, 0.0f, 70.0f}, scntest::Colour(0.7f, 0.7f, 0.7f)));
        step = std::make_unique<CScnResource>(
            "step.crf", 0, scntest::Box({28.0f, 0.0f, 20.0f}, {40.0f, 3.0f, 28.0f}, scntest::Colour(0.6f, 0.65f, 0.7f)));
        ASSERT_NE(ground->GetMeshFile(), nullptr);
        ASSERT_NE(step->GetMeshFile(), nullptr);
        groundNode = std::make_unique<CScnStaticMeshNode>(*ground, CMatMatrix43());
        stepNode = std::make_unique<CScnStaticMeshNode>(*step, CMatMatrix43());
    }

    // The three cones, kinds 0, 1 and 2 from west to east, built by the
    // worker and collected as one batch.
    void BuildCones()
    {
        cones = std::make_unique<CSightCones>(nullptr, nullptr);
        cones->SetColour(0x00106040u, 0);
        cones->SetColour(0x00702010u, 2);
        ASSERT_EQ(cones->GetWorkers().size(), 1u);
        CSightConesWorker& worker = *cones->GetWorkers()[0];
        for (int32_t kind = 0; kind < 3; ++kind) {
            auto* cone = new Visual::CSightCone(Sight(kConeX[kind]), 32, 6);
            cone->AddReference();
            held.push_back(cone);
            auto* request = new SSightConeRequest;
            request->characterId = 40 + kind;
            request->sphere = CMatSphere(cone->GetParameters().apex, cone->GetParameters().range);
            request->lookDirection = cone->GetParameters().forward;
            request->colourKind = kind;
            request->cone = Game::Kv::CSightConeHold(cone);
            request->vertices = new CDspSimpleVertices(cone->GetVertexCount());
            request->indices = new CDspStdIndices(cone->GetIndexCount());
            request->vertexData = static_cast<float*>(request->vertices->Lock());
            request->indexData = static_cast<uint16_t*>(request->indices->Lock());
            request->generation = cones->GetGeneration();
            worker.SubmitRequest(request);
        }
        // One cone a wait of the worker's own clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((worker.CountPending() != 0 || worker.CountFinished() != 3) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(worker.CountFinished(), 3u);
    }

    // From behind the cones and high above, looking down onto them: no
    // face of a cone is seen edge-on, where the slope-scaled depth bias
    // decides alone whether the ground shows through.
    CapturedImage Frame(gltest::DrawMirror* mirror, bool withCones)
    {
        CDspView& view = *frame_.view;
        view.SetNearFar(1.0f, 200.0f);
        const CMatVector3 forward = CMatVector3(0.0f, -80.0f, 64.0f).GetNormalized();
        CMatMatrix43 camera;
        camera.row0 = CMatVector3(1.0f, 0.0f, 0.0f);
        camera.row1 = CMatVector3(0.0f, forward.z, -forward.y);
        camera.row2 = forward;
        camera.row3 = CMatVector3(0.0f, 80.0f, -40.0f);
        view.SetPerspective(camera, 1.0f);
        BeginMirroredFrame(mirror);
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(view, 0.0f, 0.0f);
        CDspContext environment;
        environment.SetAmbientColor(CMatColor(0.5f, 0.5f, 0.5f), 0);
        list.SetEnvironment(environment);
        EXPECT_TRUE(list.AddNode(*groundNode, nullptr));
        EXPECT_TRUE(list.AddNode(*stepNode, nullptr));
        list.Prepare();
        view.SetRenderMode(1, true);
        list.RenderPass(view);
        if (withCones) {
            CDspContext context;
            // Nothing outside the plan-mode pass.
            view.SetRenderMode(4, true);
            cones->Render(view, context);
            view.SetRenderMode(CSightCones::kRenderMode, true);
            cones->Render(view, context);
        }
        return EndFrame();
    }

    // The frame compared with the reference renderer repeating its draws,
    // its stencil cleared as the view clears it.
    CapturedImage Checked(const std::string& name)
    {
        platform::d3d9::test::ReferenceRenderer reference(kWidth, kHeight);
        reference.SetSampleOffset((1.0f - platform::d3d9::kGLHalfPixelShare) / 2.0f);
        reference.Clear(gltest::CLitScene::kBackground, 1.0f);
        reference.ClearStencil(uint8_t(CScnShadowVolumeRenderer::kStencilBase));
        gltest::DrawMirror mirror(reference);
        const CapturedImage image = Frame(&mirror, true);
        gltest::ExpectLikeReference(image, reference, name);
        return image;
    }

    // The frame's red, green and blue where the world point lands.
    std::array<int, 3> ColourAt(const CapturedImage& image, const CMatVector3& p) const
    {
        const testsupport::SClipPoint c = testsupport::ClipPoint(frame_.view->camera.viewProjection, p);
        int x = 0, y = 0;
        testsupport::FramePixel(c, kWidth, kHeight, x, y);
        EXPECT_TRUE(c.inFront && x >= 0 && y >= 0 && x < int(kWidth) && y < int(kHeight));
        const uint8_t* pixel = image.Pixel(uint32_t(std::clamp(x, 0, int(kWidth) - 1)),
                                           uint32_t(std::clamp(y, 0, int(kHeight) - 1)));
        return {pixel[2], pixel[1], pixel[0]};
    }
    // How far the tinted frame moved each channel from the bare one there.
    std::array<int, 3> Shift(const CapturedImage& tinted, const CapturedImage& bare, const CMatVector3& p) const
    {
        const std::array<int, 3> a = ColourAt(tinted, p), b = ColourAt(bare, p);
        return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    }

    std::unique_ptr<CSightCones> cones;
    std::vector<Visual::CSightCone*> held;
    std::unique_ptr<CScnResource> ground, step;
    std::unique_ptr<CScnStaticMeshNode> groundNode, stepNode;
};

PICTURE_CHECK_STENCIL_F(SightConesFrameTest, ConesFadeInInTheirKindsColoursOverTheGround)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    ASSERT_NO_FATAL_FAILURE(BuildGround());
    ASSERT_NO_FATAL_FAILURE(BuildCones());
    const CapturedImage bare = Frame(nullptr, false);

    cones->CollectResults(0.5f);
    ASSERT_EQ(cones->GetBatches().size(), 1u);
    ASSERT_EQ(cones->GetBatches()[0].records.size(), 3u);
    const CapturedImage half = Checked("sight_cones_half_faded");
    cones->CollectResults(0.5f);
    const CapturedImage full = Checked("sight_cones_faded_in");

    // 24 ahead of each apex, on the ground (on the step for kind 2).
    const CMatVector3 inside[3] = {CMatVector3(kConeX[0], 0.0f, 24.0f), CMatVector3(kConeX[1], 0.0f, 24.0f),
                                   CMatVector3(kConeX[2], 3.0f, 24.0f)};
    // Kind 0 is an own mercenary's, shown only while the rules say it
    // watches; without the rules it stays hidden.
    EXPECT_EQ(Shift(full, bare, inside[0]), (std::array<int, 3>{0, 0, 0})) << "kind 0 without the rules";
    // Kind 1 is grey: every channel moves alike, down towards mid grey from
    // the light ground.
    const std::array<int, 3> grey = Shift(full, bare, inside[1]);
    EXPECT_LT(grey[0], -2);
    EXPECT_LE(std::abs(grey[0] - grey[1]), 1);
    EXPECT_LE(std::abs(grey[0] - grey[2]), 1);
    // Kind 2 in slot 2's colour, doubled to red 0xE0, green 0x40, blue 0x20:
    // red rises, green falls and blue falls furthest.
    const std::array<int, 3> red = Shift(full, bare, inside[2]);
    EXPECT_GT(red[0], 0);
    EXPECT_LT(red[1], -5);
    EXPECT_LT(red[2], red[1]);
    // Half faded, each tint about half as strong.
    for (int32_t kind = 1; kind < 3; ++kind) {
        const std::array<int, 3> a = Shift(half, bare, inside[kind]), b = Shift(full, bare, inside[kind]);
        const int halfway = std::abs(a[0]) + std::abs(a[1]) + std::abs(a[2]);
        const int faded = std::abs(b[0]) + std::abs(b[1]) + std::abs(b[2]);
        EXPECT_GT(halfway, 0) << kind;
        EXPECT_LT(halfway, faded) << kind;
        EXPECT_NEAR(halfway * 2, faded, 6) << kind;
    }
    // Nearer than the collar and beyond the range the ground stays bare.
    for (float x : kConeX) {
        EXPECT_EQ(Shift(full, bare, CMatVector3(x, 0.0f, 10.0f)), (std::array<int, 3>{0, 0, 0})) << x;
        EXPECT_EQ(Shift(full, bare, CMatVector3(x, 0.0f, 36.0f)), (std::array<int, 3>{0, 0, 0})) << x;
    }
}

}  // namespace
