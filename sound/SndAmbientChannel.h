// Ambient channels: a channel template is a pool of sound files with
// weights, a selection rule, a pause range, a volume, 3-D distances and a
// rule for scattering each sound around the emitter. Every placed ambient
// instance has one channel per template, which, while the listener is in
// range, plays one sound after another with random pauses (intermittent)
// or keeps one looping playlist of all its sounds going (continuous: both
// pauses 0 and at least two sounds). Sounds play in group 2 with linear
// roll-off, through any back end. Main thread only.
#pragma once

#include "base/BaseStream.h"
#include "math/MatVector.h"
#include "sound/SndObjects.h"

#include <cstdint>
#include <string>
#include <vector>

// Integers in 0..32767; the C runtime's rand unless a test sets its own.
using SndAmbientRandom = int32_t (*)();
void SndAmbientSetRandom(SndAmbientRandom source);

class CSndAmbientChannelTemplate {
public:
    static constexpr uint32_t kFlagSingleInstance = 0x1;  // one playing sound instead of six
    static constexpr uint32_t kFlagContinuous = 0x2;

    enum ESelection : int32_t { kSelectWeighted = 0, kSelectUniform = 1, kSelectInOrder = 2, kSelectFixed = 3 };
    enum EPosition : int32_t { kPositionCentre = 0, kPositionScatterXZ = 1, kPositionScatterXYZ = 2 };

    struct SEntry {
        std::string fileName;
        float weight = 0.0f;
        CSndSoundTemplate* soundTemplate = nullptr;  // one reference held
        std::vector<uint8_t> data;                  // the whole file, for continuous channels
    };

    CSndAmbientChannelTemplate() = default;
    virtual ~CSndAmbientChannelTemplate();
    CSndAmbientChannelTemplate(const CSndAmbientChannelTemplate&) = delete;
    CSndAmbientChannelTemplate& operator=(const CSndAmbientChannelTemplate&) = delete;

    // One record, then the sounds of its entries; entries whose sound
    // cannot be found are dropped. False when the stream cannot hold the
    // record (an entry count beyond it, a string cut short).
    bool Read(CBaseStreamIn& stream);
    // Loads the entry's sound: the file's bytes for a continuous channel,
    // else a sound template from the sound main.
    void LoadEntry(SEntry& entry) const;
    // Null without entries, for an unknown mode, or when the weighted draw
    // lands on none.
    const SEntry* SelectEntry(int32_t index) const;
    // The weighted pick for a draw in 0..32767.
    const SEntry* SelectWeighted(int32_t draw) const;

    bool IsContinuous() const { return (flags & kFlagContinuous) != 0; }
    uint32_t GetFlags() const { return flags; }
    float GetVolume() const { return volume; }
    float GetMinDistance() const { return minDistance; }
    float GetMaxDistance() const { return maxDistance; }
    float GetMinPause() const { return minPause; }
    float GetMaxPause() const { return maxPause; }
    int32_t GetSelectionMode() const { return selectionMode; }
    int32_t GetPositionMode() const { return positionMode; }
    const std::vector<SEntry>& GetEntries() const { return entries; }
    float GetTotalWeight() const { return totalWeight; }

private:
    static void DropSound(SEntry& entry);

    uint32_t flags = 0;
    float volume = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 10.0f;
    float minPause = 0.0f;
    float maxPause = 0.0f;
    int32_t selectionMode = kSelectWeighted;
    int32_t positionMode = kPositionCentre;
    std::vector<SEntry> entries;
    float totalWeight = 0.0f;
};

class CSndAmbientChannel {
public:
    explicit CSndAmbientChannel(const CSndAmbientChannelTemplate* channelTemplate);
    virtual ~CSndAmbientChannel();
    CSndAmbientChannel(const CSndAmbientChannel&) = delete;
    CSndAmbientChannel& operator=(const CSndAmbientChannel&) = delete;

    // While the listener is within the emitter's radius (already scaled);
    // scale multiplies the template's 3-D distances.
    void Update(const CMatVector3& centre, float dt, float radius, float scale);
    // Stops and drops the current sound and playlist; the pause countdown
    // and the sequence index stay.
    void Release();
    // The centre, moved in the template's position mode by up to
    // radius - maximum distance per axis.
    static CMatVector3 ScatterPosition(const CMatVector3& centre, const CSndAmbientChannelTemplate& channelTemplate,
                                       float radius);

    const CSndAmbientChannelTemplate* GetTemplate() const { return channelTemplate; }
    CSndSound* GetSound() const { return sound; }
    CSndPlaylist* GetPlaylist() const { return playlist; }
    const std::vector<CSndStream*>& GetStreams() const { return streams; }
    float GetCountdown() const { return countdown; }
    int32_t GetIndex() const { return index; }

private:
    void UpdateContinuous(const CMatVector3& centre, float radius, float scale);
    void UpdateIntermittent(const CMatVector3& centre, float dt, float radius, float scale);

    const CSndAmbientChannelTemplate* channelTemplate;
    CSndSound* sound = nullptr;
    CSndPlaylist* playlist = nullptr;
    std::vector<CSndStream*> streams;
    float countdown = 0.0f;
    int32_t index = 0;
};
