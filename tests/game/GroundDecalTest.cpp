// The life of one dynamic decal on the terrain: its states and opacity,
// the animation's frames and cross-fades, the start-time walk, the choice of
// item and the removal of its terrain instances.
#include "game/GroundDecal.h"
#include "game/GroundManager.h"
#include "tests/game/GroundTestSupport.h"

#include "base/BaseRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

namespace {

using namespace groundtest;
using Game::Ground::DynamicDecal::CDecal;
using Game::Ground::DynamicDecal::CDecalRef;
using Game::Ground::DynamicDecal::CDefinitions;
using Game::Ground::DynamicDecal::CTemplate;
using Game::Ground::DynamicDecal::Ease;
using Game::Ground::DynamicDecal::SDecalRequest;

// Decals are made as locals of the test bodies, so they are destroyed before the fixture's
// definitions and before the base class cleans up. Results are read from two sides: the decal's
// own getters and the instances it has laid on the terrain.
class GroundDecalTest : public GroundTest {
protected:
    void SetUp() override
    {
        GroundTest::SetUp();
        // A fixed seed makes the random draws repeat from run to run. Tests that compare a
        // particular draw seed again themselves.
        BaseSRand(11);
    }

    // One template "T" of the item, lifetime as given.
    const CTemplate& Template(const Tools::SDecalItemRow& item, float minimum = -1.0f, float maximum = -1.0f)
    {
        Tools::SDecalTemplateRow t;
        t.name = "T";
        t.items = {item.name};
        // The default bounds of -1 and -1 mean that age does not end normal life, so animation
        // tests can run for many updates without the decal starting to fade out.
        t.lifetimeMinimum = minimum;
        t.lifetimeMaximum = maximum;
        // Assigning a new set destroys the one from an earlier call, so a template reference taken
        // before this point must not be used afterwards.
        definitions = Definitions({{item}, {t}});
        return *definitions->FindTemplate("T");
    }
    // The default spot has rock within 5 units. Tests that need plain sand pass (32.5, 2.5)
    // instead, and the choice of item depends on this difference.
    static SDecalRequest At(float x = 7.5f, float z = 12.5f)
    {
        SDecalRequest r;
        r.x = x;
        r.z = z;
        r.minimumY = -1e3f;
        r.maximumY = 1e3f;
        return r;
    }
    const PatchGround::CDynamicDecal* Instance(int32_t id) const
    {
        // Instance ids are positive. A decal reports 0 for an instance it does not have and -1
        // after its death, and the check keeps -1 from turning into a huge unsigned id.
        return id > 0 ? DynamicDecals().Find(uint32_t(id)) : nullptr;
    }
    float InstanceOpacity(int32_t id) const
    {
        const PatchGround::CDynamicDecal* decal = Instance(id);
        // A value of -1 lies outside the opacity range, so tables can tell "no instance" from an
        // instance that is on the terrain but invisible at 0.
        return decal != nullptr ? decal->opacity : -1.0f;
    }
    std::string InstanceDecal(int32_t id) const
    {
        const PatchGround::CDynamicDecal* decal = Instance(id);
        return decal != nullptr ? decal->GetTemplate()->name : "-";
    }

    // Owns the templates that the decals are given as plain pointers, so it has to outlive them.
    std::unique_ptr<CDefinitions> definitions;
};

// The two fades here are the cross-fades between frames, not the item's own fadeIn and fadeOut,
// which belong to the decal's life. The opacity of 0.8 makes a half-weighted frame show as 0.4.
Tools::SDecalItemRow AnimatedItem(bool looping, float fadeIn, float fadeOut, std::vector<Tools::SDecalFrameRow> frames)
{
    Tools::SDecalItemRow item = PlainItem("x");
    item.opacity = 0.8f;
    // The leading true goes with a list of frames. The still animations used further down pass
    // false and a decal name, with no frames.
    item.animations = {{true, "", looping ? 1 : 0, fadeIn, fadeOut, std::move(frames)}};
    return item;
}

// The curve is p + (q - p) * (1 - cos(pi * t)) / 2. At t = 0.25 the weight is (1 - 0.7071068) / 2
// = 0.1464466, and going from 1 to 0 gives the complement, 0.8535534.
TEST(GroundEaseTest, ACosineFromPToQ)
{
    EXPECT_FLOAT_EQ(Ease(2.0f, 6.0f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(Ease(2.0f, 6.0f, 0.5f), 4.0f);
    EXPECT_NEAR(Ease(2.0f, 6.0f, 1.0f), 6.0f, 1e-6f);
    EXPECT_NEAR(Ease(0.0f, 1.0f, 0.25f), 0.1464466f, 1e-6f);
    EXPECT_NEAR(Ease(1.0f, 0.0f, 0.25f), 0.8535534f, 1e-6f);
}

// Scales and ramp width come from the item, position, angle and vertical range from the request,
// and the second key is the sequence number given to the constructor. The draw order is a sum: 40
// from the template and -5 from the request give 35.
TEST_F(GroundDecalTest, CreationPutsTheFirstFrameOnTheTerrainWithTheRequestsPlacement)
{
    Tools::SDecalItemRow item = PlainItem("x");
    item.scaleX = 1.5f;
    item.scaleZ = 0.5f;
    item.progressFadeLength = 2.25f;
    Tools::SDecalTemplateRow t;
    t.name = "T";
    t.items = {"x"};
    t.sortKeyBase = 40;
    t.persistent = 1;
    definitions = Definitions({{item}, {t}});
    SDecalRequest r = At();
    r.angle = 0.75f;
    r.minimumY = -3.0f;
    r.maximumY = 30.0f;
    r.sortKey = -5;
    CDecal decal(definitions->FindTemplate("T"), world.get(), r, 17);
    const PatchGround::CDynamicDecal* placed = Instance(decal.GetCurrentInstance());
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetTemplate(), library.FindByName("a"));
    EXPECT_EQ(placed->positionX, 7.5f);
    EXPECT_EQ(placed->positionZ, 12.5f);
    EXPECT_EQ(placed->angle, 0.75f);
    EXPECT_EQ(placed->scaleX, 1.5f);
    EXPECT_EQ(placed->scaleZ, 0.5f);
    EXPECT_EQ(placed->bottomY, -3.0f);
    EXPECT_EQ(placed->topY, 30.0f);
    // The constructor lays the instance invisible. Its real opacity is first written by an update,
    // even when the fade-in has no length.
    EXPECT_EQ(placed->opacity, 0.0f);
    EXPECT_EQ(placed->drawOrder, 35u);
    EXPECT_EQ(placed->secondKey, 17u);
    EXPECT_EQ(placed->rampCentre, 0.0f);
    EXPECT_EQ(placed->rampWidth, 2.25f);
    EXPECT_NE(placed->flags & PatchGround::CDynamicDecal::kCreationFlag, 0);
    EXPECT_EQ(decal.GetState(), CDecal::FadingIn);
}

TEST_F(GroundDecalTest, TheSortKeySumWrapsAsA32BitValue)
{
    // The last field is the template's sort key base. 2147483647 + 5 does not fit a signed 32-bit
    // integer, where overflow is undefined, so the expected sum is the unsigned one, 2147483652 or
    // 0x80000004.
    Tools::SDecalTemplateRow t{"T", {"x"}, {}, 0.0f, {}, 2147483647};
    definitions = Definitions({{PlainItem("x")}, {t}});
    SDecalRequest r = At();
    r.sortKey = 5;
    CDecal decal(definitions->FindTemplate("T"), world.get(), r, 1);
    ASSERT_NE(Instance(decal.GetCurrentInstance()), nullptr);
    EXPECT_EQ(Instance(decal.GetCurrentInstance())->drawOrder, 0x80000004u);
}

// Full opacity is 0.8 * 0.5 = 0.4. The fades of a decal's life are linear, unlike the cosine
// between frames: a quarter of the way through the fade-out the table expects 0.4 * 0.75 = 0.3,
// where a cosine would give about 0.34.
TEST_F(GroundDecalTest, StatesFromWaitingToDeadWithTheirOpacity)
{
    Tools::SDecalItemRow item = PlainItem("x");
    item.opacity = 0.8f;
    item.fadeIn = 1.0f;
    item.fadeOut = 2.0f;
    const CTemplate& t = Template(item, 1.0f, 1.0f);
    SDecalRequest r = At();
    r.startDelay = 0.75f;
    r.opacityScale = 0.5f;
    CDecal decal(&t, world.get(), r, 1);
    // Equal bounds leave nothing to chance, so the lifetime is exact whatever number is drawn.
    EXPECT_EQ(decal.GetLifetime(), 1.0f);
    const int32_t id = decal.GetCurrentInstance();
    struct Step {
        CDecal::EState state;  // after the update
        float opacity;         // of the instance
    };
    // dt 0.5: waiting 0.75 s, then fading in over 1 s, 1 s of life, then
    // fading out over 2 s.
    const Step steps[] = {
        {CDecal::Waiting, 0.0f},    {CDecal::FadingIn, 0.0f},   {CDecal::FadingIn, 0.2f},
        {CDecal::NormalLife, 0.4f}, {CDecal::NormalLife, 0.4f}, {CDecal::NormalLife, 0.4f},
        {CDecal::FadingOut, 0.4f},  {CDecal::FadingOut, 0.3f},  {CDecal::FadingOut, 0.2f},
        {CDecal::FadingOut, 0.1f},
    };
    // Once past the delay, an update judges the state by the time gathered before it and then adds
    // its own step. Normal life begins at index 3 and has gathered 0.5, 1.0 and 1.5 s when the
    // next three updates look at it. Only 1.5 is past the lifetime of 1.0, so fading out begins at
    // index 6.
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_TRUE(decal.Update(0.5f, false)) << i;
        EXPECT_EQ(decal.GetState(), steps[i].state) << i;
        EXPECT_NEAR(InstanceOpacity(id), steps[i].opacity, 1e-6f) << i;
    }
    // The fade-out has now gathered its full 2.0 s. This update takes the instance off the terrain
    // and returns false, which tells the caller to drop the decal.
    EXPECT_FALSE(decal.Update(0.5f, false));
    EXPECT_EQ(decal.GetState(), CDecal::Dead);
    EXPECT_EQ(decal.GetCurrentInstance(), -1);
    EXPECT_EQ(Instance(id), nullptr);
    EXPECT_EQ(LiveInstances(), 0u);
    // A dead decal may be updated again. It goes on returning false.
    EXPECT_FALSE(decal.Update(0.5f, false));
}

// Two conditions can end normal life: the age passes the drawn lifetime, or the caller reports too
// many decals and the age is past the minimum. A negative maximum switches the first off, and a
// minimum of -1 is passed at once.
TEST_F(GroundDecalTest, LifetimeRulesOfTheTemplate)
{
    struct Case {
        const char* rule;
        std::optional<float> minimum;
        float maximum;
        bool overLimit;
        int normalUpdates;  // updates in normal life before it fades out; -1 never (of 200)
    };
    const Case cases[] = {
        {"no \"Lifetime\": normal life ends at the first update after it began", std::nullopt, 0.0f, false, 1},
        {"\"Lifetime -1 -1\": never by age", -1.0f, -1.0f, false, -1},
        {"\"Lifetime -1 -1\": over the limit at once", -1.0f, -1.0f, true, 1},
        {"a lifetime of 2 s at dt 0.5", 2.0f, 2.0f, false, 5},
        {"over the limit only past the minimum", 2.0f, -1.0f, true, 5},
        {"the minimum alone never ends life when not over the limit", 2.0f, -1.0f, false, -1},
    };
    for (const Case& c : cases) {
        Tools::SDecalItemRow item = PlainItem("x");
        item.fadeOut = 10.0f;
        Tools::SDecalTemplateRow t;
        t.name = "T";
        t.items = {"x"};
        t.lifetimeMinimum = c.minimum;
        t.lifetimeMaximum = c.maximum;
        definitions = Definitions({{item}, {t}});
        // Declared inside the loop, so the decal is gone before the next case replaces the
        // definitions it was built from.
        CDecal decal(definitions->FindTemplate("T"), world.get(), At(), 1);
        // With no fade-in this update already starts normal life and adds 0.5 s. For a lifetime of
        // 2 s the counted updates see 0.5, 1.0, 1.5, 2.0 and 2.5, and only the fifth is past it.
        ASSERT_TRUE(decal.Update(0.5f, c.overLimit)) << c.rule;
        ASSERT_EQ(decal.GetState(), CDecal::NormalLife) << c.rule;
        int updates = 0;
        // The cap turns "never" into something a test can observe: 200 updates are 100 s of normal
        // life, and a decal still in it is recorded as -1.
        while (decal.GetState() == CDecal::NormalLife && updates < 200) {
            ++updates;
            decal.Update(0.5f, c.overLimit);
        }
        EXPECT_EQ(decal.GetState() == CDecal::FadingOut ? updates : -1, c.normalUpdates) << c.rule;
    }
}

// A missing opacity counts as 0. The states advance as usual and the instance stays on the
// terrain, which is why the result is 0 and not the -1 of a missing instance.
TEST_F(GroundDecalTest, AnItemWithoutOpacityNeverShows)
{
    Tools::SDecalItemRow item = PlainItem("x");
    item.opacity.reset();
    CDecal decal(&Template(item), world.get(), At(), 1);
    for (int i = 0; i < 3; ++i)
        decal.Update(0.5f, false);
    EXPECT_EQ(decal.GetState(), CDecal::NormalLife);
    EXPECT_EQ(InstanceOpacity(decal.GetCurrentInstance()), 0.0f);
}

// Fades of zero length would divide 0 by 0 if their progress were simply time over duration. The
// NaN checks guard that in both directions.
TEST_F(GroundDecalTest, ZeroLengthFadesAreCompleteAtTheirMoment)
{
    Tools::SDecalItemRow item = PlainItem("x");
    item.opacity = 0.8f;
    const CTemplate& t = Template(item, 0.0f, 0.0f);
    SDecalRequest r = At();
    r.opacityScale = 0.5f;
    CDecal decal(&t, world.get(), r, 1);
    const int32_t id = decal.GetCurrentInstance();
    // Fade-in 0: normal life and the full opacity at the first update.
    EXPECT_TRUE(decal.Update(0.5f, false));
    EXPECT_EQ(decal.GetState(), CDecal::NormalLife);
    EXPECT_FLOAT_EQ(InstanceOpacity(id), 0.4f);
    EXPECT_FLOAT_EQ(decal.GetOpacity(), 0.4f);
    // The lifetime is 0 and 0.5 s have been gathered, so normal life is over at the second update.
    EXPECT_TRUE(decal.Update(0.5f, false));
    EXPECT_EQ(decal.GetState(), CDecal::FadingOut);
    EXPECT_FALSE(std::isnan(decal.GetOpacity()));
    // Fade-out 0: dead at its first fading-out update.
    EXPECT_FALSE(decal.Update(0.5f, false));
    EXPECT_EQ(decal.GetState(), CDecal::Dead);
    EXPECT_FALSE(std::isnan(decal.GetOpacity()));
    EXPECT_EQ(LiveInstances(), 0u);
}

// The delay also holds back the animation, so a late decal starts on its first frame and does not
// join in the middle.
TEST_F(GroundDecalTest, AWaitingDecalFadesInFromTheUpdateItsDelayRunsOut)
{
    Tools::SDecalItemRow item = PlainItem("x");
    item.fadeIn = 2.0f;
    SDecalRequest r = At();
    r.startDelay = 1.0f;
    CDecal decal(&Template(item), world.get(), r, 1);
    EXPECT_EQ(decal.GetState(), CDecal::Waiting);
    // Being over the limit is passed as true throughout and has no effect here, because it matters
    // only in normal life.
    EXPECT_TRUE(decal.Update(0.6f, true));
    EXPECT_EQ(decal.GetState(), CDecal::Waiting);
    EXPECT_EQ(decal.GetFrameTime(), 0.0f);  // the animation waits too
    EXPECT_TRUE(decal.Update(0.6f, true));
    EXPECT_EQ(decal.GetState(), CDecal::FadingIn);
    EXPECT_EQ(InstanceOpacity(decal.GetCurrentInstance()), 0.0f);
    // The two updates pass the delay by 0.2 s, but that excess is not carried over. The new state
    // begins at zero and gets the whole step of 0.6 s, while the opacity is still that of time
    // zero.
    EXPECT_FLOAT_EQ(decal.GetStateTime(), 0.6f);
}

// Without cross-fades a switch replaces the single instance, so the next instance stays 0 and no
// two frames are on the terrain together.
TEST_F(GroundDecalTest, LoopingFramesOfNoFadeSwitchAtTheirDurationsForEver)
{
    const CTemplate& t = Template(AnimatedItem(true, 0.0f, 0.0f, {{1.0f, "a"}, {2.0f, "b"}}));
    CDecal decal(&t, world.get(), At(), 1);
    // dt 0.5: "a" for 2 updates, "b" for 4, in turn.
    std::string seen;
    for (int i = 0; i < 18; ++i) {
        decal.Update(0.5f, false);
        seen += InstanceDecal(decal.GetCurrentInstance());
        EXPECT_EQ(decal.GetNextInstance(), 0) << i;
        EXPECT_EQ(LiveInstances(), 1u) << i;
        EXPECT_FLOAT_EQ(InstanceOpacity(decal.GetCurrentInstance()), 0.8f) << i;
    }
    // The update that reaches a frame's duration already shows the next one. The first run of "a"
    // is therefore a single letter: the second update reaches 1.0 s and shows "b". Later runs have
    // the full two and four updates.
    EXPECT_EQ(seen, "abbbbaabbbbaabbbba");
}

// The last frame's own duration of 0.5 s is used up one update after "c" appears, and the frame
// still stays. Its length has no effect when there is nothing to follow it.
TEST_F(GroundDecalTest, ANonLoopingAnimationStaysOnItsLastFrame)
{
    const CTemplate& t = Template(AnimatedItem(false, 0.0f, 0.0f, {{1.0f, "a"}, {2.0f, "b"}, {0.5f, "c"}}));
    CDecal decal(&t, world.get(), At(), 1);
    std::string seen;
    for (int i = 0; i < 12; ++i) {
        decal.Update(0.5f, false);
        seen += InstanceDecal(decal.GetCurrentInstance());
    }
    EXPECT_EQ(seen, "abbbbccccccc");
    EXPECT_EQ(decal.GetFrameIndex(), 2u);
    EXPECT_EQ(LiveInstances(), 1u);
}

// The overlap lies inside the current frame's duration, so cross-fades do not change the cycle,
// here 5 s or ten updates. At 1.5 s of "a" both weights are a half, giving 0.4 and 0.4. After the
// hand-over "b" counts its time from 0, although it has been visible before.
TEST_F(GroundDecalTest, EqualFadesCrossFadeOverTheLastSecondsOfTheFrame)
{
    const CTemplate& t = Template(AnimatedItem(true, 1.0f, 1.0f, {{2.0f, "a"}, {3.0f, "b"}}));
    CDecal decal(&t, world.get(), At(), 1);
    struct Step {
        const char* current;
        float currentOpacity;
        const char* next;
        float nextOpacity;
    };
    // dt 0.5, opacity 0.8: "b" joins at 1.0 s of "a"'s 2.0, "a" at 2.0 s of
    // "b"'s 3.0, with cosine weights.
    const Step steps[] = {
        {"a", 0.8f, "-", -1.0f},
        {"a", 0.8f, "b", 0.0f},
        {"a", 0.4f, "b", 0.4f},
        {"b", 0.8f, "-", -1.0f},
        {"b", 0.8f, "-", -1.0f},
        {"b", 0.8f, "-", -1.0f},
        {"b", 0.8f, "-", -1.0f},
        {"b", 0.8f, "a", 0.0f},
        {"b", 0.4f, "a", 0.4f},
        {"a", 0.8f, "-", -1.0f},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        decal.Update(0.5f, false);
        EXPECT_EQ(InstanceDecal(decal.GetCurrentInstance()), steps[i].current) << i;
        EXPECT_NEAR(InstanceOpacity(decal.GetCurrentInstance()), steps[i].currentOpacity, 1e-6f) << i;
        EXPECT_EQ(InstanceDecal(decal.GetNextInstance()), steps[i].next) << i;
        EXPECT_NEAR(InstanceOpacity(decal.GetNextInstance()), steps[i].nextOpacity, 1e-6f) << i;
    }
    // The instance of the frame that ended has to be removed at each hand-over, or the count would
    // grow with every cycle.
    EXPECT_EQ(LiveInstances(), 1u);
}

// The next frame joins at the duration less the longer of the two fades, here 2.0 - 1.0 = 1.0 s.
// Its fade-in runs from that moment, while the current frame's fade-out is measured back from the
// end. With fade-in 0.5 and fade-out 1.0, at 1.5 s the new frame is already whole at 0.8 and the
// old one is halfway at 0.4.
TEST_F(GroundDecalTest, UnequalAndZeroFadesKeepEachCurveOnItsOwnInterval)
{
    struct Case {
        const char* rule;
        float fadeIn;
        float fadeOut;
        // Opacities of the current and the next frame at frame times 0.5,
        // 1.0, 1.5 of a 2.0 s frame (opacity 0.8); -1 for no instance.
        float expected[3][2];
    };
    const Case cases[] = {
        {"the next frame's fade-in longer: the current one stays whole until its own fade",
         1.0f, 0.5f, {{0.8f, -1.0f}, {0.8f, 0.0f}, {0.8f, 0.4f}}},
        {"the current frame's fade-out longer", 0.5f, 1.0f, {{0.8f, -1.0f}, {0.8f, 0.0f}, {0.4f, 0.8f}}},
        {"no fade-out: the current frame jumps at the end", 1.0f, 0.0f, {{0.8f, -1.0f}, {0.8f, 0.0f}, {0.8f, 0.4f}}},
        {"no fade-in: the next frame is whole from its start", 0.0f, 1.0f, {{0.8f, -1.0f}, {0.8f, 0.8f}, {0.4f, 0.8f}}},
    };
    for (const Case& c : cases) {
        const CTemplate& t = Template(AnimatedItem(true, c.fadeIn, c.fadeOut, {{2.0f, "a"}, {2.0f, "b"}}));
        CDecal decal(&t, world.get(), At(), 1);
        for (int i = 0; i < 3; ++i) {
            decal.Update(0.5f, false);
            EXPECT_NEAR(InstanceOpacity(decal.GetCurrentInstance()), c.expected[i][0], 1e-6f) << c.rule << " " << i;
            EXPECT_NEAR(InstanceOpacity(decal.GetNextInstance()), c.expected[i][1], 1e-6f) << c.rule << " " << i;
        }
        // The fourth update reaches 2.0 s. Whatever the curves did before, the new frame is now
        // the current one at full opacity.
        decal.Update(0.5f, false);
        EXPECT_EQ(InstanceDecal(decal.GetCurrentInstance()), "b") << c.rule;
        EXPECT_FLOAT_EQ(InstanceOpacity(decal.GetCurrentInstance()), 0.8f) << c.rule;
    }
}

// With a blend of -1 s the joining moment works out at 1.0 + 1.0 = 2.0 s, after the frame has
// ended. The switch must still happen at 1.0 s, without relying on a next instance having been
// laid earlier.
TEST_F(GroundDecalTest, NegativeBlendTimesStillHandTheFrameOver)
{
    const CTemplate& t = Template(AnimatedItem(true, -1.0f, -1.0f, {{1.0f, "a"}, {1.0f, "b"}}));
    CDecal decal(&t, world.get(), At(), 1);
    decal.Update(0.5f, false);
    decal.Update(0.5f, false);
    EXPECT_EQ(InstanceDecal(decal.GetCurrentInstance()), "b");
    EXPECT_EQ(LiveInstances(), 1u);
}

TEST_F(GroundDecalTest, StartTimeWalksOverTheFramesItPassed)
{
    struct Case {
        const char* rule;
        bool looping;
        std::vector<Tools::SDecalFrameRow> frames;
        float startTime;
        uint32_t frame;
    };
    // In float arithmetic 3e9 + 1.5 rounds to 3e9, since neighbouring values there are 256 apart.
    // Taking 1.0 off changes nothing either, so plain repeated subtraction would not end. As an
    // exact billion rounds of 3 s it falls at the end of the last frame, which is index 1 because
    // an exact duration does not move on.
    const Case cases[] = {
        {"1.5 s over frames of 1.0 and 2.0: the second", true, {{1.0f, "a"}, {2.0f, "b"}}, 1.5f, 1},
        {"exactly the first frame's duration stays on it", true, {{1.0f, "a"}, {2.0f, "b"}}, 1.0f, 0},
        {"round and round a looping animation", true, {{1.0f, "a"}, {2.0f, "b"}}, 31.5f, 1},
        {"a non-looping animation stops on its last frame", false, {{1.0f, "a"}, {2.0f, "b"}}, 100.0f, 1},
        {"frames of no length: one round, back on the first", true, {{0.0f, "a"}, {0.0f, "b"}}, 1.5f, 0},
        {"frames of negative length: one round", true, {{-1.0f, "a"}, {-2.0f, "b"}, {0.0f, "c"}}, 1.5f, 0},
        {"a start time far beyond the rounds", true, {{1.0f, "a"}, {2.0f, "b"}}, 3e9f + 1.5f, 1},
    };
    for (const Case& c : cases) {
        Tools::SDecalItemRow item = AnimatedItem(c.looping, 0.0f, 0.0f, c.frames);
        SDecalRequest r = At();
        r.startTime = c.startTime;
        CDecal decal(&Template(item), world.get(), r, 1);
        EXPECT_EQ(decal.GetFrameIndex(), c.frame) << c.rule;
        // The start time selects a frame only. What is left of it is dropped, so the frame begins
        // at its own time 0.
        EXPECT_EQ(decal.GetFrameTime(), 0.0f) << c.rule;
        EXPECT_EQ(InstanceDecal(decal.GetCurrentInstance()), c.frames[c.frame].decal) << c.rule;
    }
    // A start time no frame can shorten (the largest floats) ends too.
    for (const float startTime : {3e38f, 1e30f}) {
        SDecalRequest r = At();
        r.startTime = startTime;
        // Near 1e30 neighbouring floats are about 7.6e22 apart, so no particular frame can be
        // called right for durations of milliseconds. The test asks only that construction
        // finishes with a valid index.
        CDecal decal(&Template(AnimatedItem(true, 0.0f, 0.0f, {{1e-3f, "a"}, {2e-3f, "b"}})), world.get(), r, 1);
        EXPECT_LT(decal.GetFrameIndex(), 2u);
    }
}

// Skipping the fade-in sets its duration to zero for this decal alone. The shared template is
// unchanged, as the second decal with its 3 s shows, and the start time works together with the
// skip.
TEST_F(GroundDecalTest, SkipFadeInReachesNormalLifeAtTheFirstUpdate)
{
    Tools::SDecalItemRow item = AnimatedItem(true, 0.0f, 0.0f, {{1.0f, "a"}, {2.0f, "b"}});
    item.fadeIn = 3.0f;
    const CTemplate& t = Template(item);
    SDecalRequest r = At();
    r.skipFadeIn = true;
    r.startTime = 1.5f;
    CDecal skipped(&t, world.get(), r, 1);
    EXPECT_EQ(skipped.GetFadeInDuration(), 0.0f);
    EXPECT_EQ(skipped.GetFrameIndex(), 1u);
    skipped.Update(0.25f, false);
    EXPECT_EQ(skipped.GetState(), CDecal::NormalLife);
    EXPECT_FLOAT_EQ(InstanceOpacity(skipped.GetCurrentInstance()), 0.8f);
    // The walk to the second frame left its time at 0, so the frame has had exactly one update.
    EXPECT_FLOAT_EQ(skipped.GetFrameTime(), 0.25f);

    r.skipFadeIn = false;
    CDecal fading(&t, world.get(), r, 2);
    EXPECT_EQ(fading.GetFadeInDuration(), 3.0f);
    fading.Update(0.25f, false);
    EXPECT_EQ(fading.GetState(), CDecal::FadingIn);
}

// Items are tried in the order of the template's list. The one without animations is passed over
// at both places, and the ground then decides between the other two.
TEST_F(GroundDecalTest, TheFirstItemThatSuitsTheGroundAndAnAnimationAtRandom)
{
    Tools::SDecalItemRow noAnimation;
    noAnimation.name = "none";
    noAnimation.opacity = 1.0f;
    Tools::SDecalItemRow noRock = PlainItem("norock");
    noRock.materialRadius = 5.0f;
    noRock.forbidden = {{"rock", 0.1f}};
    Tools::SDecalItemRow three = PlainItem("three");
    three.animations = {{false, "a", {}, {}, 0.0f, {}}, {false, "b", {}, {}, 0.0f, {}}, {false, "c", {}, {}, 0.0f, {}}};
    Tools::SDecalTemplateRow t;
    t.name = "T";
    t.items = {"none", "norock", "three"};
    definitions = Definitions({{noAnimation, noRock, three}, {t}});
    const CTemplate* decalTemplate = definitions->FindTemplate("T");
    // The unusable item is still part of the template, so item indices count it.
    ASSERT_EQ(decalTemplate->items.size(), 3u);

    // Rock within 5 of (7.5, 12.5): "three"; none on patch 1's sand at
    // (32.5, 2.5): "norock".
    CDecal onRock(decalTemplate, world.get(), At(), 1);
    EXPECT_EQ(onRock.GetItemIndex(), 2u);
    CDecal onSand(decalTemplate, world.get(), At(32.5f, 2.5f), 2);
    EXPECT_EQ(onSand.GetItemIndex(), 1u);

    // The animation is (count x r) >> 15 of the second draw.
    std::set<std::string> seen;
    for (uint32_t seed = 1; seed < 40; ++seed) {
        BaseSRand(seed);
        // The first draw goes to the lifetime and the second to the animation. Changing that order
        // inside the decal would change which animation a seed produces.
        BaseRand();
        // The shift scales a draw to an index below 3. A draw of 10922 gives 32766 >> 15 = 0,
        // 10923 gives 1, and 32767 gives 98301 >> 15 = 2.
        const uint32_t expected = uint32_t((3 * BaseRand()) >> 15);
        BaseSRand(seed);
        CDecal decal(decalTemplate, world.get(), At(), seed);
        EXPECT_EQ(decal.GetAnimationIndex(), expected) << seed;
        seen.insert(InstanceDecal(decal.GetCurrentInstance()));
    }
    // Over the 39 seeds each animation has to turn up on the terrain, so a choice stuck on one of
    // them would fail here.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(GroundDecalTest, TheLifetimeIsDrawnBetweenItsBounds)
{
    const CTemplate& t = Template(PlainItem("x"), 2.0f, 6.0f);
    BaseSRand(5);
    const float r = float(BaseRand());
    // Seeding again lets the constructor receive the same first number that was just read.
    BaseSRand(5);
    CDecal decal(&t, world.get(), At(), 1);
    // A draw of 0 gives the minimum of 2 s and 32767 the maximum of 6 s.
    EXPECT_FLOAT_EQ(decal.GetLifetime(), 2.0f + (r / 32767.0f) * 4.0f);
    const CTemplate& endless = Template(PlainItem("x"), 2.0f, -0.5f);
    CDecal never(&endless, world.get(), At(), 1);
    // A negative maximum gives the largest finite float as the lifetime, even with a minimum of 2
    // s, so no age can pass it.
    EXPECT_EQ(never.GetLifetime(), 3.4028235e38f);

    // Bounds as far apart as floats go: still a lifetime between them.
    const CTemplate& wide = Template(PlainItem("x"), -3.0e38f, 3.0e38f);
    for (uint32_t seed = 1; seed < 20; ++seed) {
        BaseSRand(seed);
        // The bounds differ by 6e38, more than a float can hold. A difference taken in float would
        // be infinite, and a draw of 0 would turn it into NaN, so the expected value is worked out
        // in double.
        const double drawn = double(BaseRand()) / 32767.0;
        BaseSRand(seed);
        CDecal decal(&wide, world.get(), At(), seed);
        EXPECT_TRUE(std::isfinite(decal.GetLifetime())) << seed;
        EXPECT_FLOAT_EQ(decal.GetLifetime(), float(-3.0e38 + drawn * 6.0e38)) << seed;
    }
}

// Construction does not fail when there is nothing to lay. The decal is simply born dead, and its
// first update already tells the caller to drop it.
TEST_F(GroundDecalTest, DeadFromTheStartWithNothingToLay)
{
    Tools::SDecalItemRow rockOnly = PlainItem("rockonly");
    rockOnly.materialRadius = 1.0f;
    rockOnly.required = {{"rock", 1.0f}};
    Tools::SDecalItemRow none;
    none.name = "none";
    Tools::SDecalTemplateRow fits{"Fits", {"rockonly"}, {}, 0.0f, {}, {}};
    Tools::SDecalTemplateRow bare{"Bare", {"none"}, {}, 0.0f, {}, {}};
    Tools::SDecalTemplateRow empty{"Empty", {}, {}, 0.0f, {}, {}};
    definitions = Definitions({{rockOnly, none}, {fits, bare, empty}});
    struct Case {
        const char* rule;
        const CTemplate* decalTemplate;
    };
    const Case cases[] = {
        {"no template", nullptr},
        {"a template without items", definitions->FindTemplate("Empty")},
        {"no item suits the ground (sand)", definitions->FindTemplate("Fits")},
        {"an item without animations", definitions->FindTemplate("Bare")},
    };
    for (const Case& c : cases) {
        auto decal = std::make_unique<CDecal>(c.decalTemplate, world.get(), At(32.5f, 2.5f), 1);
        EXPECT_EQ(decal->GetState(), CDecal::Dead) << c.rule;
        // The id is 0 because no instance was ever laid, unlike the -1 left by a decal that lived
        // and died.
        EXPECT_EQ(decal->GetCurrentInstance(), 0) << c.rule;
        EXPECT_FALSE(decal->Update(0.5f, false)) << c.rule;
        EXPECT_EQ(LiveInstances(), 0u) << c.rule;
        // Destroying a decal without instances has to work too, so it is done explicitly for each
        // case.
        decal.reset();
    }
}

TEST_F(GroundDecalTest, DestructionTakesBothInstancesOffTheTerrain)
{
    const CTemplate& t = Template(AnimatedItem(true, 1.0f, 1.0f, {{2.0f, "a"}, {3.0f, "b"}}));
    auto decal = std::make_unique<CDecal>(&t, world.get(), At(), 1);
    auto other = std::make_unique<CDecal>(&t, world.get(), At(30.0f, 10.0f), 2);
    // One step of 1.5 s goes past the joining moment at 1.0 s of the 2.0 s frame. This decal then
    // has two instances and the other one has one, three in all.
    decal->Update(1.5f, false);
    ASSERT_NE(decal->GetNextInstance(), 0);
    EXPECT_EQ(LiveInstances(), 3u);
    decal.reset();
    EXPECT_EQ(LiveInstances(), 1u);
    other.reset();
    EXPECT_EQ(LiveInstances(), 0u);
}

// The object starts without references and counts owners separately from the total. One owner and
// two handles make 3, and the terrain instance lasts until the total is back to 0.
TEST_F(GroundDecalTest, AReferenceKeepsTheObjectAfterItsOwnerLetItGo)
{
    const CTemplate& t = Template(PlainItem("x"));
    auto* decal = new CDecal(&t, world.get(), At(), 1);
    decal->AddOwnerReference();
    CDecalRef ref(decal);
    CDecalRef copy = ref;
    EXPECT_EQ(decal->GetReferenceCount(), 3);
    // This gives up the owner's share only. The total falls to 2, and from here on the object is
    // reached through the handles.
    decal->Release();
    EXPECT_EQ(ref->GetOwnerCount(), 0);
    EXPECT_EQ(LiveInstances(), 1u);
    ref.Reset();
    EXPECT_EQ(copy->GetReferenceCount(), 1);
    // Dropping the last reference destroys the object and takes its instance off the terrain, so
    // the test must not delete it as well.
    copy.Reset();
    EXPECT_EQ(LiveInstances(), 0u);
}

}  // namespace
