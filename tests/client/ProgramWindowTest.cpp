// The game program on an X server that xvfb-run starts for it: what a
// player sees of a fatal read error. Skipped when no X server can be had.
#include <gtest/gtest.h>

#include "tests/support/ProgramProcess.h"

#include <X11/keysym.h>

namespace {

TEST(ProgramWindowTest, AnEmptyDataArchiveShowsTheBoxWhichAKeyClosesAndTheProgramEndsWithOne)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    CTestProgram program;
    std::ofstream(program.Work() + "/data_win32.pak").close();
    program.StartOnXServer("1280x1024x24", {DUNMARCH_PROGRAM}, {"SDL_VIDEODRIVER", "DUNMARCH_D3D9_BACKEND"});
    CTestXServer server;
    if (!server.Open(program.Info(), std::chrono::seconds(30)))
        GTEST_SKIP() << "no X server could be started: " << program.Log();
    const std::string title = "Ferrowind - Rekindled Demo";
    const Window box = server.WaitForWindow(title, std::chrono::seconds(30));
    const std::string text = program.Work() + "/data_win32.pak: cannot be read as an archive";
    ASSERT_NE(box, 0u) << program.Log();
    // Title and text are in the log before the box shows.
    EXPECT_NE(program.Log().find("message box \"" + title + "\": " + text), std::string::npos) << program.Log();
    EXPECT_EQ(program.Log().find("could not be shown"), std::string::npos) << program.Log();
    // The box stays until the player answers it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(program.WaitForProgramExit(std::chrono::seconds(0)), -1);
    ASSERT_TRUE(server.PressKey(box, XK_Return));
    EXPECT_EQ(program.WaitForProgramExit(std::chrono::seconds(30)), 1) << program.Log();
}

}  // namespace
