// The main menu (module 2): a looping background video with the build
// label, a column of six buttons and an options window of its own; and the
// game-start module (3): up to six portraits of the hired mercenaries, their
// count, a start button and the global status bar. Main thread only.
#pragma once

#include "interface/Desktop.h"
#include "interface/InterfaceVideo.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Game::Kv {
class CSystem;
}

namespace Client::Interface {

class CGlobal;
class COptionsWindow;

class CMainMenuBGWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 170;
    static constexpr const char* kVideo = "main_menu";
    enum ESlot : uint32_t { kVersion = 0, kCopyright };

    CMainMenuBGWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    // The video's frame over the window, then the window's pass.
    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;
    // From the start while shown, looping; stopped while hidden.
    void OnVisibilityChanged(bool shown) override;
    // "Build %2.2f (%s)" into "MAIN_Version".
    void SetBuildLabel(float version, const std::u16string& text);

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CUINamedElements elements;
    std::unique_ptr<CVideo> video;
};

class CMainMenuStartWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 169;
    static constexpr uint32_t kNewGameText = 14;
    enum ESlot : uint32_t { kNewGame = 0, kContinue, kLoad, kOptions, kTutorial, kQuit };

    CMainMenuStartWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    // Continue and load are offered exactly when there is a savegame.
    void OnVisibilityChanged(bool shown) override;

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CUINamedElements elements;
};

class CMainMenu : public CModule, public CMainMenuRole {
public:
    static constexpr uint32_t kCloseOptions = 416;
    static constexpr uint32_t kLoadList = 3201;
    static constexpr uint32_t kContinue = 3203;
    static constexpr uint32_t kTutorialQuestion = 3205;
    static constexpr uint32_t kQuit = 3207;
    static constexpr uint32_t kSettings = 3212;
    // The options window's pages the menu opens it on.
    static constexpr uint32_t kSettingsPage = 1, kLoadPage = 5, kTutorialPage = 8;

    CMainMenu(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);
    ~CMainMenu() override;

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    // Escape closes the menu's own options window, as the desktop closes
    // its overlays.
    bool Update(CUIControls& input, float dt) override;
    using CModule::Update;
    void OnVisibilityChanged(bool shown) override;
    void SetBuildLabel(float version, const std::u16string& text) override;

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CMainMenuBGWindow* background;
    CMainMenuStartWindow* start;
    COptionsWindow* options;

private:
    void OpenOptions(uint32_t page);
};

class CGameStartWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 175;
    static constexpr uint32_t kLayer = 1;
    static constexpr uint32_t kPortraits = 6;
    static constexpr uint32_t kCountText = 1339, kNoneText = 1340;
    // What the portraits send; nothing is done with it.
    static constexpr uint32_t kPortraitCommand = 3237;
    enum ESlot : uint32_t { kStart = 0, kCount };

    CGameStartWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    // Collects the portraits by their template parameter.
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CUINamedElements elements;
    std::array<CUIWindowButtonElement*, kPortraits> portraits{};
    CGlobal* statusBar;
    // Shown by the last update.
    uint32_t shown = 0;
};

class CGameStart : public CModule, public CGameStartRole {
public:
    CGameStart(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    // The status bar, with the world's state.
    void RefreshStatus(Logic::Kv::CWorld& world) override;

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CGameStartWindow* window;
};

}  // namespace Client::Interface
