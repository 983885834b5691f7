// The music: eight looping playlists, each with a volume fader, switched
// with cross-fades.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CSndPlaylist;
class CSndStream;

namespace Game::Kv {

inline constexpr int32_t AUDIO_MUSIC_TRACKS = 8;
inline constexpr int32_t AUDIO_NO_MUSIC = 8;

struct SAudioTrackFile {
    int32_t track;
    const char* file;
};
extern const std::array<SAudioTrackFile, 10> AUDIO_MUSIC_FILES;

class CAudioTrackFader {
public:
    explicit CAudioTrackFader(CSndPlaylist* playlist) : playlist(playlist) {}
    ~CAudioTrackFader();
    CAudioTrackFader(const CAudioTrackFader&) = delete;
    CAudioTrackFader& operator=(const CAudioTrackFader&) = delete;

    // A long frame moves the volume by one thirtieth of a second at most.
    void Step(float dt);

    CSndPlaylist* playlist;  // owned
    bool playing = false;
    bool fadingOut = false;  // stop the playlist once silent
    float targetVolume = 1.0f;
    float volume = 0.0f;
    float rate = 3.0f;  // volume units per second
};

class CAudioMusicPlayer {
public:
    explicit CAudioMusicPlayer(const std::string& musicRoot);
    // Fades the music out on the calling thread, in about 0.3 seconds.
    ~CAudioMusicPlayer();
    CAudioMusicPlayer(const CAudioMusicPlayer&) = delete;
    CAudioMusicPlayer& operator=(const CAudioMusicPlayer&) = delete;

    // Track 8 is no music.
    void PlayMusic(int32_t track);
    void FadeOutMusic(float seconds);
    void Update(float dt);

    int32_t CurrentTrack() const { return currentTrack; }
    const CAudioTrackFader& Fader(int32_t track) const { return *faders[size_t(track)]; }
    const std::vector<CSndStream*>& Playlist(int32_t track) const { return playlists[size_t(track)]; }

private:
    std::array<std::vector<CSndStream*>, AUDIO_MUSIC_TRACKS> playlists;
    std::array<CAudioTrackFader*, AUDIO_MUSIC_TRACKS> faders{};
    int32_t currentTrack = AUDIO_NO_MUSIC;
};

} // namespace Game::Kv
