// Counts the global allocations made between start and stop, so that a test
// can show that a frame reuses the storage of the one before.
#pragma once

namespace scntest {

// Counting only when `on`; the count starts from 0.
void StartCountingAllocations(bool on);
long StopCountingAllocations();

}  // namespace scntest
