#include "base/BaseEvent.h"

#include "platform/win32/Win32Sync.h"

CBaseEvent::CBaseEvent(bool manualReset, bool initiallySet, const char*)
    : handle(CreateEventA(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr))
{
}

CBaseEvent::~CBaseEvent()
{
    if (handle != nullptr)
        CloseHandle(handle);
}

void CBaseEvent::Set()
{
    SetEvent(handle);
}

void CBaseEvent::Reset()
{
    ResetEvent(handle);
}

bool CBaseEvent::Wait(uint32_t milliseconds)
{
    return WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0;
}
