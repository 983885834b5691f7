#include "base/BaseThread.h"

#include "platform/win32/Windows.h"

#include <bit>
#include <cassert>

namespace {

uint64_t ProcessAffinityMask()
{
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask))
        return 1;
    return processMask;
}

}  // namespace

int BaseThreadPriorityForIndex(int32_t priorityIndex)
{
    static const int priorities[5] = {
        THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_NORMAL,
        THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_LOWEST,
    };
    assert(priorityIndex >= 0 && priorityIndex < 5);
    if (priorityIndex < 0 || priorityIndex >= 5)
        return THREAD_PRIORITY_NORMAL;
    return priorities[priorityIndex];
}

int32_t BaseCountProcessors(uint64_t affinityMask)
{
    return std::popcount(affinityMask);
}

int32_t BaseSelectIdealProcessor(uint64_t affinityMask, int32_t idealProcessor)
{
    int32_t rank = 0;
    for (int32_t bit = 0; bit < 32; ++bit) {
        if ((affinityMask & (uint64_t(1) << bit)) == 0)
            continue;
        if (rank == idealProcessor)
            return bit;
        ++rank;
    }
    return -1;
}

int32_t BaseGetProcessorCount()
{
    return BaseCountProcessors(ProcessAffinityMask());
}

CBaseThread::CBaseThread(bool autoDelete) : autoDelete(autoDelete)
{
}

CBaseThread::~CBaseThread()
{
    Join();
}

void CBaseThread::Join()
{
    void* handle;
    {
        CBaseLockGuard guard(lock);
        handle = threadHandle;
        threadHandle = nullptr;
    }
    if (handle == nullptr)
        return;
    // An auto-delete worker deletes itself on its own thread, after Run.
    if (threadId != GetCurrentThreadId())
        WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}

void CBaseThread::Start(int32_t priorityIndex, int32_t idealProcessor, const std::string& name)
{
    CBaseLockGuard guard(lock);
    this->name = name;
    if (running)
        return;

    // The previous run's thread has ended (running is cleared last thing).
    if (threadHandle != nullptr) {
        WaitForSingleObject(threadHandle, INFINITE);
        CloseHandle(threadHandle);
        threadHandle = nullptr;
    }

    this->idealProcessor = idealProcessor;
    DWORD id = 0;
    threadHandle = CreateThread(nullptr, 0, &CBaseThread::ThreadProc, this, 0, &id);
    if (threadHandle == nullptr)
        return;
    threadId = id;
    SetThreadPriority(threadHandle, BaseThreadPriorityForIndex(priorityIndex));
    running = true;
}

bool CBaseThread::IsRunning()
{
    CBaseLockGuard guard(lock);
    return running;
}

std::string CBaseThread::GetName()
{
    CBaseLockGuard guard(lock);
    return name;
}

int32_t CBaseThread::GetIdealProcessor()
{
    CBaseLockGuard guard(lock);
    return idealProcessor;
}

bool CBaseThread::ApplyIdealProcessor()
{
    int32_t processor = BaseSelectIdealProcessor(ProcessAffinityMask(), idealProcessor);
    if (processor < 0)
        return false;
    return SetThreadIdealProcessor(threadHandle, DWORD(processor)) != DWORD(-1);
}

uint32_t CBaseThread::ThreadProc(void* parameter)
{
    CBaseThread* self = static_cast<CBaseThread*>(parameter);
    {
        // Waits until Start has finished on the creating thread.
        CBaseLockGuard guard(self->lock);
        if (self->idealProcessor >= 0)
            self->ApplyIdealProcessor();
    }

    self->Run();

    bool deleteSelf;
    {
        CBaseLockGuard guard(self->lock);
        deleteSelf = self->autoDelete;
        self->running = false;
    }
    // Without auto-delete the owner may delete the object from now on.
    if (deleteSelf)
        delete self;
    return 0;
}
