/*
 * Builds the game part of a level stream from entity and state records, and joins it to the visual
 * sections through the level stream writer. Entities and states are made separately and go out as
 * two runs, so a caller adds them in matching order; their numbers are not compared here. Material
 * parameters and the logic part arrive as finished bytes, so they must already be in the byte
 * order asked for here.
 */
#include "tools/game/ToolGameSection.h"

#include "base/BaseMemoryStream.h"

#include <algorithm>
#include <cmath>

namespace Tools {

SGameEntityRecord PlacedEntity(uint32_t description, float x, float y, float z, float yaw, uint32_t key,
                               uint32_t value, uint32_t mask)
{
    SGameEntityRecord record;
    record.descriptionId = description;
    record.position[0] = x;
    record.position[1] = y;
    record.position[2] = z;
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    // Yaw is in radians: 0 gives the identity, and a quarter turn gives about (0, 0, -1), (0, 1,
    // 0), (1, 0, 0).
    const float rotation[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    std::copy(rotation, rotation + 9, record.rotation);
    record.key = key;
    record.value = value;
    record.mask = mask;
    return record;
}

SGameStateRecord MaterialState(const std::optional<SMaterialParameterBlock>& block, bool swap)
{
    SGameStateRecord state;
    state.bytes.push_back(block ? 1 : 0);
    if (block) {
        const std::vector<uint8_t> parameters = WriteMaterialParameters(*block, swap);
        state.bytes.insert(state.bytes.end(), parameters.begin(), parameters.end());
    }
    return state;
}

std::vector<uint8_t> GameSectionBytes(const SGameSection& section, bool swap)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swap);
    out.WriteUInt32(section.entityCount.value_or(uint32_t(section.entities.size())));
    for (const SGameEntityRecord& entity : section.entities) {
        out.WriteUInt32(entity.descriptionId);
        out.WriteArray(entity.position, 3);
        out.WriteArray(entity.rotation, 9);
        out.WriteUInt32(entity.key);
        out.WriteUInt32(entity.value);
        out.WriteUInt32(entity.mask);
        if (section.version >= 2)
            out.WriteUInt8(entity.entityByte);
    }

    // The states are gathered in a stream of their own because their total size has to be written
    // before them. Two states of one byte each give 3 + 3 = 6, as each has a two-byte length.
    CBaseMemoryStreamOut block;
    block.SetSwapBytes(swap);
    for (const SGameStateRecord& state : section.states) {
        // The length field has 16 bits, so a state's own count holds up to 65535 bytes.
        block.WriteUInt16(state.length.value_or(uint16_t(state.bytes.size())));
        if (!state.bytes.empty())
            block.Write(state.bytes.data(), uint32_t(state.bytes.size()));
    }
    out.WriteUInt32(section.stateBlockSize.value_or(block.Tell()));
    if (block.Tell() != 0)
        out.Write(block.GetBuffer(), block.Tell());

    // No size precedes the logic part; version 0 drops it even when it is filled.
    if (section.version != 0 && !section.logicPart.empty())
        out.Write(section.logicPart.data(), uint32_t(section.logicPart.size()));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

std::vector<uint8_t> GameLevelBytes(const SGameSection& section, const SLevelVisualRecord& visual, bool swap)
{
    return LevelStreamBytes(section.version, visual, GameSectionBytes(section, swap), swap);
}

SLevelVisualRecord EmptyLevelVisual()
{
    return SLevelVisualRecord{};
}

}  // namespace Tools
