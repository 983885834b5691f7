// Taking a wanted pose: the stance to move in, the walk and the final stance.
#include "AITestSupport.h"

#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/BehaviourPlans.h"
#include "logic/ai/control/CombatPlans.h"
#include "logic/world/ItemDefinition.h"
#include "navigation/NavMesh.h"

#include "logic/world/WorldCharacterInventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace AITest;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;

// A command as kind and its stance or movement mode.
struct SStep {
    int32_t kind;
    int32_t value;
    bool operator==(const SStep&) const = default;
};

// Has to sit in the same namespace as SStep: the test framework finds it by argument type and can
// then print the steps of a failed comparison readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const SStep& step)
{
    return out << "{" << step.kind << ", " << step.value << "}";
}

// A mercenary at (-30, -90) facing -X, seen age seconds ago.
void KnowThreat(CPlayerControlAI& control, float age)
{
    // This is a knowledge record alone, with no character added to the level for it. It goes
    // straight into the list, so a plan made right afterwards reads exactly the age given here.
    CKnowledgePlayer threat;
    threat.pose = SPlayerState(900, CTacticalLevel::Floor(-30, -90), CMatVector3(-1.0f, 0.0f, 0.0f), 2);
    threat.faction = FACTION_MERCENARIES;
    threat.threatScore = 5.0f;
    threat.age = age;
    control.GetKnowledge().GetPlayers().push_back(threat);
}

}  // namespace

// Each row puts the player in a stance, lets BuildPoseCommands turn a wanted pose into commands,
// and reduces those to kind and target pairs so that one comparison covers number, order and
// content.
TEST(PoseCommandsTest, MovingStanceWalkModeAndFinalStance)
{
    CAILevel ai;
    CPlayerControlAI& control = ai.AddAI("p", FACTION_ARMY, CTacticalLevel::Floor(0, 0), 4);
    CPlayer& player = control.GetPlayer();
    const CMatVector3 there = CTacticalLevel::Floor(30, 0);
    struct SCase {
        int32_t current;
        int32_t wanted;
        // Handed over as part of the wanted pose and independent of the real way, which is 30 long
        // in the rows going there. The moving stance follows this figure, not the measured
        // distance.
        float range;
        CMatVector3 at;
        // Empty when the pose already holds, so that no command at all may come out.
        std::vector<SStep> steps;
    };
    // From lying to lying the moving stance changes with the range alone: 4 at 5, 1 at 10 and 2 at
    // 50. The closing TakeStance is left out where the walk already ends in the wanted stance, as
    // from 3 to 1 over 10, where stance 1 is taken first and kept.
    const SCase cases[] = {
        {0, 0, 5.0f, there, {{Kind::TakeStance, 4}, {Kind::Goto, 0}, {Kind::TakeStance, 0}}},
        {2, 3, 10.0f, there, {{Kind::Goto, 1}, {Kind::TakeStance, 3}}},
        {2, 3, 25.0f, there, {{Kind::Goto, 0}, {Kind::TakeStance, 3}}},
        // Lying to lying over a longer way: the crouch is taken even so.
        {0, 0, 10.0f, there, {{Kind::TakeStance, 1}, {Kind::Goto, 0}, {Kind::TakeStance, 0}}},
        {0, 0, 50.0f, there, {{Kind::TakeStance, 2}, {Kind::Goto, 0}, {Kind::TakeStance, 0}}},
        {1, 1, 30.0f, there, {{Kind::Goto, 0}}},
        {1, 0, 45.0f, there, {{Kind::TakeStance, 2}, {Kind::Goto, 0}, {Kind::TakeStance, 0}}},
        {1, 2, 10.0f, there, {{Kind::Goto, 0}, {Kind::TakeStance, 2}}},
        {3, 1, 10.0f, there, {{Kind::TakeStance, 1}, {Kind::Goto, 0}}},
        {2, 2, 10.0f, there, {{Kind::Goto, 1}}},
        // Already there, in the stance; there but in another stance.
        {1, 1, 10.0f, CTacticalLevel::Floor(1.4f, 0), {}},
        {2, 1, 10.0f, CTacticalLevel::Floor(1.4f, 0), {{Kind::Goto, 1}, {Kind::TakeStance, 1}}},
    };
    for (const SCase& c : cases) {
        // One player serves all rows. The stance must be set anew each time, while the position
        // stays at the origin because the commands are only built here and not carried out.
        player.SetStance(c.current);
        std::deque<CPlayerCommand> out;
        BuildPoseCommands(control.GetBrain()->GetInfo(), SWantedPose{c.at, c.wanted, c.range}, out);
        std::vector<SStep> steps;
        for (const CPlayerCommand& command : out) {
            // The target field holds the stance for TakeStance and the movement mode for Goto, so
            // one pair type can describe both.
            steps.push_back(SStep{command.kind, command.target});
            if (command.kind == Kind::Goto) {
                EXPECT_FLOAT_EQ(command.points[0].x, c.at.x);
                EXPECT_FLOAT_EQ(command.points[0].z, c.at.z);
                // The rows placed 1.4 away lie just inside this 1.5. At that distance the matching
                // stance yields nothing, yet a differing stance still brings a Goto before the
                // change.
                EXPECT_FLOAT_EQ(command.value, 1.5f);
            }
        }
        EXPECT_EQ(steps, c.steps) << c.current << " to " << c.wanted << " over " << c.range;
    }
}

// Every row builds its own level around a healer, fixes who is hurt, dying or seen, and asks
// PlanHeal for one order. The patient's name is then compared, or the absence of commands when
// nobody should be treated.
TEST(HealPlanTest, TheDyingFirstThenTheHurtNeverSelfUnderFire)
{
    constexpr int16_t kMedikit = 993;
    // A row of the physics test world clear of its wall, pane and terrain.
    constexpr float kClearZ = 60.0f;
    struct SCase {
        const char* name;
        bool kit;
        bool allyDying;
        // Measured against the ratio of 0.8 given to PlanHeal: 0.5 makes the ally a patient, 0.85
        // does not.
        float allyHealth;  // share of the maximum
        // At 0.5 the healer treats itself only while no enemy sees it. At 0.05 it does so even
        // with an enemy in sight.
        float ownHealth;
        bool enemyInSight;
        const char* patient;  // nullptr: no order
    };
    // The row without a kit has a dying ally in reach, so the missing kit is the only thing that
    // can stop the order. In the rows about the healer itself the near ally is at full health and
    // cannot compete.
    const SCase cases[] = {
        {"no kit", false, true, 1.0f, 1.0f, false, nullptr},
        {"a dying and a hurt ally", true, true, 0.5f, 1.0f, false, "dying"},
        {"a hurt ally", true, false, 0.5f, 1.0f, false, "hurt"},
        {"an ally above the ratio", true, false, 0.85f, 1.0f, false, nullptr},
        {"itself badly hurt", true, false, 1.0f, 0.05f, true, "healer"},
        {"itself hurt", true, false, 1.0f, 0.5f, false, "healer"},
        {"itself hurt while an enemy sees it", true, false, 1.0f, 0.5f, true, nullptr},
    };
    for (const SCase& c : cases) {
        // Several seeds per row show that the choice of patient does not hang on the random draws.
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            CAILevel ai;
            ai.level.characters.table.Register(kMedikit, CreateToolDefinition(kMedikit, 0, SItemToolData::Defaults(0)));
            ai.level.characters.random.Seed(seed);
            CPlayerControlAI& control = ai.AddAIWithBody("healer", FACTION_ARMY, CTacticalLevel::Floor(0, kClearZ), 4);
            CPlayer& healer = control.GetPlayer();
            CWorldCharacter& self = healer.GetCharacter();
            // SetPoints takes points and not a share, so the share is multiplied by the
            // character's current maximum.
            self.SetPoints(CWorldCharacter::POINTS_HEALTH, c.ownHealth * float(self.GetCurrentMaximum(CWorldCharacter::POINTS_HEALTH)));
            if (c.kit)
                self.GetInventory().AddStackToBackpack(kMedikit, 1, 100, 3);
            // Present in every row, 20 from the healer and so well inside the radius of 60. With a
            // share of 1.0 it is the healthy ally who must not be picked.
            CPlayer& hurt = ai.AddCharacter("hurt", FACTION_ARMY, CTacticalLevel::Floor(0, kClearZ + 20));
            hurt.GetCharacter().SetPoints(CWorldCharacter::POINTS_HEALTH, c.allyHealth *
                                          float(hurt.GetCharacter().GetCurrentMaximum(CWorldCharacter::POINTS_HEALTH)));
            if (c.allyDying) {
                // Also 20 from the healer, just like the hurt ally. Distance therefore cannot
                // settle the choice between them, and the dying flag has to.
                CPlayer& dying = ai.AddCharacter("dying", FACTION_ARMY, CTacticalLevel::Floor(-20, kClearZ));
                // The flag is added to those already set, so the character's other flags survive.
                dying.GetCharacter().SetFlags(dying.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DYING);
            }
            // Out of the radius.
            CPlayer& far = ai.AddCharacter("far", FACTION_ARMY, CTacticalLevel::Floor(0, -20));
            far.GetCharacter().SetFlags(far.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DYING);
            ai.level.combat->Update(0.01f);
            if (c.enemyInSight) {
                // Stored after the combat update and right before the plan, so the sighting is
                // still 0.5 seconds old when the plan reads it. The enemy stands 30 away and faces
                // the healer.
                CKnowledgePlayer enemy;
                enemy.pose = SPlayerState(900, CTacticalLevel::Floor(30, kClearZ), CMatVector3(-1.0f, 0.0f, 0.0f),
                                          CPlayer::STANCE_STANDING);
                enemy.faction = FACTION_MERCENARIES;
                enemy.age = 0.5f;
                control.GetKnowledge().GetPlayers().push_back(enemy);
            }
            const SBrainOrder order = PlanHeal(control.GetBrain()->GetInfo(), 60.0f, 0.8f);
            // The behaviour is set even when nothing is to be done. A refusal shows only in the
            // empty command list, which is what callers have to look at.
            EXPECT_EQ(order.behaviour, BEHAVIOUR_HEAL);
            if (c.patient == nullptr) {
                EXPECT_TRUE(order.commands.empty()) << c.name;
                continue;
            }
            // A fatal check, since the lines below index the first command and must not run on an
            // empty list.
            ASSERT_EQ(order.commands.size(), 1u) << c.name;
            EXPECT_EQ(order.commands[0].kind, Kind::Heal);
            // The command names its patient by id, so the id is resolved through the combat world
            // before the name can be compared.
            const CPlayer* patient = ai.level.combat->FindPlayer(order.commands[0].target);
            ASSERT_NE(patient, nullptr) << c.name;
            EXPECT_EQ(patient->GetCharacter().GetName(), c.patient) << c.name << " seed " << seed;
        }
    }
}

TEST(FleePlanTest, TheLastTenPlacesAndNothingWithoutOne)
{
    // From a corner of the open floor the mesh finds 17 places; the most
    // remote ones for their path cost lie near (60, 72), among the last ten.
    const auto seedWithDraws = [](bool high) {
        // Searches for the first seed whose opening ten draws all lie above 0.5, or all at or
        // below it. About one seed in 1024 fits, so the loop without an upper bound ends quickly.
        for (uint32_t seed = 1;; ++seed) {
            // A generator of its own, started from the same seed, foretells the draws the plan
            // will see without using up any of the level's.
            CBaseRandom probe(seed);
            bool all = true;
            for (int32_t i = 0; i < 10 && all; ++i)
                all = (probe.NextFloat() > 0.5) == high;
            if (all)
                return seed;
        }
    };
    // The same corner is fled from twice, once with draws that accept each better place and once
    // with draws that turn every place down.
    for (const bool accept : {true, false}) {
        CAILevel ai;
        CPlayerControlAI& control = ai.AddAI("f", FACTION_ARMY, CTacticalLevel::Floor(-90, -90), 4);
        // Seeded after the character is added and directly before the plan, so that nothing drawn
        // during setup can shift the ten draws the seed was chosen for.
        ai.level.characters.random.Seed(seedWithDraws(accept));
        const SBrainOrder order = PlanFlee(control.GetBrain()->GetInfo());
        EXPECT_EQ(order.behaviour, BEHAVIOUR_FLEE);
        if (!accept) {
            // No place taken: no run to the world's origin.
            EXPECT_TRUE(order.commands.empty());
            continue;
        }
        ASSERT_EQ(order.commands.size(), 4u);
        EXPECT_EQ(order.commands[0].kind, Kind::TakeStance);
        EXPECT_EQ(order.commands[0].target, 2);
        EXPECT_EQ(order.commands[1].kind, Kind::Goto);
        EXPECT_EQ(order.commands[1].target, 0);
        // The start is about 221 from (60, 72), so a goal within 57 of that point is still more
        // than 160 away from where the flight began.
        EXPECT_LT(order.commands[1].points[0].Distance(CTacticalLevel::Floor(60, 72)), 40.0f + 17.0f);
        EXPECT_EQ(order.commands[2].target, 1);
        // The last command carries a drawn value from 5 up to but not including 10, hence the two
        // different comparisons.
        EXPECT_GE(order.commands[3].value, 5.0f);
        EXPECT_LT(order.commands[3].value, 10.0f);
    }
}

TEST(TacticalMoveTest, WalksPartOfThePathNeverPastTheStop)
{
    CAILevel ai;
    CPlayerControlAI& control = ai.AddAI("m", FACTION_ARMY, CTacticalLevel::Floor(-90, 10), 4);
    CBrainInfo& info = control.GetBrain()->GetInfo();
    // With these figures no spot near the end is searched for, so the walk ends on the path itself
    // and its length can be checked exactly.
    const SSpotSearch exact{0, 0.0f, 10};
    // Within the stop distance: nothing.
    EXPECT_TRUE(PlanTacticalMove(info, MakeTacticalMoveTo(CTacticalLevel::Floor(-50, 10), 50.0f, exact,
                                                          TACTICAL_MOVE_PLAIN, 2))
                    .commands.empty());
    // A path of 180 with a stop of 50: 75 to 130 along it.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // The same character plans again for every seed. It never moves, because the orders are
        // not carried out, so each path starts at x -90.
        ai.level.characters.random.Seed(seed);
        const SBrainOrder order = PlanTacticalMove(
            info, MakeTacticalMoveTo(CTacticalLevel::Floor(90, 10), 50.0f, exact, TACTICAL_MOVE_PLAIN, 1));
        EXPECT_EQ(order.behaviour, BEHAVIOUR_TACTICAL_MOVE);
        ASSERT_EQ(order.commands.size(), 2u);
        EXPECT_EQ(order.commands[0].kind, Kind::TakeStance);
        EXPECT_EQ(order.commands[0].target, 1);
        EXPECT_EQ(order.commands[1].kind, Kind::Goto);
        EXPECT_EQ(order.commands[1].target, 0);
        const CMatVector3& to = order.commands[1].points[0];
        // The path runs straight along x, so z has to stay at 10. That is also what lets x alone
        // measure the distance walked below.
        EXPECT_NEAR(to.z, 10.0f, 0.1f);
        EXPECT_GE(to.x + 90.0f, 75.0f - 0.1f) << seed;
        // The stop takes 50 from the 180. The walk is 75 plus up to 75 more, so draws above about
        // 0.73 would pass 130 and are cut back to it.
        EXPECT_LE(to.x + 90.0f, 130.0f + 0.1f) << seed;
    }
}

// A request is handed to the brain, which then reacts once. Close enough to the target it counts
// as arrived and changes its alert state; otherwise it gets a tactical move in a stance that
// depends on the kind.
TEST(FollowHelpRequestTest, ArrivalByKindElseAMoveThere)
{
    struct SCase {
        int32_t kind;
        float distance;
        bool arrived;
        int32_t stance;
    };
    // Kind 2 arrives within 20, kind 0 within 70, and each limit is tried 0.1 to either side. The
    // stance in the arrived rows is a filler, as no command is given there.
    const SCase cases[] = {
        {2, 19.9f, true, 0}, {2, 20.1f, false, 3}, {0, 69.9f, true, 0},
        {0, 70.1f, false, 2}, {1, 70.1f, false, 2},
    };
    for (const SCase& c : cases) {
        CAILevel ai;
        CPlayerControlAI& control = ai.AddAI("h", FACTION_ARMY, CTacticalLevel::Floor(-80, 10), 4);
        CBrain& brain = *control.GetBrain();
        SBrainHelpRequest request;
        request.callerId = 77;
        request.kind = c.kind;
        // Offset along x only, so the distance to the target is the row's figure.
        request.targetPosition = CTacticalLevel::Floor(-80 + c.distance, 10);
        ASSERT_TRUE(brain.ReceiveHelpRequest(request));
        // React is given the state that receiving the request left behind, so the two calls have
        // to come in this order.
        brain.React(brain.GetAlertManager().GetState());
        const SBrainOrder& order = brain.GetInfo().order;
        if (c.arrived) {
            // Arrival ends the following and leaves the state for earlier enemy contact, with no
            // walk ordered.
            EXPECT_EQ(brain.GetAlertManager().GetState(), ALERT_HAS_HAD_ENEMY_CONTACT) << c.kind << " " << c.distance;
            EXPECT_TRUE(order.commands.empty());
            continue;
        }
        EXPECT_EQ(brain.GetAlertManager().GetState(), ALERT_FOLLOWING_SHARED_COMMAND);
        EXPECT_EQ(order.behaviour, BEHAVIOUR_TACTICAL_MOVE) << c.kind << " " << c.distance;
        EXPECT_EQ(order.priority, 2);
        ASSERT_EQ(order.commands.size(), 2u);
        EXPECT_EQ(order.commands[0].target, c.stance);
        EXPECT_EQ(order.commands[1].kind, Kind::Goto);
    }
}

TEST(ReactTest, AThreateningGrenadeIsEvadedAtFourAndItsGoingEndsTheEvasion)
{
    constexpr float kClearZ = 60.0f;
    CAILevel ai;
    CPlayerControlAI& control = ai.AddAIWithBody("e", FACTION_ARMY, CTacticalLevel::Floor(-90, kClearZ), 4);
    CBrain& brain = *control.GetBrain();
    // A running order of priority 3.
    SBrainOrder running = brain.GetInfo().MakeOrder(5);
    running.commands.push_back(CPlayerCommand::ConstructWait(10.0f));
    running.priority = 3;
    // Its priority of 3 lies below the evasion's 4. The evasion thus has to displace an order that
    // is still running and not merely fill an empty place.
    brain.GetInfo().order = running;

    // Lies 20 from the character and half a unit above the floor. The check after storing it makes
    // sure it counts as threatening, without which the reaction below would prove nothing.
    CKnowledgeItem grenade;
    grenade.itemId = 3;
    grenade.type = COMBAT_ITEM_GRENADE;
    grenade.position = CTacticalLevel::Floor(-70, kClearZ);
    grenade.position.y += 0.5f;
    grenade.age = 1.0f;
    control.GetKnowledge().StoreItem(grenade);
    ASSERT_NE(control.GetKnowledge().FindThreateningGrenade(), nullptr);
    // The evasion's draw below 0.3, then every place the flight looks at
    // taken when better.
    for (uint32_t seed = 1;; ++seed) {
        CBaseRandom probe(seed);
        bool fits = probe.NextFloat() < 0.3;
        // Stops drawing at the first misfit; the probe is thrown away then, so its position no
        // longer matters.
        for (int32_t i = 0; i < 10 && fits; ++i)
            fits = probe.NextFloat() > 0.5;
        if (fits) {
            ai.level.characters.random.Seed(seed);
            break;
        }
    }
    brain.React(ALERT_UNALERTED);
    EXPECT_EQ(brain.GetInfo().order.behaviour, BEHAVIOUR_EVADE_GRENADE);
    EXPECT_EQ(brain.GetInfo().order.priority, 4);
    // The same number of commands as a successful flight gives, which shows that the evasion found
    // a place to run to.
    EXPECT_EQ(brain.GetInfo().order.commands.size(), 4u);

    control.GetKnowledge().Reset();
    ASSERT_EQ(control.GetKnowledge().FindThreateningGrenade(), nullptr);
    // With the grenade gone from the knowledge the evasion ends at once. The order of priority 3
    // that it displaced does not come back: the brain is idle at priority 0.
    brain.React(ALERT_UNALERTED);
    EXPECT_EQ(brain.GetInfo().order.behaviour, BEHAVIOUR_IDLE);
    EXPECT_EQ(brain.GetInfo().order.priority, 0);
}

// Each row sets the caller's cooldown and the ally's distance by hand and asks for one plan.
// Besides the commands it checks the cooldowns of both sides, which the planning itself changes.
TEST(CallHelpPlanTest, NeedsAnAllyWithin200AndAnExpiredCooldown)
{
    struct SCase {
        const char* name;
        float allyDistance;  // 0: none
        float cooldown;
        bool called;
        // An attempt with an expired cooldown restarts it at 3.5 even when no ally is near enough.
        // A cooldown still running is left as it is, here at 0.1.
        float ownCooldownAfter;
    };
    const SCase cases[] = {
        {"alone", 0.0f, -0.1f, false, 3.5f},
        {"an ally at 199", 199.0f, -0.1f, true, 3.5f},
        {"an ally at 201", 201.0f, -0.1f, false, 3.5f},
        {"own cooldown 0.1", 199.0f, 0.1f, false, 0.1f},
    };
    for (const SCase& c : cases) {
        CAILevel ai;
        CPlayerControlAI& caller = ai.AddAI("caller", FACTION_ARMY, CTacticalLevel::Floor(-90, -90), 4);
        CPlayerControlAI* ally = nullptr;
        if (c.allyDistance > 0.0f) {
            // The ally stands on the diagonal, so each axis gets the distance divided by the root
            // of 2: 199 becomes about 140.7 along x and along z.
            const float side = c.allyDistance / std::sqrt(2.0f);
            ally = &ai.AddAI("ally", FACTION_ARMY, CTacticalLevel::Floor(-90 + side, -90 + side), 4);
        }
        ai.level.combat->Update(0.01f);
        // A sighting 20 seconds old is good enough for this plan, unlike the one with alarm
        // further down. It is added after the update so that its age is not altered before
        // planning.
        KnowThreat(caller, 20.0f);
        CBrainInfo& info = caller.GetBrain()->GetInfo();
        // Below zero means expired, so -0.1 permits a call and 0.1 does not.
        info.helpCooldown = c.cooldown;
        const SBrainOrder order = PlanCallHelpAtThreat(info);
        EXPECT_EQ(order.behaviour, BEHAVIOUR_CALL_HELP);
        EXPECT_FLOAT_EQ(info.helpCooldown, c.ownCooldownAfter) << c.name;
        if (ally != nullptr) {
            // A successful call puts the cooldown of 3.5 on the ally it reaches as well. An ally
            // at 201, or one beside a caller still cooling down, keeps its 0.
            EXPECT_FLOAT_EQ(ally->GetBrain()->GetInfo().helpCooldown,
                            c.cooldown < 0.0f && c.allyDistance < 200.0f ? 3.5f : 0.0f)
                << c.name;
        }
        if (!c.called) {
            EXPECT_TRUE(order.commands.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(order.commands.size(), 3u) << c.name;
        EXPECT_EQ(order.commands[0].kind, Kind::RotateTo);
        // The caller turns to where the threat is known to be, at x -30, and the call itself
        // carries the same place.
        EXPECT_NEAR(order.commands[0].points[0].x, -30.0f, 0.5f);
        EXPECT_EQ(order.commands[1].kind, Kind::TakeStance);
        EXPECT_EQ(order.commands[1].target, 2);
        EXPECT_EQ(order.commands[2].kind, Kind::CallHelp);
        EXPECT_EQ(order.commands[2].target, 0);
        EXPECT_NEAR(order.commands[2].points[0].x, -30.0f, 0.5f);
    }
    // With alarm only a threat seen within 3 seconds counts.
    CAILevel ai;
    CPlayerControlAI& caller = ai.AddAI("caller", FACTION_ARMY, CTacticalLevel::Floor(-90, -90), 4);
    ai.AddAI("ally", FACTION_ARMY, CTacticalLevel::Floor(-80, -90), 4);
    ai.level.combat->Update(0.01f);
    // Exactly 3 seconds is already too old, as the limit is exclusive.
    KnowThreat(caller, 3.0f);
    caller.GetBrain()->GetInfo().helpCooldown = -1.0f;
    EXPECT_TRUE(PlanCallHelpWithAlarm(caller.GetBrain()->GetInfo()).commands.empty());
    // Only the age changes between the two plans. The second can succeed because refusing a stale
    // threat left the cooldown expired; had it been restarted, this plan would be empty too.
    caller.GetKnowledge().GetPlayers()[0].age = 2.9f;
    const SBrainOrder alarm = PlanCallHelpWithAlarm(caller.GetBrain()->GetInfo());
    ASSERT_FALSE(alarm.commands.empty());
    // The call with alarm has target 2 where the plain one has 0, which tells the two apart.
    EXPECT_EQ(alarm.commands.back().target, 2);
}

TEST(LookAtNoiseTest, ALookNeedsAFreeDirectionWithinHalfATurn)
{
    constexpr float kClearZ = 60.0f;
    // The open floor and the walled one share all parameters, so the walls alone decide whether
    // there is a look.
    for (const bool walled : {false, true}) {
        CAILevel ai;
        CPlayerControlAI& control = ai.AddAI("l", FACTION_ARMY, CTacticalLevel::Floor(-50, kClearZ), 4);
        if (walled) {
            // A box around the character, 20 out on every side.
            const CMatVector3 at = CTacticalLevel::Floor(-50, kClearZ);
            ai.level.AddBox(CMatVector3(at.x + 20.0f, at.y, at.z), CMatVector3(1.0f, 40.0f, 22.0f));
            ai.level.AddBox(CMatVector3(at.x - 20.0f, at.y, at.z), CMatVector3(1.0f, 40.0f, 22.0f));
            ai.level.AddBox(CMatVector3(at.x, at.y, at.z + 20.0f), CMatVector3(22.0f, 40.0f, 1.0f));
            ai.level.AddBox(CMatVector3(at.x, at.y, at.z - 20.0f), CMatVector3(22.0f, 40.0f, 1.0f));
        }
        CBrainTargetParams params;
        params.source = 2;
        // With this source the position is read as a direction and not as a place: from (-50, 60)
        // the direction (0, 1) in x and z gives an aim point at (-50, 160).
        params.position = CMatVector3(0.0f, 0.0f, 1.0f);
        params.wait = 3.0f;
        const SBrainOrder order = PlanLookAtNoise(control.GetBrain()->GetInfo(), params);
        EXPECT_EQ(order.behaviour, BEHAVIOUR_LOOK_AT_NOISE);
        if (walled) {
            // Without a free direction even the wait is dropped, so the order is wholly empty.
            EXPECT_TRUE(order.commands.empty());
            continue;
        }
        ASSERT_EQ(order.commands.size(), 2u);
        EXPECT_EQ(order.commands[0].kind, Kind::RotateTo);
        // Straight along the asked direction, 100 out.
        EXPECT_NEAR(order.commands[0].points[0].x, -50.0f, 0.01f);
        EXPECT_NEAR(order.commands[0].points[0].z, kClearZ + 100.0f, 0.01f);
        EXPECT_EQ(order.commands[1].kind, Kind::Wait);
        // The wait in the parameters is an upper bound, and the plan's own wait stays below it.
        EXPECT_LT(order.commands[1].value, 3.0f);
    }
}

TEST(InvestigateTest, OnlyWithinThePathRange)
{
    struct SCase {
        float range;
        bool planned;
    };
    // The known enemy is 180 away along a straight path, so ranges of 179 and 181 enclose the
    // limit closely.
    for (const SCase& c : {SCase{179.0f, false}, SCase{181.0f, true}}) {
        CAILevel ai;
        CPlayerControlAI& control = ai.AddAI("i", FACTION_ARMY, CTacticalLevel::Floor(-90, 10), 4);
        CKnowledgePlayer known;
        known.pose = SPlayerState(900, CTacticalLevel::Floor(90, 10), CMatVector3(-1.0f, 0.0f, 0.0f), 2);
        known.faction = FACTION_MERCENARIES;
        known.threatScore = 5.0f;
        known.age = 1.0f;
        control.GetKnowledge().GetPlayers().push_back(known);
        // The first and last figures bound the wait after the walk, from 0.5 up to but not
        // including 4, and the middle one is the longest path accepted.
        const SBrainOrder order = PlanInvestigate(control.GetBrain()->GetInfo(), 0.5f, c.range, 4.0f);
        EXPECT_EQ(order.behaviour, BEHAVIOUR_INVESTIGATE);
        if (!c.planned) {
            EXPECT_TRUE(order.commands.empty()) << c.range;
            continue;
        }
        ASSERT_EQ(order.commands.size(), 2u) << c.range;
        EXPECT_EQ(order.commands[0].kind, Kind::Goto);
        EXPECT_EQ(order.commands[0].target, 1);
        EXPECT_EQ(order.commands[1].kind, Kind::Wait);
        EXPECT_GE(order.commands[1].value, 0.5f);
        EXPECT_LT(order.commands[1].value, 4.0f);
    }
}

TEST(DefendLocationTest, AnAlarmedOrLostGuardPointIsWalkedTo)
{
    // The defender stands at (-55, 50) north of the wall along z = 0.
    struct SCase {
        const char* name;
        // The area is created in every row; this only decides whether the character is told to
        // guard it.
        bool point;
        int32_t faction;  // the point's
        bool alarm;
        CMatVector3 centre;
        bool planned;
        // Stance 2 is used on the way from outside and 3 when the defender is already within the
        // point's radius.
        int32_t stance;
        bool exact;  // the walk ends on the path, else at a spot within 30
    };
    // A point of the defender's own side needs the alarm, while a hostile or neutral one is walked
    // to without it. The row without a guard point has the alarm set, so only the missing pointer
    // can be the cause.
    const SCase cases[] = {
        {"no guard point", false, FACTION_ARMY, true, CTacticalLevel::Floor(45, 50), false, 0, true},
        {"its side's point, quiet", true, FACTION_ARMY, false, CTacticalLevel::Floor(45, 50), false, 0, true},
        {"its side's point, alarmed", true, FACTION_ARMY, true, CTacticalLevel::Floor(45, 50), true, 2, true},
        {"the mercenaries' point", true, FACTION_MERCENARIES, false, CTacticalLevel::Floor(45, 50), true, 2, true},
        {"a neutral point", true, FACTION_NEUTRAL, false, CTacticalLevel::Floor(45, 50), true, 2, true},
        // 19 from the centre, within the point's radius of 20.
        {"inside the alarmed point", true, FACTION_ARMY, true, CTacticalLevel::Floor(-55, 31), true, 3, true},
        // 5 above the floor nobody stands on the point itself: a spot near
        // is searched for.
        {"the point above the floor", true, FACTION_ARMY, true, CMatVector3(45, CTacticalLevel::Floor(0, 0).y + 5, 50),
         true, 2, false},
    };
    for (const SCase& c : cases) {
        // Counts the seeds whose walk ends clearly away from the plain path, which is the sign
        // that a spot search took place.
        int32_t moved = 0;
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            CAILevel ai(TacticalTest::WalledDoorwayTile());
            SRouteNode& path = ai.AddPath(1, c.faction);
            SRouteArea& point = ai.AddPoint(path, c.centre, c.faction);
            point.intruded = c.alarm;
            CPlayerControlAI& control = ai.AddAI("d", FACTION_ARMY, CTacticalLevel::Floor(-55, 50), 2);
            CBrainInfo& info = control.GetBrain()->GetInfo();
            // Points into the level's own area, which lives as long as the level of this pass.
            info.target.guardPoint = c.point ? &point : nullptr;
            ai.level.characters.random.Seed(seed);
            const SBrainOrder order = PlanDefendLocation(info);
            EXPECT_EQ(order.behaviour, BEHAVIOUR_DEFEND_LOCATION) << c.name;
            if (!c.planned) {
                EXPECT_TRUE(order.commands.empty()) << c.name;
                continue;
            }
            ASSERT_EQ(order.commands.size(), 2u) << c.name;
            EXPECT_EQ(order.commands[0].kind, Kind::TakeStance);
            EXPECT_EQ(order.commands[0].target, c.stance) << c.name;
            EXPECT_EQ(order.commands[1].kind, Kind::Goto);
            EXPECT_EQ(order.commands[1].target, 0);
            // The same walk without a spot search ends where this one
            // begins its search.
            ai.level.characters.random.Seed(seed);
            // The generator was set back to the same seed, so this walk repeats the draw for its
            // length and covers the same stretch as the order above. What remains between the two
            // ends comes from the spot search alone.
            const SBrainOrder plain = PlanTacticalMove(
                info, MakeTacticalMoveTo(c.centre, 0.3f, SSpotSearch{0, 0.0f, 10}, TACTICAL_MOVE_PLAIN, c.stance));
            ASSERT_EQ(plain.commands.size(), 2u) << c.name;
            const CMatVector3 walked = plain.commands[1].points[0];
            const CMatVector3 to = order.commands[1].points[0];
            EXPECT_LE(to.Distance(walked), 30.0f + 0.01f) << c.name;
            if (c.exact) {
                EXPECT_LT(to.Distance(walked), 0.01f) << c.name;
            }
            moved += to.Distance(walked) > 0.5f ? 1 : 0;
        }
        if (c.planned && !c.exact) {
            // One seed is enough, because a search may well settle on a spot close to where the
            // path ended.
            EXPECT_GT(moved, 0) << c.name;
        }
    }
}

// The brain's own attempt is made at priority 2 against an order already running, to see which of
// the two remains.
TEST(DefendLocationTest, TheTryReplacesALowerOrderOnlyWithAWalk)
{
    struct SCase {
        bool alarm;
        int32_t running;
        bool taken;
    };
    // Priority 2 replaces 1 but not an equal 2. In the last row nothing is running, yet the quiet
    // point yields no walk, and an empty plan is not taken up.
    for (const SCase& c : {SCase{true, 1, true}, SCase{true, 2, false}, SCase{false, 0, false}}) {
        CAILevel ai(TacticalTest::WalledDoorwayTile());
        SRouteNode& path = ai.AddPath(1, FACTION_ARMY);
        SRouteArea& point = ai.AddPoint(path, CTacticalLevel::Floor(45, 50), FACTION_ARMY);
        point.intruded = c.alarm;
        CPlayerControlAI& control = ai.AddAI("d", FACTION_ARMY, CTacticalLevel::Floor(-55, 50), 2);
        CBrain& brain = *control.GetBrain();
        brain.GetInfo().target.guardPoint = &point;
        if (c.running > 0) {
            SBrainOrder running = brain.GetInfo().MakeOrder(BEHAVIOUR_LOOK_AT_NOISE);
            running.commands.push_back(CPlayerCommand::ConstructWait(10.0f));
            running.priority = c.running;
            brain.GetInfo().order = running;
        }
        EXPECT_EQ(brain.TryDefendLocation(2), c.taken) << c.alarm << " over " << c.running;
        const SBrainOrder& order = brain.GetInfo().order;
        // On refusal the earlier order must remain untouched, or the idle one where none had been
        // set.
        EXPECT_EQ(order.behaviour, c.taken ? BEHAVIOUR_DEFEND_LOCATION
                                           : c.running > 0 ? BEHAVIOUR_LOOK_AT_NOISE : BEHAVIOUR_IDLE);
        EXPECT_EQ(order.priority, c.taken ? 2 : c.running);
    }
}

namespace {

// A straight corridor 600 long, so that paths of 400 and 500 run along x.
const std::vector<uint8_t>& LongCorridorTile()
{
    // Built on first use and then shared by reference between the tests that need it, so the mesh
    // is not rebuilt for each level.
    static const std::vector<uint8_t> tile = TacticalTest::BuildTile([](CToolNavMeshBuilder& builder) {
        // At 300 the floor ends well beyond the farthest goal used, which is x 241 for the path of
        // 501.
        builder.AddFloor(-300.0f, -20.0f, 300.0f, 20.0f, CPskTestWorld::kFloorHeight);
    });
    return tile;
}

}  // namespace

// The row's own figures: a range of 500 refuses a path of 501 and takes one
// of 499.
TEST(InvestigateTest, APathOf501IsBeyondARangeOf500)
{
    struct SCase {
        float path;
        bool planned;
    };
    for (const SCase& c : {SCase{501.0f, false}, SCase{499.0f, true}}) {
        CAILevel ai(LongCorridorTile());
        const CMatVector3 start = CTacticalLevel::Floor(-260, 0);
        CPlayerControlAI& control = ai.AddAI("i", FACTION_ARMY, start, 4);
        const CMatVector3 there = CTacticalLevel::Floor(-260 + c.path, 0);
        // Checks the mesh path itself, as the plan compares path lengths and not straight
        // distances. The tolerance of 0.05 is small beside the 1 that separates each path from the
        // range.
        ASSERT_NEAR(control.GetPlayer().GetEntity()->GetPathLengthTo(there), c.path, 0.05f);
        CKnowledgePlayer known;
        known.pose = SPlayerState(900, there, CMatVector3(-1.0f, 0.0f, 0.0f), 2);
        known.faction = FACTION_MERCENARIES;
        known.threatScore = 5.0f;
        known.age = 1.0f;
        control.GetKnowledge().GetPlayers().push_back(known);
        const SBrainOrder order = PlanInvestigate(control.GetBrain()->GetInfo(), 0.5f, 500.0f, 4.0f);
        EXPECT_EQ(order.behaviour, BEHAVIOUR_INVESTIGATE);
        EXPECT_EQ(!order.commands.empty(), c.planned) << c.path;
        if (c.planned) {
            ASSERT_EQ(order.commands.size(), 2u);
            EXPECT_EQ(order.commands[1].kind, Kind::Wait);
        }
    }
}

// The row's own figures: a plain move along a path of 400 with a stop of 50
// and no spot search takes the stance, then walks 75 + 75 x the draw along
// the path: 75 to 150, never capped by the stop here.
TEST(TacticalMoveTest, APathOf400WalksSeventyFiveToOneHundredFiftyAlongIt)
{
    CAILevel ai(LongCorridorTile());
    const CMatVector3 start = CTacticalLevel::Floor(-250, 0);
    CPlayerControlAI& control = ai.AddAI("m", FACTION_ARMY, start, 4);
    CBrainInfo& info = control.GetBrain()->GetInfo();
    const CMatVector3 target = CTacticalLevel::Floor(150, 0);
    ASSERT_NEAR(control.GetPlayer().GetEntity()->GetPathLengthTo(target), 400.0f, 0.05f);
    // Starting values that the first walk replaces on both sides.
    float shortest = 1e9f;
    float longest = 0.0f;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        ai.level.characters.random.Seed(seed);
        // A second generator with the same seed yields the plan's first draw. The check below
        // therefore also requires that nothing else is drawn before the length.
        const double draw = CBaseRandom(seed).NextFloat();
        const SBrainOrder order =
            PlanTacticalMove(info, MakeTacticalMoveTo(target, 50.0f, SSpotSearch{0, 0.0f, 10}, TACTICAL_MOVE_PLAIN, 3));
        EXPECT_EQ(order.behaviour, BEHAVIOUR_TACTICAL_MOVE);
        ASSERT_EQ(order.commands.size(), 2u) << seed;
        EXPECT_EQ(order.commands[0].kind, Kind::TakeStance);
        EXPECT_EQ(order.commands[0].target, 3);
        EXPECT_EQ(order.commands[1].kind, Kind::Goto);
        EXPECT_EQ(order.commands[1].target, 0);
        const CMatVector3& to = order.commands[1].points[0];
        const float walked = to.x - start.x;
        // A draw of 0.4, for example, must give a walk of 105. The stop would cut in only at 350,
        // so the formula is seen here without its cap.
        EXPECT_NEAR(walked, 75.0f + 75.0f * float(draw), 0.05f) << seed;
        EXPECT_NEAR(to.z, 0.0f, 0.05f);
        shortest = std::min(shortest, walked);
        longest = std::max(longest, walked);
    }
    EXPECT_GE(shortest, 75.0f - 0.05f);
    EXPECT_LT(longest, 150.0f + 0.05f);
    EXPECT_GT(longest, 140.0f);  // beyond the 130 a path of 180 allows
    // Together with the check for more than 140 this makes sure the seeds spread over nearly the
    // whole span, from draws under 0.14 to draws over 0.86.
    EXPECT_LT(shortest, 85.0f);
}

namespace {

// A floor 400 across broken by a row of pillars, so that the flight's
// search around a corner finds many polygons far enough away to score.
const std::vector<uint8_t>& PillaredFloorTile()
{
    static const std::vector<uint8_t> tile = TacticalTest::BuildTile([](CToolNavMeshBuilder& builder) {
        const float y = CPskTestWorld::kFloorHeight;
        builder.AddFloor(-200.0f, -200.0f, 200.0f, 200.0f, y);
        // Six by six pillars, each 8 wide and 60 from the next, leave passages of 52. The first
        // begins at -150, so the corner at -190 stays free to stand in.
        for (int32_t i = 0; i < 6; ++i) {
            for (int32_t j = 0; j < 6; ++j) {
                const float x = -150.0f + 60.0f * float(i);
                const float z = -150.0f + 60.0f * float(j);
                // Each pillar starts 1 below the floor, so it cuts through the surface instead of
                // merely touching it.
                builder.AddBox(CMatVector3(x, y - 1.0f, z), CMatVector3(x + 8.0f, y + 30.0f, z + 8.0f));
            }
        }
    });
    return tile;
}

}  // namespace

// The flight looks at the last ten polygons of its search, no more: with a
// generator that turns every candidate down, it draws once for each of the
// ten, every one of them far enough to score, though more would, and gives
// no commands.
TEST(FleePlanTest, AtMostTheLastTenAreLookedAt)
{
    CAILevel ai(PillaredFloorTile());
    const CMatVector3 corner = CTacticalLevel::Floor(-190, -190);
    CPlayerControlAI& control = ai.AddAI("f", FACTION_ARMY, corner, 4);
    std::vector<SNavPolyHit> hits;
    // The test searches the mesh itself from the character's position, to prove that the level
    // offers enough candidates before the plan is judged.
    ai.level.combat->GetNavMesh().FindPolysAroundCircle(hits, control.GetPlayer().GetPosition(), 400.0f, 4, false);
    // A polygon scores when its entry is at least 100 away and its path cost is not practically
    // zero.
    const auto scores = [&](const SNavPolyHit& hit) {
        return control.GetPlayer().GetPosition().Distance(hit.entry) >= 100.0f && hit.cost > 1e-3f;
    };
    const size_t scoring = size_t(std::count_if(hits.begin(), hits.end(), scores));
    // With more than ten scoring, the count of draws at the end reflects the limit of ten and not
    // a shortage of places.
    ASSERT_GT(scoring, 10u);
    ASSERT_GE(hits.size(), 10u);
    // Each of the last ten must score, because one that did not would use no draw and make the
    // count at the end fall short.
    ASSERT_TRUE(std::all_of(hits.end() - 10, hits.end(), scores));

    // Draws of (n + 1) x 2^-32, nearly 0: each turns its candidate down, and
    // the next one says how many were taken.
    std::vector<uint32_t> outputs(CBaseRandom::stateSize);
    // Rising outputs make the generator count its own use: the value that comes next tells how
    // many were taken before it.
    for (uint32_t i = 0; i < CBaseRandom::stateSize; ++i)
        outputs[i] = i + 1;
    LoadDraws(ai.level.characters.random, outputs);
    const SBrainOrder order = PlanFlee(control.GetBrain()->GetInfo());
    EXPECT_EQ(order.behaviour, BEHAVIOUR_FLEE);
    EXPECT_TRUE(order.commands.empty());
    // Ten draws used up the outputs 1 to 10, so 11 is next. Looking at an eleventh candidate would
    // leave 12 here.
    EXPECT_EQ(ai.level.characters.random.NextUInt32(), 11u);
}
