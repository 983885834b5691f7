// Test support: the player's way from the main menu into the tutorial with
// the scripted pointer, one step a frame: "Tutorial", then the question's
// yes once its page has faded in; over the button, pressed, released.
#pragma once

#include "client/ClientSystem.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/MainMenu.h"
#include "interface/OptionsWindow.h"
#include "tests/support/ScriptedInput.h"
#include "ui/UIWindowElements.h"

#include <cstdint>

namespace testinput {

class CTutorialClicks {
public:
    // One frame's step, after the client system's update; true once the
    // tutorial's level is in (the pointer let go then).
    bool Step(Client::CSystem* system)
    {
        auto* pointer = dynamic_cast<CScriptedInput*>(CCntrlMain::GetInstance());
        if (pointer == nullptr || system == nullptr || system->GetGame() == nullptr || system->GetDesktop() == nullptr)
            return false;
        Client::Interface::CDesktop& desktop = *system->GetDesktop();
        if (system->GetGame()->GetLevel() != nullptr) {
            pointer->Pointer(0, 0, false);
            return true;
        }
        auto* menu =
            dynamic_cast<Client::Interface::CMainMenu*>(desktop.GetModule(Client::Interface::CDesktop::kMainMenu));
        if (menu == nullptr || desktop.GetCurrentModule() != Client::Interface::CDesktop::kMainMenu)
            return false;
        if (step == 0) {
            const CUIWindowButtonElement* target = nullptr;
            if (!menu->options->IsVisible())
                target = menu->start->elements.Button(Client::Interface::CMainMenuStartWindow::kTutorial);
            else if (menu->options->fader.state == CUIFader::kShown)
                target = FindVisibleButton(*menu->options, Client::Interface::OptionsCommand::kYes);
            if (target == nullptr)
                return false;
            x = (target->rect.left + target->rect.right) / 2;
            y = (target->rect.top + target->rect.bottom) / 2;
        }
        pointer->Pointer(x, y, step == 1);
        step = (step + 1) % 3;
        return false;
    }

    static const CUIWindowButtonElement* FindVisibleButton(const CUIWindow& window, uint32_t command)
    {
        for (const CUIWindow* child : window.Children()) {
            if (!child->IsVisible())
                continue;
            if (const auto* button = dynamic_cast<const CUIWindowButtonElement*>(child);
                button != nullptr && button->command == command)
                return button;
            if (const CUIWindowButtonElement* found = FindVisibleButton(*child, command))
                return found;
        }
        return nullptr;
    }

private:
    int step = 0;
    int32_t x = 0, y = 0;
};

}  // namespace testinput
