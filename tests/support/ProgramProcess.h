// Test support: one of our programs as a child process, in a folder of its
// own with a registry folder of its own, its standard output and error in a
// log file; and the X server an xvfb-run started for it, read back through
// Xlib (windows by title, their size, a key sent by XTest).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

inline std::string TestReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline size_t TestCountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A child process with its own folder, registry and log file.
class CTestProgram {
public:
    CTestProgram()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-process-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        std::filesystem::create_directories(folder + "/work");
        std::filesystem::create_directories(folder + "/config/Dunmarch");
    }
    ~CTestProgram()
    {
        if (onXServer && pid > 0)
            Release();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    CTestProgram(const CTestProgram&) = delete;
    CTestProgram& operator=(const CTestProgram&) = delete;

    std::string Work() const { return folder + "/work"; }
    std::string Registry() const { return folder + "/config/Dunmarch/registry.txt"; }
    std::string Log() const { return TestReadText(folder + "/log.txt"); }

    // argv[0] is the program; the environment is the test's with the
    // registry folder, the dummy audio driver and the listed variables set
    // ("NAME=value") or removed ("NAME").
    void Start(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
               const std::string& input = "")
    {
        std::ofstream(folder + "/input.txt") << input;
        pid = fork();
        if (pid == 0) {
            if (chdir(Work().c_str()) != 0)
                _exit(126);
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
    bool WaitForLog(const std::string& text, std::chrono::seconds limit) { return WaitForLog(text, 1, limit); }

    // True once the log holds the text `count` times, false when the
    // process ended or the time ran out first.
    bool WaitForLog(const std::string& text, size_t count, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (TestCountOf(Log(), text) >= count)
                return true;
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                exitStatus = status;
                pid = -1;
                return TestCountOf(Log(), text) >= count;
            }
            if (pid <= 0)
                return false;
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
                exitStatus = status;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    void Signal(int signal, pid_t target = 0) { kill(target != 0 ? target : pid, signal); }

    // Runs the arguments under xvfb-run with the screen given. The file
    // Info() names then holds "<pid> <display> <authority>" of the shell
    // that runs the program; the server stays after the program has ended
    // (its exit code then in ProgramExit()) until Release().
    void StartOnXServer(const std::string& screen, const std::vector<std::string>& arguments,
                        std::vector<std::string> variables)
    {
        std::vector<std::string> command = {
            "xvfb-run", "-a", "-s", "-screen 0 " + screen, "sh", "-c",
            "echo \"$$ $DISPLAY $XAUTHORITY\" > \"$0\"; e=\"$1\"; d=\"$2\"; shift 2; \"$@\"; echo $? > \"$e\"; "
            "while [ ! -e \"$d\" ]; do sleep 0.05; done",
            Info(), folder + "/exit.txt", folder + "/done"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // The X libraries keep memory to the end that a leak check would count.
        variables.push_back("ASAN_OPTIONS=detect_leaks=0");
        Start(command, variables);
        onXServer = true;
    }
    std::string Info() const { return folder + "/display.txt"; }

    // The exit code of the program started by StartOnXServer, or -1 when it
    // has not ended within the time.
    int WaitForProgramExit(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const std::string code = TestReadText(folder + "/exit.txt");
            if (!code.empty())
                return std::atoi(code.c_str());
            if (std::chrono::steady_clock::now() >= end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Lets xvfb-run end its server; false when it did not end in time.
    bool Release()
    {
        std::ofstream(folder + "/done").close();
        return WaitForExit(std::chrono::seconds(10)) == 0;
    }

    std::string folder;
    pid_t pid = -1;
    int exitStatus = 0;
    bool onXServer = false;
};

// The X server of a program started by StartOnXServer, opened by this
// process with that server's authority.
class CTestXServer {
public:
    // False until the program has written where its server is.
    bool Open(const std::string& infoFile, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::string name;
        std::string authority;
        while (std::chrono::steady_clock::now() < end) {
            std::istringstream info(TestReadText(infoFile));
            if (info >> program >> name >> authority)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (name.empty())
            return false;
        const char* previous = std::getenv("XAUTHORITY");
        const std::string saved = previous != nullptr ? previous : "";
        setenv("XAUTHORITY", authority.c_str(), 1);
        for (int attempt = 0; attempt < 100 && display == nullptr; ++attempt) {
            display = XOpenDisplay(name.c_str());
            if (display == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (previous != nullptr)
            setenv("XAUTHORITY", saved.c_str(), 1);
        else
            unsetenv("XAUTHORITY");
        if (display == nullptr)
            return false;
        // The program's windows go and its server ends while the test still
        // looks: neither may end the test process.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSetIOErrorExitHandler(display, [](Display*, void*) {}, nullptr);
        return true;
    }
    ~CTestXServer()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // The first viewable window (depth first from the root) whose title is
    // the text; 0 when none shows before the time runs out.
    Window WaitForWindow(const std::string& title, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (const Window found = Find(DefaultRootWindow(display), title))
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    // The size of a window's inside.
    bool Size(Window window, int& width, int& height)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0)
            return false;
        width = attributes.width;
        height = attributes.height;
        return true;
    }

    // A key pressed and released on the window, given the focus first.
    bool PressKey(Window window, KeySym key)
    {
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display, &event, &error, &major, &minor))
            return false;
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        return true;
    }

    // A left click at a point of the window's inside.
    bool Click(Window window, int x, int y)
    {
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display, &event, &error, &major, &minor))
            return false;
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        return true;
    }

    // The program itself, the child of the shell that xvfb-run runs it in;
    // 0 when it has none (not started yet, or ended).
    pid_t ProgramChild() const
    {
        std::istringstream children(TestReadText("/proc/" + std::to_string(program) + "/task/" +
                                                 std::to_string(program) + "/children"));
        pid_t child = 0;
        children >> child;
        return child;
    }

    Display* display = nullptr;
    // The shell's process.
    pid_t program = 0;

private:
    // The window's title as UTF-8: _NET_WM_NAME, else WM_NAME in any
    // encoding Xlib converts.
    std::string Title(Window window)
    {
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && type == utf8) {
            title.assign(reinterpret_cast<const char*>(data), count);
        }
        if (data != nullptr)
            XFree(data);
        if (!title.empty())
            return title;
        XTextProperty property{};
        if (XGetWMName(display, window, &property) != 0 && property.value != nullptr) {
            char** list = nullptr;
            int items = 0;
            if (Xutf8TextPropertyToTextList(display, &property, &list, &items) >= Success && list != nullptr) {
                if (items > 0)
                    title = list[0];
                XFreeStringList(list);
            }
            XFree(property.value);
        }
        return title;
    }

    Window Find(Window window, const std::string& title)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable &&
            Title(window) == title)
            return window;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i)
            found = Find(children[i], title);
        if (children != nullptr)
            XFree(children);
        return found;
    }
};
