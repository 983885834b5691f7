// Water files: template texts (keyword lines), water lists (id, name,
// template file a line) and "Water Scene" sections of versions 1 to 3 with
// instance records, the node records from the scene node writer and an
// embedded texture file. Options give the damaged cases a reader must
// survive; the demo data set has one template, list and section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/ToolSceneNodeWriter.h"

class CBaseStreamOut;

namespace Tools {

struct SWaterWave {
    float amplitude = 1.0f, wavelength = 10.0f, direction = 0.0f, speed = 1.0f;
};

// Every field that is set becomes its keyword line, in the order below.
struct SWaterTemplateText {
    std::vector<std::pair<int32_t, std::string>> textures;
    std::vector<SWaterWave> waves;
    std::vector<SWaterWave> ripples;
    std::vector<std::vector<float>> colours;  // r, g, b, alpha
    std::optional<float> fadeDeep, depthFactor, shoreline, shorelineOffset, foamStrength, yOffset;
    std::optional<std::vector<float>> foam;  // foam, then the 4 parameters
    std::optional<uint32_t> flags;
    std::optional<std::vector<float>> distortion, environment, normalOffset, transparencyFoamScale, specular,
        fresnel;
    std::string extra;  // appended as is
};
std::string WaterTemplateText(const SWaterTemplateText& text);

struct SWaterListEntry {
    int64_t id = 0;
    std::string name;
    std::string file;
};
std::string WaterListText(const std::vector<SWaterListEntry>& entries);

// The water node record after the scene node record.
struct SWaterNodeRecord {
    uint8_t version = 5;
    uint32_t oldValue = 0;  // versions below 3
    float vector0[4] = {1, 1, 0, 0};
    float vector2[4] = {0, 0, 0, 0};
    uint32_t integer0 = 0;
    float vector3[4] = {0, 0, 0, 0};
    uint32_t integer1 = 0;
};
// Without the water record when the node record's version is 0.
void WriteWaterNode(CBaseStreamOut& out, const tool::SSceneNodeRecord& node, const SWaterNodeRecord& water);

struct SWaterInstanceRecord {
    uint32_t instanceId = 0;
    uint16_t waterId = 0;
    uint8_t cellsX = 4;
    uint8_t cellsZ = 4;
    float cellSize = 8.0f;
    float discarded[3] = {0, 0, 0};  // versions up to 3
    uint8_t extra = 0;                // versions from 3
    tool::SSceneNodeRecord node;
    SWaterNodeRecord water;
};

struct SWaterSceneRecord {
    uint8_t version = 3;
    std::vector<SWaterInstanceRecord> instances;
    std::vector<uint8_t> texture;            // versions from 2
    std::optional<uint32_t> textureSize;     // a size other than the bytes'
    std::optional<uint32_t> count;           // a count other than the records'
};
void WriteWaterScene(CBaseStreamOut& out, const SWaterSceneRecord& scene);
std::vector<uint8_t> WaterSceneBytes(const SWaterSceneRecord& scene, bool swap = false);

// The demo data set: "lake.txt" in the water folder, a list naming it as
// water 1 and one 24 x 24 lake of cell 8.
std::string DemoWaterTemplateText();
std::string DemoWaterListText();
SWaterSceneRecord DemoWaterScene();

}  // namespace Tools
