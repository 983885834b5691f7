// The game system's overlay pass on the yard entered through the real
// rules, physics and visual system: the feedback of every shown character,
// placed by the world view's camera, its health bar always up in plan mode.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/DspTexture.h"
#include "display/DspView.h"
#include "game/Combat.h"
#include "game/KvSystem.h"
#include "game/Player.h"
#include "game/PlayerFeedback.h"
#include "game/WorldView.h"
#include "sound/SndMainFMODEx.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "ui/UIDesktop.h"
#include "ui/UITemplates.h"

namespace {

// Serves both as the desktop's size and as the right and bottom limits in Expected, so the two
// agree on what counts as off the screen.
constexpr int16_t kWidth = 1024, kHeight = 768;

// Compares two independent answers: DrawBars reads back the quads the game really drew, and
// Expected works out from camera, anchors and flags where they belong. The desktop, the two
// textures and the templates are shared by both sides and built anew for each test.
class KvSystemOverlaysTest : public systemtest::KvYardSystemTest {
protected:
    void SetUp() override
    {
        KvYardSystemTest::SetUp();
        // A failed ASSERT in the base set-up leaves just that function, so the failure has to be
        // asked for here before the game is started.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(StartSilentGame());
        ASSERT_NO_FATAL_FAILURE(EnterYard());
        ASSERT_NE(game->GetCombat(), nullptr);
        desktop_ = std::make_unique<CUIDesktop>(SUIRect{0, 0, kWidth, kHeight}, 64, 1024, 8, 8);
        bar_ = std::make_unique<CDspTexture>(0, 64, 16, 0, 0, 0);
        fill_ = std::make_unique<CDspTexture>(0, 64, 16, 0, 0, 0);
        // The background and the fill get textures of their own, so that a batch's texture pointer
        // alone tells which of the two it draws. The 48 pixels of width here are what the 24 in
        // Expected halves.
        templates_.resolvedImages[116] = SUITemplateImage{bar_.get(), {0, 0, 48, 8}};
        templates_.resolvedImages[117] = SUITemplateImage{fill_.get(), {0, 8, 48, 16}};
    }
    void TearDown() override
    {
        // The templates hold plain pointers to the textures, so nothing may be drawn with them
        // once these resets have run.
        desktop_.reset();
        bar_.reset();
        fill_.reset();
        KvYardSystemTest::TearDown();
    }

    // The tops and left edges of the bar backgrounds drawn in one pass.
    std::vector<SUIPoint> DrawBars()
    {
        // Returns one point for each background quad, in drawing order. The fill and whatever else
        // the pass draws are left out by the texture test.
        CUIDisplay& display = desktop_->Display();
        display.BeginFrame();
        const std::u16string word = u"Hit";
        game->DrawOverlays(Game::Kv::SFeedbackDrawing{*desktop_, templates_, nullptr, word});
        display.ClearBatches();
        const std::vector<uitest::SQuadVertex> vertices =
            uitest::QuadVertices(display.QuadStream(), display.GetBufferIndex());
        std::vector<SUIPoint> bars;
        // A quad takes four vertices in a row, and its first one is the corner compared. A batch
        // with first 8 and count 8 gives quads at 8 and 12; a remainder of fewer than four is
        // passed over.
        for (const SUIQuadBatch& batch : display.QuadBatches())
            for (uint32_t v = batch.first; v + 4 <= batch.first + batch.count && v < vertices.size(); v += 4)
                if (batch.texture == bar_.get())
                    bars.push_back({vertices[v].x, vertices[v].y});
        return bars;
    }
    // Where each shown character's bar goes when its anchor is on the
    // screen (the world view's camera), keyed by character id.
    std::map<int32_t, SUIPoint> Expected(bool planMode)
    {
        const CDspViewCamera& camera = game->GetWorldView()->GetView()->camera;
        std::map<int32_t, SUIPoint> out;
        for (const auto& [id, character] : game->GetCombat()->GetCharacters()) {
            const Game::Kv::CPlayerFeedbackDisplay& feedback = character->GetFeedback();
            if ((character->GetStateFlags() & Game::Kv::CPlayer::kShown) == 0)
                continue;
            // Outside plan mode a bar that has faded to nothing is not drawn; in plan mode its
            // visibility does not matter.
            if (!planMode && feedback.GetBarVisibility() <= 0.0f)
                continue;
            const CMatVector3& anchor = feedback.GetAnchor();
            float screen[2];
            desktop_->WorldToScreen(camera, CMatVector3(anchor.x, anchor.y + 18.0f, anchor.z), screen);
            if (screen[1] < 10.0f || screen[0] < 0.0f || screen[0] > kWidth || screen[1] > kHeight)
                continue;
            // The bar is centred on the projected point, 18 above the anchor: a screen position of
            // 512.7, 300.9 truncates to 512, 300 and gives a left edge of 488 and a top of 300.
            out[id] = {int16_t(int32_t(screen[0]) - 24), int16_t(screen[1])};
        }
        return out;
    }
    static void ExpectSame(std::vector<SUIPoint> drawn, const std::map<int32_t, SUIPoint>& expected)
    {
        // With equal counts, finding each expected point also rules out surplus bars, as long as
        // no two characters share a point. The order of drawing is left open.
        ASSERT_EQ(drawn.size(), expected.size());
        for (const auto& [id, point] : expected) {
            bool found = false;
            for (const SUIPoint& bar : drawn)
                found = found || (bar.x == point.x && bar.y == point.y);
            EXPECT_TRUE(found) << "character " << id << " at " << point.x << ", " << point.y;
        }
    }

    std::unique_ptr<CUIDesktop> desktop_;
    std::unique_ptr<CDspTexture> bar_, fill_;
    CUITemplates templates_;
};

TEST_F(KvSystemOverlaysTest, EveryShownCharacterOnTheScreenGetsItsBarInPlanMode)
{
    if (!game->GetWorldView()->IsPlanMode())
        game->TogglePlanMode();
    for (int32_t frame = 1; frame <= 30; ++frame)
        game->Tick(0.1f, 100000.0f, frame, 0);
    ASSERT_TRUE(game->GetWorldView()->IsPlanMode());
    ASSERT_FALSE(game->GetCombat()->GetCharacters().empty());
    // The camera straight above the yard's characters.
    const CMatMatrix43 above(CMatVector3(1.0f, 0.0f, 0.0f), CMatVector3(0.0f, 0.0f, 1.0f),
                             CMatVector3(0.0f, -1.0f, 0.0f), CMatVector3(110.0f, 300.0f, 70.0f));
    // Placed after the ticks, with no further tick before the drawing, so Expected and DrawBars
    // see the same camera.
    game->GetWorldView()->SetCamera(above, 1.0f);
    std::map<int32_t, SUIPoint> expected = Expected(true);
    // Two are needed because one is hidden next, and the second comparison should still have a bar
    // to find.
    ASSERT_GE(expected.size(), 2u) << "the yard's camera shows its characters";
    ExpectSame(DrawBars(), expected);

    // A character no longer shown draws nothing.
    Game::Kv::CPlayer* hidden = game->GetCombat()->FindCharacter(expected.begin()->first);
    ASSERT_NE(hidden, nullptr);
    hidden->SetStateFlags(hidden->GetStateFlags() & ~uint32_t(Game::Kv::CPlayer::kShown));
    expected.erase(expected.begin());
    ExpectSame(DrawBars(), expected);

    // Out of plan mode only bars being shown stay.
    game->TogglePlanMode();
    ASSERT_FALSE(game->GetWorldView()->IsPlanMode());
    // Worked out afresh after the toggle, so a camera or visibility changed by leaving plan mode
    // is taken into account.
    const std::map<int32_t, SUIPoint> quiet = Expected(false);
    EXPECT_LT(quiet.size(), expected.size());
    ExpectSame(DrawBars(), quiet);
}

}  // namespace
