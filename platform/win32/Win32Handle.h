// Kernel objects behind the layer's HANDLEs. Internal to platform/win32.
// A handle is a counted reference: CloseHandle drops the caller's one, and
// a thread keeps its own object alive until it has ended.
#pragma once

#include "platform/win32/Win32Types.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Win32 {

class CKernelObject {
public:
    CKernelObject() = default;
    virtual ~CKernelObject() = default;
    CKernelObject(const CKernelObject&) = delete;
    CKernelObject& operator=(const CKernelObject&) = delete;

    void AddRef() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Blocks until signalled or the time-out passes; true when signalled.
    bool Wait(DWORD milliseconds);

protected:
    // Called under 'mutex': whether a waiter may return now, and what taking
    // the signal does (an auto-reset event clears itself).
    virtual bool IsSignalled() const = 0;
    virtual void OnAcquired() {}

    std::mutex mutex;
    std::condition_variable signalled;

private:
    std::atomic<int32_t> references{1};
};

CKernelObject* FromHandle(HANDLE handle);

}  // namespace Win32
