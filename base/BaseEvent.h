// An unnamed event that threads signal each other with.
#pragma once

#include <cstdint>

class CBaseEvent {
public:
    // The name is a label for the reader of the code; it is not passed on.
    CBaseEvent(bool manualReset, bool initiallySet, const char* name = nullptr);
    ~CBaseEvent();
    CBaseEvent(const CBaseEvent&) = delete;
    CBaseEvent& operator=(const CBaseEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was signalled; false on time-out or failure.
    // An auto-reset event is reset by the wait that takes the signal.
    bool Wait(uint32_t milliseconds);

private:
    void* handle;
};
