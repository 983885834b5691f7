// Critical sections, the guard that holds one, and the class-level locking
// policy of the small-object allocator. Sections are recursive for the
// thread that holds them.
#pragma once

#include "platform/win32/Win32Sync.h"

class CBaseCriticalSection {
public:
    CBaseCriticalSection();
    virtual ~CBaseCriticalSection();
    CBaseCriticalSection(const CBaseCriticalSection&) = delete;
    CBaseCriticalSection& operator=(const CBaseCriticalSection&) = delete;

    void Enter() { EnterCriticalSection(section); }
    void Leave() { LeaveCriticalSection(section); }

private:
    CRITICAL_SECTION* section;
};

class CBaseLockGuard {
public:
    explicit CBaseLockGuard(CBaseCriticalSection& section) : section(section) { section.Enter(); }
    ~CBaseLockGuard() { section.Leave(); }
    CBaseLockGuard(const CBaseLockGuard&) = delete;
    CBaseLockGuard& operator=(const CBaseLockGuard&) = delete;

private:
    CBaseCriticalSection& section;
};

// One lock for every object of the host class. The section is made on first
// use and deliberately never destroyed: objects freed by destructors that run
// during process exit still take it.
template <class Host>
class CBaseClassLevelLockable {
public:
    static CBaseCriticalSection& GetLock()
    {
        static CBaseCriticalSection* section = new CBaseCriticalSection();
        return *section;
    }

    class Lock {
    public:
        Lock() : guard(GetLock()) {}

    private:
        CBaseLockGuard guard;
    };
};
