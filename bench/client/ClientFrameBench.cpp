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

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "client/ClientApplication.h"
#include "client/ClientSystem.h"
#include "display/DspEngine.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "game/AudioManager.h"
#include "game/KvSystem.h"
#include "game/PlayerFeedback.h"
#include "game/WorldView.h"
#include "interface/Desktop.h"
#include "interface/InterfaceManager.h"
#include "interface/ScreenFade.h"
#include "platform/win32/Win32Registry.h"
#include "tests/support/ScriptedInput.h"
#include "tests/support/TutorialClicks.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/demodata/DemoDataArchives.h"
#include "tools/demodata/DemoDataContent.h"
#include "ui/UITemplates.h"

namespace {

constexpr float kDt = 1.0f / 30.0f;
constexpr float kLightMapRadius = 100000.0f;

void SetRegistryValue(const std::string& keyPath, const char* name, DWORD type, const std::string& bytes)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Tovarin\\" + keyPath).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        std::abort();
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()));
    RegCloseKey(key);
}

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
struct STutorial {
    STutorial()
    {
        display = ToolSharedWindowedDisplay();
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-clientbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        const Tools::Demo::CDemoSet set = Tools::Demo::BuildDemoSet();
        std::ostringstream log;
        std::string why;
        if (set.Failed() || !Tools::Demo::WriteDemoArchives(set, folder, Tools::Demo::kDemoContainerKey, log, why))
            std::abort();
        Win32SetRegistryFile(folder + "/registry.txt");
        SetRegistryValue("FerrowindRekindledDemo\\data", "container_key", REG_SZ,
                         std::string(Tools::Demo::kDemoContainerKey) + '\0');
        const uint32_t one = 1;
        SetRegistryValue("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, REG_DWORD,
                         std::string(reinterpret_cast<const char*>(&one), 4));
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        std::filesystem::current_path(folder);

        // The input service the menu's clicks come through, the program's
        // own for the rest of the process.
        input = new testinput::CScriptedInput;
        application = std::make_unique<Client::CApplication>();
        application->PreInit();
        application->workingFolder = folder + "/";
        application->Setup();
        if (!application->InitGame())
            std::abort();
        system = application->GetSystem();
        game = system->GetGame();
        testinput::CTutorialClicks clicks;
        bool entered = false;
        for (int i = 0; i < 4000 && !entered; ++i)
            entered = SteppedFrame(clicks);
        if (!entered || game->GetLevel() == nullptr ||
            system->GetDesktop()->GetCurrentModule() != Client::Interface::CDesktop::kCombatHUD)
            std::abort();
        // The entry's fade over.
        for (int i = 0; i < 60; ++i)
            SteppedFrame(clicks);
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

    // A frame as the program's loop makes it, input polled first, then the
    // next click; whether the tutorial's level is in.
    bool SteppedFrame(testinput::CTutorialClicks& clicks)
    {
        input->Update();
        system->Update(kDt);
        const bool entered = clicks.Step(system);
        if (display->BeginFrame()) {
            system->Render();
            display->EndFrame();
        }
        return entered;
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

    CDspMainDX9* display = nullptr;
    testinput::CScriptedInput* input = nullptr;
    std::string folder;
    std::unique_ptr<Client::CApplication> application;
    Client::CSystem* system = nullptr;
    Game::Kv::CSystem* game = nullptr;
    CDirectOverlay overlay;
    int32_t frame = 0;
};

// The demo set's folder, removed as the process ends (the application left
// in place may hold its files open still, which does not stop that).
struct SRemovedAtExit {
    std::string folder;
    ~SRemovedAtExit()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

STutorial& Tutorial()
{
    // Left to the process's end: the application's end releases what the
    // shared display's other users still hold.
    static STutorial* tutorial = new STutorial;
    static const SRemovedAtExit removed{tutorial->folder};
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
