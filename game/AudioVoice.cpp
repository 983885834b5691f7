/*
 * Plays one mercenary's speech, one sound at a time, from lists keyed by event or by quest and
 * kind. Both public play calls look up a list, which may be null, and hand it to Play, which stops
 * the current sound before it picks the next. currentSound borrows from those lists, so the
 * destructor stops it before releasing them.
 */
#include "game/AudioVoice.h"

#include "sound/SndObjects.h"

namespace Game::Kv {

CAudioVoice::CAudioVoice(const std::string& voicesRoot, int32_t characterId)
    : voicesRoot(voicesRoot), characterId(characterId)
{
    for (int32_t event = 0; event < AUDIO_VOICE_EVENT_COUNT; ++event) {
        const SAudioEntry& entry = AUDIO_VOICE_EVENTS[size_t(event)];
        CSoundVariantList* list = nullptr;
        for (int32_t variant = 1; variant <= entry.count; ++variant)
            LoadSoundVariant(AudioVoiceEventPath(voicesRoot, characterId, entry.name, variant), list, false);
        DropEmptySoundVariants(list);
        // Events without a loaded file get no map entry, and EventVariants then answers null for
        // them.
        if (list != nullptr)
            events[event] = list;
    }
}

CAudioVoice::~CAudioVoice()
{
    StopAll();
    for (auto& event : events)
        ReleaseSoundVariants(event.second);
    for (auto& quest : questLines)
        for (CSoundVariantList*& list : quest.second)
            ReleaseSoundVariants(list);
}

void CAudioVoice::LoadQuestVoices(int32_t quest, int32_t lines)
{
    // A quest is loaded once; a second call changes nothing, even with a larger line count.
    if (questLines.count(quest) != 0)
        return;
    std::array<CSoundVariantList*, AUDIO_QUEST_LINE_KINDS>& kinds = questLines[quest];
    kinds.fill(nullptr);
    // Quest lines are numbered from 0, unlike event variants, which start at 1: 3 lines load 00,
    // 01 and 02.
    for (int32_t line = 0; line < lines; ++line)
        LoadSoundVariant(AudioQuestLinePath(voicesRoot, characterId, quest, 0, line), kinds[0], false);
    for (int32_t kind = 1; kind < AUDIO_QUEST_LINE_KINDS; ++kind)
        LoadSoundVariant(AudioQuestLinePath(voicesRoot, characterId, quest, kind, 0), kinds[size_t(kind)], false);
    for (CSoundVariantList*& list : kinds)
        DropEmptySoundVariants(list);
}

float CAudioVoice::Play(const CSoundVariantList* list, int32_t variant)
{
    // The old sound stops even when nothing new can start, so a request for a missing list leaves
    // silence and returns -1.
    StopAll();
    CSndSound* sound = PickSoundVariant(variant, list);
    if (sound == nullptr)
        return -1.0f;
    currentSound = sound;
    sound->Play(false, true, 0);
    return sound->GetLength();
}

float CAudioVoice::PlayEvent(int32_t event, int32_t variant)
{
    return Play(EventVariants(event), variant);
}

float CAudioVoice::PlayQuestLine(int32_t quest, int32_t kind, int32_t variant)
{
    return Play(QuestLines(quest, kind), variant);
}

void CAudioVoice::StopAll()
{
    if (currentSound != nullptr && currentSound->IsPlaying())
        currentSound->Stop(0);
    currentSound = nullptr;
}

void CAudioVoice::Update()
{
    if (currentSound != nullptr && !currentSound->IsPlaying())
        currentSound = nullptr;
}

const CSoundVariantList* CAudioVoice::EventVariants(int32_t event) const
{
    const auto found = events.find(event);
    return found != events.end() ? found->second : nullptr;
}

const CSoundVariantList* CAudioVoice::QuestLines(int32_t quest, int32_t kind) const
{
    const auto found = questLines.find(quest);
    // The kind is checked before it indexes the array, so a bad kind reads as no lines.
    if (found == questLines.end() || kind < 0 || kind >= AUDIO_QUEST_LINE_KINDS)
        return nullptr;
    return found->second[size_t(kind)];
}

} // namespace Game::Kv
