// The game's main road without a window: a new game, the level entered,
// orders given as the interface gives them, the logic ticked at 60 Hz, the
// game saved and loaded into a fresh system, and both games carried on
// alike.
#include "tests/logic/YardGameFixture.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "base/BaseRandom.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/AlertManager.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/level/LogicLevel.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemExplosivesSpot.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "filesystem/FsFileInput.h"
#include "logic/tactical/PlayerActionDoor.h"
#include "logic/tactical/PlayerActionInteract.h"
#include "logic/world/WorldCharacterInventory.h"
#include "navigation/NavMesh.h"
#include "navigation/NavMoveEntities.h"
#include "tests/support/PskTestWorld.h"
#include "tools/ToolCharacterFiles.h"
#include "tools/navigation/ToolLevelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <tuple>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace LogicTest {
namespace {

constexpr int16_t kMineItem = 3001;
constexpr int16_t kRemoteCharge = 3002;
constexpr int16_t kDetonator = 3003;
constexpr int16_t kRifle = 3004;
constexpr float kTick = 1.0f / 60.0f;
constexpr uint32_t kClockSeed = 3;

// What both games must agree on after each tick.
struct SCharacterState {
    int32_t id;
    CMatVector3 position;
    float heading;
    float health;
    int32_t stance;
};
struct SItemState {
    int32_t id;
    int32_t type;
    int32_t state;
    int32_t owner;
    CMatVector3 position;
    bool fromLevelData;  // keeps its id across a savegame
};
struct STurretState {
    int32_t state;
    int32_t targetId;
    float heading;
    float timer;
};
struct SGameState {
    std::vector<SCharacterState> characters;
    std::vector<SItemState> items;
    std::vector<STurretState> turrets;
};

// Inside the house, beyond the doorway at x = 80.
const CMatVector3 kInside(70.0f, 0.0f, 50.0f);
const CMatVector3 kOutside(95.0f, 0.0f, 50.0f);
const CMatVector3 kMinePlace(100.0f, 0.0f, 30.0f);
// The level's own mine.
const CMatVector3 kDataMine(101.0f, 0.0f, 101.0f);
// South-east of the posts' guards: the first one in sight, the second one
// neither behind him nor in front.
const CMatVector3 kFiringPoint(120.0f, 0.0f, 58.0f);
constexpr int32_t kFirstGuard = 12;
constexpr int32_t kSecondGuard = 11;
constexpr int32_t kAimTorso = 1;
constexpr float kWoundedHealth = 5.0f;
// In the passage the explosives spot south of the platform blocks.
const CMatVector3 kBeyondPassage(152.0f, 0.0f, 130.0f);

class GameRoadTest : public YardGameTest {
protected:
    // The shots' aim takes its seed from the clock: fixed, so that both
    // games and every run aim alike.
    void SetUp() override
    {
        BaseFixClockSeed(kClockSeed);
        YardGameTest::SetUp();
    }
    void TearDown() override
    {
        YardGameTest::TearDown();
        BaseUnfixClockSeed();
    }
    void RegisterItems(CItemDefinitionTable& table) override
    {
        AddTool(table, kMineItem, 2, 0, 50, 10);
        AddTool(table, kRemoteCharge, 4, 2, 50, 0);
        AddTool(table, kDetonator, 4, 4, 0, 0, 3);
        // A rifle of the kit's calibre that reaches across the yard.
        SItemWeaponData rifle = SItemWeaponData::Defaults(1);
        rifle.calibre = 9;
        rifle.quality = 100;
        rifle.damage = 60;
        rifle.clipSize = 10;
        rifle.bestRange = 5.0f;
        table.Register(kRifle, CreateWeaponDefinition(kRifle, 0, rifle));
    }

    // A game as the interface drives it: the bodies follow the characters
    // before each tick, as the presentation keeps them. The physics bodies
    // stand on the living characters' ground positions, where the
    // presentation's hit bodies would be, so that shots and sight find
    // them; the dead have none. Both games share the one physics world:
    // while they agree, their bodies stand in the same places.
    void Tick(CSystem& game, int step, float dt = kTick)
    {
        for (const auto& [id, player] : game.GetLevelInstance()->GetCombat().GetPlayers()) {
            player->GetBodySamplePoints().transform.row3 = player->GetPosition();
            player->GetBodySamplePoints().Update();
            if (player->IsAlive())
                physics.MoveCharacter(uint32_t(id), player->GetGroundPosition());
            else
                physics.RemoveCharacter(uint32_t(id));
        }
        // The C runtime's generator, which cosmetic choices and the crowd
        // draw from, one for the whole thread: each game's tick starts it
        // from the same seed.
        BaseSRand(uint32_t(step));
        game.Update(dt, false, step);
    }
    static CPlayerControlLocal& Control(CSystem& game, const char* name)
    {
        CPlayer* player = game.GetLevelInstance()->GetCombat().FindPlayerByName(name);
        EXPECT_NE(player, nullptr) << name;
        CPlayerControlLocal* control = game.GetControls().FindControlByCharacterId(player->GetId());
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
    static bool Resting(const CPlayer& player)
    {
        if (player.IsAlive() && (player.GetAction() != nullptr || !player.IsFree()))
            return false;
        return player.GetEntity() == nullptr || player.GetEntity()->IsAtRest();
    }
    // The mercenaries still on their feet have carried out every order and
    // rest, and no door moves: the fighting around them may go on.
    static bool OrdersDone(CSystem& game)
    {
        for (const CPlayerControlLocal* control : game.GetControls().GetLocalControls()) {
            const CPlayer& player = control->GetPlayer();
            if ((player.GetCharacter().GetFlags() & CWorldCharacter::FLAG_DYING) != 0)
                continue;
            if (!control->GetQueue().empty() || !Resting(player))
                return false;
        }
        std::vector<CCombatItemDoor*> doors;
        game.GetLevelInstance()->GetCombat().CollectDoors(doors);
        return std::none_of(doors.begin(), doors.end(), [](const CCombatItemDoor* door) {
            return door->GetState() == CCombatItemDoor::STATE_MOVING;
        });
    }
    static bool Idle(CSystem& game)
    {
        if (!OrdersDone(game))
            return false;
        for (const auto& [id, player] : game.GetLevelInstance()->GetCombat().GetPlayers()) {
            if (!Resting(*player))
                return false;
        }
        // Quiet: nothing the fighting left is still on its way out.
        for (const auto& [id, item] : game.GetLevelInstance()->GetCombat().GetItems()) {
            const int32_t type = item->GetType();
            if (type == COMBAT_ITEM_BULLET_IMPACT || type == COMBAT_ITEM_SMOKE || type == COMBAT_ITEM_GAS ||
                type == COMBAT_ITEM_SMOKE_PLUME || type == COMBAT_ITEM_EXPLOSION || type == COMBAT_ITEM_GRENADE ||
                type == COMBAT_ITEM_MISSILE)
                return false;
        }
        return true;
    }
    // Ticks until every character is idle; false when that never comes.
    bool RunUntilIdle(CSystem& game, int& step, int limit = 60 * 60)
    {
        for (int i = 0; i < limit; ++i) {
            Tick(game, step++);
            if (Idle(game))
                return true;
        }
        return false;
    }
    static SGameState State(CSystem& game)
    {
        SGameState state;
        const CCombat& combat = game.GetLevelInstance()->GetCombat();
        for (const auto& [id, player] : combat.GetPlayers())
            state.characters.push_back({id, player->GetPosition(), player->GetAngle(),
                                        player->GetCharacter().GetPoints(CWorldCharacter::POINTS_HEALTH), player->GetStance()});
        for (const auto& [id, item] : combat.GetItems())
            state.items.push_back({id, item->GetType(), item->GetState(), item->GetOwner(), item->GetPosition(),
                                   item->GetTemplate() != nullptr});
        for (const auto& [id, vehicle] : combat.GetVehicles()) {
            if (const auto* tank = dynamic_cast<const CVehicleTank*>(vehicle)) {
                const STankTurret& turret = tank->GetTurret();
                state.turrets.push_back({turret.state, turret.targetId, turret.heading, turret.timer});
            }
        }
        return state;
    }
    // The first difference between two games, empty when there is none.
    static std::string Difference(const SGameState& a, const SGameState& b)
    {
        std::ostringstream out;
        if (a.characters.size() != b.characters.size())
            return "character count " + std::to_string(a.characters.size()) + " vs " +
                   std::to_string(b.characters.size());
        for (size_t i = 0; i < a.characters.size(); ++i) {
            const SCharacterState& x = a.characters[i];
            const SCharacterState& y = b.characters[i];
            if (x.id != y.id || x.position.Distance(y.position) > 1e-4f || std::fabs(x.heading - y.heading) > 1e-4f ||
                x.health != y.health || x.stance != y.stance) {
                out << "character " << x.id << "/" << y.id << " at " << x.position.x << "," << x.position.z << " vs "
                    << y.position.x << "," << y.position.z << " heading " << x.heading << " vs " << y.heading
                    << " health " << x.health << " vs " << y.health << " stance " << x.stance << " vs " << y.stance;
                return out.str();
            }
        }
        if (a.turrets.size() != b.turrets.size())
            return "turret count " + std::to_string(a.turrets.size()) + " vs " + std::to_string(b.turrets.size());
        for (size_t i = 0; i < a.turrets.size(); ++i) {
            const STurretState& x = a.turrets[i];
            const STurretState& y = b.turrets[i];
            if (x.state != y.state || x.targetId != y.targetId || x.heading != y.heading || x.timer != y.timer) {
                out << "turret " << i << " state " << x.state << " vs " << y.state << " target " << x.targetId
                    << " vs " << y.targetId << " heading " << x.heading << " vs " << y.heading;
                return out.str();
            }
        }
        // The items of the level's data (doors, containers, spots) keep
        // their ids and are compared by id; items made during play get new
        // ids when loaded and are compared by kind, position, state and maker.
        std::map<int32_t, const SItemState*> dataItems;
        for (const SItemState& item : b.items) {
            if (item.fromLevelData)
                dataItems[item.id] = &item;
        }
        for (const SItemState& item : a.items) {
            if (!item.fromLevelData)
                continue;
            const auto found = dataItems.find(item.id);
            if (found == dataItems.end())
                return "level item " + std::to_string(item.id) + " missing";
            if (found->second->type != item.type || found->second->state != item.state ||
                found->second->owner != item.owner)
                return "level item " + std::to_string(item.id) + " state " + std::to_string(item.state) + " vs " +
                       std::to_string(found->second->state) + " owner " + std::to_string(item.owner) + " vs " +
                       std::to_string(found->second->owner);
        }
        auto sorted = [](std::vector<SItemState> items) {
            std::sort(items.begin(), items.end(), [](const SItemState& l, const SItemState& r) {
                return std::tie(l.type, l.position.x, l.position.z, l.state) <
                       std::tie(r.type, r.position.x, r.position.z, r.state);
            });
            return items;
        };
        const std::vector<SItemState> x = sorted(a.items), y = sorted(b.items);
        if (x.size() != y.size())
            return "item count " + std::to_string(x.size()) + " vs " + std::to_string(y.size());
        for (size_t i = 0; i < x.size(); ++i) {
            if (x[i].type != y[i].type || x[i].state != y[i].state || x[i].owner != y[i].owner ||
                x[i].position.Distance(y[i].position) > 1e-4f) {
                out << "item " << x[i].id << "/" << y[i].id << " type " << x[i].type << "/" << y[i].type << " state "
                    << x[i].state << "/" << y[i].state << " owner " << x[i].owner << "/" << y[i].owner << " at "
                    << x[i].position.x << "," << x[i].position.z << " vs " << y[i].position.x << ","
                    << y[i].position.z;
                return out.str();
            }
        }
        return {};
    }
    int32_t WriteSave(CSystem& game)
    {
        return game.WriteSavegame(0, -1, [&](CBaseStreamOut& stream) { return game.Save(stream); });
    }
    static Block FileBytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return Block(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // A fresh system loads the savegame file as the game does.
    std::unique_ptr<CSystem> LoadFresh(int32_t slot)
    {
        std::unique_ptr<CSystem> game = MakeSystem();
        CFsFileInput file(game->GetSavegames().GetSavegamePath(slot), true);
        EXPECT_TRUE(game->Load(file));
        if (game->GetLevelInfo() == nullptr)
            return nullptr;
        LoadYard(*game);
        EXPECT_TRUE(game->CreateLevelInstance(game->GetLevelInfo()->GetLevelNamePath()));
        EXPECT_TRUE(game->StartLevelFromSavegame(file));
        EXPECT_TRUE(file.IsEnd());
        return game;
    }
    // The tank would shell the mercenaries at their work before the save;
    // after it the tank fights in both games.
    static void SilenceTanks(CSystem& game)
    {
        for (const auto& [id, vehicle] : game.GetLevelInstance()->GetCombat().GetVehicles()) {
            if (auto* tank = dynamic_cast<CVehicleTank*>(vehicle))
                tank->GetTurret().state = STankTurret::STATE_OFF;
        }
    }
    // The rifle in the weapon slot with a full magazine.
    static void Arm(CPlayer& player)
    {
        CWorldCharacterInventory& inventory = player.GetCharacter().GetInventory();
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) = CItemStack(kRifle, 1, 100, 0);
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0) = CItemStack(kKitAmmo, 10, 100, 0);
    }
    static int32_t Rounds(CPlayer& player)
    {
        return player.GetCharacter().GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION).count;
    }
    static void Give(CPlayer& player, int16_t item, int32_t backpackSlot = -1)
    {
        CWorldCharacterInventory& inventory = player.GetCharacter().GetInventory();
        if (backpackSlot < 0)
            *inventory.GetSlot(CWorldCharacterInventory::SLOT_HAND, 0) = CItemStack(item, 1, 100, 5);
        else
            *inventory.GetSlot(CWorldCharacterInventory::SLOT_BACKPACK, backpackSlot) = CItemStack(item, 1, 100, 5);
    }

    // The yard played as the interface plays it: the door opened and walked
    // through, a remote charge planted, a mine laid; then saved with everyone
    // idle and loaded into a fresh system, and both take one tick and save
    // the same bytes.
    void PlaySaveAndLoad(int& step, int32_t& spotId, std::unique_ptr<CSystem>& loaded)
    {
        EnterYard();
        SilenceTanks(*system);
        CCombatItemDoor& door = Door();
        // Unlocked, as the mercenaries' key would leave it.
        door.SetLock(CCombatItemDoor::kUnlocked);
        const int32_t doorId = door.GetId();
        spotId = Spot().GetId();

        // Through the door: the door is opened by hand and the doorway walked.
        CPlayerControlLocal& dusan = Control(*system, "Dusan");
        dusan.PushHandleDoorCommand(doorId, CPlayerActionHandleDoor::MODE_OPEN);
        ASSERT_TRUE(RunUntilIdle(*system, step));
        ASSERT_EQ(door.GetState(), CCombatItemDoor::STATE_OPEN);
        dusan.PushGotoCommand(kInside);
        ASSERT_TRUE(RunUntilIdle(*system, step));
        EXPECT_LT(dusan.GetPlayer().GetPosition().x, 78.0f);

        // A remote charge at the spot.
        CPlayerControlLocal& viktor = Control(*system, "Viktor");
        Give(viktor.GetPlayer(), kRemoteCharge);
        viktor.PushPlantExplosivesCommand(spotId, CPlayerActionPlantExplosives::MODE_REMOTE);
        ASSERT_TRUE(RunUntilIdle(*system, step));
        ASSERT_EQ(Spot().GetState(), CCombatItemExplosivesSpot::STATE_PLANTED);
        EXPECT_EQ(viktor.GetPlayer().GetPlantedCharges(), std::vector<int32_t>{spotId});

        // A mine on the way south.
        CPlayerControlLocal& mara = Control(*system, "Mara");
        Give(mara.GetPlayer(), kMineItem);
        mara.PushCommand(CPlayerCommand::ConstructPlantMine(kMinePlace));
        ASSERT_TRUE(RunUntilIdle(*system, step));
        std::vector<CCombatItem*> mines;
        Combat().CollectCombatItemsOfType(mines, COMBAT_ITEM_MINE);
        EXPECT_EQ(mines.size(), 2u);

        // A fight: Mara, armed, shoots the guard by the posts from where
        // the other guard stands off her line of fire, until he is down.
        Arm(mara.GetPlayer());
        mara.PushGotoCommand(kFiringPoint);
        ASSERT_TRUE(RunUntilIdle(*system, step));
        CPlayer* first = Combat().FindPlayer(kFirstGuard);
        ASSERT_NE(first, nullptr);
        mara.PushAttackRepeatedCommand(kFirstGuard, kAimTorso);
        ASSERT_TRUE(RunUntilIdle(*system, step));
        ASSERT_FALSE(first->IsAlive());
        // The other guard, wounded and none the wiser, is left for later.
        CPlayer* second = Combat().FindPlayer(kSecondGuard);
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(second->IsAlive());
        second->GetCharacter().SetPoints(CWorldCharacter::POINTS_HEALTH, kWoundedHealth);
        Arm(mara.GetPlayer());

        // Saved with everyone idle: a savegame of the running level. The
        // game that goes on then takes up what the savegame does not hold
        // as the loaded one does: that list is all they may differ in.
        const uint32_t seed = system->SaveSeed();
        const int32_t savedSlot = WriteSave(*system);
        ASSERT_GE(savedSlot, 0);
        system->StartUnsaved(seed);
        const Block saved = FileBytes(system->GetSavegames().GetSavegamePath(savedSlot));
        CBaseMemoryStreamOut state;
        ASSERT_TRUE(system->WriteLevelState(state));
        ASSERT_GT(saved.size(), state.Tell());
        EXPECT_EQ(saved[saved.size() - state.Tell()], CSystem::LEVEL_STATE_FORMAT);

        loaded = LoadFresh(savedSlot);
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded->GetLevelInstance(), nullptr);
        // Both turrets search again as at a level's start: from here on the
        // tank fights in both games.
        for (CSystem* game : {system.get(), loaded.get()}) {
            for (const auto& [id, vehicle] : game->GetLevelInstance()->GetCombat().GetVehicles()) {
                if (auto* tank = dynamic_cast<CVehicleTank*>(vehicle)) {
                    EXPECT_EQ(tank->GetTurret().state, STankTurret::STATE_SEARCH);
                }
            }
        }

        // Both take one tick of no time and save alike.
        Tick(*system, step, 0.0f);
        Tick(*loaded, step, 0.0f);
        ++step;

        const int32_t slotA = WriteSave(*system);
        const int32_t slotB = WriteSave(*loaded);
        ASSERT_GE(slotA, 0);
        ASSERT_GE(slotB, 0);

        EXPECT_EQ(FileBytes(system->GetSavegames().GetSavegamePath(slotA)),
                  FileBytes(loaded->GetSavegames().GetSavegamePath(slotB)));
        // Saving changed neither game.
        ASSERT_EQ(NextDraws(system->GetRandom()), NextDraws(loaded->GetRandom()));
    }
};

TEST_F(GameRoadTest, ASavedGameLoadsIntoAFreshSystemAndSavesTheSame)
{
    int step = 0;
    int32_t spotId = 0;
    std::unique_ptr<CSystem> loaded;
    ASSERT_NO_FATAL_FAILURE(PlaySaveAndLoad(step, spotId, loaded));

    // The loaded level as it was left: the planted charge armed and the
    // planter's, both mines there once.
    const CCombatItem* spot = loaded->GetLevelInstance()->GetCombat().FindCombatItem(spotId);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->GetState(), CCombatItemExplosivesSpot::STATE_PLANTED);
    EXPECT_EQ(Control(*loaded, "Viktor").GetPlayer().GetPlantedCharges(), std::vector<int32_t>{spotId});
    // The level's own mine and the one Mara laid, once each.
    std::vector<CCombatItem*> loadedMines;
    loaded->GetLevelInstance()->GetCombat().CollectCombatItemsOfType(loadedMines, COMBAT_ITEM_MINE);
    EXPECT_EQ(loadedMines.size(), 2u);
    for (const CMatVector3& place : {kDataMine, kMinePlace}) {
        const auto near = std::count_if(loadedMines.begin(), loadedMines.end(), [&](const CCombatItem* mine) {
            return CMatVector2(mine->GetPosition().x - place.x, mine->GetPosition().z - place.z).Length() < 2.0f;
        });
        EXPECT_EQ(near, 1) << place.x << "," << place.z;
    }
    // The door open at once, not on its way.
    std::vector<CCombatItemDoor*> doors;
    loaded->GetLevelInstance()->GetCombat().CollectDoors(doors);
    ASSERT_EQ(doors.size(), 1u);
    EXPECT_EQ(doors[0]->GetState(), CCombatItemDoor::STATE_OPEN);
    EXPECT_EQ(doors[0]->GetPendingState(), CCombatItemDoor::STATE_NONE);
    // The squads as they were; the guard shot dead still dead.
    std::map<int32_t, int32_t> squads;
    std::map<int32_t, int32_t> loadedSquads;
    for (const CPlayerControlLocal* control : system->GetControls().GetLocalControls())
        squads[control->GetPlayer().GetId()] = control->GetSquadId();
    for (const CPlayerControlLocal* control : loaded->GetControls().GetLocalControls())
        loadedSquads[control->GetPlayer().GetId()] = control->GetSquadId();
    EXPECT_EQ(loadedSquads, squads);
    EXPECT_FALSE(squads.empty());
    const CPlayer* shot = loaded->GetLevelInstance()->GetCombat().FindPlayer(kFirstGuard);
    ASSERT_NE(shot, nullptr);
    EXPECT_FALSE(shot->IsAlive());
    EXPECT_EQ(Difference(State(*system), State(*loaded)), "");
}

// The loaded game and the game that was saved, given the same orders, go on
// alike tick by tick while the tank fights in both: back out through the
// door, a shot at the wounded guard, the charge set off and the blown
// passage walked, and the tank's shelling on to its third shell.
TEST_F(GameRoadTest, ASavedGameCarriesOnAsTheGameThatWasSaved)
{
    int step = 0;
    int32_t spotId = 0;
    std::unique_ptr<CSystem> loaded;
    ASSERT_NO_FATAL_FAILURE(PlaySaveAndLoad(step, spotId, loaded));

    CSystem* games[] = {system.get(), loaded.get()};
    std::srand(77);
    // The tick at which each game's spot went off, -1 while it stands.
    int blown[2] = {-1, -1};
    // The shells the tanks fired since the save.
    int shells = 0;
    // Both games go on tick by tick, alike, until the mercenaries have
    // carried out their orders and what the orders were for has come
    // about in both.
    auto runBoth = [&](int ticks, const std::function<bool(CSystem&)>& done) {
        for (int i = 0; i < ticks; ++i) {
            for (CSystem* game : games)
                Tick(*game, step);
            ++step;
            for (int g = 0; g < 2; ++g) {
                const CCombatItem* spot = games[g]->GetLevelInstance()->GetCombat().FindCombatItem(spotId);
                if (blown[g] < 0 && (spot == nullptr || spot->GetState() != CCombatItemExplosivesSpot::STATE_PLANTED))
                    blown[g] = step;
            }
            if (blown[0] != blown[1])
                return "tick " + std::to_string(step) + ": the spot went off in one game only";
            if (NextDraws(system->GetRandom()) != NextDraws(loaded->GetRandom()))
                return "tick " + std::to_string(step) + ": the generators part";
            const SGameState state = State(*system);
            const std::string difference = Difference(state, State(*loaded));
            if (!difference.empty())
                return "tick " + std::to_string(step) + ": " + difference;
            // A turret reloads from the tick it fired.
            for (const STurretState& turret : state.turrets)
                shells += turret.state == STankTurret::STATE_RELOAD && turret.timer == STankTurret::kReloadTime;
            if (OrdersDone(*system) && OrdersDone(*loaded) && done(*system) && done(*loaded))
                return std::string();
        }
        return std::string("orders never done");
    };

    for (CSystem* game : games)
        Control(*game, "Dusan").PushGotoCommand(kOutside);
    ASSERT_EQ(runBoth(60 * 60, OrdersDone), "");
    EXPECT_GT(Control(*loaded, "Dusan").GetPlayer().GetPosition().x, 82.0f);

    // One shot at the wounded guard, who has not noticed a thing; those
    // about see where it strikes.
    for (CSystem* game : games) {
        CPlayer* guard = game->GetLevelInstance()->GetCombat().FindPlayer(kSecondGuard);
        ASSERT_NE(guard, nullptr);
        ASSERT_TRUE(guard->IsAlive());
        EXPECT_EQ(guard->GetCharacter().GetPoints(CWorldCharacter::POINTS_HEALTH), kWoundedHealth);
        EXPECT_EQ(guard->GetAlertLevel(), 1);
        Control(*game, "Mara").PushAttackPlayerCommand(kSecondGuard, kAimTorso);
    }
    const int32_t rounds = Rounds(Control(*loaded, "Mara").GetPlayer());
    ASSERT_EQ(runBoth(60 * 60, OrdersDone), "");
    for (CSystem* game : games)
        EXPECT_EQ(Rounds(Control(*game, "Mara").GetPlayer()), rounds - 1);

    // The charge set off from the detonator the planting left.
    for (CSystem* game : games)
        EXPECT_NE(PolyFlagsAt(*game->GetNavMesh(), kBeyondPassage) & CCombatItemDoor::kLockedFlag, 0);
    for (CSystem* game : games) {
        CPlayerControlLocal& sapper = Control(*game, "Viktor");
        CWorldCharacterInventory& inventory = sapper.GetPlayer().GetCharacter().GetInventory();
        bool equipped = false;
        for (int32_t slot = 0; slot < CWorldCharacterInventory::BACKPACK_COUNT && !equipped; ++slot) {
            if (inventory.GetBackpack(slot).id == kDetonator)
                equipped = inventory.EquipFromBackpack(slot, CWorldCharacterInventory::SLOT_HAND);
        }
        EXPECT_TRUE(equipped);
        sapper.PushTriggerRemoteCommand();
    }
    ASSERT_EQ(runBoth(60 * 60,
                      [&](CSystem& game) {
                          return game.GetLevelInstance()->GetCombat().FindCombatItem(spotId) == nullptr;
                      }),
              "");
    EXPECT_GE(blown[0], 0);

    // Through the passage the charge blew open.
    for (CSystem* game : games) {
        EXPECT_EQ(PolyFlagsAt(*game->GetNavMesh(), kBeyondPassage) & CCombatItemDoor::kLockedFlag, 0);
        Control(*game, "Viktor").PushGotoCommand(kBeyondPassage);
    }
    ASSERT_EQ(runBoth(60 * 60, OrdersDone), "");
    EXPECT_LT(Control(*loaded, "Viktor").GetPlayer().GetPosition().Distance(kBeyondPassage), 3.0f);

    // The tank shells on in both games.
    ASSERT_EQ(runBoth(60 * 60, [&](CSystem&) { return shells >= 3; }), "");
    EXPECT_EQ(NextDraws(loaded->GetRandom()), NextDraws(system->GetRandom()));
}

}  // namespace
}  // namespace LogicTest
