#include "base/BaseLock.h"

CBaseCriticalSection::CBaseCriticalSection() : section(new CRITICAL_SECTION)
{
    InitializeCriticalSectionAndSpinCount(section, 4000);
}

CBaseCriticalSection::~CBaseCriticalSection()
{
    DeleteCriticalSection(section);
    delete section;
}
