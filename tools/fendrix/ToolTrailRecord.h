// Writes trail records for tests: the record version, the common element
// part, ramp, lighting layer and the trail's look record.
#pragma once

#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolParticleRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SToolTrailLook {
    uint32_t version = 1;
    uint32_t blendMode = 1;
    std::string textureName = "trails1.dds";
    uint32_t pointCount = 20;
    float pointLifetime = 0.5f;
    std::array<float, 4> mapping{0.5f, 0.0f, 10.0f, 0.0f};
    std::array<float, 4> offset{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t flags = 0;
    float widthVariation = 0.0f;
};

struct SToolTrailRecord {
    uint16_t version = 1;
    SToolElementCommon common;
    SToolColorSizeRamp ramp;
    SToolLightingLayer layer;
    SToolTrailLook look;
};

void ToolWriteTrailRecord(CBaseStreamOut& out, const SToolTrailRecord& record);
std::vector<uint8_t> ToolMakeTrailRecord(const SToolTrailRecord& record);
