// Level streams: the game level's version byte, then the seven visual
// sections from their own writers (heightfield, light scene, water scene,
// ambient sounds, terrain, volume fog, groups), then the game level's own
// part as the caller gives it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sound/ToolAmbientWriter.h"
#include "tools/terrain/ToolTerrainSection.h"
#include "tools/visual/ToolGroups.h"
#include "tools/visual/ToolHeightfield.h"
#include "tools/visual/ToolLightScene.h"
#include "tools/visual/ToolVolumeFX.h"
#include "tools/visual/ToolWater.h"

namespace Tools {

struct SLevelVisualRecord {
    SHeightfieldRecord heightfield;
    SLightSceneRecord lightScene;
    SWaterSceneRecord waterScene;
    SToolAmbientSection ambientSounds;
    STerrainSection terrain;
    SVolumeFXSceneRecord volumeFog;
    SGroupsSection groups;
};

constexpr uint32_t kLevelSectionCount = 7;

// Each section's bytes, in stream order.
std::vector<std::vector<uint8_t>> LevelVisualSections(const SLevelVisualRecord& level, bool swap = false);
// The seven sections one after the other.
std::vector<uint8_t> LevelVisualBytes(const SLevelVisualRecord& level, bool swap = false);
// A whole level stream: the version byte, the visual sections and the game
// level's part. `sectionStarts`, when given, receives the offset of each
// section and then that of the game part.
std::vector<uint8_t> LevelStreamBytes(uint8_t version, const SLevelVisualRecord& level,
                                      const std::vector<uint8_t>& gamePart, bool swap = false,
                                      std::vector<uint32_t>* sectionStarts = nullptr);

}  // namespace Tools
