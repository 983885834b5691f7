// FMOD Ex: the types, result codes, mode bits and callbacks of the sound
// library's interface, as the game uses them. The classes are in fmod.hpp.
// Our own layer: one software mixer of 48 voices at 48 kHz stereo, decoding
// through libsndfile, playing through SDL2 audio or, headless, through no
// device at all (see fmod_output.h).
#pragma once

#include <cstdint>

#define F_CALLBACK

enum FMOD_RESULT : int32_t {
    FMOD_OK = 0,
    FMOD_ERR_BADCOMMAND = 2,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_CHANNEL_STOLEN = 11,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INITIALIZATION = 31,
    FMOD_ERR_INITIALIZED = 32,
    FMOD_ERR_INTERNAL = 33,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_INVALID_POSITION = 38,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NEEDS3D = 47,
    FMOD_ERR_OUTPUT_INIT = 63,
    FMOD_ERR_UNSUPPORTED = 78,
};

using FMOD_MODE = uint32_t;
constexpr FMOD_MODE FMOD_DEFAULT = 0x00000000;
constexpr FMOD_MODE FMOD_LOOP_OFF = 0x00000001;
constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x00000002;
constexpr FMOD_MODE FMOD_LOOP_BIDI = 0x00000004;
constexpr FMOD_MODE FMOD_2D = 0x00000008;
constexpr FMOD_MODE FMOD_3D = 0x00000010;
constexpr FMOD_MODE FMOD_HARDWARE = 0x00000020;
constexpr FMOD_MODE FMOD_SOFTWARE = 0x00000040;
constexpr FMOD_MODE FMOD_CREATESTREAM = 0x00000080;
constexpr FMOD_MODE FMOD_CREATESAMPLE = 0x00000100;
constexpr FMOD_MODE FMOD_CREATECOMPRESSEDSAMPLE = 0x00000200;
constexpr FMOD_MODE FMOD_OPENUSER = 0x00000400;
constexpr FMOD_MODE FMOD_OPENMEMORY = 0x00000800;
// Headerless PCM: exinfo gives channels, rate and format (PCM8 unsigned,
// PCM16, PCM24, PCM32 or PCMFLOAT, little-endian).
constexpr FMOD_MODE FMOD_OPENRAW = 0x00001000;
constexpr FMOD_MODE FMOD_ACCURATETIME = 0x00004000;
constexpr FMOD_MODE FMOD_3D_LOGROLLOFF = 0x00100000;
constexpr FMOD_MODE FMOD_3D_LINEARROLLOFF = 0x00200000;
constexpr FMOD_MODE FMOD_LOWMEM = 0x08000000;
constexpr FMOD_MODE FMOD_OPENMEMORY_POINT = 0x10000000;

using FMOD_INITFLAGS = uint32_t;
constexpr FMOD_INITFLAGS FMOD_INIT_NORMAL = 0x00000000;

using FMOD_TIMEUNIT = uint32_t;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_MS = 0x00000001;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_PCM = 0x00000002;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_PCMBYTES = 0x00000004;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_SENTENCE_MS = 0x00010000;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_SENTENCE_PCM = 0x00020000;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_SENTENCE = 0x00080000;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_SENTENCE_SUBSOUND = 0x00100000;
// Position as heard rather than as mixed; the mixer keeps no output
// latency of its own, so both are the same here.
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_BUFFERED = 0x10000000;

enum FMOD_CHANNELINDEX : int32_t {
    FMOD_CHANNEL_FREE = -1,
    FMOD_CHANNEL_REUSE = -2,
};

enum FMOD_DELAYTYPE : int32_t {
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
};

enum FMOD_CHANNEL_CALLBACKTYPE : int32_t {
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
};

enum FMOD_OUTPUTTYPE : int32_t {
    FMOD_OUTPUTTYPE_AUTODETECT = 0,   // SDL's audio device, else SDL's dummy driver
    FMOD_OUTPUTTYPE_UNKNOWN = 1,
    FMOD_OUTPUTTYPE_NOSOUND = 2,      // SDL's dummy driver: mixed in real time, not heard
    FMOD_OUTPUTTYPE_WAVWRITER = 3,    // as NOSOUND, and written to a WAV file
    FMOD_OUTPUTTYPE_NOSOUND_NRT = 4,  // no device: mixed only when pulled
    FMOD_OUTPUTTYPE_WAVWRITER_NRT = 5,
};

enum FMOD_SOUND_TYPE : int32_t {
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_AIFF = 1,
    FMOD_SOUND_TYPE_FLAC = 7,
    FMOD_SOUND_TYPE_FSB = 8,  // a sound bank: its samples are its sub-sounds
    FMOD_SOUND_TYPE_MPEG = 12,
    FMOD_SOUND_TYPE_OGGVORBIS = 13,
    FMOD_SOUND_TYPE_USER = 18,
    FMOD_SOUND_TYPE_WAV = 19,
};

enum FMOD_SOUND_FORMAT : int32_t {
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
    FMOD_SOUND_FORMAT_MPEG = 11,
};

enum FMOD_DSP_RESAMPLER : int32_t {
    FMOD_DSP_RESAMPLER_NOINTERP = 0,
    FMOD_DSP_RESAMPLER_LINEAR = 1,
};

struct FMOD_VECTOR {
    float x;
    float y;
    float z;
};

// C handles, for the callbacks: an FMOD_CHANNEL* is the FMOD::Channel* it
// was made from (reinterpret_cast back and forth).
struct FMOD_CHANNEL;
struct FMOD_SYSTEM;

using FMOD_CHANNEL_CALLBACK = FMOD_RESULT(F_CALLBACK*)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type,
                                                        void* commanddata1, void* commanddata2);

// File callbacks: every sound file is read through them once set. The
// handle is the callbacks' own; a read may deliver fewer bytes than asked
// (then FMOD_ERR_FILE_EOF).
using FMOD_FILE_OPENCALLBACK = FMOD_RESULT(F_CALLBACK*)(const char* name, int unicode, unsigned int* filesize,
                                                         void** handle, void** userdata);
using FMOD_FILE_CLOSECALLBACK = FMOD_RESULT(F_CALLBACK*)(void* handle, void* userdata);
using FMOD_FILE_READCALLBACK = FMOD_RESULT(F_CALLBACK*)(void* handle, void* buffer, unsigned int sizebytes,
                                                         unsigned int* bytesread, void* userdata);
using FMOD_FILE_SEEKCALLBACK = FMOD_RESULT(F_CALLBACK*)(void* handle, unsigned int pos, void* userdata);
struct FMOD_ASYNCREADINFO;
using FMOD_FILE_ASYNCREADCALLBACK = FMOD_RESULT(F_CALLBACK*)(FMOD_ASYNCREADINFO* info, void* userdata);
using FMOD_FILE_ASYNCCANCELCALLBACK = FMOD_RESULT(F_CALLBACK*)(void* handle, void* userdata);

// Extra information for sound creation. cbsize must be non-zero; the
// system passes the structure's size in the original build (136), which
// nothing here relies on.
struct FMOD_CREATESOUNDEXINFO {
    int cbsize;
    unsigned int length;        // bytes of memory for FMOD_OPENMEMORY(_POINT)
    unsigned int fileoffset;
    int numchannels;            // FMOD_OPENUSER, FMOD_OPENRAW
    int defaultfrequency;       // FMOD_OPENUSER, FMOD_OPENRAW
    FMOD_SOUND_FORMAT format;   // FMOD_OPENUSER, FMOD_OPENRAW
    unsigned int decodebuffersize;
    int initialsubsound;
    int numsubsounds;           // FMOD_OPENUSER: the sentence slots
    void* userdata;
};
