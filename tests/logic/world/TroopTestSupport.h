// What the squad, troop and combat tests share: a strategic map of a few
// locations on the test world mesh, the soldier templates of every level,
// the world's characters by name, and a troop manager over all of it.
#pragma once

#include "CharacterTestSupport.h"
#include "GarrisonTestSupport.h"
#include "WorldMapTestSupport.h"

#include "base/BaseRandom.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldTroopManager.h"
#include "tools/ToolWorldTroopFiles.h"
#include "tools/navigation/ToolWorldNavMesh.h"

#include "../../support/DiskFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace LogicTest {

// The world's characters, made from the database's templates on demand.
class CTestCharacters : public Logic::Kv::CWorldCharacterDirectory {
public:
    CTestCharacters(const uint32_t& clock, CBaseRandom& random, const Logic::Kv::CCharacterDatabase& database)
        : clock(clock), random(random), database(database)
    {
    }

    Logic::Kv::CWorldCharacter* FindCharacterByName(const std::string& name) override
    {
        const auto found = characters.find(name);
        return found == characters.end() ? nullptr : found->second.get();
    }

    Logic::Kv::CWorldCharacter& Create(const std::string& templateName)
    {
        const Logic::Kv::SCharacterTemplate* model = database.FindTemplate(templateName);
        EXPECT_NE(model, nullptr) << templateName;
        auto& slot = characters[templateName];
        slot = std::make_unique<Logic::Kv::CWorldCharacter>(clock, random, *model, int32_t(characters.size()),
                                                            database.GetItemTable(), nullptr);
        return *slot;
    }

private:
    const uint32_t& clock;
    CBaseRandom& random;
    const Logic::Kv::CCharacterDatabase& database;
    std::map<std::string, std::unique_ptr<Logic::Kv::CWorldCharacter>> characters;
};

class TroopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-troop-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern + "/";
        ASSERT_TRUE(ToolWriteWorldTroopFixture(root));
        const std::vector<uint8_t> mesh = ToolWorldNavMeshData();
        ASSERT_FALSE(mesh.empty());
        TestWriteDiskFile(root + "configs/troop_worldnavmesh.nav", mesh);
        FillCharacterItemTable(database.GetItemTable());
        ASSERT_TRUE(database.ReadCharacterText(ToolTroopCharacterText(), "characters.txt"));
        map = std::make_unique<Logic::Kv::CWorldMap>(root + "configs\\", "troop_", &log, &network);
        ASSERT_NE(map->GetNavMesh(), nullptr);
    }
    void TearDown() override
    {
        troops.reset();
        map.reset();
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    Logic::Kv::CWorldTroopManager::SContext Context()
    {
        Logic::Kv::CWorldTroopManager::SContext context;
        context.random = &random;
        context.worldMap = map.get();
        context.eventLog = &log;
        context.network = &network;
        context.database = &database;
        context.characters = &characters;
        return context;
    }
    Logic::Kv::CWorldTroopManager& MakeTroops()
    {
        troops = std::make_unique<Logic::Kv::CWorldTroopManager>(Context());
        return *troops;
    }
    Logic::Kv::CWorldObjectLocation& Location(int32_t id) { return *map->GetLocations().FindLocation(id); }
    // A hired character already in a new squad at the position.
    Logic::Kv::CWorldObjectPlayer& Hire(const std::string& name, const CMatVector2& position)
    {
        Logic::Kv::CWorldCharacter* character = characters.FindCharacterByName(name);
        if (character == nullptr)
            character = &characters.Create(name);
        Logic::Kv::CWorldObjectPlayer& entry = *troops->HireCharacter(*character, gameTime);
        entry.SetPosition(position);
        return entry;
    }

    std::string root;
    uint32_t gameTime = 54000;
    CBaseRandom random{20261212};
    CRecordingReceiver receiver;
    Logic::Kv::CWorldEventLog log{gameTime, &receiver};
    CRecordingNetwork network;
    Logic::Kv::CCharacterDatabase database;
    CTestCharacters characters{gameTime, random, database};
    std::unique_ptr<Logic::Kv::CWorldMap> map;
    std::unique_ptr<Logic::Kv::CWorldTroopManager> troops;
};

}  // namespace LogicTest
