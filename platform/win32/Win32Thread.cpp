#include "platform/win32/Win32Thread.h"

#include "platform/win32/Win32Handle.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class CThread final : public Win32::CKernelObject {
public:
    CThread(LPTHREAD_START_ROUTINE routine, LPVOID parameter) : routine(routine), parameter(parameter) {}

    static void* Trampoline(void* argument)
    {
        CThread* self = static_cast<CThread*>(argument);
        {
            std::lock_guard<std::mutex> guard(self->mutex);
            self->tid = gettid();
            self->started = true;
        }
        self->signalled.notify_all();

        // Runs also when the routine ends the thread early (ExitThread
        // unwinds the stack).
        struct SEnd {
            CThread* self;
            ~SEnd()
            {
                {
                    std::lock_guard<std::mutex> guard(self->mutex);
                    self->ended = true;
                }
                self->signalled.notify_all();
                self->Release();  // the thread's own reference
            }
        } end{self};
        self->routine(self->parameter);
        return nullptr;
    }

    void WaitUntilStarted()
    {
        std::unique_lock<std::mutex> guard(mutex);
        signalled.wait(guard, [this] { return started; });
    }

    DWORD ThreadId()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<DWORD>(tid);
    }

    bool SetPriority(int value)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (ended)
            return false;
        errno = 0;
        int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
        if (errno != 0)
            processNice = 0;
        int nice = std::clamp(processNice + Win32NiceOffsetForPriority(value), -20, 19);
        priority = value;
        // Best effort: without the privilege to raise it, the thread keeps its priority.
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
        return true;
    }

    int Priority()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return priority;
    }

    // A hint, as on Windows, not an affinity: the thread is moved to the
    // processor (at once when it is running, which is where it then wakes
    // while that processor is idle) and stays free to run on any processor
    // it could before, so the scheduler can move it off one that other work
    // keeps busy. Left alone, threads woken together may share a processor
    // until the load is balanced.
    DWORD SetIdealProcessor(DWORD processor)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (ended || processor >= CPU_SETSIZE)
            return static_cast<DWORD>(-1);
        // Holding the mutex keeps the thread from ending, so 'tid' is still its own.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(tid, sizeof(allowed), &allowed) != 0 || !CPU_ISSET(processor, &allowed))
            return static_cast<DWORD>(-1);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        if (sched_setaffinity(tid, sizeof(one), &one) != 0)
            return static_cast<DWORD>(-1);
        sched_setaffinity(tid, sizeof(allowed), &allowed);
        DWORD previous = idealProcessor;
        idealProcessor = processor;
        return previous;
    }

protected:
    bool IsSignalled() const override { return ended; }

private:
    LPTHREAD_START_ROUTINE routine;
    LPVOID parameter;
    pid_t tid = 0;
    bool started = false;
    bool ended = false;
    int priority = THREAD_PRIORITY_NORMAL;
    DWORD idealProcessor = 0;
};

CThread* ThreadFromHandle(HANDLE handle)
{
    return dynamic_cast<CThread*>(Win32::FromHandle(handle));
}

}  // namespace

int Win32NiceOffsetForPriority(int priority)
{
    return -5 * std::clamp(priority, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_HIGHEST);
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId)
{
    if (startAddress == nullptr || creationFlags != 0)
        return nullptr;

    CThread* thread = new CThread(startAddress, parameter);
    thread->AddRef();  // one for the handle, one for the running thread

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN));
    pthread_t handle;
    int result = pthread_create(&handle, &attributes, &CThread::Trampoline, thread);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        thread->Release();
        thread->Release();
        return nullptr;
    }

    thread->WaitUntilStarted();
    if (threadId != nullptr)
        *threadId = thread->ThreadId();
    return static_cast<Win32::CKernelObject*>(thread);
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    CThread* object = ThreadFromHandle(thread);
    return object != nullptr && object->SetPriority(priority) ? TRUE : FALSE;
}

int GetThreadPriority(HANDLE thread)
{
    CThread* object = ThreadFromHandle(thread);
    return object != nullptr ? object->Priority() : THREAD_PRIORITY_ERROR_RETURN;
}

DWORD SetThreadIdealProcessor(HANDLE thread, DWORD idealProcessor)
{
    CThread* object = ThreadFromHandle(thread);
    return object != nullptr ? object->SetIdealProcessor(idealProcessor) : static_cast<DWORD>(-1);
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(gettid());
}

HANDLE GetCurrentProcess()
{
    return INVALID_HANDLE_VALUE;  // the pseudo handle, as on Windows
}

BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask)
{
    if (process != GetCurrentProcess() || processMask == nullptr || systemMask == nullptr)
        return FALSE;
    // The main thread's mask is the process's: a worker may have been pinned.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(getpid(), sizeof(set), &set) != 0)
        return FALSE;
    DWORD_PTR mask = 0;
    for (unsigned cpu = 0; cpu < sizeof(DWORD_PTR) * 8 && cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            mask |= DWORD_PTR(1) << cpu;
    }
    long online = sysconf(_SC_NPROCESSORS_CONF);
    DWORD_PTR system = 0;
    for (long cpu = 0; cpu < online && cpu < long(sizeof(DWORD_PTR) * 8); ++cpu)
        system |= DWORD_PTR(1) << cpu;
    *processMask = mask;
    *systemMask = system | mask;
    return TRUE;
}
