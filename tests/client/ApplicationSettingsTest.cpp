/*
 * Checks how the application object takes its settings from the registry and its folders from the
 * process, plus a few tables and choices fixed at start-up. Reading happens while CTestApplication
 * is constructed, so each test that needs a stored value writes it first, then builds the object
 * and compares its public fields. A parameterised suite stores one value per row and checks a
 * whole set of settings, which also shows that one value leaves the others alone. The folder tests
 * work on the current directory, which the whole process shares, so it has to be put back.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"

#include "animation/AniPose.h"
#include "base/BaseSystemInfo.h"
#include "logic/tactical/BodyPointTable.h"

#include <cstring>
#include <fstream>
#include <sstream>

using namespace ClientTest;

namespace {

// Gives the exact bit pattern, so a frame time is compared without tolerance: 1/60 s is 0x3C888889
// and 1/60.1 s is 0x3C884E60. Copying with memcpy avoids the undefined behaviour of reading a
// float through an integer pointer.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Reads the file in one go; a file that can't be opened gives an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ApplicationSettingsTest : public CClientFixture {};

}  // namespace

TEST_F(ApplicationSettingsTest, NoRegistryKeyGivesTheDefaultsAndAnEmptyDisplayKey)
{
    CTestApplication application;
    const SDspDeviceSettings& s = application.deviceSettings;
    EXPECT_EQ(s.format, 1u);
    EXPECT_FALSE(s.fullScreen);
    EXPECT_EQ(s.width, 1280u);
    EXPECT_EQ(s.height, 720u);
    EXPECT_EQ(s.multisampling, 0u);
    EXPECT_EQ(s.anisotropy, 0u);
    EXPECT_EQ(s.refreshRate, 60u);
    EXPECT_EQ(s.maxVertexShader, 0x0300);
    EXPECT_EQ(s.maxPixelShader, 0x0300);
    EXPECT_TRUE(s.verticalSync);
    EXPECT_EQ(application.adapter, 0);
    EXPECT_TRUE(application.frameLimiter);
    EXPECT_EQ(Bits(application.frameTime), 0x3C884E60u);
    EXPECT_EQ(application.GetCursorId(), 104);
    EXPECT_EQ(CGameApplication::GetInstance(), &application);

    // The display key has to exist by now although this test stored nothing in it, while a value
    // whose default is in use must still be absent.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tovarin\\FerrowindRekindledDemo\\display", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_NE(RegQueryValueExA(key, "vsynch", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    // Reading never writes a value, and the container key's section is not made.
    const std::string file = ReadText(folder + "/registry.txt");
    // Stored values would show as lines with an equals sign, so finding none covers all value
    // names at once. The file's text is streamed into the failure message.
    EXPECT_EQ(file.find('='), std::string::npos) << file;
    EXPECT_EQ(file.find("FerrowindRekindledDemo\\data"), std::string::npos) << file;
}

TEST_F(ApplicationSettingsTest, ApplicationPointerIsClearedWithTheObject)
{
    {
        CTestApplication application;
        EXPECT_EQ(CGameApplication::GetInstance(), &application);
    }
    // The inner block has ended the object's life, so the instance pointer must no longer refer to
    // it.
    EXPECT_EQ(CGameApplication::GetInstance(), nullptr);
}

// One stored value and the settings expected from it. The columns the value doesn't concern carry
// the defaults.
struct SSettingCase {
    const char* name;
    // A std::string rather than a char pointer, because the binary rows contain zero bytes and
    // pass their length explicitly.
    std::string value;
    DWORD type;  // REG_DWORD: value is a number
    bool limiter;
    uint32_t frameTimeBits;
    bool fullScreen;
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
};

// WithParamInterface is mixed in because the fixture already brings the test base class;
// TestWithParam would add a second one.
class ApplicationSettingCases : public CClientFixture, public ::testing::WithParamInterface<SSettingCase> {};

TEST_P(ApplicationSettingCases, StoredValueGivesSettings)
{
    const SSettingCase& c = GetParam();
    const std::string display = "FerrowindRekindledDemo\\display";
    // Number rows hold decimal text that std::stoul converts, and it throws on text without a
    // number. The other types are stored byte for byte.
    if (c.type == REG_DWORD)
        SetDword(display, c.name, uint32_t(std::stoul(c.value)));
    else
        SetValue(display, c.name, c.type, c.value);
    // Built only after the value is stored, since nothing reads the registry again between here
    // and the checks.
    CTestApplication application;
    EXPECT_EQ(application.frameLimiter, c.limiter);
    // The limiter and vertical sync are expected to agree, so one column serves both.
    EXPECT_EQ(application.deviceSettings.verticalSync, c.limiter);
    EXPECT_EQ(Bits(application.frameTime), c.frameTimeBits);
    EXPECT_EQ(application.deviceSettings.fullScreen, c.fullScreen);
    EXPECT_EQ(application.deviceSettings.width, c.width);
    EXPECT_EQ(application.deviceSettings.height, c.height);
    EXPECT_EQ(application.deviceSettings.refreshRate, c.refreshRate);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, ApplicationSettingCases,
    ::testing::Values(
        // Only 1 means vertical sync; then the limiter waits 1/60.1 s.
        SSettingCase{"vsynch", "2", REG_DWORD, false, 0x3C888889u, false, 1280, 720, 60},
        SSettingCase{"vsynch", "0", REG_DWORD, false, 0x3C888889u, false, 1280, 720, 60},
        SSettingCase{"vsynch", "1", REG_DWORD, true, 0x3C884E60u, false, 1280, 720, 60},
        // Only 1 means full screen.
        SSettingCase{"fullscreen", "2", REG_DWORD, true, 0x3C884E60u, false, 1280, 720, 60},
        SSettingCase{"fullscreen", "1", REG_DWORD, true, 0x3C884E60u, true, 1280, 720, 60},
        SSettingCase{"resolution_w", "0", REG_DWORD, true, 0x3C884E60u, false, 0, 720, 60},
        SSettingCase{"resolution_h", "1050", REG_DWORD, true, 0x3C884E60u, false, 1280, 1050, 60},
        SSettingCase{"refreshrate", "75", REG_DWORD, true, 0x3C884E60u, false, 1280, 720, 75},
        // A number stored as text or with another width is no setting.
        SSettingCase{"resolution_w", "1920", REG_SZ, true, 0x3C884E60u, false, 1280, 720, 60},
        SSettingCase{"resolution_w", std::string("\x80\x07\0\0", 4), REG_BINARY, true, 0x3C884E60u, false,
                     1280, 720, 60},
        SSettingCase{"refreshrate", std::string("\x4B\0", 2), REG_BINARY, true, 0x3C884E60u, false, 1280, 720, 60}),
    [](const ::testing::TestParamInfo<SSettingCase>& info) {
        // Several rows share a value name and test names must be unique, so the row index is
        // appended: vsynch_0, vsynch_1, vsynch_2, fullscreen_3.
        return std::string(info.param.name) + "_" + std::to_string(info.index);
    });

TEST_F(ApplicationSettingsTest, AdapterAndFilteringAreRead)
{
    SetDword("FerrowindRekindledDemo\\display", "adapter", 2);
    SetDword("FerrowindRekindledDemo\\display", "anisotropy", 8);
    SetDword("FerrowindRekindledDemo\\display", "multisampling", 1);
    CTestApplication application;
    EXPECT_EQ(application.adapter, 2);
    EXPECT_EQ(application.deviceSettings.anisotropy, 8u);
    EXPECT_EQ(application.deviceSettings.multisampling, 1u);
}

TEST_F(ApplicationSettingsTest, PakPathsFollowTheWorkingFolder)
{
    CTestApplication application;
    // The folder carries its own trailing backslash; the expected paths show that no separator is
    // added before the pak name. The second argument set to true appends ".crypt".
    application.workingFolder = "/games/dunmarch\\";
    EXPECT_EQ(application.GetPakPath("data", false), "/games/dunmarch\\data_win32.pak");
    EXPECT_EQ(application.GetPakPath("configs", true), "/games/dunmarch\\configs_win32.pak.crypt");
}

TEST_F(ApplicationSettingsTest, PreInitTakesTheWholeCurrentFolder)
{
    // A folder deeper than 260 characters must not be cut.
    std::string deep = folder;
    // The length comes from many nested folders, because file systems limit the length of a single
    // name.
    while (deep.size() < 400)
        deep += "/a-rather-long-folder-name-for-the-working-folder";
    std::filesystem::create_directories(deep);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(deep);
    CTestApplication application;
    application.PreInit();
    // Restored before the checks, as the current directory belongs to the whole process and later
    // tests use it too.
    std::filesystem::current_path(before);
    // PreInit appends the backslash that GetPakPath relies on.
    EXPECT_EQ(application.workingFolder, deep + "\\");
    EXPECT_EQ(application.dataFolder, application.workingFolder);
}

TEST_F(ApplicationSettingsTest, StartUpConstantsHoldTheirValuesAtEntry)
{
    // One row per stance, forward then height. Index 9 of the table is the tenth group counted
    // from one.
    const float group10[4][2] = {{5.0f, 2.5f}, {3.0f, 11.6f}, {3.0f, 12.2f}, {3.0f, 15.3f}};
    for (int stance = 0; stance < 4; ++stance) {
        EXPECT_FLOAT_EQ(Logic::Kv::kBodyPointTable[9][stance].forward, group10[stance][0]);
        EXPECT_FLOAT_EQ(Logic::Kv::kBodyPointTable[9][stance].height, group10[stance][1]);
    }
    // SSE together with MMX selects 1, while MMX alone falls back to 0.
    EXPECT_EQ(AniSelectOperations(BASE_CPU_SSE | BASE_CPU_MMX), 1);
    EXPECT_EQ(AniSelectOperations(BASE_CPU_MMX), 0);
    // Ends with the scalar operations set, whatever the tests before this line selected.
    AniSetOperations(AniGetScalarOperations());
}
