#include "platform/fmod/FmodInternal.h"
#include "platform/fmod/fmod_output.h"

#include "platform/win32/Win32Log.h"

#include <SDL.h>
#include <dlfcn.h>
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace FMOD {

namespace {

constexpr uint16_t kDeviceFrames = 1024;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes every failed probe of a machine without a sound card to
// standard error itself. While SDL looks for a device those lines are
// dropped; the outcome is logged once by the caller. SDL loads the same
// library, so the handler set here is the one it meets.
class CQuietAlsa {
public:
    CQuietAlsa()
    {
        library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr)
            setHandler = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
        if (setHandler != nullptr)
            setHandler(&IgnoreAlsaError);
    }
    ~CQuietAlsa()
    {
        if (setHandler != nullptr)
            setHandler(nullptr);
        if (library != nullptr)
            dlclose(library);
    }
    CQuietAlsa(const CQuietAlsa&) = delete;
    CQuietAlsa& operator=(const CQuietAlsa&) = delete;

private:
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    void* library = nullptr;
    SetHandler setHandler = nullptr;
};

// The mixed output as a 32-bit float WAV file, closed with the output.
class CWavFile {
public:
    bool Open(const char* path)
    {
        SF_INFO info = {};
        info.samplerate = kOutputRate;
        info.channels = kOutputChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        file = sf_open(path, SFM_WRITE, &info);
        return file != nullptr;
    }
    void Write(const float* frames, uint32_t count)
    {
        if (file != nullptr)
            sf_writef_float(file, frames, count);
    }
    ~CWavFile()
    {
        if (file != nullptr)
            sf_close(file);
    }

private:
    SNDFILE* file = nullptr;
};

// Non-real-time: mixed only when PullOutput asks.
class CPulledOutput : public COutput {
public:
    bool IsRealTime() const override { return false; }
    void Write(const float* frames, uint32_t count) override
    {
        if (wav)
            wav->Write(frames, count);
    }

    std::unique_ptr<CWavFile> wav;
};

// An SDL audio device that pulls from the mixer on SDL's audio thread.
class CSdlOutput : public COutput {
public:
    explicit CSdlOutput(SystemI* system) : system(system) {}
    ~CSdlOutput() override
    {
        Stop();
        if (audioStarted)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool IsRealTime() const override { return true; }
    void Stop() override
    {
        if (device != 0)
            SDL_CloseAudioDevice(device);
        device = 0;
    }
    void Write(const float* frames, uint32_t count) override
    {
        if (wav)
            wav->Write(frames, count);
    }
    void* GetHandle() override { return reinterpret_cast<void*>(uintptr_t(device)); }

    // A driver name forces that SDL driver ("dummy"); null lets SDL choose.
    bool Start(const char* driver)
    {
        if (driver != nullptr)
            SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
        const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (driver != nullptr)
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!started)
            return false;
        audioStarted = true;
        SDL_AudioSpec want = {};
        want.freq = kOutputRate;
        want.format = AUDIO_F32SYS;
        want.channels = kOutputChannels;
        want.samples = kDeviceFrames;
        want.callback = &CSdlOutput::Pull;
        want.userdata = this;
        SDL_AudioSpec have = {};
        // SDL converts to whatever the device takes.
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            audioStarted = false;
            return false;
        }
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    std::unique_ptr<CWavFile> wav;

private:
    static void Pull(void* user, Uint8* stream, int bytes)
    {
        auto* self = static_cast<CSdlOutput*>(user);
        const uint32_t frames = uint32_t(bytes) / (sizeof(float) * kOutputChannels);
        self->system->Mix(reinterpret_cast<float*>(stream), frames);
    }

    SystemI* system;
    SDL_AudioDeviceID device = 0;
    bool audioStarted = false;
};

}  // namespace

std::unique_ptr<COutput> CreateOutput(SystemI* system, FMOD_OUTPUTTYPE type, const char* wavPath)
{
    std::unique_ptr<CWavFile> wav;
    if (type == FMOD_OUTPUTTYPE_WAVWRITER || type == FMOD_OUTPUTTYPE_WAVWRITER_NRT) {
        wav = std::make_unique<CWavFile>();
        if (!wav->Open(wavPath))
            return nullptr;
    }
    if (type == FMOD_OUTPUTTYPE_NOSOUND_NRT || type == FMOD_OUTPUTTYPE_WAVWRITER_NRT) {
        auto output = std::make_unique<CPulledOutput>();
        output->wav = std::move(wav);
        return output;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    auto output = std::make_unique<CSdlOutput>(system);
    output->wav = std::move(wav);
    // Without a sound card SDL's dummy driver keeps the mixer clock running.
    bool started = false;
    if (type == FMOD_OUTPUTTYPE_AUTODETECT) {
        CQuietAlsa quiet;
        started = output->Start(nullptr);
        if (!started)
            Win32Log(std::string("Sound: no audio device could be opened (") + SDL_GetError() +
                     "); mixing without one through SDL's dummy driver");
    }
    started = started || output->Start("dummy");
    if (!started)
        return nullptr;
    return output;
}

FMOD_RESULT PullOutput(System* system, float* buffer, unsigned int frames)
{
    if (system == nullptr || (buffer == nullptr && frames != 0))
        return FMOD_ERR_INVALID_PARAM;
    SystemI* self = Impl(system);
    {
        std::lock_guard<std::mutex> guard(self->lock);
        if (!self->initialized || !self->output || self->output->IsRealTime())
            return FMOD_ERR_BADCOMMAND;
    }
    self->Mix(buffer, frames);
    return FMOD_OK;
}

}  // namespace FMOD
