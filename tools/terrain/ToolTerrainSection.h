// "Terrain" sections of a level: patterns, texture entries, layer masks as
// DDS images, a terrain light-map block of any version and set count, decals
// with their textures and templates, and patches, either written field by
// field as given or laid out as a grid over a height function with their
// neighbour ids, border links and cell slots worked out. Each damaged case
// the reader must refuse or survive has an option.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBaseStreamOut;

namespace Tools {

using TerrainBytes = std::vector<uint8_t>;

struct STerrainPattern {
    int16_t colourTexture = 0;
    int16_t normalTexture = 0;
    int16_t maskTexture = 0;
    float angle = 0.0f;
    float scaleU = 1.0f;
    float scaleV = 1.0f;
    std::string material = "ground";
};

struct STerrainTextureEntry {
    bool present = true;
    std::string name;
};

struct STerrainMaskEntry {
    uint16_t texture = 0;
    float rect[4] = {1.0f, 1.0f, 0.0f, 0.0f};  // scale u, scale v, offset u, offset v
    uint16_t value1 = 0;
    uint16_t value2 = 0;
};

struct STerrainLightMapEntry {
    bool present = true;
    uint32_t idA = 0;
    uint32_t idB = 0;  // written for version 3 and up
    float rectA[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    float rectB[4] = {1.0f, 1.0f, 0.0f, 0.0f};  // written for version 2 and up
};

struct STerrainLightMaps {
    uint8_t version = 4;
    // Versions below 4 write only the first set.
    std::vector<std::vector<STerrainLightMapEntry>> sets = {{}};
};

struct STerrainDecalTexture {
    uint32_t id = 0;
    std::string colour;
    std::string normal;
};

struct STerrainDecalTemplate {
    uint16_t id = 0;
    uint8_t pass = 0;
    uint32_t textureId = 0;
    float width = 1.0f;
    float depth = 1.0f;
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
    uint8_t normalFlag = 0;
};

struct STerrainDecal {
    uint16_t templateId = 0;
    uint32_t variantMask = 1;
    uint32_t id = 0;
    float angle = 0.0f;
    float scaleX = 1.0f, scaleZ = 1.0f;
    float positionX = 0.0f, positionZ = 0.0f;
    float opacity = 1.0f;
    float bottomY = -1000000.0f, topY = 1000000.0f;
    float rampCentre = 0.0f, rampWidth = 0.0f;
    uint32_t drawOrder = 0;
};

struct STerrainDecals {
    uint32_t headerValue1 = 0;
    uint16_t headerValue2 = 0;
    std::vector<STerrainDecalTexture> textures;
    std::vector<STerrainDecalTemplate> templates;
    std::vector<STerrainDecal> decals;
};

// One patch record as it is written.
struct STerrainPatch {
    uint8_t flags = 0x04;
    uint8_t width = 1;
    uint8_t height = 1;
    float origin[3] = {0.0f, 0.0f, 0.0f};
    uint32_t layerMaskEntry = 0;
    std::vector<uint32_t> lightMapEntries;
    uint16_t heightBase = 0;
    uint16_t value2 = 0;
    uint16_t value3 = 0;
    float boundsMin[3] = {0.0f, 0.0f, 0.0f};
    float boundsMax[3] = {0.0f, 0.0f, 0.0f};
    uint8_t bakeLevel = 3;
    uint32_t id = 0;
    std::vector<uint32_t> neighbourIds;
    // Slot A, coordinate A, slot B, coordinate B; 0xFF for no link.
    std::vector<std::array<uint8_t, 4>> borderLinks;
    std::vector<uint8_t> cellSlots;
    int16_t patterns[4] = {0, 0, 0, 0};
    // (w + 1)(h + 1) raw heights, row after row; written little-endian
    // whatever the stream's byte order.
    std::vector<int16_t> heights;
};

// Faults of a patch record.
enum class ETerrainPatchDamage {
    None,
    ZeroWidth,
    ZeroHeight,
    TooManyVertices,     // 42 x 41 vertices
    CellSlotCountShort,  // one slot fewer than w x h
    CellSlotAbove3,      // the last slot is 4
    ShortBorderTable,    // the last border record left out
    LinkSlotPastIds,     // every link slot names one past the neighbour ids
    UnknownNeighbour,    // every neighbour id names no patch
};
void DamageTerrainPatch(STerrainPatch& patch, ETerrainPatchDamage damage);

struct STerrainGrid {
    uint32_t columns = 1;  // patches along x
    uint32_t rows = 1;     // patches along z
    uint8_t cellsX = 4;
    uint8_t cellsZ = 4;
    float cellSize = 5.0f;
    float heightScale = 819.175f;
    float originX = 0.0f;
    float originZ = 0.0f;
    uint32_t firstId = 1;
    uint8_t flags = 0x04;
    int16_t patterns[4] = {0, 1, 2, 3};
    // World height at (x, z).
    std::function<float(float, float)> heightAt = [](float, float) { return 0.0f; };
    // Height base of patch (column, row), in raw units.
    std::function<uint16_t(uint32_t, uint32_t)> baseOf = [](uint32_t, uint32_t) { return uint16_t(0); };
    // Pattern slot of cell (cx, cy) of patch (column, row).
    std::function<uint8_t(uint32_t, uint32_t, uint32_t, uint32_t)> slotOf = [](uint32_t, uint32_t, uint32_t,
                                                                                uint32_t) { return uint8_t(0); };
};

// Patch (column, row) at index row x columns + column, id firstId + index.
// Row 0 of a patch's grid is its far edge in z, so the neighbour past it is
// the patch of the next row; origin y is height base x height scale / 32767
// so that the actor and the drawn terrain agree.
std::vector<STerrainPatch> TerrainPatchGrid(const STerrainGrid& grid);

struct STerrainSection {
    std::vector<STerrainPattern> patterns;
    std::vector<STerrainTextureEntry> textures;
    std::vector<TerrainBytes> maskImages;  // each an image file
    std::vector<STerrainMaskEntry> maskEntries;
    STerrainLightMaps lightMaps;
    std::vector<STerrainPatch> patches;
    STerrainDecals decals;
};

// A small DDS image (A8R8G8B8) for the layer masks.
TerrainBytes TerrainMaskImage(uint32_t width, uint32_t height, uint8_t seed);

void WriteTerrainSection(CBaseStreamOut& stream, const STerrainSection& section);
TerrainBytes TerrainSectionBytes(const STerrainSection& section, bool swap);

}  // namespace Tools
