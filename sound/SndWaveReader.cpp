#include "sound/SndWaveReader.h"

#include "platform/win32/Win32Resource.h"

#include <cstring>

namespace {

uint16_t GetU16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

uint32_t GetU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// Whether the chunk's data lies within [0, end).
bool Fits(const MMCKINFO& chunk, int64_t end)
{
    return int64_t(chunk.dwDataOffset) + int64_t(chunk.cksize) <= end;
}

}  // namespace

bool CSndWaveReader::Open(const std::string& path)
{
    Close();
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
    if (bytes == nullptr || length == 0 || length > 0x7FFFFFFFu)
        return false;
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
    if (chunk.cksize < 16 || !Fits(chunk, int64_t(riff.dwDataOffset) + riff.cksize))
        return false;
    uint8_t record[16];
    if (mmioRead(file, reinterpret_cast<HPSTR>(record), 16) != 16)
        return false;
    WAVEFORMATEX read = {};
    read.wFormatTag = GetU16(record);
    read.nChannels = GetU16(record + 2);
    read.nSamplesPerSec = GetU32(record + 4);
    read.nAvgBytesPerSec = GetU32(record + 8);
    read.nBlockAlign = GetU16(record + 12);
    read.wBitsPerSample = GetU16(record + 14);
    std::vector<uint8_t> extra;
    if (read.wFormatTag != WAVE_FORMAT_PCM) {
        uint8_t count[2];
        if (chunk.cksize < 18 || mmioRead(file, reinterpret_cast<HPSTR>(count), 2) != 2)
            return false;
        read.cbSize = GetU16(count);
        // The extra bytes must lie in the chunk.
        if (uint32_t(read.cbSize) > chunk.cksize - 18)
            return false;
        extra.resize(read.cbSize);
        if (read.cbSize != 0 && mmioRead(file, reinterpret_cast<HPSTR>(extra.data()), read.cbSize) != read.cbSize)
            return false;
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
            if (mmioAdvance(file, &info, MMIO_READ) != MMSYSERR_NOERROR || info.pchNext >= info.pchEndRead)
                break;
        }
        buffer[done++] = uint8_t(*info.pchNext++);
    }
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
