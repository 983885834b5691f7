// What the world and clock tests share: the configuration files of a whole
// world on disk with the test world mesh, a character database over them
// with the item test table (and the start kit's rifle ammunition 911 and
// pistol 33), new and reloaded worlds, and the world's chunk as bytes.
#pragma once

#include "CharacterTestSupport.h"
#include "WorldMapTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseRandom.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "tools/ToolWorldFiles.h"
#include "tools/navigation/ToolWorldNavMesh.h"

#include "../../support/DiskFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace LogicTest {

enum : int16_t {
    kKitAmmo = 911,   // calibre 9, like the rifle's
    kKitPistol = 33,  // a weapon of calibre 9
};

// Counts the militia statistic beside the achievements.
class CWorldTestNetwork : public CRecordingNetwork {
public:
    void AddToStatistic(int32_t id, int32_t delta) override
    {
        if (id == Logic::Kv::CWorld::NETWORK_MILITIA)
            militia += delta;
    }

    int32_t militia = 0;
};

// A loaded squad with a target plans its way there again from where it
// stands: what giving the same orders again does to a world that was saved.
inline void PlanWaysAgain(Logic::Kv::CWorld& world)
{
    auto again = [](Logic::Kv::CWorldObjectSquad& squad) {
        Logic::Kv::CWorldObject* target = squad.GetTarget();
        if (target == nullptr)
            return;
        const int32_t mode = squad.GetTravelMode();
        const bool append = squad.GetAppendFlag();
        squad.DropLastLeg();
        squad.TravelTo(target, mode, append);
    };
    for (const auto& squad : world.GetTroopManager().GetPlayerSquads())
        again(*squad);
    for (const auto& squad : world.GetTroopManager().GetNPCSquads())
        again(*squad);
}

class WorldTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-world-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern + "/";
        ASSERT_TRUE(ToolWriteWorldFixture(root));
        ASSERT_TRUE(ToolWriteWorldNavMesh(root));
        database = std::make_unique<Logic::Kv::CCharacterDatabase>(root);
        FillKitItems(database->GetItemTable());
        database->PriceTemplates();
        ASSERT_NE(database->FindTemplate("Viktor"), nullptr);
        ASSERT_FALSE(database->GetQuestDefinitions().empty());
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    static void FillKitItems(Logic::Kv::CItemDefinitionTable& table)
    {
        using namespace Logic::Kv;
        FillCharacterItemTable(table);
        SItemAmmunitionData ammo = SItemAmmunitionData::Defaults();
        ammo.calibre = 9;
        ammo.boxSize = 10;
        table.Register(kKitAmmo, CreateAmmunitionDefinition(kKitAmmo, ammo));
        SItemWeaponData pistol = SItemWeaponData::Defaults(2);
        pistol.calibre = 9;
        pistol.clipSize = 12;
        table.Register(kKitPistol, CreateWeaponDefinition(kKitPistol, 0, pistol));
    }

    std::unique_ptr<Logic::Kv::CWorld> NewWorld()
    {
        random.Seed(0xDEADBEEF);
        return std::make_unique<Logic::Kv::CWorld>(root, *database, random, &network, nullptr);
    }
    static std::vector<uint8_t> Bytes(const Logic::Kv::CWorld& world) { return WorldChunk(world); }
    // A world read from the bytes; loaded says whether the chunk was read
    // whole and the stream used up.
    std::unique_ptr<Logic::Kv::CWorld> Reload(const std::vector<uint8_t>& bytes, bool& loaded)
    {
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        auto world = std::make_unique<Logic::Kv::CWorld>(root, *database, random, &network, &in);
        loaded = world->IsLoaded() && in.IsEnd();
        return world;
    }

    std::string root;
    CBaseRandom random{0xDEADBEEF};
    CWorldTestNetwork network;
    std::unique_ptr<Logic::Kv::CCharacterDatabase> database;
};

}  // namespace LogicTest
