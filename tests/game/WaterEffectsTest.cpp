// Water-effect definitions read from texts of the writer, and the water
// manager's triggers by water type, measures, heading and cooldowns on two
// waters of different types.
#include <gtest/gtest.h>

#include <cmath>

#include "display/DspContext.h"
#include "display/DspViewCamera.h"
#include "effects/EftEffectNodes.h"
#include "game/WaterEffects.h"
#include "scene/ScnList.h"
#include "tests/game/EffectManagerTestSupport.h"
#include "tools/game/ToolEffectDefinitions.h"
#include "visual/VisViewContext.h"

namespace {

using gametest::At;
using gametest::TurnedAt;
using Tools::SWaterConditionRow;
using Tools::SWaterEffectRows;

constexpr uint32_t kPlays = vistest::kDefaultEffect;

// Everything but the name keeps its default, which leaves the condition open to the moves made
// here and gives a cooldown of 0.2 s and a distance of 0.
SWaterConditionRow Condition(const std::string& name)
{
    SWaterConditionRow row;
    row.name = name;
    return row;
}

TEST(WaterEffectDefinitionsTest, WhatAFileHoldsWhateverItsDecorations)
{
    SWaterEffectRows rows;
    SWaterConditionRow splash = Condition("Splash");
    splash.minSpeed = 0.5f;
    splash.maxSpeed = 6.0f;
    splash.minAngle = -2.0f;
    splash.maxAngle = -1.0f;
    splash.minXZRadius = 0.25f;
    splash.maxXZRadius = 3.0f;
    splash.minBelowSurface = 0.125f;
    splash.maxBelowSurface = 0.75f;
    splash.cooldownTime = 0.4f;
    splash.cooldownDistance = 1.5f;
    rows.conditions = {splash, Condition("Plain")};
    rows.actions = {{"Ripple", 0u}};
    // Trigger ids count from 1 through the text, across blocks: Splash of type 2 gets 1, Plain of
    // type 0 gets 2 and Plain of the second type 2 block gets 3.
    rows.waterTypes = {{2, {{"Splash", "Ripple"}}}, {0, {{"Plain", "Ripple"}}}, {2, {{"Plain", "Ripple"}}}};
    Tools::SEffectTextOptions comments;
    comments.comments = true;
    comments.unknownWords = true;
    Tools::SEffectTextOptions lower;
    lower.lowerCaseKeywords = true;
    lower.omitLastEnd = true;
    // The same rows written three ways must read back the same. The floats are compared exactly,
    // so the text has to carry enough digits for values such as 0.4.
    for (const Tools::SEffectTextOptions& options : {Tools::SEffectTextOptions{}, comments, lower}) {
        Game::CWaterEffectDefinitions definitions(nullptr);
        definitions.ReadText(Tools::WaterEffectsText(rows, options));
        const Game::CWaterEffectCondition* read = definitions.FindCondition("Splash");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->minSpeed, 0.5f);
        EXPECT_EQ(read->maxSpeed, 6.0f);
        EXPECT_EQ(read->minAngle, -2.0f);
        EXPECT_EQ(read->maxAngle, -1.0f);
        EXPECT_EQ(read->minXZRadius, 0.25f);
        EXPECT_EQ(read->maxXZRadius, 3.0f);
        EXPECT_EQ(read->minBelowSurface, 0.125f);
        EXPECT_EQ(read->maxBelowSurface, 0.75f);
        EXPECT_EQ(read->cooldownTime, 0.4f);
        EXPECT_EQ(read->cooldownDistance, 1.5f);
        const Game::CWaterEffectCondition* plain = definitions.FindCondition("Plain");
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->maxAngle, FLT_MAX);
        EXPECT_EQ(plain->cooldownTime, 0.2f);
        EXPECT_EQ(plain->cooldownDistance, 0.0f);
        ASSERT_NE(definitions.FindAction("Ripple"), nullptr);
        EXPECT_EQ(definitions.FindAction("Ripple")->effectTemplate, nullptr);

        // One list for each type from 0 to the highest in the text, 2, including type 1 that no
        // block mentions.
        EXPECT_EQ(definitions.GetWaterTypeCount(), 3u);
        const auto& two = definitions.GetTriggers(2);
        ASSERT_EQ(two.size(), 2u) << "blocks of one type add up";
        EXPECT_EQ(two[0]->id, 1u);
        EXPECT_EQ(two[0]->condition, read);
        EXPECT_EQ(two[1]->id, 3u);
        EXPECT_EQ(definitions.GetTriggers(0).at(0)->id, 2u);
        EXPECT_TRUE(definitions.GetTriggers(1).empty());
        // A type past the last list gives an empty result too, just like type 1, which has a list
        // without triggers.
        EXPECT_TRUE(definitions.GetTriggers(3).empty());
    }
}

TEST(WaterEffectDefinitionsTest, WaterTypesSizeTheListsUpToWhatTheSceneReports)
{
    struct SCase {
        const char* what;
        std::vector<Tools::SWaterTypeRow> blocks;
        // The highest type kept plus one: 5 gives 6 and 65535 gives 65536. The blocks of 70000 and
        // 4294967295 add no list; for the latter, plus one would wrap to 0 in 32 bits.
        uint32_t lists;
        uint32_t triggers;  // ids taken
        // One entry per trigger held, so a type occurs as often as it has triggers. In the last
        // case three ids are taken and two triggers held, both of type 1.
        std::vector<uint32_t> filled;
    };
    const Tools::SWaterTriggerRow trigger{"C", "A"};
    const SCase cases[] = {
        {"only type 5", {{5, {trigger}}}, 6, 1, {5}},
        {"type 65535", {{65535, {trigger}}}, 65536, 1, {65535}},
        {"type 70000: read and dropped", {{70000, {trigger, trigger}}}, 0, 2, {}},
        {"a dropped block between two", {{1, {trigger}}, {4294967295u, {trigger}}, {1, {trigger}}}, 2, 3, {1, 1}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SWaterEffectRows rows;
        rows.conditions = {Condition("C")};
        rows.actions = {{"A", std::nullopt}};
        rows.waterTypes = c.blocks;
        Game::CWaterEffectDefinitions definitions(nullptr);
        definitions.ReadText(Tools::WaterEffectsText(rows));
        EXPECT_EQ(definitions.GetWaterTypeCount(), c.lists);
        EXPECT_EQ(definitions.GetTriggerCount(), c.triggers);
        size_t held = 0;
        for (uint32_t type = 0; type < definitions.GetWaterTypeCount(); ++type)
            held += definitions.GetTriggers(type).size();
        EXPECT_EQ(held, c.filled.size());
        for (uint32_t type : c.filled)
            EXPECT_FALSE(definitions.GetTriggers(type).empty());
    }
}

// Read turns rows into text, the text into definitions and those into a manager. Move then reports
// one movement to that manager, and the cooldown records and live effects show what it triggered.
class WaterManagerTest : public gametest::EffectWorldTest {
protected:
    // The instances go before the templates they use.
    void TearDown() override
    {
        manager.reset();
        definitions.reset();
        gametest::EffectWorldTest::TearDown();
    }

    // A mover 10 wide along x and 4 along z, half under the water of type
    // 1 (or 2 at x 250).
    static constexpr float kHalfUnder = 5.0f;
    // Placed at height 5, with the surface also at 5, the box spans y 4 to 6, so 1 of its 2 units
    // is under water: a depth of 0.5. The half widths 5 and 2 differ so that the radius shows
    // which one is used.
    const CMatBox box{CMatVector3(-5, -1, -2), CMatVector3(5, 1, 2)};

    void Read(const SWaterEffectRows& rows)
    {
        // Live effects and cooldowns go with the old manager, so a test can call this repeatedly
        // and use the same key again.
        manager.reset();
        definitions = std::make_unique<Game::CWaterEffectDefinitions>(templates.get());
        definitions->ReadText(Tools::WaterEffectsText(rows));
        manager = std::make_unique<Game::CWaterManager>(water.Scene(), *definitions);
        Load();
    }
    // Type 1 triggers the conditions in order, each joined to an action
    // playing the effect.
    void ReadConditions(const std::vector<SWaterConditionRow>& conditions, uint32_t effect = kPlays)
    {
        SWaterEffectRows rows;
        rows.conditions = conditions;
        rows.actions = {{"Play", effect}};
        Tools::SWaterTypeRow one{1, {}};
        // With a single block, the trigger ids are the positions in the conditions counted from 1,
        // so the first is found as FindCooldown(key, 1).
        for (const SWaterConditionRow& c : conditions)
            one.triggers.push_back({c.name, "Play"});
        rows.waterTypes = {one};
        Read(rows);
    }
    // Speed and angle are handed over as given, not worked out from the displacement. The key
    // stands for the mover: cooldowns are kept per key and trigger, so a new key starts with none.
    void Move(const CMatMatrix43& at, const CMatVector3& displacement, float speed = 1.0f,
              float angle = -1.5707964f, uint32_t key = 1)
    {
        manager->OnMove(key, 0, box, at, displacement, speed, angle);
    }
    // Counts occupied slots; the list itself also keeps slots whose effect has ended.
    size_t Used() const { return UsedSlots(manager->GetLiveEffects()); }

    std::unique_ptr<Game::CWaterEffectDefinitions> definitions;
    std::unique_ptr<Game::CWaterManager> manager;
};

TEST_F(WaterManagerTest, TheMeasuresThatConditionsTest)
{
    // Speed 1, angle -pi/2, radius 5 (the larger half width), depth 0.5.
    struct SCase {
        const char* what;
        SWaterConditionRow condition;
        bool plays;
    };
    auto with = [](auto set) {
        SWaterConditionRow row = Condition("C");
        set(row);
        return row;
    };
    // Limits include the minimum and exclude the maximum: depth 0.5 passes [0.5, 0.6) and fails
    // [0.4, 0.5), and speed 1 passes [1, 2) and fails [0, 1).
    const SCase cases[] = {
        {"angle in [-2, -1)", with([](auto& r) { r.minAngle = -2.0f; r.maxAngle = -1.0f; }), true},
        {"angle in [0, 1)", with([](auto& r) { r.minAngle = 0.0f; r.maxAngle = 1.0f; }), false},
        {"radius in [4.9, 5.1)", with([](auto& r) { r.minXZRadius = 4.9f; r.maxXZRadius = 5.1f; }), true},
        {"radius in [1.9, 2.1): the smaller half width", with([](auto& r) { r.minXZRadius = 1.9f; r.maxXZRadius = 2.1f; }), false},
        {"depth in [0.5, 0.6)", with([](auto& r) { r.minBelowSurface = 0.5f; r.maxBelowSurface = 0.6f; }), true},
        {"depth in [0.4, 0.5)", with([](auto& r) { r.minBelowSurface = 0.4f; r.maxBelowSurface = 0.5f; }), false},
        {"speed in [1, 2)", with([](auto& r) { r.minSpeed = 1.0f; r.maxSpeed = 2.0f; }), true},
        {"speed in [0, 1)", with([](auto& r) { r.minSpeed = 0.0f; r.maxSpeed = 1.0f; }), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReadConditions({c.condition});
        Move(At(50, kHalfUnder, 50), CMatVector3(0.5f, 0, 0));
        EXPECT_EQ(Used(), c.plays ? 1u : 0u);
        // A record is made even when the condition fails. The move of 0.5 comes off the distance
        // first, 0 - 0.5 = -0.5 with no stop at 0, and a play then sets the condition's own 0.2
        // and 0.
        ASSERT_NE(manager->FindCooldown(1, 1), nullptr);
        EXPECT_EQ(manager->FindCooldown(1, 1)->time, c.plays ? 0.2f : 0.0f);
        EXPECT_EQ(manager->FindCooldown(1, 1)->distance, c.plays ? 0.0f : -0.5f);
    }
}

TEST_F(WaterManagerTest, OnlyTheTriggersOfTheWaterMetPlay)
{
    SWaterEffectRows rows;
    rows.conditions = {Condition("C")};
    rows.actions = {{"Play", kPlays}};
    rows.waterTypes = {{2, {{"C", "Play"}}}, {1, {{"C", "Play"}}}};  // ids 1 (type 2) and 2 (type 1)
    Read(rows);
    const struct {
        const char* what;
        CMatMatrix43 at;
        // These stand for trigger ids 1 and 2, not for water types: id 1 belongs to type 2, so
        // water of type 1 sets two.
        bool one, two;
    } cases[] = {
        {"water of type 1", At(50, kHalfUnder, 50), false, true},
        {"water of type 2", At(250, kHalfUnder, 50), true, false},
        {"no water", At(150, kHalfUnder, 50), false, false},
    };
    uint32_t key = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++key;
        Move(c.at, CMatVector3(), 1.0f, 0.0f, key);
        EXPECT_EQ(manager->FindCooldown(key, 1) != nullptr, c.one);
        EXPECT_EQ(manager->FindCooldown(key, 2) != nullptr, c.two);
    }
    EXPECT_EQ(Used(), 2u);

    // A level without water plays nothing.
    Game::CWaterManager dry(nullptr, *definitions);
    dry.OnMove(1, 0, box, At(50, kHalfUnder, 50), CMatVector3(), 1.0f, 0.0f);
    EXPECT_EQ(dry.FindCooldown(1, 2), nullptr);
}

TEST_F(WaterManagerTest, AStillMoverPlaysAgainWhenTheTimeRunsOut)
{
    SWaterConditionRow c = Condition("C");
    // Four updates of 0.125 take 0.5 to exactly 0, so after the move at index 0 the next to play
    // is at index 4. The distance is still 1 then: the time running out is enough by itself.
    c.cooldownTime = 0.5f;
    c.cooldownDistance = 1.0f;
    ReadConditions({c});
    // Frames of 0.125 s.
    const bool plays[] = {true, false, false, false, true, false};
    for (size_t i = 0; i < std::size(plays); ++i) {
        SCOPED_TRACE(i);
        const size_t before = manager->FindCooldown(1, 1) ? 1 : 0;
        const float timeBefore = before ? manager->FindCooldown(1, 1)->time : 0.0f;
        Move(At(50, kHalfUnder, 50), CMatVector3());
        const Game::SWaterEffectCooldown* record = manager->FindCooldown(1, 1);
        ASSERT_NE(record, nullptr);
        // A play shows as the time jumping to 0.5 from another value: at index 4 it goes from 0 to
        // 0.5, while at index 5 it is 0.375 before and after.
        EXPECT_EQ(record->time == 0.5f && timeBefore != 0.5f, plays[i]);
        EXPECT_EQ(record->distance, 1.0f) << "not moved: the distance stays";
        manager->Update(0.125f);
    }
}

TEST_F(WaterManagerTest, TheHeadingFollowsADisplacementLongerThanATenth)
{
    ReadConditions({Condition("C")});
    const float own = 0.4f;
    // The horizontal length has to exceed 0.1: exactly 0.1 keeps the mover's own 0.4, and a drop
    // of 3 doesn't count. In the last case neither part exceeds 0.1, but their length,
    // sqrt(0.066^2 + 0.088^2) = 0.11, does. The heading is then pi - atan2(x, z): pi along z, pi/2
    // along x.
    const struct {
        const char* what;
        CMatVector3 displacement;
        float heading;
    } cases[] = {
        {"still", CMatVector3(0, 0, 0), own},
        {"0.1 along x", CMatVector3(0.1f, 0, 0), own},
        {"0.1 with a steep drop", CMatVector3(0, -3.0f, 0.1f), own},
        {"0.11 along z", CMatVector3(0, 0, 0.11f), 3.14159265f},
        {"0.11 along x", CMatVector3(0.11f, 0.5f, 0), 3.14159265f - 1.5707964f},
        {"(0.066, 0.088)", CMatVector3(0.066f, 0, 0.088f), 3.14159265f - std::atan2(0.066f, 0.088f)},
    };
    uint32_t key = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own key, or the cooldown of the one before would hold it back.
        Move(TurnedAt(own, 50, kHalfUnder, 50), c.displacement, 1.0f, 0.0f, ++key);
        ASSERT_EQ(Used(), size_t(key));
        const Visual::CEffect& effect = *manager->GetLiveEffects().back().effect;
        const CScnEffectNode* node = effect.GetNodesByState().begin()->second.at(0);
        CMatMatrix33 expected;
        MatMatrix33RotationAboutCoordinateAxis(expected, 1, c.heading);
        EXPECT_NEAR(node->transform.row0.x, expected.row0.x, 1e-5f);
        EXPECT_NEAR(node->transform.row0.z, expected.row0.z, 1e-5f);
        EXPECT_NEAR(node->transform.row3.y, 5.0f, 1e-4f) << "at the surface";
        EXPECT_TRUE(node->GetEffect()->Nodes().front()->flags & 0x100);
    }
}

TEST_F(WaterManagerTest, AnUnknownEffectPlaysNothingButTakesTheCooldown)
{
    ReadConditions({Condition("C")}, 4242);
    Move(At(50, kHalfUnder, 50), CMatVector3(1, 0, 0));
    // Not even a slot is taken, while the record below shows that the trigger still counts as
    // played.
    EXPECT_TRUE(manager->GetLiveEffects().empty());
    ASSERT_NE(manager->FindCooldown(1, 1), nullptr);
    EXPECT_EQ(manager->FindCooldown(1, 1)->time, 0.2f);
}

TEST_F(WaterManagerTest, EffectsEndFreeingSlotsAndStayOutOfTheReflection)
{
    ReadConditions({Condition("C")});
    // Three keys, since one mover's cooldown would hold back its second and third move.
    for (uint32_t key = 1; key <= 3; ++key)
        Move(At(50, kHalfUnder, 50), CMatVector3(), 1.0f, 0.0f, key);
    ASSERT_EQ(Used(), 3u);
    view_->SetNearFar(0.5f, 500.0f);
    view_->SetPerspective(At(50, 5, 40), 1.5f);
    CDspViewCamera camera;
    for (bool reflection : {true, false}) {
        SCOPED_TRACE(reflection);
        Visual::SViewContext context(CDspContext(), reflection);
        // A fresh list per pass, so that the count holds this pass's items alone: none for the
        // reflection, some for the main view.
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(*view_, 0.0f, 0.0f);
        manager->AddToScene(camera, list, 0, context);
        EXPECT_EQ(list.ItemCount() == 0, reflection);
    }
    int frames = 0;
    // The cap of 1000 frames, 100 s in all, makes an effect that never ends fail the test instead
    // of hanging it.
    while (Used() > 0 && frames < 1000) {
        manager->Update(0.1f);
        ++frames;
    }
    ASSERT_LT(frames, 1000);
    Move(At(50, kHalfUnder, 50), CMatVector3(), 1.0f, 0.0f, 9);
    // The new effect goes into one of the freed slots: the list stays at 3 with one in use.
    EXPECT_EQ(manager->GetLiveEffects().size(), 3u);
    EXPECT_EQ(Used(), 1u);
}

}  // namespace
