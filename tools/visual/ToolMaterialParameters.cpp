/*
 * Serialises material-parameter blocks through a memory stream, and builds the seeded records and
 * the two-state template that go with them.
 */
#include "tools/visual/ToolMaterialParameters.h"

#include "base/BaseMemoryStream.h"

namespace Tools {

std::vector<uint8_t> WriteMaterialParameters(const SMaterialParameterBlock& block, bool swapped)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swapped);
    // An override changes only the count byte: every node is still written below, and the same
    // holds for a node's bindings. Without one the size is cut to a byte, so 256 nodes would write
    // 0.
    out.WriteUInt8(block.nodeCount.value_or(uint8_t(block.nodes.size())));
    for (const SMaterialParameterNode& node : block.nodes) {
        out.WriteUInt8(node.bindingCount.value_or(uint8_t(node.bindings.size())));
        for (const std::optional<SMaterialParameterRecord>& binding : node.bindings) {
            out.WriteUInt8(binding ? 1 : 0);
            if (!binding) {
                continue;
            }
            out.WriteInt32(binding->textureIds[0]);
            out.WriteInt32(binding->textureIds[1]);
            for (const auto& transform : binding->uvTransforms) {
                for (float value : transform) {
                    out.WriteFloat(value);
                }
            }
        }
    }
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

SMaterialParameterRecord MaterialParameterRecord(int32_t seed)
{
    SMaterialParameterRecord record;
    record.textureIds[0] = seed;
    record.textureIds[1] = seed + 100;
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 4; ++i) {
            // Seed 2 gives 2.25, 2.5, 2.75, 3 for the first transform and 3.25 to 4 for the
            // second, so the eight floats of a record differ from each other.
            record.uvTransforms[t][i] = float(seed) + 0.25f * float(t * 4 + i + 1);
        }
    }
    return record;
}

STemplateRecord MaterialParameterTemplate(uint32_t id, const std::vector<std::string>& defaultModels,
                                          const std::vector<std::string>& damagedModels)
{
    STemplateRecord record;
    record.id = id;
    record.name = "parameters" + std::to_string(id);
    record.states = {{"default", 0, defaultModels}, {"damaged", 0, damagedModels}};
    return record;
}

}  // namespace Tools
