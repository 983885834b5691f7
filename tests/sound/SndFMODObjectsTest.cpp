#include "SndFMODExTestSupport.h"

#include <functional>

namespace {

class SndFMODObjectsTest : public SndFMODExTest {
public:
    // For the table of cases below.
    using SndFMODExTest::main;
    using SndFMODExTest::Pull;

protected:
    void SetUp() override
    {
        SndFMODExTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Mount({
            {"a.wav", Wav(1000, 16384)},                      // 0.5 for 1000 frames
            {"b.wav", Wav(600, 8192)},                        // 0.25 for 600 frames
            {"c.wav", Wav(500, -16384, 24000)},               // another rate
            {"d.wav", Wav(400, 4096)},                        // 0.125 for 400 frames
            {"stereo.wav", Wav(400, 4096, 48000, 2)},         // another channel count
            {"loud3d.wav", Wav(48000, 16384, 24000)},          // two seconds at half rate
        }));
    }

    CSndSoundTemplateFMODEx* Template(const std::string& name, int32_t maxInstances, bool is3D = false)
    {
        return static_cast<CSndSoundTemplateFMODEx*>(main->GetSoundTemplate(name, is3D, false, maxInstances));
    }

    CSndStreamFMODEx* Stream(const std::string& name)
    {
        return static_cast<CSndStreamFMODEx*>(main->CreateStream(name));
    }
};

// The first frame index from begin whose left sample differs from value.
size_t FirstOther(const std::vector<float>& out, float value, size_t begin = 0)
{
    for (size_t i = begin; i < out.size() / 2; ++i) {
        if (out[2 * i] != value)
            return i;
    }
    return out.size() / 2;
}

TEST_F(SndFMODObjectsTest, MaximumOneRefusesASecondPlayUntilTheFirstEnded)
{
    CSndSoundTemplateFMODEx* shot = Template("a.wav", 1);
    ASSERT_NE(shot, nullptr);
    CSndSound* first = shot->CreateSound();
    CSndSound* second = shot->CreateSound();
    EXPECT_EQ(first->GetReferenceCount(), 1);
    ASSERT_TRUE(first->Play(false, false, 0));
    EXPECT_EQ(shot->GetPlayingCount(), 1);
    EXPECT_FALSE(second->Play(false, false, 0));
    EXPECT_FALSE(second->IsPlaying());

    // Ended in the mixer: the slot comes back when the end is delivered.
    Pull(1200);
    EXPECT_FALSE(first->IsPlaying());
    main->Update();
    EXPECT_EQ(shot->GetPlayingCount(), 0);
    ASSERT_TRUE(second->Play(true, false, 0));
    EXPECT_TRUE(second->GetPlayFlag());
    EXPECT_FALSE(first->Play(false, false, 0));

    // Stopped at once: back at once.
    second->Stop(0);
    EXPECT_EQ(shot->GetPlayingCount(), 0);
    EXPECT_TRUE(first->Play(false, false, 0));
    first->Release();
    second->Release();
    EXPECT_EQ(shot->GetPlayingCount(), 0);
}

TEST_F(SndFMODObjectsTest, PlayingAgainRestartsTheSameChannel)
{
    CSndSoundTemplateFMODEx* shot = Template("a.wav", 1);
    CSndSoundFMODEx* sound = static_cast<CSndSoundFMODEx*>(shot->CreateSound());
    ASSERT_TRUE(sound->Play(false, false, 0));
    FMOD::Channel* channel = sound->GetChannel();
    Pull(800);
    EXPECT_NEAR(sound->GetPosition(), 800.0f / 48000.0f, 1e-6f);
    ASSERT_TRUE(sound->Play(false, false, 0));
    EXPECT_EQ(sound->GetChannel(), channel);
    EXPECT_EQ(shot->GetPlayingCount(), 1);
    // From the start again: 1000 frames of sound.
    const std::vector<float> out = Pull(1100);
    EXPECT_EQ(FirstOther(out, 0.5f), 1000u);
    sound->Release();
}

TEST_F(SndFMODObjectsTest, StopAtAnEndClockSoundsUntilThenButNoLongerReportsPlaying)
{
    CSndSoundTemplateFMODEx* loop = Template("a.wav", 1);
    CSndSound* sound = loop->CreateSound();
    ASSERT_TRUE(sound->Play(true, false, 0));
    Pull(100);
    sound->Stop(main->GetDspClock() + 1500);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(sound->GetPosition(), 0.0f);
    // Still counted: the channel sounds on.
    EXPECT_EQ(loop->GetPlayingCount(), 1);
    const std::vector<float> out = Pull(2000);
    EXPECT_EQ(FirstOther(out, 0.5f), 1500u);
    EXPECT_EQ(FirstOther(out, 0.0f, 1500), 2000u);
    EXPECT_EQ(loop->GetPlayingCount(), 1);
    main->Update();
    EXPECT_EQ(loop->GetPlayingCount(), 0);
    sound->Release();
}

// Every way a sound's channel can end gives the template's slot back once.
TEST_F(SndFMODObjectsTest, EveryStartedChannelReturnsItsSlotExactlyOnce)
{
    struct SCase {
        const char* rule;
        std::function<void(SndFMODObjectsTest&, CSndSound*&)> run;
    };
    const SCase cases[] = {
        {"ends in the mixer, delivered by update",
         [](SndFMODObjectsTest& t, CSndSound*&) {
             t.Pull(1100);
             t.main->Update();
             t.main->Update();
         }},
        {"stopped at once", [](SndFMODObjectsTest&, CSndSound*& s) { s->Stop(0); }},
        {"stopped at once twice",
         [](SndFMODObjectsTest&, CSndSound*& s) {
             s->Stop(0);
             s->Stop(0);
         }},
        {"stopped at a clock, then ended",
         [](SndFMODObjectsTest& t, CSndSound*& s) {
             s->Stop(t.main->GetDspClock() + 10);
             t.Pull(100);
             t.main->Update();
         }},
        {"stopped at a clock already past",
         [](SndFMODObjectsTest& t, CSndSound*& s) {
             t.Pull(10);
             s->Stop(1);
             t.Pull(10);
             t.main->Update();
         }},
        {"destroyed while playing",
         [](SndFMODObjectsTest&, CSndSound*& s) {
             s->Release();
             s = nullptr;
         }},
        {"destroyed after a stop at a clock, before that clock",
         [](SndFMODObjectsTest& t, CSndSound*& s) {
             s->Stop(t.main->GetDspClock() + 500);
             s->Release();
             s = nullptr;
             t.Pull(600);
             t.main->Update();
         }},
        {"played again after it ended, before the end was delivered",
         [](SndFMODObjectsTest& t, CSndSound*& s) {
             t.Pull(1100);
             ASSERT_TRUE(s->Play(false, false, 0));
             t.main->Update();
             EXPECT_TRUE(s->IsPlaying());
             s->Stop(0);
         }},
        {"ended in the mixer, then destroyed before update",
         [](SndFMODObjectsTest& t, CSndSound*& s) {
             t.Pull(1100);
             s->Release();
             s = nullptr;
             t.main->Update();
         }},
    };
    for (const SCase& c : cases) {
        CSndSoundTemplateFMODEx* shot = Template("a.wav", 2);
        ASSERT_NE(shot, nullptr);
        CSndSound* sound = shot->CreateSound();
        CSndSound* other = shot->CreateSound();
        ASSERT_TRUE(sound->Play(false, false, 0)) << c.rule;
        ASSERT_TRUE(other->Play(true, false, 0)) << c.rule;
        c.run(*this, sound);
        EXPECT_EQ(shot->GetPlayingCount(), 1) << c.rule;
        other->Stop(0);
        EXPECT_EQ(shot->GetPlayingCount(), 0) << c.rule;
        if (sound != nullptr)
            sound->Release();
        other->Release();
        EXPECT_EQ(shot->GetPlayingCount(), 0) << c.rule;
        EXPECT_EQ(shot->Release(), 0) << c.rule;
    }
}

TEST_F(SndFMODObjectsTest, PlayHandsTheSoundsSettingsToItsChannel)
{
    CSndSoundTemplateFMODEx* tone = Template("loud3d.wav", 4, true);
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->GetFrequency(), 24000);
    EXPECT_EQ(tone->GetLengthPcm(), 48000u);
    auto* sound = static_cast<CSndSoundFMODEx*>(tone->CreateSound());
    EXPECT_EQ(sound->GetSoundGroup(), CSndMain::kGroup3D);
    sound->SetPosition(CMatVector3(3.0f, -2.0f, 4.0f));
    sound->SetVolume(0.75f);
    sound->pitch = 0.5f;
    sound->minDistance = 2.0f;
    sound->maxDistance = 20.0f;
    sound->dopplerLevel = 0.25f;
    const uint64_t start = main->GetDspClock() + 4800;
    ASSERT_TRUE(sound->Play(false, true, start));
    FMOD::Channel* channel = sound->GetChannel();

    float value = 0.0f;
    channel->getVolume(&value);
    EXPECT_EQ(value, 0.75f);
    channel->getFrequency(&value);
    EXPECT_EQ(value, 12000.0f);
    FMOD_MODE mode = 0;
    channel->getMode(&mode);
    EXPECT_EQ(mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL), FMOD_LOOP_OFF);
    EXPECT_NE(mode & FMOD_3D_LINEARROLLOFF, 0u);
    FMOD_VECTOR at = {};
    channel->get3DAttributes(&at, nullptr);
    EXPECT_EQ(at.x, 3.0f);
    EXPECT_EQ(at.y, -2.0f);
    EXPECT_EQ(at.z, 4.0f);
    float near = 0.0f;
    float far = 0.0f;
    channel->get3DMinMaxDistance(&near, &far);
    EXPECT_EQ(near, 2.0f);
    EXPECT_EQ(far, 20.0f);
    channel->get3DDopplerLevel(&value);
    EXPECT_EQ(value, 0.25f);
    FMOD::ChannelGroup* group = nullptr;
    channel->getChannelGroup(&group);
    EXPECT_EQ(group, main->GetChannelGroup(CSndMain::kGroup3D));
    bool paused = true;
    channel->getPaused(&paused);
    EXPECT_FALSE(paused);

    // The end clock: the template's frames at the output rate over the
    // channel's frequency: 48000 x 48000 / 12000.
    EXPECT_EQ(sound->GetStartDspClock(), start);
    EXPECT_EQ(sound->GetEndDspClock(), start + 192000u);
    EXPECT_EQ(sound->GetLength(), 2.0f);

    // The Apply operations reach the channel while it plays.
    sound->SetSoundGroup(CSndMain::kGroupAmbient);
    channel->getChannelGroup(&group);
    EXPECT_EQ(group, main->GetChannelGroup(CSndMain::kGroupAmbient));
    sound->pitch = 2.0f;
    sound->ApplyPitch();
    channel->getFrequency(&value);
    EXPECT_EQ(value, 48000.0f);
    sound->SetVolume(1.7f);
    channel->getVolume(&value);
    EXPECT_EQ(value, 1.0f);
    sound->SetPosition(CMatVector3(-1.0f, 2.0f, 0.0f));
    channel->get3DAttributes(&at, nullptr);
    EXPECT_EQ(at.x, -1.0f);
    EXPECT_EQ(at.y, 2.0f);
    EXPECT_EQ(at.z, 0.0f);
    sound->maxDistance = 50.0f;
    sound->ApplyMinMaxDistance();
    channel->get3DMinMaxDistance(&near, &far);
    EXPECT_EQ(far, 50.0f);
    sound->SetDopplerLevel(1.5f);
    channel->get3DDopplerLevel(&value);
    EXPECT_EQ(value, 1.5f);
    sound->Release();
}

TEST_F(SndFMODObjectsTest, ReleasedTemplateEndsTheChannelsItsSoundsLetGoOf)
{
    CSndSoundTemplateFMODEx* shot = Template("a.wav", 2);
    CSndSoundFMODEx* stopped = static_cast<CSndSoundFMODEx*>(shot->CreateSound());
    CSndSoundFMODEx* playing = static_cast<CSndSoundFMODEx*>(shot->CreateSound());
    ASSERT_TRUE(stopped->Play(true, false, 0));
    ASSERT_TRUE(playing->Play(true, false, 0));
    stopped->Stop(main->GetDspClock() + 100000);
    EXPECT_EQ(shot->Release(), 0);
    EXPECT_EQ(main->GetTemplateCount(), 0u);
    // Both channels ended with it: nothing sounds, and no end is left to
    // reach anyone.
    EXPECT_EQ(playing->GetChannel(), nullptr);
    EXPECT_EQ(FirstOther(Pull(100), 0.0f), 100u);
    main->Update();
    stopped->Release();
    playing->Release();
}

TEST_F(SndFMODObjectsTest, ThreeDimensionalTemplateOverABankSampleIsPositioned)
{
    ASSERT_NO_FATAL_FAILURE(
        Mount({{"bank.fsb", ToolWriteSoundBank({{"Hum", ToolMakeConstantPcm(1, 48000, 1000, 16384)}})}}));
    main->PreloadSound("bank.fsb");
    auto* sound = static_cast<CSndSoundFMODEx*>(main->CreateSound("hum", true, false, 1));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetSoundGroup(), CSndMain::kGroup3D);
    // To the right of a listener at the origin facing +z: heard on the
    // right only.
    sound->SetPosition(CMatVector3(2.0f, 0.0f, 0.0f));
    sound->maxDistance = 100.0f;
    ASSERT_TRUE(sound->Play(false, true, 0));
    FMOD_VECTOR at = {};
    sound->GetChannel()->get3DAttributes(&at, nullptr);
    EXPECT_EQ(at.x, 2.0f);
    const std::vector<float> out = Pull(10);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_GT(out[1], 0.4f);
    sound->Release();
}

TEST_F(SndFMODObjectsTest, WithoutAChannelPositionsAreZeroAndMinusOne)
{
    CSndSoundTemplateFMODEx* shot = Template("a.wav", 1);
    CSndSound* sound = shot->CreateSound();
    EXPECT_EQ(sound->GetPosition(), 0.0f);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(sound->GetStartDspClock(), 0u);
    EXPECT_EQ(sound->GetEndDspClock(), 0u);
    EXPECT_FALSE(sound->GetPlayFlag());
    // Nothing to apply to: no effect, no failure.
    sound->SetVolume(-0.2f);
    sound->ApplyPitch();
    sound->ApplyPosition();
    sound->SetSoundGroup(4);
    EXPECT_EQ(sound->GetSoundGroup(), 4);
    sound->Stop(0);
    sound->Release();

    CSndPlaylist* empty = main->CreatePlaylist({}, false);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetPosition(false), -1.0f);
    EXPECT_EQ(empty->GetEntryPosition(true), -1.0f);
    EXPECT_EQ(empty->GetCurrentEntry(false), -1);
    EXPECT_EQ(empty->GetEntryCount(), 0);
    EXPECT_FALSE(empty->Play(false));
    EXPECT_FALSE(empty->SetSentence({0}));
    EXPECT_FALSE(empty->SetEntry(0, nullptr));
    EXPECT_EQ(empty->GetVolume(), 1.0f);
    empty->Release();

    CSndStream* stream = Stream("b.wav");
    EXPECT_EQ(stream->GetPosition(true), 0.0f);
    EXPECT_FALSE(stream->IsPlaying());
    stream->Release();
}

TEST_F(SndFMODObjectsTest, PlaylistKeepsTheStreamsOfTheFirstOnesFormat)
{
    struct SCase {
        const char* rule;
        std::vector<std::string> names;
        std::vector<int> kept;
    };
    const SCase cases[] = {
        {"the second at another rate", {"a.wav", "c.wav", "b.wav"}, {0, 2}},
        {"the second with another channel count", {"a.wav", "stereo.wav", "d.wav"}, {0, 2}},
        {"the first sets the format", {"c.wav", "a.wav", "b.wav"}, {0}},
        {"all alike", {"a.wav", "b.wav", "d.wav"}, {0, 1, 2}},
    };
    for (const SCase& c : cases) {
        std::vector<CSndStream*> streams;
        for (const std::string& name : c.names)
            streams.push_back(Stream(name));
        CSndPlaylist* playlist = main->CreatePlaylist(streams, false);
        ASSERT_EQ(playlist->GetEntryCount(), int32_t(c.kept.size())) << c.rule;
        for (size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(playlist->GetEntry(int32_t(i)), streams[size_t(c.kept[i])]) << c.rule;
            EXPECT_EQ(streams[size_t(c.kept[i])]->GetReferenceCount(), 2) << c.rule;
        }
        std::vector<int32_t> sentence;
        playlist->GetSentence(sentence);
        EXPECT_EQ(sentence.size(), c.kept.size()) << c.rule;
        playlist->Release();
        for (CSndStream* stream : streams)
            EXPECT_EQ(stream->Release(), 0) << c.rule;
    }
}

TEST_F(SndFMODObjectsTest, PlaylistPlaysItsEntriesBackToBackInTheMusicGroup)
{
    CSndStream* a = Stream("a.wav");
    CSndStream* b = Stream("b.wav");
    CSndStream* d = Stream("d.wav");
    auto* playlist = static_cast<CSndPlaylistFMODEx*>(main->CreatePlaylist({a, b}, false));
    ASSERT_NE(playlist->GetChannel(), nullptr);
    FMOD::ChannelGroup* group = nullptr;
    playlist->GetChannel()->getChannelGroup(&group);
    EXPECT_EQ(group, main->GetChannelGroup(CSndMain::kGroupMusic));
    // Prepared paused: nothing sounds before Play.
    EXPECT_EQ(FirstOther(Pull(100), 0.0f), 100u);

    playlist->SetVolume(0.5f);
    ASSERT_TRUE(playlist->Play(false));
    EXPECT_EQ(playlist->GetCurrentEntry(false), 0);
    std::vector<float> out = Pull(1000);
    EXPECT_EQ(FirstOther(out, 0.25f), 1000u);
    EXPECT_EQ(playlist->GetCurrentEntry(true), 1);
    // Whole milliseconds: 1000 frames are 20.8 ms.
    EXPECT_FLOAT_EQ(playlist->GetPosition(false), 0.02f);
    EXPECT_EQ(playlist->GetEntryPosition(false), 0.0f);
    out = Pull(700);
    EXPECT_EQ(FirstOther(out, 0.125f), 600u);
    EXPECT_EQ(FirstOther(out, 0.0f, 600), 700u);

    // Ran out: it lets go of its channel and plays again from the start.
    main->Update();
    EXPECT_EQ(playlist->GetChannel(), nullptr);
    EXPECT_EQ(playlist->GetPosition(false), -1.0f);
    ASSERT_TRUE(playlist->Play(false));
    EXPECT_EQ(FirstOther(Pull(200), 0.25f), 200u);

    // A new sentence order and a replaced entry.
    EXPECT_TRUE(playlist->SetSentence({1, 0}));
    std::vector<int32_t> sentence;
    playlist->GetSentence(sentence);
    EXPECT_EQ(sentence, (std::vector<int32_t>{1, 0}));
    EXPECT_FALSE(playlist->SetEntry(2, d));
    EXPECT_TRUE(playlist->SetEntry(0, d));
    EXPECT_EQ(d->GetReferenceCount(), 2);
    EXPECT_EQ(a->GetReferenceCount(), 1);
    playlist->Pause(true);
    EXPECT_EQ(playlist->GetPosition(false), 0.0f);
    ASSERT_TRUE(playlist->Play(false));
    out = Pull(1100);
    EXPECT_EQ(FirstOther(out, 0.125f), 600u);
    EXPECT_EQ(FirstOther(out, 0.0625f, 600), 1000u);

    // Clear drops every entry; the playlist then has nothing to play.
    playlist->Clear();
    EXPECT_EQ(playlist->GetEntryCount(), 0);
    EXPECT_EQ(b->GetReferenceCount(), 1);
    EXPECT_EQ(d->GetReferenceCount(), 1);
    EXPECT_FALSE(playlist->Play(false));
    EXPECT_FALSE(playlist->SetSentence({0}));
    playlist->Release();
    a->Release();
    b->Release();
    d->Release();
}

TEST_F(SndFMODObjectsTest, ThreeDimensionalPlaylistTakesItsPositionAndDistances)
{
    CSndStream* a = Stream("a.wav");
    auto* playlist = static_cast<CSndPlaylistFMODEx*>(main->CreatePlaylist({a}, true));
    playlist->SetPosition(CMatVector3(2.0f, -1.0f, 5.0f));
    playlist->minDistance = 3.0f;
    playlist->maxDistance = 30.0f;
    ASSERT_TRUE(playlist->Play(true));
    FMOD::Channel* channel = playlist->GetChannel();
    FMOD_VECTOR at = {};
    channel->get3DAttributes(&at, nullptr);
    EXPECT_EQ(at.x, 2.0f);
    EXPECT_EQ(at.y, -1.0f);
    EXPECT_EQ(at.z, 5.0f);
    float near = 0.0f;
    float far = 0.0f;
    channel->get3DMinMaxDistance(&near, &far);
    EXPECT_EQ(near, 3.0f);
    EXPECT_EQ(far, 30.0f);
    float doppler = 1.0f;
    channel->get3DDopplerLevel(&doppler);
    EXPECT_EQ(doppler, 0.0f);
    FMOD_MODE mode = 0;
    channel->getMode(&mode);
    EXPECT_NE(mode & FMOD_LOOP_NORMAL, 0u);
    EXPECT_NE(mode & FMOD_3D_LINEARROLLOFF, 0u);
    playlist->groupIndex = CSndMain::kGroupVoices;
    playlist->ApplyGroup();
    FMOD::ChannelGroup* group = nullptr;
    channel->getChannelGroup(&group);
    EXPECT_EQ(group, main->GetChannelGroup(CSndMain::kGroupVoices));
    // Looping: it keeps sounding past its end.
    EXPECT_EQ(FirstOther(Pull(2500), 0.0f), 0u);
    playlist->Stop();
    EXPECT_EQ(playlist->GetChannel(), nullptr);
    playlist->Release();
    a->Release();
}

TEST_F(SndFMODObjectsTest, StreamPlaysInTheMusicGroupAndLetsGoOfItsChannelAtTheEnd)
{
    CSndStreamFMODEx* stream = Stream("b.wav");
    stream->SetVolume(0.5f);
    ASSERT_TRUE(stream->Play(false));
    ASSERT_NE(stream->GetChannel(), nullptr);
    FMOD::ChannelGroup* group = nullptr;
    stream->GetChannel()->getChannelGroup(&group);
    EXPECT_EQ(group, main->GetChannelGroup(CSndMain::kGroupMusic));
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_EQ(stream->GetVolume(), 0.5f);
    std::vector<float> out = Pull(480);
    EXPECT_EQ(FirstOther(out, 0.125f), 480u);
    EXPECT_FLOAT_EQ(stream->GetPosition(false), 0.01f);
    out = Pull(200);
    EXPECT_EQ(FirstOther(out, 0.125f), 120u);
    EXPECT_FALSE(stream->IsPlaying());
    main->Update();
    EXPECT_EQ(stream->GetChannel(), nullptr);
    // Again after the end, and once more before its end was delivered.
    ASSERT_TRUE(stream->Play(false));
    Pull(700);
    ASSERT_TRUE(stream->Play(true));
    main->Update();
    ASSERT_NE(stream->GetChannel(), nullptr);
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_EQ(FirstOther(Pull(1500), 0.125f), 1500u);
    stream->Stop();
    EXPECT_FALSE(stream->IsPlaying());
    stream->Release();
}

}  // namespace
