// The combat HUD's minimap over the yard: the level's characters, its tank
// and the mines the squad has found drawn at their places on the map, each
// with its picture and colour, run through the desktop as the client runs a
// frame and drawn alone into a display of the test's own.
#include "tests/interface/CombatHUDTestSupport.h"
#include "tests/interface/MiniMapTestSupport.h"

#include "game/Combat.h"
#include "game/Player.h"
#include "game/StrategyCamera.h"
#include "game/WorldMarker.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/Knowledge.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemMine.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/world/WorldQuestDefinitions.h"
#include "math/MatFrustum.h"
#include "base/BaseMemoryStream.h"
#include "ui/UIColor.h"
#include "ui/UITemplates.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace hudtest;
using Client::Interface::CStrategicMapSatellite;

using minimaptest::At;
using minimaptest::SLine;
using minimaptest::SIcon;

class MiniMapLayersTest : public CombatHUDTest {
protected:
    CStrategicMapSatellite& View() const { return hud->GetMiniMap()->GetView(); }
    const Logic::Kv::SLevelMapPlacement& Placement() const
    {
        return rules->GetLevelInstance()->GetMapPlacement();
    }
    Logic::Kv::CCombat& Combat() const { return rules->GetLevelInstance()->GetCombat(); }
    SUIPoint OnMap(const CMatVector3& p) const { return minimaptest::OnMap(View(), Placement(), p); }
    bool Inside(SUIPoint p) const { return minimaptest::Inside(View(), p); }
    std::vector<SIcon> Draw(float time) { return minimaptest::Draw(View(), time); }
    std::vector<SIcon> WithPicture(const std::vector<SIcon>& icons, uint32_t row, uint32_t column) const
    {
        return minimaptest::WithPicture(View(), icons, row, column);
    }
    uint32_t Colour(uint32_t id) const { return desktop->GetTemplates()->GetColor(id).colorA; }
    Game::Kv::CPlayer* Figure(const std::string& name) const
    {
        for (const auto& [id, player] : game->GetCombat()->GetCharacters())
            if (player->GetLogicPlayer().GetCharacter().GetName() == name)
                return player;
        return nullptr;
    }
    void Settle() { minimaptest::Settle(View()); }
};

// Colour ids of the map's marks.
constexpr uint32_t kCurrent = 16, kFriend = 17, kHostile = 18, kAlly = 20, kNeutral = 34;
// At this running time the fast swing is +127 and the slow one +27.
const float kSwingTime = std::numbers::pi_v<float> / 20.0f;

class MiniMapCharactersTest : public MiniMapLayersTest {
protected:
    void SetUp() override
    {
        MiniMapLayersTest::SetUp();
        if (HasFatalFailure())
            return;
        // The yard's people as the map tells them apart: a calm hostile, an
        // alerted one, an ally, three of the neutral side (one whose quest
        // is done, one who offers a quest, one with neither), the first
        // member in control and his comrades.
        Logic::Kv::CPlayer& gunman = Logic("Gunman");
        ASSERT_TRUE(gunman.GetCharacter().SetFaction(2));
        gunman.SetAlertLevel(1);
        ASSERT_TRUE(Logic("Dusan").GetCharacter().SetFaction(3));
        Logic("Dusan").SetAlertLevel(7);
        ASSERT_TRUE(Logic("Mara").GetCharacter().SetFaction(5));
        Logic("Barkeep").GetCharacter().SetName("Ranger");
        Logic("Smuggler").GetCharacter().SetName("Delivery");
        Logic("Lena").SetAngle(1.2f);
        Select({0});
        ASSERT_EQ(Member(0).GetPlayer().GetCharacter().GetName(), "Viktor");
        Logic::Kv::CWorldQuestManager& quests = rules->GetWorld()->GetQuestManager();
        Logic::Kv::CQuestState* hunt = quests.FindQuestByName("Hunt");
        ASSERT_NE(hunt, nullptr);
        ASSERT_EQ(hunt->GetState(), Logic::Kv::CQuestState::STATE_ACTIVE);
        // Fulfilled, as a savegame brings it (the quests' next update counts
        // again).
        CBaseMemoryStreamOut out;
        hunt->Save(out);
        std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
        bytes[11] = 1;
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(hunt->Load(in));
        ASSERT_TRUE(hunt->IsFulfilled());
        Settle();
    }
    Logic::Kv::CPlayer& Logic(const std::string& name) const
    {
        for (const auto& [id, player] : Combat().GetPlayers())
            if (player->GetCharacter().GetName() == name)
                return *player;
        ADD_FAILURE() << "no " << name;
        return *Combat().GetPlayers().begin()->second;
    }
};

TEST_F(MiniMapCharactersTest, EachCharacterShowsAtItsPlaceWithThePictureAndColourOfItsSide)
{
    const struct {
        const char* name;
        uint32_t row, column, colour;
        bool fastSwing;
    } cases[] = {
        {"Viktor", 1, 0, kCurrent, true},  {"Lena", 0, 0, kFriend, false},   {"Doc", 0, 0, kFriend, false},
        {"General", 0, 0, kAlly, false},   {"Gunman", 2, 0, kHostile, false}, {"Dusan", 2, 0, kHostile, true},
        {"Ranger", 5, 1, kNeutral, false}, {"Delivery", 6, 1, kNeutral, false}, {"Mara", 3, 0, kNeutral, false},
    };
    const std::vector<SIcon> still = Draw(0.0f);
    const std::vector<SIcon> swung = Draw(kSwingTime);
    for (const auto& c : cases) {
        const SUIPoint p = OnMap(Logic(c.name).GetPosition());
        ASSERT_TRUE(Inside(p)) << c.name << " off the map at " << p.x << ", " << p.y;
        const std::optional<SIcon> icon = At(WithPicture(still, c.row, c.column), p);
        ASSERT_TRUE(icon.has_value()) << c.name << " not drawn with picture " << c.row << "/" << c.column;
        EXPECT_EQ(icon->colour, Colour(c.colour)) << c.name;
        // Light grey blended in by the fast or the slow swing.
        const std::optional<SIcon> lit = At(WithPicture(swung, c.row, c.column), p);
        ASSERT_TRUE(lit.has_value()) << c.name;
        EXPECT_EQ(lit->colour, UIColorLerp(Colour(c.colour), 0xFFF0F0F0u, c.fastSwing ? 127u : 27u)) << c.name;
    }
    // Nobody else: the nine characters above and the tank.
    size_t marks = 0;
    for (uint32_t row : {0u, 1u, 2u, 3u, 5u, 6u, 9u})
        for (uint32_t column : {0u, 1u})
            if (row < 4 || row == 9 ? column == 0 : column == 1)
                marks += WithPicture(still, row, column).size();
    EXPECT_EQ(marks, 10u);
}

TEST_F(MiniMapCharactersTest, ACharacterTurnsWithItsFacingAndAPlainIconDoesNot)
{
    // The picture's top edge runs along the turn: from the first corner to
    // the second.
    const auto turn = [&](const char* name, uint32_t row, uint32_t column) {
        CUIDisplay ui(100, 400, 40, 0);
        ui.BeginFrame();
        ui.SetLayer(0);
        View().Draw(ui);
        ui.ClearBatches();
        const std::vector<uitest::SQuadVertex> v = uitest::QuadVertices(ui.QuadStream(), 0);
        const SUIPoint p = OnMap(Logic(name).GetPosition());
        const SUIRect& r = View().Image(row, column).rect;
        for (size_t i = 0; i + 3 < v.size(); i += 4) {
            const float cx = (v[i].x + v[i + 1].x + v[i + 2].x + v[i + 3].x) / 4.0f;
            const float cy = (v[i].y + v[i + 1].y + v[i + 2].y + v[i + 3].y) / 4.0f;
            if (v[i].u == r.left && v[i].v == r.top && v[i + 1].u == r.right && std::fabs(cx - p.x) <= 1.0f &&
                std::fabs(cy - p.y) <= 1.0f)
                return std::atan2(-float(v[i + 1].y - v[i].y), float(v[i + 1].x - v[i].x));
        }
        ADD_FAILURE() << name << " not found";
        return 100.0f;
    };
    const float rotation = View().rotation;
    EXPECT_NEAR(turn("Lena", 0, 0), 1.2f - rotation, 0.13f);
    EXPECT_NEAR(turn("Doc", 0, 0), Logic("Doc").GetAngle() - rotation, 0.13f);
    EXPECT_NEAR(turn("Ranger", 5, 1), 0.0f, 1.0e-6f);
}

TEST_F(MiniMapCharactersTest, ATankTakesItsTurretsSideBlinksFastWhileEngagedAndIsGoneOnceDestroyed)
{
    Logic::Kv::CVehicle* tank = nullptr;
    for (const auto& [id, vehicle] : Combat().GetVehicles())
        if (vehicle->GetKind() == Logic::Kv::CVehicle::KIND_TANK)
            tank = vehicle;
    ASSERT_NE(tank, nullptr);
    game->GetStrategyCamera().SetFocusPoint(tank->GetPosition(), true);
    Frame();
    Settle();
    const SUIPoint p = OnMap(tank->GetPosition());
    ASSERT_TRUE(Inside(p));
    auto* armed = dynamic_cast<Logic::Kv::CVehicleTank*>(tank);
    ASSERT_NE(armed, nullptr);
    Logic::Kv::STankTurret& turret = armed->GetTurret();
    const int32_t viktor = Member(0).GetPlayer().GetId();
    const struct {
        int32_t faction, state, target;
        uint32_t colour, swing;
    } cases[] = {
        {2, Logic::Kv::STankTurret::STATE_AIMED, viktor, kHostile, 127},   // engaged: the fast swing
        {2, Logic::Kv::STankTurret::STATE_SEARCH, -1, kHostile, 27},       // searching for nobody
        {2, Logic::Kv::STankTurret::STATE_OFF, viktor, kHostile, 27},      // out of action
        {5, Logic::Kv::STankTurret::STATE_AIMED, viktor, kNeutral, 27},    // the neutral side never blinks fast
        {1, Logic::Kv::STankTurret::STATE_AIMED, viktor, kAlly, 27},
        {0, Logic::Kv::STankTurret::STATE_AIMED, viktor, kFriend, 27},
    };
    for (const auto& c : cases) {
        turret.faction = c.faction;
        turret.state = c.state;
        turret.targetId = c.target;
        const std::optional<SIcon> icon = At(WithPicture(Draw(0.0f), 9, 0), p);
        ASSERT_TRUE(icon.has_value()) << c.faction << " " << c.state;
        EXPECT_EQ(icon->colour, Colour(c.colour)) << c.faction << " " << c.state;
        const std::optional<SIcon> lit = At(WithPicture(Draw(kSwingTime), 9, 0), p);
        ASSERT_TRUE(lit.has_value());
        EXPECT_EQ(lit->colour, UIColorLerp(Colour(c.colour), 0xFFF0F0F0u, c.swing)) << c.faction << " " << c.state;
    }
    // The target dummy is no tank: one vehicle mark only.
    EXPECT_EQ(WithPicture(Draw(0.0f), 9, 0).size(), 1u);

    tank->ApplyDamage(10000, Member(0).GetPlayer().GetId(), Logic::Kv::CVehicle::DAMAGE_KIND_PLAIN);
    ASSERT_LE(tank->GetHealth(), 0);
    EXPECT_TRUE(WithPicture(Draw(0.0f), 9, 0).empty());
}

TEST_F(MiniMapCharactersTest, HiddenCharactersAndTheWholeLayerWithItsBitClearAreNotDrawn)
{
    Figure("Lena")->SetStateFlags(Figure("Lena")->GetStateFlags() & ~Game::Kv::CPlayer::kShown);
    const SUIPoint lena = OnMap(Logic("Lena").GetPosition());
    EXPECT_FALSE(At(WithPicture(Draw(0.0f), 0, 0), lena).has_value());
    EXPECT_TRUE(At(WithPicture(Draw(0.0f), 0, 0), OnMap(Logic("Doc").GetPosition())).has_value());

    View().config &= ~CStrategicMapSatellite::kLevelCharacters;
    const std::vector<SIcon> icons = Draw(0.0f);
    for (uint32_t row : {0u, 1u, 2u, 3u, 5u, 6u, 9u}) {
        for (uint32_t column : {0u, 1u}) {
            EXPECT_TRUE(WithPicture(icons, row, column).empty()) << row << "/" << column;
        }
    }
}

class MiniMapMinesTest : public MiniMapLayersTest {};

TEST_F(MiniMapMinesTest, OnlyTheMinesTheSquadKnowsShowAtTheirPlaceWhileTheMarkersBitIsSet)
{
    Logic::Kv::CCombat& combat = Combat();
    Logic::Kv::CCombatItemMine* known =
        Logic::Kv::CCombatItemMine::Create(combat, 2, -1, 0, CMatVector3(72.0f, 0.5f, 41.0f));
    Logic::Kv::CCombatItemMine* unknown =
        Logic::Kv::CCombatItemMine::Create(combat, 2, -1, 0, CMatVector3(158.0f, 0.5f, 66.0f));
    ASSERT_GT(known->GetId(), 0);
    combat.GetHumanKnowledge().StoreItem(Logic::Kv::CKnowledgeItem(Member(0).GetPlayer().GetId(), *known));
    game->GetStrategyCamera().SetFocusPoint(CMatVector3(115.0f, 0.0f, 55.0f), true);
    Frame();
    Settle();

    const SUIPoint at = OnMap(known->GetPosition()), away = OnMap(unknown->GetPosition());
    ASSERT_TRUE(Inside(at));
    ASSERT_TRUE(Inside(away));
    const std::vector<SIcon> mines = WithPicture(Draw(0.0f), 7, 0);
    ASSERT_EQ(mines.size(), 1u);
    ASSERT_TRUE(At(mines, at).has_value());
    EXPECT_EQ(mines[0].colour, Colour(kHostile));
    const std::vector<SIcon> lit = WithPicture(Draw(kSwingTime), 7, 0);
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_EQ(lit[0].colour, UIColorLerp(Colour(kHostile), 0xFFF0F0F0u, 127u));

    // Outside the tutorial the game's markers stay off the map, though one is visible.
    ASSERT_FALSE(game->GetTutorialMarkers().empty());
    ASSERT_TRUE(game->GetTutorialMarkers()[0]->IsVisible());
    EXPECT_TRUE(WithPicture(Draw(0.0f), 8, 0).empty());

    View().config &= ~CStrategicMapSatellite::kTacticalMarkers;
    EXPECT_TRUE(WithPicture(Draw(0.0f), 7, 0).empty());
}

// --- the camera's view lines ------------------------------------------------------

class MiniMapViewLinesTest : public MiniMapLayersTest {
protected:
    void SetUp() override
    {
        MiniMapLayersTest::SetUp();
        if (HasFatalFailure())
            return;
        // The camera turned well off the map's axes with Alt and the mouse
        // over the level (the pointer not on the interface, as the client
        // tells the game), then left to come to rest.
        game->pointerAllowed = 1;
        scope.input->keyDown[Game::Kv::CStrategyCamera::kKeyAltLeft] = true;
        scope.input->motionX = 160;
        Frame();
        scope.input->motionX = 0;
        scope.input->keyDown[Game::Kv::CStrategyCamera::kKeyAltLeft] = false;
        for (int i = 0; i < 80; ++i)
            Frame();
        ASSERT_GT(std::fabs(std::remainder(View().rotation, std::numbers::pi_v<float> / 2.0f)), 0.3f)
            << "the camera did not turn away from the map's axes";
        ASSERT_NE(game->GetWorldView(), nullptr);
        ASSERT_NE(game->GetWorldView()->GetView(), nullptr);
    }

    // The whole desktop drawn at the running time into its own display;
    // every line of that frame.
    std::vector<SLine> Lines(float time)
    {
        View().runningTime = time;
        View().frameTime = 0.0f;
        CUIDisplay& display = desktop->Display();
        display.BeginFrame();
        display.SetLayer(0);
        desktop->DrawTree(display, 0);
        display.ClearBatches();
        return minimaptest::Lines(display);
    }

    // The game camera's frustum out to 500 units with the near corners 0
    // and 3 a fifth of the way toward their far ones, on the map in
    // desktop pixels.
    std::array<SUIPoint, 8> Corners() const
    {
        CMatFrustum frustum;
        frustum.Assign(game->GetWorldView()->GetView()->frustum);
        frustum.SetFarDistance(500.0f);
        std::array<CMatVector3, 8> corners;
        std::copy_n(frustum.GetCorners(), 8, corners.begin());
        for (int i : {0, 3}) {
            const CMatVector3& outer = corners[size_t(i + 4)];
            CMatVector3& c = corners[size_t(i)];
            c = CMatVector3(c.x + 0.2f * (outer.x - c.x), c.y + 0.2f * (outer.y - c.y), c.z + 0.2f * (outer.z - c.z));
        }
        std::array<SUIPoint, 8> out;
        for (size_t i = 0; i < 8; ++i)
            out[i] = OnMap(corners[i]);
        return out;
    }

    // Whether a desktop pixel lies on the map's own pixels.
    bool OnWindow(SUIPoint p) const
    {
        const SUIRect& r = View().rect;
        return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
    }

    // The zoom and the centre where they are aimed, the camera followed.
    void ZoomTo(float zoom)
    {
        View().SetZoom(zoom);
        Frame();
        View().zoom = View().targetZoom;
        View().centre = View().targetCentre;
        View().viewOffset = View().ComputeViewOffset(View().centre, View().zoom);
    }

    // Whether any pixel of the segment lies on the map, walked in small steps.
    bool Touches(SUIPoint from, SUIPoint to) const
    {
        for (int k = 0; k <= 2000; ++k) {
            const float t = float(k) / 2000.0f;
            const SUIPoint p{int16_t(std::lround(float(from.x) + t * float(to.x - from.x))),
                             int16_t(std::lround(float(from.y) + t * float(to.y - from.y)))};
            if (OnWindow(p))
                return true;
        }
        return false;
    }

    // The line from `from` to `to` as drawn: the same ends where they lie
    // on the map, else cut at its edge, on the segment and in its direction.
    void ExpectCut(const SLine& line, SUIPoint from, SUIPoint to, const char* name) const
    {
        SCOPED_TRACE(name);
        const SUIRect& r = View().rect;
        const float dx = float(to.x - from.x), dy = float(to.y - from.y);
        const float length2 = dx * dx + dy * dy;
        ASSERT_GT(length2, 0.0f);
        for (const auto& [drawn, expected] : {std::pair{line.a, from}, std::pair{line.b, to}}) {
            EXPECT_TRUE(OnWindow(drawn)) << drawn.x << ", " << drawn.y;
            if (OnWindow(expected)) {
                EXPECT_EQ(drawn.x, expected.x);
                EXPECT_EQ(drawn.y, expected.y);
                continue;
            }
            EXPECT_TRUE(drawn.x == r.left || drawn.x == r.right - 1 || drawn.y == r.top || drawn.y == r.bottom - 1)
                << drawn.x << ", " << drawn.y << " is not on the map's edge";
            const float px = float(drawn.x - from.x), py = float(drawn.y - from.y);
            EXPECT_LE(std::fabs(px * dy - py * dx) / std::sqrt(length2), 1.0f) << "off the line";
            const float along = (px * dx + py * dy) / length2;
            EXPECT_GE(along, -0.01f);
            EXPECT_LE(along, 1.01f);
        }
        // Still running from the first end toward the second.
        EXPECT_GT(float(line.b.x - line.a.x) * dx + float(line.b.y - line.a.y) * dy, 0.0f);
    }
};

// At this running time the view lines' pulse is 14, and at the second 0.
const float kPulseTimes[2] = {0.0f, (1.5f * std::numbers::pi_v<float> - 0.5f) / 10.0f};
const uint32_t kPulseColours[2] = {0x72FFFFFFu, 0x64FFFFFFu};

TEST_F(MiniMapViewLinesTest, TheCamerasSidesAndNearEdgeJoinItsFrustumsCornersOnTheMapInAPulsingWhite)
{
    ZoomTo(View().minZoom);
    const std::array<SUIPoint, 8> c = Corners();
    for (size_t i : {0u, 3u, 5u, 6u})
        ASSERT_TRUE(OnWindow(c[i])) << "corner " << i << " off the map at " << c[i].x << ", " << c[i].y;
    const struct {
        size_t from, to;
    } sides[3] = {{5, 0}, {6, 3}, {3, 0}};
    for (int k = 0; k < 2; ++k) {
        const std::vector<SLine> lines = Lines(kPulseTimes[k]);
        ASSERT_EQ(lines.size(), 3u) << "time " << kPulseTimes[k];
        for (size_t i = 0; i < 3; ++i) {
            const SUIPoint from = c[sides[i].from], to = c[sides[i].to];
            EXPECT_EQ(lines[i].a.x, from.x) << "line " << i;
            EXPECT_EQ(lines[i].a.y, from.y) << "line " << i;
            EXPECT_EQ(lines[i].b.x, to.x) << "line " << i;
            EXPECT_EQ(lines[i].b.y, to.y) << "line " << i;
            EXPECT_EQ(lines[i].colour, kPulseColours[k]) << "line " << i;
            // Over the map's picture (8), under the minimap's frame (15).
            EXPECT_EQ(lines[i].layer, 12) << "line " << i;
        }
    }
}

TEST_F(MiniMapViewLinesTest, CloseUpTheLinesAreCutAtTheMapsEdgeAndThoseBesideItAreNotDrawn)
{
    // Closer than the minimap goes, so that the lines outrun the map.
    View().SetZoomRange(View().minZoom, 90.0f);
    const struct {
        size_t from, to;
    } sides[3] = {{5, 0}, {6, 3}, {3, 0}};
    int32_t cut = 0, beside = 0;
    for (const float zoom : {35.0f, 60.0f, 90.0f}) {
        ZoomTo(zoom);
        const std::array<SUIPoint, 8> c = Corners();
        const std::vector<SLine> lines = Lines(0.0f);
        size_t next = 0;
        for (const auto& side : sides) {
            const SUIPoint from = c[side.from], to = c[side.to];
            if (!Touches(from, to)) {
                ++beside;
                continue;
            }
            ASSERT_LT(next, lines.size()) << "zoom " << zoom << ": line " << side.from << " to " << side.to;
            ExpectCut(lines[next++], from, to, (std::to_string(side.from) + " to " + std::to_string(side.to)).c_str());
            cut += (OnWindow(from) && OnWindow(to)) ? 0 : 1;
        }
        EXPECT_EQ(next, lines.size()) << "zoom " << zoom;
    }
    // The zooms reach both: a line cut at the edge, and one wholly beside the map.
    EXPECT_GT(cut, 0);
    EXPECT_GT(beside, 0);

    // The map moved far from the camera: every line lies beside it.
    View().centre = CMatVector2(View().centre.x + 300.0f, View().centre.y - 250.0f);
    View().viewOffset = View().ComputeViewOffset(View().centre, View().zoom);
    for (size_t i = 0; i < 8; ++i)
        ASSERT_FALSE(OnWindow(Corners()[i])) << "corner " << i;
    EXPECT_TRUE(Lines(0.0f).empty());
}

TEST_F(MiniMapViewLinesTest, WithTheirBitClearTheMapDrawsNoLines)
{
    ZoomTo(View().minZoom);
    ASSERT_EQ(Lines(0.0f).size(), 3u);
    View().config &= ~CStrategicMapSatellite::kViewLines;
    EXPECT_TRUE(Lines(0.0f).empty());
}

}  // namespace
