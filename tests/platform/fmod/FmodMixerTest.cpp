#include "FmodTestSupport.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr float kHalf = 0.5f;  // 16384 / 32768

// The first frame index whose left sample is not zero, or -1.
int FirstSound(const std::vector<float>& out)
{
    for (size_t i = 0; i < out.size() / 2; ++i) {
        if (out[2 * i] != 0.0f)
            return int(i);
    }
    return -1;
}

// Frames with a non-zero left sample.
int SoundingFrames(const std::vector<float>& out)
{
    int count = 0;
    for (size_t i = 0; i < out.size() / 2; ++i)
        count += out[2 * i] != 0.0f ? 1 : 0;
    return count;
}

// Plays the sound at once with the end log watching it, the log emptied.
void PlayWatched(FMOD::System* system, FMOD::Sound* sound, FMOD::Channel*& channel)
{
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    channel->setCallback(&SEndLog::OnEnd);
    SEndLog::Ended().clear();
}

TEST_F(FmodTest, WavPlaysForItsExactLengthAndEndsOnce)
{
    FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, 48000, 1000, 16384));
    FMOD::Channel* channel = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayWatched(system, sound, channel));

    const std::vector<float> out = Pull(1500);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(out[2 * i], kHalf) << i;
        ASSERT_EQ(out[2 * i + 1], kHalf) << i;
    }
    for (int i = 1000; i < 1500; ++i)
        ASSERT_EQ(out[2 * i], 0.0f) << i;

    // The end reaches the owner from update, once.
    EXPECT_TRUE(SEndLog::Ended().empty());
    bool playing = true;
    channel->isPlaying(&playing);
    EXPECT_FALSE(playing);
    system->update();
    system->update();
    ASSERT_EQ(SEndLog::Ended().size(), 1u);
    EXPECT_EQ(SEndLog::Ended()[0], channel);
    // The handle is gone once the end was delivered.
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(channel->stop(), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(FmodTest, DelayedStartBeginsAtThatClockSample)
{
    FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, 48000, 400, 16384));
    Pull(100);
    ASSERT_EQ(Clock(), 100u);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 1337), FMOD_OK);
    channel->setPaused(false);
    const std::vector<float> first = Pull(1024);  // clock 100 .. 1123
    EXPECT_EQ(FirstSound(first), -1);
    const std::vector<float> second = Pull(1024);  // clock 1124 .. 2147
    EXPECT_EQ(FirstSound(second), 1337 - 1124);
    EXPECT_EQ(SoundingFrames(second), 400);
    unsigned position = 0;
    // Its position counts from the delayed start.
    EXPECT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(position, 400u);
}

TEST_F(FmodTest, DelayedEndStopsAtThatClockSample)
{
    FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, 48000, 4000, 16384));
    FMOD::Channel* channel = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayWatched(system, sound, channel));
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 700), FMOD_OK);
    bool playing = false;
    channel->isPlaying(&playing);
    EXPECT_TRUE(playing);
    const std::vector<float> out = Pull(1024);
    EXPECT_EQ(SoundingFrames(out), 700);
    EXPECT_EQ(out[2 * 699], kHalf);
    system->update();
    EXPECT_EQ(SEndLog::Ended().size(), 1u);
}

TEST_F(FmodTest, StoppedChannelEndsOnceAtTheStop)
{
    FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, 48000, 4000, 16384));
    FMOD::Channel* channel = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayWatched(system, sound, channel));
    Pull(256);
    ASSERT_EQ(channel->stop(), FMOD_OK);
    EXPECT_EQ(SEndLog::Ended().size(), 1u);
    const std::vector<float> out = Pull(256);
    EXPECT_EQ(FirstSound(out), -1);
    system->update();
    EXPECT_EQ(SEndLog::Ended().size(), 1u);
    EXPECT_EQ(channel->stop(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(SEndLog::Ended().size(), 1u);
}

TEST_F(FmodTest, ReleasingAPlayingSoundEndsItsChannels)
{
    FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, 48000, 4000, 16384));
    FMOD::Channel* channel = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayWatched(system, sound, channel));
    Pull(64);
    sound->release();
    EXPECT_EQ(SEndLog::Ended().size(), 1u);
    EXPECT_EQ(FirstSound(Pull(64)), -1);
    system->update();
    EXPECT_EQ(SEndLog::Ended().size(), 1u);
}

TEST_F(FmodTest, GroupMuteSilencesItsChannelsAndUnmuteRestoresThem)
{
    FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, 48000, 4000, 16384));
    FMOD::ChannelGroup* voices = nullptr;
    FMOD::ChannelGroup* other = nullptr;
    ASSERT_EQ(system->createChannelGroup("voices", &voices), FMOD_OK);
    ASSERT_EQ(system->createChannelGroup("music", &other), FMOD_OK);
    FMOD::Channel* muted = nullptr;
    FMOD::Channel* heard = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sound, true, &muted);
    system->playSound(FMOD_CHANNEL_FREE, sound, true, &heard);
    muted->setChannelGroup(voices);
    heard->setChannelGroup(other);
    heard->setVolume(0.5f);
    muted->setPaused(false);
    heard->setPaused(false);

    // Changes glide over 5 ms: the level is read once they are over.
    auto settled = [&]() { return Pull(256)[2 * 255]; };
    EXPECT_EQ(Pull(16)[0], kHalf + 0.25f);
    voices->setMute(true);
    EXPECT_EQ(settled(), 0.25f);
    other->setVolume(0.5f);
    EXPECT_EQ(settled(), 0.125f);
    voices->setMute(false);
    EXPECT_EQ(settled(), kHalf + 0.125f);
    voices->release();
    other->release();
}

TEST_F(FmodTest, GroupPitchScalesTheFrequency)
{
    FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, 48000, 1000, 16384));
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("007", &group);
    group->setPitch(2.0f);
    FMOD::Channel* channel = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
    channel->setChannelGroup(group);
    channel->setPaused(false);
    EXPECT_EQ(SoundingFrames(Pull(1500)), 500);
    group->release();
}

TEST_F(FmodTest, ThreeSentenceSoundPlaysGaplesslyAndReportsItsSubSound)
{
    // Slots hold 100, 200 and 300 frames of 0.25, 0.5 and 0.75; the
    // sentence plays them as 2, 0, 1.
    FMOD::Sound* parts[3] = {
        MakeSound(ToolMakeConstantPcm(1, 48000, 100, 8192)),
        MakeSound(ToolMakeConstantPcm(1, 48000, 200, 16384)),
        MakeSound(ToolMakeConstantPcm(1, 48000, 300, 24576)),
    };
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = 136;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    info.numsubsounds = 3;
    FMOD::Sound* sentence = nullptr;
    ASSERT_EQ(system->createStream(nullptr, FMOD_OPENUSER | FMOD_LOOP_NORMAL | FMOD_SOFTWARE | FMOD_2D, &info,
                                   &sentence),
              FMOD_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(sentence->setSubSound(i, parts[i]), FMOD_OK);
    int order[3] = {2, 0, 1};
    ASSERT_EQ(sentence->setSubSoundSentence(order, 3), FMOD_OK);
    unsigned length = 0;
    sentence->getLength(&length, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(length, 600u);

    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sentence, true, &channel), FMOD_OK);
    channel->setMode(FMOD_LOOP_OFF);
    channel->setPaused(false);

    struct SCase {
        unsigned pull;
        unsigned subSound;
        unsigned inEntry;
        unsigned total;
    };
    const SCase cases[] = {{150, 2, 150, 150}, {200, 0, 50, 350}, {100, 1, 50, 450}};
    std::vector<float> heard;
    for (const SCase& c : cases) {
        const std::vector<float> out = Pull(c.pull);
        heard.insert(heard.end(), out.begin(), out.end());
        unsigned value = 0;
        EXPECT_EQ(channel->getPosition(&value, FMOD_TIMEUNIT_SENTENCE_SUBSOUND), FMOD_OK);
        EXPECT_EQ(value, c.subSound) << c.total;
        channel->getPosition(&value, FMOD_TIMEUNIT_SENTENCE_PCM);
        EXPECT_EQ(value, c.inEntry) << c.total;
        channel->getPosition(&value, FMOD_TIMEUNIT_PCM | FMOD_TIMEUNIT_BUFFERED);
        EXPECT_EQ(value, c.total);
        channel->getPosition(&value, FMOD_TIMEUNIT_SENTENCE_MS);
        EXPECT_EQ(value, c.inEntry * 1000 / 48000);
    }
    const std::vector<float> rest = Pull(200);
    heard.insert(heard.end(), rest.begin(), rest.end());
    for (int i = 0; i < 650; ++i) {
        const float expected = i < 300 ? 0.75f : i < 400 ? 0.25f : i < 600 ? 0.5f : 0.0f;
        ASSERT_EQ(heard[2 * size_t(i)], expected) << i;
    }
    sentence->release();
}

TEST_F(FmodTest, SentenceSlotsMustMatchTheParentFormat)
{
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = 136;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.numsubsounds = 2;
    FMOD::Sound* sentence = nullptr;
    ASSERT_EQ(system->createStream(nullptr, FMOD_OPENUSER | FMOD_2D, &info, &sentence), FMOD_OK);
    EXPECT_EQ(sentence->setSubSound(0, MakeSound(ToolMakeConstantPcm(1, 22050, 10, 1))), FMOD_ERR_FORMAT);
    EXPECT_EQ(sentence->setSubSound(0, MakeSound(ToolMakeConstantPcm(2, 48000, 10, 1))), FMOD_ERR_FORMAT);
    EXPECT_EQ(sentence->setSubSound(2, MakeSound(ToolMakeConstantPcm(1, 48000, 10, 1))), FMOD_ERR_INVALID_PARAM);
    int order[2] = {0, 2};
    EXPECT_EQ(sentence->setSubSoundSentence(order, 2), FMOD_ERR_INVALID_PARAM);
}

TEST_F(FmodTest, ReleasedSubSoundLeavesAnEmptySlot)
{
    FMOD::Sound* first = MakeSound(ToolMakeConstantPcm(1, 48000, 100, 8192));
    FMOD::Sound* second = MakeSound(ToolMakeConstantPcm(1, 48000, 100, 16384));
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = 136;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.numsubsounds = 2;
    FMOD::Sound* sentence = nullptr;
    system->createStream(nullptr, FMOD_OPENUSER | FMOD_2D, &info, &sentence);
    sentence->setSubSound(0, first);
    sentence->setSubSound(1, second);
    first->release();
    FMOD::Sound* slot = reinterpret_cast<FMOD::Sound*>(1);
    sentence->getSubSound(0, &slot);
    EXPECT_EQ(slot, nullptr);
    FMOD::Channel* channel = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sentence, false, &channel);
    const std::vector<float> out = Pull(200);
    EXPECT_EQ(out[0], kHalf);
    EXPECT_EQ(SoundingFrames(out), 100);
}

struct SRolloffCase {
    float distance;
    float gain;
};

TEST_F(FmodTest, LinearRolloffIsSilentAtMaximumAndHalfWayAtHalf)
{
    FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, 48000, 48000, 16384), FMOD_3D | FMOD_SOFTWARE);
    const FMOD_VECTOR forward = {0.0f, 0.0f, 1.0f};
    const FMOD_VECTOR up = {0.0f, 1.0f, 0.0f};
    const FMOD_VECTOR origin = {10.0f, 2.0f, -3.0f};
    system->set3DListenerAttributes(0, &origin, nullptr, &forward, &up);
    // Minimum 2, maximum 12: half way between them is 7.
    const SRolloffCase cases[] = {{12.0f, 0.0f}, {20.0f, 0.0f}, {7.0f, 0.5f}, {2.0f, 1.0f}, {1.0f, 1.0f}, {9.5f, 0.25f}};
    for (const SRolloffCase& c : cases) {
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        channel->setMode(FMOD_3D_LINEARROLLOFF);
        const FMOD_VECTOR at = {origin.x, origin.y, origin.z + c.distance};
        ASSERT_EQ(channel->set3DAttributes(&at, nullptr), FMOD_OK);
        ASSERT_EQ(channel->set3DMinMaxDistance(2.0f, 12.0f), FMOD_OK);
        channel->setPaused(false);
        const std::vector<float> out = Pull(8);
        EXPECT_NEAR(out[0], kHalf * c.gain, 1e-6f) << c.distance;
        EXPECT_NEAR(out[1], kHalf * c.gain, 1e-6f) << c.distance;
        channel->stop();
    }
}

TEST_F(FmodTest, ThreeDimensionalSoundsPanTowardsTheirSide)
{
    FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, 48000, 4800, 16384), FMOD_3D | FMOD_SOFTWARE);
    // Listener looks along -x with y up: +z is on its right.
    const FMOD_VECTOR forward = {-1.0f, 0.0f, 0.0f};
    const FMOD_VECTOR up = {0.0f, 1.0f, 0.0f};
    system->set3DListenerAttributes(0, nullptr, nullptr, &forward, &up);
    FMOD::Channel* channel = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
    const FMOD_VECTOR right = {0.0f, 0.0f, 0.5f};
    channel->set3DAttributes(&right, nullptr);
    channel->setPaused(false);
    const std::vector<float> out = Pull(4);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], kHalf);
}

TEST_F(FmodTest, DopplerRaisesTheFrequencyOfAnApproachingSound)
{
    FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, 48000, 48000, 16384), FMOD_3D | FMOD_SOFTWARE);
    // At 340 units per second towards the listener with doppler scale 0.5
    // the step is 340 / (340 - 170) = 2.
    system->set3DSettings(0.5f, 1.0f, 1.0f);
    FMOD::Channel* channel = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
    const FMOD_VECTOR at = {0.0f, 0.0f, 1.0f};
    const FMOD_VECTOR velocity = {0.0f, 0.0f, -340.0f};
    channel->set3DAttributes(&at, &velocity);
    channel->setPaused(false);
    Pull(1000);
    unsigned position = 0;
    channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(position, 2000u);
}

TEST_F(FmodTest, TwiceTheFileRateEndsInHalfTheTime)
{
    struct SCase {
        uint32_t rate;
        float frequency;
        int frames;
    };
    const SCase cases[] = {{48000, 96000.0f, 500}, {24000, 48000.0f, 1000}, {24000, 0.0f, 2000}, {32000, 0.0f, 1500}};
    for (const SCase& c : cases) {
        FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, c.rate, 1000, 16384));
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        if (c.frequency > 0.0f)
            channel->setFrequency(c.frequency);
        channel->setPaused(false);
        EXPECT_EQ(SoundingFrames(Pull(4000)), c.frames) << c.rate << " " << c.frequency;
        sound->release();
    }
}

TEST_F(FmodTest, ResamplingInterpolatesBetweenFrames)
{
    SToolPcm ramp;
    ramp.channels = 1;
    ramp.rate = 24000;
    for (int i = 0; i < 8; ++i)
        ramp.samples.push_back(int16_t(i * 4096));
    FMOD::Sound* sound = MakeSound(ramp);
    FMOD::Channel* channel = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
    const std::vector<float> out = Pull(4);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0625f);
    EXPECT_FLOAT_EQ(out[4], 0.125f);
    EXPECT_FLOAT_EQ(out[6], 0.1875f);
}

TEST_F(FmodTest, LoopingSoundWrapsAndStereoKeepsItsSides)
{
    SToolPcm stereo;
    stereo.channels = 2;
    stereo.rate = 48000;
    for (int i = 0; i < 3; ++i) {
        stereo.samples.push_back(int16_t(8192 * (i + 1)));
        stereo.samples.push_back(int16_t(-8192));
    }
    FMOD::Sound* sound = MakeSound(stereo, FMOD_2D | FMOD_LOOP_NORMAL);
    FMOD::Channel* channel = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
    const std::vector<float> out = Pull(7);
    const float left[7] = {0.25f, 0.5f, 0.75f, 0.25f, 0.5f, 0.75f, 0.25f};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(out[2 * i], left[i]) << i;
        EXPECT_EQ(out[2 * i + 1], -0.25f) << i;
    }
    bool playing = false;
    channel->isPlaying(&playing);
    EXPECT_TRUE(playing);
}

// Raw 16-bit samples at the mixer's rate over the caller's memory.
FMOD::Sound* MakePointedSound(FMOD::System* system, std::vector<int16_t>& samples, int channels, FMOD_MODE mode)
{
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = 136;
    info.length = unsigned(samples.size() * 2);
    info.numchannels = channels;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(samples.data()),
                                  mode | FMOD_OPENRAW | FMOD_OPENMEMORY_POINT | FMOD_2D | FMOD_SOFTWARE, &info,
                                  &sound),
              FMOD_OK);
    return sound;
}

TEST_F(FmodTest, APlayingPointedSoundHearsWhatIsWrittenThroughLock)
{
    // 100 stereo frames, left 0.5 and right -0.25.
    std::vector<int16_t> samples;
    for (int i = 0; i < 100; ++i)
        samples.insert(samples.end(), {16384, -8192});
    FMOD::Sound* sound = MakePointedSound(system, samples, 2, FMOD_LOOP_NORMAL);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    Pull(30);

    // The left samples of frames 90 to 99 and, across the end, 0 to 9.
    void* first = nullptr;
    void* second = nullptr;
    unsigned firstBytes = 0, secondBytes = 0;
    ASSERT_EQ(sound->lock(360, 80, &first, &second, &firstBytes, &secondBytes), FMOD_OK);
    EXPECT_EQ(static_cast<int16_t*>(first), samples.data() + 180);
    EXPECT_EQ(second, samples.data());
    EXPECT_EQ(firstBytes, 40u);
    EXPECT_EQ(secondBytes, 40u);
    for (int f = 0; f < 10; ++f) {
        static_cast<int16_t*>(first)[2 * f] = 4096;
        static_cast<int16_t*>(second)[2 * f] = 4096;
    }
    ASSERT_EQ(sound->unlock(first, second, firstBytes, secondBytes), FMOD_OK);
    // One sample alone, half a frame: the right one of frame 50.
    ASSERT_EQ(sound->lock(202, 2, &first, &second, &firstBytes, &secondBytes), FMOD_OK);
    EXPECT_EQ(second, nullptr);
    *static_cast<int16_t*>(first) = -16384;
    ASSERT_EQ(sound->unlock(first, nullptr, 2, 0), FMOD_OK);

    const std::vector<float> out = Pull(70 + 100);
    for (size_t k = 0; k < out.size() / 2; ++k) {
        const size_t frame = (30 + k) % 100;
        const bool left = frame < 10 || frame >= 90;
        EXPECT_EQ(out[2 * k], left ? 0.125f : 0.5f) << k;
        EXPECT_EQ(out[2 * k + 1], frame == 50 ? -0.5f : -0.25f) << k;
    }

    // Refusals: ranges outside the bytes, foreign pointers, sounds that
    // own their samples.
    EXPECT_EQ(sound->lock(400, 1, &first, &second, &firstBytes, &secondBytes), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound->lock(0, 401, &first, &second, &firstBytes, &secondBytes), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound->lock(0, 0, &first, &second, &firstBytes, &secondBytes), FMOD_ERR_INVALID_PARAM);
    int16_t elsewhere[2] = {};
    EXPECT_EQ(sound->unlock(elsewhere, nullptr, 2, 0), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound->unlock(samples.data() + 190, nullptr, 40, 0), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound->unlock(samples.data(), nullptr, 0, 2), FMOD_ERR_INVALID_PARAM);
    FMOD::Sound* owned = MakeSound(ToolMakeConstantPcm(1, 48000, 10, 100));
    EXPECT_EQ(owned->lock(0, 2, &first, &second, &firstBytes, &secondBytes), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(owned->unlock(first, nullptr, 2, 0), FMOD_ERR_UNSUPPORTED);
    owned->release();
    sound->release();
}

TEST_F(FmodTest, PausedChannelHoldsItsPosition)
{
    FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, 48000, 1000, 16384));
    FMOD::Channel* channel = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
    Pull(100);
    channel->setPaused(true);
    EXPECT_EQ(FirstSound(Pull(100)), -1);
    unsigned position = 0;
    channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(position, 100u);
    channel->setPosition(0, FMOD_TIMEUNIT_MS);
    channel->setPaused(false);
    EXPECT_EQ(SoundingFrames(Pull(2000)), 1000);
}

class FmodTwoVoiceTest : public FmodTest {
protected:
    int Voices() const override { return 2; }
};

TEST_F(FmodTwoVoiceTest, AllVoicesBusyRefusesAChannelUntilOneIsFree)
{
    FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, 48000, 100, 16384));
    FMOD::Channel* a = nullptr;
    FMOD::Channel* b = nullptr;
    FMOD::Channel* c = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &a), FMOD_OK);
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &b), FMOD_OK);
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &c), FMOD_ERR_CHANNEL_ALLOC);
    EXPECT_EQ(c, nullptr);
    Pull(200);
    // Ended channels hold their voice until update has told their owners.
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &c), FMOD_ERR_CHANNEL_ALLOC);
    system->update();
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &c), FMOD_OK);
    // The old handle of the reused voice stays dead.
    bool playing = true;
    EXPECT_EQ(a->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);
}

TEST_F(FmodTest, DspClockCountsPulledFramesAndTheFormatIsFixed)
{
    EXPECT_EQ(Clock(), 0u);
    Pull(480);
    Pull(20);
    EXPECT_EQ(Clock(), 500u);
    int rate = 0;
    int channels = 0;
    system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);
}

TEST(FmodOutput, RealTimeOutputRunsTheClockWithoutPulls)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system->init(48, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    float buffer[4];
    EXPECT_EQ(FMOD::PullOutput(system, buffer, 2), FMOD_ERR_BADCOMMAND);
    unsigned hi = 0;
    unsigned lo = 0;
    for (int i = 0; i < 400 && lo == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        system->getDSPClock(&hi, &lo);
    }
    EXPECT_GT(lo, 0u);
    system->release();
}

TEST(FmodOutput, APointedSoundIsRewrittenWhileTheRealTimeMixerPlaysIt)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    std::vector<int16_t> samples(4800, 0);
    FMOD::Sound* sound = MakePointedSound(system, samples, 1, FMOD_LOOP_NORMAL);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    unsigned hi = 0, lo = 0, startLo = 0;
    system->getDSPClock(&hi, &startLo);
    // Quarter after quarter, as a streaming writer would, while the mixer
    // thread reads the sound.
    for (int round = 0; round < 40 || lo == startLo; ++round) {
        ASSERT_LT(round, 4000) << "the mixer clock never moved";
        void* first = nullptr;
        void* second = nullptr;
        unsigned firstBytes = 0, secondBytes = 0;
        ASSERT_EQ(sound->lock(unsigned(round % 4) * 2400, 2400, &first, &second, &firstBytes, &secondBytes), FMOD_OK);
        std::fill_n(static_cast<int16_t*>(first), firstBytes / 2, int16_t(round * 100));
        ASSERT_EQ(sound->unlock(first, second, firstBytes, secondBytes), FMOD_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        system->getDSPClock(&hi, &lo);
    }
    bool playing = false;
    channel->isPlaying(&playing);
    EXPECT_TRUE(playing);
    sound->release();
    system->release();
}

TEST(FmodOutput, WavWriterWritesThePulledFrames)
{
    const std::string path = ::testing::TempDir() + "fmod_writer_test.wav";
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_WAVWRITER_NRT);
    ASSERT_EQ(system->init(48, FMOD_INIT_NORMAL, const_cast<char*>(path.c_str())), FMOD_OK);
    std::vector<float> buffer(2 * 300);
    FMOD::PullOutput(system, buffer.data(), 300);
    FMOD::PullOutput(system, buffer.data(), 200);
    system->close();
    FMOD::Sound* written = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), FMOD_2D, nullptr, &written), FMOD_OK);
    unsigned frames = 0;
    written->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(frames, 500u);
    int channels = 0;
    written->getFormat(nullptr, nullptr, &channels, nullptr);
    EXPECT_EQ(channels, 2);
    system->release();
    std::remove(path.c_str());
}

TEST(FmodOutput, WavWriterToAnUnwritablePathFailsInit)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_WAVWRITER_NRT);
    EXPECT_EQ(system->init(48, FMOD_INIT_NORMAL, const_cast<char*>("/nonexistent-folder/out.wav")),
              FMOD_ERR_OUTPUT_INIT);
    FMOD::Sound* sound = nullptr;
    std::vector<uint8_t> bytes = ToolWriteWav(ToolMakeConstantPcm(1, 48000, 10, 1));
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = 136;
    info.length = unsigned(bytes.size());
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY, &info, &sound),
              FMOD_OK);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_ERR_INITIALIZATION);
    system->release();
}

}  // namespace
