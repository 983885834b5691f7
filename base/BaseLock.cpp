#include "base/BaseLock.h"

#include "platform/win32/Win32Sync.h"

CBaseCriticalSection::CBaseCriticalSection() : section(new CRITICAL_SECTION)
{
    InitializeCriticalSectionAndSpinCount(section, 4000);
}

CBaseCriticalSection::~CBaseCriticalSection()
{
    DeleteCriticalSection(section);
    delete section;
}

void CBaseCriticalSection::Enter()
{
    EnterCriticalSection(section);
}

void CBaseCriticalSection::Leave()
{
    LeaveCriticalSection(section);
}
