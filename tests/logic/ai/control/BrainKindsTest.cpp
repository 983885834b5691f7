// The seven kinds of brain: which kind each role gets, what each adopts at
// each alert state in one scene, and the reactions with their own rules:
// the militia and the child that never fight, the wanderer that leaves, the
// building defender's stances and the defenders' look-out after contact.
#include "AITestSupport.h"

#include "../../tactical/ShotTestSupport.h"

#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/BrainKinds.h"
#include "logic/ai/control/CombatPlans.h"
#include "logic/ai/control/PatrolPlans.h"
#include "logic/world/CharacterDatabase.h"
#include "math/MatScalar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

using namespace AITest;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;

constexpr float kFront = MatPi / 2.0f;

// Known for sure, as a character in sight is.
CKnowledgePlayer Sure(int32_t id, const CMatVector3& at, int32_t faction, float threat)
{
    CKnowledgePlayer entry = Known(id, at, faction, threat);
    entry.certainty = 100.0f;
    return entry;
}

// A level with the test weapons whose characters get the brains of their
// roles.
class CKindWorld : public CArmedWorld {
public:
    using CArmedWorld::CArmedWorld;

    // A character with its body, holding the weapon (none when negative),
    // with a brain of the role's kind that is idle.
    CPlayerControlAI& Add(int32_t role, const CMatVector3& at, int32_t faction = FACTION_ARMY,
                          int16_t weapon = ShotTest::kRifle, const SBrainBehaviourTarget& target = SBrainBehaviourTarget(),
                          const std::vector<CMatVector3>& points = {})
    {
        CPlayerControlAI& control = AddArmed(at, BRAIN_ROLE_NONE, weapon, 30, faction);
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
    // The alert state set, then the reaction to it.
    static void ReactAt(CPlayerControlAI& control, int32_t state)
    {
        CBrain& brain = Brain(control);
        brain.GetAlertManager().SetState(state, brain.GetInfo());
        brain.React(state);
    }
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
    // A post by its guard point makes a building defender, one with a patrol
    // an area defender.
    SRouteArea& near = ai.AddPoint(ai.AddPath(10, FACTION_ARMY), CTacticalLevel::Floor(0, 50), FACTION_ARMY);
    ai.AddPlace(near, 0, CTacticalLevel::Floor(5, 50));
    SRouteArea& patrolled = ai.AddPoint(ai.AddPath(11, FACTION_ARMY), CTacticalLevel::Floor(0, -50), FACTION_ARMY);
    ai.AddPlace(patrolled, 0, CTacticalLevel::Floor(5, -50), {CTacticalLevel::Floor(20, -50)});
    CPlayerControlAI& building = ai.AddAI("building", FACTION_ARMY, CTacticalLevel::Floor(0, 60), 1, 10);
    CPlayerControlAI& area = ai.AddAI("area", FACTION_ARMY, CTacticalLevel::Floor(0, -60), 1, 11);
    ASSERT_NE(building.GetBrain(), nullptr);
    ASSERT_NE(area.GetBrain(), nullptr);
    EXPECT_EQ(typeid(*building.GetBrain()), typeid(CBrainBuildingDefender));
    EXPECT_EQ(typeid(*area.GetBrain()), typeid(CBrainDefaultDefender));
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
        const SToolGridPoint cover = CoverPoint(CTacticalLevel::Floor(-50, -60), -kFront, kFront);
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
        Know(*control, Sure(900, CTacticalLevel::Floor(40, -60), FACTION_MERCENARIES, 5.0f));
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
        {ALERT_ENEMY_CONTACT, {kAnyDraw, kAnyDraw, Below(0.9)}},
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

// An intruder has stood at the guard point: the defenders call for help with
// the alarm before anything else near a fight and while they know of an
// enemy; having only noticed something they go to defend the point. The
// other roles go on as without an intruder.
TEST(RoleSceneTest, DefendersSoundTheAlarmFirstOnceTheGuardPointWasIntruded)
{
    const SAdopted alarm{BEHAVIOUR_CALL_HELP, 3};
    struct SCase {
        int32_t role;
        int32_t state;
        SAdopted expected;
    };
    const SCase cases[] = {
        {1, ALERT_NEAR_COMBAT, alarm},
        {1, ALERT_KNOWS_ENEMY_IN_RANGE, alarm},
        {1, ALERT_KNOWS_ENEMY_OUT_RANGE, alarm},
        {2, ALERT_NEAR_COMBAT, alarm},
        {2, ALERT_KNOWS_ENEMY_IN_RANGE, alarm},
        {2, ALERT_KNOWS_ENEMY_OUT_RANGE, alarm},
        {1, ALERT_NOTICED_STH, {BEHAVIOUR_DEFEND_LOCATION, 2}},
        {2, ALERT_NOTICED_STH, {BEHAVIOUR_DEFEND_LOCATION, 2}},
        {0, ALERT_NEAR_COMBAT, {16, 3}},
        {3, ALERT_KNOWS_ENEMY_IN_RANGE, {19, 2}},
        {4, ALERT_NEAR_COMBAT, {6, 2}},
    };
    for (const SCase& c : cases) {
        CRoleScene scene(c.role, c.state);
        CBrain& brain = CKindWorld::Brain(*scene.control);
        const SRouteArea* point = brain.GetInfo().target.guardPoint;
        ASSERT_NE(point, nullptr);
        scene.ai.network().nodes.front()->areas.front()->intruded = true;
        ASSERT_TRUE(point->intruded);
        scene.Seed(SeedWithDraws({AtLeast(0.2)}));
        CKindWorld::ReactAt(*scene.control, c.state);
        const SBrainOrder& order = brain.GetInfo().order;
        EXPECT_EQ((SAdopted{order.behaviour, order.priority}), c.expected) << "role " << c.role << " state " << c.state;
    }
}

// --- Roles with rules of their own -----------------------------------------------

namespace {

const std::vector<int32_t> kFightingBehaviours = {BEHAVIOUR_ATTACK, BEHAVIOUR_BERSERK, BEHAVIOUR_MELEE,
                                                  BEHAVIOUR_GRENADE, BEHAVIOUR_TAKE_ATTACK_POSITION};

}  // namespace

TEST(MilitiaTest, HidesCrouchesOrFleesButNeverFights)
{
    struct SCase {
        const char* name;
        int32_t state;
        bool cover;  // a grid point hides from the soldier
        SAdopted adopted;
    };
    const SCase cases[] = {
        {"near a fight, cover near", ALERT_NEAR_COMBAT, true, {BEHAVIOUR_TAKE_COVER, 3}},
        {"near a fight, no cover", ALERT_NEAR_COMBAT, false, {BEHAVIOUR_CROUCH_FRIGHTENED, 3}},
        {"an enemy in range", ALERT_KNOWS_ENEMY_IN_RANGE, true, {BEHAVIOUR_FLEE, 2}},
        {"an enemy out of range", ALERT_KNOWS_ENEMY_OUT_RANGE, true, {BEHAVIOUR_FLEE, 4}},
        {"under fire", ALERT_ENEMY_CONTACT, true, {BEHAVIOUR_FLEE, 2}},
    };
    for (const SCase& c : cases) {
        CKindWorld world;
        if (c.cover) {
            const SToolGridPoint point = CoverPoint(CTacticalLevel::Floor(-50, -60), -kFront, kFront);
            ASSERT_TRUE(world.LoadGrid({point}));
        }
        // Armed, as militia may be: the brain still never fights.
        CPlayerControlAI& militia = world.Add(5, CTacticalLevel::Floor(-60, -60), FACTION_MILITIA);
        CKindWorld::Know(militia, Sure(900, CTacticalLevel::Floor(-10, -60), FACTION_ARMY, 5.0f));
        world.Seed(SeedWithDraws(std::vector<Draw>(10, AtLeast(0.5))));
        CKindWorld::ReactAt(militia, c.state);
        const SBrainOrder& order = CKindWorld::Brain(militia).GetInfo().order;
        EXPECT_EQ((SAdopted{order.behaviour, order.priority}), c.adopted) << c.name;
        EXPECT_FALSE(order.commands.empty()) << c.name;
        if (c.adopted.behaviour == BEHAVIOUR_TAKE_COVER) {
            ASSERT_GE(order.commands.size(), 1u);
            EXPECT_EQ(order.commands.front().kind, Kind::Goto) << c.name;
            EXPECT_NEAR(order.commands.front().points[0].x, -50.0f, 0.01f) << c.name;
        }
    }
    // At no state does it attack.
    for (int32_t state = 1; state <= 11; ++state) {
        CKindWorld world;
        CPlayerControlAI& militia = world.Add(5, CTacticalLevel::Floor(-60, -60), FACTION_MILITIA);
        CKindWorld::Know(militia, Sure(900, CTacticalLevel::Floor(-45, -60), FACTION_ARMY, 5.0f));
        CKindWorld::ReactAt(militia, state);
        const int32_t behaviour = CKindWorld::Brain(militia).GetInfo().order.behaviour;
        EXPECT_EQ(std::count(kFightingBehaviours.begin(), kFightingBehaviours.end(), behaviour), 0)
            << "state " << state << " behaviour " << behaviour;
    }
}

TEST(ChildTest, FleesAtFiveFromAnEnemyOutOfRangeAndNothingTakesThatOver)
{
    CKindWorld world;
    CPlayerControlAI& child = world.Add(7, CTacticalLevel::Floor(-60, -60), FACTION_NEUTRAL, -1);
    CKindWorld::Know(child, Sure(900, CTacticalLevel::Floor(40, -60), FACTION_ARMY, 5.0f));
    world.Seed(SeedWithDraws(std::vector<Draw>(10, AtLeast(0.5))));
    CKindWorld::ReactAt(child, ALERT_KNOWS_ENEMY_OUT_RANGE);
    CBrain& brain = CKindWorld::Brain(child);
    const SBrainOrder fled = brain.GetInfo().order;
    ASSERT_EQ((SAdopted{fled.behaviour, fled.priority}), (SAdopted{BEHAVIOUR_FLEE, 5}));
    ASSERT_FALSE(fled.commands.empty());

    const auto plan = [](CBrainInfo&, SBrainOrder& order) { order.commands.push_back(CPlayerCommand::ConstructReload()); };
    EXPECT_FALSE(brain.TryBehaviour(BEHAVIOUR_MELEE, 5, plan));
    EXPECT_FALSE(brain.TryMelee(1000.0f));
    EXPECT_FALSE(brain.TryFlee(5));
    brain.React(ALERT_KNOWS_ENEMY_OUT_RANGE);
    CKindWorld::ReactAt(child, ALERT_ENEMY_CONTACT);
    CKindWorld::ReactAt(child, ALERT_NEAR_COMBAT);
    const SBrainOrder& order = brain.GetInfo().order;
    EXPECT_EQ(order.behaviour, BEHAVIOUR_FLEE);
    EXPECT_EQ(order.priority, 5);
    ASSERT_EQ(Kinds(order), Kinds(fled));
    EXPECT_FLOAT_EQ(order.commands[1].points[0].x, fled.commands[1].points[0].x);
}

TEST(ChildTest, BegsFromAMercenaryWithinReachElseKeepsNearIt)
{
    struct SCase {
        const char* name;
        int32_t npcType;
        float distance;  // of the mercenary
        SAdopted adopted;
    };
    const SCase cases[] = {
        {"no beggar, 100 away", 0, 100.0f, {BEHAVIOUR_RUN_TO_FROM, 3}},
        // Begging reaches 30: a beggar cannot beg from 100 away.
        {"a beggar, 100 away", 1, 100.0f, {BEHAVIOUR_RUN_TO_FROM, 3}},
        {"a beggar, 20 away", 1, 20.0f, {BEHAVIOUR_BEG, 3}},
        {"no beggar, 20 away", 0, 20.0f, {BEHAVIOUR_RUN_TO_FROM, 3}},
    };
    for (const SCase& c : cases) {
        CKindWorld world;
        const CMatVector3 at = CTacticalLevel::Floor(-60, -60);
        CPlayer& merc = world.ai.AddCharacter("merc", FACTION_MERCENARIES, CTacticalLevel::Floor(-60 + c.distance, -60));
        CPlayerControlAI& child = world.Add(7, at, FACTION_NEUTRAL, -1);
        SCharacterTemplate& description = *world.ai.level.characters.templates.back();
        description.npcType = c.npcType;
        world.ai.level.combat->Update(0.01f);
        CKindWorld::Know(child, Sure(merc.GetId(), merc.GetPosition(), FACTION_MERCENARIES, 1.0f));
        // The child's manager sees a mercenary to beg from.
        CBrain& brain = CKindWorld::Brain(child);
        brain.GetAlertManager().Update(brain.GetInfo(), 0.2f);
        ASSERT_EQ(brain.GetAlertManager().GetState(), ALERT_SEEN_MERC) << c.name;
        brain.React(ALERT_SEEN_MERC);
        const SBrainOrder& order = brain.GetInfo().order;
        EXPECT_EQ((SAdopted{order.behaviour, order.priority}), c.adopted) << c.name;
        EXPECT_FALSE(order.commands.empty()) << c.name;
        // An order at priority 3 holds against both.
        CKindWorld::Idle(child);
        SBrainOrder running = brain.GetInfo().MakeOrder(BEHAVIOUR_LOOK_AT_NOISE);
        running.commands.push_back(CPlayerCommand::ConstructWait(10.0f));
        running.priority = 3;
        brain.GetInfo().order = running;
        brain.React(ALERT_SEEN_MERC);
        EXPECT_EQ(brain.GetInfo().order.behaviour, BEHAVIOUR_LOOK_AT_NOISE) << c.name;
    }
}

namespace {

// Puts the character there at once.
void Teleport(CKindWorld& world, CPlayerControlAI& control, const CMatVector3& at)
{
    control.GetPlayer().GetEntity()->SetPosition(at);
    world.ai.level.combat->Update(0.01f);
}

}  // namespace

TEST(WandererTest, WalksItsPointsOnceInOrderThenLeavesTheLevel)
{
    CKindWorld world;
    const std::vector<CMatVector3> points = {CTacticalLevel::Floor(60, 0), CTacticalLevel::Floor(60, 60),
                                             CTacticalLevel::Floor(0, 60)};
    CPlayerControlAI& wanderer =
        world.Add(4, CTacticalLevel::Floor(0, 0), FACTION_NEUTRAL, -1, SBrainBehaviourTarget(), points);
    const int32_t id = wanderer.GetCharacterId();
    CBrain& brain = CKindWorld::Brain(wanderer);
    const auto walkingTo = [&brain]() {
        const SBrainOrder& order = brain.GetInfo().order;
        EXPECT_EQ(order.behaviour, BEHAVIOUR_WANDER_OVER_MAP);
        EXPECT_EQ(order.priority, 1);
        for (const CPlayerCommand& command : order.commands) {
            if (command.kind == Kind::Goto)
                return command.points[0];
        }
        ADD_FAILURE() << "no walk";
        return CMatVector3();
    };
    CKindWorld::ReactAt(wanderer, ALERT_UNALERTED);
    EXPECT_FLOAT_EQ(walkingTo().Distance(points[0]), 0.0f);
    // Short of its point it keeps walking there.
    Teleport(world, wanderer, CTacticalLevel::Floor(60 - 30.5f, 0));
    brain.React(ALERT_UNALERTED);
    EXPECT_FLOAT_EQ(walkingTo().Distance(points[0]), 0.0f);
    // Within 30 of each point the walk goes on to the next.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const CMatVector3& reached = points[i];
        Teleport(world, wanderer, CTacticalLevel::Floor(reached.x - 29.0f, reached.z + 1.0f));
        brain.React(ALERT_UNALERTED);
        EXPECT_FLOAT_EQ(walkingTo().Distance(points[i + 1]), 0.0f) << i;
        EXPECT_FALSE(wanderer.IsWithdrawn());
    }
    // At the last point, while it cannot be stopped, it stays, even with
    // nothing left to do.
    Teleport(world, wanderer, points[2]);
    wanderer.GetPlayer().SetAction(new CStubbornAction(*world.ai.level.combat, wanderer.GetPlayer()));
    brain.React(ALERT_UNALERTED);
    EXPECT_EQ(brain.GetInfo().patrolIndex, 3);
    CKindWorld::Idle(wanderer);
    brain.React(ALERT_UNALERTED);
    EXPECT_FALSE(wanderer.IsWithdrawn());
    wanderer.GetPlayer().SetAction(nullptr);
    brain.React(ALERT_UNALERTED);
    EXPECT_TRUE(wanderer.IsWithdrawn());
    // It never walks its points again, and the next control-set update
    // takes it out of the level.
    EXPECT_TRUE(brain.GetInfo().order.commands.empty());
    ASSERT_NE(world.ai.level.combat->FindPlayer(id), nullptr);
    world.ai.set.Update(false, 0.05f, *world.ai.level.combat);
    EXPECT_EQ(world.ai.set.FindAnyControl(id), nullptr);
    EXPECT_EQ(world.ai.level.combat->FindPlayer(id), nullptr);
}

TEST(WandererTest, WithoutPointsItLeavesAtOnce)
{
    CKindWorld world;
    CPlayerControlAI& wanderer = world.Add(4, CTacticalLevel::Floor(0, 0), FACTION_NEUTRAL, -1);
    const int32_t id = wanderer.GetCharacterId();
    // Its first thought, through the brain's update.
    CBrain& brain = CKindWorld::Brain(wanderer);
    brain.Update(0.2f);
    EXPECT_TRUE(wanderer.IsWithdrawn());
    world.ai.set.Update(false, 0.05f, *world.ai.level.combat);
    EXPECT_EQ(world.ai.set.FindAnyControl(id), nullptr);
    EXPECT_EQ(world.ai.level.combat->FindPlayer(id), nullptr);
}

TEST(BuildingDefenderTest, OutOfRangeItRisesAndLiesDownAgainOrTakesCover)
{
    struct SCase {
        const char* name;
        int32_t stance;
        bool lowDraw;  // the first draw below 0.05
        bool sequence;
    };
    const SCase cases[] = {
        {"lying, the draw below", CPlayer::STANCE_PRONE, true, true},
        {"lying, the draw above", CPlayer::STANCE_PRONE, false, false},
        {"standing, the draw below", CPlayer::STANCE_STANDING, true, false},
    };
    for (const SCase& c : cases) {
        CKindWorld world;
        // Lying down hides at both points; the near one hides least, so only
        // the weight of closeness (mode 0) picks it.
        SToolGridPoint nearPoint;
        nearPoint.position = CTacticalLevel::Floor(-55, -60);
        nearPoint.ranges[0] = {{-0.1f, 0.1f}};
        SToolGridPoint farPoint;
        farPoint.position = CTacticalLevel::Floor(-60, -40);
        farPoint.ranges[0] = {{-kFront, kFront}};
        ASSERT_TRUE(world.LoadGrid({nearPoint, farPoint}));
        CPlayerControlAI& defender = world.Add(1, CTacticalLevel::Floor(-60, -60));
        defender.GetPlayer().SetStance(c.stance);
        CKindWorld::Know(defender, Sure(900, CTacticalLevel::Floor(40, -60), FACTION_MERCENARIES, 5.0f));
        world.Seed(SeedWithDraws({c.lowDraw ? Below(0.05) : AtLeast(0.05)}));
        CKindWorld::ReactAt(defender, ALERT_KNOWS_ENEMY_OUT_RANGE);
        const SBrainOrder& order = CKindWorld::Brain(defender).GetInfo().order;
        EXPECT_EQ(order.behaviour, BEHAVIOUR_TAKE_COVER) << c.name;
        EXPECT_EQ(order.priority, 3) << c.name;
        if (c.sequence) {
            ASSERT_EQ(Kinds(order), (std::vector<int32_t>{Kind::TakeStance, Kind::Wait, Kind::TakeStance})) << c.name;
            EXPECT_EQ(order.commands[0].target, 1) << c.name;
            EXPECT_FLOAT_EQ(order.commands[1].value, 1.5f) << c.name;
            EXPECT_EQ(order.commands[2].target, 0) << c.name;
            continue;
        }
        // Into the near point, lying down.
        const std::vector<int32_t> kinds = Kinds(order);
        const auto walk = std::find(kinds.begin(), kinds.end(), int32_t(Kind::Goto));
        ASSERT_NE(walk, kinds.end()) << c.name;
        const CPlayerCommand& goTo = order.commands[size_t(walk - kinds.begin())];
        EXPECT_NEAR(goTo.points[0].x, -55.0f, 0.01f) << c.name;
        EXPECT_NEAR(goTo.points[0].z, -60.0f, 0.01f) << c.name;
        ASSERT_NE(walk + 1, kinds.end()) << c.name;
        EXPECT_EQ(order.commands[size_t(walk - kinds.begin()) + 1].target, CPlayer::STANCE_PRONE) << c.name;
    }
}

TEST(DefaultDefenderTest, AfterContactCoverAgainstWhereHelpWasCalledFrom)
{
    // The character at (-60, -60); help was called to 80 north of it. The
    // one cover point lies 110 north, 30 beyond the help target, and hides
    // from the south only.
    const CMatVector3 own = CTacticalLevel::Floor(-60, -60);
    const CMatVector3 help = CTacticalLevel::Floor(-60, 20);
    CKindWorld world;
    const SToolGridPoint point = CoverPoint(CTacticalLevel::Floor(-60, 50), -MatPi + 0.01f, -0.01f);
    ASSERT_TRUE(world.LoadGrid({point}));
    CPlayerControlAI& defender = world.Add(2, own);
    CBrain& brain = CKindWorld::Brain(defender);
    brain.GetInfo().helpRequest.targetPosition = help;
    CKindWorld::ReactAt(defender, ALERT_HAS_HAD_ENEMY_CONTACT);
    const SBrainOrder& order = brain.GetInfo().order;
    EXPECT_EQ((SAdopted{order.behaviour, order.priority}), (SAdopted{BEHAVIOUR_TAKE_COVER_PRE_COMBAT, 1}));
    const std::vector<int32_t> kinds = Kinds(order);
    const auto walk = std::find(kinds.begin(), kinds.end(), int32_t(Kind::Goto));
    ASSERT_NE(walk, kinds.end());
    EXPECT_NEAR(order.commands[size_t(walk - kinds.begin())].points[0].z, 50.0f, 0.01f);
    // The look out goes from the help target toward the character: south.
    const auto look = std::find(kinds.begin(), kinds.end(), int32_t(Kind::RotateTo));
    ASSERT_NE(look, kinds.end());
    const CMatVector3 toward = order.commands[size_t(look - kinds.begin())].points[0];
    EXPECT_NEAR(toward.x, own.x, 0.01f);
    EXPECT_NEAR(toward.z, own.z - 100.0f, 0.01f);
}

TEST(DefaultDefenderTest, AfterContactWithoutAHelpTargetNowAndThenCoverAgainstADrawnDirection)
{
    const CMatVector3 own = CTacticalLevel::Floor(-60, -60);
    for (const bool lowDraw : {true, false}) {
        CKindWorld world;
        // Cover from everything roughly east of a point 5 east.
        const SToolGridPoint point = CoverPoint(CTacticalLevel::Floor(-55, -60), -kFront, kFront);
        ASSERT_TRUE(world.LoadGrid({point}));
        CPlayerControlAI& defender = world.Add(2, own);
        // The direction drawn second: within 0.5 of east.
        const uint32_t seed = SeedWithDraws({lowDraw ? Below(0.05) : AtLeast(0.05), [](double draw) {
                                                 return std::fabs(-MatPi + draw * 2.0 * MatPi) < 0.5;
                                             }});
        world.Seed(seed);
        CBaseRandom probe(seed);
        probe.NextFloat();
        const float angle = probe.NextFloatRange(-MatPi, MatPi);
        CKindWorld::ReactAt(defender, ALERT_HAS_HAD_ENEMY_CONTACT);
        const SBrainOrder& order = CKindWorld::Brain(defender).GetInfo().order;
        if (!lowDraw) {
            // Nobody known to look at either.
            EXPECT_EQ(order.behaviour, BEHAVIOUR_IDLE);
            continue;
        }
        EXPECT_EQ((SAdopted{order.behaviour, order.priority}), (SAdopted{BEHAVIOUR_TAKE_COVER_PRE_COMBAT, 1}));
        const std::vector<int32_t> kinds = Kinds(order);
        const auto look = std::find(kinds.begin(), kinds.end(), int32_t(Kind::RotateTo));
        ASSERT_NE(look, kinds.end());
        const CMatVector3 toward = order.commands[size_t(look - kinds.begin())].points[0];
        EXPECT_NEAR(toward.x, own.x + 100.0f * std::cos(angle), 0.01f);
        EXPECT_NEAR(toward.z, own.z + 100.0f * std::sin(angle), 0.01f);
    }
}

TEST(MilitiaTest, AThoughtAtTheSightOfASoldierSendsItRunning)
{
    CKindWorld world;
    CPlayerControlAI& militia = world.Add(5, CTacticalLevel::Floor(-60, -60), FACTION_MILITIA, -1);
    CKnowledgePlayer soldier = Sure(900, CTacticalLevel::Floor(-40, -60), FACTION_ARMY, 5.0f);
    soldier.observerId = militia.GetCharacterId();
    CKindWorld::Know(militia, soldier);
    world.Seed(SeedWithDraws(std::vector<Draw>(10, AtLeast(0.5))));
    CBrain& brain = CKindWorld::Brain(militia);
    brain.Update(0.2f);
    // Seen by itself within reach: enemy contact, and a civilian flees.
    EXPECT_EQ(brain.GetAlertManager().GetState(), ALERT_ENEMY_CONTACT);
    const SBrainOrder& order = brain.GetInfo().order;
    EXPECT_EQ((SAdopted{order.behaviour, order.priority}), (SAdopted{BEHAVIOUR_FLEE, 2}));
    // Its first command went to the control.
    EXPECT_EQ(ControlTest::QueuedKinds(militia), std::vector<int32_t>({Kind::TakeStance}));
    EXPECT_EQ(order.commands.size(), 3u);
}
