// The strategic map's squad panels in the template set: the squad list
// (group 163) with its rows (164), the squad window (158) with its member
// rows (159), and the camouflage pictures the squad window shows.
#include "tools/demodata/DemoDataInterface.h"

#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UITemplates.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr int32_t kBackgroundOutput = 0, kTextOutput = 1, kButtonOutput = 3, kPictureOutput = 7;
constexpr int32_t kButtonImage = kDemoButtonImage, kBarImage = 905, kBackgroundImage = 900;
constexpr uint8_t kFrame = 0, kText = 1, kImage = 2, kButton = 3;
constexpr uint32_t kSquadWindowGroup = 158, kMemberGroup = 159, kListGroup = 163, kListRowGroup = 164;
// The camouflage pictures: night, then three kinds of terrain, as discs
// of the world map icons' sheet.
constexpr int32_t kIconsTexture = 15;
constexpr int32_t kCamouflageImages[] = {394, 395, 396, 397};
constexpr int16_t kCamouflageCells[][2] = {{500, 235}, {100, 212}, {200, 212}, {300, 212}};

SToolUIWindowTemplate At(const char* name, uint8_t kind, int32_t output, int16_t x, int16_t y, int16_t width,
                         int16_t height, uint8_t layer = 1)
{
    return DemoElement(name, kind, output, 0, 0, x, y, width, height, layer);
}

SToolUIWindowTemplate Picture(const char* name, int32_t image, int16_t x, int16_t y, int16_t width, int16_t height,
                              uint8_t layer)
{
    SToolUIWindowTemplate picture = At(name, kImage, kPictureOutput, x, y, width, height, layer);
    picture.imageId = image;
    return picture;
}

SToolUIWindowTemplate Button(const char* name, uint32_t command, int16_t x, int16_t y, int16_t width, int16_t height,
                             uint8_t layer = 0)
{
    SToolUIWindowTemplate button = At(name, kButton, kButtonOutput, x, y, width, height, layer);
    button.imageId = kButtonImage;
    button.command = command;
    return button;
}

// The squad window, 216 x 452: the squad's lines at the top, the stop and
// split buttons, and the frame behind the member rows from y = 190.
std::vector<SToolUIWindowTemplate> SquadWindowWindows()
{
    SToolUIWindowTemplate symbol = Button("MSQ_Symbol", 2221, 8, 8, 20, 20, 2);
    symbol.imageId = -1;
    return {Picture("MSQ_BackgroundImage", kBackgroundImage, 0, 0, 216, 416, 0),
            At("MSQ_BackgroundFrame", kFrame, kBackgroundOutput, 0, 0, 216, 452, 1),
            symbol,
            At("MSQ_Name", kText, kTextOutput, 34, 6, 130, 20, 2),
            At("MSQ_Count", kText, kTextOutput, 170, 6, 38, 20, 2),
            Picture("MSQ_OrderIcon", -1, 8, 36, 32, 32, 2),
            At("MSQ_Occupation", kText, kTextOutput, 46, 42, 162, 20, 2),
            At("MSQ_Location", kText, kTextOutput, 8, 72, 200, 20, 2),
            At("MSQ_Terrain", kText, kTextOutput, 8, 96, 128, 20, 2),
            At("MSQ_Speed", kText, kTextOutput, 136, 96, 76, 20, 2),
            Picture("MSQ_Camoflage_Icon", -1, 8, 120, 24, 24, 2),
            At("MSQ_Camoflage", kText, kTextOutput, 40, 122, 80, 20, 2),
            Button("MSQ_Button_Stop", 2219, 8, 152, 96, 30, 2),
            Button("MSQ_Button_Leave", 2223, 112, 152, 96, 30, 2),
            At("MSQ_MercFrame", kFrame, kBackgroundOutput, 6, 190, 204, 260, 1)};
}

// A member row, 192 x 36: the select button under the portrait, name and
// bars, and the sheet button at the right.
std::vector<SToolUIWindowTemplate> MemberWindows()
{
    return {Button("MSQM_SelectButton", 2224, 0, 0, 150, 36),
            Picture("MSQM_Portrait", -1, 2, 2, 32, 32, 1),
            At("MSQM_Name", kText, kTextOutput, 38, -2, 110, 20, 2),
            Picture("MSQM_HealthBarBG", kBarImage, 38, 20, 100, 5, 1),
            Picture("MSQM_HealthBar", kBarImage, 38, 20, 100, 5, 2),
            Picture("MSQM_EnergyBarBG", kBarImage, 38, 28, 100, 5, 1),
            Picture("MSQM_EnergyBar", kBarImage, 38, 28, 100, 5, 2),
            Button("MSQM_InventoryButton", 2225, 154, 2, 36, 32)};
}

// The list's background, one row high; the list sizes it to its rows.
std::vector<SToolUIWindowTemplate> ListWindows()
{
    return {Picture("MSQLST_Background", kBackgroundImage, 0, 0, 168, 48, 0),
            At("MSQLST_BackgroundFrame", kFrame, kBackgroundOutput, 0, 0, 168, 48, 1)};
}

// A list row, 168 x 40: the letter, name and member count over the
// select button, the nearest place and the squad's order below.
std::vector<SToolUIWindowTemplate> ListRowWindows()
{
    return {Button("MSQLITEM_SelectButton", 2227, 0, 0, 168, 40),
            Picture("MSQLITEM_Letter", -1, 4, 10, 20, 20, 1),
            At("MSQLITEM_Name", kText, kTextOutput, 28, 0, 104, 20, 2),
            At("MSQLITEM_Count", kText, kTextOutput, 136, 0, 28, 20, 2),
            At("MSQLITEM_Location", kText, kTextOutput, 28, 20, 104, 20, 2),
            Picture("MSQLITEM_OrderIcon", -1, 140, 20, 20, 20, 1)};
}

}  // namespace

void AddSquadWindowTemplates(SToolUITemplateSet& set)
{
    set.groups.push_back(DemoGroup(kSquadWindowGroup, "StrategicMapSquad", SquadWindowWindows()));
    set.groups.push_back(DemoGroup(kMemberGroup, "StrategicMapSquadMember", MemberWindows()));
    set.groups.push_back(DemoGroup(kListGroup, "StrategicMapSquadList", ListWindows()));
    set.groups.push_back(DemoGroup(kListRowGroup, "StrategicMapSquadListItem", ListRowWindows()));
    // The map's own pictures may bring these already.
    for (size_t i = 0; i < std::size(kCamouflageImages); ++i) {
        const int32_t id = kCamouflageImages[i];
        const bool present =
            std::any_of(set.images.begin(), set.images.end(), [id](const SToolUIImage& image) { return image.id == id; });
        if (!present)
            set.images.push_back({id, kIconsTexture, kCamouflageCells[i][0], kCamouflageCells[i][1],
                                  int16_t(kCamouflageCells[i][0] + 20), int16_t(kCamouflageCells[i][1] + 20)});
    }
}

bool CheckSquadWindowTemplates(const CUITemplates& set, std::string& why)
{
    if (!CheckDemoGroupsOf(set,
                           {{kSquadWindowGroup, SquadWindowWindows()},
                            {kMemberGroup, MemberWindows()},
                            {kListGroup, ListWindows()},
                            {kListRowGroup, ListRowWindows()}},
                           why))
        return false;
    return CheckDemoImages(set, {std::begin(kCamouflageImages), std::end(kCamouflageImages)}, why);
}

}  // namespace Tools::Demo
