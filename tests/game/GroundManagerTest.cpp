// The ground manager: the limit of decals in normal life and the order in
// which they leave, handles, level-decal blends and the release of every
// decal with the manager.
#include "game/GroundManager.h"
#include "tests/game/GroundTestSupport.h"

#include "base/BaseRandom.h"
#include "terrain/TerrainDecal.h"

#include <gtest/gtest.h>

namespace {

using namespace groundtest;
using Game::Ground::CManager;
using Game::Ground::DynamicDecal::CDecal;
using Game::Ground::DynamicDecal::CDecalRef;
using Game::Ground::DynamicDecal::CDefinitions;
using Game::Ground::DynamicDecal::CTemplate;
using Game::Ground::DynamicDecal::SDecalRequest;

// The manager is created by each test, because its definitions differ. It gets plain pointers to
// the world and the definitions, and both have to outlive it.
class GroundManagerTest : public GroundTest {
protected:
    void SetUp() override
    {
        GroundTest::SetUp();
        BaseSRand(3);
    }
    void TearDown() override
    {
        // The manager's destructor takes its decals off the terrain, so it must run before the
        // base class cleans up.
        manager.reset();
        GroundTest::TearDown();
    }
    // Template "T" of one plain item with the fade-out and lifetime given.
    const CTemplate* Template(float fadeOut, std::optional<float> minimum, float maximum)
    {
        Tools::SDecalItemRow item = PlainItem("x");
        item.fadeOut = fadeOut;
        Tools::SDecalTemplateRow t{"T", {"x"}, minimum, maximum, {}, {}};
        definitions = Definitions({{item}, {t}});
        manager = std::make_unique<CManager>(world.get(), definitions.get());
        return definitions->FindTemplate("T");
    }
    void Add(const CTemplate* t, uint32_t count)
    {
        // All decals share one place and the returned handles are dropped at once, which leaves
        // the manager as the sole holder of each.
        SDecalRequest r;
        r.x = 7.5f;
        r.z = 12.5f;
        r.minimumY = -1e3f;
        r.maximumY = 1e3f;
        for (uint32_t i = 0; i < count; ++i)
            manager->AddDecal(t, r);
    }
    // Sequence numbers start at 1 and follow the order of creation, so a list of them shows both
    // which decals are present and whether oldest comes first.
    std::vector<uint32_t> Sequences(const std::vector<CDecal*>& decals) const
    {
        std::vector<uint32_t> out;
        for (const CDecal* decal : decals)
            out.push_back(decal->GetSequence());
        return out;
    }
    static std::vector<uint32_t> Range(uint32_t first, uint32_t last)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = first; i <= last; ++i)
            out.push_back(i);
        return out;
    }
    // The ramp centre is the value that a level-decal blend moves. An unknown id throws in at()
    // and so fails the test.
    float LevelValue(uint32_t id) const { return manager->GetLevelDecals().at(id)->rampCentre; }

    std::unique_ptr<CDefinitions> definitions;
    // Declared after the definitions, so it is destroyed before them if both are left to the
    // fixture's destructor.
    std::unique_ptr<CManager> manager;
};

TEST_F(GroundManagerTest, FiftyOneInNormalLifePastTheirMinimum)
{
    const CTemplate* t = Template(1.0f, -1.0f, -1.0f);
    Add(t, 51);
    EXPECT_EQ(manager->GetCounter(), 51u);
    manager->Update(0.5f);  // all reach normal life
    EXPECT_EQ(manager->GetActiveDecals().size(), 51u);
    EXPECT_TRUE(manager->GetLeavingDecals().empty());
    // 51 decals are one over the limit of 50, and the minimum of -1 is already passed. When the
    // oldest has left, the count is back at 50 and the others stay.
    manager->Update(0.5f);
    EXPECT_EQ(Sequences(manager->GetActiveDecals()), Range(2, 51));
    EXPECT_EQ(Sequences(manager->GetLeavingDecals()), Range(1, 1));
    EXPECT_EQ(manager->GetLeavingDecals()[0]->GetState(), CDecal::FadingOut);
    // It fades out over 1 s, then leaves the manager and the terrain.
    manager->Update(0.5f);
    EXPECT_EQ(manager->GetLeavingDecals().size(), 1u);
    // A leaving decal no longer counts towards the limit but keeps its instance while it fades, so
    // the terrain still has 50 + 1.
    EXPECT_EQ(LiveInstances(), 51u);
    manager->Update(0.5f);
    manager->Update(0.5f);
    EXPECT_TRUE(manager->GetLeavingDecals().empty());
    EXPECT_EQ(LiveInstances(), 50u);
    EXPECT_EQ(manager->GetActiveDecals().size(), 50u);
}

TEST_F(GroundManagerTest, SixtyMadeInOneFrameLeaveOnlyPastTheirMinimumOldestFirst)
{
    const CTemplate* t = Template(10.0f, 5.0f, -1.0f);
    Add(t, 60);
    // dt 0.5: normal life from the first update; at the 11th its state time
    // is exactly 5.0, which is not past the minimum.
    for (int i = 1; i <= 11; ++i) {
        manager->Update(0.5f);
        ASSERT_EQ(manager->GetActiveDecals().size(), 60u) << i;
        ASSERT_TRUE(manager->GetLeavingDecals().empty()) << i;
    }
    // The twelfth update sees a state time of 5.5 s, past the minimum of 5. All 60 qualify at
    // once, but only the 10 oldest go, as 60 - 10 is the limit.
    manager->Update(0.5f);
    EXPECT_EQ(Sequences(manager->GetLeavingDecals()), Range(1, 10));
    EXPECT_EQ(Sequences(manager->GetActiveDecals()), Range(11, 60));
    // With 50 left nobody else has to go. The fade-out of 10 s keeps the leaving ones in their
    // list.
    manager->Update(0.5f);
    EXPECT_EQ(manager->GetActiveDecals().size(), 50u);
    EXPECT_EQ(manager->GetLeavingDecals().size(), 10u);
}

TEST_F(GroundManagerTest, DecalsThatMayNotLeaveYetStayAboveTheLimit)
{
    // Fading in for 2 s: over the limit but not in normal life.
    Tools::SDecalItemRow item = PlainItem("x");
    item.fadeIn = 2.0f;
    Tools::SDecalTemplateRow slow{"Slow", {"x"}, -1.0f, -1.0f, {}, {}};
    definitions = Definitions({{item}, {slow}});
    manager = std::make_unique<CManager>(world.get(), definitions.get());
    Add(definitions->FindTemplate("Slow"), 55);
    for (int i = 0; i < 4; ++i) {
        manager->Update(0.5f);
        EXPECT_EQ(manager->GetActiveDecals().size(), 55u) << i;
    }
    manager->Update(0.5f);  // normal life
    // The fifth update ended the 2 s fade-in and began normal life. Only now, at the sixth, can
    // being over the limit take effect, and 55 - 50 = 5 decals leave.
    manager->Update(0.5f);
    EXPECT_EQ(Sequences(manager->GetLeavingDecals()), Range(1, 5));
}

TEST_F(GroundManagerTest, LifetimeRulesInTheManager)
{
    struct Case {
        const char* rule;
        std::optional<float> minimum;
        float maximum;
        uint32_t count;
        size_t activeAfter;  // after 40 updates of 0.5 s
    };
    const Case cases[] = {
        {"\"Lifetime -1 -1\" under the limit: never leave", -1.0f, -1.0f, 50, 50},
        {"\"Lifetime -1 -1\" over the limit: down to the limit", -1.0f, -1.0f, 53, 50},
        {"no \"Lifetime\": all leave", std::nullopt, 0.0f, 3, 0},
    };
    for (const Case& c : cases) {
        // With a fade-out of 0 a leaving decal dies at its next update, so the leaving list is
        // empty well before the 20 s of the test are over.
        const CTemplate* t = Template(0.0f, c.minimum, c.maximum);
        Add(t, c.count);
        for (int i = 0; i < 40; ++i)
            manager->Update(0.5f);
        EXPECT_EQ(manager->GetActiveDecals().size(), c.activeAfter) << c.rule;
        EXPECT_TRUE(manager->GetLeavingDecals().empty()) << c.rule;
        EXPECT_EQ(LiveInstances(), c.activeAfter) << c.rule;
        // The next Template() call replaces the definitions before it makes a new manager, so the
        // old manager has to go first.
        manager.reset();
    }
}

TEST_F(GroundManagerTest, AnUnknownTemplateLaysNothingAndCountsNothing)
{
    const CTemplate* t = Template(0.0f, -1.0f, -1.0f);
    SDecalRequest r;
    // A name the definitions do not know looks up as none.
    CDecalRef ref = manager->AddDecal(definitions->FindTemplate("Unknown"), r);
    // A null template yields an empty handle and uses up no sequence number, so the numbering of
    // real decals has no gaps from failed requests.
    EXPECT_FALSE(ref);
    EXPECT_TRUE(manager->GetActiveDecals().empty());
    EXPECT_EQ(manager->GetCounter(), 0u);
    // The next real one is the first.
    CDecalRef known = manager->AddDecal(t, r);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->GetSequence(), 1u);
    EXPECT_EQ(manager->GetActiveDecals().size(), 1u);
}

TEST_F(GroundManagerTest, AHandleHoldsAReferenceOnly)
{
    const CTemplate* t = Template(0.0f, -1.0f, -1.0f);
    SDecalRequest r;
    r.x = 7.5f;
    r.z = 12.5f;
    r.minimumY = -1e3f;
    r.maximumY = 1e3f;
    CDecalRef ref = manager->AddDecal(t, r);
    // One reference is the manager's, which is also the one owner, and the other is the handle's.
    // Dropping the handle therefore leaves the decal alive with a count of 1.
    EXPECT_EQ(ref->GetReferenceCount(), 2);
    EXPECT_EQ(ref->GetOwnerCount(), 1);
    ref.Reset();
    EXPECT_EQ(manager->GetActiveDecals()[0]->GetReferenceCount(), 1);
    EXPECT_EQ(LiveInstances(), 1u);
}

TEST_F(GroundManagerTest, TheManagerTakesItsDecalsOffTheTerrainWhenItGoes)
{
    const CTemplate* t = Template(5.0f, -1.0f, -1.0f);
    Add(t, 52);
    manager->Update(0.5f);
    manager->Update(0.5f);
    ASSERT_EQ(manager->GetLeavingDecals().size(), 2u);
    // Fifty active decals and two that are still fading out over 5 s. The manager has to release
    // both lists when it is destroyed.
    EXPECT_EQ(LiveInstances(), 52u);
    manager.reset();
    EXPECT_EQ(LiveInstances(), 0u);
}

TEST_F(GroundManagerTest, LevelDecalsByIdFromTheTerrain)
{
    Template(0.0f, -1.0f, -1.0f);
    ASSERT_EQ(manager->GetLevelDecals().size(), 2u);
    EXPECT_EQ(manager->GetLevelDecals().at(kLevelDecalA)->id, kLevelDecalA);
    // The counts of 51, 52, 53, 55 and 60 in the other tests are chosen around this limit.
    EXPECT_EQ(manager->GetMaximum(), 50u);
    // A manager may be built without a world or definitions. It then has no level decals.
    CManager bare(nullptr, nullptr);
    EXPECT_TRUE(bare.GetLevelDecals().empty());
}

TEST_F(GroundManagerTest, BlendsOfLevelDecals)
{
    Template(0.0f, -1.0f, -1.0f);
    // From 0.25 to 1.0 over 2 s: 0.625 after 1 s.
    manager->BlendLevelDecal(kLevelDecalA, 1.0f, 2.0f, 7);
    ASSERT_EQ(manager->GetBlends().size(), 1u);
    EXPECT_EQ(manager->GetBlends().front().flag, 7);
    EXPECT_EQ(manager->GetBlends().front().start, 0.25f);
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(LevelValue(kLevelDecalA), 0.625f);

    // A second blend replaces the first and starts from the value reached.
    manager->BlendLevelDecal(kLevelDecalA, 0.0f, 1.0f, 0);
    ASSERT_EQ(manager->GetBlends().size(), 1u);
    EXPECT_FLOAT_EQ(manager->GetBlends().front().start, 0.625f);
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(LevelValue(kLevelDecalA), 0.3125f);

    // The last step passes the target; the record goes at the next update.
    manager->Update(0.75f);
    // The blend is not clamped at its end. After 0.5 + 0.75 = 1.25 s of a 1 s blend the value is
    // 0.625 * (1 - 1.25) = -0.15625.
    EXPECT_FLOAT_EQ(LevelValue(kLevelDecalA), -0.15625f);
    EXPECT_EQ(manager->GetBlends().size(), 1u);
    // An update first drops a blend whose time is up and does not write its value again, so the
    // decal keeps the overshoot.
    manager->Update(0.75f);
    EXPECT_TRUE(manager->GetBlends().empty());
    EXPECT_FLOAT_EQ(LevelValue(kLevelDecalA), -0.15625f);

    // The start is clamped to [0, 1]: 1.5 starts at 1.
    manager->BlendLevelDecal(kLevelDecalB, 0.0f, 4.0f, 0);
    manager->Update(1.0f);
    // Starting from 1, a quarter of the 4 s takes off 0.25. Without the clamp the result would be
    // 1.5 * 0.75 = 1.125.
    EXPECT_FLOAT_EQ(LevelValue(kLevelDecalB), 0.75f);
}

TEST_F(GroundManagerTest, ABlendOfNoDurationAndAnUnknownId)
{
    Template(0.0f, -1.0f, -1.0f);
    manager->BlendLevelDecal(kLevelDecalA, 1.0f, 0.0f, 0);
    manager->BlendLevelDecal(999, 1.0f, 1.0f, 0);
    // The unknown id makes no record, while a duration of 0 is accepted as a blend.
    ASSERT_EQ(manager->GetBlends().size(), 1u);
    manager->Update(0.5f);
    EXPECT_TRUE(manager->GetBlends().empty());
    // A blend of no duration is already over at its first update, so it is removed without writing
    // anything. Its target of 1.0 is not reached, and nothing is divided by zero.
    EXPECT_EQ(LevelValue(kLevelDecalA), 0.25f);
    EXPECT_EQ(LevelValue(kLevelDecalB), 1.5f);
}

TEST_F(GroundManagerTest, BlendsOfTwoDecalsRunSideBySide)
{
    Template(0.0f, -1.0f, -1.0f);
    manager->BlendLevelDecal(kLevelDecalA, 1.0f, 1.0f, 0);
    manager->BlendLevelDecal(kLevelDecalB, 0.0f, 2.0f, 0);
    manager->BlendLevelDecal(kLevelDecalA, 0.0f, 1.0f, 0);  // replaces A's, now last
    ASSERT_EQ(manager->GetBlends().size(), 2u);
    // Replacing a blend removes the old record and appends the new one, so B's moves to the front.
    // No update has run in between, so A still starts from 0.25 and is at 0.125 halfway.
    EXPECT_EQ(manager->GetBlends().front().decal->id, kLevelDecalB);
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(LevelValue(kLevelDecalA), 0.125f);
    EXPECT_FLOAT_EQ(LevelValue(kLevelDecalB), 0.75f);
}

}  // namespace
