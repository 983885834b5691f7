// Sound file builders for tests: 16-bit PCM WAV files written byte by byte
// (with an optional false data size), sound banks of named 16-bit PCM
// samples, and MP3 and Ogg Vorbis files encoded by libsndfile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Interleaved samples; a ramp or a constant is easiest to check after mixing.
struct SToolPcm {
    uint16_t channels = 1;
    uint32_t rate = 48000;
    std::vector<int16_t> samples;

    uint32_t GetFrames() const { return channels != 0 ? uint32_t(samples.size() / channels) : 0; }
};

// A constant value on every channel for frames frames.
SToolPcm ToolMakeConstantPcm(uint16_t channels, uint32_t rate, uint32_t frames, int16_t value);
// A sine of the frequency at three quarters of full scale.
SToolPcm ToolMakeSinePcm(uint16_t channels, uint32_t rate, uint32_t frames, double frequency);

// A RIFF WAVE file: "fmt " (PCM, 16 bits) and "data". claimedDataBytes,
// when not -1, replaces the data chunk's size field (the bytes written stay
// those of the samples).
std::vector<uint8_t> ToolWriteWav(const SToolPcm& pcm, int64_t claimedDataBytes = -1);
// A named sample of a sound bank; the name keeps at most 30 characters.
struct SToolBankSample {
    std::string name;
    SToolPcm pcm;
};

// An FSB4 sound bank: the 48-byte header, one 80-byte header per sample
// (16-bit signed PCM, full volume, centred), then the samples' data back to
// back.
std::vector<uint8_t> ToolWriteSoundBank(const std::vector<SToolBankSample>& samples);
// An MPEG layer III file of the samples, through libsndfile, at a variable
// bit rate or a constant one. Empty when libsndfile cannot encode MP3.
std::vector<uint8_t> ToolWriteMp3(const SToolPcm& pcm, bool constantBitRate = false);
// An Ogg Vorbis file of the samples, through libsndfile. Empty when
// libsndfile cannot encode Vorbis.
std::vector<uint8_t> ToolWriteOgg(const SToolPcm& pcm);

bool ToolSaveFile(const std::string& path, const std::vector<uint8_t>& bytes);
