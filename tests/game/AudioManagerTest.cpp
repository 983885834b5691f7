/*
 * Drives the audio manager with short generated sound files and checks which of its parts a call
 * reaches. Voices and shoutings have to be created with GetVoice before they can be played or
 * found, and the other players are reached through the manager's accessors. Sounds are then ended
 * by StopAll or by running out, and the tests look at what each part still holds.
 */
#include "game/AudioManager.h"
#include "sound/SndObjects.h"
#include "tests/game/AudioTestSupport.h"
#include "tools/sound/ToolVoiceFolder.h"

using namespace Game::Kv;

namespace {

// Both paths end in a slash because file names are appended to them directly.
class AudioManagerTest : public AudioTest {
protected:
    std::string Voices() const { return folder + "sounds/voices/"; }
    std::string Music() const { return folder + "music/"; }
};

} // namespace

TEST_F(AudioManagerTest, VoiceOrShoutingByIdOnce)
{
    CAudioManager manager(Voices(), Music());
    EXPECT_EQ(manager.FindVoice(150), nullptr);
    // Playing does not create a missing voice: the call returns -1 where a successful one returns
    // the sound's length.
    EXPECT_EQ(manager.PlayMercVoice(150, 0, 0), -1.0f);
    manager.GetVoice(150);
    // The same call sorts by id: 150 becomes a voice and 250 a shouting, so FindVoice(250) stays
    // null below.
    manager.GetVoice(250);
    CAudioVoice* voice = manager.FindVoice(150);
    ASSERT_NE(voice, nullptr);
    const CAudioShouting* shouting = manager.Shoutings().at(250);
    manager.GetVoice(150);
    manager.GetVoice(250);
    // A repeated GetVoice keeps the existing object, so pointers taken earlier remain valid.
    EXPECT_EQ(manager.FindVoice(150), voice);
    EXPECT_EQ(manager.Shoutings().at(250), shouting);
    EXPECT_EQ(manager.Voices().size(), 1u);
    EXPECT_EQ(manager.Shoutings().size(), 1u);
    EXPECT_EQ(manager.FindVoice(250), nullptr);
    manager.StopMercVoice(3);  // no voice: nothing
}

TEST_F(AudioManagerTest, StopAllLeavesMusicAndNarrator)
{
    const std::vector<uint8_t> mp3 = ToolWriteMp3(ToolMakeSinePcm(1, 22050, 22050 * 2, 440.0));
    ASSERT_FALSE(mp3.empty());
    TestWriteDiskFile(Music() + "main.mp3", mp3);
    // The files last 3 seconds, so a sound that is silent after StopAll was stopped and did not
    // simply end.
    ASSERT_TRUE(ToolWriteVoiceFolder(Voices(), {{EToolVoicePlayer::Mercenary, 7, "clicked", 1, 3.0f},
                                                {EToolVoicePlayer::Shout, 250, "backup", 1, 3.0f},
                                                {EToolVoicePlayer::Narrator, 0, "map_squad_wounded", 1, 3.0f},
                                                {EToolVoicePlayer::Tutorial, 0, "", 1, 3.0f}}));
    Write("door_locked.wav", 3.0f);
    Write("door_key.wav", 3.0f);
    main->searchFolders.push_back(folder);

    CAudioManager manager(Voices(), Music());
    manager.GetVoice(7);
    manager.GetVoice(250);
    manager.PlayMusic(0);
    EXPECT_GT(manager.Narrator().PlayMessage(5), 0.0f);
    EXPECT_GT(manager.TutorialVoice().PlayMessage(0, 0), 0.0f);
    EXPECT_NEAR(manager.PlayMercVoice(7, 0, 0), 3.0f, 1e-3f);
    CAudioShouting* shouting = manager.Shoutings().at(250);
    EXPECT_GT(shouting->Shout(0, CMatVector3(5.0f, 0.0f, 0.0f)), 0.0f);
    // Taken before StopAll, because afterwards the shouting no longer has a current sound to ask.
    CSndSound* shout = shouting->CurrentSound();
    EXPECT_TRUE(manager.SoundEvents().PlayEvent(9, CMatVector3(10.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(manager.SoundEvents().PlayEvent(16, CMatVector3(-10.0f, 0.0f, 0.0f)));
    CSndSound* voiceSound = manager.FindVoice(7)->CurrentSound();
    CSndSound* narration = manager.Narrator().CurrentSound();

    manager.StopAll();
    EXPECT_FALSE(voiceSound->IsPlaying());
    EXPECT_FALSE(shout->IsPlaying());
    EXPECT_EQ(shouting->CurrentSound(), nullptr);
    EXPECT_FALSE(manager.SoundEvents().Sounds(9)[0]->IsPlaying());
    EXPECT_FALSE(manager.SoundEvents().Sounds(16)[0]->IsPlaying());
    // Narrator, tutorial and music are left alone, and the music also keeps its current track.
    EXPECT_TRUE(narration->IsPlaying());
    EXPECT_TRUE(manager.TutorialVoice().CurrentSound()->IsPlaying());
    EXPECT_TRUE(manager.MusicPlayer().Fader(0).playing);
    EXPECT_EQ(manager.MusicPlayer().CurrentTrack(), 0);
}

TEST_F(AudioManagerTest, UpdateTakesTheListenerAndForgetsEndedSounds)
{
    Write("sounds/voices/pc007/pc_007_dying_01.wav", 0.05f);
    Write("sounds/voices/npc/npc_250_backup_01.wav", 0.05f);
    Write("door_locked.wav", 3.0f);
    main->searchFolders.push_back(folder);
    CAudioManager manager(Voices(), Music());
    manager.GetVoice(7);
    manager.GetVoice(250);
    EXPECT_GT(manager.PlayMercVoice(7, 1, 0), 0.0f);
    EXPECT_GT(manager.Shoutings().at(250)->Shout(0, CMatVector3()), 0.0f);
    // Runs 0.3 seconds, well past the 0.05 second sounds. They have ended by then, but it is
    // Update that makes the voice and the shouting let go of them.
    Pull(0.3f);
    manager.Update(1.0f / 30.0f, CMatVector3(1000.0f, 0.0f, 0.0f));
    EXPECT_EQ(manager.FindVoice(7)->CurrentSound(), nullptr);
    EXPECT_EQ(manager.Shoutings().at(250)->CurrentSound(), nullptr);
    // Update moved the listener to x = 1000. An event at the origin is now 1000 away and is
    // refused, while one at 800 is only 200 away and plays, so the new position is in use.
    EXPECT_FALSE(manager.SoundEvents().PlayEvent(9, CMatVector3()));
    EXPECT_TRUE(manager.SoundEvents().PlayEvent(9, CMatVector3(800.0f, 0.0f, 0.0f)));
}
