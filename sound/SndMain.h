// The sound service: one abstract singleton through which every sound,
// stream, playlist and sound template is made; it keeps the 3-D listener,
// mutes everything, hands out the eight volume groups and is updated once
// per frame. SndCreateMain picks the back end once at start-up.
// Main thread only.
#pragma once

#include "math/MatMatrix.h"
#include "platform/win32/Win32Types.h"
#include "sound/SndObjects.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CSndMain {
public:
    // Group indices as the game uses them.
    static constexpr int32_t kGroup2D = 0;
    static constexpr int32_t kGroup3D = 1;
    static constexpr int32_t kGroupAmbient = 2;
    static constexpr int32_t kGroupMusic = 3;
    static constexpr int32_t kGroupVoices = 4;
    static constexpr int32_t kGroupCount = 8;

    // The current back end, or null.
    static CSndMain* GetInstance() { return instance; }

    virtual void Update() = 0;
    // The mixer clock in output samples.
    virtual uint64_t GetDspClock() { return 0; }
    virtual float GetSampleRate() { return 48000.0f; }
    // A sound file whose sub-sounds later serve as templates.
    virtual void PreloadSound(const std::string& /*fileName*/) {}
    virtual bool IsReady() { return true; }
    // Makes sure a template for the name is loaded: true when it is.
    // The buffer count matters to DirectSound 8 only.
    virtual bool LoadSoundTemplate(const std::string& name, int32_t bufferCount, int32_t maxInstances, bool is3D,
                                   bool furtherFlag) = 0;
    // A counted reference, or null.
    virtual CSndSoundTemplate* GetSoundTemplate(const std::string& name, bool is3D, bool furtherFlag,
                                                int32_t maxInstances) = 0;
    virtual CSndSound* CreateSound(const std::string& name, bool is3D, bool furtherFlag, int32_t maxInstances) = 0;
    // Copy false: the memory must outlive the stream.
    virtual CSndStream* CreateStreamFromMemory(const void* /*data*/, uint32_t /*length*/, bool /*copy*/)
    {
        return nullptr;
    }
    virtual CSndStream* CreateStream(const std::string& /*fileName*/) { return nullptr; }
    virtual CSndPlaylist* CreatePlaylist(const std::vector<CSndStream*>& /*streams*/, bool /*is3D*/)
    {
        return nullptr;
    }
    // Rows: x axis, up, forward, position. Frame time in seconds.
    virtual void SetListener(const CMatMatrix43& pose, float frameTime) = 0;
    virtual void Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) = 0;
    virtual void SetMuteAll(bool mute) = 0;
    virtual void Unused14() {}
    // Indices 0 to 7.
    virtual CSndSoundGroup* GetSoundGroup(int32_t index);
    virtual void* GetOutputHandle() = 0;
    // Clears the singleton.
    virtual ~CSndMain();

    // The first search folder + the lower-cased name (with '\' for '/')
    // that the file system has, on disk or in a mounted archive. The path
    // is left as it was when none has it.
    bool FindSoundFile(const std::string& name, std::string& path) const;

    // Forgets the template without deleting it: a template's Unregister.
    void RemoveTemplate(const CSndSoundTemplate* soundTemplate);
    size_t GetTemplateCount() const { return registry.size(); }

    bool IsMuted() const { return muted; }
    const CMatMatrix43& GetListener() const { return listener; }

    // Prefixes tried in front of a sound name, in order; the first is the
    // name as given. Callers append to it.
    std::vector<std::string> searchFolders;

protected:
    CSndMain();
    CSndMain(const CSndMain&) = delete;
    CSndMain& operator=(const CSndMain&) = delete;

    // The lower-cased name as the template registries key it.
    static std::string TemplateKey(const std::string& name);
    // A counted reference to the template registered under the name; else
    // the one loading registers, whose first count is the caller's. Null
    // when nothing loads.
    CSndSoundTemplate* ReferenceTemplate(const std::string& name, int32_t maxInstances, bool is3D,
                                         bool furtherFlag);
    // Deletes the templates still registered; a back end calls it before
    // it lets go of what they play on.
    void DeleteTemplates();

    // The loaded templates by TemplateKey, owned by the back end.
    std::map<std::string, CSndSoundTemplate*> registry;

    bool muted = false;
    CMatMatrix43 listener;

private:
    friend void SndCreateMain(int32_t type, HWND window);
    static inline CSndMain* instance = nullptr;
};

// Back-end types.
constexpr int32_t kSndMainDX8 = 0;
constexpr int32_t kSndMainFMODEx = 1;
constexpr int32_t kSndMainNull = 2;

// Makes the back end of the type and stores it as the singleton, unless
// one exists already. Type 1 falls back to the null back end when FMOD Ex
// does not start; other types than 0 to 2 make nothing.
void SndCreateMain(int32_t type, HWND window);

// How SndCreateMain makes the DirectSound 8 (type 0) and FMOD Ex (type 1)
// back ends: a started back end, or null when it did not start. Type 0
// starts with SndMakeMainDX8, type 1 with CSndMainFMODEx::Make. Without a
// maker, type 0 makes nothing and type 1 counts as not started.
using SndMainMaker = CSndMain* (*)(HWND window);
void SndSetMainMaker(int32_t type, SndMainMaker maker);

// A found sound file's bytes, read whole through a non-optional stream (a
// file that cannot be read is fatal). Empty for an empty file, and should
// the exit hook return.
std::vector<uint8_t> SndLoadFile(const std::string& path);
