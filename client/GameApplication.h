// The engine-level application: display settings from the registry, the
// game window and its frame loop, the cursor, typed text, and the fatal
// read-error path. The game derives from it and fills the loop's hooks.
// One object per process, reached by the window procedure and the file
// system's error callback through the global application pointer.
#pragma once

#include "display/DspTypes.h"
#include "input/CntrlSystemCursor.h"
#include "interface/WindowMessages.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32Types.h"
#include "platform/win32/Win32Window.h"

#include <cstdint>
#include <string>

class CBaseCriticalSection;
class CDspView;
class CDspMaterialCallbacks;

// A registry key below "Software\Tovarin\"; a missing key is created. A key
// that cannot be opened leaves a null handle: reads answer their defaults
// and writes are lost.
class CRegistryKey {
public:
    CRegistryKey() = default;
    ~CRegistryKey() { Close(); }
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    void Open(const std::string& path);
    // Opens only a key that exists; false otherwise.
    bool OpenExisting(const std::string& path);
    // A REG_DWORD value of 4 bytes; anything else answers the default.
    uint32_t ReadDword(const char* name, uint32_t defaultValue) const;
    // A REG_SZ value (without its terminator); false when there is none.
    bool ReadString(const char* name, std::string& value) const;
    void Close();

    std::string path;
    HKEY key = nullptr;
};

// What a text field attached to the keyboard text input is told.
class IKeyboardTextListener {
public:
    enum Key : int32_t { KeyEnter = 0, KeyTab = 1, KeyEscape = 2, KeyUp = 3, KeyDown = 4 };

    virtual void OnTextChanged(const std::u16string& text) = 0;
    virtual void OnCursorMoved(int32_t position, bool insertMode) = 0;
    virtual void OnKey(int32_t code) = 0;
    virtual ~IKeyboardTextListener() = default;

    bool clearOnNextKey = false;
    uint8_t acceptedMask = 0;
    int32_t maxLength = 0;
};

// Typed text fed by the window procedure's WM_KEYDOWN and WM_CHAR; inert
// while no listener is attached.
class CKeyboardTextInput {
public:
    static constexpr uint8_t kLatinLetters = 0x01;
    static constexpr uint8_t kWesternLetters = 0x02;
    static constexpr uint8_t kDigits = 0x04;
    static constexpr uint8_t kPunctuation = 0x08;
    static constexpr uint8_t kSpace = 0x10;
    static constexpr uint8_t kCyrillic = 0x20;

    void OnKeyDown(uint32_t virtualKey);
    void OnCharacter(uint16_t character);
    // Whether the character lies in a class the mask enables.
    static bool IsAccepted(uint16_t character, uint8_t mask);

    int32_t cursor = 0;
    std::u16string text;
    bool insertMode = true;
    IKeyboardTextListener* listener = nullptr;
};

class CGameApplication : public CCntrlSystemCursor {
public:
    static constexpr uint32_t kCursorHidden = 0x01;
    static constexpr uint32_t kCursorLocked = 0x02;
    // 1/60.1 s with vertical sync, 1/60 s without.
    static constexpr uint32_t kFrameTimeVsyncBits = 0x3C884E60u;
    static constexpr uint32_t kFrameTimeBits = 0x3C888889u;

    explicit CGameApplication(const std::string& productKey);
    ~CGameApplication() override;
    CGameApplication(const CGameApplication&) = delete;
    CGameApplication& operator=(const CGameApplication&) = delete;

    // The loop's hooks.
    void SetCursorVisible(bool visible) override;
    void SetCursorLocked(bool locked) override;
    virtual void Setup() {}
    virtual bool CanExit() { return true; }
    virtual void OnDeviceRestored() {}
    virtual const char* GetTitle() const { return "TOVARIN Game Application"; }
    virtual int32_t GetIconId() const { return -1; }
    virtual int32_t OnActivate(bool /*active*/) { return 0; }
    virtual bool Update(float dt) = 0;
    virtual bool CanQuitAfterFatalError() = 0;
    virtual void Render() = 0;
    virtual bool CanCreateDevice() { return true; }
    virtual void OnIdle() {}
    virtual bool Init() { return true; }
    virtual void Deinit() {}
    virtual int32_t GetCursorId() = 0;
    virtual int32_t AdjustDeviceSettings(SDspDeviceSettings& /*settings*/) { return 0; }

    static CGameApplication* GetInstance();

    // Processor features, the file system with this object as its error
    // context, and the working folder.
    bool PreInit();
    std::string GetPakPath(const std::string& name, bool enciphered) const;

    // The window, the back ends, one black frame, Init, the loop, Deinit and
    // the teardown: 0 after a normal end, -1 when the window or the device
    // could not be made, 1 when a fatal read error ended a run whose exit
    // hook returned.
    int Run(const std::string& commandLine, HINSTANCE instanceHandle);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // False when the loop must end.
    bool PumpMessages();
    void ApplyCursorFlags(uint32_t flags);
    void ClipCursorToClient();
    void LoadCursorShape();
    void ToggleFullscreen();

    // The file system's error callback; context is the application.
    static void PostFatalError(void* context, int32_t code, bool optional, const std::string& path);
    void CheckFatalError();
    // Black frame, the box, release, exit code 1. Returns only when the
    // process exit hook returns (tests).
    void ExitOnFatalError();
    bool IsFatalErrorPosted();
    std::string GetFatalMessage();
    // What the box says: the file as opened here and what is wrong with it.
    std::string GetFatalText();
    bool HasExitedOnFatalError() const { return fatalExited; }
    // The animation runtime's processor variant chosen by Run: 1 SSE, 0 plain.
    static int32_t GetAnimationVariant();

    SDspDeviceSettings deviceSettings;
    std::string dataFolder;
    std::string workingFolder;
    std::string commandLine;
    uint32_t mainThreadId = 0;
    int32_t adapter = 0;
    CKeyboardTextInput textInput;
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    RECT windowRect{};
    RECT clientRect{};
    uint32_t windowStyle = 0;
    int32_t cursorId = -1;
    HCURSOR cursorHandle = nullptr;
    uint32_t cursorFlags = 0;
    uint32_t savedCursorFlags = 0;
    bool active = false;
    bool quit = false;
    bool frameLimiter = true;
    float frameTime = 1.0f / 60.0f;
    CBaseCriticalSection* lock = nullptr;
    uint32_t fatalErrorPosted = 0;
    std::string fatalMessage;
    std::string fatalReason;

protected:
    // Until the game's key names the product: "FerrowindRekindledDemo".
    std::string productKey;
    // The archive being built from a container: a table error inside it is
    // reported without a name and is told by this one.
    std::string openingContainer;
    // What a fatal read error on the main thread means while the archives
    // are opened ("cannot be read as an archive"); null otherwise.
    const char* openingFault = nullptr;

private:
    // Steps of Run apart, so the frame loop reads as its passes.
    bool CreateGameWindow();
    bool CreateDisplay();
    bool CreateDevice();
    void LogDeviceFailure();
    void DrawBlackFrame(CDspView* view);
    void RunFrameLoop();
    void ReleaseBackEnds(CDspView* view);
    void CloseGameWindow();

    HBRUSH brush = nullptr;
    float accumulator = 0.0f;
    bool fatalExited = false;
    bool exitingOnFatal = false;
    bool displayOnOpenGL = false;
    CDspMaterialCallbacks* materialCallbacks = nullptr;
};

