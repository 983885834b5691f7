// DXT compression of a 1024 x 1024 light map (a hue sweep with an intensity
// ramp) by each kind, and the light-map codec's decode of a 512 x 512
// four-channel image beside libpgf's own loop on the same bytes.
// goal: 0.33x BM_Dxt5Plain for BM_Dxt5SSE2
// goal: 0.33x BM_Dxt1Plain for BM_Dxt1SSE2
// goal: 1.1x BM_LibpgfDecode for BM_CodecDecode
#include "visual/ICmCreateDXT.h"
#include "visual/LightMapImageCodec.h"

#include <PGFimage.h>
#include <PGFstream.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Blue, green, red, alpha: hue across, intensity down, alpha a diagonal.
std::vector<uint8_t> HueSweep(int32_t width, int32_t height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
        const int32_t intensity = 255 * y / std::max(1, height - 1);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t hue = 1536 * x / width;
            const int32_t f = hue % 256;
            int32_t r = 0, g = 0, b = 0;
            switch (hue / 256) {
            case 0: r = 255; g = f; break;
            case 1: r = 255 - f; g = 255; break;
            case 2: g = 255; b = f; break;
            case 3: g = 255 - f; b = 255; break;
            case 4: r = f; b = 255; break;
            default: r = 255; b = 255 - f; break;
            }
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(b * intensity / 255);
            p[1] = static_cast<uint8_t>(g * intensity / 255);
            p[2] = static_cast<uint8_t>(r * intensity / 255);
            p[3] = static_cast<uint8_t>((x + y) / 8);
        }
    }
    return pixels;
}

constexpr int32_t kSide = 1024;

void RunDxt(benchmark::State& state, bool useSSE2, bool useMMX, bool alpha)
{
    static const std::vector<uint8_t> image = HueSweep(kSide, kSide);
    std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide);
    std::unique_ptr<Visual::CICmCreateDXT> kind(Visual::CreateDXTCompressor(useSSE2, useMMX));
    for (auto _ : state) {
        benchmark::DoNotOptimize(kind->Compress(image.data(), out.data(), kSide, kSide, alpha));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_Dxt5Plain(benchmark::State& state) { RunDxt(state, false, false, true); }
void BM_Dxt5MMX(benchmark::State& state) { RunDxt(state, false, true, true); }
void BM_Dxt5SSE2(benchmark::State& state) { RunDxt(state, true, false, true); }
void BM_Dxt1Plain(benchmark::State& state) { RunDxt(state, false, false, false); }
void BM_Dxt1MMX(benchmark::State& state) { RunDxt(state, false, true, false); }
void BM_Dxt1SSE2(benchmark::State& state) { RunDxt(state, true, false, false); }
BENCHMARK(BM_Dxt5Plain);
BENCHMARK(BM_Dxt5MMX);
BENCHMARK(BM_Dxt5SSE2);
BENCHMARK(BM_Dxt1Plain);
BENCHMARK(BM_Dxt1MMX);
BENCHMARK(BM_Dxt1SSE2);

const std::vector<uint8_t>& EncodedImage()
{
    static const std::vector<uint8_t> bytes = [] {
        const std::vector<uint8_t> pixels = HueSweep(512, 512);
        Visual::CLightMapImageCodec codec;
        codec.Encode(pixels.data(), static_cast<uint32_t>(pixels.size()), 512, 512, 4, 0, false);
        return std::vector<uint8_t>(codec.Buffer(), codec.Buffer() + codec.ResultBytes());
    }();
    return bytes;
}

void BM_CodecDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = EncodedImage();
    Visual::CLightMapImageCodec codec;
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), false));
    }
}
BENCHMARK(BM_CodecDecode);

void BM_LibpgfDecode(benchmark::State& state)
{
    std::vector<uint8_t> bytes = EncodedImage();
    std::vector<uint8_t> pixels(512 * 512 * 4);
    for (auto _ : state) {
        CPGFMemoryStream stream(bytes.data(), bytes.size());
        CPGFImage image;
        image.Open(&stream);
        image.Read();
        image.GetBitmap(512 * 4, pixels.data(), 32);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_LibpgfDecode);

}  // namespace
