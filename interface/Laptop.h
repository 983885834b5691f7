// The laptop: the pausing overlay with one page per tab along its frame and
// the balance, and the browser pages inside it. A browser shows one of five
// page windows chosen by a URL id, which is at the same time the template
// group a generic page shows; links in pages send the browser's navigate
// command with the id. Main thread only.
#pragma once

#include "interface/InterfaceHelpers.h"
#include "interface/OverlayWindow.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Client::Interface {

class CDesktop;

// The base of every browser page: a window that instantiates template
// groups into itself and takes an argument from the page shown before it.
class CLaptopBrowserURLWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    CLaptopBrowserURLWindow(CDesktop& desktop, const SUIRect& rect, uint8_t layerOffset);
    ~CLaptopBrowserURLWindow() override;

    // The page's children replaced by the group's windows; whether the
    // group holds at least one window template.
    bool LoadPage(uint32_t group);

    CDesktop& desktop;
    std::string argument = "<uninitialized>";
    uint8_t layerOffset;

private:
    // The windows of the page loaded before, deleted at the next load.
    std::vector<CUIWindow*> retired;
};

class CLaptopBrowserKORVEXWindow;
class CLaptopBrowserKORVEXMercDetailsWindow;

class CLaptopBrowserWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kFrameGroups[] = {45, 44};
    static constexpr uint8_t kLayer = 60;
    static constexpr uint8_t kPageLayer = 63;
    static constexpr uint32_t kNavigateCommand = 2000;
    static constexpr uint32_t kRosterURL = 22, kDetailsURL = 24, kWeaponShopURL = 104, kShopOrderURL = 105;
    // Page order decides which visible page counts as the previous one.
    enum EPage : uint32_t { kGeneric = 0, kWeaponShop, kShopOrder, kRoster, kDetails, kPageCount };

    CLaptopBrowserWindow(CDesktop& desktop, Game::Kv::CSystem* game, const SUIRect& rect, uint32_t startURL);

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    void Navigate(uint32_t url);

    CUIWindow* Page(uint32_t index) const { return index < kPageCount ? pages[index] : nullptr; }
    CLaptopBrowserKORVEXWindow* Roster() const;
    CLaptopBrowserKORVEXMercDetailsWindow* Details() const;

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    uint32_t currentURL;

private:
    std::array<CLaptopBrowserURLWindow*, kPageCount> pages{};
};

class CLaptopWindow : public COverlayWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 8;
    static constexpr uint8_t kLayer = 60;
    static constexpr uint32_t kPageCount = 6;
    enum ETab : uint32_t { kEmails = 0, kKORVEX, kShop, kFinancial, kFiles, kPersonnel };
    // The tab commands by page.
    static constexpr uint32_t kPageCommands[kPageCount] = {3000, 3006, 3005, 3003, 3002, 3004};
    static constexpr uint32_t kKORVEXStartURL = 22, kShopStartURL = 104;

    CLaptopWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    bool Update(CUIControls& input, float dt) override;
    void OnVisibilityChanged(bool shown) override;
    void UpdateOverlay(float dt) override;

    // Page index the only page shown and its tab the only highlighted one;
    // a page not built yet stays hidden.
    void ShowPage(uint32_t index);

    CUIWindow* Page(uint32_t index) const { return index < kPageCount ? pages[index] : nullptr; }
    CLaptopBrowserWindow* Browser(uint32_t index) const;

    CUINamedElements tabs;
    CUINamedElements balance;
    CRollingCounter counter;

private:
    std::array<CUIWindow*, kPageCount> pages{};
};

}  // namespace Client::Interface
