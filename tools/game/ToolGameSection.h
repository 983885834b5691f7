// Writer of the game level's section of a level stream: the version byte and
// the visual sections (through the level stream writer), then the entity
// records (with their display byte from version 2 on), the state block and,
// unless the version is 0, the logic level's part. Counts, the block's size
// and each state's length may be written as given, for damaged sections.
// Test data only; nothing here is part of the game.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/visual/ToolLevelStream.h"
#include "tools/visual/ToolMaterialParameters.h"

namespace Tools {

struct SGameEntityRecord {
    uint32_t descriptionId = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    // Row by row.
    float rotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t key = 0;
    uint32_t value = 0;
    // Bit 0 by day, bit 1 by night.
    uint32_t mask = 0x3;
    // Written from version 2 on.
    uint8_t entityByte = 0;
};

// A record of the description at (x, y, z), turned by `yaw` about y.
SGameEntityRecord PlacedEntity(uint32_t description, float x, float y, float z, float yaw, uint32_t key,
                               uint32_t value = 0, uint32_t mask = 0x3);

// One placed visual's saved state.
struct SGameStateRecord {
    std::vector<uint8_t> bytes;
    // Written in place of the bytes' count when set.
    std::optional<uint16_t> length;
};

struct SGameSection {
    uint8_t version = 2;
    std::vector<SGameEntityRecord> entities;
    std::optional<uint32_t> entityCount;  // written in place of the records' count
    std::vector<SGameStateRecord> states;
    std::optional<uint32_t> stateBlockSize;  // written in place of the block's size
    // Written unless the version is 0 (ToolMakeLogicSection).
    std::vector<uint8_t> logicPart;
};

// A visual entity's state: the byte 0 alone without a block, else 1 and the
// material-parameter block.
SGameStateRecord MaterialState(const std::optional<SMaterialParameterBlock>& block, bool swap = false);

// What follows the visual sections: records, state block, logic part.
std::vector<uint8_t> GameSectionBytes(const SGameSection& section, bool swap = false);
// The whole level stream: the section's version byte, the visual sections
// and the game part.
std::vector<uint8_t> GameLevelBytes(const SGameSection& section, const SLevelVisualRecord& visual, bool swap = false);
// The visual sections of a level with nothing in it.
SLevelVisualRecord EmptyLevelVisual();

}  // namespace Tools
