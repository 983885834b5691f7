// The material over one engine material of the scene. Survives scene resets:
// the engine material is saved into the stored description, released with the
// old scene and made again in the new one.
#pragma once

#include "physics/PskMaterial.h"
#include "platform/physx/NxPhysics.h"

class CPskMainNX;

class CPskMaterialNX : public CPskMaterial {
public:
    // Takes over the engine material and becomes its user pointer.
    CPskMaterialNX(CPskMainNX* owner, const std::string& lowerCaseName, NxMaterial* engineMaterial);
    // Leaves the owner's map and releases the engine material, unless the
    // owner has detached it first.
    ~CPskMaterialNX() override;

    void Apply() override;

    uint16_t GetEngineIndex() const { return engineIndex; }
    NxMaterial* GetEngineMaterial() const { return engineMaterial; }

    // For the scene reset: the engine material goes, its values stay in the
    // stored description; Attach takes a new engine material.
    void SaveAndDetachEngineMaterial();
    void AttachEngineMaterial(NxMaterial* material);
    const NxMaterialDesc& GetStoredDescription() const { return storedDescription; }
    // For the owner's destruction: the destructor then touches nothing.
    void DetachOwner() { owner = nullptr; }

private:
    CPskMainNX* owner;
    uint16_t engineIndex = 0;
    NxMaterialDesc storedDescription;
    NxMaterial* engineMaterial = nullptr;
};
