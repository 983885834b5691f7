// What the targets over sound files share: the words of the formats the
// sound layers read (RIFF chunks, the bank's magic, version and sample
// modes, the headers libsndfile knows), and what a plain PCM wave file
// says of itself, to check libsndfile's answer against: libsndfile is not
// built for the fuzzer, so only its results can show it went wrong.
#pragma once

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

inline void FuzzSoundFileDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("RIFF WAVE chunks and format tags.");
    for (const char* word : {"RIFF", "RIFX", "RF64", "WAVE", "fmt ", "data", "fact", "LIST", "INFO", "cue ", "smpl",
                             "JUNK", "PEAK", "ds64", "bext"})
        dictionary.Add(std::string(word));
    for (uint16_t tag : {1, 2, 3, 6, 7, 0x11, 0x55, 0xFFFE})
        dictionary.AddUInt16(tag);
    dictionary.Comment("Sound banks: magic, version, bank flags and sample modes.");
    dictionary.Add(std::string("FSB4"));
    for (uint32_t value : {0x00040000u, 0x02u, 0x04u, 0x08u, 0x10u, 0x08u | 0x80u, 0x10u, 0x200u, 0x400000u})
        dictionary.AddUInt32(value);
    dictionary.Comment("Other headers libsndfile reads: AIFF, FLAC, Ogg, MPEG.");
    for (const char* word : {"FORM", "AIFF", "AIFC", "COMM", "SSND", "fLaC", "OggS", "ID3", "\xFF\xFB", "\xFF\xF3"})
        dictionary.Add(std::string(word));
}

// A wave file of nothing but its header, one 16-byte "fmt " chunk of PCM
// and one "data" chunk that ends the file (with its pad byte): what it
// holds, as anything that reads wave files must see it.
struct SFuzzPlainWave {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint32_t frames = 0;
};

inline bool FuzzReadPlainWave(const uint8_t* data, size_t size, SFuzzPlainWave& wave)
{
    const auto le16 = [&](size_t at) { return uint16_t(data[at] | data[at + 1] << 8); };
    const auto le32 = [&](size_t at) { return uint32_t(le16(at)) | uint32_t(le16(at + 2)) << 16; };
    if (size < 44 || std::memcmp(data, "RIFF", 4) != 0 || le32(4) != size - 8 ||
        std::memcmp(data + 8, "WAVEfmt ", 8) != 0 || le32(16) != 16 || le16(20) != 1 ||
        std::memcmp(data + 36, "data", 4) != 0)
        return false;
    wave.channels = le16(22);
    wave.rate = le32(24);
    wave.bits = le16(34);
    const uint16_t blockAlign = le16(32);
    const uint32_t dataBytes = le32(40);
    if (wave.channels < 1 || wave.channels > 8 || wave.rate < 1 || wave.rate > 384000 ||
        (wave.bits != 8 && wave.bits != 16 && wave.bits != 24 && wave.bits != 32) ||
        blockAlign != wave.channels * (wave.bits / 8) || le32(28) != wave.rate * blockAlign ||
        dataBytes % blockAlign != 0 || 44 + uint64_t(dataBytes) + (dataBytes & 1) != size)
        return false;
    wave.frames = dataBytes / blockAlign;
    return true;
}
