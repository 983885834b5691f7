/*
 * Starts programs through posix_spawn and reports the path of the running one. CreateProcessA
 * splits the command line into arguments, spawns the child and hands the caller a kernel object,
 * which a detached thread marks as ended once waitpid has collected the child. References held by
 * both sides keep that object alive until the last of them is released. The reason for a failed
 * start is kept per thread, so Win32ProcessStartFailure must be called on the thread that tried
 * the start.
 */
#include "platform/win32/Win32Handle.h"
#include "platform/win32/Win32Process.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

thread_local std::string startFailure;

BOOL StartFailed(int error)
{
    startFailure = std::strerror(error);
    return FALSE;
}

std::mutex moduleNameMutex;
// Guarded by moduleNameMutex. While empty, GetModuleFileNameA asks the system instead.
std::string moduleNameOverride;

// A started program: signalled once a waiter thread has reaped it, so no
// ended child is left behind whether or not anyone waits.
class CProcessObject final : public Win32::CKernelObject {
public:
    // The flag is set under the mutex so that a waiter cannot check it, miss the change and then
    // sleep through the notification.
    void MarkEnded()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            ended = true;
        }
        signalled.notify_all();
    }

protected:
    bool IsSignalled() const override { return ended; }

private:
    // Goes from false to true once and is not reset, so later waits succeed too.
    bool ended = false;
};

// Words of a command line: blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(const char* line)
{
    std::vector<std::string> words;
    if (line == nullptr) {
        return words;
    }
    std::string word;
    // Kept apart from word being empty, so that "" still yields an empty argument. For example, a
    // "b c" "" gives three words: a, then b c, then an empty one.
    bool inWord = false;
    bool quoted = false;
    for (const char* c = line; *c != 0; ++c) {
        if (*c == '"') {
            // A quote only toggles grouping and is dropped, even inside a word: x"y z" becomes xy
            // z. Backslashes are ordinary characters, and an unclosed quote runs to the end of the
            // line.
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (*c == ' ' || *c == '\t')) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word.push_back(*c);
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

}  // namespace

void Win32SetModuleFileName(const char* path)
{
    std::lock_guard<std::mutex> guard(moduleNameMutex);
    moduleNameOverride = path != nullptr ? path : "";
}

DWORD WINAPI GetModuleFileNameA(HMODULE /*module*/, LPSTR fileName, DWORD size)
{
    std::string path;
    {
        std::lock_guard<std::mutex> guard(moduleNameMutex);
        path = moduleNameOverride;
    }
    if (path.empty()) {
        std::vector<char> buffer(4096);
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        // readlink cuts a long path without saying so, so a completely filled buffer counts as
        // failure. It also adds no terminator, hence the explicit length below.
        if (length <= 0 || size_t(length) >= buffer.size()) {
            return 0;
        }
        path.assign(buffer.data(), size_t(length));
    }
    if (fileName == nullptr || size == 0) {
        return 0;
    }
    // The terminator needs room too. With the path /a/b and size 4, the buffer gets /a/ and a
    // zero, and the return value 4 equals size, which tells the caller the path was cut.
    if (path.size() >= size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = 0;
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return DWORD(path.size());
}

BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES /*processAttributes*/,
                           LPSECURITY_ATTRIBUTES /*threadAttributes*/, BOOL /*inheritHandles*/,
                           DWORD /*creationFlags*/, LPVOID environment, LPCSTR currentDirectory,
                           LPSTARTUPINFOA /*startupInfo*/, LPPROCESS_INFORMATION processInformation)
{
    if (processInformation != nullptr) {
        std::memset(processInformation, 0, sizeof(*processInformation));
    }
    // Cleared on each attempt, so a successful start leaves no old reason behind.
    startFailure.clear();
    if (environment != nullptr) {
        return StartFailed(EINVAL);  // the caller's environment is the only one offered
    }
    std::vector<std::string> words = SplitCommandLine(commandLine);
    std::string program;
    if (applicationName != nullptr && applicationName[0] != 0) {
        program = applicationName;
        if (words.empty()) {
            words.push_back(program);
        }
    } else if (!words.empty()) {
        program = words.front();
    } else {
        return StartFailed(EINVAL);
    }
    // These pointers lead into words, which must stay unchanged until posix_spawn has returned.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
        return StartFailed(error);
    }
    if (currentDirectory != nullptr) {
        if (const int error = posix_spawn_file_actions_addchdir_np(&actions, currentDirectory); error != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return StartFailed(error);
        }
    }
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the name is never looked up along PATH.
    const int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly; errno is not consulted.
    if (result != 0) {
        return StartFailed(result);
    }

    auto* process = new CProcessObject;
    // Taken before the thread starts, since a short-lived child could otherwise be reaped and the
    // object released while this function still uses it.
    process->AddRef();  // the waiter's reference
    std::thread([process, pid] {
        int status = 0;
        // A signal can interrupt the wait, so EINTR tries again. The exit status is collected but
        // not kept.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        process->MarkEnded();
        process->Release();
    }).detach();
    if (processInformation != nullptr) {
        // The caller closes the two handles separately, so each needs its own reference.
        process->AddRef();  // the thread handle names the same object
        processInformation->hProcess = process;
        processInformation->hThread = process;
        processInformation->dwProcessId = DWORD(pid);
        processInformation->dwThreadId = DWORD(pid);
    } else {
        process->Release();
    }
    return TRUE;
}

std::string Win32ProcessStartFailure()
{
    return startFailure;
}
