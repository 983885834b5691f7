// The FMOD Ex back end without a device over a temporary voices folder;
// each written file gets its own length so a test can tell which played.
#pragma once

#include "platform/fmod/fmod_output.h"
#include "sound/SndMainFMODEx.h"
#include "tests/support/DiskFiles.h"
#include "tools/sound/ToolSoundFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class AudioTest : public ::testing::Test {
protected:
    static constexpr uint32_t RATE = 8000;

    void SetUp() override
    {
        // The sound service looks names up lower-cased, so the folder is too.
        static int serial = 0;
        folder = (std::filesystem::temp_directory_path() /
                  ("dunmarch-audio-" + std::to_string(getpid()) + "-" + std::to_string(++serial)))
                     .string() + "/";
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        // The players reach the sound service as the engine's singleton.
        SndSetMainMaker(kSndMainFMODEx, [](HWND) -> CSndMain* { return new CSndMainFMODEx(FMOD_OUTPUTTYPE_NOSOUND_NRT); });
        SndCreateMain(kSndMainFMODEx, nullptr);
        main = dynamic_cast<CSndMainFMODEx*>(CSndMain::GetInstance());
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(main->IsStarted());
    }

    void TearDown() override
    {
        delete CSndMain::GetInstance();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A WAV of the given length in seconds under the temporary folder.
    void Write(const std::string& name, float seconds)
    {
        TestWriteDiskFile(folder + name, ToolWriteWav(ToolMakeConstantPcm(1, RATE, uint32_t(seconds * RATE), 1000)));
    }

    // Moves the mixer on so that sounds play and end.
    void Pull(float seconds)
    {
        std::vector<float> out(size_t(seconds * 48000) * 2 + 2);
        EXPECT_EQ(FMOD::PullOutput(main->GetSystem(), out.data(), unsigned(out.size() / 2)), FMOD_OK);
    }

    std::string folder;
    CSndMainFMODEx* main = nullptr;
};
