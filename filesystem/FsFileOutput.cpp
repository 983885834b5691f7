#include "filesystem/FsFileOutput.h"

#include <cstring>

CFsFileOutput::CFsFileOutput(const std::string& path)
{
    Open(path, kAccessWrite, kModeBinary);
}

void CFsFileOutput::Write(const void* buffer, uint32_t count)
{
    if (IsFileOpen() && count != 0)
        WriteBytes(buffer, count);
}

void CFsFileOutput::WriteValue(const void* value, uint32_t size)
{
    uint8_t bytes[8];
    if (size > sizeof(bytes)) {
        Write(value, size);
        return;
    }
    std::memcpy(bytes, value, size);
    if (swapBytes)
        BaseSwapBytes(bytes, size);
    Write(bytes, size);
}

void CFsFileOutput::Skip(uint32_t count)
{
    if (IsFileOpen())
        SeekFile(filePosition + count);
}

void CFsFileOutput::Seek(uint32_t position)
{
    if (IsFileOpen())
        SeekFile(position);
}

uint32_t CFsFileOutput::Tell() const
{
    return IsFileOpen() ? uint32_t(filePosition) : 0xFFFFFFFFu;
}
