// What the perception of characters reads of a thing in a level: how loud it
// is now and how easily it is seen. Base of every combat item and of the
// tactical player. Noise is made as a pending amount during a tick and
// becomes the loudness at the next noise tick, from where it fades to 0
// within one second.
#pragma once

#include "logic/world/PerceptionNoise.h"

#include <cstdint>

namespace Logic::Kv {

class CPerceptionAttractor {
public:
    explicit CPerceptionAttractor(const SNoiseTable& loudness, float concealment = 0.0f)
        : concealment(concealment), loudness(&loudness)
    {
    }

    // pending += loudness[kind] x level; a kind outside the table adds nothing.
    void MakeNoise(int32_t kind, float level);
    // Time grows; a louder pending noise replaces the loudness and sets the
    // decay rate to itself, else the loudness decays; pending is cleared.
    void TickNoise(float dt);
    // With the observer's weapon flag: 0.5 + 0.5 (1 - concealment); else
    // 0.5 (1 - clamp((1 - exposure)(1 + camouflage), 0, 1)) + 0.5 (1 - concealment).
    float GetVisibility(bool weaponFlag) const;

    const SNoiseTable& GetLoudnessTable() const { return *loudness; }

    float noiseLevel = 0.0f;
    float camouflage = 0.0f;
    float concealment;  // 0..1
    float pendingNoise = 0.0f;
    float decayRate = 0.0f;  // loudness lost per second
    float exposure = 1.0f;   // light level at the thing
    float time = 3.4028235e38f;  // seconds since the exposure was sampled

private:
    const SNoiseTable* loudness;
};

}  // namespace Logic::Kv
