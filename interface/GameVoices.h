// The voices the interface's windows start and wait on: the tutorial voice
// and the mercenaries' voice events. The game's audio manager answers them;
// a window holds this interface so that what it plays can be told apart
// from how it sounds.
#pragma once

#include <cstdint>

namespace Game::Kv {
class CAudioManager;
}

namespace Client::Interface {

class CGameVoices {
public:
    virtual ~CGameVoices() = default;
    // The message's length in seconds, -1 when nothing started. Message -1
    // picks one of the category at random.
    virtual float PlayTutorialMessage(int32_t category, int32_t message) = 0;
    virtual void StopTutorial() = 0;
    // The line's length, -1 when the mercenary has no voice or the event no line.
    virtual float PlayMercVoice(int32_t mercenary, int32_t event) = 0;
    // False for a mercenary without a voice.
    virtual bool IsMercVoicePlaying(int32_t mercenary) const = 0;
    // As PlayMercVoice, with the event's variant (-1 any).
    virtual float PlayMercEvent(int32_t mercenary, int32_t event, int32_t variant) = 0;
    virtual void StopMercVoice(int32_t mercenary) = 0;
    // Makes the mercenary's voice slot when it has none.
    virtual void CreateMercVoice(int32_t mercenary) = 0;
    virtual bool HasMercVoice(int32_t mercenary) const = 0;
    // The quest's conversation lines of the mercenary's voice.
    virtual void LoadQuestVoices(int32_t mercenary, int32_t quest, int32_t lines) = 0;
    // The line's length, -1 when nothing started.
    virtual float PlayQuestLine(int32_t mercenary, int32_t quest, int32_t line, int32_t variant) = 0;
};

// Over the game's audio manager; silent without one.
class CAudioManagerVoices : public CGameVoices {
public:
    explicit CAudioManagerVoices(Game::Kv::CAudioManager* audio) : audio(audio) {}

    float PlayTutorialMessage(int32_t category, int32_t message) override;
    void StopTutorial() override;
    float PlayMercVoice(int32_t mercenary, int32_t event) override;
    bool IsMercVoicePlaying(int32_t mercenary) const override;
    float PlayMercEvent(int32_t mercenary, int32_t event, int32_t variant) override;
    void StopMercVoice(int32_t mercenary) override;
    void CreateMercVoice(int32_t mercenary) override;
    bool HasMercVoice(int32_t mercenary) const override;
    void LoadQuestVoices(int32_t mercenary, int32_t quest, int32_t lines) override;
    float PlayQuestLine(int32_t mercenary, int32_t quest, int32_t line, int32_t variant) override;

    Game::Kv::CAudioManager* audio;
};

}  // namespace Client::Interface
