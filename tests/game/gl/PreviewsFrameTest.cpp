// The plan-mode previews on the OpenGL back end against the reference
// renderer repeating each draw: the throw ribbon along an arc and the
// ground arrow upright in front of a wall, drawn in the plan-mode pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "game/Previews.h"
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

class PreviewsFrameTest : public gametest::CharacterFrameFixture {
protected:
    CapturedImage Frame(gltest::DrawMirror* mirror)
    {
        CDspView& view = *frame_.view;
        view.SetNearFar(0.5f, 40.0f);
        view.SetPerspective(CMatMatrix43(CMatMatrix33::Identity, CMatVector3(0.0f, 0.5f, 0.0f)), 1.0f);
        BeginMirroredFrame(mirror);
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

    std::unique_ptr<Game::Kv::CPlayerCurvePreview> curve;
    std::unique_ptr<Game::Kv::CPlayerArrowPreview> arrow;
};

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
    // A throw arc going away and to the right, seen from above.
    std::vector<CMatVector3> arc;
    for (int i = 0; i < 12; ++i) {
        const float t = float(i) / 11.0f;
        arc.emplace_back(-1.5f + 3.0f * t, -1.0f + 0.8f * t * (1.0f - t) * 4.0f - 0.3f * t, 3.0f + 2.5f * t);
    }
    curve->SetTime(0.3f);
    curve->SetPoints(arc);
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

}  // namespace
