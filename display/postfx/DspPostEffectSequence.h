// A timed list of post effects read from a post-effect file: each entry's
// effect is visible within its keys' windows, eased in and out, and the
// sequence hands the visible ones to the frame's post-effect list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/postfx/DspPostEffect.h"
#include "math/MatScalar.h"

class CBaseStreamIn;
class CDspPfxReader;

struct SDspPostEffectFade {
    float duration = 0.0f;
    SMatEaseCurve curve{0, 1.0f};
};

struct SDspPostEffectKey {
    float start = 0.0f;
    float length = 0.0f;
    SDspPostEffectFade fadeIn;
    SDspPostEffectFade fadeOut;
};

struct SDspPostEffectEntry {
    bool enabled = false;
    // None for a record the program refused.
    std::unique_ptr<CDspPostEffect> effect;
    std::vector<SDspPostEffectKey> keys;
};

// The effect of a kind record, read whole. Null with ok kept for a record
// that reads but cannot work (logged); ok cleared on a short record;
// known cleared for a kind id the program does not have (nothing read).
std::unique_ptr<CDspPostEffect> DspReadPostEffect(uint32_t kind, CDspPfxReader& reader, bool& known);

class CDspPostEffectSequence {
public:
    // The duration of a file from before durations were stored.
    static constexpr float kDefaultDuration = 100.0f;

    // Fills the sequence from a post-effect file. A short or inconsistent
    // file leaves it empty; an unknown kind id ends the entries there. Both
    // are logged with the name given.
    bool Read(CBaseStreamIn& input, const std::string& name = "");
    void Play();
    void Stop();
    void Update(float timeStep);
    // When playing, the effects of enabled entries with weight above 0.
    void CollectActive(std::vector<CDspPostEffect*>& effects) const;

    // The weight of an entry at a sequence time: the first key whose window
    // holds it decides.
    static float Weight(const std::vector<SDspPostEffectKey>& keys, float time);

    float time = 0.0f;
    float duration = kDefaultDuration;
    bool playing = false;
    bool loop = false;
    std::vector<SDspPostEffectEntry> entries;

private:
    void ResetLocalTimes();
};
