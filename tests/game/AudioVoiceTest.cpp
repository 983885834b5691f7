/*
 * Checks the voice of one character, which holds one current sound at a time for both its events
 * and its quest lines. Event files are loaded with the voice, whereas quest lines wait for
 * LoadQuestVoices. The play calls return the length of the chosen file or -1, and the files get
 * different lengths so that this value tells which one was picked. Update drops the current sound
 * once the mixer has played it to its end.
 */
#include "game/AudioVoice.h"
#include "sound/SndObjects.h"
#include "tests/game/AudioTestSupport.h"
#include "tools/sound/ToolVoiceFolder.h"

using namespace Game::Kv;

namespace {

class AudioVoiceTest : public AudioTest {};

} // namespace

TEST_F(AudioVoiceTest, PicksVariantModuloCount)
{
    for (int variant = 1; variant <= 7; ++variant)
        Write("pc007/pc_007_clicked_0" + std::to_string(variant) + ".wav", 0.1f * float(variant));
    CAudioVoice voice(folder, 7);
    ASSERT_NE(voice.EventVariants(0), nullptr);
    EXPECT_EQ(voice.EventVariants(0)->size(), 7u);
    EXPECT_EQ(voice.EventVariants(1), nullptr);
    // The variant wraps around the files loaded: 9 modulo 7 is 2, the third file, which lasts 0.3
    // s.
    EXPECT_NEAR(voice.PlayEvent(0, 9), 0.3f, 1e-3f);
    ASSERT_NE(voice.CurrentSound(), nullptr);
    EXPECT_TRUE(voice.CurrentSound()->IsPlaying());
}

TEST_F(AudioVoiceTest, EventWithoutFilesStopsThePlayingSound)
{
    Write("pc007/pc_007_clicked_01.wav", 2.0f);
    CAudioVoice voice(folder, 7);
    ASSERT_GT(voice.PlayEvent(0, 0), 0.0f);
    CSndSound* playing = voice.CurrentSound();
    ASSERT_TRUE(playing->IsPlaying());
    // An event without files still cuts off what is playing, so the caller gets -1 and silence.
    EXPECT_EQ(voice.PlayEvent(1, 0), -1.0f);
    EXPECT_FALSE(playing->IsPlaying());
    EXPECT_EQ(voice.CurrentSound(), nullptr);
}

TEST_F(AudioVoiceTest, RepeatedEventNameLoadsOnlyItsCount)
{
    Write("pc007/pc_007_enemy_spotted_01.wav", 0.2f);
    Write("pc007/pc_007_enemy_spotted_02.wav", 0.4f);
    CAudioVoice voice(folder, 7);
    ASSERT_NE(voice.EventVariants(45), nullptr);
    // Row 45 shares its name with row 2 but has a count of 1, so it takes just the first file,
    // while row 2 finds both.
    EXPECT_EQ(voice.EventVariants(45)->size(), 1u);
    EXPECT_EQ(voice.EventVariants(2)->size(), 2u);
    // With one file loaded, any of these variants, even the negative one, ends on it.
    for (int variant : {-1, 0, 1, 5})
        EXPECT_NEAR(voice.PlayEvent(45, variant), 0.2f, 1e-3f);
}

TEST_F(AudioVoiceTest, QuestLinesLoadOncePerQuest)
{
    // Numbering starts at 00, so line n lasts 0.1 * (n + 1) seconds.
    for (int line = 0; line < 5; ++line)
        Write("pc007/quest_12_0" + std::to_string(line) + ".wav", 0.1f * float(line + 1));
    Write("pc007/quest_12_active.wav", 0.7f);
    CAudioVoice voice(folder, 7);
    EXPECT_EQ(voice.PlayQuestLine(12, 0, 0), -1.0f);
    voice.LoadQuestVoices(12, 3);
    ASSERT_NE(voice.QuestLines(12, 0), nullptr);
    EXPECT_EQ(voice.QuestLines(12, 0)->size(), 3u);
    // A second load of the same quest is ignored, even with a larger count: three lines stay.
    voice.LoadQuestVoices(12, 5);
    EXPECT_EQ(voice.QuestLines(12, 0)->size(), 3u);
    EXPECT_NEAR(voice.PlayQuestLine(12, 0, 2), 0.3f, 1e-3f);
    EXPECT_NEAR(voice.PlayQuestLine(12, 1, 0), 0.7f, 1e-3f);
    EXPECT_EQ(voice.QuestLines(12, 4), nullptr);
    EXPECT_EQ(voice.PlayQuestLine(12, 4, 0), -1.0f);
}

TEST_F(AudioVoiceTest, UpdateForgetsAnEndedSound)
{
    Write("pc007/pc_007_dying_01.wav", 0.05f);
    CAudioVoice voice(folder, 7);
    ASSERT_GT(voice.PlayEvent(1, -1), 0.0f);
    // The sound is still playing here, so this Update must keep it.
    voice.Update();
    EXPECT_NE(voice.CurrentSound(), nullptr);
    Pull(0.3f);
    voice.Update();
    EXPECT_EQ(voice.CurrentSound(), nullptr);
}

TEST_F(AudioVoiceTest, VoiceFolderWriterLaysOutTheVoiceAndQuestFiles)
{
    ASSERT_TRUE(ToolWriteVoiceFolder(folder, {{EToolVoicePlayer::Mercenary, 12, "hit", 4, 0.1f},
                                              {EToolVoicePlayer::QuestLine, 12, "01", 1, 0.2f, 3},
                                              {EToolVoicePlayer::QuestLine, 12, "bye", 1, 0.3f, 3}}));
    CAudioVoice voice(folder, 12);
    ASSERT_NE(voice.EventVariants(6), nullptr);
    ASSERT_EQ(voice.EventVariants(6)->size(), 4u);
    // Lengths grow with the file number: the fourth file lasts 4 * 0.1 s.
    EXPECT_NEAR(voice.PlayEvent(6, 3), 0.4f, 1e-3f);
    voice.LoadQuestVoices(3, 2);
    EXPECT_EQ(voice.QuestLines(3, 0)->size(), 1u);  // only _01 exists
    // Index 0 means the first line found, here _01, and not the number in the file name.
    EXPECT_NEAR(voice.PlayQuestLine(3, 0, 0), 0.2f, 1e-3f);
    EXPECT_NEAR(voice.PlayQuestLine(3, 5, -1), 0.3f, 1e-3f);
}
