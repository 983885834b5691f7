// A recording back end for the ambient tests: templates are made for any
// name but those beginning with "missing", sounds play until the test ends
// them, and every Play, stream and playlist is logged with the settings it
// was given.
#pragma once

#include "base/BaseMemoryStream.h"
#include "sound/SndAmbientScene.h"
#include "sound/SndMain.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Templates point to the recorder and the recorder holds templates, so the bodies that need both
// are defined below the two classes.
class CSndMainRecorder;

// The settings as they stood when Play was called. loop starts true and linearRolloff false, the
// opposite of what the ambient tests expect, so a field that is not filled in shows up.
struct SRecordedPlay {
    std::string name;
    CMatVector3 position;
    float volume = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    int32_t group = -1;
    bool loop = true;
    bool linearRolloff = false;
};

class CRecordedTemplate : public CSndSoundTemplate {
public:
    CRecordedTemplate(CSndMainRecorder* owner, std::string name, bool is3D, int32_t maxInstances)
        : CSndSoundTemplate(is3D, maxInstances), owner(owner), name(std::move(name))
    {
    }
    CSndSound* CreateSound() override;
    void Unregister() override;

    // Used when making sounds and when unregistering, so the recorder must outlive its templates'
    // use.
    CSndMainRecorder* owner;
    std::string name;
};

class CRecordedSound : public CSndSound {
public:
    explicit CRecordedSound(CRecordedTemplate* soundTemplate) : CSndSound(soundTemplate) {}
    ~CRecordedSound() override;

    void ReleaseChannel() override {}
    bool Play(bool loop, bool linearRolloff, uint64_t startClock) override;
    // Only marks the sound; it stays in the recorder's list until it is destroyed.
    void Stop(uint64_t) override { playing = false; }
    bool IsPlaying() override { return playing; }

    bool playing = false;
};

class CRecordedStream : public CSndStream {
public:
    // Keeps the pointer and the length without copying the data, which must therefore stay valid
    // for anyone who reads it through the stream.
    CRecordedStream(const void* data, uint32_t length) : data(data), length(length) {}
    void ReleaseChannel() override {}
    bool Play(bool) override { return true; }
    void Stop() override {}
    bool IsPlaying() override { return true; }
    void SetVolume(float) override {}
    float GetVolume() override { return 1.0f; }
    float GetPosition(bool) override { return 0.0f; }
    float GetLength() override { return 1.0f; }

    const void* data;
    uint32_t length;
};

class CRecordedPlaylist : public CSndPlaylist {
public:
    // Takes a reference on each stream and gives it back in the destructor, so the streams live at
    // least as long as the playlist, whatever the channel does with its own.
    explicit CRecordedPlaylist(const std::vector<CSndStream*>& streams) : entries(streams)
    {
        for (CSndStream* stream : entries)
            stream->AddReference();
    }
    ~CRecordedPlaylist() override
    {
        for (CSndStream* stream : entries)
            stream->Release();
    }
    void ReleaseChannel() override {}
    bool Play(bool loop) override
    {
        playing = true;
        looping = loop;
        return true;
    }
    void Stop() override { playing = false; }
    void SetVolume(float value) override { volume = value; }
    float GetVolume() override { return volume; }
    // Copies the base class's value only when applied: a group that was set but not applied stays
    // -1 here. The distances below work the same way.
    void ApplyGroup() override { appliedGroup = groupIndex; }
    void ApplyMinMaxDistance() override
    {
        appliedMin = minDistance;
        appliedMax = maxDistance;
    }

    std::vector<CSndStream*> entries;
    bool playing = false;
    bool looping = false;
    float volume = 0.0f;
    int32_t appliedGroup = -1;
    float appliedMin = 0.0f;
    float appliedMax = 0.0f;
};

class CSndMainRecorder : public CSndMain {
public:
    // Sounds reach the recorder through this static pointer, so only one recorder may be in use at
    // a time; a newer one takes over.
    CSndMainRecorder() { instanceOfTest = this; }
    // Deletes what is left in the map whatever its reference count, so scenes that hold templates
    // have to be destroyed first.
    ~CSndMainRecorder() override
    {
        for (auto& entry : templates)
            delete entry.second;
    }

    void Update() override {}
    bool LoadSoundTemplate(const std::string& name, int32_t, int32_t maxInstances, bool is3D, bool) override
    {
        const std::string key = TemplateKey(name);
        // A name already loaded keeps the settings of its first load; is3D and maxInstances of
        // later calls are ignored.
        if (templates.count(key) != 0)
            return true;
        // rfind limited to position 0 is a test for a beginning; a key with "missing" further in
        // is accepted.
        if (key.rfind("missing", 0) == 0)
            return false;
        templates[key] = new CRecordedTemplate(this, key, is3D, maxInstances);
        return true;
    }
    CSndSoundTemplate* GetSoundTemplate(const std::string& name, bool is3D, bool furtherFlag,
                                        int32_t maxInstances) override
    {
        if (!LoadSoundTemplate(name, maxInstances, maxInstances, is3D, furtherFlag))
            return nullptr;
        // The successful load guarantees the key, so the map's operator[] cannot insert a null
        // here.
        CRecordedTemplate* found = templates[TemplateKey(name)];
        // The reference belongs to the caller, who has to release it.
        found->AddReference();
        return found;
    }
    CSndSound* CreateSound(const std::string& name, bool is3D, bool furtherFlag, int32_t maxInstances) override
    {
        if (!LoadSoundTemplate(name, maxInstances, maxInstances, is3D, furtherFlag))
            return nullptr;
        return templates[TemplateKey(name)]->CreateSound();
    }
    CSndStream* CreateStreamFromMemory(const void* data, uint32_t length, bool) override
    {
        return new CRecordedStream(data, length);
    }
    CSndPlaylist* CreatePlaylist(const std::vector<CSndStream*>& streams, bool) override
    {
        auto made = new CRecordedPlaylist(streams);
        // Logged but owned by the caller: the pointer is dead once the playlist is destroyed, so
        // tests clear the log between scenes.
        playlists.push_back(made);
        return made;
    }
    void SetListener(const CMatMatrix43& pose, float) override { listener = pose; }
    void Set3DSettings(float, float, float) override {}
    void SetMuteAll(bool mute) override { muted = mute; }
    void* GetOutputHandle() override { return nullptr; }

    // Sets only the position; the other rows stay as a new matrix has them.
    void SetListenerPosition(float x, float y, float z)
    {
        CMatMatrix43 pose;
        pose.row3 = CMatVector3(x, y, z);
        SetListener(pose, 0.0f);
    }
    // Every sound made so far reports that it has ended.
    void EndAllSounds()
    {
        // The sounds stay alive and listed; a channel finds out at its next Update.
        for (CRecordedSound* sound : sounds)
            sound->playing = false;
    }
    int32_t GetReferences(const std::string& name) const
    {
        // The name is looked up as given, not passed through TemplateKey, so it must already be in
        // the form of a key. find keeps the query from adding an entry; a name that was not loaded
        // counts 0.
        auto found = templates.find(name);
        return found == templates.end() ? 0 : found->second->GetReferenceCount();
    }

    static inline CSndMainRecorder* instanceOfTest = nullptr;
    std::map<std::string, CRecordedTemplate*> templates;
    std::vector<CRecordedSound*> sounds;  // alive
    std::vector<CRecordedPlaylist*> playlists;  // made, not owned
    std::vector<SRecordedPlay> plays;
};

inline CSndSound* CRecordedTemplate::CreateSound()
{
    auto made = new CRecordedSound(this);
    owner->sounds.push_back(made);
    return made;
}

inline void CRecordedTemplate::Unregister()
{
    // Removes the template from the map but does not delete it, so the recorder's destructor will
    // not delete it a second time.
    owner->templates.erase(name);
}

// Keeps the list to living sounds, on which EndAllSounds depends: a sound left in it would be
// written to after its destruction.
inline CRecordedSound::~CRecordedSound()
{
    auto& sounds = CSndMainRecorder::instanceOfTest->sounds;
    for (size_t i = 0; i < sounds.size(); ++i) {
        if (sounds[i] == this) {
            sounds.erase(sounds.begin() + long(i));
            break;
        }
    }
}

// Takes a copy of the settings, so changes after Play do not show in the log, and counts as
// started whatever the start clock says.
inline bool CRecordedSound::Play(bool loop, bool linearRolloff, uint64_t)
{
    SRecordedPlay play;
    play.name = static_cast<CRecordedTemplate*>(soundTemplate)->name;
    play.position = position;
    play.volume = volume;
    play.minDistance = minDistance;
    play.maxDistance = maxDistance;
    play.group = groupIndex;
    play.loop = loop;
    play.linearRolloff = linearRolloff;
    CSndMainRecorder::instanceOfTest->plays.push_back(play);
    playing = true;
    return true;
}

// A scripted source of draws for the ambient channels, repeated when used up.
class CScriptedDraws {
public:
    // Starts the script over and installs it globally, where it stays until Reset or another Set.
    static void Set(std::vector<int32_t> values)
    {
        draws = std::move(values);
        next = 0;
        SndAmbientSetRandom(&Draw);
    }
    static void Reset() { SndAmbientSetRandom(nullptr); }

private:
    static int32_t Draw()
    {
        // Without this the remainder below would divide by zero.
        if (draws.empty())
            return 0;
        // The position keeps growing and the remainder wraps it: with three values the fourth draw
        // is the first again.
        const int32_t value = draws[next % draws.size()];
        ++next;
        return value;
    }
    static inline std::vector<int32_t> draws;
    static inline size_t next = 0;
};

inline std::unique_ptr<CSndAmbientScene> ReadAmbientScene(const std::vector<uint8_t>& bytes, bool swap = false,
                                                          uint64_t* left = nullptr)
{
    // The stream ends with this function, so the scene has to read all it needs in its
    // constructor.
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, swap);
    auto scene = std::make_unique<CSndAmbientScene>(stream, 0);
    if (left != nullptr)
        *left = stream.Available();
    return scene;
}
