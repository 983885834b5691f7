// "Light Scene" sections of a level: environments by slot, light parameters,
// light instances, and per stored set a tag, a size and a light-map block of
// version 2, 3 or 4 whose images come from the light-map image writer. Each
// damaged case the reader must refuse or survive has an option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBaseStreamOut;

namespace Tools {

struct SLightEnvironmentRecord {
    uint8_t slot = 0;
    float colours[7][3] = {};
    float vectors[7][3] = {};
    std::string textureNames[5];
    uint32_t flags = 1;
};

struct SLightParameterRecord {
    uint8_t kind = 0;
    uint8_t coneFlag = 1;
    uint32_t setMask = 1;
    std::string name = "light";
    // State 0 high, 1 base, 2 low.
    float colours[3][3] = {{1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}};
    float rangeFactors[3] = {1, 1, 1};
    float coneAngles[3] = {1, 1, 1};
    float coneInner[3] = {0, 0, 0};
    float speed = 1.0f;
    float amplitude = 1.0f;
};

struct SLightInstanceRecord {
    uint16_t parameter = 0;  // position in the parameter list
    uint16_t value = 0;
    float timeOffset = 0.0f;
    std::string name = "instance";
    float translation[3] = {0, 0, 0};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float range = 10.0f;
    float falloff = 1.0f;
};

struct SLightMapRecord {
    uint32_t id = 0;
    float minimum[3] = {0, 0, 0};
    float maximum[3] = {1, 1, 1};
    uint8_t flag = 0;  // written for versions 3 and up
    std::vector<uint8_t> image;
    std::vector<uint8_t> extra;  // version 2's second block
};

struct SLightMapBlockRecord {
    uint8_t tag = 0;
    uint8_t version = 4;
    std::vector<SLightMapRecord> entries;
    // Added to the block's true size in its size field (negative: short).
    int32_t sizeError = 0;
    // Written after the entries, inside the declared size.
    uint32_t spareBytes = 0;
};

struct SLightSceneRecord {
    std::vector<SLightEnvironmentRecord> environments;
    std::vector<SLightParameterRecord> parameters;
    std::vector<SLightInstanceRecord> instances;
    // One per environment, in the same order (the i-th block is set i's).
    std::vector<SLightMapBlockRecord> blocks;
    // Overrides the written set count when set (a count the records do not
    // follow).
    int32_t setCountOverride = -1;
};

// The light-map block alone.
std::vector<uint8_t> LightMapBlockBytes(const SLightMapBlockRecord& block, bool swap = false);
void WriteLightScene(CBaseStreamOut& stream, const SLightSceneRecord& scene);
// A whole section in memory, in either byte order.
std::vector<uint8_t> LightSceneBytes(const SLightSceneRecord& scene, bool swap = false);

// A light map of whole 4 x 4 blocks as a four-channel PGF image of the
// pattern, ready for a light-map record.
std::vector<uint8_t> LightMapRecordImage(uint32_t width, uint32_t height, uint32_t seed = 1);

}  // namespace Tools
