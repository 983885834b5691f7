// Ending the process and a thread, COM start-up counters, and the folder
// queries of the start-up.
#include "platform/win32/Win32File.h"
#include "platform/win32/Win32Process.h"
#include "platform/win32/Win32Thread.h"
#include "base/BaseExit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace {

std::atomic<int32_t> exitCode{-1};
std::atomic<int32_t> threadExitCode{-1};
std::atomic<bool> afterExit{false};

void RecordExit(int32_t code)
{
    exitCode = code;
}

void RecordThreadExit(DWORD code)
{
    threadExitCode = int32_t(code);
}

DWORD EndsItself(LPVOID)
{
    ExitThread(0);
    afterExit = true;
    return 5;
}

TEST(Win32Process, ExitProcessGoesThroughTheExitHook)
{
    const BaseExitHook previous = BaseSetExitHook(&RecordExit);
    ExitProcess(1);
    BaseSetExitHook(previous);
    EXPECT_EQ(1, exitCode.load());
}

TEST(Win32Process, ExitThreadEndsTheThreadAndItsWaitersSeeIt)
{
    afterExit = false;
    HANDLE thread = CreateThread(nullptr, 0, &EndsItself, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
    EXPECT_FALSE(afterExit.load()) << "nothing after ExitThread runs";
    CloseHandle(thread);
}

TEST(Win32Process, ATestHookTakesTheThreadExit)
{
    afterExit = false;
    const Win32ExitThreadHook previous = Win32SetExitThreadHook(&RecordThreadExit);
    HANDLE thread = CreateThread(nullptr, 0, &EndsItself, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
    Win32SetExitThreadHook(previous);
    EXPECT_EQ(0, threadExitCode.load());
    EXPECT_TRUE(afterExit.load()) << "with the hook the call returns";
    CloseHandle(thread);
}

TEST(Win32Process, ComStartsCountPerThread)
{
    EXPECT_EQ(S_OK, CoInitialize(nullptr));
    EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
    EXPECT_EQ(2, Win32GetComInitCount());
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();  // one too many changes nothing
    EXPECT_EQ(0, Win32GetComInitCount());
    EXPECT_EQ(S_OK, CoInitialize(nullptr));
    CoUninitialize();
}

TEST(Win32Process, TheUserFolderIsFoundOrMadeOneLevelAtATime)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-folders-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    const std::string folder = pattern;
    const std::string user = folder + "\\Ferrowind - Rekindled Demo\\";

    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(user.c_str()));
    EXPECT_FALSE(CreateDirectoryA((folder + "\\a\\b").c_str(), nullptr)) << "one level only";
    EXPECT_TRUE(CreateDirectoryA(user.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(user.c_str(), nullptr)) << "it exists now";
    const DWORD attributes = GetFileAttributesA((folder + "\\FERROWIND - rekindled demo").c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);

    const std::string savegame = folder + "/Ferrowind - Rekindled Demo/savegame0001.dat";
    HANDLE file = CreateFileA(savegame.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesA(savegame.c_str()));
    std::filesystem::remove_all(folder);
}

}  // namespace
