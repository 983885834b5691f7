// What the client benchmarks share: the program in process on the demo data
// set written into a fresh temporary folder, its start-up run to the main
// menu on the headless device with its call log off, and the program's
// frames, each one's input polled first, a step of the benchmark's own
// between the update and the drawing, as the scripted pointer needs. The
// program's log is kept aside, not printed: a level's load alone writes a
// hundred lines, and a benchmark that loads one each round would bury its
// figures; its last lines are printed when the way in fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "base/BaseLog.h"
#include "client/ClientApplication.h"
#include "client/ClientSystem.h"
#include "display/dx9/DspMainDX9.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "platform/win32/Win32Registry.h"
#include "tests/support/ScriptedInput.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/demodata/DemoDataArchives.h"
#include "tools/demodata/DemoDataContent.h"

namespace benchclient {

// The program's fixed frame time.
constexpr float kDt = 1.0f / 30.0f;

// The program's last log lines, kept instead of printed. The loading
// threads log too.
struct SKeptLog {
    static constexpr size_t kLines = 40;
    std::mutex mutex;
    std::deque<std::string> lines;
};

inline SKeptLog& KeptLog()
{
    static SKeptLog kept;
    return kept;
}

inline void KeepLogLine(const std::string& message)
{
    SKeptLog& kept = KeptLog();
    std::lock_guard<std::mutex> guard(kept.mutex);
    kept.lines.push_back(message);
    if (kept.lines.size() > SKeptLog::kLines)
        kept.lines.pop_front();
}

// The way in failed: why, with the program's last log lines.
[[noreturn]] inline void Fail(const char* why)
{
    {
        SKeptLog& kept = KeptLog();
        std::lock_guard<std::mutex> guard(kept.mutex);
        fprintf(stderr, "benchmark set-up: %s; the program's last log lines:\n", why);
        for (const std::string& line : kept.lines)
            fprintf(stderr, "  %s\n", line.c_str());
    }
    std::abort();
}

inline void SetRegistryValue(const std::string& keyPath, const char* name, DWORD type, const std::string& bytes)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Tovarin\\" + keyPath).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        Fail("the registry could not be written");
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()));
    RegCloseKey(key);
}

// The demo set's folder, removed as the process ends (the application left
// in place may hold its files open still, which does not stop that).
struct SRemovedAtExit {
    std::string folder;
    ~SRemovedAtExit()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

class CDemoProgram {
public:
    CDemoProgram()
    {
        BaseSetLogSink(&KeepLogLine);
        display = ToolSharedWindowedDisplay();
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-clientbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            Fail("no temporary folder");
        folder = pattern;
        const Tools::Demo::CDemoSet set = Tools::Demo::BuildDemoSet();
        std::ostringstream log;
        std::string why;
        if (set.Failed() || !Tools::Demo::WriteDemoArchives(set, folder, Tools::Demo::kDemoContainerKey, log, why))
            Fail("the demo set could not be written");
        Win32SetRegistryFile(folder + "/registry.txt");
        SetRegistryValue("FerrowindRekindledDemo\\data", "container_key", REG_SZ,
                         std::string(Tools::Demo::kDemoContainerKey) + '\0');
        const uint32_t one = 1;
        SetRegistryValue("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, REG_DWORD,
                         std::string(reinterpret_cast<const char*>(&one), 4));
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        std::filesystem::current_path(folder);

        // The input service the scripted clicks come through, the program's
        // own for the rest of the process.
        input = new testinput::CScriptedInput;
        application = std::make_unique<Client::CApplication>();
        application->PreInit();
        application->workingFolder = folder + "/";
        application->Setup();
        if (!application->InitGame())
            Fail("the program did not start");
        system = application->GetSystem();
        game = system->GetGame();
    }

    // A frame as the program's loop makes it: the input polled, the client
    // system's update, the step, the drawing. What the step answers.
    template <typename Step>
    bool Frame(Step&& step)
    {
        input->Update();
        system->Update(kDt);
        const bool answer = step();
        if (display->BeginFrame()) {
            system->Render();
            display->EndFrame();
        }
        return answer;
    }

    // A level is in, shown under the combat HUD.
    bool InLevel() const
    {
        return game->GetLevel() != nullptr &&
               system->GetDesktop()->GetCurrentModule() == Client::Interface::CDesktop::kCombatHUD;
    }

    // Frames until the step answers true, at most `limit`; whether it did.
    template <typename Step>
    bool FramesUntil(int limit, Step&& step)
    {
        for (int i = 0; i < limit; ++i)
            if (Frame(step))
                return true;
        return false;
    }

    CDspMainDX9* display = nullptr;
    testinput::CScriptedInput* input = nullptr;
    std::string folder;
    std::unique_ptr<Client::CApplication> application;
    Client::CSystem* system = nullptr;
    Game::Kv::CSystem* game = nullptr;
};

}  // namespace benchclient
