/*
 * Runs the opening and closing of an overlay through its fader. Open and Close only start a fade;
 * Update advances it and hides the window once the fader reports that nothing is left to show. The
 * pause is taken in Open and given back through ReleasePause.
 */
#include "interface/OverlayWindow.h"

#include "base/BaseLog.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"

namespace Client::Interface {

COverlayWindow::COverlayWindow(CDesktop* desktop, const SUIRect& rect, Game::Kv::CSystem* gameSystem)
    : CUIWindow(rect, WF_MODAL), desktop(desktop), gameSystem(gameSystem)
{
    CUIFontOutput* output = desktop->GetFontOutput("Background_Overlapping_Inactive");
    if (output == nullptr) {
        BaseLog("interface: no font output \"Background_Overlapping_Inactive\"; the overlay has no background");
        return;
    }
    background = new CUIWindowImageView(rect, output);
    background->layer = kBackgroundLayer;
    AddChild(background);
}

bool COverlayWindow::HandlesCancel()
{
    return false;
}

void COverlayWindow::PreRender() {}

void COverlayWindow::OnClose() {}

void COverlayWindow::Open()
{
    fader.StartFadeIn(kCurve, kFadeIn);
    // Alpha drops to 0 before the window becomes visible, so it cannot appear at its old opacity.
    SetAlpha(0.0f, true);
    if (pausesGame && gameSystem != nullptr) {
        gameSystem->menuOpen = 1;
        gameSystem->SetPaused(true);
    }
    SetVisible(this, true);
}

void COverlayWindow::Close()
{
    fader.StartFadeOut(kCurve, kFadeOut);
    desktop->PlaySound(kCloseSound);
    OnClose();
    if (pausesGame)
        ReleasePause();
}

void COverlayWindow::ReleasePause()
{
    if (gameSystem == nullptr)
        return;
    gameSystem->menuOpen = 0;
    // A game in plan mode stays paused after the overlay has gone.
    gameSystem->SetPaused(gameSystem->planMode != 0);
}

bool COverlayWindow::Update(CUIControls& input, float dt)
{
    if (fader.Update(this, dt)) {
        if (fader.state == CUIFader::kFadingIn || fader.state == CUIFader::kFadingOut)
            return true;
        return CUIWindow::Update(input, dt);
    }
    if (IsVisible()) {
        SetVisible(this, false);
        // Close has released the pause already; doing so again applies the plan mode as it stands
        // now.
        if (pausesGame)
            ReleasePause();
    }
    return false;
}

}  // namespace Client::Interface
