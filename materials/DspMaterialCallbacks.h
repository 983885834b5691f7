// The factory interface through which the material-record reader builds the
// materials of types the display layer does not know itself. The display
// main object keeps a list of them and asks them in order.
#pragma once

#include <cstdint>

class CBaseStreamIn;
class CDspMaterial;
class CDspMaterialDescription;

class CDspMaterialCallbacks {
public:
    // A new material for the type code, or null without reading the stream
    // when the code is not this factory's.
    virtual CDspMaterial* Create(uint16_t typeCode, CBaseStreamIn& stream) = 0;
    // True when the code is known and the description was filled.
    virtual bool Describe(uint16_t typeCode, CDspMaterialDescription& description) = 0;
    virtual ~CDspMaterialCallbacks() = default;
};
