// Writes lightning records for tests: the record version, the common
// element part, ramp and the lightning's look record.
#pragma once

#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolParticleRecords.h"

#include <cstdint>
#include <string>
#include <vector>

struct SToolLightningLook {
    uint32_t version = 2;
    uint32_t blendMode = 2;
    std::string textureName = "lightning.dds";
    uint8_t pointCount = 20;
    float duration = 10.5f;
    float strikeInterval = 0.06f;
    float travelTime = 0.05f;
    uint32_t flags = 0;
    float columnWidth = 0.25f;
    uint32_t count = 1;
};

struct SToolLightningRecord {
    uint16_t version = 1;
    SToolElementCommon common;
    SToolColorSizeRamp ramp;
    SToolLightningLook look;
};

void ToolWriteLightningRecord(CBaseStreamOut& out, const SToolLightningRecord& record);
std::vector<uint8_t> ToolMakeLightningRecord(const SToolLightningRecord& record);
