/*
 * Shows one page number at a time and turns the commands of its two buttons into the ones handed
 * to the base class. ShowPage is where the page changes, and both the buttons' visibility and the
 * translation in HandleCommand follow from it.
 */
#include "interface/OptionsWindowStandIn.h"

#include "interface/Desktop.h"
#include "ui/UIWindowElements.h"

namespace Client::Interface {

namespace {

constexpr SUIRect kYesRect{440, 600, 600, 640};
constexpr SUIRect kNoRect{680, 600, 840, 640};
constexpr uint32_t kTutorialCommand = 3210, kCloseCommand = 416;

}  // namespace

COptionsWindow::COptionsWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game, bool mainMenuMode)
    : COverlayWindow(&desktop, rect, game), mainMenuMode(mainMenuMode)
{
    CUIFontOutput* output = desktop.GetFontOutput("ButtonPlayerStatus");
    yes = new CUIWindowTextButton(kYesRect, output, kYes, u"Yes");
    no = new CUIWindowTextButton(kNoRect, output, kNo, u"No");
    AddChild(yes);
    AddChild(no);
    // Comes last because ShowPage touches both buttons, which must exist by then; on kNoPage both
    // end up hidden.
    ShowPage(kNoPage, 0);
}

void COptionsWindow::ShowPage(uint32_t shownPage, uint32_t /*parameter*/)
{
    page = shownPage;
    SetVisible(yes, page == kTutorialPage);
    SetVisible(no, page == kTutorialPage);
}

bool COptionsWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    if (page == kTutorialPage && command == kYes)
        return COverlayWindow::HandleCommand(secondary, kTutorialCommand, 0);
    if (page == kTutorialPage && command == kNo)
        return COverlayWindow::HandleCommand(secondary, kCloseCommand, 0);
    // Either button command on another page goes up with its own number.
    return COverlayWindow::HandleCommand(secondary, command, parameter);
}

void COptionsWindow::UpdateOverlay(float /*dt*/) {}

}  // namespace Client::Interface
