// The combat HUD's quick bar (group 12) in the template set: portrait,
// name and number, health and energy bars with the status icons,
// visibility and loudness gauges and the three item slots; the font
// outputs the HUD's quick bars and buttons draw with, the selection frame's
// picture, and the help texts of the quick bar and the target box.
#include "tools/demodata/DemoDataInterface.h"

#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UITemplates.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr int32_t kTextOutput = 1, kBarOutput = 2, kButtonOutput = 3, kPictureOutput = 7, kSlotOutput = 1660;
constexpr int32_t kSmallOutput = 1210, kActionIconOutput = 1211;
constexpr const char* kSmallOutputName = "Small";
constexpr const char* kActionIconOutputName = "ButtonCombatActionIcon";
constexpr uint8_t kText = 1, kImage = 2, kButton = 3;
constexpr uint32_t kQuickbarGroup = 12;
// The selection frame (73) and the busy highlight of an item slot (460):
// the combat HUD's sheet brings both.
constexpr int32_t kSelectionImage = 73, kBusyImage = 460;
// The portrait's pressed look is its font output's own colour slot; template
// colour 12 is the combat HUD's panels'.
constexpr int32_t kPortraitPressedSlot = 12;
// The item slots select and arm hand slot 0 or 1, or select and reload;
// the toggle opens the member's sheet. The portrait is the desktop's squad
// portrait click: it selects (Shift adds) and takes an armed action, and
// must not reload.
constexpr uint32_t kWeaponSlotCommand = 106, kHandSlotCommand = 107, kAmmoSlotCommand = 108, kSheetCommand = 418;
constexpr uint32_t kPortraitCommand = 400;

const char* const kStatusIcons[] = {"BPI_StatusBleeding", "BPI_StatusWounded", "BPI_StatusDying",
                                    "BPI_StatusStunned",  "BPI_Skillpoints",   "BPI_Overload"};

SToolUIWindowTemplate At(const char* name, uint8_t kind, int32_t output, int16_t x, int16_t y, int16_t width,
                         int16_t height, uint8_t layer)
{
    return DemoElement(name, kind, output, 0, 0, x, y, width, height, layer);
}

SToolUIWindowTemplate Button(const char* name, int32_t output, uint32_t command, int16_t x, int16_t y, int16_t width,
                             int16_t height, uint8_t layer)
{
    SToolUIWindowTemplate button = At(name, kButton, output, x, y, width, height, layer);
    button.imageId = kDemoButtonImage;
    button.command = command;
    return button;
}

// A quick bar, 262 x 86: the portrait at the left with the slot number on
// it, the two vertical bars beside it, the name and status icons at the
// top, the item slots below them and the visibility and loudness gauges at
// the right edge. The HUD's left panel (layer 9) lies under the bars and
// the selection frame (layer 15) over them, so the elements take the
// layers between; the item slots' highlights draw one and two above.
std::vector<SToolUIWindowTemplate> QuickbarWindows()
{
    constexpr uint8_t kBase = 10;
    std::vector<SToolUIWindowTemplate> w;
    w.push_back(Button("PQUICK_Portrait", kButtonOutput, kPortraitCommand, 2, 3, 80, 80, kBase));
    w.push_back(At("PQUICK_Slot", kText, kTextOutput, 5, 3, 20, 18, kBase + 3));
    w.push_back(Button("BPI_HP_Bar", kBarOutput, 0, 84, 3, 7, 80, kBase));
    w.push_back(Button("BPI_EP_Bar", kBarOutput, 0, 93, 3, 7, 80, kBase));
    w.push_back(At("PQUICK_Name", kText, kTextOutput, 104, 0, 100, 18, kBase + 1));
    for (int16_t i = 0; i < int16_t(std::size(kStatusIcons)); ++i) {
        SToolUIWindowTemplate icon = At(kStatusIcons[i], kImage, kPictureOutput, int16_t(104 + 16 * i), 20, 14, 14, kBase + 1);
        icon.imageId = kDemoButtonImage + i % 4;
        w.push_back(icon);
    }
    w.push_back(Button("PQUICK_Toggle", kButtonOutput, kSheetCommand, 202, 18, 16, 16, kBase + 1));
    w.push_back(Button("PQUICK_Slot1", kSlotOutput, kWeaponSlotCommand, 104, 38, 54, 45, kBase));
    w.push_back(Button("PQUICK_Slot2", kSlotOutput, kHandSlotCommand, 160, 38, 28, 45, kBase));
    w.push_back(Button("PQUICK_Ammo", kSlotOutput, kAmmoSlotCommand, 190, 38, 28, 45, kBase));
    w.push_back(Button("PQUICK_Visibility", kBarOutput, 0, 222, 3, 18, 80, kBase));
    w.push_back(Button("PQUICK_Loudness", kBarOutput, 0, 242, 3, 18, 80, kBase));
    return w;
}

// Help texts: the portrait's (9), the item slots' by use (14 to 17), the
// doors' and the charge's (49, 52, 53) and the target box's (376 to 402).
const std::pair<uint32_t, const char*> kHelpTexts[] = {
    {9, "%ls: click to select, right-click for the sheet"},
    {14, "Use %ls"},
    {15, "Reload %ls"},
    {16, "Fire %ls"},
    {17, "Strike with %ls"},
    {49, "Unlock the door"},
    {52, "Place the charge"},
    {53, "The door is locked"},
    {376, "Treat"},
    {377, "Defuse"},
    {378, "Place"},
    {379, "Shoot"},
    {380, "Aiming time"},
    {381, "Damage"},
    {382, "Pick the lock"},
    {384, "Repair"},
    {385, "Force open"},
    {386, "Chance: very good"},
    {387, "Chance: good"},
    {388, "Chance: poor"},
    {389, "Chance: none"},
    {393, "Aim at"},
    {394, "Head"},
    {395, "Torso"},
    {396, "Left leg"},
    {397, "Right leg"},
    {398, "Hit: very likely"},
    {399, "Hit: likely"},
    {400, "Hit: possible"},
    {401, "Hit: unlikely"},
    {402, "Hit: none"},
};

}  // namespace

void AddQuickbarTemplates(SToolUITemplateSet& set)
{
    set.groups.push_back(DemoGroup(kQuickbarGroup, "PlayerQuickbar", QuickbarWindows()));
    set.fontOutputs.push_back(DemoFontOutput(kSmallOutput, kSmallOutputName, 12));
    // The HUD's action buttons draw with it too.
    SToolUIFontOutput icon = DemoFontOutput(kActionIconOutput, kActionIconOutputName, 14);
    for (int32_t state = 0; state < 4; ++state)
        icon.images.push_back({state, kDemoButtonImage + state});
    set.fontOutputs.push_back(icon);
}

bool CheckQuickbarTemplates(const CUITemplates& set, std::string& why)
{
    if (!CheckDemoGroupsOf(set, {{kQuickbarGroup, QuickbarWindows()}}, why))
        return false;
    if (!CheckDemoFontOutputs(set, {kSmallOutputName, kActionIconOutputName}, why))
        return false;
    const auto output = set.fontOutputs.find(uint32_t(kButtonOutput));
    if (output == set.fontOutputs.end() ||
        std::none_of(output->second.colors.begin(), output->second.colors.end(),
                     [](const auto& colour) { return colour.first == kPortraitPressedSlot; })) {
        why = "the portrait's font output has no pressed colour " + std::to_string(kPortraitPressedSlot);
        return false;
    }
    return CheckDemoImages(set, {kSelectionImage, kBusyImage}, why);
}

std::vector<SDemoTextRange> QuickbarTextRanges(const std::string& table)
{
    std::vector<SDemoTextRange> ranges;
    if (table == "help") {
        for (const auto& [id, text] : kHelpTexts)
            ranges.push_back({id, id});
    }
    return ranges;
}

std::string QuickbarText(const std::string& table, uint32_t id)
{
    if (table == "help") {
        for (const auto& [known, text] : kHelpTexts)
            if (known == id)
                return text;
    }
    return {};
}

}  // namespace Tools::Demo
