/*
 * Creates and owns the players, and passes playback, stopping and the frame update on to them.
 * Voices and shouts are made on demand by GetVoice and kept by id until destruction; playing a
 * voice only looks it up, so GetVoice must come first.
 */
#include "game/AudioManager.h"

namespace Game::Kv {

CAudioManager::CAudioManager(const std::string& voicesRoot, const std::string& musicRoot)
    : voicesRoot(voicesRoot),
      musicRoot(musicRoot),
      musicPlayer(new CAudioMusicPlayer(musicRoot)),
      soundEvents(new CAudioEvents()),
      tutorialVoice(new CAudioTutorial(voicesRoot)),
      narrator(new CAudioNarrator(voicesRoot))
{
}

CAudioManager::~CAudioManager()
{
    for (auto& voice : voices)
        delete voice.second;
    voices.clear();
    for (auto& shouting : shoutings)
        delete shouting.second;
    shoutings.clear();
    delete soundEvents;
    delete musicPlayer;
    delete narrator;
    delete tutorialVoice;
}

void CAudioManager::GetVoice(int32_t characterId)
{
    // Id 199 gets a voice and id 200 a shouting. An id that is already present keeps its object,
    // so repeated calls do not load again.
    if (characterId < FIRST_SHOUTING_ID) {
        if (voices.count(characterId) == 0)
            voices[characterId] = new CAudioVoice(voicesRoot, characterId);
    } else if (shoutings.count(characterId) == 0) {
        shoutings[characterId] = new CAudioShouting(voicesRoot, characterId);
    }
}

CAudioVoice* CAudioManager::FindVoice(int32_t characterId) const
{
    const auto found = voices.find(characterId);
    return found != voices.end() ? found->second : nullptr;
}

// Returns -1 for an id without a voice, which includes ids that were registered as shoutings.
float CAudioManager::PlayMercVoice(int32_t characterId, int32_t event, int32_t variant)
{
    CAudioVoice* voice = FindVoice(characterId);
    return voice != nullptr ? voice->PlayEvent(event, variant) : -1.0f;
}

void CAudioManager::StopMercVoice(int32_t characterId)
{
    if (CAudioVoice* voice = FindVoice(characterId))
        voice->StopAll();
}

void CAudioManager::StopAll()
{
    soundEvents->StopAll();
    for (auto& voice : voices)
        voice.second->StopAll();
    for (auto& shouting : shoutings)
        shouting.second->StopAndForget();
}

void CAudioManager::Update(float dt, const CMatVector3& listener)
{
    for (auto& voice : voices)
        voice.second->Update();
    for (auto& shouting : shoutings)
        shouting.second->ForgetEnded();
    musicPlayer->Update(dt);
    tutorialVoice->Update(dt);
    narrator->Update(dt);
    // Events played before the next update are measured from this position.
    soundEvents->SetListenerPosition(listener);
}

} // namespace Game::Kv
