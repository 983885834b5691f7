#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "platform/dsound/dsound_output.h"
#include "sound/SndMainDX8.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolPakWriter.h"
#include "tools/sound/ToolWaveWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// 16-bit samples of one value, as the data chunk stores them.
std::vector<uint8_t> Samples16(size_t count, int16_t value)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(uint8_t(uint16_t(value)));
        bytes.push_back(uint8_t(uint16_t(value) >> 8));
    }
    return bytes;
}

SToolWave Wave16(size_t samples, int16_t value)
{
    SToolWave wave;
    wave.bits = 16;
    wave.data = Samples16(samples, value);
    return wave;
}

SToolWave Wave8(size_t samples, uint8_t value)
{
    SToolWave wave;
    wave.bits = 8;
    wave.data.assign(samples, value);
    return wave;
}

// The DirectSound 8 back end mixing only when pulled, with wave files in a
// temporary folder that is its search folder.
class SndMainDX8Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-dx8-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        DirectSoundSetPulledOutput(true);
        main = std::make_unique<CSndMainDX8>(nullptr);
        ASSERT_NE(main->GetDirectSound(), nullptr);
        main->searchFolders.push_back(folder);
    }
    void TearDown() override
    {
        main.reset();
        DirectSoundSetPulledOutput(false);
        if (pak)
            CFsFileSystem::GetInstance()->UnmountPak(pak.get());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void Write(const std::string& name, const SToolWave& wave) { TestWriteDiskFile(folder + name, ToolWriteWave(wave)); }

    CSndSoundTemplateDX8* Template(const std::string& name, int32_t buffers, int32_t maximum)
    {
        if (!main->LoadSoundTemplate(name, buffers, maximum, false, false))
            return nullptr;
        return static_cast<CSndSoundTemplateDX8*>(main->GetSoundTemplate(name, false, false, maximum));
    }

    // The bytes of the buffer a sound holds.
    static std::vector<uint8_t> BufferBytes(IDirectSoundBuffer* buffer, DWORD size)
    {
        void* bytes = nullptr;
        DWORD count = 0;
        if (buffer == nullptr || FAILED(buffer->Lock(0, size, &bytes, &count, nullptr, nullptr, 0)))
            return {};
        std::vector<uint8_t> copy(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + count);
        buffer->Unlock(bytes, count, nullptr, 0);
        return copy;
    }

    std::vector<float> Pull(unsigned frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(DirectSoundPullOutput(main->GetDirectSound(), out.data(), frames), DS_OK);
        return out;
    }

    std::string folder;
    std::unique_ptr<CSndMainDX8> main;
    std::vector<uint8_t> pakBytes;
    std::unique_ptr<CFsPak> pak;
};

TEST_F(SndMainDX8Test, TemplatesReadTheirWaveFileIntoBuffers)
{
    SToolWave wave = Wave16(2205, 1000);
    wave.rate = 22050;
    Write("Fx/Shot.wav", wave);
    CSndSoundTemplateDX8* shot = Template("fx/shot.wav", 2, 4);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetFrequency(), 22050);
    EXPECT_FLOAT_EQ(shot->GetLength(), 0.1f);
    EXPECT_EQ(shot->GetDataSize(), 4410u);
    EXPECT_EQ(shot->GetBufferCount(), 2u);
    EXPECT_EQ(shot->GetBufferFlags(), DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME);
    // The same template by any case of its name.
    EXPECT_EQ(main->GetSoundTemplate("FX/SHOT.WAV", false, false, 4), shot);
    EXPECT_EQ(shot->GetReferenceCount(), 3);
}

// The buffer is as long as the data chunk claims; a file that is shorter
// when a buffer is filled leaves the tail silent.
TEST_F(SndMainDX8Test, ABufferFilledFromAShortFileEndsInSilence)
{
    struct SCase {
        SToolWave wave;
        uint8_t silence;
    };
    const SCase cases[] = {{Wave16(6000, 0x0707), 0}, {Wave8(12000, 7), 128}};
    for (const SCase& c : cases) {
        const std::vector<uint8_t> whole = ToolWriteWave(c.wave);
        TestWriteDiskFile(folder + "short.wav", whole);
        CSndSoundTemplateDX8* t = Template("short.wav", 1, 2);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->GetDataSize(), 12000u);
        // The file shrinks while the template keeps it open; the second
        // buffer is filled from what is left.
        const size_t kept = 10000;
        TestWriteDiskFile(folder + "short.wav", std::vector<uint8_t>(whole.begin(), whole.begin() + kept));
        CSndSound* first = t->CreateSound();
        CSndSound* second = t->CreateSound();
        ASSERT_TRUE(first->Play(true, false, 0));
        ASSERT_TRUE(second->Play(true, false, 0));
        ASSERT_EQ(t->GetBufferCount(), 2u);
        const std::vector<uint8_t> full = BufferBytes(static_cast<CSndSoundDX8*>(first)->GetBuffer(), 12000);
        const std::vector<uint8_t> cut = BufferBytes(static_cast<CSndSoundDX8*>(second)->GetBuffer(), 12000);
        ASSERT_EQ(full.size(), 12000u);
        ASSERT_EQ(cut.size(), 12000u);
        EXPECT_EQ(full, c.wave.data);
        const size_t dataKept = kept - 44;
        EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + long(dataKept), c.wave.data.begin()));
        for (size_t i = dataKept; i < cut.size(); ++i)
            ASSERT_EQ(cut[i], c.silence) << i;
        first->Release();
        second->Release();
        // The load's count and the holder's.
        t->Release();
        t->Release();
        EXPECT_EQ(main->GetTemplateCount(), 0u);
    }
}

TEST_F(SndMainDX8Test, PlayAndApplyVolumeSpeakDecibelsDifferently)
{
    Write("a.wav", Wave16(100, 1000));
    CSndSound* sound = main->CreateSound("a.wav", false, false, 3);
    ASSERT_NE(sound, nullptr);
    // Not a half: a half reads the same from either end of the scale.
    sound->SetVolume(0.25f);
    ASSERT_TRUE(sound->Play(true, false, 0));
    IDirectSoundBuffer* buffer = static_cast<CSndSoundDX8*>(sound)->GetBuffer();
    ASSERT_NE(buffer, nullptr);
    LONG volume = 1;
    buffer->GetVolume(&volume);
    EXPECT_EQ(volume, -3000);
    sound->SetVolume(0.75f);
    buffer->GetVolume(&volume);
    EXPECT_EQ(volume, -2500);
    sound->pitch = 2.0f;
    sound->ApplyPitch();
    DWORD frequency = 0;
    buffer->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 44100u);
    // A pitch out of range leaves the frequency as it was.
    for (float pitch : {-1.0f, 1e9f}) {
        sound->pitch = pitch;
        sound->ApplyPitch();
        buffer->GetFrequency(&frequency);
        EXPECT_EQ(frequency, 44100u) << pitch;
    }
    sound->Release();

    // A half: -2000 when played, -5000 when applied to a playing sound.
    CSndSound* half = main->CreateSound("a.wav", false, false, 3);
    ASSERT_NE(half, nullptr);
    half->SetVolume(0.5f);
    ASSERT_TRUE(half->Play(true, false, 0));
    IDirectSoundBuffer* halfBuffer = static_cast<CSndSoundDX8*>(half)->GetBuffer();
    ASSERT_NE(halfBuffer, nullptr);
    halfBuffer->GetVolume(&volume);
    EXPECT_EQ(volume, -2000);
    half->SetVolume(0.5f);
    halfBuffer->GetVolume(&volume);
    EXPECT_EQ(volume, -5000);
    half->Release();
}

TEST_F(SndMainDX8Test, TheMaximumOfBuffersLimitsSoundsPlayingAtOnce)
{
    Write("a.wav", Wave16(100, 1000));
    CSndSoundTemplateDX8* t = Template("a.wav", 1, 2);
    ASSERT_NE(t, nullptr);
    CSndSound* sounds[3] = {t->CreateSound(), t->CreateSound(), t->CreateSound()};
    EXPECT_TRUE(sounds[0]->Play(true, false, 0));
    EXPECT_TRUE(sounds[1]->Play(true, false, 0));
    EXPECT_FALSE(sounds[2]->Play(true, false, 0));
    EXPECT_EQ(t->GetBufferCount(), 2u);
    // A stopped sound's buffer goes to the next Play; its old holder no
    // longer reaches it.
    sounds[0]->Stop(0);
    EXPECT_TRUE(sounds[2]->Play(true, false, 0));
    EXPECT_FALSE(sounds[0]->IsPlaying());
    EXPECT_EQ(static_cast<CSndSoundDX8*>(sounds[0])->GetBuffer(), nullptr);
    EXPECT_TRUE(sounds[2]->IsPlaying());
    for (CSndSound* sound : sounds)
        sound->Release();
}

TEST_F(SndMainDX8Test, MutingStopsEveryBufferAndRefusesPlay)
{
    Write("a.wav", Wave16(100, 1000));
    CSndSound* sound = main->CreateSound("a.wav", false, false, 3);
    ASSERT_TRUE(sound->Play(true, false, 0));
    main->SetMuteAll(true);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_FALSE(sound->Play(true, false, 0));
    main->SetMuteAll(false);
    EXPECT_TRUE(sound->Play(true, false, 0));
    sound->Release();
}

TEST_F(SndMainDX8Test, AFileOnlyInAnArchiveMakesASilentTemplate)
{
    CToolPakWriter writer;
    writer.AddFile("fx\\only.wav", ToolWriteWave(Wave16(100, 1000)));
    pakBytes = writer.Build();
    pak = std::make_unique<CFsPak>(pakBytes.data(), pakBytes.size());
    ASSERT_TRUE(pak->IsOpen());
    CFsFileSystem::GetInstance()->MountPak(pak.get());

    CSndSoundTemplateDX8* t = Template("fx\\only.wav", 2, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetReader().GetFormat(), nullptr);
    EXPECT_EQ(t->GetDataSize(), 0u);
    EXPECT_EQ(t->GetBufferCount(), 0u);
    EXPECT_FLOAT_EQ(t->GetLength(), 1.0f);
    CSndSound* sound = t->CreateSound();
    EXPECT_FALSE(sound->Play(false, false, 0));
    EXPECT_FALSE(sound->IsPlaying());
    sound->SetVolume(0.3f);
    sound->Release();
}

TEST_F(SndMainDX8Test, ANameNoFolderHoldsMakesNothing)
{
    EXPECT_FALSE(main->LoadSoundTemplate("nothing.wav", 1, 1, false, false));
    EXPECT_EQ(main->GetSoundTemplate("nothing.wav", false, false, 1), nullptr);
    EXPECT_EQ(main->CreateSound("nothing.wav", false, false, 1), nullptr);
    EXPECT_EQ(main->CreateStream("nothing.wav"), nullptr);
    EXPECT_EQ(main->CreatePlaylist({}, false), nullptr);
}

TEST_F(SndMainDX8Test, SoundsMixAtTheirVolumeAndThreeDimensionalOnesFollowTheListener)
{
    Write("a.wav", Wave16(48000, 16384));  // half of full scale
    CSndSound* sound = main->CreateSound("a.wav", false, false, 3);
    ASSERT_TRUE(sound->Play(true, false, 0));
    std::vector<float> out = Pull(256);
    EXPECT_NEAR(out[200], 0.5f, 1e-3f);
    EXPECT_NEAR(out[201], 0.5f, 1e-3f);
    sound->SetVolume(0.75f);  // -2500: a gain of 10^-1.25, reached after a 5 ms glide
    out = Pull(512);
    EXPECT_NEAR(out[800], 0.5f * std::pow(10.0f, -1.25f), 1e-4f);
    sound->Release();
    EXPECT_NEAR(Pull(16)[0], 0.0f, 1e-6f);

    // A 3-D template: distances applied at Play, the listener moved away.
    Write("b.wav", Wave16(48000, 16384));
    ASSERT_TRUE(main->LoadSoundTemplate("b.wav", 1, 1, true, false));
    CSndSoundTemplateDX8* t = static_cast<CSndSoundTemplateDX8*>(main->GetSoundTemplate("b.wav", false, false, 1));
    EXPECT_EQ(t->GetBufferFlags(), DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D);
    CSndSound* positioned = t->CreateSound();
    positioned->minDistance = 2.0f;
    positioned->maxDistance = 50.0f;
    positioned->ApplyMinMaxDistance();
    ASSERT_TRUE(positioned->Play(true, false, 0));
    EXPECT_NEAR(Pull(64)[60], 0.5f, 1e-3f);
    CMatMatrix43 pose;
    pose.row3 = CMatVector3(0.0f, 0.0f, 8.0f);
    main->SetListener(pose, 0.1f);
    EXPECT_FLOAT_EQ(main->GetListener().row3.z, 8.0f);
    // Minimum distance over distance: 2 / 8, once the glide is over.
    EXPECT_NEAR(Pull(512)[800], 0.125f, 1e-3f);
    positioned->Release();
}

TEST_F(SndMainDX8Test, CreateMainMakesItForTypeZero)
{
    SndSetMainMaker(kSndMainDX8, &SndMakeMainDX8);
    SndCreateMain(kSndMainDX8, nullptr);
    CSndMain* made = CSndMain::GetInstance();
    ASSERT_NE(dynamic_cast<CSndMainDX8*>(made), nullptr);
    EXPECT_EQ(made->GetOutputHandle(), static_cast<CSndMainDX8*>(made)->GetDirectSound());
    EXPECT_EQ(static_cast<CSndMainDX8*>(made)->GetListenerParameters().flRolloffFactor, 1.0f);
    delete made;
    EXPECT_EQ(CSndMain::GetInstance(), nullptr);
}

}  // namespace
