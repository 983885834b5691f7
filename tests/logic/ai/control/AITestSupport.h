// What the AI control tests share: a level whose army controller gives every
// role a plain brain that counts its reactions, guard paths built in code,
// and AI characters placed with an assignment.
#pragma once

#include "../../tactical/ControlTestSupport.h"

#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "base/BaseMemoryStream.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/world/WorldCharacter.h"
#include "tools/ToolGridWriter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace AITest {

using namespace Logic::Kv;

// A brain of no kind: it counts the reactions it is asked for.
class CCountingBrain : public CBrain {
public:
    explicit CCountingBrain(const CBrainInfo& info) : CBrain(info, std::make_unique<CAlertManager>()) {}

    void OnUnalerted() override { reactions.push_back(ALERT_UNALERTED); }
    void OnNoticedSomething() override { reactions.push_back(ALERT_NOTICED_STH); }
    void OnHadEnemyContact() override { reactions.push_back(ALERT_HAS_HAD_ENEMY_CONTACT); }
    void OnEnemyContact() override { reactions.push_back(ALERT_ENEMY_CONTACT); }

    std::vector<int32_t> reactions;
};

inline CCountingBrain& BrainOf(const CPlayerControlAI& control)
{
    return *static_cast<CCountingBrain*>(control.GetBrain());
}

class CAILevel {
public:
    // A level over the nav mesh of the tile.
    explicit CAILevel(const std::vector<uint8_t>& tile = TacticalTest::LevelFloorTile())
        : level(tile), set(level.characters.random, "")
    {
        army().SetBrainFactory([](int32_t, const CBrainInfo& info) -> std::unique_ptr<CBrain> {
            return std::make_unique<CCountingBrain>(info);
        });
        army().SetGuardPaths(&network());
        army().BeginLevel(*level.combat);
    }

    CAIArmyController& army() { return set.GetArmy(); }
    SLevelRouteNetwork& network() { return level.combat->GetRouteNetwork(); }

    SRouteNode& AddPath(int32_t id, int32_t faction)
    {
        auto node = std::make_unique<SRouteNode>();
        node->id = id;
        node->faction = faction;
        network().nodes.push_back(std::move(node));
        return *network().nodes.back();
    }

    SRouteArea& AddPoint(SRouteNode& path, const CMatVector3& centre, int32_t faction)
    {
        auto area = std::make_unique<SRouteArea>();
        area->index = int32_t(path.areas.size());
        area->centre = centre;
        area->radius = 20.0f;
        area->node = &path;
        area->faction = faction;
        path.areas.push_back(std::move(area));
        return *path.areas.back();
    }

    SRouteEntry& AddPlace(SRouteArea& point, int32_t kind, const CMatVector3& at,
                          std::vector<CMatVector3> patrol = {})
    {
        auto entry = std::make_unique<SRouteEntry>();
        entry->role = kind;
        entry->placement = CPlace(at, 0.5f);
        entry->path.points = std::move(patrol);
        entry->area = &point;
        auto& list = point.posts[size_t(kind)];
        entry->index = int32_t(list.size());
        list.push_back(std::move(entry));
        return *list.back();
    }

    CPlayer& AddCharacter(const std::string& name, int32_t faction, const CMatVector3& at)
    {
        return ControlTest::AddWalker(level, name, faction, at);
    }

    CPlayerControlAI& AddAI(const std::string& name, int32_t faction, const CMatVector3& at, int32_t role,
                            int32_t areaId = -1)
    {
        SBrainBehaviour assignment;
        assignment.role = role;
        assignment.areaId = areaId;
        CPlayer& player = AddCharacter(name, faction, at);
        return *army().AddControl(player, *level.combat, assignment, SBrainBehaviourTarget());
    }

    TacticalTest::CTacticalLevel level;
    CPlayerControlSet set;
};

// An action that will not be stopped by a command, for as long as it runs.
class CStubbornAction : public CPlayerAction {
public:
    CStubbornAction(CCombat& combat, CPlayer& player) : CPlayerAction(combat, player, 100.0f, 30) {}
    int32_t GetInterruptPriority() const override { return 2; }
    int32_t Update(float, CCharacterEventQueue&, const PlayerListenerList&) override { return RESULT_RUNNING; }
    void NotifyListener(CPlayerListener&) override {}
};

// The level's grid: the points, each in the polygon it lies on.
inline bool LoadGrid(TacticalTest::CTacticalLevel& level, const std::vector<SToolGridPoint>& points)
{
    std::map<uint32_t, SToolGridPolygon> polygons;
    for (const SToolGridPoint& point : points) {
        CMatVector3 at = point.position;
        uint32_t ref = 0;
        if (!level.navMesh->FindNearestPolyWithExtents(at, ref, 0, 3))
            return false;
        polygons[ref].ref = ref;
        polygons[ref].points.push_back(point);
    }
    std::vector<SToolGridPolygon> list;
    for (auto& [ref, polygon] : polygons)
        list.push_back(polygon);
    const std::vector<uint8_t> bytes = ToolMakeGrid(list);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    return level.grid->Read(in);
}

}  // namespace AITest
