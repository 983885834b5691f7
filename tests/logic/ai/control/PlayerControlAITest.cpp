// The AI control: its help score, the reaction timer that paces its brain,
// giving way to a blocked ally, the first order of a new brain, and a call
// for help that goes out through the combat to the army's allies.
#include "AITestSupport.h"

#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/PlayerActionInteract.h"
#include "logic/world/WorldCharacterInventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace AITest;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;

CMatVector3 At(float x, float z)
{
    return CTacticalLevel::Floor(x, z);
}

// Records the time step of every thought.
class CPacedBrain : public CBrain {
public:
    // Brings its own alert manager, so it can stand in for the brain a control would otherwise
    // get.
    explicit CPacedBrain(const CBrainInfo& info) : CBrain(info, std::make_unique<CAlertManager>()) {}
    void Update(float dt) override
    {
        // Noted before the base class thinks, so the list has one entry for each thought and its
        // size serves as the count.
        steps.push_back(dt);
        CBrain::Update(dt);
    }
    std::vector<float> steps;
};

// An action of a given type that a command may stop.
class CTypedAction : public CPlayerAction {
public:
    CTypedAction(CCombat& combat, CPlayer& player, int32_t type) : CPlayerAction(combat, player, 100.0f, type) {}
    // Never finishes by itself, so the player stays busy until a test replaces or clears the
    // action.
    int32_t Update(float, CCharacterEventQueue&, const PlayerListenerList&) override { return RESULT_RUNNING; }
    void NotifyListener(CPlayerListener&) override {}
};

}  // namespace

// --- Help score -----------------------------------------------------------------

TEST(HelpScoreTest, WoundsAndDistance)
{
    struct SCase {
        float health;
        float expected;
    };
    // 100 from the caller: 0.5 for the distance.
    const SCase cases[] = {{14.4f, 5.5f}, {14.5f, 0.5f}, {80.0f, 0.5f}};
    for (const SCase& c : cases) {
        // A new level for each case, because scoring leaves a cooldown and an alert state behind
        // in the brain.
        CAILevel ai;
        CPlayerControlAI& control = ai.AddAI("w", FACTION_ARMY, At(100.0f, 0.0f), 4);
        control.GetPlayer().GetCharacter().SetPoints(CWorldCharacter::POINTS_HEALTH, c.health);
        SBrainHelpRequest request;
        request.kind = 0;
        request.callerPosition = At(0.0f, 0.0f);
        EXPECT_NEAR(control.ComputeHelpScore(request), c.expected, 1e-4f) << c.health;
        // Asking for the score is not a plain query: it also starts the 15 second help cooldown
        // and raises the alert state.
        EXPECT_FLOAT_EQ(control.GetBrain()->GetInfo().helpCooldown, 15.0f);
        EXPECT_EQ(control.GetBrain()->GetAlertManager().GetState(), ALERT_HAS_HAD_ENEMY_CONTACT);
    }
}

TEST(HelpScoreTest, ABuildingDefenderUnderARoofCountsTwiceUnlessTheCallIsKindTwo)
{
    CAILevel ai;
    // The path number is the same 10 that AddAI gets below, which ties the defender to this point
    // and its place.
    SRouteArea& point = ai.AddPoint(ai.AddPath(10, FACTION_ARMY), At(0.0f, 50.0f), FACTION_ARMY);
    ai.AddPlace(point, 0, At(0.0f, 55.0f));
    CPlayerControlAI& defender = ai.AddAI("d", FACTION_ARMY, At(0.0f, 50.0f), 1, 10);
    // The score depends on the role the brain really has, so this is settled before any score is
    // read.
    ASSERT_EQ(defender.GetBrain()->GetRole(), 1);
    const CMatVector3 feet = defender.GetPlayer().GetPosition();
    // The box hangs 20 above the feet, a roof that does not touch the character. With sizes of 10
    // it does not reach the second defender at x = 60.
    ai.level.AddBox(CMatVector3(feet.x, feet.y + 20.0f, feet.z), CMatVector3(10.0f, 1.0f, 10.0f));
    SBrainHelpRequest request;
    // 200 from the defender, as is the later caller from the second one, so distance weighs the
    // same in all three scores: 3 under the roof, 2 in the open, and 1 for kind 2.
    request.callerPosition = At(0.0f, -150.0f);
    request.kind = 0;
    EXPECT_NEAR(defender.ComputeHelpScore(request), 3.0f, 1e-3f);
    request.kind = 2;
    EXPECT_NEAR(defender.ComputeHelpScore(request), 1.0f, 1e-3f);
    // Under the open sky only the role counts.
    SRouteArea& openPoint = ai.AddPoint(ai.AddPath(11, FACTION_ARMY), At(60.0f, 50.0f), FACTION_ARMY);
    ai.AddPlace(openPoint, 0, At(60.0f, 55.0f));
    // Uses path 11, so this defender belongs to the open point and not to the one under the roof.
    CPlayerControlAI& open = ai.AddAI("o", FACTION_ARMY, At(60.0f, 50.0f), 1, 11);
    ASSERT_EQ(open.GetBrain()->GetRole(), 1);
    request.kind = 1;
    request.callerPosition = At(60.0f, -150.0f);
    EXPECT_NEAR(open.ComputeHelpScore(request), 2.0f, 1e-3f);
}

TEST(HelpScoreTest, CharactersAtStateTenOrElevenNeverQualifyAndStayThere)
{
    for (int32_t state : {ALERT_FOLLOWING_SHARED_COMMAND, ALERT_ENEMY_CONTACT}) {
        CAILevel ai;
        CPlayerControlAI& control = ai.AddAI("busy", FACTION_ARMY, At(10.0f, 0.0f), 4);
        control.GetBrain()->GetAlertManager().SetState(state, control.GetBrain()->GetInfo());
        // Unlike the scoring of a free character, this refusal must leave the alert state as it
        // was.
        EXPECT_EQ(control.ComputeHelpScore(SBrainHelpRequest()), CPlayerControlAI::HELP_SCORE_NEVER);
        EXPECT_EQ(control.GetBrain()->GetAlertManager().GetState(), state);
    }
}

// --- Reaction timer -------------------------------------------------------------

class ReactionTest : public ::testing::Test {
protected:
    ReactionTest()
    {
        // Set before any control is added, because the factory is asked when a control gets its
        // brain. Whatever the role, the result is a CPacedBrain.
        ai.army().SetBrainFactory([](int32_t, const CBrainInfo& info) -> std::unique_ptr<CBrain> {
            return std::make_unique<CPacedBrain>(info);
        });
    }
    CPlayerControlAI& Add(int32_t agility)
    {
        CPlayer& player = ai.AddCharacter("r", FACTION_ARMY, At(0.0f, 0.0f));
        // The agility is in place before the control exists, so no reaction time can be worked out
        // from another value.
        player.GetCharacter().SetAttribute(CWorldCharacter::ATTRIBUTE_AGILITY, agility);
        SBrainBehaviour assignment;
        assignment.role = 4;
        return *ai.army().AddControl(player, *ai.level.combat, assignment, SBrainBehaviourTarget());
    }
    // The unchecked cast holds only for controls added after the fixture has set its factory, as
    // those made by Add are.
    static CPacedBrain& Paced(CPlayerControlAI& control) { return *static_cast<CPacedBrain*>(control.GetBrain()); }
    // Updates this one control and neither the control set nor the combat, so only its own timers
    // and commands move on.
    void Run(CPlayerControlAI& control, int ticks, float dt)
    {
        for (int i = 0; i < ticks; ++i)
            control.Update(dt, *ai.level.combat);
    }

    CAILevel ai;
};

TEST_F(ReactionTest, FullAgilityThinksEveryFifteenHundredths)
{
    CPlayerControlAI& control = Add(100);
    EXPECT_FLOAT_EQ(control.GetReactionTimer().current, 0.0f);
    // 40 ticks of 0.01 make 0.4 seconds, enough for thoughts at about 0, 0.15 and 0.3.
    Run(control, 40, 0.01f);
    const std::vector<float>& steps = Paced(control).steps;
    ASSERT_GE(steps.size(), 3u);
    // A thought is given the period that has just run out, not the tick of 0.01. Before the first
    // one the period is 0, hence a step of 0.
    EXPECT_FLOAT_EQ(steps[0], 0.0f);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_NEAR(steps[i], 0.15f, 1e-6f) << i;
    // 1 + 0.39 / 0.15 = 3.6, so with the tolerance of 1 either 3 or 4 thoughts pass. The slack
    // covers rounding in the summed ticks.
    EXPECT_NEAR(float(steps.size()), 1.0f + 0.39f / 0.15f, 1.0f);
}

TEST_F(ReactionTest, NoAgilityThinksEveryFifteenToEightyFiveHundredths)
{
    CPlayerControlAI& control = Add(0);
    // Clears any starting delay, so that the sampling begins with the first tick.
    control.GetReactionTimer().remaining = 0.0f;
    std::vector<float> periods;
    // 400 ticks of 0.05 are 20 seconds. Even with periods close to 0.85, about 18 ticks each, that
    // gives some 22 thoughts, more than the 20 asked for below.
    for (int i = 0; i < 400; ++i) {
        const size_t before = Paced(control).steps.size();
        control.Update(0.05f, *ai.level.combat);
        // A new entry means the brain thought in this tick, and the timer then already holds the
        // freshly drawn period for the next thought.
        if (Paced(control).steps.size() > before)
            periods.push_back(control.GetReactionTimer().current);
    }
    ASSERT_GE(periods.size(), 20u);
    for (float period : periods) {
        EXPECT_GE(period, 0.15f);
        EXPECT_LT(period, 0.85f);
    }
    // The limits alone would also accept a constant period; the spread shows that it is drawn
    // anew.
    EXPECT_GT(*std::max_element(periods.begin(), periods.end()) - *std::min_element(periods.begin(), periods.end()),
              0.2f);
}

TEST_F(ReactionTest, AStoredDelayNeverHoldsTheFirstThoughtPastTenSeconds)
{
    CPlayerControlAI& control = Add(50);
    control.GetReactionTimer().remaining = 1.0e6f;
    // 10.1 seconds in all. If the first thought comes at about 10, the remaining 0.1 is shorter
    // than the smallest period of 0.15, so the count is exactly one.
    Run(control, 101, 0.1f);
    EXPECT_EQ(Paced(control).steps.size(), 1u);
}

TEST_F(ReactionTest, ADeadCharactersControlDoesNothing)
{
    CPlayerControlAI& control = Add(100);
    // A known age that would grow if the control still updated its knowledge.
    control.GetKnowledge().SetCategoryAge(3, 2.0f);
    control.PushWaitCommand(1.0f);
    // Without its state flags the character counts as dead to the control. The wait pushed before
    // must therefore stay in the queue and never become the current command.
    control.GetPlayer().SetStateFlags(0);
    Run(control, 5, 0.1f);
    EXPECT_FLOAT_EQ(control.GetKnowledge().GetCategoryAge(3), 2.0f);
    EXPECT_TRUE(Paced(control).steps.empty());
    EXPECT_EQ(control.GetCurrentCommand().kind, Kind::None);
}

// --- Giving way -----------------------------------------------------------------

TEST(GivingWayTest, WhoStepsAsideForWhom)
{
    struct SCase {
        const char* name;
        int32_t mine;
        int32_t theirs;
        int32_t myPriority;
        int32_t theirPriority;
        bool blockEachOther;
        bool atDoor;
        bool stepsAside;
    };
    // Hostility rules out giving way. Between factions 1 and 5 only 5 gives way to 1. Within a
    // faction the lower priority yields, and so does an equal one, unless the character is at a
    // door or its own priority is 4, the priority a step aside itself gets.
    const SCase cases[] = {
        {"hostile", FACTION_ARMY, FACTION_MERCENARIES, 0, 0, false, false, false},
        {"faction 1 asked by faction 5", 1, 5, 0, 0, false, false, false},
        {"faction 5 asked by faction 1", 5, 1, 0, 0, false, false, true},
        {"equal factions, own priority higher", 2, 2, 3, 2, false, false, false},
        {"equal factions, own priority lower", 2, 2, 1, 2, false, false, true},
        {"equal priorities", 2, 2, 2, 2, false, false, true},
        {"equal priorities, at a door", 2, 2, 2, 2, false, true, false},
        {"own priority 4", 2, 2, 4, 4, false, false, false},
    };
    for (const SCase& c : cases) {
        CAILevel ai;
        CPlayerControlAI& me = ai.AddAI("me", c.mine, At(0.0f, 0.0f), 4);
        CPlayerControlAI& them = ai.AddAI("them", c.theirs, At(-10.0f, 0.0f), 4);
        // With 5 seconds left on the timers, no brain thinks during the single update of 0.05, so
        // a changed order can come only from giving way.
        for (CPlayerControlAI* control : {&me, &them})
            control->GetReactionTimer().remaining = 5.0f;
        me.GetBrain()->GetInfo().order.priority = c.myPriority;
        them.GetBrain()->GetInfo().order.priority = c.theirPriority;
        // The running action of type 20 is what marks the character as being at a door.
        if (c.atDoor)
            me.GetPlayer().SetAction(new CTypedAction(*ai.level.combat, me.GetPlayer(), 20));
        // The request names who is blocked and a direction, here +x, away from the other one at x
        // = -10.
        me.GetPlayer().GetAvoidance().SetRequest(them.GetCharacterId(), CMatVector3(1.0f, 0.0f, 0.0f));
        me.Update(0.05f, *ai.level.combat);
        const SBrainOrder& order = me.GetBrain()->GetInfo().order;
        EXPECT_EQ(order.behaviour == BEHAVIOUR_EVADE_OTHER_PLAYER, c.stepsAside) << c.name;
        if (c.stepsAside) {
            EXPECT_EQ(order.priority, 4) << c.name;
            ASSERT_EQ(order.commands.size(), 1u) << c.name;
            EXPECT_EQ(order.commands[0].kind, Kind::Goto) << c.name;
            EXPECT_EQ(order.commands[0].target, 1) << c.name;
            // Stepping aside uses up the request; a refused one stays, as the other branch checks.
            EXPECT_TRUE(me.GetPlayer().GetAvoidance().requests.empty()) << c.name;
            // The step is a short one: its goal lies less than 15 from where the character stands.
            EXPECT_LT(order.commands[0].points[0].Distance(me.GetPlayer().GetPosition()), 15.0f) << c.name;
        } else {
            EXPECT_EQ(me.GetPlayer().GetAvoidance().requests.size(), 1u) << c.name;
        }
    }
}

TEST(GivingWayTest, OfTwoBlockingEachOtherOnlyTheLowerIdStepsAside)
{
    CAILevel ai;
    CPlayerControlAI& low = ai.AddAI("low", FACTION_ARMY, At(0.0f, 0.0f), 4);
    CPlayerControlAI& high = ai.AddAI("high", FACTION_ARMY, At(-8.0f, 0.0f), 4);
    // The rule under test goes by id, so the test first makes sure that the first one added has
    // the lower one.
    ASSERT_LT(low.GetCharacterId(), high.GetCharacterId());
    for (CPlayerControlAI* control : {&low, &high}) {
        control->GetReactionTimer().remaining = 5.0f;
        // Equal priorities would let either one step aside, which leaves the ids to decide.
        control->GetBrain()->GetInfo().order.priority = 2;
    }
    low.GetPlayer().GetAvoidance().SetRequest(high.GetCharacterId(), CMatVector3(1.0f, 0.0f, 0.0f));
    high.GetPlayer().GetAvoidance().SetRequest(low.GetCharacterId(), CMatVector3(-1.0f, 0.0f, 0.0f));
    // The higher id goes first, while both requests still stand. Its refusal then comes from the
    // ids and not from the other having already moved.
    high.Update(0.05f, *ai.level.combat);
    low.Update(0.05f, *ai.level.combat);
    EXPECT_EQ(low.GetBrain()->GetInfo().order.behaviour, BEHAVIOUR_EVADE_OTHER_PLAYER);
    EXPECT_NE(high.GetBrain()->GetInfo().order.behaviour, BEHAVIOUR_EVADE_OTHER_PLAYER);
    EXPECT_EQ(high.GetPlayer().GetAvoidance().requests.size(), 1u);
}

TEST(GivingWayTest, ASpentStepAsideFallsIdleOnceThePlayerIsFree)
{
    CAILevel ai;
    CPlayerControlAI& me = ai.AddAI("me", FACTION_ARMY, At(0.0f, 0.0f), 4);
    me.GetReactionTimer().remaining = 5.0f;
    // A reference into the brain, so the checks below see what each update does to it.
    SBrainOrder& order = me.GetBrain()->GetInfo().order;
    // A step aside without commands, as it looks once its walk is used up. Priority and stamp are
    // not zero, so that a reset can be seen.
    order.behaviour = BEHAVIOUR_EVADE_OTHER_PLAYER;
    order.priority = 4;
    order.alertStamp = 1;
    me.GetPlayer().GetAvoidance().SetRequest(77, CMatVector3(1.0f, 0.0f, 0.0f));
    // As long as any action runs, the order must stay, even though it has no commands left.
    me.GetPlayer().SetAction(new CTypedAction(*ai.level.combat, me.GetPlayer(), 0));
    me.Update(0.05f, *ai.level.combat);
    EXPECT_EQ(order.behaviour, BEHAVIOUR_EVADE_OTHER_PLAYER);
    // Now nothing keeps the player busy, and the next update turns the order idle and drops the
    // old request too.
    me.GetPlayer().SetAction(nullptr);
    me.Update(0.05f, *ai.level.combat);
    EXPECT_EQ(order.behaviour, BEHAVIOUR_IDLE);
    EXPECT_EQ(order.priority, 0);
    EXPECT_EQ(order.alertStamp, 0);
    EXPECT_TRUE(me.GetPlayer().GetAvoidance().requests.empty());
}

// --- First orders ---------------------------------------------------------------

TEST(FirstOrderTest, ByDescriptionTypeAndMagazine)
{
    using Inventory = CWorldCharacterInventory;
    {
        // A civilian described as type 4 stows its weapon.
        CAILevel ai;
        CPlayer& player = ai.AddCharacter("civ", 4, At(0.0f, 0.0f));
        Inventory& inventory = player.GetCharacter().GetInventory();
        *inventory.GetSlot(Inventory::SLOT_WEAPON, 0) = CItemStack(LogicTest::kRifle, 1, 100, 0);
        SBrainBehaviour civilian;
        civilian.role = 6;
        // The first order is given while the control is being added; none of these blocks runs an
        // update before checking it.
        CPlayerControlAI* control = ai.army().AddControl(player, *ai.level.combat, civilian, SBrainBehaviourTarget());
        const SBrainOrder& order = control->GetBrain()->GetInfo().order;
        EXPECT_EQ(order.behaviour, BEHAVIOUR_CHANGE_ARMAMENT);
        EXPECT_EQ(order.priority, 5);
        ASSERT_EQ(order.commands.size(), 1u);
        EXPECT_EQ(order.commands[0].kind, Kind::ChangeArmament);
        // The weapon has left its slot as soon as the order exists, before the ChangeArmament
        // command has been carried out.
        EXPECT_TRUE(inventory.GetEquipment(Inventory::SLOT_WEAPON).IsEmpty());
        EXPECT_EQ(control->GetAssignedRole(), 6);
    }
    {
        // Any other role of that type arms itself.
        CAILevel ai;
        CPlayer& player = ai.AddCharacter("armed", 4, At(0.0f, 0.0f));
        Inventory& inventory = player.GetCharacter().GetInventory();
        *inventory.GetSlot(Inventory::SLOT_BACKPACK, 0) = CItemStack(LogicTest::kRifle, 1, 100, 0);
        // The lambda only builds an assignment with role 4 in place; the different role is what
        // turns stowing into arming.
        CPlayerControlAI& control = *ai.army().AddControl(player, *ai.level.combat, [] {
            SBrainBehaviour wanderer;
            wanderer.role = 4;
            return wanderer;
        }(), SBrainBehaviourTarget());
        EXPECT_EQ(control.GetBrain()->GetInfo().order.behaviour, BEHAVIOUR_CHANGE_ARMAMENT);
        // The rifle has already moved from the backpack to the weapon slot by the time the order
        // can be read.
        EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_WEAPON).id, LogicTest::kRifle);
    }
    {
        // A half-full magazine is reloaded after a short wait.
        CAILevel ai;
        CPlayer& player = ai.AddCharacter("reload", FACTION_ARMY, At(0.0f, 0.0f));
        Inventory& inventory = player.GetCharacter().GetInventory();
        *inventory.GetSlot(Inventory::SLOT_WEAPON, 0) = CItemStack(LogicTest::kRifle, 1, 100, 0);
        *inventory.GetSlot(Inventory::SLOT_AMMUNITION, 0) = CItemStack(LogicTest::kRifleAmmo, 15, 0, 0);
        // 15 rounds filling half mean a magazine of 30. Checked first, since the reload below
        // depends on this ratio.
        ASSERT_FLOAT_EQ(inventory.GetMagazineFillRatio(), 0.5f);
        SBrainBehaviour wanderer;
        wanderer.role = 4;
        CPlayerControlAI& control = *ai.army().AddControl(player, *ai.level.combat, wanderer, SBrainBehaviourTarget());
        const SBrainOrder& order = control.GetBrain()->GetInfo().order;
        EXPECT_EQ(order.behaviour, BEHAVIOUR_RELOAD);
        EXPECT_EQ(order.priority, 5);
        ASSERT_EQ(order.commands.size(), 2u);
        EXPECT_EQ(order.commands[0].kind, Kind::Wait);
        // The wait lies between 0 and just under 1 second and comes before the reload in the same
        // order.
        EXPECT_GE(order.commands[0].value, 0.0f);
        EXPECT_LT(order.commands[0].value, 1.0f);
        EXPECT_EQ(order.commands[1].kind, Kind::Reload);
    }
    {
        // A full one gives no first order.
        CAILevel ai;
        CPlayerControlAI& control = ai.AddAI("calm", FACTION_ARMY, At(0.0f, 0.0f), 4);
        EXPECT_EQ(control.GetBrain()->GetInfo().order.behaviour, BEHAVIOUR_IDLE);
        // Idle with no commands is how a brain without a first order looks.
        EXPECT_TRUE(control.GetBrain()->GetInfo().order.commands.empty());
    }
}

// --- A call for help ------------------------------------------------------------

TEST(CallForHelpTest, ACallCommandReachesTheArmysAllies)
{
    CAILevel ai;
    CPlayerControlAI& caller = ai.AddAI("caller", FACTION_ARMY, At(0.0f, 0.0f), 4);
    CPlayerControlAI& ally = ai.AddAI("ally", FACTION_ARMY, At(40.0f, 0.0f), 4);
    // About 103 from the caller and 100 from where help is wanted, while the ally is 40 and about
    // 32 away.
    CPlayerControlAI& far = ai.AddAI("far", FACTION_ARMY, At(-50.0f, 90.0f), 4);
    // Health 10 is below the limit of the wound score, which puts this character at 5 or more; it
    // must not be the one that follows the call.
    far.GetPlayer().GetCharacter().SetPoints(CWorldCharacter::POINTS_HEALTH, 10.0f);  // hurt: 5 and more
    // Asks for help of kind 1 at (30, 30), not at the caller's own position, so the two can be
    // told apart in the request the ally receives.
    caller.PushCommand(CPlayerCommand::ConstructCallHelp(At(30.0f, 30.0f), 1));
    // 80 ticks of 0.05 give the call 4 seconds to play out and reach the ally.
    for (int tick = 0; tick < 80; ++tick) {
        // The controls go before the combat in each tick: the first update turns the queued
        // command into an action, and the combat then carries it on.
        ai.set.Update(false, 0.05f, *ai.level.combat);
        if (tick == 0) {
            ASSERT_NE(caller.GetPlayer().GetAction(), nullptr);
            EXPECT_EQ(caller.GetPlayer().GetAction()->GetType(), CPlayerActionCallHelp::TYPE);
        }
        ai.level.combat->Update(0.05f);
    }
    const CBrainInfo& info = ally.GetBrain()->GetInfo();
    // The ally followed the request and, standing within 70 of where help
    // is wanted, has arrived: enemy contact.
    EXPECT_EQ(ally.GetBrain()->GetAlertManager().GetState(), ALERT_HAS_HAD_ENEMY_CONTACT);
    // Scoring by itself can leave a character in that alert state, so the stored request is the
    // firmer sign that the ally took up the call.
    EXPECT_EQ(info.helpRequest.callerId, caller.GetCharacterId());
    EXPECT_EQ(info.helpRequest.kind, 1);
    EXPECT_NEAR(info.helpRequest.targetPosition.x, 30.0f, 1e-4f);
    EXPECT_NE(far.GetBrain()->GetAlertManager().GetState(), ALERT_FOLLOWING_SHARED_COMMAND);
}
