// The pictures of the set, drawn in code: the loading picture, the world
// view's black and grey, the fog-of-war circle, the highlighting's layers
// and gradients and the interface's atlas and monitor textures. The larger
// ones go through the DXT block compressor, the small ones stay A8R8G8B8.
#include "tools/demodata/DemoDataInterface.h"

#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspTypes.h"
#include "tools/demodata/DemoDataWorldReaders.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "visual/ICmCreateDXT.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr const char* kGameTextureFolders[] = {"bin_win32\\textures\\", "bin_win32\\textures\\characters\\",
                                               "bin_win32\\textures\\items\\", "bin_win32\\textures\\interface\\"};
constexpr uint32_t kGameTextureSlots[] = {0, 1, 2, 15};

bool OpenTexture(const std::string& gamePath, std::string& why)
{
    UseGameTextureFolders();
    CDspTextures* textures = DspTextures();
    if (textures == nullptr) {
        why = "no texture manager";
        return false;
    }
    // Flags 0 and the file's own format, as the desktop and the world view ask.
    const CDspStdTexture texture(gamePath, 0u, 0, kDspFormatNone);
    if (texture.IsMissing()) {
        why = "refused by the texture loader";
        return false;
    }
    if (textures->IsFallback(texture.GetId())) {
        why = "not found (the loader gave its fallback)";
        return false;
    }
    if (texture.GetWidth() == 0 || texture.GetHeight() == 0) {
        why = "loaded without a size";
        return false;
    }
    return true;
}

// --- drawing -------------------------------------------------------------------------

}  // namespace

SDemoPicture Blank(uint32_t width, uint32_t height)
{
    SDemoPicture picture;
    picture.width = width;
    picture.height = height;
    picture.bgra.assign(size_t(width) * height * 4, 0);
    return picture;
}

void Put(SDemoPicture& picture, uint32_t x, uint32_t y, SColour c)
{
    uint8_t* texel = &picture.bgra[(size_t(y) * picture.width + x) * 4];
    texel[0] = c.b;
    texel[1] = c.g;
    texel[2] = c.r;
    texel[3] = c.a;
}

namespace {

uint8_t Mix(uint8_t from, uint8_t to, uint32_t t, uint32_t range)
{
    return uint8_t((uint32_t(from) * (range - t) + uint32_t(to) * t) / range);
}

SColour MixColour(SColour from, SColour to, uint32_t t, uint32_t range)
{
    return {Mix(from.r, to.r, t, range), Mix(from.g, to.g, t, range), Mix(from.b, to.b, t, range),
            Mix(from.a, to.a, t, range)};
}

// A fixed-seed generator, so the same bytes come out on every run.
struct SNoise {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

SDemoPicture Flat(uint32_t edge, SColour colour)
{
    SDemoPicture picture = Blank(edge, edge);
    for (uint32_t y = 0; y < edge; ++y)
        for (uint32_t x = 0; x < edge; ++x)
            Put(picture, x, y, colour);
    return picture;
}

// The loading picture: a dusk sky over a ridge line with a farmstead's
// roof and a title band along the bottom.
SDemoPicture LoadingPicture()
{
    constexpr uint32_t w = 512, h = 256;
    SDemoPicture picture = Blank(w, h);
    const SColour skyTop{34, 40, 72, 255}, skyLow{196, 120, 70, 255}, ground{38, 44, 30, 255},
        band{16, 16, 16, 255}, roof{90, 40, 32, 255};
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // The ridge: a triangle wave over a slow one.
            const uint32_t fast = x % 128 < 64 ? x % 64 : 63 - x % 64;
            const uint32_t slow = x % 256 < 128 ? x % 128 : 127 - x % 128;
            const uint32_t ridge = 150 + fast / 3 + slow / 4;
            SColour c = y < ridge ? MixColour(skyTop, skyLow, y, ridge) : ground;
            // The roof: a gable over x 300..380.
            const int32_t dx = int32_t(x) - 340;
            if (dx >= -40 && dx <= 40 && int32_t(y) >= 120 + std::abs(dx) / 2 && y < 170)
                c = roof;
            if (y >= 216)
                c = band;
            Put(picture, x, y, c);
        }
    }
    return picture;
}

// White with an alpha that is full inside radius 24 and falls to nothing
// at 32, so that the circles the fog of war stamps blend at their edges.
SDemoPicture FogCircle()
{
    constexpr uint32_t edge = 64;
    SDemoPicture picture = Blank(edge, edge);
    for (uint32_t y = 0; y < edge; ++y) {
        for (uint32_t x = 0; x < edge; ++x) {
            const int32_t dx = int32_t(2 * x + 1) - int32_t(edge), dy = int32_t(2 * y + 1) - int32_t(edge);
            // Twice the distance from the centre, squared.
            const int32_t d2 = dx * dx + dy * dy;
            const int32_t inner = 48 * 48, outer = 64 * 64;
            const uint32_t alpha = d2 <= inner   ? 255u
                                   : d2 >= outer ? 0u
                                                 : uint32_t(255 * (outer - d2) / (outer - inner));
            Put(picture, x, y, {255, 255, 255, uint8_t(alpha)});
        }
    }
    return picture;
}

// A highlighting layer: diagonal bands in the side's colour with noise.
SDemoPicture HighlightLayer(SColour tint, uint32_t seed, bool second)
{
    constexpr uint32_t edge = 64;
    SDemoPicture picture = Blank(edge, edge);
    SNoise noise{seed};
    for (uint32_t y = 0; y < edge; ++y) {
        for (uint32_t x = 0; x < edge; ++x) {
            const uint32_t band = ((second ? x + 2 * y : 2 * x + y) / 8) % 2;
            const uint32_t grain = noise.Next() % 48;
            const uint32_t level = band != 0 ? 200 + grain : 96 + grain;
            Put(picture, x, y,
                {uint8_t(tint.r * level / 255), uint8_t(tint.g * level / 255), uint8_t(tint.b * level / 255),
                 uint8_t(band != 0 ? 255 : 128)});
        }
    }
    return picture;
}

// A gradient across x, bright to dark (depth) or dark to bright (velvet).
SDemoPicture HighlightGradient(SColour tint, bool rising)
{
    constexpr uint32_t w = 64, h = 4;
    SDemoPicture picture = Blank(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t t = rising ? x : w - 1 - x;
            Put(picture, x, y, MixColour({0, 0, 0, 0}, tint, t, w - 1));
        }
    }
    return picture;
}

// The plan mode's path cursor, an atlas of quarters: the route marker (a
// ring) top left, the destination marker (a cross in a ring) top right,
// the route marker's underlay (a soft disc) bottom right.
SDemoPicture PathCursor()
{
    constexpr int32_t edge = 64, quarter = edge / 2;
    SDemoPicture picture = Blank(edge, edge);
    for (int32_t y = 0; y < edge; ++y) {
        for (int32_t x = 0; x < edge; ++x) {
            const int32_t qx = x % quarter, qy = y % quarter;
            const int32_t dx = 2 * qx + 1 - quarter, dy = 2 * qy + 1 - quarter;  // doubled, from the centre
            const int32_t d2 = dx * dx + dy * dy;
            const bool ring = d2 >= 20 * 20 && d2 <= 28 * 28;
            const bool cross = (std::abs(dx - dy) <= 3 || std::abs(dx + dy) <= 3) && d2 <= 28 * 28;
            uint8_t alpha = 0;
            if (y < quarter && x < quarter) {
                alpha = ring ? 255 : 0;
            } else if (y < quarter) {
                alpha = ring || cross ? 255 : 0;
            } else if (x >= quarter) {
                alpha = d2 >= 30 * 30 ? 0 : uint8_t(160 - 160 * d2 / (30 * 30));
            }
            Put(picture, uint32_t(x), uint32_t(y), {255, 255, 255, alpha});
        }
    }
    return picture;
}

// A band along v for the plan mode's curves and arrows: soft at both
// sides (u), dashed (curve) or in chevrons (arrow) along v.
SDemoPicture BandPicture(bool chevrons)
{
    constexpr int32_t edge = 64;
    SDemoPicture picture = Blank(edge, edge);
    for (int32_t y = 0; y < edge; ++y) {
        for (int32_t x = 0; x < edge; ++x) {
            const int32_t fromSide = std::min(x, edge - 1 - x);
            const uint32_t soft = fromSide >= 12 ? 255u : uint32_t(fromSide * 255 / 12);
            const bool on = chevrons ? (y + std::abs(x - edge / 2)) % 32 < 14 : y % 32 < 20;
            Put(picture, uint32_t(x), uint32_t(y), {255, 255, 255, uint8_t(on ? soft : soft / 4)});
        }
    }
    return picture;
}

// The interface atlas: flash and marked overlays, the chosen mark, the bar,
// the overlay background and four button frames (see the template set's
// images).
SDemoPicture InterfaceAtlas()
{
    constexpr uint32_t edge = 128;
    SDemoPicture picture = Blank(edge, edge);
    auto fill = [&](uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, SColour inside, SColour border) {
        for (uint32_t y = top; y < bottom; ++y)
            for (uint32_t x = left; x < right; ++x) {
                const bool edgeTexel = x < left + 2 || x >= right - 2 || y < top + 2 || y >= bottom - 2;
                Put(picture, x, y, edgeTexel ? border : inside);
            }
    };
    fill(0, 0, 32, 32, {255, 255, 255, 64}, {255, 255, 255, 255});     // flash
    fill(32, 0, 64, 32, {255, 220, 60, 32}, {255, 220, 60, 255});      // marked
    fill(112, 0, 128, 64, {200, 200, 200, 255}, {255, 255, 255, 255}); // bar
    fill(0, 32, 64, 96, {12, 14, 12, 200}, {60, 64, 50, 255});         // overlay background
    // The chosen mark: an amber bar over the bottom quarter, clear above it;
    // clear texels around it keep the filtering of its neighbours as it was.
    // The display doubles a picture's colour: it shows (255, 160, 0).
    for (uint32_t y = 64; y < 72; ++y)
        for (uint32_t x = 72; x < 104; ++x)
            Put(picture, x, y, {128, 80, 0, 255});
    const SColour states[4] = {{90, 84, 60, 255}, {130, 120, 80, 255}, {60, 56, 40, 255}, {70, 70, 70, 255}};
    for (uint32_t s = 0; s < 4; ++s)
        fill(s * 32, 96, s * 32 + 32, 128, states[s], {180, 170, 120, 255});
    return picture;
}

// The monitor effect's tile.
SDemoPicture MonitorTile()
{
    // Scan lines: a dark line two rows high every sixteenth row, the rows
    // between nearly clear, so that the picture under the tiles (the
    // satellite map, a video call's face) stays what the player looks at.
    // Each line's two borders are rows a rasteriser may sample either way:
    // closer lines leave too much of a full-screen map undecided for the
    // picture checks.
    constexpr uint32_t edge = 64;
    SDemoPicture picture = Blank(edge, edge);
    for (uint32_t y = 0; y < edge; ++y)
        for (uint32_t x = 0; x < edge; ++x)
            Put(picture, x, y, y % 16 < 2 ? SColour{20, 60, 20, 150} : SColour{60, 140, 60, 12});
    return picture;
}

// The monitor's scan bar: bright in the middle row band, fading to the ends.
SDemoPicture MonitorBar()
{
    constexpr uint32_t w = 16, h = 32;
    SDemoPicture picture = Blank(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t t = y < h / 2 ? y : h - 1 - y;
        for (uint32_t x = 0; x < w; ++x)
            Put(picture, x, y, {255, 255, 255, uint8_t(t * 255 / (h / 2 - 1))});
    }
    return picture;
}

// A level loading picture: sky, a ridge and a field in one of four
// palettes, so that each of the four picture ids shows apart.
SDemoPicture LevelLoadingPicture(uint32_t variant)
{
    constexpr uint32_t w = 128, h = 128;
    const SColour skies[4] = {{40, 60, 110, 255}, {150, 90, 50, 255}, {60, 70, 60, 255}, {20, 24, 40, 255}};
    const SColour fields[4] = {{60, 90, 40, 255}, {120, 100, 50, 255}, {50, 50, 45, 255}, {30, 40, 30, 255}};
    SDemoPicture picture = Blank(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t ridge = 60 + (x * (variant + 2) % 64 < 32 ? x * (variant + 2) % 32 : 31 - x * (variant + 2) % 32) / 2;
            const SColour c = y < ridge ? MixColour(skies[variant], {230, 220, 200, 255}, y, ridge)
                                        : MixColour(fields[variant], {0, 0, 0, 255}, y - ridge, h - ridge);
            Put(picture, x, y, c);
        }
    }
    return picture;
}

// The loading ring: 8 x 4 cells of 48 texels from the top left corner of a
// square sheet, cell k a ring with a bright arc whose head has turned k
// steps of 1/32 of the circle.
SDemoPicture LoadingRingSheet()
{
    constexpr int32_t cell = 48;
    SDemoPicture picture = Blank(512, 512);
    for (int32_t k = 0; k < 32; ++k) {
        const int32_t left = (k % 8) * cell, top = (k / 8) * cell;
        const float head = float(k) * 6.2831853f / 32.0f;
        for (int32_t y = 0; y < cell; ++y) {
            for (int32_t x = 0; x < cell; ++x) {
                const float dx = float(x) + 0.5f - 24.0f, dy = float(y) + 0.5f - 24.0f;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d < 14.0f || d > 21.0f)
                    continue;
                float behind = head - std::atan2(dy, dx);
                while (behind < 0.0f)
                    behind += 6.2831853f;
                const uint32_t glow = behind < 2.5f ? uint32_t(255.0f * (1.0f - behind / 2.5f)) : 0u;
                Put(picture, uint32_t(left + x), uint32_t(top + y),
                    {uint8_t(120 + glow / 2), uint8_t(110 + glow / 2), uint8_t(80 + glow / 4), uint8_t(96 + glow * 159 / 255)});
            }
        }
    }
    return picture;
}

// The world map's icons: 26 columns of 20 x 20 cells in the four rows the
// icon flags choose (212, 235, 468, 491), each a disc numbered by its
// column's shade and tinted by its row.
SDemoPicture WorldMapIcons()
{
    constexpr uint32_t w = 520, h = 512;
    const uint32_t rows[4] = {212, 235, 468, 491};
    const SColour tints[4] = {{255, 220, 80, 255}, {90, 200, 255, 255}, {255, 90, 70, 255}, {180, 180, 180, 255}};
    SDemoPicture picture = Blank(w, h);
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t column = 0; column < 26; ++column) {
            for (uint32_t y = 0; y < 20; ++y) {
                for (uint32_t x = 0; x < 20; ++x) {
                    const int32_t dx = int32_t(2 * x + 1) - 20, dy = int32_t(2 * y + 1) - 20;
                    if (dx * dx + dy * dy > 18 * 18)
                        continue;
                    const SColour c = MixColour(tints[r], {40, 40, 40, 255}, column, 30);
                    Put(picture, column * 20 + x, rows[r] + y, c);
                }
            }
        }
    }
    return picture;
}

// The mugshot sheet 00: 44 faces of 96 x 96 at steps of 100, eight a row,
// each a head and shoulders over a backdrop of its own shade.
SDemoPicture MugshotSheet()
{
    constexpr uint32_t w = 800, h = 600;
    SDemoPicture picture = Blank(w, h);
    for (uint32_t k = 0; k < 44; ++k) {
        const uint32_t left = 100 * (k % 8), top = 100 * (k / 8);
        const SColour backdrop{uint8_t(40 + k * 4), uint8_t(60 + (k * 7) % 80), uint8_t(90 - k), 255};
        const SColour skin{uint8_t(200 - (k * 13) % 90), uint8_t(160 - (k * 13) % 90), uint8_t(130 - (k * 11) % 80), 255};
        for (uint32_t y = 0; y < 96; ++y) {
            for (uint32_t x = 0; x < 96; ++x) {
                const int32_t hx = int32_t(x) - 48, hy = int32_t(y) - 40;
                const bool head = hx * hx * 4 + hy * hy * 3 < 26 * 26 * 3;
                const bool shoulders = y > 74 && std::abs(hx) < 40;
                Put(picture, left + x, top + y, head ? skin : shoulders ? SColour{60, 60, 50, 255} : backdrop);
            }
        }
    }
    return picture;
}

const char* const kSideWords[] = {"pc", "npc", "enemy"};
const SColour kSideTints[] = {{80, 160, 255, 255}, {90, 230, 120, 255}, {255, 80, 60, 255}};

}  // namespace

const SDemoReader kDemoTextureReader = {"texture (display texture manager)", &OpenTexture};

void UseGameTextureFolders()
{
    DemoReaderDisplay();
    CDspTextures* textures = DspTextures();
    if (textures == nullptr)
        return;
    for (size_t i = 0; i < std::size(kGameTextureSlots); ++i)
        textures->SetSearchPath(kGameTextureFolders[i], kGameTextureSlots[i]);
}

std::vector<uint8_t> DemoDdsBytes(const SDemoPicture& picture, bool dxt, bool withAlpha)
{
    tools::d3dx::DdsShape shape;
    shape.width = picture.width;
    shape.height = picture.height;
    if (!dxt) {
        shape.format = D3DFMT_A8R8G8B8;
        shape.data = picture.bgra;
        return tools::d3dx::DdsFile(shape);
    }
    shape.format = withAlpha ? D3DFMT_DXT5 : D3DFMT_DXT1;
    shape.data.assign(size_t(tools::d3dx::DdsLevelBytes(shape.format, picture.width, picture.height)), 0);
    // The plain kind: every kind gives the same bytes, and this one runs everywhere.
    const std::unique_ptr<Visual::CICmCreateDXT> compressor(Visual::CreateDXTCompressor(false, false));
    compressor->Compress(picture.bgra.data(), shape.data.data(), int32_t(picture.width), int32_t(picture.height),
                         withAlpha);
    return tools::d3dx::DdsFile(shape);
}

void AddInterfacePictures(CDemoSet& set)
{
    const SDemoReader& reader = kDemoTextureReader;
    // The loading picture "demo_01" ("loading_" + name).
    set.Add("textures\\loading_demo_01.dds", DemoDdsBytes(LoadingPicture(), true, false), reader);
    // The world view's texture slots 0 and 1.
    set.Add("textures\\black_c.dds", DemoDdsBytes(Flat(4, {0, 0, 0, 255}), false, false), reader);
    set.Add("textures\\grey_c.dds", DemoDdsBytes(Flat(4, {128, 128, 128, 255}), false, false), reader);
    // The plan mode's previews.
    set.Add("textures\\path_cursor.dds", DemoDdsBytes(PathCursor(), true, true), reader);
    set.Add("textures\\curve_display.dds", DemoDdsBytes(BandPicture(false), true, true), reader);
    set.Add("textures\\curve_arrow_display.dds", DemoDdsBytes(BandPicture(true), true, true), reader);
    set.Add("textures\\interface\\fow_circle.dds", DemoDdsBytes(FogCircle(), true, true), reader);

    // The highlighting: per side the plan-mode and behind-roof names, and
    // the second plan-mode variants of the own ("pc_s") and hostile
    // ("enemy_a") sides.
    std::vector<std::pair<std::string, SColour>> prefixes;
    for (size_t side = 0; side < 3; ++side) {
        prefixes.emplace_back(std::string("hud_mode_") + kSideWords[side], kSideTints[side]);
        prefixes.emplace_back(std::string("behind_roof_") + kSideWords[side], kSideTints[side]);
    }
    prefixes.emplace_back("hud_mode_pc_s", SColour{150, 210, 255, 255});
    prefixes.emplace_back("hud_mode_enemy_a", SColour{255, 160, 40, 255});
    uint32_t seed = 0x5eed0001u;
    for (const auto& [prefix, tint] : prefixes) {
        set.Add("textures\\" + prefix + "_layer_a.dds", DemoDdsBytes(HighlightLayer(tint, seed++, false), true, true),
                reader);
        set.Add("textures\\" + prefix + "_layer_b.dds", DemoDdsBytes(HighlightLayer(tint, seed++, true), true, true),
                reader);
        set.Add("textures\\" + prefix + "_depth.dds", DemoDdsBytes(HighlightGradient(tint, false), false, true),
                reader);
        set.Add("textures\\" + prefix + "_velvet.dds", DemoDdsBytes(HighlightGradient(tint, true), false, true),
                reader);
    }

    // The template set's textures.
    // Small and uncompressed, so that the reference renderer of the picture
    // checks reads them too.
    set.Add("textures\\interface\\ui_demo_atlas.dds", DemoDdsBytes(InterfaceAtlas(), false, true), reader);
    set.Add("textures\\interface\\wmap_monitor.dds", DemoDdsBytes(MonitorTile(), false, true), reader);
    set.Add("textures\\interface\\wmap_monitor_bar.dds", DemoDdsBytes(MonitorBar(), false, true), reader);
    // The level loading screen's pictures and ring, the world map's icons
    // and the characters' mugshots.
    for (uint32_t variant = 0; variant < 4; ++variant)
        set.Add("textures\\interface\\ui_loading_picture_0" + std::to_string(variant) + ".dds",
                DemoDdsBytes(LevelLoadingPicture(variant), false, false), reader);
    set.Add("textures\\interface\\ui_loading_ring.dds", DemoDdsBytes(LoadingRingSheet(), false, true), reader);
    set.Add("textures\\interface\\ui_icons_worldmap.dds", DemoDdsBytes(WorldMapIcons(), true, true), reader);
    set.Add("textures\\interface\\ui_character_mugshots_00.dds", DemoDdsBytes(MugshotSheet(), true, false), reader);
    AddStrategicMapPictures(set);
}

}  // namespace Tools::Demo
