// Plan mode's command views in the template set: the command lines' window
// (group 142) and one line (group 54), the command icons' atlas
// "ui_ingame_actions" (8 x 7 cells of 48 pixels, each icon drawn in its
// inset square), the stack's and lines' pictures (5, 162, 167, 175) on the
// atlas's free cells, the link colours of the three shared groups (21 to
// 23) and the commands' tool tips.
#include "tools/demodata/DemoDataInterface.h"

#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UITemplates.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr uint32_t kLinesGroup = 142, kLineGroup = 54;
constexpr int32_t kAtlasTexture = 1540;
constexpr const char* kAtlasName = "ui_ingame_actions";
constexpr uint32_t kColumns = 8, kRows = 7, kCell = 48, kInset = 8, kIcon = 32;
constexpr int32_t kTextOutput = 1, kButtonOutput = 3, kPictureOutput = 7;
constexpr uint8_t kText = 1, kImage = 2, kButton = 3;
// The stack's pressed corner (5), an entry's background (162), a pressed
// line icon (167) and the current line's marker (175), on row 1.
constexpr int32_t kCornerImage = 5, kEntryImage = 162, kPressedImage = 167, kMarkerImage = 175;
constexpr int32_t kPanelImage = 158;
constexpr int32_t kLinkColours[] = {21, 22, 23};
constexpr uint32_t kCancelLast = 117, kCancelAll = 118, kCancelEveryone = 119, kSheetAndSelect = 418;
// Under the lines' elements (one above group 54's highest) and over the
// HUD's side panels (9).
constexpr uint8_t kPanelLayer = 10, kLineLayer = 11;

const std::pair<uint32_t, const char*> kHelpTexts[] = {
    {24, "Stand up and aim"},   {25, "Stand up"},           {26, "Crouch"},
    {27, "Lie down"},           {28, "Treat wounds"},       {29, "Disarm"},
    {32, "Change stance"},      {33, "Change weapons"},     {34, "Change clothes"},
    {35, "Go here"},            {37, "Turn"},               {38, "Fire at the place"},
    {39, "Fire at the enemy"},  {40, "Keep firing"},        {41, "Reload"},
    {42, "Throw a grenade"},    {43, "Strike"},             {45, "Place explosives"},
    {46, "Set off the charge"}, {47, "Lay a mine"},         {48, "Open the door"},
    {50, "Force the door"},     {51, "Close the door"},     {54, "Repair"},
};

SToolUIWindowTemplate At(const char* name, uint8_t kind, int32_t output, int16_t x, int16_t y, int16_t width,
                         int16_t height, uint8_t layer)
{
    return DemoElement(name, kind, output, 0, 0, x, y, width, height, layer);
}

SToolUIWindowTemplate Button(const char* name, uint32_t command, int16_t x, int16_t y, int16_t width, int16_t height,
                             uint8_t layer)
{
    SToolUIWindowTemplate button = At(name, kButton, kButtonOutput, x, y, width, height, layer);
    button.imageId = kDemoButtonImage;
    button.command = command;
    return button;
}

// The window along the bottom: the squad's name, a button that cancels
// everyone's commands and the background the code stretches over it.
std::vector<SToolUIWindowTemplate> LinesWindows()
{
    std::vector<SToolUIWindowTemplate> w;
    SToolUIWindowTemplate background = At("PCATL_Background", kImage, kPictureOutput, 0, 0, 32, 32, kPanelLayer);
    background.imageId = kPanelImage;
    w.push_back(background);
    w.push_back(At("PCATL_Squad", kText, kTextOutput, 8, 2, 200, 20, kPanelLayer + 1));
    w.push_back(Button("PCATL_RemoveAll", kCancelEveryone, 640, 2, 40, 20, kPanelLayer + 1));
    return w;
}

// A line of 680 x 36: the marker's room (0 to 35), the portrait, the icons
// from 74, the cancel button after them, the name and the line's clear.
std::vector<SToolUIWindowTemplate> LineWindows()
{
    std::vector<SToolUIWindowTemplate> w;
    w.push_back(Button("PCATL_Portrait", kSheetAndSelect, 38, 2, 32, 32, kLineLayer));
    w.push_back(Button("PCATL_Cancel", kCancelLast, 362, 5, 24, 26, kLineLayer));
    w.push_back(At("PCATL_Name", kText, kTextOutput, 480, 8, 140, 20, kLineLayer));
    w.push_back(Button("PCATL_RemoveAll", kCancelAll, 640, 5, 36, 26, kLineLayer));
    return w;
}

// A cell's icon: a disc coloured by the row with as many notches as the
// column number plus one, so that every cell differs; the cell's border
// stays clear.
void DrawIcon(SDemoPicture& atlas, uint32_t column, uint32_t row)
{
    const SColour rowColours[kRows] = {{240, 230, 200, 255}, {200, 200, 200, 255}, {140, 220, 250, 255},
                                       {150, 240, 150, 255}, {250, 190, 110, 255}, {250, 110, 100, 255},
                                       {210, 170, 250, 255}};
    const uint32_t x0 = column * kCell + kInset, y0 = row * kCell + kInset;
    const float c = float(kIcon) / 2.0f - 0.5f;
    for (uint32_t y = 0; y < kIcon; ++y)
        for (uint32_t x = 0; x < kIcon; ++x) {
            const float dx = float(x) - c, dy = float(y) - c;
            const float r = std::sqrt(dx * dx + dy * dy);
            const bool notch = y >= 24 && y < 29 && x >= 4 && (x - 4) % 4 < 2 && (x - 4) / 4 <= column;
            if (notch)
                Put(atlas, x0 + x, y0 + y, SColour{30, 30, 30, 255});
            else if (r < 14.0f)
                Put(atlas, x0 + x, y0 + y, r > 12.0f ? SColour{20, 20, 20, 255} : rowColours[row]);
        }
}

SDemoPicture Atlas()
{
    SDemoPicture atlas = Blank(kColumns * kCell, kRows * kCell);
    for (uint32_t row = 0; row < kRows; ++row)
        for (uint32_t column = 0; column < kColumns; ++column)
            if (row != 1)
                DrawIcon(atlas, column, row);
    // Row 1: the entry background (a dark square with a light rim), the
    // pressed look (a bright frame), the marker (an arrow) and the corner
    // cross.
    for (uint32_t y = 0; y < kIcon; ++y)
        for (uint32_t x = 0; x < kIcon; ++x) {
            const bool rim = x < 2 || y < 2 || x >= kIcon - 2 || y >= kIcon - 2;
            Put(atlas, 0 * kCell + kInset + x, kCell + kInset + y,
                rim ? SColour{200, 200, 200, 255} : SColour{25, 30, 25, 200});
            if (x < 3 || y < 3 || x >= kIcon - 3 || y >= kIcon - 3)
                Put(atlas, 1 * kCell + kInset + x, kCell + kInset + y, SColour{255, 240, 160, 255});
            if (x >= 8 && x < 24 && (x - 8) <= (y < 16 ? y : kIcon - 1 - y))
                Put(atlas, 2 * kCell + kInset + x, kCell + kInset + y, SColour{255, 255, 255, 255});
        }
    for (uint32_t i = 0; i < 12; ++i) {
        Put(atlas, 3 * kCell + kInset + i, kCell + kInset + i, SColour{255, 80, 60, 255});
        Put(atlas, 3 * kCell + kInset + 11 - i, kCell + kInset + i, SColour{255, 80, 60, 255});
    }
    return atlas;
}

int16_t CellLeft(uint32_t column)
{
    return int16_t(column * kCell + kInset);
}

}  // namespace

void AddCommandViewTemplates(SToolUITemplateSet& set)
{
    set.textures.push_back({kAtlasTexture, kAtlasName, std::string(kAtlasName) + ".dds"});
    const int16_t top = int16_t(kCell + kInset);
    const struct {
        int32_t id;
        int16_t left, width, height;
    } images[] = {{kEntryImage, CellLeft(0), int16_t(kIcon), int16_t(kIcon)},
                  {kPressedImage, CellLeft(1), int16_t(kIcon), int16_t(kIcon)},
                  {kMarkerImage, CellLeft(2), int16_t(kIcon), int16_t(kIcon)},
                  {kCornerImage, CellLeft(3), 12, 12}};
    for (const auto& image : images)
        set.images.push_back({image.id, kAtlasTexture, image.left, top, int16_t(image.left + image.width),
                              int16_t(top + image.height)});
    // The groups' tints, drawn at half their alpha.
    const uint32_t links[] = {0xFFE05040u, 0xFF40C060u, 0xFF4080F0u};
    for (size_t i = 0; i < std::size(kLinkColours); ++i)
        set.colors.push_back({kLinkColours[i], 0, links[i], links[i]});
    set.groups.push_back(DemoGroup(kLinesGroup, "PlayerCommandLines", LinesWindows()));
    set.groups.push_back(DemoGroup(kLineGroup, "PlayerCommandLine", LineWindows()));
}

bool CheckCommandViewTemplates(const CUITemplates& set, std::string& why)
{
    if (!CheckDemoGroupsOf(set, {{kLinesGroup, LinesWindows()}, {kLineGroup, LineWindows()}}, why) ||
        !CheckDemoImages(set, {kCornerImage, kEntryImage, kPressedImage, kMarkerImage}, why) ||
        !CheckDemoFontOutputs(set, {"ButtonCombatActionIcon", "TextToolTip", "Small"}, why))
        return false;
    for (int32_t colour : {16, 17, 21, 22, 23})
        if (set.colors.count(uint32_t(colour)) == 0) {
            why = "no colour " + std::to_string(colour);
            return false;
        }
    if (set.GetMaxGroupLayer() != kLineLayer) {
        why = "the command line's layer is " + std::to_string(set.GetMaxGroupLayer());
        return false;
    }
    return true;
}

std::vector<SDemoTextRange> CommandViewTextRanges(const std::string& table)
{
    std::vector<SDemoTextRange> ranges;
    if (table == "help")
        for (const auto& [id, text] : kHelpTexts)
            ranges.push_back({id, id});
    return ranges;
}

std::string CommandViewText(const std::string& table, uint32_t id)
{
    if (table == "help")
        for (const auto& [known, text] : kHelpTexts)
            if (known == id)
                return text;
    return {};
}

void AddCommandViewFiles(CDemoSet& set)
{
    set.Add(std::string("textures\\interface\\") + kAtlasName + ".dds", DemoDdsBytes(Atlas(), true, true),
            kDemoTextureReader);
}

}  // namespace Tools::Demo
