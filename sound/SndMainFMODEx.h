// The FMOD Ex back end, the one the game runs on: every sound file is read
// through the game's file system (mounted archives first, then disk), the
// eight volume groups are FMOD channel groups, templates come from the
// sub-sounds of preloaded sound banks or from single files, and streams and
// playlists are the FMOD Ex kinds. Main thread only; FMOD may call the file
// callbacks from its own threads, each on its own handle.
#pragma once

#include "platform/fmod/fmod.hpp"
#include "sound/SndMain.h"
#include "sound/SndObjectsFMODEx.h"

#include <map>
#include <string>
#include <vector>

class CSndMainFMODEx : public CSndMain {
public:
    // The game leaves the output to FMOD; tests and tools pick a headless
    // one. IsStarted tells whether the system started.
    explicit CSndMainFMODEx(FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT);
    ~CSndMainFMODEx() override;

    // SndCreateMain's maker: a started back end, or null.
    static CSndMain* Make(HWND window);

    void Update() override;
    uint64_t GetDspClock() override;
    float GetSampleRate() override;
    // A sound bank whose sub-sounds then serve as templates by name; a file
    // that does not load is ignored.
    void PreloadSound(const std::string& fileName) override;
    bool LoadSoundTemplate(const std::string& name, int32_t bufferCount, int32_t maxInstances, bool is3D,
                           bool furtherFlag) override;
    // Each call on a loaded name adds a reference; the call that loads it
    // does not.
    CSndSoundTemplate* GetSoundTemplate(const std::string& name, bool is3D, bool furtherFlag,
                                        int32_t maxInstances) override;
    CSndSound* CreateSound(const std::string& name, bool is3D, bool furtherFlag, int32_t maxInstances) override;
    CSndStream* CreateStreamFromMemory(const void* data, uint32_t length, bool copy) override;
    CSndStream* CreateStream(const std::string& fileName) override;
    CSndPlaylist* CreatePlaylist(const std::vector<CSndStream*>& streams, bool is3D) override;
    // The velocity is the position change over the frame time (the raw
    // change when the frame time is not positive).
    void SetListener(const CMatMatrix43& pose, float frameTime) override;
    void Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) override;
    void SetMuteAll(bool mute) override;
    // Indices outside 0 to 7 get the base's null group.
    CSndSoundGroup* GetSoundGroup(int32_t index) override;
    void* GetOutputHandle() override;

    bool IsStarted() const { return started; }
    FMOD::System* GetSystem() const { return system; }
    // The channel group of a group index, or null outside 0 to 7.
    FMOD::ChannelGroup* GetChannelGroup(int32_t index) const;
    size_t GetBankCount() const { return banks.size(); }

    // The file callbacks: streams of the game's file system. A read or seek
    // past the end delivers what is left and answers FMOD_ERR_FILE_EOF.
    static FMOD_RESULT F_CALLBACK FileOpen(const char* name, int unicode, unsigned int* filesize, void** handle,
                                           void** userdata);
    static FMOD_RESULT F_CALLBACK FileClose(void* handle, void* userdata);
    static FMOD_RESULT F_CALLBACK FileRead(void* handle, void* buffer, unsigned int sizebytes,
                                           unsigned int* bytesread, void* userdata);
    static FMOD_RESULT F_CALLBACK FileSeek(void* handle, unsigned int pos, void* userdata);

private:
    FMOD::System* system = nullptr;
    std::vector<FMOD::Sound*> banks;
    CSndSoundGroupFMODEx* groups[kGroupCount] = {};
    bool started = false;
};
