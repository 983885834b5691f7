/*
 * Keeps the engine application's work outside its frame loop: registry settings, typed text,
 * cursor state and the recording of fatal read errors. The constructor publishes the object in a
 * global slot and fills the display settings before a window exists. PreInit then hooks
 * PostFatalError into the file system, so read failures arrive here from that point on. A failing
 * thread stores message and reason under the application lock. The main thread goes straight on to
 * the fatal exit, while another thread ends itself and leaves the exit to CheckFatalError.
 */
#include "client/GameApplication.h"

#include "base/BaseLock.h"
#include "base/BaseLog.h"
#include "base/BaseSystemInfo.h"
#include "base/BaseThread.h"
#include "filesystem/FsFileSystem.h"
#include "platform/win32/Win32Cursor.h"
#include "platform/win32/Win32File.h"
#include "platform/win32/Win32Process.h"
#include "platform/win32/Win32Thread.h"

#include <cstring>

namespace {

// Function-local so that it exists whenever the global object is built.
CGameApplication*& ApplicationSlot()
{
    static CGameApplication* application = nullptr;
    return application;
}

// Copies the bit pattern instead of converting the number, so the frame time is exact to the last
// bit: 0x3C888889 becomes about 0.0166667, not a value near one billion.
float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// What is wrong with a file the file system reports, for the player.
std::string FatalReason(int32_t code, const std::string& path)
{
    std::string why;
    switch (code) {
    case CFsFileSystem::kErrorOpen:
        // An open error covers both a missing file and one that is there but refuses to open. The
        // second case is named only when the check also supplies a reason; otherwise the player
        // reads that the file cannot be found.
        if (Win32ExistsUnreadable(path, why) && !why.empty())
            return "cannot be opened: " + why;
        return "cannot be found";
    case CFsFileSystem::kErrorRead: return "cannot be read: it is damaged or cut short";
    case CFsFileSystem::kErrorSize: return "cannot be found";
    default: return "cannot be read (error " + std::to_string(code) + ")";
    }
}

// The thread that stands for the read-error dialog; it does no work.
class CGameReadFatalDialog final : public CBaseThread {
public:
    CGameReadFatalDialog() : CBaseThread(true) {}
};

}  // namespace

// ---------------------------------------------------------------------------
// Registry

void CRegistryKey::Open(const std::string& keyPath)
{
    // Dropping the previous handle first lets one object be opened repeatedly without leaking
    // keys. The path is recorded even when opening fails, so test the handle, not the path, to
    // learn whether a key is open.
    Close();
    path = keyPath;
    const std::string full = "Software\\Tovarin\\" + keyPath;
    HKEY opened = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, 0x2001F, nullptr,
                        &opened, nullptr) == ERROR_SUCCESS)
        key = opened;
}

// Asks for read access and creates nothing, so probing for a key leaves the registry unchanged.
// After a false answer the handle is null and the reads fall back as they do after a failed Open.
bool CRegistryKey::OpenExisting(const std::string& keyPath)
{
    Close();
    path = keyPath;
    const std::string full = "Software\\Tovarin\\" + keyPath;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    key = opened;
    return true;
}

uint32_t CRegistryKey::ReadDword(const char* name, uint32_t defaultValue) const
{
    if (key == nullptr)
        return defaultValue;
    // A string or a value of another width is not a number of this setting.
    DWORD type = REG_NONE;
    BYTE data[4] = {};
    // Goes in as the buffer's capacity and comes back as the stored size. A value wider than 4
    // bytes makes the query fail, and a narrower one is caught by the size test.
    DWORD size = sizeof(data);
    if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS || type != REG_DWORD ||
        size != 4)
        return defaultValue;
    // The lowest byte comes first: the stored bytes 00 05 00 00 give 5 << 8, which is 1280.
    return uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 24);
}

// Asks for the size first and then for the bytes. The caller's string is assigned only on success,
// so a default placed in it beforehand survives a false answer.
bool CRegistryKey::ReadString(const char* name, std::string& value) const
{
    if (key == nullptr)
        return false;
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    std::string bytes(size, '\0');
    // A stored string of zero bytes skips the second query and is answered as an empty string with
    // true, unlike a value that does not exist.
    if (size != 0 && RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
                         ERROR_SUCCESS)
        return false;
    bytes.resize(std::min<size_t>(size, bytes.size()));
    // The registry keeps whatever terminators the writer supplied, be it none, one or several, so
    // trailing zeros are stripped in a loop rather than by cutting one byte.
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    value = bytes;
    return true;
}

void CRegistryKey::Close()
{
    if (key != nullptr)
        RegCloseKey(key);
    key = nullptr;
    path.clear();
}

// ---------------------------------------------------------------------------
// Keyboard text input

bool CKeyboardTextInput::IsAccepted(uint16_t c, uint8_t mask)
{
    // Each enabled class is tested by character code, and one match is enough. The lowest code
    // that can pass is 32, so the control characters WM_CHAR delivers for Backspace, Tab, Enter
    // and Escape are refused here and those keys act through OnKeyDown alone.
    if ((mask & kLatinLetters) != 0 && ((c >= 65 && c <= 90) || (c >= 97 && c <= 122)))
        return true;
    if ((mask & kWesternLetters) != 0 && c >= 192 && c <= 255 && c != 247)
        return true;
    if ((mask & kDigits) != 0 && c >= 48 && c <= 57)
        return true;
    if ((mask & kPunctuation) != 0 && ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96)))
        return true;
    if ((mask & kSpace) != 0 && c == 32)
        return true;
    return (mask & kCyrillic) != 0 && c >= 1025 && c <= 1257;
}

void CKeyboardTextInput::OnKeyDown(uint32_t virtualKey)
{
    if (listener == nullptr)
        return;
    // The flag works once and for whatever key comes first, arrows included. Since WM_KEYDOWN is
    // handled before the WM_CHAR made from it, typing x over "abc" first empties the text here and
    // then leaves "x". The listener is not told of the emptying itself.
    if (listener->clearOnNextKey) {
        listener->clearOnNextKey = false;
        text.clear();
        cursor = 0;
        insertMode = true;
    }
    // Measured after the clearing above, so End, Right and Delete test the cursor against the text
    // as it is now.
    const int32_t length = int32_t(text.size());
    switch (virtualKey) {
    case VK_BACK:
        if (cursor > 0) {
            --cursor;
            text.erase(size_t(cursor), 1);
            listener->OnCursorMoved(cursor, insertMode);
        }
        return;
    case VK_TAB:
        listener->OnKey(IKeyboardTextListener::KeyTab);
        return;
    case VK_RETURN:
        listener->OnKey(IKeyboardTextListener::KeyEnter);
        return;
    case VK_ESCAPE:
        listener->OnKey(IKeyboardTextListener::KeyEscape);
        return;
    case VK_UP:
        listener->OnKey(IKeyboardTextListener::KeyUp);
        return;
    case VK_DOWN:
        listener->OnKey(IKeyboardTextListener::KeyDown);
        return;
    case VK_END:
        if (cursor < length) {
            cursor = length;
            listener->OnCursorMoved(cursor, insertMode);
        }
        return;
    case VK_HOME:
        if (cursor > 0) {
            cursor = 0;
            listener->OnCursorMoved(cursor, insertMode);
        }
        return;
    case VK_LEFT:
        if (cursor > 0) {
            --cursor;
            listener->OnCursorMoved(cursor, insertMode);
        }
        return;
    case VK_RIGHT:
        if (cursor < length) {
            ++cursor;
            listener->OnCursorMoved(cursor, insertMode);
        }
        return;
    case VK_INSERT:
        insertMode = !insertMode;
        listener->OnCursorMoved(cursor, insertMode);
        return;
    case VK_DELETE:
        if (cursor < length) {
            text.erase(size_t(cursor), 1);
            listener->OnCursorMoved(cursor, insertMode);
            listener->OnTextChanged(text);
        }
        return;
    default:
        return;
    }
}

// Adds one typed character at the cursor. A listener has to set its mask and, for insert mode, its
// maximum length: with both left at zero nothing is taken.
void CKeyboardTextInput::OnCharacter(uint16_t character)
{
    if (listener == nullptr || !IsAccepted(character, listener->acceptedMask))
        return;
    // A cursor past the text (a listener that emptied it) types at the end.
    const size_t at = std::min(size_t(std::max(cursor, 0)), text.size());
    // With "ac" and the cursor at 1, typing b gives "abc" in insert mode and "ab" in overwrite
    // mode; the cursor ends at 2 in both.
    if (insertMode) {
        if (int32_t(text.size()) >= listener->maxLength)
            return;
        text.insert(at, 1, char16_t(character));
    } else if (at < text.size()) {
        text[at] = char16_t(character);
    } else {
        text.push_back(char16_t(character));
    }
    // Counted from the clamped position, which also brings a cursor that lay outside the text back
    // into range.
    cursor = int32_t(at) + 1;
    listener->OnTextChanged(text);
}

// ---------------------------------------------------------------------------
// Application

CGameApplication::CGameApplication(const std::string& product)
    : dataFolder("filled with nonsense text to fix wrong destruction order"), productKey(product)
{
    // The constructing thread counts as the main thread from here on. PostFatalError compares
    // against this id, so the object must be built on the thread that will run the loop.
    mainThreadId = GetCurrentThreadId();
    // Made before the object is published in the slot, because the fatal error functions enter
    // this lock without testing it for null.
    lock = new CBaseCriticalSection;
    ApplicationSlot() = this;

    // The defaults come first because each registry read below passes the field's current value as
    // its fallback; a missing setting therefore keeps what is set here.
    deviceSettings = SDspDeviceSettings{};
    deviceSettings.format = 1;
    deviceSettings.fullScreen = false;
    deviceSettings.width = 1280;
    deviceSettings.height = 720;
    deviceSettings.multisampling = 0;
    deviceSettings.anisotropy = 0;
    deviceSettings.refreshRate = 60;
    deviceSettings.maxVertexShader = 0x0300;
    deviceSettings.maxPixelShader = 0x0300;
    deviceSettings.verticalSync = true;

    CRegistryKey key;
    key.Open(productKey + "\\display");
    adapter = int32_t(key.ReadDword("adapter", uint32_t(adapter)));
    deviceSettings.anisotropy = key.ReadDword("anisotropy", deviceSettings.anisotropy);
    deviceSettings.multisampling = key.ReadDword("multisampling", deviceSettings.multisampling);
    // Only a stored 1 switches this on; a 2, for example, counts as off.
    deviceSettings.fullScreen = key.ReadDword("fullscreen", deviceSettings.fullScreen ? 1 : 0) == 1;
    deviceSettings.verticalSync = key.ReadDword("vsynch", deviceSettings.verticalSync ? 1 : 0) == 1;
    deviceSettings.width = key.ReadDword("resolution_w", deviceSettings.width);
    deviceSettings.height = key.ReadDword("resolution_h", deviceSettings.height);
    deviceSettings.refreshRate = key.ReadDword("refreshrate", deviceSettings.refreshRate);
    key.Close();

    // The limiter follows vertical sync. Its frame time is then about 16.64 ms, slightly below the
    // 16.67 ms of a 60 Hz refresh.
    frameLimiter = deviceSettings.verticalSync;
    frameTime = FloatFromBits(deviceSettings.verticalSync ? kFrameTimeVsyncBits : kFrameTimeBits);
}

CGameApplication::~CGameApplication()
{
    // Clears the slot only if it still names this object, so that destroying an older application
    // does not unpublish a newer one.
    if (ApplicationSlot() == this)
        ApplicationSlot() = nullptr;
    // Undoes a hidden or locked cursor, since the confinement belongs to the system and not to
    // this object.
    ApplyCursorFlags(0);
    fatalMessage.clear();
    delete lock;
    lock = nullptr;
}

CGameApplication* CGameApplication::GetInstance()
{
    return ApplicationSlot();
}

bool CGameApplication::PreInit()
{
    CBaseSystemInfo::GetInstance();
    CFsFileSystem::GetInstance()->SetErrorCallback(this, &CGameApplication::PostFatalError);
    // Called with no buffer, this answers the size including the terminator, while the second call
    // answers the length without it. For "C:\Game" that is 8 and then 7. A length not below the
    // first size means failure or a folder that changed in between, and the name is emptied.
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    std::string folder(needed, '\0');
    const DWORD length = needed != 0 ? GetCurrentDirectoryA(needed, folder.data()) : 0;
    folder.resize(length < needed ? length : 0);
    dataFolder = folder + "\\";
    workingFolder = dataFolder;
    return true;
}

// The name "data" becomes "data_win32.pak" in the working folder, or "data_win32.pak.crypt" when
// enciphered. PreInit must have set the working folder.
std::string CGameApplication::GetPakPath(const std::string& name, bool enciphered) const
{
    return workingFolder + name + "_win32" + (enciphered ? ".pak.crypt" : ".pak");
}

void CGameApplication::SetCursorVisible(bool visible)
{
    // Changes one bit and keeps the lock bit. An unchanged state is not applied again.
    const uint32_t flags = visible ? (cursorFlags & ~kCursorHidden) : (cursorFlags | kCursorHidden);
    if (flags != cursorFlags)
        ApplyCursorFlags(flags);
}

void CGameApplication::SetCursorLocked(bool locked)
{
    const uint32_t flags = locked ? (cursorFlags | kCursorLocked) : (cursorFlags & ~kCursorLocked);
    if (flags != cursorFlags)
        ApplyCursorFlags(flags);
}

void CGameApplication::ApplyCursorFlags(uint32_t flags)
{
    // The exclusive or marks the bits that differ, and only those reach the system. ShowCursor
    // moves a counter rather than setting a state, so a repeated hide would need just as many
    // shows to undo.
    const uint32_t changed = flags ^ cursorFlags;
    if ((changed & kCursorHidden) != 0)
        ShowCursor((flags & kCursorHidden) == 0);
    if ((changed & kCursorLocked) != 0) {
        if ((flags & kCursorLocked) != 0) {
            POINT point{0, 0};
            GetCursorPos(&point);
            // Right and bottom edges are exclusive, so this rectangle holds the cursor on the
            // single pixel where it stands.
            const RECT held{point.x, point.y, point.x + 1, point.y + 1};
            ClipCursor(&held);
        } else {
            // Unlocking returns to the client area, not to the whole screen.
            ClipCursorToClient();
        }
    }
    cursorFlags = flags;
}

// Moves the client rectangle, whose corner is 0,0, to screen coordinates, which ClipCursor
// expects. A 1280 x 720 client area at 320,180 gives 320,180 to 1600,900.
void CGameApplication::ClipCursorToClient()
{
    if (window == nullptr)
        return;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT clip = clientRect;
    clip.left += origin.x;
    clip.right += origin.x;
    clip.top += origin.y;
    clip.bottom += origin.y;
    ClipCursor(&clip);
}

void CGameApplication::LoadCursorShape()
{
    // Asked anew on each call, so a derived class can change the shape by answering another id.
    // The instance handle must be set already, which is why Run stores it before making the
    // window.
    cursorId = GetCursorId();
    cursorHandle = LoadCursorA(instance, MAKEINTRESOURCEA(WORD(cursorId)));
    SetCursor(cursorHandle);
}

// ---------------------------------------------------------------------------
// Fatal read errors

void CGameApplication::PostFatalError(void* context, int32_t code, bool optional, const std::string& path)
{
    auto* application = static_cast<CGameApplication*>(context);
    if (application == nullptr)
        return;
    // The callers of optional opens go on without the file, on every thread.
    if (optional) {
        BaseLog("File not read (error " + std::to_string(code) + "), going on without it: " + path);
        return;
    }
    // An error inside a container may come without a path; the container's own name then stands in
    // for it.
    const std::string message =
        path.empty() && !application->openingContainer.empty() ? application->openingContainer : path;
    // The opening fault describes what the main thread is doing, so a failure on another thread at
    // that moment gets its reason from the error code.
    const bool opening = application->openingFault != nullptr && GetCurrentThreadId() == application->mainThreadId;
    const std::string reason = opening ? std::string(application->openingFault) : FatalReason(code, message);
    application->lock->Enter();
    // Only the first post starts the dialog thread. Later posts replace message and reason, so the
    // latest failure is the one shown.
    if (application->fatalErrorPosted == 0)
        (new CGameReadFatalDialog)->Start(2, -1, "FATAL DIALOG");
    application->fatalErrorPosted = 1;
    application->fatalMessage = message;
    application->fatalReason = reason;
    // Left by hand before either way out: ExitThread runs no destructors for this stack, and a
    // lock still held there would block the main thread's CheckFatalError.
    application->lock->Leave();
    BaseLog("Fatal read error (error " + std::to_string(code) + "): " + Win32NativePath(message) + ": " + reason);
    if (GetCurrentThreadId() == application->mainThreadId) {
        // A read failing while the fatal exit draws its frame or releases
        // is already covered by that exit.
        if (!application->exitingOnFatal)
            application->ExitOnFatalError();
        return;
    }
    // A thread other than the main one ends here and does not return to its failed read. The main
    // thread finds the posted error on a later pass of the loop.
    ExitThread(0);
}

bool CGameApplication::IsFatalErrorPosted()
{
    CBaseLockGuard guard(*lock);
    return fatalErrorPosted != 0;
}

std::string CGameApplication::GetFatalMessage()
{
    CBaseLockGuard guard(*lock);
    return fatalMessage;
}

std::string CGameApplication::GetFatalText()
{
    std::string message;
    std::string reason;
    {
        // Both strings are copied under one hold of the lock, so they belong to the same post. The
        // path conversion runs after the lock is released.
        CBaseLockGuard guard(*lock);
        message = fatalMessage;
        reason = fatalReason;
    }
    return Win32NativePath(message) + ": " + reason;
}

void CGameApplication::CheckFatalError()
{
    if (IsFatalErrorPosted())
        ExitOnFatalError();
}
