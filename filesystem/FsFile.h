// The disk side of the file streams: one open file with its normalised path,
// its length at opening and its access mode. Files opened for writing are
// written to a temporary file beside the target and renamed over it when
// closed, so a failed write never leaves half a file in place; a file that
// must also survive a crash (savegames, their register) is marked durable
// and synced to the disk before the rename. Reads and writes go through a
// buffer, since the streams read and write field by field.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <string>
#include <vector>

class CFsFile {
public:
    static constexpr int32_t kAccessRead = 0;
    static constexpr int32_t kAccessWrite = 1;   // truncates
    static constexpr int32_t kAccessAppend = 2;
    static constexpr int32_t kAccessClosed = 3;
    static constexpr int32_t kModeBinary = 0;
    // Kept and reported; POSIX reads and writes text like binary.
    static constexpr int32_t kModeText = 1;

    CFsFile() = default;
    virtual ~CFsFile();
    CFsFile(const CFsFile&) = delete;
    CFsFile& operator=(const CFsFile&) = delete;

    // Closes an open file first. Opens the split path's fullPath for the
    // access mode; an access mode outside 0 to 2 opens nothing. On failure
    // the path is empty and the result false.
    bool Open(const std::string& path, int32_t accessMode, int32_t textMode);
    // For a written file: flushes it and renames it into place, or, after a
    // failed write, removes it and keeps the old file. False when the file
    // did not reach its place.
    bool Close();
    // A durable file is synced to the disk when closed, before it replaces
    // the old one; others are left to the system's cache.
    void SetDurable(bool value) { durable = value; }

    bool IsFileOpen() const { return handle != nullptr; }
    const std::string& GetPath() const { return path; }
    // The length at opening, 0xFFFFFFFF at most.
    uint32_t GetFileSize() const { return fileSize; }
    int32_t GetAccessMode() const { return accessMode; }
    int32_t GetTextMode() const { return textMode; }

    // One system read or write serves this many bytes of small fields.
    static constexpr uint32_t kBufferSize = 64 * 1024;
    static constexpr uint32_t kMinWriteBuffer = 4 * 1024;

protected:
    // Stream lengths and positions are 32-bit.
    static uint32_t ClampToU32(uint64_t value) { return value < 0xFFFFFFFFu ? uint32_t(value) : 0xFFFFFFFFu; }

    // The position is kept here, so telling or moving it needs no system
    // call; the file's own pointer follows at the next read or write.
    bool SeekFile(uint64_t position);
    // True when all count bytes were read.
    bool ReadBytes(void* buffer, uint32_t count);
    // A failed or short write marks the file failed, when the buffer is
    // written out at the latest.
    void WriteBytes(const void* buffer, uint32_t count);

    HANDLE handle = nullptr;
    std::string path;
    uint32_t fileSize = 0;
    int32_t accessMode = kAccessClosed;
    int32_t textMode = kModeBinary;
    uint64_t filePosition = 0;

private:
    // Moves the file's own pointer to position; false when it cannot.
    bool MoveHandleTo(uint64_t position);
    // Writes the buffered bytes out.
    void FlushWrites();

    std::string temporaryPath;
    bool writeFailed = false;
    bool durable = false;
    // Read: the bytes of the file from bufferStart on. Written: the bytes
    // still to be written at bufferStart.
    std::vector<uint8_t> buffer;
    uint64_t bufferStart = 0;
    uint32_t bufferLength = 0;
    uint64_t handlePosition = 0;  // where the file's own pointer stands
};

// 64-bit file sizes and positions over the 32-bit halves of the file calls.
// The length of an open file (0xFFFFFFFF when it cannot be had).
uint64_t FsGetHandleSize(HANDLE handle);
// Moves the file pointer to position; where it stands afterwards, which
// differs from position when the move failed.
uint64_t FsSetHandlePosition(HANDLE handle, uint64_t position);

// The whole content of a disk file (archives are not searched), for callers
// that handle a failure themselves: false, with bytes empty and nothing
// reported, when the file cannot be opened, is 4 GiB or longer, or cannot be
// read whole.
bool FsReadDiskFile(const std::string& path, std::vector<uint8_t>& bytes);
