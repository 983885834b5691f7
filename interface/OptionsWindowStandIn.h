// Stand-in for the options window until it lands (which deletes this
// file): an overlay that keeps the page it was asked for and, on the
// tutorial question (page 8), offers a yes button that sends 3234 (passed
// up as 3210) and a no button that sends 3235 (passed up as 416), so that
// the main menu's tutorial path can be clicked through. Main thread only.
#pragma once

#include "interface/OverlayWindow.h"

#include <cstdint>

class CUIWindowTextButton;

namespace Client::Interface {

class COptionsWindow : public COverlayWindow {
public:
    static constexpr uint32_t kNoPage = 12;
    static constexpr uint32_t kTutorialPage = 8;
    static constexpr uint32_t kYes = 3234, kNo = 3235;

    COptionsWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game, bool mainMenuMode);

    void ShowPage(uint32_t page, uint32_t parameter);
    uint32_t GetCurrentPage() const { return page; }
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void UpdateOverlay(float dt) override;

    bool mainMenuMode;
    CUIWindowTextButton* yes;
    CUIWindowTextButton* no;

private:
    uint32_t page = kNoPage;
};

}  // namespace Client::Interface
