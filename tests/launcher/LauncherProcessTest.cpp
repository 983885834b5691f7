// The launcher as a user starts it: without a display it says so and ends.
#include <gtest/gtest.h>

#include "tests/support/ProgramProcess.h"

namespace {

// Runs the launcher twice, first with no settings file and then with one already there, because a
// failed start must neither create the file nor change it.
TEST(LauncherProcessTest, WithoutADisplayOneLineNonZeroAndTheSettingsFileUntouched)
{
    for (const bool settingsBefore : {false, true}) {
        CTestProgram program;
        if (settingsBefore)
            std::ofstream(program.Registry()) << "Dunmarch registry 1\n[Software]\n";
        const std::string before = TestReadText(program.Registry());
        program.Start({LAUNCHER_PROGRAM}, {"DISPLAY", "WAYLAND_DISPLAY", "DUNMARCH_D3D9_BACKEND"});
        const int code = program.WaitForExit(std::chrono::seconds(30));
        EXPECT_NE(code, 0);
        // Checked apart from the line above, which -1 would also satisfy.
        EXPECT_NE(code, -1) << "the launcher did not end by itself";
        const std::string log = program.Log();
        EXPECT_EQ(TestCountOf(log, "\n"), 1u) << log;
        EXPECT_NE(log.find("no display could be opened"), std::string::npos) << log;
        // Existence is checked as well as the text, so a file created where there was none fails
        // here whatever it holds.
        EXPECT_EQ(std::filesystem::exists(program.Registry()), settingsBefore);
        EXPECT_EQ(TestReadText(program.Registry()), before);
    }
}

TEST(LauncherProcessTest, ABackEndTheEnvironmentNamesWronglyEndsWithTwoNamingTheAcceptedValues)
{
    CTestProgram program;
    program.Start({LAUNCHER_PROGRAM}, {"DUNMARCH_D3D9_BACKEND=bogus"});
    // The exact code matters: the case without a display asks only for a non-zero one, so 2 tells
    // a wrong back-end name apart.
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), 2);
    const std::string log = program.Log();
    EXPECT_NE(log.find("\"opengl\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"headless\""), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(program.Registry()));
}

}  // namespace
