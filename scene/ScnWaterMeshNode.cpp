/*
 * Places a water grid in the scene, keeps its per-instance shader data and saves and loads that
 * data. The constructor or SetGridLayout sets the grid's extent, from which the bounds follow, and
 * AddRenderItems passes the data along with the shared material and mesh. Write stores the newest
 * record layout, while Read also takes the older ones, so the two must change together.
 */
#include "scene/ScnWaterMeshNode.h"

#include "base/BaseStream.h"
#include "materials/MtlWater.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"

#include <cstring>

namespace {

void SetVector(float (&v)[4], float x, float y, float z, float w)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

}  // namespace

CScnWaterMeshNode::CScnWaterMeshNode(const CMatMatrix43& transform, CMtlWater* material, CDspMesh* grid)
    : CScnNode(transform), material_(material), grid_(grid), data_(4, 0)
{
    SetVector(data_.vectors[kTextureMapping], 1.0f, 1.0f, 0.0f, 0.0f);
    SetVector(data_.vectors[kGridLayout], 0.0f, -1.0f, 0.0f, 1.0f);
    data_.slots[0] = data_.slots[1] = UINT32_MAX;
    flags |= kFlags;
    // The cast gives null for a null grid or another mesh type, and the extent then stays zero.
    // The layout vector keeps its negative y either way.
    if (const auto* meshGrid = dynamic_cast<const CDspMeshGrid*>(grid)) {
        cellSize_ = meshGrid->CellSize();
        cellsX_ = meshGrid->Columns();
        cellsZ_ = meshGrid->Rows();
    }
    UpdateLocalBounds();
    UpdateWorldBounds();
}

void CScnWaterMeshNode::SetGridLayout(float cellSize, uint32_t cellsX, uint32_t cellsZ)
{
    // A cell size of 2 with 10 cells across gives (2, 1, -2, 11): w counts the vertices in a row,
    // one more than the cells.
    SetVector(data_.vectors[kGridLayout], cellSize, 1.0f, -cellSize, float(cellsX + 1));
    cellSize_ = cellSize;
    cellsX_ = cellsX;
    cellsZ_ = cellsZ;
    UpdateLocalBounds();
    UpdateWorldBounds();
}

void CScnWaterMeshNode::Write(CBaseStreamOut& stream)
{
    CScnNode::Write(stream);
    stream.WriteUInt8(kRecordVersion);
    stream.WriteArray(data_.vectors[kTextureMapping], 4);
    stream.WriteArray(data_.vectors[kExtraA], 4);
    stream.WriteUInt32(data_.slots[0]);
    stream.WriteArray(data_.vectors[kExtraB], 4);
    stream.WriteUInt32(data_.slots[1]);
}

bool CScnWaterMeshNode::Read(CBaseStreamIn& stream)
{
    if (!CScnNode::Read(stream)) {
        return false;
    }
    if (version == 0) {
        return true;
    }
    uint8_t readVersion = 0;
    if (!BaseReadChecked(stream, readVersion)) {
        return false;
    }
    // Bytes after the version byte: 4 for versions 0 and 1, 20 for 2, 16 for 3, 36 for 4 and 56
    // for 5. Checking them all first leaves the water fields untouched when the record is cut
    // short.
    const uint64_t size = (readVersion < 3 ? 4 : 0) + (readVersion >= 2 ? 16 : 0) + (readVersion >= 4 ? 20 : 0) +
                          (readVersion >= 5 ? 20 : 0);
    if (!BaseReadCheckedSpace(stream, size)) {
        return false;
    }
    waterVersion_ = readVersion;
    if (readVersion < 3) {
        uint32_t discarded = 0;
        stream.ReadUInt32(discarded);
    }
    if (readVersion >= 2) {
        stream.ReadArray(data_.vectors[kTextureMapping], 4);
    }
    if (readVersion >= 4) {
        stream.ReadArray(data_.vectors[kExtraA], 4);
        stream.ReadUInt32(data_.slots[0]);
    }
    if (readVersion >= 5) {
        stream.ReadArray(data_.vectors[kExtraB], 4);
        stream.ReadUInt32(data_.slots[1]);
    } else if (readVersion >= 3) {
        // Records of versions 3 and 4 have no second set, so it takes the first set's values.
        std::memcpy(data_.vectors[kExtraB], data_.vectors[kExtraA], sizeof(data_.vectors[kExtraB]));
        data_.slots[1] = data_.slots[0];
    }
    return true;
}

void CScnWaterMeshNode::UpdateLocalBounds()
{
    float low = 0.0f, high = 0.0f;
    if (material_) {
        low = material_->Template().lowLevel;
        high = material_->Template().yOffset;
    }
    const float width = cellSize_ * float(cellsX_);
    const float depth = cellSize_ * float(cellsZ_);
    // The grid runs from the origin towards +x and -z: 10 by 5 cells of size 2 span x 0 to 20 and
    // z -10 to 0.
    localBounds.Set(0.0f, low, -depth, width, high, 0.0f);
}

void CScnWaterMeshNode::AddRenderItems(CScnList& list, CDspContext*, SScnRenderItem* item)
{
    if (material_ && grid_) {
        list.AddMaterialItem(*material_, item, *grid_, &data_, nullptr);
    }
}

CScnWaterMeshNode* CScnWaterMeshNode::Clone() const
{
    auto* node = new CScnWaterMeshNode(transform, material_, grid_);
    node->flags = flags;
    // Copies the extent directly, because SetGridLayout would also rewrite the layout vector.
    if (cellSize_ != 0.0f || cellsX_ || cellsZ_) {
        node->cellSize_ = cellSize_;
        node->cellsX_ = cellsX_;
        node->cellsZ_ = cellsZ_;
        node->UpdateLocalBounds();
        node->UpdateWorldBounds();
    }
    return node;
}
