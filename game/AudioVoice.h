// The voice of one mercenary: its voice events, loaded when built, and its
// quest dialogue lines, loaded per quest.
#pragma once

#include "game/AudioSoundVariants.h"
#include "game/AudioTables.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace Game::Kv {

class CAudioVoice {
public:
    CAudioVoice(const std::string& voicesRoot, int32_t characterId);
    virtual ~CAudioVoice();
    CAudioVoice(const CAudioVoice&) = delete;
    CAudioVoice& operator=(const CAudioVoice&) = delete;

    void LoadQuestVoices(int32_t quest, int32_t lines);
    // The started sound's length in seconds, or -1 when nothing started.
    float PlayEvent(int32_t event, int32_t variant);
    float PlayQuestLine(int32_t quest, int32_t kind, int32_t variant);
    void StopAll();
    void Update();

    const CSoundVariantList* EventVariants(int32_t event) const;
    const CSoundVariantList* QuestLines(int32_t quest, int32_t kind) const;
    CSndSound* CurrentSound() const { return currentSound; }

private:
    float Play(const CSoundVariantList* list, int32_t variant);

    std::string voicesRoot;
    int32_t characterId;
    std::map<int32_t, CSoundVariantList*> events;
    std::map<int32_t, std::array<CSoundVariantList*, AUDIO_QUEST_LINE_KINDS>> questLines;
    CSndSound* currentSound = nullptr;
};

} // namespace Game::Kv
