/*
 * Passes stream writes to CFsFile's buffered writer, which puts the finished file in place on
 * destruction; if the constructor's Open fails, the handle stays null and the IsFileOpen tests
 * turn each call into a no-op.
 */
#include "filesystem/FsFileOutput.h"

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
    WriteOrdered(value, size, swapBytes);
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
