/*
 * Checks how single sounds are decoded: WAV and MP3 files, damaged files and headerless PCM. Most
 * tests put bytes into SMemoryDisk under a name and let createSound or createStream fetch them
 * through the file callbacks; others pass a memory buffer directly. The results are read back as
 * length, format and defaults, and in one case as mixed output. SMemoryDisk also counts open
 * files, which shows whether a load closed what it opened, after success and after failure alike.
 */
#include "FmodTestSupport.h"

#include <string>

namespace {

class FmodDecodeTest : public FmodMemoryDiskTest {
protected:
    FMOD_RESULT Create(const std::string& name, FMOD::Sound** sound)
    {
        // There is no FMOD_CREATESTREAM here, so the sound is decoded whole during the call; that
        // is why the file can be expected closed as soon as it returns.
        return system->createSound(name.c_str(), FMOD_LOWMEM | FMOD_ACCURATETIME | FMOD_SOFTWARE | FMOD_3D, nullptr,
                                   sound);
    }
};

TEST_F(FmodDecodeTest, WavThroughTheFileCallbacksHasItsFramesRateAndChannels)
{
    SMemoryDisk::Files()["data\\sounds\\fx\\shot.wav"] = ToolWriteWav(ToolMakeSinePcm(2, 22050, 12345, 440.0));
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(Create("data\\sounds\\fx\\shot.wav", &sound), FMOD_OK);
    EXPECT_EQ(SMemoryDisk::OpenCount().load(), 0);
    unsigned frames = 0;
    sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(frames, 12345u);
    unsigned ms = 0;
    sound->getLength(&ms, FMOD_TIMEUNIT_MS);
    // Integer division rounds down: 12345000 / 22050 is 559.86, so 559 ms is expected.
    EXPECT_EQ(ms, 12345u * 1000 / 22050);
    float frequency = 0.0f;
    sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    EXPECT_EQ(frequency, 22050.0f);
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    int bits = 0;
    sound->getFormat(&type, &format, &channels, &bits);
    EXPECT_EQ(type, FMOD_SOUND_TYPE_WAV);
    EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCM16);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    char name[256];
    sound->getName(name, sizeof name);
    EXPECT_STREQ(name, "data\\sounds\\fx\\shot.wav");
    EXPECT_EQ(Create("data\\sounds\\fx\\missing.wav", &sound), FMOD_ERR_FILE_NOTFOUND);
}

TEST_F(FmodDecodeTest, Mp3DecodesToItsFrameCount)
{
    const SToolPcm pcm = ToolMakeSinePcm(1, 44100, 44100, 330.0);
    const std::vector<uint8_t> mp3 = ToolWriteMp3(pcm);
    // An empty result means the encoder is not available, so the test stops here with that reason
    // instead of reporting a decoding failure.
    ASSERT_FALSE(mp3.empty()) << "libsndfile cannot encode MP3";
    SMemoryDisk::Files()["music\\theme.mp3"] = mp3;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createStream("music\\theme.mp3", FMOD_ACCURATETIME | FMOD_CREATESTREAM | FMOD_2D, nullptr,
                                   &sound),
              FMOD_OK);
    unsigned frames = 0;
    sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    // MP3 stores samples in blocks, 1152 at this rate, and 44100 is not a multiple of that. The
    // exact count is reached only if the encoder's padding is left out of the length.
    EXPECT_EQ(frames, 44100u);
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    int channels = 0;
    sound->getFormat(&type, nullptr, &channels, nullptr);
    EXPECT_EQ(type, FMOD_SOUND_TYPE_MPEG);
    EXPECT_EQ(channels, 1);
    // From memory as well, without the callbacks.
    FMOD_CREATESOUNDEXINFO info = {};
    // A memory sound has no file to ask for its size, so the length must be supplied.
    info.cbsize = 136;
    info.length = unsigned(mp3.size());
    FMOD::Sound* fromMemory = nullptr;
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(mp3.data()), FMOD_OPENMEMORY_POINT | FMOD_2D, &info,
                                  &fromMemory),
              FMOD_OK);
    fromMemory->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(frames, 44100u);
}

// A WAV header with a field patched: offset into the file, 16 or 32 bits.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t offset, uint32_t value, int width)
{
    // Low byte first, as WAV fields are stored. The index is not checked, so offset plus width / 8
    // must stay within the vector.
    for (int i = 0; i < width / 8; ++i)
        bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
    return bytes;
}

TEST_F(FmodDecodeTest, DamagedFilesAreRefused)
{
    const std::vector<uint8_t> good = ToolWriteWav(ToolMakeConstantPcm(1, 48000, 100, 1000));
    struct SCase {
        const char* rule;
        std::vector<uint8_t> bytes;
        FMOD_RESULT result;
    };
    // The good file has 200 bytes of sample data, so a claim of 400 already exceeds it, and
    // 0xFFFFFFF0 could also wrap if an offset were added in 32 bits. Offsets 22 and 24 are the
    // channel count and rate of a plain WAV header; 30 bytes end in the middle of that format
    // chunk. A recognised file with too little data gives FMOD_ERR_FILE_BAD, anything without a
    // usable format FMOD_ERR_FORMAT.
    const SCase cases[] = {
        {"data chunk claims more than the file holds", ToolWriteWav(ToolMakeConstantPcm(1, 48000, 100, 1000), 400),
         FMOD_ERR_FILE_BAD},
        {"data chunk claims 4 GB", ToolWriteWav(ToolMakeConstantPcm(1, 48000, 100, 1000), 0xFFFFFFF0),
         FMOD_ERR_FILE_BAD},
        {"zero channels", Patched(good, 22, 0, 16), FMOD_ERR_FORMAT},
        {"zero rate", Patched(good, 24, 0, 32), FMOD_ERR_FORMAT},
        {"not a sound", std::vector<uint8_t>(200, 0x41), FMOD_ERR_FORMAT},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30), FMOD_ERR_FORMAT},
        {"empty", {}, FMOD_ERR_FORMAT},
    };
    // Decoded whole or opened as a stream alike, the file closed again.
    for (const FMOD_MODE stream : {FMOD_DEFAULT, FMOD_CREATESTREAM}) {
        for (const SCase& c : cases) {
            SMemoryDisk::Files()["bad.wav"] = c.bytes;
            // Starts as a non-null dummy that is never dereferenced: a refused load has to write
            // null itself, not merely leave the variable alone.
            FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(1);
            EXPECT_EQ(system->createSound("bad.wav", stream | FMOD_ACCURATETIME | FMOD_2D, nullptr, &sound), c.result)
                << c.rule << " " << stream;
            EXPECT_EQ(sound, nullptr) << c.rule;
            // A refused file must be closed too; a handle left open would also upset the count for
            // the cases after it.
            EXPECT_EQ(SMemoryDisk::OpenCount().load(), 0) << c.rule;
        }
    }
    SMemoryDisk::Files()["good.wav"] = good;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(Create("good.wav", &sound), FMOD_OK);
}

TEST_F(FmodDecodeTest, ShortDataChunkClaimIsKept)
{
    // A data chunk shorter than the bytes after it plays what it claims.
    SMemoryDisk::Files()["short.wav"] = ToolWriteWav(ToolMakeConstantPcm(1, 48000, 100, 1000), 120);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(Create("short.wav", &sound), FMOD_OK);
    unsigned frames = 0;
    sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    // The claim of 120 bytes at 2 bytes per mono frame gives 60 frames, although 200 bytes are
    // present.
    EXPECT_EQ(frames, 60u);
}

TEST_F(FmodDecodeTest, RawPcmTakesItsFormatFromTheExtraInformation)
{
    // Unsigned 8-bit: 0xC0 is +0.5, 0x40 is -0.5.
    const uint8_t bytes[6] = {0xC0, 0x40, 0xC0, 0x40, 0xC0, 0x40};
    struct SCase {
        int channels;
        int rate;
        FMOD_SOUND_FORMAT format;
        FMOD_RESULT result;
        unsigned frames;
    };
    // Frames are the 6 bytes divided by channels times bytes per sample: 6 / (2 * 1) = 3, 6 / (1 *
    // 1) = 6, 6 / (1 * 2) = 3. Raw data has no header to fall back on, so zero channels, a zero
    // rate or a compressed format is refused.
    const SCase cases[] = {
        {2, 11025, FMOD_SOUND_FORMAT_PCM8, FMOD_OK, 3},
        {1, 11025, FMOD_SOUND_FORMAT_PCM8, FMOD_OK, 6},
        {1, 11025, FMOD_SOUND_FORMAT_PCM16, FMOD_OK, 3},
        {0, 11025, FMOD_SOUND_FORMAT_PCM8, FMOD_ERR_FORMAT, 0},
        {1, 0, FMOD_SOUND_FORMAT_PCM8, FMOD_ERR_FORMAT, 0},
        {1, 11025, FMOD_SOUND_FORMAT_MPEG, FMOD_ERR_FORMAT, 0},
    };
    for (const SCase& c : cases) {
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = 136;
        info.length = sizeof bytes;
        info.numchannels = c.channels;
        info.defaultfrequency = c.rate;
        info.format = c.format;
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(bytes), FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_2D,
                                      &info, &sound),
                  c.result)
            << c.channels << " " << c.format;
        // The refused cases have no sound to measure or release.
        if (sound == nullptr)
            continue;
        unsigned frames = 0;
        sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(frames, c.frames);
        // Only the stereo case is played: its left bytes are all 0xC0 and its right bytes all
        // 0x40, so swapped channels would show as swapped signs.
        if (c.channels == 2) {
            FMOD::Channel* channel = nullptr;
            system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
            std::vector<float> out = Pull(4);
            // 11025 Hz stretched to 48 kHz: the first output frame is the first input frame.
            EXPECT_EQ(out[0], 0.5f);
            EXPECT_EQ(out[1], -0.5f);
        }
        sound->release();
    }
    FMOD::Sound* sound = nullptr;
    // Without the extra information neither the length nor the format is known, so the call fails
    // on its parameters before any decoding.
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(bytes), FMOD_OPENMEMORY | FMOD_OPENRAW, nullptr,
                                  &sound),
              FMOD_ERR_INVALID_PARAM);
}

TEST_F(FmodDecodeTest, ChannelHandlesOutliveAClose)
{
    SMemoryDisk::Files()["a.wav"] = ToolWriteWav(ToolMakeConstantPcm(1, 48000, 100, 1000));
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(Create("a.wav", &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    system->close();
    bool playing = true;
    // The channel pointer acts as a handle that can still be called after close. It reports the
    // invalid handle and also writes false, which is why playing starts as true.
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);
}

}  // namespace
