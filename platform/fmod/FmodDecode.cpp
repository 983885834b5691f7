#include "platform/fmod/FmodInternal.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace FMOD {

namespace {

// Sounds longer than this (about 46 minutes at 48 kHz) are refused.
constexpr uint64_t kMaxFrames = uint64_t(1) << 27;
// No codec libsndfile reads makes more frames than this per encoded byte
// (MPEG at its lowest bit rate stays well below).
constexpr uint64_t kMaxFramesPerByte = 64;
constexpr int kMaxChannels = 8;
constexpr int kMaxRate = 384000;

sf_count_t VirtualLength(void* user)
{
    return sf_count_t(static_cast<SSource*>(user)->size);
}

sf_count_t VirtualSeek(sf_count_t offset, int whence, void* user)
{
    SSource& source = *static_cast<SSource*>(user);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = int64_t(source.position);
    else if (whence == SEEK_END)
        base = int64_t(source.size);
    int64_t target = base + offset;
    target = std::clamp<int64_t>(target, 0, int64_t(source.size));
    source.Seek(uint64_t(target));
    return sf_count_t(source.position);
}

sf_count_t VirtualRead(void* buffer, sf_count_t count, void* user)
{
    if (count <= 0)
        return 0;
    return sf_count_t(static_cast<SSource*>(user)->Read(buffer, uint64_t(count)));
}

sf_count_t VirtualWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t VirtualTell(void* user)
{
    return sf_count_t(static_cast<SSource*>(user)->position);
}

// A RIFF WAVE file whose data chunk claims more bytes than follow it.
bool HasShortDataChunk(SSource& source)
{
    uint8_t header[12];
    if (!source.Seek(0) || source.Read(header, 12) != 12)
        return false;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    uint64_t offset = 12;
    while (offset + 8 <= source.size) {
        uint8_t chunk[8];
        if (!source.Seek(offset) || source.Read(chunk, 8) != 8)
            return false;
        const uint64_t size = ReadLe32(chunk + 4);
        offset += 8;
        if (std::memcmp(chunk, "data", 4) == 0)
            return size > source.size - offset;
        offset += size + (size & 1);
    }
    return false;
}

void DescribeFormat(int format, SPcm& pcm)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        pcm.type = FMOD_SOUND_TYPE_WAV;
        break;
    case SF_FORMAT_AIFF:
        pcm.type = FMOD_SOUND_TYPE_AIFF;
        break;
    case SF_FORMAT_FLAC:
        pcm.type = FMOD_SOUND_TYPE_FLAC;
        break;
    case SF_FORMAT_OGG:
        pcm.type = FMOD_SOUND_TYPE_OGGVORBIS;
        break;
    case SF_FORMAT_MPEG:
        pcm.type = FMOD_SOUND_TYPE_MPEG;
        break;
    default:
        pcm.type = FMOD_SOUND_TYPE_UNKNOWN;
        break;
    }
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        pcm.format = FMOD_SOUND_FORMAT_PCM8;
        pcm.bits = 8;
        break;
    case SF_FORMAT_PCM_24:
        pcm.format = FMOD_SOUND_FORMAT_PCM24;
        pcm.bits = 24;
        break;
    case SF_FORMAT_PCM_32:
        pcm.format = FMOD_SOUND_FORMAT_PCM32;
        pcm.bits = 32;
        break;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        pcm.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        pcm.bits = 32;
        break;
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        pcm.format = FMOD_SOUND_FORMAT_MPEG;
        pcm.bits = 16;
        break;
    default:
        pcm.format = FMOD_SOUND_FORMAT_PCM16;
        pcm.bits = 16;
        break;
    }
}

}  // namespace

uint64_t SSource::Read(void* buffer, uint64_t count)
{
    count = std::min(count, size - std::min(position, size));
    if (count == 0)
        return 0;
    if (data != nullptr) {
        std::memcpy(buffer, data + position, size_t(count));
        position += count;
        return count;
    }
    uint64_t total = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (total < count) {
        const unsigned int chunk = unsigned(std::min<uint64_t>(count - total, 0x10000000u));
        unsigned int got = 0;
        const FMOD_RESULT result = read(handle, out + total, chunk, &got, userdata);
        got = std::min(got, chunk);
        total += got;
        if (result != FMOD_OK) {
            if (result != FMOD_ERR_FILE_EOF)
                failed = true;
            break;
        }
        if (got == 0)
            break;
    }
    position += total;
    return total;
}

bool SSource::Seek(uint64_t offset)
{
    offset = std::min(offset, size);
    if (data == nullptr && offset != position) {
        const FMOD_RESULT result = seek(handle, unsigned(offset), userdata);
        if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF) {
            failed = true;
            return false;
        }
    }
    position = offset;
    return true;
}

FMOD_RESULT DecodeSource(SSource& source, SPcm& pcm, const FMOD_CREATESOUNDEXINFO* raw)
{
    if (source.size == 0 || source.size > 0xFFFFFFFFu)
        return FMOD_ERR_FORMAT;
    if (raw == nullptr && HasShortDataChunk(source))
        return FMOD_ERR_FILE_BAD;
    if (source.failed || !source.Seek(0))
        return FMOD_ERR_FILE_BAD;

    SF_VIRTUAL_IO io = {VirtualLength, VirtualSeek, VirtualRead, VirtualWrite, VirtualTell};
    SF_INFO info = {};
    if (raw != nullptr) {
        int subtype = 0;
        switch (raw->format) {
        case FMOD_SOUND_FORMAT_PCM8:
            subtype = SF_FORMAT_PCM_U8;
            break;
        case FMOD_SOUND_FORMAT_PCM16:
            subtype = SF_FORMAT_PCM_16;
            break;
        case FMOD_SOUND_FORMAT_PCM24:
            subtype = SF_FORMAT_PCM_24;
            break;
        case FMOD_SOUND_FORMAT_PCM32:
            subtype = SF_FORMAT_PCM_32;
            break;
        case FMOD_SOUND_FORMAT_PCMFLOAT:
            subtype = SF_FORMAT_FLOAT;
            break;
        default:
            return FMOD_ERR_FORMAT;
        }
        if (raw->numchannels < 1 || raw->numchannels > kMaxChannels || raw->defaultfrequency < 1 ||
            raw->defaultfrequency > kMaxRate)
            return FMOD_ERR_FORMAT;
        info.format = SF_FORMAT_RAW | subtype | SF_ENDIAN_LITTLE;
        info.channels = raw->numchannels;
        info.samplerate = raw->defaultfrequency;
    }
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &source);
    if (file == nullptr)
        return source.failed ? FMOD_ERR_FILE_BAD : FMOD_ERR_FORMAT;
    FMOD_RESULT result = FMOD_OK;
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 || info.samplerate > kMaxRate) {
        sf_close(file);
        return FMOD_ERR_FORMAT;
    }
    const uint64_t limit = std::min(kMaxFrames, source.size * kMaxFramesPerByte);
    if (info.frames > 0 && uint64_t(info.frames) > limit && info.frames != SF_COUNT_MAX) {
        sf_close(file);
        return FMOD_ERR_FILE_BAD;
    }

    const uint32_t channels = uint32_t(info.channels);
    constexpr uint32_t kBlock = 4096;
    std::vector<float> samples;
    if (info.frames > 0 && info.frames != SF_COUNT_MAX)
        samples.reserve(size_t(info.frames) * channels);
    uint64_t frames = 0;
    std::vector<float> block(size_t(kBlock) * channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(file, block.data(), kBlock);
        if (got <= 0)
            break;
        frames += uint64_t(got);
        if (frames > limit) {
            result = FMOD_ERR_FILE_BAD;
            break;
        }
        samples.insert(samples.end(), block.begin(), block.begin() + got * channels);
    }
    if (result == FMOD_OK && (source.failed || sf_error(file) != SF_ERR_NO_ERROR))
        result = FMOD_ERR_FILE_BAD;
    // A header that promises more frames than the data holds.
    if (result == FMOD_OK && info.frames > 0 && info.frames != SF_COUNT_MAX && frames < uint64_t(info.frames))
        result = FMOD_ERR_FILE_BAD;
    DescribeFormat(info.format, pcm);
    sf_close(file);
    if (result != FMOD_OK)
        return result;
    pcm.samples = std::move(samples);
    pcm.channels = info.channels;
    pcm.rate = info.samplerate;
    pcm.frames = uint32_t(frames);
    return FMOD_OK;
}

}  // namespace FMOD
