// The game program as a process: started in a folder of its own with a
// registry of its own, ended by a signal or by a damaged archive.
#include <gtest/gtest.h>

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
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A child process with its own folder, registry and log file.
class CProgram {
public:
    CProgram()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-process-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        std::filesystem::create_directories(folder + "/work");
        std::filesystem::create_directories(folder + "/config/Dunmarch");
    }
    ~CProgram()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string Work() const { return folder + "/work"; }
    std::string Registry() const { return folder + "/config/Dunmarch/registry.txt"; }
    std::string Log() const { return ReadText(folder + "/log.txt"); }

    // argv[0] is the program; the environment is the test's with the
    // registry folder and the listed variables set.
    void Start(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
               const std::string& input = "")
    {
        std::ofstream(folder + "/input.txt") << input;
        pid = fork();
        if (pid == 0) {
            chdir(Work().c_str());
            setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const std::string& variable : variables) {
                const size_t equals = variable.find('=');
                if (equals == std::string::npos)
                    unsetenv(variable.c_str());
                else
                    setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
            }
            const int in = open((folder + "/input.txt").c_str(), O_RDONLY);
            const int log = open((folder + "/log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(log, 1);
            dup2(log, 2);
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }

    // True once the log holds the text, false when the process ended or the
    // time ran out first.
    bool WaitForLog(const std::string& text, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Log().find(text) != std::string::npos)
                return true;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exitStatus = status;
                pid = -1;
                return Log().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The exit code, or -1 after a signal or the time limit.
    int WaitForExit(std::chrono::seconds limit)
    {
        if (pid <= 0)
            return WIFEXITED(exitStatus) ? WEXITSTATUS(exitStatus) : -1;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    void Signal(int signal, pid_t target = 0) { kill(target != 0 ? target : pid, signal); }

    std::string folder;
    pid_t pid = -1;
    int exitStatus = 0;
};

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

TEST(ProgramProcessTest, HeadlessRunInAnEmptyFolderEndsWithZeroOnSigterm)
{
    CProgram program;
    WriteRegistry(program.Registry());
    const std::string registryBefore = ReadText(program.Registry());
    program.Start({DUNMARCH_PROGRAM}, kHeadless);
    ASSERT_TRUE(program.WaitForLog("first frame presented, back buffer 1280 x 720", std::chrono::seconds(60)))
        << program.Log();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Log();
    EXPECT_EQ(ReadText(program.Registry()), registryBefore);
    // OpenGL where a context can be made without a display, else headless with a line that says so.
    const std::string log = program.Log();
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
    const std::string box = "message box \"Ferrowind - Rekindled Demo\": " + program.Work() + "\\data_win32.pak";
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

    program.Start({DUNMARCH_PROGRAM}, kHeadless);
    ASSERT_TRUE(program.WaitForLog("first frame presented", std::chrono::seconds(60))) << program.Log();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Log();
    const std::string log = program.Log();
    EXPECT_EQ(log.find("\"interface\" not mounted"), std::string::npos) << log;
    EXPECT_NE(log.find("\"configs\" not mounted: no container"), std::string::npos) << log;
    EXPECT_EQ(log.find(key), std::string::npos) << log;
}

TEST(ProgramProcessTest, UnderXvfbARealWindowOpensAndSigtermEndsWithZero)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    CProgram program;
    const std::string pidFile = program.folder + "/pid.txt";
    // The shell takes the program's place, so its pid is the program's.
    program.Start({"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c",
                   "echo $$ > \"$0\"; exec \"$1\"", pidFile, DUNMARCH_PROGRAM},
                  // The X libraries keep memory to the end that a leak check would count.
                  {"SDL_VIDEODRIVER", "DUNMARCH_D3D9_BACKEND", "ASAN_OPTIONS=detect_leaks=0"});
    if (!program.WaitForLog("first frame presented", std::chrono::seconds(60)))
        GTEST_SKIP() << "no X server could be started: " << program.Log();
    const std::string log = program.Log();
    EXPECT_NE(log.find("SDL video driver: x11"), std::string::npos) << log;
    EXPECT_NE(log.find("back buffer 1280 x 720"), std::string::npos) << log;
    const pid_t game = pid_t(std::stol(ReadText(pidFile)));
    program.Signal(SIGTERM, game);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Log();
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
    const std::string infoFile = program.folder + "/display.txt";
    // A white root, so that the black comes from the game's window.
    program.Start({"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -wr", "sh", "-c",
                   "echo \"$$ $DISPLAY $XAUTHORITY\" > \"$0\"; exec \"$1\"", infoFile, DUNMARCH_PROGRAM},
                  {"SDL_VIDEODRIVER", "DUNMARCH_D3D9_BACKEND", "ASAN_OPTIONS=detect_leaks=0",
                   "LIBGL_ALWAYS_SOFTWARE=1", "GALLIUM_DRIVER=llvmpipe"});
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
