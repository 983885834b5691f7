// The strategic screen's frame around the satellite map: template group 13
// (time and path buttons, the time text, balance and income, the hot keys
// that slow and speed up time and open the character sheet), the two background strips along the top,
// the event pictures and the squad window's camouflage pictures on one
// sheet, the screen's main texts and the narrator's messages of the world's
// events.
#include "tools/demodata/DemoDataInterface.h"

#include "game/AudioTables.h"
#include "tools/demodata/DemoDataMediaReaders.h"
#include "tools/sound/ToolVoiceFolder.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "base/BaseString.h"
#include "ui/UITemplates.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr uint32_t kGroup = 13;
constexpr int32_t kSheetTexture = 1301;
constexpr const char* kSheetName = "ui_strategic_screen";
constexpr int32_t kOptionsStripOutput = 1301, kBorderStripOutput = 1302;
constexpr int32_t kOptionsStripImage = 931, kBorderStripImage = 932;
constexpr int32_t kTextOutput = 1;
constexpr uint8_t kText = 1;
// Minus, the numeric pad's plus and I, as the input service numbers them.
constexpr int32_t kSlowerKey = 63, kFasterKey = 94, kSheetKey = 18;

// The event pictures by message kind, then the camouflage pictures (night,
// then three terrains), one 32 x 32 cell each.
constexpr int32_t kSheetImages[] = {369, 370, 371, 372, 373, 374, 375, 376, 377, 378, 379, 380,
                                    414, 415, 416, 417, 394, 395, 396, 397};
constexpr int16_t kCell = 32;
constexpr uint32_t kSheetWidth = 256, kSheetHeight = 128;
// The strips' pictures below the cells.
constexpr int16_t kStripTop = 96, kStripHeight = 24, kBorderTop = 124;

struct SButton {
    const char* name;
    uint32_t command;
    uint32_t caption;
    int16_t x, width;
};
// Captions: pause, the three speeds, the two path modes.
constexpr SButton kButtons[] = {
    {"MAIN_TimePause", 2207, 452, 272, 84},   {"MAIN_TimeNormal", 2208, 453, 358, 72},
    {"MAIN_TimeFaster", 2209, 454, 432, 72},  {"MAIN_TimeFastest", 2210, 455, 506, 80},
    {"MAIN_PathDirect", 2211, 456, 660, 96},  {"MAIN_PathFast", 2212, 457, 758, 96},
};

const std::vector<std::pair<uint32_t, const char*>>& MainTexts()
{
    static const std::vector<std::pair<uint32_t, const char*>> texts = {
        // Event-log lines by type (150 + type), shared by the combat HUD's
        // feed and the strategic map's notices; each is a format given the
        // mercenary's name and a number. Types 0 to 17 come from a
        // mercenary's events, 18 and 19 from the fight's start and end, 20
        // (a save the game writes itself, as a fight begins) and 21 (the
        // player's own) from the savegame writer. Nothing the game does
        // gives types 2, 4, 5, 9, 10, 11 and 16: their lines only name the
        // mercenary, as an alarm or a notice by their category.
        {150, "%ls has been spotted"},
        {151, "%ls spots an enemy"},
        {152, "%ls needs help"},
        {153, "%ls made a kill"},
        {154, "%ls reports in"},
        {155, "%ls needs help"},
        {156, "%ls is wounded"},
        {157, "%ls has fallen"},
        {158, "%ls is out of ammunition"},
        {159, "%ls has news"},
        {160, "%ls reports in"},
        {161, "%ls needs help"},
        {162, "%ls has completed a quest"},
        {163, "%ls received items"},
        {164, "%ls received %d in cash"},
        {165, "%ls had no room: items were dropped"},
        {166, "%ls needs help"},
        {167, "%ls has joined the squad"},
        {168, "Combat has begun"},
        {169, "Combat is over"},
        {170, "Game saved automatically"},
        {171, "Game saved"},
        // Squad states (432 + state).
        {432, "Idle"},
        {433, "Watching"},
        {434, "Travelling"},
        {435, "In combat"},
        {436, "At target"},
        {451, "Paused"},
        // The buttons' captions.
        {452, "Pause"},
        {453, "1 x"},
        {454, "8 x"},
        {455, "24 x"},
        {456, "Direct"},
        {457, "Fast"},
        // World events by type (468 + type). Types 1 to 4 carry a squad's
        // index and 9 none, so their texts name no place.
        {468, "Something happened at %ls"},
        {469, "A squad has arrived"},
        {470, "A squad is exhausted"},
        {471, "A squad is under attack"},
        {472, "A squad is wounded"},
        {473, "The enemy attacks %ls"},
        {474, "%ls was lost"},
        {475, "%ls is held"},
        {476, "Enemy spotted near %ls"},
        {477, "Money is running low"},
        {478, "Reinforcements have arrived at %ls"},
        {479, "Supplies arrived at %ls"},
        {480, "The enemy nears %ls"},
        {481, "%ls was taken"},
    };
    return texts;
}

// A cell: a coloured disc on a dark square, its hue by the image id.
void DrawCell(SDemoPicture& sheet, uint32_t ox, uint32_t oy, int32_t id)
{
    const uint8_t r = uint8_t(80 + (id * 37) % 170), g = uint8_t(80 + (id * 59) % 170),
                  b = uint8_t(80 + (id * 83) % 170);
    for (int32_t y = 0; y < kCell; ++y)
        for (int32_t x = 0; x < kCell; ++x) {
            const float dx = float(x) + 0.5f - 16.0f, dy = float(y) + 0.5f - 16.0f;
            const bool disc = std::sqrt(dx * dx + dy * dy) < 12.0f;
            Put(sheet, ox + uint32_t(x), oy + uint32_t(y),
                disc ? SColour{r, g, b, 255} : SColour{24, 28, 24, 220});
        }
}

SDemoPicture ScreenSheet()
{
    SDemoPicture sheet = Blank(kSheetWidth, kSheetHeight);
    for (size_t i = 0; i < std::size(kSheetImages); ++i)
        DrawCell(sheet, uint32_t(i % 8) * kCell, uint32_t(i / 8) * kCell, kSheetImages[i]);
    // The top strip: dark olive, lighter towards its bottom edge, clear
    // where the status bar sits below it (its first 262 of 1280 pixels);
    // the border below it: a bright line.
    const uint32_t clear = (262 * kSheetWidth + 1279) / 1280;
    for (uint32_t y = 0; y < uint32_t(kStripHeight); ++y)
        for (uint32_t x = clear; x < kSheetWidth; ++x) {
            const uint8_t v = uint8_t(30 + y * 2);
            Put(sheet, x, kStripTop + y, SColour{v, uint8_t(v + 8), v, 255});
        }
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < kSheetWidth; ++x)
            Put(sheet, x, kBorderTop + y, SColour{170, 160, 110, 255});
    return sheet;
}

}  // namespace

void AddStrategicScreenTemplates(SToolUITemplateSet& set)
{
    set.textures.push_back({kSheetTexture, kSheetName, std::string(kSheetName) + ".dds"});
    for (size_t i = 0; i < std::size(kSheetImages); ++i) {
        // The squad window's share may have brought the camouflage pictures.
        const int32_t id = kSheetImages[i];
        if (std::any_of(set.images.begin(), set.images.end(), [id](const SToolUIImage& image) { return image.id == id; }))
            continue;
        const int16_t x = int16_t((i % 8) * kCell), y = int16_t((i / 8) * kCell);
        set.images.push_back({id, kSheetTexture, x, y, int16_t(x + kCell), int16_t(y + kCell)});
    }
    set.images.push_back({kOptionsStripImage, kSheetTexture, 0, kStripTop, int16_t(kSheetWidth),
                          int16_t(kStripTop + kStripHeight)});
    set.images.push_back({kBorderStripImage, kSheetTexture, 0, kBorderTop, int16_t(kSheetWidth),
                          int16_t(kBorderTop + 2)});
    SToolUIFontOutput options = DemoFontOutput(kOptionsStripOutput, "Background_CHUD_Options_Map", 14);
    options.images = {{0, kOptionsStripImage}};
    SToolUIFontOutput border = DemoFontOutput(kBorderStripOutput, "Background_CHUD_Border_Hor", 14);
    border.images = {{0, kBorderStripImage}};
    set.fontOutputs.push_back(options);
    set.fontOutputs.push_back(border);

    // Over the top strip (layer 22 of the screen), right of the status bar.
    std::vector<SToolUIWindowTemplate> windows;
    for (const SButton& b : kButtons)
        windows.push_back(DemoTextButton(b.name, b.command, b.caption, 0, 0, b.x, 4, b.width, 28, 3));
    windows.push_back(DemoElement("MAIN_TimeProgression", kText, kTextOutput, 0, 0, 592, 8, 64, 20, 3));
    windows.push_back(DemoElement("MAIN_TotalBalance", kText, kTextOutput, 0, 0, 862, 8, 100, 20, 3));
    windows.push_back(DemoElement("MAIN_DailyIncome", kText, kTextOutput, 0, 0, 966, 8, 100, 20, 3));
    SToolUIGroup group = DemoGroup(kGroup, "StrategicMapMain", std::move(windows));
    SToolUIHotKey slower;
    slower.command = 2205;
    slower.keys[0] = slower.keys[1] = slower.keys[2] = kSlowerKey;
    SToolUIHotKey faster;
    faster.command = 2206;
    faster.keys[0] = faster.keys[1] = faster.keys[2] = kFasterKey;
    // The character sheet of the selected squad (or the first) has no
    // button on this screen.
    SToolUIHotKey sheet;
    sheet.command = 128;
    sheet.keys[0] = sheet.keys[1] = sheet.keys[2] = kSheetKey;
    group.hotKeys = {slower, faster, sheet};
    set.groups.push_back(group);
}

bool CheckStrategicScreenTemplates(const CUITemplates& set, std::string& why)
{
    std::vector<const char*> names = {"MAIN_TimeProgression", "MAIN_TotalBalance", "MAIN_DailyIncome"};
    for (const SButton& b : kButtons)
        names.push_back(b.name);
    if (!CheckDemoGroup(set, kGroup, names, why))
        return false;
    if (!CheckDemoFontOutputs(set, {"Background_CHUD_Options_Map", "Background_CHUD_Border_Hor"}, why))
        return false;
    std::vector<int32_t> images(std::begin(kSheetImages), std::end(kSheetImages));
    images.push_back(kOptionsStripImage);
    images.push_back(kBorderStripImage);
    return CheckDemoImages(set, images, why);
}

std::vector<SDemoTextRange> StrategicScreenTextRanges(const std::string& table)
{
    std::vector<SDemoTextRange> ranges;
    if (table == "main")
        for (const auto& [id, text] : MainTexts())
            ranges.push_back({id, id});
    return ranges;
}

std::string StrategicScreenText(const std::string& table, uint32_t id)
{
    if (table != "main")
        return {};
    for (const auto& [listed, text] : MainTexts())
        if (listed == id)
            return text;
    return {};
}

void AddStrategicScreenFiles(CDemoSet& set)
{
    set.Add(std::string("textures\\interface\\") + kSheetName + ".dds", DemoDdsBytes(ScreenSheet(), false, true),
            kDemoTextureReader);
}

bool AddNarratorMessages(CDemoSet& set)
{
    // The narrator's lines of the world's events; the arrival's (3) comes
    // with the mercenaries' voices.
    constexpr int32_t kMessages[] = {0, 1, 2, 4, 6, 7, 8};
    constexpr float kSeconds = 1.0f;
    std::vector<SToolVoiceFiles> rows;
    for (int32_t message : kMessages) {
        const Game::Kv::SAudioEntry& entry = Game::Kv::AUDIO_NARRATOR[size_t(message)];
        rows.push_back({EToolVoicePlayer::Narrator, 0, entry.name, entry.count, kSeconds, 0,
                        180.0 + 12.0 * double(message)});
    }
    for (SToolVoiceFile& file : ToolVoiceFolderFiles(rows)) {
        BaseNormalizePathSeparators(file.name);
        if (!set.Add("sounds\\voices\\" + file.name, std::move(file.bytes), kDemoVoiceReader))
            return false;
    }
    return true;
}

}  // namespace Tools::Demo
