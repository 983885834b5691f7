// Spoken messages that replace each other: the tutorial voice and the
// strategic map's narrator. A replaced message fades out over a quarter of
// a second.
#pragma once

#include "game/AudioSoundVariants.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace Game::Kv {

class CAudioMessageVoice {
public:
    CAudioMessageVoice(const CAudioMessageVoice&) = delete;
    CAudioMessageVoice& operator=(const CAudioMessageVoice&) = delete;

    void Update(float dt);

    const CSoundVariantList* Variants(int32_t entry) const { return lists[size_t(entry)]; }
    CSndSound* CurrentSound() const { return currentSound; }
    const std::list<CSndSound*>& FadingSounds() const { return fading; }

protected:
    CAudioMessageVoice() = default;
    virtual ~CAudioMessageVoice();

    // Loads entry by entry; path formats one file of an entry.
    template <typename PathOf>
    void Load(size_t entries, PathOf pathOf, const int32_t* counts);
    // Starts S (found and not playing); its length, or -1 when it is current.
    float Start(CSndSound* sound);
    void StopSounds();

    std::vector<CSoundVariantList*> lists;
    CSndSound* currentSound = nullptr;
    std::list<CSndSound*> fading;
};

class CAudioTutorial : public CAudioMessageVoice {
public:
    explicit CAudioTutorial(const std::string& voicesRoot);
    ~CAudioTutorial() override = default;

    // Variant -1 picks at random.
    float PlayMessage(int32_t category, int32_t variant);
    void Stop() { StopSounds(); }
};

class CAudioNarrator : public CAudioMessageVoice {
public:
    explicit CAudioNarrator(const std::string& voicesRoot);
    ~CAudioNarrator() override = default;

    float PlayMessage(int32_t message);
};

} // namespace Game::Kv
