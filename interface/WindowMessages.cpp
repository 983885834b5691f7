/*
 * Removes, translates and dispatches queued messages in a loop until PeekMessageA finds none.
 */
#include "interface/WindowMessages.h"

#include "platform/win32/Win32Window.h"

void Client::PumpWindowMessages()
{
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
