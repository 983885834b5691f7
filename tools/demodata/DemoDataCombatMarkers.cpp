// The combat HUD's squad selector (template group 141: the command lines'
// toggle, previous and next squad, the squad's name), the edge markers'
// font output "CombatMarker" with its three arrows (normal, disabled,
// pressed; pointing right) on a sheet of their own, the selector's and the
// markers' texts, and the answers of the people a mercenary talks to in a
// level (character texts 3033 to 3473).
#include "tools/demodata/DemoDataInterface.h"

#include "ui/UITemplates.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr uint32_t kGroup = 141;
constexpr int32_t kArrowTexture = 2902;
constexpr const char* kArrowSheetName = "ui_combat_markers";
constexpr int32_t kMarkerOutput = 2902;
constexpr const char* kMarkerOutputName = "CombatMarker";
// The arrows: inline images 0 (normal), 1 (disabled) and 3 (pressed).
constexpr int32_t kArrowImages[] = {940, 941, 943};
constexpr int32_t kArrowSlots[] = {0, 1, 3};
constexpr int16_t kCell = 32;
constexpr uint32_t kSheetWidth = 96, kSheetHeight = 32;
// The selector's captions and tool tips.
constexpr uint32_t kPreviousCaption = 790, kNextCaption = 791;
constexpr uint32_t kHiddenCaption = 794, kShownCaption = 795;
constexpr uint32_t kHiddenHelp = 59, kShownHelp = 60;
// The markers' tool tips by side: neutral, own (with the name), enemy, other.
constexpr uint32_t kMarkerHelpFirst = 308, kMarkerHelpLast = 311;
// The answers: two banks of lines, the follower's lines, the rejections.
constexpr uint32_t kReplyFirst = 3033, kReplyLast = 3473;
constexpr uint32_t kSpecialFirst = 3455, kRejectFirst = 3469;

constexpr uint8_t kText = 1;

std::vector<SToolUIWindowTemplate> SelectorWindows()
{
    // Top middle, clear of the status bar on the left and the event log on
    // the right, the name wide enough for a squad's name with its language
    // mark and the arrows beside it; the toggle above the command lines'
    // strip.
    SToolUIWindowTemplate name = DemoElement("CHUD_SelectedSquad", kText, 3, 0, 0, 456, 6, 320, 26, 12);
    name.horizontalAlignment = 2;
    return {
        DemoTextButton("CHUD_PrevSquad", 123, kPreviousCaption, 0, 0, 388, 6, 64, 26, 12),
        name,
        DemoTextButton("CHUD_NextSquad", 124, kNextCaption, 0, 0, 780, 6, 64, 26, 12),
        DemoTextButton("CHUD_ToggleActionBar", 414, kShownCaption, 0, 2, 270, 246, 110, 26, 12),
    };
}

// Arrows pointing right: a light one, a grey one and a bright one, each a
// triangle with a dark rim so that it shows on sand and grass alike.
SDemoPicture ArrowSheet()
{
    SDemoPicture sheet = Blank(kSheetWidth, kSheetHeight);
    const SColour fills[] = {{235, 235, 225, 255}, {130, 130, 130, 255}, {255, 255, 255, 255}};
    for (uint32_t cell = 0; cell < 3; ++cell)
        for (uint32_t y = 0; y < uint32_t(kCell); ++y)
            for (uint32_t x = 0; x < uint32_t(kCell); ++x) {
                // The tip at the right middle, the base along x = 4.
                const int32_t dx = int32_t(x) - 4, dy = std::abs(int32_t(y) - 16);
                if (dx < 0 || x > 28)
                    continue;
                const int32_t half = (24 - dx) / 2;
                if (dy > half)
                    continue;
                const bool rim = dy >= half - 1 || dx < 2 || x >= 27;
                Put(sheet, cell * uint32_t(kCell) + x, y, rim ? SColour{20, 20, 20, 255} : fills[cell]);
            }
    return sheet;
}

std::string ReplyText(uint32_t id)
{
    if (id >= kRejectFirst)
        return "Not now " + std::to_string(id);
    if (id >= kSpecialFirst)
        return "I will follow you " + std::to_string(id);
    return "Reply " + std::to_string(id);
}

}  // namespace

void AddCombatMarkerTemplates(SToolUITemplateSet& set)
{
    set.textures.push_back({kArrowTexture, kArrowSheetName, std::string(kArrowSheetName) + ".dds"});
    for (size_t i = 0; i < std::size(kArrowImages); ++i) {
        const int16_t x = int16_t(int16_t(i) * kCell);
        set.images.push_back({kArrowImages[i], kArrowTexture, x, 0, int16_t(x + kCell), kCell});
    }
    SToolUIFontOutput output = DemoFontOutput(kMarkerOutput, kMarkerOutputName, 12);
    for (size_t i = 0; i < std::size(kArrowSlots); ++i)
        output.images.emplace_back(kArrowSlots[i], kArrowImages[i]);
    set.fontOutputs.push_back(output);
    set.groups.push_back(DemoGroup(kGroup, "CombatHUDSquads", SelectorWindows()));
}

bool CheckCombatMarkerTemplates(const CUITemplates& set, std::string& why)
{
    if (!CheckDemoGroupsOf(set, {{kGroup, SelectorWindows()}}, why) ||
        !CheckDemoImages(set, {kArrowImages[0], kArrowImages[1], kArrowImages[2]}, why) ||
        !CheckDemoFontOutputs(set, {kMarkerOutputName}, why))
        return false;
    return true;
}

std::vector<SDemoTextRange> CombatMarkerTextRanges(const std::string& table)
{
    if (table == "main")
        return {{kPreviousCaption, kNextCaption}, {kHiddenCaption, kShownCaption}};
    if (table == "help")
        return {{kHiddenHelp, kShownHelp}, {kMarkerHelpFirst, kMarkerHelpLast}};
    if (table == "character")
        return {{kReplyFirst, kReplyLast}};
    return {};
}

std::string CombatMarkerText(const std::string& table, uint32_t id)
{
    if (table == "main") {
        if (id == kPreviousCaption)
            return "<";
        if (id == kNextCaption)
            return ">";
        if (id == kHiddenCaption)
            return "Lines";
        if (id == kShownCaption)
            return "No lines";
    } else if (table == "help") {
        const char* const help[] = {"Show the command lines", "Hide the command lines"};
        if (id >= kHiddenHelp && id <= kShownHelp)
            return help[id - kHiddenHelp];
        const char* const sides[] = {"A civilian", "%s of your squad", "An enemy", "Someone"};
        if (id >= kMarkerHelpFirst && id <= kMarkerHelpLast)
            return sides[id - kMarkerHelpFirst];
    } else if (table == "character") {
        if (id >= kReplyFirst && id <= kReplyLast)
            return ReplyText(id);
    }
    return {};
}

void AddCombatMarkerFiles(CDemoSet& set)
{
    set.Add(std::string("textures\\interface\\") + kArrowSheetName + ".dds", DemoDdsBytes(ArrowSheet(), false, true),
            kDemoTextureReader);
}

}  // namespace Tools::Demo
