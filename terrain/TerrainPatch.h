// Patches: rectangular height grids of the terrain with their four pattern
// slots, a pattern slot per cell, links to their neighbours along the border
// and a heightfield actor for collision; and the short-lived render side of
// a visible patch, its instance, with its height vertices and bake region.
#pragma once

#include "base/BaseSmallObject.h"
#include "display/DspVertices.h"
#include "math/MatVolume.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class CBaseStreamIn;
class CPskActor;
class CPskActorLayout;
class CPskMaterial;

namespace PatchGround {

class CWorld;

class CPatch : public CBaseSmallObject<> {
public:
    // Flag bits.
    static constexpr uint8_t kHeightsChanged = 0x01;  // the instance refills its heights
    static constexpr uint8_t kLooksChanged = 0x02;    // the instance is baked again
    static constexpr uint8_t kEnabled = 0x04;         // drawn, baked and found by box queries
    static constexpr uint8_t kFloorBox = 0x10;        // a solid slab under the heightfield

    // (w + 1)(h + 1): what the bake's vertex buffer holds.
    static constexpr uint32_t kMaxVertices = 1681;
    static constexpr uint8_t kNoLink = 0xFF;
    // Links a height lookup follows before it takes its own clamped height;
    // crafted links may lead round in a circle.
    static constexpr uint32_t kMaxLinks = 4;

    struct SBorderLink {
        uint8_t slotA = kNoLink;  // past the left or right edge
        uint8_t coordinateA = 0;
        uint8_t slotB = kNoLink;  // past the top or bottom edge
        uint8_t coordinateB = 0;
    };

    // Reads the record and builds the actor; IsLoaded tells whether the
    // record was whole and sound.
    CPatch(CWorld* world, CBaseStreamIn& stream, CPskMaterial* groundMaterial, float cellSize, float heightScale);
    ~CPatch() override;
    CPatch(const CPatch&) = delete;
    CPatch& operator=(const CPatch&) = delete;

    bool IsLoaded() const { return loaded; }

    // Rebuilds the heightfield actor (and the floor slab with flag 0x10),
    // keeping the owner id and kind of an earlier actor.
    void BuildPhysics(CPskMaterial* groundMaterial, float cellSize, float heightScale);
    // Rebuilds only when the depth or the floor flag changes.
    void SetFloor(float depth, bool enabled);
    // The raw height at grid point (x, y) relative to this patch's height
    // base; outside the patch through the border links.
    int32_t GetHeight(int32_t x, int32_t y, const CWorld& world) const;
    // GetHeight of every point from (-1, -1) to (w + 1, h + 1), row after
    // row into (w + 3)(h + 3) values: the patch's own heights and the ring
    // around them, each neighbour looked up once.
    void GetPaddedHeights(const CWorld& world, int32_t* out) const;
    void SetFlag(uint8_t bits, bool on);

    // Number of the border vertex (x, y); -1 inside.
    int32_t BorderNumber(int32_t x, int32_t y) const
    {
        const int32_t w = width;
        const int32_t h = height;
        const int32_t columns = w + 1;
        const int32_t rows = h + 1;
        if (x < 0 || x > w || y < 0 || y > h)
            return -1;
        if (y == 0)
            return x;
        if (y == h)
            return x + columns + 2 * rows - 4;
        if (x == 0)
            return columns + 2 * y - 2;
        if (x == w)
            return columns + 2 * y - 1;
        return -1;
    }

    CWorld* GetWorld() const { return world; }
    uint32_t GetId() const { return id; }
    uint8_t GetFlags() const { return flags; }
    bool HasFlag(uint8_t bits) const { return (flags & bits) != 0; }
    uint8_t GetWidth() const { return width; }
    uint8_t GetHeightCells() const { return height; }
    uint8_t GetBakeLevel() const { return bakeLevel; }
    const CMatVector3& GetOrigin() const { return origin; }
    const std::vector<int16_t>& GetHeights() const { return heights; }
    uint16_t GetHeightBase() const { return heightBase; }
    uint16_t GetValue2() const { return value2; }
    uint16_t GetValue3() const { return value3; }
    float GetSteepestSlope() const { return steepestSlope; }
    int16_t GetPatternIndex(uint32_t slot) const { return patternIndices[slot & 3]; }
    uint32_t GetLayerMaskEntry() const { return layerMaskEntry; }
    int32_t GetLightMapEntry() const { return lightMapEntry; }
    float GetFloorDepth() const { return floorDepth; }
    const CMatBox& GetBox() const { return bounds; }
    const std::vector<uint8_t>& GetCellSlots() const { return cellSlots; }
    const std::vector<uint32_t>& GetNeighbourIds() const { return neighbourIds; }
    const std::vector<SBorderLink>& GetBorderLinks() const { return borderLinks; }
    CPskActor* GetActor() const { return actor; }
    CPskActorLayout* GetLayout() const { return layout; }
    // The materials of the last build, in order of first appearance.
    const std::vector<CPskMaterial*>& GetMaterials() const { return materials; }

private:
    bool Read(CBaseStreamIn& stream);
    int32_t LinkedHeight(int32_t x, int32_t y, const CWorld& world, uint32_t depth) const;
    // LinkedHeight of a point past exactly one edge, whose border vertex has
    // the given number; with a memo the neighbours of the first slots are
    // kept in it between calls.
    struct SNeighbourMemo;
    int32_t AcrossEdge(int32_t x, int32_t y, int32_t number, const CWorld& world, uint32_t depth,
                       SNeighbourMemo* memo) const;
    int32_t ClampedHeight(int32_t x, int32_t y) const
    {
        const int32_t cx = std::clamp(x, 0, int32_t(width));
        const int32_t cy = std::clamp(y, 0, int32_t(height));
        return heights[size_t(cy) * (size_t(width) + 1) + size_t(cx)];
    }
    const CPatch* Neighbour(uint8_t slot, const CWorld& world) const;
    const SBorderLink* Link(int32_t number) const
    {
        if (number < 0 || size_t(number) >= borderLinks.size())
            return nullptr;
        return &borderLinks[size_t(number)];
    }

    CWorld* world;
    uint32_t id = 0;
    uint8_t flags = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t bakeLevel = 0;
    CMatVector3 origin;
    std::vector<int16_t> heights;
    uint16_t heightBase = 0;
    // The record's other two values of the height group; unused here.
    uint16_t value2 = 0;
    uint16_t value3 = 0;
    float steepestSlope = 0.0f;
    int16_t patternIndices[4] = {-1, -1, -1, -1};
    uint32_t layerMaskEntry = 0;
    int32_t lightMapEntry = -1;
    float floorDepth = 0.5f;
    CMatBox bounds;
    std::vector<uint8_t> cellSlots;
    std::vector<uint32_t> neighbourIds;
    std::vector<SBorderLink> borderLinks;
    std::vector<CPskMaterial*> materials;
    CPskActorLayout* layout = nullptr;
    CPskActor* actor = nullptr;
    bool loaded = false;
};

// Two signed 16-bit values a vertex: the drawn height and 0.
class CHeightVertices : public CDspVertices {
public:
    static constexpr uint32_t kFormat = 0x4000000;

    explicit CHeightVertices(uint32_t count) : CDspVertices(count, 4, 0) {}
    uint32_t GetFormat() const override { return kFormat; }
};

// The base of objects that come and go with the view.
class CCached : public CBaseSmallObject<> {
public:
    ~CCached() override = default;
};

class CPatchInstance : public CCached {
public:
    static constexpr int32_t kLowestVisibility = -10000;

    CPatchInstance(CPatch* patch, CWorld* world);
    // Deletes the height vertices; the caller gives the region back.
    ~CPatchInstance() override;
    CPatchInstance(const CPatchInstance&) = delete;
    CPatchInstance& operator=(const CPatchInstance&) = delete;

    // Heights plus the height base (16-bit arithmetic), row after row.
    void FillHeights();

    CPatch* GetPatch() const { return patch; }
    CWorld* GetWorld() const { return world; }
    CHeightVertices* GetHeightVertices() const { return vertices; }

    // The bake's vertex rows (nine floats a grid point) for the cell size
    // and height scale they were made with: made at the first bake and kept
    // while the heights stand, so that a patch baked again (a new decal, a
    // region given back) does not work its normals out again.
    struct SBakeRows {
        std::vector<float> values;
        float cellSize = 0.0f;
        float heightScale = 0.0f;
    };
    SBakeRows bakeRows;
    // 1 in view this frame, then one less each frame out of view.
    int32_t visibility = 1;
    // u0, v0, du, dv of the baked texels in the atlas page.
    float textureRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // page << 16 | slot, -1 for none.
    int32_t region = -1;
    uint8_t rebake = 0;

private:
    CPatch* patch;
    CWorld* world;
    CHeightVertices* vertices = nullptr;
};

}  // namespace PatchGround
