// The demo campaign played through the game program as a player does, on an
// X server that xvfb-run starts for it: the intro skipped by a click, the
// loading picture, the main menu, a new game on the strategic map, Karel
// hired in the laptop, the squad sent to the outpost, the level entered by
// night under the combat HUD, the fight, a save through the game menu once
// the fight is over, its load, and the way back to the main menu, whose
// quit ends the program with zero and the settings, the interface's file
// and the savegames' register written. Every click goes through XTest at
// the rectangles the demo set's template writer placed, anchored as the
// game anchors them; each named screen is read back from the window and
// kept as a PNG, and must differ from black and from the screen before it.
#include <gtest/gtest.h>

#include "tests/client/ProgramDemoSet.h"
#include "tests/client/process/DemoCampaignPlaces.h"
#include "tests/support/ProgramProcess.h"
#include "tools/d3dx/ToolImageFiles.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using demoplaces::EHolder;
using demoplaces::SPlace;

constexpr const char* kWindowTitle = "Ferrowind - Rekindled Demo";

// One screen read back from the window: red, green, blue per pixel.
struct SScreen {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The share of pixels, in thousandths, that are not black, or that differ
// from the other screen by more than a little in any channel.
int LitShare(const SScreen& screen)
{
    size_t lit = 0;
    for (size_t i = 0; i + 2 < screen.rgb.size(); i += 3)
        lit += (screen.rgb[i] > 8 || screen.rgb[i + 1] > 8 || screen.rgb[i + 2] > 8) ? 1 : 0;
    return screen.rgb.empty() ? 0 : int(lit * 1000 / (screen.rgb.size() / 3));
}

int ChangedShare(const SScreen& a, const SScreen& b)
{
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 1000;
    size_t changed = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c)
            differs = differs || std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > 16;
        changed += differs ? 1 : 0;
    }
    return int(changed * 1000 / (a.rgb.size() / 3));
}

// The block of the screen from (left, top) of that size; black where it
// lies outside the screen, and all black when the window could not be read.
SScreen Cut(const SScreen& screen, int left, int top, int width, int height)
{
    SScreen block;
    block.width = width;
    block.height = height;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            for (int c = 0; c < 3; ++c)
                block.rgb.push_back(x >= 0 && y >= 0 && x < screen.width && y < screen.height
                                        ? screen.rgb[(size_t(y) * size_t(screen.width) + size_t(x)) * 3 + size_t(c)]
                                        : 0);
    return block;
}

// The 64 x 64 block of the screen around the point.
SScreen Block(const SScreen& screen, SPlace at)
{
    return Cut(screen, at.x - 32, at.y - 32, 64, 64);
}

// The block of the screen at the rectangle's left end, where a button's
// picture shows whether it is enabled (its caption lies in the middle).
SScreen LeftEnd(const SScreen& screen, const SPlace& button)
{
    const int height = (button.bottom - button.top) / 2;
    return Cut(screen, button.left + 2, button.top + height / 2, 12, height);
}

// The screen's block inside the place's rectangle.
SScreen Inside(const SScreen& screen, const SPlace& area)
{
    return Cut(screen, area.left, area.top, area.right - area.left, area.bottom - area.top);
}

// The program on its X server, driven as a player drives it.
class CPlayer {
public:
    CPlayer(CTestProgram& program, CTestXServer& server, Window window) : program(program), server(server), window(window)
    {
        server.Size(window, width, height);
    }

    void Move(SPlace at)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(server.display, window, DefaultRootWindow(server.display), at.x, at.y, &rootX, &rootY,
                              &child);
        XTestFakeMotionEvent(server.display, DefaultScreen(server.display), rootX, rootY, CurrentTime);
        XSync(server.display, False);
    }

    // The pointer rests over the point for some frames first: a button
    // takes a press only once the pointer was over it in an earlier frame.
    // The button is held for frames enough that a slow frame sees it down.
    void Click(SPlace at, unsigned button = 1)
    {
        Move(at);
        std::this_thread::sleep_for(600ms);
        PressAndRelease(button);
    }

    // Clicks, giving the screen the time it takes to answer, until the
    // whole window shows something else than with the pointer resting over
    // the point: a click a page still fading in lost leaves it as it was.
    // False when it never answers.
    bool ClickUntilAnswered(SPlace at, std::chrono::milliseconds answer, unsigned button = 1, int attempts = 3)
    {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            Move(at);
            std::this_thread::sleep_for(600ms);
            const SScreen before = Grab();
            PressAndRelease(button);
            std::this_thread::sleep_for(answer);
            if (ChangedShare(Grab(), before) > 5)
                return true;
        }
        return false;
    }

    // A click until the screen answers, and the screen that answers kept.
    void ClickThenShot(SPlace at, std::chrono::milliseconds answer, const std::string& name)
    {
        EXPECT_TRUE(ClickUntilAnswered(at, answer)) << name << ": the click was never answered";
        Shot(name);
    }

    // Clicks until the block around the point shows something else than
    // with the pointer resting over it; false when it never does.
    bool ClickUntilChanged(SPlace at, int attempts)
    {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            Move(at);
            std::this_thread::sleep_for(600ms);
            const SScreen before = Grab();
            PressAndRelease(1);
            std::this_thread::sleep_for(1500ms);
            if (ChangedShare(Block(Grab(), at), Block(before, at)) > 50)
                return true;
        }
        return false;
    }

    void Key(KeySym key, bool down)
    {
        XTestFakeKeyEvent(server.display, XKeysymToKeycode(server.display, key), down ? True : False, CurrentTime);
        XSync(server.display, False);
    }

    void Press(KeySym key)
    {
        XSetInputFocus(server.display, window, RevertToPointerRoot, CurrentTime);
        Key(key, true);
        std::this_thread::sleep_for(400ms);
        Key(key, false);
        std::this_thread::sleep_for(400ms);
    }

    SScreen Grab()
    {
        SScreen screen;
        XImage* image = XGetImage(server.display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return screen;
        screen.width = width;
        screen.height = height;
        screen.rgb.reserve(size_t(width) * size_t(height) * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                screen.rgb.push_back(uint8_t(pixel >> 16));
                screen.rgb.push_back(uint8_t(pixel >> 8));
                screen.rgb.push_back(uint8_t(pixel));
            }
        XDestroyImage(image);
        return screen;
    }

    // Waits until the screen shows more than black (a fade ending); false
    // when it stays black.
    bool WaitForLit(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (LitShare(Grab()) > 20)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // Waits until the combat HUD's column and the world beside it show (the
    // level loading screen has gone and the level's fade from black is
    // over); false when they do not.
    bool WaitForLevel(std::chrono::seconds limit);

    // The named screen, kept as a PNG; it must show something, and not what
    // the screen before showed.
    void Shot(const std::string& name)
    {
        const SScreen screen = Grab();
        ASSERT_FALSE(screen.rgb.empty()) << name << ": the window could not be read back";
        tools::d3dx::PngShape shape;
        shape.kind = tools::d3dx::PngKind::Rgb;
        shape.width = uint32_t(screen.width);
        shape.height = uint32_t(screen.height);
        shape.samples = screen.rgb;
        const auto bytes = tools::d3dx::PngFile(shape);
        const std::string folder = DEMO_PROCESS_SHOTS;
        std::filesystem::create_directories(folder);
        char number[16];
        std::snprintf(number, sizeof number, "%02d_", ++shots);
        std::ofstream(folder + "/" + number + name + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_GT(LitShare(screen), 20) << name << ": the screen is black";
        if (!previous.rgb.empty()) {
            EXPECT_GT(ChangedShare(screen, previous), 5) << name << ": the screen is the one before";
        }
        previous = screen;
    }

    CTestProgram& program;
    CTestXServer& server;
    Window window;
    int width = 0, height = 0;

private:
    // The button held for frames enough that a slow frame sees it down.
    void PressAndRelease(unsigned button)
    {
        XTestFakeButtonEvent(server.display, button, True, CurrentTime);
        XSync(server.display, False);
        std::this_thread::sleep_for(600ms);
        XTestFakeButtonEvent(server.display, button, False, CurrentTime);
        XSync(server.display, False);
        std::this_thread::sleep_for(400ms);
    }

    SScreen previous;
    int shots = 0;
};

bool CPlayer::WaitForLevel(std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const SScreen screen = Grab();
        if (LitShare(Inside(screen, demoplaces::HudColumn(height))) > 900 &&
            LitShare(Inside(screen, demoplaces::WorldView(width, height))) > 500)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

TEST(DemoCampaignProcessTest, TheCampaignIsPlayedFromTheIntroIntoTheOutpostsFightThroughTheWindow)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    const auto started = std::chrono::steady_clock::now();
    CTestProgram program;
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(program.Work()));
    programtest::WriteDemoRegistry(program.Registry(), true);
    // The interface's own file is kept beside the program's files.
    std::filesystem::create_directories(program.Work() + "/bin_win32");
    program.StartOnXServer("1280x1024x24", {DUNMARCH_PROGRAM},
                           programtest::DataHome(program, {"SDL_VIDEODRIVER", "DUNMARCH_D3D9_BACKEND",
                                                           "LIBGL_ALWAYS_SOFTWARE=1", "GALLIUM_DRIVER=llvmpipe"}));
    CTestXServer server;
    if (!server.Open(program.Info(), 30s))
        GTEST_SKIP() << "no X server: " << program.Log();
    // The X server is there: a program that never shows its window failed.
    const Window window = server.WaitForWindow(kWindowTitle, 120s);
    ASSERT_NE(window, Window(0)) << "no game window: " << program.Log();
    // A step that fails leaves the game running: it is ended with the test.
    struct SEndGame {
        CTestXServer& server;
        ~SEndGame()
        {
            if (const pid_t game = server.ProgramChild(); game > 0)
                kill(game, SIGKILL);
        }
    } endGame{server};
    CPlayer player(program, server, window);
    ASSERT_EQ(player.width, 1280);
    ASSERT_EQ(player.height, 720);
    const int w = player.width, h = player.height;
    // The middle of a named element; the step fails when the set lacks it.
    const auto at = [w, h](EHolder holder, const char* name) {
        const SPlace place = demoplaces::Element(holder, name, w, h);
        EXPECT_TRUE(place.found) << "the demo set has no " << name;
        return place;
    };

    // Start: the story video plays after the logo videos the set leaves
    // out; a click skips it.
    ASSERT_TRUE(program.WaitForLog("first frame presented", 120s)) << program.Log();
    ASSERT_TRUE(program.WaitForLog("videos\\krelo_logo.wmv\" could not be opened", 120s)) << program.Log();
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(player.WaitForLit(5s)) << "the story video never showed";
    ASSERT_NO_FATAL_FAILURE(player.Shot("intro"));
    player.Click(SPlace{w / 2, h / 2});
    // Loading: the loading picture with its stages, then the main menu.
    ASSERT_TRUE(program.WaitForLog("Loading: Interface at ", 120s)) << program.Log();
    std::this_thread::sleep_for(300ms);
    ASSERT_NO_FATAL_FAILURE(player.Shot("loading"));
    ASSERT_TRUE(program.WaitForLog("Loading: Waiting for network done in ", 240s)) << program.Log();
    std::this_thread::sleep_for(3s);
    ASSERT_NO_FATAL_FAILURE(player.Shot("main_menu"));

    // New game: the strategic map with the squad at "Base".
    ASSERT_NO_FATAL_FAILURE(player.ClickThenShot(at(EHolder::MainMenu, "MAIN_NewGame"), 4s, "strategic_map"));
    EXPECT_EQ(program.Log().find("Game: entered the level"), std::string::npos) << program.Log();

    // Hiring: the laptop, the KORVEX roster, Karel's page, the call and its
    // contract answer; hung up and the laptop closed.
    ASSERT_NO_FATAL_FAILURE(player.ClickThenShot(at(EHolder::StatusBar, "GLOB_Laptop"), 3s, "laptop"));
    ASSERT_NO_FATAL_FAILURE(player.ClickThenShot(at(EHolder::Laptop, "LT_KORVEX"), 2s, "roster"));
    // Karel is the roster's fourth mercenary.
    ASSERT_NO_FATAL_FAILURE(player.ClickThenShot(demoplaces::RosterTile(3, w, h), 2s, "karel"));
    // The call rings before it is answered.
    ASSERT_NO_FATAL_FAILURE(player.ClickThenShot(at(EHolder::KorvexDetails, "MDET_ContactButton"), 6s, "call"));
    ASSERT_TRUE(player.ClickUntilChanged(at(EHolder::Dialog, "DIALOG_Option1"), 5)) << "the contract never taken";
    std::this_thread::sleep_for(3s);
    ASSERT_NO_FATAL_FAILURE(player.Shot("hired"));
    ASSERT_NO_FATAL_FAILURE(player.ClickThenShot(at(EHolder::Dialog, "DIALOG_Option2"), 3s, "back_in_the_laptop"));
    ASSERT_TRUE(player.ClickUntilAnswered(at(EHolder::Laptop, "LT_Close"), 3s)) << "the laptop never closed";

    // Travel: the squad chosen in the list, the outpost's marker right
    // clicked, the time run at its fastest.
    player.Click(demoplaces::SquadListRow(0));
    std::this_thread::sleep_for(1500ms);
    player.Click(demoplaces::OutpostOnTheMap(w, h), 3);
    std::this_thread::sleep_for(1500ms);
    ASSERT_NO_FATAL_FAILURE(player.Shot("travel"));
    player.Click(at(EHolder::StrategicMap, "MAIN_TimeFastest"));

    // Entering: the level loading screen, then the outpost by night under
    // the combat HUD.
    ASSERT_TRUE(program.WaitForLog("Loading: Level at ", 300s)) << program.Log();
    std::this_thread::sleep_for(200ms);
    ASSERT_NO_FATAL_FAILURE(player.Shot("level_loading"));
    ASSERT_TRUE(program.WaitForLog("Game: entered the level demo01.lvl at night, plan mode on", 240s)) << program.Log();
    // The loading screen fades out, the level in from black.
    EXPECT_TRUE(player.WaitForLevel(60s)) << "the level never showed";
    std::this_thread::sleep_for(1s);
    ASSERT_NO_FATAL_FAILURE(player.Shot("outpost_by_night"));

    // The fight: the first portrait, the others added with Shift; an order
    // into the middle of the world view in plan mode; Space runs it.
    player.Click(demoplaces::Portrait(0));
    player.Key(XK_Shift_L, true);
    for (int slot = 1; slot < 4; ++slot)
        player.Click(demoplaces::Portrait(slot));
    player.Key(XK_Shift_L, false);
    player.Click(demoplaces::WorldView(w, h), 3);
    std::this_thread::sleep_for(1s);
    ASSERT_NO_FATAL_FAILURE(player.Shot("orders_planned"));
    player.Press(XK_space);
    ASSERT_TRUE(program.WaitForLog("Game: saved the game into ", 120s)) << program.Log();
    std::this_thread::sleep_for(5s);
    ASSERT_NO_FATAL_FAILURE(player.Shot("fight"));
    // The fight's look darkens the world's edges and keeps the world seen.
    EXPECT_GT(LitShare(Inside(player.Grab(), demoplaces::WorldView(w, h))), 500) << "the world is black in the fight";

    // Save: the status bar's menu button, the save page, the new
    // savegame's item and the save button. A fight keeps the save button
    // disabled: the menu is closed again until the fight is over.
    const std::string saved = "Game: saved the game into ";
    const SPlace loadButton = at(EHolder::GameMenu, "MMENU_LoadGame");
    const SPlace saveButton = at(EHolder::GameMenu, "MMENU_SaveGame");
    // A click a slow frame misses is made again until the screen answers.
    const auto press = [&](EHolder holder, const char* name) {
        EXPECT_TRUE(player.ClickUntilChanged(at(holder, name), 4)) << name << " never answered";
    };
    bool saveEnabled = false;
    for (const auto giveUp = std::chrono::steady_clock::now() + 240s;
         !saveEnabled && std::chrono::steady_clock::now() < giveUp;) {
        press(EHolder::StatusBar, "GLOB_Options");
        std::this_thread::sleep_for(1s);
        const SScreen menu = player.Grab();
        // A window that could not be read shows nothing either way.
        saveEnabled = !menu.rgb.empty() && ChangedShare(LeftEnd(menu, saveButton), LeftEnd(menu, loadButton)) == 0;
        if (!saveEnabled) {
            press(EHolder::GameMenu, "MMENU_Resume");
            std::this_thread::sleep_for(8s);
        }
    }
    ASSERT_TRUE(saveEnabled) << "the fight never ended";
    ASSERT_NO_FATAL_FAILURE(player.Shot("game_menu"));
    press(EHolder::GameMenu, "MMENU_SaveGame");
    // A page still fading in takes no click: the row is clicked until it
    // shows itself chosen (a row chosen already stays as it is).
    player.ClickUntilChanged(demoplaces::SavegameRow(0, w, h), 4);
    ASSERT_NO_FATAL_FAILURE(player.Shot("save_page"));
    press(EHolder::Savegames, "LOAD_ButtonLoad");
    ASSERT_TRUE(program.WaitForLog(saved, 2, 60s)) << program.Log();
    std::this_thread::sleep_for(2s);
    ASSERT_NO_FATAL_FAILURE(player.Shot("saved"));

    // Load: the load page, the newest savegame, load and the question's yes;
    // the level loading screen, then the level as saved.
    press(EHolder::StatusBar, "GLOB_Options");
    press(EHolder::GameMenu, "MMENU_LoadGame");
    player.ClickUntilChanged(demoplaces::SavegameRow(0, w, h), 4);
    ASSERT_NO_FATAL_FAILURE(player.Shot("load_page"));
    press(EHolder::Savegames, "LOAD_ButtonLoad");
    press(EHolder::Question, "CONFIRM_Yes");
    ASSERT_TRUE(program.WaitForLog("Game: loaded the savegame ", 120s)) << program.Log();
    const std::string log = program.Log();
    const size_t lastSave = log.rfind(saved);
    ASSERT_NE(lastSave, std::string::npos);
    const std::string savePath = log.substr(lastSave + saved.size(), log.find('\n', lastSave) - lastSave - saved.size());
    EXPECT_NE(log.find("Game: loaded the savegame " + savePath), std::string::npos) << log;
    ASSERT_TRUE(program.WaitForLog("Game: entered the level demo01.lvl at night", 2, 240s)) << program.Log();
    EXPECT_TRUE(player.WaitForLevel(60s)) << "the loaded level never showed";
    std::this_thread::sleep_for(1s);
    ASSERT_NO_FATAL_FAILURE(player.Shot("loaded"));

    // The way back: the game menu's quit to the main menu and the
    // question's yes, then the main menu's quit (3207): the program ends
    // with zero, all written.
    press(EHolder::StatusBar, "GLOB_Options");
    press(EHolder::GameMenu, "MMENU_QuitGame");
    press(EHolder::Question, "CONFIRM_Yes");
    std::this_thread::sleep_for(3s);
    ASSERT_NO_FATAL_FAILURE(player.Shot("back_on_the_main_menu"));
    int code = -1;
    for (int attempt = 0; attempt < 5 && code == -1; ++attempt) {
        player.Click(at(EHolder::MainMenu, "MAIN_BackToWindows"));
        code = program.WaitForProgramExit(10s);
    }
    ASSERT_EQ(code, 0) << program.Log();
    const std::string all = program.Log();
    EXPECT_EQ(all.find("message box"), std::string::npos) << all;
    EXPECT_EQ(all.find("could not be loaded"), std::string::npos) << all;
    EXPECT_EQ(all.find("was refused"), std::string::npos) << all;
    const std::string registry = TestReadText(program.Registry());
    EXPECT_EQ(TestCountOf(registry, "=dword:"), 8u) << registry;
    EXPECT_TRUE(std::filesystem::exists(program.Work() + "/bin_win32/interface.dat"));
    const std::string userFolder = program.folder + "/data/Ferrowind - Rekindled Demo";
    EXPECT_TRUE(std::filesystem::exists(userFolder + "/register.dat"));
    EXPECT_TRUE(std::filesystem::exists(userFolder + "/savegame0001.dat"));
    std::cout << "the run took "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
              << " s\n";
}

}  // namespace
