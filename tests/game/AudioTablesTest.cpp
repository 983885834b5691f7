/*
 * Pins down the constant audio tables and the functions that build file names from them. Rows are
 * addressed by number elsewhere in the audio tests, so a row that moves would give a message
 * another row's files. Selected rows are compared by name and count, and sums over whole tables
 * catch changes in the rows not listed. No sound service or disk is needed.
 */
#include "game/AudioSoundVariants.h"
#include "game/AudioTables.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Game::Kv;

namespace {

// Adds up the counts from begin up to but not including end. Taking pointers lets it serve tables
// of different sizes, and an empty range gives 0.
int32_t Total(const SAudioEntry* begin, const SAudioEntry* end)
{
    int32_t total = 0;
    for (const SAudioEntry* entry = begin; entry != end; ++entry)
        total += entry->count;
    return total;
}

} // namespace

TEST(AudioTables, VoiceEventsSpotChecks)
{
    // The name enemy_spotted stands in rows 2 and 45 with counts 4 and 1, so a name alone does not
    // identify a row.
    const std::vector<std::pair<int32_t, SAudioEntry>> rows = {
        {0, {"clicked", 7}},          {2, {"enemy_spotted", 4}},        {8, {"acknowledged", 7}},
        {11, {"target_down", 5}},     {29, {"hiring_decline", 2}},      {45, {"enemy_spotted", 1}},
        {46, {"health_low", 3}},      {48, {"check_skilltoolow", 3}},   {55, {"end_outro", 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        EXPECT_STREQ(AUDIO_VOICE_EVENTS[size_t(row.first)].name, row.second.name);
        EXPECT_EQ(AUDIO_VOICE_EVENTS[size_t(row.first)].count, row.second.count);
    }
    // Sum of the counts over the 56 rows guards every row's count at once.
    EXPECT_EQ(Total(AUDIO_VOICE_EVENTS.data(), AUDIO_VOICE_EVENTS.data() + AUDIO_VOICE_EVENTS.size()), 96);
}

TEST(AudioTables, ShoutsNarratorTutorial)
{
    EXPECT_EQ(Total(AUDIO_SHOUTS.data(), AUDIO_SHOUTS.data() + AUDIO_SHOUTS.size()), 30);
    EXPECT_STREQ(AUDIO_SHOUTS[7].name, "spot_enemy");
    EXPECT_EQ(AUDIO_SHOUTS[7].count, 9);
    EXPECT_STREQ(AUDIO_SHOUTS[9].name, "recruited");
    EXPECT_EQ(Total(AUDIO_NARRATOR.data(), AUDIO_NARRATOR.data() + AUDIO_NARRATOR.size()), 12);
    EXPECT_EQ(AUDIO_NARRATOR[2].count, 2);
    EXPECT_STREQ(AUDIO_NARRATOR[10].name, "map_warning_no_airport");
    // The names are prefixes that bring their own trailing underscore: too_slow_ with variant 1
    // becomes tutorial_too_slow_01.wav.
    const std::vector<SAudioEntry> tutorial = {{"", 14}, {"right_", 11}, {"wrong_", 3}, {"too_slow_", 1}};
    for (size_t i = 0; i < tutorial.size(); ++i) {
        EXPECT_STREQ(AUDIO_TUTORIAL[i].name, tutorial[i].name);
        EXPECT_EQ(AUDIO_TUTORIAL[i].count, tutorial[i].count);
    }
    EXPECT_STREQ(AUDIO_QUEST_LINE_SUFFIXES[4], "solved");
    EXPECT_STREQ(AUDIO_QUEST_LINE_SUFFIXES[6], "noitems");
}

TEST(AudioTables, SoundEventsCountsAndDistances)
{
    int32_t far = 0;
    int32_t twoVariants = 0;
    for (size_t row = 0; row < AUDIO_SOUND_EVENT_TABLE.size(); ++row) {
        const SAudioEventEntry& entry = AUDIO_SOUND_EVENT_TABLE[row];
        SCOPED_TRACE(entry.name);
        // Rows 0 to 8 carry farthest, row 37 least, and the others 300.
        const float expected = row <= 8 ? 375.0f : row == 37 ? 150.0f : 300.0f;
        EXPECT_EQ(entry.distance, expected);
        far += entry.distance == 375.0f;
        twoVariants += entry.count == 2;
        EXPECT_EQ(entry.count, row == 7 || row == 37 ? 2 : 1);
    }
    // The loop alone would also pass on a table cut short. Nine far rows need rows 0 to 8, and two
    // double variants need both row 7 and row 37 to exist.
    EXPECT_EQ(far, 9);
    EXPECT_EQ(twoVariants, 2);
    // This 01 belongs to the name itself. The row has a single variant, so the file name gets no
    // further number.
    EXPECT_STREQ(AUDIO_SOUND_EVENT_TABLE[29].name, "gun_jammed_01");
    EXPECT_STREQ(AUDIO_SOUND_EVENT_TABLE[42].name, "player_melee_weapon_change");
}

TEST(AudioTables, FileNamePatterns)
{
    // Voice numbers are padded to three digits, quests and variants to two. Quest line kind 0 ends
    // in the line number, while kind 4 ends in its suffix and drops the number, giving
    // quest_03_solved.wav. A sound event with one variant is left without a number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {AudioVoiceEventPath("v/", 7, "clicked", 3), "v/pc007/pc_007_clicked_03.wav"},
        {AudioQuestLinePath("v/", 7, 12, 0, 2), "v/pc007/quest_12_02.wav"},
        {AudioQuestLinePath("v/", 7, 3, 4, 0), "v/pc007/quest_03_solved.wav"},
        {AudioShoutPath("v/", 250, "spot_enemy", 9), "v/npc/npc_250_spot_enemy_09.wav"},
        {AudioNarratorPath("v/", "map_squad_exhausted", 2), "v/narrator/map_squad_exhausted_02.wav"},
        {AudioTutorialPath("v/", "", 14), "v/tutorial/tutorial_14.wav"},
        {AudioTutorialPath("v/", "too_slow_", 1), "v/tutorial/tutorial_too_slow_01.wav"},
        {AudioSoundEventName("door_locked", 1, 1), "door_locked.wav"},
        {AudioSoundEventName("door_close_standard", 2, 2), "door_close_standard_02.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.first, c.second);
}
