/*
 * Keeps a thing's loudness as it jumps with noise and fades with time, and scores how visible the
 * thing is.
 */
#include "logic/tactical/PerceptionAttractor.h"

#include <algorithm>

namespace Logic::Kv {

void CPerceptionAttractor::MakeNoise(int32_t kind, float level)
{
    if (kind < 0 || kind >= SNoiseTable::ENTRY_COUNT)
        return;
    pendingNoise += loudness->noise[kind] * level;
}

void CPerceptionAttractor::TickNoise(float dt)
{
    time += dt;
    if (pendingNoise > noiseLevel) {
        noiseLevel = pendingNoise;
        decayRate = pendingNoise;
    } else {
        // A peak of 4 with dt 0.25 falls to 3, 2, 1, 0; the clamp keeps a long tick from going
        // negative.
        noiseLevel = std::max(0.0f, noiseLevel - decayRate * dt);
    }
    pendingNoise = 0.0f;
}

float CPerceptionAttractor::GetVisibility(bool weaponFlag) const
{
    constexpr float k = 0.5f;
    if (weaponFlag)
        return 0.5f + k * (1.0f - concealment);
    const float hidden = std::clamp((1.0f - exposure) * (1.0f + camouflage), 0.0f, 1.0f);
    return 0.5f * (1.0f - hidden) + k * (1.0f - concealment);
}

}  // namespace Logic::Kv
