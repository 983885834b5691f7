// The media part of the demo data set written loose under a folder's
// "bin_win32": each file through its reader, the game's audio manager over
// the folder, and the readers' refusals of damaged files.
#include <gtest/gtest.h>

#include "DemoDataTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "display/postfx/DspPostEffectDraw.h"
#include "display/postfx/DspPostEffectSequence.h"
#include "display/postfx/DspPostEffectSprites.h"
#include "filesystem/FsFileSystem.h"
#include "game/AudioManager.h"
#include "game/AudioSoundVariants.h"
#include "game/AudioTables.h"
#include "sound/SndMain.h"
#include "sound/SndMainFMODEx.h"
#include "sound/SndObjectsFMODEx.h"
#include "tools/ToolPostEffectFiles.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/sound/ToolSoundFiles.h"
#include "tools/video/ToolVideoWriter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Tools::Demo;

namespace {

const char* const kDataFolder = "bin_win32\\";

class DemoDataMediaTest : public DemoDataTest::CLoosePartTest<&AddMediaFiles> {
protected:
    // The set's reader of a path.
    static const SDemoReader* ReaderOf(const std::string& path)
    {
        const SDemoFile* file = DemoDataTest::FindFile(*set, path);
        return file == nullptr ? nullptr : file->reader;
    }
};

TEST_F(DemoDataMediaTest, EveryFileOpensThroughItsReader)
{
    ASSERT_FALSE(set->Failed()) << set->Error();
    ASSERT_FALSE(set->Files().empty());
    for (const SDemoFile& file : set->Files()) {
        EXPECT_TRUE(file.required) << file.path;
        std::string why;
        EXPECT_TRUE(file.reader->open(kDataFolder + file.path, why)) << file.path << ": " << why;
    }
}

TEST_F(DemoDataMediaTest, TheSameBytesOnEveryRun)
{
    CDemoSet again;
    AddMediaFiles(again);
    DemoDataTest::ExpectSameFiles(again, *set);
}

// The game's audio manager made as the game system makes it over the data
// folder: every track's playlist, every sound event and every voice event of
// the start kit's voice ids find their files and decode.
TEST_F(DemoDataMediaTest, TheAudioManagerFindsEveryTrackEventAndVoice)
{
    SndSetMainMaker(kSndMainFMODEx,
                    [](HWND) -> CSndMain* { return new CSndMainFMODEx(FMOD_OUTPUTTYPE_NOSOUND_NRT); });
    SndCreateMain(kSndMainFMODEx, nullptr);
    std::unique_ptr<CSndMain> sound(CSndMain::GetInstance());
    ASSERT_NE(dynamic_cast<CSndMainFMODEx*>(sound.get()), nullptr);
    // As the client system's start adds it.
    sound->searchFolders.push_back(std::string(kDataFolder) + "sounds\\");
    {
        const std::string root = kDataFolder;
        Game::Kv::CAudioManager audio(root + "sounds/voices/", root + "music/");

        // Track 1 rotates three files, so do tracks 0 and 2 to 7 with one.
        for (int32_t track = 0; track < 8; ++track) {
            const std::vector<CSndStream*>& streams = audio.MusicPlayer().Playlist(track);
            EXPECT_EQ(streams.size(), track == 1 ? 3u : 1u) << "track " << track;
            for (CSndStream* stream : streams) {
                ASSERT_NE(stream, nullptr);
                EXPECT_NE(static_cast<CSndStreamFMODEx*>(stream)->GetSound(), nullptr) << "track " << track;
                EXPECT_GT(stream->GetLength(), 1.0f) << "track " << track;
            }
        }

        for (size_t row = 0; row < Game::Kv::AUDIO_SOUND_EVENT_TABLE.size(); ++row)
            EXPECT_EQ(audio.SoundEvents().Sounds(int32_t(row)).size(),
                      size_t(Game::Kv::AUDIO_SOUND_EVENT_TABLE[row].count))
                << Game::Kv::AUDIO_SOUND_EVENT_TABLE[row].name;

        // Viktor, Mara, Dusan and Lena speak every event; the mercenaries
        // for hire, 5 to 12, the hiring call's events 21 and 23 to 37; no
        // voice beyond them.
        for (int32_t id = 1; id <= 13; ++id) {
            audio.GetVoice(id);
            for (int32_t event = 0; event < Game::Kv::AUDIO_VOICE_EVENT_COUNT; ++event) {
                const float seconds = audio.PlayMercVoice(id, event, 0);
                const bool call = id <= 12 && (event == 21 || (event >= 23 && event <= 37));
                if (id <= 4 || (id >= 5 && call))
                    EXPECT_GT(seconds, 0.1f)
                        << "voice " << id << " " << Game::Kv::AUDIO_VOICE_EVENTS[size_t(event)].name;
                else
                    EXPECT_EQ(seconds, -1.0f) << "voice " << id << " event " << event;
                audio.StopMercVoice(id);
            }
        }
    }
}

std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> FirstBytes(const std::vector<uint8_t>& bytes, size_t count)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(count, bytes.size())));
}

TEST_F(DemoDataMediaTest, ReadersRefuseWhatTheGameRefuses)
{
    const SDemoReader* music = ReaderOf("music\\main.mp3");
    const SDemoReader* event = ReaderOf("sounds\\door_locked.wav");
    const SDemoReader* voice = ReaderOf("sounds\\voices\\pc002\\pc_002_hit_01.wav");
    const SDemoReader* video = ReaderOf("videos\\story_intro.wmv");
    const SDemoReader* effects = ReaderOf("postfx\\fadein.pfx");
    const SDemoReader* texture = ReaderOf("textures\\vignette.dds");
    for (const SDemoReader* reader : {music, event, voice, video, effects, texture})
        ASSERT_NE(reader, nullptr);

    const SToolPcm tone = ToolMakeSinePcm(1, 11025, 2205, 330.0);
    const std::vector<uint8_t> hud = tool::PfxCombatHudFile();
    tool::SPfxSequence unknownKind;
    unknownKind.entries.push_back(tool::PfxEntry(tool::kPfxColorMatrix, tool::SPfxColorMatrix{}));
    unknownKind.entries.push_back({0x6E6F7065u, {1, 2, 3, 4}, {}});
    unknownKind.entries.push_back(tool::PfxEntry(tool::kPfxColorMatrix, tool::SPfxColorMatrix{}));
    tools::d3dx::DdsShape cutDds;
    cutDds.width = cutDds.height = 16;
    cutDds.truncate = 600;

    const struct {
        const char* what;
        const SDemoReader* reader;
        const char* path;
        std::vector<uint8_t> bytes;  // not written when empty
        const char* reason;
    } cases[] = {
        {"music missing", music, "music\\missing.mp3", {}, "not found"},
        {"music that is text", music, "music\\text.mp3", Text("not a sound file at all, only words"), "does not open"},
        {"an event whose data chunk claims more than the file holds", event, "sounds\\long_claim.wav",
         ToolWriteWav(tone, 2 * 4410 + 1000), "does not decode"},
        {"a voice line cut in its header", voice, "sounds\\voices\\pc009\\cut.wav", FirstBytes(ToolWriteWav(tone), 30),
         "does not decode"},
        {"a video cut in half", video, "videos\\cut.wmv", ToolVideoTruncated(ToolWriteVideo(SToolVideo{})),
         "no length"},
        {"a video named as a bitmap", video, "videos\\story_intro.bmp", ToolWriteVideo(SToolVideo{}), "\".wmv\""},
        {"post effects cut short", effects, "postfx\\cut.pfx", FirstBytes(hud, hud.size() / 2), "short"},
        {"post effects with an unknown kind", effects, "postfx\\unknown.pfx", tool::PfxSequenceBytes(unknownKind),
         "after the first 1"},
        {"a texture cut short", texture, "textures\\cut.dds", tools::d3dx::DdsFile(cutDds), "not an image"},
    };
    for (const auto& c : cases) {
        if (!c.bytes.empty())
            loose->Write(c.path, c.bytes);
        std::string why;
        EXPECT_FALSE(c.reader->open(kDataFolder + std::string(c.path), why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

}  // namespace

namespace {

// A texel of the set's A8R8G8B8 vignette: red, green, blue, alpha as 0 to 1.
std::array<float, 4> VignetteTexel(const std::vector<uint8_t>& dds, uint32_t x, uint32_t y)
{
    constexpr size_t kHeader = 128;
    const uint32_t width = uint32_t(dds[16]) | uint32_t(dds[17]) << 8;
    const size_t at = kHeader + (size_t(y) * width + x) * 4;
    return {dds[at + 2] / 255.0f, dds[at + 1] / 255.0f, dds[at] / 255.0f, dds[at + 3] / 255.0f};
}

// The combat look's slide over a grey frame, its sequence read and played as
// the game plays it until the slide is at full strength, composed as the
// slide's pixel shader and blend preset compose it: the middle keeps the
// frame, the corners darken. A vignette whose slide blackens the whole frame
// hides the fight from the player.
TEST_F(DemoDataMediaTest, TheCombatLooksVignetteKeepsTheMiddleOfTheFrameAndDarkensItsCorners)
{
    const SDemoFile* vignette = DemoDataTest::FindFile(*set, "textures\\vignette.dds");
    ASSERT_NE(vignette, nullptr);
    ASSERT_GE(vignette->bytes.size(), 128u + 64u * 64u * 4u);
    auto sequence = std::make_unique<CDspPostEffectSequence>();
    const std::vector<uint8_t> file = tool::PfxCombatHudFile();
    CBaseMemoryStreamIn in(file.data(), uint32_t(file.size()), false, false);
    ASSERT_TRUE(sequence->Read(in, "combat_hud.pfx"));
    sequence->loop = true;
    sequence->Play();
    for (int frame = 0; frame < 60; ++frame)
        sequence->Update(1.0f / 30.0f);
    const CDspPostEffectSlideShow* show = nullptr;
    for (const auto& entry : sequence->entries)
        if (const auto* found = dynamic_cast<const CDspPostEffectSlideShow*>(entry.effect.get()))
            show = found;
    ASSERT_NE(show, nullptr);
    ASSERT_EQ(show->slides.size(), 1u);
    const SDspSlide& slide = show->slides[0];
    EXPECT_EQ(slide.textureName, "vignette.dds");
    const SDspSlideState state = show->Evaluate(slide, show->localTime);
    ASSERT_TRUE(state.visible);
    EXPECT_GT(state.colour[3], 0.99f) << "the slide is at full strength after two seconds";
    float c[4], k[4];
    dsppostfx::CompositeConstants(state.colour, slide.blendPreset, c, k);
    // The slide's pixel shader, then the multiply of preset 4 (source times
    // the frame, nothing of the frame added).
    ASSERT_EQ(slide.blendPreset, 4u);
    constexpr float kFrame = 0.5f;
    const auto composed = [&](uint32_t x, uint32_t y) {
        const std::array<float, 4> t = VignetteTexel(vignette->bytes, x, y);
        std::array<float, 3> out{};
        for (int i = 0; i < 3; ++i)
            out[size_t(i)] = (k[3] * (t[size_t(i)] * c[i] - k[i]) + k[i]) * kFrame;
        return out;
    };
    for (float channel : composed(32, 32))
        EXPECT_NEAR(channel, kFrame, 0.01f) << "the middle of the frame";
    for (float channel : composed(0, 0))
        EXPECT_LT(channel, 0.6f * kFrame) << "a corner of the frame";
    for (float channel : composed(63, 32))
        EXPECT_LT(channel, kFrame) << "the right edge of the frame";
}

}  // namespace
