// What the AI control tests share: a level whose army controller gives every
// role a plain brain that counts its reactions, guard paths built in code,
// AI characters placed with an assignment (with a body and a weapon when
// asked), cover points, and what they know and order, read back.
#pragma once

#include "../../tactical/ControlTestSupport.h"
#include "../../tactical/ShotTestSupport.h"

#include "logic/ai/Knowledge.h"
#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseRandom.h"
#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/PlayerState.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "tools/ToolGridWriter.h"
#include "tools/navigation/ToolWalledCoverFixture.h"

#include <algorithm>
#include <functional>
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

    // The same with a physics body and body sample points where it stands,
    // so that rays and shots can find it.
    CPlayerControlAI& AddAIWithBody(const std::string& name, int32_t faction, const CMatVector3& at, int32_t role)
    {
        CPlayerControlAI& control = AddAI(name, faction, at, role);
        CPlayer& player = control.GetPlayer();
        player.GetBodySamplePoints().transform.row3 = at;
        player.GetBodySamplePoints().Update();
        level.AddBody(player.GetId(), at);
        return control;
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
    const std::vector<uint8_t> bytes = ToolWalledCoverFixture::GridData(*level.navMesh, points);
    if (bytes.empty())
        return false;
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    return level.grid->Read(in);
}

// A cover point hiding a ducked and a standing body from the bearings of
// the sector (radians, start to end).
inline SToolGridPoint CoverPoint(const CMatVector3& at, float start, float end)
{
    SToolGridPoint point;
    point.position = at;
    point.ranges[1] = point.ranges[2] = {{start, end}};
    return point;
}

// The weapon in hand and that many of the shooting tests' rifle rounds in
// the magazine.
inline void Arm(CPlayer& player, int16_t weapon, int16_t rounds)
{
    CWorldCharacterInventory& inventory = player.GetCharacter().GetInventory();
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) = CItemStack(weapon, 1, 100, 0);
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0) = CItemStack(ShotTest::kRifleAmmo, rounds, 0, 0);
    inventory.UpdateTotalWeight();
}

// A knife under the id: a weapon of the hand-weapon class.
inline void RegisterKnife(CItemDefinitionTable& table, int16_t id)
{
    table.Register(id, CreateWeaponDefinition(id, 0, SItemWeaponData::Defaults(3)));
}

// A level whose armoury holds the shooting tests' weapons, and AI
// characters armed from it.
class CArmedWorld {
public:
    explicit CArmedWorld(const std::vector<uint8_t>& tile = TacticalTest::LevelFloorTile()) : ai(tile)
    {
        ShotTest::RegisterWeapons(ai.level.characters.table);
    }

    // An AI character of the role with its body, holding the weapon (none
    // when negative) with that many rounds in its magazine.
    CPlayerControlAI& AddArmed(const CMatVector3& at, int32_t role, int16_t weapon, int16_t rounds,
                               int32_t faction = FACTION_ARMY)
    {
        CPlayerControlAI& control = ai.AddAIWithBody("s" + std::to_string(next++), faction, at, role);
        if (weapon >= 0)
            Arm(control.GetPlayer(), weapon, rounds);
        return control;
    }

    static CBrainInfo& Info(CPlayerControlAI& control) { return control.GetBrain()->GetInfo(); }
    static void Know(CPlayerControlAI& control, const CKnowledgePlayer& entry)
    {
        control.GetKnowledge().GetPlayers().push_back(entry);
    }
    void Seed(uint32_t seed) { ai.level.characters.random.Seed(seed); }
    bool LoadGrid(const std::vector<SToolGridPoint>& points) { return AITest::LoadGrid(ai.level, points); }

    CAILevel ai;
    int32_t next = 0;  // characters armed so far
};

// A character of the faction standing at the point, facing -X, seen age
// seconds ago and weighed by the threat.
inline CKnowledgePlayer Known(int32_t id, const CMatVector3& at, int32_t faction, float threat, float age = 0.5f)
{
    CKnowledgePlayer entry;
    entry.pose = SPlayerState(id, at, CMatVector3(-1.0f, 0.0f, 0.0f), CPlayer::STANCE_STANDING);
    entry.faction = faction;
    entry.threatScore = threat;
    entry.age = age;
    entry.heardOnly = 0;
    return entry;
}

// The kinds of the order's commands, in order.
inline std::vector<int32_t> Kinds(const SBrainOrder& order)
{
    std::vector<int32_t> kinds;
    for (const CPlayerCommand& command : order.commands)
        kinds.push_back(command.kind);
    return kinds;
}

// The ids of the events the character has posted and that wait to be
// handed on, oldest first.
inline std::vector<int32_t> PostedEvents(CPlayer& player)
{
    std::vector<int32_t> ids;
    for (const auto& event : player.GetCharacter().GetEvents().GetPending())
        ids.push_back(event->id);
    return ids;
}

// The state word whose output is y: MT19937's tempering undone.
inline uint32_t Untempered(uint32_t y)
{
    y ^= y >> 18;
    y ^= (y << 15) & 0xEFC60000u;
    uint32_t x = y;
    for (int i = 0; i < 5; ++i)
        x = y ^ ((x << 7) & 0x9D2C5680u);
    return x ^ (x >> 11) ^ (x >> 22);
}

// Puts the generator where its next outputs are the given words, the last
// one repeated: a planner then takes exactly the draws a case names,
// whatever it draws before them.
inline void LoadDraws(CBaseRandom& random, const std::vector<uint32_t>& outputs)
{
    CBaseMemoryStreamOut out;
    for (uint32_t i = 0; i < CBaseRandom::stateSize; ++i)
        out.WriteUInt32(Untempered(outputs[std::min<size_t>(i, outputs.size() - 1)]));
    out.WriteUInt32(0);
    CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
    ASSERT_TRUE(random.LoadState(in));
    CBaseRandom probe = random;
    for (const uint32_t word : outputs)
        ASSERT_EQ(probe.NextUInt32(), word);
}

// A test of one float draw of the combat's random numbers.
using Draw = std::function<bool(double)>;

// A seed whose draws pass the tests in order.
inline uint32_t SeedWithDraws(const std::vector<Draw>& tests)
{
    for (uint32_t seed = 1;; ++seed) {
        CBaseRandom probe(seed);
        bool all = true;
        for (size_t i = 0; i < tests.size() && all; ++i)
            all = tests[i](probe.NextFloat());
        if (all)
            return seed;
    }
}

inline Draw Below(double limit)
{
    return [limit](double draw) { return draw < limit; };
}

inline Draw AtLeast(double limit)
{
    return [limit](double draw) { return draw >= limit; };
}

inline const Draw kAnyDraw = [](double) { return true; };

}  // namespace AITest
