// A sound service that keeps the volume each group was last given (-1 for
// none), for tests of what the game's settings do to the sound groups.
#pragma once

#include "sound/SndMain.h"
#include "sound/SndObjects.h"

#include <cstdint>
#include <string>

class CVolumeSound : public CSndMain {
public:
    class CGroup : public CSndSoundGroup {
    public:
        void SetPitch(float) override {}
        void SetVolume(float value) override { volume = value; }
        void SetMute(bool) override {}
        float volume = -1.0f;
    };
    void Update() override {}
    bool LoadSoundTemplate(const std::string&, int32_t, int32_t, bool, bool) override { return false; }
    CSndSoundTemplate* GetSoundTemplate(const std::string&, bool, bool, int32_t) override { return nullptr; }
    CSndSound* CreateSound(const std::string&, bool, bool, int32_t) override { return nullptr; }
    void SetListener(const CMatMatrix43&, float) override {}
    void Set3DSettings(float, float, float) override {}
    void SetMuteAll(bool) override {}
    CSndSoundGroup* GetSoundGroup(int32_t index) override
    {
        return index >= 0 && index < kGroupCount ? &groups[index] : nullptr;
    }
    void* GetOutputHandle() override { return nullptr; }
    CGroup groups[kGroupCount];
};
