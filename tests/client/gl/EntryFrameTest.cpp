// The program in process on the OpenGL back end (llvmpipe) on the demo set:
// the tutorial entered from the main menu with the scripted pointer, and the
// level's first frame drawn under the entry's fade-back at half alpha, every
// draw into the frame repeated in the reference renderer. The world view
// draws into the back buffer, which has the frame's size only on a window:
// xvfb-run starts an X server for this program.
#include <gtest/gtest.h>

#include "tests/client/ClientTestSupport.h"
#include "tests/client/DemoSetFixture.h"

#include "client/ClientSystem.h"
#include "interface/Desktop.h"
#include "interface/ScreenFade.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/client/gl/LevelFrameCapture.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/support/ScriptedInput.h"
#include "tests/support/TutorialClicks.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;

constexpr uint32_t kWidth = gltest::CLitScene::kWidth, kHeight = gltest::CLitScene::kHeight;

// The player's way into the tutorial; the level's first frame drawn with
// its draws into the back buffer repeated in the reference and captured
// before the frame is shown.
class CEntryApplication : public Client::CApplication {
public:
    bool Update(float dt) override
    {
        const bool going = Client::CApplication::Update(dt);
        if (intoTutorial && clicks.Step(GetSystem()))
            intoTutorial = false;
        if (captured || ++frames > kFrameLimit)
            quit = true;
        return going;
    }

    void Render() override
    {
        Client::CSystem* system = GetSystem();
        Game::Kv::CSystem* game = system != nullptr ? system->GetGame() : nullptr;
        if (captured || game == nullptr || game->GetLevel() == nullptr ||
            system->GetDesktop()->GetCurrentModule() != Client::Interface::CDesktop::kCombatHUD) {
            Client::CApplication::Render();
            return;
        }
        captured = true;
        IDirect3DDevice9* device = DspEngine().displayDX9->Device();
        onOpenGL = d3d::test::GLBackendOf(device) != nullptr;
        if (!onOpenGL) {
            Client::CApplication::Render();
            return;
        }
        // Half way back from black: past the fade-back's delay by half its
        // length.
        Client::CFadeQuad& fade = system->GetFade();
        fadeState = fade.state;
        fade.elapsed = fade.fadeOutDelay + fade.fadeOutDuration / 2.0f;
        fade.Update(0.0f);
        alpha = fade.GetAlpha();

        // The level alone: the combat HUD's panels are the interface's, not
        // the scene the reference draws.
        CUIWindow::SetVisible(system->GetDesktop()->GetModule(Client::Interface::CDesktop::kCombatHUD), false);
        frame.Capture(device, *game, [this] { Client::CApplication::Render(); });
    }

    static constexpr int kFrameLimit = 2000;
    testinput::CTutorialClicks clicks;
    bool intoTutorial = true;
    bool captured = false;
    bool onOpenGL = false;
    int frames = 0;
    int32_t fadeState = -1;
    float alpha = -1.0f;
    gltest::SLevelFrame frame;
};

class EntryFrameTest : public ClientTest::CDemoSetFixture {
protected:
    void SetUp() override
    {
        CDemoSetFixture::SetUp();
        // The program's own choice of back end: OpenGL on llvmpipe.
        unsetenv(d3d::kBackendVariable);
        // The fixture's call log keeps the draws the reference repeats.
        setenv(d3d::kBackendVariable, "opengl", 1);
        gltest::UseSoftwareRendering();
        SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
        SetDword("FerrowindRekindledDemo\\display", "resolution_w", kWidth);
        SetDword("FerrowindRekindledDemo\\display", "resolution_h", kHeight);
    }
};

// The wrong frame's change holds for the whole run, from the main menu on,
// so that a texture counted from the run's start is not one this frame
// samples: the vertex programs' constants are changed instead, which puts
// the yard where a wrong camera would.
PICTURE_CHECK_VERTEX_F(EntryFrameTest, TheTutorialsFirstFrameUnderTheFadeBackAtHalfAlphaDrawsLikeTheReference)
{
    if (!gltest::HasXServer()) {
        if (gltest::InCi())
            FAIL() << "no X server (run under xvfb-run)";
        GTEST_SKIP() << "no X server (run under xvfb-run)";
    }
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    CEntryApplication application;
    EXPECT_EQ(Run(application), 0);
    ASSERT_TRUE(application.captured) << "the tutorial's level was not entered";
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    EXPECT_EQ(application.fadeState, Client::CFadeQuad::kFadingOut) << "the entry's fade-back";
    EXPECT_FLOAT_EQ(application.alpha, 0.5f);
    EXPECT_GT(application.frame.frameDraws, 0);
    // The reference repeats whatever the frame drew: that the fade covered
    // all of it at half alpha shows in the frame itself. Black at half over
    // the world and the desktop halves every colour; the world still shows.
    const CapturedImage& image = application.frame.image;
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    ASSERT_GE(image.bytesPerPixel, 3u);
    int brightest = 0;
    uint32_t tooBright = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                const int value = image.Pixel(x, y)[channel];
                brightest = std::max(brightest, value);
                tooBright += value > 128 ? 1u : 0u;
            }
    EXPECT_EQ(tooBright, 0u) << "channels brighter than half";
    EXPECT_GT(brightest, 16) << "nothing under the fade";
    // Drawn from the level's start camera, the eye above the yard.
    application.frame.ExpectDrawnFromTheStartCamera();
    EXPECT_GT(application.frame.drawnWith.row3.y, 1.0f);
    gltest::ExpectLikeReference(image, *application.frame.reference, "client_entry_first_frame");
}

}  // namespace
