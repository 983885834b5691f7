// "VolumeFX" sections of a level: templates (name, material type code of
// any value, shape, slice count, variant mask and property tables of any
// length, even beyond what the reader keeps) and instances naming a
// template by any name, duplicates allowed, in either byte order; and the
// demo data set's one fog template and instance.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CBaseStreamOut;

namespace Tools {

struct SVolumeFXTemplateRecord {
    std::string name = "volume";
    uint16_t materialType = 0x434D;
    uint8_t shape = 0;
    uint16_t sliceCount = 8;
    uint32_t variantMask = 0xFFFFFFFFu;
    std::vector<std::array<float, 3>> vectors;
    std::vector<float> floats;
    std::vector<uint32_t> integers;
    std::vector<std::string> strings;
};

struct SVolumeFXInstanceRecord {
    std::string templateName = "volume";
    uint32_t id = 0;
    std::string name = "instance";
    float translation[3] = {0, 0, 0};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row after row
    float size[3] = {1, 1, 1};
};

struct SVolumeFXSceneRecord {
    std::vector<SVolumeFXTemplateRecord> templates;
    std::vector<SVolumeFXInstanceRecord> instances;
};

void WriteVolumeFXTemplate(CBaseStreamOut& stream, const SVolumeFXTemplateRecord& record);
void WriteVolumeFXInstance(CBaseStreamOut& stream, const SVolumeFXInstanceRecord& record);
void WriteVolumeFX(CBaseStreamOut& stream, const SVolumeFXSceneRecord& scene);
std::vector<uint8_t> VolumeFXBytes(const SVolumeFXSceneRecord& scene, bool swap = false);

// The demo data set's section: one fog template ("fog", variants 0 and 1)
// and one instance of it.
SVolumeFXSceneRecord DemoVolumeFX();

}  // namespace Tools
