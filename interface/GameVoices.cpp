/*
 * Forwards the windows' voice requests to the game's audio manager. Each call first checks the
 * manager: without one, the calls that return a length give -1, the queries give false and the
 * others do nothing. Quest lines and queries go through FindVoice and need a voice slot that
 * already exists, which CreateMercVoice provides.
 */
#include "interface/GameVoices.h"

#include "game/AudioManager.h"
#include "sound/SndObjects.h"

namespace Client::Interface {

float CAudioManagerVoices::PlayTutorialMessage(int32_t category, int32_t message)
{
    return audio != nullptr ? audio->TutorialVoice().PlayMessage(category, message) : -1.0f;
}

void CAudioManagerVoices::StopTutorial()
{
    if (audio != nullptr)
        audio->TutorialVoice().Stop();
}

float CAudioManagerVoices::PlayMercVoice(int32_t mercenary, int32_t event)
{
    return audio != nullptr ? audio->PlayMercVoice(mercenary, event, -1) : -1.0f;
}

bool CAudioManagerVoices::IsMercVoicePlaying(int32_t mercenary) const
{
    const Game::Kv::CAudioVoice* voice = audio != nullptr ? audio->FindVoice(mercenary) : nullptr;
    // A slot may exist with no current sound, so both are checked before asking whether it plays.
    return voice != nullptr && voice->CurrentSound() != nullptr && voice->CurrentSound()->IsPlaying();
}

float CAudioManagerVoices::PlayMercEvent(int32_t mercenary, int32_t event, int32_t variant)
{
    return audio != nullptr ? audio->PlayMercVoice(mercenary, event, variant) : -1.0f;
}

void CAudioManagerVoices::StopMercVoice(int32_t mercenary)
{
    if (audio != nullptr)
        audio->StopMercVoice(mercenary);
}

void CAudioManagerVoices::CreateMercVoice(int32_t mercenary)
{
    // Called for its effect of making the slot; the returned voice is not needed.
    if (audio != nullptr)
        audio->GetVoice(mercenary);
}

bool CAudioManagerVoices::HasMercVoice(int32_t mercenary) const
{
    return audio != nullptr && audio->FindVoice(mercenary) != nullptr;
}

void CAudioManagerVoices::LoadQuestVoices(int32_t mercenary, int32_t quest, int32_t lines)
{
    if (Game::Kv::CAudioVoice* voice = audio != nullptr ? audio->FindVoice(mercenary) : nullptr)
        voice->LoadQuestVoices(quest, lines);
}

float CAudioManagerVoices::PlayQuestLine(int32_t mercenary, int32_t quest, int32_t line, int32_t variant)
{
    // A missing manager and a missing slot both end as a null voice, hence -1.
    Game::Kv::CAudioVoice* voice = audio != nullptr ? audio->FindVoice(mercenary) : nullptr;
    return voice != nullptr ? voice->PlayQuestLine(quest, line, variant) : -1.0f;
}

}  // namespace Client::Interface
