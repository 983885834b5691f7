// Writes emitter records of every version for tests: the record version,
// the common element part (from version 9), particle count, look and ramp,
// then the 164-byte motion block of records before version 10 or the motion
// record, and the lighting layer from version 11.
#pragma once

#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolParticleRecords.h"

#include <array>
#include <cstdint>
#include <vector>

// The motion block of records before version 10: 41 four-byte words.
// Bytes 0..79 hold motion words 0..7, 24..27 and 8..15 in that order; when
// noStop is not negative it is written into byte 96 over the word there.
struct SToolLegacyMotion {
    std::array<float, 41> words{};
    int noStop = 0;
    // The words of a motion record placed as the block holds them.
    static SToolLegacyMotion FromMotionWords(const std::array<float, 28>& motionWords, bool noStop);
};

struct SToolEmitterRecord {
    uint16_t version = 11;
    SToolElementCommon common;  // versions 9 on
    SToolParticleCount count;
    SToolParticleLook look;
    SToolColorSizeRamp ramp;
    SToolLegacyMotion legacyMotion;  // versions below 10
    SToolParticleMotion motion;      // versions 10 on
    SToolLightingLayer layer;        // versions 11 on
};

void ToolWriteEmitterRecord(CBaseStreamOut& out, const SToolEmitterRecord& record);
std::vector<uint8_t> ToolMakeEmitterRecord(const SToolEmitterRecord& record);
