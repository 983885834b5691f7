// Writes post-effect files (".pfx") for tests, fuzz seeds and the demo data
// set: whole sequences of any version and duration with their entries and
// keys, and the record of every effect kind at any of its versions (older
// versions with their u32 flags and without the later fields), events
// included; an entry may carry any kind id and any bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBaseStreamOut;

namespace tool {

enum : uint32_t {
    kPfxOverlay = 0x6F766C79,
    kPfxGlow = 0x676C6F77,
    kPfxBlur = 0x626C7572,
    kPfxColorMatrix = 0x636F6D78,
    kPfxSlideShow = 0x736C7368,
    kPfxGammaRamp = 0x67617261,
    kPfxEvents = 0x65766E74,
};

struct SPfxFade {
    uint32_t curve = 0;
    float exponent = 1.0f;
    float duration = 0.0f;
};

struct SPfxKey {
    float start = 0.0f;
    float length = 1.0f;
    SPfxFade fadeIn;
    SPfxFade fadeOut;
};

struct SPfxGlow {
    uint32_t version = 3;
    uint32_t passes = 2;
    uint32_t preset = 1;
    float colour[4] = {1, 1, 1, 1};
    uint32_t width = 160;
    uint32_t height = 90;
    bool spare = false;
    float thresholds[3] = {0.5f, 0.6f, 0.7f};  // from version 2
};

struct SPfxBlur {
    uint32_t version = 4;
    uint32_t extraPasses = 1;
    float tapScale[2] = {1, 1};
    uint32_t width = 160;
    uint32_t height = 90;
    bool mask = false;
    std::string maskName;
    float offset[2] = {0, 0};  // from version 2
    bool directional = false;  // from version 3
    float angle = 0.0f;
};

struct SPfxLayer {
    std::string name = "black.dds";
    bool tile = true;
    float params[4] = {4, 4, 1, 0};
};

struct SPfxColorMatrix {
    uint32_t version = 2;
    float desaturation[4] = {0, 0, 0, 0};
    float contrast[4] = {0, 0, 0, 0};
    float brightness[4] = {0, 0, 0, 0};
    bool layers = false;
    SPfxLayer layer[3];
};

struct SPfxOverlay {
    uint32_t version = 2;
    float refractionScale = 8.0f;
    bool refraction = false;
    float columns = 1.0f;
    float rows = 1.0f;
    std::string first;
    std::string second;
    uint32_t emitterVersion = 1;
    float centre[2] = {0.5f, 0.5f};
    float positionSpread = 0.5f;
    uint32_t count = 100;
    uint32_t countSpread = 0;
    float life = 10.0f;
    float lifeSpread = 10.0f;
    float fadeTime = 5.0f;
    float fadeSpread = 5.0f;
    float size[2] = {0.05f, 0.05f};
    float sizeSpread = 2.0f;
    float angle = 0.0f;
    float angleSpread = 0.0f;
    float growthTime[2] = {0, 0};
    float growthSpread[2] = {0, 0};
    float travelTime = 0.0f;
    float travelTimeSpread = 0.0f;
    float heading = 3.14159265f;
    float headingSpread = 0.0f;
};

struct SPfxSlideKey {
    float angle = 0.0f;
    float position[2] = {0, 0};
    float scale = 0.5f;
    float colour[4] = {1, 1, 1, 1};
    float fade = 0.0f;
};

struct SPfxSlide {
    std::string texture;
    uint32_t preset = 5;
    float start = 0.0f;
    float duration = 1.0f;
    SPfxSlideKey keys[2];
};

struct SPfxSlideShow {
    uint32_t version = 1;
    std::vector<SPfxSlide> slides;
};

struct SPfxGammaRamp {
    uint32_t version = 1;
    float strength[4] = {1, 1, 1, 1};
    std::string gradient = "gamma_gradient.dds";
};

struct SPfxEvent {
    float time = 0.0f;
    uint32_t type = 0;
    uint32_t values[4] = {};
    uint32_t extra[2] = {};
    std::string first;
    std::string second;
};

struct SPfxEvents {
    uint32_t version = 1;
    std::vector<SPfxEvent> events;
};

// The record of each kind, without the kind id.
std::vector<uint8_t> PfxRecord(const SPfxGlow& glow);
std::vector<uint8_t> PfxRecord(const SPfxBlur& blur);
std::vector<uint8_t> PfxRecord(const SPfxColorMatrix& matrix);
std::vector<uint8_t> PfxRecord(const SPfxOverlay& overlay);
std::vector<uint8_t> PfxRecord(const SPfxSlideShow& show);
std::vector<uint8_t> PfxRecord(const SPfxGammaRamp& ramp);
std::vector<uint8_t> PfxRecord(const SPfxEvents& events);

struct SPfxEntry {
    uint32_t kind = 0;
    std::vector<uint8_t> record;  // written as given
    std::vector<SPfxKey> keys;
};

template <typename Record>
SPfxEntry PfxEntry(uint32_t kind, const Record& record, std::vector<SPfxKey> keys = {})
{
    return {kind, PfxRecord(record), std::move(keys)};
}

struct SPfxSequence {
    uint32_t version = 2;
    float duration = 10.0f;  // written from version 2
    std::vector<SPfxEntry> entries;
};

void WritePfxSequence(CBaseStreamOut& out, const SPfxSequence& sequence);
std::vector<uint8_t> PfxSequenceBytes(const SPfxSequence& sequence);

// The demo data set's "postfx\fadein.pfx" (a fade from black over the
// first seconds) and "postfx\combat_hud.pfx" (a looping glow with a
// slight colour adjustment and a vignette slide).
std::vector<uint8_t> PfxFadeInFile();
std::vector<uint8_t> PfxCombatHudFile();

}  // namespace tool
