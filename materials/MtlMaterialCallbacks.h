// The factory of the two-letter material family: builds a member from its
// record by type code and describes a type for tools, over one table of the
// family's codes. A code whose class is not built yet has no entry in use:
// its records read past like any unknown code.
#pragma once

#include "materials/DspMaterialCallbacks.h"

class CMtlMaterialCallbacks final : public CDspMaterialCallbacks {
public:
    using CreateFunction = CDspMaterial* (*)(CBaseStreamIn& stream);
    using DescribeFunction = void (*)(CDspMaterialDescription& description);

    CDspMaterial* Create(uint16_t typeCode, CBaseStreamIn& stream) override;
    bool Describe(uint16_t typeCode, CDspMaterialDescription& description) override;

    // A class built elsewhere takes its code's entry; false for a code not
    // of the family.
    static bool Join(uint16_t typeCode, CreateFunction create, DescribeFunction describe);
    // Whether the code's class is built.
    static bool Knows(uint16_t typeCode);
};
