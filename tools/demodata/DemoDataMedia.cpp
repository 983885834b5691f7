// The media of the demo data set: the ten music tracks the music player
// streams, the sound events the game loads at start-up, the start kit's
// voices, the story intro video and the interface's two post-effect files
// with the texture the second one names. Every sound is a tone or noise made
// here, short and at a low rate: the set is written on every test run.
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataMediaReaders.h"
#include "tools/demodata/DemoDataInterface.h"

#include "base/BaseString.h"
#include "game/AudioMusic.h"
#include "game/AudioSoundVariants.h"
#include "game/AudioTables.h"
#include "tools/ToolPostEffectFiles.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "tools/sound/ToolSoundFiles.h"
#include "tools/sound/ToolVoiceFolder.h"
#include "tools/video/ToolVideoWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Music: mono, 22050 Hz, a few seconds that loop.
constexpr uint32_t kMusicRate = 22050;
constexpr double kMusicSeconds = 4.0;
// Sound events: mono, 11025 Hz, a fraction of a second.
constexpr uint32_t kEventRate = 11025;
// Voice lines: each event once, a short tone per mercenary.
constexpr float kVoiceSeconds = 0.15f;

// The start kit's mercenaries by their voice id (the characters' "VoiceType"),
// each with a pitch of its own.
// Their farewell after a won campaign lasts seconds of its own, so that
// one can hear each wait for the one before.
struct SDemoVoice {
    int32_t id;
    const char* name;
    double tone;
    float farewellSeconds;
};
constexpr std::array<SDemoVoice, 4> kVoices = {{
    {1, "Viktor", 130.0, 1.0f},
    {2, "Mara", 262.0, 2.0f},
    {3, "Dusan", 110.0, 3.0f},
    {4, "Lena", 294.0, 1.5f},
}};
constexpr size_t kFarewellEvent = 55;

// The tutorial voice: the intro (message 0) and the steps' messages of
// category 0, then the "right_" and "wrong_" remarks, each a tone of its
// own length.
constexpr float kTutorialIntroSeconds = 4.0f, kTutorialMessageSeconds = 1.5f, kTutorialRemarkSeconds = 0.8f;

// The game-over module's seven outros, a second each.
constexpr int32_t kOutroVideos = 7;

// The narrator's message of an arrival, and its pitch.
constexpr size_t kArrivalMessage = 3;
constexpr double kNarratorTone = 196.0;

// The one intro video the set holds; see AddIntroVideo.
constexpr const char* kIntroVideo = "story_intro";

// A fixed-seed generator, so that every run writes the same noise.
class CNoise {
public:
    explicit CNoise(uint32_t seed) : state(seed) {}
    // -1 .. 1.
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 23) - 1.0;
    }

private:
    uint32_t state;
};

// A sample buffer mixed in doubles and stored as 16 bits.
class CMix {
public:
    CMix(uint32_t rate, double seconds) : rate(rate), samples(size_t(seconds * rate), 0.0) {}

    // A note with a short attack and a release to silence at its end, so that
    // nothing clicks where notes (or the loop) join.
    void Tone(double start, double length, double frequency, double level)
    {
        const size_t first = size_t(start * rate);
        const size_t count = size_t(length * rate);
        for (size_t i = 0; i < count && first + i < samples.size(); ++i) {
            const double t = double(i) / rate;
            const double envelope = std::min({1.0, t / 0.01, (length - t) / 0.05}) * (1.0 - 0.5 * t / length);
            const double phase = 2.0 * kPi * frequency * t;
            samples[first + i] += level * envelope * (std::sin(phase) + 0.3 * std::sin(2.0 * phase));
        }
    }

    // A burst of noise that dies away over its length.
    void Burst(double start, double length, double level, CNoise& noise)
    {
        const size_t first = size_t(start * rate);
        const size_t count = size_t(length * rate);
        for (size_t i = 0; i < count && first + i < samples.size(); ++i) {
            const double fade = 1.0 - double(i) / double(count);
            samples[first + i] += level * fade * fade * noise.Next();
        }
    }

    SToolPcm Pcm() const
    {
        SToolPcm pcm;
        pcm.channels = 1;
        pcm.rate = rate;
        pcm.samples.reserve(samples.size());
        for (double value : samples)
            pcm.samples.push_back(int16_t(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0)));
        return pcm;
    }

private:
    uint32_t rate;
    std::vector<double> samples;
};

double Semitones(double base, int steps)
{
    return base * std::pow(2.0, steps / 12.0);
}

// The character of the game's eight music tracks: the game's own calm, the
// strategic map's walking, combat (tracks 2 to 4) fast with drums, the
// quiet rotation (tracks 5 to 7) slow.
struct STrackStyle {
    int32_t kind;              // the files of one kind are variations of it
    double root;               // hertz
    double step;               // seconds a note
    std::array<int, 8> notes;  // semitones over the root, looped
    bool drums;
};

STrackStyle StyleOf(int32_t track)
{
    if (track == 0)
        return {0, 220.0, 0.5, {0, 3, 7, 12, 10, 7, 3, 5}, false};
    if (track == 1)
        return {1, 196.0, 0.5, {0, 7, 5, 7, 0, 4, 2, 4}, false};
    if (track <= 4)
        return {2, 165.0, 0.25, {0, 0, 3, 0, 5, 0, 3, 6}, true};
    return {3, 247.0, 1.0, {0, 4, 7, 4, 0, 5, 9, 5}, false};
}

// The files of one kind are variations of its style, a tone apart.
SToolPcm MusicPcm(const STrackStyle& style, int32_t variation, uint32_t seed)
{
    const double root = Semitones(style.root, 2 * variation);
    CMix mix(kMusicRate, kMusicSeconds);
    CNoise noise(seed);
    int note = 0;
    for (double at = 0.0; at + style.step <= kMusicSeconds + 1e-9; at += style.step, ++note) {
        const int steps = style.notes[size_t(note) % style.notes.size()];
        mix.Tone(at, style.step, Semitones(root, steps), 0.3);
        // A low fifth under every other note.
        if (note % 2 == 0)
            mix.Tone(at, std::min(style.step * 2.0, kMusicSeconds - at), Semitones(root / 2.0, 7), 0.12);
        if (style.drums)
            mix.Burst(at, 0.08, note % 4 == 0 ? 0.35 : 0.15, noise);
    }
    // A little wind under the quiet tracks.
    if (!style.drums)
        mix.Burst(0.0, kMusicSeconds, 0.02, noise);
    return mix.Pcm();
}

bool AddMusic(CDemoSet& set)
{
    std::array<int32_t, 4> variations{};
    uint32_t seed = 101;
    for (const Game::Kv::SAudioTrackFile& file : Game::Kv::AUDIO_MUSIC_FILES) {
        const STrackStyle style = StyleOf(file.track);
        const int32_t variation = variations[size_t(style.kind)]++;
        const std::vector<uint8_t> bytes = ToolWriteMp3(MusicPcm(style, variation, seed++));
        // An empty file is refused by the reader and so named by the check.
        if (!set.Add(std::string("music\\") + file.file, bytes, kDemoMusicReader))
            return false;
    }
    return true;
}

// A sound event: a knock of noise over a low tone, its length and pitch
// from its row, each variant with noise of its own.
SToolPcm EventPcm(size_t row, int32_t variant)
{
    const double length = 0.12 + 0.06 * double(row % 4);
    CMix mix(kEventRate, length);
    CNoise noise(uint32_t(1000 + row * 16 + size_t(variant)));
    mix.Burst(0.0, length, 0.5, noise);
    mix.Tone(0.0, length, 90.0 + 15.0 * double(row % 9), 0.3);
    return mix.Pcm();
}

bool AddSoundEvents(CDemoSet& set)
{
    for (size_t row = 0; row < Game::Kv::AUDIO_SOUND_EVENT_TABLE.size(); ++row) {
        const Game::Kv::SAudioEventEntry& entry = Game::Kv::AUDIO_SOUND_EVENT_TABLE[row];
        for (int32_t variant = 1; variant <= entry.count; ++variant) {
            const std::string name = Game::Kv::AudioSoundEventName(entry.name, entry.count, variant);
            if (!set.Add("sounds\\" + name, ToolWriteWav(EventPcm(row, variant)), kDemoSoundEventReader))
                return false;
        }
    }
    return true;
}

// Every voice event once: a mercenary plays any variant from those it has.
bool AddVoices(CDemoSet& set)
{
    std::vector<SToolVoiceFiles> rows;
    for (const SDemoVoice& voice : kVoices) {
        std::set<std::string> named;
        for (const Game::Kv::SAudioEntry& event : Game::Kv::AUDIO_VOICE_EVENTS) {
            // The table names one event twice; the file is the same.
            if (named.insert(event.name).second) {
                const bool farewell = &event == &Game::Kv::AUDIO_VOICE_EVENTS[kFarewellEvent];
                rows.push_back({EToolVoicePlayer::Mercenary, voice.id, event.name, 1,
                                farewell ? voice.farewellSeconds : kVoiceSeconds, 0, voice.tone});
            }
        }
    }
    // The narrator's one line the game reaches: a squad of the player's
    // arriving at a sector.
    rows.push_back({EToolVoicePlayer::Narrator, 0, Game::Kv::AUDIO_NARRATOR[kArrivalMessage].name, 1, kVoiceSeconds,
                    0, kNarratorTone});
    for (SToolVoiceFile& file : ToolVoiceFolderFiles(rows)) {
        BaseNormalizePathSeparators(file.name);
        if (!set.Add("sounds\\voices\\" + file.name, std::move(file.bytes), kDemoVoiceReader))
            return false;
    }
    return true;
}

bool AddTutorialVoices(CDemoSet& set)
{
    constexpr uint32_t rate = 22050;
    for (size_t category = 0; category < 3; ++category) {
        const Game::Kv::SAudioEntry& entry = Game::Kv::AUDIO_TUTORIAL[category];
        for (int32_t number = 1; number <= entry.count; ++number) {
            const float seconds = category != 0 ? kTutorialRemarkSeconds
                                  : number == 1 ? kTutorialIntroSeconds
                                                : kTutorialMessageSeconds;
            const double pitch = 200.0 + 40.0 * double(category) + 5.0 * double(number);
            std::string path = Game::Kv::AudioTutorialPath("sounds\\voices\\", entry.name, number);
            BaseNormalizePathSeparators(path);
            if (!set.Add(path, ToolWriteWav(ToolMakeSinePcm(1, rate, uint32_t(seconds * float(rate)), pitch)),
                         kDemoVoiceReader))
                return false;
        }
    }
    return true;
}

// Outro i shows colours of its own from its first frame on.
bool AddOutroVideos(CDemoSet& set)
{
    for (int32_t i = 0; i < kOutroVideos; ++i) {
        SToolVideo video;
        video.width = 64;
        video.height = 48;
        video.rate = 10;
        video.frames = 10;
        video.firstColour = 10 * (i + 1);
        if (!set.Add("videos\\outro_" + std::to_string(i) + ".wmv", ToolWriteVideo(video), kDemoVideoReader))
            return false;
    }
    return true;
}

// The intro plays seven videos and passes over one that does not open at
// once; the set holds the last, the game's own story intro, so that the
// intro shows one short video and goes on. The others (a rating screen and
// makers' logos) are left out rather than imitated.
bool AddIntroVideo(CDemoSet& set)
{
    SToolVideo video;
    video.width = 64;
    video.height = 48;
    video.rate = 10;
    video.frames = 10;
    return set.Add(std::string("videos\\") + kIntroVideo + ".wmv", ToolWriteVideo(video), kDemoVideoReader);
}

// The combat look's vignette: its slide multiplies the frame by the
// texel's colour, so the middle is white (the frame unchanged) and the
// edges darken; alpha plays no part in a multiply.
std::vector<uint8_t> VignetteDds()
{
    constexpr uint32_t size = 64;
    tools::d3dx::DdsShape shape;
    shape.format = D3DFMT_A8R8G8B8;
    shape.width = shape.height = size;
    shape.data.reserve(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const double dx = (double(x) + 0.5) / size * 2.0 - 1.0;
            const double dy = (double(y) + 0.5) / size * 2.0 - 1.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double t = std::clamp((r - 0.55) / (1.3 - 0.55), 0.0, 1.0);
            const uint8_t shade = uint8_t(255 - std::lround(200.0 * t * t * (3.0 - 2.0 * t)));
            // B, G, R, A.
            shape.data.insert(shape.data.end(), {shade, shade, shade, 255});
        }
    }
    return tools::d3dx::DdsFile(shape);
}

bool AddPostEffects(CDemoSet& set)
{
    return set.Add("postfx\\fadein.pfx", tool::PfxFadeInFile(), kDemoPostEffectReader) &&
           set.Add("postfx\\combat_hud.pfx", tool::PfxCombatHudFile(), kDemoPostEffectReader) &&
           set.Add("textures\\vignette.dds", VignetteDds(), kDemoMediaTextureReader);
}

}  // namespace

void AddMediaFiles(CDemoSet& set)
{
    // Each stops at the set's first refusal, which the set keeps.
    const bool added =
        AddMusic(set) && AddSoundEvents(set) && AddVoices(set) && AddNarratorMessages(set) &&
        AddTutorialVoices(set) && AddIntroVideo(set) && AddOutroVideos(set) && AddPostEffects(set);
    (void)added;
    AddDialogVoices(set);
}

}  // namespace Tools::Demo
