/*
 * Builds the laptop overlay and the browsers inside it. Tab commands reach CLaptopWindow, which
 * shows one page and highlights its tab; two of its pages are browsers with page windows and a
 * current URL of their own. Inside a browser, a navigate command carries a URL id that either
 * picks a dedicated page window or, for other ids, is loaded as a template group into the generic
 * page. Page windows are created once in the constructors and afterwards only shown or hidden,
 * while the generic page's children are replaced on each load.
 */
#include "interface/Laptop.h"

#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/LaptopFiles.h"
#include "interface/LaptopKorvex.h"
#include "interface/LaptopMail.h"
#include "interface/LaptopShop.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"

#include <iterator>

namespace Client::Interface {

namespace {

// Indexed by ETab, like kPageCommands and the laptop's pages: ShowPage uses one index for both
// page and tab, so the three orders must change together.
const char* const kTabNames[] = {"LT_EMails", "LT_KORVEX", "LT_Shop", "LT_Financial", "LT_Files", "LT_Personnel"};
const char* const kBalanceNames[] = {"MAIN_TotalBalance", "MAIN_DailyIncome"};

// Null when there is no game, no rules system or no world; callers test the result and skip their
// work.
Logic::Kv::CWorld* WorldOf(Game::Kv::CSystem* game)
{
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    return rules != nullptr ? rules->GetWorld() : nullptr;
}

}  // namespace

// --- the page base ------------------------------------------------------------------

CLaptopBrowserURLWindow::CLaptopBrowserURLWindow(CDesktop& desktop, const SUIRect& rect, uint8_t layerOffset)
    : CUIWindow(rect, WF_PASSIVE), CUITemplatesVisitor(&desktop), desktop(desktop), layerOffset(layerOffset)
{
}

// Retired windows were detached from the child list, so this list is the one place that still
// holds them.
CLaptopBrowserURLWindow::~CLaptopBrowserURLWindow()
{
    for (CUIWindow* window : retired)
        delete window;
}

bool CLaptopBrowserURLWindow::LoadPage(uint32_t group)
{
    // A link of the old page may be the caller, deep in its own input pass:
    // the old windows are detached now and deleted at the next load.
    for (CUIWindow* window : retired)
        delete window;
    retired.clear();
    // The loop ends because RemoveChild shrinks the list; taking the child from the back each time
    // avoids iterating over a list that is changing.
    while (!Children().empty()) {
        CUIWindow* child = Children().back();
        RemoveChild(child);
        retired.push_back(child);
    }
    CUITemplates* templates = desktop.GetTemplates();
    if (templates == nullptr)
        return false;
    templates->Instantiate(group, *this, this, layerOffset);
    // A group without window templates reports false, but the old children are gone by then and
    // the page is left blank.
    return templates->GetWindowCount(group) > 0;
}

// --- the browser --------------------------------------------------------------------

CLaptopBrowserWindow::CLaptopBrowserWindow(CDesktop& desktop, Game::Kv::CSystem* game, const SUIRect& rect,
                                           uint32_t startURL)
    : CUIWindow(rect, WF_PASSIVE), CUITemplatesVisitor(&desktop), desktop(desktop), game(game), currentURL(startURL)
{
    if (CUITemplates* templates = desktop.GetTemplates())
        for (uint32_t group : kFrameGroups)
            templates->Instantiate(group, *this, this, kLayer);
    pages[kGeneric] = new CLaptopBrowserURLWindow(desktop, rect, kPageLayer);
    pages[kWeaponShop] = new CLaptopBrowserWeaponShopWindow(desktop, rect, game);
    pages[kShopOrder] = new CLaptopBrowserShopOrderWindow(desktop, rect, game);
    // Created before the details page, which takes the roster pointer in its constructor.
    auto* roster = new CLaptopBrowserKORVEXWindow(rect, desktop, game);
    pages[kRoster] = roster;
    pages[kDetails] = new CLaptopBrowserKORVEXMercDetailsWindow(desktop, rect, game, roster);
    for (CLaptopBrowserURLWindow* page : pages) {
        if (page == nullptr)
            continue;
        AddChild(page);
        SetVisible(page, false);
    }
}

CLaptopBrowserKORVEXWindow* CLaptopBrowserWindow::Roster() const
{
    // The unchecked cast holds because the constructor puts just this type into the slot.
    return static_cast<CLaptopBrowserKORVEXWindow*>(pages[kRoster]);
}

CLaptopBrowserKORVEXMercDetailsWindow* CLaptopBrowserWindow::Details() const
{
    return static_cast<CLaptopBrowserKORVEXMercDetailsWindow*>(pages[kDetails]);
}

bool CLaptopBrowserWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    if (command == kNavigateCommand) {
        Navigate(parameter);
        return true;
    }
    return CUIWindow::HandleCommand(secondary, command, parameter);
}

// Hides every page, then shows the one the id selects. For example, 24 shows the details page,
// while 30 has no case and loads group 30 into the generic page.
void CLaptopBrowserWindow::Navigate(uint32_t url)
{
    CLaptopBrowserURLWindow* previous = nullptr;
    for (CLaptopBrowserURLWindow* page : pages) {
        if (page == nullptr)
            continue;
        // If several pages were visible, the last in EPage order would win.
        if (page->IsVisible())
            previous = page;
        SetVisible(page, false);
    }
    CLaptopBrowserURLWindow* target = nullptr;
    switch (url) {
    case kRosterURL:
        target = pages[kRoster];
        break;
    case kWeaponShopURL:
        target = pages[kWeaponShop];
        break;
    case kShopOrderURL:
        target = pages[kShopOrder];
        break;
    case kDetailsURL:
        target = pages[kDetails];
        // The details page learns its subject from the argument of the page shown before it; with
        // no previous page it keeps the one it has.
        if (previous != nullptr)
            target->argument = previous->argument;
        break;
    default:
        // On failure all pages stay hidden and currentURL keeps the last page that was shown, so
        // reopening the browser returns there.
        if (!pages[kGeneric]->LoadPage(url))
            return;
        target = pages[kGeneric];
        break;
    }
    // A page whose window is not built yet shows as blank as an empty group.
    if (target == nullptr)
        return;
    SetVisible(target, true);
    currentURL = url;
}

// Showing the browser navigates again to the remembered URL. Hiding it on the order page (105)
// rewinds to the weapon shop (104), so an order is not resumed directly.
void CLaptopBrowserWindow::OnVisibilityChanged(bool shown)
{
    if (shown)
        Navigate(currentURL);
    else if (currentURL == kShopOrderURL)
        currentURL = kWeaponShopURL;
}

// --- the laptop ---------------------------------------------------------------------

CLaptopWindow::CLaptopWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : COverlayWindow(&desktop, rect, game),
      CUITemplatesVisitor(&desktop),
      tabs(kTabNames, uint32_t(std::size(kTabNames))),
      balance(kBalanceNames, uint32_t(std::size(kBalanceNames)))
{
    // Runs in the body, after tabs and balance are constructed, because the binding hooks below
    // write into both.
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    pages[kEmails] = new CLaptopEmailsWindow(desktop, rect, game);
    pages[kKORVEX] = new CLaptopBrowserWindow(desktop, game, rect, kKORVEXStartURL);
    pages[kShop] = new CLaptopBrowserWindow(desktop, game, rect, kShopStartURL);
    pages[kFinancial] = new CLaptopTransactionsWindow(desktop, rect, game);
    pages[kFiles] = new CLaptopQuestLogWindow(desktop, rect, game);
    pages[kPersonnel] = new CLaptopPersonnelManagerWindow(desktop, rect, game);
    for (CUIWindow* page : pages) {
        if (page == nullptr)
            continue;
        AddChild(page);
        SetVisible(page, false);
    }
}

// Null for an index out of range and for pages that are not browsers, such as the e-mails.
CLaptopBrowserWindow* CLaptopWindow::Browser(uint32_t index) const
{
    return dynamic_cast<CLaptopBrowserWindow*>(Page(index));
}

void CLaptopWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    tabs.Bind(name, element);
    balance.Bind(name, element);
}

void CLaptopWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    tabs.BindButton(name, button);
}

void CLaptopWindow::ShowPage(uint32_t index)
{
    for (uint32_t i = 0; i < kPageCount; ++i) {
        if (pages[i] != nullptr)
            SetVisible(pages[i], i == index);
        tabs.SetHighlighted(i, i == index);
    }
}

// The position of the command in kPageCommands is the page index: 3005 is at position 2 and shows
// the shop. Other commands go on to the overlay base.
bool CLaptopWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    for (uint32_t i = 0; i < kPageCount; ++i) {
        if (command == kPageCommands[i]) {
            ShowPage(i);
            return true;
        }
    }
    return COverlayWindow::HandleCommand(secondary, command, parameter);
}

bool CLaptopWindow::Update(CUIControls& input, float dt)
{
    // Without a world the balance elements keep what they last showed.
    if (Logic::Kv::CWorld* world = WorldOf(gameSystem))
        UpdateMoneyCounter(balance, counter, *world);
    return COverlayWindow::Update(input, dt);
}

// Runs on opening and closing alike, so the laptop opens with no page shown and no tab highlighted
// until a tab command arrives.
void CLaptopWindow::OnVisibilityChanged(bool /*shown*/)
{
    for (uint32_t i = 0; i < kPageCount; ++i) {
        if (pages[i] != nullptr)
            SetVisible(pages[i], false);
        tabs.SetHighlighted(i, false);
    }
    // The shop serves only while the player holds a base.
    if (Logic::Kv::CWorld* world = WorldOf(gameSystem)) {
        // Counted at each visibility change and not per frame; without a world the shop tab keeps
        // its previous state.
        const int32_t bases =
            world->GetWorldMap().GetLocations().CountPlayerLocations(Logic::Kv::LOCATION_FUNCTION_PLAYER_BASE);
        tabs.SetEnabled(kShop, bases > 0);
    }
}

void CLaptopWindow::UpdateOverlay(float /*dt*/) {}

}  // namespace Client::Interface
