// The game program as a process: started in a folder of its own with a
// registry of its own, ended by a signal, by a damaged archive or by the
// first file of the game an empty folder lacks.
#include <gtest/gtest.h>

#include "tests/client/ProgramDemoSet.h"
#include "tests/support/ProgramProcess.h"
#include "tools/ToolContainerWriter.h"
#include "tools/ToolPakWriter.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ReadText(const std::string& path)
{
    return TestReadText(path);
}

using CProgram = CTestProgram;
using programtest::DataHome;

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "DUNMARCH_D3D9_BACKEND"};

// A registry that already holds the game's display section, so that a run
// which writes nothing leaves the file as it was.
void WriteRegistry(const std::string& path)
{
    std::ofstream(path) << "Dunmarch registry 1\n"
                           "[Software]\n"
                           "[Software\\Tovarin]\n"
                           "[Software\\Tovarin\\FerrowindRekindledDemo]\n"
                           "[Software\\Tovarin\\FerrowindRekindledDemo\\display]\n";
}

// The box's text for a file of the data folder that cannot be found.
std::string MissingFileBox(const std::string& file)
{
    return "message box \"Ferrowind - Rekindled Demo\": bin_win32/" + file + ": cannot be found";
}

// The first file the game's start reads: the world's quests.
const char kFirstGameFile[] = "configs/main_quests.txt";

TEST(ProgramProcessTest, HeadlessRunInAnEmptyFolderShowsTheBoxOfTheFirstMissingFileAndEndsWithOne)
{
    CProgram program;
    WriteRegistry(program.Registry());
    const std::string registryBefore = ReadText(program.Registry());
    program.Start({DUNMARCH_PROGRAM}, DataHome(program, kHeadless));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 1) << program.Log();
    const std::string log = program.Log();
    EXPECT_NE(log.find("first frame presented, back buffer 1280 x 720"), std::string::npos) << log;
    EXPECT_EQ(TestCountOf(log, "message box "), 1u) << log;
    EXPECT_NE(log.find(MissingFileBox(kFirstGameFile)), std::string::npos) << log;
    // A fatal read error writes no settings.
    EXPECT_EQ(ReadText(program.Registry()), registryBefore);
    // OpenGL where a context can be made without a display, else headless with a line that says so.
    const bool openGL = log.find("x 720, OpenGL back end") != std::string::npos;
    const bool fellBack = log.find("drawing with the headless back end") != std::string::npos &&
                          log.find("x 720, headless back end") != std::string::npos;
    EXPECT_TRUE(openGL != fellBack) << log;
}

TEST(ProgramProcessTest, DamagedDataArchiveEndsWithOneAndNamesTheFile)
{
    CProgram program;
    CToolPakWriter writer;
    writer.AddFile("configs\\items.txt", {'x'});
    std::vector<uint8_t> bytes = writer.Build();
    bytes.resize(30);
    ASSERT_TRUE(ToolWriteFile(program.Work() + "/data_win32.pak", bytes));
    program.Start({DUNMARCH_PROGRAM}, kHeadless);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 1) << program.Log();
    // The path as opened, and what is wrong with the file.
    const std::string box = "message box \"Ferrowind - Rekindled Demo\": " + program.Work() +
                            "/data_win32.pak: cannot be read as an archive";
    EXPECT_NE(program.Log().find(box), std::string::npos) << program.Log();
}

TEST(ProgramProcessTest, InstalledKeyOpensTheContainersAndIsNeverLogged)
{
    const std::string key = "qZmwt4hRKDVN271e";
    CProgram program;
    CToolPakWriter writer;
    writer.AddFile("interface\\interface.cui", {'u', 'i'});
    ASSERT_TRUE(ToolWriteFile(program.Work() + "/interface_win32.pak.crypt",
                              ToolEncipherContainer(reinterpret_cast<const uint8_t*>(key.data()), writer.Build())));
    program.Start({DUNMARCH_DATA_KEY_PROGRAM}, {}, key + "\n");
    ASSERT_EQ(program.WaitForExit(std::chrono::seconds(30)), 0) << program.Log();
    EXPECT_EQ(program.Log().find(key), std::string::npos);

    // The game's own files are not there: the first missing one ends it.
    program.Start({DUNMARCH_PROGRAM}, DataHome(program, kHeadless));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 1) << program.Log();
    const std::string log = program.Log();
    EXPECT_NE(log.find(MissingFileBox(kFirstGameFile)), std::string::npos) << log;
    EXPECT_EQ(log.find("\"interface\" not mounted"), std::string::npos) << log;
    EXPECT_NE(log.find("\"configs\" not mounted: no container"), std::string::npos) << log;
    EXPECT_EQ(log.find(key), std::string::npos) << log;
}

// The install step's --if-none stores the key only where the game would find
// none; without it the key given replaces the stored one. Never printed.
struct SKeyStepCase {
    const char* name;
    const char* stored;  // the registry's value before, "" for none
    bool ifNone;
    const char* after;   // the value the registry holds afterwards
};

class ProgramDataKeyCases : public ::testing::TestWithParam<SKeyStepCase> {};

TEST_P(ProgramDataKeyCases, StoresOrKeepsTheKey)
{
    const SKeyStepCase& c = GetParam();
    const std::string given = "qZmwt4hRKDVN271e";
    CProgram program;
    {
        std::ofstream out(program.Registry());
        out << "Dunmarch registry 1\n"
               "[Software]\n"
               "[Software\\Tovarin]\n"
               "[Software\\Tovarin\\FerrowindRekindledDemo]\n"
               "[Software\\Tovarin\\FerrowindRekindledDemo\\data]\n";
        if (*c.stored != '\0')
            out << "\"container_key\"=sz:\"" << c.stored << "\"\n";
    }
    std::vector<std::string> arguments = {DUNMARCH_DATA_KEY_PROGRAM};
    if (c.ifNone)
        arguments.push_back("--if-none");
    program.Start(arguments, {}, given + "\n");
    ASSERT_EQ(program.WaitForExit(std::chrono::seconds(30)), 0) << program.Log();
    const std::string registry = ReadText(program.Registry());
    EXPECT_EQ(TestCountOf(registry, "\"container_key\"="), 1u) << registry;
    EXPECT_NE(registry.find("\"container_key\"=sz:\"" + std::string(c.after) + "\""), std::string::npos) << registry;
    EXPECT_EQ(program.Log().find(given), std::string::npos) << program.Log();
    if (*c.stored != '\0') {
        EXPECT_EQ(program.Log().find(c.stored), std::string::npos) << program.Log();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ProgramDataKeyCases,
    ::testing::Values(SKeyStepCase{"NoneStoredIfNone", "", true, "qZmwt4hRKDVN271e"},
                      SKeyStepCase{"AnotherKeptIfNone", "Another16CharKey", true, "Another16CharKey"},
                      // A value the game cannot use counts as none.
                      SKeyStepCase{"ShortReplacedIfNone", "short", true, "qZmwt4hRKDVN271e"},
                      SKeyStepCase{"AnotherReplacedWithoutOption", "Another16CharKey", false, "qZmwt4hRKDVN271e"}),
    [](const ::testing::TestParamInfo<SKeyStepCase>& info) { return std::string(info.param.name); });

TEST(ProgramProcessTest, DataKeyRefusesAnUnknownArgumentAndAShortKeyWithoutWriting)
{
    CProgram program;
    program.Start({DUNMARCH_DATA_KEY_PROGRAM, "--if-nothing"}, {}, "qZmwt4hRKDVN271e\n");
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), 2) << program.Log();
    program.Start({DUNMARCH_DATA_KEY_PROGRAM, "--if-none"}, {}, "short\n");
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), 2) << program.Log();
    EXPECT_FALSE(std::filesystem::exists(program.Registry()));
}

TEST(ProgramProcessTest, UnderXvfbARealWindowEndsItsStartUpAndSigtermEndsWithZeroAndTheSettings)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    CProgram program;
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(program.Work()));
    programtest::WriteDemoRegistry(program.Registry(), true);
    const std::string pidFile = program.folder + "/pid.txt";
    // The shell takes the program's place, so its pid is the program's.
    program.Start({"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c",
                   "echo $$ > \"$0\"; exec \"$1\"", pidFile, DUNMARCH_PROGRAM},
                  // The X libraries keep memory to the end that a leak check would count.
                  DataHome(program, {"SDL_VIDEODRIVER", "DUNMARCH_D3D9_BACKEND", "ASAN_OPTIONS=detect_leaks=0"}));
    if (!program.WaitForLog("first frame presented", std::chrono::seconds(60)))
        GTEST_SKIP() << "no X server could be started: " << program.Log();
    // The start-up's last stage; the main menu follows (the menu's own
    // process tests click into the tutorial).
    ASSERT_TRUE(program.WaitForLog("Loading: Waiting for network done in ", std::chrono::seconds(240)))
        << program.Log();
    const std::string log = program.Log();
    EXPECT_NE(log.find("SDL video driver: x11"), std::string::npos) << log;
    EXPECT_NE(log.find("back buffer 1280 x 720"), std::string::npos) << log;
    const pid_t game = pid_t(std::stol(ReadText(pidFile)));
    program.Signal(SIGTERM, game);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Log();
    EXPECT_EQ(TestCountOf(ReadText(program.Registry()), "=dword:"), 8u) << ReadText(program.Registry());
}

// Counts the pixels of a screen block that are not the colour (24-bit RGB).
int CountOtherPixels(Display* display, int x, int y, int width, int height, unsigned long colour)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (image == nullptr)
        return -1;
    int other = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            other += (XGetPixel(image, column, row) & 0xFFFFFFu) != colour ? 1 : 0;
    XDestroyImage(image);
    return other;
}

TEST(ProgramProcessTest, UnderXvfbTheFirstFrameOnTheScreenIsBlack)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    CProgram program;
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(program.Work()));
    programtest::WriteDemoRegistry(program.Registry(), false);
    const std::string infoFile = program.folder + "/display.txt";
    // A white root, so that the black comes from the game's window.
    program.Start({"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -wr", "sh", "-c",
                   "echo \"$$ $DISPLAY $XAUTHORITY\" > \"$0\"; exec \"$1\"", infoFile, DUNMARCH_PROGRAM},
                  DataHome(program, {"SDL_VIDEODRIVER", "DUNMARCH_D3D9_BACKEND", "ASAN_OPTIONS=detect_leaks=0",
                                     "LIBGL_ALWAYS_SOFTWARE=1", "GALLIUM_DRIVER=llvmpipe"}));
    if (!program.WaitForLog("first frame presented", std::chrono::seconds(60)))
        GTEST_SKIP() << "no X server could be started: " << program.Log();
    if (program.Log().find("x 720, OpenGL back end") == std::string::npos)
        GTEST_SKIP() << "no OpenGL context on this X server: " << program.Log();
    std::istringstream info(ReadText(infoFile));
    pid_t game = 0;
    std::string displayName;
    std::string authority;
    info >> game >> displayName >> authority;
    ASSERT_GT(game, 0);
    const char* previous = std::getenv("XAUTHORITY");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XAUTHORITY", authority.c_str(), 1);
    Display* display = XOpenDisplay(displayName.c_str());
    if (previous != nullptr)
        setenv("XAUTHORITY", saved.c_str(), 1);
    else
        unsetenv("XAUTHORITY");
    ASSERT_NE(display, nullptr) << displayName;
    // The client area is 1280 x 720 in the middle of the screen. The window
    // maps after its first frame: once the white root no longer shows there,
    // what shows is black.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end &&
           CountOtherPixels(display, 960 - 300, 540 - 200, 600, 400, 0xFFFFFFu) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(CountOtherPixels(display, 960 - 300, 540 - 200, 600, 400, 0x000000u), 0);
    EXPECT_EQ(CountOtherPixels(display, 0, 0, 40, 40, 0xFFFFFFu), 0);
    XCloseDisplay(display);
    program.Signal(SIGTERM, game);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Log();
}

}  // namespace

namespace {

TEST(ProgramProcessTest, ABackEndTheEnvironmentNamesWronglyEndsWithTwoNamingTheAcceptedValues)
{
    CProgram program;
    program.Start({DUNMARCH_PROGRAM}, {"SDL_VIDEODRIVER=offscreen", "DUNMARCH_D3D9_BACKEND=bogus"});
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), 2) << program.Log();
    const std::string log = program.Log();
    EXPECT_NE(log.find("\"opengl\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"headless\""), std::string::npos) << log;
    EXPECT_NE(log.find("bogus"), std::string::npos) << log;
}

TEST(ProgramProcessTest, WithoutAnyOpenGLContextOneLineNamesTheContextFailureAndHeadlessDraws)
{
    CProgram program;
    // No EGL vendor and no GL driver: neither SDL nor EGL surfaceless can
    // make a context.
    program.Start({DUNMARCH_PROGRAM}, {"SDL_VIDEODRIVER=offscreen", "DUNMARCH_D3D9_BACKEND",
                                       "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json",
                                       "__EGL_VENDOR_LIBRARY_DIRS=/nonexistent", "LIBGL_DRIVERS_PATH=/nonexistent",
                                       "XDG_DATA_HOME=" + program.folder + "/data"});
    // The folder holds no game: it ends at the first missing file.
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 1) << program.Log();
    const std::string log = program.Log();
    EXPECT_EQ(TestCountOf(log, "no OpenGL context could be made"), 1u) << log;
    EXPECT_NE(log.find("no OpenGL context could be made: "), std::string::npos) << log;
    EXPECT_NE(log.find("drawing with the headless back end"), std::string::npos) << log;
    EXPECT_NE(log.find("x 720, headless back end"), std::string::npos) << log;
    EXPECT_EQ(log.find("display mode"), std::string::npos) << log;
}

TEST(ProgramProcessTest, AnArchiveThatIsThereButUnreadableIsLoggedWithTheSystemsReason)
{
    struct SCase {
        const char* name;
        bool folder;  // a folder of the archive's name, else a file without read permission
        const char* reason;
    };
    for (const SCase& c : {SCase{"folder", true, "Is a directory"}, SCase{"no permission", false, "Permission denied"}}) {
        if (!c.folder && geteuid() == 0)
            continue;  // root reads any file
        CProgram program;
        const std::string path = program.Work() + "/voices_win32.pak";
        if (c.folder) {
            std::filesystem::create_directories(path);
        } else {
            std::ofstream(path) << "voices";
            std::filesystem::permissions(path, std::filesystem::perms::none);
        }
        program.Start({DUNMARCH_PROGRAM}, DataHome(program, kHeadless));
        // The folder holds no game: it ends at the first missing file.
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 1) << program.Log();
        const std::string log = program.Log();
        EXPECT_NE(log.find("\"voices\" not mounted: the archive " + path + " exists but cannot be read: " + c.reason),
                  std::string::npos)
            << c.name << "\n"
            << log;
        // A missing archive still says so, with the path that was looked for.
        EXPECT_NE(log.find("\"music\" not mounted: no archive " + program.Work() + "/music_win32.pak"),
                  std::string::npos)
            << c.name << "\n"
            << log;
    }
}

TEST(ProgramProcessTest, TheCallLogAskedForByTheEnvironmentIsWrittenToItsFileAtExit)
{
    CProgram program;
    ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(program.Work()));
    programtest::WriteDemoRegistry(program.Registry(), false);
    program.Start({DUNMARCH_PROGRAM}, DataHome(program, {"SDL_VIDEODRIVER=offscreen", "DUNMARCH_D3D9_BACKEND=headless",
                                                         "DUNMARCH_D3D9_LOG_CALLS=1"}));
    ASSERT_TRUE(program.WaitForLog("first frame presented", std::chrono::seconds(60))) << program.Log();
    // A run of two seconds: frames enough even under a slow sanitizer.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Log();
    const std::string calls = ReadText(program.Work() + "/d3d9-calls.log");
    // The log keeps the newest calls: the device's creation has long left it
    // once the game draws its frames.
    for (const char* call : {"BeginScene()", "Clear(", "EndScene()", "Present("})
        EXPECT_NE(calls.find(call), std::string::npos) << call;
    EXPECT_GT(TestCountOf(calls, "Present("), 2u);
    EXPECT_NE(program.Log().find("call log of "), std::string::npos) << program.Log();
}

TEST(ProgramProcessTest, WithoutASoundCardOneLineOfOurOwnAndNoneOfTheSoundLibrarys)
{
    CProgram program;
    // SDL chooses its audio driver itself, as for a player.
    program.Start({DUNMARCH_PROGRAM}, DataHome(program, {"SDL_VIDEODRIVER=offscreen", "DUNMARCH_D3D9_BACKEND",
                                                         "SDL_AUDIODRIVER"}));
    // The folder holds no game: it ends at the first missing file.
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 1) << program.Log();
    const std::string log = program.Log();
    EXPECT_EQ(log.find("ALSA lib"), std::string::npos) << log;
    if (!std::filesystem::exists("/dev/snd")) {
        EXPECT_EQ(TestCountOf(log, "Sound: no audio device could be opened"), 1u) << log;
    }
}

}  // namespace
