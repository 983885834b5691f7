#include "display/DspMeshMaterials.h"

#include "materials/DspMeshFile.h"

// Every sub-mesh has its entry: a count of 255 or more is not cut short.
CDspMeshMaterials::CDspMeshMaterials(const CDspMeshFile& mesh)
{
    materials_.reserve(mesh.subMeshes.size());
    for (const CDspMeshFile::SSubMesh& sub : mesh.subMeshes) {
        materials_.push_back(sub.material);
    }
}

void CDspMeshMaterials::SetAll(CDspMaterial* material)
{
    for (CDspMaterial*& entry : materials_) {
        entry = material;
    }
}

void CDspMeshMaterials::Set(uint32_t index, CDspMaterial* material)
{
    if (index < materials_.size()) {
        materials_[index] = material;
    }
}
