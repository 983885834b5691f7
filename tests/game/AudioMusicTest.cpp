/*
 * Checks the music player, which keeps one fader with a playlist for each track. PlayMusic starts
 * the chosen fader and turns the previous one to fading out, and Update moves the volumes frame by
 * frame. Rising and falling run at different rates, so the expected volumes are worked out from
 * the number of 1/30 s frames run. The tracks must be on disk before the player is made, since its
 * playlists are filled by then.
 */
#include "game/AudioMusic.h"
#include "sound/SndObjects.h"
#include "tests/game/AudioTestSupport.h"

#include <chrono>

using namespace Game::Kv;

namespace {

class AudioMusicTest : public AudioTest {
protected:
    // Writes the same two-second tone under the names in the music table, leaving out the one
    // passed as missing.
    void WriteTracks(const std::string& missing = "")
    {
        const std::vector<uint8_t> mp3 = ToolWriteMp3(ToolMakeSinePcm(1, 22050, 22050 * 2, 440.0));
        ASSERT_FALSE(mp3.empty());
        for (const SAudioTrackFile& file : AUDIO_MUSIC_FILES)
            if (file.file != missing)
                TestWriteDiskFile(folder + "music/" + file.file, mp3);
    }

    static void Run(CAudioMusicPlayer& player, int frames)
    {
        for (int i = 0; i < frames; ++i)
            player.Update(1.0f / 30.0f);
    }
};

} // namespace

TEST_F(AudioMusicTest, TrackTableAndMissingFile)
{
    WriteTracks("combat_02.mp3");
    CAudioMusicPlayer player(folder + "music/");
    EXPECT_EQ(main->searchFolders.back(), folder + "music/");
    // Track 3 ends up empty without combat_02.mp3. Playing it below must still work and simply
    // give a playlist with no entries.
    const size_t sizes[] = {1, 3, 1, 0, 1, 1, 1, 1};
    for (int track = 0; track < AUDIO_MUSIC_TRACKS; ++track)
        EXPECT_EQ(player.Playlist(track).size(), sizes[track]) << track;
    EXPECT_EQ(player.CurrentTrack(), AUDIO_NO_MUSIC);
    player.PlayMusic(3);
    EXPECT_EQ(player.Fader(3).playlist->GetEntryCount(), 0);
    player.PlayMusic(2);
    EXPECT_EQ(player.Fader(2).playlist->GetEntryCount(), 1);
    EXPECT_TRUE(player.Fader(2).playing);
}

TEST_F(AudioMusicTest, PlayerMadeAgainSearchesItsFolderOnce)
{
    WriteTracks();
    const size_t before = main->searchFolders.size();
    { CAudioMusicPlayer first(folder + "music/"); }
    CAudioMusicPlayer second(folder + "music/");
    // Exactly one folder is added although two players were made, so a second player must not list
    // it twice.
    EXPECT_EQ(main->searchFolders.size(), before + 1);
    EXPECT_EQ(main->searchFolders.back(), folder + "music/");
    EXPECT_EQ(second.Playlist(1).size(), 3u);
}

TEST_F(AudioMusicTest, LongFrameMovesEveryFaderByOneThirtieth)
{
    WriteTracks();
    CAudioMusicPlayer player(folder + "music/");
    // A long frame counts as 1/30 s. An idle fader rises by 3 per second, so it gains 0.1 here
    // instead of reaching its limit at once.
    player.Update(0.5f);
    for (int track = 0; track < AUDIO_MUSIC_TRACKS; ++track)
        EXPECT_NEAR(player.Fader(track).volume, 3.0f / 30.0f, 1e-5f);
}

TEST_F(AudioMusicTest, SameTrackTwiceAndBackBeforeItStopped)
{
    WriteTracks();
    CAudioMusicPlayer player(folder + "music/");
    // Ten frames of 0.1 would do; the rest show that the volume stops at 1.0.
    Run(player, 15);  // idle faders reach 1.0
    player.PlayMusic(2);
    player.PlayMusic(2);
    EXPECT_TRUE(player.Fader(2).playing);
    EXPECT_FALSE(player.Fader(2).fadingOut);
    EXPECT_EQ(player.Fader(2).targetVolume, 1.0f);
    EXPECT_EQ(player.Fader(2).volume, 1.0f);
    Pull(0.2f);
    const int32_t entry = player.Fader(2).playlist->GetCurrentEntry(false);
    EXPECT_EQ(entry, 0);

    player.PlayMusic(5);
    Run(player, 30);
    // A full fade out takes 3.2 s, so 30 frames, or one second, remove 1 / 3.2 = 0.3125.
    EXPECT_NEAR(player.Fader(2).volume, 1.0f - 0.3125f, 1e-4f);
    EXPECT_TRUE(player.Fader(2).playing);
    player.PlayMusic(2);
    EXPECT_FALSE(player.Fader(2).fadingOut);
    EXPECT_NEAR(player.Fader(2).volume, 1.0f - 0.3125f, 1e-4f);
    Run(player, 30);
    // Coming back resumes from 0.6875 without a jump and rises by 1 / 3.3 in a second, to about
    // 0.9905.
    EXPECT_NEAR(player.Fader(2).volume, 1.0f - 0.3125f + 0.3030303f, 1e-4f);
    EXPECT_NEAR(player.Fader(2).playlist->GetVolume(), player.Fader(2).volume, 1e-4f);
    EXPECT_TRUE(player.Fader(5).fadingOut);
}

TEST_F(AudioMusicTest, NoMusicFadesTheCurrentTrackOut)
{
    WriteTracks();
    CAudioMusicPlayer player(folder + "music/");
    player.PlayMusic(8);
    EXPECT_EQ(player.CurrentTrack(), 8);
    for (int track = 0; track < AUDIO_MUSIC_TRACKS; ++track)
        EXPECT_FALSE(player.Fader(track).playing);
    Run(player, 15);
    player.PlayMusic(3);
    player.PlayMusic(8);
    EXPECT_EQ(player.CurrentTrack(), 8);
    // 95 frames fall just short of the 3.2 s fade; two more make 3.23 s and stop the track.
    Run(player, 95);  // 3.17 s
    EXPECT_TRUE(player.Fader(3).playing);
    Run(player, 2);
    EXPECT_FALSE(player.Fader(3).playing);
    EXPECT_EQ(player.Fader(3).volume, 0.0f);
}

TEST_F(AudioMusicTest, FadeOutMusic)
{
    WriteTracks();
    CAudioMusicPlayer player(folder + "music/");
    Run(player, 15);
    player.FadeOutMusic(0.0f);  // nothing current
    EXPECT_FALSE(player.Fader(0).fadingOut);
    player.PlayMusic(0);
    player.FadeOutMusic(0.0f);
    Run(player, 3);
    EXPECT_FALSE(player.Fader(0).playing);
    // Unlike PlayMusic(8), fading out by this call leaves the track current.
    EXPECT_EQ(player.CurrentTrack(), 0);

    player.PlayMusic(1);
    player.FadeOutMusic(30.0f);
    Run(player, 30);
    // One second of a 30 s fade takes off a thirtieth.
    EXPECT_NEAR(player.Fader(1).volume, 1.0f - 1.0f / 30.0f, 1e-5f);
    EXPECT_TRUE(player.Fader(1).playing);
}

TEST_F(AudioMusicTest, DestructionFadesOnTheCallingThread)
{
    WriteTracks();
    auto player = std::make_unique<CAudioMusicPlayer>(folder + "music/");
    Run(player.get()[0], 15);
    player->PlayMusic(1);
    const auto start = std::chrono::steady_clock::now();
    player.reset();
    // No Update runs during the reset, so the fade has to spend its real time inside the
    // destructor.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(280));
}
