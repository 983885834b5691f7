// The FMOD Ex back end over the layer's pulled headless output, with sound
// files in a mounted archive and in a temporary disk folder.
#pragma once

#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "platform/fmod/fmod_output.h"
#include "sound/SndMainFMODEx.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolPakWriter.h"
#include "tools/sound/ToolSoundFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class SndFMODExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-fmodex-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        main = std::make_unique<CSndMainFMODEx>(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        ASSERT_TRUE(main->IsStarted());
    }

    void TearDown() override
    {
        main.reset();
        for (const std::unique_ptr<CFsPak>& pak : paks)
            CFsFileSystem::GetInstance()->UnmountPak(pak.get());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Mounts one archive of the files (names in the system's form); the
    // test's earlier archives stay mounted.
    void Mount(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
    {
        CToolPakWriter writer;
        for (const auto& file : files)
            writer.AddFile(file.first, file.second);
        pakBytes.push_back(std::make_unique<std::vector<uint8_t>>(writer.Build()));
        paks.push_back(std::make_unique<CFsPak>(pakBytes.back()->data(), pakBytes.back()->size()));
        ASSERT_TRUE(paks.back()->IsOpen());
        CFsFileSystem::GetInstance()->MountPak(paks.back().get());
    }

    // A file in the temporary folder, which becomes a search folder.
    void WriteDisk(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        TestWriteDiskFile(folder + name, bytes);
        if (main->searchFolders.back() != folder)
            main->searchFolders.push_back(folder);
    }

    // Interleaved left and right; the DSP clock moves on by frames.
    std::vector<float> Pull(unsigned frames)
    {
        std::vector<float> out(size_t(frames) * 2, -99.0f);
        EXPECT_EQ(FMOD::PullOutput(main->GetSystem(), out.data(), frames), FMOD_OK);
        return out;
    }

    static std::vector<uint8_t> Wav(uint32_t frames, int16_t value, uint32_t rate = 48000, uint16_t channels = 1)
    {
        return ToolWriteWav(ToolMakeConstantPcm(channels, rate, frames, value));
    }

    std::string folder;
    std::unique_ptr<CSndMainFMODEx> main;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> pakBytes;
    std::vector<std::unique_ptr<CFsPak>> paks;
};
