// The options window: a pausing overlay of twelve pages shown one at a
// time — the game menu, the settings menu with its audio, video and
// gameplay pages, the load and save lists, and five yes/no questions. The
// desktop builds one for the game; the main menu builds its own, which has
// no game menu and offers the back button only on the settings' sub-pages.
// Main thread only.
#pragma once

#include "interface/OverlayWindow.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"

#include <array>
#include <cstdint>
#include <string>

namespace Game::Kv {
class CSystem;
}

namespace Client::Interface {

class CDesktop;
class CDynamicDivisionButton;

// The command ids of the pages and their buttons.
namespace OptionsCommand {
inline constexpr uint32_t kClose = 416;
inline constexpr uint32_t kLoadList = 3201;
inline constexpr uint32_t kSaveList = 3202;
inline constexpr uint32_t kQuit = 3206;
inline constexpr uint32_t kQuitConfirmed = 3208;
inline constexpr uint32_t kGameMenu = 3209;
inline constexpr uint32_t kTutorial = 3210;
inline constexpr uint32_t kSettings = 3212;
inline constexpr uint32_t kBack = 3213;
inline constexpr uint32_t kAudio = 3214;
inline constexpr uint32_t kVideo = 3215;
inline constexpr uint32_t kGameplay = 3216;
inline constexpr uint32_t kSwitch = 3217;
inline constexpr uint32_t kShaderQuality = 3220;
inline constexpr uint32_t kTerrainQuality = 3221;
inline constexpr uint32_t kTextureQuality = 3222;
inline constexpr uint32_t kVolume = 3223;
inline constexpr uint32_t kKillCamera = 3224;
inline constexpr uint32_t kSelect = 3225;
inline constexpr uint32_t kDelete = 3226;
inline constexpr uint32_t kConfirm = 3227;
inline constexpr uint32_t kAskDelete = 3228;
inline constexpr uint32_t kSave = 3229;
inline constexpr uint32_t kDeleteConfirmed = 3230;
inline constexpr uint32_t kLoad = 3231;
inline constexpr uint32_t kOverwrite = 3233;
inline constexpr uint32_t kYes = 3234;
inline constexpr uint32_t kNo = 3235;
}  // namespace OptionsCommand

// The base of every page: its desktop and the parameter the options window
// hands it each time it is shown.
class COptionsSubWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kLayer = 60;

    COptionsSubWindow(CDesktop& desktop, const SUIRect& rect, bool passive);

    CDesktop& desktop;
    uint32_t parameter = 0;

protected:
    // The group's elements into this page at the given layer offset; a
    // missing group leaves the page empty.
    void Build(uint32_t group, uint32_t layer);
};

// Page 0: load, save and quit, each by what the running game allows.
class COptionsMainWindow : public COptionsSubWindow {
public:
    static constexpr uint32_t kGroup = 139;
    enum ESlot : uint32_t { kLoadGame = 0, kSaveGame, kQuitGame };
    static constexpr uint32_t kQuitText = 9;
    static constexpr uint32_t kQuitTutorialText = 10;

    COptionsMainWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnVisibilityChanged(bool shown) override;

    Game::Kv::CSystem* game;
    CUINamedElements elements;
};

// Page 1: the settings menu, buttons to the three settings pages.
class COptionsOptionWindow : public COptionsSubWindow {
public:
    static constexpr uint32_t kGroup = 7;

    COptionsOptionWindow(CDesktop& desktop, const SUIRect& rect);
};

// Page 2: four volume sliders of 21 divisions, a division being 5 %.
class COptionsAudioWindow : public COptionsSubWindow {
public:
    static constexpr uint32_t kGroup = 140;
    static constexpr int32_t kSliders = 4;
    static constexpr int32_t kDivisions = 21;
    static constexpr int32_t kStep = 5;

    COptionsAudioWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    CUIWindowButtonElement* CreateImageButton(const std::string& name, const SUIRect& rect,
                                              CUIFontOutput* fontOutput, uint32_t command) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    Game::Kv::CSystem* game;
    CUINamedElements elements;
    std::array<CDynamicDivisionButton*, kSliders> sliders{};
};

// Page 3: shader, terrain and texture quality, each a pair of buttons for
// 0 and 1; the choices take effect when the page is left.
class COptionsVideoWindow : public COptionsSubWindow {
public:
    static constexpr uint32_t kGroup = 167;

    COptionsVideoWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    Game::Kv::CSystem* game;
    CUINamedElements elements;

private:
    // The pair of the setting (0 shader, 1 terrain, 2 texture).
    void Highlight(int32_t pair);
};

// Page 4: eleven switches and the kill camera.
class COptionsGameplayWindow : public COptionsSubWindow {
public:
    static constexpr uint32_t kGroup = 94;
    static constexpr int32_t kSwitches = 11;

    COptionsGameplayWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    Game::Kv::CSystem* game;
    CUINamedElements elements;
    std::array<CUIWindowButtonElement*, kSwitches> switches{};
};

// Pages 7 to 11: a question whose yes and no pass up the page's own
// commands with the page's parameter.
class COptionsConfirmWindow : public COptionsSubWindow {
public:
    static constexpr uint32_t kGroup = 171;
    // The title id that keeps the template's own title.
    static constexpr uint32_t kTemplateTitle = 1360;
    enum ESlot : uint32_t { kTitle = 0, kYes, kNo };

    COptionsConfirmWindow(CDesktop& desktop, const SUIRect& rect, uint32_t yesCommand, uint32_t noCommand,
                          uint32_t titleText);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;

    uint32_t yesCommand;
    uint32_t noCommand;
    CUINamedElements elements;
};

class COptionsWindow : public COverlayWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 4;
    static constexpr uint32_t kPageCount = 12;
    static constexpr uint32_t kNoPage = 12;
    enum EPage : uint32_t {
        kGameMenuPage = 0,
        kSettingsPage,
        kAudioPage,
        kVideoPage,
        kGameplayPage,
        kLoadPage,
        kSavePage,
        kQuitQuestion,
        kTutorialQuestion,
        kOverwriteQuestion,
        kDeleteQuestion,
        kLoadQuestion
    };

    // In main-menu mode the game menu (page 0) is not built.
    COptionsWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game, bool mainMenuMode);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;
    void UpdateOverlay(float dt) override;

    // Shows the page with the parameter and hides the others; an index
    // without a page hides them all.
    void ShowPage(uint32_t page, uint32_t pageParameter);

    bool IsMainMenuMode() const { return mainMenuMode; }
    uint32_t GetCurrentPage() const { return currentPage; }
    COptionsSubWindow* GetPage(uint32_t page) const { return page < kPageCount ? pages[page] : nullptr; }

    CUINamedElements elements;

private:
    // Where 3213 leads from the current page; kNoPage for nowhere.
    uint32_t BackTarget() const;

    bool mainMenuMode;
    uint32_t currentPage = kNoPage;
    std::array<COptionsSubWindow*, kPageCount> pages{};
};

}  // namespace Client::Interface
