// Dynamic-decal template files (".deg"): any count of templates with their
// names, textures, sprite rectangles and normal flag, in either byte order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tools {

struct SDynamicDecalTemplateRecord {
    uint32_t pass = 0;
    std::string name;
    std::string colourTexture;
    std::string normalTexture;
    uint32_t sprite[4] = {0, 0, 1, 1};  // x, y, width, height in pixels
    float worldWidth = 1.0f;
    float worldDepth = 1.0f;
    uint8_t normalFlag = 0;
};

// The file; count, when given, is written in place of the record count.
std::vector<uint8_t> DynamicDecalTemplateBytes(const std::vector<SDynamicDecalTemplateRecord>& records, bool swap,
                                               const uint32_t* count = nullptr);

}  // namespace Tools
