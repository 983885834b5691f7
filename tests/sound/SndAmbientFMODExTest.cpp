// Ambient channels over the FMOD Ex back end, mixed through the layer's
// pulled headless output.
#include "base/BaseMemoryStream.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "platform/fmod/fmod_output.h"
#include "sound/SndAmbientScene.h"
#include "sound/SndMainFMODEx.h"
#include "tools/ToolPakWriter.h"
#include "tools/sound/ToolAmbientWriter.h"
#include "tools/sound/ToolSoundFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The window handle is ignored. With the NRT output nothing is mixed until a test pulls it, so
// frame positions in the result do not depend on how long the test takes.
CSndMain* MakePulled(HWND)
{
    return new CSndMainFMODEx(FMOD_OUTPUTTYPE_NOSOUND_NRT);
}

class SndAmbientFMODExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The maker has to be registered before SndCreateMain, which is what calls it; the other
        // way round the test would run on the maker registered before.
        SndSetMainMaker(kSndMainFMODEx, &MakePulled);
        SndCreateMain(kSndMainFMODEx, nullptr);
        // The cast gives null if some other back end was made, and the assertion then ends the
        // set-up before main is used.
        main = dynamic_cast<CSndMainFMODEx*>(CSndMain::GetInstance());
        ASSERT_NE(main, nullptr);
    }
    void TearDown() override
    {
        // The scene goes first, while the back end that made its streams and playlist still
        // exists; the pak is unmounted after both.
        scene.reset();
        delete CSndMain::GetInstance();
        SndSetMainMaker(kSndMainFMODEx, &CSndMainFMODEx::Make);
        if (pak)
            CFsFileSystem::GetInstance()->UnmountPak(pak.get());
    }

    std::vector<float> Pull(unsigned frames)
    {
        // Two floats per frame, interleaved: frame i has its left sample at 2 * i and its right
        // one at 2 * i + 1.
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(FMOD::PullOutput(main->GetSystem(), out.data(), frames), FMOD_OK);
        return out;
    }

    CSndMainFMODEx* main = nullptr;
    std::unique_ptr<CSndAmbientScene> scene;
    // Declared before pak, so destroyed after it: the pak is opened on a pointer into these bytes.
    std::vector<uint8_t> pakBytes;
    std::unique_ptr<CFsPak> pak;
};

// Two files of different levels, played in order and looped: every mixed
// frame carries one of the two levels, and the changes fall exactly on the
// files' lengths.
TEST_F(SndAmbientFMODExTest, AContinuousChannelPlaysItsFilesWithoutAGap)
{
    constexpr uint32_t kFirst = 1500;
    constexpr uint32_t kSecond = 700;
    CToolPakWriter writer;
    writer.AddFile("amb\\low.wav", ToolWriteWav(ToolMakeConstantPcm(1, 48000, kFirst, 8192)));
    writer.AddFile("amb\\high.wav", ToolWriteWav(ToolMakeConstantPcm(1, 48000, kSecond, 16384)));
    pakBytes = writer.Build();
    pak = std::make_unique<CFsPak>(pakBytes.data(), pakBytes.size());
    ASSERT_TRUE(pak->IsOpen());
    CFsFileSystem::GetInstance()->MountPak(pak.get());

    SToolAmbientChannel channel;
    channel.selectionMode = 2;  // in file order
    channel.minDistance = 1.0f;
    channel.maxDistance = 4.0f;
    channel.entries = {{1.0f, "amb\\low.wav"}, {1.0f, "amb\\high.wav"}};
    SToolAmbientTemplate ambient;
    ambient.name = "hum";
    ambient.radius = 10.0f;
    ambient.channels = {channel};
    SToolAmbientSection section;
    section.templates = {ambient};
    SToolAmbientInstance instance;
    instance.templateName = "hum";
    instance.x = 3.0f;
    section.instances = {instance};
    const std::vector<uint8_t> bytes = ToolWriteAmbientSection(section);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    scene = std::make_unique<CSndAmbientScene>(stream, 0);
    ASSERT_TRUE(scene->IsGood());
    const CSndAmbientChannel* ambientChannel = (*scene->GetInstances().begin())->GetChannels()[0];
    ASSERT_TRUE(ambientChannel->GetTemplate()->IsContinuous());
    ASSERT_EQ(ambientChannel->GetStreams().size(), 2u);

    CMatMatrix43 pose;
    // Distance 0 is inside minDistance 1, so the files' levels are expected unattenuated on both
    // sides.
    pose.row3 = CMatVector3(3.0f, 0.0f, 0.0f);  // at the emitter
    main->SetListener(pose, 0.0f);
    scene->Update(0.016f);
    ASSERT_NE(ambientChannel->GetPlaylist(), nullptr);

    const uint32_t cycle = kFirst + kSecond;
    // 2 x 2200 + 100 = 4500 frames: both files twice and the start of a third round, so the jump
    // back to the first file is covered twice.
    const std::vector<float> out = Pull(2 * cycle + 100);
    const float low = 8192.0f / 32768.0f;
    const float high = 16384.0f / 32768.0f;
    size_t wrong = 0;
    for (uint32_t i = 0; i < 2 * cycle + 100; ++i) {
        // Frame 1499 is the last low one, 1500 to 2199 are high, and 2200 is low again. The levels
        // are 0.25 and 0.5, far enough apart for the tolerance of 0.001 to count even one
        // misplaced or silent frame.
        const float expected = i % cycle < kFirst ? low : high;
        if (std::fabs(out[2 * i] - expected) > 1e-3f || std::fabs(out[2 * i + 1] - expected) > 1e-3f)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    // A second update keeps the one playlist.
    CSndPlaylist* playlist = ambientChannel->GetPlaylist();
    scene->Update(0.016f);
    EXPECT_EQ(ambientChannel->GetPlaylist(), playlist);
}

}  // namespace
