/*
 * Opens the same audio once as a stream and once decoded whole, and requires both to give the same
 * output samples and the same length. Around that core, further tests bound what a stream costs
 * (open time, heap, bytes read) and check that the files it opens are closed again. The fixture
 * tests pull output by hand, so every output frame is under their control, while the last test
 * lets an output thread do the pulling. Files come from SMemoryDisk, whose static counters and
 * file map are shared by all tests and are therefore cleared or reset before use.
 */
#include "FmodTestSupport.h"

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count (its header does not come with GCC).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Heap bytes in use, whoever allocated them (libsndfile included).
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // glibc serves large blocks by mmap and leaves them out of uordblks, so hblkhd has to be
    // added. Without it, a decoded sound of many megabytes would not show up here at all.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Stereo with different tones on each side: 440 Hz left, 1000 Hz right.
SToolPcm TwoTones(uint32_t rate, uint32_t frames)
{
    // Samples are interleaved left first. Because the sides differ, a stream that swaps, mixes or
    // shifts its channels by one sample cannot match the whole decode by accident.
    const SToolPcm left = ToolMakeSinePcm(1, rate, frames, 440.0);
    const SToolPcm right = ToolMakeSinePcm(1, rate, frames, 1000.0);
    SToolPcm pcm;
    pcm.channels = 2;
    pcm.rate = rate;
    for (uint32_t i = 0; i < frames; ++i) {
        pcm.samples.push_back(left.samples[i]);
        pcm.samples.push_back(right.samples[i]);
    }
    return pcm;
}

// The first output frame where a and b differ, or -1.
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // The index counts interleaved samples, so halving it gives the frame: a first mismatch at
    // sample 7 is reported as frame 3. When one vector is a prefix of the other, the result is the
    // frame where the shorter one stops.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (std::fabs(a[i] - b[i]) > 1e-6f)
            return long(i / 2);
    }
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()) / 2);
}

// Adds nothing to the base, but gives these tests a suite name of their own.
class FmodStreamTest : public FmodMemoryDiskTest {};

TEST_F(FmodStreamTest, ThreeMinuteStreamOpensWithoutDecodingIt)
{
    // 3 minutes of 44.1 kHz stereo: 31.7 MB of file, 63.5 MB decoded.
    constexpr uint32_t kFrames = 3 * 60 * 44100;
    // Stored before heapBefore is taken, so the 31.7 MB held by the memory disk do not count as
    // the stream's.
    SMemoryDisk::Files()["music\\long.wav"] = ToolWriteWav(TwoTones(44100, kFrames));
    constexpr size_t kMegabyte = 1 << 20;

    double fastest = 1e9;
    size_t heldOpen = 0;
    size_t heldPlaying = 0;
    // The time limit is checked against the fastest of three opens, so that a single interruption
    // by the scheduler does not fail the test. The heap and read limits must hold in each attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Reset once per attempt and not again before playing, so the count checked after the ten
        // seconds includes what the open itself read.
        SMemoryDisk::BytesRead() = 0;
        const size_t heapBefore = HeapInUse();
        const auto start = std::chrono::steady_clock::now();
        FMOD::Sound* stream = nullptr;
        ASSERT_EQ(system->createStream("music\\long.wav", FMOD_ACCURATETIME | FMOD_CREATESTREAM | FMOD_2D, nullptr,
                                       &stream),
                  FMOD_OK);
        fastest = std::min(fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                                        .count());
        const size_t heapOpen = HeapInUse();
        // 64 KB is about a five-hundredth of the file, so an open that scans or decodes the
        // samples to learn the length fails here.
        EXPECT_LT(SMemoryDisk::BytesRead().load(), 64u * 1024u);
        // The subtraction is clamped because size_t cannot go negative: with 500 bytes before and
        // 400 after, 400 - min(400, 500) gives 0 instead of a huge wrapped value.
        heldOpen = heapOpen - std::min(heapOpen, heapBefore);
        EXPECT_LT(heldOpen, kMegabyte);
        unsigned frames = 0;
        stream->getLength(&frames, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(frames, kFrames);

        // Playing ten seconds of it holds no more.
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel), FMOD_OK);
        std::vector<float> out(2 * 4800);
        // 100 blocks of 4800 frames are 480000 output frames, ten seconds at 48 kHz.
        for (int block = 0; block < 100; ++block)
            ASSERT_EQ(FMOD::PullOutput(system, out.data(), 4800), FMOD_OK);
        const size_t heapPlaying = HeapInUse();
        // Measured against the heap before the open, so this figure includes the stream, its
        // playback and the 38400 bytes of the out buffer.
        heldPlaying = heapPlaying - std::min(heapPlaying, heapBefore);
        EXPECT_LT(heldPlaying, kMegabyte);
        // Ten seconds of source are 10 * 44100 frames of 4 bytes, 1764000 bytes. The 64 KB of
        // slack cover the header and reading ahead of the play position. A stream that read the
        // file twice, or far ahead, would exceed it.
        EXPECT_NEAR(double(SMemoryDisk::BytesRead().load()), 10.0 * 44100 * 4, 65536.0);
        stream->release();
        EXPECT_EQ(SMemoryDisk::OpenCount().load(), 0);
    }
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    // Only an optimised build without the address sanitizer is held to the time limit, as the
    // others run slower for reasons unrelated to the stream.
    EXPECT_LT(fastest, 5.0);
#endif
    std::printf("3-minute stream: fastest open %.3f ms, heap %zu bytes open, %zu playing\n", fastest, heldOpen,
                heldPlaying);
}

TEST_F(FmodStreamTest, StreamsPlayTheFramesTheWholeSoundHolds)
{
    // 20000 frames at 44.1 kHz span several decoding windows; each source
    // streams them as the same sound decoded whole plays them, through a
    // jump back and a loop.
    const std::vector<uint8_t> bytes = ToolWriteWav(TwoTones(44100, 20000));
    const std::string disk = ::testing::TempDir() + "fmod_stream_test.wav";
    ASSERT_TRUE(ToolSaveFile(disk, bytes));
    SMemoryDisk::Files()["music\\tones.wav"] = bytes;
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = 136;
    // Sounds opened from memory carry no size of their own, so the byte count has to be passed
    // here.
    info.length = unsigned(bytes.size());
    const char* memory = reinterpret_cast<const char*>(bytes.data());

    auto render = [&](FMOD::Sound* sound) {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        std::vector<float> out = Pull(9000);
        // The 9000 output frames consumed about 9000 * 44100 / 48000 = 8268 source frames, so
        // position 1234 lies behind the play position and the stream has to seek back.
        channel->setPosition(1234, FMOD_TIMEUNIT_PCM);
        const std::vector<float> rest = Pull(20000);
        out.insert(out.end(), rest.begin(), rest.end());
        // The sound is opened with FMOD_LOOP_NORMAL and would go on playing, mixing into the next
        // render on the same system.
        channel->stop();
        return out;
    };
    FMOD::Sound* whole = nullptr;
    ASSERT_EQ(system->createSound(memory, FMOD_OPENMEMORY | FMOD_LOOP_NORMAL | FMOD_2D, &info, &whole), FMOD_OK);
    const std::vector<float> expected = render(whole);

    struct SCase {
        const char* source;
        const char* name;
        FMOD_MODE mode;
        // False removes the file callbacks for this case, so that the name is looked up on the
        // real disk.
        bool callbacks;
    };
    const SCase cases[] = {
        {"file callbacks", "music\\tones.wav", 0, true},
        {"disk", disk.c_str(), 0, false},
        {"copied memory", memory, FMOD_OPENMEMORY, true},
        {"pointed-at memory", memory, FMOD_OPENMEMORY_POINT, true},
    };
    for (const SCase& c : cases) {
        if (!c.callbacks)
            system->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1);
        // Memory opened with FMOD_OPENMEMORY is the caller's to reuse at once.
        std::vector<uint8_t> scratch = bytes;
        // Only the copied case opens scratch. The pointed-at case opens bytes, which stays
        // unchanged and outlives the stream, as FMOD_OPENMEMORY_POINT requires.
        const char* name = c.mode == FMOD_OPENMEMORY ? reinterpret_cast<const char*>(scratch.data()) : c.name;
        FMOD::Sound* stream = nullptr;
        ASSERT_EQ(system->createStream(name, c.mode | FMOD_LOOP_NORMAL | FMOD_2D, &info, &stream), FMOD_OK)
            << c.source;
        // Done after the open and before the first pull: a stream that still read from the
        // caller's buffer would now play 0x55 bytes and differ from the expected output.
        std::fill(scratch.begin(), scratch.end(), uint8_t(0x55));
        EXPECT_EQ(FirstDifference(render(stream), expected), -1) << c.source;
        stream->release();
        // Puts the fixture's callbacks back for the next case, after the stream opened without
        // them has been released.
        system->setFileSystem(&SMemoryDisk::Open, &SMemoryDisk::Close, &SMemoryDisk::Read, &SMemoryDisk::Seek,
                              nullptr, nullptr, -1);
    }
    whole->release();
    std::remove(disk.c_str());
}

TEST_F(FmodStreamTest, StreamKeepsItsFileOpenUntilReleased)
{
    SMemoryDisk::Files()["music\\a.wav"] = ToolWriteWav(ToolMakeConstantPcm(1, 48000, 100, 1000));
    SMemoryDisk::Files()["music\\bad.wav"] = ToolWriteWav(ToolMakeConstantPcm(1, 48000, 100, 1000), 400);
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(system->createStream("music\\a.wav", FMOD_2D, nullptr, &stream), FMOD_OK);
    EXPECT_EQ(SMemoryDisk::OpenCount().load(), 1);
    // A non-null marker, so that the null check below proves the failing call wrote the pointer
    // and did not merely leave it alone.
    FMOD::Sound* refused = reinterpret_cast<FMOD::Sound*>(1);
    EXPECT_EQ(system->createStream("music\\bad.wav", FMOD_2D, nullptr, &refused), FMOD_ERR_FILE_BAD);
    EXPECT_EQ(refused, nullptr);
    // Still the one handle of the good stream. A count of 2 would mean the refused open left its
    // file open.
    EXPECT_EQ(SMemoryDisk::OpenCount().load(), 1);
    stream->release();
    EXPECT_EQ(SMemoryDisk::OpenCount().load(), 0);
    // A stream the system still holds at its release is closed with it.
    ASSERT_EQ(system->createStream("music\\a.wav", FMOD_2D, nullptr, &stream), FMOD_OK);
    system->release();
    // TearDown releases a non-null system, so clearing the pointer prevents a second release.
    system = nullptr;
    EXPECT_EQ(SMemoryDisk::OpenCount().load(), 0);
}

// An MPEG-1 layer III file without its first frame, which holds the frame
// count: the header then only estimates the length. Empty for other files.
std::vector<uint8_t> WithoutLengthFrame(std::vector<uint8_t> mp3)
{
    // Offset of the first MPEG frame. An ID3 tag has a 10-byte header whose last four bytes hold
    // the tag size, 7 bits each with the highest first: bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257,
    // so the audio starts at 267.
    size_t start = 0;
    if (mp3.size() > 10 && std::memcmp(mp3.data(), "ID3", 3) == 0)
        start = 10 + (size_t(mp3[6]) << 21 | size_t(mp3[7]) << 14 | size_t(mp3[8]) << 7 | mp3[9]);
    // Four header bytes must be present before they are read. The mask ignores the lowest bit of
    // the second byte, which tells whether a checksum follows, so both 0xFA and 0xFB pass as
    // MPEG-1 layer III.
    if (start + 4 > mp3.size() || mp3[start] != 0xFF || (mp3[start + 1] & 0xFE) != 0xFA)
        return {};
    // Indexed by the upper four bits of the third header byte. The first and last entries stand
    // for no fixed bit rate, so their 0 makes the function give up instead of computing a wrong
    // frame length.
    static const int kKilobits[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    // Indexed by two bits of the same byte. The reserved index 3 gives 0, which is rejected before
    // it can be used as a divisor.
    static const int kRates[4] = {44100, 48000, 32000, 0};
    const uint8_t bits = mp3[start + 2];
    const int rate = kRates[(bits >> 2) & 3];
    if (rate == 0 || kKilobits[bits >> 4] == 0)
        return {};
    // Frame length in bytes, with the padding bit adding one. A third byte of 0x90 means 128
    // kbit/s at 44100 Hz without padding: 144 * 128 * 1000 / 44100 = 417. With 0x92 the padding
    // bit is set and the result is 418.
    const size_t length = size_t(144 * kKilobits[bits >> 4] * 1000 / rate + ((bits >> 1) & 1));
    // Removes just that frame and leaves a leading ID3 tag in place. The end is clamped, so a file
    // shorter than its first frame loses the rest and nothing beyond.
    mp3.erase(mp3.begin() + long(start), mp3.begin() + long(std::min(mp3.size(), start + length)));
    return mp3;
}

TEST_F(FmodStreamTest, AccurateTimeCountsAnMp3StreamsFrames)
{
    // At a constant rate: libsndfile stops a variable-rate file at its
    // estimate, whatever follows.
    const std::vector<uint8_t> mp3 = ToolWriteMp3(ToolMakeSinePcm(1, 48000, 96000, 330.0), true);
    ASSERT_FALSE(mp3.empty()) << "libsndfile cannot encode MP3";
    SMemoryDisk::Files()["music\\cut.mp3"] = WithoutLengthFrame(mp3);
    ASSERT_FALSE(SMemoryDisk::Files()["music\\cut.mp3"].empty());
    // Decoded whole, the sound knows its real length.
    FMOD::Sound* whole = nullptr;
    ASSERT_EQ(system->createSound("music\\cut.mp3", FMOD_2D, nullptr, &whole), FMOD_OK);
    unsigned real = 0;
    whole->getLength(&real, FMOD_TIMEUNIT_PCM);
    // Guards the comparisons below: 96000 frames were encoded, so a whole decode that stopped
    // early must not become the reference.
    ASSERT_GT(real, 90000u);
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(system->createStream("music\\cut.mp3", FMOD_ACCURATETIME | FMOD_2D, nullptr, &stream), FMOD_OK);
    unsigned frames = 0;
    stream->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(frames, real);

    // Without it the estimate stands until playing reaches the real end,
    // where the stream ends.
    FMOD::Sound* estimated = nullptr;
    ASSERT_EQ(system->createStream("music\\cut.mp3", FMOD_2D, nullptr, &estimated), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, estimated, false, &channel), FMOD_OK);
    // The file has the output's rate of 48 kHz, so one output frame uses one source frame. This
    // stops one frame short of the end, and the two frames pulled next cross it.
    Pull(real - 1);
    bool playing = false;
    channel->isPlaying(&playing);
    EXPECT_TRUE(playing);
    Pull(2);
    channel->isPlaying(&playing);
    EXPECT_FALSE(playing);
    // Once the end has been reached, the length reported is the real one and no longer the
    // estimate.
    estimated->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(frames, real);
}

// The same tone in every format the game streams, 20 s long: a decoder
// that seeks at its window edges, or a loop or a set position that lands a
// few samples off, shows in the comparison with the whole decode.
struct SEncodedCase {
    // Serves as the test's name suffix and as the key of the cache in EncodedTone, so it has to be
    // unique among the cases.
    const char* name;
    const char* format;
    uint16_t channels;
};

const std::vector<uint8_t>& EncodedTone(const SEncodedCase& c)
{
    // Encoding is slow, so each case's bytes are made once and kept for the whole run. The
    // returned reference stays valid when other cases are added, since a map does not move its
    // elements. An encoder that yields nothing leaves the entry empty, and the caller checks for
    // that.
    static std::map<std::string, std::vector<uint8_t>> made;
    std::vector<uint8_t>& bytes = made[c.name];
    if (bytes.empty()) {
        constexpr uint32_t kRate = 22050;
        const SToolPcm pcm = c.channels == 1 ? ToolMakeSinePcm(1, kRate, 20 * kRate, 440.0) : TwoTones(kRate, 20 * kRate);
        const std::string format = c.format;
        bytes = format == "mp3" ? ToolWriteMp3(pcm) : format == "ogg" ? ToolWriteOgg(pcm) : ToolWriteWav(pcm);
    }
    return bytes;
}

// Needs no memory disk, because its sounds are opened from the encoded bytes directly.
class FmodStreamFormatTest : public FmodTest, public ::testing::WithParamInterface<SEncodedCase> {};

TEST_P(FmodStreamFormatTest, StreamPlaysTheWholeDecodeSampleForSample)
{
    const std::vector<uint8_t>& bytes = EncodedTone(GetParam());
    ASSERT_FALSE(bytes.empty()) << "libsndfile cannot encode " << GetParam().format;
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = 136;
    info.length = unsigned(bytes.size());
    const char* memory = reinterpret_cast<const char*>(bytes.data());
    FMOD::Sound* whole = nullptr;
    ASSERT_EQ(system->createSound(memory, FMOD_OPENMEMORY | FMOD_2D, &info, &whole), FMOD_OK);
    unsigned frames = 0;
    whole->getLength(&frames, FMOD_TIMEUNIT_PCM);
    ASSERT_GT(frames, 19u * 22050u);
    // Output frames for a number of the sound's own.
    auto output = [](uint64_t sourceFrames) { return unsigned(sourceFrames * 48000 / 22050); };

    struct SPlay {
        const char* name;
        FMOD_MODE mode;
        // Output frames pulled, then the position set (none for -1), in turn.
        std::vector<std::pair<unsigned, long>> steps;
    };
    // With 441000 frames, the first play pulls 960100 output frames, 100 past the end, where both
    // renders must agree too. The second pulls 960000 + 96000, two seconds beyond the loop point.
    // The third plays one second, jumps to 294123, plays one second, jumps back to 147007 and
    // plays one more.
    const SPlay plays[] = {
        {"to the end", FMOD_LOOP_OFF, {{output(frames) + 100, -1}}},
        {"looped", FMOD_LOOP_NORMAL, {{output(frames) + output(2 * 22050), -1}}},
        // A jump forward past several windows and one back, between windows.
        {"positions set",
         FMOD_LOOP_OFF,
         {{output(22050), long(frames) * 2 / 3 + 123}, {output(22050), long(frames) / 3 + 7}, {output(22050), -1}}},
    };
    auto render = [&](FMOD::Sound* sound, const SPlay& play) {
        // The whole sound is shared by all three plays, so each sets its own loop mode instead of
        // inheriting that of the play before.
        sound->setMode(play.mode);
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        std::vector<float> out;
        for (const auto& [pulled, position] : play.steps) {
            // Pulls at most 4800 frames at a time, the last block taking the remainder: 960100
            // becomes 200 full blocks and one of 100. Both sounds go through the same blocks, so a
            // position is set at the same output frame in each.
            for (unsigned left = pulled; left > 0;) {
                const unsigned block = std::min(left, 4800u);
                const std::vector<float> part = Pull(block);
                out.insert(out.end(), part.begin(), part.end());
                left -= block;
            }
            if (position >= 0) {
                EXPECT_EQ(channel->setPosition(unsigned(position), FMOD_TIMEUNIT_PCM), FMOD_OK);
            }
        }
        channel->stop();
        return out;
    };
    for (const SPlay& play : plays) {
        // A fresh stream for each play, so no decoder position or buffer left by the previous one
        // can affect the result.
        FMOD::Sound* stream = nullptr;
        ASSERT_EQ(system->createStream(memory, FMOD_OPENMEMORY | FMOD_ACCURATETIME | FMOD_2D, &info, &stream),
                  FMOD_OK);
        unsigned streamFrames = 0;
        stream->getLength(&streamFrames, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(streamFrames, frames) << play.name;
        const std::vector<float> expected = render(whole, play);
        EXPECT_EQ(FirstDifference(render(stream, play), expected), -1) << play.name;
        stream->release();
    }
    whole->release();
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique, which the names of the cases satisfy.
INSTANTIATE_TEST_SUITE_P(Formats, FmodStreamFormatTest,
                         ::testing::Values(SEncodedCase{"WavMono", "wav", 1}, SEncodedCase{"WavStereo", "wav", 2},
                                           SEncodedCase{"OggMono", "ogg", 1}, SEncodedCase{"OggStereo", "ogg", 2},
                                           SEncodedCase{"Mp3Mono", "mp3", 1}, SEncodedCase{"Mp3Stereo", "mp3", 2}),
                         [](const ::testing::TestParamInfo<SEncodedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FmodStreamTest, ThreeMinuteMp3OpensWithAccurateTimeWithoutCountingOnTheCallersThread)
{
    // 3 minutes of mono at MPEG-1's lowest rate, to encode quickly: counting
    // it by decoding still takes many times the goal. With its frame count
    // the decoder's length holds; without it the count runs on a thread of
    // its own.
    constexpr uint32_t kRate = 32000;
    constexpr uint32_t kFrames = 3 * 60 * kRate;
    const std::vector<uint8_t> mp3 = ToolWriteMp3(ToolMakeSinePcm(1, kRate, kFrames, 330.0), true);
    ASSERT_FALSE(mp3.empty()) << "libsndfile cannot encode MP3";
    SMemoryDisk::Files()["music\\counted.mp3"] = mp3;
    SMemoryDisk::Files()["music\\uncounted.mp3"] = WithoutLengthFrame(mp3);
    ASSERT_FALSE(SMemoryDisk::Files()["music\\uncounted.mp3"].empty());
    for (const char* name : {"music\\counted.mp3", "music\\uncounted.mp3"}) {
        FMOD::Sound* whole = nullptr;
        ASSERT_EQ(system->createSound(name, FMOD_2D, nullptr, &whole), FMOD_OK);
        unsigned real = 0;
        // The reference comes from decoding each file whole, so the accurate length is checked
        // against real frames and not against the number that was encoded.
        whole->getLength(&real, FMOD_TIMEUNIT_PCM);
        whole->release();
        double fastest = 1e9;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto start = std::chrono::steady_clock::now();
            FMOD::Sound* stream = nullptr;
            ASSERT_EQ(system->createStream(name, FMOD_ACCURATETIME | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_2D,
                                           nullptr, &stream),
                      FMOD_OK);
            // The clock is read before the length is asked for, so waiting for an exact count is
            // not charged to the open.
            fastest = std::min(
                fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            unsigned frames = 0;
            stream->getLength(&frames, FMOD_TIMEUNIT_PCM);
            EXPECT_EQ(frames, real) << name;
            stream->release();
        }
        // Covers both the stream's own file and any second handle opened for the counting.
        EXPECT_EQ(SMemoryDisk::OpenCount().load(), 0);
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        EXPECT_LT(fastest, 5.0) << name;
#endif
        std::printf("3-minute MP3 %s: fastest open %.3f ms\n", name, fastest);
    }
}

TEST_F(FmodStreamTest, StreamReleasedWhileItsLengthIsCountedClosesBothSources)
{
    const std::vector<uint8_t> mp3 = ToolWriteMp3(ToolMakeSinePcm(1, 32000, 20 * 32000, 330.0), true);
    ASSERT_FALSE(mp3.empty()) << "libsndfile cannot encode MP3";
    SMemoryDisk::Files()["music\\uncounted.mp3"] = WithoutLengthFrame(mp3);
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(system->createStream("music\\uncounted.mp3", FMOD_ACCURATETIME | FMOD_2D, nullptr, &stream), FMOD_OK);
    // Comes right after the open, when the count over 20 s of audio may still be running. The
    // handle count is read next without waiting, so release has to have ended the counting and
    // closed its file before it returns.
    stream->release();
    EXPECT_EQ(SMemoryDisk::OpenCount().load(), 0);
}

TEST(FmodRealTimeOutput, ManySoundsAndAStreamPlayOnTheOutputThread)
{
    // SDL's dummy driver pulls on its own thread while this one plays,
    // changes and stops sounds, moves the stream and collects the ends; the
    // stream's length is counted on a third.
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    // Unlike the fixtures, which choose the NRT output and pull it themselves, this test leaves
    // the pulling to the output, so it sets up its own system and memory disk.
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system->init(48, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    SMemoryDisk::Files().clear();
    system->setFileSystem(&SMemoryDisk::Open, &SMemoryDisk::Close, &SMemoryDisk::Read, &SMemoryDisk::Seek, nullptr,
                          nullptr, -1);
    // The log is static and may hold ends from earlier tests, which would satisfy the final check
    // without any callback here.
    SEndLog::Ended().clear();

    std::vector<FMOD::Sound*> sounds;
    for (int i = 0; i < 8; ++i) {
        // Mono and stereo alternate and the rates run from 22050 to 50050 Hz. At the frequencies
        // set below, 600 frames last about 17 to 38 ms, so sounds overlap and many end during the
        // run. The bytes die with each iteration, which FMOD_OPENMEMORY permits.
        const std::vector<uint8_t> bytes = ToolWriteWav(ToolMakeSinePcm(1 + i % 2, 22050 + 4000 * i, 600, 300.0 + i));
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = 136;
        info.length = unsigned(bytes.size());
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_2D, &info,
                                      &sound),
                  FMOD_OK);
        sounds.push_back(sound);
    }
    const std::vector<uint8_t> mp3 = ToolWriteMp3(ToolMakeSinePcm(2, 32000, 10 * 32000, 330.0), true);
    ASSERT_FALSE(mp3.empty()) << "libsndfile cannot encode MP3";
    SMemoryDisk::Files()["music\\tone.mp3"] = WithoutLengthFrame(mp3);
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(system->createStream("music\\tone.mp3", FMOD_ACCURATETIME | FMOD_LOOP_NORMAL | FMOD_2D, nullptr, &stream),
              FMOD_OK);
    FMOD::Channel* music = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, false, &music), FMOD_OK);

    unsigned started = 0;
    unsigned moved = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    for (unsigned round = 0; std::chrono::steady_clock::now() < end; ++round) {
        FMOD::Channel* channel = nullptr;
        // Started paused, so that callback, volume, pan and frequency are in place before the
        // output thread mixes the first frame. A round that gets no channel is skipped and not
        // counted as a failure.
        if (system->playSound(FMOD_CHANNEL_FREE, sounds[round % sounds.size()], true, &channel) == FMOD_OK) {
            channel->setCallback(&SEndLog::OnEnd);
            channel->setVolume(0.1f * float(round % 10));
            channel->setPan(round % 2 == 0 ? -0.5f : 0.5f);
            channel->setFrequency(float(16000 + 1000 * (round % 20)));
            channel->setPaused(false);
            ++started;
        }
        if (round % 25 == 24) {
            // Runs every 25th round: round 24 goes to 2328, round 49 to 4753. The modulo keeps the
            // target below 200000, inside the roughly 320000 frames of the stream.
            music->setPosition(round * 97 % 200000, FMOD_TIMEUNIT_PCM);
            ++moved;
        }
        // SEndLog appends to a plain vector without a lock, so the end callbacks have to arrive on
        // this thread, through update.
        system->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    unsigned position = 0;
    // Success also shows that the music kept its channel while the short sounds were taking and
    // freeing theirs.
    EXPECT_EQ(music->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    unsigned length = 0;
    stream->getLength(&length, FMOD_TIMEUNIT_PCM);
    // Counted: the file without its count frame keeps the encoder's delay.
    EXPECT_NEAR(double(length), 10.0 * 32000.0, 2.0 * 1152.0);
    unsigned hi = 0;
    unsigned lo = 0;
    // The low word is enough: at 48 kHz it takes about a day to wrap. A value above zero proves
    // that the output thread has been pulling.
    system->getDSPClock(&hi, &lo);
    EXPECT_GT(lo, 0u);
    // At 2 ms or more per round, 400 ms allow at most about 200 starts, so asking for more than 20
    // leaves room for a slow machine.
    EXPECT_GT(started, 20u);
    EXPECT_GT(moved, 0u);
    // Short sounds that ended had their callbacks delivered here.
    for (int wait = 0; wait < 100 && SEndLog::Ended().empty(); ++wait) {
        // Gives the output thread up to 100 * 5 ms, half a second, to finish a sound, and stops at
        // the first logged end.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        system->update();
    }
    EXPECT_FALSE(SEndLog::Ended().empty());
    // The stream is still playing and is never released by itself, so the count below shows that
    // releasing the system closes its file.
    system->release();
    EXPECT_EQ(SMemoryDisk::OpenCount().load(), 0);
}

}  // namespace
