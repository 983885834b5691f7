#include "physics/PskMaterial.h"

#include "physics/PskMainNX.h"
#include "physics/PskMaterialNX.h"

void CPskMaterial::SetStaticFriction(float first, float second)
{
    staticFriction = first;
    staticFriction2 = second == -1.0f ? first : second;
    Apply();
}

void CPskMaterial::SetDynamicFriction(float first, float second)
{
    dynamicFriction = first;
    dynamicFriction2 = second == -1.0f ? first : second;
    Apply();
}

void CPskMaterial::SetRestitution(float value)
{
    restitution = value;
    Apply();
}

CPskMaterialNX::CPskMaterialNX(CPskMainNX* mainObject, const std::string& lowerCaseName, NxMaterial* material)
    : CPskMaterial(lowerCaseName), owner(mainObject)
{
    AttachEngineMaterial(material);
}

CPskMaterialNX::~CPskMaterialNX()
{
    if (owner != nullptr)
        owner->OnMaterialReleased(*this);
}

void CPskMaterialNX::Apply()
{
    if (engineMaterial == nullptr)
        return;
    engineMaterial->setRestitution(restitution);
    engineMaterial->setStaticFriction(staticFriction);
    engineMaterial->setDynamicFriction(dynamicFriction);
    engineMaterial->setDirOfAnisotropy(NxVec3(anisotropy.x, anisotropy.y, anisotropy.z));
    // 2 is set always, as the engine's materials expect.
    NxU32 engineFlags = 2;
    if (frictionDisabled)
        engineFlags |= NX_MF_DISABLE_FRICTION;
    if (anisotropy.Length() > 0.0f)
        engineFlags |= NX_MF_ANISOTROPIC;
    engineMaterial->setFlags(engineFlags);
}

void CPskMaterialNX::SaveAndDetachEngineMaterial()
{
    if (engineMaterial == nullptr)
        return;
    engineMaterial->saveToDesc(storedDescription);
    engineMaterial->userData = nullptr;
    engineMaterial = nullptr;
}

void CPskMaterialNX::AttachEngineMaterial(NxMaterial* material)
{
    engineMaterial = material;
    if (material != nullptr) {
        material->userData = this;
        engineIndex = material->getMaterialIndex();
    }
}
