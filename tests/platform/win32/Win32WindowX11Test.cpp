// A real SDL window on an X server: the test starts itself again under
// xvfb-run and checks the window there. Skipped when no X server can be
// started.
#include "platform/win32/Win32Window.h"
#include "tests/support/DiskFiles.h"
#include "tests/support/SdlEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* const kMarker = "DUNMARCH_TEST_X11";

std::vector<UINT> received;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

bool Received(UINT message)
{
    return std::find(received.begin(), received.end(), message) != received.end();
}

// Takes messages until the predicate holds or two seconds have passed.
template <class Predicate>
bool PumpUntil(Predicate predicate)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return predicate();
}

std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// The checks, on the X server.
void CheckOnTheServer(const std::string& marker)
{
    RECT outer{0, 0, 320, 240};
    AdjustWindowRect(&outer, WS_CAPTION, FALSE);
    CTestWindow window("QxClass", &Procedure, WS_CAPTION, 100, 100, outer.right - outer.left,
                       outer.bottom - outer.top);
    if (!Win32::HasDisplay() || Win32::GetSdlWindow(window.Handle()) == nullptr) {
        TestWriteDiskFile(marker, {'s'});
        GTEST_SKIP() << "SDL found no X display";
    }
    ShowWindow(window.Handle(), SW_SHOWDEFAULT);
    PumpUntil([] { return false; });
    SDL_Window* sdl = Win32::GetSdlWindow(window.Handle());

    received.clear();
    RECT target{0, 0, 400, 300};
    AdjustWindowRect(&target, WS_CAPTION, FALSE);
    ASSERT_TRUE(SetWindowPos(window.Handle(), nullptr, 200, 150, target.right - target.left,
                             target.bottom - target.top, SWP_NOZORDER));
    EXPECT_TRUE(Received(WM_MOVE));
    EXPECT_TRUE(Received(WM_SIZE));
    int width = 0;
    int height = 0;
    EXPECT_TRUE(PumpUntil([&] {
        SDL_GetWindowSize(sdl, &width, &height);
        return width == 400 && height == 300;
    })) << width << " x " << height;
    RECT client{};
    GetClientRect(window.Handle(), &client);
    EXPECT_EQ(400, client.right);
    EXPECT_EQ(300, client.bottom);

    // The X server put the client area where the layer says it is, and its
    // own report of the move and resize brings no second WM_MOVE or WM_SIZE.
    POINT origin{0, 0};
    ClientToScreen(window.Handle(), &origin);
    int x = 0;
    int y = 0;
    EXPECT_TRUE(PumpUntil([&] {
        SDL_GetWindowPosition(sdl, &x, &y);
        return x == origin.x && y == origin.y;
    })) << x << ", " << y;
    EXPECT_EQ(1, std::count(received.begin(), received.end(), WM_MOVE));
    EXPECT_EQ(1, std::count(received.begin(), received.end(), WM_SIZE));
}

TEST(Win32WindowX11, ARealWindowMovesAndResizesWithMoveAndSizeMessages)
{
    const char* marker = std::getenv(kMarker);
    if (marker != nullptr) {
        CheckOnTheServer(marker);
        if (!std::filesystem::exists(marker))
            TestWriteDiskFile(marker, {uint8_t(::testing::Test::HasFailure() ? 'f' : 'p')});
        return;
    }

    const std::string xvfbRun = FindProgram("xvfb-run");
    if (xvfbRun.empty())
        GTEST_SKIP() << "xvfb-run is not installed, so no X server can be started";
    std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-x11-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    const std::string result = pattern + "/result";

    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    std::vector<std::string> arguments = {xvfbRun, "-a", self,
                                          "--gtest_filter=Win32WindowX11.ARealWindowMovesAndResizesWithMoveAndSizeMessages"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = {std::string(kMarker) + "=" + result, "SDL_VIDEODRIVER=x11",
                                          "ASAN_OPTIONS=detect_leaks=0"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0 &&
            entry.rfind("DISPLAY=", 0) != 0)
            variables.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t child = 0;
    ASSERT_EQ(0, posix_spawn(&child, xvfbRun.c_str(), nullptr, nullptr, argv.data(), envp.data()));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    const std::vector<uint8_t> outcome = TestReadDiskFile(result);
    std::filesystem::remove_all(pattern);
    if (outcome.empty() || outcome[0] == 's')
        GTEST_SKIP() << "no X server could be started (xvfb-run exit status " << status << ")";
    EXPECT_EQ('p', outcome[0]) << "the checks on the X server failed; run with " << kMarker
                               << " under xvfb-run for details";
}

}  // namespace
