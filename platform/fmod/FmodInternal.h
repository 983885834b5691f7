// The FMOD Ex layer's own objects behind the public classes: decoded sounds,
// the voices of the mixer with their channel handles, channel groups and the
// system with its output. Only the layer's sources include this.
#pragma once

#include "platform/fmod/fmod.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace FMOD {

class SystemI;
class ChannelGroupI;

constexpr int kOutputRate = 48000;
constexpr int kOutputChannels = 2;

// A decoded sound: interleaved floats.
struct SPcm {
    std::vector<float> samples;
    int channels = 0;
    int rate = 0;
    uint32_t frames = 0;
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int bits = 0;
};

// Little-endian fields of the file formats the layer reads itself.
inline uint16_t ReadLe16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

inline uint32_t ReadLe32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Where encoded bytes come from: memory, or the file callbacks over an
// open handle. Reads past the end deliver what is left.
struct SSource {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
    void* handle = nullptr;
    void* userdata = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_SEEKCALLBACK seek = nullptr;
    bool failed = false;  // a callback answered an error other than end of file

    // Bytes delivered at the current position (at most count).
    uint64_t Read(void* buffer, uint64_t count);
    bool Seek(uint64_t offset);
};

// Decodes the whole source through libsndfile. Refuses sources without a
// known format, with no channels, more than eight or a rate outside 1 to
// 384000, a RIFF data chunk longer than the file, fewer frames than the
// header claims, and more decoded frames than the bytes could hold.
// raw, when not null, describes headerless PCM (its channels, rate and
// format are checked the same way).
FMOD_RESULT DecodeSource(SSource& source, SPcm& pcm, const FMOD_CREATESOUNDEXINFO* raw = nullptr);

// One named sample of a sound bank.
struct SBankSample {
    std::string name;
    SPcm pcm;
    float volume = 1.0f;
    float pan = 0.0f;
    int priority = 128;
};

// Whether the source begins like a sound bank ("FSB4").
bool IsBankSource(SSource& source);
// Reads an FSB4 sound bank of 8- or 16-bit PCM samples with full sample
// headers. Refuses other versions and codecs, counts, header sizes or data
// sizes beyond the file, rates outside 1 to 384000 and more than eight
// channels.
FMOD_RESULT DecodeBank(SSource& source, std::vector<SBankSample>& samples);

class SoundI : public Sound {
public:
    SystemI* system = nullptr;
    std::string name;
    FMOD_MODE mode = 0;
    std::unique_ptr<SPcm> pcm;  // null for a sentence
    float defaultFrequency = float(kOutputRate);
    float defaultVolume = 1.0f;
    float defaultPan = 0.0f;
    int defaultPriority = 128;
    int channels = 0;
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int bits = 0;
    std::vector<SoundI*> subSounds;  // the sentence's slots, not owned
    std::vector<int> sentence;       // slot indices in playing order
    std::vector<SoundI*> parents;    // sentences holding this sound in a slot
    bool ownsSubSounds = false;      // a bank: its slots are its samples
    SoundI* bank = nullptr;          // the bank this sample belongs to
    void* userData = nullptr;

    // The decoded frames of the sound or of its sentence, in its own frames.
    uint64_t GetFrames() const;
};

struct SVoice {
    enum EState : uint8_t { kFree, kPlaying, kEnding };

    EState state = kFree;
    uint32_t generation = 0;
    SoundI* sound = nullptr;
    ChannelGroupI* group = nullptr;
    bool paused = false;
    float volume = 1.0f;
    float frequency = float(kOutputRate);
    float pan = 0.0f;
    FMOD_MODE mode = 0;
    int entry = 0;              // place in the sentence
    double position = 0.0;      // frames into the current sound or entry
    uint64_t entryBase = 0;     // frames of the sentence's entries before this one
    FMOD_VECTOR position3D = {0.0f, 0.0f, 0.0f};
    FMOD_VECTOR velocity3D = {0.0f, 0.0f, 0.0f};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float dopplerLevel = 1.0f;
    uint64_t startClock = 0;
    uint64_t endClock = 0;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;
};

// One handle per voice and generation (256 kept per voice), so a handle
// held past its channel's end is told from the voice's next channel.
class ChannelI : public Channel {
public:
    static constexpr uint32_t kHandlesPerVoice = 256;

    SystemI* system = nullptr;
    uint32_t voice = 0;
    uint32_t generation = 0;
};

class ChannelGroupI : public ChannelGroup {
public:
    SystemI* system = nullptr;
    std::string name;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool mute = false;
};

class COutput;

class SystemI : public System {
public:
    SystemI();
    ~SystemI();

    // Must hold the lock.
    SVoice* Resolve(const ChannelI* channel);
    ChannelI* HandleOf(uint32_t voice);
    const SPcm* CurrentPcm(SVoice& voice) const;
    // Frees voices that have ended; their callbacks have been delivered.
    void FreeVoice(uint32_t index);

    // Marks the voices that play the sound (or every voice when sound is
    // null) as ending and returns them; the caller delivers their
    // callbacks without the lock, then frees them.
    std::vector<uint32_t> EndVoicesLocked(const SoundI* sound);
    void DeliverEnds(const std::vector<uint32_t>& ended);

    // Mixes frames into out (interleaved stereo), moving the clock on.
    void Mix(float* out, uint32_t frames);

    std::mutex lock;
    bool initialized = false;
    FMOD_OUTPUTTYPE outputType = FMOD_OUTPUTTYPE_AUTODETECT;
    std::unique_ptr<COutput> output;
    uint64_t clock = 0;
    uint32_t nextVoice = 0;
    std::vector<SVoice> voices;
    std::unique_ptr<ChannelI[]> handles;
    size_t handleCount = 0;
    ChannelGroupI master;
    std::vector<ChannelGroupI*> groups;
    std::vector<SoundI*> sounds;

    FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
    FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
    FMOD_FILE_READCALLBACK fileRead = nullptr;
    FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;

    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    FMOD_VECTOR listenerPosition = {0.0f, 0.0f, 0.0f};
    FMOD_VECTOR listenerVelocity = {0.0f, 0.0f, 0.0f};
    FMOD_VECTOR listenerForward = {0.0f, 0.0f, 1.0f};
    FMOD_VECTOR listenerUp = {0.0f, 1.0f, 0.0f};

private:
    void MixVoice(SVoice& voice, float* out, uint32_t frames);
    bool Advance(SVoice& voice, uint32_t frames);
};

// Where mixed frames go.
class COutput {
public:
    virtual ~COutput() = default;
    // Real-time outputs pull from the system on their own thread.
    virtual bool IsRealTime() const = 0;
    // Stops pulling; called without the system's lock before the output
    // is destroyed under it.
    virtual void Stop() {}
    // Called after each mix with the mixed frames.
    virtual void Write(const float* /*frames*/, uint32_t /*count*/) {}
    virtual void* GetHandle() { return nullptr; }
};

// Null when the output cannot start.
std::unique_ptr<COutput> CreateOutput(SystemI* system, FMOD_OUTPUTTYPE type, const char* wavPath);

inline SystemI* Impl(System* system)
{
    return static_cast<SystemI*>(system);
}

}  // namespace FMOD
