/*
 * Checks how narrator and tutorial messages replace one another. A message is picked by its table
 * index, and PlayMessage returns the length of the sound it starts, or -1 when it starts none. A
 * replaced sound moves to a fading list whose volumes Update lowers, while the mixer advances
 * separately through Pull, so a test can let a sound end without the player having noticed.
 */
#include "game/AudioMessages.h"
#include "sound/SndObjects.h"
#include "tests/game/AudioTestSupport.h"

#include <algorithm>

using namespace Game::Kv;

namespace {

class AudioMessagesTest : public AudioTest {};

bool Contains(const std::list<CSndSound*>& sounds, const CSndSound* sound)
{
    return std::find(sounds.begin(), sounds.end(), sound) != sounds.end();
}

} // namespace

TEST_F(AudioMessagesTest, NarratorReplacesAndFadesOut)
{
    Write("narrator/map_reinforcements_arrived_01.wav", 3.0f);
    Write("narrator/map_squad_exhausted_01.wav", 2.0f);
    Write("narrator/map_squad_exhausted_02.wav", 2.0f);
    CAudioNarrator narrator(folder);
    ASSERT_EQ(narrator.Variants(2)->size(), 2u);
    EXPECT_EQ(narrator.Variants(1), nullptr);
    EXPECT_EQ(narrator.PlayMessage(1), -1.0f);

    EXPECT_NEAR(narrator.PlayMessage(0), 3.0f, 1e-3f);
    CSndSound* first = narrator.CurrentSound();
    // Asking again for the message that is already playing is refused with -1 and leaves its sound
    // current.
    EXPECT_EQ(narrator.PlayMessage(0), -1.0f);
    EXPECT_EQ(narrator.CurrentSound(), first);

    EXPECT_NEAR(narrator.PlayMessage(2), 2.0f, 1e-3f);
    CSndSound* second = narrator.CurrentSound();
    EXPECT_NE(second, first);
    EXPECT_FLOAT_EQ(second->GetVolume(), 1.0f);
    ASSERT_TRUE(Contains(narrator.FadingSounds(), first));
    // The fade runs at 4 per second, so 0.1 s takes 1.0 down to 0.6. The final 0.01 s step carries
    // the volume past zero even if rounding left a trace at 0.25 s.
    narrator.Update(0.1f);
    EXPECT_NEAR(first->GetVolume(), 0.6f, 1e-5f);
    EXPECT_TRUE(first->IsPlaying());
    narrator.Update(0.1f);
    narrator.Update(0.05f);  // 0.25 s in all: down to (about) nothing
    narrator.Update(0.01f);
    EXPECT_FALSE(Contains(narrator.FadingSounds(), first));
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_TRUE(second->IsPlaying());
    EXPECT_FLOAT_EQ(second->GetVolume(), 1.0f);
}

TEST_F(AudioMessagesTest, TutorialMessageRestartedOffTheFadingList)
{
    Write("tutorial/tutorial_01.wav", 0.1f);
    Write("tutorial/tutorial_right_01.wav", 2.0f);
    CAudioTutorial tutorial(folder);
    ASSERT_NE(tutorial.Variants(0), nullptr);
    EXPECT_EQ(tutorial.Variants(0)->size(), 1u);
    EXPECT_EQ(tutorial.Variants(2), nullptr);

    EXPECT_NEAR(tutorial.PlayMessage(0, 0), 0.1f, 1e-3f);
    CSndSound* step = tutorial.CurrentSound();
    EXPECT_NEAR(tutorial.PlayMessage(1, -1), 2.0f, 1e-3f);
    ASSERT_TRUE(Contains(tutorial.FadingSounds(), step));
    Pull(0.3f);  // the step message ends, still listed as fading
    ASSERT_FALSE(step->IsPlaying());
    ASSERT_TRUE(Contains(tutorial.FadingSounds(), step));

    // The step sound is started again while still listed. If it stayed on the list, the next
    // Update would lower the volume of what is now the current sound.
    EXPECT_NEAR(tutorial.PlayMessage(0, 0), 0.1f, 1e-3f);
    EXPECT_EQ(tutorial.CurrentSound(), step);
    EXPECT_FALSE(Contains(tutorial.FadingSounds(), step));
    tutorial.Update(0.05f);
    EXPECT_FLOAT_EQ(step->GetVolume(), 1.0f);
    EXPECT_TRUE(step->IsPlaying());

    tutorial.Stop();
    EXPECT_EQ(tutorial.CurrentSound(), nullptr);
    EXPECT_TRUE(tutorial.FadingSounds().empty());
    EXPECT_FALSE(step->IsPlaying());
}
