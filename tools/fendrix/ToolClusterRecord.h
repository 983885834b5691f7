// Writes emitter cluster records for tests: the record version, the common
// element part, particle count, look, ramp, motion, lighting layer and the
// 28-byte member record.
#pragma once

#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolParticleRecords.h"

#include <array>
#include <cstdint>
#include <vector>

struct SToolClusterShape {
    uint32_t version = 1;
    uint32_t memberCount = 10;
    uint32_t flags = 0;
    uint32_t shape = 0;
    std::array<float, 3> extents{5.0f, 1.0f, 5.0f};
};

struct SToolClusterRecord {
    SToolClusterRecord() { count.maxCount = 50; }

    uint16_t version = 1;
    SToolElementCommon common;
    SToolParticleCount count;
    SToolParticleLook look;
    SToolColorSizeRamp ramp;
    SToolParticleMotion motion;
    SToolLightingLayer layer;
    SToolClusterShape shape;
};

void ToolWriteClusterRecord(CBaseStreamOut& out, const SToolClusterRecord& record);
std::vector<uint8_t> ToolMakeClusterRecord(const SToolClusterRecord& record);
