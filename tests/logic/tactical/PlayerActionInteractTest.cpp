// Treating, repairing, disarming and planting mines, planting and setting
// off explosives, opening containers, trading, talking and calling for
// help, with real crowd agents on a floor.

#include "PlayerListenerTestSupport.h"
#include "TacticalTestSupport.h"

#include "logic/ai/BrainRecords.h"
#include "logic/ai/Knowledge.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/CombatItemExplosivesSpot.h"
#include "logic/tactical/CombatItemMine.h"
#include "logic/tactical/PlayerActionInteract.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/PlayerSensor.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldCharacterStatistics.h"
#include "math/MatScalar.h"
#include "navigation/NavMoveEntitiesQuillo.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

const float kFloor = CPskTestWorld::kFloorHeight;
// Ids under which the fixture registers its items. The two wrenches carry their strength in their
// names, because the repair test turns on the difference between 30 and 40.
enum : int16_t {
    kKit1 = 930,
    kKit2 = 931,
    kKit3 = 932,
    kWrench30 = 933,
    kWrench40 = 934,
    kDefuser = 935,
    kMineItem = 936,
    kRemoteCharge = 937,
    kTimedCharge = 938,
    kDetonator = 939,
    kRifle = 940,
};

// Ids and values are kept in two lists matched by index. Add gives the same log to each character,
// so the events of both parties in a test end up together.
class CEventLog : public TacticalTest::CQuietPlayerListener {
public:
    void OnEvent(const CPlayerEvent& event) override
    {
        events.push_back(event.id);
        values.push_back(event.valueA);
    }
    void OnBeg() override { ++begs; }
    void OnCommandAcknowledged() override { ++acknowledged; }

    int Count(int32_t id) const { return int(std::count(events.begin(), events.end(), id)); }
    // Looks up the first event with the id, so a test that repeats an action must clear both lists
    // before it. The -2 for no such event stays apart from the -1 that the code here uses for
    // nobody.
    int32_t ValueOf(int32_t id) const
    {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i] == id)
                return values[i];
        }
        return -2;
    }

    std::vector<int32_t> events;
    std::vector<int32_t> values;
    int begs = 0;
    int acknowledged = 0;
};

using LogicTest::AddTool;

// Characters stand on agents of a real crowd, so actions have to walk before they work. Tests
// create an action with new, give it to Run and never delete it. Run steps the crowd and the
// combat until the player has dropped the action, and results are then read from the log, the
// counters and the items.
class InteractTest : public ::testing::Test {
protected:
    // The tile and the detonator switch are constructor parameters because the level is built in
    // the initializer list and the items are registered in the body. A derived fixture could
    // change neither afterwards.
    explicit InteractTest(const std::vector<uint8_t>& tile = TacticalTest::LevelFloorTile(),
                          bool withDetonator = true)
        : level(tile)
    {
        mover = std::make_unique<CNavMoveEntitiesQuillo>(*level.navMesh);
        CItemDefinitionTable& table = level.characters.table;
        // The kits differ only in their variant, 1 to 3. They share 30, the health a treatment
        // gives, and 10, the Medical a healer needs.
        AddTool(table, kKit1, 0, 1, 30, 10);
        AddTool(table, kKit2, 0, 2, 30, 10);
        AddTool(table, kKit3, 0, 3, 30, 10);
        AddTool(table, kWrench30, 6, 0, 30);
        AddTool(table, kWrench40, 6, 0, 40);
        AddTool(table, kDefuser, 3, 0, 0, 0, 9);
        AddTool(table, kMineItem, 2, 0, 50, 10);
        // For charges the variant tells the kind: 2 is set off by remote and 1 runs on a clock.
        // The detonator is variant 4 of the same type.
        AddTool(table, kRemoteCharge, 4, 2, 50, 0);
        AddTool(table, kTimedCharge, 4, 1, 50, 0);
        if (withDetonator)
            AddTool(table, kDetonator, 4, 4, 0, 0, 3);
        SItemWeaponData rifle = SItemWeaponData::Defaults(1);
        rifle.quality = 100;
        table.Register(kRifle, CreateWeaponDefinition(kRifle, 0, rifle));
    }
    // The players point to the log as their listener and stand on agents of the mover. The combat
    // is dropped here, while both members still exist.
    ~InteractTest() override { level.combat.reset(); }

    // A character on a crowd agent, holding the item in its second hand.
    CPlayer& Add(const std::string& name, const CMatVector3& at, int32_t faction = FACTION_MERCENARIES,
                 int16_t hand = -1, float angle = 0.0f)
    {
        CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate(name, faction));
        // A negative id leaves the hand empty. A tool starts in condition 100 with 5 charges,
        // which is the number the treatment test counts down from.
        if (hand >= 0)
            *character.GetInventory().GetSlot(CWorldCharacterInventory::SLOT_HAND, 0) =
                CItemStack(hand, 1, 100, 5);
        CNavMoveEntity* entity = mover->AddEntity(1, at);
        EXPECT_NE(entity, nullptr);
        // The player is handed over to the combat. Tests remove it by id and do not use the
        // reference after that.
        auto* player = new CPlayer(*level.combat, character, at, angle, entity);
        EXPECT_TRUE(level.combat->AddPlayer(player));
        player->AddListener(&log);
        return *player;
    }

    void Step(float dt = 1.0f / 30.0f)
    {
        // The crowd moves first, so the combat works with the positions of the same step.
        mover->Update(dt, 0.0f);
        level.combat->Update(dt);
    }

    // Runs the action to its end, then delivers the events; true when it
    // ended within the time. The check sees every tick.
    template <typename TCheck>
    bool Run(CPlayer& player, CPlayerAction* action, TCheck check, float seconds = 40.0f)
    {
        // The caller's pointer is good only while the action is the player's current one.
        player.SetAction(action);
        for (float t = 0.0f; t < seconds && player.GetAction() != nullptr; t += 1.0f / 30.0f) {
            Step();
            // The step may have ended the action, and the checks read through pointers to it. They
            // run only while it is still current, so a check never sees the state after the end;
            // values wanted later must be copied out of a tick.
            if (player.GetAction() == action)
                check();
        }
        // Taken before the extra steps, so that they cannot turn an action that overran its time
        // into one that ended.
        const bool ended = player.GetAction() == nullptr;
        // Ten more steps, a third of a second, let events still waiting in the queue reach the
        // log.
        for (int i = 0; i < 10; ++i)
            Step();
        return ended;
    }
    bool Run(CPlayer& player, CPlayerAction* action, float seconds = 40.0f)
    {
        return Run(player, action, [] {}, seconds);
    }

    // Reads a counter of the character by its number. In the tests below 22 grows by the health
    // given and 25 by the condition points repaired.
    static int32_t Stat(CPlayer& player, int32_t id)
    {
        return player.GetCharacter().GetStatistics().GetCounter(id);
    }

    // Members are destroyed in reverse order, so the mover goes before the level whose navigation
    // mesh it was built on.
    CTacticalLevel level;
    std::unique_ptr<CNavMoveEntitiesQuillo> mover;
    CEventLog log;
};

// Angle on the ground plane, 0 along +x and pi / 2 along +z, the same sense as a player's angle.
float Heading(const CMatVector3& from, const CMatVector3& to)
{
    return std::atan2(to.z - from.z, to.x - from.x);
}

// --- Containers, trade and talk ----------------------------------------------

TEST_F(InteractTest, APileBesideIsWalkedToAndACrateAheadIsFaced)
{
    std::vector<CItemStack> stacks{CItemStack(kKit1, 1, 100, 5)};
    // Both lists are cleared so that ValueOf finds the event of this opening. The result is the id
    // of the opened container, or -2 when nothing was opened.
    auto open = [&](CPlayer& actor, int32_t id) {
        log.events.clear();
        log.values.clear();
        EXPECT_TRUE(Run(actor, new CPlayerActionAccessContainer(*level.combat, actor, id)));
        return log.ValueOf(CPlayerActionAccessContainer::EVENT_OPENED);
    };
    // A pile at the actor's feet: nothing to turn to, and it opens.
    CPlayer& actor = Add("Actor", CTacticalLevel::Floor(0, 0));
    // Actor and pile share one point, so there is no direction to face. An action that insisted on
    // turning first would never get to open it.
    CCombatItemContainer* underfoot = CCombatItemContainer::Create(
        *level.combat, CTacticalLevel::Floor(0, 0), CCombatItemContainer::KIND_PILE, stacks, false, 4, 0, -1, nullptr);
    ASSERT_NE(underfoot, nullptr);
    EXPECT_EQ(open(actor, underfoot->GetId()), underfoot->GetId());

    // A pile 2 to the side: the short walk turns the actor to it.
    CPlayer& other = Add("Other", CTacticalLevel::Floor(-40, -40));
    // The pile lies 2 further along +z, which is why the actor should end near pi / 2.
    CCombatItemContainer* pile = CCombatItemContainer::Create(
        *level.combat, CTacticalLevel::Floor(-40, -38), CCombatItemContainer::KIND_PILE, stacks, false, 4, 0, -1,
        nullptr);
    ASSERT_NE(pile, nullptr);
    EXPECT_EQ(open(other, pile->GetId()), pile->GetId());
    // The heading comes from the walk and not from an exact turn, hence the wide tolerance of 0.2
    // rad.
    EXPECT_NEAR(MatAngleDifference(other.GetAngle(), 3.14159265f * 0.5f), 0.0f, 0.2f);

    // A crate whose stand is reached walking along -x while its front looks
    // along +z: the actor turns to the crate.
    Logic::CObject crateObject;
    crateObject.position = CTacticalLevel::Floor(37.0f, 30.0f);
    crateObject.extents = CMatVector3(3.0f, 4.0f, 3.0f);
    CCombatItemContainer* crate =
        CCombatItemContainer::Create(*level.combat, crateObject.position, CCombatItemContainer::KIND_FRONT, stacks,
                                     false, 4, 7, -1, &crateObject);
    ASSERT_NE(crate, nullptr);
    std::vector<SInteractionSegment> spots;
    crate->GetInteractionPoints(spots);
    ASSERT_EQ(spots.size(), 1u);
    // Starting 15 beyond the stand along +x makes the actor arrive facing -x, away from the
    // direction it needs. The heading checked below can then come only from a turn made after the
    // walk.
    CPlayer& third = Add("Third", CTacticalLevel::Floor(spots[0].stand.x + 15.0f, spots[0].stand.z));
    EXPECT_EQ(open(third, crate->GetId()), crate->GetId());
    EXPECT_TRUE(CPlayerActionRotateTo::IsFacing(third.GetAngle(), Heading(third.GetPosition(), spots[0].target)))
        << third.GetAngle();
    // Low enough to kneel at, standing again afterwards.
    EXPECT_EQ(third.GetStance(), CPlayer::STANCE_STANDING);
}

TEST_F(InteractTest, AnIdOfAnotherKindOfItemFailsAtOnce)
{
    CPlayer& actor = Add("Actor", CTacticalLevel::Floor(0, 0), FACTION_MERCENARIES, kDefuser);
    CCombatItemMine* mine =
        CCombatItemMine::Create(*level.combat, FACTION_ARMY, -1, kMineItem, CTacticalLevel::Floor(30, 30));
    std::vector<CItemStack> stacks{CItemStack(kKit1, 1, 100, 5)};
    CCombatItemContainer* pile = CCombatItemContainer::Create(
        *level.combat, CTacticalLevel::Floor(-30, 0), CCombatItemContainer::KIND_PILE, stacks, false, 4, 0, -1,
        nullptr);
    CCharacterEventQueue& events = actor.GetCharacter().GetEvents();
    // The ids here belong to real items of the wrong kind, so looking up the id is not enough and
    // the kind must be checked as well. Only Begin is called: the refusal has to come before any
    // walking.
    CPlayerActionAccessContainer open(*level.combat, actor, mine->GetId());
    EXPECT_EQ(open.Begin(events), CPlayerAction::RESULT_FAILED);
    CPlayerActionDisarm disarm(*level.combat, actor, pile->GetId());
    EXPECT_EQ(disarm.Begin(events), CPlayerAction::RESULT_FAILED);
    CPlayerActionPlantExplosives plant(*level.combat, actor, pile->GetId(), 2);
    EXPECT_EQ(plant.Begin(events), CPlayerAction::RESULT_FAILED);
    // The mine must survive being asked to open like a container.
    EXPECT_NE(level.combat->FindCombatItem(mine->GetId()), nullptr);
}

TEST_F(InteractTest, TradeAndTalkPostTheirEventsAndTheListenerLearnsOfTheSpeaker)
{
    CPlayer& speaker = Add("Speaker", CTacticalLevel::Floor(0, 0));
    CPlayer& trader = Add("Trader", CTacticalLevel::Floor(30, 0), FACTION_NEUTRAL);
    EXPECT_TRUE(Run(speaker, new CPlayerActionTrade(*level.combat, speaker, trader.GetId())));
    EXPECT_EQ(log.ValueOf(CPlayerActionTrade::EVENT_TRADE), trader.GetId());
    // They start 30 apart, and the speaker has to come within about 10 before the trade is posted.
    EXPECT_LE(speaker.GetPosition().Distance(trader.GetPosition()), 10.5f);

    // The two have been standing close together, so the trader may have noticed the speaker
    // already. With its knowledge emptied, the entry checked below has to be a new one.
    trader.GetSensor()->GetKnowledge().Reset();
    ASSERT_EQ(trader.GetSensor()->GetKnowledge().FindKnownPlayer(speaker.GetId()), nullptr);
    EXPECT_TRUE(Run(speaker, new CPlayerActionCommunicate(*level.combat, speaker, trader.GetId())));
    EXPECT_EQ(log.ValueOf(CPlayerActionCommunicate::EVENT_TALK), trader.GetId());
    const CKnowledgePlayer* known = trader.GetSensor()->GetKnowledge().FindKnownPlayer(speaker.GetId());
    ASSERT_NE(known, nullptr);
    EXPECT_FLOAT_EQ(known->certainty, 100.0f);

    // No player has the id 4242. The log still holds the event of the first trade, so only a count
    // above one would show that this attempt posted a trade too.
    EXPECT_FALSE(Run(speaker, new CPlayerActionTrade(*level.combat, speaker, 4242), 1.0f) &&
                 log.Count(CPlayerActionTrade::EVENT_TRADE) > 1);
}

// --- Heal --------------------------------------------------------------------

TEST_F(InteractTest, AFailedTreatmentStartsOverWithAnotherCharge)
{
    CPlayer& healer = Add("Healer", CTacticalLevel::Floor(0, 0), FACTION_MERCENARIES, kKit1);
    CPlayer& patient = Add("Patient", CTacticalLevel::Floor(4, 0));
    // From 10 the patient has room for the full 30 of one successful treatment.
    patient.GetCharacter().SetPoints(CWorldCharacter::POINTS_HEALTH, 10.0f);
    auto* heal = new CPlayerActionHeal(*level.combat, healer, patient.GetId());
    // Chance (60 + 60) / 2 + 30 - 10 + 50, beyond 100: the roll must fail
    // through a chance below it. A Medical of 0 gives 30 + 30 - 10 + 50 = 100:
    // still sure. Lower the healer's Wisdom and Medical instead.
    CWorldCharacter& character = healer.GetCharacter();
    character.SetSkill(CWorldCharacter::SKILL_MEDICAL, 10);
    character.SetAttribute(CWorldCharacter::ATTRIBUTE_WISDOM, 10);
    // (10 + 10) / 2 + 30 - 10 + 50 = 80 (morale neutral): rolls of 80 and
    // above fail.
    const CItemStack& kit = character.GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_HAND);
    // The generator is seeded once, on the first tick of treating. Seeding again on later ticks
    // would bring the failing roll back each time.
    bool seeded = false;
    int treatingTicks = 0;
    EXPECT_TRUE(Run(healer, heal, [&] {
        // Treating with an empty pre-queue means that the walk and the turn are done, so only
        // ticks of actual work are counted.
        if (!heal->IsTreating() || !heal->GetPreQueue().empty())
            return;
        ++treatingTicks;
        if (!seeded) {
            seeded = true;
            EXPECT_TRUE(patient.GetCharacter().HasFlag(CPlayerActionHeal::kTreatedFlag) || treatingTicks == 1);
            // Whatever else draws meanwhile, the treatment rolls fail then pass.
            level.characters.random.Seed(LogicTest::FindSeed([](const CBaseRandom& r) {
                return LogicTest::PeekPercent(r) >= 80 && LogicTest::PeekPercent(r, 1) < 80;
            }));
        }
    }));
    // A failed try posts two events, one of the treatment and one shared by all tool work, and a
    // success does the same. One of each shows that the action started over once and then stopped.
    EXPECT_EQ(log.Count(CPlayerActionHeal::EVENT_FAILED), 1);
    EXPECT_EQ(log.Count(CPlayerActionToolWork::EVENT_TRY_FAILED), 1);
    EXPECT_EQ(log.Count(CPlayerActionHeal::EVENT_HEALED), 1);
    EXPECT_EQ(log.Count(CPlayerActionToolWork::EVENT_SUCCESS), 1);
    EXPECT_EQ(Stat(healer, 21), 1);
    EXPECT_EQ(Stat(healer, 20), 1);
    EXPECT_EQ(Stat(healer, 22), 30);
    EXPECT_EQ(Stat(healer, 19), 1);
    // Two charges used; two treatments of 5 s at the healer's speed.
    EXPECT_EQ(kit.charges, 3);
    // 2 x 5 / 0.88 is about 11.36 s of real time at 30 ticks a second. The 0.2 s taken off allows
    // for ticks lost at the edges of the two tries.
    EXPECT_GE(float(treatingTicks) / 30.0f, 2.0f * 5.0f / 0.88f - 0.2f);
    // 10 + 30: the failed try used a charge but gave no health.
    EXPECT_FLOAT_EQ(patient.GetCharacter().GetPoints(CWorldCharacter::POINTS_HEALTH), 40.0f);
    EXPECT_FALSE(patient.GetCharacter().HasFlag(CPlayerActionHeal::kTreatedFlag));
    EXPECT_EQ(healer.GetTurnToPlayer(), -1);
}

TEST_F(InteractTest, TreatmentsCureByTheKitsVariant)
{
    struct SCase {
        int16_t kit;
        uint32_t patientFlags;
        bool full;
        int32_t reward;  // beyond the health given
        uint32_t flagsAfter;
    };
    const uint32_t bleeding = CWorldCharacter::FLAG_BLEEDING;
    const uint32_t wounded = CWorldCharacter::FLAG_WOUNDED;
    // Variant 1 gives health only, variant 2 also stops bleeding, and variant 3 treats wounds and
    // bleeding. Curing bleeding is worth 20 and a wound 40, so the last row expects 60 for both.
    const SCase cases[] = {
        {kKit1, 0, true, 0, 0},
        {kKit1, bleeding, false, 0, bleeding},
        {kKit2, bleeding, false, 20, 0},
        {kKit2, wounded, false, 0, wounded},
        {kKit3, wounded, false, 40, 0},
        {kKit3, wounded | bleeding, true, 60, 0},
    };
    float z = -60.0f;
    for (const SCase& c : cases) {
        // The pairs are set 20 apart, from z -40 to 60.
        z += 20.0f;
        CPlayer& healer = Add("Healer", CTacticalLevel::Floor(0, z), FACTION_MERCENARIES, c.kit);
        CPlayer& patient = Add("Patient", CTacticalLevel::Floor(3, z));
        CWorldCharacter& treated = patient.GetCharacter();
        const float maximum = float(treated.GetCurrentMaximum(CWorldCharacter::POINTS_HEALTH));
        // 50 below the maximum leaves room for the whole 30, so the health given is never cut
        // short by the maximum.
        treated.SetPoints(CWorldCharacter::POINTS_HEALTH, c.full ? maximum : maximum - 50.0f);
        treated.SetFlags(treated.GetFlags() | c.patientFlags);
        auto* heal = new CPlayerActionHeal(*level.combat, healer, patient.GetId());
        int32_t reward = -1;
        EXPECT_TRUE(Run(healer, heal, [&] {
            // The reward is read on the ticks where the time is up but the treatment is not yet
            // closed, since the action cannot be asked once Run returns.
            if (heal->IsDurationReached() && heal->IsTreating())
                reward = heal->GetExperienceReward();
        }));
        // Example: kit 2 on a bleeding patient short of health expects 20 + 30 = 50. The last row,
        // at full health, expects 60 + 0.
        const int32_t given = c.full ? 0 : 30;
        EXPECT_EQ(reward, c.reward + given) << c.kit << " " << c.patientFlags;
        EXPECT_EQ(treated.GetFlags() & (bleeding | wounded), c.flagsAfter) << c.kit << " " << c.patientFlags;
        EXPECT_EQ(Stat(healer, 22), given);
        // Counter 19 follows health given: curing a patient who is already at full health does not
        // raise it.
        EXPECT_EQ(Stat(healer, 19), c.full ? 0 : 1);
        level.combat->RemovePlayer(healer.GetId());
        level.combat->RemovePlayer(patient.GetId());
    }
}

TEST_F(InteractTest, TreatingADyingPatientCountsARescueForBoth)
{
    CPlayer& healer = Add("Healer", CTacticalLevel::Floor(0, 0), FACTION_MERCENARIES, kKit1);
    CPlayer& patient = Add("Patient", CTacticalLevel::Floor(3, 0));
    CWorldCharacter& treated = patient.GetCharacter();
    treated.SetPoints(CWorldCharacter::POINTS_HEALTH, 0.0f);
    treated.SetFlags(treated.GetFlags() | CWorldCharacter::FLAG_DYING);
    // A timer of 1000 cannot run out during the walk and the treatment, which Run limits to 40 s.
    treated.SetTimer(CWorldCharacter::TIMER_DYING, 1000.0f);
    EXPECT_TRUE(Run(healer, new CPlayerActionHeal(*level.combat, healer, patient.GetId())));
    // The rescue goes to a different counter on each side, 18 for the patient and 40 for the
    // healer. The healer's own 18 must therefore stay at 0.
    EXPECT_EQ(Stat(patient, 18), 1);
    EXPECT_EQ(Stat(healer, 40), 1);
    EXPECT_EQ(Stat(healer, 18), 0);
    EXPECT_FALSE(treated.HasFlag(CWorldCharacter::FLAG_DYING));
}

// The patient of a healer that leaves the level mid-treatment is free to
// move and no longer kept from dying; so is the combat's teardown.
TEST_F(InteractTest, AHealerTakenAwayLetsThePatientGo)
{
    // Both orders of leaving are tried, because the treatment ties the two players together and
    // either may be gone when it ends.
    for (const bool healerFirst : {true, false}) {
        CPlayer& healer = Add("Healer", CTacticalLevel::Floor(0, healerFirst ? 0 : 20), FACTION_MERCENARIES, kKit1);
        CPlayer& patient = Add("Patient", CTacticalLevel::Floor(3, healerFirst ? 0 : 20));
        CWorldCharacter& treated = patient.GetCharacter();
        treated.SetPoints(CWorldCharacter::POINTS_HEALTH,
                          float(treated.GetCurrentMaximum(CWorldCharacter::POINTS_HEALTH)) - 20.0f);
        auto* heal = new CPlayerActionHeal(*level.combat, healer, patient.GetId());
        healer.SetAction(heal);
        // Waits up to 10 s until the healer has arrived and worked for over a second, so that the
        // treatment is under way when someone is removed.
        for (int i = 0; i < 300 && !(heal->IsTreating() && heal->GetPreQueue().empty() && heal->GetElapsed() > 1.0f);
             ++i)
            Step();
        ASSERT_TRUE(heal->IsTreating());
        // A treatment holds the patient in three ways: the treated state, a speed limit of 0 and a
        // flag on the character. The removal below has to undo them.
        ASSERT_TRUE(patient.IsBeingTreated());
        ASSERT_EQ(patient.GetMaxSpeed(), 0.0f);
        ASSERT_TRUE(patient.GetCharacter().HasFlag(CPlayerActionHeal::kTreatedFlag));
        if (healerFirst) {
            // Nobody ends the action by hand here: taking the healer out of the combat must itself
            // release the patient.
            level.combat->RemovePlayer(healer.GetId());
            EXPECT_FALSE(patient.IsBeingTreated());
            EXPECT_FALSE(patient.GetCharacter().HasFlag(CPlayerActionHeal::kTreatedFlag));
        } else {
            // The patient goes first: the healer's end finds nobody to let go.
            level.combat->RemovePlayer(patient.GetId());
            // Clearing the action ends it while the patient's id no longer leads to a player. The
            // healer must still stop turning towards it.
            healer.SetAction(nullptr);
            EXPECT_EQ(healer.GetTurnToPlayer(), -1);
            level.combat->RemovePlayer(healer.GetId());
        }
    }
    // A treatment still running when the level goes; the patient comes
    // first in the combat's order, so it goes before its healer.
    CPlayer& patient = Add("Patient", CTacticalLevel::Floor(3, 40));
    CPlayer& healer = Add("Healer", CTacticalLevel::Floor(0, 40), FACTION_MERCENARIES, kKit1);
    // The order of ids stands for the combat's order, so the patient has to be added before the
    // healer for this case to test what it says.
    ASSERT_LT(patient.GetId(), healer.GetId());
    patient.GetCharacter().SetPoints(CWorldCharacter::POINTS_HEALTH, 10.0f);
    auto* heal = new CPlayerActionHeal(*level.combat, healer, patient.GetId());
    healer.SetAction(heal);
    for (int i = 0; i < 300 && !heal->IsTreating(); ++i)
        Step();
    ASSERT_TRUE(heal->IsTreating());
    // Nothing is checked after this; the test passes if the teardown runs through. The fixture's
    // destructor then resets an already empty pointer, which does nothing.
    level.combat.reset();
}

TEST_F(InteractTest, NoMedikitNoTreatment)
{
    CPlayer& healer = Add("Healer", CTacticalLevel::Floor(0, 0), FACTION_MERCENARIES, kWrench30);
    CPlayer& patient = Add("Patient", CTacticalLevel::Floor(3, 0));
    // A wrench in the hand is refused by Begin itself, before the healer takes a step.
    CPlayerActionHeal heal(*level.combat, healer, patient.GetId());
    EXPECT_EQ(heal.Begin(healer.GetCharacter().GetEvents()), CPlayerAction::RESULT_FAILED);
    // A kit beyond the healer's Medical: it cannot.
    CPlayer& novice = Add("Novice", CTacticalLevel::Floor(0, 10), FACTION_MERCENARIES, kKit1);
    novice.GetCharacter().SetSkill(CWorldCharacter::SKILL_MEDICAL, 5);
    // Here the kit is right but Medical 5 is below the 10 it needs. The action has to give up
    // within a second and say so with an event, unlike the plain failure above.
    EXPECT_TRUE(Run(novice, new CPlayerActionHeal(*level.combat, novice, patient.GetId()), 1.0f));
    EXPECT_EQ(log.Count(CPlayerActionToolWork::EVENT_CANNOT), 1);
}

// --- Repair ------------------------------------------------------------------

TEST_F(InteractTest, RepairNeedsAToolStrongEnoughAndGivesMechanicsPoints)
{
    struct SCase {
        int16_t tool;
        bool repaired;
    };
    const SCase cases[] = {{kWrench30, false}, {kWrench40, true}};
    float z = -40.0f;
    for (const SCase& c : cases) {
        z += 30.0f;
        // Only Count is used in this test, so the ids are enough. ValueOf would need the values
        // cleared as well, because the lists are matched by index.
        log.events.clear();
        CPlayer& mechanic = Add("Mechanic", CTacticalLevel::Floor(0, z), FACTION_MERCENARIES, c.tool);
        mechanic.GetCharacter().SetSkill(CWorldCharacter::SKILL_MECHANICS, 25);
        CPlayer& owner = Add("Owner", CTacticalLevel::Floor(4, z));
        // A reference into the owner's weapon slot, so that the rifle's condition can be read
        // there after the repair.
        CItemStack& weapon = *owner.GetCharacter().GetInventory().GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0);
        weapon = CItemStack(kRifle, 1, 60, 0);
        auto* repair = new CPlayerActionRepair(*level.combat, mechanic, owner.GetId());
        int32_t reward = -1;
        // The reward stays -1 unless the work reaches its full time.
        EXPECT_TRUE(Run(mechanic, repair, [&] {
            if (repair->IsDurationReached())
                reward = repair->GetExperienceReward();
        }));
        if (c.repaired) {
            // 60 + 25: the repair adds the mechanic's skill of 25, which is also the reward and
            // what counter 25 gains.
            EXPECT_EQ(weapon.condition, 85);
            EXPECT_EQ(reward, 25);
            EXPECT_EQ(Stat(mechanic, 23), 1);
            EXPECT_EQ(Stat(mechanic, 25), 25);
            EXPECT_EQ(log.Count(CPlayerActionRepair::EVENT_REPAIRED), 1);
        } else {
            // A wrench of 30 is too weak for this rifle. It is left as it was, and the mechanic
            // posts that it cannot do the work.
            EXPECT_EQ(weapon.condition, 60);
            EXPECT_EQ(log.Count(CPlayerActionToolWork::EVENT_CANNOT), 1);
            EXPECT_EQ(Stat(mechanic, 23), 0);
        }
    }
}

// --- Mines -------------------------------------------------------------------

TEST_F(InteractTest, DisarmingAnEnemyMineTakesItUp)
{
    CPlayer& sapper = Add("Sapper", CTacticalLevel::Floor(0, 0), FACTION_MERCENARIES, kDefuser);
    CCombatItemMine* mine = CCombatItemMine::Create(*level.combat, FACTION_ARMY, -1, kMineItem,
                                                    CTacticalLevel::Floor(12, 0));
    // Kept because a successful disarming removes the mine, so it can be asked for nothing
    // afterwards.
    const int32_t mineId = mine->GetId();
    auto* disarm = new CPlayerActionDisarm(*level.combat, sapper, mineId);
    int32_t reward = -1;
    EXPECT_TRUE(Run(sapper, disarm, [&] {
        if (disarm->IsDurationReached())
            reward = disarm->GetExperienceReward();
    }));
    EXPECT_EQ(level.combat->FindCombatItem(mineId), nullptr);
    // The first mine of the item table is what is picked up.
    const SItemDefinition* taken = FindItemByTypeAndSubType(level.characters.table, 2, 0);
    ASSERT_NE(taken, nullptr);
    // One mine item in the inventory shows that the mine was taken up and not merely removed from
    // the level.
    EXPECT_EQ(sapper.GetCharacter().GetInventory().CountItems(taken->id), 1);
    EXPECT_EQ(reward, 100);
    EXPECT_EQ(log.Count(CPlayerActionDisarm::EVENT_DISARMED), 1);
    EXPECT_EQ(log.Count(CPlayerActionToolWork::EVENT_SUCCESS), 1);
    EXPECT_EQ(Stat(sapper, 26), 1);
    EXPECT_TRUE(sapper.IsAlive());
    // Full health shows that the mine did not go off under the sapper.
    EXPECT_EQ(sapper.GetCharacter().GetPoints(CWorldCharacter::POINTS_HEALTH),
              float(sapper.GetCharacter().GetCurrentMaximum(CWorldCharacter::POINTS_HEALTH)));
}

TEST_F(InteractTest, AMinePlantedByAMercenaryIsKnownToItsSideAndArmsOnlyOnceItLeaves)
{
    CPlayer& planter = Add("Planter", CTacticalLevel::Floor(0, 0), FACTION_MERCENARIES, kMineItem);
    const CMatVector3 target = CTacticalLevel::Floor(10, 0);
    EXPECT_TRUE(Run(planter, new CPlayerActionPlantMine(*level.combat, planter, target)));
    std::vector<CCombatItem*> mines;
    level.combat->CollectCombatItems(mines, COMBAT_ITEM_MINE);
    ASSERT_EQ(mines.size(), 1u);
    // The cast relies on the filter above, which collects mines only.
    auto* mine = static_cast<CCombatItemMine*>(mines[0]);
    EXPECT_NEAR(mine->GetPosition().x, target.x, 1e-3f);
    EXPECT_NEAR(mine->GetPosition().z, target.z, 1e-3f);
    EXPECT_EQ(mine->GetValue(), FACTION_MERCENARIES);
    // The mine remembers the id of the planter's character, which is not the id of the player.
    EXPECT_EQ(mine->GetOwner(), planter.GetCharacter().GetId());
    EXPECT_TRUE(level.combat->GetHumanKnowledge().KnowsItem(mine->GetId()));
    EXPECT_EQ(Stat(planter, 28), 1);
    EXPECT_EQ(log.Count(CPlayerActionPlantMine::EVENT_PLANTED), 1);
    // The planter still stands near it: not armed.
    Step();
    EXPECT_FALSE(mine->IsArmed());
    // The planter's agent is put 35 away from the mine instead of being walked there. The steps
    // that follow let the player take over the position and the mine notice that its planter has
    // left.
    planter.GetEntity()->SetPosition(CTacticalLevel::Floor(-25, 0));
    Step();
    Step();
    EXPECT_TRUE(mine->IsArmed());
}

// The planter is told of the planting, never that its own mine was
// noticed; a failed try is told first.
TEST_F(InteractTest, PlantingAMineTellsThePlanterOnlyOfThePlanting)
{
    // Requirement 98: Explosives 98 and Dexterity 0 give a chance of 1 in
    // 100; the ordinary mine (requirement 10) with Dexterity 100 is sure.
    constexpr int16_t kHardMine = 945;
    AddTool(level.characters.table, kHardMine, 2, 0, 50, 98);
    for (const bool failFirst : {false, true}) {
        // The two rounds use places 60 apart.
        const float z = failFirst ? 30.0f : -30.0f;
        CPlayer& planter = Add(failFirst ? "Second" : "First", CTacticalLevel::Floor(0, z), FACTION_MERCENARIES,
                               failFirst ? kHardMine : int16_t(kMineItem));
        CWorldCharacter& character = planter.GetCharacter();
        character.SetSkill(CWorldCharacter::SKILL_EXPLOSIVES, 98);
        character.SetAttribute(CWorldCharacter::ATTRIBUTE_DEXTERITY, failFirst ? 0 : 100);
        log.events.clear();
        EXPECT_TRUE(Run(planter, new CPlayerActionPlantMine(*level.combat, planter, CTacticalLevel::Floor(10, z)), [&] {
            // After the failed try, the sure mine in hand.
            if (log.Count(CPlayerActionPlantMine::EVENT_FAILED) == 1 &&
                character.GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_HAND).id == kHardMine) {
                *character.GetInventory().GetSlot(CWorldCharacterInventory::SLOT_HAND, 0) =
                    CItemStack(kMineItem, 1, 100, 5);
                // The action is not restarted: its next try picks up the new mine and the raised
                // Dexterity. The test for the hard mine in hand makes this swap happen only once.
                character.SetAttribute(CWorldCharacter::ATTRIBUTE_DEXTERITY, 100);
            }
        }));
        // The action's end posts its end event last.
        const std::vector<int32_t> expected =
            failFirst ? std::vector<int32_t>{31, 64, 32, 62, 33} : std::vector<int32_t>{32, 62, 33};
        // The whole list is compared in order, so an extra event, such as one for noticing the
        // mine, fails the test. With a failed try its two events come in front of the three of a
        // success.
        EXPECT_EQ(log.events, expected) << (failFirst ? "with a failed try" : "at once");
        level.combat->RemovePlayer(planter.GetId());
    }
}

// --- Explosives ----------------------------------------------------------------

// A floor with a passage of its own polygons, which the spot blocks.
const std::vector<uint8_t>& PassageTile()
{
    // Built once on first use and shared by the explosives tests.
    static const std::vector<uint8_t> tile = [] {
        CToolNavMeshBuilder builder;
        builder.AddFloor(-60.0f, -60.0f, 60.0f, 60.0f, kFloor);
        // Marks x 20 to 28 and z -1 to 1 as an area of its own, so that this strip can be blocked
        // apart from the floor around it.
        builder.MarkArea(CMatVector3(20.0f, kFloor - 1.0f, -1.0f), CMatVector3(28.0f, kFloor + 1.0f, 1.0f), 4, 1 | 8);
        std::vector<uint8_t> built;
        EXPECT_TRUE(builder.Build(built));
        return built;
    }();
    return tile;
}

// Adds a spot for explosives to the interaction fixture and puts it in the middle of the marked
// passage, at (24, 0).
class ExplosivesTest : public InteractTest {
protected:
    explicit ExplosivesTest(bool withDetonator = true) : InteractTest(PassageTile(), withDetonator)
    {
        area.idLists[0] = {21};
        // Read as the low corner and half sizes, this is the strip marked in the tile: 20 + 2 x 4
        // = 28 and -1 + 2 x 1 = 1.
        area.position = CTacticalLevel::Floor(20.0f, -1.0f);
        area.extents = CMatVector3(4.0f, 10.0f, 1.0f);
        spot = new CCombatItemExplosivesSpot(*level.combat, CTacticalLevel::Floor(24, 0), &area, 4,
                                             CMatMatrix33::Identity);
        // The spot is put into the combat before the combat is told of it. Its id is kept, because
        // the tests look it up again after the spot has been blown.
        level.combat->InsertCombatItem(spot);
        level.combat->NotifyCombatItemCreated(*spot);
        spotId = spot->GetId();
    }

    Logic::CObject area;
    CCombatItemExplosivesSpot* spot = nullptr;
    int32_t spotId = -1;
};

TEST_F(ExplosivesTest, ARemoteChargeIsPlantedThenSetOff)
{
    CPlayer& sapper = Add("Sapper", CTacticalLevel::Floor(0, 0), FACTION_MERCENARIES, kRemoteCharge);
    CWorldCharacterInventory& inventory = sapper.GetCharacter().GetInventory();
    // One detonator already in the pack: the new one joins it.
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_BACKPACK, 5) = CItemStack(kDetonator, 1, 100, 3);
    // The command asks for a timed charge; the remote one in hand decides.
    EXPECT_TRUE(Run(sapper, new CPlayerActionPlantExplosives(*level.combat, sapper, spotId, 1)));
    EXPECT_EQ(spot->GetState(), CCombatItemExplosivesSpot::STATE_PLANTED);
    // Kind 2 is the remote charge in hand, although the command asked for 1.
    EXPECT_EQ(spot->GetExplosiveKind(), 2);
    EXPECT_EQ(sapper.GetPlantedCharges(), std::vector<int32_t>{spotId});
    EXPECT_EQ(inventory.GetBackpack(5).count, 2);
    // Slot 5 already holds two, so a total of two rules out a second stack elsewhere.
    EXPECT_EQ(inventory.CountItems(kDetonator), 2);
    EXPECT_EQ(log.ValueOf(CPlayerActionPlantExplosives::EVENT_PLANTED), 2);
    EXPECT_EQ(Stat(sapper, 30), 1);
    // Still planted a while later: no clock on it.
    for (int i = 0; i < 150; ++i)
        Step();
    EXPECT_EQ(spot->GetState(), CCombatItemExplosivesSpot::STATE_PLANTED);

    // The detonator has to be in the hand to set the charge off, and slot 5 is where the handed
    // out one joined the stack.
    ASSERT_TRUE(inventory.EquipFromBackpack(5, CWorldCharacterInventory::SLOT_HAND));
    EXPECT_TRUE(Run(sapper, new CPlayerActionTriggerRemote(*level.combat, sapper)));
    EXPECT_EQ(level.combat->FindCombatItem(spotId), nullptr);  // blown and gone
    // Setting off the charge also takes it off the sapper's list, which is what makes the second
    // attempt below fail.
    EXPECT_TRUE(sapper.GetPlantedCharges().empty());

    // Nothing planted: it fails at once.
    CPlayerActionTriggerRemote again(*level.combat, sapper);
    EXPECT_EQ(again.Begin(sapper.GetCharacter().GetEvents()), CPlayerAction::RESULT_FAILED);
}

TEST_F(ExplosivesTest, ATimedChargeKeepsItsClockWhateverTheCommandSaid)
{
    CPlayer& sapper = Add("Sapper", CTacticalLevel::Floor(0, 0), FACTION_MERCENARIES, kTimedCharge);
    bool planted = false;
    // The state is noted during the run, because a charge on a clock may already have blown when
    // Run returns. Once seen, it stays noted.
    EXPECT_TRUE(Run(sapper, new CPlayerActionPlantExplosives(*level.combat, sapper, spotId, 2), [&] {
        planted = planted || spot->GetState() == CCombatItemExplosivesSpot::STATE_PLANTED;
    }));
    EXPECT_TRUE(planted);
    // Only remote charges are listed for the sapper: a timed one needs no trigger, so there is no
    // entry and no detonator either.
    EXPECT_TRUE(sapper.GetPlantedCharges().empty());
    EXPECT_EQ(sapper.GetCharacter().GetInventory().CountItems(kDetonator), 0);
}

class NoDetonatorTest : public ExplosivesTest {
protected:
    // Passes the switch down through both base constructors, so the detonator is never registered.
    NoDetonatorTest() : ExplosivesTest(false) {}
};

// With no detonator among the items nothing is handed out; the charge is
// planted and listed all the same.
TEST_F(NoDetonatorTest, ARemoteChargeIsStillPlanted)
{
    CPlayer& sapper = Add("Sapper", CTacticalLevel::Floor(0, 0), FACTION_MERCENARIES, kRemoteCharge);
    EXPECT_TRUE(Run(sapper, new CPlayerActionPlantExplosives(*level.combat, sapper, spotId, 2)));
    EXPECT_EQ(spot->GetState(), CCombatItemExplosivesSpot::STATE_PLANTED);
    EXPECT_EQ(sapper.GetPlantedCharges(), std::vector<int32_t>{spotId});
    EXPECT_EQ(log.Count(CPlayerActionPlantExplosives::EVENT_PLANTED), 1);
    EXPECT_EQ(log.Count(CPlayerActionToolWork::EVENT_SUCCESS), 1);
    EXPECT_EQ(Stat(sapper, 30), 1);
    // All backpack slots are checked, so a stack with an invalid id would show up as well as a
    // real item.
    const CWorldCharacterInventory& inventory = sapper.GetCharacter().GetInventory();
    for (int32_t i = 0; i < CWorldCharacterInventory::BACKPACK_COUNT; ++i)
        EXPECT_EQ(inventory.GetBackpack(i).id, CItemStack::EMPTY_ID) << i;
}

// --- Calls for help -----------------------------------------------------------

class CRecordingReceiver : public IHelpRequestReceiver {
public:
    // Stores a copy, so that the request can be examined after the call has ended.
    void DistributeHelpRequest(const SBrainHelpRequest& request) override { requests.push_back(request); }
    std::vector<SBrainHelpRequest> requests;
};

TEST_F(InteractTest, ACallForHelpReachesTheAlliesNearOnceAfterItsDelay)
{
    // The mate is 50 away, the militia and the enemy 130, and the far militia about 201. This
    // tests both the reach of the call and the choice by side.
    CPlayer& caller = Add("Caller", CTacticalLevel::Floor(-70, -70));
    CPlayer& mate = Add("Mate", CTacticalLevel::Floor(-20, -70));
    CPlayer& militia = Add("Militia", CTacticalLevel::Floor(-70, 60), FACTION_MILITIA);
    CPlayer& enemy = Add("Enemy", CTacticalLevel::Floor(60, -70), FACTION_ARMY);
    // 201 away along the diagonal.
    CPlayer& farMilitia = Add("Far", CTacticalLevel::Floor(72.2f, 72.2f), FACTION_MILITIA);
    // Makes them forget whoever they noticed while the characters were being added.
    for (CPlayer* p : {&mate, &militia, &enemy, &farMilitia})
        p->GetSensor()->GetKnowledge().Reset();
    Step();
    CRecordingReceiver receiver;
    auto* call = new CPlayerActionCallHelp(*level.combat, caller, CTacticalLevel::Floor(5, 5), 2, &receiver);
    // Checked on the real position, since the crowd may have shifted the agent a little when
    // placing it.
    ASSERT_GT(caller.GetGroundPosition().Distance(farMilitia.GetGroundPosition()), 200.5f);
    float sentAt = -1.0f;
    float t = 0.0f;
    caller.SetAction(call);
    for (; t < 5.0f && caller.GetAction() != nullptr; t += 0.1f) {
        mover->Update(0.1f, 0.0f);
        level.combat->Update(0.1f);
        // Looks only on the first tick where the request has arrived. Later the far militia could
        // have learned of the caller through its side's shared knowledge.
        if (sentAt < 0.0f && !receiver.requests.empty()) {
            // The action's own elapsed time, which runs at the caller's speed, and not the real
            // time counted in t.
            sentAt = call->GetElapsed();
            // Before the human side takes in what its people know.
            for (CPlayer* p : {&mate, &militia, &enemy}) {
                // The enemy is in this list too: it learns of the caller from the shout, though it
                // must not be among the candidates below.
                EXPECT_NE(p->GetSensor()->GetKnowledge().FindKnownPlayer(caller.GetId()), nullptr)
                    << p->GetCharacter().GetName();
            }
            EXPECT_EQ(farMilitia.GetSensor()->GetKnowledge().FindKnownPlayer(caller.GetId()), nullptr);
        }
    }
    for (int i = 0; i < 10; ++i)
        Step();
    // Exactly one request, even though the action was ticked on both sides of the moment of
    // sending.
    ASSERT_EQ(receiver.requests.size(), 1u);
    const SBrainHelpRequest& request = receiver.requests[0];
    // Both lists are sorted, because the order of the candidates does not matter. The caller
    // counts as one of them.
    std::vector<int32_t> candidates = request.candidates;
    std::sort(candidates.begin(), candidates.end());
    std::vector<int32_t> expected{caller.GetId(), mate.GetId(), militia.GetId()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(candidates, expected);
    EXPECT_EQ(request.callerId, caller.GetId());
    EXPECT_EQ(request.kind, 2);
    EXPECT_NEAR(request.targetPosition.x, 5.0f, 1e-4f);
    // Sent once 1.2 s have passed, the time counted at the caller's speed.
    EXPECT_GT(sentAt, 1.0f);
    // The window around 1.2 s leaves room for the coarse ticks of 0.1 s.
    EXPECT_LT(sentAt, 1.6f);
    EXPECT_EQ(log.Count(CPlayerActionCallHelp::EVENT_CALL), 1);
    EXPECT_EQ(log.acknowledged, 1);
}

}  // namespace
