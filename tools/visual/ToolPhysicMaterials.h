// Physics material texts: one line a material (identifier, quoted name, static
// and dynamic friction, restitution, six flags). Options give the damaged
// lines a reader must survive: short lines, another quote, comments.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Tools {

struct SPhysicMaterialLine {
    int32_t id = 0;
    std::string name;
    float staticFriction = 0.5f;
    float dynamicFriction = 0.5f;
    float restitution = 0.0f;
    std::array<int32_t, 6> flags = {};
    // The values written, from the identifier on (11 is the whole line).
    uint32_t valueCount = 11;
    char quote = '"';
    // Written after the values, as is ("// ..." or "/* ... */").
    std::string comment;
};

// Lines end in '\n' unless lastLineEnd is clear (the last line then ends the
// text).
std::string PhysicMaterialText(const std::vector<SPhysicMaterialLine>& lines, bool lastLineEnd = true);

}  // namespace Tools
