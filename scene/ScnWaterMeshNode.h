// One water grid placed in the world with its water material. The node
// carries the material's per-instance vectors: the texture mapping, the grid
// layout (whose negative y selects the programs that take the mesh's own
// positions) and two further vectors and integers that its record keeps.
#pragma once

#include <cstdint>

#include "materials/DspMaterialDynamicData.h"
#include "scene/ScnNode.h"

class CDspMesh;
class CMtlWater;

class CScnWaterMeshNode final : public CScnNode {
public:
    static constexpr uint32_t kFlags = kScnNodeWater | kScnNodeDrawn;
    static constexpr uint8_t kRecordVersion = 5;
    enum EVector : uint32_t { kTextureMapping = 0, kGridLayout = 1, kExtraA = 2, kExtraB = 3 };

    // Material and grid are borrowed; the grid may be null (no draws).
    CScnWaterMeshNode(const CMatMatrix43& transform, CMtlWater* material, CDspMesh* grid);

    // Vector 1 = (cell size, 1, -cell size, cells x + 1).
    void SetGridLayout(float cellSize, uint32_t cellsX, uint32_t cellsZ);

    void Write(CBaseStreamOut& stream) override;
    // The node record, then, unless its version is 0, the water record
    // (versions 0 to 5). False, the node unchanged, when the stream cannot
    // hold the whole water record.
    bool Read(CBaseStreamIn& stream) override;
    // The grid's rectangle, from the template's low level to its y offset.
    void UpdateLocalBounds() override;
    void AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item) override;
    // Same transform, material, grid and flags; fresh material data.
    CScnWaterMeshNode* Clone() const;

    CMtlWater* Material() const { return material_; }
    CDspMesh* Grid() const { return grid_; }
    CDspMaterialDynamicData& Data() { return data_; }
    const CDspMaterialDynamicData& Data() const { return data_; }
    uint8_t WaterVersion() const { return waterVersion_; }
    // The record's two integers (-1 at construction).
    uint32_t Integer(uint32_t i) const { return data_.slots[i]; }

private:
    CMtlWater* material_;
    CDspMesh* grid_;
    CDspMaterialDynamicData data_;
    uint8_t waterVersion_ = 0;
    // The grid's extent, when a layout was set.
    float cellSize_ = 0.0f;
    uint32_t cellsX_ = 0;
    uint32_t cellsZ_ = 0;
};
