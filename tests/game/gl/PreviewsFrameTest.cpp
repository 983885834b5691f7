// The plan-mode previews on the OpenGL back end against the reference
// renderer repeating each draw: the throw ribbon along an arc and the
// ground arrow upright in front of a wall, drawn in the plan-mode pass, and
// the ribbon's shape cut out of the stencil that a surface marked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspMesh.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "game/Previews.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "tests/game/gl/CharacterFrameFixture.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/support/DiskFiles.h"
#include "tools/d3dx/ToolImageFiles.h"

namespace {

using gltest::CapturedImage;

// Bands across v and a soft edge across u, so that a swapped or wrongly
// scrolled coordinate shows; every channel differs.
std::vector<uint8_t> BandDds(bool arrow)
{
    tools::d3dx::DdsShape shape;
    shape.width = 16;
    shape.height = 16;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const uint8_t edge = uint8_t(255 - (x > 7 ? 15 - x : x) * 12);
            const uint8_t band = (y / 4) % 2 ? 230 : 70;
            const uint8_t texel[4] = {arrow ? band : uint8_t(band / 2), uint8_t(edge), uint8_t(arrow ? edge : band),
                                      uint8_t(arrow ? 255 : edge)};  // B, G, R, A
            shape.data.insert(shape.data.end(), texel, texel + 4);
        }
    }
    return tools::d3dx::DdsFile(shape);
}

// Opaque across the band's middle half, nearly clear at its sides: the
// alpha test decides how wide a cut is.
std::vector<uint8_t> CutBandDds()
{
    tools::d3dx::DdsShape shape;
    shape.width = 16;
    shape.height = 16;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const uint8_t texel[4] = {90, 160, 220, uint8_t(x >= 4 && x < 12 ? 255 : 20)};  // B, G, R, A
            shape.data.insert(shape.data.end(), texel, texel + 4);
        }
    }
    return tools::d3dx::DdsFile(shape);
}

class PreviewsFrameTest : public gametest::CharacterFrameFixture {
protected:
    void TearDown() override
    {
        // Their buffers go before the display.
        front.reset();
        curve.reset();
        arrow.reset();
        CharacterFrameFixture::TearDown();
    }

    // The view looking along z from just above the origin, its frame begun.
    CDspView& BeginView(gltest::DrawMirror* mirror)
    {
        CDspView& view = *frame_.view;
        view.SetNearFar(0.5f, 40.0f);
        view.SetPerspective(CMatMatrix43(CMatMatrix33::Identity, CMatVector3(0.0f, 0.5f, 0.0f)), 1.0f);
        BeginMirroredFrame(mirror);
        return view;
    }

    CapturedImage Frame(gltest::DrawMirror* mirror)
    {
        CDspView& view = BeginView(mirror);
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(view, 0.0f, 0.0f);
        CDspContext environment;
        environment.SetAmbientColor(CMatColor(0.5f, 0.5f, 0.5f), 0);
        list.SetEnvironment(environment);
        EXPECT_TRUE(list.AddNode(*wallNode, nullptr));
        list.Prepare();
        view.SetRenderMode(1, true);
        list.RenderPass(view);
        view.SetRenderMode(Game::Kv::CPlayerPreview::kPlanMode, true);
        CDspContext context;
        curve->Render(view, context);
        arrow->Render(view, context);
        return EndFrame();
    }

    // The wall marks the stencil without colour, the preview clears its
    // shape from it, and the wall is drawn where the stencil is still
    // marked, as the water's passes mark and draw their surfaces.
    CapturedImage MarkedFrame(gltest::DrawMirror* mirror)
    {
        CDspView& view = BeginView(mirror);
        CDspContext context;
        context.SetAmbientColor(CMatColor(0.5f, 0.5f, 0.5f), 0);
        auto draw = [&](const CScnResource& box) {
            for (const CDspMeshFile::SSubMesh& part : box.GetMeshFile()->subMeshes)
                if (part.mesh != nullptr && part.material != nullptr)
                    DspRenderMesh(*part.mesh, view, CMatMatrix43(), context, *part.material, nullptr);
        };
        view.SetRenderMode(3, true);
        draw(*wall);
        view.SetRenderMode(Game::Kv::CPlayerPreview::kStencilMode, true);
        curve->Render(view, context);
        // A little in front of the mark, so that no depths meet.
        draw(*front);
        return EndFrame();
    }

    std::unique_ptr<Game::Kv::CPlayerCurvePreview> curve;
    std::unique_ptr<Game::Kv::CPlayerArrowPreview> arrow;
    std::unique_ptr<CScnResource> front;
};

// A throw arc going away and to the right, seen from above.
std::vector<CMatVector3> ThrowArc()
{
    std::vector<CMatVector3> arc;
    for (int i = 0; i < 12; ++i) {
        const float t = float(i) / 11.0f;
        arc.emplace_back(-1.5f + 3.0f * t, -1.0f + 0.8f * t * (1.0f - t) * 4.0f - 0.3f * t, 3.0f + 2.5f * t);
    }
    return arc;
}

PICTURE_CHECK_F(PreviewsFrameTest, TheRibbonAlongAThrowArcAndTheArrowInThePlanModePass)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    const std::filesystem::path art = NewSceneFolder();
    TestWriteDiskFile((art / "curve_display.dds").string(), BandDds(false));
    TestWriteDiskFile((art / "curve_arrow_display.dds").string(), BandDds(true));
    DspEngine().textures->SetSearchPath(art.string(), 2);
    BuildWall(0.0f);

    curve = std::make_unique<Game::Kv::CPlayerCurvePreview>(true);
    curve->visible = 1;
    curve->SetTime(0.3f);
    curve->SetPoints(ThrowArc());
    curve->SetColour(0.9f, 0.6f, 0.3f, 0.8f);

    arrow = std::make_unique<Game::Kv::CPlayerArrowPreview>(true, 30);
    arrow->visible = 1;
    std::vector<CMatVector3> line;
    for (int i = 0; i < 9; ++i)
        line.emplace_back(-2.5f + 0.6f * float(i), 1.6f + 0.1f * float(i % 3), 4.5f);
    // Upright, so that the camera sees the band's face.
    arrow->SetPoints(line, CMatVector3(0.0f, 0.35f, 0.0f));
    arrow->SetColour(0.4f, 0.7f, 1.0f, 0.9f);

    const CapturedImage image =
        DrawnLikeReference("plan_previews", [&](gltest::DrawMirror& mirror) { return Frame(&mirror); });
    const CapturedImage wallOnly = [&] {
        curve->visible = 0;
        arrow->visible = 0;
        return Frame(nullptr);
    }();
    size_t changed = 0;
    for (size_t i = 0; i < image.bytes.size(); ++i)
        changed += image.bytes[i] != wallOnly.bytes[i] ? 1 : 0;
    EXPECT_GT(changed, size_t(kWidth) * kHeight / 50) << "both previews show over the wall";
}

// A HUD ribbon in the stencil pass draws no colour: where its texture is
// opaque enough it clears the mark a surface left, and the surface drawn
// where marked keeps a hole of the ribbon's shape; the mouse control's
// ribbon leaves the mark alone.
PICTURE_CHECK_F(PreviewsFrameTest, AHudRibbonCutsItsShapeOutOfAMarkedSurface)
{
    GL_REQUIRE_CONTEXT(MakeDisplay());
    const std::filesystem::path art = NewSceneFolder();
    TestWriteDiskFile((art / "curve_display.dds").string(), CutBandDds());
    DspEngine().textures->SetSearchPath(art.string(), 2);
    BuildWall(0.0f);
    front = std::make_unique<CScnResource>(
        "front.crf", 0, scntest::Box({-9.0f, -4.0f, 5.8f}, {9.0f, 7.0f, 6.3f}, scntest::Colour(0.6f, 0.35f, 0.45f)));
    ASSERT_NE(front->GetMeshFile(), nullptr);
    curve = std::make_unique<Game::Kv::CPlayerCurvePreview>(true);
    curve->visible = 1;
    curve->SetTime(0.3f);
    curve->SetPoints(ThrowArc());
    curve->SetColour(0.9f, 0.6f, 0.3f, 0.8f);

    const CapturedImage cut = [&] {
        platform::d3d9::test::ReferenceRenderer reference(kWidth, kHeight);
        reference.SetSampleOffset((1.0f - platform::d3d9::kGLHalfPixelShare) / 2.0f);
        reference.Clear(gltest::CLitScene::kBackground, 1.0f);
        // What the view's clear leaves in the stencil.
        reference.ClearStencil(128);
        gltest::DrawMirror mirror(reference);
        const CapturedImage image = MarkedFrame(&mirror);
        gltest::ExpectLikeReference(image, reference, "hud_ribbon_stencil_cut_out");
        return image;
    }();
    const CapturedImage plain = [&] {
        curve = std::make_unique<Game::Kv::CPlayerCurvePreview>(false);
        curve->visible = 1;
        curve->SetTime(0.3f);
        curve->SetPoints(ThrowArc());
        return MarkedFrame(nullptr);
    }();
    // Every pixel is the wall as the mouse control's ribbon left it, or the
    // background where the HUD ribbon's hole is.
    size_t wall = 0, holes = 0, coloured = 0;
    const uint8_t background[3] = {0x38, 0x28, 0x18};
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t* a = cut.Pixel(x, y);
            const uint8_t* b = plain.Pixel(x, y);
            wall += std::equal(b, b + 3, background) ? 0 : 1;
            const bool hole = std::equal(a, a + 3, background);
            holes += hole ? 1 : 0;
            coloured += !hole && !std::equal(a, a + 3, b) ? 1 : 0;
        }
    EXPECT_EQ(wall, size_t(kWidth) * kHeight) << "the wall fills the view: the mouse control's ribbon cut nothing";
    EXPECT_GT(holes, size_t(kWidth) * kHeight / 100) << "the ribbon's hole";
    EXPECT_LT(holes, wall / 2);
    EXPECT_EQ(coloured, 0u) << "the ribbon draws no colour of its own";
}

}  // namespace
