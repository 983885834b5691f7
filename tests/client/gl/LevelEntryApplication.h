// What the frame tests of a level share: the program on the OpenGL back end
// over the demo set at the lit scene's size; an application that runs the
// player's steps until it has captured one frame of a level under the combat
// HUD; and one that captures the level alone, the screen fade set and the
// HUD hidden.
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

// The program in process, the player's step after each update, until a
// frame of a level under the combat HUD is captured (or the frame limit is
// reached): the first frame the level is in and ReadyToCapture agrees is
// drawn by Capture on the OpenGL back end instead of the program's own way.
class CLevelFrameApplication : public Client::CApplication {
public:
    bool Update(float dt) override
    {
        const bool going = Client::CApplication::Update(dt);
        Step();
        if (captured || ++frames > frameLimit)
            quit = true;
        return going;
    }

    void Render() override
    {
        Client::CSystem* system = GetSystem();
        Game::Kv::CSystem* game = system != nullptr ? system->GetGame() : nullptr;
        if (captured || game == nullptr || game->GetLevel() == nullptr ||
            system->GetDesktop()->GetCurrentModule() != Client::Interface::CDesktop::kCombatHUD ||
            !ReadyToCapture(*game)) {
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
        Capture(device, *system, *game);
    }

    bool captured = false;
    bool onOpenGL = false;
    int frames = 0;

protected:
    // The player's input after each update.
    virtual void Step() {}
    virtual bool ReadyToCapture(Game::Kv::CSystem&) { return true; }
    // Draws the frame in place of the program's drawing and keeps it.
    virtual void Capture(IDirect3DDevice9* device, Client::CSystem& system, Game::Kv::CSystem& game) = 0;

    int frameLimit = 4000;
};

class CLevelEntryApplication : public CLevelFrameApplication {
public:
    // How far the entry's fade-back has run when the frame is drawn, past
    // its delay, as a share of its length: 1 once the black has gone.
    float fadeShare = 1.0f;
    int32_t fadeState = -1;
    float alpha = -1.0f;
    SLevelFrame frame;

protected:
    void Capture(IDirect3DDevice9* device, Client::CSystem& system, Game::Kv::CSystem& game) override
    {
        Client::CFadeQuad& fade = system.GetFade();
        fadeState = fade.state;
        fade.elapsed = fade.fadeOutDelay + fade.fadeOutDuration * fadeShare;
        fade.Update(0.0f);
        alpha = fade.GetAlpha();

        // The level alone: the combat HUD's panels are the interface's, not
        // the scene the reference draws.
        CUIWindow::SetVisible(system.GetDesktop()->GetModule(Client::Interface::CDesktop::kCombatHUD), false);
        frame.Capture(device, game, [this] { Client::CApplication::Render(); });
        Captured(game);
    }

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
