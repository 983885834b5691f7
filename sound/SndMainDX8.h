// The DirectSound 8 back end: sound templates read from wave files into
// secondary buffers, one buffer per instance playing at once, and a 3-D
// listener. It has no streams, playlists or volume groups, and reads sound
// files from disk or program resources only, not from archives.
#pragma once

#include "platform/dsound/dsound.h"
#include "sound/SndMain.h"
#include "sound/SndWaveReader.h"

#include <map>
#include <string>
#include <vector>

class CSndMainDX8;

class CSndSoundTemplateDX8 : public CSndSoundTemplate {
public:
    // A handed-out buffer: its slot and the stamp the slot had then. A
    // slot handed to another sound since has a new stamp.
    struct SHandle {
        uint32_t index = 0;
        uint32_t stamp = 0xFFFFFFFFu;
    };

    // Reads the wave file and makes bufferCount buffers at once.
    CSndSoundTemplateDX8(CSndMainDX8* owner, bool is3D, int32_t maxBuffers, const std::string& path,
                         int32_t bufferCount);
    ~CSndSoundTemplateDX8() override;

    CSndSound* CreateSound() override;
    // The format's samples per second (0 without a format).
    int32_t GetFrequency() const override;
    float GetLength() const override { return length; }
    void Unregister() override;

    // The first buffer that is not playing, or a new one below the maximum.
    bool HandOut(SHandle& handle);
    // Null when the handle's slot went to another sound.
    IDirectSoundBuffer* GetBuffer(const SHandle& handle) const;
    IDirectSound3DBuffer* GetBuffer3D(const SHandle& handle) const;
    void StopAll();

    CSndMainDX8* GetOwner() const { return owner; }
    DWORD GetBufferFlags() const { return desc.dwFlags; }
    uint32_t GetDataSize() const { return dataSize; }
    size_t GetBufferCount() const { return slots.size(); }
    const CSndWaveReader& GetReader() const { return reader; }

private:
    struct SSlot {
        IDirectSoundBuffer* buffer = nullptr;
        IDirectSound3DBuffer* buffer3D = nullptr;
        uint32_t stamp = 0;
    };

    // The slot the handle still holds, or null.
    const SSlot* SlotOf(const SHandle& handle) const;
    bool AddBuffer();
    void Fill(IDirectSoundBuffer* buffer);
    // True when the buffer had been lost and was restored.
    static bool Restore(IDirectSoundBuffer* buffer);

    CSndMainDX8* owner;
    CSndWaveReader reader;
    uint32_t dataSize = 0;
    std::vector<SSlot> slots;
    DSBUFFERDESC desc = {};
    float length = 1.0f;
    uint32_t nextStamp = 1;
};

class CSndSoundDX8 : public CSndSound {
public:
    explicit CSndSoundDX8(CSndSoundTemplateDX8* soundTemplate);
    ~CSndSoundDX8() override;

    void ReleaseChannel() override {}
    // False while the back end is muted or when no buffer is free.
    bool Play(bool loop, bool linearRolloff, uint64_t startClock) override;
    void Stop(uint64_t endClock) override;
    bool IsPlaying() override;
    // Hundredths of a decibel: volume x 10000 - 10000.
    void ApplyVolume() override;
    void ApplyPitch() override;
    // Takes effect at the next Play.
    void ApplyMinMaxDistance() override;

    const DS3DBUFFER& GetParameters3D() const { return parameters3D; }
    // The buffer it holds, or null once another sound was handed it.
    IDirectSoundBuffer* GetBuffer() const { return own->GetBuffer(handle); }

private:
    void StopBuffer();

    CSndSoundTemplateDX8* own;
    CSndSoundTemplateDX8::SHandle handle;
    DS3DBUFFER parameters3D;
};

class CSndMainDX8 : public CSndMain {
public:
    explicit CSndMainDX8(HWND window);
    ~CSndMainDX8() override;

    void Update() override {}
    bool LoadSoundTemplate(const std::string& name, int32_t bufferCount, int32_t maxBuffers, bool is3D,
                           bool furtherFlag) override;
    CSndSoundTemplate* GetSoundTemplate(const std::string& name, bool is3D, bool furtherFlag,
                                        int32_t maxInstances) override;
    CSndSound* CreateSound(const std::string& name, bool is3D, bool furtherFlag, int32_t maxInstances) override;
    void SetListener(const CMatMatrix43& pose, float frameTime) override;
    void Set3DSettings(float, float, float) override {}
    // Muting stops and rewinds every buffer.
    void SetMuteAll(bool mute) override;
    void* GetOutputHandle() override { return directSound; }

    IDirectSound8* GetDirectSound() const { return directSound; }
    const DS3DLISTENER& GetListenerParameters() const { return listenerParameters; }

private:
    IDirectSound8* directSound = nullptr;
    IDirectSound3DListener* listener3D = nullptr;
    DS3DLISTENER listenerParameters = {};
};

// The maker SndCreateMain uses for back-end type 0.
CSndMain* SndMakeMainDX8(HWND window);
