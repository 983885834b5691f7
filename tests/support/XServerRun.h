// Test support: a test case that needs a real X server. The case starts its
// own program again under xvfb-run, filtered to itself, and the checks run
// in that second process; the outcome comes back through a marker file.
// Skipped when xvfb-run is missing or no X server can be started.
#pragma once

#include "tests/support/DiskFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Set in the second process to the marker file; SdlEvents.h keeps the
// display for it.
inline const char* const kTestX11Marker = "DUNMARCH_TEST_X11";

inline std::string TestFindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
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

// Call from the body of a test case. On the server the checks run; they
// skip (GTEST_SKIP) when SDL or the server lacks what they need.
// A screen ("1280x1024x24") replaces xvfb-run's own.
inline void TestRunOnXServer(const std::function<void()>& checks, const std::string& screen = std::string())
{
    const char* marker = std::getenv(kTestX11Marker);
    if (marker != nullptr) {
        // Left in place when the checks die on the way.
        TestWriteDiskFile(marker, {uint8_t('c')});
        checks();
        const char outcome = ::testing::Test::HasFailure() ? 'f' : ::testing::Test::IsSkipped() ? 's' : 'p';
        TestWriteDiskFile(marker, {uint8_t(outcome)});
        return;
    }

    const std::string xvfbRun = TestFindProgram("xvfb-run");
    if (xvfbRun.empty())
        GTEST_SKIP() << "xvfb-run is not installed, so no X server can be started";
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string folder = (std::filesystem::temp_directory_path() / "dunmarch-x11-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(folder.data()));
    const std::string result = folder + "/result";

    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    std::vector<std::string> arguments = {xvfbRun, "-a"};
    if (!screen.empty())
        arguments.insert(arguments.end(), {"-s", "-screen 0 " + screen});
    arguments.insert(arguments.end(), {self, filter});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = {std::string(kTestX11Marker) + "=" + result, "SDL_VIDEODRIVER=x11",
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
    std::filesystem::remove_all(folder);
    if (outcome.empty())
        GTEST_SKIP() << "no X server could be started (xvfb-run exit status " << status << ")";
    if (outcome[0] == 's')
        GTEST_SKIP() << "the X server lacks what the checks need; run " << filter << " with " << kTestX11Marker
                     << "=<file> under xvfb-run for details";
    ASSERT_NE('c', outcome[0]) << "the checks on the X server ended early (xvfb-run exit status " << status << ")";
    EXPECT_EQ('p', outcome[0]) << "the checks on the X server failed; run " << filter << " with "
                               << kTestX11Marker << "=<file> under xvfb-run for details";
}
