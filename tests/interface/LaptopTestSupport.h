// What the laptop's tests share: a new game on the strategic map with the
// game's laptop among the status windows' test modules, the item
// descriptions that price its pages, clicks on its tabs, and buttons of the
// test's own that send a page the commands no shown button sends.
#pragma once

#include "tests/interface/StatusWindowsTestSupport.h"

#include "game/ItemDescriptionSets.h"
#include "interface/Laptop.h"
#include "logic/world/CharacterDatabase.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <cstdint>
#include <memory>

namespace dtest {

// The first button under the window sending the command (with the
// parameter unless it is negative); null when there is none.
inline CUIWindowButtonElement* FindButton(const CUIWindow& window, uint32_t command, int64_t parameter = -1)
{
    for (CUIWindow* child : window.Children()) {
        auto* button = dynamic_cast<CUIWindowButtonElement*>(child);
        if (button != nullptr && button->command == command && (parameter < 0 || button->parameter == parameter))
            return button;
        if (CUIWindowButtonElement* below = FindButton(*child, command, parameter))
            return below;
    }
    return nullptr;
}

class LaptopWindowsTest : public StatusWindowsTest {
protected:
    static constexpr SUIRect kSpareButtonRect{20, 960, 120, 1000};

    // A new game on the strategic map over the creators with the game's
    // laptop added, its windows built on the screen. The items price the
    // shop's orders and the mercenaries' kits, as at the game's start.
    void StartWithLaptop(Client::Interface::SDesktopCreators creators,
                         const SUIRect& screen = SUIRect{0, 0, 1280, 1024})
    {
        using Client::Interface::CDesktop;
        creators.overlays[CDesktop::kLaptop] = Client::Interface::GameWindowCreators().overlays[CDesktop::kLaptop];
        sets = Game::Kv::LoadItemDescriptions(dataFolder, rules->GetCharacterDatabase());
        game->StartNewGame(0);
        MakeDesktop(creators, screen);
        desktop->SwitchModule(CDesktop::kStrategicMap, false);
        bar = statusModules[CDesktop::kStrategicMap]->bar;
        laptop = dynamic_cast<Client::Interface::CLaptopWindow*>(desktop->GetOverlay(CDesktop::kLaptop));
        ASSERT_NE(laptop, nullptr);
    }
    // The laptop opened by the status bar's button.
    void OpenLaptop()
    {
        Click(bar->elements.Button(Client::Interface::CGlobal::kLaptop)->rect);
        SettleOverlay();
    }
    void ClickTab(uint32_t tab) { Click(laptop->tabs.Element(tab)->rect); }
    // A click on a button of the test's own in the window, sending the
    // command; the button goes again afterwards.
    void ClickSpareButton(CUIWindow& window, uint32_t command, uint32_t parameter = 0)
    {
        auto button = std::make_unique<CUIWindowTextButton>(
            kSpareButtonRect, desktop->GetFontOutput("ButtonPlayerStatus"), command, u"Go");
        button->parameter = parameter;
        button->layer = 250;
        window.AddChild(button.get());
        Click(button->rect);
        window.RemoveChild(button.get());
    }

    Game::Kv::SItemDescriptionSets sets;
    Client::Interface::CGlobal* bar = nullptr;
    Client::Interface::CLaptopWindow* laptop = nullptr;
};

}  // namespace dtest
