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
#include "base/BaseMemoryStream.h"
#include "ui/UIColor.h"
#include "ui/UITemplates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace hudtest;
using Client::Interface::CStrategicMapSatellite;

using minimaptest::At;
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

}  // namespace
