// Test controls of the DirectShow layer: the graphs' clock, a failing Run,
// and rendering from memory (the fuzz target's entry).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dshow/dshow.h"

// Every graph's stream clock runs on the seconds given here instead of the
// steady clock. While it is set, a frame is waited for until the decoder has
// caught up with the clock (as if decoding took no time), so tests are not
// at the mercy of the machine's load.
void DShowTestSetClock(double seconds);
// Back to the steady clock.
void DShowTestClearClock();
// Makes every IMediaControl::Run fail (E_FAIL) while set.
void DShowTestFailRun(bool fail);

// RenderFile over bytes in memory (copied).
HRESULT DShowRenderMemory(IGraphBuilder* graph, const uint8_t* data, size_t size);
// Decodes up to count frames on the caller's thread, from the current
// position; how many were had. The graph must not be running.
uint32_t DShowDecodeFrames(IGraphBuilder* graph, uint32_t count);
// Graphs alive in this process (each one's thread joins before it goes).
uint32_t DShowLiveGraphs();
