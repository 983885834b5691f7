// One mesh instance's materials: a pointer per sub-mesh, set from the
// sub-meshes' own materials, through which the visual world replaces the
// materials of that instance alone. The materials are not owned.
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
    // Entry index; an index at or beyond the count changes nothing.
    void Set(uint32_t index, CDspMaterial* material);

    uint32_t Count() const { return uint32_t(materials_.size()); }
    CDspMaterial* Get(uint32_t index) const { return index < Count() ? materials_[index] : nullptr; }
    // One pointer per sub-mesh, as a mesh node's material set takes them.
    CDspMaterial* const* Data() const { return materials_.data(); }

private:
    std::vector<CDspMaterial*> materials_;
};
