#include "platform/win32/Win32Handle.h"

namespace Win32 {

void CKernelObject::Release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool CKernelObject::Wait(DWORD milliseconds)
{
    std::unique_lock<std::mutex> guard(mutex);
    auto ready = [this] { return IsSignalled(); };
    if (milliseconds == INFINITE) {
        signalled.wait(guard, ready);
    } else if (!signalled.wait_for(guard, std::chrono::milliseconds(milliseconds), ready)) {
        return false;
    }
    OnAcquired();
    return true;
}

CKernelObject* FromHandle(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return static_cast<CKernelObject*>(handle);
}

}  // namespace Win32

BOOL CloseHandle(HANDLE handle)
{
    Win32::CKernelObject* object = Win32::FromHandle(handle);
    if (object == nullptr)
        return FALSE;
    object->Release();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    Win32::CKernelObject* object = Win32::FromHandle(handle);
    if (object == nullptr)
        return WAIT_FAILED;
    return object->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
