// What the application tests share: a registry file of their own, a clock
// that advances a fixed step per frame, an input service that records what
// it is told, the exit hook and the log captured, and a game application
// whose Update runs a script.
#pragma once

#include "base/BaseExit.h"
#include "base/BaseLog.h"
#include "base/BaseSingleton.h"
#include "base/BaseTimer.h"
#include "client/ClientApplication.h"
#include "display/DspEngine.h"
#include "input/CntrlMain.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/win32/Win32MessageBox.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32Window.h"
#include "sound/SndMain.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace ClientTest {

// mkdtemp writes the unique name over the six X characters in place, so the pattern is a mutable
// string and not a literal. An empty result means that no folder was made.
inline std::string MakeTempFolder(const std::string& tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("client-" + tag + "-XXXXXX")).string();
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? std::string(made) : std::string();
}

// Counter advanced by the step at every read: the loop reads it once per pass.
class CStepClock final : public CBaseTimerClock {
public:
    explicit CStepClock(uint64_t stepMicroseconds) : step(stepMicroseconds) {}
    // The count goes up before the callback runs, so inside onRead the argument and the public
    // reads field agree. The first read is number 1; with a step of 5000 the fourth read returns
    // 20000. The result uses the local copy, so a nested read in the callback would not change it.
    uint64_t ReadCounter() const override
    {
        const uint64_t read = ++reads;
        if (onRead)
            onRead(read);
        return read * step;
    }
    // One million ticks a second makes the counter count microseconds, the unit the step is given
    // in.
    uint64_t ReadFrequency() const override { return 1000000; }

    uint64_t step;
    mutable uint64_t reads = 0;
    // Runs on the thread that reads the clock, also on passes that end without an update. Tests
    // use it to act where onUpdate is not called.
    std::function<void(uint64_t)> onRead;
};

// The input service as the application drives it.
class CRecordingInput final : public CCntrlMain {
public:
    void Update() override { ++polls; }
    void SetMouseScale(float) override {}
    void SetActive(bool on) override { activeState = on; }
    void SetClientSize(int32_t width, int32_t height) override { clientSizes.push_back({width, height}); }
    void SetCursorOffset(int32_t, int32_t) override {}
    void SetScreenCursor(bool on) override { screenCursor = on; }
    bool IsActive() const override { return activeState; }
    void SetDoubleClickTime(float) override {}
    void SetIntegerSetting(int32_t) override {}

    int polls = 0;
    // Starts true, so a false seen later comes from a SetActive call and not from the initial
    // state.
    bool activeState = true;
    bool screenCursor = false;
    std::vector<std::pair<int32_t, int32_t>> clientSizes;
};

inline std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Lines may come from loader threads as well as the main one, so the append is made under the
// mutex that CountLogLines also takes.
inline void CaptureLog(const std::string& line)
{
    std::lock_guard<std::mutex> guard(LogMutex());
    LogLines().push_back(line);
}

inline std::vector<int32_t>& ExitCodes()
{
    static std::vector<int32_t> codes;
    return codes;
}

// Returns after noting the code instead of ending the process, so the test can go on and compare
// the codes after Run.
inline void CaptureExit(int32_t code)
{
    ExitCodes().push_back(code);
}

// Stands in as the maker for the FMOD Ex kind and yields no object. A run still gets a CSndMain
// with it: the inactive case reads IsMuted from one.
inline CSndMain* NoFmod(HWND)
{
    return nullptr;
}

// A game application whose hooks a test scripts.
class CTestApplication : public Client::CApplication {
public:
    // The frame time and the poll count are stored before the script runs, so the script's first
    // argument is the number of the current update, counted from 1. Without a script the sizes 1
    // and 2 go on and 3 stops. A stop sets quit as well as returning false.
    bool Update(float dt) override
    {
        updates.push_back(dt);
        updatePolls.push_back(input != nullptr ? input->polls : 0);
        const bool goOn = onUpdate ? onUpdate(int(updates.size()), dt) : int(updates.size()) < 3;
        if (!goOn)
            quit = true;
        return goOn;
    }
    bool Init() override
    {
        ++inits;
        if (onInit)
            onInit();
        return true;
    }
    void Deinit() override
    {
        ++deinits;
        Client::CApplication::Deinit();
    }
    // Agrees on the first call, so a run that asks once per frame ends with fatalFrames at 1.
    bool CanQuitAfterFatalError() override
    {
        ++fatalFrames;
        return true;
    }
    void OnDeviceRestored() override { ++restores; }
    void OnIdle() override { ++idles; }
    void Render() override
    {
        ++renders;
        Client::CApplication::Render();
    }
    int32_t OnActivate(bool on) override
    {
        if (onActivate)
            onActivate(on);
        return 0;
    }

    std::vector<float> updates;
    std::vector<int> updatePolls;
    std::function<bool(int, float)> onUpdate;
    std::function<void()> onInit;
    std::function<void(bool)> onActivate;
    // May stay null; updatePolls then records 0 for each update.
    CRecordingInput* input = nullptr;
    int inits = 0;
    int deinits = 0;
    int fatalFrames = 0;
    int restores = 0;
    int idles = 0;
    int renders = 0;
};

// Every case starts from a registry of its own, no log, no exit, no
// singletons and the headless display with its call log kept.
class CClientFixture : public ::testing::Test {
protected:
    // The registry file is switched before a test can make an application, because the settings
    // are read at construction. The earlier log sink, exit hook and display configuration are kept
    // so that TearDown can put them back.
    void SetUp() override
    {
        folder = MakeTempFolder("app");
        Win32SetRegistryFile(folder + "/registry.txt");
        LogLines().clear();
        ExitCodes().clear();
        previousLog = BaseSetLogSink(&CaptureLog);
        previousExit = BaseSetExitHook(&CaptureExit);
        Win32ClearMessageBoxes();
        SndSetMainMaker(kSndMainFMODEx, &NoFmod);
        platform::d3d9::Config config = platform::d3d9::GetConfig();
        savedConfig = config;
        config.logCalls = true;
        platform::d3d9::SetConfig(config);
        // The loop's cases draw headless; the choice of back end has cases of its own.
        setenv(platform::d3d9::kBackendVariable, "headless", 1);
        // The window cases compute with this size: centring uses 1600 and 900, and a released
        // cursor clip must equal the whole screen.
        Win32SetScreenSize(1600, 900);
    }

    // The timer lets go of the clock first, since the derived fixture that owns it is destroyed
    // after this. Singletons go while the capturing sink and exit hook are still installed, so
    // what they report does not reach the previous ones. The registry file is let go before its
    // folder is deleted.
    void TearDown() override
    {
        CBaseTimer::SetClock(nullptr);
        CBaseSingleton::DestroyAll();
        DspClearEngine();
        platform::d3d9::SetConfig(savedConfig);
        Win32SetScreenSize(0, 0);
        unsetenv(platform::d3d9::kBackendVariable);
        BaseSetExitHook(previousExit);
        BaseSetLogSink(previousLog);
        Win32SetRegistryFile("");
        // The overload with an error code does not throw, so a folder that can't be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void SetDword(const std::string& keyPath, const char* name, uint32_t value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Tovarin\\" + keyPath).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // REG_DWORD data is stored low byte first: 0x12345678 becomes 78 56 34 12.
        const BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
        RegSetValueExA(key, name, 0, REG_DWORD, bytes, 4);
        RegCloseKey(key);
    }

    // Writes exactly the bytes given. For REG_SZ the caller has to include the terminating zero in
    // the string, as CDemoSetFixture does.
    void SetValue(const std::string& keyPath, const char* name, DWORD type, const std::string& bytes)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Tovarin\\" + keyPath).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()));
        RegCloseKey(key);
    }

    // Counts lines and not occurrences: a line that contains the part twice adds one.
    static size_t CountLogLines(const std::string& part)
    {
        std::lock_guard<std::mutex> guard(LogMutex());
        size_t count = 0;
        for (const std::string& line : LogLines())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    std::string folder;
    BaseLogSink previousLog = nullptr;
    BaseExitHook previousExit = nullptr;
    platform::d3d9::Config savedConfig;
};

}  // namespace ClientTest
