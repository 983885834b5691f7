// The game section of the level "yard" (see ToolYardVisual and
// ToolLevelFixture): the house's walls and roof under the keys its group
// names, two crates and the door leaf under the key the door object's first
// id list names, each with its own display byte; the crates' states carry a
// material-parameter block, the others the byte 0. The entity descriptions
// the records name; their models are templates the caller may provide.
// Test data only; nothing here is part of the game.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/game/ToolEntityDescriptions.h"
#include "tools/game/ToolGameSection.h"

namespace ToolYardGame {

// Descriptions, and the resource templates they name.
constexpr uint32_t kWallsDescription = 1;
constexpr uint32_t kRoofDescription = 2;
constexpr uint32_t kCrateDescription = 3;
constexpr uint32_t kDoorLeafDescription = 4;
constexpr uint32_t kWallsTemplate = 401;
constexpr uint32_t kRoofTemplate = 402;
constexpr uint32_t kCrateTemplate = 403;
constexpr uint32_t kDoorLeafTemplate = 404;

// Entity keys: the house's as its group names them, the door leaf's as the
// door object names it.
constexpr uint32_t kWallsKey = 101;
constexpr uint32_t kRoofKey = 102;
constexpr uint32_t kCrateKeys[2] = {301, 302};
constexpr uint32_t kDoorLeafKey = 600;

constexpr uint32_t kEntityCount = 5;
// Records in stream order: walls, roof, crate, crate, door leaf.
constexpr uint32_t kKeys[kEntityCount] = {kWallsKey, kRoofKey, kCrateKeys[0], kCrateKeys[1], kDoorLeafKey};
constexpr uint8_t kEntityBytes[kEntityCount] = {0x01, 0x08, 0x10, 0x11, 0x05};
// The seed of each crate's material-parameter record (its first texture id).
constexpr int32_t kCrateStateSeeds[2] = {7, 23};

Tools::SEntityDescriptionFile Descriptions();
// The section of the given version; the logic part is the fixture's logic
// section, without its navigation data unless asked for.
Tools::SGameSection Section(uint8_t version, bool withNavigation = false);
std::vector<uint8_t> LogicPart(bool withNavigation);
// The whole level stream: the yard's visual part and the game section.
std::vector<uint8_t> LevelBytes(uint8_t version, bool withNavigation = false);

}  // namespace ToolYardGame
