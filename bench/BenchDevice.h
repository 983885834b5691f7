// What the benchmarks that draw through the device share.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/d3d9/core/D3D9Test.h"

// A refused draw costs the device a message instead of the draw: a figure
// taken over refused draws would time the wrong work.
inline void BenchFailOnRefusedDraws(benchmark::State& state, IDirect3DDevice9* device)
{
    const std::vector<std::string> errors = platform::d3d9::test::ValidationErrors(device);
    if (!errors.empty())
        state.SkipWithError(errors.front().c_str());
    platform::d3d9::test::ClearLogs(device);
}
