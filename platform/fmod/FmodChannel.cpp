/*
 * Implements the calls made on a playing channel and on a channel group. A channel is only a
 * handle: WithVoice takes the system's lock, resolves the handle to its voice and runs a short
 * body on it, so a handle that no longer resolves yields FMOD_ERR_INVALID_HANDLE. Setters store
 * checked or clamped values in the voice or group, and getters copy them out. Groups keep their
 * own state but share the same system lock. Stopping differs from the other channel calls, because
 * its end notice goes out after the lock is released.
 */
#include "platform/fmod/FmodInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace FMOD {

namespace {

// Each mask covers one set of alternatives; setMode clears a whole set before storing the
// requested bits.
constexpr FMOD_MODE kLoopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
constexpr FMOD_MODE kRolloffBits = FMOD_3D_LOGROLLOFF | FMOD_3D_LINEARROLLOFF;
constexpr FMOD_MODE kDimensionBits = FMOD_2D | FMOD_3D;

// Runs body on the channel's voice under the system's lock.
template <typename Body>
FMOD_RESULT WithVoice(Channel* channel, Body body)
{
    // The body runs with the lock held and its result is passed on. The mutex is not recursive, so
    // a body must not call another method that takes the lock. The voice reference is meant for
    // use inside the body only, while the lock is held.
    ChannelI* self = static_cast<ChannelI*>(channel);
    if (self == nullptr || self->system == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(self->system->lock);
    SVoice* voice = self->system->Resolve(self);
    if (voice == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    return body(*voice);
}

// One NaN or infinite component is enough to reject the vector.
bool IsFinite(const FMOD_VECTOR& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Frame rate of what the voice plays now.
float CurrentRate(SystemI* system, SVoice& voice)
{
    // A sound built from pieces can change rate from one piece to the next, so the current piece
    // is asked first. Without one, the sound's default frequency serves, and without a sound the
    // output rate. The voice's own frequency setting plays no part.
    const SoundI* piece = system->CurrentPiece(voice);
    if (piece != nullptr)
        return float(piece->OwnRate());
    return voice.sound != nullptr ? voice.sound->defaultFrequency : float(kOutputRate);
}

}  // namespace

FMOD_RESULT Channel::getSystemObject(System** system)
{
    // Reads the handle's system pointer without resolving a voice, so it does not tell whether the
    // channel still plays.
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = static_cast<ChannelI*>(this)->system;
    return FMOD_OK;
}

FMOD_RESULT Channel::stop()
{
    // Does not use WithVoice, because DeliverEnds has to run after the lock is released.
    ChannelI* self = static_cast<ChannelI*>(this);
    if (self->system == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    std::vector<uint32_t> ended;
    {
        std::lock_guard<std::mutex> guard(self->system->lock);
        SVoice* voice = self->system->Resolve(self);
        if (voice == nullptr)
            return FMOD_ERR_INVALID_HANDLE;
        // The voice is marked as ending under the lock, so from here on isPlaying and
        // getNumChannels no longer count it as playing.
        voice->state = SVoice::kEnding;
        ended.push_back(self->voice);
    }
    // Called outside the guarded block: anything it reaches that locks the system again would
    // deadlock if the mutex were still held.
    self->system->DeliverEnds(ended);
    return FMOD_OK;
}

FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    if (isplaying == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isplaying = false;
    // The output was set to false first, so a stale handle still leaves a usable answer beside the
    // error. Pausing changes only a flag, so a paused voice in the playing state reports true.
    return WithVoice(this, [&](SVoice& voice) {
        *isplaying = voice.state == SVoice::kPlaying;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    return WithVoice(this, [&](SVoice& voice) {
        voice.paused = paused;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getPaused(bool* paused)
{
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        *paused = voice.paused;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setVolume(float volume)
{
    // NaN has to be refused here, since std::clamp would let it through. Finite values out of
    // range are clamped instead, so 1.5 is stored as 1.0.
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        voice.volume = std::clamp(volume, 0.0f, 1.0f);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        *volume = voice.volume;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setFrequency(float frequency)
{
    // Zero and negative values are not errors; the clamp turns them into 1.
    if (!std::isfinite(frequency))
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        // Backwards playback is not offered; the step stays positive.
        voice.frequency = std::clamp(frequency, 1.0f, float(kOutputRate) * 64.0f);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    if (frequency == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        *frequency = voice.frequency;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setPan(float pan)
{
    if (!std::isfinite(pan))
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        // -1 and 1 are the two extremes and 0 the centre; values beyond them are pulled back to
        // the nearer end.
        voice.pan = std::clamp(pan, -1.0f, 1.0f);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    return WithVoice(this, [&](SVoice& voice) {
        // Each set changes only if the request names one of its bits. FMOD_LOOP_NORMAL alone
        // replaces the loop setting and leaves rolloff and 2D or 3D as they were. Bits outside the
        // three masks are ignored.
        if ((mode & kLoopBits) != 0)
            voice.mode = (voice.mode & ~kLoopBits) | (mode & kLoopBits);
        if ((mode & kRolloffBits) != 0)
            voice.mode = (voice.mode & ~kRolloffBits) | (mode & kRolloffBits);
        if ((mode & kDimensionBits) != 0)
            voice.mode = (voice.mode & ~kDimensionBits) | (mode & kDimensionBits);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        *mode = voice.mode;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    ChannelI* self = static_cast<ChannelI*>(this);
    return WithVoice(this, [&](SVoice& voice) {
        ChannelGroupI* group = static_cast<ChannelGroupI*>(channelgroup);
        // Null puts the voice back in the master group.
        if (group == nullptr)
            group = &self->system->master;
        // A group of another system is refused, because its state is guarded by a different lock.
        if (group->system != self->system)
            return FMOD_ERR_INVALID_PARAM;
        voice.group = group;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        *channelgroup = voice.group;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        *sound = voice.sound;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    // Joins the halves into one 64-bit clock value: delayhi 1 and delaylo 2 give 4294967298.
    const uint64_t clock = uint64_t(delayhi) << 32 | delaylo;
    return WithVoice(this, [&](SVoice& voice) {
        // The type selects which of the two clocks is replaced; the other keeps its value.
        if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_START)
            voice.startClock = clock;
        else if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_END)
            voice.endClock = clock;
        else
            return FMOD_ERR_INVALID_PARAM;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    return WithVoice(this, [&](SVoice& voice) {
        uint64_t clock = 0;
        if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_START)
            clock = voice.startClock;
        else if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_END)
            clock = voice.endClock;
        else
            return FMOD_ERR_INVALID_PARAM;
        // Either half may be left out by passing null.
        if (delayhi != nullptr)
            *delayhi = unsigned(clock >> 32);
        if (delaylo != nullptr)
            *delaylo = unsigned(clock & 0xFFFFFFFFu);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    ChannelI* self = static_cast<ChannelI*>(this);
    return WithVoice(this, [&](SVoice& voice) {
        SoundI* sound = voice.sound;
        if (sound == nullptr)
            return FMOD_ERR_INVALID_HANDLE;
        uint64_t frames = position;
        // Multiplies before dividing, in 64 bits, to keep precision: 500 ms at 44100 Hz is 22050
        // frames.
        if (postype == FMOD_TIMEUNIT_MS)
            frames = uint64_t(position) * uint64_t(sound->defaultFrequency) / 1000;
        else if (postype != FMOD_TIMEUNIT_PCM)
            return FMOD_ERR_FORMAT;
        voice.phase = 0;
        // A sound with its own frames has no sentence, so the entry fields are zeroed. A position
        // equal to the length is allowed and means the end.
        if (sound->HasFrames()) {
            if (frames > sound->OwnFrames(true))
                return FMOD_ERR_INVALID_POSITION;
            voice.frame = frames;
            voice.entry = 0;
            voice.entryBase = 0;
            return FMOD_OK;
        }
        // Finds the sentence entry that holds the frame.
        uint64_t base = 0;
        // Adds up entry lengths until the target falls inside one; a missing subsound counts as
        // empty. With lengths 100, 0 and 50, frame 120 gives entry 2, entryBase 100 and frame 20.
        // An empty entry is chosen only if it is the last one and the target is exactly its start.
        for (size_t i = 0; i < sound->sentence.size(); ++i) {
            const SoundI* sub = sound->subSounds[size_t(sound->sentence[i])];
            const uint64_t length = sub != nullptr ? sub->OwnFrames(true) : 0;
            if (frames < base + length || (frames == base && length == 0 && i + 1 == sound->sentence.size())) {
                voice.entry = int(i);
                voice.entryBase = base;
                voice.frame = frames - base;
                return FMOD_OK;
            }
            base += length;
        }
        // The exact end of the sentence is valid and is stored as an entry index one past the
        // last. Users of voice.entry must therefore check it against the sentence size.
        if (frames == base) {
            voice.entry = int(sound->sentence.size());
            voice.entryBase = base;
            voice.frame = 0;
            return FMOD_OK;
        }
        (void)self;
        return FMOD_ERR_INVALID_POSITION;
    });
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    if (position == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ChannelI* self = static_cast<ChannelI*>(this);
    return WithVoice(this, [&](SVoice& voice) {
        // The buffered flag is dropped, so buffered and plain units give the same answer.
        const FMOD_TIMEUNIT unit = postype & ~FMOD_TIMEUNIT_BUFFERED;
        const uint64_t inEntry = voice.frame;
        // entryBase counts the frames before the current entry. With entryBase 100 and frame 20,
        // the PCM unit gives 120 and the sentence PCM unit gives 20.
        const uint64_t total = voice.entryBase + inEntry;
        // The floor of 1 keeps the millisecond divisions below from dividing by zero.
        const float rate = std::max(1.0f, CurrentRate(self->system, voice));
        uint64_t value = 0;
        switch (unit) {
        case FMOD_TIMEUNIT_PCM:
            value = total;
            break;
        case FMOD_TIMEUNIT_MS:
            value = uint64_t(double(total) * 1000.0 / rate);
            break;
        case FMOD_TIMEUNIT_SENTENCE_PCM:
            value = inEntry;
            break;
        case FMOD_TIMEUNIT_SENTENCE_MS:
            value = uint64_t(double(inEntry) * 1000.0 / rate);
            break;
        case FMOD_TIMEUNIT_SENTENCE:
            value = uint64_t(voice.entry);
            break;
        case FMOD_TIMEUNIT_SENTENCE_SUBSOUND: {
            const SoundI* sound = voice.sound;
            // Only a sentence has subsounds to name, and setPosition can leave the entry one past
            // the last, so both cases are refused before indexing.
            if (sound == nullptr || sound->HasFrames() || size_t(voice.entry) >= sound->sentence.size())
                return FMOD_ERR_INVALID_PARAM;
            value = uint64_t(sound->sentence[size_t(voice.entry)]);
            break;
        }
        default:
            return FMOD_ERR_FORMAT;
        }
        *position = unsigned(std::min<uint64_t>(value, 0xFFFFFFFFu));
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    // Both vectors are checked before either is stored, so a bad velocity cannot leave a
    // half-applied update. A null pointer leaves that attribute unchanged.
    if ((pos != nullptr && !IsFinite(*pos)) || (vel != nullptr && !IsFinite(*vel)))
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        // Tests the voice's own mode, which setMode can switch between 2D and 3D during playback.
        if ((voice.mode & FMOD_3D) == 0)
            return FMOD_ERR_NEEDS3D;
        if (pos != nullptr)
            voice.position3D = *pos;
        if (vel != nullptr)
            voice.velocity3D = *vel;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    // Unlike the setter, this does not require 3D mode; it returns whatever the voice holds.
    return WithVoice(this, [&](SVoice& voice) {
        if (pos != nullptr)
            *pos = voice.position3D;
        if (vel != nullptr)
            *vel = voice.velocity3D;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    // The comparisons are negated so that NaN fails them. A finite maximum not below the minimum
    // also proves the minimum finite. Equal distances, and zero, are allowed.
    if (!(mindistance >= 0.0f) || !(maxdistance >= mindistance) || !std::isfinite(maxdistance))
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        if ((voice.mode & FMOD_3D) == 0)
            return FMOD_ERR_NEEDS3D;
        voice.minDistance = mindistance;
        voice.maxDistance = maxdistance;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    return WithVoice(this, [&](SVoice& voice) {
        if (mindistance != nullptr)
            *mindistance = voice.minDistance;
        if (maxdistance != nullptr)
            *maxdistance = voice.maxDistance;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::set3DDopplerLevel(float level)
{
    // Out-of-range levels are refused here, not clamped, and the negated test also catches NaN.
    if (!(level >= 0.0f && level <= 5.0f))
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        voice.dopplerLevel = level;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::get3DDopplerLevel(float* level)
{
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        *level = voice.dopplerLevel;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    // The pointer is stored under the lock, so it cannot change while other code holding that lock
    // reads it.
    return WithVoice(this, [&](SVoice& voice) {
        voice.callback = callback;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setUserData(void* userdata)
{
    return WithVoice(this, [&](SVoice& voice) {
        voice.userData = userdata;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return WithVoice(this, [&](SVoice& voice) {
        *userdata = voice.userData;
        return FMOD_OK;
    });
}

// Channel groups.

FMOD_RESULT ChannelGroup::release()
{
    ChannelGroupI* self = static_cast<ChannelGroupI*>(this);
    SystemI* system = self->system;
    // The master group is a member of the system rather than a separate allocation, and it takes
    // in the voices of released groups, so it cannot be released.
    if (self == &system->master)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(system->lock);
    // Voices move to the master group before the delete; otherwise their group pointers would
    // dangle. They keep playing.
    for (SVoice& voice : system->voices) {
        if (voice.group == self)
            voice.group = &system->master;
    }
    std::erase(system->groups, self);
    // The mutex belongs to the system, so the guard can still unlock it after the group is gone.
    // The caller's pointer is invalid from here on.
    delete self;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    ChannelGroupI* self = static_cast<ChannelGroupI*>(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    // Stored on the group only; the volumes of its voices are not rewritten, so getVolume on a
    // channel is unaffected.
    self->volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ChannelGroupI* self = static_cast<ChannelGroupI*>(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    *volume = self->volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    if (!std::isfinite(pitch))
        return FMOD_ERR_INVALID_PARAM;
    ChannelGroupI* self = static_cast<ChannelGroupI*>(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    // Pitch may be 0, unlike a channel's frequency, and stops at 10.
    self->pitch = std::clamp(pitch, 0.0f, 10.0f);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch)
{
    if (pitch == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ChannelGroupI* self = static_cast<ChannelGroupI*>(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    *pitch = self->pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    ChannelGroupI* self = static_cast<ChannelGroupI*>(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    // Mute is kept apart from the volume, so unmuting needs no saved level.
    self->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getMute(bool* mute)
{
    if (mute == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ChannelGroupI* self = static_cast<ChannelGroupI*>(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    *mute = self->mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen)
{
    if (name == nullptr || namelen <= 0)
        return FMOD_ERR_INVALID_PARAM;
    const std::string& own = static_cast<ChannelGroupI*>(this)->name;
    // A long name is cut without an error: "music" with namelen 4 gives "mus" and the terminator.
    // The check above keeps namelen - 1 from going negative and turning into a huge size.
    const size_t count = std::min(own.size(), size_t(namelen - 1));
    std::memcpy(name, own.data(), count);
    name[count] = '\0';
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    if (numchannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ChannelGroupI* self = static_cast<ChannelGroupI*>(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    *numchannels = int(std::count_if(self->system->voices.begin(), self->system->voices.end(), [&](const SVoice& v) {
        // Counts paused voices too, but not ones that stop has marked as ending.
        return v.state == SVoice::kPlaying && v.group == self;
    }));
    return FMOD_OK;
}

}  // namespace FMOD
