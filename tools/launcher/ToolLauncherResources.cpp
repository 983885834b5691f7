/*
 * Checks the launcher's text source against a fixed language list and paints its two images pixel
 * by pixel. Both images take their shape from Flame, turn colours into packed pixels with Rgb, and
 * end in ToolWriteBmp, which expects rows from the top down and stores them from the bottom up.
 */
#include "tools/launcher/ToolLauncherResources.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseUtf.h"

#include <cmath>
#include <iterator>

const char* const kToolLauncherLanguages[9] = {"ger", "eng", "fra", "rus", "cze", "ita", "spa", "jap", "kor"};

bool ToolParseLauncherTexts(const std::string& source, std::vector<SToolLanguageBlock>& blocks, std::string& error)
{
    const std::vector<std::string> languages(std::begin(kToolLauncherLanguages), std::end(kToolLauncherLanguages));
    return ToolParseTextBlocks(source, languages, kToolLauncherTextCount, blocks, error);
}

// Needs at least width * height pixels, and a total size that fits 32 bits. At four bytes a pixel
// rows need no padding: 32 x 32 gives 4096 image bytes and a file of 4150.
std::vector<uint8_t> ToolWriteBmp(uint32_t width, uint32_t height, const std::vector<uint32_t>& argbPixels)
{
    const uint32_t imageBytes = width * height * 4;
    CBaseMemoryStreamOut out;
    out.WriteUInt16(0x4D42);  // "BM"
    out.WriteUInt32(14 + 40 + imageBytes);
    out.WriteUInt32(0);
    out.WriteUInt32(14 + 40);
    out.WriteUInt32(40);
    out.WriteInt32(int32_t(width));
    out.WriteInt32(int32_t(height));
    out.WriteUInt16(1);
    out.WriteUInt16(32);
    out.WriteUInt32(0);  // no compression
    out.WriteUInt32(imageBytes);
    out.WriteInt32(2835);
    out.WriteInt32(2835);
    out.WriteUInt32(0);
    out.WriteUInt32(0);
    // Testing before the decrement lets the unsigned counter reach row 0 and stop without
    // wrapping.
    for (uint32_t row = height; row-- > 0;) {
        for (uint32_t x = 0; x < width; ++x) {
            out.WriteUInt32(argbPixels[size_t(row) * width + x]);
        }
    }
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

namespace {

uint32_t Rgb(double r, double g, double b)
{
    // Clamps to 0..1 before scaling, so a channel can't spill into its neighbour; 0.5 becomes 128.
    auto channel = [](double v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255.0)); };
    return 0xFF000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// A flame over a dark ground: the launcher's mark.
double Flame(double u, double v)
{
    // Half the flame's breadth at height v: 0.1575 at v = 0.25. It is zero or less at the base and
    // from the tip up, where -1 is returned instead of dividing by it. Inside, the result falls
    // from 1 on the axis to 0 at the edge.
    const double width = 0.42 * (1.0 - v) * std::sqrt(std::fmax(v, 0.0));
    return width > 0.0 ? 1.0 - std::fabs(u - 0.5) / width : -1.0;
}

}  // namespace

std::vector<uint8_t> ToolLauncherIcon()
{
    constexpr uint32_t size = 32;
    std::vector<uint32_t> pixels(size * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const double u = (x + 0.5) / size;
            const double v = 1.0 - (y + 0.5) / size;
            // Scaling the height by 1.1 puts the tip at about 0.91, leaving ground above it.
            const double f = Flame(u, v * 1.1);
            pixels[y * size + x] = f > 0.0 ? Rgb(1.0, 0.35 + 0.6 * f, 0.1 * f) : Rgb(0.12, 0.1, 0.1);
        }
    }
    return ToolWriteBmp(size, size, pixels);
}

std::vector<uint8_t> ToolLauncherPicture()
{
    constexpr uint32_t width = 516;
    constexpr uint32_t height = 160;
    std::vector<uint32_t> pixels(width * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double v = double(y) / height;
            double r = 0.08 + 0.35 * v;
            double g = 0.06 + 0.12 * v;
            double b = 0.1;
            // Three flames on the horizon.
            for (int n = 0; n < 3; ++n) {
                const double centre = 0.25 + 0.25 * n;
                const double u = (double(x) / width - centre) * 4.0 + 0.5;
                // The tip lies where 1 - v is 1 / 1.4, so flames start at row 46 of 160.
                const double f = Flame(u, (1.0 - v) * 1.4);
                if (f > 0.0) {
                    r = 1.0;
                    g = 0.3 + 0.6 * f;
                    b = 0.08 * f;
                }
            }
            pixels[size_t(y) * width + x] = Rgb(r, g, b);
        }
    }
    return ToolWriteBmp(width, height, pixels);
}
