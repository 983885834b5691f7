// The new campaign's way to its first level in the program run in process:
// "New game" clicked on the main menu through the scripted pointer, the
// deployed squad found and sent to the outpost by the rules' travel order.
#pragma once

#include "client/ClientApplication.h"
#include "interface/Desktop.h"
#include "interface/MainMenu.h"
#include "logic/world/World.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "tests/support/ScriptedInput.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "ui/UIWindowElements.h"

#include <functional>

namespace ClientTest {

// The program with a script run after each of its updates, given the
// update's number; the script answers false to end the loop.
class CScriptedApplication : public Client::CApplication {
public:
    bool Update(float dt) override
    {
        ++frames;
        const bool going = Client::CApplication::Update(dt);
        if (script && !script(frames))
            quit = true;
        return going;
    }
    std::function<bool(int)> script;
    int frames = 0;
};

// Over a button, pressed, released: one step a frame; true once released.
class CClick {
public:
    bool Step(const CUIWindowButtonElement& button)
    {
        auto* pointer = dynamic_cast<testinput::CScriptedInput*>(CCntrlMain::GetInstance());
        if (pointer == nullptr)
            return false;
        pointer->Pointer((button.rect.left + button.rect.right) / 2, (button.rect.top + button.rect.bottom) / 2,
                         step == 1);
        return ++step == 3;
    }

private:
    int step = 0;
};

// "New game" on the main menu once its start window shows, else null.
inline const CUIWindowButtonElement* NewGameButton(Client::Interface::CDesktop& desktop)
{
    using Client::Interface::CDesktop;
    auto* menu = dynamic_cast<Client::Interface::CMainMenu*>(desktop.GetModule(CDesktop::kMainMenu));
    if (menu == nullptr || desktop.GetCurrentModule() != CDesktop::kMainMenu || !menu->start->IsVisible())
        return nullptr;
    return menu->start->elements.Button(Client::Interface::CMainMenuStartWindow::kNewGame);
}

// The player's squad with members, once the campaign has deployed it.
inline const Logic::Kv::CWorldObjectPlayerSquad* DeployedSquad(const Logic::Kv::CWorld& world)
{
    for (const auto& squad : world.GetTroopManager().GetPlayerSquads())
        if (squad->GetMemberCount() != 0)
            return squad.get();
    return nullptr;
}

// The rules' travel order: the squad to "Outpost" over the terrain; false
// when the outpost is missing or the order refused.
inline bool SendToOutpost(Logic::Kv::CWorld& world, const Logic::Kv::CWorldObjectPlayerSquad& squad)
{
    Logic::Kv::CWorldObjectLocation* outpost =
        world.GetWorldMap().GetLocations().FindLocation(Tools::Demo::Campaign::kOutpostLocationId);
    auto& moving = const_cast<Logic::Kv::CWorldObjectPlayerSquad&>(squad);
    return outpost != nullptr && moving.TravelTo(outpost, Logic::Kv::CWorldObjectSquad::MODE_TERRAIN, false);
}

}  // namespace ClientTest
