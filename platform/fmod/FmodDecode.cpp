#include "platform/fmod/FmodInternal.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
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

namespace {

// Opens libsndfile over the source after the checks every sound gets: a
// known format, one to eight channels, a rate of 1 to 384000, a RIFF data
// chunk within the file and no more frames than the bytes could hold.
// limit is the most frames the source may decode to.
FMOD_RESULT OpenDecoder(SSource& source, const FMOD_CREATESOUNDEXINFO* raw, SF_INFO& info, SNDFILE*& file,
                        uint64_t& limit)
{
    file = nullptr;
    if (source.size == 0 || source.size > 0xFFFFFFFFu)
        return FMOD_ERR_FORMAT;
    if (raw == nullptr && HasShortDataChunk(source))
        return FMOD_ERR_FILE_BAD;
    if (source.failed || !source.Seek(0))
        return FMOD_ERR_FILE_BAD;

    SF_VIRTUAL_IO io = {VirtualLength, VirtualSeek, VirtualRead, VirtualWrite, VirtualTell};
    info = {};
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
    // libsndfile copies the functions; the source outlives the handle.
    file = sf_open_virtual(&io, SFM_READ, &info, &source);
    if (file == nullptr)
        return source.failed ? FMOD_ERR_FILE_BAD : FMOD_ERR_FORMAT;
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 || info.samplerate > kMaxRate) {
        sf_close(file);
        file = nullptr;
        return FMOD_ERR_FORMAT;
    }
    limit = std::min(kMaxFrames, source.size * kMaxFramesPerByte);
    if (info.frames > 0 && uint64_t(info.frames) > limit && info.frames != SF_COUNT_MAX) {
        sf_close(file);
        file = nullptr;
        return FMOD_ERR_FILE_BAD;
    }
    return FMOD_OK;
}

bool KnowsLength(const SF_INFO& info)
{
    return info.frames > 0 && info.frames != SF_COUNT_MAX;
}

}  // namespace

FMOD_RESULT DecodeSource(SSource& source, SPcm& pcm, const FMOD_CREATESOUNDEXINFO* raw)
{
    SF_INFO info = {};
    SNDFILE* file = nullptr;
    uint64_t limit = 0;
    FMOD_RESULT result = OpenDecoder(source, raw, info, file, limit);
    if (result != FMOD_OK)
        return result;

    const uint32_t channels = uint32_t(info.channels);
    constexpr uint32_t kBlock = 4096;
    std::vector<float> samples;
    if (KnowsLength(info))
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
    if (result == FMOD_OK && KnowsLength(info) && frames < uint64_t(info.frames))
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

CStream::~CStream()
{
    if (file != nullptr)
        sf_close(file);
    if (close != nullptr)
        close(source.handle, source.userdata);
}

FMOD_RESULT CStream::Open(const FMOD_CREATESOUNDEXINFO* raw, bool accurate)
{
    SF_INFO info = {};
    uint64_t limit = 0;
    FMOD_RESULT result = OpenDecoder(source, raw, info, file, limit);
    if (result != FMOD_OK)
        return result;
    DescribeFormat(info.format, description);
    description.channels = info.channels;
    description.rate = info.samplerate;
    const size_t channels = size_t(info.channels);
    window.resize(size_t(kWindowFrames) * channels);

    // MPEG's header length is an estimate unless the file carries a count.
    const bool counted = !KnowsLength(info) || (accurate && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG);
    if (counted) {
        frames = 0;
        for (;;) {
            const sf_count_t got = sf_readf_float(file, window.data(), kWindowFrames);
            if (got <= 0)
                break;
            frames += uint64_t(got);
            if (frames > limit)
                return FMOD_ERR_FILE_BAD;
        }
        if (source.failed || sf_error(file) != SF_ERR_NO_ERROR || sf_seek(file, 0, SEEK_SET) != 0)
            return FMOD_ERR_FILE_BAD;
    } else {
        frames = uint64_t(info.frames);
    }
    description.frames = uint32_t(frames);
    decoderAt = 0;
    Refill(0);
    if (source.failed || sf_error(file) != SF_ERR_NO_ERROR)
        return FMOD_ERR_FILE_BAD;
    head.assign(channels, 0.0f);
    if (windowFrames > 0)
        std::copy(window.begin(), window.begin() + long(channels), head.begin());
    return FMOD_OK;
}

void CStream::Refill(uint64_t frame)
{
    windowStart = frame;
    windowFrames = 0;
    if (frame >= frames)
        return;
    if (decoderAt != frame) {
        if (sf_seek(file, sf_count_t(frame), SEEK_SET) != sf_count_t(frame)) {
            frames = frame;
            return;
        }
        decoderAt = frame;
    }
    const uint64_t wanted = std::min<uint64_t>(kWindowFrames, frames - frame);
    const sf_count_t got = sf_readf_float(file, window.data(), sf_count_t(wanted));
    windowFrames = got > 0 ? uint64_t(got) : 0;
    decoderAt += windowFrames;
    // The data ends (or fails) before the header said: that is the end.
    if (windowFrames < wanted)
        frames = frame + windowFrames;
}

const float* CStream::Span(uint64_t frame, uint64_t& available)
{
    available = 0;
    if (frame >= frames)
        return nullptr;
    const uint64_t needed = std::min(frame + 2, frames);
    if (frame < windowStart || needed > windowStart + windowFrames)
        Refill(frame);
    if (frame < windowStart || frame >= windowStart + windowFrames)
        return nullptr;
    available = windowStart + windowFrames - frame;
    return window.data() + size_t(frame - windowStart) * size_t(description.channels);
}

FMOD_RESULT F_CALLBACK DiskOpen(const char* name, int unicode, unsigned int* filesize, void** handle,
                                void** userdata)
{
    if (name == nullptr || unicode != 0)
        return FMOD_ERR_FILE_NOTFOUND;
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || uint64_t(size) > 0xFFFFFFFFu || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return FMOD_ERR_FILE_BAD;
    }
    *filesize = unsigned(size);
    *handle = file;
    *userdata = nullptr;
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK DiskClose(void* handle, void* /*userdata*/)
{
    std::fclose(static_cast<std::FILE*>(handle));
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK DiskRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                                void* /*userdata*/)
{
    std::FILE* file = static_cast<std::FILE*>(handle);
    const size_t got = std::fread(buffer, 1, sizebytes, file);
    *bytesread = unsigned(got);
    if (got == sizebytes)
        return FMOD_OK;
    return std::ferror(file) != 0 ? FMOD_ERR_FILE_BAD : FMOD_ERR_FILE_EOF;
}

FMOD_RESULT F_CALLBACK DiskSeek(void* handle, unsigned int pos, void* /*userdata*/)
{
    return std::fseek(static_cast<std::FILE*>(handle), long(pos), SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

}  // namespace FMOD
