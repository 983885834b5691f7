// The sound objects every back end makes: templates (a loaded sound that
// plays several times at once, up to a limit), sounds (one positioned
// playing instance), streams (music from its source), playlists (streams
// back to back without gaps) and the eight volume groups.
// Sounds and playlists are small objects with an interlocked count (1 at
// creation); streams are counted heap objects; templates keep a plain count
// and leave their back end's registry when it reaches 0.
#pragma once

#include "base/BaseReferenceable.h"
#include "base/BaseSmallObject.h"
#include "math/MatVector.h"

#include <cstdint>
#include <vector>

class CSndSound;

// What a back end tells when the channel an object played on has ended.
class CSndChannelOwner {
public:
    virtual void ReleaseChannel() = 0;
    virtual ~CSndChannelOwner() = default;
};

class CSndSoundTemplate {
public:
    CSndSoundTemplate(bool is3D, int32_t maxInstances) : is3D(is3D), maxInstances(maxInstances) {}

    // A new sound with one reference, held by the caller.
    virtual CSndSound* CreateSound() = 0;
    virtual int32_t GetFrequency() const { return 0; }
    // Seconds.
    virtual float GetLength() const { return 0.0f; }
    virtual ~CSndSoundTemplate() = default;
    // Leaves the back end's registry.
    virtual void Unregister() = 0;

    // The holders' count: 1 at creation.
    void AddReference() { ++referenceCount; }
    // At 0 the template unregisters and deletes itself; the count left.
    int32_t Release();
    int32_t GetReferenceCount() const { return referenceCount; }
    bool Is3D() const { return is3D; }
    int32_t GetMaxInstances() const { return maxInstances; }

protected:
    int32_t referenceCount = 1;
    bool is3D;
    int32_t maxInstances;
};

class CSndSound : public CSndChannelOwner, public CBaseSmallObject<>, public CBaseReferenceable {
public:
    // The group index follows the template: 1 three-dimensional, 0 not.
    explicit CSndSound(CSndSoundTemplate* soundTemplate);
    ~CSndSound() override = default;

    // Start clock 0: now; else the mixer clock the sound starts at.
    virtual bool Play(bool loop, bool linearRolloff, uint64_t startClock) = 0;
    // End clock 0: now.
    virtual void Stop(uint64_t endClock) = 0;
    virtual bool IsPlaying() = 0;
    // The loop flag of the last Play.
    virtual bool GetPlayFlag() { return false; }
    // Seconds played.
    virtual float GetPosition() { return 0.0f; }
    virtual float GetLength() { return soundTemplate != nullptr ? soundTemplate->GetLength() : 0.0f; }
    virtual uint64_t GetEndDspClock() { return 0; }
    virtual uint64_t GetStartDspClock() { return 0; }
    virtual void SetSoundGroup(int32_t index)
    {
        groupIndex = index;
        ApplyGroup();
    }
    virtual void ApplyVolume() {}
    virtual void ApplyPitch() {}
    virtual void SetDopplerLevel(float /*level*/) {}
    virtual void ApplyMinMaxDistance() {}
    virtual void ApplyPosition() {}
    virtual void Unused16() {}
    virtual void ApplyGroup() {}

    void SetPosition(const CMatVector3& value)
    {
        position = value;
        ApplyPosition();
    }
    // Clamped to 0 .. 1.
    void SetVolume(float value);
    float GetVolume() const { return volume; }
    const CMatVector3& GetSoundPosition() const { return position; }
    int32_t GetSoundGroup() const { return groupIndex; }
    CSndSoundTemplate* GetTemplate() const { return soundTemplate; }

    // Set, then applied through the matching Apply operation.
    float pitch = 1.0f;  // a factor on the template's frequency
    float dopplerLevel = 0.0f;
    float minDistance = 1.0f;
    float maxDistance = 10.0f;

protected:
    float volume = 1.0f;
    CMatVector3 position;
    int32_t groupIndex;
    CSndSoundTemplate* soundTemplate;  // not counted
};

class CSndStream : public CBaseReferenceable, public CSndChannelOwner {
public:
    CSndStream() : CBaseReferenceable(1) {}
    ~CSndStream() override = default;

    virtual bool Play(bool loop) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    // Seconds; buffered: as heard rather than as decoded.
    virtual float GetPosition(bool buffered) = 0;
    virtual float GetLength() = 0;
    virtual void Unused8() {}
    virtual void Unused9() {}
};

class CSndPlaylist : public CSndChannelOwner, public CBaseSmallObject<>, public CBaseReferenceable {
public:
    CSndPlaylist() : CBaseReferenceable(1) {}
    ~CSndPlaylist() override = default;

    // The index of the entry playing; -1 when none.
    virtual int32_t GetCurrentEntry(bool /*buffered*/) { return -1; }
    virtual bool SetEntry(int32_t /*index*/, CSndStream* /*stream*/) { return false; }
    virtual bool SetSentence(const std::vector<int32_t>& /*entries*/) { return true; }
    virtual void GetSentence(std::vector<int32_t>& entries) { entries.clear(); }
    // Seconds into the playlist, and into the current entry; -1 when none.
    virtual float GetPosition(bool /*buffered*/) { return -1.0f; }
    virtual float GetEntryPosition(bool /*buffered*/) { return -1.0f; }
    virtual CSndStream* GetEntry(int32_t /*index*/) { return nullptr; }
    virtual const CSndStream* GetEntry(int32_t /*index*/) const { return nullptr; }
    virtual int32_t GetEntryCount() const { return 0; }
    virtual bool Play(bool /*loop*/) { return false; }
    virtual void Stop() {}
    virtual void Pause(bool /*rewind*/) {}
    virtual void SetVolume(float /*volume*/) {}
    virtual float GetVolume() { return 0.0f; }
    virtual void Clear() {}
    virtual void ApplyPosition() {}
    virtual void ApplyGroup() {}
    virtual void ApplyMinMaxDistance() {}

    void SetPosition(const CMatVector3& value)
    {
        position = value;
        ApplyPosition();
    }
    const CMatVector3& GetPlaylistPosition() const { return position; }

    int32_t groupIndex = 3;  // music
    float minDistance = 1.0f;
    float maxDistance = 10.0f;

protected:
    CMatVector3 position;
};

// The entries of a playlist, as every back end keeps them: one reference
// per stream, null entries allowed.
// Puts the stream at the index, taking a reference to it and releasing the
// one it replaces; false outside the list.
bool SndSetPlaylistEntry(std::vector<CSndStream*>& entries, int32_t index, CSndStream* stream);
// The stream at the index, or null outside the list.
CSndStream* SndGetPlaylistEntry(const std::vector<CSndStream*>& entries, int32_t index);
// Empties the list first, then releases each stream.
void SndReleasePlaylistEntries(std::vector<CSndStream*>& entries);

class CSndSoundGroup {
public:
    virtual void SetPitch(float pitch) = 0;
    virtual void SetVolume(float volume) = 0;
    virtual void SetMute(bool mute) = 0;
    virtual ~CSndSoundGroup() = default;
};

// The group of back ends without groups: every operation does nothing.
class CSndSoundGroupNull : public CSndSoundGroup {
public:
    void SetPitch(float) override {}
    void SetVolume(float) override {}
    void SetMute(bool) override {}
};
