// Writer of a placed resource's material-parameter block: a node count,
// then per node a binding count and per binding a flag byte and, when set,
// the record (two texture ids, the first -1 when unused, then two UV
// transforms of four floats). Any count may be written, surplus bindings
// and nodes included, and the block may be cut short; and the template of a
// resource with a "default" and a "damaged" state for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/visual/ToolTemplateFiles.h"

namespace Tools {

struct SMaterialParameterRecord {
    int32_t textureIds[2] = {-1, -1};
    float uvTransforms[2][4] = {{1.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}};
};

struct SMaterialParameterNode {
    // An empty entry writes the flag byte 0.
    std::vector<std::optional<SMaterialParameterRecord>> bindings;
    // Written in place of the number of bindings when set.
    std::optional<uint8_t> bindingCount;
};

struct SMaterialParameterBlock {
    std::vector<SMaterialParameterNode> nodes;
    // Written in place of the number of nodes when set.
    std::optional<uint8_t> nodeCount;
};

std::vector<uint8_t> WriteMaterialParameters(const SMaterialParameterBlock& block, bool swapped = false);

// A record told apart by its seed in every field.
SMaterialParameterRecord MaterialParameterRecord(int32_t seed);

// A resource template whose "default" state holds the given models and
// whose "damaged" state holds the others.
STemplateRecord MaterialParameterTemplate(uint32_t id, const std::vector<std::string>& defaultModels,
                                          const std::vector<std::string>& damagedModels);

}  // namespace Tools
