// The program run in process on the demo set: the scripted input service, a
// clock of 20 ms steps, fixed seeds (the main thread's cosmetic generator at
// its start, and the clock seeds the rules take for shots and names drawn
// from a sequence instead of the processor clock), the containers' key in
// the registry, the test's folder as the working folder and the program's
// data home inside it.
#pragma once

#include "base/BaseRandom.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/support/ScriptedInput.h"
#include "tools/demodata/DemoDataArchives.h"

#include <filesystem>
#include <memory>
#include <string>

namespace ClientTest {

class CDemoSetFixture : public CClientFixture {
protected:
    static constexpr uint32_t kProgramSeed = 146;

    void SetUp() override
    {
        CClientFixture::SetUp();
        new testinput::CScriptedInput;
        clock = std::make_unique<CStepClock>(20000);
        CBaseTimer::SetClock(clock.get());
        BaseSRand(1);
        BaseSequenceClockSeed(kProgramSeed);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        SetValue("FerrowindRekindledDemo\\data", "container_key", REG_SZ,
                 std::string(Tools::Demo::kDemoContainerKey) + '\0');
        before = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }

    void TearDown() override
    {
        std::filesystem::current_path(before);
        unsetenv("XDG_DATA_HOME");
        BaseUnfixClockSeed();
        CClientFixture::TearDown();
    }

    // The program's run in the folder; its exit code.
    int Run(Client::CApplication& application)
    {
        application.PreInit();
        application.workingFolder = folder + "/";
        application.Setup();
        return application.Run("", nullptr);
    }

    std::unique_ptr<CStepClock> clock;
    std::filesystem::path before;
};

}  // namespace ClientTest
