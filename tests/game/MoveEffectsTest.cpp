// Move-effect definitions read from texts of the writer, and the manager's
// triggers, cooldowns, ground rays and live effects on a ground of two
// materials with water beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "display/DspViewCamera.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalDefinitions.h"
#include "game/GroundManager.h"
#include "game/MoveEffects.h"
#include "physics/PskMain.h"
#include "tools/game/ToolDecalDefinitions.h"
#include "effects/EftEffect.h"
#include "effects/EftEffectNodes.h"
#include "scene/ScnList.h"
#include "tests/game/EffectManagerTestSupport.h"
#include "tools/game/ToolEffectDefinitions.h"
#include "visual/VisViewContext.h"

namespace {

using gametest::At;
using gametest::TurnedAt;
using Tools::SMoveActionRow;
using Tools::SMoveConditionRow;
using Tools::SMoveEffectRows;
using Tools::SMoveTriggerRow;
using Tools::SMoveTypeRow;

// Effect id given to actions that are meant to start an effect. The tests that count live-effect
// slots rely on each firing with it taking exactly one slot.
constexpr uint32_t kPlays = vistest::kDefaultEffect;

// Sets the name and leaves the other fields at the row's defaults, so a test states just the
// limits it is about. Read back, such a condition has minSpeed -FLT_MAX, a cooldown time of 0.2, a
// cooldown distance of 0 and no rearm.
SMoveConditionRow Condition(const std::string& name)
{
    SMoveConditionRow row;
    row.name = name;
    return row;
}

// Reads a text through a stream, as the game system reads the file.
void ReadInto(Game::CMoveEffectDefinitions& definitions, const std::string& text)
{
    // The size goes in twice, once for the stream and once as the length Read is to consume. They
    // must agree: a length beyond the stream's end makes Read yield nothing, as a test below
    // shows.
    CBaseMemoryStreamIn stream(text.data(), uint32_t(text.size()), false, false);
    definitions.Read(stream, uint32_t(text.size()));
}

// Writes one set of rows in five styles and expects the same definitions from each. The floats are
// compared exactly, so a value such as 0.3, which has no exact binary form, must survive the trip
// through text bit for bit.
TEST(MoveEffectDefinitionsTest, WhatAFileHoldsWhateverItsDecorations)
{
    SMoveEffectRows rows;
    SMoveConditionRow walk = Condition("Walk");
    walk.minSpeed = 0.5f;
    walk.maxSpeed = 4.0f;
    walk.minDistanceToGround = -0.25f;
    walk.maxDistanceToGround = 0.75f;
    walk.minRatioBelowWater = 0.125f;
    walk.maxRatioBelowWater = 0.5f;
    walk.cooldownTime = 0.3f;
    walk.cooldownDistance = 1.5f;
    walk.rearm = 1;
    // A name that resolves to no physics material is stored as -1. The rule written out in
    // CheckLongList takes -1 as no limit on the material, so such a condition still accepts any
    // ground.
    walk.material = "unknown";
    rows.conditions = {walk, Condition("Run")};
    rows.actions = {{"Dust", 0u, Tools::SMoveDecalRow{"nowhere", 0.5f, 2.0f, -1.0f}}};
    // Trigger ids count on through the whole text from 1 and do not restart for a move type:
    // "Boots" gets 1 and 2, "Wheels" gets 3. The sample points 1, 0 and 3 differ from the ids so
    // that a mix-up of the two would show.
    rows.moveTypes = {{"Boots", {{1, "Walk", "Dust"}, {0, "Run", "Dust"}}}, {"Wheels", {{3, "Run", "Dust"}}}};

    struct SCase {
        const char* what;
        Tools::SEffectTextOptions options;
    };
    Tools::SEffectTextOptions comments;
    comments.comments = true;
    Tools::SEffectTextOptions unknown;
    unknown.unknownWords = true;
    Tools::SEffectTextOptions lower;
    lower.lowerCaseKeywords = true;
    // With the last End left out, the end of the bytes has to close the final move type, which
    // must still be counted and keep its trigger.
    lower.omitLastEnd = true;
    Tools::SEffectTextOptions strayAfter;
    // The rows make five blocks (two conditions, one action, two move types), counted from 0, so a
    // mark before block 5 stands behind them all and must cost nothing.
    strayAfter.strayMarkBefore = 5;
    const SCase cases[] = {{"plain", {}}, {"comments", comments}, {"unknown words", unknown},
                           {"lower case, last End left out", lower}, {"stray mark after everything", strayAfter}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without effect templates or decal definitions to look in, both template pointers of an
        // action stay null, while its decal delay and offsets are still read.
        Game::CMoveEffectDefinitions definitions(nullptr, nullptr);
        ReadInto(definitions, Tools::MoveEffectsText(rows, c.options));
        const Game::CMoveEffectCondition* read = definitions.FindCondition("Walk");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->minSpeed, 0.5f);
        EXPECT_EQ(read->maxSpeed, 4.0f);
        EXPECT_EQ(read->minDistanceToGround, -0.25f);
        EXPECT_EQ(read->maxDistanceToGround, 0.75f);
        EXPECT_EQ(read->minRatioBelowWater, 0.125f);
        EXPECT_EQ(read->maxRatioBelowWater, 0.5f);
        EXPECT_EQ(read->cooldownTime, 0.3f);
        EXPECT_EQ(read->cooldownDistance, 1.5f);
        EXPECT_TRUE(read->rearm);
        EXPECT_EQ(read->groundMaterial, -1) << "no physics material of that name";
        const Game::CMoveEffectCondition* run = definitions.FindCondition("Run");
        ASSERT_NE(run, nullptr);
        // "Run" was written with nothing but its name, so these are the defaults. They also show
        // that the values of "Walk", the block before it, do not carry over.
        EXPECT_EQ(run->minSpeed, -FLT_MAX);
        EXPECT_EQ(run->cooldownTime, 0.2f);
        EXPECT_EQ(run->cooldownDistance, 0.0f);
        EXPECT_FALSE(run->rearm);
        const Game::CMoveEffectAction* dust = definitions.FindAction("Dust");
        ASSERT_NE(dust, nullptr);
        EXPECT_EQ(dust->decalDelay, 0.5f);
        EXPECT_EQ(dust->decalOffsetX, 2.0f);
        EXPECT_EQ(dust->decalOffsetZ, -1.0f);
        EXPECT_EQ(dust->decalTemplate, nullptr);
        EXPECT_EQ(dust->effectTemplate, nullptr);

        ASSERT_EQ(definitions.GetMoveTypeCount(), 2u);
        const auto& boots = definitions.GetTriggers(definitions.FindMoveType("Boots"));
        ASSERT_EQ(boots.size(), 2u);
        EXPECT_EQ(boots[0]->id, 1u);
        EXPECT_EQ(boots[0]->samplePoint, 1u);
        EXPECT_EQ(boots[0]->condition, read);
        EXPECT_EQ(boots[0]->action, dust);
        EXPECT_EQ(boots[1]->id, 2u);
        EXPECT_EQ(boots[1]->condition, run);
        // An unknown name gives the number of move types, here 2, which is one past the last
        // index. GetTriggers answers that index with an empty list, so the result can be passed on
        // without a check.
        const auto& wheels = definitions.GetTriggers(definitions.FindMoveType("wheels"));
        EXPECT_TRUE(wheels.empty()) << "move-type names keep their case";
        EXPECT_EQ(definitions.FindMoveType("wheels"), 2u);
        EXPECT_EQ(definitions.GetTriggers(1)[0]->id, 3u);
    }
}

// Reading stops at the first thing that cannot be a keyword. Blocks completed before that point
// are kept, so "A" is found in each case, and nothing behind it is picked up again.
TEST(MoveEffectDefinitionsTest, AStrayMarkOrTheEndOfTheBytesEndsTheFile)
{
    SMoveEffectRows rows;
    rows.conditions = {Condition("A"), Condition("B")};
    // No action called "B" exists, which does not matter here: a move type is counted even when
    // its trigger names something unknown.
    rows.moveTypes = {{"Boots", {{0, "A", "B"}}}};
    struct SCase {
        const char* what;
        std::string text;
        bool hasB;
        uint32_t moveTypes;
    };
    Tools::SEffectTextOptions stray;
    stray.strayMarkBefore = 1;
    const std::string whole = Tools::MoveEffectsText(rows);
    std::string zero = whole;
    // The length handed to Read covers the zero byte and what follows it, so it is the reader that
    // must stop there. The search text has to match the writer's output, since insert throws when
    // find returns npos.
    zero.insert(whole.find("Condition B"), 1, '\0');
    // In the third text the ".5" follows directly after the name "A", where a keyword is due.
    // Condition B and move type M behind it are well formed, yet neither may appear.
    const SCase cases[] = {
        {"';' before the second block", Tools::MoveEffectsText(rows, stray), false, 0},
        {"a zero byte before the second block", zero, false, 0},
        {"a decimal point where a keyword goes", "Condition A .5 Condition B End MoveType M End", false, 0},
        {"whole", whole, true, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Game::CMoveEffectDefinitions definitions(nullptr, nullptr);
        ReadInto(definitions, c.text);
        EXPECT_NE(definitions.FindCondition("A"), nullptr);
        EXPECT_EQ(definitions.FindCondition("B") != nullptr, c.hasB);
        EXPECT_EQ(definitions.GetMoveTypeCount(), c.moveTypes);
    }
}

TEST(MoveEffectDefinitionsTest, AStreamShorterThanTheLengthGivesNothing)
{
    const std::string text = "Condition A End";
    CBaseMemoryStreamIn stream(text.data(), uint32_t(text.size()), false, false);
    Game::CMoveEffectDefinitions definitions(nullptr, nullptr);
    // The text has 15 bytes and the length claims 2147483647. Even the complete block for "A" at
    // the front must not be taken, so a short stream is refused as a whole and not read as far as
    // it goes.
    definitions.Read(stream, 0x7FFFFFFFu);
    EXPECT_EQ(definitions.FindCondition("A"), nullptr);
}

// Triggers are tied to their condition when they are read and keep that object. Redefining "C"
// changes what the name finds from then on, so M stays with a cooldown of 1 and N gets 2. The
// replaced condition must therefore stay alive as long as the definitions do.
TEST(MoveEffectDefinitionsTest, ALaterBlockReplacesTheNameButNotWhatTriggersHold)
{
    Game::CMoveEffectDefinitions definitions(nullptr, nullptr);
    definitions.ReadText("Condition C Cooldown 1 0 0 End Action A End\n"
                         "MoveType M Trigger 0 C A End\n"
                         "Condition C Cooldown 2 0 0 End\n"
                         "MoveType N Trigger 0 C A End\n");
    const auto& first = definitions.GetTriggers(definitions.FindMoveType("M"));
    const auto& second = definitions.GetTriggers(definitions.FindMoveType("N"));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0]->condition->cooldownTime, 1.0f);
    EXPECT_EQ(second[0]->condition->cooldownTime, 2.0f);
    EXPECT_EQ(definitions.FindCondition("C"), second[0]->condition);
}

// The manager on the effect world.

class MoveEffectManagerTest : public gametest::EffectWorldTest {
protected:
    // The instances go before the templates they use.
    void TearDown() override
    {
        // The manager was built on *definitions, and the definitions on the templates that the
        // base fixture owns, so the three are taken down from the user to the used.
        manager.reset();
        definitions.reset();
        gametest::EffectWorldTest::TearDown();
    }

    // A mover standing dry at (x, z) with one foot 0.1 above the ground
    // and its centre 1 above it.
    struct SMover {
        CMatMatrix43 foot;
        CMatBox box{CMatVector3(-5, -1, -5), CMatVector3(5, 1, 5)};
        CMatMatrix43 body;
    };
    // footY moves the foot alone, while the body stays at y 1. The first height a condition is
    // tested with is foot minus body, so the default gives 0.1 - 1 = -0.9 and a foot at 42.5 gives
    // 41.5.
    static SMover Dry(float x = -50.0f, float z = 50.0f, float footY = 0.1f)
    {
        return SMover{At(x, footY, z), CMatBox(CMatVector3(-5, -1, -5), CMatVector3(5, 1, 5)), At(x, 1.0f, z)};
    }
    // Half under the water of type 1.
    static SMover Wading() { return SMover{At(50, 0.1f, 50), CMatBox(CMatVector3(-5, -1, -5), CMatVector3(5, 1, 5)), At(50, 5, 50)}; }

    // Replaces definitions and manager together, so a second call within a test starts with no
    // cooldown records and no live effects. The old manager must go before the definitions it
    // refers to are replaced.
    void Read(const SMoveEffectRows& rows)
    {
        manager.reset();
        definitions = std::make_unique<Game::CMoveEffectDefinitions>(templates.get(), nullptr);
        definitions->ReadText(Tools::MoveEffectsText(rows));
        manager = std::make_unique<Game::CMoveEffectManager>(water.Scene(), *definitions, nullptr);
        Load();
    }
    // One trigger of sample point 0 joining the condition to an action
    // that plays the effect.
    void ReadOne(const SMoveConditionRow& condition, uint32_t effect = kPlays)
    {
        // The single trigger gets id 1 and its move type index 0, which are the values Move and
        // Fired use. A test that needs more triggers fills the rows itself and calls Read.
        SMoveEffectRows rows;
        rows.conditions = {condition};
        rows.actions = {{"Play", effect, std::nullopt}};
        rows.moveTypes = {{"Boots", {{0, condition.name, "Play"}}}};
        Read(rows);
    }
    // Passes the distance along x, though the manager counts the length of the vector whatever its
    // direction. The key stands for the mover: calls with different keys work on separate records.
    void Move(const SMover& mover, float speed, float moved, uint32_t key = 1, uint32_t flags = 0,
              uint32_t samplePoint = 0)
    {
        manager->OnMove(0, key, samplePoint, mover.foot, mover.box, mover.body, 0.0f, CMatVector3(moved, 0, 0), speed,
                        flags);
    }
    // Whether the call fired trigger 1: its record then holds the whole
    // cooldown time, which no Update has reduced yet.
    bool Fired(const SMover& mover, float speed, float moved, float cooldownTime)
    {
        const Game::SMoveEffectCooldown* before = manager->FindCooldown(1, 1);
        // Copied before the call, because the call may overwrite the record. With no record yet,
        // -1 stands in, which differs from any cooldown time. An Update with a positive step must
        // lie between two firings: if the time still equals cooldownTime, a second firing goes
        // unnoticed here and the slot count below fails.
        const float timeBefore = before ? before->time : -1.0f;
        const uint32_t used = uint32_t(UsedSlots(manager->GetLiveEffects()));
        Move(mover, speed, moved);
        const Game::SMoveEffectCooldown* after = manager->FindCooldown(1, 1);
        const bool fired = after && after->time == cooldownTime && timeBefore != cooldownTime;
        EXPECT_EQ(UsedSlots(manager->GetLiveEffects()), used + (fired ? 1u : 0u));
        return fired;
    }

    // Movers walking over a long list of triggers, every record against
    // the rule written out plainly.
    void CheckLongList(const SMoveEffectRows& rows, uint32_t count);

    // Declared before the manager so that it is also destroyed after it when the fixture goes.
    std::unique_ptr<Game::CMoveEffectDefinitions> definitions;
    std::unique_ptr<Game::CMoveEffectManager> manager;
};

// With zero move types an unknown name yields index 0, which is itself out of range. OnMove must
// treat 0, 1 and the largest index alike, returning before it stores a record or casts a ray.
TEST_F(MoveEffectManagerTest, AFileOfConditionsAndActionsOnlyHasNoMoveTypes)
{
    SMoveEffectRows rows;
    rows.conditions = {Condition("Any")};
    rows.actions = {{"Play", kPlays, std::nullopt}};
    Read(rows);
    EXPECT_EQ(definitions->GetMoveTypeCount(), 0u);
    EXPECT_EQ(definitions->FindMoveType("Any"), 0u);
    for (uint32_t type : {0u, 1u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(definitions->GetTriggers(type).empty());
        manager->OnMove(type, 1, 0, At(-50, 0.1f, 50), CMatBox(), At(-50, 1, 50), 0, CMatVector3(1, 0, 0), 1.0f, 0);
    }
    EXPECT_EQ(manager->FindCooldown(1, 1), nullptr);
    EXPECT_EQ(manager->GetRayCount(), 0u);
    EXPECT_TRUE(manager->GetLiveEffects().empty());
}

// A trigger is ready when its time or its distance has run out, and either is enough. Firing sets
// the distance to the default 0, so the next call is ready at once although 4.95 of the 5 seconds
// remain. The 0.5 frame stays silent because it is below the minimum speed.
TEST_F(MoveEffectManagerTest, WithTheDefaultCooldownDistanceEveryHoldingCallFires)
{
    SMoveConditionRow walk = Condition("Walk");
    walk.minSpeed = 1.0f;
    walk.cooldownTime = 5.0f;  // far longer than the frames below
    ReadOne(walk);
    // speed per call; a still mover (moved 0) keeps its remaining distance 0.
    const struct {
        float speed;
        float moved;
        bool fires;
    } frames[] = {{1.0f, 0.0f, true}, {1.0f, 0.0f, true}, {0.5f, 0.0f, false}, {2.0f, 0.3f, true}, {1.0f, 0.0f, true}};
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Fired(Dry(), frames[i].speed, frames[i].moved, 5.0f), frames[i].fires);
        // Takes the time from 5 to 4.95. Fired recognises the next firing by the time jumping back
        // to 5, so it depends on this step.
        manager->Update(0.05f);
    }
}

// Firing latches the trigger, and while the condition goes on holding, neither elapsed time nor
// distance releases it. One call in which the condition fails clears the latch, after which the
// usual cooldown decides again.
TEST_F(MoveEffectManagerTest, ARearmingConditionStaysLatchedUntilAFrameFails)
{
    SMoveConditionRow walk = Condition("Walk");
    walk.minSpeed = 1.0f;
    walk.cooldownTime = 0.2f;
    walk.cooldownDistance = 2.0f;
    walk.rearm = 1;
    ReadOne(walk);
    // The second firing leaves time 0.2 and distance 2. The two calls after it bring these to 0.1
    // and 1.0, so nothing happens, and the next moves 1.0 and fires on distance 0 with 0.05 s
    // left. The final firing is the reverse: 0.25 s have gone by while the distance is still the
    // full 2.
    const struct {
        const char* what;
        float speed;
        float moved;
        float dt;  // the Update after the call
        bool fires;
    } frames[] = {
        {"first", 1.0f, 0.5f, 0.1f, true},
        {"latched", 1.0f, 0.5f, 0.1f, false},
        {"latched, time over", 1.0f, 0.5f, 0.1f, false},
        {"latched, moved far", 1.0f, 3.0f, 0.1f, false},
        {"fails: unlatched", 0.5f, 0.0f, 0.1f, false},
        {"time and distance over", 1.0f, 0.0f, 0.05f, true},
        {"fails", 0.5f, 0.5f, 0.05f, false},
        {"0.1 s and 1.0 since firing", 1.0f, 0.5f, 0.05f, false},
        {"2.0 moved within 0.15 s", 1.0f, 1.0f, 0.05f, true},
        {"latched", 1.0f, 0.0f, 0.1f, false},
        {"latched, 0.15 s", 1.0f, 0.0f, 0.1f, false},
        {"latched, 0.25 s", 1.0f, 0.0f, 0.0f, false},
        {"fails: unlatched", 0.0f, 0.0f, 0.0f, false},
        {"0.25 s, not latched", 1.0f, 0.0f, 0.0f, true},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(Fired(Dry(), f.speed, f.moved, 0.2f), f.fires);
        manager->Update(f.dt);
    }
}

TEST_F(MoveEffectManagerTest, EveryMoverKeepsItsOwnRecordOfEveryTrigger)
{
    // Two sample points of one move type and one of another: trigger ids
    // 1 and 2 (points 0 and 1 of "Boots"), 3 (point 0 of "Paws"). The
    // action plays nothing, so only the records tell what fired.
    SMoveConditionRow walk = Condition("Walk");
    // Both limits are out of reach, since either one running out would let a trigger fire again.
    // The second pass comes after 0.5 s and the farthest mover goes 300 * 0.01 = 3 of its 100.
    walk.cooldownTime = 5.0f;
    walk.cooldownDistance = 100.0f;
    SMoveEffectRows rows;
    rows.conditions = {walk};
    rows.actions = {{"Quiet", std::nullopt, std::nullopt}};
    rows.moveTypes = {{"Boots", {{0, "Walk", "Quiet"}, {1, "Walk", "Quiet"}}}, {"Paws", {{0, "Walk", "Quiet"}}}};
    Read(rows);
    const uint32_t boots = definitions->FindMoveType("Boots");
    const uint32_t paws = definitions->FindMoveType("Paws");
    ASSERT_NE(boots, paws);

    // Many movers, so the store grows well past its first size; each
    // moves its own distance.
    constexpr uint32_t kMovers = 300;
    const SMover mover = Dry();
    // The first pass moves nothing and fires on fresh records, setting time 5 and distance 100.
    // The second pass subtracts a distance that depends on the key, so a record handed to the
    // wrong mover would show a wrong remainder: mover 300 must end at 97.
    const auto moveAll = [&](bool byKey) {
        for (uint32_t key = 1; key <= kMovers; ++key) {
            const CMatVector3 moved(byKey ? float(key) * 0.01f : 0.0f, 0.0f, 0.0f);
            for (const auto& [type, point] : {std::pair{boots, 0u}, std::pair{boots, 1u}, std::pair{paws, 0u}})
                manager->OnMove(type, key, point, mover.foot, mover.box, mover.body, 0.0f, moved, 1.0f, 0);
        }
    };
    moveAll(false);
    // One ray for each OnMove call that has a trigger ready, so 900 here. The second pass finds
    // the triggers cooling down and leaves the count as it is.
    EXPECT_EQ(manager->GetRayCount(), 3 * kMovers);
    manager->Update(0.5f);
    // Every record was found again: still cooling down, nothing fires.
    moveAll(true);
    EXPECT_EQ(manager->GetRayCount(), 3 * kMovers);

    // Collects addresses to prove that no two pairs of mover and trigger share a record. The loop
    // makes no OnMove call, so the store does not change while the pointers are compared.
    std::set<const Game::SMoveEffectCooldown*> records;
    for (uint32_t key = 1; key <= kMovers; ++key) {
        for (uint32_t trigger = 1; trigger <= 3; ++trigger) {
            SCOPED_TRACE(testing::Message() << "mover " << key << ", trigger " << trigger);
            const Game::SMoveEffectCooldown* record = manager->FindCooldown(key, trigger);
            ASSERT_NE(record, nullptr);
            EXPECT_TRUE(records.insert(record).second);
            EXPECT_FLOAT_EQ(record->time, 4.5f);
            EXPECT_FLOAT_EQ(record->distance, 100.0f - float(key) * 0.01f);
        }
    }
    EXPECT_EQ(manager->FindCooldown(kMovers + 1, 1), nullptr);
    EXPECT_EQ(manager->FindCooldown(1, 4), nullptr);
}

TEST_F(MoveEffectManagerTest, ImmersionComesFromTheWaterScene)
{
    // The dry call fails but still leaves a record with time 0. The wading call that follows with
    // the same mover is therefore ready at once, and the ratio alone separates the two.
    SMoveConditionRow wet = Condition("Wet");
    wet.minRatioBelowWater = 0.1f;
    ReadOne(wet);
    EXPECT_FALSE(Fired(Dry(), 1.0f, 1.0f, 0.2f)) << "no water: ratio 0";
    EXPECT_TRUE(Fired(Wading(), 1.0f, 1.0f, 0.2f));

    // A level without water: ratio 0 everywhere.
    Game::CMoveEffectManager dry(nullptr, *definitions, nullptr);
    const SMover wading = Wading();
    dry.OnMove(0, 1, 0, wading.foot, wading.box, wading.body, 0, CMatVector3(1, 0, 0), 1.0f, 0);
    ASSERT_NE(dry.FindCooldown(1, 1), nullptr);
    // The record exists but its time was never set to the default 0.2, which tells a condition
    // that failed from one that fired. Records belong to a manager, so the firing in the fixture's
    // own manager does not show here.
    EXPECT_EQ(dry.FindCooldown(1, 1)->time, 0.0f);
    EXPECT_TRUE(dry.GetLiveEffects().empty());
}

// Conditions are tested twice. The first test uses foot minus body and chooses who is worth a ray,
// the second uses the height measured by the ray and also compares the material. At 0.4 over mud
// "Low" passes the first with -0.6 and fails the second with 0.4.
TEST_F(MoveEffectManagerTest, TheGroundRayDecidesHeightAndMaterial)
{
    SMoveEffectRows rows;
    SMoveConditionRow low = Condition("Low");
    low.maxDistanceToGround = 0.3f;  // the first test sees foot - body = -0.9
    SMoveConditionRow mud = Condition("Mud");
    mud.material = "mud";
    SMoveConditionRow stone = Condition("Stone");
    stone.material = "STONE";
    rows.conditions = {low, mud, stone};
    rows.actions = {{"Play", kPlays, std::nullopt}};
    rows.moveTypes = {{"Boots", {{0, "Low", "Play"}, {0, "Mud", "Play"}, {0, "Stone", "Play"}}}};
    Read(rows);
    EXPECT_EQ(definitions->FindCondition("Mud")->groundMaterial, int32_t(gametest::kMudId));
    EXPECT_EQ(definitions->FindCondition("Stone")->groundMaterial, int32_t(gametest::kStoneId));

    struct SCase {
        const char* what;
        SMover mover;
        bool low, mud, stone;
    };
    // The slab's top is at 0.5, so a foot at 0.1 stands 0.4 below it. The ray starts above the
    // foot and still meets the top, giving a height of -0.4, which is under the 0.3 limit. In the
    // last case "Low" already fails the first test with 41.5, while the other two cause the ray
    // that finds nothing.
    const SCase cases[] = {
        {"0.1 over mud", Dry(-50, 50, 0.1f), true, true, false},
        {"0.4 over mud", Dry(-50, 50, 0.4f), false, true, false},
        {"0.1 over the slab's top", Dry(160, 50, 0.6f), true, false, true},
        {"0.4 under the slab's top", Dry(160, 50, 0.1f), true, false, true},
        {"no ground within 50 below the raised point", Dry(-50, 50, 42.5f), false, false, false},
    };
    // Each case moves a new key, so its records begin at time 0 and distance 0. A trigger that did
    // not fire then shows 0 - 0.75, and one that did shows the default cooldown of 0.2 and 0.
    uint32_t key = 10;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ++key;
        const uint32_t rays = manager->GetRayCount();
        manager->OnMove(0, key, 0, c.mover.foot, c.mover.box, c.mover.body, 0, CMatVector3(0, 0, 0.75f), 1.0f, 0);
        EXPECT_EQ(manager->GetRayCount(), rays + 1);
        const bool fired[] = {c.low, c.mud, c.stone};
        for (uint32_t id = 1; id <= 3; ++id) {
            const Game::SMoveEffectCooldown* record = manager->FindCooldown(key, id);
            ASSERT_NE(record, nullptr) << "stored whether or not it fired";
            EXPECT_EQ(record->time, fired[id - 1] ? 0.2f : 0.0f) << id;
            EXPECT_EQ(record->distance, fired[id - 1] ? 0.0f : -0.75f) << id;
        }
    }
}

TEST_F(MoveEffectManagerTest, OnlyTheLastListOfANameIsTestedAndBrokenTriggersNeverFire)
{
    SMoveEffectRows rows;
    rows.conditions = {Condition("Any")};
    rows.actions = {{"Play", kPlays, std::nullopt}};
    // Trigger 1: the first "Boots"; 2: a condition defined below it; 3: an
    // unknown action; 4: the working one.
    rows.moveTypes = {{"Boots", {{0, "Any", "Play"}}},
                      {"Boots", {{0, "Later", "Play"}, {0, "Any", "Nothing"}, {0, "Any", "Play"}}}};
    // "Later" is defined behind the move types, so its trigger was read when the name was still
    // unknown and stays without a condition, even though FindCondition finds it afterwards.
    std::string text = Tools::MoveEffectsText(rows) + "Condition Later End\n";
    definitions = std::make_unique<Game::CMoveEffectDefinitions>(templates.get(), nullptr);
    definitions->ReadText(text);  // no manager yet
    manager = std::make_unique<Game::CMoveEffectManager>(water.Scene(), *definitions, nullptr);
    Load();
    ASSERT_EQ(definitions->FindMoveType("Boots"), 1u);
    ASSERT_NE(definitions->FindCondition("Later"), nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        const SMover mover = Dry();
        manager->OnMove(definitions->FindMoveType("Boots"), 1, 0, mover.foot, mover.box, mover.body, 0,
                        CMatVector3(1, 0, 0), 1.0f, 0);
        // A second mover uses index 0 directly and so reaches the first "Boots", whose trigger has
        // id 1. Replacing a name does not remove the older list or shift the indices.
        manager->OnMove(0, 2, 0, mover.foot, mover.box, mover.body, 0, CMatVector3(1, 0, 0), 1.0f, 0);
        manager->Update(0.5f);
    }
    EXPECT_EQ(manager->FindCooldown(1, 1), nullptr) << "the first list is never reached by its name";
    EXPECT_NE(manager->FindCooldown(2, 1), nullptr) << "but by its index";
    // A trigger lacking its condition or its action gets no record at all, unlike one whose
    // condition merely fails, which is stored with time 0.
    EXPECT_EQ(manager->FindCooldown(1, 2), nullptr);
    EXPECT_EQ(manager->FindCooldown(1, 3), nullptr);
    ASSERT_NE(manager->FindCooldown(1, 4), nullptr);
}

// Five triggers fire from the same call and each starts its own effect, yet the ground is asked
// once and the answer shared between them.
TEST_F(MoveEffectManagerTest, OneRayForAllCandidatesAndTheSamplePointsMatter)
{
    SMoveEffectRows rows;
    rows.conditions = {Condition("Any")};
    rows.actions = {{"Play", kPlays, std::nullopt}};
    SMoveTypeRow boots{"Boots", {}};
    for (int i = 0; i < 5; ++i)
        boots.triggers.push_back({0, "Any", "Play"});
    boots.triggers.push_back({1, "Any", "Play"});
    rows.moveTypes = {boots};
    Read(rows);
    Move(Dry(), 1.0f, 1.0f);
    EXPECT_EQ(manager->GetRayCount(), 1u);
    EXPECT_EQ(UsedSlots(manager->GetLiveEffects()), 5u);
    EXPECT_EQ(manager->FindCooldown(1, 6), nullptr) << "another sample point's trigger is passed over";
    Move(Dry(), 1.0f, 0.0f, 1, 0, 7);
    EXPECT_EQ(manager->GetRayCount(), 1u) << "a sample point no trigger names casts nothing";
}

TEST_F(MoveEffectManagerTest, NoCandidateCastsNoRay)
{
    SMoveConditionRow walk = Condition("Walk");
    walk.minSpeed = 1.0f;
    ReadOne(walk);
    Move(Dry(), 0.5f, 1.0f);
    EXPECT_EQ(manager->GetRayCount(), 0u);
    ASSERT_NE(manager->FindCooldown(1, 1), nullptr);
    // The distance moved is taken off even when the condition fails, so a slow mover also uses up
    // its cooldown distance: 0 - 1 = -1.
    EXPECT_EQ(manager->FindCooldown(1, 1)->distance, -1.0f);
}

// The rule of one call and one update for a record, written out plainly:
// the manager must reach the same time, distance and latch for every
// (mover, trigger) however it stores and tests them.
struct SReferenceRecord {
    // Set by the first call that names the trigger's sample point. Until then FindCooldown must
    // return null, and updates must not age the record.
    bool stored = false;
    // Runs on below zero without a clamp, and anything at or below zero counts as over. The
    // distance works in the same way.
    float time = 0.0f;
    float distance = 0.0f;
    bool latched = false;
};

TEST_F(MoveEffectManagerTest, EveryTriggerOfALongListFollowsTheRuleOnItsOwnRecord)
{
    // 70 triggers of sample point 0 (more than fit one word of bits, not a
    // multiple of four), each with ranges, cooldowns, latch and material of
    // its own, and one of sample point 1.
    constexpr uint32_t kTriggers = 70;
    SMoveEffectRows rows;
    SMoveTypeRow boots{"Boots", {}};
    for (uint32_t i = 0; i < kTriggers; ++i) {
        SMoveConditionRow c = Condition("C" + std::to_string(i));
        // The fields repeat with different periods, so neighbouring triggers rarely share limits
        // and a result written to the wrong place in a group stands out. Trigger 8, for example,
        // gets speeds from 0.1 up to 0.9 and a top height of 0.1.
        c.minSpeed = 0.1f * float(i % 7);
        c.maxSpeed = *c.minSpeed + 0.5f + 0.1f * float(i % 5);
        c.minDistanceToGround = -1.0f + 0.05f * float(i % 3);
        c.maxDistanceToGround = 0.1f + 0.07f * float(i % 4);
        if (i % 9 == 8)
            c.minRatioBelowWater = 0.1f;  // dry ground: never
        else if (i % 9 == 3)
            c.minRatioBelowWater = 0.0f;  // dry ground: on the inclusive edge
        else if (i % 9 == 5)
            c.maxRatioBelowWater = 0.0f;  // dry ground: on the exclusive edge, never
        c.cooldownTime = 0.1f + 0.05f * float(i % 4);
        // Every third trigger has distance 0 and is ready on each call unless latched. The others
        // wait for 0.3 or 0.6 of movement or for their time.
        c.cooldownDistance = 0.3f * float(i % 3);
        c.rearm = i % 5 == 2;
        if (i % 6 == 1)
            c.material = "mud";
        else if (i % 6 == 4)
            c.material = "stone";
        rows.conditions.push_back(c);
        boots.triggers.push_back({0, c.name, "Quiet"});
    }
    // Shares condition C3 with trigger index 3 but keeps a record of its own, and calls for point
    // 0 must leave it alone.
    boots.triggers.push_back({1, "C3", "Quiet"});
    rows.actions = {{"Quiet", std::nullopt, std::nullopt}};
    rows.moveTypes = {boots};
    // Eight triggers a step where the processor can, and four.
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "eight at a time" : "four at a time");
        // The switch is global, so it is set back below. A failed ASSERT inside CheckLongList
        // leaves that function alone, and the loop body still reaches the reset.
        Game::SetMoveTriggersWide(wide);
        CheckLongList(rows, kTriggers);
        Game::SetMoveTriggersWide(true);
    }
}

// Drives three movers for 120 frames, applies each call to the manager and to a plain model of the
// rule, and compares the two. Times and distances are compared exactly, so the model has to
// subtract the same amounts in the same order as the manager: movement on each call, then the step
// on each update.
void MoveEffectManagerTest::CheckLongList(const SMoveEffectRows& rows, uint32_t count)
{
    Read(rows);
    const uint32_t type = definitions->FindMoveType("Boots");
    const auto& triggers = definitions->GetTriggers(type);
    ASSERT_EQ(triggers.size(), count + 1);

    constexpr uint32_t kMovers = 3;
    // Indexed by key and then by place in the trigger list. Keys start at 1, so row 0 is never
    // stored and the updates pass it over.
    std::vector<std::vector<SReferenceRecord>> expected(kMovers + 1, std::vector<SReferenceRecord>(count + 1));
    std::vector<int> fired(count + 1, 0);
    uint32_t rays = 0;
    // A fixed start makes each run draw the same numbers, so a failure can be repeated and both
    // step widths face the same walk.
    uint32_t seed = 12345;
    // The seed wraps at 32 bits and its upper 24 bits become a fraction, which a float holds
    // exactly. Half of that range gives the middle between low and high. Adding or moving a draw
    // changes the whole walk after it.
    const auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    const auto check = [&](int frame) {
        for (uint32_t key = 1; key <= kMovers; ++key) {
            for (uint32_t t = 0; t <= count; ++t) {
                SCOPED_TRACE(testing::Message() << "frame " << frame << ", mover " << key << ", trigger " << t);
                const SReferenceRecord& want = expected[key][t];
                const Game::SMoveEffectCooldown* got = manager->FindCooldown(key, triggers[t]->id);
                ASSERT_EQ(got != nullptr, want.stored);
                if (!got)
                    continue;
                ASSERT_EQ(got->time, want.time);
                ASSERT_EQ(got->distance, want.distance);
                ASSERT_EQ(manager->IsLatched(key, triggers[t]->id), want.latched);
            }
        }
        ASSERT_EQ(manager->GetRayCount(), rays);
    };

    // More updates than a block keeps unapplied; movers skip frames.
    for (int frame = 0; frame < 120; ++frame) {
        for (uint32_t key = 1; key <= kMovers; ++key) {
            // Mover 1 is never skipped, mover 2 in about 30 and mover 3 in about 60 of 100 frames.
            // Their records must age during the skipped frames too.
            if (next(0.0f, 1.0f) < 0.3f * float(key - 1))
                continue;
            // A quarter of the calls exactly at one trigger's lowest or
            // highest speed; half over the stone slab (its top 0.5 up).
            float speed = next(0.0f, 1.3f);
            if (next(0.0f, 1.0f) < 0.25f) {
                const auto& c = *triggers[uint32_t(next(0.0f, float(count)))]->condition;
                speed = next(0.0f, 1.0f) < 0.5f ? c.minSpeed : c.maxSpeed;
            }
            const bool onSlab = next(0.0f, 1.0f) < 0.5f;
            // About one foot in ten is at 42.5. The first height is then 41.5, above every
            // trigger's limit (at most 0.31), so the call casts no ray but must still clear
            // latches and subtract the movement. The other feet stand 0 to 0.5 above their ground.
            const float footY = next(0.0f, 1.0f) < 0.1f ? 42.5f : next(0.0f, 0.5f) + (onSlab ? 0.5f : 0.0f);
            const float moved = next(0.0f, 0.25f);
            const uint32_t point = next(0.0f, 1.0f) < 0.2f ? 1u : 0u;
            const SMover mover = Dry(onSlab ? 160.0f : -50.0f, 50.0f, footY);
            // The movement lies along one axis, so its length is moved itself and the model can
            // subtract that value directly.
            manager->OnMove(type, key, point, mover.foot, mover.box, mover.body, 0.0f, CMatVector3(0, 0, moved),
                            speed, 0);

            // The same call by the rule.
            CMatVector3 origin = mover.foot.row3;
            origin.y += Game::CMoveEffectManager::kRayRaise;
            bool cast = false;
            CPskRaycastHit ground(false);
            const float height = mover.foot.row3.y - mover.body.row3.y;
            for (uint32_t t = 0; t <= count; ++t) {
                // Triggers of the other sample point are left untouched by the call: no record is
                // made, no distance taken and no latch cleared.
                if (triggers[t]->samplePoint != point)
                    continue;
                const Game::CMoveEffectCondition& c = *triggers[t]->condition;
                SReferenceRecord& r = expected[key][t];
                r.stored = true;
                // The ratio is 0 because Dry puts the movers where there is no water. This first
                // test uses foot minus body, as nothing has been measured yet.
                const bool ok = c.Holds(speed, height, 0.0f);
                if (!ok)
                    r.latched = false;
                // Comes before the readiness test, so the movement of this very call can complete
                // the distance. It also applies when the condition failed or the trigger is
                // latched.
                r.distance -= moved;
                if (!((r.time <= 0.0f || r.distance <= 0.0f) && !r.latched && ok))
                    continue;
                // Cast when the first ready trigger turns up and reused for the rest, so a call
                // adds one ray or none. The count is compared with the manager's in check.
                if (!cast) {
                    cast = true;
                    ++rays;
                    ground = CPskMain::GetInstance()->RaycastClosest(
                        origin, CMatVector3(0, -1, 0), Game::CMoveEffectManager::kRayGroups,
                        Game::CMoveEffectManager::kRayLength, true);
                }
                // The ray starts kRayRaise above the foot, so that much is taken off to get the
                // foot's height over the ground. When the ray misses or this test fails, time and
                // distance stay as they are and the trigger may try again on the next call.
                if (ground.hit && c.Holds(speed, ground.distance - Game::CMoveEffectManager::kRayRaise, 0.0f) &&
                    (c.groundMaterial == -1 || uint32_t(c.groundMaterial) == ground.materialId)) {
                    r.time = c.cooldownTime;
                    r.distance = c.cooldownDistance;
                    r.latched = c.rearm;
                    ++fired[t];
                }
            }
        }
        const float dt = next(0.01f, 0.1f);
        manager->Update(dt);
        for (auto& records : expected) {
            for (SReferenceRecord& r : records) {
                // A record made in a later frame must begin at time 0. Ageing it before it is
                // stored would start it below zero by the time already gone.
                if (r.stored)
                    r.time -= dt;
            }
        }
        // The last frame is named separately because 119 is not one of 6, 13, 20 and so on, and
        // the final state would otherwise go unchecked.
        if (frame % 7 == 6 || frame == 119)
            check(frame);
        // An ASSERT inside the check lambda returns from the lambda alone, so the frames have to
        // be stopped here.
        if (HasFatalFailure())
            return;
    }
    // The walk fired every trigger that can fire on dry mud or stone: not
    // those wanting water or none at all.
    for (uint32_t t = 0; t < count; ++t)
        EXPECT_EQ(fired[t] > 0, t % 9 != 8 && t % 9 != 5) << t;
    EXPECT_GT(fired[count], 0);
}

TEST(MoveDecalPlacementTest, TheOffsetTurnsWithTheHeading)
{
    Game::CMoveEffectAction action;
    action.decalOffsetX = 2.0f;
    action.decalOffsetZ = 0.0f;
    const CMatMatrix43 at = At(10.0f, 3.0f, -4.0f);
    // An offset of 2 along x goes to (2 cos h, 2 sin h) in x and z. From (10, -4) a quarter turn
    // leads to (10, -2) and a half turn to (8, -4). The decal's vertical range spans 5 either way
    // from the position's height of 3, giving -2 and 8, and does not depend on the heading.
    const struct {
        float heading;
        float x, z;
    } cases[] = {{0.0f, 12.0f, -4.0f}, {1.5707964f, 10.0f, -2.0f}, {3.1415927f, 8.0f, -4.0f}, {-1.5707964f, 10.0f, -6.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const Game::SMoveDecalPlacement placed = Game::PlaceMoveDecal(action, at, c.heading);
        EXPECT_NEAR(placed.x, c.x, 1e-5f);
        EXPECT_NEAR(placed.z, c.z, 1e-5f);
        EXPECT_EQ(placed.low, -2.0f);
        EXPECT_EQ(placed.high, 8.0f);
    }
}

TEST_F(MoveEffectManagerTest, StartedEffectsStandAtTheGroundTurnedByTheHeading)
{
    ReadOne(Condition("Any"));
    // The foot turned a quarter about y: its heading is that plus a quarter.
    const SMover mover{TurnedAt(0.5f, -50, 0.1f, 50), CMatBox(CMatVector3(-5, -1, -5), CMatVector3(5, 1, 5)),
                       At(-50, 1, 50)};
    // The foot is at 0.1 but the effect must stand at height 0, so the position comes from the
    // ground the ray found and the rotation from the foot.
    manager->OnMove(0, 1, 0, mover.foot, mover.box, mover.body, 0, CMatVector3(), 1.0f, 0);
    ASSERT_EQ(UsedSlots(manager->GetLiveEffects()), 1u);
    Visual::CEffect& effect = *manager->GetLiveEffects()[0].effect;
    EXPECT_TRUE(effect.IsPlaying());
    const CScnEffectNode* node = effect.GetNodesByState().begin()->second.at(0);
    const CMatMatrix43& placed = node->transform;
    CMatMatrix33 expected;
    MatMatrix33RotationAboutCoordinateAxis(expected, 1, 0.5f + 1.5707964f);
    EXPECT_NEAR(placed.row0.x, expected.row0.x, 1e-5f);
    EXPECT_NEAR(placed.row0.z, expected.row0.z, 1e-5f);
    EXPECT_NEAR(placed.row3.x, -50.0f, 1e-4f);
    EXPECT_NEAR(placed.row3.y, 0.0f, 1e-4f) << "on the ground, not at the foot";
    EXPECT_NEAR(placed.row3.z, 50.0f, 1e-4f);
}

TEST_F(MoveEffectManagerTest, ActionsLayTheirNamedDecalsThroughTheGroundManager)
{
    Tools::SDecalDefinitionRows decalRows;
    Tools::SDecalTemplateRow step;
    step.name = "Step";
    decalRows.templates = {step};
    // The fixture's Read passes no decal definitions, so this test builds its own chain. Each
    // object is declared after those it is given and is therefore destroyed before them.
    Game::Ground::DynamicDecal::CDefinitions decals(nullptr);
    decals.ReadText(Tools::DecalDefinitionsText(decalRows));
    ASSERT_NE(decals.FindTemplate("Step"), nullptr);

    SMoveEffectRows rows;
    rows.conditions = {Condition("Any")};
    rows.actions = {{"Mark", std::nullopt, Tools::SMoveDecalRow{"Step", 0.5f, 2.0f, 0.0f}},
                    {"Unknown", std::nullopt, Tools::SMoveDecalRow{"step", 0.5f, 2.0f, 0.0f}}};
    rows.moveTypes = {{"Boots", {{0, "Any", "Mark"}, {0, "Any", "Unknown"}}}};
    Game::CMoveEffectDefinitions definitions(templates.get(), &decals);
    definitions.ReadText(Tools::MoveEffectsText(rows));
    EXPECT_EQ(definitions.FindAction("Mark")->decalTemplate, decals.FindTemplate("Step"));
    EXPECT_EQ(definitions.FindAction("Unknown")->decalTemplate, nullptr) << "names keep their case";

    Game::Ground::CManager ground(nullptr, &decals);
    Game::CMoveEffectManager withGround(water.Scene(), definitions, &ground);
    const SMover mover = Dry();
    // Both triggers fire, but "Unknown" has no decal template and lays nothing, which leaves one
    // decal. It is listed straight after the call, with no update, although its action has a delay
    // of 0.5.
    withGround.OnMove(0, 1, 0, mover.foot, mover.box, mover.body, 0, CMatVector3(), 1.0f, 0);
    ASSERT_EQ(ground.GetActiveDecals().size(), 1u);
    EXPECT_EQ(ground.GetActiveDecals()[0]->GetTemplate(), decals.FindTemplate("Step"));
    EXPECT_TRUE(withGround.GetLiveEffects().empty()) << "no effect to play";
}

TEST_F(MoveEffectManagerTest, FlagBitZeroClearsNodeFlagOne)
{
    ReadOne(Condition("Any"));
    for (uint32_t flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        // The key changes with the flags so that each pass has a new mover. No update runs between
        // them, so no slot has been freed and the newest effect is at the back of the list.
        Move(Dry(), 1.0f, 1.0f, 1 + flags, flags);
        const Visual::CEffect& effect = *manager->GetLiveEffects().back().effect;
        for (const auto& [state, nodes] : effect.GetNodesByState()) {
            for (const CScnEffectNode* node : nodes) {
                ASSERT_FALSE(node->GetEffect()->Nodes().empty());
                for (const auto& element : node->GetEffect()->Nodes()) {
                    EXPECT_TRUE(element->flags & 0x100);
                    EXPECT_EQ((element->flags & 0x1) != 0, flags == 0);
                }
            }
        }
    }
}

TEST_F(MoveEffectManagerTest, AnEffectIdWithoutTemplatePlaysNothingButTakesTheCooldown)
{
    // The missing template is asserted for 12345 alone. With the first id just the cooldown is
    // checked, which has to be taken in both cases, so starting an effect is no condition for the
    // record being set.
    for (uint32_t effect : {vistest::kEffect, 12345u}) {
        SCOPED_TRACE(effect);
        SMoveConditionRow any = Condition("Any");
        any.cooldownTime = 0.5f;
        ReadOne(any, effect);
        Move(Dry(), 1.0f, 1.0f);
        ASSERT_NE(manager->FindCooldown(1, 1), nullptr);
        EXPECT_EQ(manager->FindCooldown(1, 1)->time, 0.5f);
        if (effect == 12345u) {
            EXPECT_EQ(definitions->FindAction("Play")->effectTemplate, nullptr);
            EXPECT_TRUE(manager->GetLiveEffects().empty());
        }
    }
}

TEST_F(MoveEffectManagerTest, EndedEffectsFreeTheirSlotsForTheNext)
{
    ReadOne(Condition("Any"));
    for (uint32_t key = 1; key <= 3; ++key)
        Move(Dry(), 1.0f, 1.0f, key);
    ASSERT_EQ(manager->GetLiveEffects().size(), 3u);
    // Kept to compare addresses: one update must leave a playing effect in its slot and not
    // replace it.
    Visual::CEffect* first = manager->GetLiveEffects()[0].effect.get();
    manager->Update(0.1f);
    EXPECT_EQ(manager->GetLiveEffects()[0].effect.get(), first) << "still playing";
    int frames = 0;
    // The limit stands for about 100 seconds of play, so an effect that never ends fails the test
    // and does not hang it.
    while (UsedSlots(manager->GetLiveEffects()) > 0 && frames < 1000) {
        manager->Update(0.1f);
        ++frames;
    }
    ASSERT_LT(frames, 1000) << "the effects end";
    // Ended effects empty their slots in place and the list keeps its length, so the positions of
    // other live effects do not shift.
    EXPECT_EQ(manager->GetLiveEffects().size(), 3u);
    for (const Game::SLiveEffect& slot : manager->GetLiveEffects())
        EXPECT_EQ(slot.effect, nullptr) << "deleted when it ended";

    Move(Dry(), 1.0f, 1.0f, 9);
    EXPECT_EQ(manager->GetLiveEffects().size(), 3u) << "a freed slot is reused";
    EXPECT_TRUE(manager->GetLiveEffects()[0].used);
    EXPECT_EQ(UsedSlots(manager->GetLiveEffects()), 1u);
}

TEST_F(MoveEffectManagerTest, TheReflectionPassGetsNothing)
{
    ReadOne(Condition("Any"));
    Move(Dry(), 1.0f, 1.0f, 1);
    Move(Dry(), 1.0f, 1.0f, 2);
    view_->SetNearFar(0.5f, 500.0f);
    view_->SetPerspective(At(-50, 0, 40), 1.5f);
    CDspViewCamera camera;
    // The same two effects and view are used in both passes. The ordinary pass shows that they do
    // produce items, without which an empty reflection list would prove nothing.
    for (bool reflection : {true, false}) {
        SCOPED_TRACE(reflection);
        Visual::SViewContext context(CDspContext(), reflection);
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(*view_, 0.0f, 0.0f);
        manager->AddToScene(camera, list, 0, context);
        EXPECT_EQ(list.ItemCount() == 0, reflection);
    }
}

}  // namespace
