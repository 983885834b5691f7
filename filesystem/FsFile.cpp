/*
 * Gives one disk file buffered reads and writes over Win32 handles. The caller's place is
 * filePosition and the system pointer's is handlePosition; they may differ until a read or write
 * joins them through MoveHandleTo. One buffer serves both directions, so accessMode decides what
 * its bytes mean. Open resets this state, and Close sends out buffered writes before it moves a
 * temporary file onto its target.
 */
#include "filesystem/FsFile.h"

#include "filesystem/FsSplitPath.h"
#include "platform/win32/Win32File.h"

#include <algorithm>
#include <cstring>
#include <new>

CFsFile::~CFsFile()
{
    Close();
}

bool CFsFile::Open(const std::string& name, int32_t mode, int32_t text)
{
    Close();
    path.clear();
    fileSize = 0;
    filePosition = 0;
    writeFailed = false;
    bufferStart = 0;
    bufferLength = 0;
    handlePosition = 0;
    if (mode < kAccessRead || mode > kAccessAppend)
        return false;

    const CFsSplitPath split(name);
    HANDLE opened = INVALID_HANDLE_VALUE;
    switch (mode) {
    case kAccessRead:
        opened = CreateFileA(split.fullPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        break;
    case kAccessWrite:
        temporaryPath = split.fullPath + ".tmp";
        opened = CreateFileA(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        break;
    case kAccessAppend:
        // Append works on the target itself; the empty temporaryPath tells Close that there is
        // nothing to rename.
        opened = CreateFileA(split.fullPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        break;
    }
    if (opened == INVALID_HANDLE_VALUE) {
        temporaryPath.clear();
        return false;
    }

    handle = opened;
    path = split.fullPath;
    accessMode = mode;
    textMode = text;
    const uint64_t length = FsGetHandleSize(handle);
    fileSize = ClampToU32(length);
    if (mode == kAccessAppend)
        SeekFile(length);
    return true;
}

bool CFsFile::Close()
{
    if (handle == nullptr)
        return false;
    bool placed = true;
    // In a read file the buffer holds bytes that came from the disk, which FlushWrites would write
    // back. The flush precedes the sync and the rename because it can still set writeFailed.
    if (accessMode != kAccessRead)
        FlushWrites();
    if (durable && accessMode != kAccessRead && !writeFailed && !FlushFileBuffers(handle))
        writeFailed = true;
    if (!temporaryPath.empty()) {
        placed = !writeFailed;
        // The temporary file was opened without sharing, so its handle must be closed before the
        // rename or the delete.
        CloseHandle(handle);
        placed = placed && MoveFileExA(temporaryPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!placed)
            DeleteFileA(temporaryPath.c_str());
        temporaryPath.clear();
    } else {
        CloseHandle(handle);
    }
    handle = nullptr;
    accessMode = kAccessClosed;
    bufferLength = 0;
    buffer.clear();
    buffer.shrink_to_fit();
    return placed;
}

bool CFsFile::SeekFile(uint64_t position)
{
    if (handle == nullptr)
        return false;
    filePosition = position;
    return true;
}

bool CFsFile::MoveHandleTo(uint64_t position)
{
    // Takes the place the system reports, even after a failed move, so the next call compares
    // against where the pointer really is.
    if (handlePosition != position)
        handlePosition = FsSetHandlePosition(handle, position);
    return handlePosition == position;
}

bool CFsFile::ReadBytes(void* out, uint32_t count)
{
    if (handle == nullptr)
        return false;
    uint8_t* to = static_cast<uint8_t*>(out);
    while (count > 0) {
        // With bytes 0 to 65535 buffered, a read of 10 at 65530 copies 6 here; the next rounds
        // refill from 65536 and copy the other 4.
        if (filePosition >= bufferStart && filePosition < bufferStart + bufferLength) {
            const uint32_t at = uint32_t(filePosition - bufferStart);
            const uint32_t part = std::min(count, bufferLength - at);
            std::memcpy(to, buffer.data() + at, part);
            to += part;
            count -= part;
            filePosition += part;
            continue;
        }
        if (!MoveHandleTo(filePosition))
            return false;
        DWORD got = 0;
        if (count >= kBufferSize) {
            // Large reads go straight to the caller.
            const bool ok = ReadFile(handle, to, count, &got, nullptr);
            handlePosition += got;
            filePosition += got;
            return ok && got == count;
        }
        // A first read of 4 bytes from a 100-byte file makes a 100-byte buffer. The clamp's bounds
        // are in order because count is below kBufferSize here.
        if (buffer.empty()) {
            // A small file needs no more than its own length.
            buffer.resize(size_t(std::clamp<uint64_t>(fileSize, count, kBufferSize)));
        }
        const bool ok = ReadFile(handle, buffer.data(), DWORD(buffer.size()), &got, nullptr);
        handlePosition += got;
        bufferStart = filePosition;
        bufferLength = ok ? got : 0;
        // End of file or an error. Earlier rounds may already have filled part of the caller's
        // memory and moved filePosition.
        if (bufferLength == 0)
            return false;
    }
    return true;
}

void CFsFile::WriteBytes(const void* in, uint32_t count)
{
    if (handle == nullptr || count == 0)
        return;
    // The buffer holds one unbroken run of the file, so a write elsewhere after a seek first sends
    // the old run out.
    if (bufferLength != 0 && filePosition != bufferStart + bufferLength)
        FlushWrites();
    if (bufferLength + uint64_t(count) > kBufferSize)
        FlushWrites();
    // Nothing is buffered at this point: held bytes plus a count this large exceed kBufferSize and
    // were flushed above, so writes keep their order.
    if (count >= kBufferSize) {
        if (!MoveHandleTo(filePosition)) {
            writeFailed = true;
            return;
        }
        DWORD put = 0;
        if (!WriteFile(handle, in, count, &put, nullptr) || put != count)
            writeFailed = true;
        handlePosition += put;
        filePosition += put;
        return;
    }
    if (buffer.size() < bufferLength + count) {
        // Grown as writes come, so a small file never takes the whole buffer.
        const size_t grown = std::max<size_t>({kMinWriteBuffer, 2 * buffer.size(), bufferLength + count});
        // A first write of 100 bytes gives 4096, and a later need of 4097 gives 8192. The cap
        // never cuts below the need, since the flush above keeps the sum within kBufferSize.
        buffer.resize(std::min<size_t>(grown, kBufferSize));
    }
    if (bufferLength == 0)
        bufferStart = filePosition;
    std::memcpy(buffer.data() + bufferLength, in, count);
    bufferLength += count;
    filePosition += count;
}

void CFsFile::FlushWrites()
{
    if (bufferLength == 0)
        return;
    DWORD put = 0;
    if (!MoveHandleTo(bufferStart) || !WriteFile(handle, buffer.data(), bufferLength, &put, nullptr) ||
        put != bufferLength)
        writeFailed = true;
    handlePosition += put;
    // Emptied after a failure too: the bytes are dropped, and writeFailed makes Close discard a
    // temporary file.
    bufferLength = 0;
}

uint64_t FsGetHandleSize(HANDLE handle)
{
    DWORD high = 0;
    const DWORD low = GetFileSize(handle, &high);
    return (uint64_t(high) << 32) | low;
}

uint64_t FsSetHandlePosition(HANDLE handle, uint64_t position)
{
    // Position 0x180000000 splits into high 1 and low 0x80000000. Because high is passed, the low
    // half counts as plain bits and not as a negative distance.
    LONG high = LONG(uint32_t(position >> 32));
    DWORD low = SetFilePointer(handle, LONG(uint32_t(position)), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER) {
        // Also a valid low part: ask where the pointer stands.
        high = 0;
        // A move by zero from the current place changes nothing; high is part of the distance, so
        // it had to be zeroed first.
        low = SetFilePointer(handle, 0, &high, FILE_CURRENT);
    }
    return (uint64_t(uint32_t(high)) << 32) | low;
}

namespace {

class CDiskFileReader : public CFsFile {
public:
    bool ReadAll(const std::string& name, std::vector<uint8_t>& bytes)
    {
        if (!Open(name, kAccessRead, kModeBinary))
            return false;
        // 0xFFFFFFFF is also what a failed size query gives.
        const uint64_t length = FsGetHandleSize(handle);
        if (length >= 0xFFFFFFFFu)
            return false;
        try {
            bytes.resize(size_t(length));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return bytes.empty() || ReadBytes(bytes.data(), uint32_t(bytes.size()));
    }
};

}  // namespace

bool FsReadDiskFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    CDiskFileReader reader;
    if (reader.ReadAll(path, bytes))
        return true;
    // ReadAll sizes the vector before it reads, so a failed read would otherwise leave filler
    // bytes behind.
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
}
