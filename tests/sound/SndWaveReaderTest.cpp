/*
 * Feeds wave files built in memory or on disk to CSndWaveReader and checks the format, the size
 * and the bytes it returns. A reader is opened first, then read in pieces until it returns 0, and
 * ResetFile starts the data over. Files whose chunk sizes or markers do not agree with their
 * contents must be refused and leave the reader empty.
 */
#include "sound/SndWaveReader.h"
#include "tests/support/DiskFiles.h"
#include "tools/sound/ToolWaveWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Byte i is i * 7 mod 256, which repeats only after 256 bytes, so data that is shifted or skipped
// shows up in a comparison.
SToolWave Ramp(uint16_t bits, size_t bytes)
{
    SToolWave wave;
    wave.bits = bits;
    wave.channels = 2;
    wave.rate = 11025;
    for (size_t i = 0; i < bytes; ++i)
        wave.data.push_back(uint8_t(i * 7));
    return wave;
}

TEST(SndWaveReaderTest, ReadsTheFormatAndTheDataAgainAfterEachReset)
{
    // Longer than the multimedia functions' I/O buffer, so reads cross it.
    const SToolWave wave = Ramp(16, 20000);
    const std::vector<uint8_t> file = ToolWriteWave(wave);
    CSndWaveReader reader;
    ASSERT_TRUE(reader.OpenMemory(file.data(), uint32_t(file.size())));
    const WAVEFORMATEX* format = reader.GetFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format->nChannels, 2);
    EXPECT_EQ(format->nSamplesPerSec, 11025u);
    // 11025 frames of 2 channels with 2 bytes each make 44100 bytes per second and 4 bytes per
    // frame.
    EXPECT_EQ(format->nAvgBytesPerSec, 44100u);
    EXPECT_EQ(format->nBlockAlign, 4);
    EXPECT_EQ(format->wBitsPerSample, 16);
    EXPECT_EQ(format->cbSize, 0);
    EXPECT_EQ(reader.GetSize(), 20000u);
    // The second pass repeats the same reads and so proves that ResetFile goes back to the start
    // of the data.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint8_t> read(25000, 0xEE);
        EXPECT_EQ(reader.Read(read.data(), 9000), 9000u);
        // Only 20000 - 9000 = 11000 bytes are left of the 16000 requested. The next read returns 0
        // and must leave the buffer alone, as the comparison covers its start.
        EXPECT_EQ(reader.Read(read.data() + 9000, 16000), 11000u);
        EXPECT_EQ(reader.Read(read.data(), 10), 0u);
        EXPECT_TRUE(std::equal(wave.data.begin(), wave.data.end(), read.begin()));
        // The filler byte just past the data shows that nothing was written beyond the count
        // returned.
        EXPECT_EQ(read[20000], 0xEE);
        ASSERT_TRUE(reader.ResetFile());
    }
}

TEST(SndWaveReaderTest, OtherFormatsKeepTheirExtraBytes)
{
    SToolWave wave = Ramp(32, 64);
    wave.formatTag = WAVE_FORMAT_IEEE_FLOAT;
    // Three extra bytes make the format chunk 18 + 3 = 21 bytes long, an odd size that RIFF pads
    // to 22 before the data chunk.
    wave.formatExtra = {1, 2, 3};
    const std::vector<uint8_t> file = ToolWriteWave(wave);
    CSndWaveReader reader;
    ASSERT_TRUE(reader.OpenMemory(file.data(), uint32_t(file.size())));
    ASSERT_NE(reader.GetFormat(), nullptr);
    EXPECT_EQ(reader.GetFormat()->cbSize, 3);
    EXPECT_EQ(reader.GetFormatExtra(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(reader.GetSize(), 64u);
}

TEST(SndWaveReaderTest, DamagedFilesAreRefused)
{
    struct SCase {
        const char* rule;
        std::vector<uint8_t> file;
    };
    auto with = [](void (*change)(SToolWave&)) {
        SToolWave wave = Ramp(8, 100);
        change(wave);
        return ToolWriteWave(wave);
    };
    // Offsets 0, 8 and 36 are where the RIFF, WAVE and data markers begin: 12 bytes of header, 8
    // of chunk header and 16 of PCM format come before the last.
    auto patched = [](size_t at, uint8_t value) {
        std::vector<uint8_t> file = ToolWriteWave(Ramp(8, 100));
        file[at] = value;
        return file;
    };
    std::vector<uint8_t> cut = ToolWriteWave(Ramp(8, 100));
    // 30 bytes end in the middle of the format, which runs from 20 to 36.
    cut.resize(30);
    // The data begins at 44, and 44 + 0xFFFFFFF0 wraps to 28 in 32 bits, so a size check that adds
    // the two would accept the huge chunk. A PCM format needs 16 bytes, which makes 14 too short.
    const SCase cases[] = {
        {"data chunk past the end", with([](SToolWave& w) { w.claimedDataBytes = 1000; })},
        {"huge data chunk", with([](SToolWave& w) { w.claimedDataBytes = 0xFFFFFFF0; })},
        {"RIFF chunk past the end", with([](SToolWave& w) { w.claimedRiffBytes = 5000; })},
        {"format chunk past the end", with([](SToolWave& w) { w.claimedFormatBytes = 900; })},
        {"format chunk too short", with([](SToolWave& w) { w.claimedFormatBytes = 14; })},
        {"extra bytes past the format chunk", with([](SToolWave& w) {
             // With a tag other than PCM the format takes 18 bytes plus the 2 extra ones, so a
             // claimed 19 cuts off the last.
             w.formatTag = 2;
             w.formatExtra = {9, 9};
             w.claimedFormatBytes = 19;
         })},
        {"not RIFF", patched(0, 'X')},
        {"not WAVE", patched(8, 'X')},
        {"no data chunk", patched(36, 'X')},
        {"cut in the header", cut},
    };
    for (const SCase& c : cases) {
        CSndWaveReader reader;
        EXPECT_FALSE(reader.OpenMemory(c.file.data(), uint32_t(c.file.size()))) << c.rule;
        // After a refusal the reader answers as if nothing were open, even where the format itself
        // could be read.
        EXPECT_EQ(reader.GetFormat(), nullptr) << c.rule;
        EXPECT_EQ(reader.GetSize(), 0u) << c.rule;
        uint8_t byte = 0;
        EXPECT_EQ(reader.Read(&byte, 1), 0u) << c.rule;
    }
}

TEST(SndWaveReaderTest, OpensDiskFilesByTheSystemsPathsAndNotArchives)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-wave-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so pattern holds the real folder
    // name from here on.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    TestWriteDiskFile(pattern + "/Sounds/Fx/Shot.wav", ToolWriteWave(Ramp(8, 10)));
    CSndWaveReader reader;
    // Backslashes and different letter case still have to find Sounds/Fx/Shot.wav.
    EXPECT_TRUE(reader.Open(pattern + "\\sounds\\FX\\shot.WAV"));
    EXPECT_EQ(reader.GetSize(), 10u);
    // No file and no program resource of the name.
    EXPECT_FALSE(reader.Open(pattern + "\\sounds\\fx\\none.wav"));
    // The failed open also drops the format of the file opened before, so no stale data is left.
    EXPECT_EQ(reader.GetFormat(), nullptr);
    std::error_code ignored;
    // The error code overload reports problems without throwing, so a failed cleanup does not fail
    // the test.
    std::filesystem::remove_all(pattern, ignored);
}

}  // namespace
