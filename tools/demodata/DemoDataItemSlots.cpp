/*
 * Builds the demo data for the item slots and the item count window: one texture page with icons,
 * slot frames and condition bars, the icon lines of the item files, the templates that cut the
 * page into images, and a few texts. The page layout is held in constants that the drawing, the
 * icon lines and the image records share, so a change there moves all three together. The cells
 * are handed out by AddItemBlockLines, so an item has the same cell number here as for its
 * picture, before each page wraps it.
 */
#include "tools/demodata/DemoDataItemSlots.h"

#include "interface/ItemCountWindow.h"
#include "tools/demodata/DemoDataItemInfo.h"
#include "ui/UITemplates.h"

#include <iterator>

namespace Tools::Demo {

namespace {

constexpr int32_t kIconTexture = 1660;
const char* const kIconTextureName = "ui_equipment_icons_0";
constexpr int32_t kSlotOutput = 1660;
const char* const kSlotOutputName = "PQUICK_Itembutton_Small";
// The slot's frames (0 normal, 1 disabled, 2 pressed, 3 pointer over) and
// overlays (4 to 7 likewise) as template images.
constexpr int32_t kFrameImages = 1660;
// The ids are not consecutive, so they are listed in the order the bars are drawn on the page,
// from left to right.
constexpr int32_t kConditionImages[] = {70, 467, 71};  // full, worn, bad

// The page: icons of 64 x 48 in eight columns over four rows, the eight
// frames of 64 x 64 below them, then the three bar images of 16 x 16; eight
// more rows of icons below the bars.
constexpr int32_t kIconWidth = 64, kIconHeight = 48, kColumns = 8, kRows = 4, kMoreRows = 8;
constexpr uint32_t kFrameTop = 192, kBarTop = 256, kMoreIconsTop = 288;
constexpr uint32_t kPageWidth = 512, kPageHeight = kMoreIconsTop + uint32_t(kMoreRows * kIconHeight);
constexpr int32_t kIconCells = kColumns * (kRows + kMoreRows);

// The top left corner of an icon cell.
uint32_t IconLeft(uint32_t k)
{
    return (k % uint32_t(kColumns)) * uint32_t(kIconWidth);
}
// The icons lie in two blocks with the frames and bars between them. Cell 31 is in the last row of
// the first block at 144; cell 40 is 8 past the 32 cells of that block, so its top is 288 + 48 =
// 336.
uint32_t IconTop(uint32_t k)
{
    const uint32_t firstBlock = uint32_t(kColumns * kRows);
    if (k < firstBlock)
        return (k / uint32_t(kColumns)) * uint32_t(kIconHeight);
    return kMoreIconsTop + ((k - firstBlock) / uint32_t(kColumns)) * uint32_t(kIconHeight);
}

// Group 166 in a 300 x 150 window; its buttons' commands.
constexpr int32_t kTextOutput = 1, kButtonOutput = 3;
const auto& kCountElements = Client::Interface::CItemCountWindow::kSlotNames;

const std::vector<int32_t> kSounds = {23, 24, 26, 54, 55, 56, 57, 72, 73};

// 707 the price label; the slot hints 618 to 621 are formats of the item's name.
constexpr uint32_t kPriceLabel = 707;
constexpr uint32_t kFirstHint = 618;
const char* const kHints[] = {"%s - right click: to the body", "%s - right click: to the backpack",
                              "%s - right click: eat", "%s - right click: drink"};

SColour Shade(uint32_t k)
{
    return {uint8_t(90 + (k * 71) % 150), uint8_t(80 + (k * 113) % 160), uint8_t(70 + (k * 37) % 170), 255};
}

// Draws up to 96 icons, then the frames and the bars, which are there even when count is 0. The
// parts do not overlap: the first icons end at 192, the frames at 256, the bars at 272, and
// further icons start at 288.
SDemoPicture IconPage(size_t count)
{
    SDemoPicture page = Blank(kPageWidth, kPageHeight);
    for (size_t k = 0; k < count && k < size_t(kIconCells); ++k) {
        const uint32_t left = IconLeft(uint32_t(k)), top = IconTop(uint32_t(k));
        const SColour c = Shade(uint32_t(k));
        // A plate with a notch whose place tells the items apart.
        const uint32_t notch = 8 + uint32_t(k * 11) % 40;
        for (uint32_t y = 4; y < uint32_t(kIconHeight) - 4; ++y)
            for (uint32_t x = 4; x < uint32_t(kIconWidth) - 4; ++x) {
                // The notch starts between 8 and 47 and is 10 wide, so it ends at 57 at the
                // latest, within the plate that reaches to 60. Cell 5 has it at 8 + 55 % 40 = 23.
                const bool cut = x >= notch && x < notch + 10 && y < 20;
                Put(page, left + x, top + y, cut ? SColour{20, 20, 20, 255} : c);
            }
    }
    const SColour plates[4] = {{30, 34, 30, 170}, {20, 20, 20, 120}, {60, 64, 50, 200}, {50, 56, 48, 190}};
    const SColour borders[4] = {{150, 140, 100, 255}, {80, 80, 80, 255}, {255, 240, 160, 255}, {230, 220, 170, 255}};
    // Frames 0 to 3 are filled plates. Overlays 4 to 7 draw just a border of 2 pixels and leave
    // the inside as Blank made it, so that the frame and icon below can show through.
    for (uint32_t f = 0; f < 8; ++f) {
        const uint32_t left = f * 64;
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                const bool edge = x < 2 || y < 2 || x >= 62 || y >= 62;
                if (f < 4)
                    Put(page, left + x, kFrameTop + y, plates[f]);
                else if (edge)
                    Put(page, left + x, kFrameTop + y, borders[f - 4]);
            }
    }
    const SColour bars[3] = {{200, 255, 200, 255}, {255, 230, 120, 255}, {255, 110, 100, 255}};
    for (uint32_t b = 0; b < 3; ++b)
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                Put(page, b * 16 + x, kBarTop + y, bars[b]);
    return page;
}

SToolUIWindowTemplate Button(const char* name, int32_t output, int16_t x, int16_t y, int16_t w, int16_t h,
                             uint32_t command, uint8_t layer)
{
    SToolUIWindowTemplate button = DemoElement(name, 3, output, 0, 0, x, y, w, h, layer);
    button.command = command;
    return button;
}

}  // namespace

void AddItemIconLines(std::vector<SToolTextFile>& files)
{
    AddItemBlockLines(files, DemoItemIconLine);
}

// Writes left, top, width and height in pixels, unlike the picture line with its column and row.
// Cell 35 gives "Icon 0 192 288 64 48", and cell 96 wraps to the corner of cell 0.
std::string DemoItemIconLine(int32_t cell)
{
    const uint32_t k = uint32_t(cell % kIconCells);
    return "    Icon 0 " + std::to_string(IconLeft(k)) + " " + std::to_string(IconTop(k)) + " " +
           std::to_string(kIconWidth) + " " + std::to_string(kIconHeight) + "\n";
}

void AddItemIcons(CDemoSet& set)
{
    set.Add(std::string("textures\\interface\\") + kIconTextureName + ".dds",
            DemoDdsBytes(IconPage(DemoItemIds().size()), false, true), kDemoTextureReader);
}

// Adds the texture, the eleven images cut from it, the slot output and the count window's group.
// Outputs 1 and 3, which the window's texts and buttons use, are not added here, so the set must
// get them elsewhere.
void AddItemSlotTemplates(SToolUITemplateSet& set)
{
    set.textures.push_back({kIconTexture, kIconTextureName, std::string(kIconTextureName) + ".dds"});
    for (int16_t f = 0; f < 8; ++f)
        set.images.push_back({kFrameImages + f, kIconTexture, int16_t(f * 64), int16_t(kFrameTop),
                              int16_t(f * 64 + 64), int16_t(kFrameTop + 64)});
    // Image 467 is the second bar, with the edges 16, 256, 32 and 272.
    for (int16_t b = 0; b < 3; ++b)
        set.images.push_back({kConditionImages[b], kIconTexture, int16_t(b * 16), int16_t(kBarTop),
                              int16_t(b * 16 + 16), int16_t(kBarTop + 16)});

    SToolUIFontOutput slot = DemoFontOutput(kSlotOutput, kSlotOutputName, 14);
    slot.colors.push_back({0, 0xFFB4AA82u, 0xFFB4AA82u, 0});
    // The output's image numbers 0 to 7 lead to the images 1660 to 1667, frames first and then
    // overlays, in the order IconPage draws them.
    for (int32_t image = 0; image < 8; ++image)
        slot.images.push_back({image, kFrameImages + image});
    set.fontOutputs.push_back(slot);

    SToolUIGroup group;
    group.id = int32_t(Client::Interface::CItemCountWindow::kGroup);
    group.name = "ItemCount";
    std::vector<SToolUIWindowTemplate>& w = group.windows;
    using W = Client::Interface::CItemCountWindow;
    w.push_back(DemoElement(kCountElements[W::kTitle], 1, kTextOutput, 0, 0, 10, 8, 280, 20, 1));
    // The item's own slot is a button too, but with command 0 and the slot output, which brings
    // the frames.
    w.push_back(Button(kCountElements[W::kInv], kSlotOutput, 20, 40, 96, 64, 0, 2));
    w.push_back(DemoElement(kCountElements[W::kCount], 1, kTextOutput, 0, 0, 140, 50, 60, 24, 1));
    w.push_back(Button(kCountElements[W::kDec], kButtonOutput, 130, 100, 40, 30, W::kCommandDecreaseTen, 3));
    w.push_back(Button(kCountElements[W::kInc], kButtonOutput, 180, 100, 40, 30, W::kCommandIncreaseTen, 3));
    w.push_back(Button(kCountElements[W::kNone], kButtonOutput, 236, 36, 50, 26, W::kCommandNone, 3));
    w.push_back(Button(kCountElements[W::kAll], kButtonOutput, 236, 68, 50, 26, W::kCommandAll, 3));
    w.push_back(Button(kCountElements[W::kOK], kButtonOutput, 236, 110, 50, 30, W::kCommandConfirm, 3));
    set.groups.push_back(group);
}

bool CheckItemSlotTemplates(const CUITemplates& set, std::string& why)
{
    if (!CheckDemoGroup(set, Client::Interface::CItemCountWindow::kGroup,
                        {std::begin(kCountElements), std::end(kCountElements)}, why))
        return false;
    if (!CheckDemoFontOutputs(set, {kSlotOutputName}, why))
        return false;
    std::vector<int32_t> images(std::begin(kConditionImages), std::end(kConditionImages));
    for (int32_t f = 0; f < 8; ++f)
        images.push_back(kFrameImages + f);
    return CheckDemoImages(set, images, why);
}

const std::vector<int32_t>& ItemSlotSounds()
{
    return kSounds;
}

// Both ends of a range belong to it: the four hints give 618 to 621. Each id named here must have
// a text in ItemSlotText; a table of another name needs none.
std::vector<SDemoTextRange> ItemSlotTextRanges(const std::string& table)
{
    if (table == "main")
        return {{kPriceLabel, kPriceLabel}};
    if (table == "help")
        return {{kFirstHint, kFirstHint + uint32_t(std::size(kHints)) - 1}};
    return {};
}

bool ItemSlotTextUnmarked(const std::string& table, uint32_t id)
{
    return table == "main" && id == kPriceLabel;
}

// The same number can mean different texts in different tables, so the table is tested with the
// id. The hints are returned with their %s still in place.
std::string ItemSlotText(const std::string& table, uint32_t id)
{
    if (table == "main" && id == kPriceLabel)
        return "$";
    if (table == "help" && id >= kFirstHint && id < kFirstHint + std::size(kHints))
        return kHints[id - kFirstHint];
    return {};
}

}  // namespace Tools::Demo
