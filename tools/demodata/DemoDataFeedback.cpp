// The player feedback display's share of the interface: its sheet of
// modifier icons, health bar, progress frames and marks, flashes, markers
// and squad plate, the images the display asks for on it, and the font
// output "PlayerFeedbackDisplay" with the colour records its values use.
#include "tools/demodata/DemoDataInterface.h"

#include "ui/UITemplates.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace Tools::Demo {

namespace {

constexpr int32_t kFeedbackTexture = 44;
constexpr const char* kFeedbackTextureName = "ui_feedback_display";
constexpr uint32_t kSheetWidth = 256, kSheetHeight = 128;
constexpr int32_t kFeedbackOutput = 4;
constexpr const char* kFeedbackOutputName = "PlayerFeedbackDisplay";

// Modifier icons (12 x 12) in a row, with the healing mark after them.
constexpr int32_t kModifierImages[] = {82, 84, 83, 85, 161};
constexpr int32_t kHealingMark = 118;
constexpr int32_t kBarBack = 116, kBarFill = 117;
constexpr int32_t kProgressFrames = 119, kProgressBack = 120, kSuccess = 121, kFailure = 122;
// The progress marks' kind images (16 x 16).
constexpr int32_t kProgressKinds[] = {123, 433, 124, 125, 126, 177, 178, 179};
// The markers of states 1 to 5 (16 x 20) and the squad plate.
constexpr int32_t kMarkers[] = {381, 382, 430, 431, 429};
constexpr int32_t kSquadPlate = 434;

struct SPlace {
    int32_t id;
    int16_t left, top, width, height;
};

std::vector<SPlace> Places()
{
    std::vector<SPlace> places;
    for (int16_t i = 0; i < 5; ++i)
        places.push_back({kModifierImages[i], int16_t(12 * i), 0, 12, 12});
    places.push_back({kHealingMark, 60, 0, 12, 12});
    places.push_back({kBarBack, 0, 16, 48, 8});
    places.push_back({kBarFill, 0, 24, 48, 8});
    places.push_back({kProgressBack, 72, 0, 28, 28});
    places.push_back({kSuccess, 100, 0, 28, 28});
    places.push_back({kFailure, 128, 0, 28, 28});
    for (int16_t i = 0; i < 5; ++i)
        places.push_back({kMarkers[i], int16_t(156 + 16 * i), 0, 16, 20});
    places.push_back({kSquadPlate, 232, 0, 24, 36});
    // Frames of 16 x 16, 8 a row, 4 rows.
    places.push_back({kProgressFrames, 0, 40, 128, 64});
    for (int16_t i = 0; i < 8; ++i)
        places.push_back({kProgressKinds[i], int16_t(128 + 16 * i), 40, 16, 16});
    return places;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// Inside a disc of radius r (in half texels) about the cell's centre.
bool InDisc(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r)
{
    const int32_t dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
    return dx * dx + dy * dy <= r * r;
}

// The sheet: light shapes for the images the display tints (its quads
// double the colour, so a grey of 128 shows them as drawn).
SDemoPicture FeedbackSheet()
{
    SDemoPicture picture = Blank(kSheetWidth, kSheetHeight);
    auto put = [&](int32_t x, int32_t y, SColour c) { Put(picture, uint32_t(x), uint32_t(y), c); };
    const SColour light{230, 230, 230, 255}, pale{170, 170, 170, 255};
    // Modifier icons: each its own tint and shape (disc, square, diamond,
    // cross, ring), so that a swapped icon shows.
    const SColour modifierTints[5] = {{250, 90, 60, 255}, {250, 220, 80, 255}, {90, 170, 250, 255},
                                      {200, 110, 250, 255}, {120, 240, 140, 255}};
    for (int32_t i = 0; i < 5; ++i) {
        for (int32_t y = 0; y < 12; ++y) {
            for (int32_t x = 0; x < 12; ++x) {
                bool on = false;
                switch (i) {
                case 0: on = InDisc(x, y, 12, 12, 11); break;
                case 1: on = x >= 2 && x < 10 && y >= 2 && y < 10; break;
                case 2: on = std::abs(x - 6) + std::abs(y - 6) < 6; break;
                case 3: on = (x >= 5 && x < 7) || (y >= 5 && y < 7); break;
                default: on = InDisc(x, y, 12, 12, 11) && !InDisc(x, y, 12, 12, 6); break;
                }
                if (on)
                    put(12 * i + x, y, modifierTints[i]);
            }
        }
    }
    // The healing mark: a small plus in the top right corner.
    for (int32_t k = 0; k < 5; ++k) {
        put(60 + 9, 1 + k, {90, 255, 90, 255});
        put(60 + 7 + k, 3, {90, 255, 90, 255});
    }
    // The bar: a dark frame; the fill a light band, brighter at its top.
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 48; ++x) {
            const bool edge = y == 0 || y == 7 || x == 0 || x == 47;
            put(x, 16 + y, edge ? SColour{20, 20, 20, 255} : SColour{60, 60, 60, 200});
            const uint8_t v = uint8_t(250 - 12 * y);
            put(x, 24 + y, {v, v, v, 255});
        }
    }
    // Progress background and flashes: discs of 28; a tick and a cross.
    for (int32_t y = 0; y < 28; ++y) {
        for (int32_t x = 0; x < 28; ++x) {
            if (InDisc(x, y, 28, 28, 27))
                put(72 + x, y, {50, 50, 50, 220});
            if (InDisc(x, y, 28, 28, 27) && !InDisc(x, y, 28, 28, 21))
                put(100 + x, y, light);
            const bool tick = (x >= 7 && x < 13 && std::abs(y - (x + 8)) <= 1) ||
                              (x >= 12 && x < 21 && std::abs(y - (32 - x)) <= 1);
            if (tick)
                put(100 + x, y, light);
            if (InDisc(x, y, 28, 28, 27) && !InDisc(x, y, 28, 28, 21))
                put(128 + x, y, light);
            if (x >= 8 && x < 20 && (std::abs(x - y) <= 1 || std::abs(x + y - 27) <= 1))
                put(128 + x, y, light);
        }
    }
    // Markers: a pin with a head of its own shape each.
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t left = 156 + 16 * i;
        for (int32_t y = 0; y < 20; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                bool on = false;
                if (y < 12) {
                    switch (i) {
                    case 0: on = x >= 6 && x < 10 && y < 8; break;
                    case 1: on = InDisc(x, y, 16, 12, 12) && !InDisc(x, y, 16, 12, 6); break;
                    case 2: on = std::abs(x - 8) + std::abs(y - 6) < 7; break;
                    case 3: on = x >= 2 && x < 14 && y >= 1 && y < 11; break;
                    default: on = InDisc(x, y, 16, 12, 13); break;
                    }
                } else {
                    on = std::abs(2 * x + 1 - 16) <= 2 * (19 - y) / 3;
                }
                if (on)
                    put(left + x, y, i % 2 == 0 ? light : pale);
            }
        }
    }
    // The squad plate: a rounded shield with a dark window for the number.
    for (int32_t y = 0; y < 36; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
            const bool shield = y < 28 || std::abs(2 * x + 1 - 24) <= 3 * (36 - y);
            if (!shield)
                continue;
            const bool window = x >= 2 && x < 22 && y >= 12 && y < 32;
            put(232 + x, y, window ? SColour{30, 30, 30, 255} : pale);
        }
    }
    // Progress frames: frame f fills (f + 1) / 32 of a ring, clockwise from
    // the top.
    for (int32_t f = 0; f < 32; ++f) {
        const int32_t left = 16 * (f % 8), top = 40 + 16 * (f / 8);
        const double filled = double(f + 1) / 32.0 * 2.0 * 3.14159265358979;
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                if (!InDisc(x, y, 16, 16, 15) || InDisc(x, y, 16, 16, 9))
                    continue;
                double angle = std::atan2(double(2 * x + 1 - 16), -double(2 * y + 1 - 16));
                if (angle < 0.0)
                    angle += 2.0 * 3.14159265358979;
                if (angle <= filled)
                    put(left + x, top + y, light);
            }
        }
    }
    // The marks' kinds: a bar of its own length and slant each.
    for (int32_t i = 0; i < 8; ++i) {
        for (int32_t k = 0; k < 4 + i; ++k) {
            put(128 + 16 * i + 2 + k, 40 + 8 + (k * (i % 3)) / 4, light);
            put(128 + 16 * i + 2 + k, 40 + 9 + (k * (i % 3)) / 4, light);
        }
    }
    return picture;
}

}  // namespace

void AddFeedbackTemplates(SToolUITemplateSet& set)
{
    set.textures.push_back({kFeedbackTexture, kFeedbackTextureName, std::string(kFeedbackTextureName) + ".dds"});
    for (const SPlace& place : Places())
        set.images.push_back({place.id, kFeedbackTexture, place.left, place.top, int16_t(place.left + place.width),
                              int16_t(place.top + place.height)});
    // Records 0 experience, 1 damage to others, 2 damage to the own side
    // and its healing, 4 healing of others, 5 the outline.
    SToolUIFontOutput output;
    output.id = kFeedbackOutput;
    output.name = kFeedbackOutputName;
    output.fontId = 0;  // universe
    output.size = 14;
    output.horizontalAlignment = 1;
    output.effect = 2;
    output.effectX = 1;
    output.effectY = 1;
    const std::pair<int32_t, uint32_t> colours[] = {{0, Argb(255, 140, 200, 255)}, {1, Argb(255, 255, 220, 90)},
                                                    {2, Argb(255, 255, 90, 70)},   {3, Argb(255, 200, 200, 200)},
                                                    {4, Argb(255, 110, 250, 120)}, {5, Argb(220, 0, 0, 0)}};
    for (const auto& [slot, colour] : colours)
        output.colors.push_back({slot, colour, colour, 0});
    set.fontOutputs.push_back(output);
}

bool CheckFeedbackTemplates(const CUITemplates& set, std::string& why)
{
    for (const SPlace& place : Places()) {
        const auto record = set.images.find(uint32_t(place.id));
        if (record == set.images.end() || set.textures.count(record->second.textureId) == 0) {
            why = "no feedback image " + std::to_string(place.id);
            return false;
        }
    }
    return CheckDemoFontOutputs(set, {kFeedbackOutputName}, why);
}

void AddFeedbackFiles(CDemoSet& set)
{
    // Uncompressed, so that the reference renderer of the picture checks
    // reads it too.
    set.Add(std::string("textures\\interface\\") + kFeedbackTextureName + ".dds",
            DemoDdsBytes(FeedbackSheet(), false, true), kDemoTextureReader);
}

}  // namespace Tools::Demo
