// What the frame tests of a level's entry share: the program on the OpenGL
// back end over the demo set at the lit scene's size, and an application
// that captures the first frame the combat HUD shows a level in, the screen
// fade set and the HUD hidden.
#pragma once

#include "client/ClientSystem.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/ScreenFade.h"
#include "tests/client/DemoSetFixture.h"
#include "tests/client/gl/LevelFrameCapture.h"

#include <cstdint>
#include <cstdlib>

namespace gltest {

class CLevelEntryApplication : public Client::CApplication {
public:
    void Render() override
    {
        Client::CSystem* system = GetSystem();
        Game::Kv::CSystem* game = system != nullptr ? system->GetGame() : nullptr;
        if (captured || game == nullptr || game->GetLevel() == nullptr ||
            system->GetDesktop()->GetCurrentModule() != Client::Interface::CDesktop::kCombatHUD) {
            Client::CApplication::Render();
            return;
        }
        captured = true;
        IDirect3DDevice9* device = DspEngine().displayDX9->Device();
        onOpenGL = platform::d3d9::test::GLBackendOf(device) != nullptr;
        if (!onOpenGL) {
            Client::CApplication::Render();
            return;
        }
        Client::CFadeQuad& fade = system->GetFade();
        fadeState = fade.state;
        fade.elapsed = fade.fadeOutDelay + fade.fadeOutDuration * fadeShare;
        fade.Update(0.0f);
        alpha = fade.GetAlpha();

        // The level alone: the combat HUD's panels are the interface's, not
        // the scene the reference draws.
        CUIWindow::SetVisible(system->GetDesktop()->GetModule(Client::Interface::CDesktop::kCombatHUD), false);
        frame.Capture(device, *game, [this] { Client::CApplication::Render(); });
        Captured(*game);
    }

    // How far the entry's fade-back has run when the frame is drawn, past
    // its delay, as a share of its length: 1 once the black has gone.
    float fadeShare = 1.0f;
    bool captured = false;
    bool onOpenGL = false;
    int32_t fadeState = -1;
    float alpha = -1.0f;
    SLevelFrame frame;

protected:
    // What else is read off the game once the frame is captured.
    virtual void Captured(Game::Kv::CSystem&) {}
};

// The program's own choice of back end, OpenGL on llvmpipe, without its
// intro and at the frame's size.
class CLevelEntryFrameTest : public ClientTest::CDemoSetFixture {
protected:
    void SetUp() override
    {
        CDemoSetFixture::SetUp();
        unsetenv(platform::d3d9::kBackendVariable);
        // The fixture's call log keeps the draws the reference repeats.
        setenv(platform::d3d9::kBackendVariable, "opengl", 1);
        UseSoftwareRendering();
        SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
        SetDword("FerrowindRekindledDemo\\display", "resolution_w", SLevelFrame::kWidth);
        SetDword("FerrowindRekindledDemo\\display", "resolution_h", SLevelFrame::kHeight);
    }
};

}  // namespace gltest
