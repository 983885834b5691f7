// The combat HUD's frame: the action bar (template group 29) with its
// thirteen order buttons and the hot keys of the orders that have no
// button, the side panels' picture (image 158 in colour 12), the selection
// frame (73) and the busy picture (460) on one sheet, the command icons'
// font output, the orders' sounds and the buttons' captions.
#include "tools/demodata/DemoDataInterface.h"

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

constexpr uint32_t kGroup = 29;
constexpr int32_t kSheetTexture = 2901;
constexpr const char* kSheetName = "ui_combat_hud";
constexpr int32_t kPanelColour = 12;
constexpr int32_t kPanelImage = 158, kSelectionImage = 73, kBusyImage = 460;
constexpr uint32_t kSheetWidth = 96, kSheetHeight = 32;
constexpr int16_t kCell = 32;
// The orders' sounds: reloads (50, 51), a remote trigger (52), the armed
// items (53, 62 to 69) and a full magazine (71).
constexpr int32_t kSounds[] = {50, 51, 52, 53, 62, 63, 64, 65, 66, 67, 68, 69, 71};
// The bar stands in the screen's right column, over the HUD's right panel
// and outside the window of the edge markers, which are drawn over whatever
// lies under that window; from the top down, two pixels in from the edge.
constexpr int16_t kBarRight = 2, kBarTop = 8, kButtonWidth = 44, kButtonHeight = 40, kButtonGap = 4;
constexpr uint8_t kBarLayer = 12;
// A button without a handler of its own: the HUD and desktop ignore it.
constexpr uint32_t kNoOrder = 2229;
// The roof and leave-level pairs: of the two buttons of a pair exactly one
// is enabled, and both stand on one place, so a disabled one draws nothing
// and leaves its place to the other.
constexpr int32_t kPairOutput = 2903;
constexpr const char* kPairOutputName = "ButtonCombatActionPair";
constexpr int32_t kDisabledTextColour = 3, kDisabledImageColour = 11, kDisabledImageSlot = 1;

struct SButton {
    const char* name;
    uint32_t command;
    uint32_t caption;  // main text
    int16_t place;     // along the bar
    bool pair;
};
constexpr SButton kButtons[] = {
    {"CMD_StanceAiming", 102, 1710, 0, false},
    {"CMD_StanceStanding", 103, 1711, 1, false},
    {"CMD_StanceDucked", 104, 1712, 2, false},
    {"CMD_StanceProne", 105, 1713, 3, false},
    {"CMD_FireModeSingle", 114, 1714, 4, false},
    {"CMD_FireModeBurst", 115, 1715, 5, false},
    {"CMD_Guard", 110, 1716, 6, false},
    {"CMD_Halt", 121, 1717, 7, false},
    {"CMD_Trade", kNoOrder, 1718, 8, false},
    {"CMD_ToggleRoof", 122, 1719, 9, true},
    {"CMD_ToggleRoofUnavailable", kNoOrder, 1720, 9, true},
    {"CMD_LeaveLevel", 126, 1721, 10, true},
    {"CMD_LeaveLevelUnavailable", kNoOrder, 1722, 10, true},
};

// Keys of the input service: letters from 10 (a), then the named keys.
constexpr int32_t kKeyB = 11, kKeyE = 14, kKeyF = 15, kKeyG = 16, kKeyI = 18, kKeyQ = 26, kKeyR = 27, kKeyT = 29;
constexpr int32_t kKeyTab = 49, kKeyBackspace = 51, kKeyComma = 52, kKeyPeriod = 53, kKeyDelete = 58,
                  kKeyEnd = 62, kKeyPageUp = 82, kKeyPageDown = 83;
constexpr std::pair<uint32_t, int32_t> kHotKeys[] = {
    {109, kKeyG},       {116, kKeyF},        {119, kKeyBackspace}, {120, kKeyT},      {123, kKeyComma},
    {124, kKeyPeriod},  {127, kKeyR},        {128, kKeyI},         {129, kKeyPageUp}, {130, kKeyPageDown},
    {131, kKeyE},       {132, kKeyQ},        {133, kKeyDelete},    {134, kKeyEnd},    {414, kKeyTab},
    {125, kKeyB},
};

// Short words, each on a line of its own: the table's marker after it
// takes the second line of the narrow button.
const std::vector<std::pair<uint32_t, const char*>>& MainTexts()
{
    static const std::vector<std::pair<uint32_t, const char*>> texts = {
        {1710, "Aim\n"}, {1711, "Up\n"},   {1712, "Low\n"},  {1713, "Lie\n"}, {1714, "x1\n"},
        {1715, "x3\n"},  {1716, "Eye\n"}, {1717, "Halt\n"}, {1718, "Buy\n"}, {1719, "Top\n"},
        {1720, "Top\n"}, {1721, "Exit\n"}, {1722, "Exit\n"},
    };
    return texts;
}

// Panels: dark olive, a little see-through; the selection frame: a bright
// outline; the busy picture: an hourglass-coloured disc.
SDemoPicture HudSheet()
{
    SDemoPicture sheet = Blank(kSheetWidth, kSheetHeight);
    for (uint32_t y = 0; y < uint32_t(kCell); ++y)
        for (uint32_t x = 0; x < uint32_t(kCell); ++x) {
            Put(sheet, x, y, SColour{34, 40, 30, 235});
            const bool edge = x < 2 || y < 2 || x >= uint32_t(kCell) - 2 || y >= uint32_t(kCell) - 2;
            Put(sheet, uint32_t(kCell) + x, y, edge ? SColour{240, 220, 120, 255} : SColour{0, 0, 0, 0});
            const int32_t dx = int32_t(x) - 16, dy = int32_t(y) - 16;
            Put(sheet, uint32_t(2 * kCell) + x, y,
                dx * dx + dy * dy < 144 ? SColour{220, 170, 60, 255} : SColour{0, 0, 0, 0});
        }
    return sheet;
}

std::vector<SToolUIWindowTemplate> BarWindows()
{
    std::vector<SToolUIWindowTemplate> windows;
    for (const SButton& b : kButtons) {
        const int16_t y = int16_t(kBarTop + b.place * (kButtonHeight + kButtonGap));
        windows.push_back(
            DemoTextButton(b.name, b.command, b.caption, 2, 0, kBarRight, y, kButtonWidth, kButtonHeight, kBarLayer));
        if (b.pair)
            windows.back().fontOutputId = kPairOutput;
    }
    return windows;
}

// The buttons' own look, without a disabled state.
SToolUIFontOutput PairOutput(const SToolUITemplateSet& set)
{
    SToolUIFontOutput output = DemoFontOutput(kPairOutput, kPairOutputName, 14);
    for (const SToolUIFontOutput& button : set.fontOutputs)
        if (button.id == kDemoButtonOutput)
            output.images = button.images;
    std::erase_if(output.images, [](const auto& image) { return image.first == kDisabledImageSlot; });
    for (SToolUIColorSlot& colour : output.colors)
        if (colour.slot == kDisabledTextColour || colour.slot == kDisabledImageColour)
            colour.colorA = colour.colorB = 0;
    return output;
}

}  // namespace

void AddCombatHUDTemplates(SToolUITemplateSet& set)
{
    set.textures.push_back({kSheetTexture, kSheetName, std::string(kSheetName) + ".dds"});
    const std::pair<int32_t, int16_t> images[] = {{kPanelImage, 0}, {kSelectionImage, kCell}, {kBusyImage, 2 * kCell}};
    // The sheet's pictures are the HUD's alone: another writer of their ids
    // shows as a clash.
    for (const auto& [id, x] : images)
        set.images.push_back({id, kSheetTexture, x, 0, int16_t(x + kCell), kCell});
    // The panels' own colours, untinted; the colour is the HUD's alone, so
    // another writer of its id shows as a clash.
    set.colors.push_back({kPanelColour, 0, 0xFFFFFFFFu, 0xFFFFFFFFu});
    for (int32_t sound : kSounds)
        set.sounds.push_back({sound, "interface\\ui_sound_" + std::to_string(sound) + ".wav"});

    set.fontOutputs.push_back(PairOutput(set));
    SToolUIGroup group = DemoGroup(kGroup, "CombatHUDActions", BarWindows());
    for (const auto& [command, key] : kHotKeys) {
        SToolUIHotKey hotKey;
        hotKey.command = command;
        hotKey.keys[0] = hotKey.keys[1] = hotKey.keys[2] = key;
        group.hotKeys.push_back(hotKey);
    }
    set.groups.push_back(group);
}

bool CheckCombatHUDTemplates(const CUITemplates& set, std::string& why)
{
    if (!CheckDemoGroupsOf(set, {{kGroup, BarWindows()}}, why) ||
        !CheckDemoImages(set, {kPanelImage, kSelectionImage, kBusyImage}, why) ||
        !CheckDemoFontOutputs(set, {"ButtonCombatActionIcon", kPairOutputName}, why))
        return false;
    if (set.colors.count(uint32_t(kPanelColour)) == 0) {
        why = "no colour " + std::to_string(kPanelColour);
        return false;
    }
    for (int32_t sound : kSounds) {
        if (set.sounds.count(uint32_t(sound)) == 0) {
            why = "no interface sound " + std::to_string(sound);
            return false;
        }
    }
    return true;
}

std::vector<SDemoTextRange> CombatHUDTextRanges(const std::string& table)
{
    std::vector<SDemoTextRange> ranges;
    if (table == "main")
        for (const auto& [id, text] : MainTexts())
            ranges.push_back({id, id});
    return ranges;
}

std::string CombatHUDText(const std::string& table, uint32_t id)
{
    if (table == "main")
        for (const auto& [listed, text] : MainTexts())
            if (listed == id)
                return text;
    return {};
}

void AddCombatHUDFiles(CDemoSet& set)
{
    set.Add(std::string("textures\\interface\\") + kSheetName + ".dds", DemoDdsBytes(HudSheet(), false, true),
            kDemoTextureReader);
    for (int32_t sound : kSounds)
        set.Add("sounds\\interface\\ui_sound_" + std::to_string(sound) + ".wav",
                ToolWriteWav(ToolMakeSinePcm(1, 22050, 4410, 300.0 + 10.0 * double(sound))), kDemoVoiceReader);
}

}  // namespace Tools::Demo
