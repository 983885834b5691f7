// A test program linking this replaces the global operator new with
// counting ones that every allocation goes through, libraries' own
// included: tests show that a call allocates nothing, or nothing above a
// size (a count read from a file must not size an allocation before the
// bytes are there).
#pragma once

#include <cstddef>

long TestAllocationCount();
// The largest single request since the last reset.
size_t TestLargestAllocation();
void TestResetLargestAllocation();
