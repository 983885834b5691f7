// FMOD Ex's class interface: the system, sounds, channels and channel
// groups, with the operations the game calls. Objects are made by the
// system and released through it; a channel handle that has ended answers
// FMOD_ERR_INVALID_HANDLE. Every operation but the file callbacks runs on
// the thread that made the system; the mixer reads their settings on the
// audio thread under the system's lock.
#pragma once

#include "platform/fmod/fmod.h"

namespace FMOD {

class Channel;
class ChannelGroup;
class Sound;

class System {
public:
    FMOD_RESULT release();

    // Before init.
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                              FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                              FMOD_FILE_ASYNCREADCALLBACK userasyncread,
                              FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel, int blockalign);
    // maxchannels voices (1 to 4093); extradriverdata is the WAV file name
    // of the WAV writers (default "fmodoutput.wav").
    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    FMOD_RESULT close();
    // Delivers the end callbacks of channels that ended since the last call.
    FMOD_RESULT update();

    FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                  int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits);
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype);
    FMOD_RESULT getOutputHandle(void** handle);
    // Frames mixed since init.
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);
    FMOD_RESULT getChannelsPlaying(int* channels);

    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                        FMOD_VECTOR* up);

    // A file name (read through the file callbacks when set), memory
    // (FMOD_OPENMEMORY copies, FMOD_OPENMEMORY_POINT does not), or, with
    // FMOD_OPENUSER and no name, an empty sentence of exinfo->numsubsounds
    // slots. Files are decoded whole at creation; streams too. A sound bank
    // (FSB4 of PCM samples) makes a sound whose sub-sounds are its named
    // samples; they go when the bank is released.
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                            Sound** sound);
    FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                             Sound** sound);
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);

    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);

protected:
    System() = default;
    ~System() = default;
};

FMOD_RESULT System_Create(System** system);

class Sound {
public:
    // Stops the channels playing it (their end callbacks run at once) and
    // detaches it from every sentence.
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);

    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    FMOD_RESULT setDefaults(float frequency, float volume, float pan, int priority);
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits);
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setMode(FMOD_MODE mode);

    // Of a raw PCM sound over the caller's memory (FMOD_OPENRAW with
    // FMOD_OPENMEMORY_POINT): length bytes from offset, the part past the
    // end from the start in ptr2. The mixer hears what was written there
    // once unlock returns, also while the sound plays. Other sounds answer
    // FMOD_ERR_UNSUPPORTED.
    FMOD_RESULT lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
                     unsigned int* len2);
    FMOD_RESULT unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2);

    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    // A sub-sound must have the parent's channel count, rate and format;
    // null empties the slot. A bank's slots cannot be set.
    FMOD_RESULT setSubSound(int index, Sound* subsound);
    // The order the slots play in, gaplessly; indices must be in range.
    FMOD_RESULT setSubSoundSentence(int* subsoundlist, int numsubsounds);

    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Sound() = default;
    ~Sound() = default;
};

class Channel {
public:
    FMOD_RESULT getSystemObject(System** system);
    // Ends the channel at once; its end callback runs before stop returns.
    FMOD_RESULT stop();
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT getCurrentSound(Sound** sound);

    // DSPCLOCK_START: silent until the mixer clock reaches it, then from the
    // first frame; DSPCLOCK_END: ends at that clock. 0 and 0 clears it.
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);

    // In the sound's own frames; the sentence units give the sub-sound
    // playing and the place within it.
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype);
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype);

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT get3DMinMaxDistance(float* mindistance, float* maxdistance);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT get3DDopplerLevel(float* level);

    // Called with FMOD_CHANNEL_CALLBACKTYPE_END once per played channel:
    // from System::update for a channel that ended in the mixer, from
    // stop or Sound::release for one ended there.
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Channel() = default;
    ~Channel() = default;
};

class ChannelGroup {
public:
    // Channels in it go back to the master group.
    FMOD_RESULT release();
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    // A factor on the frequency of its channels.
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getNumChannels(int* numchannels);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

}  // namespace FMOD

inline FMOD_RESULT FMOD_System_Create(FMOD::System** system)
{
    return FMOD::System_Create(system);
}
