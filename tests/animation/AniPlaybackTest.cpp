// Playback: phases from seconds, looping, cross-fades and the changed flag.
#include "animation/AniPlayback.h"
#include "AniFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace anitest;

// A clip with a length and no tracks is enough here, since the tests that use it look at phases
// and nodes and do not sample it. The nodes hand back the same pointer they were given, so the
// caller has to keep the clip alive while it plays.
std::unique_ptr<CAniAnimation> ClipOf(float seconds)
{
    CToolClipWriter writer;
    writer.SetDuration(seconds);
    return ReadClip(writer.Build());
}

TEST(AniPlayback, Construction)
{
    const CAniPlayback playback;
    EXPECT_EQ(1.0f, playback.speed);
    EXPECT_FALSE(playback.IsPlaying());
    EXPECT_FALSE(playback.IsLooping());
    // The flag starts out set, so an owner that binds the tree only on a change still binds it on
    // its first frame.
    EXPECT_TRUE(playback.IsChanged());
    EXPECT_EQ(&playback.GetNode(0), playback.GetRoot());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ANI_NODE_EMPTY, playback.GetNode(i).kind);
}

TEST(AniPlayback, OneShotEndsJustBeforeOne)
{
    const auto clip = ClipOf(2.0f);
    CAniPlayback playback;
    playback.Play(clip.get(), false, 0.5f);
    EXPECT_EQ(ANI_NODE_CLIP, playback.GetRoot()->kind);
    EXPECT_EQ(clip.get(), playback.GetRoot()->clip);
    // Each step is 0.5 / 2 = 0.25 of the clip. The fourth would reach 1.0, but a one-shot is held
    // just below it, which keeps the phase inside [0, 1).
    const float phases[] = {0.25f, 0.5f, 0.75f, 0.999999f};
    for (float expected : phases) {
        playback.Update(0.5f);
        EXPECT_FLOAT_EQ(expected, playback.GetPhase());
        EXPECT_EQ(playback.GetPhase(), playback.GetNode(0).key);
    }
    EXPECT_FALSE(playback.IsPlaying());
    // Ended: updates change nothing.
    playback.Update(0.5f);
    EXPECT_FLOAT_EQ(0.999999f, playback.GetPhase());
}

TEST(AniPlayback, LoopingWrapsAndSpeedScales)
{
    struct Case {
        float duration, speed, dt, phase;
        const char* rule;
    };
    // The phase is dt * speed / duration, wrapped: 2.5 becomes 0.5, 1.5 * 2 / 4 is 0.75, and 0.5 *
    // -1 / 2 = -0.25 becomes 0.75. A duration of 0 has to bypass the division.
    const Case cases[] = {
        {1.0f, 1.0f, 2.5f, 0.5f, "2.5 s of a 1 s loop"},
        {4.0f, 2.0f, 1.5f, 0.75f, "speed 2 halves the wall-clock length"},
        {2.0f, -1.0f, 0.5f, 0.75f, "backwards wraps below 0"},
        {0.0f, 1.0f, 0.1f, 0.0f, "a loop of no length stays at 0"},
    };
    for (const Case& c : cases) {
        const auto clip = ClipOf(c.duration);
        CAniPlayback playback;
        playback.SetLooping(true);
        playback.Play(clip.get(), false, 0.0f);
        playback.speed = c.speed;
        playback.Update(c.dt);
        EXPECT_FLOAT_EQ(c.phase, playback.GetPhase()) << c.rule;
        EXPECT_TRUE(playback.IsPlaying()) << c.rule;
    }
    // A one-shot of no length ends at once rather than dividing by zero.
    const auto empty = ClipOf(0.0f);
    CAniPlayback playback;
    playback.Play(empty.get(), false, 0.0f);
    playback.Update(0.0f);
    EXPECT_FLOAT_EQ(0.999999f, playback.GetPhase());
    EXPECT_FALSE(playback.IsPlaying());
}

TEST(AniPlayback, CrossFadeHandsOverAndSetsChanged)
{
    const auto first = ClipOf(1.0f);
    const auto second = ClipOf(2.0f);
    CAniPlayback playback;
    playback.Play(first.get(), false, 0.0f);
    playback.Update(0.4f);
    // Cleared here so that the flag seen below can only come from the second Play.
    playback.ClearChanged();
    playback.Play(second.get(), true, 0.25f);
    EXPECT_TRUE(playback.IsChanged());
    EXPECT_EQ(&playback.GetNode(2), playback.GetRoot());
    EXPECT_EQ(ANI_NODE_BLEND, playback.GetRoot()->kind);
    // The new clip takes the left child and the old one moves to the right, so the blend key is
    // the old clip's share and falls towards 0.
    EXPECT_EQ(second.get(), playback.GetNode(0).clip);
    EXPECT_EQ(first.get(), playback.GetNode(1).clip);
    playback.ClearChanged();

    playback.Update(0.1f);
    // 0.15 s of the 0.25 s fade is left, hence 0.6. Both clips keep running: the old one goes from
    // 0.4 to 0.5, the new one reaches 0.1 / 2 = 0.05. These values change inside nodes that are
    // already bound, so the changed flag stays clear.
    EXPECT_FLOAT_EQ(0.6f, playback.GetNode(2).key);
    EXPECT_FLOAT_EQ(0.5f, playback.GetNode(1).key);
    EXPECT_FLOAT_EQ(0.05f, playback.GetNode(0).key);
    EXPECT_FALSE(playback.IsChanged());
    playback.Update(0.1f);
    EXPECT_TRUE(playback.IsCrossFading());
    // The steps now add up to 0.3 s, past the 0.25 s fade. The root moves from the blend back to
    // the clip node, which is why the owner has to bind again.
    playback.Update(0.1f);
    EXPECT_FALSE(playback.IsCrossFading());
    EXPECT_EQ(&playback.GetNode(0), playback.GetRoot());
    EXPECT_TRUE(playback.IsChanged());
    EXPECT_FLOAT_EQ(0.15f, playback.GetPhase());
}

TEST(AniPlayback, PreviousClipHoldsAtItsEndDuringTheFade)
{
    const auto first = ClipOf(1.0f);
    const auto second = ClipOf(1.0f);
    CAniPlayback playback;
    playback.SetLooping(true);
    playback.Play(first.get(), false, 0.0f);
    playback.Update(0.9f);
    playback.Play(second.get(), true, 1.0f);
    playback.Update(0.5f);
    // The old clip would stand at 1.4. Looping does not apply to it during a fade: wrapping to 0.4
    // would make the outgoing motion jump back.
    EXPECT_FLOAT_EQ(0.99999f, playback.GetPreviousPhase());
    EXPECT_FLOAT_EQ(0.99999f, playback.GetNode(1).key);
    EXPECT_FLOAT_EQ(0.5f, playback.GetNode(2).key);
}

TEST(AniPlayback, FadesWithoutLengthOrPreviousClip)
{
    const auto clip = ClipOf(1.0f);
    CAniPlayback playback;
    // No previous clip: the blend's right child is empty.
    playback.Play(clip.get(), true, 0.0f);
    EXPECT_EQ(ANI_NODE_EMPTY, playback.GetNode(1).kind);
    // A step of 0 on a fade of 0: the weight is 0, not 0 / 0.
    playback.Update(0.0f);
    EXPECT_EQ(0.0f, playback.GetNode(2).key);
    EXPECT_TRUE(playback.IsCrossFading());
    // The step of 0 left the fade running; the first step longer than the fade ends it.
    playback.Update(0.01f);
    EXPECT_FALSE(playback.IsCrossFading());
}

TEST(AniPlayback, UpdateWhileNotPlayingChangesNothing)
{
    const auto clip = ClipOf(1.0f);
    CAniPlayback playback;
    playback.Update(0.3f);
    EXPECT_EQ(0.0f, playback.GetPhase());
    playback.Play(clip.get(), true, 0.5f);
    playback.Update(2.0f);  // the clip ends (and the fade with it)
    const float remaining = playback.GetFadeRemaining();
    playback.Update(0.1f);
    EXPECT_EQ(remaining, playback.GetFadeRemaining());
}

TEST(AniPlayback, DrivesAPose)
{
    // The owner's frame: update, rebind when changed, evaluate.
    auto skeleton = ReadSkeleton(HumanWriter().Build());
    CToolClipWriter writer;
    const uint32_t track = writer.AddTrack("pelvis", ANI_CHANNEL_TRANSLATION);
    const float a[4] = {0, 0, 0, 1};
    // With a single key at 0 the curve is a straight line from that key, so x is 4 times the
    // phase.
    const float tangent[4] = {4, 0, 0, 0};
    writer.AddKey(track, 0.0f, a, tangent);
    writer.SetDuration(2.0f);
    const auto clip = ReadClip(writer.Build());
    CAniPose pose;
    pose.Init(skeleton.get());
    CAniPlayback playback;
    playback.Play(clip.get(), false, 0.0f);
    for (int frame = 0; frame < 3; ++frame) {
        playback.Update(0.5f);
        // Later frames need no new binding, because Update moves the key inside the node the pose
        // already points to.
        if (playback.IsChanged()) {
            pose.SetBlendTree(playback.GetRoot());
            playback.ClearChanged();
        }
        pose.Evaluate();
    }
    // Phase 0.75 along the tangent 4: x = 3.
    EXPECT_FLOAT_EQ(3.0f, pose.GetWorldMatrices()[1].m[3][0]);
}

}  // namespace
