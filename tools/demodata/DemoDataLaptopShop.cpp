// The laptop shop's share of the demo data set: the weapon shop page (104)
// with the item details panel, its tile (107), the order page (105) and its
// row (137); their main texts; and the items the shop sells, so that every
// category has stock and the ammunition fills more than one page.
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataItemSlots.h"

#include "tools/ToolItemFiles.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UITemplates.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr int32_t kBackgroundOutput = 0, kTextOutput = 1, kButtonOutput = 3, kPictureOutput = 7;
constexpr uint8_t kFrame = 0, kText = 1, kImage = 2, kButton = 3;

constexpr uint32_t kShopGroup = 104, kOrderGroup = 105, kTileGroup = 107, kRowGroup = 137;
constexpr uint32_t kNavigateCommand = 2000, kAddCommand = 2002, kRemoveCommand = 2003, kPreviousCommand = 2004,
                   kNextCommand = 2005, kSelectCommand = 2006, kCategoryCommand = 2007, kPlaceCommand = 2008,
                   kClearCommand = 2009, kShippingCommand = 2010;
constexpr uint32_t kShopURL = 104, kOrderURL = 105;

// The browser's page area inside the laptop, centred on the screen.
constexpr int16_t kPageWidth = 960, kPageHeight = 560;

// Main texts: the order's outcome, then the pages' own words. 4100 to 4111
// are the laptop's; the shop keeps a block of its own above them.
constexpr uint32_t kPlacedText = 1116, kRefusedText = 1117;
constexpr uint32_t kCategoryCaptions[] = {4200, 4201, 4202, 4203, 4204};
constexpr uint32_t kShopTitle = 4205, kOrderTitle = 4206, kAddCaption = 4207, kRemoveCaption = 4208,
                   kOrderLink = 4209, kShopLink = 4210, kStandardCaption = 4211, kExpressCaption = 4212,
                   kClearCaption = 4213, kPlaceCaption = 4214, kPriceLabel = 4215, kInOrderLabel = 4216,
                   kGoodsLabel = 4217, kWeightLabel = 4218, kPiecesLabel = 4219, kSubTotalLabel = 4220,
                   kShippingLabel = 4221, kTotalLabel = 4222, kNextCaption = 4108, kPreviousCaption = 4109;

struct SMainText {
    uint32_t id;
    const char* text;
};
const SMainText kMainTexts[] = {
    {1116, "Thank you: your order is on its way."},
    {1117, "Your balance does not cover this order."},
    {4200, "Weapons"},
    {4201, "Ammunition"},
    {4202, "Clothing"},
    {4203, "Equipment"},
    {4204, "Attachments"},
    {4205, "Weapon shop"},
    {4206, "Order form"},
    {4207, "Add"},
    {4208, "Remove"},
    {4209, "Order"},
    {4210, "Back to the shop"},
    {4211, "Standard"},
    {4212, "Express"},
    {4213, "Empty"},
    {4214, "Place order"},
    {4215, "Price"},
    {4216, "In order"},
    {4217, "Goods"},
    {4218, "Weight"},
    {4219, "Pieces"},
    {4220, "Subtotal"},
    {4221, "Shipping"},
    {4222, "Total"},
};

const char* const kDetailNames[] = {
    "ID_Background", "ID_FrameLeft",      "ID_FrameRight",  "ID_Picture_Background", "ID_Picture",
    "ID_Frame",      "ID_Name",           "ID_Desc",        "ID_Range",              "ID_Range_Title",
    "ID_RangeAlt",   "ID_Range_TitleAlt", "ID_Weight",      "ID_Weight_Title",       "ID_Quality",
    "ID_Quality_Title", "ID_Ammo",        "ID_Ammo_Title",  "ID_Magazine",           "ID_Magazine_Title",
    "ID_Burst",      "ID_Burst_Title",    "ID_Damage",      "ID_Damage_Title",       "ID_Accuracy",
    "ID_Accuracy_Title", "ID_FireRate",   "ID_FireRate_Title"};

constexpr int16_t kPanelHeight = 168;

SToolUIWindowTemplate InPage(const std::string& name, uint8_t kind, int32_t output, int16_t x, int16_t y,
                             int16_t width, int16_t height, uint8_t layer)
{
    return DemoFrameElement(name, kind, output, {x, y, width, height}, {kPageWidth, kPageHeight}, layer);
}

SToolUIWindowTemplate Label(const std::string& name, uint32_t caption, int16_t x, int16_t y, int16_t width)
{
    SToolUIWindowTemplate label = InPage(name, kText, kTextOutput, x, y, width, 20, 2);
    label.captionId = int32_t(caption);
    label.captionContext = 1;
    return label;
}

SToolUIWindowTemplate PageButton(const std::string& name, int16_t x, int16_t y, int16_t width, uint32_t command,
                                 uint32_t caption, uint32_t parameter = 0)
{
    const SToolUIWindowTemplate at = InPage(name, kButton, kButtonOutput, x, y, width, 30, 2);
    SToolUIWindowTemplate button = DemoTextButton("", command, caption, at.horizontalAnchor, at.verticalAnchor, at.x,
                                                  at.y, at.width, at.height, at.layer);
    button.name = name;
    button.parameter = parameter;
    return button;
}

// The details panel, 540 x 168 at (left, top) of the page: the picture
// over the description on the left, the name and the value pairs beside.
void AddDetailPanel(std::vector<SToolUIWindowTemplate>& w, int16_t left, int16_t top)
{
    auto at = [&](uint32_t slot, uint8_t kind, int32_t output, int16_t x, int16_t y, int16_t width, int16_t height) {
        w.push_back(InPage(kDetailNames[slot], kind, output, int16_t(left + x), int16_t(top + y), width, height,
                           uint8_t(3 + slot % 4)));
    };
    // The dark ground the light texts read on, over the whole panel.
    SToolUIWindowTemplate background =
        InPage(kDetailNames[0], kImage, kBackgroundOutput, left, top, 540, kPanelHeight, 1);
    background.imageId = kDemoBackgroundImage;
    w.push_back(background);
    at(1, kFrame, kBackgroundOutput, 0, 0, 6, kPanelHeight);
    at(2, kFrame, kBackgroundOutput, 534, 0, 6, kPanelHeight);
    // The picture's column clear of the ground's rim, which the stretch
    // makes 17 pixels wide.
    at(3, kFrame, kBackgroundOutput, 18, 10, 194, 100);
    at(4, kImage, kPictureOutput, 20, 12, 190, 96);
    at(5, kFrame, kBackgroundOutput, 18, 10, 194, 100);
    at(6, kText, kTextOutput, 216, 6, 310, 18);
    // The description in the picture's column, under the picture.
    at(7, kText, kTextOutput, 20, 114, 190, 50);
    w.back().style = 0x1;
    for (uint32_t pair = 0; pair < 10; ++pair) {
        const uint32_t slot = 8 + 2 * pair;
        const int16_t y = int16_t(26 + 14 * pair);
        at(slot, kText, kTextOutput, 430, y, 100, 15);
        at(slot + 1, kText, kTextOutput, 216, y, 210, 15);
    }
    // The titles the panel does not write itself: weight, magazine, burst.
    const std::pair<uint32_t, uint32_t> captions[] = {{13, 849}, {19, 838}, {21, 850}};
    for (SToolUIWindowTemplate& window : w)
        for (const auto& [slot, caption] : captions)
            if (window.name == kDetailNames[slot]) {
                window.captionId = int32_t(caption);
                window.captionContext = 1;
            }
}

std::vector<SToolUIWindowTemplate> ShopWindows()
{
    std::vector<SToolUIWindowTemplate> w;
    // The title, the page buttons and the order's link along the top, the
    // tiles from 60 to 380 and 196 to 956 of the page, the details and the
    // order's figures below them.
    SToolUIWindowTemplate title = Label("SHOP_Title", kShopTitle, 200, 8, 200);
    w.push_back(title);
    w.push_back(PageButton("SHOP_OrderLink", 800, 4, 140, kNavigateCommand, kOrderLink, kOrderURL));
    // The categories down the left, beside the tiles.
    for (uint32_t c = 0; c < std::size(kCategoryCaptions); ++c)
        w.push_back(PageButton("SHOP_Category" + std::to_string(c), 12, int16_t(60 + 40 * c), 170, kCategoryCommand,
                               kCategoryCaptions[c], c));
    w.push_back(PageButton("SHOP_PreviousPage", 420, 4, 120, kPreviousCommand, kPreviousCaption));
    w.push_back(InPage("SHOP_PageView", kText, kTextOutput, 560, 8, 100, 20, 2));
    w.push_back(PageButton("SHOP_NextPage", 660, 4, 120, kNextCommand, kNextCaption));
    AddDetailPanel(w, 12, 388);
    // The selected item's price and count, the order's totals.
    const struct {
        const char* label;
        uint32_t caption;
        const char* value;
    } rows[] = {{"SHOP_PriceLabel", kPriceLabel, "SHOP_ItemPrice"},
                {"SHOP_InOrderLabel", kInOrderLabel, "SHOP_ItemAmount"},
                {"SHOP_GoodsLabel", kGoodsLabel, "SHOP_TotalAmount"},
                {"SHOP_WeightLabel", kWeightLabel, "SHOP_TotalWeight"},
                {"SHOP_PiecesLabel", kPiecesLabel, "SHOP_TotalDifferentItems"}};
    for (int16_t i = 0; i < int16_t(std::size(rows)); ++i) {
        const int16_t y = int16_t(390 + 24 * i);
        w.push_back(Label(rows[i].label, rows[i].caption, 570, y, 150));
        w.push_back(InPage(rows[i].value, kText, kTextOutput, 730, y, 200, 20, 2));
    }
    w.push_back(PageButton("SHOP_Add", 570, 522, 170, kAddCommand, kAddCaption));
    w.push_back(PageButton("SHOP_Remove", 760, 522, 170, kRemoveCommand, kRemoveCaption));
    return w;
}

// A tile is 248 x 50: the icon, the name over the price, the count and the
// box size.
std::vector<SToolUIWindowTemplate> TileWindows()
{
    SToolUIWindowTemplate icon = DemoElement("SITEM_Icon", kButton, kPictureOutput, 0, 0, 1, 1, 64, 48, 2);
    icon.imageId = kDemoButtonImage;
    icon.command = kSelectCommand;
    return {DemoElement("SITEM_Frame", kFrame, kBackgroundOutput, 0, 0, 0, 0, 248, 50, 1),
            icon,
            DemoElement("SITEM_Name", kText, kTextOutput, 0, 0, 70, 2, 176, 18, 3),
            DemoElement("SITEM_Price", kText, kTextOutput, 0, 0, 70, 26, 80, 18, 3),
            DemoElement("SITEM_Amount", kText, kTextOutput, 0, 0, 156, 26, 40, 18, 3),
            DemoElement("SITEM_BoxSize", kText, kTextOutput, 0, 0, 204, 26, 40, 18, 3)};
}

std::vector<SToolUIWindowTemplate> OrderWindows()
{
    std::vector<SToolUIWindowTemplate> w;
    w.push_back(Label("SOFORM_Title", kOrderTitle, 200, 4, 400));
    w.push_back(PageButton("SOFORM_ShopLink", 760, 4, 180, kNavigateCommand, kShopLink, kShopURL));
    // The rows run from 48 to 504 of the page, from 204 to 688 across.
    // The shipping chosen wears the chosen mark.
    w.push_back(DemoChoiceButton(PageButton("SOFORM_Standard", 12, 48, 170, kShippingCommand, kStandardCaption, 1)));
    w.push_back(DemoChoiceButton(PageButton("SOFORM_Express", 12, 88, 170, kShippingCommand, kExpressCaption, 0)));
    w.push_back(PageButton("SOFORM_Clear", 12, 156, 170, kClearCommand, kClearCaption));
    w.push_back(PageButton("SOFORM_Place", 12, 196, 170, kPlaceCommand, kPlaceCaption));
    const struct {
        const char* label;
        uint32_t caption;
        const char* value;
    } totals[] = {{"SOFORM_SubTotalLabel", kSubTotalLabel, "SOFORM_SubTotal"},
                  {"SOFORM_ShippingLabel", kShippingLabel, "SOFORM_Shipping"},
                  {"SOFORM_TotalLabel", kTotalLabel, "SOFORM_Total"}};
    for (int16_t i = 0; i < int16_t(std::size(totals)); ++i) {
        const int16_t y = int16_t(48 + 26 * i);
        w.push_back(Label(totals[i].label, totals[i].caption, 700, y, 110));
        w.push_back(InPage(totals[i].value, kText, kTextOutput, 820, y, 130, 20, 2));
    }
    SToolUIWindowTemplate warning = InPage("SOFORM_Warning", kText, kTextOutput, 700, 136, 250, 60, 2);
    warning.style = 0x1;
    w.push_back(warning);
    return w;
}

std::vector<SToolUIWindowTemplate> RowWindows()
{
    return {DemoElement("SOITEM_Name", kText, kTextOutput, 0, 0, 0, 2, 200, 20, 1),
            DemoElement("SOITEM_Price", kText, kTextOutput, 0, 0, 204, 2, 70, 20, 1),
            DemoElement("SOITEM_Amount", kText, kTextOutput, 0, 0, 278, 2, 40, 20, 1),
            DemoElement("SOITEM_TotalPrice", kText, kTextOutput, 0, 0, 322, 2, 80, 20, 1),
            DemoElement("SOITEM_TotalWeight", kText, kTextOutput, 0, 0, 406, 2, 78, 20, 1)};
}

std::vector<std::pair<uint32_t, std::vector<SToolUIWindowTemplate>>> ShopGroups()
{
    return {{kShopGroup, ShopWindows()}, {kOrderGroup, OrderWindows()}, {kTileGroup, TileWindows()},
            {kRowGroup, RowWindows()}};
}

// The shop's goods: item blocks that borrow the picture cell of a set's
// item of the same kind (cells count the set's items in file order) and
// take icon cells of their own after the set's items.
struct SShopItems {
    const char* path;
    const char* head;  // up to the id
    const char* tail;  // after the id, up to the closing brace
    int32_t firstId;
    int32_t count;
    int32_t pictureCell;
};
constexpr int32_t kPictureColumns = 8;
const SShopItems kShopItems[] = {
    {"configs/weapons.txt", "Weapon(", ", HandGun)\n{\n    Quality 90\n    Damage 20\n    BestRange 9\n"
                                       "    ClipSize 8\n    Ammunition 9_mm\n    GunType Handgun\n    Weight 1100\n",
     2101, 4, 4},
    {"configs/weapons.txt", "Attachment(", ", Rifle)\n{\n    Accuracy 3\n    Weight 400\n", 2201, 3, 2},
    {"configs/clothings.txt", "Clothing(", ", Vest 5)\n{\n    Armor 15\n    CamoWoods 4\n    Weight 2500\n", 2301, 4,
     8},
    {"configs/items.txt", "Item(", ", Medikit 4)\n{\n    Charges 4\n    Requirement 5\n    Efficiency 3\n"
                                   "    Weight 500\n",
     2401, 3, 12},
    {"configs/ammunition.txt", "Ammunition(", ")\n{\n    Ammunition 9_mm\n    BoxSize 15\n    Weight 20\n", 2501, 18,
     15},
};

}  // namespace

void AddShopStockItems(std::vector<SToolTextFile>& files)
{
    // Every item of the set already has its icon line.
    int32_t iconCell = 0;
    for (const SToolTextFile& file : files)
        for (size_t at = file.text.find("    Icon 0 "); at != std::string::npos;
             at = file.text.find("    Icon 0 ", at + 1))
            ++iconCell;
    for (const SShopItems& items : kShopItems) {
        std::string text = "\n// What the laptop's shop sells\n";
        for (int32_t n = 0; n < items.count; ++n) {
            const int32_t id = items.firstId + n;
            // Distinct prices, not in id order, so that the shop's sort shows.
            const int32_t price = 20 + ((n * 7) % items.count) * 15 + (items.firstId / 100) * 5;
            text += std::string(items.head) + std::to_string(id) + items.tail + "    Price " + std::to_string(price) +
                    "\n    Deliverable\n    Picture 0 " + std::to_string(items.pictureCell % kPictureColumns) + " " +
                    std::to_string(items.pictureCell / kPictureColumns) + " 1\n" + DemoItemIconLine(iconCell++) +
                    "}\n";
        }
        for (SToolTextFile& file : files)
            if (file.path == items.path)
                file.text += text;
    }
}

void AddLaptopShopTemplates(SToolUITemplateSet& set)
{
    const char* const names[] = {"WeaponShop", "ShopOrder", "WeaponShopTile", "ShopOrderRow"};
    size_t i = 0;
    for (auto& [id, windows] : ShopGroups())
        set.groups.push_back(DemoGroup(id, names[i++], std::move(windows)));
}

bool CheckLaptopShopTemplates(const CUITemplates& set, std::string& why)
{
    return CheckDemoGroupsOf(set, ShopGroups(), why);
}

std::vector<SDemoTextRange> LaptopShopTextRanges(const std::string& table)
{
    if (table == "main")
        return {{kPlacedText, kRefusedText}, {kCategoryCaptions[0], kTotalLabel}};
    return {};
}

std::string LaptopShopText(const std::string& table, uint32_t id)
{
    if (table != "main")
        return {};
    for (const SMainText& text : kMainTexts)
        if (text.id == id)
            return text.text;
    return {};
}

}  // namespace Tools::Demo
