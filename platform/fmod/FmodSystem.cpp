/*
 * Implements the system and sound calls of the FMOD API: opening sources, decoding or streaming
 * them into sounds, and starting, ending and recycling the voices that play them. createSound
 * turns a file, a memory block or a user description into a SoundI; playSound binds it to a slot
 * in the voices array and hands out a handle that goes stale once the slot's generation moves on.
 * A voice goes from free to playing to ending, and DeliverEnds frees it again after running its
 * callback. The system's lock guards the voices, lists and settings shared with the mixer, but is
 * dropped for decoding and for callbacks. init must succeed before playSound can, and update has
 * to be called regularly for ended slots to come back.
 */
#include "platform/fmod/FmodInternal.h"
#include "platform/fmod/fmod_output.h"

#include <algorithm>
#include <cstring>

namespace FMOD {

namespace {

// Bounds what init accepts; the voice and handle arrays are sized from the count asked for, not
// from this.
constexpr int kMaxVoices = 4093;

// Cuts the text to fit and terminates it: "master" into a 4-byte buffer gives "mas".
void CopyName(const std::string& from, char* to, int length)
{
    // Also keeps length - 1 from going negative and turning into a huge size_t below.
    if (to == nullptr || length <= 0)
        return;
    const size_t count = std::min(from.size(), size_t(length - 1));
    std::memcpy(to, from.data(), count);
    to[count] = '\0';
}

// Both memory modes count here; OpenStream tells them apart later, as plain FMOD_OPENMEMORY makes
// it copy the bytes.
bool IsMemory(FMOD_MODE mode)
{
    return (mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) != 0;
}

// Opens what name_or_data names: memory, or a file through the system's
// file callbacks or, without them, the disk's. close is set when a file
// was opened, for the caller to close it with.
FMOD_RESULT OpenSource(SystemI* self, const char* name_or_data, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* exinfo,
                       SSource& source, FMOD_FILE_CLOSECALLBACK& close)
{
    close = nullptr;
    if (IsMemory(mode)) {
        // A bare pointer says nothing of its size, so the length has to come from exinfo.
        if (name_or_data == nullptr || exinfo == nullptr || exinfo->length == 0)
            return FMOD_ERR_INVALID_PARAM;
        source.data = reinterpret_cast<const uint8_t*>(name_or_data);
        source.size = exinfo->length;
        return FMOD_OK;
    }
    if (name_or_data == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK closeFile = nullptr;
    {
        // The four callbacks are copied in one go, so a setFileSystem on another thread can't
        // leave a source with half of each set. The open itself runs unlocked, since it is the
        // application's code and may call into the system.
        std::lock_guard<std::mutex> guard(self->lock);
        open = self->fileOpen;
        closeFile = self->fileClose;
        source.read = self->fileRead;
        source.seek = self->fileSeek;
    }
    // setFileSystem takes the four only together, so a missing open means none is set and all of
    // them are replaced.
    if (open == nullptr) {
        open = &DiskOpen;
        closeFile = &DiskClose;
        source.read = &DiskRead;
        source.seek = &DiskSeek;
    }
    unsigned int size = 0;
    // Not-found is passed on as it is, and other failures become one code. close is set only after
    // success, so a failed open leaves nothing to close.
    const FMOD_RESULT result = open(name_or_data, 0, &size, &source.handle, &source.userdata);
    if (result != FMOD_OK)
        return result == FMOD_ERR_FILE_NOTFOUND ? result : FMOD_ERR_FILE_BAD;
    source.size = size;
    close = closeFile;
    return FMOD_OK;
}

// Decodes the sound (or the bank's samples) whole.
FMOD_RESULT LoadWhole(SystemI* self, SoundI& made, const char* name_or_data, FMOD_MODE mode,
                      const FMOD_CREATESOUNDEXINFO* exinfo)
{
    SSource source;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_RESULT result = OpenSource(self, name_or_data, mode, exinfo, source, close);
    if (result != FMOD_OK)
        return result;
    if (!IsMemory(mode))
        made.name = name_or_data;
    auto pcm = std::make_unique<SPcm>();
    std::vector<SBankSample> bank;
    // Raw data isn't probed for a bank, since the caller has already said how to read it.
    const bool isBank = (mode & FMOD_OPENRAW) == 0 && IsBankSource(source);
    if (isBank)
        result = DecodeBank(source, bank);
    else
        result = DecodeSource(source, *pcm, (mode & FMOD_OPENRAW) != 0 ? exinfo : nullptr);
    // Closed before the result is looked at, so a failed decode doesn't leave the file open.
    if (close != nullptr)
        close(source.handle, source.userdata);
    if (result != FMOD_OK)
        return result;
    if (isBank) {
        made.type = FMOD_SOUND_TYPE_FSB;
        // Ties the samples to the bank: releasing it takes them along, and setSubSound and
        // setSubSoundSentence refuse to rearrange them.
        made.ownsSubSounds = true;
        for (SBankSample& sample : bank) {
            auto sub = std::make_unique<SoundI>();
            sub->system = self;
            sub->name = std::move(sample.name);
            sub->mode = mode;
            // Lets a sample that is released on its own clear its slot in the bank. The bank must
            // stay at this address, which it does because createSound allocates it on the heap.
            sub->bank = &made;
            sub->defaultFrequency = float(sample.pcm.rate);
            sub->defaultVolume = sample.volume;
            sub->defaultPan = sample.pan;
            sub->defaultPriority = sample.priority;
            sub->channels = sample.pcm.channels;
            sub->format = sample.pcm.format;
            sub->bits = sample.pcm.bits;
            sub->type = sample.pcm.type;
            // Comes after the format fields are read, as the move empties sample.pcm.
            sub->pcm = std::make_unique<SPcm>(std::move(sample.pcm));
            // From here on plain pointers hold the sample; createSound enters it in the system's
            // list, from which System::release deletes it.
            made.subSounds.push_back(sub.release());
        }
        return FMOD_OK;
    }
    // Only raw data that stays in the caller's memory can be locked, as its bytes map straight to
    // frames. A set pointed is what Sound::lock and unlock test for.
    if ((mode & FMOD_OPENRAW) != 0 && (mode & FMOD_OPENMEMORY_POINT) != 0) {
        // The caller's memory stays writable through Sound::lock.
        made.pointed = const_cast<uint8_t*>(source.data);
        made.pointedBytes = uint32_t(source.size);
        // Kept so that Redecode can read a changed piece the way the whole was read; the length is
        // filled in there for each piece.
        made.rawInfo.cbsize = int(sizeof made.rawInfo);
        made.rawInfo.numchannels = exinfo->numchannels;
        made.rawInfo.defaultfrequency = exinfo->defaultfrequency;
        made.rawInfo.format = exinfo->format;
    }
    made.channels = pcm->channels;
    made.defaultFrequency = float(pcm->rate);
    made.format = pcm->format;
    made.bits = pcm->bits;
    made.type = pcm->type;
    made.pcm = std::move(pcm);
    return FMOD_OK;
}

// Opens the sound as a stream: its source stays open and is decoded as it
// plays. A bank is not streamed: bankFile is set and nothing is kept.
FMOD_RESULT OpenStream(SystemI* self, SoundI& made, const char* name_or_data, FMOD_MODE mode,
                       const FMOD_CREATESOUNDEXINFO* exinfo, bool& bankFile)
{
    bankFile = false;
    auto stream = std::make_unique<CStream>();
    FMOD_RESULT result = OpenSource(self, name_or_data, mode, exinfo, stream->source, stream->close);
    if (result != FMOD_OK)
        return result;
    const bool raw = (mode & FMOD_OPENRAW) != 0;
    if (!raw && IsBankSource(stream->source)) {
        // Tells createSound to go on with LoadWhole, which opens the source again for itself.
        bankFile = true;
        return FMOD_OK;
    }
    // FMOD_OPENMEMORY leaves the caller free to reuse its memory at once.
    if ((mode & FMOD_OPENMEMORY) != 0 && (mode & FMOD_OPENMEMORY_POINT) == 0) {
        // Copied before Open, so that the decoder is set up on the stream's own bytes, which live
        // as long as the stream, and not on the caller's.
        stream->bytes.assign(stream->source.data, stream->source.data + stream->source.size);
        stream->source.data = stream->bytes.data();
    }
    result = stream->Open(raw ? exinfo : nullptr, (mode & FMOD_ACCURATETIME) != 0);
    if (result != FMOD_OK)
        return result;
    if (stream->NeedsCount()) {
        // The count reads the same bytes through a source of its own.
        SSource counted;
        // Stays null for memory, where the count shares the stream's bytes and has nothing to
        // close. A file is opened a second time instead, so that counting doesn't move the
        // position playback reads from; if that fails, so does the whole sound.
        FMOD_FILE_CLOSECALLBACK countedClose = nullptr;
        if (stream->source.data != nullptr) {
            counted.data = stream->source.data;
            counted.size = stream->source.size;
        } else if (OpenSource(self, name_or_data, mode, exinfo, counted, countedClose) != FMOD_OK) {
            return FMOD_ERR_FILE_BAD;
        }
        // Sound::getLength waits for this count before it reports a length.
        stream->StartCount(counted, countedClose);
    }
    if (!IsMemory(mode))
        made.name = name_or_data;
    const SPcm& format = stream->description;
    made.channels = format.channels;
    made.defaultFrequency = float(format.rate);
    made.format = format.format;
    made.bits = format.bits;
    made.type = format.type;
    made.stream = std::move(stream);
    return FMOD_OK;
}

}  // namespace

// The master group is a member and not in the groups list, so System::release doesn't delete it.
// playSound puts each new voice in it.
SystemI::SystemI()
{
    master.system = this;
    master.name = "FMOD master group";
}

SystemI::~SystemI() = default;

// Turns a handle back into its voice, or null when the handle is stale: the voice is free, was
// played again since, or is past the array, as after close. A handle of generation 5 stops
// resolving once playSound raises the voice to 6. An ending voice still resolves, so callers that
// need a playing one check the state too. Hold the lock for the call and for as long as the
// pointer is used.
SVoice* SystemI::Resolve(const ChannelI* channel)
{
    if (channel == nullptr || channel->system != this || channel->voice >= voices.size())
        return nullptr;
    SVoice& voice = voices[channel->voice];
    if (voice.state == SVoice::kFree || voice.generation != channel->generation)
        return nullptr;
    return &voice;
}

// Each voice has a ring of kHandlesPerVoice handles, picked by generation. If that were 4, voice 2
// at generation 7 would use entry 2 * 4 + 3 = 11. An old handle thus keeps its old generation, and
// stays stale, until the ring comes round to its entry. Asking again within one generation gives
// the same pointer, so the end callback gets the one playSound returned.
ChannelI* SystemI::HandleOf(uint32_t index)
{
    const SVoice& voice = voices[index];
    ChannelI& handle = handles[size_t(index) * ChannelI::kHandlesPerVoice +
                               voice.generation % ChannelI::kHandlesPerVoice];
    handle.system = this;
    handle.voice = index;
    handle.generation = voice.generation;
    return &handle;
}

// Resets all but the generation; if that went back too, handles from earlier plays could match a
// later one. Called with the lock held.
void SystemI::FreeVoice(uint32_t index)
{
    SVoice& voice = voices[index];
    const uint32_t generation = voice.generation;
    voice = SVoice();
    voice.generation = generation;
}

// Marks the voices of one sound, or with null every voice in use, as ending and returns their
// indexes. It neither calls back nor frees, because the lock is held: pass the result to
// DeliverEnds after unlocking. Voices that were ending already are listed as well.
std::vector<uint32_t> SystemI::EndVoicesLocked(const SoundI* sound)
{
    std::vector<uint32_t> ended;
    for (uint32_t i = 0; i < voices.size(); ++i) {
        SVoice& voice = voices[i];
        if (voice.state == SVoice::kFree)
            continue;
        if (sound != nullptr && voice.sound != sound)
            continue;
        voice.state = SVoice::kEnding;
        ended.push_back(i);
    }
    return ended;
}

// Runs the end callback of each voice listed and then frees its slot. Call it without the lock: it
// locks once to read the voice and once to free it, and in between the callback may call the
// system, which would otherwise lock the same mutex twice.
void SystemI::DeliverEnds(const std::vector<uint32_t>& ended)
{
    for (uint32_t index : ended) {
        FMOD_CHANNEL_CALLBACK callback = nullptr;
        ChannelI* handle = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock);
            SVoice& voice = voices[index];
            // The list was made under an earlier lock; a slot freed since then has been dealt
            // with.
            if (voice.state != SVoice::kEnding)
                continue;
            callback = voice.callback;
            handle = HandleOf(index);
        }
        if (callback != nullptr)
            callback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<Channel*>(handle)), FMOD_CHANNEL_CALLBACKTYPE_END,
                     nullptr, nullptr);
        std::lock_guard<std::mutex> guard(lock);
        // Looked at again because the lock was dropped for the callback: a slot freed and played
        // anew in the meantime must keep its new voice.
        if (voices[index].state == SVoice::kEnding)
            FreeVoice(index);
    }
}

SoundI::~SoundI() = default;

// A sound with frames of its own reports those; otherwise the length is the sum over its sentence.
// Sentence 0, 1, 0 with sub-sounds of 1000 and 500 frames gives 2500: a repeated slot counts each
// time, an empty one adds nothing.
uint64_t SoundI::GetFrames(bool counted) const
{
    if (HasFrames())
        return OwnFrames(counted);
    uint64_t frames = 0;
    for (int slot : sentence) {
        const SoundI* sub = subSounds[size_t(slot)];
        if (sub != nullptr && sub->HasFrames())
            frames += sub->OwnFrames(counted);
    }
    return frames;
}

// For a stream, counted asks for the final figure, which getLength does only after WaitForCount. A
// sound with neither samples nor stream gives 0.
uint64_t SoundI::OwnFrames(bool counted) const
{
    if (pcm)
        return pcm->frames;
    if (stream)
        return counted ? stream->FinalFrames() : stream->Frames();
    return 0;
}

int SoundI::OwnChannels() const
{
    return pcm ? pcm->channels : stream ? stream->description.channels : 0;
}

int SoundI::OwnRate() const
{
    return pcm ? pcm->rate : stream ? stream->description.rate : 0;
}

// Gives a pointer to the interleaved samples from frame on and, in available, how many frames can
// be read there. For a stereo sound of 1000 decoded frames, frame 100 gives samples + 200 and 900
// available. At or past the end the result is null with 0 available.
const float* SoundI::Span(uint64_t frame, uint64_t& available)
{
    if (stream)
        return stream->Span(frame, available);
    available = 0;
    if (!pcm || frame >= pcm->frames)
        return nullptr;
    available = pcm->frames - frame;
    return pcm->samples.data() + size_t(frame) * size_t(pcm->channels);
}

// The sound must have a stream or decoded samples; a user sound has neither and would dereference
// a null pcm here.
const float* SoundI::FirstFrame() const
{
    return stream ? stream->FirstFrame() : pcm->samples.data();
}

// Makes a system that isn't initialized yet. Sounds and groups can be created before init, but
// playSound refuses until then. The caller ends it with release.
FMOD_RESULT System_Create(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = new SystemI();
    return FMOD_OK;
}

// Deletes the sounds, the groups and the system itself, so pointers to any of these, and to
// channels, are dead afterwards. close goes first, because it stops the output that may still be
// reading the sounds.
FMOD_RESULT System::release()
{
    SystemI* self = Impl(this);
    close();
    // Bank samples have entries of their own here, so each is deleted once and subSounds needn't
    // be followed.
    for (SoundI* sound : self->sounds)
        delete sound;
    for (ChannelGroupI* group : self->groups)
        delete group;
    delete self;
    return FMOD_OK;
}

// Only init reads the type, so it can't be changed while the system is initialized; after close it
// can again. The range check relies on the enum's order, with the unknown type inside that range
// ruled out by itself.
FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    SystemI* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (output < FMOD_OUTPUTTYPE_AUTODETECT || output > FMOD_OUTPUTTYPE_WAVWRITER_NRT ||
        output == FMOD_OUTPUTTYPE_UNKNOWN)
        return FMOD_ERR_INVALID_PARAM;
    self->outputType = output;
    return FMOD_OK;
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output)
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = Impl(this)->outputType;
    return FMOD_OK;
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                                  FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                                  FMOD_FILE_ASYNCREADCALLBACK userasyncread,
                                  FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel, int /*blockalign*/)
{
    // Reads are synchronous here; the asynchronous pair is not offered.
    if (userasyncread != nullptr || userasynccancel != nullptr)
        return FMOD_ERR_UNSUPPORTED;
    // All four or none: four nulls go back to the disk functions in OpenSource. A partial set
    // would have one side's functions handed the other's file handles. Sources already open keep
    // the callbacks they copied.
    const bool all = useropen && userclose && userread && userseek;
    const bool none = !useropen && !userclose && !userread && !userseek;
    if (!all && !none)
        return FMOD_ERR_INVALID_PARAM;
    SystemI* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->lock);
    self->fileOpen = useropen;
    self->fileClose = userclose;
    self->fileRead = userread;
    self->fileSeek = userseek;
    return FMOD_OK;
}

FMOD_RESULT System::init(int maxchannels, FMOD_INITFLAGS /*flags*/, void* extradriverdata)
{
    SystemI* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > kMaxVoices)
        return FMOD_ERR_INVALID_PARAM;
    {
        std::lock_guard<std::mutex> guard(self->lock);
        self->voices.assign(size_t(maxchannels), SVoice());
        // The handles are replaced only when more are needed, so after a close and an init of the
        // same size, old channel pointers still point at valid memory.
        if (self->handleCount < size_t(maxchannels) * ChannelI::kHandlesPerVoice) {
            self->handleCount = size_t(maxchannels) * ChannelI::kHandlesPerVoice;
            self->handles.reset(new ChannelI[self->handleCount]);
        }
        self->clock = 0;
        self->nextVoice = 0;
    }
    // The driver data is taken as the path of a file to write, and it is passed on whatever the
    // output type.
    const char* wavPath = extradriverdata != nullptr ? static_cast<const char*>(extradriverdata) : "fmodoutput.wav";
    // Made without the lock, because an output may start pulling at once and the mixer needs that
    // lock.
    std::unique_ptr<COutput> output = CreateOutput(self, self->outputType, wavPath);
    if (!output) {
        std::lock_guard<std::mutex> guard(self->lock);
        // Takes back the sizing above, so that a failed init leaves no voices and can be tried
        // again, say with another output type.
        self->voices.clear();
        return FMOD_ERR_OUTPUT_INIT;
    }
    // The output may already pull; it sees no voices until init returns.
    std::lock_guard<std::mutex> guard(self->lock);
    self->output = std::move(output);
    self->initialized = true;
    return FMOD_OK;
}

// Does nothing when not initialized, so release can call it in either state. Sounds and groups
// stay, and can be played again after another init.
FMOD_RESULT System::close()
{
    SystemI* self = Impl(this);
    if (!self->initialized)
        return FMOD_OK;
    // Stops the device's thread before anything it reads goes away.
    if (self->output)
        self->output->Stop();
    // Taken only after Stop, as the device's thread may need this lock to finish its last pull.
    std::lock_guard<std::mutex> guard(self->lock);
    self->output.reset();
    // Channels end without callbacks: their owners are being torn down.
    // Their handles stay readable (and invalid) until the system goes.
    self->voices.clear();
    self->initialized = false;
    return FMOD_OK;
}

// Reports and frees, on the caller's thread, the voices left ending since the last call. Until
// then they keep their slots and playSound can't pick them. The indexes are gathered first because
// DeliverEnds takes the lock itself.
FMOD_RESULT System::update()
{
    SystemI* self = Impl(this);
    std::vector<uint32_t> ended;
    {
        std::lock_guard<std::mutex> guard(self->lock);
        for (uint32_t i = 0; i < self->voices.size(); ++i) {
            if (self->voices[i].state == SVoice::kEnding)
                ended.push_back(i);
        }
    }
    self->DeliverEnds(ended);
    return FMOD_OK;
}

// Reports the mixer's fixed format, the same before and after init. Null pointers are skipped.
FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                      int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits)
{
    if (samplerate != nullptr)
        *samplerate = kOutputRate;
    if (format != nullptr)
        *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    if (numoutputchannels != nullptr)
        *numoutputchannels = kOutputChannels;
    if (maxinputchannels != nullptr)
        *maxinputchannels = 8;
    if (resamplemethod != nullptr)
        *resamplemethod = FMOD_DSP_RESAMPLER_LINEAR;
    if (bits != nullptr)
        *bits = 32;
    return FMOD_OK;
}

FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype)
{
    // Streams decode a window of their own size at a time; the size asked
    // for is only checked.
    if (filebuffersize == 0 || (filebuffersizetype != FMOD_TIMEUNIT_MS && filebuffersizetype != FMOD_TIMEUNIT_PCM &&
                                filebuffersizetype != FMOD_TIMEUNIT_PCMBYTES))
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

// Before init and after close there is no output, and the handle is null with FMOD_OK.
FMOD_RESULT System::getOutputHandle(void** handle)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemI* self = Impl(this);
    *handle = self->output ? self->output->GetHandle() : nullptr;
    return FMOD_OK;
}

// Splits the 64-bit clock in two: 0x100000005 gives hi 1 and lo 5. Both halves are read under one
// lock so that they belong together. init sets the clock back to 0.
FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    SystemI* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->lock);
    if (hi != nullptr)
        *hi = unsigned(self->clock >> 32);
    if (lo != nullptr)
        *lo = unsigned(self->clock & 0xFFFFFFFFu);
    return FMOD_OK;
}

// A voice started paused counts as playing; one that is ending no longer does, even though its
// slot is still taken.
FMOD_RESULT System::getChannelsPlaying(int* channels)
{
    if (channels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemI* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->lock);
    *channels = int(std::count_if(self->voices.begin(), self->voices.end(),
                                  [](const SVoice& voice) { return voice.state == SVoice::kPlaying; }));
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    // Written as negated comparisons so that NaN, which fails every comparison, is refused too.
    // The distance factor must be above 0, while the two scales may be 0.
    if (!(dopplerscale >= 0.0f) || !(distancefactor > 0.0f) || !(rolloffscale >= 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    SystemI* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->lock);
    self->dopplerScale = dopplerscale;
    self->distanceFactor = distancefactor;
    self->rolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    SystemI* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->lock);
    if (dopplerscale != nullptr)
        *dopplerscale = self->dopplerScale;
    if (distancefactor != nullptr)
        *distancefactor = self->distanceFactor;
    if (rolloffscale != nullptr)
        *rolloffscale = self->rolloffScale;
    return FMOD_OK;
}

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    // There is one listener, index 0. Null arguments leave their value as it was, so a caller can
    // move the listener without turning it.
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    SystemI* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->lock);
    if (pos != nullptr)
        self->listenerPosition = *pos;
    if (vel != nullptr)
        self->listenerVelocity = *vel;
    if (forward != nullptr)
        self->listenerForward = *forward;
    if (up != nullptr)
        self->listenerUp = *up;
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                            FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    SystemI* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->lock);
    if (pos != nullptr)
        *pos = self->listenerPosition;
    if (vel != nullptr)
        *vel = self->listenerVelocity;
    if (forward != nullptr)
        *forward = self->listenerForward;
    if (up != nullptr)
        *up = self->listenerUp;
    return FMOD_OK;
}

// Builds the sound unlocked, since decoding can be slow and OpenSource takes the lock itself; only
// entering it in the system's list is locked. On failure the unique_ptr drops what was made and
// the caller's pointer stays null.
FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                Sound** sound)
{
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (exinfo != nullptr && exinfo->cbsize <= 0)
        return FMOD_ERR_INVALID_PARAM;
    SystemI* self = Impl(this);
    // Raw data has no header, so its channels, rate and format can come only from exinfo.
    if ((mode & FMOD_OPENRAW) != 0 && exinfo == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    auto made = std::make_unique<SoundI>();
    made->system = self;
    made->mode = mode;

    // A user sound holds no samples, only empty slots for setSubSound to fill. They play in index
    // order, 0, 1, 2 for three slots, until setSubSoundSentence sets another.
    if ((mode & FMOD_OPENUSER) != 0) {
        if (exinfo == nullptr || exinfo->numchannels < 1 || exinfo->numchannels > 8 ||
            exinfo->defaultfrequency < 1 || exinfo->numsubsounds < 0 || exinfo->numsubsounds > 65536)
            return FMOD_ERR_INVALID_PARAM;
        made->channels = exinfo->numchannels;
        made->defaultFrequency = float(exinfo->defaultfrequency);
        made->format = exinfo->format;
        made->type = FMOD_SOUND_TYPE_USER;
        made->subSounds.assign(size_t(exinfo->numsubsounds), nullptr);
        for (int i = 0; i < exinfo->numsubsounds; ++i)
            made->sentence.push_back(i);
    } else {
        bool bankFile = false;
        FMOD_RESULT result = FMOD_OK;
        if ((mode & FMOD_CREATESTREAM) != 0)
            result = OpenStream(self, *made, name_or_data, mode, exinfo, bankFile);
        // Banks hold samples: they load whole even when asked to stream.
        if (result == FMOD_OK && ((mode & FMOD_CREATESTREAM) == 0 || bankFile))
            result = LoadWhole(self, *made, name_or_data, mode, exinfo);
        if (result != FMOD_OK)
            return result;
    }
    std::lock_guard<std::mutex> guard(self->lock);
    // Samples are listed beside their bank, so each can also be released singly and taken off the
    // list.
    for (SoundI* sub : made->ownsSubSounds ? made->subSounds : std::vector<SoundI*>())
        self->sounds.push_back(sub);
    self->sounds.push_back(made.get());
    *sound = made.release();
    return FMOD_OK;
}

FMOD_RESULT System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                 Sound** sound)
{
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

// Works in two steps: first the voice holding the wanted slot is ended and its callback run
// unlocked, then a slot is claimed under a new lock. An index of 0 or more asks for that voice,
// FMOD_CHANNEL_REUSE for the one that the passed-in channel names, and other values for a free
// one.
FMOD_RESULT System::playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel)
{
    SystemI* self = Impl(this);
    if (sound == nullptr || channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SoundI* played = static_cast<SoundI*>(sound);
    std::vector<uint32_t> ended;
    // Here the channel pointer is read as well as written, so it must hold a handle or null on
    // entry. A stale or null handle ends nothing, and a free voice is looked for below.
    if (channelid == FMOD_CHANNEL_REUSE) {
        std::lock_guard<std::mutex> guard(self->lock);
        SVoice* old = self->Resolve(static_cast<ChannelI*>(*channel));
        if (old != nullptr && old->state == SVoice::kPlaying) {
            old->state = SVoice::kEnding;
            ended.push_back(static_cast<ChannelI*>(*channel)->voice);
        }
    } else if (channelid >= 0) {
        std::lock_guard<std::mutex> guard(self->lock);
        if (size_t(channelid) >= self->voices.size())
            return FMOD_ERR_INVALID_PARAM;
        if (self->voices[size_t(channelid)].state == SVoice::kPlaying) {
            self->voices[size_t(channelid)].state = SVoice::kEnding;
            ended.push_back(uint32_t(channelid));
        }
    }
    self->DeliverEnds(ended);

    std::lock_guard<std::mutex> guard(self->lock);
    // These checks come after the old channel has ended, so an error from here on leaves it
    // stopped.
    if (!self->initialized)
        return FMOD_ERR_INITIALIZATION;
    if (played->system != self)
        return FMOD_ERR_INVALID_PARAM;
    const uint32_t count = uint32_t(self->voices.size());
    uint32_t index = count;
    if (channelid >= 0) {
        index = uint32_t(channelid);
    } else if (!ended.empty()) {
        index = ended.front();
    } else {
        // Round robin, so a handle's generation wraps as late as it can.
        for (uint32_t i = 0; i < count; ++i) {
            // With nextVoice 5 and 8 voices the order tried is 5, 6, 7, 0 and so on.
            const uint32_t candidate = (self->nextVoice + i) % count;
            if (self->voices[candidate].state == SVoice::kFree) {
                index = candidate;
                break;
            }
        }
    }
    // No other voice is stolen to make room: the call fails when all are taken, or when the wanted
    // slot is still ending or was claimed again while the lock was dropped.
    if (index >= count || self->voices[index].state != SVoice::kFree) {
        *channel = nullptr;
        return FMOD_ERR_CHANNEL_ALLOC;
    }
    // The check above has shown index < count, so count can't be 0 here.
    self->nextVoice = (index + 1) % count;
    SVoice& voice = self->voices[index];
    // This makes the handles of the slot's earlier plays stale. It has to come before HandleOf,
    // which picks the handle by the generation and copies it.
    voice.generation++;
    voice.state = SVoice::kPlaying;
    voice.sound = played;
    voice.group = &self->master;
    voice.paused = paused;
    // The defaults and the mode are copied at the start, so a later setDefaults or setMode doesn't
    // change a voice already playing.
    voice.volume = played->defaultVolume;
    voice.frequency = played->defaultFrequency;
    voice.pan = played->defaultPan;
    voice.mode = played->mode;
    *channel = self->HandleOf(index);
    return FMOD_OK;
}

// A null name becomes an empty one. The group goes on the system's list, from which
// System::release deletes it.
FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemI* self = Impl(this);
    auto* group = new ChannelGroupI();
    group->system = self;
    group->name = name != nullptr ? name : "";
    std::lock_guard<std::mutex> guard(self->lock);
    self->groups.push_back(group);
    *channelgroup = group;
    return FMOD_OK;
}

// The group is part of the system: it is there before init and lasts until System::release.
FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = &Impl(this)->master;
    return FMOD_OK;
}

// Sounds.

FMOD_RESULT Sound::release()
{
    // Samples go first, then voices, then the links from other sounds, so that these have let go
    // by the time the sound is deleted.
    SoundI* self = static_cast<SoundI*>(this);
    SystemI* system = self->system;
    // A bank's samples go with it.
    if (self->ownsSubSounds) {
        // The list is swapped out under the lock and worked through without it, since releasing a
        // sample takes the lock itself.
        std::vector<SoundI*> samples;
        {
            std::lock_guard<std::mutex> guard(system->lock);
            samples.swap(self->subSounds);
        }
        for (SoundI* sample : samples) {
            if (sample != nullptr) {
                // The bank is being taken down, so the sample no longer needs to clear its slot
                // there.
                sample->bank = nullptr;
                sample->release();
            }
        }
    }
    std::vector<uint32_t> ended;
    {
        std::lock_guard<std::mutex> guard(system->lock);
        ended = system->EndVoicesLocked(self);
    }
    system->DeliverEnds(ended);
    std::lock_guard<std::mutex> guard(system->lock);
    // A callback may have started it again; those channels end silently.
    for (SVoice& voice : system->voices) {
        // These slots stay ending until a later update frees them, so they must not keep a pointer
        // to the deleted sound.
        if (voice.sound == self && voice.state != SVoice::kFree)
            voice.state = SVoice::kEnding, voice.callback = nullptr, voice.sound = nullptr;
    }
    if (self->bank != nullptr) {
        // The slot is emptied and not erased, so the bank's other samples keep their indexes.
        for (SoundI*& slot : self->bank->subSounds) {
            if (slot == self)
                slot = nullptr;
        }
    }
    // parents names each holder once, but the holder may have the sound in several slots, so all
    // of them are searched.
    for (SoundI* parent : self->parents) {
        for (SoundI*& slot : parent->subSounds) {
            if (slot == self)
                slot = nullptr;
        }
    }
    // A user sound doesn't own what setSubSound put in it: the sub-sounds live on and only forget
    // this parent.
    for (SoundI* sub : self->subSounds) {
        if (sub != nullptr)
            std::erase(sub->parents, self);
    }
    std::erase(system->sounds, self);
    delete self;
    return FMOD_OK;
}

FMOD_RESULT Sound::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = static_cast<SoundI*>(this)->system;
    return FMOD_OK;
}

// One second of 16-bit stereo at 44100 Hz gives 44100 in PCM, 1000 in milliseconds and 44100 * 2 *
// 2 = 176400 in bytes. Values too large for the result are held at its maximum instead of
// wrapping.
FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SoundI* self = static_cast<SoundI*>(this);
    // A stream whose length is still counted: waited for without the lock,
    // which the mixer needs meanwhile.
    if (self->stream)
        self->stream->WaitForCount();
    std::lock_guard<std::mutex> guard(self->system->lock);
    const uint64_t frames = self->GetFrames(true);
    uint64_t value = 0;
    switch (lengthtype) {
    case FMOD_TIMEUNIT_PCM:
        value = frames;
        break;
    case FMOD_TIMEUNIT_MS:
        // Uses the default frequency, so setDefaults changes the length in milliseconds. That call
        // accepts rates below 1, such as 0.5, and without the max they would truncate to a
        // division by 0.
        value = frames * 1000 / uint64_t(std::max(1.0f, self->defaultFrequency));
        break;
    case FMOD_TIMEUNIT_PCMBYTES:
        // With bits under 8, 0 included, a sample counts as one byte.
        value = frames * uint64_t(self->channels) * uint64_t(std::max(self->bits, 8) / 8);
        break;
    default:
        return FMOD_ERR_FORMAT;
    }
    *length = unsigned(std::min<uint64_t>(value, 0xFFFFFFFFu));
    return FMOD_OK;
}

FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    SoundI* self = static_cast<SoundI*>(this);
    if (frequency != nullptr)
        *frequency = self->defaultFrequency;
    if (volume != nullptr)
        *volume = self->defaultVolume;
    if (pan != nullptr)
        *pan = self->defaultPan;
    if (priority != nullptr)
        *priority = self->defaultPriority;
    return FMOD_OK;
}

FMOD_RESULT Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    // NaN fails each of these negated tests as well. The new values apply to later playSound
    // calls.
    if (!(frequency > 0.0f) || !(volume >= 0.0f) || !(pan >= -1.0f && pan <= 1.0f))
        return FMOD_ERR_INVALID_PARAM;
    SoundI* self = static_cast<SoundI*>(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->defaultFrequency = frequency;
    self->defaultVolume = volume;
    self->defaultPan = pan;
    self->defaultPriority = priority;
    return FMOD_OK;
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    SoundI* self = static_cast<SoundI*>(this);
    if (type != nullptr)
        *type = self->type;
    if (format != nullptr)
        *format = self->format;
    if (channels != nullptr)
        *channels = self->channels;
    if (bits != nullptr)
        *bits = self->bits;
    return FMOD_OK;
}

// The name is the path a file was opened with or, for a bank's sample, the one the bank gives it;
// a longer one is cut to namelen - 1 characters.
FMOD_RESULT Sound::getName(char* name, int namelen)
{
    if (name == nullptr || namelen <= 0)
        return FMOD_ERR_INVALID_PARAM;
    CopyName(static_cast<SoundI*>(this)->name, name, namelen);
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = static_cast<SoundI*>(this)->mode;
    return FMOD_OK;
}

// Replaces the whole mode instead of adding flags, so start from getMode to change just one.
FMOD_RESULT Sound::setMode(FMOD_MODE mode)
{
    SoundI* self = static_cast<SoundI*>(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->mode = mode;
    return FMOD_OK;
}

namespace {

// Decodes the frames that hold the bytes from offset on again and puts
// them where the mixer reads them.
FMOD_RESULT Redecode(SoundI& sound, uint32_t offset, uint32_t length)
{
    const uint32_t align = uint32_t(sound.channels) * uint32_t(std::max(sound.bits, 8) / 8);
    // Widens the byte range to whole frames. With 4-byte frames, offset 6 and length 5 touch bytes
    // 6 to 10: first is 6 / 4 = 1 and end is (6 + 5 + 3) / 4 = 3, so frames 1 and 2 are decoded.
    // The sum for end is done in 64 bits so that it can't wrap.
    const uint64_t first = offset / align;
    const uint64_t end = std::min<uint64_t>((uint64_t(offset) + length + align - 1) / align, sound.pcm->frames);
    // The range lies wholly in bytes after the last full frame, which hold nothing to play.
    if (first >= end)
        return FMOD_OK;
    SSource source;
    source.data = sound.pointed + first * align;
    source.size = (end - first) * align;
    FMOD_CREATESOUNDEXINFO info = sound.rawInfo;
    info.length = unsigned(source.size);
    SPcm part;
    const FMOD_RESULT result = DecodeSource(source, part, &info);
    if (result != FMOD_OK)
        return result;
    // The piece has to match the frames it replaces exactly, or the copy below would leave old
    // samples behind or run past the end.
    if (part.frames != end - first || part.channels != sound.channels)
        return FMOD_ERR_INTERNAL;
    // Decoding is done by now, so the mixer is held up only for the copy.
    std::lock_guard<std::mutex> guard(sound.system->lock);
    std::copy(part.samples.begin(), part.samples.end(),
              sound.pcm->samples.begin() + ptrdiff_t(first * uint64_t(sound.channels)));
    return FMOD_OK;
}

}  // namespace

// Gives direct pointers into the caller's memory, treated as a ring. With 1000 bytes, offset 900
// and length 300 give 100 bytes at 900 and the other 200 from the start. No mutex stays held in
// between, and changes reach the decoded samples only through unlock.
FMOD_RESULT Sound::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
                        unsigned int* len2)
{
    if (ptr1 == nullptr || len1 == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SoundI* self = static_cast<SoundI*>(this);
    if (self->pointed == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    const uint32_t size = self->pointedBytes;
    if (offset >= size || length == 0 || length > size)
        return FMOD_ERR_INVALID_PARAM;
    const uint32_t first = std::min(length, size - offset);
    *ptr1 = self->pointed + offset;
    *len1 = first;
    if (ptr2 != nullptr)
        *ptr2 = length > first ? self->pointed : nullptr;
    if (len2 != nullptr)
        *len2 = length - first;
    return FMOD_OK;
}

FMOD_RESULT Sound::unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2)
{
    SoundI* self = static_cast<SoundI*>(this);
    if (self->pointed == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    const uint8_t* begin = self->pointed;
    // Turns a pointer from lock back into an offset and checks that the range lies within the
    // memory. Null passes with a count of 0, which is what lock gives for the second part when
    // nothing wraps.
    auto offsetOf = [&](void* at, unsigned int count, uint32_t& offset) {
        const uint8_t* p = static_cast<const uint8_t*>(at);
        if (p == nullptr)
            return count == 0;
        // The count is compared with the room left instead of being added to p, so a huge one
        // can't overflow the pointer.
        if (p < begin || p > begin + self->pointedBytes || count > uint32_t(begin + self->pointedBytes - p))
            return false;
        offset = uint32_t(p - begin);
        return true;
    };
    uint32_t offset1 = 0, offset2 = 0;
    // Both ranges are checked before either is decoded, so a bad second one doesn't leave the
    // first applied.
    if (!offsetOf(ptr1, len1, offset1) || !offsetOf(ptr2, len2, offset2))
        return FMOD_ERR_INVALID_PARAM;
    FMOD_RESULT result = len1 != 0 ? Redecode(*self, offset1, len1) : FMOD_OK;
    if (result == FMOD_OK && len2 != 0)
        result = Redecode(*self, offset2, len2);
    return result;
}

// Empty slots count too, as the number is the range of valid indexes.
FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds)
{
    if (numsubsounds == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numsubsounds = int(static_cast<SoundI*>(this)->subSounds.size());
    return FMOD_OK;
}

// An empty slot, never set or with its sound released, gives null with FMOD_OK.
FMOD_RESULT Sound::getSubSound(int index, Sound** subsound)
{
    if (subsound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SoundI* self = static_cast<SoundI*>(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    if (index < 0 || size_t(index) >= self->subSounds.size()) {
        *subsound = nullptr;
        return FMOD_ERR_INVALID_PARAM;
    }
    *subsound = self->subSounds[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT Sound::setSubSound(int index, Sound* subsound)
{
    SoundI* self = static_cast<SoundI*>(this);
    SoundI* sub = static_cast<SoundI*>(subsound);
    std::lock_guard<std::mutex> guard(self->system->lock);
    if (self->ownsSubSounds)
        return FMOD_ERR_BADCOMMAND;
    if (index < 0 || size_t(index) >= self->subSounds.size() || sub == self)
        return FMOD_ERR_INVALID_PARAM;
    // Null empties the slot and needs no check. A sub-sound must have frames of its own, so one
    // user sound can't be nested in another.
    if (sub != nullptr) {
        // Sentences play back to back without conversion.
        if (sub->system != self->system || !sub->HasFrames() || sub->channels != self->channels ||
            sub->defaultFrequency != self->defaultFrequency)
            return FMOD_ERR_FORMAT;
    }
    SoundI*& slot = self->subSounds[size_t(index)];
    // One entry in parents stands for all the slots that hold the sub-sound, so it goes only with
    // the last. With A in two slots, replacing one keeps the entry and replacing the other drops
    // it. The count has to come before the slot is overwritten.
    if (slot != nullptr && std::count(self->subSounds.begin(), self->subSounds.end(), slot) == 1)
        std::erase(slot->parents, self);
    slot = sub;
    // Added once however many slots hold it. Setting a slot to the sound it already has may drop
    // the entry above, and it is put back here.
    if (sub != nullptr && std::find(sub->parents.begin(), sub->parents.end(), self) == sub->parents.end())
        sub->parents.push_back(self);
    return FMOD_OK;
}

// Sets the order in which the slots play. An index may appear more than once or not at all, and a
// count of 0 makes the sentence empty.
FMOD_RESULT Sound::setSubSoundSentence(int* subsoundlist, int numsubsounds)
{
    SoundI* self = static_cast<SoundI*>(this);
    if (numsubsounds < 0 || (numsubsounds > 0 && subsoundlist == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(self->system->lock);
    if (self->HasFrames() || self->ownsSubSounds)
        return FMOD_ERR_BADCOMMAND;
    // The whole list is checked before anything changes, so a bad index leaves the old sentence in
    // place.
    for (int i = 0; i < numsubsounds; ++i) {
        if (subsoundlist[i] < 0 || size_t(subsoundlist[i]) >= self->subSounds.size())
            return FMOD_ERR_INVALID_PARAM;
    }
    self->sentence.assign(subsoundlist, subsoundlist + numsubsounds);
    return FMOD_OK;
}

// The pointer is only stored and handed back, so what it points to remains the caller's to free.
FMOD_RESULT Sound::setUserData(void* userdata)
{
    static_cast<SoundI*>(this)->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = static_cast<SoundI*>(this)->userData;
    return FMOD_OK;
}

}  // namespace FMOD
