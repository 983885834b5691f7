// What the tactical tests share: a level made of a physics floor (the
// physics test world, floor at 2.5) and a nav-mesh floor at the same height,
// a combat over them with the character items, characters made in code, a
// listener that records every call, and a plain combat item whose update a
// test controls.
#pragma once

#include "../world/CharacterTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/CombatListener.h"
#include "logic/tactical/Grid.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/Raycast.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "logic/world/PerceptionNoise.h"
#include "navigation/NavMeshRECAST.h"
#include "navigation/NavMoveEntities.h"
#include "tests/support/PskTestWorld.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TacticalTest {

// A nav mesh from a finished builder; empty (every query fails) when the
// build fails.
inline std::unique_ptr<CNavMeshRECAST> LoadTile(const std::vector<uint8_t>& tile)
{
    auto mesh = std::make_unique<CNavMeshRECAST>("test");
    const std::vector<uint8_t> data = ToolNavMakeData(tile);
    CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
    CBaseProgress progress;
    EXPECT_TRUE(mesh->Init(in, progress));
    return mesh;
}

inline std::unique_ptr<CNavMeshRECAST> LoadMesh(const CToolNavMeshBuilder& builder)
{
    std::vector<uint8_t> tile;
    EXPECT_TRUE(builder.Build(tile));
    return LoadTile(tile);
}

// The tile of what fill puts into a builder; the test fails when it does
// not build.
inline std::vector<uint8_t> BuildTile(const std::function<void(CToolNavMeshBuilder&)>& fill)
{
    CToolNavMeshBuilder builder;
    fill(builder);
    std::vector<uint8_t> built;
    EXPECT_TRUE(builder.Build(built));
    return built;
}

// The level floor, built once per test program.
inline const std::vector<uint8_t>& LevelFloorTile()
{
    static const std::vector<uint8_t> tile = BuildTile([](CToolNavMeshBuilder& builder) {
        builder.AddFloor(-100.0f, -100.0f, 100.0f, 100.0f, CPskTestWorld::kFloorHeight);
    });
    return tile;
}

// A floor split by a wall along z = 0 with a doorway of area 4 (flags 1 and
// 8, a closed door) across x -7..7, built once per test program.
inline const std::vector<uint8_t>& WalledDoorwayTile()
{
    static const std::vector<uint8_t> tile = BuildTile([](CToolNavMeshBuilder& builder) {
        const float y = CPskTestWorld::kFloorHeight;
        builder.AddFloor(-60.0f, -60.0f, 60.0f, 60.0f, y);
        builder.AddBox(CMatVector3(-60.0f, y, -1.0f), CMatVector3(-7.0f, y + 30.0f, 1.0f));
        builder.AddBox(CMatVector3(7.0f, y, -1.0f), CMatVector3(60.0f, y + 30.0f, 1.0f));
        builder.MarkArea(CMatVector3(-7.0f, y - 1.0f, -2.0f), CMatVector3(7.0f, y + 1.0f, 2.0f), 4, 1 | 8);
    });
    return tile;
}

// A crowd entity that stands where the test puts it: no speed, no move, no
// path, nothing to traverse. Tests override what they watch.
class CStillEntity : public CNavMoveEntity {
public:
    explicit CStillEntity(const CMatVector3& position, CNavMesh* mesh = nullptr)
        : CNavMoveEntity(0, 0, nullptr, mesh), position(position)
    {
    }
    void GetPosition(CMatVector3& out) const override { out = position; }
    bool SetPosition(const CMatVector3& value) override
    {
        position = value;
        return true;
    }
    void GetVelocity(CMatVector3& out) const override { out = CMatVector3(); }
    void GetDesiredVelocity(CMatVector3& out) const override { out = CMatVector3(); }
    float GetMaxSpeed() const override { return 0.0f; }
    float GetMaxAcceleration() const override { return 0.0f; }
    void SetMaxSpeed(float) override {}
    void SetMaxAcceleration(float) override {}
    bool RequestMove(CMatVector3&) override { return false; }
    void Stop() override {}
    float GetRemainingDistance() const override { return 0.0f; }
    void GetMoveTarget(CMatVector3& out) const override { out = position; }
    int GetMoveState() const override { return 0; }
    void SetMoveState(int) override {}
    uint32_t GetOffMeshLink() const override { return 0; }
    void SetOffMeshTraversal(uint32_t, bool) override {}
    uint32_t FindCorridorPoly(uint8_t, uint16_t, int) const override { return 0; }
    void ResetBoundary() override {}

    CMatVector3 position;
};

// Every call, as a line: "created 3", "removed 3 present", "state 3 0>4" ...
class CRecordingListener : public Logic::Kv::CCombatListener {
public:
    explicit CRecordingListener(Logic::Kv::CCombat* combat = nullptr) : combat(combat) {}

    void OnCombatItemActivated(Logic::Kv::CCombatItem& item) override { Log("activated", item); }
    void OnCombatItemRemoved(Logic::Kv::CCombatItem& item) override
    {
        // Removal is told while the item is still in the combat.
        const bool present = combat != nullptr && combat->FindCombatItem(item.GetId()) == &item;
        calls.push_back("removed " + std::to_string(item.GetId()) + (present ? " present" : " gone"));
    }
    void OnCombatItemEffects(Logic::Kv::CCombatItem& item) override { Log("effects", item); }
    void OnCombatItemStateChanged(Logic::Kv::CCombatItem& item, int32_t from, int32_t to) override
    {
        calls.push_back("state " + std::to_string(item.GetId()) + " " + std::to_string(from) + ">" +
                        std::to_string(to));
    }
    void OnDestructibleStateChanged(Logic::Kv::CCombatItem& item, int32_t from, int32_t to) override
    {
        calls.push_back("destructible " + std::to_string(item.GetId()) + " " + std::to_string(from) + ">" +
                        std::to_string(to));
    }
    void OnCombatItemCreated(Logic::Kv::CCombatItem& item) override { Log("created", item); }
    void OnShot(Logic::Kv::CPlayer*, Logic::Kv::CPlayer*, const Logic::Kv::SShotData&) override
    {
        calls.push_back("shot");
    }
    void OnPlayerRemoved(int32_t id) override { calls.push_back("player removed " + std::to_string(id)); }
    void OnCombatStarted() override { calls.push_back("combat started"); }
    void OnCombatEnded() override { calls.push_back("combat ended"); }

    // The calls that begin with the prefix.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& call : calls) {
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        }
        return found;
    }

    std::vector<std::string> calls;

private:
    void Log(const char* what, Logic::Kv::CCombatItem& item)
    {
        calls.push_back(std::string(what) + " " + std::to_string(item.GetId()));
    }

    Logic::Kv::CCombat* combat;
};

// A combat item of any type whose update the test decides: it runs the base
// update, logs its id and asks the hook whether to stay.
class CTestItem : public Logic::Kv::CCombatItem {
public:
    using Hook = std::function<bool(CTestItem&)>;

    CTestItem(Logic::Kv::CCombat& combat, int32_t type, const CMatVector3& position,
              const Logic::CObject* itemTemplate = nullptr)
        : CCombatItem(combat, type, 0, -1, position, Logic::Kv::GetCombatItemKind(type).lifetime, itemTemplate,
                      Logic::Kv::GetCombatItemKind(type).concealment)
    {
    }

    // Created as a factory would: entered, then announced.
    static CTestItem& Create(Logic::Kv::CCombat& combat, int32_t type, const CMatVector3& position,
                             const Logic::CObject* itemTemplate = nullptr)
    {
        auto* item = new CTestItem(combat, type, position, itemTemplate);
        combat.InsertCombatItem(item);
        combat.NotifyCombatItemCreated(*item);
        return *item;
    }

    bool Update(float dt) override
    {
        CCombatItem::Update(dt);
        if (log != nullptr)
            log->push_back(GetId());
        return hook ? hook(*this) : true;
    }

    Hook hook;
    std::vector<int32_t>* log = nullptr;
};

// A level: the physics test world, a nav-mesh floor over x, z in [-100, 100]
// at its height, an empty grid and a combat with the character items.
class CTacticalLevel {
public:
    explicit CTacticalLevel(bool alwaysQuiet = false) : CTacticalLevel(LevelFloorTile(), alwaysQuiet) {}

    // A level over the nav mesh of the tile.
    explicit CTacticalLevel(const std::vector<uint8_t>& tile, bool alwaysQuiet = false)
    {
        navMesh = LoadTile(tile);
        for (float& noise : noiseTable.noise)
            noise = 1.0f;
        noiseTable.noise[1] = 2.0f;
        grid = std::make_unique<Logic::Kv::CGrid>(*navMesh);
        combat = std::make_unique<Logic::Kv::CCombat>(characters.table, *grid, *navMesh, characters.random, nullptr,
                                                      nullptr, alwaysQuiet, noiseTable, &characters.clock,
                                                      nullptr);
        listener = std::make_unique<CRecordingListener>(combat.get());
        combat->AddListener(listener.get());
    }

    ~CTacticalLevel()
    {
        combat.reset();
        grid.reset();
        for (CPskActor* actor : boxes)
            actor->Release();
        for (CPskActorLayout* layout : boxLayouts)
            layout->Release();
    }

    // A static box of the "wall" material in group 0; half extents.
    void AddBox(const CMatVector3& centre, const CMatVector3& halfExtents)
    {
        CPskMain& main = physics.GetMain();
        CPskActorLayout* layout = main.CreateActorLayout("box", true, false, 0);
        boxLayouts.push_back(layout);
        layout->AddBox(physics.GetMaterial("wall"), halfExtents, CMatMatrix43::Identity);
        CPskActor* actor = main.CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity, centre));
        ASSERT_NE(actor, nullptr);
        boxes.push_back(actor);
    }

    // The physics body of a living character: its four zone capsules in the
    // group of living bodies.
    void AddBody(int32_t id, const CMatVector3& foot, uint16_t group = Logic::Kv::TACTICAL_GROUP_BODY)
    {
        ASSERT_TRUE(physics.AddCharacter(uint32_t(id), foot));
        for (uint32_t zone = 0; zone < 4; ++zone)
            physics.GetZoneActor(uint32_t(id), zone)->SetGroup(group);
    }

    // A player with its physics body.
    Logic::Kv::CPlayer& AddPlayerWithBody(const std::string& name, int32_t faction, const CMatVector3& position,
                                          float angle = 0.0f)
    {
        Logic::Kv::CPlayer& player = AddPlayer(name, faction, position);
        player.SetAngle(angle);
        player.GetBodySamplePoints().transform.row3 = position;
        player.GetBodySamplePoints().Update();
        AddBody(player.GetId(), position);
        return player;
    }

    // A character of the faction entered into the combat as a player.
    Logic::Kv::CPlayer& AddPlayer(const std::string& name, int32_t faction, const CMatVector3& position)
    {
        Logic::Kv::CWorldCharacter& character = characters.Make(LogicTest::MakeTemplate(name, faction));
        auto* player = new Logic::Kv::CPlayer(*combat, character, position, 0.0f);
        EXPECT_TRUE(combat->AddPlayer(player));
        return *player;
    }

    static CMatVector3 Floor(float x, float z) { return CMatVector3(x, CPskTestWorld::kFloorHeight, z); }

    CPskTestWorld physics;
    LogicTest::CCharacterWorld characters;
    Logic::Kv::SNoiseTable noiseTable;
    std::unique_ptr<CNavMeshRECAST> navMesh;
    std::unique_ptr<Logic::Kv::CGrid> grid;
    std::unique_ptr<Logic::Kv::CCombat> combat;
    std::unique_ptr<CRecordingListener> listener;
    std::vector<CPskActorLayout*> boxLayouts;
    std::vector<CPskActor*> boxes;
};

}  // namespace TacticalTest
