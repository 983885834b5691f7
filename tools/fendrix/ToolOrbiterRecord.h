// Writes orbiter records for tests: the record version, the common element
// part, particle count, look, ramp, the 168-byte path record and the
// lighting layer.
#pragma once

#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolParticleRecords.h"

#include <array>
#include <cstdint>
#include <vector>

// The path record: u32 version, ten vectors of four floats, u32 flags.
struct SToolOrbitMotion {
    uint32_t version = 1;
    std::array<std::array<float, 4>, 10> vectors{{{0.0f, 1.0f, 0.0f, 1.0f},
                                                  {0.0f, 0.25f, 0.5f, 0.0f},
                                                  {1.0f, 1.0f, 1.0f, 0.0f},
                                                  {1.0f, 1.0f, 1.0f, 0.0f},
                                                  {0.0f, 0.0f, 0.0f, 0.0f},
                                                  {0.5f, 0.5f, 0.5f, 1.0f},
                                                  {0.0f, 2.5f, 0.0f, 0.0f},
                                                  {0.0f, 0.0f, 0.0f, 0.0f},
                                                  {0.0f, 1.0f, 0.0f, 0.0f},
                                                  {2.0f, 0.0f, 2.0f, 0.0f}}};
    uint32_t flags = 2;
};

struct SToolOrbiterRecord {
    uint16_t version = 1;
    SToolElementCommon common;
    SToolParticleCount count;
    SToolParticleLook look;
    SToolColorSizeRamp ramp;
    SToolOrbitMotion orbit;
    SToolLightingLayer layer;
};

void ToolWriteOrbiterRecord(CBaseStreamOut& out, const SToolOrbiterRecord& record);
std::vector<uint8_t> ToolMakeOrbiterRecord(const SToolOrbiterRecord& record);
