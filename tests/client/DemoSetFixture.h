// The program run in process on the demo set: the scripted input service, a
// clock of 20 ms steps, the containers' key in the registry, the test's
// folder as the working folder and the program's data home inside it.
#pragma once

#include "tests/client/ClientTestSupport.h"
#include "tests/support/ScriptedInput.h"
#include "tools/demodata/DemoDataArchives.h"

#include <filesystem>
#include <memory>
#include <string>

namespace ClientTest {

class CDemoSetFixture : public CClientFixture {
protected:
    void SetUp() override
    {
        CClientFixture::SetUp();
        new testinput::CScriptedInput;
        clock = std::make_unique<CStepClock>(20000);
        CBaseTimer::SetClock(clock.get());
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
