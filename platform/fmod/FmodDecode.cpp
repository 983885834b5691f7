/*
 * Turns encoded sound into float samples through libsndfile, either whole in memory or as a stream
 * with a sliding window. Input comes from an SSource, which reads a memory block or file callbacks
 * and is handed to libsndfile as virtual I/O. OpenDecoder checks and opens the input for
 * DecodeSource, for CStream::Open and for the counting thread. A stream must be opened before
 * StartCount, and then Span serves frames, calling Fill when the window lacks them. The counting
 * thread decodes a second source to find the true length and passes its result over under
 * countLock. The disk callbacks at the end supply stdio files in the form SSource calls.
 */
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
// OpenDecoder applies both limits twice: to the raw parameters a caller gives and to what
// libsndfile reports from a header.
constexpr int kMaxChannels = 8;
constexpr int kMaxRate = 384000;

sf_count_t VirtualLength(void* user)
{
    return sf_count_t(static_cast<SSource*>(user)->size);
}

// Out-of-range targets are clamped to the source, so seeking 10 bytes before the start lands on 0.
// The return value is the position actually held, which stays the old one if the source's seek
// fails.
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

// The count may come back short at the end of the source or on a failed read; source.failed tells
// the two apart afterwards.
sf_count_t VirtualRead(void* buffer, sf_count_t count, void* user)
{
    if (count <= 0)
        return 0;
    return sf_count_t(static_cast<SSource*>(user)->Read(buffer, uint64_t(count)));
}

// The handles are opened with SFM_READ, so this only fills the write slot of SF_VIRTUAL_IO.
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
    // The checks move the source's position, so OpenDecoder seeks back to 0 before libsndfile
    // starts.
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
        // With a plain 44-byte header, offset is 44 at this point; in a 1044-byte file a claimed
        // size of 2000 exceeds the 1000 bytes left, so the chunk is short.
        if (std::memcmp(chunk, "data", 4) == 0)
            return size > source.size - offset;
        // RIFF pads chunks to an even length: a size of 5 advances 6 bytes. The 64-bit offset
        // cannot wrap from 32-bit sizes, and it grows by at least 8 per round, so the loop ends.
        offset += size + (size & 1);
    }
    return false;
}

// Describes the encoded source, not the samples in memory, which are floats whatever is reported.
// Headerless raw data falls to the unknown type.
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
    // Doubles are reported as 32-bit floats, matching the precision the samples are decoded to.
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
    // Takes 16-bit PCM and also codings with no case of their own, such as Vorbis.
    default:
        pcm.format = FMOD_SOUND_FORMAT_PCM16;
        pcm.bits = 16;
        break;
    }
}

}  // namespace

// Returns the bytes delivered, which may be fewer than asked. Reaching the end is no failure;
// another callback error sets failed, which nothing in the code below clears, so callers can test
// it after libsndfile has returned.
uint64_t SSource::Read(void* buffer, uint64_t count)
{
    // The inner min keeps the subtraction from wrapping should position lie past size. With size
    // 100 and position 90, a request for 50 becomes 10.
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
        // The callback takes an unsigned int count, so a 64-bit request is split into pieces that
        // fit.
        const unsigned int chunk = unsigned(std::min<uint64_t>(count - total, 0x10000000u));
        unsigned int got = 0;
        const FMOD_RESULT result = read(handle, out + total, chunk, &got, userdata);
        // A callback that reports more than was asked for must not push total past count.
        got = std::min(got, chunk);
        total += got;
        if (result != FMOD_OK) {
            if (result != FMOD_ERR_FILE_EOF)
                failed = true;
            break;
        }
        // Success with no bytes would otherwise repeat forever.
        if (got == 0)
            break;
    }
    // Bytes that arrived before an error still count, which keeps position in step with the
    // handle.
    position += total;
    return total;
}

bool SSource::Seek(uint64_t offset)
{
    offset = std::min(offset, size);
    // The callback is skipped when the handle already stands at offset. That relies on position
    // matching the handle, so nothing else may move the same handle. After a failed seek position
    // stays unchanged.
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
    // The seek callback takes an unsigned int, so larger sources could not be addressed.
    if (source.size == 0 || source.size > 0xFFFFFFFFu)
        return FMOD_ERR_FORMAT;
    // Raw data has no header to check, so the RIFF walk is left out for it.
    if (raw == nullptr && HasShortDataChunk(source))
        return FMOD_ERR_FILE_BAD;
    if (source.failed || !source.Seek(0))
        return FMOD_ERR_FILE_BAD;

    SF_VIRTUAL_IO io = {VirtualLength, VirtualSeek, VirtualRead, VirtualWrite, VirtualTell};
    info = {};
    if (raw != nullptr) {
        int subtype = 0;
        switch (raw->format) {
        // Raw 8-bit samples are taken as unsigned, with silence at 128.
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
    // libsndfile returns null for both causes; the failed flag separates a read error from data it
    // does not recognise.
    if (file == nullptr)
        return source.failed ? FMOD_ERR_FILE_BAD : FMOD_ERR_FORMAT;
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 || info.samplerate > kMaxRate) {
        sf_close(file);
        file = nullptr;
        return FMOD_ERR_FORMAT;
    }
    // A 1000-byte source may give at most 64000 frames; from 2 MiB upwards kMaxFrames is the
    // smaller bound.
    limit = std::min(kMaxFrames, source.size * kMaxFramesPerByte);
    // Refusing an excessive header length now keeps DecodeSource from reserving memory for it.
    // SF_COUNT_MAX means an unknown length and passes; the callers then enforce limit while
    // decoding.
    if (info.frames > 0 && uint64_t(info.frames) > limit && info.frames != SF_COUNT_MAX) {
        sf_close(file);
        file = nullptr;
        return FMOD_ERR_FILE_BAD;
    }
    return FMOD_OK;
}

// Zero, negative and SF_COUNT_MAX frame counts are all treated as unknown.
bool KnowsLength(const SF_INFO& info)
{
    return info.frames > 0 && info.frames != SF_COUNT_MAX;
}

}  // namespace

// Decodes everything before touching pcm's samples, channels, rate and frames, so a failure leaves
// those four as they were. Type, format and bits are already overwritten if the failure comes
// after opening.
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
    // A short sound needs no more than its own length of scratch.
    const uint32_t blockFrames = KnowsLength(info) ? uint32_t(std::min<sf_count_t>(kBlock, info.frames)) : kBlock;
    std::vector<float> block(size_t(blockFrames) * channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(file, block.data(), blockFrames);
        if (got <= 0)
            break;
        frames += uint64_t(got);
        // The header's length may be missing or too low, so the limit is checked again on the
        // frames really decoded.
        if (frames > limit) {
            result = FMOD_ERR_FILE_BAD;
            break;
        }
        samples.insert(samples.end(), block.begin(), block.begin() + got * channels);
    }
    // A read of zero frames looks the same at the end and on an error, so both the source and the
    // decoder are asked.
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
    // The cast cannot lose bits, since limit is at most 2^27.
    pcm.frames = uint32_t(frames);
    return FMOD_OK;
}

namespace {

// Whether an MPEG layer III source's first frame is a Xing or Info frame
// with a frame count, from which the decoder knows the exact length.
bool ReadFrameCountFlag(SSource& source)
{
    uint8_t bytes[64];
    uint64_t start = 0;
    if (!source.Seek(0) || source.Read(bytes, 10) != 10)
        return false;
    // An ID3v2 tag stores its size in four bytes of 7 bits, not counting its 10-byte header. Size
    // bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the audio starts at 267.
    if (std::memcmp(bytes, "ID3", 3) == 0) {
        start = 10 + (uint64_t(bytes[6] & 0x7F) << 21 | uint64_t(bytes[7] & 0x7F) << 14 |
                      uint64_t(bytes[8] & 0x7F) << 7 | uint64_t(bytes[9] & 0x7F));
        if ((bytes[5] & 0x10) != 0)
            start += 10;  // a footer follows the tag
    }
    if (!source.Seek(start) || source.Read(bytes, sizeof bytes) != sizeof bytes)
        return false;
    // Requires the 11 set sync bits of a frame header and layer bits of 1, which stand for layer
    // III.
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0 || ((bytes[1] >> 1) & 3) != 1)
        return false;
    const int version = (bytes[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    if (version == 1)
        return false;
    const bool mono = ((bytes[3] >> 6) & 3) == 3;
    // The Xing or Info mark follows the 4-byte header and the side information, whose size depends
    // on version and channel mode. MPEG-1 stereo puts it at 4 + 32 = 36.
    const size_t sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const size_t crc = (bytes[1] & 1) == 0 ? 2 : 0;
    // The mark is looked for both without and with the 2-byte CRC, as encoders differ in whether
    // they allow for it.
    for (const size_t at : {4 + sideInfo, 4 + sideInfo + crc}) {
        if (std::memcmp(bytes + at, "Xing", 4) == 0 || std::memcmp(bytes + at, "Info", 4) == 0)
            return (bytes[at + 7] & 1) != 0;
    }
    return false;
}

// The same, leaving the source where the decoder had it.
bool CarriesFrameCount(SSource& source)
{
    // An open decoder reads through this same source, so a changed position would make it continue
    // from the wrong byte. A failed restore sets source.failed, which Open checks.
    const uint64_t position = source.position;
    const bool carries = ReadFrameCountFlag(source);
    source.Seek(position);
    return carries;
}

}  // namespace

// The order matters: the counting thread uses this object's members and must be joined first, and
// the decoder reads through the source, so it is closed before the source's handle. The thread
// checks stopCount between blocks, so the join waits for at most the work in progress.
CStream::~CStream()
{
    if (counter.joinable()) {
        stopCount = true;
        counter.join();
    }
    if (file != nullptr)
        sf_close(file);
    if (close != nullptr)
        close(source.handle, source.userdata);
}

// Leaves the decoder just past the first window, with that window filled. On failure file may stay
// open; the destructor closes it.
FMOD_RESULT CStream::Open(const FMOD_CREATESOUNDEXINFO* rawInfo, bool accurate)
{
    SF_INFO info = {};
    FMOD_RESULT result = OpenDecoder(source, rawInfo, info, file, limit);
    if (result != FMOD_OK)
        return result;
    // Kept for the counting thread, which opens its own decoder with the same parameters.
    hasRaw = rawInfo != nullptr;
    if (hasRaw)
        raw = *rawInfo;
    DescribeFormat(info.format, description);
    description.channels = info.channels;
    description.rate = info.samplerate;
    const size_t channels = size_t(info.channels);
    window.resize(size_t(kWindowFrames) * channels);
    scratch.resize(size_t(kWindowFrames) * channels);
    const int type = info.format & SF_FORMAT_TYPEMASK;
    // Uncompressed formats can be entered at any frame; SeekTo handles the others with run-ups.
    exactSeek = type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_AIFF ||
                type == SF_FORMAT_RAW;

    // MPEG's header length is an estimate unless the file carries a count;
    // the count runs elsewhere (StartCount) and the estimate stands till then.
    frames = KnowsLength(info) ? uint64_t(info.frames) : 0;
    countPending = !KnowsLength(info) || (accurate && type == SF_FORMAT_MPEG && !CarriesFrameCount(source));
    if (source.failed)
        return FMOD_ERR_FILE_BAD;
    description.frames = uint32_t(frames);
    decoderAt = 0;
    Fill(0);
    if (source.failed || sf_error(file) != SF_ERR_NO_ERROR)
        return FMOD_ERR_FILE_BAD;
    // Holds a copy of the first frame, or zeros if nothing was decoded, since the window moves on
    // later.
    head.assign(channels, 0.0f);
    if (windowFrames > 0)
        std::copy(window.begin(), window.begin() + long(channels), head.begin());
    return FMOD_OK;
}

// Does nothing, and does not call countClose, when no count is needed or a thread was already
// started. The thread works on its own copy of countSource, with its own position and failed flag,
// and calls countClose when done.
void CStream::StartCount(const SSource& countSource, FMOD_FILE_CLOSECALLBACK countClose)
{
    if (!countPending || counter.joinable())
        return;
    counter = std::thread(&CStream::Count, this, countSource, countClose);
}

// Runs on the counter thread. It shares only stopCount, the raw parameters set by Open, and the
// result guarded by countLock; frames and countPending are left to the other side, which collects
// the result in Frames.
void CStream::Count(SSource countSource, FMOD_FILE_CLOSECALLBACK countClose)
{
    SF_INFO info = {};
    SNDFILE* counting = nullptr;
    uint64_t most = 0;
    uint64_t total = 0;
    bool complete = false;
    if (OpenDecoder(countSource, hasRaw ? &raw : nullptr, info, counting, most) == FMOD_OK) {
        std::vector<float> block(size_t(kWindowFrames) * size_t(info.channels));
        while (!stopCount.load(std::memory_order_relaxed)) {
            const sf_count_t got = sf_readf_float(counting, block.data(), kWindowFrames);
            if (got <= 0) {
                complete = !countSource.failed && sf_error(counting) == SF_ERR_NO_ERROR;
                break;
            }
            total += uint64_t(got);
            // Reaching the limit ends the count there and still gives a valid result; a stop
            // request or an error leaves complete false.
            if (total >= most) {
                total = most;
                complete = true;
                break;
            }
        }
        sf_close(counting);
    }
    if (countClose != nullptr)
        countClose(countSource.handle, countSource.userdata);
    std::lock_guard<std::mutex> guard(countLock);
    // Set on failure too, otherwise WaitForCount would never wake.
    counted = true;
    // A count that failed leaves the estimate.
    countedFrames = complete ? total : 0;
    countDone.notify_all();
}

// Returns at once if no thread was started, as nothing would ever set counted. The predicate also
// covers a count that finished before the wait began.
void CStream::WaitForCount()
{
    std::unique_lock<std::mutex> guard(countLock);
    if (!counter.joinable())
        return;
    countDone.wait(guard, [this] { return counted; });
}

// Collects the finished count once, then clears countPending so later calls skip the lock. Until
// then it returns the estimate without blocking.
uint64_t CStream::Frames()
{
    if (countPending) {
        std::lock_guard<std::mutex> guard(countLock);
        if (counted) {
            countPending = false;
            // The end decoding found stands; so does the estimate after a
            // failed count.
            if (!endFound && countedFrames > 0)
                frames = countedFrames;
        }
    }
    return frames;
}

// Blocks until a running count is done. With no thread started, it returns the current estimate.
uint64_t CStream::FinalFrames()
{
    if (countPending)
        WaitForCount();
    return Frames();
}

// An end met while decoding overrides both the header and the count, so clearing countPending
// keeps a later count from replacing it.
void CStream::EndAt(uint64_t frame)
{
    frames = frame;
    endFound = true;
    countPending = false;
}

// Repeats short reads until count frames are in, so a smaller result means the data ended or
// failed. Advancing decoderAt is what lets Fill know where the next decoded frame belongs.
uint64_t CStream::Decode(float* to, uint64_t count)
{
    uint64_t total = 0;
    const size_t channels = size_t(description.channels);
    while (total < count) {
        const sf_count_t got = sf_readf_float(file, to + size_t(total) * channels, sf_count_t(count - total));
        if (got <= 0)
            break;
        total += uint64_t(got);
    }
    decoderAt += total;
    return total;
}

// Moves forward by decoding into scratch, which loses its contents. On false, decoderAt is where
// the data stopped.
bool CStream::Skip(uint64_t count)
{
    while (count > 0) {
        const uint64_t step = std::min<uint64_t>(count, kWindowFrames);
        if (Decode(scratch.data(), step) < step)
            return false;
        count -= step;
    }
    return true;
}

bool CStream::SeekDecoder(uint64_t target)
{
    if (sf_seek(file, sf_count_t(target), SEEK_SET) != sf_count_t(target))
        return false;
    decoderAt = target;
    return true;
}

// Places the decoder for frame. placed tells how many frames from there on are already in the
// window, with the decoder standing just after them; 0 means the decoder stands at frame itself.
// The window may be overwritten even if this fails.
bool CStream::SeekTo(uint64_t frame, uint64_t& placed)
{
    placed = 0;
    if (exactSeek)
        return SeekDecoder(frame);
    const size_t channels = size_t(description.channels);
    // Compressed formats can carry state from earlier frames, so a decode begun nearby may differ.
    // For frame 10000 and a run-up of 4000, the starts are 6000 and 2000; if the results differ,
    // 8000 is tried with starts 2000 and 0, and 16000 ends the loop.
    for (uint64_t runUp = kRunUpFrames; runUp < frame; runUp *= 2) {
        // Two run-ups, the longer one last: the frames they reach must agree.
        const uint64_t wanted = std::min<uint64_t>(kWindowFrames, DecodeEnd() - frame);
        if (!SeekDecoder(frame - runUp) || !Skip(runUp))
            break;
        const uint64_t shorter = Decode(scratch.data(), wanted);
        if (!SeekDecoder(frame >= 2 * runUp ? frame - 2 * runUp : 0) || !Skip(frame - decoderAt))
            break;
        const uint64_t longer = Decode(window.data(), wanted);
        if (shorter == longer &&
            std::memcmp(scratch.data(), window.data(), sizeof(float) * size_t(longer) * channels) == 0) {
            placed = longer;
            return true;
        }
    }
    // From the start, which every decoder reaches exactly.
    return SeekDecoder(0) && Skip(frame);
}

// Makes the window begin at frame by the cheapest route: keep its tail, decode forward over a
// short gap, or seek.
void CStream::Fill(uint64_t frame)
{
    const size_t channels = size_t(description.channels);
    const uint64_t windowEnd = windowStart + windowFrames;
    uint64_t kept = 0;
    // The decoder must stand at the window's end, because new frames are appended to the kept
    // ones. For a window of frames 0 to 999 and frame 900, 100 frames move to the front and
    // decoding goes on at 1000.
    if (frame >= windowStart && frame <= windowEnd && decoderAt == windowEnd) {
        // Onwards: what is left of the window moves to its start.
        kept = windowEnd - frame;
        std::memmove(window.data(), window.data() + size_t(frame - windowStart) * channels,
                     sizeof(float) * size_t(kept) * channels);
    } else if (frame >= decoderAt && frame - decoderAt <= kSkipFrames) {
        if (!Skip(frame - decoderAt)) {
            windowStart = frame;
            windowFrames = 0;
            EndAt(decoderAt);
            return;
        }
    } else if (!SeekTo(frame, kept)) {
        windowStart = frame;
        windowFrames = 0;
        // The end is put no later than frame, so Span finds nothing there.
        EndAt(std::min(frame, decoderAt));
        return;
    }
    windowStart = frame;
    // The inner min keeps the subtraction from wrapping when the decoder is already past
    // DecodeEnd.
    const uint64_t wanted = std::min<uint64_t>(kWindowFrames - kept, DecodeEnd() - std::min(DecodeEnd(), decoderAt));
    const uint64_t got = Decode(window.data() + size_t(kept) * channels, wanted);
    windowFrames = kept + got;
    // The data ends (or fails) before the length said: that is the end.
    if (got < wanted)
        EndAt(decoderAt);
}

// Returns interleaved samples starting at frame, with available set to the frames that follow in
// the window, or null past the end. The pointer holds only until the next Fill, which rewrites the
// window. The call may block near the estimated end while a count runs.
const float* CStream::Span(uint64_t frame, uint64_t& available)
{
    available = 0;
    uint64_t end = Frames();
    // Playing reaches the estimate before the count is done: the count
    // decides where the stream ends.
    if (frame + 2 > end && countPending)
        end = FinalFrames();
    if (frame >= end)
        return nullptr;
    // Asks for frame and its successor, except at the last one: with an end of 100, frame 99 needs
    // only up to 100. Without the min, the last frame would refill the window on each call.
    const uint64_t needed = std::min(frame + 2, end);
    if (frame < windowStart || needed > windowStart + windowFrames)
        Fill(frame);
    // While the count runs the window may reach past the estimate.
    const uint64_t last = std::min(windowStart + windowFrames, frames);
    // Fill may have shortened the stream through EndAt, so a frame that passed the earlier check
    // can now lie past the end.
    if (frame < windowStart || frame >= last)
        return nullptr;
    available = last - frame;
    return window.data() + size_t(frame - windowStart) * size_t(description.channels);
}

// Accepts only narrow names. The size goes out as an unsigned int, so larger files are refused,
// and the FILE passes to the caller as handle, to be released by DiskClose.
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

// A short read still reports its bytes and returns end of file, which SSource::Read does not count
// as a failure; a stream error gives FMOD_ERR_FILE_BAD, which it does.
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
