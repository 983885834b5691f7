// The launcher and the game from the build's program folder on an X server
// that xvfb-run starts: "Start game" clicked as a user would. Skipped when no
// X server can be had.
#include <gtest/gtest.h>

#include "launcher/LauncherApp.h"
#include "platform/win32/Win32Registry.h"
#include "tests/support/ProgramProcess.h"

#include <X11/keysym.h>
#include <sys/prctl.h>

namespace {

void StoreDisplaySettings(const std::string& registry, const std::vector<std::pair<const char*, DWORD>>& values)
{
    Win32SetRegistryFile(registry);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tovarin\\FerrowindRekindledDemo\\display", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& [name, value] : values)
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
    Win32SetRegistryFile("");
}

// Clicks "Start game" where the dialog's template puts it, in the dialog's
// scale; false when the dialog does not show.
bool ClickStartGame(CTestXServer& server)
{
    const Window dialog = server.WaitForWindow("Ferrowind: Rekindled", std::chrono::seconds(30));
    LauncherRegisterResources();
    const SMfcDialogTemplate* layout = MfcFindDialogTemplate(102);
    int width = 0;
    int height = 0;
    if (dialog == 0 || layout == nullptr || !server.Size(dialog, width, height))
        return false;
    // The dialog takes clicks once GTK has drawn it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return server.Click(dialog, int((260 + 45) * double(width) / layout->cx),
                        int((163 + 9) * double(height) / layout->cy));
}

TEST(LauncherWindowTest, StartGameOpensTheGameWindowAtTheChosenSizeAndTheLauncherEndsWithZero)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    // The game outlives the launcher: as its orphan it becomes this
    // process's child, so that it can be ended and waited for here.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    CTestProgram program;
    // The dialog shows 1024 x 768 in a window; the user clicks "Start game".
    StoreDisplaySettings(program.Registry(), {{"resolution_w", 1024}, {"resolution_h", 768}, {"fullscreen", 0}});
    program.StartOnXServer("1024x768x24", {LAUNCHER_PROGRAM},
                           {"SDL_VIDEODRIVER", "DUNMARCH_D3D9_BACKEND", "LIBGL_ALWAYS_SOFTWARE=1",
                            "GALLIUM_DRIVER=llvmpipe"});
    CTestXServer server;
    if (!server.Open(program.Info(), std::chrono::seconds(30)))
        GTEST_SKIP() << "no X server could be started: " << program.Log();
    ASSERT_TRUE(ClickStartGame(server)) << program.Log();
    EXPECT_EQ(program.WaitForProgramExit(std::chrono::seconds(30)), 0) << program.Log();

    const Window game = server.WaitForWindow("Ferrowind - Rekindled Demo", std::chrono::seconds(60));
    ASSERT_NE(game, 0u) << program.Log();
    int gameWidth = 0;
    int gameHeight = 0;
    EXPECT_TRUE(server.Size(game, gameWidth, gameHeight));
    EXPECT_EQ(gameWidth, 1024);
    EXPECT_EQ(gameHeight, 768);
    EXPECT_TRUE(program.WaitForLog("first frame presented, back buffer 1024 x 768", std::chrono::seconds(30)))
        << program.Log();
    // It draws through the back end whose adapter the dialog listed.
    EXPECT_NE(program.Log().find("OpenGL back end"), std::string::npos) << program.Log();
    // The game, an orphan of the launcher, is ended like a window closed.
    XCloseDisplay(server.display);
    server.display = nullptr;
    pid_t game_pid = 0;
    for (int i = 0; i < 100 && game_pid == 0; ++i) {
        // Any child other than xvfb-run's shell chain is the game.
        FILE* list = popen(("pgrep -P " + std::to_string(getpid()) + " -x Dunmarch").c_str(), "r");
        if (list != nullptr) {
            int found = 0;
            if (fscanf(list, "%d", &found) == 1)
                game_pid = pid_t(found);
            pclose(list);
        }
        if (game_pid == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(game_pid, 0) << program.Log();
    kill(game_pid, SIGTERM);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end && waitpid(game_pid, &status, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program.Log();
}

TEST(LauncherWindowTest, AGameThatCannotStartIsReportedInABoxThatIsSeen)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    // A launcher alone in its folder: no game beside it.
    CTestProgram program;
    const std::string alone = program.folder + "/alone/FerrowindRekindled";
    std::filesystem::create_directories(program.folder + "/alone");
    std::filesystem::copy_file(LAUNCHER_PROGRAM, alone);
    std::filesystem::permissions(alone, std::filesystem::perms::owner_all);
    program.StartOnXServer("1280x1024x24", {alone},
                           {"SDL_VIDEODRIVER", "DUNMARCH_D3D9_BACKEND=headless", "LC_ALL", "LC_MESSAGES",
                            "LANG=en_US.UTF-8"});
    CTestXServer server;
    if (!server.Open(program.Info(), std::chrono::seconds(30)))
        GTEST_SKIP() << "no X server could be started: " << program.Log();
    ASSERT_TRUE(ClickStartGame(server)) << program.Log();
    const Window box = server.WaitForWindow("Error", std::chrono::seconds(30));
    ASSERT_NE(box, 0u) << program.Log();
    EXPECT_NE(program.Log().find("message box \"Error\": the game could not be started: " + program.folder +
                                 "/alone/Dunmarch: No such file or directory"),
              std::string::npos)
        << program.Log();
    ASSERT_TRUE(server.PressKey(box, XK_Return));
    EXPECT_EQ(program.WaitForProgramExit(std::chrono::seconds(30)), 0) << program.Log();
}

}  // namespace
