// The base of the system's worker threads.
// A thread object is idle until Start, running until Run returns, and may be
// started again afterwards. With auto-delete the object deletes itself when
// Run returns. Deleting a running thread object waits until Run has returned
// (it is never killed: a killed thread would leave its locks held). That wait
// comes after the derived members are gone, so a worker whose Run touches
// them tells its Run to stop and calls Join in its own destructor.
#pragma once

#include "base/BaseLock.h"

#include <cstdint>
#include <string>

class CBaseThread {
public:
    explicit CBaseThread(bool autoDelete);
    virtual ~CBaseThread();
    CBaseThread(const CBaseThread&) = delete;
    CBaseThread& operator=(const CBaseThread&) = delete;

    // The thread's work; empty in the base.
    virtual void Run() {}

    // priorityIndex 0 to 4: highest, above normal, normal, below normal,
    // lowest. idealProcessor -1 for none, else the index among the processors
    // the process may run on. While the thread runs only the name changes.
    void Start(int32_t priorityIndex, int32_t idealProcessor, const std::string& name);
    bool IsRunning();
    std::string GetName();
    int32_t GetIdealProcessor();

protected:
    // Waits until the current run, if any, has returned; at once when called
    // from the thread itself (an auto-delete worker ending).
    void Join();

    // Guards the fields above and any shared fields of derived workers.
    CBaseCriticalSection lock;

private:
    static uint32_t ThreadProc(void* parameter);
    bool ApplyIdealProcessor();

    bool running = false;
    const bool autoDelete;
    void* threadHandle = nullptr;
    uint32_t threadId = 0;
    int32_t idealProcessor = -1;
    std::string name;
};

// Number of processors in the process's affinity mask (1 when unknown).
int32_t BaseGetProcessorCount();
// The two rules over an affinity mask, apart so that they can be checked.
int32_t BaseCountProcessors(uint64_t affinityMask);
// The processor number of the set bit whose rank among the set bits 0 to 31
// is idealProcessor; -1 when there is none.
int32_t BaseSelectIdealProcessor(uint64_t affinityMask, int32_t idealProcessor);
// The Win32 priority for a priority index.
int BaseThreadPriorityForIndex(int32_t priorityIndex);
