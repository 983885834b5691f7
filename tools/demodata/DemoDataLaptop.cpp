// The laptop's share of the demo data set: its frame with the tabs and the
// balance (8), the browser's address bar and page frame (45, 44), the
// KORVEX roster (22), its tile (23) and the details page (24); the laptop's
// and pages' texts; and the mercenaries for hire with their texts.
#include "tools/demodata/DemoDataInterface.h"

#include "tools/game/ToolCharacterSet.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UITemplates.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

// An element's output is chosen apart from its kind: the laptop's close button, the tile's
// portrait and the trait tips are kButton elements that use kPictureOutput.
constexpr int32_t kBackgroundOutput = 0, kTextOutput = 1, kButtonOutput = 3, kPictureOutput = 7;
constexpr uint8_t kFrame = 0, kText = 1, kImage = 2, kButton = 3;

constexpr uint32_t kLaptopGroup = 8, kRosterGroup = 22, kTileGroup = 23, kDetailsGroup = 24, kPageFrameGroup = 44,
                   kAddressGroup = 45;
constexpr uint32_t kCloseCommand = 416, kNavigateCommand = 2000, kPortraitCommand = 2011, kNextCommand = 2012,
                   kPreviousCommand = 2013, kContactCommand = 2014, kSlotCommand = 425;
// Sent as the parameter of kNavigateCommand by the details page's back button. It has the same
// value as kRosterGroup but serves as a page address, not as a template group id.
constexpr uint32_t kRosterURL = 22;

// The laptop's frame and the browser's page area inside it, both centred:
// they fit the program's 1280 x 720 window, tabs above the address bar and
// the balance below the page.
constexpr int16_t kLaptopWidth = 1040, kLaptopHeight = 712;
// Centred in the laptop's 1040 x 712, the page starts at x = (1040 - 960) / 2 = 40 and y = (712 -
// 560) / 2 = 76 and ends at y = 636. The tabs (4 to 40) and the address bar fit above it, the
// balance line from 680 below. A change to either size shifts these gaps.
constexpr int16_t kPageWidth = 960, kPageHeight = 560;

// Main texts: the tab captions, the balance's labels, the page words, in
// ids of the set's own; 490, 491 and 1195 to 1205 are the conversations'.
constexpr uint32_t kTabCaptions[] = {4100, 4101, 4102, 4103, 4104, 4105};
// The captions, commands and names of the tabs are parallel arrays: index 1 is LT_KORVEX with
// command 3006 and caption 4101. The loop in LaptopWindows is bounded by kTabNames alone, so a new
// tab needs an entry in all three or the other two are read past their end.
constexpr uint32_t kTabCommands[] = {3000, 3006, 3005, 3003, 3002, 3004};
const char* const kTabNames[] = {"LT_EMails", "LT_KORVEX", "LT_Shop", "LT_Financial", "LT_Files", "LT_Personnel"};
// kBackCaption shares 4101 with the KORVEX tab, so a change to that text shows on the tab and on
// the details page's back button alike.
constexpr uint32_t kBalanceLabel = 4106, kIncomeLabel = 4107, kNextCaption = 4108, kPreviousCaption = 4109,
                   kContactCaption = 4110, kRosterTitle = 4111, kBackCaption = 4101;

struct SMainText {
    uint32_t id;
    const char* text;
};
// The rows must match the main ranges in LaptopTextRanges: 2 + 2 + 11 + 12 ids there, 27 rows
// here. An id inside a range but without a row yields an empty string from LaptopText.
const SMainText kMainTexts[] = {
    // The conversations': the quest talk's title and its closing answer,
    // the call's answers, title and the status line of each phase.
    {490, "Conversation"},
    {491, "Goodbye"},
    {1017, "Not available"},
    {1018, "Hired"},
    {1195, "Let's talk about a contract"},
    {1196, "Hang up"},
    {1197, "Close"},
    {1198, "Go on"},
    {1199, "KORVEX video call"},
    {1200, "Calling..."},
    {1201, "Ringing..."},
    {1202, "Connected"},
    {1203, "Call ended"},
    {1204, "Line busy"},
    {1205, "No answer"},
    // The laptop's own.
    {4100, "E-mail"},
    {4101, "KORVEX"},
    {4102, "Shop"},
    {4103, "Finances"},
    {4104, "Files"},
    {4105, "Personnel"},
    {4106, "Balance"},
    {4107, "Daily income"},
    {4108, "Next"},
    {4109, "Previous"},
    {4110, "Contact"},
    {4111, "KORVEX - mercenaries for hire"},
};

// The mercenaries for hire by their text index: Karel's entry is already
// in the character file, the others come with the laptop.
struct SMercenary {
    // The text id of the name and the base of the two other text ids. It is also written as
    // TextIndex and VoiceType into the character's block.
    int32_t id;
    const char* name;
    int32_t gender;  // 1 female
    const char* biography;
    const char* more;
    // Pasted unchanged between the Portrait line and the closing brace, so it brings its own
    // indentation and must end with a newline. With nullptr no block is written, but the texts are
    // still served.
    const char* lines;  // the rest of the character's block
};
// The ids run from 5 to 12 without a gap because LaptopTextRanges spells out the first and last as
// literals. Another mercenary needs all three character ranges widened too.
const SMercenary kMercenaries[] = {
    {5, "Karel", 0, "Former border guard who knows every road of the south.", "Works for whoever pays on time.",
     nullptr},
    {6, "Anton", 0, "A quiet man from the mines, good with a pistol.", "Asks little and complains less.",
     "    HiringFee 400\n    Level 1\n    Agility 50\n    Dexterity 55\n    Trait HandgunAdept\n    AddItem 33\n"
     "    AddItem 905\n    AddItem 106\n"},
    {7, "Bozena", 1, "Field medic who served two tours in the hills.", "Keeps a squad on its feet.",
     "    HiringFee 520\n    Level 2\n    Medical 65\n    Trait AssaultRifleAdept\n    Trait TeamPlayer\n"
     "    AddItem 1123\n    AddItem 911\n    AddItem 128\n"},
    {8, "Ctibor", 0, "Collector of guns, and of grudges.", "Carries more iron than he can fire.",
     "    HiringFee 980\n    Level 3\n    Strength 70\n    Marksmanship 65\n    Trait SniperRifleExpert\n"
     "    Trait Loner\n    Trait Tough\n    AddItem 1123\n    AddItem 33\n    AddItem 38\n    AddItem 90\n"
     "    AddItem 7\n    AddItem 11\n    AddItem 911\n"},
    {9, "Dita", 1, "Sharpshooter who works alone at night.", "Will not share a camp with Viktor.",
     "    HiringFee 700\n    Level 2\n    Perception 70\n    Trait SniperRifleAdept\n    Trait NightOps\n"
     "    Hates 1 \"Viktor\"\n    AddItem 38\n    AddItem 901\n"},
    {10, "Emil", 0, "Demolitions man from the quarries.", "Loud, cheerful and careful with fuses.",
     "    HiringFee 450\n    Level 1\n    Explosives 70\n    Trait ExplosivesExpert\n    AddItem 90\n"
     "    AddItem 908\n    AddItem 140\n"},
    {11, "Frantisek", 0, "Old soldier with a steady hand.", "Prefers a vest to a helmet.",
     "    HiringFee 600\n    Level 2\n    Strength 60\n    Trait Macho\n    AddItem 1123\n    AddItem 10\n"},
    {12, "Greta", 1, "Scout and runner who knows the desert tracks.", "Fixes what the others break.",
     "    HiringFee 800\n    Level 2\n    Agility 70\n    Mechanics 50\n    Trait Amazon\n    Trait Runner\n"
     "    AddItem 33\n    AddItem 128\n    AddItem 127\n"},
};
// Distances from a mercenary's id to his two longer texts: Dita, 9, has her biography at 210 and
// the second text at 411. The blocks 5 to 12, 206 to 213 and 407 to 414 stay clear of each other.
constexpr int32_t kBiographyOffset = 201, kMoreOffset = 402;

// An element at (x, y) of the laptop's frame.
SToolUIWindowTemplate InLaptop(const std::string& name, uint8_t kind, int32_t output, int16_t x, int16_t y,
                               int16_t width, int16_t height, uint8_t layer)
{
    return DemoFrameElement(name, kind, output, {x, y, width, height}, {kLaptopWidth, kLaptopHeight}, layer);
}

// An element at (x, y) of the browser's page area.
SToolUIWindowTemplate InPage(const std::string& name, uint8_t kind, int32_t output, int16_t x, int16_t y,
                             int16_t width, int16_t height, uint8_t layer)
{
    return DemoFrameElement(name, kind, output, {x, y, width, height}, {kPageWidth, kPageHeight}, layer);
}

// Builds a text button in the place of another element. Only the name, anchors, position, size and
// layer of the passed element survive; its other fields, such as an image or a command set before,
// are dropped.
SToolUIWindowTemplate Captioned(SToolUIWindowTemplate button, uint32_t command, uint32_t caption,
                                uint32_t parameter = 0)
{
    SToolUIWindowTemplate made = DemoTextButton("", command, caption, button.horizontalAnchor, button.verticalAnchor,
                                                button.x, button.y, button.width, button.height, button.layer);
    made.name = button.name;
    made.parameter = parameter;
    return made;
}

std::vector<SToolUIWindowTemplate> LaptopWindows()
{
    std::vector<SToolUIWindowTemplate> w;
    w.push_back(InLaptop("LT_Frame", kFrame, kBackgroundOutput, 0, 0, kLaptopWidth, kLaptopHeight, 1));
    // The open page's tab wears the chosen mark.
    for (int16_t i = 0; i < int16_t(std::size(kTabNames)); ++i)
        w.push_back(DemoChoiceButton(Captioned(
            InLaptop(kTabNames[i], kButton, kButtonOutput, int16_t(20 + 140 * i), 4, 134, 36, 3), kTabCommands[i],
            kTabCaptions[i])));
    // This button shows a picture instead of a caption, so it is filled in by hand rather than
    // through Captioned. It ends at 1028 of 1040, well clear of the sixth tab, which runs from 20
    // + 140 * 5 = 720 to 854.
    SToolUIWindowTemplate close = InLaptop("LT_Close", kButton, kPictureOutput, 1000, 4, 28, 36, 3);
    close.imageId = kDemoButtonImage;
    close.command = kCloseCommand;
    w.push_back(close);
    w.push_back(InLaptop("LT_BalanceLabel", kText, kTextOutput, 20, 680, 120, 24, 3));
    // Context 1 goes with caption ids of the main table. back() is the label pushed just before,
    // so these two lines must stay ahead of the next push_back.
    w.back().captionId = int32_t(kBalanceLabel);
    w.back().captionContext = 1;
    w.push_back(InLaptop("MAIN_TotalBalance", kText, kTextOutput, 150, 680, 160, 24, 3));
    w.push_back(InLaptop("LT_IncomeLabel", kText, kTextOutput, 400, 680, 160, 24, 3));
    w.back().captionId = int32_t(kIncomeLabel);
    w.back().captionContext = 1;
    w.push_back(InLaptop("MAIN_DailyIncome", kText, kTextOutput, 570, 680, 160, 24, 3));
    return w;
}

std::vector<SToolUIWindowTemplate> AddressWindows()
{
    // The negative y puts the bar above the page area: it runs from -34 to -8, which leaves 8 free
    // before the page begins, and lies at 42 to 68 in the laptop's frame, just under the tabs.
    return {InPage("BROWSER_Address", kFrame, kBackgroundOutput, 0, -34, kPageWidth, 26, 1)};
}

std::vector<SToolUIWindowTemplate> PageFrameWindows()
{
    return {InPage("BROWSER_Page", kFrame, kBackgroundOutput, 0, 0, kPageWidth, kPageHeight, 0)};
}

std::vector<SToolUIWindowTemplate> RosterWindows()
{
    SToolUIWindowTemplate title = InPage("KORVEX_Title", kText, kTextOutput, 232, 4, 600, 24, 2);
    title.captionId = int32_t(kRosterTitle);
    title.captionContext = 1;
    return {title};
}

// A tile is 84 x 96: the portrait over the name, the status across it.
std::vector<SToolUIWindowTemplate> TileWindows()
{
    // Placed from the tile's own origin with DemoElement; InPage would lay the element out against
    // the whole 960 x 560 page.
    SToolUIWindowTemplate portrait = DemoElement("MITEM_Portrait", kButton, kPictureOutput, 0, 0, 2, 0, 80, 80, 1);
    portrait.imageId = kDemoButtonImage;
    portrait.command = kPortraitCommand;
    // The name begins at 72 while the portrait reaches down to 80, so the two overlap by 8 and the
    // name needs the higher layer. The status background and its text follow on layers 3 and 4 for
    // the same reason.
    return {portrait,
            DemoElement("MITEM_Name", kText, kTextOutput, 0, 0, 0, 72, 84, 24, 2),
            DemoElement("MITEM_Status_Background", kFrame, kBackgroundOutput, 0, 0, 2, 30, 80, 22, 3),
            DemoElement("MITEM_Status", kText, kTextOutput, 0, 0, 4, 24, 80, 24, 4)};
}

std::vector<SToolUIWindowTemplate> DetailsWindows()
{
    std::vector<SToolUIWindowTemplate> w;
    SToolUIWindowTemplate portrait = InPage("MDET_Portrait", kImage, kPictureOutput, 20, 20, 144, 144, 2);
    portrait.imageId = kDemoButtonImage;
    w.push_back(portrait);
    w.push_back(InPage("MDET_Name", kText, kTextOutput, 180, 20, 300, 24, 2));
    w.push_back(InPage("MDET_Status_Background", kFrame, kBackgroundOutput, 20, 170, 144, 24, 2));
    w.push_back(InPage("MDET_Status", kText, kTextOutput, 24, 170, 140, 24, 3));
    w.push_back(InPage("MDET_Desc", kText, kTextOutput, 180, 50, 500, 48, 2));
    w.back().style = 0x1;
    w.push_back(InPage("MDET_DescAdditional", kText, kTextOutput, 180, 100, 500, 48, 2));
    w.back().style = 0x1;
    const char* const costs[] = {"MDET_TotalCosts", "MDET_EquipmentCosts", "MDET_HiringCosts"};
    for (int16_t i = 0; i < 3; ++i)
        w.push_back(InPage(costs[i], kText, kTextOutput, 720, int16_t(20 + 28 * i), 200, 24, 2));
    // Filled column by column, six to a column: index 7, CD_Medical, gets x = 20 + 160 * 1 = 180
    // and y = 210 + 26 * 1 = 236. Reordering the names moves the values on the page.
    const char* const values[] = {"CD_Level",    "CD_Experience", "CD_Agility",    "CD_Dexterity",
                                  "CD_Strength", "CD_Wisdom",     "CD_Perception", "CD_Medical",
                                  "CD_Explosives", "CD_Markmanship", "CD_Stealth", "CD_Mechanical"};
    for (int16_t i = 0; i < int16_t(std::size(values)); ++i)
        w.push_back(InPage(values[i], kText, kTextOutput, int16_t(20 + 160 * (i / 6)), int16_t(210 + 26 * (i % 6)),
                           120, 24, 2));
    // Trait names count from 1 while the rows count from 0: n = 2 gives MDET_Trait3 and
    // MDET_Tooltip_Trait3, both at y = 270. The tip stands right of its text, which ends at 600.
    for (int16_t n = 0; n < 3; ++n) {
        const std::string number = std::to_string(n + 1);
        w.push_back(InPage("MDET_Trait" + number, kText, kTextOutput, 360, int16_t(210 + 30 * n), 240, 24, 2));
        SToolUIWindowTemplate tip = InPage("MDET_Tooltip_Trait" + number, kButton, kPictureOutput, 610,
                                           int16_t(210 + 30 * n), 24, 24, 2);
        tip.imageId = kDemoButtonImage;
        w.push_back(tip);
    }
    // Slots 0 to 2 take the weapons, 3 and on the rest.
    for (int16_t place = 0; place < 8; ++place) {
        // Weapon slots are 104 wide in steps of 110, the others 62 wide in steps of 66 on a second
        // row. Place 4, for example, lands at x = 20 + 66 * 1 = 86, y = 436.
        SToolUIWindowTemplate slot =
            place < 3 ? InPage("MDET_Inventory", kButton, kButtonOutput, int16_t(20 + 110 * place), 380, 104, 48, 2)
                      : InPage("MDET_Inventory", kButton, kButtonOutput, int16_t(20 + 66 * (place - 3)), 436, 62,
                               48, 2);
        slot.imageId = kDemoButtonImage;
        slot.command = kSlotCommand;
        // All eight slots share one name and one command, so the parameter is what tells them
        // apart.
        slot.parameter = uint32_t(place);
        w.push_back(slot);
    }
    w.push_back(Captioned(InPage("MDET_PrevButton", kButton, kButtonOutput, 20, 504, 140, 36, 2), kPreviousCommand,
                          kPreviousCaption));
    w.push_back(Captioned(InPage("MDET_NextButton", kButton, kButtonOutput, 170, 504, 140, 36, 2), kNextCommand,
                          kNextCaption));
    w.push_back(Captioned(InPage("MDET_ContactButton", kButton, kButtonOutput, 640, 504, 140, 36, 2),
                          kContactCommand, kContactCaption));
    // The only button of this page with a parameter: the navigate command needs the address to go
    // to, here the roster's.
    w.push_back(Captioned(InPage("MDET_Back", kButton, kButtonOutput, 800, 504, 140, 36, 2), kNavigateCommand,
                          kBackCaption, kRosterURL));
    return w;
}

// The single list of group ids and windows, used both to add the templates and to check them, so a
// layout change reaches both sides at once. Its order matters to AddLaptopTemplates, which names
// the groups by position.
std::vector<std::pair<uint32_t, std::vector<SToolUIWindowTemplate>>> LaptopGroups()
{
    return {{kLaptopGroup, LaptopWindows()},   {kAddressGroup, AddressWindows()}, {kPageFrameGroup, PageFrameWindows()},
            {kRosterGroup, RosterWindows()},   {kTileGroup, TileWindows()},       {kDetailsGroup, DetailsWindows()}};
}

}  // namespace

void AddLaptopTemplates(SToolUITemplateSet& set)
{
    // One name for each entry of LaptopGroups, in the same order: the address bar (45) comes
    // before the page frame (44). A group added there without a name here would read past the end.
    const char* const names[] = {"Laptop", "BrowserAddress", "BrowserPage", "KorvexRoster", "KorvexTile",
                                 "KorvexDetails"};
    size_t i = 0;
    // The loop keeps the returned list alive until it ends, so the windows can be moved out of it
    // instead of copied.
    for (auto& [id, windows] : LaptopGroups())
        set.groups.push_back(DemoGroup(id, names[i++], std::move(windows)));
}

// Builds the expected windows afresh and compares the loaded set with them; why is handed on to
// CheckDemoGroupsOf for the reason of a mismatch.
bool CheckLaptopTemplates(const CUITemplates& set, std::string& why)
{
    return CheckDemoGroupsOf(set, LaptopGroups(), why);
}

// Both ends of a range belong to it, and each id in it is one LaptopText can answer. A table the
// laptop has no share in gives an empty list.
std::vector<SDemoTextRange> LaptopTextRanges(const std::string& table)
{
    if (table == "main")
        return {{490, 491}, {1017, 1018}, {1195, 1205}, {4100, 4111}};
    if (table == "character")
        return {{5, 12}, {5 + kBiographyOffset, 12 + kBiographyOffset}, {5 + kMoreOffset, 12 + kMoreOffset}};
    return {};
}

std::string LaptopText(const std::string& table, uint32_t id)
{
    if (table == "main") {
        for (const SMainText& text : kMainTexts)
            if (text.id == id)
                return text.text;
        return {};
    }
    if (table != "character")
        return {};
    for (const SMercenary& merc : kMercenaries) {
        // One id can match only one of the three cases, as their blocks do not overlap: 408 fails
        // as a name and as a biography and is found as 6 + 402, Anton's second text.
        if (id == uint32_t(merc.id))
            return merc.name;
        if (id == uint32_t(merc.id + kBiographyOffset))
            return merc.biography;
        if (id == uint32_t(merc.id + kMoreOffset))
            return merc.more;
    }
    return {};
}

// Appends one Character block for each mercenary that has lines and leaves the text before it
// untouched. Nothing looks for blocks already there, so a second call on the same text would add
// them all again.
void AddLaptopMercenaries(std::string& characterText)
{
    std::string added = "// The mercenaries the laptop offers for hire\n";
    for (const SMercenary& merc : kMercenaries) {
        // Karel's case: a block here would define him a second time.
        if (merc.lines == nullptr)
            continue;
        // The voice id is the text index: the call voices are kept by it.
        // The portrait model of the gender draws his face in the call.
        added += "Character(\"" + std::string(merc.name) + "\", 0)\n{\n    TextIndex " + std::to_string(merc.id) +
                 "\n    VoiceType " + std::to_string(merc.id) + "\n    Gender " + std::to_string(merc.gender) +
                 "\n    Portrait " + std::to_string(kResourcePortrait + merc.gender * kFemaleResourceOffset) + "\n" +
                 merc.lines + "}\n";
    }
    characterText += added;
}

// Finds the text index by the exact name, case included, and also knows Karel, who gets no block
// from here. An unknown name gives -1, which callers must test before using the result as an id.
int32_t LaptopTextIndex(const std::string& name)
{
    for (const SMercenary& merc : kMercenaries)
        if (name == merc.name)
            return merc.id;
    return -1;
}

}  // namespace Tools::Demo
