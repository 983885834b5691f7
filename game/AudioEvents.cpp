/*
 * Loads the variants of each sound event up front and plays a random one when an event happens
 * near enough to the listener. The listener position must be kept current through its setter, as
 * the distance test uses the last one stored. Without a sound system the rows stay empty and
 * playing returns false.
 */
#include "game/AudioEvents.h"

#include "base/BaseRandom.h"
#include "game/AudioSoundVariants.h"
#include "sound/SndMain.h"
#include "sound/SndObjects.h"

#include <cmath>

namespace Game::Kv {

CAudioEvents::CAudioEvents() : listener(0.0f, 0.0f, 0.0f)
{
    CSndMain* main = CSndMain::GetInstance();
    if (main == nullptr)
        return;
    for (size_t row = 0; row < rows.size(); ++row) {
        const SAudioEventEntry& entry = AUDIO_SOUND_EVENT_TABLE[row];
        for (int32_t variant = 1; variant <= entry.count; ++variant) {
            CSndSoundTemplate* soundTemplate =
                main->GetSoundTemplate(AudioSoundEventName(entry.name, entry.count, variant), true, false, 1);
            if (soundTemplate == nullptr)
                continue;
            // Kept before the sound is created, so the destructor releases the template even if
            // that fails.
            rows[row].templates.push_back(soundTemplate);
            CSndSound* sound = soundTemplate->CreateSound();
            if (sound == nullptr)
                continue;
            sound->SetSoundGroup(AUDIO_EVENT_GROUP);
            // A row distance of 10 gives 6 and 15, while PlayEvent already refuses at 10.
            sound->minDistance = 0.6f * entry.distance;
            sound->maxDistance = 1.5f * entry.distance;
            sound->ApplyMinMaxDistance();
            rows[row].sounds.push_back(sound);
        }
    }
}

CAudioEvents::~CAudioEvents()
{
    // Sounds go before the templates that created them.
    for (SRow& row : rows) {
        for (CSndSound* sound : row.sounds)
            ReleaseSound(sound);
        for (CSndSoundTemplate* soundTemplate : row.templates)
            soundTemplate->Release();
    }
}

bool CAudioEvents::PlayEvent(int32_t row, const CMatVector3& position)
{
    if (row < 0 || row >= AUDIO_SOUND_EVENTS)
        return false;
    const float dx = position.x - listener.x;
    const float dy = position.y - listener.y;
    const float dz = position.z - listener.z;
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) < AUDIO_SOUND_EVENT_TABLE[size_t(row)].distance))
        return false;
    const std::vector<CSndSound*>& sounds = rows[size_t(row)].sounds;
    if (sounds.empty())
        return false;
    // The unsigned cast keeps the index in range for a negative random number. If the pick is
    // already playing, no other variant is tried.
    CSndSound* sound = sounds[uint32_t(BaseRand()) % uint32_t(sounds.size())];
    if (sound->IsPlaying())
        return false;
    sound->SetPosition(position);
    sound->Play(false, true, 0);
    return true;
}

void CAudioEvents::StopAll()
{
    for (SRow& row : rows)
        for (CSndSound* sound : row.sounds)
            sound->Stop(0);
}

} // namespace Game::Kv
