/*
 * Plays the part of a byte source for a RIFF WAVE taken from disk, from a program resource or from
 * a block of memory. Whichever way it is opened, OpenFile measures it, has ReadFormat parse the
 * format chunk and then has ResetFile find the data chunk, so Read can follow at once. The riff
 * record that ReadFormat fills bounds the later chunk search, so that order matters. If a step in
 * OpenFile fails, Close puts every member back to its empty state.
 */
#include "sound/SndWaveReader.h"

#include "base/BaseMemoryStream.h"
#include "platform/win32/Win32Resource.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Whether the chunk's data lies within [0, end).
bool Fits(const MMCKINFO& chunk, int64_t end)
{
    // The sum is made in 64 bits because both fields are 32-bit: an offset of 0xFFFFFFF0 plus a
    // size of 0x20 would wrap to 0x10 and pass. A chunk that ends exactly at end still fits.
    return int64_t(chunk.dwDataOffset) + int64_t(chunk.cksize) <= end;
}

}  // namespace

bool CSndWaveReader::Open(const std::string& path)
{
    Close();
    // mmioOpenA takes a writable char pointer, so it gets a terminated copy of the path.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    file = mmioOpenA(name.data(), nullptr, MMIO_ALLOCBUF);
    if (file == nullptr) {
        HRSRC found = FindResourceA(nullptr, path.c_str(), "WAVE");
        if (found == nullptr)
            found = FindResourceA(nullptr, path.c_str(), "WAV");
        if (found == nullptr)
            return false;
        HGLOBAL loaded = LoadResource(nullptr, found);
        const DWORD length = SizeofResource(nullptr, found);
        const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
        if (bytes == nullptr || length == 0)
            return false;
        return OpenMemory(static_cast<const uint8_t*>(bytes), length);
    }
    return OpenFile();
}

bool CSndWaveReader::OpenMemory(const uint8_t* bytes, uint32_t length)
{
    Close();
    // The length is stored in a signed LONG below, where a value above 0x7FFFFFFF would turn
    // negative.
    if (bytes == nullptr || length == 0 || length > 0x7FFFFFFFu)
        return false;
    // The mmio handle reads straight from this buffer, so the copy must live until mmioClose;
    // Close therefore shuts the handle before it clears the vector.
    resource.assign(bytes, bytes + length);
    MMIOINFO info = {};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<char*>(resource.data());
    info.cchBuffer = LONG(length);
    file = mmioOpenA(nullptr, &info, MMIO_ALLOCBUF);
    if (file == nullptr) {
        resource.clear();
        return false;
    }
    return OpenFile();
}

bool CSndWaveReader::OpenFile()
{
    // Seeking to the end yields the length, which the bounds check in ReadFormat needs. The rewind
    // matters because the RIFF chunk is looked for at the current position.
    fileSize = mmioSeek(file, 0, SEEK_END);
    if (fileSize < 0 || mmioSeek(file, 0, SEEK_SET) != 0 || !ReadFormat() || !ResetFile()) {
        Close();
        return false;
    }
    size = data.cksize;
    return true;
}

bool CSndWaveReader::ReadFormat()
{
    if (mmioDescend(file, &riff, nullptr, 0) != MMSYSERR_NOERROR)
        return false;
    if (riff.ckid != FOURCC_RIFF || riff.fccType != mmioFOURCC('W', 'A', 'V', 'E') || !Fits(riff, fileSize))
        return false;
    MMCKINFO chunk = {};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return false;
    if (!Fits(chunk, int64_t(riff.dwDataOffset) + riff.cksize))
        return false;
    // The record, its extra byte count and as many extra bytes as that
    // count can give.
    std::vector<uint8_t> bytes(std::min<uint32_t>(chunk.cksize, 18 + 0xFFFF));
    if (mmioRead(file, reinterpret_cast<HPSTR>(bytes.data()), LONG(bytes.size())) != LONG(bytes.size()))
        return false;
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    WAVEFORMATEX read = {};
    // These six fields take 16 bytes. A PCM chunk may end there, and cbSize then stays zero.
    if (!BaseReadChecked(stream, read.wFormatTag) || !BaseReadChecked(stream, read.nChannels) ||
        !BaseReadChecked(stream, read.nSamplesPerSec) || !BaseReadChecked(stream, read.nAvgBytesPerSec) ||
        !BaseReadChecked(stream, read.nBlockAlign) || !BaseReadChecked(stream, read.wBitsPerSample))
        return false;
    std::vector<uint8_t> extra;
    if (read.wFormatTag != WAVE_FORMAT_PCM) {
        // The extra bytes must lie in the chunk.
        if (!BaseReadChecked(stream, read.cbSize) || !BaseReadCheckedSpace(stream, read.cbSize))
            return false;
        extra.resize(read.cbSize);
        if (read.cbSize != 0)
            stream.Read(extra.data(), read.cbSize);
    }
    if (mmioAscend(file, &chunk, 0) != MMSYSERR_NOERROR)
        return false;
    format = read;
    formatExtra = std::move(extra);
    hasFormat = true;
    return true;
}

bool CSndWaveReader::ResetFile()
{
    if (file == nullptr)
        return false;
    // The RIFF data offset points at the form type, so four more bytes reach the first inner
    // chunk: a RIFF at 0 has its data at 8 and the search starts at 12.
    if (mmioSeek(file, LONG(riff.dwDataOffset + 4), SEEK_SET) < 0)
        return false;
    data = {};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return false;
    // A data size that overruns the file is refused, not read short.
    if (!Fits(data, int64_t(riff.dwDataOffset) + riff.cksize))
        return false;
    remaining = data.cksize;
    return true;
}

uint32_t CSndWaveReader::Read(uint8_t* buffer, uint32_t count)
{
    if (file == nullptr || buffer == nullptr)
        return 0;
    MMIOINFO info = {};
    if (mmioGetInfo(file, &info, 0) != MMSYSERR_NOERROR)
        return 0;
    if (count > remaining)
        count = remaining;
    uint32_t done = 0;
    while (done < count) {
        if (info.pchNext >= info.pchEndRead) {
            // An advance that succeeds without bringing new bytes means the end of the file;
            // without that test the loop would spin.
            if (mmioAdvance(file, &info, MMIO_READ) != MMSYSERR_NOERROR || info.pchNext >= info.pchEndRead)
                break;
        }
        // What the I/O buffer holds, at once.
        const uint32_t run = uint32_t(std::min<ptrdiff_t>(info.pchEndRead - info.pchNext, count - done));
        std::memcpy(buffer + done, info.pchNext, run);
        info.pchNext += run;
        done += run;
    }
    // The loop moved a local copy of the buffer state, so it is handed back, even after a short
    // read, or the next call would repeat these bytes.
    mmioSetInfo(file, &info, 0);
    remaining -= done;
    return done;
}

void CSndWaveReader::Close()
{
    if (file != nullptr)
        mmioClose(file, 0);
    file = nullptr;
    hasFormat = false;
    format = {};
    formatExtra.clear();
    riff = {};
    data = {};
    size = 0;
    remaining = 0;
    fileSize = 0;
    resource.clear();
}
