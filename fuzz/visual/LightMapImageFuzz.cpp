// fuzz max_len: 65536
// fuzz slow: the seeds are light maps of the sizes the levels use (up to
// 512 x 512 pixels), and every four-channel input is decoded whole and
// compressed to DXT5 as a worker does: under the sanitizers a 512 x 512 map
// takes some tens of milliseconds.
//
// Drives the light-map image codec's Decode over arbitrary bytes, and on a
// four-channel image runs what a light-map worker does next: every pixel
// normalised (the largest colour byte into the alpha) and DXT5 of the
// result. A decoded image must fill exactly width x height x 4 bytes.
#include "fuzz/FuzzSupport.h"
#include "math/MatColor.h"
#include "tools/visual/ToolLightMapImages.h"
#include "visual/ICmCreateDXT.h"
#include "visual/LightMapImageCodec.h"

#include <cstdint>
#include <memory>
#include <vector>

// libpgf 7.21 keeps blocks that CPGFImage::Open and SetHeader take with
// new[] past the image's destruction; they are not the wrapper's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:CPGFImage::Open\nleak:CPGFImage::SetHeader\n";
}

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    using Tools::ELightMapPattern;
    struct Seed {
        const char* name;
        ELightMapPattern pattern;
        uint32_t width, height, channels, quality;
    };
    const Seed list[] = {
        {"gradient-4", ELightMapPattern::Gradient, 32, 16, 4, 0},
        {"hue-4-q3", ELightMapPattern::HueSweep, 64, 64, 4, 3},
        {"noise-3", ELightMapPattern::Noise, 12, 20, 3, 0},
        {"odd-4", ELightMapPattern::Noise, 6, 5, 4, 2},
        // Light maps of the sizes the levels use.
        {"hue-256-4", ELightMapPattern::HueSweep, 256, 256, 4, 0},
        {"hue-512-4-q3", ELightMapPattern::HueSweep, 512, 512, 4, 3},
    };
    for (const Seed& s : list) {
        seeds.Add(s.name, Tools::WriteLightMapImage(Tools::LightMapPixels(s.pattern, s.width, s.height, s.channels),
                                                    s.width, s.height, s.channels, s.quality));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Visual::CLightMapImageCodec codec;
    static std::unique_ptr<Visual::CICmCreateDXT> dxt(Visual::CreateDXTCompressor(true, false));
    if (size > 65536) return 0;
    if (!codec.Decode(data, static_cast<uint32_t>(size), false)) {
        FuzzCheck(codec.ResultBytes() == 0);
        return 0;
    }
    FuzzCheck(codec.ResultBytes() == codec.Width() * codec.Height() * codec.Channels());
    if (codec.Channels() != 4) return 0;
    std::vector<uint8_t> pixels(codec.Buffer(), codec.Buffer() + codec.ResultBytes());
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i + 3] = MatNormalizeColorBytes(&pixels[i], false);
    std::vector<uint8_t> out(pixels.size());
    const uint32_t written = dxt->Compress(pixels.data(), out.data(), static_cast<int32_t>(codec.Width()),
                                           static_cast<int32_t>(codec.Height()), true);
    const bool blocks = codec.Width() % 4 == 0 && codec.Height() % 4 == 0;
    FuzzCheck(written == (blocks ? codec.ResultBytes() / 4 : 0));
    return 0;
}
