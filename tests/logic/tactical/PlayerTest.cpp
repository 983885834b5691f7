// The tactical player: its floor probe, speed and turn tables, hits,
// staggers, dying and death with the shared experience and the drops, its
// chunk; and the action tick driver with its queues.
#include "PlayerListenerTestSupport.h"
#include "TacticalTestSupport.h"

#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/PlayerActionArmament.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/tactical/PlayerSensor.h"
#include "logic/tactical/PlayerState.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/Container.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/Network.h"
#include "logic/world/WorldCharacter.h"
#include "navigation/NavMoveEntities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

constexpr float kFloor = CPskTestWorld::kFloorHeight;
constexpr float kPi = 3.14159265f;

// A crowd entity the test moves by hand.
class CFakeEntity : public TacticalTest::CStillEntity {
public:
    explicit CFakeEntity(const CMatVector3& position, CNavMesh* mesh = nullptr) : CStillEntity(position, mesh) {}
    void GetVelocity(CMatVector3& out) const override { out = velocity; }
    void GetDesiredVelocity(CMatVector3& out) const override { out = velocity; }
    float GetMaxSpeed() const override { return maxSpeed; }
    float GetMaxAcceleration() const override { return maxAcceleration; }
    void SetMaxSpeed(float value) override { maxSpeed = value; }
    void SetMaxAcceleration(float value) override { maxAcceleration = value; }
    int GetMoveState() const override { return state; }
    void SetMoveState(int value) override { state = value; }
    void SetOffMeshTraversal(uint32_t link, bool entering) override
    {
        traversals.push_back(std::to_string(link) + (entering ? " entering" : " leaving"));
    }

    CMatVector3 velocity;
    float maxSpeed = -1.0f;
    float maxAcceleration = -1.0f;
    int state = kNavMoveWalking;
    std::vector<std::string> traversals;
};

// Records the calls the tests look at, as lines.
class CPlayerLog : public TacticalTest::CQuietPlayerListener {
public:
    void SetIdleVariant(int32_t state) override { Log("idle " + std::to_string(state)); }
    void OnStanceChanged(int32_t stance, bool) override { Log("stance " + std::to_string(stance)); }
    void OnHideWeapon() override
    {
        if (verbose)
            Log("hide");
    }
    void OnShowWeapon(int32_t category, int32_t weapon, int32_t attachment, bool) override
    {
        if (verbose)
            Log("show " + std::to_string(category) + " " + std::to_string(weapon) + " " + std::to_string(attachment));
    }
    void OnDeath() override { Log("death"); }
    void OnLadderFall(int32_t phase) override { Log("fall " + std::to_string(phase)); }
    void OnKilledRagdoll(const CMatVector3&, int32_t zone) override { Log("ragdoll " + std::to_string(zone)); }
    void SetAnimationSpeed(float value) override { speed = value; }
    void OnDamaged(int32_t amount, uint32_t) override { Log("damaged " + std::to_string(amount)); }
    void OnHitReaction() override { Log("hit reaction"); }
    void OnEvent(const CPlayerEvent& event) override
    {
        Log("event " + std::to_string(event.id) + " " + std::to_string(event.valueA));
    }

    void Log(const std::string& line) { calls.push_back(line); }
    bool Has(const std::string& line) const { return std::find(calls.begin(), calls.end(), line) != calls.end(); }

    std::vector<std::string> calls;
    float speed = 0.0f;
    bool verbose = false;  // also the weapon calls
};

// An action whose Begin and Update results the test sets; counts its calls.
class CTestAction : public CPlayerAction {
public:
    CTestAction(CCombat& combat, CPlayer& player, float duration, int32_t type, int32_t beginResult = 1,
                int32_t updateResult = 1, int32_t priority = 0)
        : CPlayerAction(combat, player, duration, type),
          beginResult(beginResult),
          updateResult(updateResult),
          priority(priority)
    {
    }
    int32_t GetInterruptPriority() const override { return priority; }
    int32_t Begin(CCharacterEventQueue&) override
    {
        ++begins;
        return beginResult;
    }
    int32_t Update(float, CCharacterEventQueue&, const PlayerListenerList&) override
    {
        ++updates;
        return updateResult;
    }
    void End(CCharacterEventQueue& events) override
    {
        ++ends;
        CPlayerAction::End(events);
    }
    void NotifyListener(CPlayerListener&) override {}

    int32_t beginResult;
    int32_t updateResult;
    int32_t priority;
    int begins = 0;
    int updates = 0;
    int ends = 0;
};

std::vector<int32_t> PendingIds(CWorldCharacter& character)
{
    std::vector<int32_t> ids;
    for (const auto& event : character.GetEvents().GetPending())
        ids.push_back(event->id);
    return ids;
}

int32_t PendingValue(CWorldCharacter& character, int32_t id)
{
    for (const auto& event : character.GetEvents().GetPending()) {
        if (event->id == id)
            return event->valueA;
    }
    return -100;
}

// A player with a hand-moved entity; the entity belongs to the player.
CPlayer& AddWalker(CTacticalLevel& level, const std::string& name, int32_t faction, const CMatVector3& at,
                   CFakeEntity*& entity, int32_t value = 60)
{
    CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate(name, faction, value));
    entity = new CFakeEntity(at);
    auto* player = new CPlayer(*level.combat, character, at, 0.0f, entity);
    EXPECT_TRUE(level.combat->AddPlayer(player));
    return *player;
}

TEST(PlayerFloor, GroundHeightIsTheMedianOfFiveProbes)
{
    CTacticalLevel level;
    const float offsets[5][2] = {{0, 0}, {1.5f, 1.5f}, {-1.5f, 1.5f}, {1.5f, -1.5f}, {-1.5f, -1.5f}};
    struct SCase {
        std::vector<float> raised;  // the top of a column under each probe, 0 for none
        float expected;
    };
    const SCase cases[] = {
        {{0, 0, 0, 0, 0}, kFloor},
        {{0, 9, 0, 0, 0}, kFloor},
        {{0, 9, 8, 0, 0}, kFloor},
        {{0, 6, 5, 4, 0}, 4.0f},  // three of five raised: the lowest of them
        {{3, 6, 5, 4, 7}, 5.0f},
    };
    float x = -90.0f;
    for (const SCase& c : cases) {
        for (int i = 0; i < 5; ++i) {
            if (c.raised[i] > 0.0f) {
                const float half = 0.5f * (c.raised[i] - kFloor);
                level.AddBox(CMatVector3(x + offsets[i][0], kFloor + half, 80.0f + offsets[i][1]),
                             CMatVector3(0.4f, half, 0.4f));
            }
        }
        const CMatVector3 ground = CPlayer::ProbeFloor(CTacticalLevel::Floor(x, 80.0f));
        EXPECT_FLOAT_EQ(ground.y, c.expected) << x;
        // A player built on an entity stands on the probed floor.
        CFakeEntity* entity = nullptr;
        CPlayer& player = AddWalker(level, "walker" + std::to_string(int(x)), FACTION_ARMY,
                                    CTacticalLevel::Floor(x, 80.0f), entity);
        EXPECT_FLOAT_EQ(player.GetGroundPosition().y, c.expected) << x;
        x += 20.0f;
    }
    // Nothing below: the point itself.
    EXPECT_FLOAT_EQ(CPlayer::ProbeFloor(CMatVector3(0.0f, -50.0f, 0.0f)).y, -50.0f);
}

TEST(PlayerMovement, SpeedAndTurnFollowTheTables)
{
    CTacticalLevel level;
    CFakeEntity* entity = nullptr;
    CPlayer& player = AddWalker(level, "runner", FACTION_ARMY, CTacticalLevel::Floor(0, 80), entity);
    player.SetStance(CPlayer::STANCE_DUCKED);
    entity->velocity = CMatVector3(0.0f, 0.0f, 10.0f);
    // The first tick turns at the construction's mode 5 (0.8 rev/s), then
    // idle mode 4 (0.6 rev/s when ducked).
    level.combat->Update(0.1f);
    EXPECT_NEAR(player.GetTargetAngle(), kPi / 2, 1e-5f);
    EXPECT_NEAR(player.GetAngle(), 0.8f * 2 * kPi * 0.1f, 1e-5f);
    EXPECT_EQ(player.GetMovementMode(), 4);
    level.combat->Update(0.1f);
    EXPECT_NEAR(player.GetAngle(), (0.8f + 0.6f) * 2 * kPi * 0.1f, 1e-5f);
    // Agility 60: 0.88 of the table speed; the entity got both values.
    EXPECT_NEAR(entity->maxSpeed, 0.3f * 36.0f * 0.88f, 1e-4f);
    EXPECT_NEAR(entity->maxAcceleration, 30.0f, 1e-4f);
    level.combat->Update(1.0f);
    EXPECT_NEAR(player.GetAngle(), kPi / 2, 1e-5f);  // a step past the target ends on it

    // A slow walk below 5 units per second keeps the target heading.
    entity->velocity = CMatVector3(-4.0f, 0.0f, 0.0f);
    level.combat->Update(0.1f);
    EXPECT_NEAR(player.GetTargetAngle(), kPi / 2, 1e-5f);

    struct SCase {
        int32_t stance;
        float speed;
        float acceleration;
    };
    const SCase cases[] = {{0, 0.25f, 25.0f}, {1, 0.3f, 30.0f}, {2, 1.2f, 120.0f}, {3, 0.35f, 35.0f}};
    for (const SCase& c : cases) {
        player.SetStance(c.stance);
        EXPECT_NEAR(player.GetMaxSpeed(), c.speed * 36.0f * 0.88f, 1e-4f) << c.stance;
        EXPECT_NEAR(player.GetMaxAcceleration(), c.acceleration, 1e-4f) << c.stance;
    }
    // A treater holds the character still; mode 5 has no speed and the
    // smallest acceleration becomes 100.
    CTestAction treater(*level.combat, player, 5.0f, 13);
    player.AddTreater(&treater);
    level.combat->Update(0.1f);
    EXPECT_EQ(player.GetMovementMode(), 5);
    EXPECT_EQ(player.GetMaxSpeed(), 0.0f);
    EXPECT_EQ(player.GetMaxAcceleration(), 100.0f);
    player.RemoveTreater(&treater);
    // A stance past the table has no speed.
    player.SetStance(4);
    EXPECT_EQ(player.GetMaxSpeed(), 0.0f);
}

TEST(PlayerDamage, HitsStaggerAndRecordTheirSourcesUnlessDying)
{
    CTacticalLevel level;
    CFakeEntity* entity = nullptr;
    CPlayer& player = AddWalker(level, "target", FACTION_ARMY, CTacticalLevel::Floor(0, 80), entity);
    CPlayerLog log;
    player.AddListener(&log);

    // Without an action a stagger becomes the action.
    int32_t amount = 10;
    uint32_t flags = 0;
    player.ReceiveDamage(*level.combat, 1, amount, flags, 1.0f, 42, true, CWorldCharacter::DAMAGE_PLAIN);
    ASSERT_NE(player.GetAction(), nullptr);
    EXPECT_EQ(player.GetAction()->GetType(), CPlayerAction::TYPE_STAGGER);
    EXPECT_EQ(player.GetDamageSources(), std::vector<int32_t>{42});
    EXPECT_TRUE(log.Has("damaged " + std::to_string(amount)));
    EXPECT_EQ(PendingIds(player.GetCharacter()).front(), 0);
    EXPECT_GT(player.pendingNoise, 0.0f);

    // A running heal starts over after a stagger in its pre-queue.
    auto* heal = new CTestAction(*level.combat, player, 5.0f, 13);
    player.SetAction(heal);
    for (int i = 0; i < 3; ++i)
        level.combat->Update(0.5f);
    EXPECT_GT(heal->GetElapsed(), 0.0f);
    amount = 5;
    flags = 0;
    player.ReceiveDamage(*level.combat, 1, amount, flags, 1.0f, 42, false, CWorldCharacter::DAMAGE_PLAIN);
    EXPECT_EQ(heal->GetElapsed(), 0.0f);
    ASSERT_EQ(heal->GetPreQueue().size(), 1u);
    EXPECT_EQ(heal->GetInnermostAction()->GetType(), CPlayerAction::TYPE_STAGGER);
    EXPECT_EQ(player.GetDamageSources().size(), 1u);  // each source once

    // A dying character is neither staggered nor remembers the source.
    player.SetAction(nullptr);
    player.GetCharacter().SetFlags(player.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DYING);
    amount = 5;
    flags = 0;
    player.ReceiveDamage(*level.combat, 1, amount, flags, 1.0f, 43, false, CWorldCharacter::DAMAGE_PLAIN);
    EXPECT_EQ(player.GetAction(), nullptr);
    EXPECT_EQ(player.GetDamageSources(), std::vector<int32_t>{42});
}

TEST(PlayerDamage, DyingFallsForwardUnlessTheActionResists)
{
    CTacticalLevel level;
    CFakeEntity* entity = nullptr;
    CPlayer& player = AddWalker(level, "dying", FACTION_ARMY, CTacticalLevel::Floor(0, 80), entity);
    CPlayerLog log;
    player.AddListener(&log);
    // An action above the dying level holds the body state.
    player.SetAction(new CTestAction(*level.combat, player, 10.0f, 7, 1, 1, 3));
    CWorldCharacter& character = player.GetCharacter();
    character.SetFlags(character.GetFlags() | CWorldCharacter::FLAG_DYING);
    character.SetTimer(CWorldCharacter::TIMER_DYING, 100.0f);
    level.combat->Update(0.1f);
    EXPECT_NE(player.GetBodyState(), CPlayer::BODY_DYING);

    player.SetAction(new CTestAction(*level.combat, player, 10.0f, 7, 1, 1, 2));
    level.combat->Update(0.1f);
    EXPECT_EQ(player.GetBodyState(), CPlayer::BODY_DYING);
    ASSERT_NE(player.GetAction(), nullptr);
    EXPECT_EQ(player.GetAction()->GetType(), CPlayerAction::TYPE_DYING_FALL_FORWARD);
    EXPECT_EQ(player.GetStance(), CPlayer::STANCE_PRONE);
    EXPECT_TRUE(log.Has("idle 4"));
    EXPECT_TRUE(log.Has("death"));
    EXPECT_EQ(entity->state, kNavMoveExcluded);
    EXPECT_EQ(player.GetMovementMode(), 6);
    EXPECT_FALSE(player.IsFree());
}

TEST(PlayerDeath, ExperienceIsSplitAmongMercenarySourcesAndAMercenaryDropsEverything)
{
    CTacticalLevel level;
    auto victimTemplate = LogicTest::MakeTemplate("victim", FACTION_MERCENARIES, 60,
                                                  {LogicTest::kPistol, LogicTest::kShirt, LogicTest::kMedikit});
    victimTemplate->values[SCharacterTemplate::VALUE_XP_FOR_KILLING] = 100;
    CWorldCharacter& victimCharacter = level.characters.Make(std::move(victimTemplate));
    auto* victim = new CPlayer(*level.combat, victimCharacter, CTacticalLevel::Floor(0, 80), 0.0f);
    ASSERT_TRUE(level.combat->AddPlayer(victim));
    CPlayerLog log;
    victim->AddListener(&log);

    std::vector<CPlayer*> mercs;
    for (int i = 0; i < 3; ++i)
        mercs.push_back(&level.AddPlayer("merc" + std::to_string(i), FACTION_MERCENARIES,
                                         CTacticalLevel::Floor(10.0f * float(i + 1), 60)));
    CPlayer& enemy = level.AddPlayer("enemy", FACTION_ARMY, CTacticalLevel::Floor(-10, 60));
    for (CPlayer* source : {mercs[0], &enemy, mercs[1], mercs[2]}) {
        int32_t amount = 1;
        uint32_t flags = 0;
        victim->ReceiveDamage(*level.combat, 1, amount, flags, 1.0f, source->GetId(), false,
                              CWorldCharacter::DAMAGE_PLAIN);
    }
    ASSERT_EQ(victim->GetDamageSources().size(), 4u);
    const int32_t before = mercs[0]->GetCharacter().GetExperience().GetPoints();

    victim->Die(CMatVector3(1.0f, 0.0f, 0.0f), 2, *level.combat);
    // 100 / 3 = 33 each, scaled by Wisdom 60: round(1.6 x 0.5 x 33) = 26.
    for (CPlayer* merc : mercs) {
        EXPECT_EQ(merc->GetCharacter().GetExperience().GetPoints(), before + 26);
        EXPECT_EQ(PendingValue(merc->GetCharacter(), 42), 26);
    }
    EXPECT_EQ(PendingValue(enemy.GetCharacter(), 42), -100);
    EXPECT_TRUE(victim->GetDamageSources().empty());
    EXPECT_FALSE(victim->IsAlive());
    EXPECT_TRUE(log.Has("ragdoll 2"));
    EXPECT_EQ(level.combat->CountKilledNamed("victim"), 1);

    // The whole inventory lies in one pile where the body fell.
    const CCombatItemContainer* pile = nullptr;
    for (const auto& [id, item] : level.combat->GetItems()) {
        if (item->GetType() == COMBAT_ITEM_CONTAINER)
            pile = static_cast<const CCombatItemContainer*>(item);
    }
    ASSERT_NE(pile, nullptr);
    std::vector<int16_t> ids;
    for (const auto& [slot, stack] : pile->GetContainer().GetSlots())
        ids.push_back(stack.id);
    for (const int16_t id : {LogicTest::kPistol, LogicTest::kShirt, LogicTest::kMedikit})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    EXPECT_TRUE(level.combat->GetHumanKnowledge().KnowsItem(pile->GetId()));
}

TEST(PlayerDeath, AlliesWhoSeeTheBodyLearnOfIt)
{
    CTacticalLevel level;
    CPlayer& victim = level.AddPlayerWithBody("victim", FACTION_ARMY, CTacticalLevel::Floor(0, -60));
    CPlayer& witness = level.AddPlayerWithBody("witness", FACTION_ARMY, CTacticalLevel::Floor(15, -60), kPi);
    // Behind the wall, in reach but blind to the body.
    CPlayer& hidden = level.AddPlayerWithBody("hidden", FACTION_ARMY, CTacticalLevel::Floor(-15, -60));
    level.AddBox(CMatVector3(-7.0f, 20.0f, -60.0f), CMatVector3(1.0f, 20.0f, 10.0f));
    level.combat->Update(0.0f);
    victim.Die(CMatVector3(), 1, *level.combat);
    EXPECT_NE(witness.GetSensor()->GetKnowledge().FindKnownPlayer(victim.GetId()), nullptr);
    EXPECT_EQ(hidden.GetSensor()->GetKnowledge().FindKnownPlayer(victim.GetId()), nullptr);
}

TEST(PlayerDeath, HeadlessDeadPlayerStaysWhereItFell)
{
    CTacticalLevel level;
    CFakeEntity* entity = nullptr;
    CPlayer& player = AddWalker(level, "fallen", FACTION_ARMY, CTacticalLevel::Floor(5, 80), entity);
    player.GetCharacter().SetFlags(player.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DEAD);
    level.combat->Update(0.1f);
    ASSERT_FALSE(player.IsAlive());
    EXPECT_EQ(player.GetEntity(), nullptr);
    for (int i = 0; i < 20; ++i)
        level.combat->Update(0.1f);
    EXPECT_FLOAT_EQ(player.GetGroundPosition().y, kFloor);
    EXPECT_FLOAT_EQ(player.GetPosition().y, kFloor);
    EXPECT_FLOAT_EQ(player.GetBodySamplePoints().points[0].y, kFloor + 17.0f);
}

TEST(PlayerChunk, RoundTripAndOlderVersions)
{
    CTacticalLevel level;
    CPlayer& player = level.AddPlayer("saved", FACTION_ARMY, CTacticalLevel::Floor(0, 80));
    player.SetStance(CPlayer::STANCE_DUCKED);
    player.SetAlertLevel(6);
    player.SetGuardWhenIdle(true);
    player.GetPlantedCharges().push_back(17);
    player.GetAvoidance().SetRequest(3, CMatVector3(1.0f, 2.0f, 3.0f));
    int32_t amount = 12;
    uint32_t flags = 0;
    player.ReceiveDamage(*level.combat, 1, amount, flags, 1.0f, 9, false, CWorldCharacter::DAMAGE_PLAIN);

    CBaseMemoryStreamOut out;
    ASSERT_TRUE(CFileObject::WriteChunk(out, player));
    CPlayer& copy = level.AddPlayer("copy", FACTION_ARMY, CTacticalLevel::Floor(10, 80));
    {
        CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
        ASSERT_TRUE(CFileObject::ReadChunk(in, copy));
    }
    EXPECT_EQ(copy.GetStance(), CPlayer::STANCE_DUCKED);
    EXPECT_EQ(copy.GetAlertLevel(), 6);
    EXPECT_TRUE(copy.GetGuardWhenIdle());
    EXPECT_EQ(copy.GetDamageSources(), std::vector<int32_t>{9});
    EXPECT_EQ(copy.GetPlantedCharges(), std::vector<int32_t>{17});
    EXPECT_EQ(copy.GetDamageTotal(), player.GetDamageTotal());
    ASSERT_EQ(copy.GetAvoidance().requests.size(), 1u);
    EXPECT_FLOAT_EQ(copy.GetAvoidance().requests[0].push.z, 3.0f);
    // The movement mode comes back as it was, not as a new player's.
    {
        CBaseMemoryStreamOut body;
        for (int32_t value : {1, 1, 0, 3})
            body.WriteInt32(value);
        body.WriteUInt32(0);
        body.WriteBool(false);
        body.WriteUInt32(CPlayer::STATE_ALIVE);
        for (int i = 0; i < 3; ++i)
            body.WriteUInt32(0);
        CBaseMemoryStreamIn in(body.GetBuffer(), body.Tell(), false, false);
        ASSERT_TRUE(copy.Load(in, 3));
        EXPECT_EQ(copy.GetMovementMode(), 3);
    }

    // Version 1: no damage total and no move-assistance entries.
    CBaseMemoryStreamOut v1;
    for (int32_t value : {0, 1, 0, 4})
        v1.WriteInt32(value);
    v1.WriteBool(false);
    v1.WriteUInt32(CPlayer::STATE_ALIVE);
    v1.WriteUInt32(1);
    v1.WriteInt32(5);
    v1.WriteUInt32(0);
    CPlayer& old = level.AddPlayer("old", FACTION_ARMY, CTacticalLevel::Floor(20, 80));
    {
        CBaseMemoryStreamIn in(v1.GetBuffer(), v1.Tell(), false, false);
        ASSERT_TRUE(old.Load(in, 1));
    }
    EXPECT_EQ(old.GetStance(), 0);
    EXPECT_EQ(old.GetDamageTotal(), 0u);
    EXPECT_EQ(old.GetDamageSources(), std::vector<int32_t>{5});
    EXPECT_TRUE(old.GetAvoidance().requests.empty());

    // A count beyond the data, a stance or movement mode past the table:
    // refused, unchanged.
    struct SBad {
        const char* name;
        int32_t stance;
        uint32_t sourceCount;
        int32_t mode;
    };
    for (const SBad& bad : {SBad{"count", 1, 0x7FFFFFFF, 4}, SBad{"stance", 9, 0, 4}, SBad{"mode", 1, 0, 7},
                            SBad{"negative mode", 1, 0, -1}}) {
        CBaseMemoryStreamOut body;
        for (int32_t value : {bad.stance, 1, 0, bad.mode})
            body.WriteInt32(value);
        body.WriteUInt32(0);
        body.WriteBool(false);
        body.WriteUInt32(CPlayer::STATE_ALIVE);
        body.WriteUInt32(bad.sourceCount);
        body.WriteUInt32(0);  // planted charges
        body.WriteUInt32(0);  // move-assistance entries
        CBaseMemoryStreamIn in(body.GetBuffer(), body.Tell(), false, false);
        EXPECT_FALSE(old.Load(in, 3)) << bad.name;
        EXPECT_EQ(old.GetStance(), 0) << bad.name;
    }
}

TEST(PlayerActionTick, BeginUpdateAndPostQueueOrder)
{
    CTacticalLevel level;
    CPlayer& player = level.AddPlayer("actor", FACTION_ARMY, CTacticalLevel::Floor(0, 80));
    CCharacterEventQueue& events = player.GetCharacter().GetEvents();
    const PlayerListenerList none;

    // Begin 0 ends at once; Update never runs.
    CTestAction failing(*level.combat, player, 1.0f, 5, 0);
    EXPECT_EQ(failing.Tick(0.1f, events, none), 0);
    EXPECT_EQ(failing.ends, 1);
    EXPECT_EQ(failing.updates, 0);
    CTestAction done(*level.combat, player, 1.0f, 5, 2);
    EXPECT_EQ(done.Tick(0.1f, events, none), 2);
    EXPECT_EQ(done.ends, 1);

    // A move does not update in the tick of its Begin; other types do.
    CTestAction move(*level.combat, player, 1.0f, 0);
    EXPECT_EQ(move.Tick(0.1f, events, none), 1);
    EXPECT_EQ(move.updates, 0);
    CTestAction other(*level.combat, player, 1.0f, 5);
    EXPECT_EQ(other.Tick(0.1f, events, none), 1);
    EXPECT_EQ(other.updates, 1);

    // Update done with an empty post-queue: finished one tick later.
    CTestAction quick(*level.combat, player, 1.0f, 5, 1, 2);
    EXPECT_EQ(quick.Tick(0.1f, events, none), 1);
    EXPECT_TRUE(quick.IsDurationReached());
    EXPECT_EQ(quick.Tick(0.1f, events, none), 2);

    // A post-queue runs after the own work, each sub-action finishing one
    // tick after its own work.
    CTestAction withPost(*level.combat, player, 1.0f, 5, 1, 2);
    auto* post = new CTestAction(*level.combat, player, 1.0f, 5, 1, 2);
    withPost.PushPost(post);
    EXPECT_EQ(withPost.Tick(0.1f, events, none), 1);  // own work done
    EXPECT_EQ(post->updates, 0);
    EXPECT_EQ(withPost.GetInnermostAction(), post);
    EXPECT_EQ(withPost.Tick(0.1f, events, none), 1);  // post updates, done
    EXPECT_EQ(withPost.Tick(0.1f, events, none), 1);  // post finished and removed
    EXPECT_TRUE(withPost.GetPostQueue().empty());
    EXPECT_EQ(withPost.Tick(0.1f, events, none), 2);
}

TEST(PlayerActionTick, ScaledTimeAndExperienceReward)
{
    CTacticalLevel level;
    struct SCase {
        int32_t agility;
        float speed;
    };
    for (const SCase& c : {SCase{100, 1.0f}, SCase{0, 0.7f}, SCase{60, 0.88f}}) {
        CWorldCharacter& character =
            level.characters.Make(LogicTest::MakeTemplate("agile" + std::to_string(c.agility), FACTION_MERCENARIES));
        character.SetAttribute(CWorldCharacter::ATTRIBUTE_AGILITY, c.agility);
        auto* player = new CPlayer(*level.combat, character, CTacticalLevel::Floor(float(c.agility), 80), 0.0f);
        ASSERT_TRUE(level.combat->AddPlayer(player));
        CPlayerLog log;
        const PlayerListenerList listeners{&log, nullptr};
        CTestAction action(*level.combat, *player, 1.0f, 5);
        action.Tick(0.5f, character.GetEvents(), listeners);
        EXPECT_NEAR(action.GetElapsed(), c.speed * 0.5f, 1e-5f) << c.agility;
        EXPECT_NEAR(log.speed, c.speed, 1e-5f) << c.agility;
    }

    CPlayer& player = level.AddPlayer("rewarded", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 70));
    CWorldCharacter& character = player.GetCharacter();
    for (const int32_t reward : {0, -3, 10}) {
        character.GetEvents().Clear();
        const int32_t before = character.GetExperience().GetPoints();
        CTestAction action(*level.combat, player, 1.0f, 5, 1, 2);
        action.SetExperienceReward(reward);
        action.Tick(0.1f, character.GetEvents(), {});
        // round(1.6 x 0.5 x 10) = 8 for Wisdom 60.
        const int32_t expected = reward >= 1 ? 8 : 0;
        EXPECT_EQ(character.GetExperience().GetPoints() - before, expected) << reward;
        EXPECT_EQ(PendingValue(character, 42), reward >= 1 ? expected : -100) << reward;
    }
}

TEST(PlayerActionTick, StaggerRestartsTheWorkExceptForUndisturbedTypes)
{
    CTacticalLevel level;
    CPlayer& player = level.AddPlayer("hit", FACTION_ARMY, CTacticalLevel::Floor(0, 80));
    CCharacterEventQueue& events = player.GetCharacter().GetEvents();
    struct SCase {
        int32_t type;
        bool staggers;
    };
    const SCase cases[] = {{13, true}, {3, false}, {6, false}, {10, false}, {11, false}, {18, false}, {22, false},
                           {24, false}, {29, false}, {26, true}, {27, true}, {28, true}, {0, true}};
    for (const SCase& c : cases) {
        CTestAction action(*level.combat, player, 5.0f, c.type);
        action.Tick(1.0f, events, {});
        action.Tick(1.0f, events, {});
        const float elapsed = action.GetElapsed();
        CPlayerAction::AddStagger(events, action);
        EXPECT_EQ(action.GetPreQueue().size(), c.staggers ? 1u : 0u) << c.type;
        EXPECT_EQ(action.GetElapsed(), c.staggers ? 0.0f : elapsed) << c.type;
    }

    // The heal's time starts only after the 0.5 s stagger (Agility 60: 0.88
    // of real time).
    CTestAction heal(*level.combat, player, 5.0f, 13);
    heal.Tick(1.0f, events, {});
    CPlayerAction::AddStagger(events, heal);
    int ticks = 0;
    while (!heal.GetPreQueue().empty() && ticks < 100) {
        heal.Tick(0.1f, events, {});
        ++ticks;
    }
    // 0.5 / 0.088 = 5.7: six ticks of stagger, one more to remove it.
    EXPECT_EQ(ticks, 7);
    EXPECT_EQ(heal.GetElapsed(), 0.0f);
    heal.Tick(0.1f, events, {});
    EXPECT_NEAR(heal.GetElapsed(), 0.088f, 1e-5f);
}

// Records the level events (slot 0 of the sink) and nothing else.
class CLevelEvents : public CNetwork {
public:
    int32_t UnlockAchievement(int32_t id) override
    {
        codes.push_back(id);
        return 0;
    }
    bool IsMilestoneReached(int32_t) override { return false; }
    void SetStatisticFloat(int32_t, float) override {}
    void SetStatistic(int32_t, int32_t) override {}
    void AddToStatistic(int32_t, int32_t) override {}
    float GetStatisticFloat(int32_t) override { return 0.0f; }
    int32_t GetStatistic(int32_t) override { return 0; }
    void FlushStatistics() override {}

    std::vector<int32_t> codes;
};

TEST(PlayerDamage, AMercenaryPast100PointsSignalsEveryHitUntilItIsDown)
{
    CTacticalLevel level;
    CLevelEvents sink;
    CCombat combat(level.characters.table, *level.grid, *level.navMesh, level.characters.random, nullptr, nullptr,
                   false, level.noiseTable, &level.characters.clock, &sink);
    CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate("tough", FACTION_MERCENARIES));
    character.SetPoints(CWorldCharacter::POINTS_HEALTH, 10000.0f);
    CPlayer player(combat, character, CTacticalLevel::Floor(0, 80), 0.0f);
    std::vector<size_t> counts;
    for (int hit = 0; hit < 4; ++hit) {
        int32_t amount = 40;
        uint32_t flags = 0;
        player.ReceiveDamage(combat, 1, amount, flags, 1.0f, -1, false, CWorldCharacter::DAMAGE_PLAIN);
        counts.push_back(sink.codes.size());
    }
    // 40, 80, 120 (signal), 160 (signal again).
    EXPECT_EQ(counts, (std::vector<size_t>{0, 0, 1, 2}));
    EXPECT_EQ(player.GetDamageTotal(), 160u);
    EXPECT_EQ(sink.codes, (std::vector<int32_t>{18, 18}));
    EXPECT_LT(combat.GetQuietTime(), 0.001f);

    // A character found without health starts over.
    character.SetPoints(CWorldCharacter::POINTS_HEALTH, 0.0f);
    int32_t amount = 1;
    uint32_t flags = 0;
    player.ReceiveDamage(combat, 1, amount, flags, 1.0f, -1, false, CWorldCharacter::DAMAGE_PLAIN);
    EXPECT_EQ(player.GetDamageTotal(), 0u);
}

TEST(PlayerDamage, ChokingInterruptsTheActionAndHoldsTheCharacter)
{
    CTacticalLevel level;
    CFakeEntity* entity = nullptr;
    CPlayer& player = AddWalker(level, "choking", FACTION_ARMY, CTacticalLevel::Floor(0, 80), entity);
    player.SetAlertLevel(8);
    player.SetAction(new CTestAction(*level.combat, player, 10.0f, 7));
    player.ExposeToEmission(0, 55, 10.0f);
    EXPECT_EQ(player.GetDamageSources(), std::vector<int32_t>{55});
    level.combat->Update(0.1f);
    EXPECT_EQ(player.GetBodyState(), CPlayer::BODY_CHOKING);
    EXPECT_EQ(player.GetAction(), nullptr);
    EXPECT_FALSE(player.IsFree());
    EXPECT_EQ(player.GetMovementMode(), 5);
    // Gas does nothing to a gas mask's wearer.
    CWorldCharacter& masked = level.characters.Make(
        LogicTest::MakeTemplate("masked", FACTION_ARMY, 60, {LogicTest::kGasMask}));
    CPlayer maskedPlayer(*level.combat, masked, CTacticalLevel::Floor(10, 80), 0.0f);
    maskedPlayer.ExposeToEmission(1, 56, 3.0f);
    EXPECT_EQ(masked.GetTimer(CWorldCharacter::TIMER_GAS_EXPOSURE), 0.0f);
    player.ExposeToEmission(1, 56, 3.0f);
    EXPECT_EQ(player.GetCharacter().GetTimer(CWorldCharacter::TIMER_GAS_EXPOSURE), 3.0f);
}

// Hands out fake entities and remembers the kinds asked for.
class CFakeEntities : public CNavMoveEntities {
public:
    CNavMoveEntity* AddEntity(int entityType, const CMatVector3& position) override
    {
        kinds.push_back(entityType);
        return new CFakeEntity(position);
    }
    void RemoveEntity(int) override {}
    void Update(float, float) override {}

    std::vector<int> kinds;
};

TEST(PlayerConstruction, EntityKindsAlertLevelsAndListenersThatJoinLate)
{
    CTacticalLevel level;
    CFakeEntities entities;
    struct SCase {
        int32_t faction;
        int32_t gender;
        bool dead;
        int kind;  // -1: no entity
        int32_t alert;
    };
    const SCase cases[] = {{FACTION_MERCENARIES, 0, false, 0, 8}, {FACTION_ARMY, 2, false, 2, 1},
                           {FACTION_NEUTRAL, 1, false, 1, 1}, {FACTION_ARMY, 0, true, -1, 1}};
    int n = 0;
    for (const SCase& c : cases) {
        auto characterTemplate = LogicTest::MakeTemplate("made" + std::to_string(n++), c.faction);
        characterTemplate->gender = c.gender;
        CWorldCharacter& character = level.characters.Make(std::move(characterTemplate));
        if (c.dead)
            character.SetFlags(character.GetFlags() | CWorldCharacter::FLAG_DEAD);
        entities.kinds.clear();
        CPlayer player(&entities, SPlayerPlacement{CMatVector3(float(n), kFloor + 3.0f, 80.0f), 1.0f}, *level.combat,
                       character, nullptr);
        EXPECT_EQ(player.GetEntity() != nullptr, c.kind != -1) << n;
        if (c.kind != -1) {
            ASSERT_EQ(entities.kinds.size(), 1u);
            EXPECT_EQ(entities.kinds[0], c.kind) << n;
            EXPECT_FLOAT_EQ(player.GetGroundPosition().y, kFloor) << n;
        }
        EXPECT_EQ(player.GetAlertLevel(), c.alert) << n;
        EXPECT_FLOAT_EQ(player.GetAngle(), 1.0f);
        EXPECT_EQ(player.GetWeaponCategory(), CPlayer::WEAPON_CATEGORY_NONE);
    }

    // A listener joins in the player's present state, once.
    CPlayer& player = level.AddPlayer("watched", FACTION_ARMY, CTacticalLevel::Floor(0, 60));
    player.SetStance(CPlayer::STANCE_DUCKED);
    CPlayerLog log;
    player.AddListener(&log);
    player.AddListener(&log);
    EXPECT_EQ(log.calls, std::vector<std::string>{"stance 1"});
    EXPECT_EQ(player.GetListeners().size(), 1u);

    // Headings wrap into [-pi, pi).
    player.SetAngle(3.0f * kPi / 2.0f);
    EXPECT_NEAR(player.GetAngle(), -kPi / 2.0f, 1e-5f);
    player.SetTargetAngle(-kPi);
    EXPECT_NEAR(player.GetTargetAngle(), -kPi, 1e-5f);
    // The look direction faces the heading, slightly down.
    player.SetAngle(kPi / 2.0f);
    const CMatVector3 look = player.GetLookDirection();
    EXPECT_NEAR(look.x, 0.0f, 1e-5f);
    EXPECT_NEAR(look.z, 1.0f / std::sqrt(1.04f), 1e-5f);
    EXPECT_NEAR(look.y, -0.2f / std::sqrt(1.04f), 1e-5f);
}

TEST(PlayerChunk, ADeadCharactersChunkLeavesItWithoutBodyToWalk)
{
    CTacticalLevel level;
    CPlayer& dead = level.AddPlayer("dead", FACTION_ARMY, CTacticalLevel::Floor(0, 80));
    dead.SetStateFlags(0);
    CBaseMemoryStreamOut out;
    ASSERT_TRUE(CFileObject::WriteChunk(out, dead));

    CFakeEntities entities;
    CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate("reloaded", FACTION_ARMY));
    CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
    auto* player = new CPlayer(&entities, SPlayerPlacement{CTacticalLevel::Floor(20, 80), 0.0f}, *level.combat,
                               character, &in);
    ASSERT_TRUE(level.combat->AddPlayer(player));
    EXPECT_FALSE(player->IsLoadFailed());
    EXPECT_FALSE(player->IsAlive());
    EXPECT_EQ(player->GetEntity(), nullptr);
    for (int i = 0; i < 5; ++i)
        level.combat->Update(0.1f);
    EXPECT_FLOAT_EQ(player->GetPosition().x, 20.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().y, kFloor);

    // A chunk of another kind fails the construction's read.
    CBaseMemoryStreamOut foreign;
    foreign.WriteUInt32(MakeFileObjectTag("pcmd"));
    foreign.WriteUInt16(1);
    CBaseMemoryStreamIn foreignIn(foreign.GetBuffer(), foreign.Tell(), false, false);
    CPlayer refused(nullptr, SPlayerPlacement{CTacticalLevel::Floor(30, 80), 0.0f}, *level.combat, character,
                    &foreignIn);
    EXPECT_TRUE(refused.IsLoadFailed());
}


// A weapon that cannot be held prone or standing, and clothing that hides in
// towns and woods; both only for these tests.
constexpr int16_t kLauncher = 90;
constexpr int16_t kCamoJacket = 91;

void AddPostureItems(CTacticalLevel& level)
{
    level.characters.table.Register(kLauncher, CreateWeaponDefinition(kLauncher, 0, SItemWeaponData::Defaults(0)));
    SItemClothingData jacket = SItemClothingData::Defaults(3);
    jacket.camoUrban = 10;
    jacket.camoWoods = 20;
    jacket.camoDesert = 40;
    level.characters.table.Register(kCamoJacket, CreateClothingDefinition(kCamoJacket, 0, jacket));
}

CPlayer& AddEquippedWalker(CTacticalLevel& level, const std::string& name, int32_t faction, const CMatVector3& at,
                           std::vector<int16_t> items, CFakeEntity*& entity)
{
    CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate(name, faction, 60, std::move(items)));
    entity = new CFakeEntity(at, level.navMesh.get());
    auto* player = new CPlayer(*level.combat, character, at, 0.0f, entity);
    EXPECT_TRUE(level.combat->AddPlayer(player));
    return *player;
}

// Ticks an action on its own until it ends; the number of ticks, or -1.
int TickToEnd(CPlayerAction& action, CCharacterEventQueue& events, const PlayerListenerList& listeners,
              int32_t& result, int limit = 400)
{
    for (int tick = 1; tick <= limit; ++tick) {
        result = action.Tick(0.1f, events, listeners);
        if (result != CPlayerAction::RESULT_RUNNING)
            return tick;
    }
    return -1;
}

TEST(PlayerPosture, StanceStepsAreQueuedAtOnceWithTheStartingStancesTime)
{
    CTacticalLevel level;
    AddPostureItems(level);
    struct SCase {
        const char* name;
        int32_t stance;
        bool launcher;
        int32_t wanted;
        int32_t ends;
        size_t steps;
        float stepSeconds;
    };
    const SCase cases[] = {
        {"standing to prone", 2, false, 0, 0, 2, 0.42f},
        {"prone to aiming", 0, false, 3, 3, 3, 0.63f},
        {"launcher to prone ends ducked", 2, true, 0, 1, 1, 0.42f},
        {"launcher to standing ends aiming", 1, true, 2, 3, 2, 0.6f},
        {"already there", 3, false, 3, 3, 0, 0.0f},
    };
    int n = 0;
    for (const SCase& c : cases) {
        CFakeEntity* entity = nullptr;
        ++n;
        CPlayer& player = AddEquippedWalker(level, "poser" + std::to_string(n), FACTION_ARMY,
                                            CTacticalLevel::Floor(float(n), 80),
                                            c.launcher ? std::vector<int16_t>{kLauncher} : std::vector<int16_t>{},
                                            entity);
        ASSERT_EQ(player.GetArmament(), c.launcher ? 0 : 4) << c.name;
        player.SetStance(c.stance);
        CPlayerLog log;
        CPlayerActionTakeStance take(*level.combat, player, c.wanted);
        CCharacterEventQueue& events = player.GetCharacter().GetEvents();
        ASSERT_EQ(take.Tick(0.1f, events, {&log}), CPlayerAction::RESULT_RUNNING) << c.name;
        ASSERT_EQ(take.GetPreQueue().size(), c.steps) << c.name;
        for (const CPlayerAction* step : take.GetPreQueue())
            EXPECT_FLOAT_EQ(step->GetDuration(), c.stepSeconds) << c.name;
        int32_t result = 0;
        EXPECT_GT(TickToEnd(take, events, {&log}, result), 0) << c.name;
        EXPECT_EQ(result, CPlayerAction::RESULT_DONE) << c.name;
        EXPECT_EQ(player.GetStance(), c.ends) << c.name;
        EXPECT_EQ(log.calls.size(), c.steps) << c.name;  // one stance call per step
    }

    // A step up from aiming or down from prone fails in its Begin, and so
    // does a stance past the table, before any step.
    CPlayer& player = level.AddPlayer("stuck", FACTION_ARMY, CTacticalLevel::Floor(20, 60));
    for (const int32_t wanted : {4, -1, 2000000000}) {
        player.SetStance(CPlayer::STANCE_STANDING);
        CPlayerActionTakeStance take(*level.combat, player, wanted);
        EXPECT_EQ(take.Tick(0.1f, player.GetCharacter().GetEvents(), {}), CPlayerAction::RESULT_FAILED) << wanted;
        EXPECT_TRUE(take.GetPreQueue().empty());
        EXPECT_EQ(player.GetStance(), CPlayer::STANCE_STANDING);
    }
    for (const auto& [stance, up] : std::vector<std::pair<int32_t, bool>>{{3, true}, {0, false}}) {
        player.SetStance(stance);
        CPlayerActionChangeStance step(*level.combat, player, up);
        EXPECT_EQ(step.Tick(0.1f, player.GetCharacter().GetEvents(), {}), CPlayerAction::RESULT_FAILED);
        EXPECT_EQ(player.GetStance(), stance);
    }
}

TEST(PlayerArmament, AnIdlePlayerDrawsTheWeaponInHand)
{
    CTacticalLevel level;
    AddPostureItems(level);
    CFakeEntity* entity = nullptr;
    CPlayer& player = AddEquippedWalker(level, "drawer", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 80),
                                        {LogicTest::kPistol}, entity);
    ASSERT_EQ(player.GetWeaponCategory(), 2);
    CPlayerLog log;
    log.verbose = true;
    player.AddListener(&log);
    log.calls.clear();
    // Shown from the start: nothing to draw.
    level.combat->Update(0.1f);
    EXPECT_EQ(player.GetAction(), nullptr);

    player.SetArmament(CPlayer::WEAPON_CATEGORY_NONE);
    player.GetCharacter().SetFireMode(2);
    level.combat->Update(0.1f);
    ASSERT_NE(player.GetAction(), nullptr);
    EXPECT_EQ(player.GetAction()->GetType(), CPlayerActionChangeArmament::TYPE);
    EXPECT_EQ(player.GetNextCommandKind(), 4);
    // The hand empties at once; the pistol shows after half a second.
    level.combat->Update(0.1f);
    EXPECT_TRUE(log.Has("hide"));
    EXPECT_EQ(player.GetArmament(), CPlayer::WEAPON_CATEGORY_NONE);
    for (int i = 0; i < 4; ++i)
        level.combat->Update(0.1f);
    EXPECT_FALSE(log.Has("show 2 50 -1"));
    level.combat->Update(0.1f);
    EXPECT_TRUE(log.Has("show 2 50 -1"));
    EXPECT_EQ(player.GetArmament(), 2);
    EXPECT_EQ(player.GetCharacter().GetFireMode(), 0);
    // The action takes its second in agility-scaled time, 1.0 / 0.088 = 11.4
    // ticks, and is removed on the tick after.
    int ticks = 6;
    while (player.GetAction() != nullptr && ticks < 50) {
        level.combat->Update(0.1f);
        ++ticks;
    }
    EXPECT_EQ(ticks, 13);
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "show 2 50 -1"), 1);

    // A choking character draws nothing.
    player.SetArmament(CPlayer::WEAPON_CATEGORY_NONE);
    player.GetCharacter().SetTimer(CWorldCharacter::TIMER_CHOKING, 5.0f);
    level.combat->Update(0.1f);
    EXPECT_EQ(player.GetAction(), nullptr);
}

TEST(PlayerArmament, HidingEmptyHandsEndsAtOnceAndALauncherIsRaisedToAim)
{
    CTacticalLevel level;
    AddPostureItems(level);
    CFakeEntity* entity = nullptr;
    CPlayer& unarmed = AddEquippedWalker(level, "unarmed", FACTION_ARMY, CTacticalLevel::Floor(0, 80), {}, entity);
    CPlayerActionChangeArmament hide(*level.combat, unarmed, true);
    EXPECT_EQ(hide.Tick(0.1f, unarmed.GetCharacter().GetEvents(), {}), CPlayerAction::RESULT_DONE);
    // An empty hand is never drawn.
    level.combat->Update(0.1f);
    EXPECT_EQ(unarmed.GetAction(), nullptr);

    CPlayer& gunner = AddEquippedWalker(level, "gunner", FACTION_ARMY, CTacticalLevel::Floor(20, 80), {kLauncher},
                                        entity);
    ASSERT_EQ(gunner.GetStance(), CPlayer::STANCE_AIMING);
    CPlayerLog log;
    log.verbose = true;
    struct SCase {
        int32_t stance;
        int32_t ends;
    };
    for (const SCase& c : {SCase{2, 3}, SCase{0, 1}, SCase{1, 1}}) {
        gunner.SetStance(c.stance);
        gunner.SetArmament(CPlayer::WEAPON_CATEGORY_NONE);
        CPlayerActionChangeArmament show(*level.combat, gunner, false);
        int32_t result = 0;
        EXPECT_GT(TickToEnd(show, gunner.GetCharacter().GetEvents(), {&log}, result), 0);
        EXPECT_EQ(result, CPlayerAction::RESULT_DONE);
        EXPECT_EQ(gunner.GetStance(), c.ends) << c.stance;
        EXPECT_EQ(gunner.GetArmament(), CPlayer::WEAPON_CATEGORY_LAUNCHER);
    }
    EXPECT_TRUE(log.Has("show 0 90 -1"));

    // Hiding it: the shown category becomes 4, told as 4, -1, -1.
    CPlayerActionChangeArmament away(*level.combat, gunner, true);
    int32_t result = 0;
    TickToEnd(away, gunner.GetCharacter().GetEvents(), {&log}, result);
    EXPECT_EQ(gunner.GetArmament(), CPlayer::WEAPON_CATEGORY_NONE);
    EXPECT_TRUE(log.Has("show 4 -1 -1"));

    // A stagger before the switch starts the half second again; after it the
    // action simply ends.
    gunner.SetArmament(CPlayer::WEAPON_CATEGORY_NONE);
    CPlayerActionChangeArmament again(*level.combat, gunner, false);
    again.Tick(0.1f, gunner.GetCharacter().GetEvents(), {});
    again.Tick(0.1f, gunner.GetCharacter().GetEvents(), {});
    again.Reset();
    EXPECT_FLOAT_EQ(again.GetSwitchTimer(), CPlayerActionChangeArmament::SWITCH_SECONDS);
    for (int i = 0; i < 6; ++i)
        again.Tick(0.1f, gunner.GetCharacter().GetEvents(), {});
    ASSERT_LT(again.GetSwitchTimer(), 0.0f);
    again.Reset();
    EXPECT_FLOAT_EQ(again.GetElapsed(), again.GetDuration());
}


TEST(PlayerDying, OnALadderTheCharacterFallsBackwardsToTheFloorAndLies)
{
    CTacticalLevel level;
    CFakeEntity* entity = nullptr;
    const CMatVector3 rung(0.0f, kFloor + 40.0f, 80.0f);
    CPlayer& player = AddEquippedWalker(level, "climber", FACTION_ARMY, rung, {}, entity);
    CPlayerLog log;
    player.AddListener(&log);
    player.SetAction(new CTestAction(*level.combat, player, 10.0f, CPlayerAction::TYPE_LADDER_CLIMB));
    CWorldCharacter& character = player.GetCharacter();
    character.SetFlags(character.GetFlags() | CWorldCharacter::FLAG_DYING);
    character.SetTimer(CWorldCharacter::TIMER_DYING, 100.0f);
    level.combat->Update(0.1f);
    ASSERT_NE(player.GetAction(), nullptr);
    ASSERT_EQ(player.GetAction()->GetType(), CPlayerAction::TYPE_DYING_FALL_LADDER);
    EXPECT_EQ(player.GetBodyState(), CPlayer::BODY_DYING);
    // Only death itself interrupts the fall.
    EXPECT_FALSE(player.InterruptAction(CPlayer::INTERRUPT_DEATH));

    auto* fall = static_cast<CPlayerActionDyingFallLadder*>(player.GetAction());
    int falling = 0;
    CMatVector3 last = entity->position;
    while (fall->GetPhase() == CPlayerActionDyingFallLadder::PHASE_FALLING && falling < 100) {
        level.combat->Update(0.1f);
        ++falling;
        // Turned away from the ladder, drifting backwards and down.
        EXPECT_NEAR(std::cos(player.GetAngle()), -1.0f, 1e-5f);
        EXPECT_EQ(player.GetStance(), CPlayer::STANCE_PRONE);
        if (fall->GetPhase() == CPlayerActionDyingFallLadder::PHASE_FALLING) {
            EXPECT_LT(entity->position.x, last.x);
            EXPECT_LT(entity->position.y, last.y);
            EXPECT_GE(fall->GetFallVelocity().y, -CPlayerActionDyingFallLadder::MAX_FALL_SPEED);
        }
        last = entity->position;
    }
    // Gravity 80 from rest: 40 units take about a second.
    EXPECT_GE(falling, 9);
    EXPECT_LE(falling, 12);
    EXPECT_NEAR(entity->position.y, kFloor, 0.5f);
    EXPECT_GT(entity->position.x, -20.0f);  // the backwards drift dies away
    EXPECT_EQ(entity->traversals, std::vector<std::string>{"0 leaving"});

    // It lands (past 0.9 s: 11 ticks of 0.088 scaled seconds) and lies (past
    // 2.4 s: 28 ticks), then the action is removed on the tick after.
    int lying = 0;
    while (player.GetAction() != nullptr && lying < 100) {
        level.combat->Update(0.1f);
        ++lying;
    }
    EXPECT_EQ(lying, 11 + 28 + 1);
    const std::vector<std::string> falls = [&] {
        std::vector<std::string> found;
        for (const std::string& call : log.calls) {
            if (call.rfind("fall", 0) == 0)
                found.push_back(call);
        }
        return found;
    }();
    EXPECT_EQ(falls, (std::vector<std::string>{"fall 0", "fall 1", "fall 2"}));
    // Still dying: no new fall.
    level.combat->Update(0.1f);
    EXPECT_EQ(player.GetAction(), nullptr);

    // Choking on a ladder also falls; off a ladder it only stops the action.
    struct SCase {
        int32_t actionType;
        int32_t expected;  // -1: no action
    };
    int n = 0;
    for (const SCase& c : {SCase{CPlayerAction::TYPE_LADDER_CLIMB, CPlayerAction::TYPE_DYING_FALL_LADDER},
                           SCase{7, -1}}) {
        ++n;
        CPlayer& choking = AddEquippedWalker(level, "choking" + std::to_string(n), FACTION_ARMY,
                                             CMatVector3(20.0f * float(n), kFloor + 30.0f, 60.0f), {}, entity);
        choking.SetAction(new CTestAction(*level.combat, choking, 10.0f, c.actionType));
        choking.ExposeToEmission(0, -1, 10.0f);
        level.combat->Update(0.1f);
        EXPECT_EQ(choking.GetBodyState(), CPlayer::BODY_CHOKING) << c.actionType;
        EXPECT_EQ(choking.GetAction() != nullptr ? choking.GetAction()->GetType() : -1, c.expected) << c.actionType;
    }
}

TEST(PlayerDeath, AMercenarysDeathMovesTheFeelingsOfTheLiving)
{
    CTacticalLevel level;
    auto friendTemplate = LogicTest::MakeTemplate("friend", FACTION_MERCENARIES);
    friendTemplate->relations[2 * CWorldCharacter::RELATION_LIKES] = "victim";
    friendTemplate->relations[2 * CWorldCharacter::RELATION_LIKES + 1] = "stranger";
    CWorldCharacter& friendCharacter = level.characters.Make(std::move(friendTemplate));
    ASSERT_TRUE(level.combat->AddPlayer(
        new CPlayer(*level.combat, friendCharacter, CTacticalLevel::Floor(0, 60), 0.0f)));

    CPlayer& victim = level.AddPlayer("victim", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 80));
    CPlayer& stranger = level.AddPlayer("stranger", FACTION_ARMY, CTacticalLevel::Floor(20, 80));
    stranger.Die(CMatVector3(), 1, *level.combat);
    // Only a mercenary's death moves them.
    EXPECT_EQ(friendCharacter.GetRelationState(CWorldCharacter::RELATION_LIKES, 1), 0);
    EXPECT_NE(std::find(PendingIds(stranger.GetCharacter()).begin(), PendingIds(stranger.GetCharacter()).end(), 4),
              PendingIds(stranger.GetCharacter()).end());

    victim.Die(CMatVector3(), 1, *level.combat);
    EXPECT_EQ(friendCharacter.GetRelationState(CWorldCharacter::RELATION_LIKES, 0), 3);
    const std::vector<int32_t> pending = PendingIds(victim.GetCharacter());
    EXPECT_NE(std::find(pending.begin(), pending.end(), 4), pending.end());
}

TEST(PlayerConcealment, TheTerrainUnderAMercenaryChoosesWhichCamouflageCounts)
{
    CTacticalLevel level;
    AddPostureItems(level);
    // The strategic map: towns (area 2) where the map's first coordinate is
    // negative, woods (the ground's area 1) elsewhere, desert (area 3) in a
    // corner.
    CToolNavMeshBuilder builder;
    builder.AddFloor(-50.0f, -50.0f, 50.0f, 50.0f, 0.0f);
    builder.MarkArea(CMatVector3(-50.0f, -1.0f, -50.0f), CMatVector3(0.0f, 1.0f, 50.0f), 2, 1);
    builder.MarkArea(CMatVector3(20.0f, -1.0f, 20.0f), CMatVector3(50.0f, 1.0f, 50.0f), 3, 1);
    std::unique_ptr<CNavMeshRECAST> worldMesh = TacticalTest::LoadMesh(builder);
    SLevelMapPlacement placement;
    placement.worldNavMesh = worldMesh.get();
    placement.origin = CMatVector3(-100.0f, 0.0f, 100.0f);
    placement.anchor = CMatVector2(5.0f, -10.0f);
    // Map point = anchor + (0.1 (z - 100), 0.1 (x + 100)).
    const CMatVector2 mapped = LevelToWorldMapPosition(CMatVector3(0.0f, 0.0f, 0.0f), placement);
    EXPECT_FLOAT_EQ(mapped.x, -5.0f);
    EXPECT_FLOAT_EQ(mapped.y, 0.0f);

    CFakeEntity* entity = nullptr;
    CPlayer& merc = AddEquippedWalker(level, "scout", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 80),
                                      {kCamoJacket}, entity);
    CPlayer& enemy = AddEquippedWalker(level, "lurker", FACTION_ARMY, CTacticalLevel::Floor(0, 70),
                                       {kCamoJacket}, entity);
    ASSERT_EQ(merc.GetCharacter().GetInventory().SumClothingAttribute(2), 20);
    // Without a place on the strategic map nothing is known of the terrain.
    level.combat->Update(0.1f);
    EXPECT_EQ(merc.concealment, 0.0f);

    level.combat->SetMapPlacement(&placement);
    struct SCase {
        const char* name;
        CMatVector3 at;
        float expected;
    };
    const SCase cases[] = {
        {"town", CTacticalLevel::Floor(0, -20), 0.1f},         // map (-7, 0)
        {"woods", CTacticalLevel::Floor(0, 80), 0.2f},         // map (3, 0)
        {"desert", CTacticalLevel::Floor(300, 300), 0.4f},     // map (25, 30)
        {"off the map", CTacticalLevel::Floor(0, 700), 0.0f},  // map (65, 0): no terrain
    };
    auto* mercEntity = static_cast<CFakeEntity*>(merc.GetEntity());
    for (const SCase& c : cases) {
        mercEntity->position = c.at;
        level.combat->Update(0.1f);
        EXPECT_NEAR(merc.concealment, c.expected, 1e-6f) << c.name;
    }
    EXPECT_EQ(enemy.concealment, 0.0f);
    level.combat->SetMapPlacement(nullptr);
}


TEST(PlayerExperience, ALevelGainIsAnnouncedAndTheOtherMercenariesHearOfIt)
{
    CTacticalLevel level;
    auto friendTemplate = LogicTest::MakeTemplate("friend", FACTION_MERCENARIES);
    friendTemplate->relations[2 * CWorldCharacter::RELATION_LIKES] = "learner";
    CWorldCharacter& friendCharacter = level.characters.Make(std::move(friendTemplate));
    ASSERT_TRUE(level.combat->AddPlayer(
        new CPlayer(*level.combat, friendCharacter, CTacticalLevel::Floor(0, 60), 0.0f)));
    CPlayer& learner = level.AddPlayer("learner", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 80));
    // Joined the same squad: the friend likes the learner a little more now.
    friendCharacter.UpdateRelation(learner.GetCharacter(), 2);
    ASSERT_EQ(friendCharacter.GetRelationState(CWorldCharacter::RELATION_LIKES, 0), 2);

    // A small award: the amount only (Wisdom 60: round(1.6 x 0.5 x 5) = 4).
    EXPECT_FALSE(AwardExperience(learner, 5, *level.combat));
    EXPECT_EQ(PendingValue(learner.GetCharacter(), 42), 4);
    EXPECT_EQ(PendingValue(learner.GetCharacter(), 43), -100);
    EXPECT_EQ(PendingValue(friendCharacter, 66), -100);

    // Enough for the next level (the award is scaled by 0.8): event 43
    // follows, and the friend remarks on it.
    const int32_t next = learner.GetCharacter().GetExperience().GetLevel() + 1;
    EXPECT_TRUE(AwardExperience(learner, 2 * CWorldCharacterExperience::GetLevelStart(next), *level.combat));
    const std::vector<int32_t> pending = PendingIds(learner.GetCharacter());
    EXPECT_NE(std::find(pending.begin(), pending.end(), 43), pending.end());
    const std::vector<int32_t> heard = PendingIds(friendCharacter);
    EXPECT_NE(std::find(heard.begin(), heard.end(), 66), heard.end());
}

}  // namespace
