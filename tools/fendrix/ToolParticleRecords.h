// Writes the parameter records the particle templates share, at any of
// their versions, for tests: particle count, particle look, colour and size
// ramp, lighting layer and motion. Each writes the fields its version has;
// counts can be given wrong on purpose to make damaged records.
#pragma once

#include "tools/fendrix/ToolEffectFiles.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CBaseStreamOut;

struct SToolParticleCount {
    uint32_t version = 3;
    uint32_t maxCount = 250;
    float lifetime = 2.0f;
    // Versions 0 and 1: the ignored word; version 2: a u32; 3 on: a byte.
    uint32_t flag = 0;
};
void ToolWriteParticleCount(CBaseStreamOut& out, const SToolParticleCount& record);

struct SToolParticleLook {
    uint32_t version = 5;
    std::array<float, 4> varianceHeader{0.15f, 0.0f, 0.0f, 1.0f};
    float spinSpeed = 3.0f;
    // u offset, v offset, uv size, size multiplier.
    std::vector<std::array<float, 4>> frames{{0.0f, 0.0f, 0.125f, 1.0f}};
    int64_t frameCountOverride = -1;
    // Written into the 256-byte field, NUL-padded; a longer text fills all
    // 256 bytes without a terminator.
    std::string textureName = "std_particles.dds";
    uint32_t blendMode = 1;
    // Versions 2 to 4: a u32; 5 on: a byte.
    uint32_t animated = 0;
    uint32_t shape = 0;       // versions 3 on
    float frameRate = 1.0f;   // versions 4 on
};
void ToolWriteParticleLook(CBaseStreamOut& out, const SToolParticleLook& record);

struct SToolColorSizeRamp {
    uint32_t version = 3;
    std::vector<SToolColorKey> colorKeys{{1.0f, 1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    std::vector<SToolScalarKey> sizeKeys{{0.0f, 0.0f}, {1.0f, 1.0f}};
    int64_t colorKeyCountOverride = -1;
    int64_t sizeKeyCountOverride = -1;
    std::array<float, 4> alphaPair{1.0f, 1.0f, 0.0f, 0.0f};
    std::array<float, 4> fadeEnvelope{0.1f, 0.9f, 10.0f, 10.0f};
    // Version 2: a u32; 3 on: a byte.
    uint32_t ignoreFadeRange = 0;
};
void ToolWriteColorSizeRamp(CBaseStreamOut& out, const SToolColorSizeRamp& record);

struct SToolLightingLayer {
    uint32_t version = 3;
    // Below version 3: two u32; from 3: two bytes.
    uint32_t lit = 0;
    uint32_t normalMapped = 0;
    std::string normalMapName = "<none>";
    float lightValue1 = 1.0f;  // versions 2 on
    float lightValue2 = 0.0f;
};
void ToolWriteLightingLayer(CBaseStreamOut& out, const SToolLightingLayer& record);

struct SToolParticleMotion {
    uint32_t version = 5;
    // Words 0..27 by number; 20..23 are written from version 5 on.
    std::array<float, 28> words{0.0f, 0.95f, 0.0f,  1.0f,  0.0f,  1.0f, 0.0f, 6.0f, 0.0f,  0.0f,
                                0.0f, 1.0f,  0.27f, 0.27f, 0.27f, 0.0f, 30.0f, 10.0f, 0.0f, 0.0f,
                                0.0f, 1.0f,  0.0f,  0.0f,  0.0f, -2.45f, 0.0f, 1.0f};
    // Versions 0 and 1: one byte (nonzero); 2 on: a u32.
    uint32_t flags = 2;
};
void ToolWriteParticleMotion(CBaseStreamOut& out, const SToolParticleMotion& record);

// One record alone as bytes.
template <typename Record>
std::vector<uint8_t> ToolMakeParticleRecord(const Record& record);
