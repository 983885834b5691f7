#include "display/DspMeshMaterials.h"

#include "materials/DspMeshFile.h"

CDspMeshMaterials::CDspMeshMaterials(const CDspMeshFile& mesh) : mesh_(&mesh)
{
    entries_.reserve(mesh.subMeshes.size());
    for (const CDspMeshFile::SSubMesh& sub : mesh.subMeshes) {
        entries_.push_back(sub.material);
    }
}

void CDspMeshMaterials::SetAll(CDspMaterial* material)
{
    for (CDspMaterial*& entry : entries_) {
        entry = material;
    }
}

void CDspMeshMaterials::Set(uint32_t index, CDspMaterial* material)
{
    if (index < entries_.size()) {
        entries_[index] = material;
    }
}
