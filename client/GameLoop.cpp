/*
 * Carries the program from window creation to process end. Run makes the window, the display,
 * input and sound, then the device, and calls Init before entering the frame loop; teardown goes
 * back through the same objects. Each pass of the loop checks for a posted read error, advances
 * and draws the game while it is active, and pumps messages. WindowProc feeds the loop through
 * shared members such as the active and quit flags, the cursor flags and the window rectangles.
 * ExitOnFatalError is the other way out: it releases the back ends itself and ends the process.
 */
#include "client/GameApplication.h"

#include "animation/AniPose.h"
#include "base/BaseLock.h"
#include "base/BaseLog.h"
#include "base/BaseSingleton.h"
#include "base/BaseSystemInfo.h"
#include "base/BaseTimer.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "input/CntrlDirectXMain.h"
#include "input/CntrlMain.h"
#include "materials/DspStdMaterials.h"
#include "materials/MtlMaterialCallbacks.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/win32/Win32Cursor.h"
#include "platform/win32/Win32MessageBox.h"
#include "platform/win32/Win32Process.h"
#include "sound/SndMain.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The animation runtime's variant, as the engine record keeps it.
int32_t gAnimationVariant = 0;

LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The procedure is a plain function, so it finds its object through the global slot. Messages
    // that arrive while no application is published get the default handling.
    CGameApplication* application = CGameApplication::GetInstance();
    if (application == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    // WM_CREATE comes before CreateWindowExA has answered the handle.
    if (application->window == nullptr)
        application->window = window;
    return application->WindowProc(message, wParam, lParam);
}

void ReleaseInput()
{
    if (CCntrlMain* input = CCntrlMain::GetInstance())
        input->Release();
}

void DeleteSound()
{
    delete CSndMain::GetInstance();
}

bool BackendChosenByEnvironment()
{
    // A variable that is set but empty counts as no choice.
    const char* value = std::getenv(platform::d3d9::kBackendVariable);
    return value != nullptr && value[0] != '\0';
}

// The environment's choice wins over the configuration's, as the layer reads it.
std::string BackendName()
{
    // The comparison is exact: "opengl" names OpenGL, and any other non-empty value names the
    // headless back end.
    if (BackendChosenByEnvironment())
        return std::string(std::getenv(platform::d3d9::kBackendVariable)) == "opengl" ? "OpenGL" : "headless";
    return platform::d3d9::GetConfig().backend == platform::d3d9::Backend::OpenGL ? "OpenGL" : "headless";
}

void ReleaseDisplay()
{
    if (CDspMain* display = DspEngine().display) {
        // Cleared before the release, so code that asks for the display while it is being torn
        // down finds none. A second call then does nothing.
        DspEngine().display = nullptr;
        display->Release();
    }
}

}  // namespace

int32_t CGameApplication::GetAnimationVariant()
{
    return gAnimationVariant;
}

// ---------------------------------------------------------------------------
// Run

bool CGameApplication::CreateGameWindow()
{
    brush = CreateSolidBrush(RGB(0, 0, 0));
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = 48;
    windowClass.style = CS_CLASSDC;
    windowClass.lpfnWndProc = &GameWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    const int32_t iconId = GetIconId();
    windowClass.hIcon = iconId == -1 ? nullptr : LoadIconA(instance, MAKEINTRESOURCEA(WORD(iconId)));
    windowClass.hbrBackground = brush;
    windowClass.lpszClassName = "QxClass";
    RegisterClassExA(&windowClass);

    const DWORD style = deviceSettings.fullScreen ? WS_POPUP : WS_CAPTION;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // A width of zero asks for the desktop's size. Both numbers are written back to the settings
    // because input and device creation read them from there later.
    if (deviceSettings.width == 0) {
        deviceSettings.width = uint32_t(screenWidth);
        deviceSettings.height = uint32_t(screenHeight);
    }
    const int width = int(deviceSettings.width);
    const int height = int(deviceSettings.height);
    RECT outer{0, 0, width, height};
    // Grows the client rectangle by the frame, so the drawable area keeps the requested size. If
    // the frame adds 6 by 29 pixels to 1280 x 720, the window is 1286 x 749 and stands at 317,165
    // on a 1920 x 1080 screen.
    AdjustWindowRect(&outer, style, FALSE);
    // The frame is centred with the client area, not the client area alone.
    const int outerWidth = outer.right - outer.left;
    const int outerHeight = outer.bottom - outer.top;
    HWND created = CreateWindowExA(0, "QxClass", GetTitle(), style, (screenWidth - outerWidth) / 2,
                                   (screenHeight - outerHeight) / 2, outerWidth, outerHeight, GetDesktopWindow(),
                                   nullptr, instance, nullptr);
    if (created == nullptr) {
        // GameWindowProc may have stored a handle from messages sent during the failed creation.
        // Resetting it keeps CloseGameWindow from destroying a window that no longer exists.
        window = nullptr;
        return false;
    }
    window = created;
    // Kept for ToggleFullscreen, which puts this style back when it returns to a window.
    windowStyle = uint32_t(GetWindowLongA(window, GWL_STYLE));
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &clientRect);
    return true;
}

bool CGameApplication::CreateDisplay()
{
    // The program draws through OpenGL when a context can be had; the
    // environment's choice overrides it. Without a context no device is
    // tried on OpenGL at all, and one line says why.
    namespace d3d = platform::d3d9;
    d3d::Config config = d3d::GetConfig();
    // True when the program makes the choice itself, that is, when the environment names no back
    // end.
    const bool chosen = !BackendChosenByEnvironment();
    if (chosen) {
        std::string why;
        d3d::ChooseProgramBackend(config.backend, why);
        if (config.backend != d3d::Backend::OpenGL)
            BaseLog("Display: no OpenGL context could be made: " + why + "; drawing with the headless back end");
        // The configuration has to be stored before DspCreateMain, which builds the display on the
        // back end selected there.
        d3d::SetConfig(config);
    }
    const bool onOpenGL = chosen && config.backend == d3d::Backend::OpenGL;
    DspCreateMain(window, instance, false);
    // True only if OpenGL was selected and a Direct3D object came of it. CreateDevice reads this
    // flag to decide whether a headless attempt is still open to it.
    displayOnOpenGL = onOpenGL && DspEngine().displayDX9 != nullptr && DspEngine().displayDX9->GetDirect3D() != nullptr;
    if (onOpenGL && !displayOnOpenGL) {
        BaseLog("Display: the OpenGL back end gave no Direct3D object; drawing with the headless back end");
        // The display without a Direct3D object goes before the second one is made, since the
        // engine record has a single place for it.
        ReleaseDisplay();
        config.backend = d3d::Backend::Headless;
        d3d::SetConfig(config);
        DspCreateMain(window, instance, false);
    }
    if (DspEngine().display == nullptr)
        return false;
    DspEngine().display->SelectAdapter(uint32_t(adapter));
    return true;
}

void CGameApplication::LogDeviceFailure()
{
    // The tests run from the earliest possible failure to the latest and the first match is
    // logged, so one call writes one line. The back end's own message is preferred to the guesses
    // drawn from the device and adapter state.
    CDspMainDX9* dx9 = DspEngine().displayDX9;
    const std::string backendFailure = platform::d3d9::LastBackendFailure();
    if (dx9 == nullptr || dx9->GetDirect3D() == nullptr) {
        BaseLog("Display: no device: the back end gave no Direct3D object");
    } else if (!backendFailure.empty()) {
        BaseLog("Display: no device: " + backendFailure);
    } else if (dx9->Device() == nullptr && dx9->GetAdapterCount() != 0) {
        BaseLog("Display: no device: no display mode of " + std::to_string(deviceSettings.width) + " x " +
                std::to_string(deviceSettings.height) + " at " + std::to_string(deviceSettings.refreshRate) +
                " Hz, or the driver refused it");
    } else {
        BaseLog("Display: no device: vertex and pixel shaders 2.0 are needed");
    }
}

bool CGameApplication::CreateDevice()
{
    // Tries the selected back end first and falls back once. The fallback clears displayOnOpenGL
    // and goes on to rebuild the display, so a failure of the headless device is final.
    if (DspEngine().display->CreateDevice(deviceSettings))
        return true;
    if (!displayOnOpenGL) {
        LogDeviceFailure();
        return false;
    }
    // OpenGL gave a Direct3D object but no context for the device: the
    // headless back end takes over, with the same callbacks. One line says
    // why: the context's failure when that was it.
    const std::string backendFailure = platform::d3d9::LastBackendFailure();
    if (backendFailure.empty()) {
        LogDeviceFailure();
        BaseLog("Display: no OpenGL device could be made; drawing with the headless back end");
    } else {
        BaseLog("Display: " + backendFailure + "; drawing with the headless back end");
    }
    displayOnOpenGL = false;
    // The callbacks object outlives this display and is handed to the next one, so it is detached
    // before the old display is released.
    if (materialCallbacks != nullptr)
        DspEngine().display->RemoveMaterialCallbacks(materialCallbacks);
    ReleaseDisplay();
    platform::d3d9::Config config = platform::d3d9::GetConfig();
    config.backend = platform::d3d9::Backend::Headless;
    platform::d3d9::SetConfig(config);
    DspCreateMain(window, instance, false);
    CDspMain* display = DspEngine().display;
    if (display == nullptr)
        return false;
    display->SelectAdapter(uint32_t(adapter));
    if (materialCallbacks != nullptr)
        display->AddMaterialCallbacks(materialCallbacks);
    // Run registered this material with the display that has just been released; the new one needs
    // its own registration, again before the device is made.
    DspRegisterShadowCasterMaterial(*display);
    if (display->CreateDevice(deviceSettings))
        return true;
    LogDeviceFailure();
    return false;
}

void CGameApplication::DrawBlackFrame(CDspView* view)
{
    CDspMain* display = DspEngine().display;
    if (display == nullptr || view == nullptr)
        return;
    // Each end call is paired with a begin that succeeded: a view that fails to begin is skipped,
    // but the display's frame is still closed.
    if (display->BeginFrame()) {
        if (view->Begin(0, true, true)) {
            view->Clear(3, 0);
            view->End(nullptr, true);
        }
        display->EndFrame();
    }
}

void CGameApplication::ReleaseBackEnds(CDspView* view)
{
    // Sound goes first, then the view while its display still exists. The callbacks are detached
    // before they are deleted, so the display never holds a dangling pointer to them, and the
    // display goes last.
    DeleteSound();
    if (view != nullptr)
        view->Release();
    if (CDspMain* display = DspEngine().display) {
        if (materialCallbacks != nullptr)
            display->RemoveMaterialCallbacks(materialCallbacks);
    }
    delete materialCallbacks;
    // Reset so that a later call finds nothing to detach or delete.
    materialCallbacks = nullptr;
    ReleaseDisplay();
}

int CGameApplication::Run(const std::string& line, HINSTANCE instanceHandle)
{
    commandLine = line;
    instance = instanceHandle;
    // The failure path still closes, because the background brush exists even when the window does
    // not.
    if (!CreateGameWindow()) {
        CloseGameWindow();
        return -1;
    }
    // Ties a termination signal to this window; CloseGameWindow unties it before the window is
    // destroyed.
    Win32CloseOnTerminationSignal(window);

    if (!CreateDisplay()) {
        BaseLog("Display: the display main object could not be made");
        CloseGameWindow();
        return -1;
    }
    // Uses the settings as CreateGameWindow left them, so a width of zero has already been
    // replaced by the desktop's size.
    CntrlCreateMain(instance, window, int32_t(deviceSettings.width), int32_t(deviceSettings.height),
                    3u | (deviceSettings.fullScreen ? 8u : 0u));
    if (CCntrlMain* input = CCntrlMain::GetInstance())
        input->SetSystemCursor(this);
    if (materialCallbacks == nullptr)
        materialCallbacks = new CMtlMaterialCallbacks;
    // Callbacks and the shadow caster material are attached before the device is created.
    // CreateDevice repeats both steps when it replaces the display.
    DspEngine().display->AddMaterialCallbacks(materialCallbacks);
    DspRegisterShadowCasterMaterial(*DspEngine().display);
    SndCreateMain(kSndMainFMODEx, window);
    gAnimationVariant = AniSelectOperations(CBaseSystemInfo::GetInstance().GetFeatures());

    bool deviceMade = false;
    if (CanCreateDevice()) {
        // The last chance for the game to change the settings before the device is made from them;
        // the hook's answer is not used.
        AdjustDeviceSettings(deviceSettings);
        deviceMade = CreateDevice();
    } else {
        BaseLog("Display: the application refused to create a device");
    }
    if (!deviceMade) {
        // Nothing else will release them on this path.
        ReleaseBackEnds(nullptr);
        ReleaseInput();
        CloseGameWindow();
        return -1;
    }
    if (DspEngine().renderStateCache != nullptr)
        DspEngine().renderStateCache->SetGammaRamp(0.0f, 1.0f);

    // This view serves the one black frame and is released straight after it.
    CDspView* view = DspEngine().display->CreateView(4, 1);
    DrawBlackFrame(view);
    if (view != nullptr)
        view->Release();
    uint32_t backWidth = 0;
    uint32_t backHeight = 0;
    DspEngine().display->GetBackBufferSize(backWidth, backHeight);
    BaseLog("Display: first frame presented, back buffer " + std::to_string(backWidth) + " x " +
            std::to_string(backHeight) + ", " +
            BackendName() + " back end");
    // The window was created without the visible style and appears only now, after the black frame
    // has been drawn.
    ShowWindow(window, SW_SHOWDEFAULT);

    const bool started = Init();
    // The fatal exit has released everything and writes nothing.
    if (fatalExited)
        return 1;
    // When Init answers false the loop is skipped, but Deinit and the full teardown still run and
    // the result is 0.
    if (started) {
        if ((cursorFlags & kCursorLocked) == 0)
            ClipCursor(&windowRect);
        RunFrameLoop();
        if (fatalExited)
            return 1;
    }
    Deinit();

    ReleaseBackEnds(nullptr);
    // Polls the hook without pumping messages, so whatever CanExit waits for must not depend on
    // this thread's message queue.
    while (!CanExit()) {
    }
    CloseGameWindow();
    InvalidateRect(nullptr, nullptr, TRUE);
    // The confinement is shared by the whole desktop and is lifted explicitly.
    ClipCursor(nullptr);
    // The application lock stays until the object goes: a loader thread
    // that fails late still posts under it.
    return 0;
}

void CGameApplication::CloseGameWindow()
{
    // Untied first, so a signal arriving during the teardown is not directed at a window that is
    // going away.
    Win32CloseOnTerminationSignal(nullptr);
    if (window != nullptr)
        DestroyWindow(window);
    // Cleared after DestroyWindow, because messages sent during the destruction still pass through
    // WindowProc, which uses this handle.
    window = nullptr;
    if (brush != nullptr)
        DeleteObject(brush);
    brush = nullptr;
}

void CGameApplication::RunFrameLoop()
{
    accumulator = 0.0f;
    for (;;) {
        // First in each pass, and reached again on every turn of the busy wait, so an error posted
        // by another thread is noticed before the next update.
        CheckFatalError();
        if (fatalExited)
            return;
        // Repeated on each active pass because the window may have moved and other programs can
        // replace the confinement. A locked cursor keeps its single pixel.
        if (active && (cursorFlags & kCursorLocked) == 0) {
            if (deviceSettings.fullScreen) {
                const RECT screen{0, 0, LONG(deviceSettings.width) - 1, LONG(deviceSettings.height) - 1};
                ClipCursor(&screen);
            } else {
                ClipCursorToClient();
            }
        }
        CBaseTimer* timer = CBaseTimer::GetInstance();
        timer->Update();
        if (active) {
            // With a frame time of 16.7 ms and passes of 5 ms, the sums 5, 10 and 15 go round
            // again and 20 goes through. Update receives the full 20 ms and the sum restarts at
            // zero, so the excess is part of this step and is not carried over.
            accumulator += timer->GetFrameTime();
            // The busy wait: no input, update, pump or sleep until the
            // frame time has passed.
            if (frameLimiter && accumulator < frameTime)
                continue;
            // Input and sound are refreshed before Update, so the game works with the state of
            // this frame.
            if (CCntrlMain* input = CCntrlMain::GetInstance())
                input->Update();
            if (CSndMain* sound = CSndMain::GetInstance())
                sound->Update();
            Update(accumulator);
            accumulator = 0.0f;
            CDspMain* display = DspEngine().display;
            // The game has already advanced by now; when no frame can be begun, only the drawing
            // is dropped.
            if (display != nullptr && display->BeginFrame()) {
                // A device that has just come back is announced before Render, giving the game the
                // chance to restore what it draws with.
                if (display->deviceState == CDspMain::DeviceRestored)
                    OnDeviceRestored();
                Render();
                display->EndFrame();
                if (display->deviceState == CDspMain::DeviceNormal)
                    OnIdle();
            }
        }
        // PumpMessages reads the quit flag on entry, so a WM_CLOSE handled inside it shows up only
        // in the flag. Both are tested to end the loop in the same pass.
        if (!PumpMessages() || quit)
            return;
    }
}

// ---------------------------------------------------------------------------
// Messages

bool CGameApplication::PumpMessages()
{
    bool answer = !quit;
    MSG message{};
    // While active, the queue is drained without waiting so the next frame can follow. While
    // inactive, GetMessageA blocks until a message comes, and the loop uses no processor time.
    if (active) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                answer = false;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    } else {
        // Zero means WM_QUIT and a negative answer means an error; both end the loop.
        if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
            answer = false;
        } else {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return answer;
}

LRESULT CGameApplication::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        LoadCursorShape();
        // For WM_CREATE a result of -1 would cancel the window; 1 lets the creation go on.
        return 1;
    case WM_MOVE:
    case WM_WINDOWPOSCHANGED:
        GetWindowRect(window, &windowRect);
        // The default handling must still run, since it is what turns WM_WINDOWPOSCHANGED into
        // WM_SIZE and WM_MOVE.
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_SIZE: {
        if (deviceSettings.fullScreen)
            return 1;
        const LONG oldWidth = clientRect.right - clientRect.left;
        const LONG oldHeight = clientRect.bottom - clientRect.top;
        GetWindowRect(window, &windowRect);
        GetClientRect(window, &clientRect);
        // Only a real change of the client size resets the device; a size message that leaves the
        // client area as it was costs nothing more.
        if (clientRect.right - clientRect.left != oldWidth || clientRect.bottom - clientRect.top != oldHeight) {
            if (CDspMain* display = DspEngine().display)
                display->ResetDeviceIfWindowed();
            if (CCntrlMain* input = CCntrlMain::GetInstance())
                input->SetClientSize(oldWidth, oldHeight);
        }
        return 1;
    }
    case WM_CLOSE:
        // Only asks the loop to end. The default handling would destroy the window at once, while
        // the display and input still use it; Run destroys it after releasing the back ends.
        quit = true;
        return 1;
    case WM_ACTIVATEAPP: {
        const bool nowActive = wParam != 0;
        // A repeated notice is dropped, so the hook and the muting run once per change.
        if (nowActive == active)
            return 1;
        active = nowActive;
        if (CSndMain* sound = CSndMain::GetInstance())
            sound->SetMuteAll(!active);
        if (CCntrlMain* input = CCntrlMain::GetInstance())
            input->SetActive(active);
        // Called before the cursor state is saved, so flags the game changes while being
        // deactivated are part of what is saved.
        OnActivate(active);
        if (active) {
            ApplyCursorFlags(savedCursorFlags);
            if (deviceSettings.fullScreen)
                OnDeviceRestored();
        } else {
            savedCursorFlags = cursorFlags;
            // Gives other programs the whole screen; the flags keep their value.
            ClipCursor(nullptr);
        }
        LoadCursorShape();
        return 1;
    }
    case WM_SETCURSOR:
        LoadCursorShape();
        // A non-zero answer stops further handling, so the shape just set is not replaced.
        return 1;
    case WM_NCHITTEST:
        if (deviceSettings.fullScreen)
            return HTCLIENT;
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_KEYDOWN:
        textInput.OnKeyDown(uint32_t(wParam));
        return 1;
    case WM_CHAR:
        textInput.OnCharacter(uint16_t(wParam));
        return 1;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void CGameApplication::ToggleFullscreen()
{
    CDspMain* display = DspEngine().display;
    if (display == nullptr)
        return;
    // Flipped before the window calls below, because they can send size messages and WindowProc
    // treats those by the new mode.
    deviceSettings.fullScreen = !deviceSettings.fullScreen;
    if (!deviceSettings.fullScreen) {
        // Brings back the style saved at creation and the last recorded window rectangle.
        SetWindowLongA(window, GWL_STYLE, LONG(windowStyle));
        SetWindowPos(window, HWND_NOTOPMOST, windowRect.left, windowRect.top, windowRect.right - windowRect.left,
                     windowRect.bottom - windowRect.top, SWP_SHOWWINDOW);
    } else {
        GetClientRect(window, &clientRect);
        SetWindowLongA(window, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
    }
    display->ToggleFullscreen();
    if (CCntrlMain* input = CCntrlMain::GetInstance())
        input->SetScreenCursor(deviceSettings.fullScreen);
    if (deviceSettings.fullScreen)
        OnDeviceRestored();
}

// ---------------------------------------------------------------------------
// The fatal exit

void CGameApplication::ExitOnFatalError()
{
    // Set before anything is drawn or released. PostFatalError tests it on the main thread, so a
    // read that fails during this exit does not start a second one.
    exitingOnFatal = true;
    quit = true;
    CDspView* view = nullptr;
    CDspMainDX9* dx9 = DspEngine().displayDX9;
    // Without a device there is nothing to draw on; the view stays null and the message box
    // follows directly.
    if (CDspMain* display = DspEngine().display; display != nullptr && dx9 != nullptr && dx9->Device() != nullptr) {
        view = display->CreateView(4, 1);
        // Draws at least one black frame, then goes on until the game's hook agrees to leave. The
        // quit flag is already set above, so the hook normally decides.
        do {
            DrawBlackFrame(view);
        } while (!(quit && CanQuitAfterFatalError()));
    }
    // The player is told which file could not be read before anything goes.
    const std::string message = GetFatalText();
    // Shown while the window still exists to own it; the call waits until the player closes the
    // box.
    MessageBoxA(window, message.c_str(), GetTitle(), MB_OK | MB_ICONERROR);

    // The view goes along so that it is released before the display that made it. The singletons
    // are destroyed only after the back ends and input.
    ReleaseBackEnds(view);
    ReleaseInput();
    CBaseSingleton::DestroyAll();
    CloseGameWindow();
    InvalidateRect(nullptr, nullptr, TRUE);
    ClipCursor(nullptr);
    // ExitProcess skips the C runtime's normal shutdown, so buffered output is written out here.
    std::fflush(stdout);
    std::fflush(stderr);
    // Set before the process exit for the case where that call returns: Run and RunFrameLoop test
    // it and leave without a second teardown.
    fatalExited = true;
    // Other threads may still wait for the application's or an archive's
    // lock: the process ends without running the global destructors (the
    // program's exit hook), and the lock stays as it is.
    ExitProcess(1);
}
