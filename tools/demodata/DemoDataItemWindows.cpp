// The templates and texts of the windows in which items change hands in a
// tactical level: the looting window (151), the item exchange (153), the
// trade window (162) and the militia window (165); the deal and refusal
// lines, the container names and the traders' greetings.
#include "tools/demodata/DemoDataInterface.h"

#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UITemplates.h"

#include <string>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr int32_t kBackgroundOutput = 0, kTextOutput = 1, kButtonOutput = 3, kPictureOutput = 7;
constexpr uint8_t kFrame = 0, kText = 1, kImage = 2, kButton = 3;
constexpr int16_t kWidth = 1000, kHeight = 720;

constexpr uint32_t kLootingGroup = 151, kExchangeGroup = 153, kTradeGroup = 162, kMilitiaGroup = 165;
constexpr uint32_t kClose = 416, kSlotCommand = 425, kDropCommand = 586, kNextPage = 587, kPreviousPage = 588,
                   kJumpPage = 589;
// Container slots of the looting window and the trader's slots.
constexpr int16_t kContainerSlots = 8, kTraderSlots = 10;

// An element at (x, y) of the window's frame, centred on the screen.
SToolUIWindowTemplate At(const std::string& name, uint8_t kind, int32_t output, int16_t x, int16_t y, int16_t width,
                         int16_t height, uint8_t layer = 1)
{
    return DemoFrameElement(name, kind, output, {x, y, width, height}, {kWidth, kHeight}, layer);
}

SToolUIWindowTemplate Button(const std::string& name, int16_t x, int16_t y, int16_t width, int16_t height,
                             uint32_t command, uint32_t parameter = 0)
{
    SToolUIWindowTemplate button = At(name, kButton, kButtonOutput, x, y, width, height, 2);
    button.imageId = kDemoButtonImage;
    button.command = command;
    button.parameter = parameter;
    return button;
}

// A backpack of 18 places from (x, y): the three weapon places on top.
void Backpack(std::vector<SToolUIWindowTemplate>& w, const std::string& name, int16_t x, int16_t y)
{
    for (int16_t place = 0; place < 18; ++place) {
        if (place < 3)
            w.push_back(Button(name, int16_t(x + 110 * place), y, 104, 48, kSlotCommand, uint32_t(place)));
        else
            w.push_back(Button(name, int16_t(x + 66 * ((place - 3) % 5)), int16_t(y + 54 + 54 * ((place - 3) / 5)),
                               62, 48, kSlotCommand, uint32_t(place)));
    }
}

// Portrait, name and load of a panel from (x, y).
void Panel(std::vector<SToolUIWindowTemplate>& w, const std::string& suffix, int16_t x, int16_t y)
{
    w.push_back(At("LOOT_Portrait" + suffix, kImage, kPictureOutput, x, y, 168, 168));
    w.push_back(At("LOOT_PlayerName" + suffix, kText, kTextOutput, int16_t(x + 176), y, 200, 24));
    w.push_back(At("LOOT_LoadWeight" + suffix, kText, kTextOutput, int16_t(x + 176), int16_t(y + 28), 200, 24));
}

// A paged grid of slots with the scroll buttons and the page selector under it.
void Pages(std::vector<SToolUIWindowTemplate>& w, const std::string& name, int16_t count, int16_t x, int16_t y)
{
    for (int16_t i = 0; i < count; ++i)
        w.push_back(Button(name, int16_t(x + 88 * (i % 5)), int16_t(y + 70 * (i / 5)), 82, 64, kSlotCommand,
                           uint32_t(i)));
    const int16_t below = int16_t(y + 70 * ((count + 4) / 5) + 6);
    w.push_back(Button("SCROLL_Up", x, below, 28, 28, kPreviousPage));
    w.push_back(Button("SCROLL_Select", int16_t(x + 34), below, 200, 28, kJumpPage));
    w.push_back(Button("SCROLL_Down", int16_t(x + 240), below, 28, 28, kNextPage));
}

// The frame, its title where it has one, the close button and the
// mercenary's panel.
std::vector<SToolUIWindowTemplate> Opening(const std::string& prefix, bool title)
{
    std::vector<SToolUIWindowTemplate> w;
    w.push_back(At(prefix + "_BackgroundFrame", kFrame, kBackgroundOutput, 0, 0, kWidth, kHeight, 0));
    if (title)
        w.push_back(At(prefix + "_Title", kText, kTextOutput, 20, 8, 400, 24));
    w.push_back(Button(prefix + "_CloseButton", 964, 8, 28, 28, kClose));
    Panel(w, "", 20, 40);
    return w;
}

std::vector<SToolUIWindowTemplate> LootingWindows()
{
    std::vector<SToolUIWindowTemplate> w = Opening("LOOT", true);
    Backpack(w, "LOOT_PlayerInv", 20, 230);
    w.push_back(At("LOOT_ContainerName", kText, kTextOutput, 540, 40, 300, 24));
    w.push_back(At("LOOT_TotalBalance", kText, kTextOutput, 540, 68, 200, 24));
    Pages(w, "LOOT_ContainerInv", kContainerSlots, 540, 110);
    return w;
}

std::vector<SToolUIWindowTemplate> ExchangeWindows()
{
    std::vector<SToolUIWindowTemplate> w = Opening("LOOT", true);
    Backpack(w, "LOOT_PlayerInv", 20, 230);
    Panel(w, "_Other", 540, 40);
    Backpack(w, "LOOT_PlayerInv_Other", 540, 230);
    return w;
}

std::vector<SToolUIWindowTemplate> TradeWindows()
{
    std::vector<SToolUIWindowTemplate> w = Opening("TRADER", false);
    w.push_back(At("PLAYER_Wealth", kText, kTextOutput, 196, 96, 200, 24));
    Backpack(w, "PLAYER_Inv", 20, 230);
    w.push_back(At("TRADER_Portrait", kImage, kPictureOutput, 540, 40, 168, 168));
    w.push_back(At("TRADER_Name", kText, kTextOutput, 716, 40, 280, 24));
    w.push_back(At("TRADER_Wealth", kText, kTextOutput, 716, 68, 280, 24));
    w.push_back(At("TRADER_Dialog", kText, kTextOutput, 716, 120, 270, 80));
    Pages(w, "TRADER_Inv", kTraderSlots, 540, 230);
    return w;
}

std::vector<SToolUIWindowTemplate> MilitiaWindows()
{
    std::vector<SToolUIWindowTemplate> w = Opening("MILITIA", false);
    Backpack(w, "PLAYER_Inv", 20, 230);
    w.push_back(At("MILITIA_Portrait", kImage, kPictureOutput, 540, 40, 168, 168));
    w.push_back(At("MILITIA_Name", kText, kTextOutput, 716, 40, 280, 24));
    w.push_back(At("MILITIA_Armor_Head", kText, kTextOutput, 716, 68, 120, 24));
    w.push_back(At("MILITIA_Armor_Torso", kText, kTextOutput, 716, 96, 120, 24));
    w.push_back(Button("MILITIA_INV_Primary", 540, 230, 200, 64, kSlotCommand));
    w.push_back(Button("MILITIA_INV_Head", 750, 230, 64, 64, kSlotCommand));
    w.push_back(Button("MILITIA_INV_Torso", 750, 300, 64, 64, kSlotCommand));
    w.push_back(Button("MILITIA_INV_Vest", 820, 300, 64, 64, kSlotCommand));
    w.push_back(Button("CD_INV_Other", 540, 300, 130, 64, kSlotCommand));
    w.push_back(Button("MILITIA_INV_Drop", 540, 380, 120, 40, kDropCommand));
    return w;
}

// Main 462 to 467: refusals and deals (464 and 465 are formats of the
// item's name and the price); 1218 to 1225 the containers by kind.
const char* const kTradeTexts[] = {"You cannot pay for that.", "I cannot pay you for that.",
                                   "Bought %s for %s.",        "Sold %s for %s.",
                                   "Let us trade.",            "You have no room for that."};
const char* const kContainerNames[] = {"Crate", "Exchange", "Stash", "Trader's goods",
                                       "Box",   "Body",     "Locker", "Cache"};
// Character texts 3774 and 3775: the traders' greetings by their text index.
const char* const kGreetings[] = {"What'll it be?", "Keep your voice down. What do you need?"};

}  // namespace

void AddItemWindowTemplates(SToolUITemplateSet& set)
{
    set.groups.push_back(DemoGroup(kLootingGroup, "Looting", LootingWindows()));
    set.groups.push_back(DemoGroup(kExchangeGroup, "ItemExchange", ExchangeWindows()));
    set.groups.push_back(DemoGroup(kTradeGroup, "Trade", TradeWindows()));
    set.groups.push_back(DemoGroup(kMilitiaGroup, "Militia", MilitiaWindows()));
}

bool CheckItemWindowTemplates(const CUITemplates& set, std::string& why)
{
    return CheckDemoGroupsOf(set,
                             {{kLootingGroup, LootingWindows()},
                              {kExchangeGroup, ExchangeWindows()},
                              {kTradeGroup, TradeWindows()},
                              {kMilitiaGroup, MilitiaWindows()}},
                             why);
}

std::vector<SDemoTextRange> ItemWindowTextRanges(const std::string& table)
{
    if (table == "main")
        return {{462, 467}, {1218, 1225}};
    if (table == "character")
        return {{3774, 3775}};
    return {};
}

std::string ItemWindowText(const std::string& table, uint32_t id)
{
    if (table == "main" && id >= 462 && id <= 467)
        return kTradeTexts[id - 462];
    if (table == "main" && id >= 1218 && id <= 1225)
        return kContainerNames[id - 1218];
    if (table == "character" && id >= 3774 && id <= 3775)
        return kGreetings[id - 3774];
    return {};
}

}  // namespace Tools::Demo
