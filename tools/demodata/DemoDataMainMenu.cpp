// The main menu's and the game-start module's templates, texts and the
// menu's background video.
#include "tools/demodata/DemoDataInterface.h"

#include "tools/demodata/DemoDataMediaReaders.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "tools/video/ToolVideoWriter.h"
#include "ui/UITemplates.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

// The set's font outputs these windows use.
constexpr int32_t kBackgroundOutput = 0, kTextOutput = 1, kPictureOutput = 7;
constexpr uint32_t kMainContext = 1;
constexpr uint8_t kFrame = 0, kText = 1, kButton = 3;

// The menu's buttons top to bottom: element, command, caption (main text).
struct SMenuButton {
    const char* name;
    uint32_t command;
    uint32_t caption;
};
constexpr SMenuButton kMenuButtons[] = {
    {"MAIN_NewGame", 3200, 14},        {"MAIN_ContinueGame", 3203, 1341}, {"MAIN_LoadGame", 3201, 1342},
    {"MAIN_Options", 3212, 1343},      {"MAIN_PlayTutorial", 3205, 1344}, {"MAIN_BackToWindows", 3207, 1345},
};
constexpr int16_t kMenuButtonWidth = 280, kMenuButtonHeight = 44, kMenuButtonPitch = 56, kMenuTop = -170;
constexpr uint32_t kStartCaption = 1346, kCopyrightText = 1347;
constexpr uint32_t kStartCommand = 3236, kPortraitCommand = 3237;
constexpr int16_t kPortraitSize = 112, kPortraitPitch = 128;

// Ours, English: the menu's captions, the options window's quit, menu
// and question titles, and the game start's count.
const std::pair<uint32_t, const char*> kMainTexts[] = {
    {9, "Quit to the main menu"},
    {10, "Leave the tutorial"},
    {14, "New game"},
    {15, "Play the tutorial?"},
    {16, "Delete this savegame?"},
    {17, "Load this savegame?"},
    {18, "Settings"},
    {19, "Overwrite this savegame?"},
    {1339, "%d mercenaries ready to deploy"},
    {1340, "No mercenaries hired yet"},
    {1341, "Continue"},
    {1342, "Load game"},
    {1343, "Options"},
    {1344, "Tutorial"},
    {1345, "Quit"},
    {1346, "Start"},
    {1347, "Dunmarch demo data"},
};

// The background's few seconds: a slow swing between two dark tints, its
// last frame flowing back into its first.
constexpr int32_t kVideoRate = 10, kVideoFrames = 40;

}  // namespace

void AddMainMenuTemplates(SToolUITemplateSet& set)
{
    // The start window: six buttons in a column about the middle, on a
    // panel of their own.
    std::vector<SToolUIWindowTemplate> start;
    const int16_t panelHeight = int16_t(kMenuButtonPitch * int16_t(std::size(kMenuButtons)) + 24);
    start.push_back(DemoElement("MAIN_Panel", kFrame, kBackgroundOutput, 1, 1, 0,
                                int16_t(kMenuTop - 12 + (panelHeight - 0) / 2), int16_t(kMenuButtonWidth + 40),
                                panelHeight, 1));
    for (size_t i = 0; i < std::size(kMenuButtons); ++i) {
        const SMenuButton& b = kMenuButtons[i];
        // Centred: the offset moves the button's middle from the screen's.
        const int16_t y = int16_t(kMenuTop + kMenuButtonPitch * int16_t(i) + kMenuButtonHeight / 2);
        start.push_back(
            DemoTextButton(b.name, b.command, b.caption, 1, 1, 0, y, kMenuButtonWidth, kMenuButtonHeight, 2));
    }
    set.groups.push_back(DemoGroup(169, "MainMenuStart", std::move(start)));

    // The background: the build label bottom left, the line of makers
    // bottom right; the video fills the window beneath them.
    SToolUIWindowTemplate version = DemoElement("MAIN_Version", kText, kTextOutput, 0, 2, 16, 12, 300, 24, 3);
    SToolUIWindowTemplate copyright = DemoElement("MAIN_Copyright", kText, kTextOutput, 2, 2, 16, 12, 300, 24, 3);
    copyright.captionId = int32_t(kCopyrightText);
    copyright.captionContext = kMainContext;
    copyright.horizontalAlignment = 1;  // right
    set.groups.push_back(DemoGroup(170, "MainMenuBackground", {version, copyright}));

    // The game start: six portraits in a row, the count beneath them and
    // the start button; the status bar is the window's own.
    std::vector<SToolUIWindowTemplate> gameStart;
    gameStart.push_back(DemoElement("GSTART_Back", kFrame, kBackgroundOutput, 1, 1, 0, 0, 840, 360, 0));
    for (uint32_t i = 0; i < 6; ++i) {
        SToolUIWindowTemplate portrait = DemoElement(
            "GSTART_Portrait", kButton, kPictureOutput, 1, 1,
            int16_t(kPortraitPitch * int16_t(i) - kPortraitPitch * 5 / 2), -60, kPortraitSize, kPortraitSize, 2);
        portrait.parameter = i;
        portrait.command = kPortraitCommand;
        gameStart.push_back(portrait);
    }
    gameStart.push_back(DemoElement("GSTART_NumberOfMercs", kText, kTextOutput, 1, 1, 0, 60, 600, 24, 2));
    gameStart.push_back(DemoTextButton("GSTART_StartButton", kStartCommand, kStartCaption, 1, 1, 0, 130, 240, 44, 2));
    set.groups.push_back(DemoGroup(175, "GameStart", std::move(gameStart)));
}

bool CheckMainMenuTemplates(const CUITemplates& set, std::string& why)
{
    std::vector<const char*> startNames;
    for (const SMenuButton& b : kMenuButtons)
        startNames.push_back(b.name);
    return CheckDemoGroup(set, 169, startNames, why) &&
           CheckDemoGroup(set, 170, {"MAIN_Version", "MAIN_Copyright"}, why) &&
           CheckDemoGroup(set, 175, {"GSTART_Portrait", "GSTART_StartButton", "GSTART_NumberOfMercs"}, why);
}

std::vector<SDemoTextRange> MainMenuTextRanges(const std::string& table)
{
    std::vector<SDemoTextRange> ranges;
    if (table == "main")
        for (const auto& [id, text] : kMainTexts)
            ranges.push_back({id, id});
    return ranges;
}

std::string MainMenuText(const std::string& table, uint32_t id)
{
    if (table != "main")
        return {};
    for (const auto& [own, text] : kMainTexts)
        if (own == id)
            return text;
    return {};
}

SToolVideo MainMenuVideo()
{
    SToolVideo video;
    video.width = 64;
    video.height = 48;
    video.rate = kVideoRate;
    video.frames = kVideoFrames;
    video.marker = false;
    // One whole period of a cosine over the frames: frame n and frame 0
    // would be alike, so the loop shows no seam.
    for (int32_t i = 0; i < kVideoFrames; ++i) {
        const double t = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(kVideoFrames));
        const auto mix = [t](double a, double b) { return uint32_t(std::lround(a + (b - a) * t)); };
        video.colours.push_back(mix(20, 60) << 16 | mix(40, 70) << 8 | mix(60, 40));
    }
    return video;
}

void AddMainMenuFiles(CDemoSet& set)
{
    set.Add("videos\\main_menu.wmv", ToolWriteVideo(MainMenuVideo()), kDemoVideoReader);
}

}  // namespace Tools::Demo
