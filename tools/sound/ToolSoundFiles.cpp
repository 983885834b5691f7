/*
 * Builds sound files as byte vectors and saves them to disk. Samples start in an SToolPcm, made
 * constant or as a sine, and then go one of three ways: through ToolWriteWave for WAV, through the
 * Put helpers for a sound bank, or through Encode for MP3 and Ogg Vorbis. Encode gives libsndfile
 * five callbacks that share one SMemoryFile, so the encoder works on memory as if it were a file.
 */
#include "tools/sound/ToolSoundFiles.h"

#include "tools/sound/ToolWaveWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Shifts instead of copying memory, so the low byte comes first on any host: 0x0110 is stored as
// 10 01.
void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Reads exactly four characters and stores no terminator, so tag must hold at least four.
void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

// libsndfile writes into a growing buffer.
struct SMemoryFile {
    std::vector<uint8_t> bytes;
    // May lie past the end of bytes after a seek; a read there gives 0 bytes and a write fills the
    // gap with zeros.
    sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user)
{
    return sf_count_t(static_cast<SMemoryFile*>(user)->bytes.size());
}

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
{
    auto* file = static_cast<SMemoryFile*>(user);
    // Any whence other than SEEK_CUR and SEEK_END counts from the start of the file.
    sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? sf_count_t(file->bytes.size()) : 0;
    file->position = std::max<sf_count_t>(0, base + offset);
    return file->position;
}

sf_count_t MemoryRead(void* buffer, sf_count_t count, void* user)
{
    auto* file = static_cast<SMemoryFile*>(user);
    const sf_count_t size = sf_count_t(file->bytes.size());
    // With 100 bytes and the position at 90, a request for 20 yields 10. At position 120 the
    // difference is negative and the outer max turns it into 0.
    const sf_count_t available = std::max<sf_count_t>(0, std::min(count, size - file->position));
    if (available > 0)
        std::memcpy(buffer, file->bytes.data() + file->position, size_t(available));
    file->position += available;
    return available;
}

sf_count_t MemoryWrite(const void* buffer, sf_count_t count, void* user)
{
    auto* file = static_cast<SMemoryFile*>(user);
    // The buffer grows but never shrinks, so going back to patch a header keeps what follows: with
    // 100 bytes, writing 8 at position 40 ends at 48 and needs no resize.
    const size_t end = size_t(file->position + count);
    if (file->bytes.size() < end)
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, buffer, size_t(count));
    file->position += count;
    return count;
}

sf_count_t MemoryTell(void* user)
{
    return static_cast<SMemoryFile*>(user)->position;
}

}  // namespace

SToolPcm ToolMakeConstantPcm(uint16_t channels, uint32_t rate, uint32_t frames, int16_t value)
{
    SToolPcm pcm;
    pcm.channels = channels;
    pcm.rate = rate;
    // Widened to size_t before the multiplication, so that frames times channels is not worked out
    // in 32 bits.
    pcm.samples.assign(size_t(frames) * channels, value);
    return pcm;
}

SToolPcm ToolMakeSinePcm(uint16_t channels, uint32_t rate, uint32_t frames, double frequency)
{
    SToolPcm pcm;
    pcm.channels = channels;
    pcm.rate = rate;
    pcm.samples.resize(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        // The peak is 0.75 * 32767 = 24575.25, stored as 24575, which leaves headroom. Each
        // channel of a frame gets the same value.
        const double value = 0.75 * std::sin(2.0 * M_PI * frequency * double(i) / double(rate));
        for (uint16_t c = 0; c < channels; ++c)
            pcm.samples[size_t(i) * channels + c] = int16_t(std::lround(value * 32767.0));
    }
    return pcm;
}

std::vector<uint8_t> ToolWriteWav(const SToolPcm& pcm, int64_t claimedDataBytes)
{
    SToolWave wave;
    wave.channels = pcm.channels;
    wave.rate = pcm.rate;
    wave.bits = 16;
    // ToolWriteWave stores data as it stands, so the samples must already be little-endian bytes
    // here.
    for (int16_t sample : pcm.samples)
        PutU16(wave.data, uint16_t(sample));
    wave.claimedDataBytes = claimedDataBytes;
    return ToolWriteWave(wave);
}

namespace {

// The samples encoded by libsndfile in format; empty when it cannot.
std::vector<uint8_t> Encode(const SToolPcm& pcm, int format, bool constantBitRate)
{
    // Must outlive file, since the callbacks reach it through the user pointer up to and including
    // sf_close.
    SMemoryFile memory;
    SF_VIRTUAL_IO io = {MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SF_INFO info = {};
    info.samplerate = int(pcm.rate);
    info.channels = pcm.channels;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (file == nullptr)
        return {};
    // The bit rate mode has to be chosen before any audio is written.
    if (constantBitRate) {
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    }
    sf_writef_short(file, pcm.samples.data(), pcm.GetFrames());
    // Closing flushes what the encoder still holds, so memory.bytes is complete only after this
    // call.
    sf_close(file);
    return memory.bytes;
}

}  // namespace

std::vector<uint8_t> ToolWriteMp3(const SToolPcm& pcm, bool constantBitRate)
{
    return Encode(pcm, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, constantBitRate);
}

std::vector<uint8_t> ToolWriteOgg(const SToolPcm& pcm)
{
    return Encode(pcm, SF_FORMAT_OGG | SF_FORMAT_VORBIS, false);
}

std::vector<uint8_t> ToolWriteSoundBank(const std::vector<SToolBankSample>& samples)
{
    // Must equal what the loop below puts in headers per sample: 2 + 30 for size and name, 6 * 4,
    // 4 * 2, 3 * 4 and 2 * 2 make 80.
    constexpr uint32_t kSampleHeaderBytes = 80;
    constexpr uint32_t kMode16BitsSigned = 0x10 | 0x100;
    std::vector<uint8_t> headers;
    std::vector<uint8_t> data;
    for (const SToolBankSample& sample : samples) {
        const SToolPcm& pcm = sample.pcm;
        PutU16(headers, uint16_t(kSampleHeaderBytes));
        // Zero-filled so that short names are padded; a name of 30 characters or more fills the
        // field and leaves no terminator.
        char name[30] = {};
        std::memcpy(name, sample.name.data(), std::min<size_t>(sample.name.size(), sizeof name));
        headers.insert(headers.end(), name, name + sizeof name);
        PutU32(headers, pcm.GetFrames());
        PutU32(headers, uint32_t(pcm.samples.size() * 2));
        PutU32(headers, 0);                                   // loop start
        // The last frame's index, not the frame count. An empty sample gives 0, as 0 - 1 would
        // wrap to 0xFFFFFFFF.
        PutU32(headers, pcm.GetFrames() > 0 ? pcm.GetFrames() - 1 : 0);  // loop end
        // One channel gives 0x130, any other count 0x150.
        PutU32(headers, kMode16BitsSigned | (pcm.channels == 1 ? 0x20u : 0x40u));
        PutU32(headers, pcm.rate);
        PutU16(headers, 255);  // volume
        PutU16(headers, 128);  // pan
        PutU16(headers, 128);  // priority
        PutU16(headers, pcm.channels);
        // Floats are put as their IEEE 754 bit patterns because the helpers take integers only.
        PutU32(headers, 0x3F800000u);  // minimum distance 1.0
        PutU32(headers, 0x461C4000u);  // maximum distance 10000.0
        PutU32(headers, 0);            // frequency variation
        PutU16(headers, 0);            // volume variation
        PutU16(headers, 0);            // pan variation
        for (int16_t value : pcm.samples)
            PutU16(data, uint16_t(value));
    }
    // The header needs the total sizes of both parts, which is why they were gathered in separate
    // buffers. It takes 4 + 5 * 4 + 24 = 48 bytes.
    std::vector<uint8_t> out;
    PutTag(out, "FSB4");
    PutU32(out, uint32_t(samples.size()));
    PutU32(out, uint32_t(headers.size()));
    PutU32(out, uint32_t(data.size()));
    PutU32(out, 0x00040000);  // version 4.0
    PutU32(out, 0);           // bank flags
    out.insert(out.end(), 24, 0);  // zero bytes and hash
    out.insert(out.end(), headers.begin(), headers.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bool ToolSaveFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its result also
    // reveals a failure to flush buffered bytes.
    return std::fclose(file) == 0 && ok;
}
