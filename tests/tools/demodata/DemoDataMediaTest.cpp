// The media part of the demo data set written loose under a folder's
// "bin_win32": each file through its reader, the game's audio manager over
// the folder, and the readers' refusals of damaged files.
#include <gtest/gtest.h>

#include "DemoDataTestSupport.h"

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
