/*
 * Sends the tutorial command once, from the first module update, through the module's own command
 * handling.
 */
#include "client/ClientMainMenuStandIn.h"

#include "base/BaseLog.h"

namespace Client {

CMainMenuStandIn::CMainMenuStandIn(const SUIRect& rect) : CModule(rect, 0) {}

Interface::CModule* CMainMenuStandIn::Create(Interface::CDesktop& /*desktop*/, const SUIRect& rect,
                                             Game::Kv::CSystem* /*gameSystem*/)
{
    return new CMainMenuStandIn(rect);
}

void CMainMenuStandIn::UpdateModule(float /*dt*/)
{
    if (sent)
        return;
    // Set before the command goes out, so an update reached from within HandleCommand cannot send
    // it again.
    sent = true;
    BaseLog("Game: the main menu's stand-in starts the tutorial");
    HandleCommand(0, kTutorialCommand, 0);
}

}  // namespace Client
