/*
 * Checks how FMOD sound banks are loaded, described, played and refused. Banks are made by
 * ToolWriteSoundBank, in places altered byte by byte with Patched, and then opened from memory
 * through CreateBank. The tests reach the samples as subsounds of the bank and either query them
 * or play them and look at the mixed output from Pull. Samples belong to their bank, so a subsound
 * and its channel are used only until the bank is released, except where the test checks that very
 * ending.
 */
#include "FmodTestSupport.h"

#include <string>

namespace {

class FmodBankTest : public FmodTest {
protected:
    FMOD_RESULT CreateBank(const std::vector<uint8_t>& bytes, FMOD::Sound** sound)
    {
        FMOD_CREATESOUNDEXINFO info = {};
        // The size is given as the literal 136, not as sizeof info. The length is needed because
        // the first argument of createSound is only a pointer to the bytes.
        info.cbsize = 136;
        info.length = unsigned(bytes.size());
        // Some callers pass a temporary vector and play the sample later, so the sound must not
        // depend on these bytes once the call has returned.
        return system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_2D, &info,
                                   sound);
    }

    static std::vector<SToolBankSample> ThreeSamples()
    {
        // One plain sample, one stereo sample whose 32-character name is too long for the header,
        // and one with neither name nor frames. The amplitude 16384 is half of full scale and
        // comes out as 0.5.
        return {{"Shot", ToolMakeConstantPcm(1, 48000, 300, 16384)},
                {"reload_long_name_of_thirty_chars", ToolMakeConstantPcm(2, 22050, 200, -8192)},
                {"", ToolMakeConstantPcm(1, 11025, 0, 0)}};
    }
};

std::string NameOf(FMOD::Sound* sound)
{
    // The preset text tells a getName that wrote nothing from a sample whose name really is empty.
    char name[256] = "unset";
    sound->getName(name, sizeof name);
    return name;
}

TEST_F(FmodBankTest, BankSamplesAreNamedSubSoundsWithTheirOwnFormat)
{
    FMOD::Sound* bank = nullptr;
    ASSERT_EQ(CreateBank(ToolWriteSoundBank(ThreeSamples()), &bank), FMOD_OK);
    int count = 0;
    ASSERT_EQ(bank->getNumSubSounds(&count), FMOD_OK);
    ASSERT_EQ(count, 3);
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    bank->getFormat(&type, nullptr, nullptr, nullptr);
    EXPECT_EQ(type, FMOD_SOUND_TYPE_FSB);

    struct SExpected {
        const char* name;
        unsigned frames;
        float frequency;
        int channels;
    };
    // The name field holds 30 characters without a terminator.
    const SExpected expected[] = {
        {"Shot", 300, 48000.0f, 1}, {"reload_long_name_of_thirty_cha", 200, 22050.0f, 2}, {"", 0, 11025.0f, 1}};
    for (int i = 0; i < count; ++i) {
        FMOD::Sound* sample = nullptr;
        ASSERT_EQ(bank->getSubSound(i, &sample), FMOD_OK);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(NameOf(sample), expected[i].name) << i;
        // The starting values here and below differ from the expected ones, so a getter that
        // leaves its argument untouched fails the test. The third sample expects 0 frames, hence
        // 99.
        unsigned frames = 99;
        sample->getLength(&frames, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(frames, expected[i].frames) << i;
        float frequency = 0.0f;
        float volume = 0.0f;
        float pan = 9.0f;
        sample->getDefaults(&frequency, &volume, &pan, nullptr);
        EXPECT_EQ(frequency, expected[i].frequency) << i;
        EXPECT_EQ(volume, 1.0f) << i;
        EXPECT_EQ(pan, 0.0f) << i;
        int channels = 0;
        int bits = 0;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        sample->getFormat(nullptr, &format, &channels, &bits);
        EXPECT_EQ(channels, expected[i].channels) << i;
        EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCM16) << i;
        EXPECT_EQ(bits, 16) << i;
    }
    FMOD::Sound* none = nullptr;
    // Valid indices are 0 to 2, so the count itself is the first one refused.
    EXPECT_EQ(bank->getSubSound(3, &none), FMOD_ERR_INVALID_PARAM);
    // A bank's slots are its samples.
    FMOD::Sound* first = nullptr;
    bank->getSubSound(0, &first);
    // The sample passed is a valid one from the same bank, so the refusal is about the bank and
    // not about the argument.
    EXPECT_EQ(bank->setSubSound(1, first), FMOD_ERR_BADCOMMAND);
    int order[] = {0};
    EXPECT_EQ(bank->setSubSoundSentence(order, 1), FMOD_ERR_BADCOMMAND);
}

TEST_F(FmodBankTest, SamplePlaysItsDataAndEndsWithTheBank)
{
    FMOD::Sound* bank = nullptr;
    ASSERT_EQ(CreateBank(ToolWriteSoundBank(ThreeSamples()), &bank), FMOD_OK);
    FMOD::Sound* shot = nullptr;
    bank->getSubSound(0, &shot);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, shot, false, &channel), FMOD_OK);
    channel->setCallback(&SEndLog::OnEnd);
    // The log is shared static state; clearing it before the pull means that the single entry
    // counted below comes from this channel.
    SEndLog::Ended().clear();
    const std::vector<float> out = Pull(100);
    // Pull(100) yields 100 stereo frames, 200 floats, so index 199 is the last right-hand value.
    // The mono sample at 16384 / 32768 gives 0.5 on both sides. It has 300 frames, so it is still
    // playing when the bank is released.
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[199], 0.5f);
    // Releasing the bank ends its sample's channel at once.
    EXPECT_EQ(bank->release(), FMOD_OK);
    // No Pull happens between the release and this check: the end callback has to run inside
    // release itself.
    ASSERT_EQ(SEndLog::Ended().size(), 1u);
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    const std::vector<float> after = Pull(10);
    EXPECT_EQ(after[0], 0.0f);
}

// A bank with a field patched: offset into the file, 16 or 32 bits.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t offset, uint32_t value, int width)
{
    // Writes the low byte first, so 0x00030001 at 32 bits becomes 01 00 03 00. The vector is taken
    // by value, which leaves the caller's bank intact, and at() throws if an offset lies outside
    // it.
    for (int i = 0; i < width / 8; ++i)
        bytes.at(offset + size_t(i)) = uint8_t(value >> (8 * i));
    return bytes;
}

TEST_F(FmodBankTest, DamagedBanksAreRefused)
{
    const std::vector<uint8_t> good = ToolWriteSoundBank({{"a", ToolMakeConstantPcm(1, 48000, 100, 1000)}});
    // Sample header at 48: size 2, name 30, frames 32, bytes 36, mode 48,
    // rate 52, channels 62.
    constexpr size_t kSample = 48;
    std::vector<uint8_t> truncated = good;
    truncated.resize(good.size() - 1);
    struct SCase {
        const char* rule;
        std::vector<uint8_t> bytes;
        FMOD_RESULT result;
    };
    // Each entry breaks one thing in a bank that is otherwise good. The sample has 100 mono 16-bit
    // frames, 200 bytes, so the limits are missed narrowly: 101 frames would need 202 bytes, and a
    // byte count of 202 exceeds the data. The values near four billion are there for size
    // arithmetic that could wrap in 32 bits and then seem to fit. Sizes that don't add up give
    // FMOD_ERR_FILE_BAD, while unsupported or impossible formats give FMOD_ERR_FORMAT.
    const SCase cases[] = {
        {"version 3.1", Patched(good, 16, 0x00030001, 32), FMOD_ERR_FORMAT},
        {"big-endian PCM", Patched(good, 20, 0x08, 32), FMOD_ERR_FORMAT},
        {"basic headers", Patched(good, 20, 0x02, 32), FMOD_ERR_FORMAT},
        {"more samples than the headers hold", Patched(good, 4, 2, 32), FMOD_ERR_FILE_BAD},
        {"count of four billion", Patched(good, 4, 0xFFFFFFFF, 32), FMOD_ERR_FILE_BAD},
        {"data beyond the file", truncated, FMOD_ERR_FILE_BAD},
        {"header size beyond the file", Patched(good, 8, 0xFFFFFF00, 32), FMOD_ERR_FILE_BAD},
        {"sample header shorter than its fields", Patched(good, kSample, 20, 16), FMOD_ERR_FILE_BAD},
        {"frames beyond the sample's bytes", Patched(good, kSample + 32, 101, 32), FMOD_ERR_FILE_BAD},
        {"frames of four billion", Patched(good, kSample + 32, 0xFFFFFFFF, 32), FMOD_ERR_FORMAT},
        {"sample bytes beyond the data", Patched(good, kSample + 36, 202, 32), FMOD_ERR_FILE_BAD},
        {"IMA ADPCM sample", Patched(good, kSample + 48, 0x00400130, 32), FMOD_ERR_FORMAT},
        {"neither 8 nor 16 bits", Patched(good, kSample + 48, 0x120, 32), FMOD_ERR_FORMAT},
        {"rate 0", Patched(good, kSample + 52, 0, 32), FMOD_ERR_FORMAT},
        {"no channels", Patched(good, kSample + 62, 0, 16), FMOD_ERR_FORMAT},
        {"nine channels", Patched(good, kSample + 62, 9, 16), FMOD_ERR_FORMAT},
    };
    for (const SCase& c : cases) {
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(CreateBank(c.bytes, &sound), c.result) << c.rule;
        EXPECT_EQ(sound, nullptr) << c.rule;
    }
    FMOD::Sound* sound = nullptr;
    // The unpatched bank loads, which shows that the refusals above come from the patches.
    EXPECT_EQ(CreateBank(good, &sound), FMOD_OK);
}

TEST_F(FmodBankTest, EightBitSamplesKeepTheirSign)
{
    // One mono 8-bit sample of two frames: signed -64, then unsigned 192.
    std::vector<uint8_t> bytes = ToolWriteSoundBank({{"b", ToolMakeConstantPcm(1, 48000, 1, 0)}});
    constexpr size_t kSample = 48;
    // The single 16-bit frame takes two bytes, so as 8-bit data the same bytes hold two frames.
    // Only the mode and frame count need patching; the byte count stays 2.
    bytes = Patched(bytes, kSample + 48, 0x08 | 0x20, 32);
    bytes[bytes.size() - 2] = uint8_t(int8_t(-64));
    bytes[bytes.size() - 1] = 0;
    bytes = Patched(bytes, kSample + 32, 2, 32);
    FMOD::Sound* bank = nullptr;
    ASSERT_EQ(CreateBank(bytes, &bank), FMOD_OK);
    FMOD::Sound* sample = nullptr;
    bank->getSubSound(0, &sample);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sample, false, &channel), FMOD_OK);
    // Two frames use up the whole sample, so nothing of it is left to mix into the second sound's
    // output. Index 2 is the left value of the second frame.
    std::vector<float> out = Pull(2);
    EXPECT_EQ(out[0], -0.5f);
    EXPECT_EQ(out[2], 0.0f);

    bytes = Patched(bytes, kSample + 48, 0x08 | 0x20 | 0x80, 32);
    // 192 and the earlier -64 are the same byte, 0xC0. Only the mode bit 0x80 differs: signed
    // gives -64 / 128 = -0.5, unsigned gives (192 - 128) / 128 = 0.5.
    bytes[bytes.size() - 2] = 192;
    ASSERT_EQ(CreateBank(bytes, &bank), FMOD_OK);
    bank->getSubSound(0, &sample);
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sample, false, &channel), FMOD_OK);
    out = Pull(1);
    EXPECT_EQ(out[0], 0.5f);
}

// The writer stores full volume and the centre; other values show whether
// the header's fields are read and which way the pan goes.
TEST_F(FmodBankTest, SampleVolumeAndPanComeFromItsHeader)
{
    constexpr size_t kSample = 48;
    struct SCase {
        uint16_t volume;
        uint16_t pan;
        float expectedVolume;
        float expectedPan;
    };
    // Volume is the field divided by 255 and capped at 1: 51 gives 0.2, 400 gives 1. Pan is (field
    // - 128) / 128: 192 gives 0.5 and 32 gives -0.75, so 255 stops just short of full right.
    const SCase cases[] = {
        {51, 192, 0.2f, 0.5f},
        {204, 32, 0.8f, -0.75f},
        {400, 0, 1.0f, -1.0f},
        {0, 255, 0.0f, 127.0f / 128.0f},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> bytes = ToolWriteSoundBank({{"a", ToolMakeConstantPcm(1, 48000, 10, 1000)}});
        bytes = Patched(bytes, kSample + 56, c.volume, 16);
        bytes = Patched(bytes, kSample + 58, c.pan, 16);
        FMOD::Sound* bank = nullptr;
        ASSERT_EQ(CreateBank(bytes, &bank), FMOD_OK) << c.volume;
        FMOD::Sound* sample = nullptr;
        ASSERT_EQ(bank->getSubSound(0, &sample), FMOD_OK);
        float volume = -1.0f;
        float pan = 9.0f;
        sample->getDefaults(nullptr, &volume, &pan, nullptr);
        EXPECT_FLOAT_EQ(volume, c.expectedVolume) << c.volume;
        EXPECT_FLOAT_EQ(pan, c.expectedPan) << c.pan;
        bank->release();
    }
}

}  // namespace
