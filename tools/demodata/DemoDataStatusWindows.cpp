// The templates, pictures and texts of the status windows: the global
// status bar, the event log's rows, the quest update popup, the tutorial's
// message and result windows and the game-over screen.
#include "tools/demodata/DemoDataInterface.h"

#include "base/BaseString.h"
#include "tools/demodata/DemoDataMediaReaders.h"
#include "tools/sound/ToolSoundFiles.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UITemplates.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr int32_t kStatusTexture = 40;
constexpr const char* kStatusTextureName = "ui_status_icons";
// The font outputs of the interface's template set that these windows use.
constexpr int32_t kBackgroundOutput = 0, kTextOutput = 1, kButtonOutput = 3, kPictureOutput = 7;
constexpr int32_t kButtonImage = kDemoButtonImage;
constexpr int32_t kLaptopImage = 102, kDayImage = 386, kNightImage = 387, kUnreadMailImage = 448;
// The template row shows the event picture of message kind 0; the strategic
// screen's sheet brings the pictures of every kind.
constexpr int32_t kFirstEventImage = 369;
constexpr uint32_t kNextCommand = 3400, kLaptopCommand = 3001, kOptionsCommand = 2202;
// The tutorial's failure and success sounds.
constexpr int32_t kResultSounds[] = {20, 21};

struct SGroupCheck {
    uint32_t group;
    std::vector<const char*> names;
};

const std::vector<SGroupCheck>& GroupChecks()
{
    static const std::vector<SGroupCheck> checks = {
        {14, {"GLOB_CurrentDayNumber", "GLOB_CurrentTime", "GLOB_Options", "GLOB_Laptop", "GLOB_DaytimeView",
              "GLOB_Balance"}},
        {146, {"QUEST_Name", "QUEST_Status", "QUEST_Desc"}},
        {148, {"PEVENT_Icon", "PEVENT_Text", "PEVENT_Background"}},
        {172, {"TUTORIAL_Title", "TUTORIAL_Text"}},
        {173, {"TUTORIAL_Title", "TUTORIAL_Text", "TUTORIAL_Success", "TUTORIAL_Fail"}},
        {174, {"GO_Picture", "GO_Text", "GO_Next", "GO_Frame"}},
    };
    return checks;
}

// The status windows' elements sit on layer 1 unless they say otherwise.
SToolUIWindowTemplate Element(const char* name, uint8_t kind, int32_t output, uint8_t hAnchor, uint8_t vAnchor,
                              int16_t x, int16_t y, int16_t width, int16_t height, uint8_t layer = 1)
{
    return DemoElement(name, kind, output, hAnchor, vAnchor, x, y, width, height, layer);
}

constexpr uint8_t kFrame = 0, kText = 1, kImage = 2, kButton = 3;

}  // namespace

void AddStatusWindowTemplates(SToolUITemplateSet& set)
{
    for (int32_t sound : kResultSounds)
        set.sounds.push_back({sound, "interface\\ui_sound_" + std::to_string(sound) + ".wav"});
    set.textures.push_back({kStatusTexture, kStatusTextureName, std::string(kStatusTextureName) + ".dds"});
    // The sheet (128 x 32): laptop, laptop with mail, day, night.
    set.images.push_back({kLaptopImage, kStatusTexture, 0, 0, 32, 32});
    set.images.push_back({kUnreadMailImage, kStatusTexture, 32, 0, 64, 32});
    set.images.push_back({kDayImage, kStatusTexture, 64, 0, 96, 32});
    set.images.push_back({kNightImage, kStatusTexture, 96, 0, 128, 32});

    // The bar, 262 x 36: day, clock, day/night, balance, laptop, options.
    SToolUIWindowTemplate daytime = Element("GLOB_DaytimeView", kImage, kPictureOutput, 0, 0, 92, 2, 32, 32);
    daytime.imageId = kDayImage;
    // The buttons are their pictures alone, each on a layer of its own.
    SToolUIWindowTemplate laptop = Element("GLOB_Laptop", kButton, kPictureOutput, 0, 0, 194, 2, 32, 32, 2);
    laptop.imageId = kLaptopImage;
    laptop.command = kLaptopCommand;
    SToolUIWindowTemplate options = Element("GLOB_Options", kButton, kPictureOutput, 0, 0, 228, 2, 32, 32, 3);
    options.imageId = kButtonImage;
    options.command = kOptionsCommand;
    SToolUIWindowTemplate day = Element("GLOB_CurrentDayNumber", kText, kTextOutput, 0, 0, 6, 8, 30, 20);
    SToolUIWindowTemplate time = Element("GLOB_CurrentTime", kText, kTextOutput, 0, 0, 38, 8, 52, 20);
    SToolUIWindowTemplate balance = Element("GLOB_Balance", kText, kTextOutput, 0, 0, 126, 8, 66, 20);
    SToolUIWindowTemplate back = Element("GLOB_Back", kFrame, kBackgroundOutput, 0, 0, 0, 0, 262, 36, 0);
    set.groups.push_back(DemoGroup(14, "Global", {back, daytime, laptop, options, day, time, balance}));

    // An event row: icon, text and the background behind both; the log
    // lays them out right-aligned.
    SToolUIWindowTemplate icon = Element("PEVENT_Icon", kImage, kPictureOutput, 0, 0, 0, 2, 16, 16, 2);
    icon.imageId = kFirstEventImage;
    set.groups.push_back(DemoGroup(148, "EventLogRow",
                               {Element("PEVENT_Background", kFrame, kBackgroundOutput, 0, 0, 0, 0, 800, 20, 0), icon,
                                Element("PEVENT_Text", kText, kTextOutput, 0, 0, 20, 0, 700, 20, 2)}));

    // The quest popup, centred near the top: its background and the texts
    // over it, side by side in the group so that each draws on its own layer.
    set.groups.push_back(DemoGroup(146, "QuestUpdate",
                               {Element("QUEST_Back", kFrame, kBackgroundOutput, 1, 0, 0, 120, 420, 96, 0),
                                Element("QUEST_Name", kText, kTextOutput, 1, 0, 0, 128, 400, 20, 2),
                                Element("QUEST_Status", kText, kTextOutput, 1, 0, 0, 150, 400, 20, 2),
                                Element("QUEST_Desc", kText, kTextOutput, 1, 0, 0, 172, 400, 40, 2)}));

    // The tutorial's windows stand under the combat HUD's event log, in the
    // top right corner of the world, clear of its middle where the camera
    // looks, of the squad selector beside them and of the command lines at
    // the bottom: the step's message first, the result of the last step
    // below it, with the success and failure marks at its left.
    set.groups.push_back(DemoGroup(172, "TutorialMessage",
                               {Element("TUTORIAL_Back", kFrame, kBackgroundOutput, 2, 0, 48, 104, 500, 70, 0),
                                Element("TUTORIAL_Title", kText, kTextOutput, 2, 0, 58, 108, 480, 20, 2),
                                Element("TUTORIAL_Text", kText, kTextOutput, 2, 0, 58, 126, 480, 44, 2)}));
    SToolUIWindowTemplate success = Element("TUTORIAL_Success", kImage, kPictureOutput, 2, 0, 508, 192, 32, 32, 1);
    success.imageId = kDayImage;
    SToolUIWindowTemplate fail = Element("TUTORIAL_Fail", kImage, kPictureOutput, 2, 0, 508, 192, 32, 32, 1);
    fail.imageId = kNightImage;
    set.groups.push_back(DemoGroup(173, "TutorialResult",
                               {Element("TUTORIAL_Back", kFrame, kBackgroundOutput, 2, 0, 48, 180, 500, 56, 0),
                                Element("TUTORIAL_Title", kText, kTextOutput, 2, 0, 60, 182, 440, 18, 2),
                                Element("TUTORIAL_Text", kText, kTextOutput, 2, 0, 60, 198, 440, 36, 2), success,
                                fail}));

    // The game-over screen: the video over most of the screen, its text in
    // a frame below and the next button in the corner.
    SToolUIWindowTemplate next = Element("GO_Next", kButton, kButtonOutput, 2, 2, 40, 40, 120, 40, 4);
    next.imageId = kButtonImage;
    next.command = kNextCommand;
    SToolUIWindowTemplate frame = Element("GO_Frame", kFrame, kBackgroundOutput, 1, 2, 0, 100, 800, 80, 2);
    frame.children = {Element("GO_Text", kText, kTextOutput, 0, 0, 10, 10, 780, 60, 3)};
    set.groups.push_back(DemoGroup(
        174, "GameOver",
        {Element("GO_Picture", kImage, kPictureOutput, 1, 0, 0, 40, 960, 720, 1), frame, next}));
}

bool CheckStatusWindowTemplates(const CUITemplates& set, std::string& why)
{
    for (const SGroupCheck& check : GroupChecks())
        if (!CheckDemoGroup(set, check.group, check.names, why))
            return false;
    for (int32_t sound : kResultSounds) {
        if (set.sounds.count(uint32_t(sound)) == 0) {
            why = "no interface sound " + std::to_string(sound);
            return false;
        }
    }
    for (int32_t image : {kLaptopImage, kDayImage, kNightImage, kUnreadMailImage}) {
        const auto record = set.images.find(uint32_t(image));
        if (record == set.images.end() || set.textures.count(record->second.textureId) == 0) {
            why = "no image " + std::to_string(image);
            return false;
        }
    }
    return true;
}

SDemoPicture StatusIconSheet()
{
    SDemoPicture picture;
    picture.width = 128;
    picture.height = 32;
    picture.bgra.assign(size_t(picture.width) * picture.height * 4, 0);
    auto put = [&](uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = &picture.bgra[(size_t(y) * picture.width + x) * 4];
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = a;
    };
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const bool screen = x >= 4 && x < 28 && y >= 6 && y < 22;
            const bool base = x >= 2 && x < 30 && y >= 22 && y < 27;
            // The laptop, grey; with mail a red envelope corner.
            if (screen || base) {
                put(x, y, 150, 150, 160, 255);
                const bool envelope = x >= 18 && y >= 6 && y < 14;
                put(32 + x, y, envelope ? 230 : 150, envelope ? 50 : 150, envelope ? 40 : 160, 255);
            }
            // The sun on blue, the moon on dark blue.
            const int32_t dx = int32_t(x) - 16, dy = int32_t(y) - 16;
            const bool disc = dx * dx + dy * dy < 100;
            put(64 + x, y, disc ? 255 : 80, disc ? 220 : 140, disc ? 60 : 220, 255);
            const bool crescent = disc && (dx - 5) * (dx - 5) + dy * dy >= 64;
            put(96 + x, y, crescent ? 230 : 16, crescent ? 230 : 20, crescent ? 200 : 60, 255);
        }
    }
    return picture;
}

void AddStatusWindowFiles(CDemoSet& set)
{
    set.Add(std::string("textures\\interface\\") + kStatusTextureName + ".dds",
            DemoDdsBytes(StatusIconSheet(), false, true), kDemoTextureReader);
    // A low tone for a failure, a high one for a success.
    for (int32_t sound : kResultSounds)
        set.Add("sounds\\interface\\ui_sound_" + std::to_string(sound) + ".wav",
                ToolWriteWav(ToolMakeSinePcm(1, 22050, 4410, sound == 20 ? 220.0 : 660.0)), kDemoVoiceReader);
}

}  // namespace Tools::Demo

namespace Tools::Demo {

namespace {

constexpr uint32_t kTutorialSteps = 58;
constexpr uint32_t kStepMessageBase = 693, kStepFailureBase = 894, kStepSuccessBase = 1095;
constexpr uint32_t kQuestStatusFirst = 499, kOutroTextFirst = 1330, kOutroTexts = 7;
// The set's quests.
constexpr uint32_t kQuestIds[] = {10, 20, 30};
const char* const kQuestNames[] = {"Patrol", "Supplies", "Mill"};
constexpr uint32_t kQuestDescBases[] = {101, 202, 303, 404};

const char* const kQuestStatus[] = {"Quest active", "Quest completed", "Quest failed", "Quest ready to report"};
const char* const kOutroLines[kOutroTexts] = {
    "The General still rules the valley. Your band scatters.",
    "The General has fallen. The valley is free.",
    "The smuggler lives on and keeps the passes open.",
    "The smuggler did not live to see the peace.",
    "The villages you helped rebuild their mill.",
    "The villages remember the help that never came.",
    "The campaign is over."};

}  // namespace

std::vector<SDemoTextRange> StatusWindowTextRanges(const std::string& table)
{
    if (table == "main")
        return {{kQuestStatusFirst, kQuestStatusFirst + 3}, {kOutroTextFirst, kOutroTextFirst + kOutroTexts - 1}};
    if (table == "help")
        return {{kStepMessageBase, kStepMessageBase + kTutorialSteps - 1},
                {kStepFailureBase, kStepFailureBase + kTutorialSteps - 1},
                {kStepSuccessBase, kStepSuccessBase + kTutorialSteps - 1}};
    if (table == "quests") {
        std::vector<SDemoTextRange> ranges;
        for (uint32_t quest : kQuestIds) {
            ranges.push_back({quest, quest});
            for (uint32_t base : kQuestDescBases)
                ranges.push_back({base + quest, base + quest});
        }
        return ranges;
    }
    return {};
}

std::string StatusWindowText(const std::string& table, uint32_t id)
{
    if (table == "main") {
        if (id >= kQuestStatusFirst && id < kQuestStatusFirst + 4)
            return kQuestStatus[id - kQuestStatusFirst];
        if (id >= kOutroTextFirst && id < kOutroTextFirst + kOutroTexts)
            return kOutroLines[id - kOutroTextFirst];
    } else if (table == "help") {
        if (id >= kStepMessageBase && id < kStepMessageBase + kTutorialSteps)
            return "Step " + std::to_string(id - kStepMessageBase) + ": follow the marker.";
        if (id >= kStepFailureBase && id < kStepFailureBase + kTutorialSteps)
            return "Step " + std::to_string(id - kStepFailureBase) + " failed: try again.";
        if (id >= kStepSuccessBase && id < kStepSuccessBase + kTutorialSteps)
            return "Step " + std::to_string(id - kStepSuccessBase) + " done.";
    } else if (table == "quests") {
        for (size_t i = 0; i < std::size(kQuestIds); ++i) {
            if (id == kQuestIds[i])
                return kQuestNames[i];
            for (uint32_t base : kQuestDescBases)
                if (id == base + kQuestIds[i])
                    return std::string(kQuestNames[i]) + ", note " + std::to_string(base);
        }
    }
    return {};
}

}  // namespace Tools::Demo
