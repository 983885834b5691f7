// Stand-in until the display layer's own per-instance material list lands:
// only what the visual world's resource instances use of it. One material
// pointer per sub-mesh of a mesh file, starting from the sub-meshes' own
// materials; the list owns none of them.
#pragma once

#include <cstdint>
#include <vector>

class CDspMaterial;
class CDspMeshFile;

class CDspMeshMaterials {
public:
    explicit CDspMeshMaterials(const CDspMeshFile& mesh);

    // Every entry.
    void SetAll(CDspMaterial* material);
    // An index at or beyond the count changes nothing.
    void Set(uint32_t index, CDspMaterial* material);
    CDspMaterial* Get(uint32_t index) const { return index < entries_.size() ? entries_[index] : nullptr; }
    uint32_t GetCount() const { return uint32_t(entries_.size()); }
    // What a mesh node draws with, one pointer per sub-mesh.
    CDspMaterial* const* GetMaterials() const { return entries_.data(); }
    const CDspMeshFile& GetMesh() const { return *mesh_; }

private:
    const CDspMeshFile* mesh_;
    std::vector<CDspMaterial*> entries_;
};
