#include "tools/client/ToolCursorResources.h"

#include "base/BaseMemoryStream.h"
#include "tools/launcher/ToolLauncherResources.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int kSize = int(kToolCursorSize);
constexpr double kPi = 3.14159265358979323846;

// A shape is a coverage test of a point in picture units (0..32).
using Shape = std::function<bool(double x, double y)>;

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double length = dx * dx + dy * dy;
    const double t = length > 0.0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

Shape Line(double ax, double ay, double bx, double by, double width)
{
    return [=](double x, double y) { return SegmentDistance(x, y, ax, ay, bx, by) <= width * 0.5; };
}

Shape Disc(double cx, double cy, double r)
{
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) <= r; };
}

Shape Ring(double cx, double cy, double r, double width)
{
    return [=](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - r) <= width * 0.5; };
}

// The part of a ring between two angles (radians, y down).
Shape Arc(double cx, double cy, double r, double width, double from, double to)
{
    return [=](double x, double y) {
        double a = std::atan2(y - cy, x - cx);
        while (a < from)
            a += 2.0 * kPi;
        return a <= to && std::fabs(std::hypot(x - cx, y - cy) - r) <= width * 0.5;
    };
}

Shape Box(double x0, double y0, double x1, double y1)
{
    return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

Shape Polygon(std::vector<std::pair<double, double>> points)
{
    return [points](double x, double y) {
        bool inside = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto& [xi, yi] = points[i];
            const auto& [xj, yj] = points[j];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    };
}

// An arrowhead at (x, y) pointing along the angle.
Shape Head(double x, double y, double angle, double size)
{
    const double c = std::cos(angle), s = std::sin(angle);
    auto at = [&](double along, double across) {
        return std::pair<double, double>{x + c * along - s * across, y + s * along + c * across};
    };
    return Polygon({at(0, 0), at(-size, -size * 0.7), at(-size, size * 0.7)});
}

struct SLayer {
    Shape shape;
    uint32_t colour;
};

// Four samples a side per pixel; each layer over the ones before, every
// layer with a one-pixel dark outline so the cursor shows on any ground.
std::vector<uint32_t> Paint(const std::vector<SLayer>& layers)
{
    std::vector<uint32_t> pixels(size_t(kSize) * kSize, 0);
    auto coverage = [](const Shape& shape, int px, int py, double grow) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy) {
            for (int sx = 0; sx < 4; ++sx) {
                const double x = px + (sx + 0.5) / 4.0, y = py + (sy + 0.5) / 4.0;
                bool hit = shape(x, y);
                for (int k = 0; !hit && grow > 0.0 && k < 8; ++k)
                    hit = shape(x + grow * std::cos(k * kPi / 4.0), y + grow * std::sin(k * kPi / 4.0));
                hits += hit ? 1 : 0;
            }
        }
        return hits / 16.0;
    };
    auto over = [](uint32_t under, uint32_t colour, double alpha) {
        const double a0 = ((under >> 24) & 0xFF) / 255.0;
        const double a = alpha + a0 * (1.0 - alpha);
        if (a <= 0.0)
            return uint32_t(0);
        uint32_t out = uint32_t(std::lround(a * 255.0)) << 24;
        for (int shift : {16, 8, 0}) {
            const double c = ((colour >> shift) & 0xFF) * alpha + ((under >> shift) & 0xFF) * a0 * (1.0 - alpha);
            out |= uint32_t(std::lround(std::clamp(c / a, 0.0, 255.0))) << shift;
        }
        return out;
    };
    for (const SLayer& layer : layers) {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                uint32_t& p = pixels[size_t(y) * kSize + x];
                const double outline = coverage(layer.shape, x, y, 1.0);
                if (outline > 0.0)
                    p = over(p, 0xFF101010u, outline);
                const double fill = coverage(layer.shape, x, y, 0.0);
                if (fill > 0.0)
                    p = over(p, layer.colour, fill);
            }
        }
    }
    return pixels;
}

constexpr uint32_t kWhite = 0xFFF4F0E6u;
constexpr uint32_t kRed = 0xFFE0302Au;
constexpr uint32_t kGreen = 0xFF3CC850u;
constexpr uint32_t kYellow = 0xFFF0C830u;
constexpr uint32_t kOrange = 0xFFF08A24u;
constexpr uint32_t kBlue = 0xFF3C8CF0u;
constexpr uint32_t kCyan = 0xFF40D8E0u;
constexpr uint32_t kBrown = 0xFFA0683Cu;
constexpr uint32_t kGrey = 0xFFA8A8A8u;

Shape Arrow()
{
    return Polygon({{1, 1}, {1, 22}, {6.5, 17}, {10.5, 26}, {14, 24.5}, {10, 16}, {17, 16}});
}

Shape Crosshair(double gap)
{
    return [gap](double x, double y) {
        return Ring(16, 16, 9, 2)(x, y) || Line(16, 2, 16, 16 - gap, 2)(x, y) || Line(16, 16 + gap, 16, 30, 2)(x, y) ||
               Line(2, 16, 16 - gap, 16, 2)(x, y) || Line(16 + gap, 16, 30, 16, 2)(x, y);
    };
}

struct SCursorDesign {
    int32_t id;
    uint16_t hotX, hotY;
    std::vector<SLayer> layers;
};

std::vector<SCursorDesign> Designs()
{
    const Shape centreDot = Disc(16, 16, 1.5);
    return {
        // Attack: the crosshair.
        {102, 16, 16, {{Crosshair(3), kRed}, {centreDot, kRed}}},
        // Throw: an arc ending in the grenade.
        {103, 16, 16, {{Arc(16, 22, 12, 2, kPi, 2.0 * kPi - 0.5), kOrange}, {Disc(26, 18, 3.5), kOrange},
                       {Line(14, 14, 18, 18, 2), kWhite}, {Line(18, 14, 14, 18, 2), kWhite}}},
        // The plain pointer.
        {104, 1, 1, {{Arrow(), kWhite}}},
        {105, 1, 1, {{Arrow(), kWhite}, {Disc(22, 24, 5), kBlue}}},
        // A character in focus, nothing to do here.
        {106, 1, 1, {{Arrow(), kGrey}}},
        // Melee: a crosshair closed in the middle.
        {107, 16, 16, {{Crosshair(0), kYellow}}},
        {108, 16, 16, {{Ring(16, 16, 9, 2), kRed}, {Line(9, 9, 23, 23, 2.5), kRed}, {Line(23, 9, 9, 23, 2.5), kRed}}},
        // Go: a ring on the ground under a pointing chevron.
        {109, 16, 16, {{Ring(16, 16, 7, 2.5), kGreen}, {Head(16, 14, kPi / 2.0, 8), kGreen}}},
        // No-go: the barred circle.
        {110, 16, 16, {{Ring(16, 16, 11, 3), kRed}, {Line(8.5, 8.5, 23.5, 23.5, 3), kRed}}},
        // Zoom: the magnifier.
        {111, 12, 12, {{Ring(12, 12, 8, 3), kWhite}, {Line(18, 18, 28, 28, 4), kWhite}}},
        // Turn: two arrows around the point.
        {112, 16, 16, {{Arc(16, 16, 10, 2.5, -kPi + 0.4, -0.4), kCyan}, {Arc(16, 16, 10, 2.5, 0.4, kPi - 0.4), kCyan},
                       {Head(26, 12, kPi / 2.0, 5), kCyan}, {Head(6, 20, -kPi / 2.0, 5), kCyan}}},
        // Pan: four arrows out from the point.
        {113, 16, 16, {{Line(16, 6, 16, 26, 2.5), kWhite}, {Line(6, 16, 26, 16, 2.5), kWhite},
                       {Head(16, 2, -kPi / 2.0, 5), kWhite}, {Head(16, 30, kPi / 2.0, 5), kWhite},
                       {Head(2, 16, kPi, 5), kWhite}, {Head(30, 16, 0.0, 5), kWhite}}},
        // Pan up and down.
        {114, 16, 16, {{Line(16, 6, 16, 26, 2.5), kWhite}, {Head(16, 2, -kPi / 2.0, 5), kWhite},
                       {Head(16, 30, kPi / 2.0, 5), kWhite}}},
        // An own character to select.
        {115, 1, 1, {{Arrow(), kWhite}, {Ring(23, 23, 5, 2.5), kGreen}}},
        // Heal: the red cross.
        {116, 16, 16, {{Disc(16, 16, 11), kWhite}, {Box(13, 8, 19, 24), kRed}, {Box(8, 13, 24, 19), kRed}}},
        // Disarm: the cutters' cross over the mine.
        {117, 16, 16, {{Disc(16, 18, 8), kGrey}, {Line(6, 6, 26, 26, 2.5), kYellow}, {Line(26, 6, 6, 26, 2.5), kYellow}}},
        // Talk: the speech bubble.
        {118, 16, 16, {{Polygon({{8, 20}, {6, 29}, {15, 21}}), kWhite},
                       {[](double x, double y) { return std::hypot((x - 16) / 13.0, (y - 13) / 9.0) <= 1.0; }, kWhite}}},
        // Door.
        {119, 16, 16, {{Box(8, 3, 24, 29), kBrown}, {Disc(20.5, 17, 1.8), kYellow}}},
        // A container to open, a trade.
        {120, 16, 16, {{Box(5, 11, 27, 26), kYellow}, {Box(5, 8, 27, 11), kBrown}, {Box(14, 13, 18, 17), kBrown}}},
        // Move and turn: the arrow bent round.
        {121, 16, 16, {{Arc(16, 18, 9, 2.5, kPi, 2.0 * kPi - 0.3), kCyan}, {Head(25, 22, kPi / 2.0, 6), kCyan},
                       {centreDot, kCyan}}},
        {122, 1, 1, {{Arrow(), kWhite}, {Box(19, 24, 29, 27), kGreen}, {Box(22.5, 20.5, 25.5, 30.5), kGreen}}},
        // The selection box.
        {123, 16, 16, {{[](double x, double y) {
                            const bool edge = Box(4, 4, 28, 28)(x, y) && !Box(6, 6, 26, 26)(x, y);
                            return edge && (int(x + y) / 4) % 2 == 0;
                        }, kWhite}, {centreDot, kWhite}}},
        // Plant a mine: the spiked disc.
        {124, 16, 16, {{Line(16, 5, 16, 27, 2), kGrey}, {Line(5, 16, 27, 16, 2), kGrey}, {Disc(16, 16, 7), kGrey},
                       {Disc(16, 16, 2), kRed}}},
        // Plant explosives: the charge and its fuse.
        {125, 16, 16, {{Box(6, 14, 22, 27), kRed}, {Line(20, 14, 26, 5, 1.5), kWhite}, {Disc(26.5, 4.5, 2), kOrange}}},
        // Ladder: rails and rungs.
        {126, 16, 16, {{Line(10, 3, 10, 29, 2.5), kBrown}, {Line(22, 3, 22, 29, 2.5), kBrown},
                       {Line(10, 8, 22, 8, 2), kBrown}, {Line(10, 16, 22, 16, 2), kBrown},
                       {Line(10, 24, 22, 24, 2), kBrown}}},
        // Repair: the wrench.
        {127, 16, 16, {{Line(8, 24, 20, 12, 4), kGrey}, {Arc(22, 10, 5, 3, -kPi * 0.25, kPi * 1.25), kGrey}}},
        // Zoom out, zoom in, and the turn around the view.
        {128, 12, 12, {{Ring(12, 12, 8, 3), kWhite}, {Line(18, 18, 28, 28, 4), kWhite}, {Box(8, 11, 16, 13), kWhite}}},
        {129, 12, 12, {{Ring(12, 12, 8, 3), kWhite}, {Line(18, 18, 28, 28, 4), kWhite}, {Box(8, 11, 16, 13), kWhite},
                       {Box(11, 8, 13, 16), kWhite}}},
        {130, 16, 16, {{Ring(16, 16, 11, 2.5), kCyan}, {Head(16, 5, 0.0, 6), kCyan}, {centreDot, kCyan}}},
    };
}

}  // namespace

SToolCursorPicture ToolDrawCursor(int32_t id)
{
    SToolCursorPicture picture;
    for (const SCursorDesign& design : Designs()) {
        if (design.id == id) {
            picture.hotX = design.hotX;
            picture.hotY = design.hotY;
            picture.pixels = Paint(design.layers);
        }
    }
    return picture;
}

std::vector<uint8_t> ToolCursorResource(int32_t id)
{
    const SToolCursorPicture picture = ToolDrawCursor(id);
    if (picture.pixels.empty())
        return {};
    CBaseMemoryStreamOut out;
    out.WriteUInt16(picture.hotX);
    out.WriteUInt16(picture.hotY);
    const std::vector<uint8_t> bmp = ToolWriteBmp(kToolCursorSize, kToolCursorSize, picture.pixels);
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    return bytes;
}

std::vector<uint8_t> ToolGameIcon()
{
    // A compass rose in brass over dark steel: the band's mark.
    const Shape rose = Polygon({{16, 2}, {19, 13}, {30, 16}, {19, 19}, {16, 30}, {13, 19}, {2, 16}, {13, 13}});
    std::vector<uint32_t> pixels = Paint({{Disc(16, 16, 15.5), 0xFF2A3038u}, {Ring(16, 16, 13, 1.5), 0xFFB08A40u},
                                          {rose, 0xFFE0B450u}, {Disc(16, 16, 2.5), 0xFF2A3038u}});
    return ToolWriteBmp(kToolCursorSize, kToolCursorSize, pixels);
}
