/*
 * Recognises FSB4 sound banks and decodes their PCM samples to floats. A bank is a fixed header,
 * then a block of sample headers, then the sample data in the same order. DecodeBank checks the
 * header's sizes against the source, then walks the two blocks with one cursor each, turning every
 * sample header and its bytes into one SBankSample. Reads go through ReadAt, which treats a short
 * read as a failure.
 */
#include "platform/fmod/FmodInternal.h"

#include <algorithm>
#include <cstring>

namespace FMOD {

namespace {

constexpr uint32_t kHeaderBytes = 48;
constexpr uint32_t kSampleHeaderBytes = 80;
constexpr uint32_t kVersion4 = 0x00040000;
constexpr uint32_t kMaxSamples = 65536;
constexpr int kMaxChannels = 8;
constexpr int kMaxRate = 384000;
// With 8 channels of 2 bytes this limit gives 2^27 * 16 = 2^31 bytes, far from overflowing the
// 64-bit sizes below.
constexpr uint64_t kMaxFrames = uint64_t(1) << 27;

// Bank flags: only interleaved little-endian PCM with full headers is read.
constexpr uint32_t kBankBasicHeaders = 0x02;
constexpr uint32_t kBankEncrypted = 0x04;
constexpr uint32_t kBankBigEndianPcm = 0x08;
constexpr uint32_t kBankNotInterleaved = 0x10;

// Sample mode bits.
constexpr uint32_t kSample8Bits = 0x08;
constexpr uint32_t kSample16Bits = 0x10;
constexpr uint32_t kSampleUnsigned = 0x80;
// Compressed samples: delta, IT 2.14 / 2.15, IMA ADPCM, VAG, XMA, GC ADPCM.
constexpr uint32_t kSampleCodecBits = 0x00000E00u | 0x03C00000u;

// True only when the seek worked, all count bytes arrived and the source reports no failure, so
// callers never use a partly filled buffer.
bool ReadAt(SSource& source, uint64_t offset, void* buffer, uint64_t count)
{
    return source.Seek(offset) && source.Read(buffer, count) == count && !source.failed;
}

}  // namespace

bool IsBankSource(SSource& source)
{
    uint8_t magic[4];
    const bool bank = source.size >= 4 && ReadAt(source, 0, magic, 4) && std::memcmp(magic, "FSB4", 4) == 0;
    // Rewinds whether or not the magic matched, so the next reader starts at the beginning.
    source.Seek(0);
    return bank;
}

// On an error samples may still hold those decoded before the bad one, so the result is complete
// only with FMOD_OK.
FMOD_RESULT DecodeBank(SSource& source, std::vector<SBankSample>& samples)
{
    samples.clear();
    uint8_t header[kHeaderBytes];
    if (!ReadAt(source, 0, header, kHeaderBytes) || std::memcmp(header, "FSB4", 4) != 0)
        return source.failed ? FMOD_ERR_FILE_BAD : FMOD_ERR_FORMAT;
    const uint32_t count = ReadLe32(header + 4);
    const uint64_t headersSize = ReadLe32(header + 8);
    const uint64_t dataSize = ReadLe32(header + 12);
    const uint32_t version = ReadLe32(header + 16);
    const uint32_t flags = ReadLe32(header + 20);
    if (version != kVersion4)
        return FMOD_ERR_FORMAT;
    if ((flags & (kBankBasicHeaders | kBankEncrypted | kBankBigEndianPcm | kBankNotInterleaved)) != 0)
        return FMOD_ERR_FORMAT;
    // The sums are 64-bit, so large 32-bit sizes cannot wrap past the check. Two samples, for
    // example, need at least 160 bytes of headers. Bytes after the data block are accepted.
    if (count > kMaxSamples || uint64_t(count) * kSampleHeaderBytes > headersSize ||
        kHeaderBytes + headersSize + dataSize > source.size)
        return FMOD_ERR_FILE_BAD;

    uint64_t headerAt = kHeaderBytes;
    const uint64_t headersEnd = kHeaderBytes + headersSize;
    uint64_t dataAt = headersEnd;
    const uint64_t dataEnd = headersEnd + dataSize;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t entry[kSampleHeaderBytes];
        if (headerAt + kSampleHeaderBytes > headersEnd || !ReadAt(source, headerAt, entry, kSampleHeaderBytes))
            return FMOD_ERR_FILE_BAD;
        const uint16_t entrySize = ReadLe16(entry);
        // A header may be longer than the 80 bytes read here, but not shorter. This also
        // guarantees that headerAt moves forward.
        if (entrySize < kSampleHeaderBytes)
            return FMOD_ERR_FILE_BAD;
        const char* name = reinterpret_cast<const char*>(entry + 2);
        const uint32_t frames = ReadLe32(entry + 32);
        const uint64_t bytes = ReadLe32(entry + 36);
        const uint32_t mode = ReadLe32(entry + 48);
        const int32_t rate = int32_t(ReadLe32(entry + 52));
        const uint16_t volume = ReadLe16(entry + 56);
        const int16_t pan = int16_t(ReadLe16(entry + 58));
        const uint16_t priority = ReadLe16(entry + 60);
        const uint16_t channels = ReadLe16(entry + 62);
        // A sample must state its width and carry no codec bit. If both width bits are set, 16
        // bits wins below.
        if ((mode & kSampleCodecBits) != 0 || (mode & (kSample8Bits | kSample16Bits)) == 0)
            return FMOD_ERR_FORMAT;
        if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > kMaxRate || frames > kMaxFrames)
            return FMOD_ERR_FORMAT;
        const uint32_t width = (mode & kSample16Bits) != 0 ? 2 : 1;
        // 1000 stereo frames of 16 bits need 1000 * 2 * 2 = 4000 bytes. The check that follows
        // also keeps the allocation within the bank's data block.
        const uint64_t needed = uint64_t(frames) * channels * width;
        // PCM only: a codec's bytes would not match the frames.
        if (bytes != needed || dataAt + bytes > dataEnd)
            return FMOD_ERR_FILE_BAD;

        SBankSample sample;
        // The name field is 30 bytes and may fill them without a terminator, hence the bounded
        // length.
        sample.name.assign(name, strnlen(name, 30));
        std::vector<uint8_t> raw(static_cast<size_t>(needed));
        if (needed > 0 && !ReadAt(source, dataAt, raw.data(), needed))
            return FMOD_ERR_FILE_BAD;
        SPcm& pcm = sample.pcm;
        pcm.samples.resize(size_t(frames) * channels);
        if (width == 2) {
            // Dividing by 32768 maps -32768 to -1.0 and 32767 to just under 1.0.
            for (size_t s = 0; s < pcm.samples.size(); ++s)
                pcm.samples[s] = float(int16_t(ReadLe16(&raw[2 * s]))) / 32768.0f;
            pcm.format = FMOD_SOUND_FORMAT_PCM16;
            pcm.bits = 16;
        } else {
            const bool isUnsigned = (mode & kSampleUnsigned) != 0;
            for (size_t s = 0; s < pcm.samples.size(); ++s) {
                // Unsigned bytes are centred on 128, so 128 becomes 0 and 0 becomes -128, which
                // scales to -1.0.
                const int value = isUnsigned ? int(raw[s]) - 128 : int(int8_t(raw[s]));
                pcm.samples[s] = float(value) / 128.0f;
            }
            pcm.format = FMOD_SOUND_FORMAT_PCM8;
            pcm.bits = 8;
        }
        pcm.channels = channels;
        pcm.rate = rate;
        pcm.frames = frames;
        pcm.type = FMOD_SOUND_TYPE_FSB;
        sample.volume = std::min(1.0f, float(volume) / 255.0f);
        // 128 is the centre: 0 gives -1.0 and 192 gives 0.5. The clamp catches stored values
        // outside 0 to 256.
        sample.pan = std::clamp(float(pan - 128) / 128.0f, -1.0f, 1.0f);
        sample.priority = priority;
        samples.push_back(std::move(sample));

        // Steps by the stored size, which skips any extra header bytes. Sample data is taken as
        // packed, with no padding between samples.
        headerAt += entrySize;
        dataAt += bytes;
    }
    return FMOD_OK;
}

}  // namespace FMOD
