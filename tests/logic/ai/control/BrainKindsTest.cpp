// The seven kinds of brain: which kind each role gets, what each adopts at
// each alert state in one scene, and the reactions with their own rules:
// the militia and the child that never fight, the wanderer that leaves, the
// building defender's stances and the defenders' look-out after contact.
#include "AITestSupport.h"

#include "../../tactical/ShotTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/BrainKinds.h"
#include "logic/ai/control/CombatPlans.h"
#include "logic/ai/control/PatrolPlans.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacterInventory.h"
#include "math/MatScalar.h"
#include "tools/ToolGridWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

using namespace AITest;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;
using Draw = std::function<bool(double)>;

constexpr float kFront = MatPi / 2.0f;

CKnowledgePlayer Known(int32_t id, const CMatVector3& at, int32_t faction, float threat, float age = 0.5f)
{
    CKnowledgePlayer entry;
    entry.pose = SPlayerState(id, at, CMatVector3(-1.0f, 0.0f, 0.0f), CPlayer::STANCE_STANDING);
    entry.faction = faction;
    entry.threatScore = threat;
    entry.certainty = 100.0f;
    entry.age = age;
    entry.heardOnly = 0;
    return entry;
}

std::vector<int32_t> Kinds(const SBrainOrder& order)
{
    std::vector<int32_t> kinds;
    for (const CPlayerCommand& command : order.commands)
        kinds.push_back(command.kind);
    return kinds;
}

// A seed whose draws pass the tests in order.
uint32_t SeedWithDraws(const std::vector<Draw>& tests)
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

Draw Below(double limit)
{
    return [limit](double draw) { return draw < limit; };
}

Draw AtLeast(double limit)
{
    return [limit](double draw) { return draw >= limit; };
}

const Draw kAny = [](double) { return true; };

// A level with the test weapons whose characters get the brains of their
// roles.
class CKindWorld {
public:
    explicit CKindWorld(const std::vector<uint8_t>& tile = TacticalTest::LevelFloorTile()) : ai(tile)
    {
        ShotTest::RegisterWeapons(ai.level.characters.table);
    }

    // A character with its body, holding the weapon (none when negative),
    // with a brain of the role's kind that is idle.
    CPlayerControlAI& Add(int32_t role, const CMatVector3& at, int32_t faction = FACTION_ARMY,
                          int16_t weapon = ShotTest::kRifle, const SBrainBehaviourTarget& target = SBrainBehaviourTarget(),
                          const std::vector<CMatVector3>& points = {})
    {
        CPlayerControlAI& control = ai.AddAI("k" + std::to_string(next++), faction, at, BRAIN_ROLE_NONE);
        CPlayer& player = control.GetPlayer();
        player.GetBodySamplePoints().transform.row3 = at;
        player.GetBodySamplePoints().Update();
        ai.level.AddBody(player.GetId(), at);
        if (weapon >= 0) {
            CWorldCharacterInventory& inventory = player.GetCharacter().GetInventory();
            *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) = CItemStack(weapon, 1, 100, 0);
            *inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0) =
                CItemStack(ShotTest::kRifleAmmo, 30, 0, 0);
            inventory.UpdateTotalWeight();
        }
        SBrainBehaviour assignment;
        assignment.role = role;
        assignment.points = points;
        control.SetBrain(CreateBrain(role, CBrainInfo(assignment, control, target)));
        if (control.GetBrain() != nullptr)
            Idle(control);
        return control;
    }

    static void Idle(CPlayerControlAI& control)
    {
        control.GetBrain()->GetInfo().order = SBrainOrder();
        control.GetBrain()->GetInfo().order.alertStamp = 0;
    }
    static CBrain& Brain(CPlayerControlAI& control) { return *control.GetBrain(); }
    static void Know(CPlayerControlAI& control, const CKnowledgePlayer& entry)
    {
        control.GetKnowledge().GetPlayers().push_back(entry);
    }
    // The alert state set, then the reaction to it.
    static void ReactAt(CPlayerControlAI& control, int32_t state)
    {
        CBrain& brain = Brain(control);
        brain.GetAlertManager().SetState(state, brain.GetInfo());
        brain.React(state);
    }
    void Seed(uint32_t seed) { ai.level.characters.random.Seed(seed); }
    // The level's grid: the points, each in the polygon it lies on.
    bool LoadGrid(const std::vector<SToolGridPoint>& points)
    {
        std::map<uint32_t, SToolGridPolygon> polygons;
        for (const SToolGridPoint& point : points) {
            CMatVector3 at = point.position;
            uint32_t ref = 0;
            if (!ai.level.navMesh->FindNearestPolyWithExtents(at, ref, 0, 3))
                return false;
            polygons[ref].ref = ref;
            polygons[ref].points.push_back(point);
        }
        std::vector<SToolGridPolygon> list;
        for (auto& [ref, polygon] : polygons)
            list.push_back(polygon);
        const std::vector<uint8_t> bytes = ToolMakeGrid(list);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        return ai.level.grid->Read(in);
    }

    CAILevel ai;
    int32_t next = 0;
};

// An action that will not be stopped by a command, for as long as it runs.
class CStubbornAction : public CPlayerAction {
public:
    CStubbornAction(CCombat& combat, CPlayer& player) : CPlayerAction(combat, player, 100.0f, 30) {}
    int32_t GetInterruptPriority() const override { return 2; }
    int32_t Update(float, CCharacterEventQueue&, const PlayerListenerList&) override { return RESULT_RUNNING; }
    void NotifyListener(CPlayerListener&) override {}
};

}  // namespace

TEST(BrainFactoryTest, EachRoleGetsItsKindAndAlertManager)
{
    CKindWorld world;
    CPlayerControlAI& control = world.Add(BRAIN_ROLE_NONE, CTacticalLevel::Floor(0, 0));
    EXPECT_EQ(control.GetBrain(), nullptr);
    const std::vector<std::pair<int32_t, const std::type_info*>> kinds = {
        {0, &typeid(CBrainBuildingAttacker)}, {1, &typeid(CBrainBuildingDefender)},
        {2, &typeid(CBrainDefaultDefender)},  {3, &typeid(CBrainSelfDefender)},
        {4, &typeid(CBrainWanderer)},         {5, &typeid(CBrainCivilian)},
        {6, &typeid(CBrainCivilian)},         {7, &typeid(CBrainChild)},
    };
    SBrainBehaviour assignment;
    assignment.points = {CTacticalLevel::Floor(3, 4)};
    SBrainBehaviourTarget target(0);
    target.position = CTacticalLevel::Floor(7, 8);
    for (const auto& [role, type] : kinds) {
        assignment.role = role;
        CBrainInfo info(assignment, control, target);
        info.patrolIndex = 2;
        const std::unique_ptr<CBrain> brain = CreateBrain(role, info);
        ASSERT_NE(brain, nullptr) << role;
        EXPECT_EQ(typeid(*brain), *type) << role;
        // A copy of the information with a manager of the role's kind.
        EXPECT_EQ(brain->GetInfo().patrolIndex, 2);
        EXPECT_EQ(brain->GetRole(), role);
        EXPECT_FLOAT_EQ(brain->GetInfo().target.position.x, 7.0f);
        ASSERT_EQ(brain->GetInfo().assignment.points.size(), 1u);
        const std::unique_ptr<CAlertManager> manager = CreateAlertManager(role);
        EXPECT_EQ(typeid(brain->GetAlertManager()), typeid(*manager)) << role;
    }
    for (const int32_t role : {-1, 8, 9}) {
        assignment.role = role;
        EXPECT_EQ(CreateBrain(role, CBrainInfo(assignment, control, target)), nullptr) << role;
    }
}

TEST(BrainFactoryTest, TheArmyGivesEveryRoleItsBrainKind)
{
    CAILevel ai;
    ai.army().SetBrainFactory(CreateBrain);
    // Without a path a building defender defends itself.
    const std::vector<std::pair<int32_t, const std::type_info*>> kinds = {
        {0, &typeid(CBrainBuildingAttacker)}, {1, &typeid(CBrainSelfDefender)}, {4, &typeid(CBrainWanderer)},
        {5, &typeid(CBrainCivilian)},         {7, &typeid(CBrainChild)},
    };
    float x = -80.0f;
    for (const auto& [role, type] : kinds) {
        CPlayerControlAI& control = ai.AddAI("r" + std::to_string(role), FACTION_ARMY, CTacticalLevel::Floor(x, 0), role);
        x += 20.0f;
        ASSERT_NE(control.GetBrain(), nullptr) << role;
        EXPECT_EQ(typeid(*control.GetBrain()), *type) << role;
    }
}

// A brain that held a post and is set up again without a role lets the
// post go, and goes with it.
TEST(BrainFactoryTest, NoBrainOutlivesTheFreedPost)
{
    CAILevel ai;
    SRouteArea& point = ai.AddPoint(ai.AddPath(10, FACTION_ARMY), CTacticalLevel::Floor(0, 0), FACTION_ARMY);
    SRouteEntry& post = ai.AddPlace(point, 0, CTacticalLevel::Floor(5, 0));
    CPlayerControlAI& holder = ai.AddAI("holder", FACTION_ARMY, CTacticalLevel::Floor(0, 20), 1, 10);
    ASSERT_NE(holder.GetBrain(), nullptr);
    ASSERT_EQ(holder.GetBrain()->GetInfo().target.place, &post);
    CPlayerControlAI& free = ai.AddAI("free", FACTION_ARMY, CTacticalLevel::Floor(0, 40), 4);
    ASSERT_NE(free.GetBrain(), nullptr);

    ai.army().SetupBrain(SBrainBehaviour(), holder, SBrainBehaviourTarget());
    EXPECT_EQ(post.owner, ROUTE_NO_OWNER);
    EXPECT_EQ(holder.GetBrain(), nullptr);
    // A brain that held nothing is kept.
    ai.army().SetupBrain(SBrainBehaviour(), free, SBrainBehaviourTarget());
    ASSERT_NE(free.GetBrain(), nullptr);
    EXPECT_EQ(free.GetBrain()->GetRole(), 4);

    // The next defender takes the post, and only it holds it.
    CPlayerControlAI& next = ai.AddAI("next", FACTION_ARMY, CTacticalLevel::Floor(0, 30), 1, 10);
    EXPECT_EQ(post.owner, next.GetCharacterId());
    ASSERT_NE(next.GetBrain(), nullptr);
    EXPECT_EQ(next.GetBrain()->GetInfo().target.place, &post);
}

// --- One scene, every role at every alert state ----------------------------------

namespace {

// The character stands at (-60, -60) with a rifle. A mercenary is known 100
// to the east, an ally stands 20 to the north and a fallen one 20 to the
// south; the character may call for help. One grid point 10 to the east
// hides from the east, crouched or standing. The guard point and the post
// lie 100 to the north; the guard point is the character's side's and has
// seen no intruder. The wanderer's one point is there too, and the others
// are at home where they stand. Only a state-10 character has a help
// request, to the guard point.
class CRoleScene : public CKindWorld {
public:
    static CMatVector3 Own() { return CTacticalLevel::Floor(-60, -60); }
    static CMatVector3 North() { return CTacticalLevel::Floor(-60, 40); }

    CRoleScene(int32_t role, int32_t state)
    {
        SToolGridPoint cover;
        cover.position = CTacticalLevel::Floor(-50, -60);
        cover.ranges[1] = cover.ranges[2] = {{-kFront, kFront}};
        EXPECT_TRUE(LoadGrid({cover}));
        ai.AddCharacter("ally", FACTION_ARMY, CTacticalLevel::Floor(-60, -40));
        CPlayer& fallen = ai.AddCharacter("fallen", FACTION_ARMY, CTacticalLevel::Floor(-60, -80));
        fallen.GetCharacter().SetFlags(CWorldCharacter::FLAG_DEAD);
        SRouteArea& point = ai.AddPoint(ai.AddPath(10, FACTION_ARMY), North(), FACTION_ARMY);
        // Guarded, or it would change hands.
        point.taken[0] = 1;
        SBrainBehaviourTarget target;
        target.guardPoint = &point;
        target.position = role >= 1 && role <= 3 ? North() : Own();
        control = &Add(role, Own(), FACTION_ARMY, ShotTest::kRifle, target, {North()});
        ai.level.combat->Update(0.01f);
        Know(*control, Known(900, CTacticalLevel::Floor(40, -60), FACTION_MERCENARIES, 5.0f));
        control->GetKnowledge().AddFallenAlly(fallen.GetId());
        CBrainInfo& info = Brain(*control).GetInfo();
        info.helpCooldown = -1.0f;
        if (state == ALERT_FOLLOWING_SHARED_COMMAND) {
            info.helpRequest.kind = 0;
            info.helpRequest.targetPosition = North();
        }
    }

    CPlayerControlAI* control = nullptr;
};

struct SAdopted {
    int32_t behaviour;
    int32_t priority;
    bool operator==(const SAdopted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SAdopted& adopted)
{
    return out << "{" << adopted.behaviour << ", P" << adopted.priority << "}";
}

}  // namespace

TEST(RoleSceneTest, EveryRoleAdoptsItsBehaviourAtEveryAlertState)
{
    // Behaviours: 5 Call Help, 6 Investigate, 9 Stroll Around, 10 Run
    // To/From, 12 Wander over Map, 14 Flee, 16 Look At Noise, 17 Tactical
    // Move, 19 Take Cover (and the stance sequence), 21 ReturnToGuardPos,
    // 24 Take AttackPos, 26 nothing.
    // In this scene the look at the mercenary always sees it, cover is near,
    // nothing calls for begging, defending the guard point or the alarm.
    const SAdopted idle{26, 0};
    const SAdopted follow{17, 2};  // state 10: to the caller's target
    const SAdopted fight{24, 4};   // the fight routine's attack position
    const std::map<int32_t, std::vector<SAdopted>> table = {
        // States 1 to 11.
        {0, {{17, 2}, {17, 1}, {17, 1}, idle, idle, idle, {16, 3}, {16, 3}, {16, 3}, follow, fight}},
        {1, {{21, 1}, {19, 1}, {16, 2}, {16, 1}, {5, 3}, idle, {16, 2}, {16, 2}, {19, 3}, follow, fight}},
        {2, {{21, 1}, {19, 2}, {6, 2}, {16, 1}, {5, 3}, idle, {6, 2}, {16, 3}, {5, 3}, follow, fight}},
        {3, {{21, 1}, {16, 2}, {16, 2}, idle, idle, idle, {16, 2}, {19, 2}, {19, 2}, follow, fight}},
        {4, {{12, 1}, {16, 2}, {6, 2}, idle, {5, 3}, idle, {6, 2}, {17, 2}, {17, 2}, follow, fight}},
        {5, {{9, 1}, {16, 1}, {16, 2}, idle, idle, idle, {19, 3}, {14, 2}, {14, 4}, follow, {14, 2}}},
        {6, {{9, 1}, {16, 1}, {16, 2}, idle, idle, idle, {19, 3}, {14, 2}, {14, 4}, follow, {14, 2}}},
        {7, {{9, 1}, {16, 1}, {6, 1}, idle, idle, {10, 3}, {19, 4}, {14, 2}, {14, 5}, follow, {14, 2}}},
    };
    // The draws the reactions make: an attacker's noise draws no search;
    // a look-out draws no direction but looks; the fight routine throws and
    // heals nothing and takes its place; a flight takes the first place.
    const std::map<int32_t, std::vector<Draw>> draws = {
        {ALERT_HEARD_STH, {AtLeast(0.2)}},
        {ALERT_NOTICED_STH, {AtLeast(0.2)}},
        {ALERT_HAS_HAD_ENEMY_CONTACT, {AtLeast(0.05), Below(0.85)}},
        {ALERT_ENEMY_CONTACT, {kAny, kAny, Below(0.9)}},
    };
    const std::vector<Draw> flight(10, AtLeast(0.5));
    for (const auto& [role, row] : table) {
        for (int32_t state = 1; state <= 11; ++state) {
            CRoleScene scene(role, state);
            const SAdopted expected = row[size_t(state - 1)];
            const auto found = draws.find(state);
            if (expected.behaviour == BEHAVIOUR_FLEE)
                scene.Seed(SeedWithDraws(flight));
            else
                scene.Seed(SeedWithDraws(found != draws.end() ? found->second : std::vector<Draw>{}));
            CKindWorld::ReactAt(*scene.control, state);
            const SBrainOrder& order = CKindWorld::Brain(*scene.control).GetInfo().order;
            EXPECT_EQ((SAdopted{order.behaviour, order.priority}), expected) << "role " << role << " state " << state;
            if (expected.behaviour == BEHAVIOUR_IDLE) {
                EXPECT_TRUE(order.commands.empty()) << "role " << role << " state " << state;
            } else {
                EXPECT_FALSE(order.commands.empty()) << "role " << role << " state " << state;
                EXPECT_EQ(order.alertStamp, state) << "role " << role << " state " << state;
            }
        }
    }
}
