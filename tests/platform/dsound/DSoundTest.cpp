/*
 * Tests the DirectSound layer by its return codes, its reported state and the samples it mixes.
 * The output is switched to a pulled mode, so the mix moves on only when a test asks for frames. A
 * typical test makes a buffer, fills it through Lock and Unlock, plays it, pulls stereo floats and
 * compares them with values worked out by hand. The pulled mode is set before a device is created
 * and taken back after its release. Output runs at 48000 frames a second, which the expected
 * cursors and levels are based on.
 */
#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

WAVEFORMATEX Format(WORD channels, DWORD rate, WORD bits, WORD tag = WAVE_FORMAT_PCM)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = tag;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    // In bytes for one sample of every channel: stereo at 16 bits gives 4, and at 22050 Hz that is
    // 88200 bytes a second. Sizes that are not whole bytes are cut, so 12 bits mono gives 1.
    format.nBlockAlign = WORD(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.wBitsPerSample = bits;
    return format;
}

// A device mixing only when pulled, at priority level.
class DSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DirectSoundSetPulledOutput(true);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
        // Setting the format of the primary buffer needs this level; a lower one is refused, as
        // the last test shows.
        ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override
    {
        device->Release();
        DirectSoundSetPulledOutput(false);
    }

    // The default flags allow volume and frequency changes, which are refused on a buffer made
    // without them. On failure it records the error and returns null; the caller releases the
    // buffer.
    IDirectSoundBuffer* Make(const WAVEFORMATEX& format, DWORD bytes, DWORD flags = DSBCAPS_CTRLVOLUME |
                                                                                   DSBCAPS_CTRLFREQUENCY)
    {
        // The description takes a pointer that is not const, so it gets a copy.
        WAVEFORMATEX copy = format;
        DSBUFFERDESC desc = {};
        desc.dwSize = kDsBufferDescSize;
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = &copy;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        return buffer;
    }

    // Fills a 16-bit buffer with one value.
    static void Fill16(IDirectSoundBuffer* buffer, DWORD bytes, int16_t value)
    {
        void* data = nullptr;
        DWORD count = 0;
        // Starts at offset 0 and asks for no second region, so `bytes` must not be more than the
        // buffer holds.
        ASSERT_EQ(buffer->Lock(0, bytes, &data, &count, nullptr, nullptr, 0), DS_OK);
        for (DWORD i = 0; i < count / 2; ++i)
            std::memcpy(static_cast<uint8_t*>(data) + 2 * i, &value, 2);
        ASSERT_EQ(buffer->Unlock(data, count, nullptr, 0), DS_OK);
    }

    // Two floats a frame, left then right: the left sample of frame k is at 2k and the right one
    // at 2k + 1.
    std::vector<float> Pull(unsigned frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(DirectSoundPullOutput(device, out.data(), frames), DS_OK);
        return out;
    }

    IDirectSound8* device = nullptr;
};

TEST_F(DSoundTest, BufferDescriptionsAreChecked)
{
    struct SCase {
        const char* rule;
        DWORD flags;
        DWORD bytes;
        bool withFormat;
        WAVEFORMATEX format;
        HRESULT expected;
    };
    // Two channels of 16 bits need 4 bytes a frame, so 2 contradicts the other fields.
    WAVEFORMATEX misaligned = Format(2, 22050, 16);
    misaligned.nBlockAlign = 2;
    // Faults in the format itself give DSERR_BADFORMAT, while a description that does not fit
    // together gives DSERR_INVALIDPARAM. Stereo with 3-D is of the second kind: the format is
    // fine, but not with that flag.
    const SCase cases[] = {
        {"primary with bytes", DSBCAPS_PRIMARYBUFFER, 4, false, {}, DSERR_INVALIDPARAM},
        {"primary with frequency", DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLFREQUENCY, 0, false, {}, DSERR_INVALIDPARAM},
        {"secondary without format", 0, 100, false, {}, DSERR_INVALIDPARAM},
        {"below the smallest size", 0, 3, true, Format(1, 22050, 8), DSERR_INVALIDPARAM},
        {"compressed", 0, 100, true, Format(1, 22050, 4, 2), DSERR_BADFORMAT},
        {"12 bits", 0, 100, true, Format(1, 22050, 12), DSERR_BADFORMAT},
        {"block alignment", 0, 100, true, misaligned, DSERR_BADFORMAT},
        {"rate below 100", 0, 100, true, Format(1, 50, 16), DSERR_BADFORMAT},
        {"3-D stereo", DSBCAPS_CTRL3D, 100, true, Format(2, 22050, 16), DSERR_INVALIDPARAM},
        {"3-D mono", DSBCAPS_CTRL3D, 100, true, Format(1, 22050, 16), DS_OK},
        {"float stereo", 0, 64, true, Format(2, 48000, 32, WAVE_FORMAT_IEEE_FLOAT), DS_OK},
    };
    for (const SCase& c : cases) {
        WAVEFORMATEX format = c.format;
        DSBUFFERDESC desc = {};
        desc.dwSize = kDsBufferDescSize;
        desc.dwFlags = c.flags;
        desc.dwBufferBytes = c.bytes;
        desc.lpwfxFormat = c.withFormat ? &format : nullptr;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), c.expected) << c.rule;
        // A refused call must leave the pointer null, not just return an error.
        EXPECT_EQ(buffer != nullptr, c.expected == DS_OK) << c.rule;
        if (buffer != nullptr)
            buffer->Release();
    }
}

TEST_F(DSoundTest, LockHandsOutTwoRegionsAcrossTheEnd)
{
    IDirectSoundBuffer* buffer = Make(Format(1, 22050, 8), 16);
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    // From byte 12 of 16 only 4 bytes are left before the end; the other 6 of the 10 come from the
    // start.
    ASSERT_EQ(buffer->Lock(12, 10, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
    EXPECT_EQ(firstBytes, 4u);
    EXPECT_EQ(secondBytes, 6u);
    // The second region begins at the buffer's first byte, so the first lies 12 bytes after it:
    // both point into one block.
    EXPECT_EQ(static_cast<uint8_t*>(first) - static_cast<uint8_t*>(second), 12);
    // A new 8-bit buffer holds silence.
    EXPECT_EQ(static_cast<uint8_t*>(second)[0], 128);
    EXPECT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);
    // More bytes than the whole buffer has.
    EXPECT_EQ(buffer->Unlock(first, 20, nullptr, 0), DSERR_INVALIDPARAM);
    // Offset 16 is just past the last byte. The next call starts well but asks for one byte more
    // than the size.
    EXPECT_EQ(buffer->Lock(16, 1, &first, &firstBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 17, &first, &firstBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    // The flag overrides the byte count of 0 and locks everything from the offset on: 16 - 5 = 11
    // bytes, then the 5 before it.
    ASSERT_EQ(buffer->Lock(5, 0, &first, &firstBytes, &second, &secondBytes, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(firstBytes, 11u);
    EXPECT_EQ(secondBytes, 5u);
    buffer->Release();
}

TEST_F(DSoundTest, VolumeIsInHundredthsOfADecibel)
{
    IDirectSoundBuffer* buffer = Make(Format(1, 48000, 16), 9600);
    // 16384 of 32768 is half of full scale, the 0.5 in the checks below.
    Fill16(buffer, 9600, 16384);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    struct SCase {
        LONG volume;
        float gain;
    };
    // The gain is 10 to the power of volume / 2000: -600 gives 10^-0.3 = 0.50119 and -5000 gives
    // 10^-2.5 = 0.0031623. The lowest volume is expected as silence.
    const SCase cases[] = {{0, 1.0f}, {-600, 0.50119f}, {-2000, 0.1f}, {-5000, 0.0031623f}, {-10000, 0.0f}};
    for (const SCase& c : cases) {
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        // Read once the 5 ms glide to the new volume is over.
        const std::vector<float> out = Pull(512);
        // The left sample of frame 400. The glide takes 5 ms, or 240 frames, so it is over by
        // then. A mono buffer sounds equally on both sides.
        EXPECT_NEAR(out[800], 0.5f * c.gain, 1e-5f) << c.volume;
        EXPECT_NEAR(out[801], 0.5f * c.gain, 1e-5f) << c.volume;
    }
    // One step outside either end of the range, 0 and -10000.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    IDirectSoundBuffer* plain = Make(Format(1, 48000, 16), 100, 0);
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(1000), DSERR_CONTROLUNAVAIL);
    plain->Release();
    buffer->Release();
}

TEST_F(DSoundTest, BuffersPlayOutStopAndResume)
{
    // 22050 Hz: 1000 output frames play 459 source frames.
    IDirectSoundBuffer* buffer = Make(Format(1, 22050, 16), 2000);
    Fill16(buffer, 2000, 1000);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    // Plays about 459 of the 1000 frames in the buffer, so it is still going afterwards.
    Pull(1000);
    DWORD status = 0;
    DWORD cursor = 0;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    buffer->GetCurrentPosition(&cursor, nullptr);
    // The cursor counts bytes, two for each source frame: about 919. The tolerance of 4 bytes is
    // two frames.
    EXPECT_NEAR(double(cursor), 2.0 * 1000 * 22050 / 48000, 4.0);
    const DWORD stoppedAt = cursor;
    // Output goes on while the buffer is stopped, and its cursor must not move with it.
    Pull(500);
    buffer->GetCurrentPosition(&cursor, nullptr);
    EXPECT_EQ(cursor, stoppedAt);

    // Half the frequency: the rest takes twice as long.
    ASSERT_EQ(buffer->SetFrequency(11025), DS_OK);
    DWORD frequency = 0;
    buffer->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 11025u);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    // About 541 source frames are left, and at 11025 Hz they last some 2350 output frames. It is
    // therefore still playing after 2000 and finished after 4000.
    Pull(2000);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    Pull(2000);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    buffer->GetCurrentPosition(&cursor, nullptr);
    // Playing to the end puts the cursor back to the start, whereas Stop leaves it where it was.
    EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(buffer->SetFrequency(DSBFREQUENCY_MAX + 1), DSERR_INVALIDPARAM);
    // Goes back to the rate of the buffer's own format.
    ASSERT_EQ(buffer->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    buffer->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 22050u);

    // Looping keeps it going; new bytes are heard from the next start.
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // About 2297 source frames, more than two times round the buffer, so without looping it would
    // have ended.
    Pull(5000);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    buffer->Stop();
    // Stop kept the cursor somewhere inside, so it is set back to make the next Play begin at the
    // first byte.
    buffer->SetCurrentPosition(0);
    Fill16(buffer, 2000, -3000);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_NEAR(Pull(8)[4], -3000.0f / 32768.0f, 1e-4f);
    buffer->Release();
}

TEST_F(DSoundTest, ThreeDimensionalBuffersAndTheListener)
{
    DSBUFFERDESC primary = {};
    primary.dwSize = kDsBufferDescSize;
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    IDirectSoundBuffer* primaryBuffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&primary, &primaryBuffer, nullptr), DS_OK);
    void* found = nullptr;
    ASSERT_EQ(primaryBuffer->QueryInterface(IID_IDirectSound3DListener, &found), S_OK);
    // Saved before the next query, which uses `found` again.
    auto* listener = static_cast<IDirectSound3DListener*>(found);
    EXPECT_EQ(primaryBuffer->QueryInterface(IID_IDirectSound3DBuffer, &found), E_NOINTERFACE);
    const WAVEFORMATEX stereo = Format(2, 22050, 16);
    EXPECT_EQ(primaryBuffer->SetFormat(&stereo), DS_OK);
    // The listener has its own reference and is used to the end of the test.
    primaryBuffer->Release();

    IDirectSoundBuffer* flat = Make(Format(1, 48000, 16), 96000);
    EXPECT_EQ(flat->QueryInterface(IID_IDirectSound3DBuffer, &found), E_NOINTERFACE);
    flat->Release();

    IDirectSoundBuffer* buffer = Make(Format(1, 48000, 16), 96000, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME);
    Fill16(buffer, 96000, 16384);
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, &found), S_OK);
    auto* buffer3D = static_cast<IDirectSound3DBuffer*>(found);
    DS3DBUFFER parameters = {};
    // The size has to be filled in before the call, as it tells the callee which structure it was
    // given.
    parameters.dwSize = kDs3DBufferSize;
    ASSERT_EQ(buffer3D->GetAllParameters(&parameters), DS_OK);
    EXPECT_EQ(parameters.flMinDistance, DS3D_DEFAULTMINDISTANCE);
    // Four units to the right of the listener, which is still at the origin.
    parameters.vPosition = {4.0f, 0.0f, 0.0f};
    parameters.flMinDistance = 1.0f;
    parameters.flMaxDistance = 100.0f;
    ASSERT_EQ(buffer3D->SetAllParameters(&parameters, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Inverse distance: 1 / 4, all to the right.
    std::vector<float> out = Pull(32);
    // Frame 10, read without waiting for a glide: a position set before Play holds from the first
    // sample.
    EXPECT_NEAR(out[20], 0.0f, 1e-4f);
    EXPECT_NEAR(out[21], 0.5f / 4.0f, 1e-3f);
    // The source is now 2 units straight ahead, so its gain is 1 / 2 and both sides get the same:
    // 0.5 / 2 = 0.25.
    ASSERT_EQ(listener->SetPosition(4.0f, 0.0f, -2.0f, DS3D_IMMEDIATE), DS_OK);
    DS3DLISTENER state = {};
    state.dwSize = kDs3DListenerSize;
    ASSERT_EQ(listener->GetAllParameters(&state), DS_OK);
    EXPECT_EQ(state.vPosition.z, -2.0f);
    // Changes glide over 5 ms: read after that.
    out = Pull(512);
    EXPECT_NEAR(out[800], 0.25f, 1e-3f);
    EXPECT_NEAR(out[801], 0.25f, 1e-3f);
    // With 3-D processing off neither distance nor direction counts, and the full 0.5 comes back.
    parameters.dwMode = DS3DMODE_DISABLE;
    ASSERT_EQ(buffer3D->SetAllParameters(&parameters, DS3D_IMMEDIATE), DS_OK);
    EXPECT_NEAR(Pull(512)[800], 0.5f, 1e-3f);
    parameters.flMinDistance = std::nanf("");
    EXPECT_EQ(buffer3D->SetAllParameters(&parameters, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    buffer3D->Release();
    buffer->Release();
    listener->Release();
}

// Writes the frame's samples (one per channel, signed; 8-bit ones are
// stored offset by 128) into `count` bytes from `at`, frame after frame.
void WriteFrames(void* at, DWORD count, WORD bits, const std::vector<int32_t>& frame)
{
    auto* bytes = static_cast<uint8_t*>(at);
    const DWORD width = bits / 8;
    // Steps by sample; leftover bytes too few for a whole sample are not touched. The channel
    // order starts again at `at`, so that has to be the beginning of a frame.
    for (DWORD i = 0; i + width <= count; i += width) {
        const int32_t sample = frame[(i / width) % frame.size()];
        // For 8 bits, 64 is stored as 192 and -64 as 64.
        const uint32_t stored = bits == 8 ? uint32_t(sample + 128) : uint32_t(sample);
        // Lowest byte first: the 24-bit value 0x400000 is stored as 00 00 40.
        for (DWORD b = 0; b < width; ++b)
            bytes[i + b] = uint8_t(stored >> (8 * b));
    }
}

TEST_F(DSoundTest, ALoopingBufferRewrittenWhilePlayingIsHeardAtTheNewLevelOneLoopLater)
{
    // 4800 frames at the mixer's own rate, so that output frame k plays
    // source frame k; one region ahead of the play cursor, one across the
    // buffer's end that reaches back behind it.
    constexpr DWORD kFrames = 4800, kPlayed = 1000;
    struct SRegion {
        DWORD first, count;
    };
    // The first covers frames 2000 to 3199, ahead of the cursor at 1000. The second covers 4400 to
    // 4799 and goes on with 0 to 399, which this pass has already played.
    const SRegion regions[] = {{2000, 1200}, {4400, 800}};
    struct SCase {
        WORD channels, bits;
        std::vector<int32_t> before, after;
        // Left and right levels as parts of full scale: 16384 / 32768, 64 / 128 and 0x400000 /
        // 2^23 are all 0.5. Mono gives the same on both sides.
        std::vector<float> heardBefore, heardAfter;
    } cases[] = {
        {1, 16, {16384}, {4096}, {0.5f, 0.5f}, {0.125f, 0.125f}},
        {2, 8, {64, -64}, {16, -32}, {0.5f, -0.5f}, {0.125f, -0.25f}},
        {1, 24, {0x400000}, {0x100000}, {0.5f, 0.5f}, {0.125f, 0.125f}},
    };
    for (const SCase& c : cases) {
        const WAVEFORMATEX format = Format(c.channels, 48000, c.bits);
        const DWORD align = format.nBlockAlign;
        IDirectSoundBuffer* buffer = Make(format, kFrames * align);
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0, secondBytes = 0;
        ASSERT_EQ(buffer->Lock(0, 0, &first, &firstBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        WriteFrames(first, firstBytes, c.bits, c.before);
        ASSERT_EQ(buffer->Unlock(first, firstBytes, nullptr, 0), DS_OK);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        Pull(kPlayed);

        for (const SRegion& r : regions) {
            ASSERT_EQ(buffer->Lock(r.first * align, r.count * align, &first, &firstBytes, &second, &secondBytes, 0),
                      DS_OK);
            WriteFrames(first, firstBytes, c.bits, c.after);
            // Null when the region does not reach the end, as with the first of the two.
            if (second != nullptr)
                WriteFrames(second, secondBytes, c.bits, c.after);
            ASSERT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);
        }
        // The rest of this pass and one whole loop, without Stop.
        const std::vector<float> out = Pull(kFrames - kPlayed + kFrames);
        DWORD status = 0;
        buffer->GetStatus(&status);
        EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) << c.bits;
        size_t wrong = 0;
        std::string firstWrong;
        for (size_t k = 0; k < out.size() / 2; ++k) {
            // Output frame 0 is buffer frame 1000, and output frame 3800 is buffer frame 0 again.
            const DWORD frame = DWORD((kPlayed + k) % kFrames);
            bool written = false;
            // Distance from the region's start, going round the end. Frame 100 is 100 - 4400 +
            // 4800 = 500 past the second start, below 800 and so rewritten. The subtraction may
            // wrap, as DWORD is unsigned, but adding kFrames brings it back.
            for (const SRegion& r : regions)
                written = written || (frame - r.first + kFrames) % kFrames < r.count;
            const std::vector<float>& heard = written ? c.heardAfter : c.heardBefore;
            for (int side = 0; side < 2; ++side) {
                // Counts every mismatch but describes only the first, so a failure stays one
                // readable line.
                if (std::fabs(out[2 * k + size_t(side)] - heard[size_t(side)]) > 1e-5f && wrong++ == 0)
                    firstWrong = "output frame " + std::to_string(k) + " (buffer frame " + std::to_string(frame) +
                                 ") side " + std::to_string(side) + ": " + std::to_string(out[2 * k + size_t(side)]);
            }
        }
        EXPECT_EQ(wrong, 0u) << c.channels << " channels of " << c.bits << " bits; first " << firstWrong;
        buffer->Release();
    }
}

// Makes its own device because the fixture's already has the priority level.
TEST(DSoundDeviceTest, ThePrimaryFormatNeedsPriority)
{
    DirectSoundSetPulledOutput(true);
    IDirectSound8* device = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    DSBUFFERDESC primary = {};
    primary.dwSize = kDsBufferDescSize;
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* buffer = nullptr;
    // Before any cooperative level is set, not even creating a buffer is allowed.
    EXPECT_EQ(device->CreateSoundBuffer(&primary, &buffer, nullptr), DSERR_INVALIDCALL);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    ASSERT_EQ(device->CreateSoundBuffer(&primary, &buffer, nullptr), DS_OK);
    const WAVEFORMATEX format = Format(2, 22050, 16);
    // The normal level was enough to create the primary buffer but not to change its format.
    EXPECT_EQ(buffer->SetFormat(&format), DSERR_PRIOLEVELNEEDED);
    buffer->Release();
    device->Release();
    DirectSoundSetPulledOutput(false);
}

}  // namespace
