// The count over the test program's counting operator new.
#include "tests/scene/ScnAllocationCount.h"

#include "tests/support/TestAllocations.h"

namespace {
bool gCounting = false;
long gStart = 0;
}  // namespace

namespace scntest {

void StartCountingAllocations(bool on)
{
    gCounting = on;
    gStart = TestAllocationCount();
}

long StopCountingAllocations()
{
    const long counted = gCounting ? TestAllocationCount() - gStart : 0;
    gCounting = false;
    return counted;
}

}  // namespace scntest
