#include "platform/win32/Win32MessageBox.h"

#include "platform/win32/Win32Log.h"
#include "platform/win32/Win32Sdl.h"
#include "platform/win32/Win32Unicode.h"

#include <SDL.h>

#include <mutex>

namespace {

struct SRecords {
    std::mutex mutex;
    std::vector<SWin32MessageBoxRecord> boxes;
};

SRecords& Records()
{
    static SRecords records;
    return records;
}

struct SButton {
    int answer;
    const char* label;
};

// The buttons of a box type, the first being the default.
std::vector<SButton> Buttons(UINT type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    default: return {{IDOK, "OK"}};
    }
}

int Show(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    {
        std::lock_guard<std::mutex> guard(Records().mutex);
        Records().boxes.push_back(SWin32MessageBoxRecord{owner, caption, text, type});
    }
    Win32Log("message box \"" + caption + "\": " + text);

    const std::vector<SButton> buttons = Buttons(type);
    if (!Win32::HasDisplay())
        return buttons.front().answer;

    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
        Uint32 flags = 0;
        if (i == 0)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].answer == IDCANCEL || (buttons.size() == 1))
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(SDL_MessageBoxButtonData{flags, buttons[i].answer, buttons[i].label});
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    const UINT icon = type & 0xF0;
    if (icon == MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if (icon == MB_ICONWARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    const SDL_MessageBoxData box{flags,         Win32::GetSdlWindow(owner), caption.c_str(), text.c_str(),
                                 int(data.size()), data.data(),             nullptr};
    int answer = 0;
    if (SDL_ShowMessageBox(&box, &answer) != 0) {
        // The text is in the log already; say why nobody saw it.
        Win32Log(std::string("message box \"") + caption + "\" could not be shown: " + SDL_GetError());
        return buttons.front().answer;
    }
    return answer > 0 ? answer : buttons.front().answer;
}

}  // namespace

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    return Show(owner, text != nullptr ? text : "", caption != nullptr ? caption : "Error", type);
}

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    return Show(owner, text != nullptr ? Win32Utf16ToUtf8(text) : std::string(),
                caption != nullptr ? Win32Utf16ToUtf8(caption) : std::string("Error"), type);
}

std::vector<SWin32MessageBoxRecord> Win32GetMessageBoxes()
{
    std::lock_guard<std::mutex> guard(Records().mutex);
    return Records().boxes;
}

void Win32ClearMessageBoxes()
{
    std::lock_guard<std::mutex> guard(Records().mutex);
    Records().boxes.clear();
}
