// The constant tables of the game's sound players: which files each entry
// loads, how many variants it has and, for sound events, how far it carries.
#pragma once

#include <array>
#include <cstdint>

namespace Game::Kv {

struct SAudioEntry {
    const char* name;
    int32_t count;
};

struct SAudioEventEntry {
    const char* name;
    int32_t count;
    float distance;
};

inline constexpr int32_t AUDIO_VOICE_EVENT_COUNT = 56;
inline constexpr int32_t AUDIO_QUEST_LINE_KINDS = 7;
inline constexpr int32_t AUDIO_SHOUT_KINDS = 10;
inline constexpr int32_t AUDIO_NARRATOR_MESSAGES = 11;
inline constexpr int32_t AUDIO_TUTORIAL_CATEGORIES = 4;
inline constexpr int32_t AUDIO_SOUND_EVENTS = 43;

extern const std::array<SAudioEntry, AUDIO_VOICE_EVENT_COUNT> AUDIO_VOICE_EVENTS;
// Kind 0 is the numbered lines and has no suffix.
extern const std::array<const char*, AUDIO_QUEST_LINE_KINDS> AUDIO_QUEST_LINE_SUFFIXES;
extern const std::array<SAudioEntry, AUDIO_SHOUT_KINDS> AUDIO_SHOUTS;
extern const std::array<SAudioEntry, AUDIO_NARRATOR_MESSAGES> AUDIO_NARRATOR;
extern const std::array<SAudioEntry, AUDIO_TUTORIAL_CATEGORIES> AUDIO_TUTORIAL;
extern const std::array<SAudioEventEntry, AUDIO_SOUND_EVENTS> AUDIO_SOUND_EVENT_TABLE;

inline constexpr float AUDIO_SHOUT_MIN_DISTANCE = 150.0f;
inline constexpr float AUDIO_SHOUT_MAX_DISTANCE = 500.0f;
inline constexpr int32_t AUDIO_VARIANT_GROUP = 4;
inline constexpr int32_t AUDIO_EVENT_GROUP = 1;

} // namespace Game::Kv
