// The combat HUD's squad selector and edge markers over the yard: buttons
// and markers clicked through the desktop's input path, the markers laid
// out by a flat camera that puts world x and z straight onto the screen.
#include "tests/interface/CombatHUDTestSupport.h"

#include "base/BaseFormat.h"
#include "game/Combat.h"
#include "game/Player.h"
#include "game/PlayerAnimationLibrary.h"
#include "game/PlayerResources.h"
#include "logic/tactical/Player.h"
#include "game/StrategyCamera.h"
#include "interface/CombatHUDWindows.h"
#include "interface/InterfaceData.h"
#include "logic/world/CharacterDatabase.h"
#include "math/MatScalar.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "ui/UITemplates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace hudtest;
using Client::Interface::CCombatHUDWindow;
using Client::Interface::CCombatMarkerItemWindow;
using Client::Interface::CCombatMarkerWindow;

// The tests share one pattern: ShowOnly or Focus picks who may get a marker, FlatCamera says where
// characters land on the screen, and Frame lets the HUD lay the markers out again. Focus and
// camera are independent here: the focus decides how far away a character counts as being, the
// matrix alone where he is seen. The helpers only write state, so nothing they set can be read off
// the markers before the next Frame.
class CombatMarkersTest : public CombatHUDTest {
protected:
    void SetUp() override
    {
        CombatHUDTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // lines below would go on to use a game that may not have been built.
        if (HasFatalFailure())
            return;
        // The focus may go anywhere; nothing follows a character.
        Game::Kv::CStrategyCamera& camera = game->GetStrategyCamera();
        camera.focusBounds[0] = camera.focusBounds[1] = -1.0e9f;
        camera.focusBounds[2] = camera.focusBounds[3] = 1.0e9f;
        camera.followedName.clear();
        FlatCamera(0.0f, 0.0f);
    }

    // The screen point of (x, y, z) is (x + dx, z + dz) on the 1280 x 720
    // desktop, whatever the height.
    void FlatCamera(float dx, float dz)
    {
        // Points are row vectors, with the translation in row 3. The projected x is (x + dx) / 640
        // - 1 and the projected y is 1 - (z + dz) / 360. With x + dx = 320 that gives -0.5, a
        // quarter of the way across 1280 pixels. The minus sign on z makes a growing z run down
        // the screen.
        CMatMatrix44& m = desktop->camera.viewProjection;
        // Row 1 stays zero, which is what keeps the height out of the result.
        m = CMatMatrix44::Zero;
        m.m[0][0] = 1.0f / 640.0f;
        m.m[3][0] = (dx - 640.0f) / 640.0f;
        m.m[2][1] = -1.0f / 360.0f;
        m.m[3][1] = (360.0f - dz) / 360.0f;
        // With the rest of column 3 zero, w is 1 for every point, so the perspective divide
        // changes nothing and no point falls behind the camera.
        m.m[3][3] = 1.0f;
    }
    void Focus(const CMatVector3& point) { game->GetStrategyCamera().focusPoint = point; }
    // Gives nullptr for a name the combat does not hold. The tests use the result unchecked, so
    // they must name one of the yard's characters.
    Game::Kv::CPlayer* Character(const std::string& name) const
    {
        for (const auto& [id, player] : game->GetCombat()->GetCharacters())
            if (player->GetLogicPlayer().GetCharacter().GetName() == name)
                return player;
        return nullptr;
    }
    // Every other character is taken off the screen.
    void ShowOnly(const std::vector<std::string>& names)
    {
        for (const auto& [id, player] : game->GetCombat()->GetCharacters()) {
            const std::string& name = player->GetLogicPlayer().GetCharacter().GetName();
            const bool keep = std::find(names.begin(), names.end(), name) != names.end();
            const uint32_t flags = player->GetStateFlags();
            // Only the kShown bit is touched; a character's other state flags stay as the game
            // left them.
            player->SetStateFlags(keep ? flags | Game::Kv::CPlayer::kShown : flags & ~Game::Kv::CPlayer::kShown);
        }
    }
    CCombatMarkerWindow& Markers() const { return *hud->GetMarkerWindow(); }
    CCombatMarkerItemWindow* Marker(uint32_t i) const { return Markers().GetMarker(i); }
    // Counts the visible windows over the whole fixed set of markers instead of asking the marker
    // window for its own count, so that the two can be compared.
    int32_t Shown() const
    {
        int32_t shown = 0;
        for (uint32_t i = 0; i < uint32_t(CCombatMarkerWindow::kMarkerCount); ++i)
            shown += Marker(i)->IsVisible() ? 1 : 0;
        return shown;
    }
    static SUIPoint Centre(const SUIRect& r)
    {
        return SUIPoint{int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)};
    }
};

TEST_F(CombatMarkersTest, AMarkerStandsForACharacterOffScreenCloserThan1500UnitsToTheFocusFadingWithDistance)
{
    ShowOnly({"Viktor"});
    const CMatVector3 at = Character("Viktor")->GetPosition();
    struct SCase {
        float distance;
        bool marked;
    };
    // The reach is exclusive: 1499 is marked, 1500 is not. Since 0.6 and 0.8 squared add up to 1,
    // the offset in the x-z plane is exactly the distance, as with 450 and 600 for 750. The 500
    // units of height would make 1499 about 1580 if they counted, and the first case would lose
    // its marker.
    for (const SCase& c : {SCase{1499.0f, true}, SCase{1500.0f, false}, SCase{750.0f, true}}) {
        // Off along both axes and high above: only x and z count.
        Focus(CMatVector3(at.x + 0.6f * c.distance, at.y + 500.0f, at.z + 0.8f * c.distance));
        Frame();
        ASSERT_EQ(Shown(), c.marked ? 1 : 0) << c.distance;
        if (c.marked) {
            // The alpha falls in a straight line from 1 at the focus to 0 at the reach: 750 units
            // give 0.5.
            EXPECT_NEAR(Marker(0)->alpha, 1.0f - c.distance / 1500.0f, 1.0e-4f) << c.distance;
        }
        // At the edge of the reach the arrow is all but gone.
        if (c.distance == 1499.0f) {
            // 1 - 1499 / 1500 is about 0.00067: almost nothing, yet the marker is still a visible
            // window.
            EXPECT_NEAR(Marker(0)->alpha, 0.0007f, 0.0001f);
        }
    }
}

TEST_F(CombatMarkersTest, APointJustOutsideTheWindowStillCountsAsSeenFartherOutTheArrowSitsOnTheInnerBorder)
{
    ShowOnly({"Viktor"});
    const CMatVector3 at = Character("Viktor")->GetPosition();
    // With the focus on Viktor himself the distance is zero, so whether he is marked depends on
    // his screen position alone.
    Focus(at);
    const SUIRect& window = Markers().rect;
    ASSERT_EQ(window.left, 262);
    struct SCase {
        int32_t outside;
        bool marked;
    };
    // The seen zone's left edge is 262 + 16 - 40 = 238. At 24 pixels outside he stands at 238 and
    // still counts as seen; at 25 he stands at 237 and gets an arrow. The half pixel added to the
    // camera offset keeps a rounding error in the projection from tipping him over to the
    // neighbouring pixel.
    for (const SCase& c : {SCase{20, false}, SCase{60, true}, SCase{24, false}, SCase{25, true}}) {
        // Level with the window's middle, left of it: the seen zone reaches
        // 40 pixels past the arrows' border, 16 inside the window.
        FlatCamera(float(window.left - c.outside) - at.x + 0.5f, 360.0f - at.z + 0.5f);
        Frame();
        ASSERT_EQ(Shown(), c.marked ? 1 : 0) << c.outside;
        if (!c.marked)
            continue;
        const SUIPoint centre = Centre(Marker(0)->rect);
        // The arrow is centred on the inner border, not on the zone's edge: it stands at x = 278
        // however far out the character is.
        EXPECT_EQ(centre.x, window.left + CCombatMarkerWindow::kInset) << c.outside;
        EXPECT_EQ(centre.y, 360) << c.outside;
        EXPECT_EQ(Marker(0)->rect.right - Marker(0)->rect.left, 32);
    }
}

TEST_F(CombatMarkersTest, TheArrowPointsFromTheCentreTowardTheCharacterCounterClockwise)
{
    ShowOnly({"Viktor"});
    const CMatVector3 at = Character("Viktor")->GetPosition();
    Focus(at);
    // The inner rectangle's centre: (262 + 16 + 1232 - 16) / 2, 720 / 2.
    const float cx = 747.0f, cy = 360.0f;
    struct SCase {
        float screenX, screenY, angle;
        int32_t markerX, markerY;
    };
    // Angles start at the right and grow counter-clockwise, while screen y grows downward, so a
    // point above the centre gives plus a quarter turn and one below gives minus. The marker sits
    // where the line from the centre to the character crosses the inner border, which runs from
    // 278 to 1216 across and from 16 to 704 down.
    const SCase cases[] = {
        {cx, -300.0f, MatHalfPi, 747, 16},        // straight above
        {40.0f, cy, MatPi, 278, 360},             // left
        {1600.0f, cy, 0.0f, 1216, 360},           // right
        {cx, 1500.0f, -MatHalfPi, 747, 704},      // below
    };
    for (const SCase& c : cases) {
        FlatCamera(c.screenX - at.x + 0.5f, c.screenY - at.z + 0.5f);
        Frame();
        ASSERT_EQ(Shown(), 1) << c.angle;
        // The half pixel in the camera offset can turn the arrow by 0.5 / 660, about 0.0008, at
        // the most, which stays within the tolerance.
        EXPECT_NEAR(std::fabs(Marker(0)->angle), std::fabs(c.angle), 1.0e-3f) << c.angle;
        // Pointing right, a tiny error may fall on either side of zero, so the sign is left out
        // there. The other directions must match in sign too; left has to come out as plus pi, not
        // minus pi.
        if (c.angle != 0.0f) {
            EXPECT_EQ(Marker(0)->angle > 0.0f, c.angle > 0.0f) << c.angle;
        }
        const SUIPoint centre = Centre(Marker(0)->rect);
        EXPECT_EQ(centre.x, c.markerX) << c.angle;
        EXPECT_EQ(centre.y, c.markerY) << c.angle;
    }
    // The arrow keeps its place in the next frame; an angle written over
    // meanwhile is turned back.
    Marker(0)->angle = 2.0f;
    Frame();
    ASSERT_EQ(Shown(), 1);
    // The camera still stands as the last case left it, with Viktor below the window, hence minus
    // a quarter turn.
    EXPECT_NEAR(Marker(0)->angle, -MatHalfPi, 1.0e-3f);
}

TEST_F(CombatMarkersTest, APersonWithNothingToOfferGetsNoMarkerAnEnemyClassGetsOneWithoutIcon)
{
    Logic::Kv::CWorldCharacter& barkeep = Character("Barkeep")->GetLogicPlayer().GetCharacter();
    Logic::Kv::CWorldCharacter& general = Character("General")->GetLogicPlayer().GetCharacter();
    ASSERT_EQ(barkeep.GetTemplate().faction, 5);
    // The general's definition is of class 1 here.
    for (const auto& [name, definition] : rules->GetCharacterDatabase().GetTemplates())
        if (name == "General")
            definition->faction = 1;
    // Proves that the general reads the very definition changed in the database, and not a copy
    // taken when he was created.
    ASSERT_EQ(general.GetTemplate().faction, 1);
    Focus(CMatVector3(700.0f, 0.0f, 360.0f));
    struct SCase {
        const char* name;
        int32_t barkeepFaction;
        bool marked;
        int32_t icon;
    };
    // An icon of -1 means an arrow without a picture. The barkeep's definition stays at 5
    // throughout; only his own faction changes between the first two rows. The last row sets him
    // back to 5, which has no bearing on the general.
    const SCase cases[] = {
        {"Barkeep", 5, true, 431},  // a trader: the trade icon
        {"Barkeep", 1, false, -1},  // no longer trades with the squad: nothing to show
        {"General", 5, true, -1},
    };
    for (const SCase& c : cases) {
        barkeep.SetFaction(c.barkeepFaction);
        ShowOnly({c.name});
        Frame();
        ASSERT_EQ(Shown(), c.marked ? 1 : 0) << c.name << " " << c.barkeepFaction;
        if (c.marked) {
            EXPECT_EQ(Marker(0)->icon, c.icon) << c.name;
            // A lasting icon reads exactly 100, and no icon reads -1; an event's image instead
            // carries the seconds it has left.
            EXPECT_EQ(Marker(0)->iconTime, c.icon == -1 ? -1.0f : 100.0f) << c.name;
        }
    }
}

TEST_F(CombatMarkersTest, ACharactersLastEventShowsItsImageForTwelveSecondsFadingOverTheLastHalf)
{
    ShowOnly({"Viktor"});
    Game::Kv::CPlayer& viktor = *Character("Viktor");
    // 600 units from the focus, well inside the reach, so the marker stays for the whole test.
    Focus(CMatVector3(viktor.GetPosition().x + 600.0f, 0.0f, viktor.GetPosition().z));
    viktor.SetLastEvent(3);
    Frame();
    ASSERT_EQ(Shown(), 1);
    EXPECT_EQ(Marker(0)->icon, 370);
    // The time left is 12 seconds less the event's age. The frame that first shows the image may
    // already have used up a little of it, so a range is checked instead of an exact 12.
    const float start = Marker(0)->iconTime;
    EXPECT_GT(start, 11.8f);
    EXPECT_LE(start, 12.0f);

    // Drawn alone: the arrow, then the icon at a share of its alpha.
    CUIDisplay ui(100, 100, 10, 0);
    // Each quad has four vertices, so the arrow's are 0 to 3 and the icon's 4 to 7, with the alpha
    // in a colour's top byte. The marker's alpha is set to 1 first, so that the fading with
    // distance does not cost the ratio its precision. Fewer than eight vertices mean that no icon
    // was drawn, reported as -1.
    const auto iconAlphaShare = [&]() {
        ui.BeginFrame();
        ui.SetLayer(0);
        Marker(0)->alpha = 1.0f;
        Marker(0)->DrawTree(ui, 0);
        ui.ClearBatches();
        const std::vector<uitest::SQuadVertex> v = uitest::QuadVertices(ui.QuadStream(), 0);
        if (v.size() < 8)
            return -1.0f;
        return float(v[4].colour >> 24) / float(v[0].colour >> 24);
    };
    EXPECT_NEAR(iconAlphaShare(), 1.0f, 0.01f);

    // 11.8 s later: 0.2 s left, at 0.4 of the alpha.
    for (float age = viktor.GetLastEventAge(); age < 11.8f - 1.0e-3f; age = viktor.GetLastEventAge())
        Frame(std::min(kFrame * 10.0f, 11.8f - age));
    // The loop takes steps of ten frame times at most and cuts the last one short, so the age
    // lands on 11.8 whatever it was before.
    ASSERT_NEAR(viktor.GetLastEventAge(), 11.8f, 1.0e-3f);
    EXPECT_NEAR(Marker(0)->iconTime, 0.2f, 1.0e-3f);
    // The fade is linear over the last half second: 0.2 / 0.5 = 0.4. The tolerance leaves room for
    // an alpha stored in 255 steps.
    EXPECT_NEAR(iconAlphaShare(), 0.4f, 0.02f);

    Frame(0.3f);
    // At an age of about 12.1 seconds the image number is still there; the negative time alone
    // keeps it from being drawn.
    EXPECT_EQ(Marker(0)->icon, 370);
    EXPECT_LT(Marker(0)->iconTime, 0.0f);
    EXPECT_LT(iconAlphaShare(), 0.0f);  // the arrow only
}

TEST_F(CombatMarkersTest, SeventyOneCharactersInReachGetSeventyMarkersInTheCombatsOrder)
{
    // Sixty-two more figures of Viktor, nobody's listeners, after the yard's
    // nine in the combat's order.
    Game::Kv::CCombat& combat = *game->GetCombat();
    ASSERT_EQ(combat.GetCharacters().size(), 9u);
    Logic::Kv::CPlayer& viktor = Character("Viktor")->GetLogicPlayer();
    // The figures all share Viktor's logic player, so they stand where he stands and their
    // distance to the focus is his. Ids from 1000 up put them behind the yard's nine. The test
    // deletes none of them after handing them to the combat.
    for (int32_t i = 0; i < 62; ++i) {
        auto* figure = new Game::Kv::CPlayer(viktor, viktor, 0, *game->GetAnimationLibrary(),
                                             *game->GetPlayerResources(), game->GetWeaponSet(), nullptr);
        combat.AddCharacter(1000 + i, figure);
    }
    ASSERT_EQ(combat.GetCharacters().size(), 71u);
    for (const auto& [id, player] : combat.GetCharacters())
        player->SetStateFlags(player->GetStateFlags() | Game::Kv::CPlayer::kShown);
    Focus(CMatVector3(700.0f, 0.0f, 360.0f));
    Frame();
    // The window's own count and the number of visible markers have to agree, also when there are
    // more characters than markers.
    EXPECT_EQ(Markers().GetShownCount(), 70);
    EXPECT_EQ(Shown(), 70);
    // The last one in the order goes without: the first nine lead.
    EXPECT_FLOAT_EQ(Marker(0)->worldPosition.x, combat.GetCharacters().begin()->second->GetPosition().x);
    // From a full set down to one: the markers no longer needed must hide again.
    ShowOnly({"Doc"});
    Frame();
    EXPECT_EQ(Shown(), 1);
}

TEST_F(CombatMarkersTest, ClickingMarkerFourBringsTheCameraToItsCharacterAndStopsFollowing)
{
    Focus(CMatVector3(700.0f, 0.0f, 360.0f));
    Frame();
    ASSERT_GE(Shown(), 5);
    // The markers follow the combat's order of characters.
    std::vector<Game::Kv::CPlayer*> marked;
    for (const auto& [id, player] : game->GetCombat()->GetCharacters())
        if (player->GetStateFlags() & Game::Kv::CPlayer::kShown)
            marked.push_back(player);
    ASSERT_GE(marked.size(), 5u);
    // Marker 4 belongs to the fifth shown character only while each of the first five has a
    // marker; one left out would shift the numbers. The position is copied before the click, so
    // later movement cannot change what is expected.
    const CMatVector3 target = marked[4]->GetPosition();
    // Set so that the empty name at the end can only come from the click.
    game->GetStrategyCamera().followedName = "Viktor";
    Click(Marker(4)->rect);
    const CMatVector3& focus = game->GetStrategyCamera().focusPoint;
    EXPECT_FLOAT_EQ(focus.x, target.x);
    EXPECT_FLOAT_EQ(focus.z, target.z);
    EXPECT_TRUE(game->GetStrategyCamera().followedName.empty());
}

// Hidden markers leave the window's tree, so the input pass walks only the
// shown ones; shown again, they come back in order and answer clicks.
TEST_F(CombatMarkersTest, MarkersHiddenAndShownAgainKeepTheirOrderAndAnswerClicks)
{
    Focus(CMatVector3(700.0f, 0.0f, 360.0f));
    Frame();
    const int32_t all = Shown();
    ASSERT_GE(all, 5);
    // A hidden marker is not merely invisible but absent from the children, so the two counts must
    // match.
    EXPECT_EQ(Markers().Children().size(), size_t(all));
    ShowOnly({"Doc"});
    Frame();
    EXPECT_EQ(Shown(), 1);
    ASSERT_EQ(Markers().Children().size(), 1u);
    // Markers are not tied to characters: they are filled from the front, so Doc, now alone, has
    // the first one.
    EXPECT_EQ(Markers().Children()[0], Marker(0));

    std::vector<Game::Kv::CPlayer*> marked;
    for (const auto& [id, player] : game->GetCombat()->GetCharacters()) {
        player->SetStateFlags(player->GetStateFlags() | Game::Kv::CPlayer::kShown);
        marked.push_back(player);
    }
    Frame();
    ASSERT_EQ(Shown(), all);
    ASSERT_EQ(Markers().Children().size(), size_t(all));
    // Each returning marker must go back to its own place among the children, whichever of them
    // had stayed in the tree.
    for (int32_t i = 0; i < all; ++i)
        EXPECT_EQ(Markers().Children()[size_t(i)], Marker(uint32_t(i))) << i;
    const CMatVector3 target = marked[4]->GetPosition();
    Click(Marker(4)->rect);
    EXPECT_FLOAT_EQ(game->GetStrategyCamera().focusPoint.x, target.x);
    EXPECT_FLOAT_EQ(game->GetStrategyCamera().focusPoint.z, target.z);
}

TEST_F(CombatMarkersTest, TheSelectorShowsTheSquadByNameAndTheToggleItsCaptionAndToolTip)
{
    CCombatHUDWindow& selector = *hud->GetSquadSelector();
    // Looks up the selector's element in a slot; nullptr where the slot has none, which the loop
    // below rules out.
    const auto named = [&](uint32_t slot) {
        return selector.elements.Element(slot);
    };
    for (uint32_t slot = 0; slot < CCombatHUDWindow::kSlotCount; ++slot)
        ASSERT_NE(named(slot), nullptr) << slot;
    ASSERT_EQ(selector.GetToggleButton(), named(CCombatHUDWindow::kToggle));
    // Its buttons keep their tool tips' reading times under their names.
    ASSERT_NE(desktop->GetInterfaceData(), nullptr);
    for (const char* name : {"CHUD_ToggleActionBar", "CHUD_PrevSquad", "CHUD_NextSquad"}) {
        const auto* record = desktop->GetInterfaceData()->Find(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->windows.size(), 1u) << name;
    }
    EXPECT_FALSE(named(CCombatHUDWindow::kToggle)->IsVisible());
    ASSERT_EQ(rules->GetControls().GetSquadManager().GetSquadCount(), 2u);
    ASSERT_EQ(mouse->GetCurrentSquadIndex(), 0);
    EXPECT_EQ(named(CCombatHUDWindow::kSelectedSquad)->text, desktop->FormatSquadName(0));

    // With two squads, going back from index 0 wraps around to 1.
    Click(named(CCombatHUDWindow::kPreviousSquad)->rect);
    Frame();
    EXPECT_EQ(mouse->GetCurrentSquadIndex(), 1);
    EXPECT_EQ(named(CCombatHUDWindow::kSelectedSquad)->text, desktop->FormatSquadName(1));
    // Were both names the same, the check before this one would pass even if the text had never
    // changed.
    EXPECT_NE(desktop->FormatSquadName(1), desktop->FormatSquadName(0));

    // The toggle shows in plan mode only; each click flips the lines.
    game->TogglePlanMode();
    Frame();
    ASSERT_TRUE(named(CCombatHUDWindow::kToggle)->IsVisible());
    // In plan mode the markers' window ends above the 240 pixels of the command lines, so its
    // lower border moves up with it.
    EXPECT_EQ(Markers().rect.bottom, 720 - 240);
    CUIWindowButtonElement& toggle = *selector.GetToggleButton();
    struct SCase {
        bool enabled;
        uint32_t caption, help;
    };
    // The lines start out enabled, so the first click turns them off. Caption and tool tip change
    // together with the state.
    for (const SCase& c : {SCase{false, 794, 59}, SCase{true, 795, 60}}) {
        Click(toggle.rect);
        EXPECT_EQ(hud->AreCommandLinesEnabled(), c.enabled);
        EXPECT_EQ(toggle.text, desktop->GetText(CDesktop::kMainText, c.caption)) << c.caption;
        EXPECT_EQ(toggle.toolTip, desktop->GetText(CDesktop::kHelpText, c.help)) << c.help;
    }
    EXPECT_NE(desktop->GetText(CDesktop::kMainText, 794), desktop->GetText(CDesktop::kMainText, 795));
    game->TogglePlanMode();
    Frame();
    EXPECT_FALSE(named(CCombatHUDWindow::kToggle)->IsVisible());
    EXPECT_EQ(Markers().rect.bottom, 720);
}

// The markers are handed their characters every frame and make a tool tip
// only when it changes: each change below shows in the frame after it.
TEST_F(CombatMarkersTest, AMarkersToolTipAndTheSquadsNameFollowEveryChangeInTheSameFrame)
{
    // 450 and 600 units off make a distance of 750, half the reach, so the named character is
    // marked and all others are off the screen.
    const auto near = [this](const char* name) {
        ShowOnly({name});
        const CMatVector3 at = Character(name)->GetPosition();
        Focus(CMatVector3(at.x + 450.0f, at.y, at.z + 600.0f));
    };
    // Builds the expected tip from the help text with the name put in. The name is widened
    // character by character, which holds for plain ASCII names.
    const auto own = [this](const char* name) {
        return BaseFormat(std::u16string_view(desktop->GetText(CDesktop::kHelpText, CCombatMarkerItemWindow::kOwnSideHelp)),
                          std::u16string(name, name + std::char_traits<char>::length(name)));
    };
    const auto help = [this](uint32_t id) { return desktop->GetText(CDesktop::kHelpText, id); };
    Logic::Kv::CWorldCharacter& doc = Character("Doc")->GetLogicPlayer().GetCharacter();
    const int32_t docSide = doc.GetFaction();
    ASSERT_EQ(docSide, 0);
    // If these two texts were equal, the step from neutral to another side could not be told from
    // no change.
    ASSERT_NE(help(CCombatMarkerItemWindow::kNeutralHelp), help(CCombatMarkerItemWindow::kOtherHelp));
    CUIWindowElement& squadName = *hud->GetSquadSelector()->elements.Element(CCombatHUDWindow::kSelectedSquad);
    // The cases build on one another: Doc stays the marked character from the second on, and his
    // faction goes from 0 to 2 to 4 and back. The last one changes nothing in the game, only the
    // tip itself, which must be noticed as well.
    const struct {
        const char* what;
        std::function<void()> change;
        std::function<std::u16string()> expected;
    } cases[] = {
        {"Viktor", [&] { near("Viktor"); }, [&] { return own("Viktor"); }},
        {"Doc in the same marker", [&] { near("Doc"); }, [&] { return own("Doc"); }},
        {"Doc turned neutral", [&] { doc.SetFaction(2); }, [&] { return help(CCombatMarkerItemWindow::kNeutralHelp); }},
        {"Doc of another side", [&] { doc.SetFaction(4); }, [&] { return help(CCombatMarkerItemWindow::kOtherHelp); }},
        {"Doc back", [&] { doc.SetFaction(docSide); }, [&] { return own("Doc"); }},
        {"the tip written over", [&] { Marker(0)->toolTip = u"x"; }, [&] { return own("Doc"); }},
    };
    for (const auto& c : cases) {
        c.change();
        Frame();
        // With a single marker shown, each case reuses marker 0, where a tip kept from the case
        // before would show up.
        ASSERT_EQ(Shown(), 1) << c.what;
        EXPECT_EQ(Marker(0)->toolTip, c.expected()) << c.what;
    }
    // The squad's name, written over, is given again.
    const std::u16string name = squadName.text;
    // The name kept must itself be the right one; otherwise the last check would only prove that a
    // wrong text comes back.
    ASSERT_EQ(name, desktop->FormatSquadName(mouse->GetCurrentSquadIndex()));
    squadName.text = u"x";
    Frame();
    EXPECT_EQ(squadName.text, name);
}

}  // namespace
