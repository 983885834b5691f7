// The silent back end: every creation succeeds with objects that play
// nothing, report plausible values and keep the reference rules of the
// other back ends, so the game runs without audio and without special
// cases. Made for the sound-off setting and when FMOD Ex cannot start.
#pragma once

#include "sound/SndMain.h"

#include <map>
#include <string>
#include <vector>

class CSndMainNull;

class CSndSoundTemplateNull : public CSndSoundTemplate {
public:
    CSndSoundTemplateNull(CSndMainNull* owner, bool is3D, int32_t maxInstances);

    CSndSound* CreateSound() override;
    void Unregister() override;

    CSndMainNull* GetOwner() const { return owner; }

private:
    CSndMainNull* owner;
};

class CSndSoundNull : public CSndSound {
public:
    explicit CSndSoundNull(CSndSoundTemplateNull* soundTemplate) : CSndSound(soundTemplate) {}

    void ReleaseChannel() override {}
    // False while the back end is muted.
    bool Play(bool loop, bool linearRolloff, uint64_t startClock) override;
    void Stop(uint64_t /*endClock*/) override {}
    // Always: a silent sound never ends.
    bool IsPlaying() override { return true; }
};

class CSndStreamNull : public CSndStream {
public:
    explicit CSndStreamNull(CSndMainNull* owner) : owner(owner) {}

    void ReleaseChannel() override {}
    bool Play(bool /*loop*/) override { return true; }
    void Stop() override {}
    bool IsPlaying() override { return true; }
    void SetVolume(float /*volume*/) override {}
    float GetVolume() override { return 1.0f; }
    float GetPosition(bool /*buffered*/) override { return 0.0f; }
    float GetLength() override { return 1.0f; }

private:
    [[maybe_unused]] CSndMainNull* owner;
};

class CSndPlaylistNull : public CSndPlaylist {
public:
    // One reference is added to each stream; the sentence is 0 to n - 1.
    CSndPlaylistNull(CSndMainNull* owner, const std::vector<CSndStream*>& streams);
    ~CSndPlaylistNull() override;

    void ReleaseChannel() override {}
    int32_t GetCurrentEntry(bool /*buffered*/) override { return 0; }
    bool SetEntry(int32_t index, CSndStream* stream) override;
    // Stores the entries and answers false, as this back end always has.
    bool SetSentence(const std::vector<int32_t>& entries) override;
    void GetSentence(std::vector<int32_t>& entries) override { entries = sentence; }
    float GetPosition(bool /*buffered*/) override { return 0.0f; }
    float GetEntryPosition(bool /*buffered*/) override { return 0.0f; }
    CSndStream* GetEntry(int32_t index) override;
    const CSndStream* GetEntry(int32_t index) const override;
    int32_t GetEntryCount() const override { return int32_t(entries.size()); }
    bool Play(bool /*loop*/) override { return true; }
    float GetVolume() override { return 1.0f; }
    // Drops every entry; the sentence stays.
    void Clear() override;

private:
    [[maybe_unused]] CSndMainNull* owner;
    std::vector<CSndStream*> entries;
    std::vector<int32_t> sentence;
};

class CSndMainNull : public CSndMain {
public:
    CSndMainNull() = default;
    ~CSndMainNull() override;

    void Update() override {}
    bool LoadSoundTemplate(const std::string& name, int32_t bufferCount, int32_t maxInstances, bool is3D,
                           bool furtherFlag) override;
    CSndSoundTemplate* GetSoundTemplate(const std::string& name, bool is3D, bool furtherFlag,
                                        int32_t maxInstances) override;
    CSndSound* CreateSound(const std::string& name, bool is3D, bool furtherFlag, int32_t maxInstances) override;
    CSndStream* CreateStream(const std::string& fileName) override;
    CSndPlaylist* CreatePlaylist(const std::vector<CSndStream*>& streams, bool is3D) override;
    void SetListener(const CMatMatrix43& pose, float /*frameTime*/) override { listener = pose; }
    void Set3DSettings(float, float, float) override {}
    void SetMuteAll(bool mute) override { muted = mute; }
    void* GetOutputHandle() override { return nullptr; }

};
