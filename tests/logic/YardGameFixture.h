// A new game on the fixture world with the level "yard" to enter, and the
// saving and loading around it, as the level-state and game-road tests use
// them.
#pragma once

#include "tests/logic/world/WorldTestSupport.h"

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
#include "logic/tactical/Raycast.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "navigation/NavMesh.h"
#include "tests/support/PskTestWorld.h"
#include "tools/ToolCharacterFiles.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/navigation/ToolYardParty.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace LogicTest {

using namespace Logic::Kv;

using Block = std::vector<uint8_t>;

inline constexpr int16_t kCrateItem = 101;

// The mercenaries Viktor, Mara and Dusan hired into the squad and come to
// the south farm.
inline void BringSquadToSouthFarm(CWorld& world, CWorldObjectPlayerSquad& squad)
{
    ASSERT_TRUE(ToolBringSquadToSouthFarm(world, squad, {"Viktor", "Mara", "Dusan"}));
}

// A militia squad of two stationed at the south farm.
inline void GarrisonSouthFarm(CWorld& world)
{
    ASSERT_TRUE(ToolGarrisonSouthFarm(world));
}

// The flags of the navigation polygon nearest the point; 0 off the mesh.
inline uint16_t PolyFlagsAt(CNavMesh& mesh, const CMatVector3& point)
{
    CMatVector3 at = point;
    uint32_t ref = 0;
    if (!mesh.FindNearestPoly(at, ref, 0, CMatVector3(2.0f, 4.0f, 2.0f)))
        return 0;
    return mesh.GetPolyFlags(ref);
}

// The yard's physics: its ground at height 0 and the walls of its house
// and platform, as the level's own collision would give them.
inline std::vector<SPskTestBox> YardPhysicsBoxes()
{
    std::vector<SPskTestBox> boxes;
    for (const ToolLevelFixture::SBox& box : ToolLevelFixture::PhysicsBoxes())
        boxes.push_back({box.centre, box.halfExtents});
    return boxes;
}

class YardGameTest : public WorldTestBase {
protected:
    void SetUp() override
    {
        WorldTestBase::SetUp();
        ASSERT_TRUE(physics.IsBuilt());
        ASSERT_TRUE(ToolLevelFixture::WriteFiles(root));
        const std::string perception = ToolPerceptionFileText();
        TestWriteDiskFile(root + "configs/perception.txt", Block(perception.begin(), perception.end()));
        std::filesystem::create_directories(root + "saves/");
        system = MakeSystem();
        system->NewGame(false);
    }
    // Items a test adds to the kit and the crate, before prices are set.
    virtual void RegisterItems(CItemDefinitionTable&) {}
    // A system as the game starts it, without a world.
    std::unique_ptr<CSystem> MakeSystem()
    {
        auto made = std::make_unique<CSystem>(root, root + "saves/", true, &network);
        ArmRules(*made);
        RegisterItems(made->GetCharacterDatabase().GetItemTable());
        made->GetCharacterDatabase().PriceTemplates();
        return made;
    }
    // The kit's items and the crate's ammunition in the rules' table, and
    // brains for their army.
    static void ArmRules(CSystem& rules)
    {
        CItemDefinitionTable& table = rules.GetCharacterDatabase().GetItemTable();
        FillKitItems(table);
        SItemAmmunitionData ammo = SItemAmmunitionData::Defaults();
        ammo.boxSize = 5;
        table.Register(kCrateItem, CreateAmmunitionDefinition(kCrateItem, ammo));
        rules.GetControls().GetArmy().SetBrainFactory([](int32_t, const CBrainInfo& info) {
            return std::make_unique<CBrain>(info, std::make_unique<CAlertManager>());
        });
    }
    void TearDown() override
    {
        system.reset();
        WorldTestBase::TearDown();
    }

    // Three mercenaries of one squad at the south location, and with a
    // garrison there too unless the level is to have no AI side.
    void PrepareParties(bool garrison) { PrepareParties(World(), garrison); }
    static void PrepareParties(CWorld& world, bool garrison)
    {
        ASSERT_NO_FATAL_FAILURE(BringSquadToSouthFarm(world, world.GetTroopManager().GetFreePlayerSquad()));
        if (garrison)
            GarrisonSouthFarm(world);
        world.UpdateLevelSite();
        ASSERT_NE(world.GetLevelSite(), nullptr);
    }

    void LoadYard() { LoadYard(*system); }
    static void LoadYard(CSystem& into)
    {
        CBaseProgress progress;
        into.LoadLevel(progress);
        const Block data = ToolLevelFixture::LogicSectionData();
        CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
        ASSERT_TRUE(into.GetLevel()->Load(in, progress));
        into.GetLevel()->SetBounds(CMatBox(CMatVector3(0.0f, 0.0f, 0.0f),
                                              CMatVector3(ToolLevelFixture::kSize, 30.0f, ToolLevelFixture::kSize)));
    }
    void EnterYard(bool garrison = true)
    {
        PrepareParties(garrison);
        LoadYard();
        ASSERT_TRUE(system->CreateLevelInstance("yard"));
        ASSERT_TRUE(system->StartLevel());
    }
    // The yard with the mercenaries only: the named characters of its free
    // places lose their controls, so no AI side is saved.
    void EnterYardWithoutAISide()
    {
        EnterYard(false);
        std::vector<int32_t> ids;
        for (const auto& [id, control] : system->GetControls().GetArmy().GetControls())
            ids.push_back(id);
        for (int32_t id : ids)
            system->GetControls().RemoveControl(id);
    }
    // A new instance of the same engine level with only what its data
    // builds: what a savegame's level state is read into.
    // The engine level is loaded afresh and the world taken back to what it
    // was when the block was written, as a savegame brings them.
    void Rebuild()
    {
        system->UnloadLevel();
        CBaseMemoryStreamIn world(savedWorld.data(), uint32_t(savedWorld.size()), false, false);
        ASSERT_TRUE(system->Load(world));
        LoadYard();
        ASSERT_TRUE(system->CreateLevelInstance("yard"));
        CSystemLevelInstance& instance = *system->GetLevelInstance();
        instance.BuildLevelItems();
        instance.MarkSpawnRegions();
        instance.BuildRouteNetwork();
        system->GetControls().GetArmy().SetGuardPaths(&instance.GetCombat().GetRouteNetwork());
    }
    Block Written()
    {
        CBaseMemoryStreamOut world;
        EXPECT_TRUE(system->Save(world));
        savedWorld.assign(world.GetBuffer(), world.GetBuffer() + world.Tell());
        CBaseMemoryStreamOut out;
        EXPECT_TRUE(system->WriteLevelState(out));
        return Block(out.GetBuffer(), out.GetBuffer() + out.Tell());
    }
    bool Read(const Block& block)
    {
        CBaseMemoryStreamIn in(block.data(), uint32_t(block.size()), false, false);
        return system->ReadLevelState(in);
    }

    CWorld& World() { return *system->GetWorld(); }
    CCombat& Combat() { return system->GetLevelInstance()->GetCombat(); }
    CCombatItemDoor& Door()
    {
        std::vector<CCombatItemDoor*> doors;
        Combat().CollectDoors(doors);
        EXPECT_EQ(doors.size(), 1u);
        return *doors.front();
    }
    CCombatItemExplosivesSpot& Spot()
    {
        std::vector<CCombatItem*> spots;
        Combat().CollectCombatItemsOfType(spots, COMBAT_ITEM_EXPLOSIVES_SPOT);
        EXPECT_EQ(spots.size(), 1u);
        return *static_cast<CCombatItemExplosivesSpot*>(spots.front());
    }
    uint16_t FlagsAt(const CMatVector3& point) { return PolyFlagsAt(*system->GetNavMesh(), point); }
    // The bytes the vehicles take in a block, each as the writer puts it.
    uint32_t VehicleSectionSize()
    {
        uint32_t size = 4;
        for (const auto& [id, vehicle] : Combat().GetVehicles()) {
            CBaseMemoryStreamOut chunk;
            EXPECT_TRUE(CFileObject::WriteChunk(chunk, *vehicle));
            size += 4 + 4 + 16 + chunk.Tell();
        }
        return size;
    }
    // Who holds each post of the level, by node, area, role and slot.
    std::map<std::vector<int32_t>, int32_t> PostHolders()
    {
        std::map<std::vector<int32_t>, int32_t> holders;
        for (const auto& node : Combat().GetRouteNetwork().nodes) {
            for (size_t a = 0; a < node->areas.size(); ++a) {
                for (int32_t role = 0; role < ROUTE_ROLE_COUNT; ++role) {
                    const auto& list = node->areas[a]->posts[size_t(role)];
                    for (size_t slot = 0; slot < list.size(); ++slot)
                        holders[{node->id, int32_t(a), role, int32_t(slot)}] = list[slot]->owner;
                }
            }
        }
        return holders;
    }

    static Block Saved(CSystem& from)
    {
        CBaseMemoryStreamOut out;
        EXPECT_TRUE(from.Save(out));
        return Block(out.GetBuffer(), out.GetBuffer() + out.Tell());
    }
    // The savegame's logic part, after which the game that goes on takes up
    // what the savegame does not hold as a game loaded from it does: from
    // then on the two games can be compared whole.
    static Block SavedAndStartedAsLoaded(CSystem& from)
    {
        const uint32_t seed = from.SaveSeed();
        Block saved = Saved(from);
        from.StartUnsaved(seed);
        return saved;
    }
    // The savegame's logic part loaded as the game loads it: the world, the
    // engine level named by its level information, the level from its
    // state. False when any step refuses it.
    static bool LoadSaved(CSystem& into, const Block& saved)
    {
        CBaseMemoryStreamIn in(saved.data(), uint32_t(saved.size()), false, false);
        if (!into.Load(in) || into.GetLevelInfo() == nullptr)
            return false;
        const std::string name = into.GetLevelInfo()->GetLevelNamePath();
        LoadYard(into);
        if (!into.CreateLevelInstance(name) || !into.StartLevelFromSavegame(in))
            return false;
        EXPECT_EQ(in.Tell(), saved.size());
        return true;
    }
    // The next draws of a generator, from a copy of it.
    static std::vector<uint32_t> NextDraws(const CBaseRandom& random)
    {
        CBaseMemoryStreamOut state;
        random.SaveState(state);
        CBaseMemoryStreamIn in(state.GetBuffer(), state.Tell(), false, false);
        CBaseRandom copy;
        EXPECT_TRUE(copy.LoadState(in));
        std::vector<uint32_t> draws;
        for (int i = 0; i < 10; ++i)
            draws.push_back(copy.NextUInt32());
        return draws;
    }

    // The yard's ground and walls for the ray casts: items put on the
    // ground, the floor under the characters, sight and shots.
    CPskTestWorld physics{ToolLevelFixture::kSize, YardPhysicsBoxes(), uint16_t(TACTICAL_GROUP_BODY)};
    std::unique_ptr<CSystem> system;
    Block savedWorld;
};

} // namespace LogicTest
