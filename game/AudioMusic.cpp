/*
 * Plays music tracks as playlists and cross-fades between them. There is one fader per track:
 * PlayMusic and FadeOutMusic only set its target, rate and flags, and Update moves the volume and
 * stops the playlist once a fade-out is done. Several faders can therefore be audible at once, and
 * without regular updates a switch would not progress.
 */
#include "game/AudioMusic.h"

#include "platform/win32/Win32Time.h"
#include "sound/SndMain.h"
#include "sound/SndObjects.h"

#include <algorithm>

// GCC 12 takes a released playlist for a bare counted object at an offset
// and warns of a delete it never makes.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

namespace Game::Kv {

// The number is the track, used as an index into the playlists; files that share one, such as the
// three of track 1, form a single playlist in this order.
const std::array<SAudioTrackFile, 10> AUDIO_MUSIC_FILES = {{
    {0, "main.mp3"},
    {1, "map_01.mp3"},
    {1, "map_02.mp3"},
    {1, "map_03.mp3"},
    {2, "combat_01.mp3"},
    {3, "combat_02.mp3"},
    {4, "combat_03.mp3"},
    {5, "neutral_01.mp3"},
    {6, "neutral_02.mp3"},
    {7, "neutral_03.mp3"},
}};

namespace {

constexpr float MAX_STEP = 0.033333335f;
// Volume per second: a full fade takes 3.2 seconds out and 3.3 seconds in.
constexpr float SWITCH_OUT_RATE = 0.3125f;
constexpr float SWITCH_IN_RATE = 0.3030303f;
constexpr float INSTANT_FADE_RATE = 10.0f;
constexpr float SHUTDOWN_RATE = 3.3333333f;
constexpr int SHUTDOWN_STEPS = 10;
// Ten steps of 0.03 at the shutdown rate add up to a full fade. Each step is below MAX_STEP, so
// none is shortened.
constexpr float SHUTDOWN_STEP = 0.03f;
constexpr DWORD SHUTDOWN_SLEEP_MS = 30;

} // namespace

CAudioTrackFader::~CAudioTrackFader()
{
    if (playlist != nullptr)
        playlist->Release();
}

void CAudioTrackFader::Step(float dt)
{
    // A long frame counts as a thirtieth of a second at most, so a 0.5 second stall does not jump
    // the fade.
    const float d = std::min(dt, MAX_STEP);
    if (volume < targetVolume) {
        volume += rate * d;
        if (volume >= targetVolume)
            volume = targetVolume;
    } else if (volume > targetVolume) {
        volume -= rate * d;
        if (volume <= targetVolume)
            volume = targetVolume;
    }
    if (!playing)
        return;
    if (playlist != nullptr)
        playlist->SetVolume(volume);
    // The flag keeps a track that is still near silence while fading in from being stopped.
    if (fadingOut && volume < 0.0001f) {
        if (playlist != nullptr)
            playlist->Stop();
        fadingOut = false;
        playing = false;
    }
}

CAudioMusicPlayer::CAudioMusicPlayer(const std::string& musicRoot)
{
    CSndMain* main = CSndMain::GetInstance();
    if (main != nullptr) {
        // A player made again (a new game) finds its folder already there.
        std::vector<std::string>& folders = main->searchFolders;
        if (std::find(folders.begin(), folders.end(), musicRoot) == folders.end())
            folders.push_back(musicRoot);
        for (const SAudioTrackFile& file : AUDIO_MUSIC_FILES)
            if (CSndStream* stream = main->CreateStream(file.file))
                playlists[size_t(file.track)].push_back(stream);
    }
    // Faders exist even without a sound system, with a null playlist, so the other methods test
    // only the playlist.
    for (size_t track = 0; track < faders.size(); ++track)
        faders[track] = new CAudioTrackFader(main != nullptr ? main->CreatePlaylist(playlists[track], false) : nullptr);
}

CAudioMusicPlayer::~CAudioMusicPlayer()
{
    for (CAudioTrackFader* fader : faders) {
        fader->fadingOut = true;
        fader->targetVolume = 0.0f;
        fader->rate = SHUTDOWN_RATE;
    }
    // Blocks the caller for about 0.3 seconds so the music fades instead of breaking off.
    for (int step = 0; step < SHUTDOWN_STEPS; ++step) {
        for (CAudioTrackFader* fader : faders)
            fader->Step(SHUTDOWN_STEP);
        Sleep(SHUTDOWN_SLEEP_MS);
    }
    // The faders release their playlists before the streams in them are released.
    for (CAudioTrackFader*& fader : faders) {
        delete fader;
        fader = nullptr;
    }
    for (std::vector<CSndStream*>& streams : playlists)
        SndReleasePlaylistEntries(streams);
}

void CAudioMusicPlayer::PlayMusic(int32_t track)
{
    // AUDIO_NO_MUSIC itself is accepted and just fades out the current track.
    if (track < 0 || track > AUDIO_NO_MUSIC)
        return;
    if (track != currentTrack && currentTrack != AUDIO_NO_MUSIC) {
        CAudioTrackFader& fader = *faders[size_t(currentTrack)];
        fader.targetVolume = 0.0f;
        fader.fadingOut = true;
        fader.rate = SWITCH_OUT_RATE;
    }
    if (track != AUDIO_NO_MUSIC) {
        CAudioTrackFader& fader = *faders[size_t(track)];
        fader.fadingOut = false;
        // A track still fading out is turned round from its present volume, without starting its
        // playlist again.
        if (!fader.playing) {
            if (fader.playlist != nullptr) {
                fader.playlist->SetVolume(fader.volume);
                fader.playlist->Play(true);
            }
            fader.playing = true;
        }
        fader.targetVolume = 1.0f;
        fader.rate = SWITCH_IN_RATE;
    }
    currentTrack = track;
}

void CAudioMusicPlayer::FadeOutMusic(float seconds)
{
    if (currentTrack == AUDIO_NO_MUSIC)
        return;
    CAudioTrackFader& fader = *faders[size_t(currentTrack)];
    fader.fadingOut = true;
    fader.targetVolume = 0.0f;
    // Two seconds give a rate of 0.5; zero becomes a fade of a tenth of a second and avoids the
    // division. The current track is kept, so PlayMusic with the same number brings it back.
    fader.rate = seconds == 0.0f ? INSTANT_FADE_RATE : 1.0f / seconds;
}

void CAudioMusicPlayer::Update(float dt)
{
    for (CAudioTrackFader* fader : faders)
        fader->Step(dt);
}

} // namespace Game::Kv
