// Stand-in for the main menu module until the main menu comes (which
// deletes this file): a window over the whole desktop that asks for the
// tutorial (command 3210) at its first module update, so that the
// start-up still ends in the tutorial level.
#pragma once

#include "interface/Desktop.h"

#include <cstdint>

namespace Client {

class CMainMenuStandIn : public Interface::CModule {
public:
    static constexpr uint32_t kTutorialCommand = 3210;

    explicit CMainMenuStandIn(const SUIRect& rect);

    void UpdateModule(float dt) override;

    // The creator for the desktop's module table.
    static Interface::CModule* Create(Interface::CDesktop& desktop, const SUIRect& rect,
                                      Game::Kv::CSystem* gameSystem);

private:
    bool sent = false;
};

}  // namespace Client
