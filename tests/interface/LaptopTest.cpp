// The laptop on the game desktop over the demo data set's world: opened by
// the status bar's button, its tabs, the browser's links and the KORVEX
// roster and details pages, all driven frame by frame through the
// desktop's update with scripted input.
#include "tests/interface/LaptopTestSupport.h"

#include "base/BaseString.h"
#include "game/ItemDescriptionSets.h"
#include "interface/InventorySlots.h"
#include "interface/Laptop.h"
#include "interface/LaptopFiles.h"
#include "interface/LaptopKorvex.h"
#include "interface/LaptopMail.h"
#include "interface/LaptopShop.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldTroopManager.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Client::Interface;
using namespace dtest;

namespace {

using Logic::Kv::SCharacterTemplate;
using Details = CLaptopBrowserKORVEXMercDetailsWindow;

// The conversation overlay's place: it records the hiring calls prepared.
class CHiringOverlay : public CTestOverlay {
public:
    using CTestOverlay::CTestOverlay;
    // The override keeps just the character's name and does not call the base, so a test reads an
    // empty list as no call prepared and {"Karel"} as exactly one.
    void OpenHiring(const Logic::Kv::CWorldCharacter& character) override { calls.push_back(character.GetName()); }
    std::vector<std::string> calls;
};

// Records the commands that reach it and passes them on.
class CCommandRecorder : public CUICommandHandler {
public:
    // Returning false leaves the command unhandled. An empty seen list after a click therefore
    // shows that the command was dealt with before it reached this handler.
    bool HandleCommand(uint32_t /*secondary*/, uint32_t command, uint32_t /*parameter*/) override
    {
        seen.push_back(command);
        return false;
    }
    std::vector<uint32_t> seen;
};

// The rectangles of the shown windows under the window, itself included,
// that reach past the screen.
void CollectOffScreen(const CUIWindow& window, const SUIRect& screen, std::string& out)
{
    // A hidden window ends the walk here, so its children are not measured even when their own
    // flags say shown.
    if (!window.IsVisible())
        return;
    const SUIRect& r = window.rect;
    // Rectangles are compared with the screen directly, without adding a parent's offset, so they
    // are read as screen coordinates. Right and bottom may equal the screen's edge: on a 1280 wide
    // screen a right of 1280 passes and 1281 is reported.
    if (r.left < screen.left || r.top < screen.top || r.right > screen.right || r.bottom > screen.bottom)
        out += " (" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + ")";
    for (const CUIWindow* child : window.Children())
        CollectOffScreen(*child, screen, out);
}

// The windows under the window, itself left out, shown or not, whose
// rectangles reach past the area. The report pop-up and the pages loaded
// into it hold their windows on rectangles that span the laptop, so only
// what they hold is measured.
void CollectOutside(const CUIWindow& window, const SUIRect& area, std::string& out)
{
    for (const CUIWindow* child : window.Children()) {
        // A holder is excused for its own rectangle alone. The recursion below still goes into it,
        // so an oversized row inside a report is found.
        const bool holder = dynamic_cast<const CLaptopQuestReportWindow*>(child) != nullptr ||
                            dynamic_cast<const CLaptopBrowserURLWindow*>(child) != nullptr;
        const SUIRect& r = child->rect;
        // The offending rectangles are appended as text rather than counted, so a failed
        // comparison with the empty string prints where each window lies.
        if (!holder && (r.left < area.left || r.top < area.top || r.right > area.right || r.bottom > area.bottom))
            out += " (" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
                   "," + std::to_string(r.bottom) + ")";
        CollectOutside(*child, area, out);
    }
}

// Start has to run before a test uses the pointers kept here, since they are null until then. The
// helpers assert with fatal checks, which leave just the helper itself, so a test that depends on
// one wraps it in ASSERT_NO_FATAL_FAILURE.
class LaptopTest : public LaptopWindowsTest {
protected:
    void TearDown() override
    {
        // A test may have given the browser a handler that lived on its own stack and is gone by
        // now, so the pointer is cleared before the base takes the windows down. The browser is
        // null when Start failed before finding it.
        if (browser != nullptr)
            browser->SetCommandHandler(nullptr);
        StatusWindowsTest::TearDown();
    }

    // A new game on the strategic map with the game's laptop; overlay 7
    // records hiring calls unless withDialog is false.
    void Start(bool withDialog = true, const SUIRect& screen = SUIRect{0, 0, 1280, 1024})
    {
        SDesktopCreators creators = StatusCreators();
        // The entry is emptied first, so with withDialog false the desktop has no creator for the
        // conversation overlay at all.
        creators.overlays[CDesktop::kDialog] = nullptr;
        if (withDialog) {
            // The creator stores the overlay in the fixture as it makes it, which is how the tests
            // reach calls and the dialog's button. Without this creator dialog stays null and must
            // not be read.
            creators.overlays[CDesktop::kDialog] = [this](CDesktop& d, const SUIRect& rect, Game::Kv::CSystem* g) {
                dialog = new CHiringOverlay(d, rect, g, 416);
                dialog->dialogKind = 0;
                return dialog;
            };
        }
        // A fatal failure inside StartWithLaptop returns from that function alone. The wrapper
        // makes Start stop too, instead of going on to use a laptop that may not exist.
        ASSERT_NO_FATAL_FAILURE(StartWithLaptop(creators, screen));
        browser = laptop->Browser(CLaptopWindow::kKORVEX);
        // The roster and details pointers are fetched through the browser, so a null one has to
        // end Start here.
        ASSERT_NE(browser, nullptr);
        roster = browser->Roster();
        details = browser->Details();
        Frame();
    }
    void CloseLaptop()
    {
        // The click begins the closing and SettleOverlay carries it through, so callers can check
        // the open overlay and the pause state straight afterwards.
        Click(FindButton(*laptop, 416)->rect);
        SettleOverlay();
    }
    void OpenRoster()
    {
        // The laptop opens on no page, so the tab click is what brings the browser and its roster
        // up.
        OpenLaptop();
        ClickTab(CLaptopWindow::kKORVEX);
    }
    // The roster's tile of the name; null when none shows it.
    CLaptopKORVEXMercItemWindow* Tile(const std::string& name) const
    {
        // The name is matched on shown tiles alone, so a name left on a hidden tile does not
        // count. A roster longer than the grid has entries that no tile shows: of 45 mercenaries
        // the five dearest give null here.
        for (uint32_t i = 0; i < CLaptopBrowserKORVEXWindow::kItemCount; ++i)
            if (roster->Item(i)->IsVisible() && roster->Item(i)->mercName == name)
                return roster->Item(i);
        return nullptr;
    }
    void OpenDetails(const std::string& name)
    {
        CLaptopKORVEXMercItemWindow* tile = Tile(name);
        ASSERT_NE(tile, nullptr) << name;
        // The portrait is clicked at its place on the screen, so the roster must be the page on
        // show when this is called.
        Click(tile->portrait->rect);
        ASSERT_TRUE(details->IsVisible()) << name;
        ASSERT_EQ(details->shownName, name);
    }
    std::u16string MainText(uint32_t id) const { return desktop->GetText(CDesktop::kMainText, id); }
    // The slot is used without a null check and must name an existing element. Callers add offsets
    // to a first slot, as in kTrait1 + 2, which relies on those slot ids following one another.
    std::u16string DetailText(uint32_t slot) const { return details->elements.Element(slot)->text; }
    bool DetailShown(uint32_t slot) const { return details->elements.Element(slot)->IsVisible(); }
    void SetBaseOwner(int32_t owner)
    {
        // All player base locations change hands together, so an owner other than 0 leaves the
        // player with none of them, however many the map holds.
        for (const auto& [id, location] : World().GetWorldMap().GetLocations().GetLocations())
            if (location->GetFunction() == Logic::Kv::LOCATION_FUNCTION_PLAYER_BASE)
                location->SetOwner(owner);
    }
    // A definition of faction 0 for hire at the total cost, with a world
    // character unless told otherwise.
    void AddMercenary(const std::string& name, int32_t cost, bool inWorld = true, int32_t textIndex = -1,
                      std::vector<int32_t> traits = {})
    {
        auto definition = std::make_unique<SCharacterTemplate>();
        definition->name = name;
        definition->faction = 0;
        definition->values[SCharacterTemplate::VALUE_HIRING_COST] = cost;
        // The fee and the equipment value add up to the total: a cost of 50 gives 40 and 10. Keep
        // the cost above 10, or the fee is no longer positive.
        definition->values[SCharacterTemplate::VALUE_HIRING_FEE] = cost - 10;
        definition->values[SCharacterTemplate::VALUE_EQUIPMENT_VALUE] = 10;
        definition->values[SCharacterTemplate::VALUE_TEXT_INDEX] = textIndex;
        definition->traits = std::move(traits);
        // The definition is moved into the database and the local pointer is empty afterwards.
        // Registration has to come first, because the world character below is created from the
        // template by its name.
        rules->GetCharacterDatabase().RegisterTemplate(std::move(definition));
        if (inWorld) {
            ASSERT_NE(World().CreateCharacterFromTemplate(name, -1), nullptr);
        }
    }

    CLaptopBrowserWindow* browser = nullptr;
    CLaptopBrowserKORVEXWindow* roster = nullptr;
    Details* details = nullptr;
    CHiringOverlay* dialog = nullptr;
};

TEST_F(LaptopTest, TheStatusBarButtonOpensTheLaptopOnNoPageWithTheGamePaused)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Adding the difference sets the balance to exactly 12345 whatever the game starts with; from
    // 5000 it would add 7345. It happens before the laptop opens, so the first text shown already
    // has to be the full amount.
    ASSERT_TRUE(World().GetFinances()->ChangeMoney(12345 - World().GetFinances()->GetMoney(), 0, u"test"));
    EXPECT_FALSE(game->IsPaused());
    OpenLaptop();
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kLaptop);
    EXPECT_TRUE(laptop->IsVisible());
    EXPECT_TRUE(game->IsPaused());
    for (uint32_t i = 0; i < CLaptopWindow::kPageCount; ++i) {
        // A page index may have no window, so the page is checked for null, while the tab of the
        // same index is tested either way.
        if (laptop->Page(i) != nullptr) {
            EXPECT_FALSE(laptop->Page(i)->IsVisible()) << i;
        }
        EXPECT_FALSE(laptop->tabs.Element(i)->HasFlag(WF_SELECTED)) << i;
    }
    EXPECT_EQ(laptop->balance.Element(0)->text, u"12,345") << "the balance at once, not rolled";

    ClickTab(CLaptopWindow::kKORVEX);
    EXPECT_TRUE(laptop->Page(CLaptopWindow::kKORVEX)->IsVisible());
    EXPECT_TRUE(laptop->tabs.Element(CLaptopWindow::kKORVEX)->HasFlag(WF_SELECTED));
    EXPECT_TRUE(roster->IsVisible());
    // Another tab hides the others.
    ClickTab(CLaptopWindow::kFinancial);
    EXPECT_FALSE(laptop->Page(CLaptopWindow::kKORVEX)->IsVisible());
    EXPECT_TRUE(laptop->tabs.Element(CLaptopWindow::kFinancial)->HasFlag(WF_SELECTED));
    EXPECT_FALSE(laptop->tabs.Element(CLaptopWindow::kKORVEX)->HasFlag(WF_SELECTED));

    CloseLaptop();
    // Closing has to undo both effects of opening: the overlay is gone and the game runs again.
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay);
    EXPECT_FALSE(laptop->IsVisible());
    EXPECT_FALSE(game->IsPaused());
}

// The program's window is 1280 x 720: the laptop opened there by the status
// bar's button shows its tabs and balance, and the pages the tabs open, all
// within the window.
TEST_F(LaptopTest, OnTheProgramsWindowTheTabsBalanceAndPagesShowWithinIt)
{
    constexpr SUIRect kScreen{0, 0, 1280, 720};
    ASSERT_NO_FATAL_FAILURE(Start(true, kScreen));
    OpenLaptop();
    ASSERT_TRUE(laptop->IsVisible());
    for (uint32_t i = 0; i < CLaptopWindow::kPageCount; ++i) {
        ASSERT_NE(laptop->tabs.Element(i), nullptr) << i;
        EXPECT_TRUE(laptop->tabs.Element(i)->IsVisible()) << i;
    }
    EXPECT_TRUE(laptop->balance.Element(0)->IsVisible());
    std::string outside;
    // With no page open yet this measures the laptop's own shown parts. The same walk is repeated
    // after the roster and the details page open, because windows still hidden at this point are
    // passed over.
    CollectOffScreen(*laptop, kScreen, outside);
    EXPECT_EQ(outside, "") << "the laptop";

    ClickTab(CLaptopWindow::kKORVEX);
    ASSERT_TRUE(roster->IsVisible());
    EXPECT_TRUE(laptop->tabs.Element(CLaptopWindow::kKORVEX)->HasFlag(WF_SELECTED));
    // CollectOffScreen appends to the string, so it is emptied before each new measurement;
    // otherwise one stray window would be blamed on the later pages as well.
    outside.clear();
    CollectOffScreen(*laptop, kScreen, outside);
    EXPECT_EQ(outside, "") << "the roster";

    // The first tile's own name is used, so the test does not depend on which mercenary is the
    // cheapest.
    CLaptopKORVEXMercItemWindow* first = roster->Item(0);
    ASSERT_TRUE(first->IsVisible());
    ASSERT_NO_FATAL_FAILURE(OpenDetails(first->mercName));
    outside.clear();
    CollectOffScreen(*laptop, kScreen, outside);
    EXPECT_EQ(outside, "") << "the details page";
}

// On the program's window every page the tabs open keeps its rows, tiles,
// pop-ups and labels, shown or waiting hidden, inside the laptop's page
// area of 960 x 560 below the tabs and the address bar and above the
// balance.
TEST_F(LaptopTest, OnTheProgramsWindowEveryPageStaysWithinThePageArea)
{
    constexpr SUIRect kScreen{0, 0, 1280, 720};
    // The width is 1120 - 160 = 960 and the height 640 - 80 = 560, which leaves equal margins on
    // the 1280 x 720 screen: 160 left and right, 80 above and below.
    constexpr SUIRect kPageArea{160, 80, 1120, 640};
    ASSERT_NO_FATAL_FAILURE(Start(true, kScreen));
    // The shop tab is disabled while the player holds no base, so the base is handed over before
    // the laptop opens. Without it the click on the shop tab would not bring the weapon shop up.
    SetBaseOwner(0);
    OpenLaptop();
    ASSERT_TRUE(laptop->IsVisible());
    auto expectInside = [&](const CUIWindow& page, const char* what) {
        std::string outside;
        // The page itself is not measured, just the windows below it, and hidden ones count too.
        // One call therefore covers rows and pop-ups that are waiting to be shown.
        CollectOutside(page, kPageArea, outside);
        EXPECT_EQ(outside, "") << what;
    };

    ClickTab(CLaptopWindow::kShop);
    CLaptopBrowserWindow* shopBrowser = laptop->Browser(CLaptopWindow::kShop);
    CUIWindow* shop = shopBrowser->Page(CLaptopBrowserWindow::kWeaponShop);
    ASSERT_TRUE(shop->IsVisible());
    expectInside(*shop, "the weapon shop");
    Click(FindButton(*shop, 2000, CLaptopBrowserShopOrderWindow::kGroup)->rect);
    CUIWindow* order = shopBrowser->Page(CLaptopBrowserWindow::kShopOrder);
    ASSERT_TRUE(order->IsVisible());
    expectInside(*order, "the order page");

    ClickTab(CLaptopWindow::kEmails);
    auto* mails = dynamic_cast<CLaptopEmailsWindow*>(laptop->Page(CLaptopWindow::kEmails));
    ASSERT_NE(mails, nullptr);
    ASSERT_TRUE(mails->Row(0)->IsVisible()) << "the campaign's first mails";
    // Opening a mail first means the pop-up is measured with a mail in it rather than in its
    // initial state.
    Click(mails->Row(0)->button->rect);
    ASSERT_TRUE(mails->Popup()->IsVisible());
    expectInside(*mails, "the mail box with its pop-up");

    ClickTab(CLaptopWindow::kFinancial);
    ASSERT_TRUE(laptop->Page(CLaptopWindow::kFinancial)->IsVisible());
    expectInside(*laptop->Page(CLaptopWindow::kFinancial), "the transactions");
    ClickTab(CLaptopWindow::kFiles);
    auto* log = dynamic_cast<CLaptopQuestLogWindow*>(laptop->Page(CLaptopWindow::kFiles));
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(log->IsVisible());
    expectInside(*log, "the quest log");
    // The set's quest with a report heads the log; its report opened.
    ASSERT_TRUE(log->Row(0)->IsVisible());
    // Two steps are needed: the row's button selects the quest, and the report button then opens
    // the report of the selected one.
    Click(log->Row(0)->button->rect);
    Click(log->elements.Element(CLaptopQuestLogWindow::kSelReportButton)->rect);
    ASSERT_TRUE(log->Report()->IsVisible());
    // Finding the load button proves that the report has content. Without this check an empty
    // pop-up would pass the measurement below.
    ASSERT_NE(FindButton(*log->Report()->Content(), CLaptopQuestReportWindow::kLoadCommand), nullptr);
    expectInside(*log, "the quest log with its report");
    Click(FindButton(*log->Report(), CLaptopQuestLogWindow::kCloseReportCommand)->rect);
    ClickTab(CLaptopWindow::kPersonnel);
    ASSERT_TRUE(laptop->Page(CLaptopWindow::kPersonnel)->IsVisible());
    expectInside(*laptop->Page(CLaptopWindow::kPersonnel), "the personnel page");
}

TEST_F(LaptopTest, TheDemoSetsMercenariesForHireHaveTheirCharactersTextsAndFaces)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenRoster();
    // A set drops the roster's order, so this compares who is listed and leaves the sorting to the
    // test with 45 entries.
    std::set<std::string> names;
    for (const SLaptopRosterEntry& entry : roster->Roster())
        names.insert(entry.name);
    // The start kit's four carry the tutorial's kits, which give them a
    // hiring cost.
    const std::set<std::string> expected = {"Viktor", "Mara", "Dusan",     "Lena",  "Karel", "Anton",
                                            "Bozena", "Ctibor", "Dita", "Emil", "Frantisek", "Greta"};
    EXPECT_EQ(names, expected);
    for (const std::string& name : names) {
        if (name == "Viktor" || name == "Mara" || name == "Dusan" || name == "Lena")
            continue;
        const SCharacterTemplate* definition = rules->GetCharacterDatabase().FindTemplate(name);
        const int32_t index = definition->values[SCharacterTemplate::VALUE_TEXT_INDEX];
        // Eight names remain once the four are skipped, and the range from 5 to 12 has eight
        // indices, though the checks do not demand that each is used once.
        EXPECT_GE(index, 5) << name;
        EXPECT_LE(index, 12) << name;
        // Searching backwards from position 0 can match at the very start alone, so this asks
        // whether the character's text begins with the name.
        EXPECT_EQ(desktop->GetText(CDesktop::kCharText, uint32_t(index)).rfind(BaseStringToWString(name), 0), 0u)
            << name;
        EXPECT_NE(World().FindCharacterByName(name), nullptr) << name;
        SInterfaceIcon face;
        EXPECT_TRUE(GetCharacterMugshot(*desktop, name, face)) << name;
        // The tile is used without a null check. That holds because the names come from the roster
        // itself and twelve entries fit into the grid of 40.
        EXPECT_EQ(Tile(name)->elements.Element(CLaptopKORVEXMercItemWindow::kPortrait)->imageRect.left,
                  face.rect.left)
            << name;
    }
    const SCharacterTemplate* dita = rules->GetCharacterDatabase().FindTemplate("Dita");
    EXPECT_EQ(dita->relations[1], "Viktor") << "the second hated name, a starting mercenary";
}

TEST_F(LaptopTest, TheShopTabServesOnlyWhileThePlayerHoldsABase)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    CUIWindowElement* shop = laptop->tabs.Element(CLaptopWindow::kShop);
    // Owner 0 counts as the player and 2 as somebody else. The test changes the owner both while
    // the laptop is open and while it is closed, to show that opening and closing each bring the
    // tab up to date.
    SetBaseOwner(2);
    OpenLaptop();
    EXPECT_TRUE(shop->HasFlag(WF_DISABLED)) << "shown without a base";
    SetBaseOwner(0);
    CloseLaptop();
    EXPECT_FALSE(shop->HasFlag(WF_DISABLED)) << "hidden after taking one";
    // This change happens with the laptop closed, so the tab, enabled a moment ago, has to be
    // disabled by the next opening.
    SetBaseOwner(2);
    OpenLaptop();
    EXPECT_TRUE(shop->HasFlag(WF_DISABLED));
    CloseLaptop();
    EXPECT_TRUE(shop->HasFlag(WF_DISABLED)) << "hidden without a base";
    SetBaseOwner(0);
    OpenLaptop();
    EXPECT_FALSE(shop->HasFlag(WF_DISABLED)) << "enabled the next time";
}

TEST_F(LaptopTest, ARosterOf45ShowsTheCheapest40AndNextOnTheDetailsReachesAllAndWraps)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The set's own mercenaries, then names whose order is the reverse of
    // their costs, and an equal pair whose names lie far apart.
    const auto& templates = rules->GetCharacterDatabase().GetTemplates();
    size_t listed = 0;
    for (const auto& [name, definition] : templates)
        listed += definition->faction == 0 && definition->values[SCharacterTemplate::VALUE_HIRING_COST] > 0;
    // The twins and at least one further mercenary must fit under 45, hence fewer than 43 to start
    // with. The set's twelve leave room for 31 added ones, whose costs run from 2000 down to 2000
    // - 37 * 30 = 890.
    ASSERT_LT(listed, 43u);
    AddMercenary("Aaa Twin", 777);
    AddMercenary("Zzz Twin", 777);
    for (size_t i = 0; listed + 2 + i < 45; ++i)
        AddMercenary("Merc " + std::string(1, char('A' + i)), int32_t(2000 - 37 * int32_t(i)));

    OpenRoster();
    const std::vector<SLaptopRosterEntry>& entries = roster->Roster();
    ASSERT_EQ(entries.size(), 45u);
    // Equal neighbours are allowed, since the twins share a cost of 777.
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LE(entries[i - 1].totalCost, entries[i].totalCost) << i;
    // The expected costs are gathered from the definitions and sorted here, apart from the
    // roster's own list. Tile i must then show the i-th cheapest, which proves that the five left
    // out are the dearest.
    std::vector<int32_t> costs;
    for (const auto& [name, definition] : templates)
        if (definition->faction == 0 && definition->values[SCharacterTemplate::VALUE_HIRING_COST] > 0)
            costs.push_back(definition->values[SCharacterTemplate::VALUE_HIRING_COST]);
    std::sort(costs.begin(), costs.end());
    for (uint32_t i = 0; i < CLaptopBrowserKORVEXWindow::kItemCount; ++i) {
        ASSERT_TRUE(roster->Item(i)->IsVisible()) << i;
        EXPECT_EQ(roster->Item(i)->mercName, entries[i].name);
        EXPECT_EQ(templates.at(entries[i].name)->values[SCharacterTemplate::VALUE_HIRING_COST], costs[i]) << i;
    }
    // This gives the position in the roster, or 45 for a name that is not there. The pair may
    // stand in either order, so the distance is compared without its sign.
    const auto twin = [&](const char* name) {
        return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; }) -
               entries.begin();
    };
    EXPECT_EQ(std::abs(twin("Aaa Twin") - twin("Zzz Twin")), 1) << "the equal pair side by side";
    ASSERT_LT(twin("Aaa Twin"), 40);

    ASSERT_NO_FATAL_FAILURE(OpenDetails(entries[0].name));
    CUIWindowButtonElement* next = FindButton(*details, Details::kNextCommand);
    ASSERT_NE(next, nullptr);
    std::vector<std::string> stepped;
    // Starting from entry 0, 45 clicks visit entries 1 to 44 and then 0 again, so stepped[i] pairs
    // with entries[i + 1]. Entries 40 to 44 have no tile and are reached by stepping alone.
    for (size_t i = 0; i < entries.size(); ++i) {
        Click(next->rect);
        stepped.push_back(details->shownName);
    }
    for (size_t i = 0; i + 1 < entries.size(); ++i)
        EXPECT_EQ(stepped[i], entries[i + 1].name) << i;
    EXPECT_EQ(stepped.back(), entries[0].name) << "from the last back to the first";
    // With 45 different names among 45 steps, no mercenary was skipped or shown twice.
    EXPECT_EQ(std::set<std::string>(stepped.begin(), stepped.end()).size(), 45u);
    Click(FindButton(*details, Details::kPreviousCommand)->rect);
    EXPECT_EQ(details->shownName, entries.back().name) << "before the first comes the last";
}

TEST_F(LaptopTest, APortraitCommandPastTheGridOrOnAHiddenTileDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenRoster();
    const size_t shown = roster->Roster().size();
    // The index 20 used below has to lie inside the grid but past the filled tiles, so the roster
    // must stay shorter than that.
    ASSERT_LT(shown, 20u) << "tile 20 stays hidden";
    EXPECT_FALSE(roster->Item(20)->IsVisible());
    CCommandRecorder recorder;
    browser->SetCommandHandler(&recorder);
    // 40 is the first index past the grid, whose tiles run from 0 to 39, and 20 is a tile that
    // exists but is hidden.
    for (uint32_t index : {40u, 20u}) {
        const std::string argument = roster->argument;
        // A hidden or nonexistent tile has no portrait to click, so a spare button sends the
        // command with the index as its parameter.
        ClickSpareButton(*roster, CLaptopBrowserKORVEXWindow::kPortraitCommand, index);
        EXPECT_TRUE(roster->IsVisible()) << index;
        EXPECT_FALSE(details->IsVisible()) << index;
        EXPECT_EQ(roster->argument, argument) << index;
        EXPECT_EQ(recorder.seen, std::vector<uint32_t>{}) << "handled by the roster: " << index;
    }
    // A filled tile does navigate.
    ClickSpareButton(*roster, CLaptopBrowserKORVEXWindow::kPortraitCommand, 1);
    // The same kind of button with index 1 works, which shows that the two refusals above came
    // from the index and not from the way the command was sent.
    EXPECT_TRUE(details->IsVisible());
    EXPECT_EQ(details->shownName, roster->Roster()[1].name);
    EXPECT_EQ(browser->currentURL, CLaptopBrowserWindow::kDetailsURL);
}

TEST_F(LaptopTest, OfFiveWeaponsAndAHelmetTheFirstThreeWeaponsAndTheHelmetFindSlots)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const SCharacterTemplate* ctibor = rules->GetCharacterDatabase().FindTemplate("Ctibor");
    ASSERT_NE(ctibor, nullptr);
    // The slots expected below follow from this exact list, so a change in the set's kit stops the
    // test here instead of failing further on.
    ASSERT_EQ(ctibor->items, (std::vector<int16_t>{1123, 33, 38, 90, 7, 11, 911}));
    OpenRoster();
    ASSERT_NO_FATAL_FAILURE(OpenDetails("Ctibor"));
    // Position 5 is read below to show that the slots end there, so at least six must exist.
    ASSERT_GE(details->slots.size(), 6u);
    const struct {
        uint32_t position;
        int16_t id;
        int16_t count;
    } expected[] = {{0, 1123, 1}, {1, 33, 1}, {2, 38, 1}, {3, 11, 1}, {4, 911, 30}, {5, -1, 0}};
    for (const auto& e : expected) {
        const CPlayerInventorySlot* slot = details->slots[e.position];
        EXPECT_EQ(slot->parameter, e.position);
        EXPECT_EQ(slot->shownStack.id, e.id) << e.position;
        EXPECT_EQ(slot->shownStack.count, e.count) << e.position;
        EXPECT_TRUE(slot->hiddenOverlay);
    }
    EXPECT_EQ(details->slots[3]->shownStack.condition, 100) << "clothing at full condition";
    // Stepping on clears the slots before the next mercenary's kit.
    Click(FindButton(*details, Details::kNextCommand)->rect);
    // Item 38 lay in Ctibor's third slot, so finding it now would mean his kit had stayed behind.
    for (const CPlayerInventorySlot* slot : details->slots)
        EXPECT_NE(slot->shownStack.id, 38) << details->shownName;


    // Back on him: his texts by his text index, costs and traits in the
    // file's order with their explanations.
    Click(FindButton(*details, Details::kPreviousCommand)->rect);
    ASSERT_EQ(details->shownName, "Ctibor");
    // His text index is 8 and the three texts lie 201 apart: the name at 8, the description at 8 +
    // 201 = 209 and the addition at 8 + 402 = 410.
    EXPECT_EQ(DetailText(Details::kName), desktop->GetText(CDesktop::kCharText, 8));
    EXPECT_EQ(DetailText(Details::kDesc), desktop->GetText(CDesktop::kCharText, 209));
    EXPECT_EQ(DetailText(Details::kDescAdditional), desktop->GetText(CDesktop::kCharText, 410));
    EXPECT_EQ(DetailText(Details::kHiringCosts), u"980");
    // The page's hiring costs are the fee alone, while the definition's hiring cost includes the
    // equipment.
    EXPECT_EQ(ctibor->values[SCharacterTemplate::VALUE_HIRING_COST],
              980 + ctibor->values[SCharacterTemplate::VALUE_EQUIPMENT_VALUE]);
    EXPECT_GT(ctibor->values[SCharacterTemplate::VALUE_EQUIPMENT_VALUE], 1000);
    const Logic::Kv::CWorldCharacter* character = World().FindCharacterByName("Ctibor");
    EXPECT_EQ(DetailText(Details::kLevel), u"3");
    // The attribute labels follow kAgility in the order of the attribute index, so offset 2 shows
    // attribute 2. The value is the world character's effective one.
    EXPECT_EQ(DetailText(Details::kAgility + 2), BaseStringToWString(std::to_string(character->GetEffectiveAttribute(2))));
    // The pairs line up by position, each name id lying 102 above its explanation: 753 and 651,
    // 762 and 660, 771 and 669.
    const uint32_t names[] = {753, 762, 771}, explanations[] = {651, 660, 669};
    for (uint32_t n = 0; n < 3; ++n) {
        EXPECT_TRUE(DetailShown(Details::kTrait1 + n)) << n;
        EXPECT_EQ(DetailText(Details::kTrait1 + n), MainText(names[n])) << n;
        EXPECT_EQ(details->elements.Button(Details::kTooltipTrait1 + n)->toolTip,
                  desktop->GetText(CDesktop::kHelpText, explanations[n]))
            << n;
    }
}

TEST_F(LaptopTest, AGroupWithoutTemplatesLeavesTheBrowserBlankAndTheTabBringsThePreviousPageBack)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenRoster();
    ASSERT_EQ(browser->currentURL, CLaptopBrowserWindow::kRosterURL);
    ClickSpareButton(*roster, CLaptopBrowserWindow::kNavigateCommand, 77);
    for (uint32_t i = 0; i < CLaptopBrowserWindow::kPageCount; ++i)
        if (browser->Page(i) != nullptr) {
            // All pages must be hidden, the generic one included, so a failed link leaves nothing
            // of the roster on show.
            EXPECT_FALSE(browser->Page(i)->IsVisible()) << i;
        }
    EXPECT_EQ(browser->currentURL, CLaptopBrowserWindow::kRosterURL) << "the URL id kept";

    ClickTab(CLaptopWindow::kFinancial);
    ClickTab(CLaptopWindow::kKORVEX);
    EXPECT_TRUE(roster->IsVisible()) << "the previous page back";

    // A link to a group with windows shows it as a fixed page; the details
    // page's own link leads back to the roster.
    ClickSpareButton(*roster, CLaptopBrowserWindow::kNavigateCommand, 45);
    CUIWindow* generic = browser->Page(CLaptopBrowserWindow::kGeneric);
    EXPECT_TRUE(generic->IsVisible());
    // A visible but empty window would look the same to the check above, so the page must also
    // hold children.
    EXPECT_FALSE(generic->Children().empty());
    // For a group that has windows the number itself becomes the current URL, unlike 77 above,
    // which left the roster's in place.
    EXPECT_EQ(browser->currentURL, 45u);
    ClickTab(CLaptopWindow::kEmails);
    ClickTab(CLaptopWindow::kKORVEX);
    EXPECT_TRUE(generic->IsVisible()) << "rebuilt on reopening";
}

TEST_F(LaptopTest, AHiredMercenaryShowsHiredOnBothPagesAndCannotBeContacted)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(World().GetTroopManager().HasCharacterNamed("Viktor"));
    OpenRoster();
    CLaptopKORVEXMercItemWindow* tile = Tile("Viktor");
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->elements.Element(CLaptopKORVEXMercItemWindow::kStatus)->IsVisible());
    EXPECT_EQ(tile->elements.Element(CLaptopKORVEXMercItemWindow::kStatus)->text, MainText(1018));
    // Karel is not hired, so his hidden status shows that the label depends on the mercenary and
    // is not simply on for all tiles.
    EXPECT_FALSE(Tile("Karel")->elements.Element(CLaptopKORVEXMercItemWindow::kStatus)->IsVisible());

    ASSERT_NO_FATAL_FAILURE(OpenDetails("Viktor"));
    EXPECT_TRUE(DetailShown(Details::kStatus));
    EXPECT_EQ(DetailText(Details::kStatus), MainText(1018));
    EXPECT_TRUE(details->elements.Element(Details::kContactButton)->HasFlag(WF_DISABLED));
    Click(details->elements.Element(Details::kContactButton)->rect);
    // The click above meets the disabled button. This sends the contact command to the page
    // directly, so the page itself has to refuse it as well.
    ClickSpareButton(*details, Details::kContactCommand, 0);
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kLaptop);
    EXPECT_EQ(dialog->calls, std::vector<std::string>{});
}

TEST_F(LaptopTest, ContactRingsTheMercenaryAndTheEndOfTheCallReturnsToTheRoster)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenRoster();
    ASSERT_NO_FATAL_FAILURE(OpenDetails("Karel"));
    EXPECT_FALSE(DetailShown(Details::kStatus));
    CUIWindowElement* contact = details->elements.Element(Details::kContactButton);
    EXPECT_FALSE(contact->HasFlag(WF_DISABLED));
    Click(contact->rect);
    // The call is recorded at the click already, before the overlays settle.
    EXPECT_EQ(dialog->calls, std::vector<std::string>{"Karel"});
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kDialog);
    EXPECT_FALSE(laptop->IsVisible());
    // The change of overlay has to finish before the dialog's button is clicked, and again after
    // it before the laptop is checked.
    SettleOverlay();
    Click(dialog->button->rect);
    SettleOverlay();
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kLaptop);
    EXPECT_TRUE(roster->IsVisible()) << "back on the roster";
    EXPECT_FALSE(details->IsVisible());
    EXPECT_TRUE(laptop->tabs.Element(CLaptopWindow::kKORVEX)->HasFlag(WF_SELECTED));
}

TEST_F(LaptopTest, WithoutAConversationWindowContactLeavesTheLaptopOpen)
{
    // No conversation overlay exists in this test and dialog is null, so the outcome is read from
    // the desktop, the laptop and the pause alone.
    ASSERT_NO_FATAL_FAILURE(Start(false));
    OpenRoster();
    ASSERT_NO_FATAL_FAILURE(OpenDetails("Karel"));
    Click(details->elements.Element(Details::kContactButton)->rect);
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kLaptop);
    EXPECT_TRUE(laptop->IsVisible());
    EXPECT_TRUE(game->IsPaused());
}

TEST_F(LaptopTest, ANameWithoutAWorldCharacterShowsItsDefinitionAsNotAvailable)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Ghost is registered without a world character, with total cost 50, text index 7 and two
    // trait codes: 27, which has a name, and 99, which has none.
    AddMercenary("Ghost", 50, false, 7, {27, 99});
    OpenRoster();
    CLaptopKORVEXMercItemWindow* tile = Tile("Ghost");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(roster->Item(0), tile) << "the cheapest";
    EXPECT_EQ(tile->elements.Element(CLaptopKORVEXMercItemWindow::kStatus)->text, MainText(1017));
    // From a mercenary with values, so that none of his stay behind.
    ASSERT_NO_FATAL_FAILURE(OpenDetails("Ctibor"));
    Click(FindButton(*details, CLaptopBrowserWindow::kNavigateCommand)->rect);
    ASSERT_TRUE(roster->IsVisible()) << "the details page's link back";
    ASSERT_NO_FATAL_FAILURE(OpenDetails("Ghost"));
    // The same offsets as for Ctibor apply: index 7 gives the name at 7 and the description at 7 +
    // 201 = 208.
    EXPECT_EQ(DetailText(Details::kName), desktop->GetText(CDesktop::kCharText, 7));
    EXPECT_EQ(DetailText(Details::kDesc), desktop->GetText(CDesktop::kCharText, 208));
    EXPECT_EQ(DetailText(Details::kTotalCosts), u"50");
    EXPECT_EQ(DetailText(Details::kHiringCosts), u"40");
    EXPECT_EQ(DetailText(Details::kEquipmentCosts), u"10");
    EXPECT_EQ(DetailText(Details::kStatus), MainText(1017));
    EXPECT_TRUE(DetailShown(Details::kStatus));
    // Level and attributes belong to a world character. Without one the labels must be emptied, or
    // Ctibor's values would still stand there.
    EXPECT_EQ(DetailText(Details::kLevel), u"");
    EXPECT_EQ(DetailText(Details::kAgility), u"");
    EXPECT_TRUE(details->elements.Element(Details::kContactButton)->HasFlag(WF_DISABLED));
    EXPECT_EQ(DetailText(Details::kTrait1), MainText(771));
    EXPECT_EQ(DetailText(Details::kTrait1 + 1), MainText(1360)) << "a code the table lacks";
    // Two trait codes fill two lines, the unknown one included, and the third line Ctibor used has
    // to be hidden again.
    EXPECT_FALSE(DetailShown(Details::kTrait1 + 2));
    // Ghost's definition carries no items, so all slots must have been cleared of the kit shown
    // before.
    for (const CPlayerInventorySlot* slot : details->slots)
        EXPECT_EQ(slot->shownStack.id, -1);
    // As for a hired mercenary, the command is sent past the disabled button, and no call may be
    // prepared for a name with no character behind it.
    ClickSpareButton(*details, Details::kContactCommand, 0);
    EXPECT_EQ(dialog->calls, std::vector<std::string>{});
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kLaptop);
}

}  // namespace
