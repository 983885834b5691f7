// The program in process on the OpenGL back end (llvmpipe) on the demo set:
// the new campaign's squad sent from the base to the outpost, and the first
// frame of "demo01.lvl" entered by night drawn from the level's start
// camera once the entry's fade has gone, every draw into the frame repeated
// in the reference renderer. The world view draws into the back buffer,
// which has the frame's size only on a window: xvfb-run starts an X server
// for this program.
#include <gtest/gtest.h>

#include "tests/client/CampaignSteps.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/client/DemoSetFixture.h"

#include "client/ClientSystem.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/client/gl/LevelEntryApplication.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "tools/game/ToolCharacterSet.h"

#include <vector>

namespace {

namespace Campaign = Tools::Demo::Campaign;
using gltest::CapturedImage;

constexpr uint32_t kWidth = gltest::CLitScene::kWidth, kHeight = gltest::CLitScene::kHeight;

// "New game", the squad sent to the outpost, and the level's first frame
// with its draws into the back buffer repeated in the reference, captured
// before the frame is shown. The combat HUD, hidden for it, would cover the
// crowns and the outpost's west with its left column.
class CCampaignEntryApplication : public gltest::CLevelEntryApplication {
public:
    ClientTest::CClick click;
    bool clicked = false;
    bool sent = false;
    bool ordered = false;
    std::vector<CMatVector3> mercenaries;
    std::vector<CMatVector3> defenders;

protected:
    void Step() override
    {
        Client::CSystem* system = GetSystem();
        if (system == nullptr || system->GetGame() == nullptr || system->GetDesktop() == nullptr)
            return;
        Logic::Kv::CSystem* rules = system->GetGame()->GetKvLogicSystem();
        if (!clicked) {
            if (const CUIWindowButtonElement* button = ClientTest::NewGameButton(*system->GetDesktop()))
                clicked = click.Step(*button);
            return;
        }
        if (!sent && rules != nullptr && rules->GetWorld() != nullptr) {
            if (const Logic::Kv::CWorldObjectPlayerSquad* squad = ClientTest::DeployedSquad(*rules->GetWorld())) {
                sent = true;
                ordered = ClientTest::SendToOutpost(*rules->GetWorld(), *squad);
            }
        }
    }

    // Where the level's characters stand, the squad's apart from the
    // outpost's defenders.
    void Captured(Game::Kv::CSystem& game) override
    {
        if (Logic::Kv::CSystemLevelInstance* instance = game.GetKvLogicSystem()->GetLevelInstance())
            for (const auto& [id, player] : instance->GetCombat().GetPlayers())
                if (player != nullptr)
                    (player->GetFaction() == 0 ? mercenaries : defenders).push_back(player->GetPosition());
    }
};

class CampaignFrameTest : public gltest::CLevelEntryFrameTest {};

// The wrong frame's change holds for the whole run, from the main menu on:
// the vertex programs' constants are changed, which puts the outpost where
// a wrong camera would.
PICTURE_CHECK_VERTEX_F(CampaignFrameTest, TheOutpostsFirstFrameByNightFromTheStartCameraDrawsLikeTheReference)
{
    GL_REQUIRE_X_SERVER();
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
    CCampaignEntryApplication application;
    EXPECT_EQ(Run(application), 0);
    ASSERT_TRUE(application.ordered) << "the squad was not sent to the outpost";
    ASSERT_TRUE(application.captured) << "the outpost's level was not entered";
    GL_REQUIRE_CONTEXT(application.onOpenGL);
    EXPECT_EQ(CountLogLines("Game: entered the level demo01.lvl at night"), 1u);
    EXPECT_FLOAT_EQ(application.alpha, 0.0f) << "the entry's fade has gone";
    ASSERT_NO_FATAL_FAILURE(application.frame.ExpectWholeFrame());
    const CapturedImage& image = application.frame.image;

    // Drawn from the level's start camera.
    application.frame.ExpectDrawnFromTheStartCamera();

    // The outpost in the frame, at its size beside the characters: the
    // house's roof, the fence from end to end, and each of the three
    // defenders, where each stands out from the ground beside it.
    const float chest = 1.2f * Tools::kWorldUnitsPerMetre;
    struct SShown {
        const char* what;
        CMatVector3 at;
        CMatVector3 ground;
        bool standsOut = true;
    };
    std::vector<SShown> shown = {
        {"the roof", CMatVector3(100.0f, Campaign::kWallHeight + 4.0f, 115.0f), CMatVector3(100.0f, 0.0f, 60.0f)},
        {"the fence's west end", CMatVector3(25.0f, 12.0f, 62.0f), CMatVector3(25.0f, 0.0f, 50.0f), false},
        {"the fence's east end", CMatVector3(80.0f, 12.0f, 62.0f), CMatVector3(80.0f, 0.0f, 50.0f), false},
    };
    ASSERT_EQ(application.defenders.size(), 3u);
    for (const CMatVector3& at : application.defenders)
        shown.push_back({"a defender", CMatVector3(at.x, at.y + chest, at.z), CMatVector3(at.x, at.y, at.z - 10.0f)});
    for (const SShown& object : shown) {
        int x = 0, y = 0, gx = 0, gy = 0;
        ASSERT_TRUE(application.frame.PixelAt(object.at, x, y)) << object.what << " off the frame";
        ASSERT_TRUE(application.frame.PixelAt(object.ground, gx, gy)) << object.what << "'s ground off the frame";
        // The fence's rails are a pixel wide from the start camera's height.
        if (!object.standsOut)
            continue;
        const uint8_t* ground = image.Pixel(uint32_t(gx), uint32_t(gy));
        EXPECT_GT(application.frame.UnlikeAround(x, y, ground), 10) << object.what << " at " << x << ", " << y;
    }

    // The trees' crowns are leaves with gaps: round each crown's middle the
    // frame holds leaf-green pixels and pixels of what lies behind.
    for (const auto& tree : Campaign::kTrees) {
        int x = 0, y = 0;
        ASSERT_TRUE(application.frame.PixelAt(CMatVector3(tree[0], Campaign::kCrownBase + 17.0f, tree[1]), x, y));
        int leaves = 0, gaps = 0;
        for (int py = y - 5; py <= y + 5; ++py)
            for (int px = x - 5; px <= x + 5; ++px) {
                if (px < 0 || py < 0 || px >= int(kWidth) || py >= int(kHeight))
                    continue;
                const uint8_t* pixel = image.Pixel(uint32_t(px), uint32_t(py));  // blue, green, red
                const bool green = pixel[1] > pixel[0] + 8 && pixel[1] > pixel[2] + 8;
                (green ? leaves : gaps) += 1;
            }
        EXPECT_GT(leaves, 10) << "the crown at " << tree[0] << ", " << tree[1];
        EXPECT_GT(gaps, 10) << "the crown at " << tree[0] << ", " << tree[1] << " shows no gap";
    }

    gltest::ExpectLikeReference(image, *application.frame.reference, "client_campaign_first_frame");
}

}  // namespace
