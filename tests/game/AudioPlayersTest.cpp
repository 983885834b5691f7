/*
 * Checks the positioned sounds: world events such as doors, and the shouts of one voice. Both load
 * their files when constructed, so a test writes the files first and then makes the player.
 * PlayEvent answers whether a sound started, while Shout returns the length or -1. File lengths
 * differ where the test must tell which file was loaded.
 */
#include "game/AudioEvents.h"
#include "game/AudioShouting.h"
#include "sound/SndObjects.h"
#include "tests/game/AudioTestSupport.h"

using namespace Game::Kv;

namespace {

class AudioPlayersTest : public AudioTest {
protected:
    // Sound-event files are bare names found through the search folders.
    void WriteEvent(const std::string& name, float seconds)
    {
        Write(name, seconds);
        // Writing several events in a row adds the folder once, since it is then already the last
        // one searched.
        if (main->searchFolders.back() != folder)
            main->searchFolders.push_back(folder);
    }
};

} // namespace

TEST_F(AudioPlayersTest, SoundEventFileNamesByCount)
{
    WriteEvent("door_close_standard_01.wav", 0.1f);
    WriteEvent("door_close_standard_02.wav", 0.2f);
    WriteEvent("door_close_standard.wav", 0.3f);
    WriteEvent("door_locked.wav", 0.4f);
    WriteEvent("door_locked_01.wav", 0.5f);
    CAudioEvents events;
    // Event 7 has two variants and takes the numbered files, while event 9 has one and takes the
    // bare name. The 0.3 s and 0.5 s files are decoys that must not be loaded.
    ASSERT_EQ(events.Sounds(7).size(), 2u);
    EXPECT_NEAR(events.Sounds(7)[0]->GetLength(), 0.1f, 1e-3f);
    EXPECT_NEAR(events.Sounds(7)[1]->GetLength(), 0.2f, 1e-3f);
    ASSERT_EQ(events.Sounds(9).size(), 1u);
    EXPECT_NEAR(events.Sounds(9)[0]->GetLength(), 0.4f, 1e-3f);
    EXPECT_EQ(events.Sounds(9)[0]->GetSoundGroup(), 1);
    // Both ranges scale with the event's table distance of 300: 0.6 of it is 180 and 1.5 of it is
    // 450.
    EXPECT_FLOAT_EQ(events.Sounds(9)[0]->minDistance, 180.0f);
    EXPECT_FLOAT_EQ(events.Sounds(9)[0]->maxDistance, 450.0f);
    EXPECT_TRUE(events.Sounds(0).empty());
}

TEST_F(AudioPlayersTest, SoundEventStrictDistanceAndPlayingSound)
{
    WriteEvent("door_open_jail_sliding.wav", 2.0f);
    CAudioEvents events;
    events.SetListenerPosition(CMatVector3(10.0f, -5.0f, 20.0f));
    // Event 0 carries 375. From z 20 to 395 is exactly that far and is refused, while 374.9 is
    // near enough.
    EXPECT_FALSE(events.PlayEvent(0, CMatVector3(10.0f, -5.0f, 395.0f)));
    EXPECT_FALSE(events.Sounds(0)[0]->IsPlaying());
    EXPECT_TRUE(events.PlayEvent(0, CMatVector3(10.0f, -5.0f, 394.9f)));
    EXPECT_TRUE(events.Sounds(0)[0]->IsPlaying());
    EXPECT_FLOAT_EQ(events.Sounds(0)[0]->GetSoundPosition().z, 394.9f);
    // Refused at no distance at all, because the event's sound is still playing.
    EXPECT_FALSE(events.PlayEvent(0, CMatVector3(10.0f, -5.0f, 20.0f)));
    EXPECT_FALSE(events.PlayEvent(9, CMatVector3(10.0f, -5.0f, 20.0f)));
    events.StopAll();
    EXPECT_FALSE(events.Sounds(0)[0]->IsPlaying());
}

TEST_F(AudioPlayersTest, ShoutWhilePreviousPlaysAndKindWithoutFiles)
{
    Write("npc/npc_250_backup_01.wav", 2.0f);
    Write("npc/npc_250_hear_enemy_01.wav", 0.5f);
    Write("npc/npc_250_hear_enemy_02.wav", 0.5f);
    CAudioShouting shouting(folder, 250);
    EXPECT_EQ(shouting.Variants(1), nullptr);
    ASSERT_NE(shouting.Variants(3), nullptr);
    EXPECT_EQ(shouting.Variants(3)->size(), 2u);
    const CSndSound* backup = (*shouting.Variants(0))[0].sound;
    EXPECT_FLOAT_EQ(backup->minDistance, 150.0f);
    EXPECT_FLOAT_EQ(backup->maxDistance, 500.0f);

    EXPECT_NEAR(shouting.Shout(0, CMatVector3(1.0f, 2.0f, 3.0f)), 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(shouting.CurrentSound()->GetSoundPosition().y, 2.0f);
    // A shout does not interrupt the one before it: the call is refused and neither variant
    // starts.
    EXPECT_EQ(shouting.Shout(3, CMatVector3()), -1.0f);
    EXPECT_FALSE((*shouting.Variants(3))[0].sound->IsPlaying());
    EXPECT_FALSE((*shouting.Variants(3))[1].sound->IsPlaying());
    shouting.StopAndForget();
    EXPECT_EQ(shouting.CurrentSound(), nullptr);
    EXPECT_EQ(shouting.Shout(1, CMatVector3()), -1.0f);
    // Either variant may be picked, as both last 0.5 s. The failed shout of kind 1 just before
    // must not block this one.
    EXPECT_NEAR(shouting.Shout(3, CMatVector3()), 0.5f, 1e-3f);
}
