// DXT compression of a 1024 x 1024 light map (a hue sweep with an intensity
// ramp) by each kind, and the light-map codec's decode of a 512 x 512
// four-channel image beside libpgf's own loop on the same bytes.
// goal: 0.33x BM_Dxt5Plain for BM_Dxt5SSE2
// goal: 0.33x BM_Dxt1Plain for BM_Dxt1SSE2
// goal: 1.1x BM_LibpgfDecode for BM_CodecDecode
#include "tools/visual/ToolLightMapImages.h"
#include "visual/ICmCreateDXT.h"
#include "visual/LightMapImageCodec.h"

#include <PGFimage.h>
#include <PGFstream.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Makes the hue-sweep pictures that both comparisons run on. RunDxt compresses one with the
// compressor its flags select, and the small benchmarks below it fix those flags. EncodedImage
// encodes a smaller one once, and the two decode benchmarks read those same bytes. The pictures
// are static and built before the timing loops, so making them is not measured.
std::vector<uint8_t> HueSweep(int32_t width, int32_t height)
{
    return Tools::LightMapPixels(Tools::ELightMapPattern::HueSweep, static_cast<uint32_t>(width),
                                 static_cast<uint32_t>(height), 4);
}

constexpr int32_t kSide = 1024;

void RunDxt(benchmark::State& state, bool useSSE2, bool useMMX, bool alpha)
{
    static const std::vector<uint8_t> image = HueSweep(kSide, kSide);
    // One byte per pixel is what DXT5 needs: 65,536 blocks of 4 x 4 at 16 bytes each. DXT1 uses 8
    // bytes a block and fills half.
    std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide);
    std::unique_ptr<Visual::CICmCreateDXT> kind(Visual::CreateDXTCompressor(useSSE2, useMMX));
    for (auto _ : state) {
        benchmark::DoNotOptimize(kind->Compress(image.data(), out.data(), kSide, kSide, alpha));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// The flags are SSE2, MMX and alpha, in that order; alpha separates the DXT5 runs from the DXT1
// runs.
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
        // Copied out because the codec, and its buffer with it, ends with this lambda.
        return std::vector<uint8_t>(codec.Buffer(), codec.Buffer() + codec.ResultBytes());
    }();
    return bytes;
}

void BM_CodecDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = EncodedImage();
    // One codec serves all passes, whereas the libpgf loop makes a new image each time.
    Visual::CLightMapImageCodec codec;
    for (auto _ : state) {
        if (!codec.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), false)) {
            state.SkipWithError("the codec refused the image");
            break;
        }
        benchmark::DoNotOptimize(codec.Buffer());
    }
}
BENCHMARK(BM_CodecDecode);

void BM_LibpgfDecode(benchmark::State& state)
{
    // A copy, because libpgf's memory stream takes a pointer to non-const bytes.
    std::vector<uint8_t> bytes = EncodedImage();
    std::vector<uint8_t> pixels(512 * 512 * 4);
    for (auto _ : state) {
        // A new stream each pass, so that reading starts at the first byte again.
        CPGFMemoryStream stream(bytes.data(), bytes.size());
        CPGFImage image;
        image.Open(&stream);
        image.Read();
        // The pitch is 512 x 4 = 2048 bytes a row, at 32 bits a pixel, which fills pixels exactly.
        image.GetBitmap(512 * 4, pixels.data(), 32);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_LibpgfDecode);

}  // namespace
