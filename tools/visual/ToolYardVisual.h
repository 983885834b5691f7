// The visual part of the logic fixtures' level "yard" (ground x, z in
// [0, 200] at height 0, the house at x, z 20..80, the platform at
// 140..170): a day set (slot 0) and a night set (slot 1) of lights and light
// maps, a water pool, an ambient sound, a 2 x 2 terrain of 20 x 20 cells of
// 5 with two patterns, a layer mask and a decal for each time of day, a fog
// volume for each time of day, the group "building_house" of the house's
// patch and walls and the group "roof_house" of its roof.
// Test data only; nothing here is part of the game.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/visual/ToolLevelStream.h"

namespace ToolYardVisual {

constexpr float kSize = 200.0f;
constexpr uint8_t kPatchCells = 20;
constexpr float kCellSize = 5.0f;
constexpr float kHeightScale = 819.175f;
constexpr uint8_t kLevelVersion = 2;

// Patch (column, row) has id 1 + row x 2 + column; the house stands on 1.
constexpr uint32_t kFirstPatchId = 1;
constexpr uint32_t kPatchCount = 4;
constexpr uint32_t kHousePatchId = 1;
// The house's static entities (walls, roof), placed by the game level.
constexpr uint32_t kHouseWallsId = 101;
constexpr uint32_t kHouseRoofId = 102;
// The platform's entity and the far corner's patch, in a group of their own.
constexpr uint32_t kPlatformId = 201;
constexpr uint32_t kPropsPatchId = 4;
constexpr const char* kHouseGroup = "building_house";
// The roof in a group of its own: a roof the player may hide.
constexpr const char* kRoofGroup = "roof_house";
constexpr const char* kPropsGroup = "yard_props";

// Light instances: the day's floodlight; the night's porch lantern and
// yard lamp.
constexpr const char* kDayLight = "floodlight";
constexpr const char* kPorchLight = "porch_lantern";
constexpr const char* kYardLight = "yard_lamp";
// Light maps: the day set has one, the night set two.
constexpr int32_t kDayLightMap = 10;
constexpr int32_t kNightLightMaps[2] = {20, 21};

// Terrain decals and fog volumes by time of day.
constexpr uint32_t kDayDecalId = 1;
constexpr uint32_t kNightDecalId = 2;
constexpr uint32_t kDayFogId = 1;
constexpr uint32_t kNightFogId = 2;
constexpr const char* kDayFog = "morning_haze";
constexpr const char* kNightFog = "night_mist";

// The pool: water 1 of the level's water list.
constexpr uint32_t kPoolId = 1;
constexpr uint16_t kPoolWater = 1;
constexpr uint32_t kAmbientId = 1;

// Heightfield samples along x and z.
constexpr uint32_t kHeightfieldWidth = 21;
constexpr uint32_t kHeightfieldRows = 11;

// The terrain's 2 x 2 patches over ground of that height, their patterns
// alternating by column; every cell in slot 0 until slotOf is set.
Tools::STerrainGrid TerrainGrid(const std::function<float(float, float)>& heightAt);

Tools::SLevelVisualRecord Level();
// The same yard over ground of that height (the heightfield and the terrain
// alike).
Tools::SLevelVisualRecord Level(const std::function<float(float, float)>& heightAt);
// The level stream with an empty game part.
std::vector<uint8_t> LevelBytes(bool swap = false);

// "pool.txt" in the water folder and the level's water list "yard.txt".
std::string PoolTemplateText();
std::string WaterListText();
// The terrain textures the patterns and decals name (DDS images), by file
// name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> TerrainTextures();

}  // namespace ToolYardVisual
