// Stand-in for the material handler until the material layer lands: only
// what the display main object asks of it (registration in the handler
// table, the device-reset hook, release at shutdown).
#pragma once

#include <cstdint>

class CDspMaterialHandler {
public:
    CDspMaterialHandler();
    virtual ~CDspMaterialHandler();
    virtual void OnDeviceReset() {}
    virtual void Release() { delete this; }

    int32_t HandlerIndex() const { return index_; }

private:
    int32_t index_ = -1;
};
