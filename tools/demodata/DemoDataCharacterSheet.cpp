// The templates and texts of the character sheet: the sheet itself with
// its equipment slots, backpack, portrait, bars and mercenary list, the
// stats, statistics and container pages, and a row of the mercenary list;
// the morale and trait texts and the slots' usage hints.
#include "tools/demodata/DemoDataInterface.h"

#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UITemplates.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr int32_t kBackgroundOutput = 0, kTextOutput = 1, kBarOutput = 2, kButtonOutput = 3, kPictureOutput = 7;
constexpr int32_t kButtonImage = kDemoButtonImage;
constexpr uint8_t kFrame = 0, kText = 1, kImage = 2, kButton = 3;
// The sheet's frame, centred on the screen.
constexpr int16_t kWidth = 960, kHeight = 720;

// Group ids shared by AddCharacterSheetTemplates and CheckCharacterSheetTemplates, so a group is
// written and looked up under one id.
constexpr uint32_t kSheetGroup = 15, kStatsGroup = 147, kContainerGroup = 150, kMercGroup = 155,
                   kStatisticsGroup = 156;

// Indexed by slot kind, in step with kSlotPlaces: moving an entry here without moving its
// rectangle puts a slot in another's place. Entry 10 is the bag, which SheetWindows skips here and
// lays out cell by cell.
const char* const kSlotNames[] = {"CD_INV_Primary", "CD_INV_Secondary", "CD_INV_Head", "CD_INV_Glasses",
                                  "CD_INV_Torso",   "CD_INV_Vest",      "CD_INV_Boots", "CD_INV_Legs",
                                  "CD_INV_Primary_Ammo", "CD_INV_Primary_Attachment", "CD_INV_Bag", "CD_INV_Other"};
const char* const kStatusIcons[] = {"BPI_StatusBleeding", "BPI_StatusWounded",  "BPI_StatusDying",
                                    "BPI_StatusStunned",  "BPI_Skillpoints", "BPI_Overload"};
const char* const kAttributes[] = {"Agility", "Dexterity", "Strength", "Wisdom", "Perception"};
// These names go into the text elements ("CD_Medical", "CD_Medical_Train"), those of kSkillButtons
// into the buttons. The third entry is spelled differently in the two lists, so one can't stand in
// for the other. Both need the same order, because one index picks the row, the names and the
// commands.
const char* const kSkills[] = {"Medical", "Explosives", "Markmanship", "Stealth", "Mechanical"};
const char* const kSkillButtons[] = {"Medical", "Explosives", "Marksmanship", "Stealth", "Mechanical"};

// An element at (x, y) of the sheet's frame: every group of the sheet is
// laid out in the frame's coordinates, centred on its parent.
SToolUIWindowTemplate At(const std::string& name, uint8_t kind, int32_t output, int16_t x, int16_t y, int16_t width,
                         int16_t height, uint8_t layer = 1)
{
    return DemoFrameElement(name, kind, output, {x, y, width, height}, {kWidth, kHeight}, layer);
}

// Buttons go on layer 2, one above At's default. The output can be replaced because the bars and
// the trait hover areas are also made here: they keep the button kind but are drawn through
// another output.
SToolUIWindowTemplate Button(const std::string& name, int16_t x, int16_t y, int16_t width, int16_t height,
                             uint32_t command, uint32_t parameter = 0, int32_t output = kButtonOutput)
{
    SToolUIWindowTemplate button = At(name, kButton, output, x, y, width, height, 2);
    button.imageId = kButtonImage;
    button.command = command;
    button.parameter = parameter;
    return button;
}

// The equipment slots' places in the frame.
struct SPlace {
    int16_t x, y, width, height;
};
// One rectangle per entry of kSlotNames, in the same order. The all-zero one at index 10 only
// holds the bag's position so that the last entry keeps index 11; the loop in SheetWindows steps
// over it.
constexpr SPlace kSlotPlaces[] = {{620, 254, 200, 64}, {620, 324, 130, 64}, {700, 40, 64, 64},  {770, 40, 64, 64},
                                  {700, 110, 64, 64},  {770, 110, 64, 64},  {770, 180, 64, 64}, {700, 180, 64, 64},
                                  {826, 254, 64, 64},  {894, 254, 56, 64},  {0, 0, 0, 0},       {756, 324, 64, 64}};

// Used both to write the group and to check it, so it has to return the same windows in the same
// order on every call. It reads nothing but constants.
std::vector<SToolUIWindowTemplate> SheetWindows()
{
    std::vector<SToolUIWindowTemplate> w;
    w.push_back(At("CD_BackgroundFrame", kFrame, kBackgroundOutput, 0, 0, kWidth, kHeight, 0));
    w.push_back(At("CD_BackgroundTitle", kText, kTextOutput, 180, 8, 400, 24));
    w.push_back(Button("CD_CloseButton", 924, 8, 28, 28, 416));
    w.push_back(At("CD_Name", kText, kTextOutput, 180, 36, 300, 24));
    w.push_back(At("CD_Portrait", kImage, kPictureOutput, 180, 64, 168, 168));
    // The bars get the button image like other buttons but carry command 0.
    w.push_back(Button("BPI_HP_Bar", 352, 64, 16, 168, 0, 0, kBarOutput));
    w.push_back(Button("BPI_EP_Bar", 372, 64, 16, 168, 0, 0, kBarOutput));
    w.push_back(At("CP_HP", kText, kTextOutput, 392, 64, 80, 20));
    w.push_back(At("CP_EP", kText, kTextOutput, 392, 88, 80, 20));
    // Icons sit 28 apart, 24 wide with a gap of 4, so the six run from x 180 to 344. The image
    // index wraps after four: the fifth icon has the first one's image again.
    for (int16_t i = 0; i < int16_t(std::size(kStatusIcons)); ++i) {
        SToolUIWindowTemplate icon = At(kStatusIcons[i], kImage, kPictureOutput, int16_t(180 + 28 * i), 238, 24, 24);
        icon.imageId = kButtonImage + i % 4;
        w.push_back(icon);
    }
    w.push_back(Button("CD_TabStats", 180, 270, 100, 28, 426));
    w.push_back(Button("CD_TabStatistics", 284, 270, 100, 28, 427));
    w.push_back(Button("CD_TabContainerPage", 388, 270, 100, 28, 428));
    w.push_back(Button("CD_ScrollUp", 144, 8, 24, 24, 419));
    w.push_back(Button("CD_ScrollDown", 144, 664, 24, 24, 420));
    w.push_back(Button("CD_PrevMerc", 144, 300, 24, 24, 422));
    w.push_back(Button("CD_NextMerc", 144, 332, 24, 24, 421));
    for (size_t kind = 0; kind < std::size(kSlotNames); ++kind) {
        // The bag has no single slot; its eighteen places follow below under the same name
        // "CD_INV_Bag".
        if (kind == 10)
            continue;
        const SPlace& p = kSlotPlaces[kind];
        // All equipment slots send command 425 with parameter 0, so the name is what tells them
        // apart. The bag's places share both name and command and differ by their parameter.
        w.push_back(Button(kSlotNames[kind], p.x, p.y, p.width, p.height, 425));
    }
    // The backpack: places 0 to 2 take weapons, 3 to 17 the rest.
    for (int16_t place = 0; place < 18; ++place) {
        // The three weapon places are 104 wide at x 620, 730 and 840. The other fifteen form five
        // columns and three rows: place 17 gives 14 % 5 = 4 and 14 / 5 = 2, so x 884 and y 558. It
        // ends at y 606, clear of the drop button at 620.
        if (place < 3)
            w.push_back(Button("CD_INV_Bag", int16_t(620 + 110 * place), 396, 104, 48, 425, uint32_t(place)));
        else
            w.push_back(Button("CD_INV_Bag", int16_t(620 + 66 * ((place - 3) % 5)), int16_t(450 + 54 * ((place - 3) / 5)),
                               62, 48, 425, uint32_t(place)));
    }
    w.push_back(Button("CD_INV_Drop", 620, 620, 120, 40, 424));
    w.push_back(At("CD_LoadWeight", kText, kTextOutput, 750, 630, 200, 20));
    w.push_back(At("CD_Armor_Head", kText, kTextOutput, 840, 40, 100, 20));
    w.push_back(At("CD_Armor_Torso", kText, kTextOutput, 840, 110, 100, 20));
    w.push_back(At("CD_Armor_Legs", kText, kTextOutput, 840, 180, 100, 20));
    const char* const camouflage[] = {"CD_Camo_Urban", "CD_Camo_Night", "CD_Camo_Jungle", "CD_Camo_Desert"};
    for (int16_t i = 0; i < 4; ++i)
        w.push_back(At(camouflage[i], kText, kTextOutput, int16_t(180 + 105 * i), 684, 100, 20));
    w.push_back(At("CD_ItemInfo", kFrame, kPictureOutput, 180, 490, 16, 16, 0));
    return w;
}

// The page fills the rectangle at (180, 302), 420 by 376, just under the tab buttons, which end at
// y 298. The statistics and container pages use the same rectangle, so a change to one background
// should be made to all three.
std::vector<SToolUIWindowTemplate> StatsWindows()
{
    std::vector<SToolUIWindowTemplate> w;
    w.push_back(At("CD_TabContainer", kFrame, kBackgroundOutput, 180, 302, 420, 376, 0));
    w.push_back(At("CD_Health", kText, kTextOutput, 190, 310, 50, 20));
    w.push_back(At("CD_Health_Wound", kText, kTextOutput, 250, 310, 50, 20));
    w.push_back(At("CD_Stamina", kText, kTextOutput, 190, 334, 120, 20));
    w.push_back(At("CD_Morale", kText, kTextOutput, 190, 358, 180, 20));
    w.push_back(At("CD_Level", kText, kTextOutput, 190, 382, 60, 20));
    w.push_back(At("CD_Experience", kText, kTextOutput, 190, 406, 180, 20));
    w.push_back(At("CD_TrainingPoints", kText, kTextOutput, 190, 430, 60, 20));
    // One index drives an attribute row and a skill row: attributes start at y 310 and skills at
    // 440, 24 apart. The last attribute row ends at y 426, before the first skill row.
    for (int16_t i = 0; i < 5; ++i) {
        const int16_t y = int16_t(310 + 24 * i);
        const std::string a = kAttributes[i];
        w.push_back(At("CD_" + a, kText, kTextOutput, 400, y, 36, 20));
        w.push_back(At("CD_" + a + "_Wound", kText, kTextOutput, 438, y, 36, 20));
        w.push_back(At("CD_" + a + "_Train", kText, kTextOutput, 476, y, 32, 20));
        // The command carries the row: attributes use 550 + i to add and 570 + i to take back,
        // skills 560 + i and 580 + i. Wisdom, at i = 3, sends 553 and 573. The bases lie ten
        // apart, so a list longer than ten would run into the next range.
        w.push_back(Button("CD_AttTrain_" + a, 512, y, 20, 20, 550 + uint32_t(i)));
        w.push_back(Button("CD_AttTrain_" + a + "_Minus", 536, y, 20, 20, 570 + uint32_t(i)));
        const int16_t ys = int16_t(440 + 24 * i);
        const std::string s = kSkills[i];
        w.push_back(At("CD_" + s, kText, kTextOutput, 400, ys, 36, 20));
        w.push_back(At("CD_" + s + "_Train", kText, kTextOutput, 476, ys, 32, 20));
        w.push_back(Button(std::string("CD_SkillTrain_") + kSkillButtons[i], 512, ys, 20, 20, 560 + uint32_t(i)));
        w.push_back(
            Button(std::string("CD_SkillTrain_") + kSkillButtons[i] + "_Minus", 536, ys, 20, 20, 580 + uint32_t(i)));
    }
    for (int16_t n = 0; n < 3; ++n) {
        const std::string number = std::to_string(n + 1);
        w.push_back(At("CD_ShowTrait" + number, kText, kTextOutput, 190, int16_t(470 + 24 * n), 180, 20));
        // The trait's hover area, drawn as nothing.
        SToolUIWindowTemplate hover =
            Button("CD_Tooltip_Trait" + number, 190, int16_t(470 + 24 * n), 180, 20, 0, 0, kPictureOutput);
        // Set after the call because Button has already given the element the ordinary button
        // image.
        hover.imageId = -1;
        w.push_back(hover);
    }
    w.push_back(Button("CD_TrainFinish", 190, 600, 120, 28, 549));
    return w;
}

// Twenty-three lines in two columns, twelve in the first and eleven in the second. The last, k =
// 22, gives 22 / 12 = 1 and 22 % 12 = 10, so it stands at x 400, y 550.
std::vector<SToolUIWindowTemplate> StatisticsWindows()
{
    std::vector<SToolUIWindowTemplate> w;
    w.push_back(At("CD_StatisticsBack", kFrame, kBackgroundOutput, 180, 302, 420, 376, 0));
    for (int16_t k = 0; k < 23; ++k) {
        // The longest name, "CD_Statistic_23", takes 16 bytes with its terminator. Numbers start
        // at 1 and are padded to two digits, so the first is "CD_Statistic_01".
        char name[20];
        std::snprintf(name, sizeof(name), "CD_Statistic_%02d", k + 1);
        w.push_back(At(name, kText, kTextOutput, int16_t(190 + 210 * (k / 12)), int16_t(310 + 24 * (k % 12)), 200, 20));
    }
    return w;
}

// The twelve cells, six to a row, reuse the backpack's name and command 425 and count their
// parameter from 0 again. Only the group they belong to separates a cell here from a backpack
// place with the same number.
std::vector<SToolUIWindowTemplate> ContainerWindows()
{
    std::vector<SToolUIWindowTemplate> w;
    w.push_back(At("CD_TabContainer", kFrame, kBackgroundOutput, 180, 302, 420, 376, 0));
    w.push_back(At("CD_Container_Page", kText, kTextOutput, 320, 640, 100, 20));
    w.push_back(Button("CD_Container_PrevPage", 290, 640, 24, 24, 0));
    w.push_back(Button("CD_Container_NextPage", 426, 640, 24, 24, 0));
    for (int16_t i = 0; i < 12; ++i)
        w.push_back(Button("CD_INV_Bag", int16_t(196 + 66 * (i % 6)), int16_t(320 + 54 * (i / 6)), 62, 48, 425,
                           uint32_t(i)));
    return w;
}

// A row of the mercenary list, in the row's own 128 x 36 rectangle.
std::vector<SToolUIWindowTemplate> MercWindows()
{
    // The button covers the whole row on layer 0, with the portrait and texts on higher layers.
    // DemoElement is called directly because At would place the elements in the 960 x 720 frame.
    SToolUIWindowTemplate button = DemoElement("CDI_Button", kButton, kButtonOutput, 0, 0, 0, 0, 128, 36, 0);
    button.imageId = kButtonImage;
    button.command = 2400;
    return {button, DemoElement("CDI_Portrait", kImage, kPictureOutput, 0, 0, 2, 2, 32, 32, 1),
            DemoElement("CDI_Name", kText, kTextOutput, 0, 0, 38, -4, 88, 20, 2),
            DemoElement("CDI_Location", kText, kTextOutput, 0, 0, 38, 14, 88, 20, 2)};
}

// English texts: main 726 to 730, 746 to 781, 1360; help 644 to 679,
// 1296. (The slots' price label and usage hints come with the slots.)
const char* const kMorale[] = {"Morale: desperate", "Morale: low", "Morale: steady", "Morale: good",
                               "Morale: excellent"};
// Indexed by trait code, so the order is fixed. The stated size turns a surplus entry into a
// compile error, but a missing one would leave a null pointer for CharacterSheetText to build a
// string from.
const char* const kTraitNames[36] = {
    "Shotgun adept", "Shotgun expert", "Pistol adept",  "Pistol expert",    "SMG adept",     "SMG expert",
    "Rifle adept",   "Rifle expert",   "Sniper adept",  "Sniper expert",    "MG adept",      "MG expert",
    "Launcher adept", "Launcher expert", "Melee adept", "Melee expert",     "Loner",         "Team player",
    "Macho",         "Amazon",         "Night ops",     "Night blind",      "Death wish",    "Wimp",
    "Untouched",     "Short-sighted",  "Nudist",        "Tough",            "Runner",        "Overweight",
    "Chameleon",     "Trait 31",       "Trait 32",      "Trait 33",         "Trait 34",      "Pathfinder"};

// The main and help ids of trait codes 22 to 35 (codes 0 to 21 lie at
// 746 and 644 plus the code).
constexpr std::pair<uint32_t, uint32_t> kLaterTraits[] = {{772, 670}, {780, 678}, {781, 679}, {773, 671},
                                                          {775, 673}, {771, 669}, {768, 666}, {769, 667},
                                                          {777, 675}, {770, 668}, {774, 672}, {776, 674},
                                                          {778, 676}, {779, 677}};

// Turns a text id back into its trait code, or -1 when the id is no trait's. Codes 0 to 21 are
// found by subtraction: main 750 and help 648 both give 4.
int32_t TraitOfText(uint32_t id, bool help)
{
    const uint32_t base = help ? 644 : 746;
    if (id >= base && id < base + 22)
        return int32_t(id - base);
    // The later ids follow no order, so they are searched, and the position in the table gives the
    // code. Main 768 and help 666 both match entry 6, which is code 28, "Runner".
    for (size_t i = 0; i < std::size(kLaterTraits); ++i)
        if ((help ? kLaterTraits[i].second : kLaterTraits[i].first) == id)
            return int32_t(22 + i);
    return -1;
}

}  // namespace

void AddCharacterSheetTemplates(SToolUITemplateSet& set)
{
    set.groups.push_back(DemoGroup(kSheetGroup, "CharacterSheet", SheetWindows()));
    set.groups.push_back(DemoGroup(kStatsGroup, "CharacterStats", StatsWindows()));
    set.groups.push_back(DemoGroup(kContainerGroup, "CharacterContainer", ContainerWindows()));
    set.groups.push_back(DemoGroup(kMercGroup, "CharacterMercItem", MercWindows()));
    set.groups.push_back(DemoGroup(kStatisticsGroup, "CharacterStatistics", StatisticsWindows()));
}

// The expected windows come from the same functions that AddCharacterSheetTemplates writes from,
// so a layout change reaches both sides at once. A new group has to be added in both places, or it
// is written without being compared.
bool CheckCharacterSheetTemplates(const CUITemplates& set, std::string& why)
{
    return CheckDemoGroupsOf(set,
                             {{kSheetGroup, SheetWindows()},
                              {kStatsGroup, StatsWindows()},
                              {kContainerGroup, ContainerWindows()},
                              {kMercGroup, MercWindows()},
                              {kStatisticsGroup, StatisticsWindows()}},
                             why);
}

// Both ends of a range are included. Each id listed here has a text in CharacterSheetText, so
// widening a range means adding its text there too. Tables other than "main" and "help" get no
// ranges.
std::vector<SDemoTextRange> CharacterSheetTextRanges(const std::string& table)
{
    if (table == "main")
        return {{726, 730}, {746, 781}, {1360, 1360}};
    if (table == "help")
        return {{644, 679}, {1296, 1296}};
    return {};
}

// An unknown table, or an id outside the ranges above, gives an empty string.
std::string CharacterSheetText(const std::string& table, uint32_t id)
{
    if (table == "main") {
        if (id >= 726 && id <= 730)
            return kMorale[id - 726];
        // The test for zero or more matters because code 0 is a real trait, "Shotgun adept", and
        // -1 must not be used as an index.
        if (const int32_t trait = TraitOfText(id, false); trait >= 0)
            return kTraitNames[trait];
        if (id == 1360)
            return "Unknown trait";
    } else if (table == "help") {
        if (id == 1296)
            return "A trait the roster does not describe.";
        if (const int32_t trait = TraitOfText(id, true); trait >= 0)
            return std::string("What it means to be: ") + kTraitNames[trait] + ".";
    }
    return {};
}

}  // namespace Tools::Demo
