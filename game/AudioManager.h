// Owns every game-side sound player: mercenary voices and non-player shouts
// by character id, the level's sound events, the tutorial voice, the
// narrator and the music.
#pragma once

#include "game/AudioEvents.h"
#include "game/AudioMessages.h"
#include "game/AudioMusic.h"
#include "game/AudioShouting.h"
#include "game/AudioVoice.h"
#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <string>

namespace Game::Kv {

class CAudioManager {
public:
    // Ids below this are mercenaries with a voice; from it up, shouting.
    static constexpr int32_t FIRST_SHOUTING_ID = 200;

    CAudioManager(const std::string& voicesRoot, const std::string& musicRoot);
    ~CAudioManager();
    CAudioManager(const CAudioManager&) = delete;
    CAudioManager& operator=(const CAudioManager&) = delete;

    // Below the shouting ids the id is a mercenary profile's voice type (the
    // character template's "VoiceType"), the number its voice files carry;
    // from them up, a non-player character's id, under which it shouts.
    void GetVoice(int32_t characterId);
    CAudioVoice* FindVoice(int32_t characterId) const;
    float PlayMercVoice(int32_t characterId, int32_t event, int32_t variant);
    void StopMercVoice(int32_t characterId);
    void PlayMusic(int32_t track) { musicPlayer->PlayMusic(track); }
    void FadeOutMusic(float seconds) { musicPlayer->FadeOutMusic(seconds); }
    // At the end of a tactical level; music, narrator and tutorial go on.
    void StopAll();
    void Update(float dt, const CMatVector3& listener);

    const std::map<int32_t, CAudioShouting*>& Shoutings() const { return shoutings; }
    const std::map<int32_t, CAudioVoice*>& Voices() const { return voices; }
    CAudioEvents& SoundEvents() { return *soundEvents; }
    CAudioTutorial& TutorialVoice() { return *tutorialVoice; }
    CAudioNarrator& Narrator() { return *narrator; }
    const CAudioMusicPlayer& MusicPlayer() const { return *musicPlayer; }

    int32_t musicSetBase = 0;  // the client system keeps it in 0 to 2

private:
    std::string voicesRoot;
    std::string musicRoot;
    std::map<int32_t, CAudioVoice*> voices;
    std::map<int32_t, CAudioShouting*> shoutings;
    CAudioMusicPlayer* musicPlayer;
    CAudioEvents* soundEvents;
    CAudioTutorial* tutorialVoice;
    CAudioNarrator* narrator;
};

} // namespace Game::Kv
