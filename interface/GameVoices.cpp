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
    return voice != nullptr && voice->CurrentSound() != nullptr && voice->CurrentSound()->IsPlaying();
}

}  // namespace Client::Interface
