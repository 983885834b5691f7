/*
 * Loads the numbered variants of ten kinds of shout for one character up front and plays one of
 * them at a time from a point in the world. Shout refuses while currentSound is still playing, so
 * a running shout is not cut off by a new one. currentSound only borrows from the lists in kinds,
 * which hold the sounds until the destructor releases them.
 */
#include "game/AudioShouting.h"

#include "base/BaseRandom.h"
#include "sound/SndObjects.h"

namespace Game::Kv {

CAudioShouting::CAudioShouting(const std::string& voicesRoot, int32_t characterId)
    : voicesRoot(voicesRoot), characterId(characterId)
{
    for (int32_t kind = 0; kind < AUDIO_SHOUT_KINDS; ++kind) {
        const SAudioEntry& entry = AUDIO_SHOUTS[size_t(kind)];
        // A reference into kinds, so the first file that loads creates the vector in the member
        // itself.
        CSoundVariantList*& list = kinds[size_t(kind)];
        for (int32_t variant = 1; variant <= entry.count; ++variant) {
            CSndSound* sound = LoadSoundVariant(AudioShoutPath(voicesRoot, characterId, entry.name, variant), list, true);
            if (sound != nullptr) {
                sound->minDistance = AUDIO_SHOUT_MIN_DISTANCE;
                sound->maxDistance = AUDIO_SHOUT_MAX_DISTANCE;
                sound->ApplyMinMaxDistance();
            }
        }
        DropEmptySoundVariants(list);
    }
}

CAudioShouting::~CAudioShouting()
{
    for (CSoundVariantList*& list : kinds)
        ReleaseSoundVariants(list);
}

float CAudioShouting::Shout(int32_t kind, const CMatVector3& position)
{
    if (currentSound != nullptr && currentSound->IsPlaying())
        return -1.0f;
    if (kind < 0 || kind >= AUDIO_SHOUT_KINDS)
        return -1.0f;
    const CSoundVariantList* list = kinds[size_t(kind)];
    if (list == nullptr || list->empty())
        return -1.0f;
    // The unsigned casts keep the index in range for any random value: with 3 variants a draw of 7
    // gives index 1.
    CSndSound* sound = (*list)[uint32_t(BaseRand()) % uint32_t(list->size())].sound;
    if (sound->IsPlaying())
        return -1.0f;
    currentSound = sound;
    sound->SetPosition(position);
    sound->Play(false, true, 0);
    return sound->GetLength();
}

void CAudioShouting::ForgetEnded()
{
    if (currentSound != nullptr && !currentSound->IsPlaying())
        currentSound = nullptr;
}

void CAudioShouting::StopAndForget()
{
    if (currentSound != nullptr && currentSound->IsPlaying())
        currentSound->Stop(0);
    currentSound = nullptr;
}

} // namespace Game::Kv
