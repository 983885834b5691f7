// The game program on the demo data set's five archives, headless: it mounts
// them, reads the "main" definitions and enters the tutorial level in logged
// stages, keeps drawing it for 20 seconds without a read error, and on
// SIGTERM ends with zero and the game settings written back (each kept in its
// range). On a folder without the level: the black window and one line that
// says so.
#include <gtest/gtest.h>

#include "tests/support/ProgramProcess.h"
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

// The program's own data home, so that its savegame folder is made there.
std::vector<std::string> Environment(const CTestProgram& program, std::vector<std::string> more)
{
    std::vector<std::string> variables = {"SDL_VIDEODRIVER=offscreen", "XDG_DATA_HOME=" + program.folder + "/data"};
    variables.insert(variables.end(), more.begin(), more.end());
    return variables;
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

TEST(ProgramTutorialProcessTest, OnTheDemoSetTheTutorialIsEnteredDrawnAndTheSettingsWrittenAtTheEnd)
{
    CTestProgram program;
    ASSERT_NO_FATAL_FAILURE(WriteDemoSet(program.Work()));
    WriteRegistry(program.Registry(), true, Tools::Demo::kDemoContainerKey);
    const auto started = std::chrono::steady_clock::now();
    program.Start({DUNMARCH_PROGRAM},
                  Environment(program, {"DUNMARCH_D3D9_BACKEND=headless", "DUNMARCH_D3D9_LOG_CALLS=1"}));
    ASSERT_TRUE(program.WaitForLog("Game: entered the level tutorial.lvl", std::chrono::seconds(240)))
        << program.Log();
    // It keeps running on the set: 20 seconds from the start, and frames
    // enough after the entry even under a slow sanitizer.
    std::this_thread::sleep_until(std::max(started + std::chrono::seconds(20),
                                           std::chrono::steady_clock::now() + std::chrono::seconds(3)));
    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Log();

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

TEST(ProgramTutorialProcessTest, WithoutTheTutorialLevelTheWindowStaysBlackAndOneLineSaysSo)
{
    CTestProgram program;
    WriteRegistry(program.Registry(), false);
    const std::string registryBefore = TestReadText(program.Registry());
    program.Start({DUNMARCH_PROGRAM}, Environment(program, {"DUNMARCH_D3D9_BACKEND=headless",
                                                            "DUNMARCH_D3D9_LOG_CALLS=1"}));
    ASSERT_TRUE(program.WaitForLog("nothing to start", std::chrono::seconds(60))) << program.Log();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Log();
    const std::string log = program.Log();
    EXPECT_EQ(TestCountOf(log, "Game: "), 1u) << log;
    EXPECT_NE(log.find("Game: no level file " + program.Work() + "/bin_win32/levels/tutorial.lvl, nothing to start"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Loading: "), std::string::npos) << log;
    // Frames are still drawn (black), and no game wrote settings.
    const std::string calls = TestReadText(program.Work() + "/d3d9-calls.log");
    EXPECT_GT(TestCountOf(calls, "Present("), 2u);
    EXPECT_EQ(calls.find("DrawIndexedPrimitive("), std::string::npos);
    EXPECT_EQ(TestReadText(program.Registry()), registryBefore);
}

}  // namespace
