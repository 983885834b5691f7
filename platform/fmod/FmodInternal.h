// The FMOD Ex layer's own objects behind the public classes: decoded sounds,
// the voices of the mixer with their channel handles, channel groups and the
// system with its output. Only the layer's sources include this.
#pragma once

#include "platform/fmod/fmod.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sf_private_tag;  // libsndfile's SNDFILE, kept out of the layer's header

namespace FMOD {

class SystemI;
class ChannelGroupI;

constexpr int kOutputRate = 48000;
constexpr int kOutputChannels = 2;
// The resampling position keeps whole source frames and a part of one in
// units of 1 / kPhaseOne, so that a rate of whole (or 1/65536) hertz steps
// exactly and lengths and loop points never drift.
constexpr uint64_t kPhaseOne = uint64_t(kOutputRate) << 16;
// 5 ms: long enough that no gain change clicks, short enough to follow.
constexpr uint32_t kGainRampFrames = 240;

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

// Default file functions over the disk, for systems without file
// callbacks; the handle is the open file.
FMOD_RESULT F_CALLBACK DiskOpen(const char* name, int unicode, unsigned int* filesize, void** handle,
                                void** userdata);
FMOD_RESULT F_CALLBACK DiskClose(void* handle, void* userdata);
FMOD_RESULT F_CALLBACK DiskRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                                void* userdata);
FMOD_RESULT F_CALLBACK DiskSeek(void* handle, unsigned int pos, void* userdata);

// Decodes the whole source through libsndfile. Refuses sources without a
// known format, with no channels, more than eight or a rate outside 1 to
// 384000, a RIFF data chunk longer than the file, fewer frames than the
// header claims, and more decoded frames than the bytes could hold.
// raw, when not null, describes headerless PCM (its channels, rate and
// format are checked the same way).
FMOD_RESULT DecodeSource(SSource& source, SPcm& pcm, const FMOD_CREATESOUNDEXINFO* raw = nullptr);

// A stream: its source stays open and libsndfile decodes it a window at a
// time as the mixer reaches it, so opening costs a header read and the
// memory held is the window, whatever the length. The decoder only moves
// forward: libsndfile's seeks are not sample-exact for compressed formats,
// so a jump back (a loop, a set position) decodes up to the frame from
// before it and checks that two run-ups agree.
class CStream {
public:
    static constexpr uint32_t kWindowFrames = 4096;
    // Frames decoded before a compressed seek's target (doubled until two
    // run-ups agree), and the farthest forward jump decoded through.
    static constexpr uint64_t kRunUpFrames = 8192;
    static constexpr uint64_t kSkipFrames = 4 * kRunUpFrames;

    CStream() = default;
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;
    // Stops the count and closes the decoders and, through their close
    // functions, the sources.
    ~CStream();

    // Reads the header with the checks DecodeSource makes before decoding
    // and decodes the first window. An MPEG header's length is only an
    // estimate unless the file carries a frame count: with accurate set
    // (or for a format that gives no length) NeedsCount() is then true, and
    // the caller hands StartCount a second source over the same bytes.
    // source (and bytes and close, when used) must be filled in before.
    FMOD_RESULT Open(const FMOD_CREATESOUNDEXINFO* raw, bool accurate);
    bool NeedsCount() const { return countPending; }
    // Counts the frames by decoding the second source once on a thread of
    // its own, so that opening does not wait for it; the count replaces the
    // estimate when done. countClose (when not null) closes it.
    void StartCount(const SSource& countSource, FMOD_FILE_CLOSECALLBACK countClose);
    // Blocks until the count is done; call without the system's lock.
    void WaitForCount();

    // The length as known now, never waiting (under the system's lock).
    uint64_t Frames();
    // The length after the count (under the system's lock).
    uint64_t FinalFrames();

    // Decoded frames from frame on, contiguous; at least two while two are
    // left. available is 0 at and past the end. Decoding that ends before
    // the header's length moves the end there.
    const float* Span(uint64_t frame, uint64_t& available);
    // The first frame, kept aside for the seam before it.
    const float* FirstFrame() const { return head.data(); }

    SSource source;
    std::vector<uint8_t> bytes;                 // a copy of memory opened with FMOD_OPENMEMORY
    FMOD_FILE_CLOSECALLBACK close = nullptr;    // closes source.handle
    SPcm description;                           // everything but the samples

private:
    // Moves the window to start at frame.
    void Fill(uint64_t frame);
    // Puts the decoder at frame; returns how many frames from frame on it
    // has already placed at the window's start, or false at the end.
    bool SeekTo(uint64_t frame, uint64_t& placed);
    bool SeekDecoder(uint64_t target);
    uint64_t Decode(float* to, uint64_t count);
    bool Skip(uint64_t count);
    void EndAt(uint64_t frame);
    // Where decoding stops: the length, or while it is counted the most
    // the source may hold.
    uint64_t DecodeEnd() const { return countPending ? limit : frames; }
    void Count(SSource countSource, FMOD_FILE_CLOSECALLBACK countClose);

    sf_private_tag* file = nullptr;
    std::vector<float> window;
    std::vector<float> scratch;
    std::vector<float> head;
    uint64_t frames = 0;
    uint64_t windowStart = 0;
    uint64_t windowFrames = 0;
    uint64_t decoderAt = 0;    // the frame libsndfile reads next
    uint64_t limit = 0;        // the most frames the source may hold
    bool exactSeek = false;    // PCM: libsndfile seeks to the sample
    bool endFound = false;     // decoding reached the end
    bool hasRaw = false;
    FMOD_CREATESOUNDEXINFO raw = {};

    // The count, written by its thread.
    bool countPending = false;
    std::thread counter;
    std::mutex countLock;
    std::condition_variable countDone;
    bool counted = false;          // under countLock
    uint64_t countedFrames = 0;    // under countLock
    std::atomic<bool> stopCount{false};
};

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
    std::unique_ptr<SPcm> pcm;        // decoded whole; null for a stream or a sentence
    std::unique_ptr<CStream> stream;  // decoded as it plays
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
    // A raw sound over the caller's memory: those bytes, decoded again
    // where Sound::unlock says they changed.
    uint8_t* pointed = nullptr;
    uint32_t pointedBytes = 0;
    FMOD_CREATESOUNDEXINFO rawInfo = {};

    ~SoundI();

    // The decoded frames of the sound or of its sentence, in its own frames;
    // counted waits for a stream's count (see CStream::FinalFrames).
    uint64_t GetFrames(bool counted = false) const;
    // Whether it holds frames of its own (decoded whole or streamed), as
    // opposed to a sentence.
    bool HasFrames() const { return pcm || stream; }
    // Of a sound with frames of its own: their count, channels and rate.
    uint64_t OwnFrames(bool counted = false) const;
    int OwnChannels() const;
    int OwnRate() const;
    // Of a sound with frames of its own: see CStream::Span and FirstFrame.
    const float* Span(uint64_t frame, uint64_t& available);
    const float* FirstFrame() const;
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
    uint64_t frame = 0;         // whole frames into the current sound or entry
    uint64_t phase = 0;         // and the part of the next, in kPhaseOne
    uint64_t entryBase = 0;     // frames of the sentence's entries before this one
    // Gains glide to a new target over kGainRampFrames instead of jumping.
    bool gainsSet = false;      // false until first mixed: starts at its target
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    float targetLeft = 0.0f;
    float targetRight = 0.0f;
    float rampLeft = 0.0f;      // per frame
    float rampRight = 0.0f;
    uint32_t rampFrames = 0;    // frames left of the glide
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
    // The sound or sentence entry the voice plays now; null for an empty slot.
    SoundI* CurrentPiece(const SVoice& voice) const;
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
    bool Advance(SVoice& voice, uint64_t frames);
    // The frame after the current piece's last: the loop's start, the next
    // entry's first, or silence at the end. Null for silence.
    const float* FrameAfter(const SVoice& voice, uint32_t& channels) const;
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
