// What the satellite map's tests share: the game desktop over the demo data
// set with a game system whose rules hold a new campaign deployed on the
// set's world, a satellite map in a parent window that records the tool
// tips it sends up, and frames of scripted input and drawing.
#pragma once

#include "tests/interface/DesktopTestSupport.h"

#include "interface/StrategicMapObjects.h"
#include "interface/StrategicMapSatellite.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"

#include <filesystem>
#include <string>
#include <vector>

namespace smtest {

using Client::Interface::CStrategicMapSatellite;

// Keeps every tool tip its children send up, and passes it on.
class CToolTipRecorder : public CUIWindow {
public:
    explicit CToolTipRecorder(const SUIRect& rect) : CUIWindow(rect, WF_PASSIVE) {}
    void ShowToolTip(const std::u16string& text) override
    {
        tips.push_back(text);
        CUIWindow::ShowToolTip(text);
    }
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override
    {
        commands.push_back({secondary, command, parameter});
        return true;
    }
    std::vector<std::u16string> tips;
    struct SCommand {
        uint32_t secondary, command, parameter;
    };
    std::vector<SCommand> commands;
};

class StrategicMapTest : public dtest::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        userFolder = dtest::DemoFolder().root + "/user/";
        std::filesystem::create_directories(userFolder + "saves");
        game = std::make_unique<Game::Kv::CSystem>(dataFolder, userFolder, nullptr, nullptr);
        game->CreateWorld(0);
        MakeDesktop();
        recorder = new CToolTipRecorder(desktop->rect);
        desktop->AddChild(recorder);
    }

    Logic::Kv::CWorld* World() const
    {
        Logic::Kv::CSystem* rules = game->GetKvLogicSystem();
        return rules != nullptr ? rules->GetWorld() : nullptr;
    }

    // A new campaign with the start kit deployed as squad 0 of four members.
    void StartCampaign()
    {
        game->StartNewGame(0);
        World()->StartDeployment2();
    }

    CStrategicMapSatellite& MakeView(const SUIRect& rect, uint32_t bits)
    {
        view = new CStrategicMapSatellite(*desktop, rect, game.get(), bits);
        recorder->AddChild(view);
        return *view;
    }

    // The view's camera at once where it is aimed.
    void Settle()
    {
        view->zoom = view->targetZoom;
        view->centre = view->targetCentre;
        view->viewOffset = view->ComputeViewOffset(view->centre, view->zoom);
    }

    // One frame: the input pass, then the drawing pass (which smooths the camera).
    void Step(float dt = 0.05f)
    {
        input->Update();
        desktop->Update(dt);
        desktop->Display().BeginFrame();
        desktop->Render(1280.0f, 1024.0f);
    }

    std::string userFolder;
    CToolTipRecorder* recorder = nullptr;
    CStrategicMapSatellite* view = nullptr;
};

}  // namespace smtest
