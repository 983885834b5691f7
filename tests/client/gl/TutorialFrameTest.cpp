// The program in process on the OpenGL back end (llvmpipe) on the demo set:
// "Tutorial" and the question's yes clicked on the main menu, and the first
// frame of "tutorial.lvl" drawn from the level's start camera once the
// entry's fade has gone, every draw into the frame repeated in the reference
// renderer. The world view draws into the back buffer, which has the frame's
// size only on a window: xvfb-run starts an X server for this program.
#include <gtest/gtest.h>

#include "tests/client/ClientTestSupport.h"
#include "tests/client/DemoSetFixture.h"

#include "client/ClientSystem.h"
#include "game/TutorialNames.h"
#include "interface/Desktop.h"
#include "interface/ScreenFade.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/client/gl/LevelFrameCapture.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/support/ClipPoint.h"
#include "tests/support/TutorialClicks.h"
#include "tools/game/ToolCharacterSet.h"

#include <cstdlib>
#include <vector>

namespace {

namespace d3d = platform::d3d9;
using gltest::CapturedImage;

constexpr uint32_t kWidth = gltest::CLitScene::kWidth, kHeight = gltest::CLitScene::kHeight;

// The player's way into the tutorial, and the level's first frame with its
// draws into the back buffer repeated in the reference, captured before the
// frame is shown.
class CTutorialEntryApplication : public Client::CApplication {
public:
    bool Update(float dt) override
    {
        const bool going = Client::CApplication::Update(dt);
        if (!entered)
            entered = clicks.Step(GetSystem());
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
        // The entry's fade run out: the level as the player sees it once
        // the black has gone.
        Client::CFadeQuad& fade = system->GetFade();
        fade.elapsed = fade.fadeOutDelay + fade.fadeOutDuration;
        fade.Update(0.0f);
        alpha = fade.GetAlpha();

        // The level alone: the combat HUD's panels are the interface's, not
        // the scene the reference draws.
        CUIWindow::SetVisible(system->GetDesktop()->GetModule(Client::Interface::CDesktop::kCombatHUD), false);
        frame.Capture(device, *game, [this] { Client::CApplication::Render(); });
        Logic::Kv::CSystem* rules = game->GetKvLogicSystem();
        if (const Logic::Kv::CPlayerSquad* squad = rules->GetControls().GetSquadManager().GetSquadByIndex(0))
            for (size_t i = 0; squad->GetMember(i) != nullptr; ++i)
                squadPositions.push_back(squad->GetMember(i)->GetPlayer().GetPosition());
    }

    static constexpr int kFrameLimit = 4000;
    testinput::CTutorialClicks clicks;
    bool entered = false;
    bool captured = false;
    bool onOpenGL = false;
    int frames = 0;
    float alpha = -1.0f;
    gltest::SLevelFrame frame;
    std::vector<CMatVector3> squadPositions;
};

class TutorialFrameTest : public ClientTest::CDemoSetFixture {
protected:
    void SetUp() override
    {
        CDemoSetFixture::SetUp();
        unsetenv(d3d::kBackendVariable);
        setenv(d3d::kBackendVariable, "opengl", 1);
        gltest::UseSoftwareRendering();
        SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
        SetDword("FerrowindRekindledDemo\\display", "resolution_w", kWidth);
        SetDword("FerrowindRekindledDemo\\display", "resolution_h", kHeight);
    }
};

// The frame's pixel where the world point lands; false when it lies behind
// the eye or off the frame.
bool PixelAt(const gltest::SLevelFrame& frame, const CMatVector3& p, int& x, int& y)
{
    const testsupport::SClipPoint c = testsupport::ClipPoint(frame.viewProjection, p);
    testsupport::FramePixel(c, kWidth, kHeight, x, y);
    return c.inFront && x >= 3 && y >= 3 && x < int(kWidth) - 3 && y < int(kHeight) - 3;
}

// How many pixels of the 7 x 7 square round (x, y) are further than 30
// (summed over the channels) from `colour`.
int UnlikeAround(const CapturedImage& image, int x, int y, const uint8_t* colour)
{
    int unlike = 0;
    for (int py = y - 3; py <= y + 3; ++py)
        for (int px = x - 3; px <= x + 3; ++px) {
            const uint8_t* pixel = image.Pixel(uint32_t(px), uint32_t(py));
            int apart = 0;
            for (int c = 0; c < 3; ++c)
                apart += std::abs(int(pixel[c]) - int(colour[c]));
            unlike += apart > 30 ? 1 : 0;
        }
    return unlike;
}

PICTURE_CHECK_VERTEX_F(TutorialFrameTest, TheTutorialsFirstFrameFromTheStartCameraShowsTheSquadInTheJunkyard)
{
    if (!gltest::HasXServer()) {
        if (gltest::InCi())
            FAIL() << "no X server (run under xvfb-run)";
        GTEST_SKIP() << "no X server (run under xvfb-run)";
    }
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    CTutorialEntryApplication application;
    EXPECT_EQ(Run(application), 0);
    ASSERT_TRUE(application.captured) << "the tutorial's level was not entered";
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    EXPECT_EQ(CountLogLines("Game: entered the level tutorial.lvl by day"), 1u);
    EXPECT_FLOAT_EQ(application.alpha, 0.0f) << "the entry's fade has gone";
    EXPECT_GT(application.frame.frameDraws, 0);
    const CapturedImage& image = application.frame.image;
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    ASSERT_GE(image.bytesPerPixel, 3u);

    application.frame.ExpectDrawnFromTheStartCamera();

    // The whole squad in the frame, each member standing out from the
    // junkyard's ground beside it; the first member near the middle.
    ASSERT_EQ(application.squadPositions.size(), Game::Kv::TutorialNames::kMercenaries.size());
    const float chest = 1.2f * Tools::kWorldUnitsPerMetre;
    for (size_t i = 0; i < application.squadPositions.size(); ++i) {
        SCOPED_TRACE(Game::Kv::TutorialNames::kMercenaries[i]);
        const CMatVector3& at = application.squadPositions[i];
        int x = 0, y = 0, gx = 0, gy = 0;
        ASSERT_TRUE(PixelAt(application.frame, CMatVector3(at.x, at.y + chest, at.z), x, y)) << "off the frame";
        ASSERT_TRUE(PixelAt(application.frame, CMatVector3(at.x + 6.0f, at.y, at.z + 6.0f), gx, gy));
        const uint8_t* ground = image.Pixel(uint32_t(gx), uint32_t(gy));
        EXPECT_GT(UnlikeAround(image, x, y, ground), 10) << "at " << x << ", " << y;
        if (i == 0) {
            EXPECT_NEAR(x, int(kWidth) / 2, int(kWidth) / 6);
            EXPECT_NEAR(y, int(kHeight) / 2, int(kHeight) / 4);
        }
    }

    gltest::ExpectLikeReference(image, *application.frame.reference, "client_tutorial_first_frame");
}

}  // namespace
