/*
 * Plays sounds through DirectSound 8. A template owns a pool of identical buffers filled from one
 * wave file, and a sound borrows one of them for each Play. The loan is a handle of slot index and
 * stamp: handing the slot out again changes its stamp, so the earlier borrower's handle stops
 * matching and its calls do nothing. The main object owns the device, which has to outlive the
 * templates' buffers.
 */
#include "sound/SndMainDX8.h"

#include "filesystem/FsFileSystem.h"
#include "platform/win32/Win32Time.h"

#include <algorithm>
#include <cstring>

namespace {

// The template's rate times the pitch, truncated; a pitch that leaves the
// range gives a value SetFrequency refuses instead of a wrapped one.
DWORD FrequencyOf(int32_t rate, float pitch)
{
    const double value = double(rate) * double(pitch);
    // Written as a negated comparison so that a NaN is refused too. A rate of 22050 at pitch 1.5
    // gives 33075, while 44100 at pitch 5 gives 220500 and is out of range.
    if (!(value >= 0.0) || value > double(DSBFREQUENCY_MAX))
        return DSBFREQUENCY_MAX + 1;
    return DWORD(value);
}

}  // namespace

CSndSoundTemplateDX8::CSndSoundTemplateDX8(CSndMainDX8* owner, bool is3D, int32_t maxBuffers,
                                           const std::string& path, int32_t bufferCount)
    : CSndSoundTemplate(is3D, maxBuffers), owner(owner)
{
    reader.Open(path);
    dataSize = reader.GetSize();
    desc.dwSize = kDsBufferDescSize;
    desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | (is3D ? DSBCAPS_CTRL3D : 0);
    desc.dwBufferBytes = dataSize;
    // Points into the reader's own format, so the reader has to stay open as long as buffers can
    // still be added.
    desc.lpwfxFormat = const_cast<LPWAVEFORMATEX>(reader.GetFormat());
    const WAVEFORMATEX* format = reader.GetFormat();
    // Length in seconds: 176400 bytes at 88200 bytes per second make 2. Without data or a byte
    // rate the division is skipped.
    if (dataSize != 0 && format != nullptr && format->nAvgBytesPerSec != 0)
        length = float(dataSize) / float(format->nAvgBytesPerSec);
    // These buffers are made in advance; HandOut adds more on demand up to the instance limit.
    for (int32_t i = 0; i < bufferCount; ++i)
        AddBuffer();
}

CSndSoundTemplateDX8::~CSndSoundTemplateDX8()
{
    // The 3-D interface holds a COM reference of its own, so both pointers need a Release.
    for (SSlot& slot : slots) {
        if (slot.buffer3D != nullptr)
            slot.buffer3D->Release();
        if (slot.buffer != nullptr)
            slot.buffer->Release();
    }
}

CSndSound* CSndSoundTemplateDX8::CreateSound()
{
    return new CSndSoundDX8(this);
}

int32_t CSndSoundTemplateDX8::GetFrequency() const
{
    const WAVEFORMATEX* format = reader.GetFormat();
    return format != nullptr ? int32_t(format->nSamplesPerSec) : 0;
}

void CSndSoundTemplateDX8::Unregister()
{
    owner->RemoveTemplate(this);
}

bool CSndSoundTemplateDX8::AddBuffer()
{
    IDirectSound8* directSound = owner->GetDirectSound();
    // A template without format or data gets no buffers; its sounds stay
    // silent.
    IDirectSoundBuffer* buffer = nullptr;
    if (directSound == nullptr || FAILED(directSound->CreateSoundBuffer(&desc, &buffer, nullptr)) ||
        buffer == nullptr)
        return false;
    Fill(buffer);
    SSlot slot;
    slot.buffer = buffer;
    // The interface exists only for buffers created with DSBCAPS_CTRL3D. If the query fails the
    // slot is still kept, with a null pointer that Play takes as a sound without 3-D.
    if (Is3D()) {
        void* interface3D = nullptr;
        if (SUCCEEDED(buffer->QueryInterface(IID_IDirectSound3DBuffer, &interface3D)))
            slot.buffer3D = static_cast<IDirectSound3DBuffer*>(interface3D);
    }
    slots.push_back(slot);
    return true;
}

// True means the buffer's memory had been lost, so its contents are gone and the caller must fill
// it again. The loop blocks the calling thread in steps of 10 ms for as long as DirectSound still
// reports the buffer as lost.
bool CSndSoundTemplateDX8::Restore(IDirectSoundBuffer* buffer)
{
    DWORD status = 0;
    buffer->GetStatus(&status);
    if ((status & DSBSTATUS_BUFFERLOST) == 0)
        return false;
    while (buffer->Restore() == DSERR_BUFFERLOST)
        Sleep(10);
    return true;
}

void CSndSoundTemplateDX8::Fill(IDirectSoundBuffer* buffer)
{
    // A lost buffer cannot be locked, so it is restored first. The result does not matter here, as
    // the whole buffer is written anyway.
    Restore(buffer);
    void* bytes = nullptr;
    DWORD count = 0;
    // Locking the full size from offset 0 never wraps around, so the second region is not asked
    // for.
    if (FAILED(buffer->Lock(0, dataSize, &bytes, &count, nullptr, nullptr, 0)) || bytes == nullptr)
        return;
    uint8_t* out = static_cast<uint8_t*>(bytes);
    DWORD got = 0;
    // All buffers of the template share one reader, which an earlier fill has left at the end of
    // the data.
    if (reader.ResetFile())
        got = reader.Read(out, count);
    const WAVEFORMATEX* format = reader.GetFormat();
    // 8-bit PCM is unsigned with its midpoint at 128; wider samples are signed and rest at 0.
    const uint8_t silence = format != nullptr && format->wBitsPerSample == 8 ? 128 : 0;
    // Covers a short read: with 900 of 1000 bytes read, the last 100 become silence. If the reset
    // failed, the whole buffer does.
    std::memset(out + got, silence, count - got);
    buffer->Unlock(bytes, count, nullptr, 0);
}

// Takes the first buffer that is not playing, else adds one while the pool is below the instance
// limit, else fails and leaves the handle as it was. If sound A played in slot 0 with stamp 5 and
// has finished, sound B may get slot 0 with stamp 6, and A can no longer stop or change it.
bool CSndSoundTemplateDX8::HandOut(SHandle& handle)
{
    size_t index = slots.size();
    for (size_t i = 0; i < slots.size(); ++i) {
        DWORD status = 0;
        slots[i].buffer->GetStatus(&status);
        if ((status & DSBSTATUS_PLAYING) == 0) {
            index = i;
            break;
        }
    }
    if (index == slots.size()) {
        if (int32_t(slots.size()) >= GetMaxInstances() || !AddBuffer())
            return false;
        index = slots.size() - 1;
    }
    handle.index = uint32_t(index);
    handle.stamp = nextStamp++;
    slots[index].stamp = handle.stamp;
    // The memory may have been lost while the buffer lay idle, so the wave data is written again
    // before use.
    if (Restore(slots[index].buffer))
        Fill(slots[index].buffer);
    return true;
}

// The result points into the slot vector and is valid only until AddBuffer next grows it, so use
// it at once and do not keep it.
const CSndSoundTemplateDX8::SSlot* CSndSoundTemplateDX8::SlotOf(const SHandle& handle) const
{
    if (handle.index >= slots.size() || slots[handle.index].stamp != handle.stamp)
        return nullptr;
    return &slots[handle.index];
}

IDirectSoundBuffer* CSndSoundTemplateDX8::GetBuffer(const SHandle& handle) const
{
    const SSlot* slot = SlotOf(handle);
    return slot != nullptr ? slot->buffer : nullptr;
}

IDirectSound3DBuffer* CSndSoundTemplateDX8::GetBuffer3D(const SHandle& handle) const
{
    const SSlot* slot = SlotOf(handle);
    return slot != nullptr ? slot->buffer3D : nullptr;
}

// Stamps are left alone, so the sounds keep their handles and merely stop. Stop alone would keep
// the play position, hence the rewind.
void CSndSoundTemplateDX8::StopAll()
{
    for (SSlot& slot : slots) {
        slot.buffer->Stop();
        slot.buffer->SetCurrentPosition(0);
    }
}

CSndSoundDX8::CSndSoundDX8(CSndSoundTemplateDX8* soundTemplate) : CSndSound(soundTemplate), own(soundTemplate)
{
    parameters3D.dwSize = kDs3DBufferSize;
    parameters3D.vPosition = {0.0f, 0.0f, 0.0f};
    parameters3D.vVelocity = {0.0f, 0.0f, 0.0f};
    // Both cones span the full circle, so the sound is equally loud in every direction.
    parameters3D.dwInsideConeAngle = 360;
    parameters3D.dwOutsideConeAngle = 360;
    parameters3D.vConeOrientation = {0.0f, 0.0f, 1.0f};
    parameters3D.lConeOutsideVolume = 1;
    parameters3D.flMinDistance = 0.0f;
    parameters3D.flMaxDistance = 10.0f;
    parameters3D.dwMode = DS3DMODE_NORMAL;
}

CSndSoundDX8::~CSndSoundDX8()
{
    StopBuffer();
}

// Does nothing when the slot has passed to another sound, so a stale handle cannot cut that one
// off.
void CSndSoundDX8::StopBuffer()
{
    if (IDirectSoundBuffer* buffer = own->GetBuffer(handle)) {
        buffer->Stop();
        buffer->SetCurrentPosition(0);
    }
}

bool CSndSoundDX8::Play(bool loop, bool /*linearRolloff*/, uint64_t /*startClock*/)
{
    if (own->GetOwner()->IsMuted())
        return false;
    // Stopping first frees this sound's own slot for HandOut. Otherwise a replay would take a
    // second buffer and the old one would play on without a handle.
    StopBuffer();
    if (!own->HandOut(handle))
        return false;
    IDirectSoundBuffer* buffer = own->GetBuffer(handle);
    const DWORD flags = own->GetBufferFlags();
    // A handed-out buffer may still carry the settings of its last borrower, so pitch and volume
    // are set before each start.
    if ((flags & DSBCAPS_CTRLFREQUENCY) != 0)
        buffer->SetFrequency(FrequencyOf(own->GetFrequency(), pitch));
    if ((flags & DSBCAPS_CTRLVOLUME) != 0)
        buffer->SetVolume(LONG((1.0f - volume) * -4000.0f));
    IDirectSound3DBuffer* buffer3D = own->GetBuffer3D(handle);
    // The 3-D values must be in place before the buffer starts, or its first moments would use the
    // old ones.
    if (buffer3D == nullptr || SUCCEEDED(buffer3D->SetAllParameters(&parameters3D, DS3D_IMMEDIATE)))
        buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
    return true;
}

void CSndSoundDX8::Stop(uint64_t /*endClock*/)
{
    StopBuffer();
}

bool CSndSoundDX8::IsPlaying()
{
    IDirectSoundBuffer* buffer = own->GetBuffer(handle);
    DWORD status = 0;
    return buffer != nullptr && SUCCEEDED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0;
}

void CSndSoundDX8::ApplyVolume()
{
    if (IDirectSoundBuffer* buffer = own->GetBuffer(handle))
        buffer->SetVolume(LONG(volume * 10000.0f) - 10000);
}

void CSndSoundDX8::ApplyPitch()
{
    if (IDirectSoundBuffer* buffer = own->GetBuffer(handle))
        buffer->SetFrequency(FrequencyOf(own->GetFrequency(), pitch));
}

// Only stored here; the next Play passes them to the buffer, so one already playing keeps its
// distances.
void CSndSoundDX8::ApplyMinMaxDistance()
{
    parameters3D.flMinDistance = minDistance;
    parameters3D.flMaxDistance = maxDistance;
}

// Without a device the object still exists: AddBuffer then fails for each template and its sounds
// stay silent.
CSndMainDX8::CSndMainDX8(HWND window)
{
    if (FAILED(DirectSoundCreate8(nullptr, &directSound, nullptr)) || directSound == nullptr) {
        directSound = nullptr;
        return;
    }
    // Setting the primary buffer's format below requires at least the priority level.
    directSound->SetCooperativeLevel(window, DSSCL_PRIORITY);

    DSBUFFERDESC primary = {};
    primary.dwSize = kDsBufferDescSize;
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* buffer = nullptr;
    if (SUCCEEDED(directSound->CreateSoundBuffer(&primary, &buffer, nullptr)) && buffer != nullptr) {
        WAVEFORMATEX format = {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = 22050;
        // Two channels of 16 bits make 4 bytes per frame, and 22050 * 4 = 88200.
        format.nAvgBytesPerSec = 88200;
        format.nBlockAlign = 4;
        format.wBitsPerSample = 16;
        buffer->SetFormat(&format);
        buffer->Release();
    }

    // The listener can be queried only from a primary buffer created with 3-D control, so a second
    // one is requested. The listener keeps its own reference, so the buffer can be released
    // straight away.
    primary.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_PRIMARYBUFFER;
    buffer = nullptr;
    if (SUCCEEDED(directSound->CreateSoundBuffer(&primary, &buffer, nullptr)) && buffer != nullptr) {
        void* listener = nullptr;
        if (SUCCEEDED(buffer->QueryInterface(IID_IDirectSound3DListener, &listener)))
            listener3D = static_cast<IDirectSound3DListener*>(listener);
        buffer->Release();
    }
    // DirectSound checks the structure's size, so it must be set before the parameters are
    // fetched.
    listenerParameters.dwSize = kDs3DListenerSize;
    if (listener3D != nullptr)
        listener3D->GetAllParameters(&listenerParameters);
}

CSndMainDX8::~CSndMainDX8()
{
    // Must come before the device is released, and here rather than in the base destructor, which
    // runs after the device is gone.
    DeleteTemplates();
    if (listener3D != nullptr)
        listener3D->Release();
    if (directSound != nullptr)
        directSound->Release();
}

bool CSndMainDX8::LoadSoundTemplate(const std::string& name, int32_t bufferCount, int32_t maxBuffers, bool is3D,
                                    bool /*furtherFlag*/)
{
    const std::string key = TemplateKey(name);
    // A template already loaded keeps its first settings; the counts and the 3-D choice of this
    // call are ignored.
    if (registry.count(key) != 0)
        return true;
    const CFsFileSystem* files = CFsFileSystem::GetInstance();
    for (const std::string& folder : searchFolders) {
        const std::string candidate = folder + name;
        if (files->FileExists(candidate, false)) {
            registry[key] = new CSndSoundTemplateDX8(this, is3D, maxBuffers, candidate, bufferCount);
            return true;
        }
    }
    return false;
}

CSndSoundTemplate* CSndMainDX8::GetSoundTemplate(const std::string& name, bool /*is3D*/, bool /*furtherFlag*/,
                                                 int32_t maxInstances)
{
    // Every holder releases what it was given, as with the other back ends;
    // a template handed out without a count would be freed twice.
    return ReferenceTemplate(name, maxInstances, false, false);
}

CSndSound* CSndMainDX8::CreateSound(const std::string& name, bool /*is3D*/, bool /*furtherFlag*/,
                                    int32_t /*maxInstances*/)
{
    // A newly loaded template gets three buffers and a limit of three, so a fourth sound played at
    // the same time gets no buffer and its Play returns false.
    if (!LoadSoundTemplate(name, 3, 3, false, false))
        return nullptr;
    return registry[TemplateKey(name)]->CreateSound();
}

void CSndMainDX8::SetListener(const CMatMatrix43& pose, float /*frameTime*/)
{
    // Stored even without a 3-D listener, because the ambient scene reads the position from here.
    listener = pose;
    if (listener3D != nullptr)
        listener3D->SetPosition(pose.row3.x, pose.row3.y, pose.row3.z, DS3D_IMMEDIATE);
}

void CSndMainDX8::SetMuteAll(bool mute)
{
    muted = mute;
    if (!mute)
        return;
    // Playing sounds are stopped for good: clearing the mute restarts none of them, it only lets
    // Play work again.
    for (auto& entry : registry)
        static_cast<CSndSoundTemplateDX8*>(entry.second)->StopAll();
}

CSndMain* SndMakeMainDX8(HWND window)
{
    return new CSndMainDX8(window);
}
