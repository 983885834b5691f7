/*
 * Plays one sound for each pass of the element's time: Start arms it, the next UpdateElement picks
 * an entry and hands it to the responder, and later updates only watch the phase for a wrap. Stop
 * and position changes go straight on to the responder, if one is set.
 */
#include "fendrix/core/FdxSoundElement.h"

#include "fendrix/core/FdxManager.h"

CFdxSoundElement::CFdxSoundElement(CFdxEffect* effect, CFdxSoundTemplate* soundTemplate)
    : CFdxEffectElement(effect, soundTemplate), soundTemplate(soundTemplate)
{
    UpdateLocalBounds();
}

void CFdxSoundElement::UpdateLocalBounds()
{
    const float m = soundTemplate->GetMaxDistance();
    LocalBox().Set(-m, -m, -m, m, m, m);
}

void CFdxSoundElement::Start()
{
    played = false;
    lastPhase = 0.0f;
}

void CFdxSoundElement::Stop()
{
    if (responder)
        responder->Stop();
}

void CFdxSoundElement::OnTransformChanged()
{
    if (responder)
        responder->SetPosition(&GetTransform().row3);
}

bool CFdxSoundElement::UpdateElement(float, float phase, float)
{
    if (played) {
        // The element's time wrapped: the next update plays again.
        if (phase < lastPhase)
            played = false;
        // A wrap shows only as a phase below the last one, so it is stored on every waiting
        // update: 0.98 followed by 0.02 re-arms.
        lastPhase = phase;
        return true;
    }
    // Played even without a responder: a pending play is lost.
    played = true;
    const SFdxSoundList& list = soundTemplate->GetList();
    const uint32_t count = uint32_t(list.sounds.size());
    if (!responder || count == 0)
        return true;
    CFdxManager* manager = GetManager();
    uint32_t index = 0;
    if (list.selectionMode == 1) {
        // Three sounds take the turns 0, 1, 2, 0. Start does not reset the counter, so a restarted
        // element goes on through the list.
        index = turnCounter % count;
        ++turnCounter;
    } else if (manager) {
        index = manager->GetRandom().GetUInt32() % count;
    }
    const float pitchDraw = manager ? manager->GetRandom().GetSignedFraction() : 0.0f;
    const float volumeDraw = manager ? manager->GetRandom().GetSignedFraction() : 0.0f;
    const SFdxSoundEntry& entry = list.sounds[index];
    const float pitch = 1.0f + pitchDraw * list.pitchVariation;
    const float volume = entry.volume + volumeDraw * list.volumeVariation;
    SetDuration(entry.length);
    responder->Play(index, volume, pitch, soundTemplate->HasFlag(FdxElementRepeat));
    return true;
}
