// What the laptop's picture tests share: the game desktop with the laptop
// overlay over the demo set's world, the laptop opened, and clicks through
// the scripted input at an element's centre.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "game/ItemDescriptionSets.h"
#include "interface/Desktop.h"
#include "interface/Laptop.h"
#include "logic/System.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"

namespace uitest {

class CLaptopFrameTest : public CGameDesktopFrameTest {
protected:
    static constexpr uint32_t kWidth = 1280, kHeight = 1024;
    static constexpr D3DCOLOR kBackground = 0xFF203040u;

    explicit CLaptopFrameTest(std::string prefix) : CGameDesktopFrameTest(std::move(prefix), 0) {}

    // A press and release at the centre of at, the pointer then parked in
    // the corner so that no hover stays on what is drawn.
    void Click(const SUIRect& at)
    {
        const int32_t x = (at.left + at.right) / 2, y = (at.top + at.bottom) / 2;
        input->Pointer(x, y);
        Frame();
        input->Pointer(x, y, true);
        Frame();
        input->Pointer(x, y);
        Frame();
        input->Pointer(kWidth - 4, kHeight - 4);
    }

    // The demo set's game started anew with the item descriptions that price
    // the laptop's pages; its rules, null (the test failed) without them.
    Logic::Kv::CSystem* StartDemoGame(std::string& data)
    {
        data = MakeDemoGame();
        Logic::Kv::CSystem* rules = game->GetKvLogicSystem();
        if (rules == nullptr) {
            ADD_FAILURE() << "the game has no rules";
            return nullptr;
        }
        sets = Game::Kv::LoadItemDescriptions(data, rules->GetCharacterDatabase());
        game->StartNewGame(0);
        return rules;
    }

    // The desktop over the data folder with the laptop overlay (and the
    // dialog window's, for the calls its contact button places), the laptop
    // opened and its opening run out; the laptop's window (null when the
    // overlay is not one).
    Client::Interface::CLaptopWindow* OpenLaptop(const std::string& data, bool withDialog = false)
    {
        using Client::Interface::CDesktop;
        auto made = withDialog ? MakeOverlayDesktop(game.get(), data, {CDesktop::kLaptop, CDesktop::kDialog}, kWidth,
                                                    kHeight)
                               : MakeOverlayDesktop(game.get(), data, {CDesktop::kLaptop}, kWidth, kHeight);
        desktop = made.get();
        desktop_ = std::move(made);
        auto* laptop = dynamic_cast<Client::Interface::CLaptopWindow*>(desktop->GetOverlay(CDesktop::kLaptop));
        if (laptop == nullptr)
            return nullptr;
        input->Pointer(kWidth - 4, kHeight - 4);
        desktop->OpenOverlay(CDesktop::kLaptop);
        for (int i = 0; i < 12; ++i)
            Frame();
        return laptop;
    }

    // The demo game started with the player holding the base, where the
    // shop's tab serves, and the laptop opened over it; null (the test
    // failed) when either did not come about.
    Client::Interface::CLaptopWindow* OpenLaptopHoldingTheBase(std::string& data)
    {
        Logic::Kv::CSystem* rules = StartDemoGame(data);
        if (rules == nullptr)
            return nullptr;
        for (const auto& [id, location] : rules->GetWorld()->GetWorldMap().GetLocations().GetLocations())
            if (location->GetFunction() == Logic::Kv::LOCATION_FUNCTION_PLAYER_BASE)
                location->SetOwner(0);
        Client::Interface::CLaptopWindow* laptop = OpenLaptop(data);
        if (laptop == nullptr)
            ADD_FAILURE() << "the desktop has no laptop";
        return laptop;
    }

    // The game desktop OpenLaptop made (owned by the frame test).
    Client::Interface::CDesktop* desktop = nullptr;
    // The item descriptions the laptop's pages show, kept for the test's run.
    Game::Kv::SItemDescriptionSets sets;
};

}  // namespace uitest
