// The video player's per-frame update of a 1280 x 720 video on the headless
// device (the grabber's newest buffer, the flipped copy into the locked
// texture, position, state and events), beside a plain copy of the same
// bytes: the buffer into an array, then row by row upside down into another.
// The graph's clock stands still, so every update copies the same frame.
// goal: 2x BM_PlainFrameCopy for BM_VideoUpdate
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "display/DspEngine.h"
#include "display/dx9/DspMainDX9.h"
#include "platform/dshow/dshow_testing.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/video/ToolVideoWriter.h"
#include "ui/UIVideo.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

SToolVideo Video()
{
    SToolVideo video;
    video.width = kWidth;
    video.height = kHeight;
    video.frames = 3;
    return video;
}

void BM_VideoUpdate(benchmark::State& state)
{
    const std::string path = "/tmp/video_update_bench_" + std::to_string(getpid()) + ".wmv";
    if (!ToolWriteVideoFile(path, Video())) {
        state.SkipWithError("the writer made no video");
        return;
    }
    DShowTestSetClock(0.05);
    CDspMainDX9* display = ToolMakeWindowedDisplay();
    {
        CUIVideoAVIWin32 player(SUIRect{0, 0, 1280, 1024});
        if (!player.Open(path) || !player.Play(false)) {
            state.SkipWithError("the video did not open");
        } else {
            for (auto _ : state) {
                player.Update();
            }
            if (!player.playing) {
                state.SkipWithError("the video stopped");
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
    display->Release();
    DspClearEngine();
    DShowTestClearClock();
    std::remove(path.c_str());
}
BENCHMARK(BM_VideoUpdate)->Unit(benchmark::kMicrosecond);

void BM_PlainFrameCopy(benchmark::State& state)
{
    const size_t row = size_t(kWidth) * 4;
    std::vector<uint8_t> source(row * kHeight, 0x5A), frame(row * kHeight), texture(row * kHeight);
    for (auto _ : state) {
        std::memcpy(frame.data(), source.data(), frame.size());
        for (int32_t i = 0; i < kHeight; ++i) {
            std::memcpy(texture.data() + size_t(i) * row, frame.data() + size_t(kHeight - 1 - i) * row, row);
        }
        benchmark::DoNotOptimize(texture.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_PlainFrameCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
