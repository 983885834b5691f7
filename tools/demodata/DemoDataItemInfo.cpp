/*
 * Builds the demo data for the item information panel: a page of drawn pictures, the lines in the
 * item files that point at its cells, the texts, and the template group with its outputs. One
 * block scanner reads the item files; it lists the ids and also finds where a line can be
 * inserted, so texts and cells follow what the files hold. Pictures and lines meet only through
 * the cell number, so both sides must keep the same grid. The check uses the same name tables the
 * templates are built from.
 */
#include "tools/demodata/DemoDataItemInfo.h"

#include "game/TutorialNames.h"

#include "interface/ItemInfo.h"

#include "base/BaseString.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataWorldContent.h"
#include "ui/UITemplates.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

namespace Tools::Demo {

namespace {

constexpr int32_t kGroup = 152;
// The panel's elements by the names the game looks up.
const auto& kElements = Client::Interface::CItemInfo::kSlotNames;

// Ids of our own in the template set, clear of the interface part's.
constexpr int32_t kPictureTexture = 152;
constexpr int32_t kTextOutput = 152, kTitleOutput = 153, kPanelOutput = 154, kPictureOutput = 155;
const char* const kOutputNames[] = {"ItemInfoText", "ItemInfoTitle", "ItemInfoPanel", "ItemInfoPicture"};
constexpr int32_t kPanelImage = 152;
const char* const kPictureTextureName = "ui_equipment_pictures_0";
// The panel's window is 536 x 188.
constexpr int16_t kPanelWidth = 536, kPanelHeight = 188;
// The item files' picture cells are 96 pixels; the page holds 8 a row.
constexpr int32_t kCell = 96, kColumns = 8, kRows = 4;
// The main context's constant in the template set (its id and name).
constexpr uint32_t kMainContext = 1;

// Names, descriptions and ammunition types share one id space. Item ids from 1 to 7000 keep them
// apart: the description of 7000 lies at 14001, while that of 7001 would fall on 14002, the first
// ammunition type.
constexpr uint32_t kDescriptionOffset = 7001, kAmmunitionTypeBase = 14002;
// The index is the ammunition type, so the order is part of the data: type 9, 5.56 mm, gets text
// id 14002 + 9 = 14011.
const char* const kAmmunitionTypes[] = {"no ammunition", ".357 calibre", ".375 calibre", ".38 calibre",
                                        ".45 calibre",   ".50 calibre",  ".120 calibre", "4.7 mm",
                                        "5.45 mm",       "5.56 mm",      "5.70 mm",      "7.62 mm",
                                        "7.62 mm NATO",  "9 mm",         "rocket"};

struct SItemWords {
    int32_t id;
    const char* name;
    const char* description;
};
// Looked up by id over the whole table, so the order is free. An item of the files that is missing
// here gets a name built from its number.
const SItemWords kItems[] = {
    {1, "Assault rifle", "A rifle for every range, with a three-round burst."},
    {2, "Combat knife", "A knife for close quarters."},
    {3, "Silenced scope", "A scope with a silencer for the rifle."},
    {7, "Knife", "A plain knife."},
    {10, "Kevlar vest", "A vest that stops fragments and pistol rounds."},
    {11, "Bush hat", "A hat with a gas filter sewn in."},
    {17, "Hand grenade", "Pull the pin and throw."},
    {18, "Field medikit", "Bandages and splints for the field."},
    {20, "5.56 mm rounds", "Rounds for assault rifles."},
    {21, "Battle rifle", "A heavy rifle for 7.62 mm rounds."},
    {906, "9 mm rounds", "Rounds for pistols, soft against armour."},
    {30, "Water bottle", "Clean water for a long march."},
    {33, "Pistol", "A sidearm with twelve rounds."},
    {38, "Sniper rifle", "A long rifle for distant targets."},
    {40, "Gold coin", "An old coin a trader will take as money."},
    {90, "Rocket launcher", "A launcher for armoured targets."},
    {14, "Old rifle", "A worn assault rifle that wants repairing."},
    {100, "Bandage kit", "A few dressings for small wounds."},
    {104, "First aid kit", "Dressings, splints and a syringe."},
    {106, "Field ration", "A day's food in a tin."},
    {110, "Repair kit", "Oil, files and spare springs for weapons."},
    {120, "Mine probe", "A probe and cutters to clear mines."},
    {126, "Frag grenade", "Pull the pin and throw."},
    {128, "Medikit", "Dressings and drugs for wounds."},
    {161, "Demolition charge", "A charge with a timed fuse."},
    {181, "Lock picks", "Picks for a quiet way through a lock."},
    {182, "Crowbar", "Forces a door that will not open."},
    {201, "Training key", "The key of a training ground door."},
    {127, "Toolkit", "Picks and pliers for locks and machines."},
    {140, "Land mine", "A mine that waits under the ground."},
    {900, "7.62 mm box", "A box of rifle rounds."},
    {901, "7.62 mm rounds", "Rounds for sniper rifles."},
    {905, "9 mm box", "A box of pistol rounds."},
    {908, "Rocket", "One rocket for the launcher."},
    {910, "Canteen", "A soldier's canteen."},
    {911, "5.56 mm box", "A box of assault rifle rounds."},
    {1123, "Carbine", "A short assault rifle."},
    {1161, "Locket", "A keepsake with a picture inside."}};

// Skills 739 to 743, then the titles 837 to 858.
const char* const kSkillNames[] = {"Medical", "Explosives", "Marksmanship", "Sneaking", "Mechanics"};
// Indexed by id minus 837, so the order fixes the ids: Magazine at 1 is 838, Weight at 12 is 849
// and Burst at 13 is 850, as the constants below expect.
const char* const kTitles[] = {"Ammunition",        "Magazine",          "Range",          "Penetration",
                               "Damage",            "Fire rate",         "Accuracy",       "Armour",
                               "Night camouflage",  "Urban camouflage",  "Woods camouflage", "Desert camouflage",
                               "Weight",            "Burst",             "Silencing",      "Bonus",
                               "Accuracy bonus",    "Condition",         "Charges",        "Price",
                               "Efficiency",        "Requires"};
constexpr uint32_t kFirstSkill = 739, kFirstTitle = 837;
constexpr uint32_t kWeightTitle = 849, kMagazineTitle = 838, kBurstTitle = 850;

// The id of a block header line ("Weapon(1, Rifle)"), or -1.
int32_t HeaderId(const std::string& line)
{
    size_t i = 0;
    while (i < line.size() && std::isalpha(uint8_t(line[i])))
        ++i;
    if (i == 0 || i >= line.size() || line[i] != '(')
        return -1;
    // In "Weapon(1, Rifle)" i moves from the bracket at 6 to the digit at 7, and end stops at the
    // comma at 8, which leaves "1".
    size_t end = ++i;
    while (end < line.size() && std::isdigit(uint8_t(line[end])))
        ++end;
    // Without a digit after the bracket the result is -1. std::stoi throws when the number does
    // not fit an int, so the ids must stay in that range.
    return end > i ? std::stoi(line.substr(i, end - i)) : -1;
}

// Calls on(id, offset of the block's closing line) for every block, in order.
template <typename F>
void ForEachBlock(const std::string& text, F&& on)
{
    int32_t open = -1;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        const int32_t id = HeaderId(line);
        // A new header before the closing brace replaces the open id, and the earlier block is
        // then not reported.
        if (id >= 0)
            open = id;
        else if (open >= 0 && !line.empty() && line[0] == '}') {
            // at is the start of the line with the brace, so text inserted there becomes the last
            // line of the block. A brace that is indented does not close a block.
            on(open, at);
            open = -1;
        }
        at = end + 1;
    }
}

// Draws cells in rows from the top left, 32 at the most; cells from count on stay fully
// transparent. The look depends on the cell number alone, not on the item that gets the cell.
SDemoPicture PicturePage(size_t count)
{
    SDemoPicture picture;
    picture.width = uint32_t(kCell * kColumns);
    picture.height = uint32_t(kCell * kRows);
    picture.bgra.assign(size_t(picture.width) * picture.height * 4, 0);
    for (size_t k = 0; k < count && k < size_t(kColumns * kRows); ++k) {
        // Cell 9 is in column 9 % 8 = 1 and row 9 / 8 = 1, so its corner is at 96, 96.
        // DemoItemPictureLine divides in the same way and must change together with this.
        const uint32_t left = uint32_t(k % kColumns) * kCell, top = uint32_t(k / kColumns) * kCell;
        // A plate with a bar whose length and colour tell the items apart.
        const uint8_t r = uint8_t(80 + (k * 53) % 160), g = uint8_t(70 + (k * 97) % 150), b = uint8_t(60 + (k * 31) % 170);
        // As 8 x 7 = 56, each row repeats the lengths 20, 27 and so on up to 69, and the colour
        // tells items of one column apart. The longest bar ends before x = 79, clear of the
        // border.
        const uint32_t bar = 20 + uint32_t(k * 7) % 56;
        for (uint32_t y = 0; y < uint32_t(kCell); ++y) {
            for (uint32_t x = 0; x < uint32_t(kCell); ++x) {
                const bool border = x < 2 || y < 2 || x >= uint32_t(kCell) - 2 || y >= uint32_t(kCell) - 2;
                const bool inBar = y >= 40 && y < 56 && x >= 10 && x < 10 + bar;
                // The differences are unsigned and wrap left of or above the centre at 70, 24, but
                // their squares still come out right modulo 2^32: x = 60 gives 100, just outside
                // the dot.
                const bool inDot = (x - 70) * (x - 70) + (y - 24) * (y - 24) < 100;
                uint8_t* p = &picture.bgra[(size_t(top + y) * picture.width + left + x) * 4];
                if (border) {
                    p[0] = p[1] = p[2] = 200;
                    p[3] = 255;
                } else if (inBar || inDot) {
                    p[0] = b;
                    p[1] = g;
                    p[2] = r;
                    p[3] = 255;
                } else {
                    p[0] = p[1] = p[2] = 40;
                    p[3] = 160;
                }
            }
        }
    }
    return picture;
}

SToolUIWindowTemplate Element(const char* name, uint8_t kind, int32_t output, int16_t x, int16_t y, int16_t width,
                              int16_t height, uint8_t layer)
{
    return DemoElement(name, kind, output, 0, 0, x, y, width, height, layer);
}

}  // namespace

// Scans the files on each call and lists an id twice if two blocks have it. The size is also the
// number of pictures and icons drawn, one for each block.
std::vector<int32_t> DemoItemIds()
{
    std::vector<int32_t> ids;
    for (const SToolTextFile& file : DemoItemFiles())
        ForEachBlock(file.text, [&](int32_t id, size_t) { ids.push_back(id); });
    return ids;
}

// Takes two passes, because the first tutorial cell is known only once the other blocks of all
// files are counted. With ten blocks, two of them from the tutorial, the others get 0 to 7 in file
// order and those two get 8 and 9. It can run again for another kind of line: the blocks are found
// anew, and the new line goes after the earlier one.
void AddItemBlockLines(std::vector<SToolTextFile>& files, const std::function<std::string(int32_t)>& lineOf)
{
    // The items the tutorial added take the cells after all others, so that
    // the set's earlier items keep the cells their pictures were drawn in
    // (the knife was there before).
    std::vector<int32_t> tutorial;
    for (const int16_t id : Game::Kv::TutorialNames::kItems)
        if (id != Game::Kv::TutorialNames::kItemKnife)
            tutorial.push_back(id);
    std::vector<std::vector<std::pair<size_t, int32_t>>> blocks(files.size());
    int32_t count = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        ForEachBlock(files[f].text, [&](int32_t id, size_t at) { blocks[f].emplace_back(at, id); });
        for (const auto& [at, id] : blocks[f])
            if (std::find(tutorial.begin(), tutorial.end(), id) == tutorial.end())
                ++count;
    }
    int32_t cell = 0;
    int32_t late = count;
    for (size_t f = 0; f < files.size(); ++f) {
        std::vector<std::string> lines;
        for (const auto& [at, id] : blocks[f]) {
            const bool isTutorial = std::find(tutorial.begin(), tutorial.end(), id) != tutorial.end();
            // lineOf must return its line with the line break. Without it the closing brace would
            // no longer start a line, and a later scan would miss the end of the block.
            lines.push_back(lineOf(isTutorial ? late++ : cell++));
        }
        // From the back, so that the offsets before stay valid.
        for (size_t i = blocks[f].size(); i-- > 0;)
            files[f].text.insert(blocks[f][i].first, lines[i]);
    }
}

void AddItemPictureLines(std::vector<SToolTextFile>& files)
{
    AddItemBlockLines(files, DemoItemPictureLine);
}

// Cell 9 gives "Picture 0 1 1 1" with column 1 and row 1; cell 33 wraps to 1 and shows the picture
// of cell 1. Cells are expected from 0 up.
std::string DemoItemPictureLine(int32_t cell)
{
    // The page holds kColumns x kRows pictures; later items share them.
    const int32_t k = cell % (kColumns * kRows);
    return "    Picture 0 " + std::to_string(k % kColumns) + " " + std::to_string(k / kColumns) + " 1\n";
}

void AddItemPictures(CDemoSet& set)
{
    set.Add(std::string("textures\\interface\\") + kPictureTextureName + ".dds",
            DemoDdsBytes(PicturePage(DemoItemIds().size()), false, true), kDemoTextureReader);
}

// The map sorts the texts by id and keeps one for each id, the last one assigned. Item 21 gives
// its name at 21 and its description at 7022.
std::vector<std::pair<uint32_t, std::string>> EquipmentTexts()
{
    // Id 0 stands for no item.
    std::map<uint32_t, std::string> texts = {{0, "No item"}};
    for (int32_t id : DemoItemIds()) {
        const SItemWords* words = nullptr;
        for (const SItemWords& item : kItems)
            if (item.id == id)
                words = &item;
        const uint32_t key = uint32_t(uint16_t(id));
        texts[key] = words != nullptr ? words->name : "Item " + std::to_string(id);
        texts[key + kDescriptionOffset] = words != nullptr ? words->description : "An item of the demo set.";
    }
    for (size_t type = 0; type < std::size(kAmmunitionTypes); ++type)
        texts[kAmmunitionTypeBase + uint32_t(type)] = kAmmunitionTypes[type];
    return {texts.begin(), texts.end()};
}

const char* ItemInfoMainText(uint32_t id)
{
    if (id >= kFirstSkill && id < kFirstSkill + std::size(kSkillNames))
        return kSkillNames[id - kFirstSkill];
    if (id >= kFirstTitle && id < kFirstTitle + std::size(kTitles))
        return kTitles[id - kFirstTitle];
    return nullptr;
}

// The second loop runs up to and including kItemInfoLastMainText, not to the size of kTitles.
// Whoever changes the titles must move that constant as well: past the end of the table
// ItemInfoMainText returns null.
std::vector<uint32_t> ItemInfoMainIds()
{
    std::vector<uint32_t> ids;
    for (uint32_t id = kFirstSkill; id < kFirstSkill + std::size(kSkillNames); ++id)
        ids.push_back(id);
    for (uint32_t id = kFirstTitle; id <= kItemInfoLastMainText; ++id)
        ids.push_back(id);
    return ids;
}

// Call this after the demo atlas texture has been added to the set. The plate image finds the
// atlas id by name, and without a match it would refer to texture 0.
void AddItemInfoTemplates(SToolUITemplateSet& set)
{
    set.textures.push_back({kPictureTexture, kPictureTextureName, std::string(kPictureTextureName) + ".dds"});
    // The panel's plate: the interface atlas's overlay background.
    int32_t atlas = 0;
    for (const auto& texture : set.textures)
        if (texture.name == "ui_demo_atlas")
            atlas = texture.id;
    // The last four numbers are edges, not sizes: left 0, top 32, right 64, bottom 96, a piece of
    // 64 x 64 pixels.
    set.images.push_back({kPanelImage, atlas, 0, 32, 64, 96});

    // Slots 1 to 4 take the text colour and 9 to 12 the image colour; 8, 13 and 14 are the same in
    // the four outputs. Only the title output is given another text colour.
    auto output = [](int32_t id, const char* name, uint16_t size, uint32_t text, uint32_t image) {
        SToolUIFontOutput out;
        out.id = id;
        out.name = name;
        out.fontId = 0;
        out.size = size;
        for (int32_t slot = 1; slot <= 4; ++slot)
            out.colors.push_back({slot, text, text, 0});
        for (int32_t slot = 9; slot <= 12; ++slot)
            out.colors.push_back({slot, image, image, 0});
        out.colors.push_back({8, 0xC8141814u, 0xC8141814u, 0});
        out.colors.push_back({13, 0xFF968C64u, 0xFF968C64u, 0});
        out.colors.push_back({14, 0xFF505050u, 0xFF505050u, 0});
        return out;
    };
    // Pictures as they are: a neutral image colour (the display doubles it).
    set.fontOutputs.push_back(output(kTextOutput, kOutputNames[0], 14, 0xFFF0E6C8u, 0xFF808080u));
    set.fontOutputs.push_back(output(kTitleOutput, kOutputNames[1], 14, 0xFFB4AA82u, 0xFF808080u));
    set.fontOutputs.push_back(output(kPanelOutput, kOutputNames[2], 14, 0xFFF0E6C8u, 0xFF808080u));
    set.fontOutputs.push_back(output(kPictureOutput, kOutputNames[3], 14, 0xFFF0E6C8u, 0xFF808080u));

    SToolUIGroup group;
    group.id = kGroup;
    group.name = "ItemInformation";
    std::vector<SToolUIWindowTemplate>& w = group.windows;
    SToolUIWindowTemplate background = Element(kElements[0], 2, kPanelOutput, 0, 0, kPanelWidth, kPanelHeight, 0);
    background.imageId = kPanelImage;
    background.style = 0x4;
    w.push_back(background);
    w.push_back(Element(kElements[1], 0, kPanelOutput, 0, 0, 6, kPanelHeight, 1));
    w.push_back(Element(kElements[2], 0, kPanelOutput, kPanelWidth - 6, 0, 6, kPanelHeight, 1));
    SToolUIWindowTemplate pictureBackground = Element(kElements[3], 2, kPanelOutput, 14, 14, 196, 100, 2);
    pictureBackground.imageId = kPanelImage;
    pictureBackground.style = 0x4;
    w.push_back(pictureBackground);
    w.push_back(Element(kElements[4], 2, kPictureOutput, 16, 16, 192, 96, 3));
    w.push_back(Element(kElements[5], 0, kPanelOutput, 14, 14, 196, 100, 1));
    w.push_back(Element(kElements[6], 1, kTextOutput, 222, 8, 300, 18, 4));
    SToolUIWindowTemplate description = Element(kElements[7], 1, kTitleOutput, 14, 120, 196, 60, 5);
    description.style = 0x1;
    w.push_back(description);
    // Value pairs in one column, the title before its value.
    for (uint32_t pair = 0; pair < 10; ++pair) {
        // Slots 8 to 27 form ten pairs, the value on the even slot and its title on the odd one
        // after it. The last row starts at 28 + 135 = 163 and ends at 178, inside the height of
        // 188.
        const uint32_t slot = 8 + 2 * pair;
        const int16_t y = int16_t(28 + 15 * pair);
        w.push_back(Element(kElements[slot], 1, kTextOutput, 430, y, 100, 15, 4));
        SToolUIWindowTemplate title = Element(kElements[slot + 1], 1, kTitleOutput, 222, y, 204, 15, 5);
        // Pairs 2, 5 and 6 have the titles 13, 19 and 21, whose texts are fixed in the template:
        // weight, magazine and burst. The other titles get no caption id here.
        if (slot + 1 == 13 || slot + 1 == 19 || slot + 1 == 21) {
            title.captionId = int32_t(slot + 1 == 13 ? kWeightTitle : slot + 1 == 19 ? kMagazineTitle : kBurstTitle);
            title.captionContext = kMainContext;
        }
        w.push_back(title);
    }
    // Each element on a layer of its own, in slot order: every layer is one
    // draw.
    for (SToolUIWindowTemplate& window : w)
        for (uint8_t slot = 0; slot < 28; ++slot)
            if (window.name == kElements[slot])
                window.layer = slot;
    set.groups.push_back(group);
}

// Stops at the first part that fails, in the order group, texture, outputs, so why describes one
// problem at a time.
bool CheckItemInfoTemplates(const CUITemplates& set, std::string& why)
{
    if (!CheckDemoGroup(set, uint32_t(kGroup), {std::begin(kElements), std::end(kElements)}, why))
        return false;
    bool texture = false;
    for (const auto& [id, record] : set.textures)
        texture = texture || record.name == kPictureTextureName;
    if (!texture) {
        why = std::string("no texture \"") + kPictureTextureName + "\"";
        return false;
    }
    if (!CheckDemoFontOutputs(set, {std::begin(kOutputNames), std::end(kOutputNames)}, why))
        return false;
    return true;
}

}  // namespace Tools::Demo
