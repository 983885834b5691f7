// The file system: every data file is opened by name through it. A name is
// looked up in the mounted pak archives in mounting order, then on disk.
// Failures go to one error callback; a failure the caller did not declare
// optional then ends the process with exit code 1 (through BaseExitProcess).
// No lock: archives are mounted and unmounted while no worker runs.
#pragma once

#include "base/BaseSingletonHolder.h"
#include "filesystem/FsPak.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CFsFileSystem : public CBaseSingletonHolder<CFsFileSystem> {
public:
    // Codes passed to the error callback.
    static constexpr int32_t kErrorOpen = 0;  // in no archive and not openable on disk
    static constexpr int32_t kErrorRead = 2;  // fewer bytes than asked for; a bad archive table
    static constexpr int32_t kErrorSize = 5;  // a size query for a name that exists nowhere

    using ErrorCallback = void (*)(void* context, int32_t code, bool optional, const std::string& path);

    // The callback is called only while the context is not null.
    void SetErrorCallback(void* context, ErrorCallback callback);
    // The installed callback and its context, so that a caller that installs
    // its own for a while can put them back.
    ErrorCallback GetErrorCallback(void*& context) const
    {
        context = errorContext;
        return errorCallback;
    }

    // Calls the callback, then, unless optional, ends the process with code 1.
    // Returns when the failure is optional or the exit hook returns.
    void ReportError(int32_t code, bool optional, const std::string& path) const;

    // Appends an archive to the search order; the file system does not own
    // it, and it must outlive its mounting and every stream on its entries.
    // An archive that failed to open (or null) is refused: false.
    bool MountPak(CFsPak* pak);
    // Removes every mounting of the archive; false for null or an archive
    // that was not mounted.
    bool UnmountPak(CFsPak* pak);

    // True when a disk file (not a folder) has the path, asked of its status
    // without opening it; otherwise, unless diskOnly, whether an archive
    // holds it. Never reports.
    bool FileExists(const std::string& path, bool diskOnly) const;
    bool Exists(const std::string& path) const { return FileExists(path, false); }

    // The disk file's length first, else the archive entry's size. A name
    // that exists nowhere is reported (code 5, not optional); 0 should the
    // exit hook return.
    uint64_t GetFileSize(const std::string& path) const;

    // Deletes a disk file; refused (false) while any archive is mounted.
    bool RemoveFile(const std::string& path) const;

    // The first mounted archive whose directory and file match the path.
    // Directory key: '\' + the path up to its last separator, separators as
    // '\', runs of them folded; file key: the rest. (null, null) when none
    // has it.
    std::pair<CFsPak::CFile*, CFsPak*> FindPakEntry(const std::string& path) const;

private:
    friend class CBaseSingletonHolder<CFsFileSystem>;

    CFsFileSystem() = default;
    ~CFsFileSystem() override = default;

    std::vector<CFsPak*> paks;
    void* errorContext = nullptr;
    ErrorCallback errorCallback = nullptr;
};

// The common documents folder without a trailing separator, created when
// missing; empty when it cannot be had.
std::string FsGetCommonDocumentsFolder();
