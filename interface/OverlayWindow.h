// The base of every full-screen window opened over the current module: it
// fades in and out, keeps input away from its elements while it fades,
// pauses the game while it is open and plays the closing sound. Its
// background image view is its first child, beneath the template the
// subclass instantiates. Main thread only.
#pragma once

#include "ui/UIWindow.h"
#include "ui/UIWindowElements.h"

#include <cstdint>

class CUIWindowImageView;

namespace Game::Kv {
class CSystem;
}

namespace Client::Interface {

class CDesktop;

class COverlayWindow : public CUIWindow {
public:
    static constexpr float kCurve = 4.0f;
    static constexpr float kFadeIn = 0.3f;
    static constexpr float kFadeOut = 0.4f;
    static constexpr int32_t kCloseSound = 11;
    static constexpr uint8_t kBackgroundLayer = 60;

    // The background view needs the font output "Background_Overlapping_Inactive"
    // of the desktop; without it the overlay has none (logged).
    COverlayWindow(CDesktop* desktop, const SUIRect& rect, Game::Kv::CSystem* gameSystem);

    // Advances the fade; takes the input without passing it on while fading;
    // hides the window when the fade-out ends.
    bool Update(CUIControls& input, float dt) override;

    // Called by the desktop once per frame while the overlay is visible.
    virtual void UpdateOverlay(float dt) = 0;
    // True when the overlay handles a cancel request itself.
    virtual bool HandlesCancel();
    virtual void PreRender();
    virtual void OnClose();

    // Fades in from alpha 0, pauses the game when pausesGame, shows it.
    void Open();
    // Fades out, plays the closing sound, returns the pause to plan mode.
    void Close();

    CDesktop* GetDesktop() const { return desktop; }
    CUIWindowImageView* GetBackground() const { return background; }

    bool pausesGame = true;
    CUIFader fader;

protected:
    CDesktop* desktop;
    Game::Kv::CSystem* gameSystem;

private:
    // Clears the menu-open flag and lets plan mode decide the pause.
    void ReleasePause();

    CUIWindowImageView* background = nullptr;
};

}  // namespace Client::Interface
