// One tactical frame of the tutorial level through the client system
// (Update, then Render into the headless device with its call log off), the
// program started in process on the demo data set, beside the game system's
// and the desktop's calls it comes down to, made directly: the fade, the
// interface manager's update, the game's sounds, the game's tick, the camera
// to the desktop, the active windows, the module's pre-render, the fog of
// war and the game's frame with the desktop and the fade drawn over it, the
// feedback over the characters among the desktop's drawing. What the client
// adds is its choice by module and its checks of the level and the quit flag.
// The start-up ends on the main menu: the scripted pointer clicks
// "Tutorial" and the question's yes, as the player does.
// goal: 1.05x ClientTacticalFrameDirectly for ClientTacticalFrame -- the client's own work per frame is its choice by module and a few checks, nothing drawn or updated twice
#include <benchmark/benchmark.h>

#include <vector>

#include "DemoProgram.h"
#include "display/DspEngine.h"
#include "display/DspView.h"
#include "game/AudioManager.h"
#include "game/PlayerFeedback.h"
#include "game/WorldView.h"
#include "interface/Desktop.h"
#include "interface/InterfaceManager.h"
#include "interface/ScreenFade.h"
#include "tests/support/TutorialClicks.h"
#include "ui/UITemplates.h"

namespace {

using benchclient::kDt;
constexpr float kLightMapRadius = 100000.0f;

// The desktop and the fade over the game's frame, as the client system
// draws them.
class CDirectOverlay final : public CDspPostRender {
public:
    void CollectSnapshotItems(std::vector<CDspPostEffect*>& items) override { manager->AddPostEffects(items); }
    void RenderOverlay(uint32_t width, uint32_t height) override
    {
        if (manager->hideDesktop == 0)
            manager->GetDesktop()->Render(float(width), float(height));
        Client::RenderFadeQuad(*view, *fade);
    }
    Client::Interface::CInterfaceManager* manager = nullptr;
    CDspView* view = nullptr;
    Client::CFadeQuad* fade = nullptr;
};

// The program in process on the demo set, its start-up run and the
// tutorial entered from the main menu.
struct STutorial : benchclient::CDemoProgram {
    STutorial()
    {
        testinput::CTutorialClicks clicks;
        if (!FramesUntil(4000, [&] { return clicks.Step(system); }) || !InLevel())
            benchclient::Fail("the tutorial's level was not entered");
        // The entry's fade over and the yard settled: its first 1,400 frames
        // or so cost up to twice a later one, so a side timed first would
        // pay for them.
        for (int i = 0; i < 3000; ++i)
            Frame([&] { return clicks.Step(system); });
        overlay.manager = system->GetInterfaceManager();
        overlay.view = game->GetWorldView()->GetView();
        overlay.fade = &system->GetFade();
        frame = system->GetFrame();
    }

    void ClientFrame()
    {
        system->Update(kDt);
        if (display->BeginFrame()) {
            system->Render();
            display->EndFrame();
        }
    }

    // The same calls, made one by one.
    void DirectFrame()
    {
        Client::Interface::CDesktop& desktop = *system->GetDesktop();
        system->GetFade().Update(kDt);
        system->GetInterfaceManager()->Update(kDt);
        if (Game::Kv::CAudioManager* audio = game->GetAudioManager())
            audio->Update(kDt, CMatVector3(0.0f, 0.0f, 0.0f));
        game->Tick(kDt, kLightMapRadius, ++frame, 0);
        if (const CUITemplates* templates = desktop.GetTemplates()) {
            const Game::Kv::SFeedbackDrawing drawing{desktop, *templates,
                                                     desktop.GetFontOutput(Client::CSystem::kFeedbackOutput),
                                                     desktop.feedbackFallback};
            game->DrawOverlays(drawing);
        }
        DspCopyCameraState(desktop.camera, game->GetWorldView()->GetView()->camera);
        desktop.UpdateActiveWindows();
        if (display->BeginFrame()) {
            if (auto* module =
                    dynamic_cast<Client::Interface::CModule*>(desktop.GetModule(Client::Interface::CDesktop::kCombatHUD)))
                module->PreRender();
            game->RenderFogOfWar();
            game->Render(&overlay, uint32_t(frame));
            display->EndFrame();
        }
    }

    CDirectOverlay overlay;
    int32_t frame = 0;
};

STutorial& Tutorial()
{
    // Left to the process's end: the application's end releases what the
    // shared display's other users still hold.
    static STutorial* tutorial = new STutorial;
    static const benchclient::SRemovedAtExit removed{tutorial->folder};
    return *tutorial;
}

void ClientTacticalFrame(benchmark::State& state)
{
    STutorial& tutorial = Tutorial();
    for (auto _ : state)
        tutorial.ClientFrame();
}
BENCHMARK(ClientTacticalFrame);

void ClientTacticalFrameDirectly(benchmark::State& state)
{
    STutorial& tutorial = Tutorial();
    for (auto _ : state)
        tutorial.DirectFrame();
}
BENCHMARK(ClientTacticalFrameDirectly);

}  // namespace
