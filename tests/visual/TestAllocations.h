// Every allocation of the visual test program goes through counting
// operators, libraries' own included: tests show that a call allocates
// nothing, or nothing above a size.
#pragma once

#include <cstddef>

long TestAllocationCount();
// The largest single request since the last reset.
size_t TestLargestAllocation();
void TestResetLargestAllocation();
