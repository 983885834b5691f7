// The disk side of the file streams: one open file with its normalised path,
// its length at opening and its access mode. Files opened for writing are
// written to a temporary file beside the target and renamed over it when
// closed, so a crash or a failed write never leaves half a file in place.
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

    bool IsFileOpen() const { return handle != nullptr; }
    const std::string& GetPath() const { return path; }
    // The length at opening, 0xFFFFFFFF at most.
    uint32_t GetFileSize() const { return fileSize; }
    int32_t GetAccessMode() const { return accessMode; }
    int32_t GetTextMode() const { return textMode; }

protected:
    // Stream lengths and positions are 32-bit.
    static uint32_t ClampToU32(uint64_t value) { return value < 0xFFFFFFFFu ? uint32_t(value) : 0xFFFFFFFFu; }

    // The position is kept here, so telling it needs no system call.
    bool SeekFile(uint64_t position);
    // True when all count bytes were read.
    bool ReadBytes(void* buffer, uint32_t count);
    // A failed or short write marks the file failed.
    void WriteBytes(const void* buffer, uint32_t count);

    HANDLE handle = nullptr;
    std::string path;
    uint32_t fileSize = 0;
    int32_t accessMode = kAccessClosed;
    int32_t textMode = kModeBinary;
    uint64_t filePosition = 0;

private:
    std::string temporaryPath;
    bool writeFailed = false;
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
