// The FMOD Ex kinds of the sound objects: templates over a loaded sound or a
// bank's sub-sound, sounds on FMOD channels, streams, playlists played as
// one gapless sentence of their streams, and the volume groups over FMOD
// channel groups. Main thread only; every channel's end reaches its owner
// through the end callback from FMOD::System::update or FMOD::Channel::stop.
#pragma once

#include "platform/fmod/fmod.hpp"
#include "sound/SndObjects.h"

#include <cstdint>
#include <string>
#include <vector>

class CSndMainFMODEx;

inline FMOD_VECTOR SndToFmod(const CMatVector3& v)
{
    return FMOD_VECTOR{v.x, v.y, v.z};
}

// The FMOD end callback of every channel this back end starts: the
// channel's user data is the CSndChannelOwner that holds it.
FMOD_RESULT F_CALLBACK SndChannelEndCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type,
                                             void* commanddata1, void* commanddata2);

class CSndSoundGroupFMODEx : public CSndSoundGroup {
public:
    explicit CSndSoundGroupFMODEx(FMOD::ChannelGroup* group) : group(group) {}
    // Releases the channel group.
    ~CSndSoundGroupFMODEx() override;

    void SetPitch(float pitch) override;
    void SetVolume(float volume) override;
    void SetMute(bool mute) override;

    FMOD::ChannelGroup* GetChannelGroup() const { return group; }

private:
    FMOD::ChannelGroup* group;
};

class CSndSoundTemplateFMODEx : public CSndSoundTemplate {
public:
    // Reads the whole file through the file system (a failed read is fatal)
    // and makes the sound from that memory.
    CSndSoundTemplateFMODEx(CSndMainFMODEx* owner, FMOD::System* system, const std::string& path,
                            int32_t maxInstances, bool is3D);
    // Over a bank's sub-sound, which stays the bank's.
    CSndSoundTemplateFMODEx(CSndMainFMODEx* owner, FMOD::System* system, FMOD::Sound* subSound,
                            int32_t maxInstances, bool is3D, bool furtherFlag);
    // Ends every channel still sounding for it.
    ~CSndSoundTemplateFMODEx() override;

    CSndSound* CreateSound() override;
    int32_t GetFrequency() const override { return defaultFrequency; }
    float GetLength() const override { return length; }
    void Unregister() override;
    virtual uint32_t GetLengthPcm() const;
    virtual float GetDefaultFrequency() const { return defaultFrequencyExact; }

    // A paused channel of this template's sound, counted as playing; null
    // at the maximum or when FMOD has no free channel.
    FMOD::Channel* AcquireChannel();
    // The end of a channel handed out by AcquireChannel.
    void ReturnChannel();
    // Takes over a channel that a sound lets go of while it still sounds:
    // its end then returns the playing slot.
    void AdoptChannel(FMOD::Channel* channel);

    CSndMainFMODEx* GetOwner() const { return owner; }
    FMOD::Sound* GetSound() const { return sound; }
    const std::string& GetPath() const { return path; }
    bool IsSubSound() const { return subSound; }
    bool GetFurtherFlag() const { return furtherFlag; }
    int32_t GetPlayingCount() const { return playingCount; }

private:
    class CAdoptedChannel;

    void ReadDefaults();

    CSndMainFMODEx* owner;
    FMOD::System* system;
    FMOD::Sound* sound = nullptr;
    std::string path;  // empty over a sub-sound
    int32_t playingCount = 0;
    int32_t defaultFrequency = 0;
    float defaultFrequencyExact = 0.0f;
    float length = 0.0f;
    bool subSound = false;
    bool furtherFlag = false;
    std::vector<CAdoptedChannel*> adopted;
};

class CSndSoundFMODEx : public CSndSound {
public:
    explicit CSndSoundFMODEx(CSndSoundTemplateFMODEx* soundTemplate);
    // Stops its channel.
    ~CSndSoundFMODEx() override;

    // The template's playing slot comes back and the channel is forgotten.
    void ReleaseChannel() override;
    bool Play(bool loop, bool linearRolloff, uint64_t startClock) override;
    // End clock 0 stops at once; otherwise the channel sounds until that
    // clock, but this sound lets go of it now.
    void Stop(uint64_t endClock) override;
    bool IsPlaying() override;
    bool GetPlayFlag() override { return loop; }
    float GetPosition() override;
    uint64_t GetEndDspClock() override;
    uint64_t GetStartDspClock() override;
    void ApplyVolume() override;
    void ApplyPitch() override;
    void SetDopplerLevel(float level) override;
    void ApplyMinMaxDistance() override;
    void ApplyPosition() override;
    void ApplyGroup() override;

    FMOD::Channel* GetChannel() const { return channel; }

private:
    CSndSoundTemplateFMODEx* own;
    FMOD::Channel* channel = nullptr;
    bool loop = false;
};

class CSndStreamFMODEx : public CSndStream {
public:
    // From a file found by the search.
    CSndStreamFMODEx(CSndMainFMODEx* owner, FMOD::System* system, const std::string& path);
    // From memory; without copying, the memory must outlive the stream.
    CSndStreamFMODEx(CSndMainFMODEx* owner, FMOD::System* system, const void* data, uint32_t length, bool copy);
    // Stops the channel and releases the sound.
    ~CSndStreamFMODEx() override;

    void ReleaseChannel() override { channel = nullptr; }
    bool Play(bool loop) override;
    void Stop() override;
    bool IsPlaying() override;
    void SetVolume(float value) override;
    float GetVolume() override { return volume; }
    // 0.0 without a channel.
    float GetPosition(bool buffered) override;
    float GetLength() override;

    // Null when the sound could not be made.
    FMOD::Sound* GetSound() const { return sound; }
    FMOD::Channel* GetChannel() const { return channel; }

private:
    CSndMainFMODEx* owner;
    FMOD::System* system;
    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = nullptr;
    bool loop = false;
    float volume = 1.0f;
};

class CSndPlaylistFMODEx : public CSndPlaylist {
public:
    // Keeps the streams of the first one's format, channel count and
    // default frequency, one reference each, and prepares a paused channel
    // of their sentence.
    CSndPlaylistFMODEx(CSndMainFMODEx* owner, FMOD::System* system, std::vector<CSndStream*> streams, bool is3D);
    // Clears.
    ~CSndPlaylistFMODEx() override;

    void ReleaseChannel() override { channel = nullptr; }
    int32_t GetCurrentEntry(bool buffered) override;
    bool SetEntry(int32_t index, CSndStream* stream) override;
    bool SetSentence(const std::vector<int32_t>& entries) override;
    void GetSentence(std::vector<int32_t>& entries) override { entries = sentence; }
    float GetPosition(bool buffered) override;
    float GetEntryPosition(bool buffered) override;
    CSndStream* GetEntry(int32_t index) override;
    const CSndStream* GetEntry(int32_t index) const override;
    int32_t GetEntryCount() const override { return int32_t(entries.size()); }
    bool Play(bool loop) override;
    void Stop() override;
    void Pause(bool rewind) override;
    void SetVolume(float value) override;
    float GetVolume() override { return volume; }
    // Stops, empties the sentence sound's slots, releases it and drops every
    // entry.
    void Clear() override;
    void ApplyPosition() override;
    void ApplyGroup() override;
    void ApplyMinMaxDistance() override;

    FMOD::Sound* GetSentenceSound() const { return sentenceSound; }
    FMOD::Channel* GetChannel() const { return channel; }

private:
    // The channel's position in the unit, -1 without a channel.
    int64_t ChannelPosition(FMOD_TIMEUNIT unit, bool buffered) const;
    // A paused channel of the sentence, in the playlist's group and ending
    // through the end callback; null when FMOD gives none.
    void MakeChannel();

    FMOD::System* system;
    CSndMainFMODEx* owner;
    FMOD::Sound* sentenceSound = nullptr;
    FMOD::Channel* channel = nullptr;
    bool loop = false;
    bool is3D;
    float volume = 1.0f;
    std::vector<CSndStream*> entries;
    std::vector<int32_t> sentence;
};
