// The game's main road without a window: a new game, the level entered,
// orders given as the interface gives them, the logic ticked at 60 Hz, the
// game saved and loaded into a fresh system, and both games carried on
// alike.
#include "tests/logic/YardGameFixture.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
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
constexpr float kTick = 1.0f / 60.0f;

void AddTool(CItemDefinitionTable& table, int16_t id, int32_t type, int32_t variant, int32_t efficiency,
             int32_t requirement = 0, int32_t charges = 5)
{
    SItemToolData data = SItemToolData::Defaults(type);
    data.subType = variant;
    data.efficiency = efficiency;
    data.requirement = requirement;
    data.charges = charges;
    data.range = 20.0f;
    table.Register(id, CreateToolDefinition(id, 0, data));
}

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
    CMatVector3 position;
};
struct SGameState {
    std::vector<SCharacterState> characters;
    std::vector<SItemState> items;
};

// Inside the house, beyond the doorway at x = 80.
const CMatVector3 kInside(70.0f, 0.0f, 50.0f);
const CMatVector3 kOutside(95.0f, 0.0f, 50.0f);
const CMatVector3 kMinePlace(100.0f, 0.0f, 30.0f);

class GameRoadTest : public YardGameTest {
protected:
    void RegisterItems(CItemDefinitionTable& table) override
    {
        AddTool(table, kMineItem, 2, 0, 50, 10);
        AddTool(table, kRemoteCharge, 4, 2, 50, 0);
        AddTool(table, kDetonator, 4, 4, 0, 0, 3);
    }

    // A game as the interface drives it: the bodies follow the characters
    // before each tick, as the presentation keeps them.
    static void Tick(CSystem& game, int step, float dt = kTick)
    {
        for (const auto& [id, player] : game.GetLevelInstance()->GetCombat().GetPlayers()) {
            player->GetBodySamplePoints().transform.row3 = player->GetPosition();
            player->GetBodySamplePoints().Update();
        }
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
    static bool Idle(CSystem& game)
    {
        std::vector<CPlayerControl*> controls;
        game.GetControls().CollectControls(controls);
        for (const CPlayerControlLocal* control : game.GetControls().GetLocalControls()) {
            if (!control->GetQueue().empty())
                return false;
        }
        for (const auto& [id, player] : game.GetLevelInstance()->GetCombat().GetPlayers()) {
            if (player->IsAlive() && (player->GetAction() != nullptr || !player->IsFree()))
                return false;
            if (player->GetEntity() != nullptr && !player->GetEntity()->IsAtRest())
                return false;
        }
        std::vector<CCombatItemDoor*> doors;
        game.GetLevelInstance()->GetCombat().CollectDoors(doors);
        for (const CCombatItemDoor* door : doors) {
            if (door->GetState() == CCombatItemDoor::STATE_MOVING)
                return false;
        }
        return true;
    }
    // Ticks until every character is idle; false when that never comes.
    static bool RunUntilIdle(CSystem& game, int& step, int limit = 60 * 60)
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
            state.items.push_back({id, item->GetType(), item->GetState(), item->GetPosition()});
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
        // Items made during play get new ids when loaded: compared by kind,
        // position and state in order of kind.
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
            if (x[i].type != y[i].type || x[i].state != y[i].state || x[i].position.Distance(y[i].position) > 1e-4f) {
                out << "item " << x[i].id << "/" << y[i].id << " type " << x[i].type << "/" << y[i].type << " state "
                    << x[i].state << "/" << y[i].state << " at " << x[i].position.x << "," << x[i].position.z
                    << " vs " << y[i].position.x << "," << y[i].position.z;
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

        // Saved with everyone idle: a savegame of the running level.
        const int32_t savedSlot = WriteSave(*system);
        ASSERT_GE(savedSlot, 0);
        const Block saved = FileBytes(system->GetSavegames().GetSavegamePath(savedSlot));
        CBaseMemoryStreamOut state;
        ASSERT_TRUE(system->WriteLevelState(state));
        ASSERT_GT(saved.size(), state.Tell());
        EXPECT_EQ(saved[saved.size() - state.Tell()], CSystem::LEVEL_STATE_FORMAT);

        loaded = LoadFresh(savedSlot);
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded->GetLevelInstance(), nullptr);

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
    std::vector<CCombatItem*> loadedMines;
    loaded->GetLevelInstance()->GetCombat().CollectCombatItemsOfType(loadedMines, COMBAT_ITEM_MINE);
    EXPECT_EQ(loadedMines.size(), 2u);
    EXPECT_EQ(Difference(State(*system), State(*loaded)), "");
}

// The loaded game and the game that was saved, given the same orders, go on
// alike tick by tick.
TEST_F(GameRoadTest, ASavedGameCarriesOnAsTheGameThatWasSaved)
{
    int step = 0;
    int32_t spotId = 0;
    std::unique_ptr<CSystem> loaded;
    ASSERT_NO_FATAL_FAILURE(PlaySaveAndLoad(step, spotId, loaded));

    // The same orders to both: back out through the door, then the charge
    // set off and the blown passage walked.
    CSystem* games[] = {system.get(), loaded.get()};
    std::srand(77);
    auto runBoth = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            for (CSystem* game : games)
                Tick(*game, step);
            ++step;
            if (NextDraws(system->GetRandom()) != NextDraws(loaded->GetRandom()))
                return "tick " + std::to_string(step) + ": the generators part";
            const std::string difference = Difference(State(*system), State(*loaded));
            if (!difference.empty())
                return "tick " + std::to_string(step) + ": " + difference;
            if (Idle(*system) && Idle(*loaded))
                return std::string();
        }
        return std::string("never idle");
    };
    for (CSystem* game : games)
        Control(*game, "Dusan").PushGotoCommand(kOutside);
    EXPECT_EQ(runBoth(60 * 60), "");
    for (CSystem* game : games) {
        CPlayerControlLocal& sapper = Control(*game, "Viktor");
        CWorldCharacterInventory& inventory = sapper.GetPlayer().GetCharacter().GetInventory();
        for (int32_t slot = 0; slot < CWorldCharacterInventory::BACKPACK_COUNT; ++slot) {
            if (inventory.GetBackpack(slot).id == kDetonator) {
                EXPECT_TRUE(inventory.EquipFromBackpack(slot, CWorldCharacterInventory::SLOT_HAND));
                break;
            }
        }
        sapper.PushTriggerRemoteCommand();
    }
    EXPECT_EQ(runBoth(60 * 60), "");
    EXPECT_EQ(system->GetLevelInstance()->GetCombat().FindCombatItem(spotId), nullptr);
    for (CSystem* game : games)
        Control(*game, "Viktor").PushGotoCommand(CMatVector3(155.0f, 0.0f, 130.0f));
    EXPECT_EQ(runBoth(60 * 60), "");
    EXPECT_EQ(NextDraws(loaded->GetRandom()), NextDraws(system->GetRandom()));
}

}  // namespace
}  // namespace LogicTest
