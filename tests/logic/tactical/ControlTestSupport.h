// What the command and control tests share: a crowd entity that stands where
// the test puts it but finds its paths on the level's real nav mesh, a
// control of the plain kind, a ladder item whose ends the test gives, and
// players that walk with such entities.
#pragma once

#include "TacticalTestSupport.h"

#include "logic/tactical/PlayerControl.h"
#include "navigation/NavMoveEntities.h"

#include <string>
#include <vector>

namespace ControlTest {

constexpr float kFloor = CPskTestWorld::kFloorHeight;

// Stands still unless the test moves it; paths, reach and snapping go to
// the mesh with the preset of a mercenary's entity.
class CMeshEntity : public TacticalTest::CStillEntity {
public:
    CMeshEntity(const CMatVector3& position, CNavMesh* mesh) : CStillEntity(position, mesh) {}
    bool RequestMove(CMatVector3& target) override
    {
        moveTarget = target;
        requests.push_back(target);
        return true;
    }
    void Stop() override { ++stops; }
    float GetRemainingDistance() const override { return position.Distance(moveTarget); }
    void GetMoveTarget(CMatVector3& out) const override { out = moveTarget; }
    int GetMoveState() const override { return kNavMoveWalking; }

    CMatVector3 moveTarget;
    std::vector<CMatVector3> requests;
    int stops = 0;
};

// The plain control, as both real kinds answer the reserved query.
class CTestControl : public Logic::Kv::CPlayerControl {
public:
    using CPlayerControl::CPlayerControl;
    bool IsReserved() const override { return false; }
};

// A ladder whose top and bottom the test gives, offered as the ladder
// offers them: (top, bottom), then (bottom, top).
class CTestLadder : public Logic::Kv::CCombatItem {
public:
    CTestLadder(Logic::Kv::CCombat& combat, const CMatVector3& top, const CMatVector3& bottom)
        : CCombatItem(combat, Logic::Kv::COMBAT_ITEM_LADDER, 6, -1, bottom, 1.0f, nullptr, 0.0f),
          top(top),
          bottom(bottom)
    {
    }
    void GetInteractionPoints(std::vector<Logic::Kv::SInteractionSegment>& segments) const override
    {
        segments.push_back({top, bottom});
        segments.push_back({bottom, top});
    }

    CMatVector3 top;
    CMatVector3 bottom;
};

// An item with the stand points the test gives (a container, a door).
class CStandItem : public Logic::Kv::CCombatItem {
public:
    CStandItem(Logic::Kv::CCombat& combat, int32_t type, const CMatVector3& position,
               std::vector<CMatVector3> stands)
        : CCombatItem(combat, type, 0, -1, position, 1.0f, nullptr, 0.0f), stands(std::move(stands))
    {
    }
    void GetInteractionPoints(std::vector<Logic::Kv::SInteractionSegment>& segments) const override
    {
        for (const CMatVector3& stand : stands)
            segments.push_back({stand, GetPosition()});
    }

    std::vector<CMatVector3> stands;
};

// A player of the faction whose entity stands at the point on the level's mesh.
inline Logic::Kv::CPlayer& AddWalker(TacticalTest::CTacticalLevel& level, const std::string& name, int32_t faction,
                                     const CMatVector3& at, CMeshEntity** entityOut = nullptr)
{
    Logic::Kv::CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate(name, faction));
    auto* entity = new CMeshEntity(at, level.navMesh.get());
    auto* player = new Logic::Kv::CPlayer(*level.combat, character, at, 0.0f, entity);
    EXPECT_TRUE(level.combat->AddPlayer(player));
    if (entityOut != nullptr)
        *entityOut = entity;
    return *player;
}

// The kinds of the queued commands, front first.
inline std::vector<int32_t> QueuedKinds(const Logic::Kv::CPlayerControl& control)
{
    std::vector<int32_t> kinds;
    for (const Logic::Kv::CPlayerCommand& command : control.GetQueue())
        kinds.push_back(command.kind);
    return kinds;
}

// Enters an item as its factory would; the combat owns it.
template <typename TItem>
TItem& AddItem(Logic::Kv::CCombat& combat, TItem* item)
{
    combat.InsertCombatItem(item);
    combat.NotifyCombatItemCreated(*item);
    return *item;
}

}  // namespace ControlTest
