// The feedback over characters drawn on the OpenGL back end from the demo
// data set's sheet, font output and the world map's icons: a mercenary at
// work with three rising values and their icons, the orange bar, a progress
// mark at frame 13 and a failure flash; a civilian's hire marker beside a
// mercenary of another squad and a third character's wrapped speech. Every draw is
// repeated in the reference renderer; each picture equals the reference's
// and its golden one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseProgress.h"
#include "display/DspViewCamera.h"
#include "game/KvSystem.h"
#include "game/PlayerFeedback.h"
#include "tests/game/FeedbackTestSupport.h"
#include "interface/Desktop.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/ui/ToolFontWriter.h"
#include "ui/UITemplates.h"

namespace {

namespace d3d = platform::d3d9;
using d3d::test::CapturedImage;
using Game::Kv::CPlayerFeedbackDisplay;

constexpr D3DCOLOR kBackground = 0xFF304030u;
constexpr float kStep = 0.05f;

class PlayerFeedbackFrameTest : public uitest::CFrameTest {
protected:
    PlayerFeedbackFrameTest() : CFrameTest("feedback_frame_") {}

    // The game desktop over the demo set with its template set's resources
    // registered (no windows built), drawing only what draw() adds; the
    // frame compared with the reference and the golden picture.
    void Capture(uint32_t width, uint32_t height, const std::string& golden,
                 const std::function<void(Client::Interface::CDesktop&, const Game::Kv::SFeedbackDrawing&,
                                          const CDspViewCamera&)>& draw)
    {
        GL_REQUIRE_CONTEXT(frame_.Make(width, height));
        IDirect3DDevice9* device = frame_.Device();
        const std::string data = uitest::WriteDemoInterfaceData(folder_);
        auto desktop = std::make_unique<Client::Interface::CDesktop>(&game_, nullptr, data,
                                                                     SUIRect{0, 0, int16_t(width), int16_t(height)});
        CBaseProgress progress;
        ASSERT_TRUE(desktop->GetTemplates()->RegisterResources(progress, *desktop, data + "interface\\"));
        CUIFontOutput* output = desktop->GetFontOutput("PlayerFeedbackDisplay");
        ASSERT_NE(output, nullptr);
        const Game::Kv::SFeedbackDrawing drawing{*desktop, *desktop->GetTemplates(), output,
                                                 desktop->feedbackFallback};

        d3d::test::ReferenceRenderer reference = uitest::ClearedReference(width, height, kBackground);
        gltest::DrawMirror mirror(reference);
        ASSERT_TRUE(frame_.display->BeginFrame());
        ASSERT_TRUE(frame_.view->Begin(1, true, true));
        frame_.view->Clear(3, kBackground);
        size_t draws = 0;
        d3d::test::SetDrawHook(device, [&] {
            ++draws;
            mirror.Repeat(device);
        });
        desktop->Display().BeginFrame();
        draw(*desktop, drawing, feedbacktest::PixelCamera(width, height));
        desktop->Render(float(width), float(height));
        d3d::test::SetDrawHook(device, nullptr);
        CapturedImage actual;
        ASSERT_TRUE(frame_.Capture(actual));
        frame_.view->End(nullptr, true);
        frame_.display->EndFrame();
        EXPECT_GT(draws, 3u);
        for (const std::string& error : d3d::test::ValidationErrors(device))
            ADD_FAILURE() << error;
        EXPECT_EQ(reference.Skipped(), 0u);
        uitest::ExpectReferenceAndGolden(actual, reference, golden, golden);
    }

    Game::Kv::CSystem game_;
};

PICTURE_CHECK_F(PlayerFeedbackFrameTest, AMercenaryAtWorkWithRisingValuesTheOrangeBarProgressAndAFailure)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    CPlayerFeedbackDisplay feedback(true, CPlayerFeedbackDisplay::kKindOwnSide);
    // Damage with two modifiers, healing with one (the healing mark over
    // it), then experience; a repair of 3.8 s started with them.
    feedback.PushFloatingValue(1, 27, 0x1 | 0x8);
    feedback.PushFloatingValue(3, 12, 0x40);
    feedback.PushFloatingValue(5, 150, 0);
    feedback.StartProgressMark(1, 3.8f);
    feedback.SetHealthRatio(0.4f);
    // 1.6 s on: the repair at 13.5 of its 32 frames, the values 0.65 s
    // apart, the last one fading in.
    for (int i = 0; i < 32; ++i)
        feedback.Update(kStep, kStep);
    const int32_t frame = int32_t(32.0f * feedback.GetProgressMarks().front().elapsed / 3.8f);
    ASSERT_EQ(frame, 13);
    feedback.ShowFailureFlash();
    Capture(224, 150, "feedback_values_bar_progress",
            [&](Client::Interface::CDesktop&, const Game::Kv::SFeedbackDrawing& drawing, const CDspViewCamera& camera) {
                feedback.SetAnchor(CMatVector3(96.0f, 92.0f - 18.0f, 0.0f));
                EXPECT_TRUE(feedback.Render(drawing, camera, true));
            });
}

PICTURE_CHECK_F(PlayerFeedbackFrameTest, ACiviliansMarkerAnotherSquadsMercenaryAndSpeech)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    CPlayerFeedbackDisplay civilian(false, CPlayerFeedbackDisplay::kKindCivilian);
    civilian.SetMarkerState(CPlayerFeedbackDisplay::kMarkerHireable);
    CPlayerFeedbackDisplay mercenary(true, CPlayerFeedbackDisplay::kKindOwnSide);
    mercenary.SetSquadNumber(27);
    CPlayerFeedbackDisplay speaker(false, CPlayerFeedbackDisplay::kKindOther);
    speaker.SetText(u"Over here! I could use a few hands with a rifle.", 4.0f);
    for (int i = 0; i < 8; ++i) {
        civilian.Update(kStep, kStep);
        mercenary.Update(kStep, kStep);
        speaker.Update(kStep, kStep);
    }
    Capture(400, 150, "feedback_marker_squad",
            [&](Client::Interface::CDesktop&, const Game::Kv::SFeedbackDrawing& drawing, const CDspViewCamera& camera) {
                civilian.SetAnchor(CMatVector3(50.0f, 110.0f - 18.0f, 0.0f));
                mercenary.SetAnchor(CMatVector3(130.0f, 110.0f - 18.0f, 0.0f));
                speaker.SetAnchor(CMatVector3(290.0f, 110.0f - 18.0f, 0.0f));
                EXPECT_TRUE(civilian.Render(drawing, camera, false));
                EXPECT_TRUE(mercenary.Render(drawing, camera, true));
                EXPECT_TRUE(speaker.Render(drawing, camera, false));
            });
    // The speech was wrapped to 200 pixels once.
    EXPECT_NE(speaker.GetText().find(u'\n'), std::u16string::npos);
    EXPECT_FALSE(speaker.IsTextChanged());
}

}  // namespace
