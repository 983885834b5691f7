// Stand-in for the material family's factory until the family is built: the
// program registers it with the display at start-up and removes it at exit,
// and it knows no type code yet, so every record of the family reads as no
// material.
#pragma once

#include "materials/DspMaterialCallbacks.h"

class CMtlMaterialCallbacks final : public CDspMaterialCallbacks {
public:
    CDspMaterial* Create(uint16_t typeCode, CBaseStreamIn& stream) override;
    bool Describe(uint16_t typeCode, CDspMaterialDescription& description) override;
};
