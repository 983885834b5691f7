// The window side over SDL2, headless: classes and windows, the message
// queue and loop, SDL events turned into messages, rectangles and styles.
#include "platform/win32/Win32Cursor.h"
#include "platform/win32/Win32Window.h"
#include "tests/support/SdlEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SReceived {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<SReceived> received;
std::string createdTitle;

LRESULT RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back(SReceived{window, message, wParam, lParam});
    if (message == WM_CREATE) {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        createdTitle = create->lpszName;
        return 0;
    }
    if (message == WM_CLOSE)
        return 0;  // the game keeps its window and only sets its quit flag
    return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<UINT> ReceivedMessages()
{
    std::vector<UINT> messages;
    for (const SReceived& entry : received)
        messages.push_back(entry.message);
    return messages;
}

const SReceived* FindReceived(UINT message)
{
    for (const SReceived& entry : received) {
        if (entry.message == message)
            return &entry;
    }
    return nullptr;
}

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        received.clear();
        Win32SetScreenSize(1920, 1080);
        RECT outer{0, 0, 1280, 720};
        AdjustWindowRect(&outer, WS_CAPTION, FALSE);
        window = std::make_unique<CTestWindow>("QxClass", &RecordingProcedure, WS_CAPTION, 300, 200,
                                               outer.right - outer.left, outer.bottom - outer.top);
        ASSERT_NE(nullptr, window->Handle());
    }

    void TearDown() override
    {
        window.reset();
        TestDrainMessages();
        Win32SetScreenSize(0, 0);
    }

    HWND Handle() const { return window->Handle(); }

    // Shows the window and takes the activation it posts.
    void ShowAndSettle()
    {
        ShowWindow(Handle(), SW_SHOWDEFAULT);
        TestDrainMessages();
        received.clear();
    }

    std::unique_ptr<CTestWindow> window;
};

TEST_F(Win32WindowTest, CreatingTheWindowDeliversCreateAndTheFirstShowPostsActivation)
{
    EXPECT_NE(0, window->Atom());
    EXPECT_EQ("Test", createdTitle);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(UINT(WM_CREATE), received.front().message);
    EXPECT_EQ(Handle(), received.front().window);
    EXPECT_NE(nullptr, Win32::GetSdlWindow(Handle())) << "headless, SDL's offscreen driver holds the window";
    EXPECT_FALSE(Win32::HasDisplay());

    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(ShowWindow(Handle(), SW_SHOWDEFAULT));  // was hidden
    EXPECT_EQ(Handle(), GetForegroundWindow());
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(UINT(WM_ACTIVATEAPP), message.message);
    EXPECT_EQ(WPARAM(TRUE), message.wParam);
    EXPECT_EQ(Handle(), message.hwnd);

    // Showing it again changes nothing: the application is active already.
    EXPECT_TRUE(ShowWindow(Handle(), SW_SHOW));
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(GetWindowLongA(Handle(), GWL_STYLE) & WS_VISIBLE);
}

TEST_F(Win32WindowTest, ASecondClassOfTheSameNameIsRefused)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &RecordingProcedure;
    windowClass.lpszClassName = "qxclass";
    EXPECT_EQ(0, RegisterClassExA(&windowClass));
    EXPECT_EQ(nullptr, CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                       nullptr));
    EXPECT_FALSE(UnregisterClassA("QxClass", nullptr)) << "a window of the class still exists";
}

TEST_F(Win32WindowTest, PostedMessagesComeOutInOrderAndFiltersTakeTheirOwn)
{
    ASSERT_TRUE(PostMessageA(Handle(), WM_KEYDOWN, 'W', 1));
    ASSERT_TRUE(PostMessageA(Handle(), WM_CHAR, 'w', 1));
    ASSERT_TRUE(PostMessageA(Handle(), WM_CLOSE, 0, 0));

    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(UINT(WM_KEYDOWN), message.message) << "a look leaves the message in place";
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE));
    EXPECT_EQ(UINT(WM_CHAR), message.message) << "a filter takes the first message in its range";

    const UINT expected[] = {WM_KEYDOWN, WM_CLOSE};
    for (UINT id : expected) {
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(id, message.message);
        EXPECT_EQ(Handle(), message.hwnd);
    }
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));

    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(uintptr_t(0x12345)), WM_USER, 0, 0));
}

TEST_F(Win32WindowTest, DispatchCallsTheProcedureAndTheDefaultCloseDestroys)
{
    PostMessageA(Handle(), WM_USER + 7, 3, 4);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageA(&message);
    ASSERT_NE(nullptr, FindReceived(WM_USER + 7));
    EXPECT_EQ(WPARAM(3), FindReceived(WM_USER + 7)->wParam);

    // The recording procedure keeps the window on WM_CLOSE; the default one does not.
    EXPECT_EQ(0, DefWindowProcA(Handle(), WM_CLOSE, 0, 0));
    EXPECT_FALSE(IsWindow(Handle()));
    EXPECT_NE(nullptr, FindReceived(WM_DESTROY));
}

TEST_F(Win32WindowTest, QuitComesAfterThePostedMessages)
{
    PostMessageA(Handle(), WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG message;
    EXPECT_EQ(TRUE, GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(UINT(WM_USER), message.message);
    EXPECT_EQ(FALSE, GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(UINT(WM_QUIT), message.message);
    EXPECT_EQ(WPARAM(3), message.wParam);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "the quit is taken once";
}

TEST_F(Win32WindowTest, GetMessageBlocksUntilAnotherThreadPosts)
{
    const HWND target = Handle();
    const auto start = std::chrono::steady_clock::now();
    std::thread poster([target] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        PostMessageA(target, WM_USER + 1, 42, 0);
    });
    MSG message;
    const BOOL result = GetMessageA(&message, nullptr, 0, 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    poster.join();
    EXPECT_EQ(TRUE, result);
    EXPECT_EQ(UINT(WM_USER + 1), message.message);
    EXPECT_EQ(WPARAM(42), message.wParam);
    EXPECT_GE(waited, std::chrono::milliseconds(140));
}

TEST_F(Win32WindowTest, SendFromAnotherThreadRunsOnTheWindowsThread)
{
    const HWND target = Handle();
    LRESULT answer = 0;
    std::thread sender([&] { answer = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(310, 240)); });
    bool seen = false;
    for (int i = 0; i < 500 && !seen; ++i) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
        seen = FindReceived(WM_NCHITTEST) != nullptr;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sender.join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(HTCLIENT, answer);
}

TEST_F(Win32WindowTest, AnSdlKeyBecomesKeyDownAndTranslatesToItsCharacter)
{
    ShowAndSettle();
    struct SCase {
        const char* rule;
        SDL_Scancode scancode;
        Uint16 modifiers;
        WPARAM virtualKey;
        WPARAM character;
    };
    const SCase cases[] = {
        {"a letter", SDL_SCANCODE_A, KMOD_NONE, 'A', 'a'},
        {"a shifted letter", SDL_SCANCODE_A, KMOD_LSHIFT, 'A', 'A'},
        {"a digit", SDL_SCANCODE_7, KMOD_NONE, '7', '7'},
        {"return types carriage return", SDL_SCANCODE_RETURN, KMOD_NONE, VK_RETURN, 13},
        {"backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, VK_BACK, 8},
        {"escape", SDL_SCANCODE_ESCAPE, KMOD_NONE, VK_ESCAPE, 27},
        {"an arrow types nothing", SDL_SCANCODE_LEFT, KMOD_NONE, VK_LEFT, 0},
    };
    for (const SCase& c : cases) {
        TestPushKey(Handle(), c.scancode, true, c.modifiers);
        MSG message;
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << c.rule;
        EXPECT_EQ(UINT(WM_KEYDOWN), message.message) << c.rule;
        EXPECT_EQ(c.virtualKey, message.wParam) << c.rule;
        EXPECT_EQ(Handle(), message.hwnd) << c.rule;
        EXPECT_TRUE(TranslateMessage(&message));
        if (c.character != 0) {
            ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << c.rule;
            EXPECT_EQ(UINT(WM_CHAR), message.message) << c.rule;
            EXPECT_EQ(c.character, message.wParam) << c.rule;
        } else {
            EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << c.rule;
        }
        TestPushKey(Handle(), c.scancode, false, c.modifiers);
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << c.rule;
        EXPECT_EQ(UINT(WM_KEYUP), message.message) << c.rule;
    }
}

TEST_F(Win32WindowTest, KeyDownCarriesTheScanCodeInItsParameter)
{
    ShowAndSettle();
    TestPushKey(Handle(), SDL_SCANCODE_A, true);
    TestPushKey(Handle(), SDL_SCANCODE_RCTRL, true);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(0x1E, (message.lParam >> 16) & 0xFF);
    EXPECT_EQ(0, (message.lParam >> 24) & 1);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WPARAM(VK_CONTROL), message.wParam);
    EXPECT_EQ(0x1D, (message.lParam >> 16) & 0xFF);
    EXPECT_EQ(1, (message.lParam >> 24) & 1) << "right control is an extended key";
}

TEST_F(Win32WindowTest, TypedTextGivesSixteenBitCharacters)
{
    ShowAndSettle();
    // A key with the text typed with it: the text wins over the key's own letter.
    TestPushKey(Handle(), SDL_SCANCODE_Z, true);
    TestPushText(Handle(), "\xD1\x8F");  // U+044F
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(UINT(WM_KEYDOWN), message.message);
    TranslateMessage(&message);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(UINT(WM_CHAR), message.message);
    EXPECT_EQ(WPARAM(0x044F), message.wParam);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));

    // Text without a key (an input method) comes as characters at once.
    TestPushText(Handle(), "\xD0\x81\xD1\xB9");  // U+0401, U+0479
    const WPARAM expected[] = {0x0401, 0x0479};
    for (WPARAM character : expected) {
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(UINT(WM_CHAR), message.message);
        EXPECT_EQ(character, message.wParam);
        EXPECT_GE(message.wParam, WPARAM(1025));
        EXPECT_LE(message.wParam, WPARAM(1257));
    }
}

TEST_F(Win32WindowTest, APostedKeyDownTranslatesFromItsVirtualKey)
{
    PostMessageA(Handle(), WM_KEYDOWN, 'Q', 1);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    TranslateMessage(&message);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(UINT(WM_CHAR), message.message);
    EXPECT_EQ(WPARAM('q'), message.wParam);

    MSG other{Handle(), WM_KEYUP, 'Q', 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateMessage(&other));
}

TEST_F(Win32WindowTest, SdlWindowEventsBecomeCloseActivationAndCursorMessages)
{
    ShowAndSettle();
    TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_LOST);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(UINT(WM_ACTIVATEAPP), message.message);
    EXPECT_EQ(WPARAM(FALSE), message.wParam);
    EXPECT_EQ(nullptr, GetForegroundWindow());

    TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(UINT(WM_ACTIVATEAPP), message.message);
    EXPECT_EQ(WPARAM(TRUE), message.wParam);
    EXPECT_EQ(Handle(), GetForegroundWindow());

    // The close button: WM_CLOSE is sent to the procedure, never returned.
    TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_NE(nullptr, FindReceived(WM_CLOSE));
    EXPECT_TRUE(IsWindow(Handle()));

    // The mouse over the client area: hit test, then the cursor request.
    POINT origin{0, 0};
    ClientToScreen(Handle(), &origin);
    TestPushMotion(Handle(), 40, 30, 1, 1);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    const std::vector<UINT> messages = ReceivedMessages();
    const auto hit = std::find(messages.begin(), messages.end(), UINT(WM_NCHITTEST));
    ASSERT_NE(messages.end(), hit);
    ASSERT_NE(messages.end(), hit + 1);
    EXPECT_EQ(UINT(WM_SETCURSOR), *(hit + 1));
    EXPECT_EQ(WORD(HTCLIENT), LOWORD(DWORD_PTR(FindReceived(WM_SETCURSOR)->lParam)));
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(origin.x + 40, cursor.x);
    EXPECT_EQ(origin.y + 30, cursor.y);
}

TEST_F(Win32WindowTest, TheAdjustedRectangleGivesTheAskedClientArea)
{
    RECT client{};
    ASSERT_TRUE(GetClientRect(Handle(), &client));
    EXPECT_EQ(0, client.left);
    EXPECT_EQ(0, client.top);
    EXPECT_EQ(1280, client.right);
    EXPECT_EQ(720, client.bottom);

    RECT adjusted{0, 0, 1280, 720};
    AdjustWindowRect(&adjusted, WS_CAPTION, FALSE);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(Handle(), &outer));
    EXPECT_EQ(300, outer.left);
    EXPECT_EQ(200, outer.top);
    EXPECT_EQ(adjusted.right - adjusted.left, outer.right - outer.left);

    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(Handle(), &origin));
    EXPECT_EQ(300 - adjusted.left, origin.x);
    EXPECT_EQ(200 - adjusted.top, origin.y);
    POINT back = origin;
    ScreenToClient(Handle(), &back);
    EXPECT_EQ(0, back.x);
    EXPECT_EQ(0, back.y);

    RECT popup{0, 0, 1280, 720};
    AdjustWindowRect(&popup, WS_POPUP, FALSE);
    EXPECT_EQ(0, popup.left);
    EXPECT_EQ(1280, popup.right) << "a pop-up window has no frame";
}

TEST_F(Win32WindowTest, SetWindowPosSendsMoveAndSizeWithTheClientArea)
{
    ASSERT_TRUE(SetWindowPos(Handle(), HWND_NOTOPMOST, 50, 60, 806, 629, SWP_SHOWWINDOW));
    RECT adjusted{0, 0, 0, 0};
    AdjustWindowRect(&adjusted, WS_CAPTION, FALSE);
    const SReceived* move = FindReceived(WM_MOVE);
    const SReceived* size = FindReceived(WM_SIZE);
    ASSERT_NE(nullptr, FindReceived(WM_WINDOWPOSCHANGED));
    ASSERT_NE(nullptr, move);
    ASSERT_NE(nullptr, size);
    EXPECT_EQ(50 - adjusted.left, GET_X_LPARAM(move->lParam));
    EXPECT_EQ(60 - adjusted.top, GET_Y_LPARAM(move->lParam));
    EXPECT_EQ(806 - (adjusted.right - adjusted.left), GET_X_LPARAM(size->lParam));
    EXPECT_EQ(629 - (adjusted.bottom - adjusted.top), GET_Y_LPARAM(size->lParam));
    EXPECT_TRUE(IsWindowVisible(Handle()));

    // Nothing moved and nothing resized: no WM_MOVE, no WM_SIZE.
    received.clear();
    SetWindowPos(Handle(), nullptr, 50, 60, 806, 629, SWP_NOZORDER);
    EXPECT_NE(nullptr, FindReceived(WM_WINDOWPOSCHANGED));
    EXPECT_EQ(nullptr, FindReceived(WM_MOVE));
    EXPECT_EQ(nullptr, FindReceived(WM_SIZE));

    // SDL reporting a move of its own (a user dragging the window).
    received.clear();
    POINT origin{0, 0};
    ClientToScreen(Handle(), &origin);
    TestPushWindowEvent(Handle(), SDL_WINDOWEVENT_MOVED, origin.x + 15, origin.y + 5);
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    ASSERT_NE(nullptr, FindReceived(WM_MOVE));
    EXPECT_EQ(origin.x + 15, GET_X_LPARAM(FindReceived(WM_MOVE)->lParam));
    EXPECT_EQ(nullptr, FindReceived(WM_SIZE));
    RECT outer{};
    GetWindowRect(Handle(), &outer);
    EXPECT_EQ(65, outer.left);
}

TEST_F(Win32WindowTest, StylesReadBackAndAFrameChangeResizesTheClientArea)
{
    EXPECT_EQ(LONG(WS_CAPTION), GetWindowLongA(Handle(), GWL_STYLE));
    RECT outer{};
    GetWindowRect(Handle(), &outer);
    EXPECT_EQ(LONG(WS_CAPTION), SetWindowLongA(Handle(), GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE)));
    EXPECT_EQ(LONG(WS_POPUP | WS_VISIBLE), GetWindowLongA(Handle(), GWL_STYLE));
    RECT client{};
    GetClientRect(Handle(), &client);
    EXPECT_EQ(outer.right - outer.left, client.right);
    EXPECT_EQ(outer.bottom - outer.top, client.bottom);
}

TEST_F(Win32WindowTest, TheWindowsParentIsTheDesktop)
{
    EXPECT_EQ(GetDesktopWindow(), GetAncestor(Handle(), GA_PARENT));
    EXPECT_EQ(Handle(), GetAncestor(Handle(), GA_ROOT));
    EXPECT_TRUE(IsWindow(GetDesktopWindow()));
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    EXPECT_EQ(1920, desktop.right);
    EXPECT_EQ(1080, desktop.bottom);
    EXPECT_EQ(1920, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(1080, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(Win32WindowTest, DestroyingDropsTheQueuedMessages)
{
    PostMessageA(Handle(), WM_USER, 0, 0);
    PostMessageA(nullptr, WM_USER + 2, 0, 0);
    const HWND gone = Handle();
    ASSERT_TRUE(DestroyWindow(gone));
    EXPECT_FALSE(DestroyWindow(gone));
    EXPECT_NE(nullptr, FindReceived(WM_DESTROY));
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(UINT(WM_USER + 2), message.message) << "the thread's own message stays";
    EXPECT_EQ(nullptr, message.hwnd);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageA(gone, WM_USER, 0, 0));
    EXPECT_EQ(0, SendMessageA(gone, WM_USER, 0, 0));
    EXPECT_EQ(nullptr, GetForegroundWindow());
}

TEST(Win32Module, TheProgramsModuleAndBrushes)
{
    EXPECT_NE(nullptr, GetModuleHandleA(nullptr));
    EXPECT_EQ(nullptr, GetModuleHandleA("other.dll"));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    ASSERT_NE(nullptr, brush);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_TRUE(InvalidateRect(nullptr, nullptr, TRUE));
}

}  // namespace
