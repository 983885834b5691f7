/*
 * Turns templates, sounds, streams and playlists into FMOD Ex channels and gets each channel's end
 * back to whoever holds it. A template owns or borrows an FMOD sound and hands out paused channels
 * up to its maximum; a sound takes one, sets it up and unpauses it. The holder puts itself in the
 * channel's user data as a CSndChannelOwner, and the end callback calls ReleaseChannel on it. That
 * callback can run inside FMOD's stop, so code after a stop must expect the channel member to be
 * null already. Streams and playlists work the same way but keep no count of playing channels.
 */
#include "sound/SndObjectsFMODEx.h"

#include "sound/SndMainFMODEx.h"

namespace {

// The extra information's size in the original build; our layer only asks
// for a non-zero one.
constexpr int kExtraInfoSize = 136;

// The dimension flag is missing here on purpose: the constructor that loads from a path adds
// FMOD_3D or FMOD_2D.
constexpr FMOD_MODE kTemplateMode =
    FMOD_LOWMEM | FMOD_ACCURATETIME | FMOD_CREATECOMPRESSEDSAMPLE | FMOD_SOFTWARE | FMOD_OPENMEMORY;
constexpr FMOD_MODE kStreamMode = FMOD_ACCURATETIME | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_2D;
// FMOD_OPENUSER means there is no file to read a format from, so format, channel count and
// frequency must come from the extra information.
constexpr FMOD_MODE kSentenceMode = FMOD_OPENUSER | FMOD_LOOP_NORMAL | FMOD_SOFTWARE;

uint64_t Join(unsigned hi, unsigned lo)
{
    // The cast has to come before the shift, since shifting a 32-bit value by 32 is undefined. Hi
    // 1 and lo 5 give 4294967301.
    return uint64_t(hi) << 32 | lo;
}

// FMOD Ex takes and returns its 64-bit DSP clock as two 32-bit halves; High and Low split what
// Join puts together.
unsigned High(uint64_t clock)
{
    return unsigned(clock >> 32);
}

unsigned Low(uint64_t clock)
{
    return unsigned(clock & 0xFFFFFFFFu);
}

// Whether the channel still plays in the mixer; one that ended there keeps
// its handle until its end is delivered.
bool IsAlive(FMOD::Channel* channel)
{
    bool playing = false;
    // A failed call counts as not alive, so a handle FMOD no longer knows takes the same path as a
    // channel that has ended.
    return channel->isPlaying(&playing) == FMOD_OK && playing;
}

// What Play does with the channel it still holds: one that still plays in
// the mixer is rewound and paused, true; one that ended there with its end
// still to come is given up, false, and that end must reach nobody.
bool RewindOrDrop(FMOD::Channel* channel)
{
    // The channel is left paused so that the caller can apply the new settings before it unpauses
    // it.
    if (IsAlive(channel)) {
        channel->setPosition(0, FMOD_TIMEUNIT_MS);
        channel->setPaused(true);
        return true;
    }
    // Without this the late end would call ReleaseChannel on a holder that may have a new channel
    // by then, and make it forget that one. The caller must still clear its own pointer.
    channel->setUserData(nullptr);
    return false;
}

void SetChannelPosition(FMOD::Channel* channel, const CMatVector3& position)
{
    const FMOD_VECTOR at = SndToFmod(position);
    // The null velocity means that only the position is handed over.
    channel->set3DAttributes(&at, nullptr);
}

// Where a 3-D channel sounds from, how far it carries and how much motion
// shifts its pitch.
void Place3D(FMOD::Channel* channel, const CMatVector3& position, float minDistance, float maxDistance,
             float dopplerLevel)
{
    SetChannelPosition(channel, position);
    channel->set3DMinMaxDistance(minDistance, maxDistance);
    channel->set3DDopplerLevel(dopplerLevel);
}

// Seconds played of a channel, in its own frames over its frequency.
float ChannelSeconds(FMOD::Channel* channel, bool buffered)
{
    unsigned position = 0;
    float frequency = 0.0f;
    // FMOD_TIMEUNIT_BUFFERED is a modifier combined with the unit. The frequency is the channel's
    // current one, pitch included: 44100 frames give 1.0 s at 44100 Hz but 0.5 s at 88200 Hz. A
    // failed call leaves the zeros, and the check below then avoids a division by zero.
    channel->getPosition(&position, FMOD_TIMEUNIT_PCM | (buffered ? FMOD_TIMEUNIT_BUFFERED : 0));
    channel->getFrequency(&frequency);
    return frequency > 0.0f ? float(position) / frequency : 0.0f;
}

FMOD::Sound* SoundOf(CSndStream* stream)
{
    // A null stream, a stream of another kind and a stream whose sound could not be made all come
    // out as null, so callers need one check only.
    auto* own = dynamic_cast<CSndStreamFMODEx*>(stream);
    return own != nullptr ? own->GetSound() : nullptr;
}

// What a playlist's sounds must share to be chained.
struct SSoundFormat {
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    float frequency = 0.0f;

    // All three members must match exactly, the frequency too: 44100 and 48000 Hz sounds do not go
    // together.
    bool operator==(const SSoundFormat&) const = default;
};

SSoundFormat FormatOf(FMOD::Sound* sound)
{
    SSoundFormat made;
    sound->getFormat(nullptr, &made.format, &made.channels, nullptr);
    sound->getDefaults(&made.frequency, nullptr, nullptr, nullptr);
    return made;
}

}  // namespace

FMOD_RESULT F_CALLBACK SndChannelEndCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type,
                                             void* /*commanddata1*/, void* /*commanddata2*/)
{
    // FMOD reports other channel events through the same callback; only the end matters here.
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END || channel == nullptr)
        return FMOD_OK;
    void* user = nullptr;
    // The C handle and the C++ channel are the same pointer. User data must be stored as a
    // CSndChannelOwner pointer, because the cast back from void cannot adjust for another base or
    // derived type. Null user data marks a channel that was given up.
    reinterpret_cast<FMOD::Channel*>(channel)->getUserData(&user);
    if (user != nullptr)
        static_cast<CSndChannelOwner*>(user)->ReleaseChannel();
    return FMOD_OK;
}

// Groups.

CSndSoundGroupFMODEx::~CSndSoundGroupFMODEx()
{
    if (group != nullptr)
        group->release();
}

void CSndSoundGroupFMODEx::SetPitch(float pitch)
{
    // Without a group the value is dropped, not kept for later; the other setters do the same.
    if (group != nullptr)
        group->setPitch(pitch);
}

void CSndSoundGroupFMODEx::SetVolume(float volume)
{
    if (group != nullptr)
        group->setVolume(volume);
}

void CSndSoundGroupFMODEx::SetMute(bool mute)
{
    if (group != nullptr)
        group->setMute(mute);
}

// Templates.

// A channel a sound let go of while it still sounds; its end returns the
// template's playing slot and deletes the record.
class CSndSoundTemplateFMODEx::CAdoptedChannel : public CSndChannelOwner {
public:
    CAdoptedChannel(CSndSoundTemplateFMODEx* owner, FMOD::Channel* channel) : owner(owner), channel(channel) {}

    void ReleaseChannel() override
    {
        // The slot goes back and the record leaves the list before the delete, as both need the
        // owner member. Nothing may touch the record afterwards, so it must come from new and have
        // no other holder that outlives the end.
        owner->ReturnChannel();
        std::erase(owner->adopted, this);
        delete this;
    }

    CSndSoundTemplateFMODEx* owner;
    FMOD::Channel* channel;
};

CSndSoundTemplateFMODEx::CSndSoundTemplateFMODEx(CSndMainFMODEx* owner, FMOD::System* system,
                                                 const std::string& path, int32_t maxInstances, bool is3D)
    : CSndSoundTemplate(is3D, maxInstances), owner(owner), system(system), path(path)
{
    // Should the exit hook return after a failed read, the template stays silent.
    const std::vector<uint8_t> bytes = SndLoadFile(path);
    // Without a system or any bytes the sound stays null, and AcquireChannel then refuses every
    // request.
    if (system != nullptr && !bytes.empty()) {
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = kExtraInfoSize;
        // FMOD gets a bare pointer, so the length has to be given with it.
        info.length = unsigned(bytes.size());
        // FMOD_OPENMEMORY makes FMOD take its own copy, which is why the local byte vector may go
        // away after this constructor.
        system->createSound(reinterpret_cast<const char*>(bytes.data()), kTemplateMode | (is3D ? FMOD_3D : FMOD_2D),
                            &info, &sound);
    }
    ReadDefaults();
}

// Setting subSound keeps the destructor from releasing a sound that belongs to the bank.
CSndSoundTemplateFMODEx::CSndSoundTemplateFMODEx(CSndMainFMODEx* owner, FMOD::System* system,
                                                 FMOD::Sound* subSound, int32_t maxInstances, bool is3D,
                                                 bool furtherFlag)
    : CSndSoundTemplate(is3D, maxInstances),
      owner(owner),
      system(system),
      sound(subSound),
      subSound(true),
      furtherFlag(furtherFlag)
{
    ReadDefaults();
}

CSndSoundTemplateFMODEx::~CSndSoundTemplateFMODEx()
{
    // Each stop delivers the end, which deletes the record; a channel the
    // system no longer knows gets none.
    while (!adopted.empty()) {
        // The size shows whether the stop delivered the end. If it shrank, the record is already
        // deleted and must not be touched; if not, it is still the last one and is removed by
        // hand, or the loop would not finish.
        const size_t before = adopted.size();
        CAdoptedChannel* record = adopted.back();
        record->channel->stop();
        if (adopted.size() == before) {
            adopted.pop_back();
            delete record;
        }
    }
    // Released only after the loop above, so no adopted channel is still playing the sound.
    if (!subSound && sound != nullptr)
        sound->release();
}

void CSndSoundTemplateFMODEx::ReadDefaults()
{
    if (sound == nullptr)
        return;
    unsigned ms = 0;
    sound->getLength(&ms, FMOD_TIMEUNIT_MS);
    // Milliseconds to seconds: 1500 becomes 1.5.
    length = float(ms) * 0.001f;
    float frequency = 0.0f;
    sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    // The exact value is the base for pitch calculations; the whole number kept beside it is what
    // GetFrequency returns, with any fraction cut off.
    defaultFrequencyExact = frequency;
    defaultFrequency = int32_t(frequency);
}

CSndSound* CSndSoundTemplateFMODEx::CreateSound()
{
    // The new sound holds no channel and takes no playing slot until its first Play.
    return new CSndSoundFMODEx(this);
}

void CSndSoundTemplateFMODEx::Unregister()
{
    owner->RemoveTemplate(this);
}

uint32_t CSndSoundTemplateFMODEx::GetLengthPcm() const
{
    unsigned frames = 0;
    if (sound != nullptr)
        sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    return frames;
}

FMOD::Channel* CSndSoundTemplateFMODEx::AcquireChannel()
{
    // The count includes adopted channels that are still sounding out. With a maximum of 4 and 4
    // playing, the fifth request gets null without FMOD being asked.
    if (sound == nullptr || system == nullptr || playingCount >= maxInstances)
        return nullptr;
    FMOD::Channel* channel = nullptr;
    // The true starts the channel paused, so nothing is heard before the caller has set it up.
    if (system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel) != FMOD_OK || channel == nullptr)
        return nullptr;
    // Only a starting group; CSndSoundFMODEx::Play replaces it with the sound's own.
    channel->setChannelGroup(owner->GetChannelGroup(is3D ? CSndMain::kGroup3D : CSndMain::kGroup2D));
    // Counted only once FMOD has given a channel. Each count needs exactly one ReturnChannel: a
    // missing one blocks a slot for good, a second one lets more than the maximum play.
    ++playingCount;
    return channel;
}

void CSndSoundTemplateFMODEx::ReturnChannel()
{
    --playingCount;
}

// The count stays as it is on success, because the slot moves along with the channel. The new user
// data replaces the sound's, so the end reaches the record and no longer the sound.
void CSndSoundTemplateFMODEx::AdoptChannel(FMOD::Channel* channel)
{
    auto* record = new CAdoptedChannel(this, channel);
    if (channel->setUserData(static_cast<CSndChannelOwner*>(record)) != FMOD_OK) {
        // Gone without an end to come.
        delete record;
        // The record is not in the list yet and no end will come for it, so the slot has to be
        // returned here.
        ReturnChannel();
        return;
    }
    channel->setCallback(&SndChannelEndCallback);
    adopted.push_back(record);
}

// Sounds.

CSndSoundFMODEx::CSndSoundFMODEx(CSndSoundTemplateFMODEx* soundTemplate)
    : CSndSound(soundTemplate), own(soundTemplate)
{
}

CSndSoundFMODEx::~CSndSoundFMODEx()
{
    if (channel != nullptr) {
        // The channel's user data points to this object, so the channel must end before the object
        // goes. The end normally arrives during this call and clears the member.
        channel->stop();
        // A channel the system no longer knows delivers no end.
        if (channel != nullptr)
            ReleaseChannel();
    }
}

void CSndSoundFMODEx::ReleaseChannel()
{
    // This check makes a repeated call harmless and keeps the slot from being returned twice.
    if (channel == nullptr)
        return;
    channel = nullptr;
    own->ReturnChannel();
}

bool CSndSoundFMODEx::Play(bool loopIt, bool linearRolloff, uint64_t startClock)
{
    loop = loopIt;
    // The template's slot is free again once the channel is given up.
    if (channel != nullptr && !RewindOrDrop(channel))
        ReleaseChannel();
    if (channel == nullptr) {
        channel = own->AcquireChannel();
        if (channel != nullptr) {
            // From here the end of the channel calls this sound's ReleaseChannel. A rewound
            // channel skips this, as it still has both settings.
            channel->setUserData(static_cast<CSndChannelOwner*>(this));
            channel->setCallback(&SndChannelEndCallback);
        }
    }
    // Reached with null when the template is at its maximum, has no sound, or FMOD gave no
    // channel.
    if (channel == nullptr)
        return false;
    channel->setChannelGroup(own->GetOwner()->GetChannelGroup(groupIndex));
    // A bank's sub-sound carries no dimension of its own.
    const FMOD_MODE dimension = own->Is3D() ? FMOD_3D : 0;
    channel->setMode((linearRolloff ? FMOD_3D_LINEARROLLOFF : 0) | (loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF) |
                     dimension);
    channel->setVolume(volume);
    // The pitch is a factor on the sound's own rate: 44100 Hz at pitch 1.5 plays at 66150 Hz.
    channel->setFrequency(own->GetDefaultFrequency() * pitch);
    // Start clock 0 means at once. A later clock has to be set while the channel is still paused.
    if (startClock != 0)
        channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, High(startClock), Low(startClock));
    if (own->Is3D())
        Place3D(channel, position, minDistance, maxDistance, dopplerLevel);
    // Comes last, so that no part of the sound is mixed with settings left from before.
    channel->setPaused(false);
    return true;
}

void CSndSoundFMODEx::Stop(uint64_t endClock)
{
    if (channel == nullptr)
        return;
    if (endClock == 0) {
        channel->stop();
        // Still set only when the stop delivered no end; the slot is then returned here.
        if (channel != nullptr)
            ReleaseChannel();
        return;
    }
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, High(endClock), Low(endClock));
    FMOD::Channel* sounding = channel;
    // Cleared before the handover, so this sound can neither stop nor return a channel that now
    // belongs to the template. It may Play again at once, but needs a second slot: with a maximum
    // of 1 that fails until the old channel has ended.
    channel = nullptr;
    own->AdoptChannel(sounding);
}

bool CSndSoundFMODEx::IsPlaying()
{
    bool playing = false;
    if (channel != nullptr)
        channel->isPlaying(&playing);
    return playing;
}

float CSndSoundFMODEx::GetPosition()
{
    return channel != nullptr ? ChannelSeconds(channel, true) : 0.0f;
}

uint64_t CSndSoundFMODEx::GetStartDspClock()
{
    unsigned hi = 0;
    unsigned lo = 0;
    if (channel != nullptr)
        channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    // Without a channel, or when the call fails, both halves are still 0 and so is the clock.
    return Join(hi, lo);
}

uint64_t CSndSoundFMODEx::GetEndDspClock()
{
    if (channel == nullptr)
        return 0;
    // One pass of the sound, turned from its frames into mixer samples; looping is not counted.
    // Start 1000, 22050 frames, mixer at 48000 and channel at 44100 Hz: 22050 * 48000 / 44100 =
    // 24000, so the end is 25000. Multiplying first keeps the precision, and 64 bits are needed
    // because 100000 frames * 48000 already exceeds 32 bits.
    const uint64_t start = GetStartDspClock();
    float frequency = 0.0f;
    channel->getFrequency(&frequency);
    const uint64_t rate = uint64_t(own->GetOwner()->GetSampleRate());
    const uint64_t channelRate = uint64_t(frequency);
    // Catches a failed frequency call and rates below 1 Hz, which the cast cuts to 0, before they
    // become a divisor.
    if (channelRate == 0)
        return start;
    return start + uint64_t(own->GetLengthPcm()) * rate / channelRate;
}

void CSndSoundFMODEx::ApplyVolume()
{
    // Without a channel nothing is lost: Play sets the volume member on the channel it gets.
    if (channel != nullptr)
        channel->setVolume(volume);
}

void CSndSoundFMODEx::ApplyPitch()
{
    // Worked out from the default frequency each time, so repeated pitch changes do not multiply
    // up.
    if (channel != nullptr)
        channel->setFrequency(own->GetDefaultFrequency() * pitch);
}

void CSndSoundFMODEx::SetDopplerLevel(float level)
{
    if (channel != nullptr)
        channel->set3DDopplerLevel(level);
}

void CSndSoundFMODEx::ApplyMinMaxDistance()
{
    if (channel != nullptr)
        channel->set3DMinMaxDistance(minDistance, maxDistance);
}

void CSndSoundFMODEx::ApplyPosition()
{
    if (channel != nullptr)
        SetChannelPosition(channel, position);
}

void CSndSoundFMODEx::ApplyGroup()
{
    if (channel != nullptr)
        channel->setChannelGroup(own->GetOwner()->GetChannelGroup(groupIndex));
}

// Streams.

CSndStreamFMODEx::CSndStreamFMODEx(CSndMainFMODEx* owner, FMOD::System* system, const std::string& path)
    : owner(owner), system(system)
{
    // If this fails the sound stays null; Play then returns false and GetLength gives 0.
    if (system != nullptr)
        system->createStream(path.c_str(), kStreamMode, nullptr, &sound);
}

CSndStreamFMODEx::CSndStreamFMODEx(CSndMainFMODEx* owner, FMOD::System* system, const void* data, uint32_t length,
                                   bool copy)
    : owner(owner), system(system)
{
    if (system == nullptr)
        return;
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = kExtraInfoSize;
    info.length = length;
    system->createSound(static_cast<const char*>(data), kStreamMode | (copy ? FMOD_OPENMEMORY : FMOD_OPENMEMORY_POINT),
                        &info, &sound);
}

CSndStreamFMODEx::~CSndStreamFMODEx()
{
    // Stopping comes first, while both the sound and this object, which the end callback calls,
    // still exist.
    Stop();
    if (sound != nullptr)
        sound->release();
}

bool CSndStreamFMODEx::Play(bool loopIt)
{
    loop = loopIt;
    // A stream has no template slot to return, so forgetting the pointer is enough.
    if (channel != nullptr && !RewindOrDrop(channel))
        channel = nullptr;
    if (channel == nullptr && system != nullptr && sound != nullptr) {
        FMOD::Channel* made = nullptr;
        if (system->playSound(FMOD_CHANNEL_FREE, sound, true, &made) == FMOD_OK && made != nullptr) {
            channel = made;
            channel->setChannelGroup(owner->GetChannelGroup(CSndMain::kGroupMusic));
            channel->setUserData(static_cast<CSndChannelOwner*>(this));
            channel->setCallback(&SndChannelEndCallback);
        }
    }
    if (channel == nullptr)
        return false;
    // Set on every Play, because a rewound channel may have been started with the other loop
    // choice.
    channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    channel->setVolume(volume);
    channel->setPaused(false);
    return true;
}

void CSndStreamFMODEx::Stop()
{
    if (channel != nullptr)
        channel->stop();
    // The end callback has usually done this already; it also covers a channel that delivers no
    // end.
    channel = nullptr;
}

bool CSndStreamFMODEx::IsPlaying()
{
    bool playing = false;
    if (channel != nullptr)
        channel->isPlaying(&playing);
    return playing;
}

void CSndStreamFMODEx::SetVolume(float value)
{
    // Kept even without a channel, so that the next Play starts at this volume.
    volume = value;
    if (channel != nullptr)
        channel->setVolume(volume);
}

float CSndStreamFMODEx::GetPosition(bool buffered)
{
    return channel != nullptr ? ChannelSeconds(channel, buffered) : 0.0f;
}

float CSndStreamFMODEx::GetLength()
{
    unsigned ms = 0;
    if (sound != nullptr)
        sound->getLength(&ms, FMOD_TIMEUNIT_MS);
    return float(ms) * 0.001f;
}

// Playlists.

CSndPlaylistFMODEx::CSndPlaylistFMODEx(CSndMainFMODEx* owner, FMOD::System* system, std::vector<CSndStream*> streams,
                                       bool is3D)
    : system(system), owner(owner), is3D(is3D)
{
    // The first stream with a sound sets the format; streams without one
    // could not be slots.
    FMOD::Sound* first = nullptr;
    for (CSndStream* stream : streams) {
        first = SoundOf(stream);
        if (first != nullptr)
            break;
    }
    if (first == nullptr || system == nullptr)
        return;
    const SSoundFormat format = FormatOf(first);
    for (CSndStream* stream : streams) {
        FMOD::Sound* sound = SoundOf(stream);
        // A stream that does not fit is left out and later ones move up. With 44100, 48000 and
        // 44100 Hz streams that are otherwise alike, entry 1 is the third stream.
        if (sound == nullptr || FormatOf(sound) != format)
            continue;
        // The playlist holds this reference for as long as the stream is an entry, because the
        // sentence sound plays the stream's own sound.
        stream->AddReference();
        entries.push_back(stream);
    }

    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = kExtraInfoSize;
    info.numchannels = format.channels;
    info.defaultfrequency = int(format.frequency);
    info.format = format.format;
    // Sets how many slots the sentence sound has, one for each stream that was kept.
    info.numsubsounds = int(entries.size());
    system->createStream(nullptr, kSentenceMode | (is3D ? FMOD_3D : FMOD_2D), &info, &sentenceSound);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (sentenceSound != nullptr)
            sentenceSound->setSubSound(int(i), SoundOf(entries[i]));
        // The first sentence plays each entry once in order: three entries give 0, 1, 2.
        sentence.push_back(int32_t(i));
    }
    if (sentenceSound == nullptr)
        return;
    // Needs the slots filled above, as the sentence refers to them by index.
    sentenceSound->setSubSoundSentence(sentence.data(), int(sentence.size()));
    MakeChannel();
}

CSndPlaylistFMODEx::~CSndPlaylistFMODEx()
{
    Clear();
}

void CSndPlaylistFMODEx::MakeChannel()
{
    // Callers must have checked that system and sentenceSound are not null.
    if (system->playSound(FMOD_CHANNEL_FREE, sentenceSound, true, &channel) != FMOD_OK || channel == nullptr) {
        channel = nullptr;
        return;
    }
    // Play does not set the group, so a new channel gets it here and later changes come through
    // ApplyGroup.
    channel->setChannelGroup(owner->GetChannelGroup(groupIndex));
    channel->setUserData(static_cast<CSndChannelOwner*>(this));
    // Also for the channel made at creation, so that a playlist that ran
    // out lets go of it and plays again.
    channel->setCallback(&SndChannelEndCallback);
}

int64_t CSndPlaylistFMODEx::ChannelPosition(FMOD_TIMEUNIT unit, bool buffered) const
{
    unsigned position = 0;
    if (channel == nullptr ||
        channel->getPosition(&position, unit | (buffered ? FMOD_TIMEUNIT_BUFFERED : 0)) != FMOD_OK)
        return -1;
    // The wider signed type keeps every unsigned position apart from the -1 that stands for
    // failure.
    return int64_t(position);
}

int32_t CSndPlaylistFMODEx::GetCurrentEntry(bool buffered)
{
    return int32_t(ChannelPosition(FMOD_TIMEUNIT_SENTENCE_SUBSOUND, buffered));
}

float CSndPlaylistFMODEx::GetPosition(bool buffered)
{
    const int64_t ms = ChannelPosition(FMOD_TIMEUNIT_MS, buffered);
    // The failure is tested before scaling, or it would come out as -0.001 instead of -1.0.
    return ms < 0 ? -1.0f : float(ms) * 0.001f;
}

float CSndPlaylistFMODEx::GetEntryPosition(bool buffered)
{
    // This unit counts within the entry being played, while GetPosition counts in the sentence as
    // a whole.
    const int64_t ms = ChannelPosition(FMOD_TIMEUNIT_SENTENCE_MS, buffered);
    return ms < 0 ? -1.0f : float(ms) * 0.001f;
}

bool CSndPlaylistFMODEx::SetEntry(int32_t index, CSndStream* stream)
{
    // The entry list decides first; when it refuses, the sentence sound keeps its slot as it was.
    if (!SndSetPlaylistEntry(entries, index, stream))
        return false;
    if (sentenceSound != nullptr)
        sentenceSound->setSubSound(index, SoundOf(stream));
    return true;
}

bool CSndPlaylistFMODEx::SetSentence(const std::vector<int32_t>& indices)
{
    if (sentenceSound == nullptr)
        return false;
    // Kept so that GetSentence can return it. Indices name slots and may repeat: 0, 1, 1 plays the
    // second entry twice.
    sentence = indices;
    std::vector<int> order(sentence.begin(), sentence.end());
    sentenceSound->setSubSoundSentence(order.data(), int(order.size()));
    return true;
}

CSndStream* CSndPlaylistFMODEx::GetEntry(int32_t index)
{
    return SndGetPlaylistEntry(entries, index);
}

const CSndStream* CSndPlaylistFMODEx::GetEntry(int32_t index) const
{
    return SndGetPlaylistEntry(entries, index);
}

bool CSndPlaylistFMODEx::Play(bool loopIt)
{
    loop = loopIt;
    if (channel != nullptr && !RewindOrDrop(channel))
        channel = nullptr;
    // Also the way a playlist that ran out plays again: its end cleared the channel, so a new one
    // is made.
    if (channel == nullptr && sentenceSound != nullptr && system != nullptr)
        MakeChannel();
    if (channel == nullptr)
        return false;
    channel->setMode(FMOD_3D_LINEARROLLOFF | (loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
    channel->setVolume(volume);
    channel->setPaused(false);
    // Doppler level 0 keeps motion from shifting the pitch of a playlist.
    if (is3D)
        Place3D(channel, position, minDistance, maxDistance, 0.0f);
    return true;
}

void CSndPlaylistFMODEx::Stop()
{
    if (channel != nullptr)
        channel->stop();
    channel = nullptr;
}

void CSndPlaylistFMODEx::Pause(bool rewind)
{
    if (channel == nullptr)
        return;
    // Unlike Stop, this keeps the channel.
    channel->setPaused(true);
    if (rewind)
        channel->setPosition(0, FMOD_TIMEUNIT_MS);
}

void CSndPlaylistFMODEx::SetVolume(float value)
{
    volume = value;
    if (channel != nullptr)
        channel->setVolume(volume);
}

void CSndPlaylistFMODEx::Clear()
{
    // The order matters: the channel stops first, then the slots are emptied so that releasing the
    // sentence sound does not involve the streams' sounds, and only then do the entries go, since
    // dropping a reference may end a stream.
    Stop();
    if (sentenceSound != nullptr) {
        for (size_t i = 0; i < entries.size(); ++i)
            sentenceSound->setSubSound(int(i), nullptr);
        sentenceSound->release();
        // With this null, a later Play or SetSentence returns false, and the destructor's own
        // Clear skips this part.
        sentenceSound = nullptr;
    }
    SndReleasePlaylistEntries(entries);
}

void CSndPlaylistFMODEx::ApplyPosition()
{
    if (channel != nullptr)
        SetChannelPosition(channel, position);
}

void CSndPlaylistFMODEx::ApplyGroup()
{
    if (channel != nullptr)
        channel->setChannelGroup(owner->GetChannelGroup(groupIndex));
}

void CSndPlaylistFMODEx::ApplyMinMaxDistance()
{
    // Without a channel the distances wait in their members until Play places a 3-D playlist.
    if (channel != nullptr)
        channel->set3DMinMaxDistance(minDistance, maxDistance);
}
