/*
 * Plays DirectSound buffers through an FMOD system, one system for each device. A secondary buffer
 * owns its sample bytes: Lock hands out pointers into them, Unlock tells the mixer which bytes
 * changed, and Play makes a sound over the same bytes and starts a channel on it. Volume, rate and
 * 3-D settings are stored in the buffer and pushed to the channel when there is one, so they can
 * be set before Play. A primary buffer holds no samples and gives access to the device's listener.
 * Callers must set a cooperative level before they create buffers.
 */
#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_output.h"
#include "platform/fmod/fmod.hpp"
#include "platform/fmod/fmod_output.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Voices of a device's mixer: one per playing buffer.
constexpr int kVoices = 256;

// Read when a device is created, so a change leaves the devices that already exist as they are.
bool g_pulledOutput = false;

FMOD_VECTOR ToFmod(const D3DVECTOR& v)
{
    return {v.x, v.y, v.z};
}

// Keeps NaN and infinity out of the stored 3-D parameters; one bad component fails the whole
// vector.
bool IsFinite(const D3DVECTOR& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Hundredths of a decibel to a linear gain; the minimum is silence.
float GainOf(LONG volume)
{
    // The formula below would still give a small gain above zero at the minimum, so that value
    // gets an exact 0.
    if (volume <= DSBVOLUME_MIN)
        return 0.0f;
    // 2000 units are a factor of ten: 0 gives 1.0, -600 about 0.5 and -2000 gives 0.1.
    return float(std::pow(10.0, double(volume) / 2000.0));
}

// The mixer's raw sample format of a secondary buffer's wave format, or
// NONE when buffers cannot have it.
FMOD_SOUND_FORMAT SampleFormatOf(const WAVEFORMATEX& format)
{
    if (format.wFormatTag == WAVE_FORMAT_PCM) {
        switch (format.wBitsPerSample) {
        case 8:
            return FMOD_SOUND_FORMAT_PCM8;
        case 16:
            return FMOD_SOUND_FORMAT_PCM16;
        case 24:
            return FMOD_SOUND_FORMAT_PCM24;
        case 32:
            return FMOD_SOUND_FORMAT_PCM32;
        default:
            return FMOD_SOUND_FORMAT_NONE;
        }
    }
    // Floating point is taken at 32 bits only; any other width ends in NONE, which IsValidFormat
    // turns into a refusal.
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 32)
        return FMOD_SOUND_FORMAT_PCMFLOAT;
    return FMOD_SOUND_FORMAT_NONE;
}

bool IsValidFormat(const WAVEFORMATEX& format)
{
    if (SampleFormatOf(format) == FMOD_SOUND_FORMAT_NONE)
        return false;
    if (format.nChannels < 1 || format.nChannels > 2)
        return false;
    if (format.nSamplesPerSec < DSBFREQUENCY_MIN || format.nSamplesPerSec > DSBFREQUENCY_MAX)
        return false;
    // The two derived fields must agree with the rest, because cursors are converted with
    // nBlockAlign. Stereo at 16 bits has an align of 2 * 16 / 8 = 4, and at 44100 Hz it must state
    // 176400 bytes a second.
    const uint32_t align = uint32_t(format.nChannels) * format.wBitsPerSample / 8;
    return format.nBlockAlign == align && format.nAvgBytesPerSec == format.nSamplesPerSec * align;
}

class CDirectSound8;

// One object behind every interface of a buffer: the buffer itself, the
// 3-D buffer of a secondary buffer with DSBCAPS_CTRL3D, and the listener of
// a primary buffer with DSBCAPS_CTRL3D.
class CDirectSoundBuffer final : public IDirectSoundBuffer, public IDirectSound3DBuffer, public IDirectSound3DListener {
public:
    CDirectSoundBuffer(CDirectSound8* device, const DSBUFFERDESC& desc);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override;
    HRESULT STDMETHODCALLTYPE GetVolume(LONG* value) override;
    HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD value) override;
    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override;
    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2,
                                  LPDWORD bytes2, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) override;
    HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX value) override;
    HRESULT STDMETHODCALLTYPE SetVolume(LONG value) override;
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD value) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) override;
    HRESULT STDMETHODCALLTYPE Restore() override { return DS_OK; }

    HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DBUFFER parameters) override;
    HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DBUFFER parameters, DWORD apply) override;

    HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DLISTENER parameters) override;
    HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;

private:
    ~CDirectSoundBuffer() override;

    bool IsPrimary() const { return (flags & DSBCAPS_PRIMARYBUFFER) != 0; }
    bool Is3D() const { return (flags & DSBCAPS_CTRL3D) != 0; }
    // The channel while it plays; an ended one is forgotten, its cursor
    // back at the start.
    FMOD::Channel* PlayingChannel();
    bool BuildSound();
    // The bytes the mixer plays: whole frames.
    DWORD WholeBytes() const { return DWORD(memory.size()) / format.nBlockAlign * format.nBlockAlign; }
    // Has the mixer's copy of the sound follow the bytes written at `at`.
    bool Refresh(const void* at, DWORD count);
    void ApplyVolume();
    void ApplyFrequency();
    void Apply3D();

    // Starts at one, the reference handed to the caller of CreateSoundBuffer. All three interfaces
    // share this count.
    std::atomic<ULONG> references{1};
    // Holds a reference from constructor to destructor, so the device and its mixer outlive the
    // buffer.
    CDirectSound8* device;
    DWORD flags;
    // Stays zero in a primary buffer until SetFormat, so a method that divides by nBlockAlign has
    // to turn primary buffers away first.
    WAVEFORMATEX format = {};
    FMOD_SOUND_FORMAT sampleFormat = FMOD_SOUND_FORMAT_NONE;
    // Sized once, in the constructor. The sound points into these bytes, so resizing the vector
    // while a sound exists would leave the mixer reading freed memory.
    std::vector<uint8_t> memory;
    LONG volume = DSBVOLUME_MAX;
    DWORD frequency = 0;  // the format's rate
    DS3DBUFFER parameters3D = {};
    FMOD::Sound* sound = nullptr;
    bool dirty = false;  // the mixer's copy failed to follow the bytes
    // May be left over from a sound that has played out; PlayingChannel finds out and clears it.
    FMOD::Channel* channel = nullptr;
    bool looping = false;
    DWORD cursor = 0;  // bytes, while not playing
};

class CDirectSound8 final : public IDirectSound8 {
public:
    // Takes over the system, which the destructor releases.
    explicit CDirectSound8(FMOD::System* system) : system(system) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        // The older interface is answered with the same pointer as the newer one; other ids, and a
        // null object, go to the shared helper.
        if (object != nullptr && riid == IID_IDirectSound) {
            AddRef();
            *object = static_cast<IDirectSound8*>(this);
            return S_OK;
        }
        return QueryOwnInterface<IDirectSound8>(this, IID_IDirectSound8, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                               LPUNKNOWN outer) override;
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND /*window*/, DWORD value) override
    {
        if (value < DSSCL_NORMAL || value > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        level = value;
        return DS_OK;
    }

    FMOD::System* system;
    // Zero until SetCooperativeLevel succeeds. CreateSoundBuffer refuses to work at zero, and
    // SetFormat needs at least DSSCL_PRIORITY.
    DWORD level = 0;
    // Kept on the device, so its primary buffers with 3-D control all read and move the same
    // listener. It begins at the origin, facing along +z with +y up, and only its position changes
    // afterwards.
    DS3DLISTENER listener = {kDs3DListenerSize,
                             {0.0f, 0.0f, 0.0f},
                             {0.0f, 0.0f, 0.0f},
                             {0.0f, 0.0f, 1.0f},
                             {0.0f, 1.0f, 0.0f},
                             DS3D_DEFAULTDISTANCEFACTOR,
                             DS3D_DEFAULTROLLOFFFACTOR,
                             DS3D_DEFAULTDOPPLERFACTOR};

private:
    // Runs when the last reference goes, which cannot happen while a buffer still holds its own.
    ~CDirectSound8() override
    {
        system->release();
    }

    std::atomic<ULONG> references{1};
};

// Expects a description that CreateSoundBuffer has checked: the format pointer of a secondary
// buffer is followed here without a test.
CDirectSoundBuffer::CDirectSoundBuffer(CDirectSound8* device, const DSBUFFERDESC& desc)
    : device(device), flags(desc.dwFlags)
{
    device->AddRef();
    if (!IsPrimary()) {
        format = *desc.lpwfxFormat;
        // Only the fixed part of the format is copied, so it must not announce extra bytes behind
        // it.
        format.cbSize = 0;
        sampleFormat = SampleFormatOf(format);
        // Silence of the format: unsigned 8-bit samples centre on 128.
        memory.assign(desc.dwBufferBytes, format.wBitsPerSample == 8 ? 128 : 0);
    }
    parameters3D.dwSize = kDs3DBufferSize;
    parameters3D.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
    parameters3D.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    parameters3D.vConeOrientation = {0.0f, 0.0f, 1.0f};
    parameters3D.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
    parameters3D.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    parameters3D.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    parameters3D.dwMode = DS3DMODE_NORMAL;
}

// The order matters. The sound goes while the memory it points into still exists, and the device
// reference goes last because dropping it may release the mixer the sound belongs to.
CDirectSoundBuffer::~CDirectSoundBuffer()
{
    // Releasing the sound ends its channel.
    if (sound != nullptr)
        sound->release();
    device->Release();
}

ULONG CDirectSoundBuffer::Release()
{
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

// Each interface is a separate base with its own address in the object, so the cast has to match
// the id. IUnknown is answered with the IDirectSoundBuffer pointer every time, which keeps
// comparing IUnknown pointers a valid identity test. The two 3-D interfaces exclude each other: a
// secondary buffer has one, a primary buffer the other.
HRESULT CDirectSoundBuffer::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer)
        *object = static_cast<IDirectSoundBuffer*>(this);
    else if (riid == IID_IDirectSound3DBuffer && Is3D() && !IsPrimary())
        *object = static_cast<IDirectSound3DBuffer*>(this);
    else if (riid == IID_IDirectSound3DListener && Is3D() && IsPrimary())
        *object = static_cast<IDirectSound3DListener*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

FMOD::Channel* CDirectSoundBuffer::PlayingChannel()
{
    if (channel == nullptr)
        return nullptr;
    // Stays false if the call below does not set it, so a handle the mixer no longer accepts is
    // treated like a channel that ended.
    bool playing = false;
    channel->isPlaying(&playing);
    if (playing)
        return channel;
    // The mixer ended it: a buffer that plays out stops at its start.
    channel = nullptr;
    cursor = 0;
    // Lets the mixer take the ended voice back now instead of at the next Play.
    device->system->update();
    return nullptr;
}

// Makes the sound on first use and keeps it for later Plays; it is made again only after Unlock
// has set dirty. Play comes here only when no channel is playing, so releasing the old sound cuts
// nothing off.
bool CDirectSoundBuffer::BuildSound()
{
    if (sound != nullptr && !dirty)
        return true;
    if (sound != nullptr)
        sound->release();
    sound = nullptr;
    const DWORD whole = WholeBytes();
    // A buffer shorter than one frame has nothing to play, and Play then reports DSERR_GENERIC.
    if (whole == 0)
        return false;
    // Raw data has no header, so length, channels, rate and sample format all have to be given
    // here.
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = int(sizeof info);
    info.length = whole;
    info.numchannels = format.nChannels;
    info.defaultfrequency = int(format.nSamplesPerSec);
    info.format = sampleFormat;
    // The sound reads the buffer's own bytes, so that what is written while
    // it plays is heard on its next pass.
    const FMOD_MODE mode = FMOD_OPENMEMORY_POINT | FMOD_OPENRAW | FMOD_SOFTWARE | (Is3D() ? FMOD_3D : FMOD_2D);
    if (device->system->createSound(reinterpret_cast<const char*>(memory.data()), mode, &info, &sound) != FMOD_OK) {
        sound = nullptr;
        return false;
    }
    dirty = false;
    return true;
}

// Needs an existing sound and a pointer into memory; Unlock makes sure of both.
bool CDirectSoundBuffer::Refresh(const void* at, DWORD count)
{
    if (count == 0)
        return true;
    const DWORD whole = WholeBytes();
    const DWORD offset = DWORD(static_cast<const uint8_t*>(at) - memory.data());
    // Bytes behind the last whole frame are not part of the sound. With 1003 bytes in frames of 4
    // the sound ends at 1000, so 10 bytes written at 993 refresh 7, and a write at 1000 refreshes
    // none.
    if (offset >= whole)
        return true;
    void* first = nullptr;
    void* second = nullptr;
    unsigned firstBytes = 0;
    unsigned secondBytes = 0;
    // Nothing is written between lock and unlock, since the new bytes are already in place; the
    // pair only names the changed range to the mixer.
    return sound->lock(offset, std::min(count, whole - offset), &first, &second, &firstBytes, &secondBytes) ==
               FMOD_OK &&
           sound->unlock(first, second, firstBytes, secondBytes) == FMOD_OK;
}

// Without a channel the value waits in the field until Play calls this.
void CDirectSoundBuffer::ApplyVolume()
{
    if (channel != nullptr)
        channel->setVolume(GainOf(volume));
}

void CDirectSoundBuffer::ApplyFrequency()
{
    // Zero stands for the format's own rate. A 22050 Hz buffer set to 44100 plays twice as fast
    // and an octave higher.
    if (channel != nullptr)
        channel->setFrequency(float(frequency != 0 ? frequency : format.nSamplesPerSec));
}

void CDirectSoundBuffer::Apply3D()
{
    if (channel == nullptr || !Is3D())
        return;
    // Disabled 3-D processing makes the channel a 2-D one, and position, velocity and distances
    // are not sent.
    if (parameters3D.dwMode == DS3DMODE_DISABLE) {
        channel->setMode(FMOD_2D);
        return;
    }
    // Undoes an earlier switch to 2-D before the 3-D values are handed over.
    channel->setMode(FMOD_3D);
    const FMOD_VECTOR position = ToFmod(parameters3D.vPosition);
    const FMOD_VECTOR velocity = ToFmod(parameters3D.vVelocity);
    channel->set3DAttributes(&position, &velocity);
    channel->set3DMinMaxDistance(parameters3D.flMinDistance, parameters3D.flMaxDistance);
}

HRESULT CDirectSoundBuffer::GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor)
{
    if (IsPrimary())
        return DSERR_INVALIDCALL;
    DWORD position = cursor;
    if (FMOD::Channel* playing = PlayingChannel()) {
        unsigned frames = 0;
        playing->getPosition(&frames, FMOD_TIMEUNIT_PCM);
        // The mixer counts frames and DirectSound bytes: frame 1000 of 16-bit stereo is byte 4000.
        // The product is taken in 64 bits so that it cannot overflow, and the max keeps an empty
        // buffer from causing a division by zero.
        position = DWORD(uint64_t(frames) * format.nBlockAlign % std::max<size_t>(memory.size(), 1));
    }
    if (playCursor != nullptr)
        *playCursor = position;
    // Both cursors are the same position, with no lead for the writer, so DSBLOCK_FROMWRITECURSOR
    // in Lock starts at the play position.
    if (writeCursor != nullptr)
        *writeCursor = position;
    return DS_OK;
}

HRESULT CDirectSoundBuffer::GetVolume(LONG* value)
{
    if (value == nullptr)
        return DSERR_INVALIDPARAM;
    if ((flags & DSBCAPS_CTRLVOLUME) == 0)
        return DSERR_CONTROLUNAVAIL;
    *value = volume;
    return DS_OK;
}

HRESULT CDirectSoundBuffer::GetFrequency(LPDWORD value)
{
    if (value == nullptr)
        return DSERR_INVALIDPARAM;
    // CreateSoundBuffer refuses frequency control on a primary buffer, so past this test the
    // format is that of a secondary buffer and its rate is valid.
    if ((flags & DSBCAPS_CTRLFREQUENCY) == 0)
        return DSERR_CONTROLUNAVAIL;
    *value = frequency != 0 ? frequency : format.nSamplesPerSec;
    return DS_OK;
}

HRESULT CDirectSoundBuffer::GetStatus(LPDWORD status)
{
    if (status == nullptr)
        return DSERR_INVALIDPARAM;
    *status = 0;
    // Polling the status is enough to notice that a buffer has played out, because PlayingChannel
    // drops the ended channel and rewinds the cursor. A primary buffer reports zero, even after
    // Play.
    if (!IsPrimary() && PlayingChannel() != nullptr)
        *status = DSBSTATUS_PLAYING | (looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT CDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2,
                                 LPDWORD bytes2, DWORD lockFlags)
{
    if (IsPrimary())
        return DSERR_INVALIDCALL;
    if (audio1 == nullptr || bytes1 == nullptr)
        return DSERR_INVALIDPARAM;
    const DWORD size = DWORD(memory.size());
    // The flags win over the arguments: this one replaces offset, and DSBLOCK_ENTIREBUFFER
    // replaces bytes.
    if ((lockFlags & DSBLOCK_FROMWRITECURSOR) != 0)
        GetCurrentPosition(nullptr, &offset);
    if ((lockFlags & DSBLOCK_ENTIREBUFFER) != 0)
        bytes = size;
    // Has to follow the flags, which may have changed both values. With offset below size and
    // bytes at most size, the region can wrap around the end only once.
    if (bytes == 0 || bytes > size || offset >= size)
        return DSERR_INVALIDPARAM;
    // In a buffer of 1000 bytes, 300 bytes from offset 900 become 100 at the end and 200 at the
    // start.
    const DWORD first = std::min(bytes, size - offset);
    *audio1 = memory.data() + offset;
    *bytes1 = first;
    // A caller that passes no second pointer gets only the part up to the end of the buffer, and
    // sees from bytes1 that it is shorter than asked.
    if (audio2 != nullptr) {
        *audio2 = bytes > first ? memory.data() : nullptr;
        if (bytes2 != nullptr)
            *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT CDirectSoundBuffer::Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2)
{
    if (IsPrimary())
        return DSERR_INVALIDCALL;
    const uint8_t* begin = memory.data();
    const uint8_t* end = begin + memory.size();
    // A null pointer passes only with a count of zero, which is how Lock reports an unused second
    // region. The count is compared with the room left and never added to the pointer, so a huge
    // count cannot wrap around the test.
    auto inside = [&](LPVOID at, DWORD count) {
        const uint8_t* p = static_cast<const uint8_t*>(at);
        return p == nullptr ? count == 0 : (p >= begin && p <= end && count <= DWORD(end - p));
    };
    // Both regions are checked before either is used, so a refused call changes nothing.
    if (!inside(audio1, bytes1) || !inside(audio2, bytes2))
        return DSERR_INVALIDPARAM;
    // Without a sound yet the next Play reads the bytes; one that cannot
    // follow them is made again there.
    if (sound != nullptr && !(Refresh(audio1, bytes1) && Refresh(audio2, bytes2)))
        dirty = true;
    return DS_OK;
}

HRESULT CDirectSoundBuffer::Play(DWORD reserved, DWORD /*priority*/, DWORD playFlags)
{
    if (reserved != 0)
        return DSERR_INVALIDPARAM;
    if (IsPrimary())
        return DS_OK;
    looping = (playFlags & DSBPLAY_LOOPING) != 0;
    const FMOD_MODE loopMode = looping ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF;
    // Play on a buffer that is already playing changes its looping and does not restart it.
    if (FMOD::Channel* playing = PlayingChannel()) {
        playing->setMode(loopMode);
        return DS_OK;
    }
    if (!BuildSound())
        return DSERR_GENERIC;
    // Frees the voices of channels that ended.
    device->system->update();
    FMOD::Channel* made = nullptr;
    // The channel starts paused so that loop mode, position, volume, rate and 3-D state are in
    // place before the first sample is heard. On failure the cursor is untouched, and a later Play
    // starts from the same place.
    if (device->system->playSound(FMOD_CHANNEL_FREE, sound, true, &made) != FMOD_OK || made == nullptr)
        return DSERR_ALLOCATED;
    channel = made;
    channel->setMode(loopMode);
    // Play goes on from where Stop or SetCurrentPosition left the cursor. The cursor is in bytes:
    // 4000 in 16-bit mono is frame 2000.
    channel->setPosition(cursor / format.nBlockAlign, FMOD_TIMEUNIT_PCM);
    ApplyVolume();
    ApplyFrequency();
    Apply3D();
    channel->setPaused(false);
    return DS_OK;
}

HRESULT CDirectSoundBuffer::SetCurrentPosition(DWORD position)
{
    if (IsPrimary())
        return DSERR_INVALIDCALL;
    if (position >= memory.size())
        return DSERR_INVALIDPARAM;
    // Rounds down to the start of a frame, since starting inside one would mix up bytes or
    // channels: 1003 with frames of 4 becomes 1000, which is frame 250.
    position -= position % format.nBlockAlign;
    if (FMOD::Channel* playing = PlayingChannel())
        playing->setPosition(position / format.nBlockAlign, FMOD_TIMEUNIT_PCM);
    else
        cursor = position;
    return DS_OK;
}

HRESULT CDirectSoundBuffer::SetFormat(LPCWAVEFORMATEX value)
{
    if (!IsPrimary())
        return DSERR_INVALIDCALL;
    if (value == nullptr)
        return DSERR_INVALIDPARAM;
    if (device->level < DSSCL_PRIORITY)
        return DSERR_PRIOLEVELNEEDED;
    if (!IsValidFormat(*value))
        return DSERR_BADFORMAT;
    // The mixer's own format stays; SDL converts to what the device takes.
    format = *value;
    format.cbSize = 0;
    return DS_OK;
}

HRESULT CDirectSoundBuffer::SetVolume(LONG value)
{
    if ((flags & DSBCAPS_CTRLVOLUME) == 0)
        return DSERR_CONTROLUNAVAIL;
    if (value < DSBVOLUME_MIN || value > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    volume = value;
    ApplyVolume();
    return DS_OK;
}

HRESULT CDirectSoundBuffer::SetFrequency(DWORD value)
{
    if ((flags & DSBCAPS_CTRLFREQUENCY) == 0)
        return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL is let through apart from the range test, as the request to go back to
    // the format's own rate.
    if (value != DSBFREQUENCY_ORIGINAL && (value < DSBFREQUENCY_MIN || value > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    frequency = value;
    ApplyFrequency();
    return DS_OK;
}

HRESULT CDirectSoundBuffer::Stop()
{
    if (IsPrimary())
        return DS_OK;
    if (FMOD::Channel* playing = PlayingChannel()) {
        // The position has to be read before the channel is stopped and forgotten. Saved in
        // cursor, it lets the next Play resume here; a buffer that has already played out skips
        // this block and keeps the zero set by PlayingChannel.
        unsigned frames = 0;
        playing->getPosition(&frames, FMOD_TIMEUNIT_PCM);
        cursor = DWORD(uint64_t(frames) * format.nBlockAlign % std::max<size_t>(memory.size(), 1));
        playing->stop();
        channel = nullptr;
    }
    return DS_OK;
}

HRESULT CDirectSoundBuffer::GetAllParameters(LPDS3DBUFFER parameters)
{
    // The caller fills in dwSize before the call. A different size means a struct of another
    // layout, which the copy below would not fit.
    if (parameters == nullptr || parameters->dwSize != kDs3DBufferSize)
        return DSERR_INVALIDPARAM;
    *parameters = parameters3D;
    return DS_OK;
}

HRESULT CDirectSoundBuffer::SetAllParameters(LPCDS3DBUFFER parameters, DWORD apply)
{
    if (parameters == nullptr || parameters->dwSize != kDs3DBufferSize)
        return DSERR_INVALIDPARAM;
    // Deferred settings are refused instead of queued, as nothing here would commit them later.
    if (apply != DS3D_IMMEDIATE)
        return DSERR_UNSUPPORTED;
    const DS3DBUFFER& p = *parameters;
    // The distances are tested as !(x >= 0) because NaN fails every comparison: x < 0 would let it
    // through. Infinity passes that test and is caught by isfinite.
    if (!IsFinite(p.vPosition) || !IsFinite(p.vVelocity) || !IsFinite(p.vConeOrientation) ||
        !(p.flMinDistance >= 0.0f) || !(p.flMaxDistance >= 0.0f) || !std::isfinite(p.flMinDistance) ||
        !std::isfinite(p.flMaxDistance))
        return DSERR_INVALIDPARAM;
    if (p.dwMode != DS3DMODE_NORMAL && p.dwMode != DS3DMODE_DISABLE)
        return DSERR_UNSUPPORTED;
    // Stored only after every check has passed, so a refused call leaves the old parameters whole.
    parameters3D = p;
    // Cones are not mixed; the volume is only kept in range.
    parameters3D.lConeOutsideVolume = std::clamp(p.lConeOutsideVolume, DSBVOLUME_MIN, DSBVOLUME_MAX);
    Apply3D();
    return DS_OK;
}

HRESULT CDirectSoundBuffer::GetAllParameters(LPDS3DLISTENER parameters)
{
    if (parameters == nullptr || parameters->dwSize != kDs3DListenerSize)
        return DSERR_INVALIDPARAM;
    *parameters = device->listener;
    return DS_OK;
}

HRESULT CDirectSoundBuffer::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return DSERR_INVALIDPARAM;
    if (apply != DS3D_IMMEDIATE)
        return DSERR_UNSUPPORTED;
    device->listener.vPosition = {x, y, z};
    const FMOD_VECTOR position = {x, y, z};
    // Only the position is given; velocity, forward and up are passed as null and keep their
    // values in the mixer.
    device->system->set3DListenerAttributes(0, &position, nullptr, nullptr, nullptr);
    return DS_OK;
}

HRESULT CDirectSound8::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer)
{
    if (buffer == nullptr)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer != nullptr)
        return DSERR_NOAGGREGATION;
    // Two sizes are accepted, the constant and the size of the struct as it is compiled here.
    if (desc == nullptr || (desc->dwSize != kDsBufferDescSize && desc->dwSize != sizeof(DSBUFFERDESC)))
        return DSERR_INVALIDPARAM;
    if (level == 0)
        return DSERR_INVALIDCALL;
    // A primary buffer has no bytes or format of its own at creation, so asking for either is an
    // error, and so is frequency control.
    if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr || (desc->dwFlags & DSBCAPS_CTRLFREQUENCY) != 0)
            return DSERR_INVALIDPARAM;
    } else {
        if (desc->lpwfxFormat == nullptr || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        // Has to come before the constructor copies the format: later conversions between bytes
        // and frames divide by nBlockAlign, which a valid format makes at least 1.
        if (!IsValidFormat(*desc->lpwfxFormat))
            return DSERR_BADFORMAT;
        // 3-D sound comes from one point: mono only.
        if ((desc->dwFlags & DSBCAPS_CTRL3D) != 0 && desc->lpwfxFormat->nChannels != 1)
            return DSERR_INVALIDPARAM;
    }
    *buffer = new CDirectSoundBuffer(this, *desc);
    return DS_OK;
}

}  // namespace

void DirectSoundSetPulledOutput(bool pulled)
{
    g_pulledOutput = pulled;
}

// The cast holds only for a device made by DirectSoundCreate8, which creates the class behind the
// interface. Any failure of the mixer comes back as DSERR_INVALIDCALL.
HRESULT DirectSoundPullOutput(IDirectSound8* directSound, float* buffer, unsigned int frames)
{
    if (directSound == nullptr)
        return DSERR_INVALIDPARAM;
    CDirectSound8* device = static_cast<CDirectSound8*>(directSound);
    return FMOD::PullOutput(device->system, buffer, frames) == FMOD_OK ? DS_OK : DSERR_INVALIDCALL;
}

HRESULT WINAPI DirectSoundCreate8(LPCGUID /*device*/, LPDIRECTSOUND8* directSound, LPUNKNOWN outer)
{
    if (directSound == nullptr)
        return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer != nullptr)
        return DSERR_NOAGGREGATION;
    FMOD::System* system = nullptr;
    if (FMOD::System_Create(&system) != FMOD_OK)
        return DSERR_OUTOFMEMORY;
    // The output type has to be chosen after the system is created and before init, which starts
    // the output.
    if (g_pulledOutput)
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    // No device object owns the system yet, so a failed init has to release it here.
    if (system->init(kVoices, FMOD_INIT_NORMAL, nullptr) != FMOD_OK) {
        system->release();
        return DSERR_NODRIVER;
    }
    *directSound = new CDirectSound8(system);
    return DS_OK;
}
