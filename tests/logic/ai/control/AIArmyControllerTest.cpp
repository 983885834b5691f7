// The army controller: brains set up by role over the guard paths, posts
// held and freed, attackers turned defenders, help requests handed to the
// best placed allies, and the control set's tick over both sides.
#include "AITestSupport.h"

#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/tactical/CombatListener.h"
#include "navigation/NavQueryFilter.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace AITest;
using TacticalTest::CTacticalLevel;

namespace {

// The side the army controller runs in these tests. Characters of FACTION_MERCENARIES get a local
// control from the control set instead.
constexpr int32_t kEnemy = FACTION_ARMY;

// Takes the height from the level's floor, so that tests place things by x and z alone.
CMatVector3 At(float x, float z)
{
    return CTacticalLevel::Floor(x, z);
}

}  // namespace

// --- Set-up of brains ----------------------------------------------------------

TEST(SetupBrainTest, BuildingDefenderByItsPost)
{
    // The distance between point and place is placeX - pointX, as both lie on z = 0. The role is
    // the one the brain ends up with after asking for role 1.
    struct SCase {
        const char* name;
        float pointX;
        float placeX;
        bool patrols;
        int32_t role;
    };
    // The limit itself still counts as near: 75 - (-75) = 150 keeps role 1, while 150.01 gives
    // role 2. A patrol gives role 2 even at a distance of 10.
    const SCase cases[] = {
        {"patrol point on its place", 0.0f, 10.0f, true, 2},
        {"place 150.01 from its point", -75.0f, 75.01f, false, 2},
        {"place 150.0 from its point", -75.0f, 75.0f, false, 1},
        {"place near its point", 0.0f, 10.0f, false, 1},
    };
    for (const SCase& c : cases) {
        // A level of its own for each case, so no post of an earlier case can be chosen.
        CAILevel ai;
        SRouteNode& path = ai.AddPath(10, kEnemy);
        SRouteArea& point = ai.AddPoint(path, At(c.pointX, 0.0f), kEnemy);
        std::vector<CMatVector3> patrol;
        if (c.patrols)
            patrol.push_back(At(30.0f, 30.0f));
        SRouteEntry& place = ai.AddPlace(point, 0, At(c.placeX, 0.0f), patrol);
        CPlayerControlAI& control = ai.AddAI("d", kEnemy, At(0.0f, 50.0f), 1, 10);
        ASSERT_NE(control.GetBrain(), nullptr) << c.name;
        const CBrainInfo& info = control.GetBrain()->GetInfo();
        // The role in the brain's info may turn to 2, while the role the control was assigned
        // stays 1.
        EXPECT_EQ(info.assignment.role, c.role) << c.name;
        EXPECT_EQ(control.GetAssignedRole(), 1) << c.name;
        // Compared by address: the brain points at the level's own place and point, so what it
        // books there is seen by everyone.
        EXPECT_EQ(info.target.place, &place) << c.name;
        EXPECT_EQ(info.target.guardPoint, &point) << c.name;
        EXPECT_EQ(info.target.placeKind, 0) << c.name;
        EXPECT_FLOAT_EQ(info.target.facing, 0.5f) << c.name;
        // A booking has two halves that must agree: the place names its owner, and the point
        // counts the places taken of that kind.
        EXPECT_EQ(place.owner, control.GetCharacterId()) << c.name;
        EXPECT_EQ(point.taken[0], 1) << c.name;
    }
}

TEST(SetupBrainTest, WithoutAFreePostOrAPath)
{
    CAILevel ai;
    SRouteNode& path = ai.AddPath(10, kEnemy);
    SRouteArea& point = ai.AddPoint(path, At(0.0f, 0.0f), kEnemy);
    SRouteEntry& held = ai.AddPlace(point, 0, At(5.0f, 0.0f));
    // Booked by hand for a character that is not in the level, with the point's count raised to
    // match.
    held.owner = 900;
    point.taken[0] = 1;
    // Free, but of kind 1, and so no use to a defender who asks for a kind-0 post.
    ai.AddPlace(point, 1, At(6.0f, 0.0f));

    // No kind-0 post free: a self defender near the path's point (the floor
    // ends before 150, so the spot is the point itself).
    CPlayerControlAI& self = ai.AddAI("self", kEnemy, At(40.0f, 40.0f), 1, 10);
    // The request was for role 1; without a post the set-up turns it into role 3.
    EXPECT_EQ(self.GetBrain()->GetInfo().assignment.role, 3);
    EXPECT_EQ(self.GetBrain()->GetInfo().target.place, nullptr);
    EXPECT_NEAR(self.GetBrain()->GetInfo().target.position.Distance(point.centre), 0.0f, 1e-3f);
    // No such path: where it stands.
    CPlayerControlAI& lost = ai.AddAI("lost", kEnemy, At(-30.0f, 20.0f), 1, 77);
    EXPECT_EQ(lost.GetBrain()->GetInfo().assignment.role, 3);
    EXPECT_NEAR(lost.GetBrain()->GetInfo().target.position.Distance(At(-30.0f, 20.0f)), 0.0f, 1e-3f);
    // Militia with nothing free keeps its role and has no point.
    CPlayerControlAI& militia = ai.AddAI("militia", kEnemy, At(-30.0f, -20.0f), 5, 10);
    EXPECT_EQ(militia.GetBrain()->GetInfo().assignment.role, 5);
    EXPECT_EQ(militia.GetBrain()->GetInfo().target.guardPoint, nullptr);
    // None of the three set-ups pushed the holder off its post.
    EXPECT_EQ(held.owner, 900);

    // A role outside 0-7: no brain, the old one stays.
    CBrain* before = militia.GetBrain();
    SBrainBehaviour odd;
    odd.role = 9;
    ai.army().SetupBrain(odd, militia, SBrainBehaviourTarget());
    // The same address shows that the brain was neither replaced nor rebuilt, and the assigned
    // role below is untouched as well.
    EXPECT_EQ(militia.GetBrain(), before);
    EXPECT_EQ(militia.GetAssignedRole(), 5);
}

TEST(SetupBrainTest, SelfDefenderSpotLiesAroundAPointOfThePath)
{
    // A floor wide enough for spots 150 to 450 from the point, marked as the
    // level set-up marks the reachable ground.
    static const std::vector<uint8_t> tile = [] {
        // Built once and kept static, since building a mesh of this size is needed only one time
        // for the whole test.
        CToolNavMeshBuilder builder;
        builder.AddFloor(-500.0f, -500.0f, 500.0f, 500.0f, CPskTestWorld::kFloorHeight);
        std::vector<uint8_t> built;
        EXPECT_TRUE(builder.Build(built));
        return built;
    }();
    CTacticalLevel level(tile);
    ASSERT_TRUE(level.navMesh->MarkConnectedPolys(At(0.0f, 0.0f), 3, kNavPolyMarked));
    // Wired up by hand, because this test needs its own wide floor. Brain factory and guard paths
    // must both be in place before the first AddControl, which sets up the brain.
    CPlayerControlSet set(level.characters.random, "");
    set.GetArmy().SetBrainFactory([](int32_t, const CBrainInfo& info) -> std::unique_ptr<CBrain> {
        return std::make_unique<CCountingBrain>(info);
    });
    set.GetArmy().SetGuardPaths(&level.combat->GetRouteNetwork());
    auto node = std::make_unique<SRouteNode>();
    node->id = 3;
    auto area = std::make_unique<SRouteArea>();
    area->centre = At(0.0f, 0.0f);
    // The link back to the node stays valid after the move below: moving the unique_ptr passes on
    // ownership, the node itself keeps its address.
    area->node = node.get();
    node->areas.push_back(std::move(area));
    // The path has a point but no places, so a defender sent there finds no post and becomes a
    // self defender.
    level.combat->GetRouteNetwork().nodes.push_back(std::move(node));
    // The spot varies from one defender to the next, so several are tried. They start within 7 of
    // the point, and none of those starting positions could pass for a spot at least 150 away.
    for (int i = 0; i < 8; ++i) {
        CPlayer& player = ControlTest::AddWalker(level, "s" + std::to_string(i), kEnemy, At(float(i), 0.0f));
        SBrainBehaviour assignment;
        assignment.role = 1;
        assignment.areaId = 3;
        CPlayerControlAI* control =
            set.GetArmy().AddControl(player, *level.combat, assignment, SBrainBehaviourTarget());
        const CMatVector3 spot = control->GetBrain()->GetInfo().target.position;
        // Height is left out, as the range is meant on the ground. The point lies at the origin,
        // so the length of x and z is the distance from it.
        const float flat = CMatVector3(spot.x, 0.0f, spot.z).Distance(CMatVector3());
        EXPECT_EQ(control->GetBrain()->GetInfo().assignment.role, 3);
        // A tenth of tolerance on either side of 150 and 450.
        EXPECT_GE(flat, 149.9f) << i;
        EXPECT_LT(flat, 450.1f) << i;
    }
}

TEST(SetupBrainTest, ASecondSetUpFreesTheFirstPost)
{
    CAILevel ai;
    SRouteArea& first = ai.AddPoint(ai.AddPath(10, kEnemy), At(0.0f, 0.0f), kEnemy);
    SRouteEntry& firstPlace = ai.AddPlace(first, 0, At(5.0f, 0.0f));
    SRouteArea& second = ai.AddPoint(ai.AddPath(11, kEnemy), At(50.0f, 0.0f), kEnemy);
    SRouteEntry& secondPlace = ai.AddPlace(second, 0, At(55.0f, 0.0f));
    CPlayerControlAI& control = ai.AddAI("d", kEnemy, At(0.0f, 50.0f), 1, 10);
    ASSERT_EQ(firstPlace.owner, control.GetCharacterId());

    SBrainBehaviour moved;
    moved.role = 1;
    moved.areaId = 11;
    // Called on a control that already holds a post. The old booking has to be undone along with
    // the new one, or the first post would stay blocked with nobody on it.
    ai.army().SetupBrain(moved, control, SBrainBehaviourTarget());
    EXPECT_EQ(firstPlace.owner, ROUTE_NO_OWNER);
    // The count goes back together with the owner; a count left at 1 would contradict a place
    // without an owner.
    EXPECT_EQ(first.taken[0], 0);
    EXPECT_EQ(secondPlace.owner, control.GetCharacterId());
    EXPECT_EQ(second.taken[0], 1);
    EXPECT_EQ(control.GetBrain()->GetInfo().target.place, &secondPlace);
}

// --- Attackers ------------------------------------------------------------------

TEST(AttackerReviewTest, AnAttackerAimsAtTheNearestHostilePointAndMovesOnWhenItIsTaken)
{
    CAILevel ai;
    SRouteNode& path = ai.AddPath(10, FACTION_MERCENARIES);
    SRouteArea& near = ai.AddPoint(path, At(20.0f, 0.0f), FACTION_MERCENARIES);
    SRouteArea& middle = ai.AddPoint(path, At(60.0f, 0.0f), FACTION_MERCENARIES);
    ai.AddPoint(path, At(-90.0f, 0.0f), FACTION_MERCENARIES);
    ai.AddPoint(path, At(5.0f, 0.0f), kEnemy);  // its own side's, never a target
    CPlayerControlAI& attacker = ai.AddAI("a", kEnemy, At(0.0f, 0.0f), 0, 10);
    // The point at 20 is the nearest hostile one; the one at 5 is nearer but belongs to the
    // attacker's own side.
    EXPECT_EQ(attacker.GetBrain()->GetInfo().target.guardPoint, &near);

    // Stands for a capture. The attacker is not told; the next tick has to notice that its target
    // has changed hands.
    near.faction = kEnemy;
    ai.set.Update(false, 0.05f, *ai.level.combat);
    EXPECT_EQ(attacker.GetBrain()->GetInfo().assignment.role, 0);
    // 60 is nearer than 90, so the attack moves on to the middle point and the role stays 0.
    EXPECT_EQ(attacker.GetBrain()->GetInfo().target.guardPoint, &middle);

    // The whole path is its side's now: it defends a post there.
    SRouteEntry& post = ai.AddPlace(middle, 0, At(62.0f, 0.0f));
    // The path's own faction decides here, not its points: the one at -90 still belongs to the
    // mercenaries, and yet the attack is over.
    path.faction = kEnemy;
    ai.set.Update(false, 0.05f, *ai.level.combat);
    EXPECT_EQ(attacker.GetBrain()->GetInfo().assignment.role, 1);
    EXPECT_EQ(attacker.GetBrain()->GetInfo().target.place, &post);
    EXPECT_EQ(post.owner, attacker.GetCharacterId());
    // Unlike a building defender's change to role 2, this change reaches the assigned role as
    // well.
    EXPECT_EQ(attacker.GetAssignedRole(), 1);
}

// Without a target point, or without its path, an attacker is left alone.
TEST(AttackerReviewTest, AnAttackerWithoutAPointIsLeftAlone)
{
    CAILevel ai;
    SRouteNode& own = ai.AddPath(10, FACTION_MERCENARIES);
    // The path is hostile, but its only point already belongs to the attacker's side, so there is
    // nothing to aim at.
    ai.AddPoint(own, At(20.0f, 0.0f), kEnemy);
    CPlayerControlAI& pointless = ai.AddAI("p", kEnemy, At(0.0f, 0.0f), 0, 10);
    // No path has the id 99.
    CPlayerControlAI& pathless = ai.AddAI("q", kEnemy, At(5.0f, 0.0f), 0, 99);
    ASSERT_EQ(pointless.GetBrain()->GetInfo().target.guardPoint, nullptr);
    // The review meets a null target and an unknown path here. Neither attacker may be turned into
    // a defender on that account.
    ai.set.Update(false, 0.05f, *ai.level.combat);
    EXPECT_EQ(pointless.GetBrain()->GetInfo().assignment.role, 0);
    EXPECT_EQ(pathless.GetBrain()->GetInfo().assignment.role, 0);
    EXPECT_EQ(pathless.GetBrain()->GetInfo().target.guardPoint, nullptr);
}

// --- Help requests --------------------------------------------------------------

class HelpRequestTest : public ::testing::Test {
protected:
    // A candidate whose help score is its distance from the caller x 0.005.
    CPlayerControlAI& Candidate(float score, int32_t alert = ALERT_UNALERTED)
    {
        // The score formula turned round: a score of 0.5 needs a distance of 0.5 / 0.005 = 100.
        // This holds only while the caller stands at the origin.
        const float distance = score / 0.005f;
        CPlayerControlAI& control =
            ai.AddAI("c" + std::to_string(request.candidates.size()), kEnemy, At(distance, 0.0f), 4);
        if (alert != ALERT_UNALERTED)
            control.GetBrain()->GetAlertManager().SetState(alert, control.GetBrain()->GetInfo());
        // The order of calls becomes the candidate order, which settles ties between equal scores.
        request.candidates.push_back(control.GetCharacterId());
        return control;
    }
    // Needs a control with a brain.
    static int32_t State(const CPlayerControlAI& control) { return control.GetBrain()->GetAlertManager().GetState(); }

    CAILevel ai;
    SBrainHelpRequest request;
};

TEST_F(HelpRequestTest, KindZeroCallsThreeToFiveOfTheLowestInCandidateOrder)
{
    request.kind = 0;
    request.callerPosition = At(0.0f, 0.0f);
    // Any id other than -1 would do, as -1 is what a brain without a request shows.
    request.callerId = 4711;
    // In candidate order; five share the score 0.5.
    const float scores[] = {1.9f, 1.5f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    std::vector<CPlayerControlAI*> candidates;
    for (float score : scores)
        candidates.push_back(&Candidate(score));
    // At 0.2 it would be second in line, but it already faces an enemy and is left out.
    CPlayerControlAI& busy = Candidate(0.2f, ALERT_ENEMY_CONTACT);
    // A score of 3.0 is too high to be called. Its alert state starts lower, so that the rise can
    // be seen.
    CPlayerControlAI& far = Candidate(3.0f, ALERT_HEARD_STH);

    // A copy of the generator, drawn from in place of the real one, shows the next number without
    // using it up. This fits only as long as the number of helpers is the first draw of the
    // distribution.
    CBaseRandom peek = ai.level.characters.random;
    // Scales a 32-bit draw to 0, 1 or 2 and adds 3. A draw of 2^31 gives (2^31 * 3) >> 32 = 1,
    // hence four helpers.
    const size_t count = 3 + size_t((uint64_t(peek.NextUInt32()) * 3u) >> 32);
    ai.army().DistributeHelpRequest(request);

    // The lowest (0.1), then the tied ones in the order they were named.
    std::vector<bool> called(candidates.size(), false);
    called[2] = true;
    // Index 2 is already one of the helpers, so count - 1 remain. With a count of 4 these are the
    // indices 3, 4 and 5.
    for (size_t i = 3; i < 3 + count - 1; ++i)
        called[i] = true;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // Those not chosen are alerted too; they just get no command to follow.
        EXPECT_EQ(State(*candidates[i]), called[i] ? ALERT_FOLLOWING_SHARED_COMMAND : ALERT_HAS_HAD_ENEMY_CONTACT)
            << i << " of " << count;
        // The cooldown is set for called and uncalled alike, so that none of them asks for help
        // right after.
        EXPECT_FLOAT_EQ(candidates[i]->GetBrain()->GetInfo().helpCooldown, 15.0f);
        EXPECT_EQ(candidates[i]->GetBrain()->GetInfo().helpRequest.callerId, called[i] ? 4711 : -1) << i;
    }
    EXPECT_EQ(State(busy), ALERT_ENEMY_CONTACT);
    EXPECT_EQ(busy.GetBrain()->GetInfo().helpRequest.callerId, -1);
    // Even out of reach it goes from having heard something to having had contact, but it receives
    // no request.
    EXPECT_EQ(State(far), ALERT_HAS_HAD_ENEMY_CONTACT);
    EXPECT_EQ(far.GetBrain()->GetInfo().helpRequest.callerId, -1);
}

TEST_F(HelpRequestTest, OtherKindsCallEveryoneBelowTheirThreshold)
{
    struct SCase {
        int32_t kind;
        float score;
        bool called;
    };
    // The thresholds lie at 2 for kind 1 and at 10 for kind 2. For kind 1 that is a distance of
    // 400: 1.99 stands at 398 and is called, 2.01 at 402 is not.
    const SCase cases[] = {
        {1, 0.1f, true}, {1, 1.99f, true}, {1, 2.01f, false}, {2, 0.1f, true}, {2, 9.9f, true}, {2, 10.1f, false},
    };
    for (int32_t kind : {1, 2}) {
        // A new level for each kind, so that candidates alerted by the first request do not take
        // part in the second.
        CAILevel level;
        SBrainHelpRequest sent;
        sent.kind = kind;
        sent.callerPosition = At(0.0f, 0.0f);
        std::vector<std::pair<CPlayerControlAI*, bool>> expected;
        for (const SCase& c : cases) {
            if (c.kind != kind)
                continue;
            CPlayerControlAI& control =
                level.AddAI("k" + std::to_string(sent.candidates.size()), kEnemy, At(c.score / 0.005f, 0.0f), 4);
            sent.candidates.push_back(control.GetCharacterId());
            expected.emplace_back(&control, c.called);
        }
        level.army().DistributeHelpRequest(sent);
        for (const auto& [control, called] : expected) {
            // Checks only whether the candidate was called; the state of the others is left open.
            EXPECT_EQ(control->GetBrain()->GetAlertManager().GetState() == ALERT_FOLLOWING_SHARED_COMMAND, called)
                << "kind " << kind << " at " << control->GetPlayer().GetPosition().x;
        }
    }
}

// A control without a brain, as a savegame's odd role gives, is passed by.
TEST_F(HelpRequestTest, ControlsWithoutABrainArePassedBy)
{
    CPlayer& player = ai.AddCharacter("odd", kEnemy, At(10.0f, 0.0f));
    SBrainBehaviour odd;
    // Outside 0-7, so the control is created and kept, but without a brain.
    odd.role = 8;
    CPlayerControlAI* control = ai.army().AddControl(player, *ai.level.combat, odd, SBrainBehaviourTarget());
    ASSERT_EQ(control->GetBrain(), nullptr);
    // Kind 1 calls everyone below 2, and this character at a distance of 10 would score 0.05. Only
    // the lack of a brain keeps it from being called.
    request.kind = 1;
    request.candidates.push_back(player.GetId());
    ai.army().DistributeHelpRequest(request);
    ai.army().SetHelpCooldown({&player});
    // The score itself has a value for this case, so callers can compare it without asking for the
    // brain first.
    EXPECT_FLOAT_EQ(control->ComputeHelpScore(request), CPlayerControlAI::HELP_SCORE_NEVER);
    // It still ages its knowledge and runs its commands.
    control->PushWaitCommand(1.0f);
    // The wait command becomes current only if the tick handles a control whose brain is null.
    ai.set.Update(false, 0.05f, *ai.level.combat);
    EXPECT_EQ(control->GetCurrentCommand().kind, CPlayerCommand::Wait);
}

TEST_F(HelpRequestTest, CooldownReachesOnlyCharactersWithABrain)
{
    CPlayerControlAI& a = Candidate(0.5f);
    CPlayer& local = ai.AddCharacter("merc", FACTION_MERCENARIES, At(0.0f, 5.0f));
    // One character with a brain, one without an army control and a null pointer: the last two
    // must be skipped.
    ai.army().SetHelpCooldown({&a.GetPlayer(), &local, nullptr});
    // Shorter than the 15 seconds a distributed request leaves behind.
    EXPECT_FLOAT_EQ(a.GetBrain()->GetInfo().helpCooldown, 3.5f);
}

// --- The tick -------------------------------------------------------------------

namespace {

// Records the order in which controls run their update.
std::vector<int32_t>* updateLog = nullptr;

// Writes down its character's id and then runs the normal update. The log is reached through a
// file-level pointer, which a test sets to a vector of its own and clears before that vector goes
// out of scope.
class CLoggingBrain : public CBrain {
public:
    explicit CLoggingBrain(const CBrainInfo& info) : CBrain(info, std::make_unique<CAlertManager>()) {}
    void Update(float dt) override
    {
        // Without a log the brain behaves like the plain one.
        if (updateLog != nullptr)
            updateLog->push_back(info.GetControl().GetCharacterId());
        CBrain::Update(dt);
    }
};

}  // namespace

TEST(ControlSetTickTest, PausedTickOnlyRemovesWithdrawnControlsAndTheirPlayers)
{
    CAILevel ai;
    std::vector<int32_t> log;
    updateLog = &log;
    // Set before the first AddAI, because the brains are made while the controls are added.
    ai.army().SetBrainFactory(
        [](int32_t, const CBrainInfo& info) -> std::unique_ptr<CBrain> { return std::make_unique<CLoggingBrain>(info); });
    CPlayerControlAI& leaving = ai.AddAI("leaving", kEnemy, At(0.0f, 0.0f), 4);
    CPlayerControlAI& staying = ai.AddAI("staying", kEnemy, At(10.0f, 0.0f), 4);
    for (CPlayerControlAI* control : {&leaving, &staying}) {
        // With no reaction time left, a brain would run in the very next tick, so an empty log can
        // only come from the pause. The age of 1 gives ageing a known start.
        control->GetReactionTimer().remaining = 0.0f;
        control->GetKnowledge().SetCategoryAge(0, 1.0f);
    }
    // Copied now, because the tick below destroys the control behind this reference.
    const int32_t id = leaving.GetCharacterId();
    leaving.SetWithdrawn(true);
    // Paused, yet withdrawn characters still leave: the control goes, the player goes from the
    // combat level, and the listener hears of it once.
    ai.set.Update(true, 0.05f, *ai.level.combat);
    EXPECT_EQ(ai.army().FindControl(id), nullptr);
    EXPECT_EQ(ai.level.combat->FindPlayer(id), nullptr);
    EXPECT_EQ(ai.level.listener->Calls("player removed"), std::vector<std::string>({"player removed " + std::to_string(id)}));
    // Nobody thought or aged while paused.
    EXPECT_TRUE(log.empty());
    EXPECT_FLOAT_EQ(staying.GetKnowledge().GetCategoryAge(0), 1.0f);

    // The same set-up without the pause, to show that the brain was ready to run and the pause
    // held it back.
    ai.set.Update(false, 0.05f, *ai.level.combat);
    EXPECT_EQ(log, std::vector<int32_t>({staying.GetCharacterId()}));
    EXPECT_GT(staying.GetKnowledge().GetCategoryAge(0), 1.0f);
    // The log is a local of this test, so the pointer must not outlive it.
    updateLog = nullptr;
}

TEST(ControlSetTickTest, UnpausedTickRunsLocalsThenAIByAscendingId)
{
    CAILevel ai;
    std::vector<int32_t> log;
    updateLog = &log;
    ai.army().SetBrainFactory(
        [](int32_t, const CBrainInfo& info) -> std::unique_ptr<CBrain> { return std::make_unique<CLoggingBrain>(info); });
    // Added out of id order.
    CPlayer& first = ai.AddCharacter("first", kEnemy, At(0.0f, 0.0f));
    CPlayer& second = ai.AddCharacter("second", kEnemy, At(10.0f, 0.0f));
    CPlayer& merc = ai.AddCharacter("merc", FACTION_MERCENARIES, At(20.0f, 0.0f));
    SBrainBehaviour wanderer;
    wanderer.role = 4;
    // The later character goes in first, so a tick in order of adding would log the ids the wrong
    // way round.
    ai.set.AddControl(second, *ai.level.combat, wanderer, SBrainBehaviourTarget());
    ai.set.AddControl(first, *ai.level.combat, wanderer, SBrainBehaviourTarget());
    // The same call as for the army's characters; the faction decides which side's control is
    // made.
    CPlayerControl* local = ai.set.AddControl(merc, *ai.level.combat, wanderer, SBrainBehaviourTarget());
    ASSERT_NE(dynamic_cast<CPlayerControlLocal*>(local), nullptr);
    for (const auto& [id, control] : ai.army().GetControls())
        control->GetReactionTimer().remaining = 0.0f;
    // The local control has no logging brain, so its command becoming current is the sign that it
    // ran.
    local->PushWaitCommand(1.0f);
    ai.set.Update(false, 0.05f, *ai.level.combat);
    EXPECT_EQ(log, std::vector<int32_t>({first.GetId(), second.GetId()}));
    EXPECT_EQ(local->GetCurrentCommand().kind, CPlayerCommand::Wait);

    // Starts with a stale entry: the collection must empty the vector first, otherwise four
    // entries would come back.
    std::vector<CPlayerControl*> all{nullptr};
    ai.set.CollectControls(all);
    ASSERT_EQ(all.size(), 3u);
    // The collected order is the tick's order too: locals first, then the army by id.
    EXPECT_EQ(all[0], local);
    EXPECT_EQ(all[1]->GetCharacterId(), first.GetId());
    EXPECT_EQ(all[2]->GetCharacterId(), second.GetId());
    EXPECT_EQ(ai.set.FindAnyControl(second.GetId()), all[2]);
    EXPECT_EQ(ai.set.FindAnyControl(merc.GetId()), local);
    EXPECT_EQ(ai.set.FindAnyControl(9999), nullptr);
    // Both sides' controls go by id.
    ai.set.RemoveControl(merc.GetId());
    ai.set.RemoveControl(first.GetId());
    // An unknown id changes nothing.
    ai.set.RemoveControl(9999);
    ai.set.CollectControls(all);
    EXPECT_EQ(all.size(), 1u);
    // The grid knows the AI characters with a body.
    ASSERT_NE(ai.army().GetProximityGrid(), nullptr);
    // Still 2, although one of the two army controls has just been removed: the grid keeps what
    // the last tick put in. The mercenary was never part of it.
    EXPECT_EQ(ai.army().GetProximityGrid()->GetEntryCount(), 2);
    updateLog = nullptr;
}

TEST(ControlSetTickTest, AddingAControlTwiceDestroysTheFirstAndFreesItsPost)
{
    CAILevel ai;
    SRouteArea& point = ai.AddPoint(ai.AddPath(10, kEnemy), At(0.0f, 0.0f), kEnemy);
    SRouteEntry& post = ai.AddPlace(point, 0, At(5.0f, 0.0f));
    // A second free place, so that a first post left booked would show as a count of 2.
    ai.AddPlace(point, 0, At(6.0f, 0.0f));
    CPlayer& player = ai.AddCharacter("twice", kEnemy, At(0.0f, 20.0f));
    SBrainBehaviour defender;
    defender.role = 1;
    defender.areaId = 10;
    CPlayerControlAI* first = ai.army().AddControl(player, *ai.level.combat, defender, SBrainBehaviourTarget());
    // The place belongs to the level's paths and outlives the brain that holds it; the control in
    // first does not survive the second AddControl.
    SRouteEntry* held = first->GetBrain()->GetInfo().target.place;
    ASSERT_NE(held, nullptr);
    // The old control has to give its post back as it goes, since owner and count live in the
    // level and not in the control.
    CPlayerControlAI* second = ai.army().AddControl(player, *ai.level.combat, defender, SBrainBehaviourTarget());
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(ai.army().GetControls().size(), 1u);
    EXPECT_EQ(ai.army().FindControl(player.GetId()), second);
    // One post held, by the new control's brain.
    EXPECT_EQ(point.taken[0], 1);
    EXPECT_EQ(second->GetBrain()->GetInfo().target.place->owner, player.GetId());
    (void)post;
}

TEST(ControlSetTickTest, ClearingTheArmyDropsItsControlsAndGrid)
{
    CAILevel ai;
    ai.AddAI("a", kEnemy, At(0.0f, 0.0f), 4);
    // The pointer to the guard paths is dropped along with controls and grid, because the paths
    // belong to the level about to go.
    ai.set.ReleaseLevelControls();
    EXPECT_TRUE(ai.army().GetControls().empty());
    EXPECT_EQ(ai.army().GetProximityGrid(), nullptr);
    EXPECT_EQ(ai.army().GetGuardPaths(), nullptr);
}

TEST(ControlSetTickTest, ACharacterTakenOverByTheHumanSideLeavesItsPost)
{
    CAILevel ai;
    SRouteArea& point = ai.AddPoint(ai.AddPath(10, kEnemy), At(0.0f, 0.0f), kEnemy);
    SRouteEntry& post = ai.AddPlace(point, 0, At(5.0f, 0.0f));
    CPlayerControlAI& control = ai.AddAI("turned", kEnemy, At(0.0f, 20.0f), 1, 10);
    // Taken from the control while it still exists; the takeover below destroys it, but the player
    // stays.
    CPlayer& player = control.GetPlayer();
    ASSERT_EQ(post.owner, player.GetId());
    ASSERT_EQ(point.taken[0], 1);

    ai.set.AddLocalControl(player, *ai.level.combat, -1);
    EXPECT_EQ(ai.army().FindControl(player.GetId()), nullptr);
    // The player still stands in the level, so nothing else would free it.
    EXPECT_EQ(post.owner, ROUTE_NO_OWNER);
    EXPECT_EQ(point.taken[0], 0);
    // The next defender of the path gets it.
    CPlayerControlAI& next = ai.AddAI("next", kEnemy, At(0.0f, 30.0f), 1, 10);
    // The path has only this one place, so the next defender can hold it only if owner and count
    // were both freed.
    EXPECT_EQ(post.owner, next.GetCharacterId());
}

TEST(ControlSetTickTest, ReleasingTheControlsForgetsTheLevelSide)
{
    CAILevel ai;
    // Only its address is kept: the level's own side is gone with the level.
    int32_t standIn = 0;
    // The address is never followed, only checked for being null, so any object will do.
    ai.army().SetLevelSide(reinterpret_cast<CLevelSide*>(&standIn));
    ai.set.ReleaseLevelControls();
    EXPECT_EQ(ai.army().GetLevelSide(), nullptr);
}

TEST(ControlSetTickTest, AHolderWithoutABrainLeavesItsPostWhenTakenOver)
{
    CAILevel ai;
    SRouteArea& point = ai.AddPoint(ai.AddPath(10, kEnemy), At(0.0f, 0.0f), kEnemy);
    SRouteEntry& post = ai.AddPlace(point, 0, At(5.0f, 0.0f));
    CPlayer& player = ai.AddCharacter("placed", kEnemy, At(0.0f, 20.0f));
    // A default behaviour gives a control without a brain, as the assertion below makes sure.
    SBrainBehaviour none;
    ai.set.AddControl(player, *ai.level.combat, none, SBrainBehaviourTarget());
    ASSERT_NE(ai.army().FindControl(player.GetId()), nullptr);
    ASSERT_EQ(ai.army().FindControl(player.GetId())->GetBrain(), nullptr);
    // Placed on its post by the level before any brain knew of it.
    SLevelRouteNetwork::SetEntryOwner(post, player.GetId());
    ASSERT_EQ(point.taken[0], 1);

    // With no brain there is no target that names the post, so it has to be found by the
    // character's id.
    ai.set.AddLocalControl(player, *ai.level.combat, -1);
    EXPECT_EQ(post.owner, ROUTE_NO_OWNER);
    EXPECT_EQ(point.taken[0], 0);
}
