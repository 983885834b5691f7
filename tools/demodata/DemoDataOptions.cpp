// The options window's templates and texts: the window with its back and
// close buttons, the game menu, the settings menu, the audio, video and
// gameplay pages, the question page and the savegame list with its rows.
#include "tools/demodata/DemoDataInterface.h"

#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UITemplates.h"

#include <string>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

// The set's font outputs these pages use, and their own for the row's
// selection mark.
constexpr int32_t kBackgroundOutput = 0, kTextOutput = 1, kButtonOutput = 3, kSelectionOutput = 60;
// Output 60 is written under this name and looked up by it again in CheckOptionsTemplates, so both
// sides take it from here.
constexpr const char* kSelectionOutputName = "OptionsSelection";
constexpr uint32_t kMainContext = 1;
constexpr uint8_t kFrame = 0, kText = 1, kButton = 3;
// Passed for both the horizontal and the vertical anchor; RowElement passes 0 for both to measure
// from the top-left corner instead.
constexpr uint8_t kCentre = 1;
constexpr int32_t kEnterKey = 56, kDeleteKey = 58;

// The pages' own captions, main texts from 44 on; 31 to 33, 37 and 41 to 43
// are the list's.
enum ECaption : uint32_t {
    // The ids count on from here without a gap, and kCaptionTexts is indexed by id minus this one.
    // A caption put in the middle shifts every later id, so its text has to go in at the same
    // place.
    kBackCaption = 44,
    kCloseCaption,
    kLoadCaption,
    kSaveCaption,
    kSettingsCaption,
    kResumeCaption,
    kAudioCaption,
    kVideoCaption,
    kGameplayCaption,
    kResetHintsCaption,
    kLowCaption,
    kHighCaption,
    kYesCaption,
    kNoCaption,
    kDeleteCaption,
    kQuitQuestionCaption,
    kUpCaption,
    kDownCaption,
    kLoadTitleCaption,
    kShaderLabel,
    kTerrainLabel,
    kTextureLabel,
    kKillCameraCaption,
    kSfxLabel,
    kMusicLabel,
    kSpeechLabel,
    kInterfaceLabel,
    // Only the first switch has an enumerator; switch i takes kSwitchCaption + i, so switch 10
    // ends at 71 + 10 = 81.
    kSwitchCaption,  // 71 to 81: the eleven switches
    kLastCaption = kSwitchCaption + 10
};

// These ids have gaps (34 to 36, 38 to 40), so they are kept as pairs and searched, where the
// captions from 44 on are an array indexed directly. All of them lie below kBackCaption, so the
// two tables never answer for the same id.
const std::pair<uint32_t, const char*> kListTexts[] = {
    {31, "Quick save"},
    {32, "Combat save"},
    {33, "Saved game"},
    // Two numbers of the date, the year, the hour and the minute.
    {37, "%02d/%02d/%d %02d:%02d"},
    {41, "New savegame"},
    {42, "Save game"},
    {43, "Save"},
};

// In the order of ECaption: entry 0 is text 44, entry 14 ("Delete") is text 58, and the last
// eleven, from "Auto-pause" on, are the switches.
const char* const kCaptionTexts[] = {
    "Back",        "Close",         "Load game",     "Save game",       "Settings",       "Resume",
    "Audio",       "Video",         "Gameplay",      "Reset the hints", "Low",            "High",
    "Yes",         "No",            "Delete",        "Leave this game?", "Up",            "Down",
    "Load game",   "Shaders",       "Terrain",       "Textures",        "Kill camera",    "Effects",
    "Music",       "Speech",        "Interface",     "Auto-pause",      "Show hit chance", "Invert camera",
    "Edge scroll", "Follow camera", "Show damage",   "Confirm moves",   "Quick orders",   "Show paths",
    "Subtitles",   "Blood"};
// 81 - 44 + 1 = 38 texts. This catches a text that was added or dropped, but not two that changed
// places.
static_assert(std::size(kCaptionTexts) == kLastCaption - kBackCaption + 1);

// Centred on the page: the offsets move the element's middle.
SToolUIWindowTemplate Centred(const char* name, uint8_t kind, int32_t output, int16_t x, int16_t y, int16_t width,
                              int16_t height, uint8_t layer)
{
    // With the middle as the reference, an element covers its offset plus and minus half its size:
    // x 90 with width 252 runs from -36 to 216.
    return DemoElement(name, kind, output, kCentre, kCentre, x, y, width, height, layer);
}

// Takes the window by value and hands the changed copy back, so it can wrap another builder inside
// an initialiser list, as Label does.
SToolUIWindowTemplate Caption(SToolUIWindowTemplate window, uint32_t caption)
{
    window.captionId = int32_t(caption);
    window.captionContext = kMainContext;
    return window;
}

// DemoTextButton takes no parameter value, so it is set afterwards. The parameter tells buttons
// that share a command apart: the eleven switches all send 3217, with 0 to 10.
SToolUIWindowTemplate TextButton(const char* name, uint32_t command, uint32_t parameter, uint32_t caption, int16_t x,
                                 int16_t y, int16_t width = 240, int16_t height = 40)
{
    SToolUIWindowTemplate button = DemoTextButton(name, command, caption, kCentre, kCentre, x, y, width, height, 3);
    button.parameter = parameter;
    return button;
}

// Labels go on layer 3, the panel behind them on layer 1.
SToolUIWindowTemplate Label(const char* name, uint32_t caption, int16_t x, int16_t y, int16_t width = 200)
{
    return Caption(Centred(name, kText, kTextOutput, x, y, width, 24, 3), caption);
}

SToolUIWindowTemplate Panel(const char* name, int16_t width, int16_t height)
{
    return Centred(name, kFrame, kBackgroundOutput, 0, 0, width, height, 1);
}

// The row, 344 x 80 from its top-left corner.
SToolUIWindowTemplate RowElement(const char* name, uint8_t kind, int32_t output, int16_t x, int16_t y, int16_t width,
                                 int16_t height, uint8_t layer)
{
    return DemoElement(name, kind, output, 0, 0, x, y, width, height, layer);
}

// The index is more than a place in the list: it is the parameter sent with command 3217, the
// offset from kSwitchCaption and the cell in the page's two columns.
const char* const kSwitchNames[11] = {"GAME_Switch0", "GAME_Switch1", "GAME_Switch2", "GAME_Switch3",
                                      "GAME_Switch4", "GAME_Switch5", "GAME_Switch6", "GAME_Switch7",
                                      "GAME_Switch8", "GAME_Switch9", "GAME_Switch10"};
// Runs parallel to kSliderLabels and to the caption ids in AddOptionsTemplates; one index picks
// the name, the label, the row and the parameter of a slider, so all three lists must keep the
// same order.
const char* const kSliderNames[4] = {"AUDIO_VolumeSFX", "AUDIO_VolumeMusic", "AUDIO_VolumeSpeech",
                                     "AUDIO_VolumeInterface"};
const char* const kSliderLabels[4] = {"AUDIO_LabelSFX", "AUDIO_LabelMusic", "AUDIO_LabelSpeech",
                                      "AUDIO_LabelInterface"};

// A group's id with the element names CheckOptionsTemplates asks for in it. The names may be a
// selection: group 4 asks for the back button but not for the panel or the close button.
struct SGroupCheck {
    uint32_t group;
    std::vector<const char*> names;
};

// Built on the first call and kept for the rest of the run, so the reference stays valid. The
// names repeat those written by AddOptionsTemplates, and a rename there has to be made here too.
// Of the eleven switches only the first and the last are asked for; the savegame row and the list
// are named in full.
const std::vector<SGroupCheck>& GroupChecks()
{
    static const std::vector<SGroupCheck> checks = {
        {4, {"MMENU_Back"}},
        {139, {"MMENU_LoadGame", "MMENU_SaveGame", "MMENU_QuitGame"}},
        {7, {"OPT_Audio", "OPT_Video", "OPT_Gameplay"}},
        {140, {"SOITEM_Name", kSliderNames[0], kSliderNames[1], kSliderNames[2], kSliderNames[3]}},
        {167,
         {"VSETT_ShaderQualityA", "VSETT_ShaderQualityB", "VSETT_TerrainQualityA", "VSETT_TerrainQualityB",
          "VSETT_TextureQualityA", "VSETT_TextureQualityB"}},
        {94, {"ToggleKillcam", kSwitchNames[0], kSwitchNames[10]}},
        {171, {"CONFIRM_Title", "CONFIRM_Yes", "CONFIRM_No"}},
        {5,
         {"LOAD_ListFrame", "LOAD_ButtonDelete", "LOAD_ButtonLoad", "LOAD_Title", "SCROLL_Up", "SCROLL_Down",
          "SCROLL_Select"}},
        {168,
         {"LOADITEM_MouseOver", "LOADITEM_Frame", "LOADITEM_Selection", "LOADITEM_Date", "LOADITEM_Day",
          "LOADITEM_Balance", "LOADITEM_Income", "LOADITEM_MercsHired", "LOADITEM_MercsDead", "LOADITEM_Progress",
          "LOADITEM_Type"}},
    };
    return checks;
}

}  // namespace

// Appends one font output and nine groups to the set, the same nine ids that GroupChecks lists.
// Outputs 0, 1 and 3, which the elements also refer to, are not added here and have to come from
// the rest of the set.
void AddOptionsTemplates(SToolUITemplateSet& set)
{
    // The selection mark: a bright frame over the row.
    SToolUIFontOutput selection = DemoFontOutput(kSelectionOutput, kSelectionOutputName, 14);
    // The slot is found by its number, not by its place in the list; the other slots keep the
    // colours DemoFontOutput gave them.
    for (SToolUIColorSlot& slot : selection.colors) {
        if (slot.slot == 13)
            slot.colorA = slot.colorB = 0xFFFFD040u;
    }
    selection.borderX = selection.borderY = 3;
    set.fontOutputs.push_back(selection);

    // The window: a panel behind every page, back and close below it.
    set.groups.push_back(DemoGroup(4, "Options",
                               {Panel("MMENU_Panel", 720, 640), TextButton("MMENU_Back", 3213, 0, kBackCaption, -200, 280),
                                TextButton("MMENU_Close", 416, 0, kCloseCaption, 200, 280)}));

    // Five buttons 60 apart and 40 high, which leaves 20 between them. Resume sends 416, the same
    // command as the window's close button.
    set.groups.push_back(DemoGroup(139, "OptionsGameMenu",
                               {TextButton("MMENU_LoadGame", 3201, 0, kLoadCaption, 0, -140),
                                TextButton("MMENU_SaveGame", 3202, 0, kSaveCaption, 0, -80),
                                TextButton("MMENU_Settings", 3212, 0, kSettingsCaption, 0, -20),
                                // The caption is the page's: text 9, or 10 in the tutorial.
                                TextButton("MMENU_QuitGame", 3206, 0, 9, 0, 40),
                                TextButton("MMENU_Resume", 416, 0, kResumeCaption, 0, 100)}));

    set.groups.push_back(DemoGroup(7, "OptionsSettings",
                               {TextButton("OPT_Audio", 3214, 0, kAudioCaption, 0, -120),
                                TextButton("OPT_Video", 3215, 0, kVideoCaption, 0, -60),
                                TextButton("OPT_Gameplay", 3216, 0, kGameplayCaption, 0, 0),
                                TextButton("OPT_ResetHints", 3219, 0, kResetHintsCaption, 0, 60)}));

    // Audio: a label and a slider of 21 segments (12 pixels each) a row.
    std::vector<SToolUIWindowTemplate> audio = {Label("SOITEM_Name", kAudioCaption, 0, -200)};
    const uint32_t labels[4] = {kSfxLabel, kMusicLabel, kSpeechLabel, kInterfaceLabel};
    // The rows lie 70 apart, at y -120, -50, 20 and 90.
    for (uint32_t i = 0; i < 4; ++i) {
        // i is unsigned; casting it first keeps the sum with the negative start in signed
        // arithmetic.
        const int16_t y = int16_t(-120 + 70 * int16_t(i));
        audio.push_back(Label(kSliderLabels[i], labels[i], -170, y, 160));
        SToolUIWindowTemplate slider = Centred(kSliderNames[i], kButton, kButtonOutput, 90, y, 252, 24, 3);
        // The slider has no caption and so does not go through TextButton; its command and
        // parameter are set by hand. All four send 3223 and differ only in the parameter.
        slider.command = 3223;
        slider.parameter = i;
        audio.push_back(slider);
    }
    set.groups.push_back(DemoGroup(140, "OptionsAudio", std::move(audio)));

    // Video: a label and the low and high buttons a row; the quality set
    // wears the chosen mark.
    std::vector<SToolUIWindowTemplate> video;
    // One row per quality setting: the label, then the low button, then the high one.
    const char* const videoNames[3][3] = {{"VSETT_ShaderLabel", "VSETT_ShaderQualityA", "VSETT_ShaderQualityB"},
                                          {"VSETT_TerrainLabel", "VSETT_TerrainQualityA", "VSETT_TerrainQualityB"},
                                          {"VSETT_TextureLabel", "VSETT_TextureQualityA", "VSETT_TextureQualityB"}};
    const uint32_t videoLabels[3] = {kShaderLabel, kTerrainLabel, kTextureLabel};
    // The row picks the command (3220 shaders, 3221 terrain, 3222 textures) and the parameter
    // picks the level, 0 for low and 1 for high. A fourth row would reach 3223, which the audio
    // sliders already send.
    for (uint32_t row = 0; row < 3; ++row) {
        const int16_t y = int16_t(-100 + 70 * int16_t(row));
        video.push_back(Label(videoNames[row][0], videoLabels[row], -200, y, 160));
        video.push_back(DemoChoiceButton(TextButton(videoNames[row][1], 3220 + row, 0, kLowCaption, 0, y, 150)));
        video.push_back(DemoChoiceButton(TextButton(videoNames[row][2], 3220 + row, 1, kHighCaption, 170, y, 150)));
    }
    set.groups.push_back(DemoGroup(167, "OptionsVideo", std::move(video)));

    // Gameplay: eleven switches in two columns that keep their highlight,
    // and the kill camera; a switch that is on wears the chosen mark.
    std::vector<SToolUIWindowTemplate> gameplay;
    for (uint32_t i = 0; i < 11; ++i) {
        // Switches 0 to 5 fill the left column and 6 to 10 the right. At 260 wide the columns run
        // from -270 to -10 and from 10 to 270.
        const int16_t x = i < 6 ? -140 : 140;
        // i % 6 starts the right column at the top again: switch 5 is at -200 + 56 * 5 = 80,
        // switch 6 back at -200, switch 10 at 24.
        const int16_t y = int16_t(-200 + 56 * int16_t(i % 6));
        gameplay.push_back(DemoChoiceButton(TextButton(kSwitchNames[i], 3217, i, kSwitchCaption + i, x, y, 260)));
    }
    // Not one of the numbered switches: it has a command of its own, 3224, and a caption outside
    // 71 to 81. Its y of 136 is -200 + 56 * 6, one step below the left column's last switch.
    gameplay.push_back(
        DemoChoiceButton(TextButton("ToggleKillcam", 3224, 0, kKillCameraCaption, 140, 136, 260)));
    set.groups.push_back(DemoGroup(94, "OptionsGameplay", std::move(gameplay)));

    // The question: its title, yes and no.
    set.groups.push_back(DemoGroup(171, "OptionsQuestion",
                               {Label("CONFIRM_Title", kQuitQuestionCaption, 0, -60, 480),
                                TextButton("CONFIRM_Yes", 3234, 0, kYesCaption, -130, 20),
                                TextButton("CONFIRM_No", 3235, 0, kNoCaption, 130, 20)}));

    // The list: its title, the rows' frame on the left, the scroll column
    // to its right, load and delete below.
    SToolUIWindowTemplate slider = Centred("SCROLL_Select", kButton, kButtonOutput, 160, -22, 28, 400, 3);
    // The bar is 400 high around -22, so it spans -222 to 178. The up button ends at -234 and the
    // down button starts at 190, 12 pixels clear at either end; moving or resizing one of the
    // three means adjusting the others.
    slider.command = 589;
    SToolUIWindowTemplate up = TextButton("SCROLL_Up", 588, 0, kUpCaption, 160, -250, 80, 32);
    SToolUIWindowTemplate down = TextButton("SCROLL_Down", 587, 0, kDownCaption, 160, 206, 80, 32);
    // Held in a variable because the hot keys have to be in place before push_back copies the
    // group into the set.
    SToolUIGroup list = DemoGroup(5, "OptionsSavegames",
                              {Label("LOAD_Title", kLoadTitleCaption, 0, -306, 400),
                               Centred("LOAD_ListFrame", kFrame, kBackgroundOutput, -40, -24, 352, 512, 1), up,
                               slider, down, TextButton("LOAD_ButtonDelete", 3226, 0, kDeleteCaption, -160, 250, 200),
                               TextButton("LOAD_ButtonLoad", 3227, 0, kLoadCaption, 80, 250, 200)});
    // Enter loads or saves, Delete deletes, whether a row is chosen or not.
    SToolUIHotKey enter;
    // The same command as LOAD_ButtonLoad, as 3226 below is that of LOAD_ButtonDelete, so key and
    // button ask for the same thing. If a button's command changes, its key has to follow.
    enter.command = 3227;
    enter.keys[0] = kEnterKey;
    SToolUIHotKey erase;
    erase.command = 3226;
    erase.keys[0] = kDeleteKey;
    list.hotKeys = {enter, erase};
    set.groups.push_back(list);

    // A row: frame, selection mark, the texts, and the invisible button
    // over all of it that selects the row.
    SToolUIWindowTemplate mouseOver = RowElement("LOADITEM_MouseOver", kButton, kTextOutput, 0, 0, 344, 80, 6);
    // The button covers the full 344 x 80 on layer 6, the highest in the row, with the texts on
    // layer 3 beneath it.
    mouseOver.command = 3225;
    set.groups.push_back(DemoGroup(168, "OptionsSavegameRow",
                               {RowElement("LOADITEM_Frame", kFrame, kBackgroundOutput, 0, 0, 344, 80, 0),
                                RowElement("LOADITEM_Selection", kFrame, kSelectionOutput, 0, 0, 344, 80, 1),
                                RowElement("LOADITEM_Date", kText, kTextOutput, 8, -2, 200, 22, 3),
                                RowElement("LOADITEM_Type", kText, kTextOutput, 210, -2, 130, 22, 3),
                                RowElement("LOADITEM_Day", kText, kTextOutput, 8, 22, 100, 22, 3),
                                RowElement("LOADITEM_Balance", kText, kTextOutput, 110, 22, 110, 22, 3),
                                RowElement("LOADITEM_Income", kText, kTextOutput, 226, 22, 110, 22, 3),
                                RowElement("LOADITEM_MercsHired", kText, kTextOutput, 8, 46, 100, 22, 3),
                                RowElement("LOADITEM_MercsDead", kText, kTextOutput, 110, 46, 110, 22, 3),
                                RowElement("LOADITEM_Progress", kText, kTextOutput, 226, 46, 110, 22, 3),
                                mouseOver}));
}

// Works on the game's own CUITemplates, not on the tool's set that AddOptionsTemplates fills, so
// ids and names are all that links the two. It stops at the first group that fails, and the font
// output is looked at only once every group has passed.
bool CheckOptionsTemplates(const CUITemplates& set, std::string& why)
{
    for (const SGroupCheck& check : GroupChecks()) {
        if (!CheckDemoGroup(set, check.group, check.names, why))
            return false;
    }
    return CheckDemoFontOutputs(set, {kSelectionOutputName}, why);
}

// The ids of a text table that OptionsText answers for, both ends included; any table but "main"
// gets an empty list. Each list text is a range of its own, so the ids in the gaps between them
// are not claimed, and the captions follow as one range, 44 to 81.
std::vector<SDemoTextRange> OptionsTextRanges(const std::string& table)
{
    std::vector<SDemoTextRange> ranges;
    if (table != "main")
        return ranges;
    for (const auto& [id, text] : kListTexts)
        ranges.push_back({id, id});
    ranges.push_back({kBackCaption, kLastCaption});
    return ranges;
}

// An empty string means that the id or the table is not this page set's, as for 34, or for text 9
// on the quit button. A text added to either table is found here without a change.
std::string OptionsText(const std::string& table, uint32_t id)
{
    if (table != "main")
        return {};
    for (const auto& [own, text] : kListTexts)
        if (own == id)
            return text;
    // The test has to come before the subtraction, which is unsigned and would wrap for an id
    // below 44. Id 81 gives entry 37, the last one.
    if (id >= kBackCaption && id <= kLastCaption)
        return kCaptionTexts[id - kBackCaption];
    return {};
}

}  // namespace Tools::Demo
