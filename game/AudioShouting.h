// The positional shouts of one non-player character.
#pragma once

#include "game/AudioSoundVariants.h"
#include "game/AudioTables.h"
#include "math/MatVector.h"

#include <array>
#include <cstdint>
#include <string>

namespace Game::Kv {

class CAudioShouting {
public:
    CAudioShouting(const std::string& voicesRoot, int32_t characterId);
    virtual ~CAudioShouting();
    CAudioShouting(const CAudioShouting&) = delete;
    CAudioShouting& operator=(const CAudioShouting&) = delete;

    // The shout's length in seconds, or -1 when nothing started.
    float Shout(int32_t kind, const CMatVector3& position);

    const CSoundVariantList* Variants(int32_t kind) const { return kinds[size_t(kind)]; }
    CSndSound* CurrentSound() const { return currentSound; }
    // The audio manager's per-frame and end-of-level handling.
    void ForgetEnded();
    void StopAndForget();

private:
    std::string voicesRoot;
    int32_t characterId;
    std::array<CSoundVariantList*, AUDIO_SHOUT_KINDS> kinds{};
    CSndSound* currentSound = nullptr;
};

} // namespace Game::Kv
