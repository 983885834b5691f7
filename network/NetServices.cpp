#include "network/NetServices.h"

#include "network/NetMain.h"

namespace Network {

void CAchievementManagerWin32::ShowOverlay(uint32_t)
{
    main.SignalOverlay();
}

void CFriendManagerWin32::ShowOverlay(uint32_t)
{
    main.SignalOverlay();
}

}  // namespace Network
