// The drawing half of a material type: one object per type, made on the
// first Begin of a material of that type and kept in the type's slot until
// released. It registers itself in the display's handler table so that the
// display can release every handler when the device goes away.
#pragma once

#include <cstdint>
#include <new>
#include <string>

class CDspMaterialHandler {
public:
    explicit CDspMaterialHandler(const char* name = "");
    CDspMaterialHandler(const CDspMaterialHandler&) = delete;
    CDspMaterialHandler& operator=(const CDspMaterialHandler&) = delete;

    // Deletes the handler and empties its type's slot.
    virtual void Release() = 0;
    virtual void OnDeviceReset() {}
    virtual ~CDspMaterialHandler();

    const std::string& GetName() const { return name_; }
    // -1 when the table was full: the handler works but is not released by
    // the display.
    int32_t HandlerIndex() const { return index_; }

private:
    std::string name_;
    int32_t index_ = -1;
};

// A handler type's one process-wide slot: made on first use, emptied by
// Release. Handler is constructible without arguments.
template <typename Handler>
class TDspHandlerSlot {
public:
    static Handler* Get()
    {
        if (!instance_) {
            instance_ = new (std::nothrow) Handler();
        }
        return instance_;
    }
    static Handler* Peek() { return instance_; }
    static void Clear(Handler* handler)
    {
        if (instance_ == handler) {
            instance_ = nullptr;
        }
    }

private:
    static inline Handler* instance_ = nullptr;
};

// The usual Release of a handler kept in a TDspHandlerSlot.
#define DSP_HANDLER_RELEASE(Handler)         \
    void Release() override                  \
    {                                        \
        TDspHandlerSlot<Handler>::Clear(this); \
        delete this;                         \
    }
