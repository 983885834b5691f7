// The game program on the demo data set's five archives, on an X server that
// xvfb-run starts for it: it mounts them, reads the "main" definitions and
// opens on the main menu; "Tutorial" and the question's yes, clicked, enter
// the tutorial level in logged stages; it keeps drawing it without a read
// error, and on SIGTERM ends with zero and the game settings written back
// (each kept in its range). "Quit" clicked on the menu ends it with zero.
#include <gtest/gtest.h>

#include "tests/support/ProgramProcess.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include "tools/demodata/DemoDataArchives.h"
#include "tools/demodata/DemoDataContent.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A registry with the game's sections and, when given, the containers' key
// as the install step stores it; the settings below hold a sound volume
// beyond its range, a music volume of the player's own and a shader quality
// of 0; the others are left to the game's defaults.
void WriteRegistry(const std::string& path, bool withSettings, const std::string& containerKey = "")
{
    std::ofstream out(path);
    out << "Dunmarch registry 1\n"
           "[Software]\n"
           "[Software\\Tovarin]\n"
           "[Software\\Tovarin\\FerrowindRekindledDemo]\n"
           "[Software\\Tovarin\\FerrowindRekindledDemo\\display]\n";
    if (!containerKey.empty())
        out << "[Software\\Tovarin\\FerrowindRekindledDemo\\data]\n"
               "\"container_key\"=sz:\""
            << containerKey << "\"\n";
    if (withSettings)
        out << "[Software\\Tovarin\\FerrowindRekindledDemo\\gamesettings]\n"
               "\"shader_quality\"=dword:00000000\n"
               "\"sound_volume\"=dword:000000fa\n"
               "\"music_volume\"=dword:00000028\n";
}

// The demo data set's archives, written into the folder as DemoData writes
// them.
void WriteDemoSet(const std::string& folder)
{
    const Tools::Demo::CDemoSet set = Tools::Demo::BuildDemoSet();
    ASSERT_FALSE(set.Failed()) << set.Error();
    std::ostringstream log;
    std::string why;
    ASSERT_TRUE(Tools::Demo::WriteDemoArchives(set, folder, Tools::Demo::kDemoContainerKey, log, why)) << why;
}

// The position of each text in the log, in order; npos when missing or out
// of order.
size_t FindInOrder(const std::string& log, const std::vector<std::string>& texts, std::string& missing)
{
    size_t at = 0;
    for (const std::string& text : texts) {
        const size_t found = log.find(text, at);
        if (found == std::string::npos) {
            missing = text;
            return std::string::npos;
        }
        at = found + text.size();
    }
    return at;
}

constexpr const char* kWindowTitle = "Ferrowind - Rekindled Demo";
constexpr const char* kStartUpDone = "Loading: Waiting for network done in ";

// The middle of the main menu's button (0 new game to 5 quit) in a window
// of that inside, as the demo set's template lays the column out: centred,
// 44 high, 56 apart, the first one's top 170 above the middle.
void MenuButtonPoint(int width, int height, int index, int& x, int& y)
{
    x = width / 2;
    y = height / 2 - 170 + 56 * index + 22;
}

// The middle of the tutorial question's yes, as the demo set's template
// places it: 130 left of the middle and 20 below it.
void YesPoint(int width, int height, int& x, int& y)
{
    x = width / 2 - 130;
    y = height / 2 + 20;
}

// The program on the X server as the player has it: the demo set, the key
// stored, the settings below; the main menu up once the start-up is done.
// False when no X server came up; with the server up, a program that never
// shows its window or never ends its start-up fails the test.
bool StartOnTheMenu(CTestProgram& program, CTestXServer& server, Window& window)
{
    WriteRegistry(program.Registry(), true, Tools::Demo::kDemoContainerKey);
    program.StartOnXServer("1280x1024x24", {DUNMARCH_PROGRAM},
                           {"SDL_VIDEODRIVER", "DUNMARCH_D3D9_BACKEND=headless", "DUNMARCH_D3D9_LOG_CALLS=1",
                            "XDG_DATA_HOME=" + program.folder + "/data"});
    if (!server.Open(program.Info(), std::chrono::seconds(30)))
        return false;
    window = server.WaitForWindow(kWindowTitle, std::chrono::seconds(120));
    EXPECT_NE(window, Window(0)) << "no game window: " << program.Log();
    EXPECT_TRUE(window != 0 && program.WaitForLog(kStartUpDone, std::chrono::seconds(240)))
        << "the start-up never ended: " << program.Log();
    return true;
}

// A click where the pointer already rests: buttons take a press only once
// the pointer has been over them in an earlier frame.
bool HoverAndClick(CTestXServer& server, Window window, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(server.display, window, DefaultRootWindow(server.display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(server.display, DefaultScreen(server.display), rootX, rootY, CurrentTime);
    XSync(server.display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return server.Click(window, x, y);
}

TEST(ProgramMenuWindowTest, OnTheDemoSetTheMenusTutorialIsEnteredDrawnAndTheSettingsWrittenAtTheEnd)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    CTestProgram program;
    ASSERT_NO_FATAL_FAILURE(WriteDemoSet(program.Work()));
    CTestXServer server;
    Window window = 0;
    const auto started = std::chrono::steady_clock::now();
    if (!StartOnTheMenu(program, server, window))
        GTEST_SKIP() << "no X server: " << program.Log();
    ASSERT_FALSE(::testing::Test::HasFailure());
    int width = 0, height = 0;
    ASSERT_TRUE(server.Size(window, width, height));
    // The menu shows once the start-up's last frames are drawn, which a
    // loaded machine may take a while over: Escape first (closing whatever
    // a click too early opened), then "Tutorial", then, its page faded in,
    // the question's yes, until the level loads.
    EXPECT_EQ(program.Log().find("Game: entered the level"), std::string::npos) << "the game waits on its menu";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    bool loading = false;
    while (!loading && std::chrono::steady_clock::now() < giveUp) {
        ASSERT_TRUE(server.PressKey(window, XK_Escape));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        int x = 0, y = 0;
        MenuButtonPoint(width, height, 4, x, y);
        ASSERT_TRUE(HoverAndClick(server, window, x, y));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        YesPoint(width, height, x, y);
        ASSERT_TRUE(HoverAndClick(server, window, x, y));
        loading = program.WaitForLog("Loading: Level at ", std::chrono::seconds(5));
    }
    ASSERT_TRUE(program.WaitForLog("Game: entered the level tutorial.lvl", std::chrono::seconds(240)))
        << program.Log();
    // It keeps running on the set: 20 seconds from the start, and frames
    // enough after the entry even under a slow sanitizer.
    std::this_thread::sleep_until(std::max(started + std::chrono::seconds(20),
                                           std::chrono::steady_clock::now() + std::chrono::seconds(3)));
    const pid_t game = server.ProgramChild();
    ASSERT_GT(game, 0);
    program.Signal(SIGTERM, game);
    ASSERT_EQ(program.WaitForProgramExit(std::chrono::seconds(60)), 0) << program.Log();

    const std::string log = program.Log();
    // Start-up, then the map entry's stages, each ended where its work ends;
    // every line carries its time.
    std::string missing;
    EXPECT_NE(FindInOrder(log,
                          {"Archive \"data\" mounted: " + program.Work() + "/data_win32.pak",
                           "Archive \"voices\" mounted: " + program.Work() + "/voices_win32.pak",
                           "Archive \"music\" mounted: " + program.Work() + "/music_win32.pak",
                           "Archive \"configs\" mounted: " + program.Work() + "/configs_win32.pak.crypt",
                           "Archive \"interface\" mounted: " + program.Work() + "/interface_win32.pak.crypt",
                           "first frame presented", "Loading: Music at ", "Loading: Music done in ",
                           "Loading: Templates at ", "Game: read the definitions \"main\"", "Loading: Level at ", "Loading:   Visual Level at ",
                           "Loading: Level done in ", "Loading: Assets at ", "Loading: Assets done in ",
                           "Loading: Frustums at ", "Loading: Frustums done in ", "Loading: Environment at ",
                           "Loading: Environment done in ", "Loading: Decoding Lightmaps at ",
                           "Loading: Decoding Lightmaps done in ", "Loading: Init Level at ",
                           "Loading:   Load dynamics at ", "Loading:   Load dynamics done in ",
                           "Loading:   Load combat resources at ", "Loading:   Load combat resources done in ",
                           "Loading:   Load weapon resources at ", "Loading:   Load weapon resources done in ",
                           "Loading:   Creating combat at ", "Loading:   Creating combat done in ",
                           "Loading: Init Level done in ", "Loading: First Work at ", "Loading: First Work done in ",
                           "Loading: Init logic level at ", "Loading: Init logic level done in ",
                           "Loading: Finish game system at ", "Loading:   Update assets at ",
                           "Loading:     Assets at ", "Loading:     Assets done in ",
                           "Loading:   Update assets done in ", "Loading: Finish game system done in ",
                           "Game: entered the level tutorial.lvl by day, plan mode on"},
                          missing),
              std::string::npos)
        << missing << "\n"
        << log;
    // Every stage begun, the readers' own among them, has its end logged.
    EXPECT_EQ(TestCountOf(log, "Loading: "), 2 * TestCountOf(log, " done in ")) << log;
    EXPECT_EQ(TestCountOf(log, "Game: entered the level"), 1u) << log;
    EXPECT_EQ(log.find("could not be loaded"), std::string::npos) << log;
    // No archive left out, no read error and its box, no key in the log.
    EXPECT_EQ(log.find("not mounted"), std::string::npos) << log;
    EXPECT_EQ(log.find("message box"), std::string::npos) << log;
    EXPECT_EQ(log.find(Tools::Demo::kDemoContainerKey), std::string::npos) << log;

    // The level is drawn frame after frame, not only cleared: more frames
    // than the first black one, with geometry in them.
    const std::string calls = TestReadText(program.Work() + "/d3d9-calls.log");
    EXPECT_GT(TestCountOf(calls, "Present("), 3u);
    EXPECT_NE(calls.find("DrawIndexedPrimitive("), std::string::npos);

    // All eight written back: the registry's own values, the one beyond its
    // range brought into it, the defaults for the rest.
    const std::string registry = TestReadText(program.Registry());
    const std::vector<std::string> settings = {
        "\"shader_quality\"=dword:00000000",  "\"terrain_quality\"=dword:00000001",
        "\"texture_quality\"=dword:00000001", "\"reflection_quality\"=dword:00000002",
        "\"sound_volume\"=dword:00000064",    "\"music_volume\"=dword:00000028",
        "\"speech_volume\"=dword:00000064",   "\"interface_volume\"=dword:00000041"};
    for (const std::string& setting : settings)
        EXPECT_EQ(TestCountOf(registry, setting), 1u) << setting << "\n" << registry;
}

TEST(ProgramMenuWindowTest, QuitClickedOnTheMainMenuEndsTheProgramWithZero)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    CTestProgram program;
    ASSERT_NO_FATAL_FAILURE(WriteDemoSet(program.Work()));
    CTestXServer server;
    Window window = 0;
    if (!StartOnTheMenu(program, server, window))
        GTEST_SKIP() << "no X server: " << program.Log();
    ASSERT_FALSE(::testing::Test::HasFailure());
    int width = 0, height = 0;
    ASSERT_TRUE(server.Size(window, width, height));
    EXPECT_EQ(program.WaitForProgramExit(std::chrono::seconds(0)), -1) << "the menu waits for the player";
    // Clicked again while the menu is not yet up.
    int code = -1;
    for (int attempt = 0; attempt < 30 && code == -1; ++attempt) {
        int x = 0, y = 0;
        MenuButtonPoint(width, height, 5, x, y);
        ASSERT_TRUE(HoverAndClick(server, window, x, y));
        code = program.WaitForProgramExit(std::chrono::seconds(3));
    }
    EXPECT_EQ(code, 0) << program.Log();
    EXPECT_EQ(program.Log().find("Game: entered the level"), std::string::npos) << program.Log();
}

}  // namespace
