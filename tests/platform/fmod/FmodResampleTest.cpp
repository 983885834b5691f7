#include "FmodTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

// 441 Hz at 44.1 kHz: a period is 100 source frames and 108.84 output frames.
constexpr uint32_t kRate = 44100;
constexpr double kTone = 441.0;

// The largest step between neighbouring output frames on one side, from
// frame first on.
float LargestStep(const std::vector<float>& out, int side, size_t first = 0)
{
    float largest = 0.0f;
    for (size_t i = first + 1; i < out.size() / 2; ++i)
        largest = std::max(largest, std::fabs(out[2 * i + size_t(side)] - out[2 * (i - 1) + size_t(side)]));
    return largest;
}

// The first output frame where a and b differ by more than rounding, or -1.
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (std::fabs(a[i] - b[i]) > 1e-6f)
            return long(i / 2);
    }
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()) / 2);
}

// Frames [first, first + count) of pcm, wrapping around its end.
SToolPcm Cut(const SToolPcm& pcm, uint32_t first, uint32_t count)
{
    SToolPcm cut;
    cut.channels = pcm.channels;
    cut.rate = pcm.rate;
    const uint32_t frames = pcm.GetFrames();
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = size_t((first + i) % frames) * pcm.channels;
        cut.samples.insert(cut.samples.end(), pcm.samples.begin() + long(at),
                           pcm.samples.begin() + long(at + pcm.channels));
    }
    return cut;
}

// A tone whose right side runs a third of a period behind its left, so a
// side that skipped the seam would show.
SToolPcm Tone(uint16_t channels, uint32_t frames)
{
    SToolPcm pcm = ToolMakeSinePcm(channels, kRate, frames, kTone);
    if (channels == 2) {
        const SToolPcm later = ToolMakeSinePcm(1, kRate, frames + 33, kTone);
        for (uint32_t i = 0; i < frames; ++i)
            pcm.samples[2 * size_t(i) + 1] = later.samples[i + 33];
    }
    return pcm;
}

class FmodSeamTest : public FmodTest {
protected:
    FMOD::Sound* Make(const SToolPcm& pcm, FMOD_MODE mode, bool stream)
    {
        std::vector<uint8_t> bytes = ToolWriteWav(pcm);
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = 136;
        info.length = unsigned(bytes.size());
        FMOD::Sound* sound = nullptr;
        const char* data = reinterpret_cast<const char*>(bytes.data());
        if (stream)
            EXPECT_EQ(system->createStream(data, mode | FMOD_OPENMEMORY, &info, &sound), FMOD_OK);
        else
            EXPECT_EQ(system->createSound(data, mode | FMOD_OPENMEMORY, &info, &sound), FMOD_OK);
        return sound;
    }

    FMOD::Sound* Sentence(const std::vector<FMOD::Sound*>& parts, uint16_t channels, FMOD_MODE loop)
    {
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = 136;
        info.numchannels = channels;
        info.defaultfrequency = int(kRate);
        info.format = FMOD_SOUND_FORMAT_PCM16;
        info.numsubsounds = int(parts.size());
        FMOD::Sound* sentence = nullptr;
        EXPECT_EQ(system->createStream(nullptr, FMOD_OPENUSER | FMOD_2D | loop, &info, &sentence), FMOD_OK);
        std::vector<int> order;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(sentence->setSubSound(int(i), parts[i]), FMOD_OK);
            order.push_back(int(i));
        }
        sentence->setSubSoundSentence(order.data(), int(order.size()));
        return sentence;
    }

    std::vector<float> Play(FMOD::Sound* sound, unsigned frames)
    {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        std::vector<float> out = Pull(frames);
        if (channel != nullptr)
            channel->stop();
        return out;
    }
};

TEST_F(FmodSeamTest, LoopsAndSentencesSoundAsTheirFramesPlayedStraightThrough)
{
    // Each way of joining pieces of the tone against the same frames as one
    // sound: 3 periods looped, two entries of 250 and 350 frames (cut
    // mid-period) once and looped, whole and streamed, mono and stereo.
    struct SCase {
        const char* way;
        uint16_t channels;
        bool stream;
        bool sentence;
        FMOD_MODE loop;
    };
    const SCase cases[] = {
        {"mono loop", 1, false, false, FMOD_LOOP_NORMAL},
        {"stereo loop", 2, false, false, FMOD_LOOP_NORMAL},
        {"streamed stereo loop", 2, true, false, FMOD_LOOP_NORMAL},
        {"two-entry sentence", 1, false, true, FMOD_LOOP_OFF},
        {"looping stereo sentence", 2, false, true, FMOD_LOOP_NORMAL},
        {"looping sentence of streams", 2, true, true, FMOD_LOOP_NORMAL},
    };
    constexpr unsigned kFrames = 2000;
    for (const SCase& c : cases) {
        const SToolPcm tone = Tone(c.channels, 600);
        std::vector<FMOD::Sound*> made;
        FMOD::Sound* joined = nullptr;
        uint32_t length = 0;
        if (c.sentence) {
            made = {Make(Cut(tone, 0, 250), FMOD_2D, c.stream), Make(Cut(tone, 250, 350), FMOD_2D, c.stream)};
            joined = Sentence(made, c.channels, c.loop);
            length = 600;
        } else {
            joined = Make(Cut(tone, 0, 300), FMOD_2D | c.loop, c.stream);
            length = 300;
        }
        // Straight through: as many pieces as the output reaches, or once.
        const uint32_t pieces = c.loop == FMOD_LOOP_NORMAL ? 8 : 1;
        FMOD::Sound* straight = Make(Cut(tone, 0, length * pieces), FMOD_2D, false);

        const std::vector<float> expected = Play(straight, kFrames);
        const std::vector<float> heard = Play(joined, kFrames);
        EXPECT_EQ(FirstDifference(heard, expected), -1) << c.way;
        for (int side = 0; side < 2; ++side)
            EXPECT_LE(LargestStep(heard, side), LargestStep(expected, side) + 1e-6f) << c.way << " side " << side;
        joined->release();
        straight->release();
        for (FMOD::Sound* part : made)
            part->release();
    }
}

TEST_F(FmodTest, ASoundPlaysItsLengthAtTheOutputRateExactly)
{
    // A second of sound is a second of output, 48000 frames, and a loop of
    // whole frames is back at its start after a whole number of rounds.
    struct SCase {
        uint32_t rate;
        uint32_t frames;
        FMOD_MODE loop;
        unsigned pull;
        int sounding;        // frames of output heard, once
        unsigned position;   // where the channel is after pull
    };
    const SCase cases[] = {
        {44100, 44100, FMOD_LOOP_OFF, 50000, 48000, 44100},
        {22050, 22050, FMOD_LOOP_OFF, 50000, 48000, 22050},
        {32000, 16000, FMOD_LOOP_OFF, 30000, 24000, 16000},
        {11025, 11025, FMOD_LOOP_OFF, 50000, 48000, 11025},
        {96000, 96000, FMOD_LOOP_OFF, 50000, 48000, 96000},
        {44100, 441, FMOD_LOOP_NORMAL, 48000, 48000, 0},
        {22050, 441, FMOD_LOOP_NORMAL, 96000, 96000, 0},
        {32000, 320, FMOD_LOOP_NORMAL, 144000, 144000, 0},
    };
    for (const SCase& c : cases) {
        FMOD::Sound* sound = MakeSound(ToolMakeConstantPcm(1, c.rate, c.frames, 16384), FMOD_2D | c.loop);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        const std::vector<float> out = Pull(c.pull);
        int sounding = 0;
        for (size_t i = 0; i < out.size() / 2; ++i)
            sounding += out[2 * i] != 0.0f ? 1 : 0;
        EXPECT_EQ(sounding, c.sounding) << c.rate << " " << c.frames;
        bool playing = false;
        channel->isPlaying(&playing);
        EXPECT_EQ(playing, c.loop == FMOD_LOOP_NORMAL) << c.rate << " " << c.frames;
        unsigned position = 1;
        channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(position, c.position) << c.rate << " " << c.frames;
        channel->stop();
        sound->release();
    }
}

TEST_F(FmodTest, GainChangesGlideWithoutAStepLargerThanTheSoundsOwn)
{
    // The change comes at output frame 680, next to a crest of the tone
    // (source frame 624.75, 6.2475 periods in).
    constexpr unsigned kCrest = 680;
    constexpr unsigned kFrames = 2200;
    constexpr size_t kSettled = kCrest + 500;
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("effects", &group), FMOD_OK);
    const FMOD_VECTOR left = {-1.0f, 0.0f, 0.0f};
    const FMOD_VECTOR right = {1.0f, 0.0f, 0.0f};
    struct SCase {
        const char* change;
        bool is3D;
        std::function<void(FMOD::Channel*)> before;
        std::function<void(FMOD::Channel*)> at;
        float from[2];  // left and right gains before the change
        float to[2];    // and after it
    };
    const SCase cases[] = {
        {"volume 1 to 0.1", false, [](FMOD::Channel*) {}, [](FMOD::Channel* c) { c->setVolume(0.1f); }, {1, 1},
         {0.1f, 0.1f}},
        {"volume 0.1 to 1", false, [](FMOD::Channel* c) { c->setVolume(0.1f); },
         [](FMOD::Channel* c) { c->setVolume(1.0f); }, {0.1f, 0.1f}, {1, 1}},
        {"pan left to right", false, [](FMOD::Channel* c) { c->setPan(-1.0f); },
         [](FMOD::Channel* c) { c->setPan(1.0f); }, {1, 0}, {0, 1}},
        {"group volume", false, [&](FMOD::Channel* c) { c->setChannelGroup(group); },
         [&](FMOD::Channel*) { group->setVolume(0.25f); }, {1, 1}, {0.25f, 0.25f}},
        {"group mute", false, [&](FMOD::Channel* c) { c->setChannelGroup(group); },
         [&](FMOD::Channel*) { group->setMute(true); }, {1, 1}, {0, 0}},
        {"3-D source moving across", true, [&](FMOD::Channel* c) { c->set3DAttributes(&left, nullptr); },
         [&](FMOD::Channel* c) { c->set3DAttributes(&right, nullptr); }, {1, 0}, {0, 1}},
    };
    // Long enough that no seam is reached.
    FMOD::Sound* flat = MakeSound(ToolMakeSinePcm(1, kRate, 3000, kTone), FMOD_2D);
    FMOD::Sound* placed = MakeSound(ToolMakeSinePcm(1, kRate, 3000, kTone), FMOD_3D);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, flat, false, &channel), FMOD_OK);
    const std::vector<float> unity = Pull(kFrames);
    channel->stop();
    const float own = LargestStep(unity, 0);
    ASSERT_GT(own, 0.04f);

    for (const SCase& c : cases) {
        group->setVolume(1.0f);
        group->setMute(false);
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, c.is3D ? placed : flat, true, &channel), FMOD_OK);
        c.before(channel);
        channel->setPaused(false);
        std::vector<float> out = Pull(kCrest);
        c.at(channel);
        const std::vector<float> rest = Pull(kFrames - kCrest);
        out.insert(out.end(), rest.begin(), rest.end());
        channel->stop();

        for (size_t side = 0; side < 2; ++side) {
            const float louder = std::max(c.from[side], c.to[side]);
            EXPECT_LE(LargestStep(out, int(side)), own * louder + 1e-6f) << c.change << " side " << side;
            // Unchanged before, at the new gain once the glide is over.
            for (size_t i = 0; i < kFrames; ++i) {
                const float gain = i < kCrest ? c.from[side] : c.to[side];
                if (i < kCrest || i >= kSettled) {
                    ASSERT_NEAR(out[2 * i + side], unity[2 * i] * gain, 1e-6f) << c.change << " frame " << i;
                }
            }
        }
    }
    flat->release();
    placed->release();
    group->release();
}

}  // namespace
