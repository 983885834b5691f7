/*
 * Loads numbered variants for each message and plays one message at a time. Both players choose a
 * sound from an entry's list and hand it to Start, which moves a still playing predecessor to the
 * fading list. Update must then run regularly, since it alone carries out the fades and notices
 * when the current message has ended.
 */
#include "game/AudioMessages.h"

#include "base/BaseRandom.h"
#include "game/AudioTables.h"
#include "sound/SndObjects.h"

#include <algorithm>

namespace Game::Kv {

CAudioMessageVoice::~CAudioMessageVoice()
{
    for (CSoundVariantList*& list : lists)
        ReleaseSoundVariants(list);
}

template <typename PathOf>
void CAudioMessageVoice::Load(size_t entries, PathOf pathOf, const int32_t* counts)
{
    lists.assign(entries, nullptr);
    // Variants are numbered from 1 up to the entry's count. Lists left without sounds are dropped,
    // so players must expect a null entry.
    for (size_t entry = 0; entry < entries; ++entry) {
        for (int32_t variant = 1; variant <= counts[entry]; ++variant)
            LoadSoundVariant(pathOf(entry, variant), lists[entry], false);
        DropEmptySoundVariants(lists[entry]);
    }
}

float CAudioMessageVoice::Start(CSndSound* sound)
{
    if (sound == currentSound)
        return -1.0f;
    if (currentSound != nullptr && currentSound->IsPlaying())
        fading.push_back(currentSound);
    currentSound = sound;
    // A sound that ended by itself during a fade stays listed until its volume runs out. Without
    // the removal, Update would go on fading the new playback; the volume is reset for the same
    // reason.
    fading.remove(sound);
    sound->SetVolume(1.0f);
    sound->Play(false, true, 0);
    return sound->GetLength();
}

void CAudioMessageVoice::StopSounds()
{
    if (currentSound != nullptr)
        currentSound->Stop(0);
    for (CSndSound* sound : fading)
        sound->Stop(0);
    fading.clear();
    currentSound = nullptr;
}

void CAudioMessageVoice::Update(float dt)
{
    // Clearing an ended sound lets Start accept the same one again.
    if (currentSound != nullptr && !currentSound->IsPlaying())
        currentSound = nullptr;
    for (auto it = fading.begin(); it != fading.end();) {
        CSndSound* sound = *it;
        // Full volume lasts a quarter of a second: with dt 0.1 it goes 0.6, 0.2, then below zero,
        // where the sound is stopped.
        const float volume = sound->GetVolume() - 4.0f * dt;
        if (volume < 0.0f) {
            it = fading.erase(it);
            sound->Stop(0);
            continue;
        }
        sound->SetVolume(std::clamp(volume, 0.0f, 1.0f));
        ++it;
    }
}

CAudioTutorial::CAudioTutorial(const std::string& voicesRoot)
{
    int32_t counts[AUDIO_TUTORIAL_CATEGORIES];
    for (size_t i = 0; i < AUDIO_TUTORIAL.size(); ++i)
        counts[i] = AUDIO_TUTORIAL[i].count;
    Load(AUDIO_TUTORIAL.size(),
         [&](size_t entry, int32_t number) { return AudioTutorialPath(voicesRoot, AUDIO_TUTORIAL[entry].name, number); },
         counts);
}

float CAudioTutorial::PlayMessage(int32_t category, int32_t variant)
{
    if (category < 0 || category >= AUDIO_TUTORIAL_CATEGORIES)
        return -1.0f;
    CSndSound* sound = PickSoundVariant(variant, lists[size_t(category)]);
    return sound != nullptr ? Start(sound) : -1.0f;
}

CAudioNarrator::CAudioNarrator(const std::string& voicesRoot)
{
    int32_t counts[AUDIO_NARRATOR_MESSAGES];
    for (size_t i = 0; i < AUDIO_NARRATOR.size(); ++i)
        counts[i] = AUDIO_NARRATOR[i].count;
    Load(AUDIO_NARRATOR.size(),
         [&](size_t entry, int32_t variant) { return AudioNarratorPath(voicesRoot, AUDIO_NARRATOR[entry].name, variant); },
         counts);
}

float CAudioNarrator::PlayMessage(int32_t message)
{
    if (message < 0 || message >= AUDIO_NARRATOR_MESSAGES)
        return -1.0f;
    const CSoundVariantList* list = lists[size_t(message)];
    if (list == nullptr || list->empty())
        return -1.0f;
    CSndSound* sound = (*list)[uint32_t(BaseRand()) % uint32_t(list->size())].sound;
    // Also refuses a sound that is still fading out.
    if (sound->IsPlaying())
        return -1.0f;
    return Start(sound);
}

} // namespace Game::Kv
