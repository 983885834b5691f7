#include "materials/MtlMaterialCallbacks.h"

CDspMaterial* CMtlMaterialCallbacks::Create(uint16_t, CBaseStreamIn&)
{
    return nullptr;
}

bool CMtlMaterialCallbacks::Describe(uint16_t, CDspMaterialDescription&)
{
    return false;
}
