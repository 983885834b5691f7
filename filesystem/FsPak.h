// A pak archive: a 24-byte header, a table of directories with their files,
// and the contents at recorded offsets, read from a disk file or a copy of a
// memory block. Names in an archive are lower case (directories with a
// leading and a trailing backslash, the root a single backslash); lookups
// lower-case the query only. Entries are read through CFsFileInput once the
// archive is mounted in CFsFileSystem.
#pragma once

#include "base/BaseLock.h"
#include "base/BaseReferenceable.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <map>
#include <string>

struct SFsPakReader;

class CFsPak {
public:
    static constexpr uint32_t kHeaderSize = 24;

    class CFile : public CBaseReferenceable {
    public:
        // Bytes read at reader.position, which advances by them; -1 when
        // nothing could be read (count 0 reads 0). Takes the archive's lock,
        // since every entry shares the archive's one read position.
        int64_t Read(SFsPakReader& reader, void* buffer, uint32_t count) const;

        uint64_t GetSize() const { return size; }
        uint64_t GetOffset() const { return offset; }
        uint32_t GetExtraValue() const { return extraValue; }
        const std::string& GetName() const { return name; }
        CFsPak* GetPak() const { return pak; }

    private:
        friend class CFsPak;
        // Starts with the archive's own reference.
        CFile() : CBaseReferenceable(1) {}
        ~CFile() override = default;

        uint64_t size = 0;
        uint64_t offset = 0;
        uint32_t extraValue = 0;  // kept with the entry, not used
        std::string name;
        CFsPak* pak = nullptr;
    };

    class CDirectory {
    public:
        // The key is lower-cased; exact match.
        CFile* FindFile(const std::string& key) const;
        const std::string& GetName() const { return name; }

    private:
        friend class CFsPak;
        CDirectory() = default;
        ~CDirectory();
        CDirectory(const CDirectory&) = delete;
        CDirectory& operator=(const CDirectory&) = delete;

        std::string name;
        CFsPak* pak = nullptr;
        std::map<std::string, CFile*> files;
    };

    // A missing file leaves the archive empty and closed, without a report.
    // An archive whose header or table is cut short, whose records or names
    // run past the table, or whose names do not end inside their length is
    // reported to the file system (code 2, not optional), which ends the
    // process; should the exit hook return, the archive is left empty and
    // closed, so it is not mounted. Entries whose contents reach past the
    // archive's end are kept: their reads deliver what exists and then fail.
    explicit CFsPak(const std::string& fileName);
    // Reads from its own copy of the block; the same checks as above.
    CFsPak(const void* data, uint64_t length);
    virtual ~CFsPak();
    CFsPak(const CFsPak&) = delete;
    CFsPak& operator=(const CFsPak&) = delete;

    // True when the archive holds a file or a memory block, so it can be
    // mounted.
    bool IsOpen() const { return fileHandle != nullptr || memory != nullptr; }

    // The key is lower-cased and '/' becomes '\'; exact match.
    CDirectory* FindDirectory(const std::string& key) const;

    const std::string& GetFileName() const { return fileName; }
    uint64_t GetArchiveSize() const { return archiveSize; }

private:
    // Reads at an absolute position under the lock; -1 when the position
    // cannot be reached or nothing could be read.
    int64_t ReadAt(uint64_t position, void* buffer, uint32_t count);
    void ReadDirectory();
    bool ParseTable(const uint8_t* table, uint32_t length, uint32_t directoryCount);
    // Drops every entry and the file or block, after a rejected directory.
    void Reset();

    static constexpr uint64_t kUnknownPosition = ~uint64_t(0);

    std::map<std::string, CDirectory*> directories;
    std::string fileName;
    HANDLE fileHandle = nullptr;
    CBaseCriticalSection lock;
    uint8_t* memory = nullptr;
    bool ownsMemory = false;
    // Where the disk file's pointer stands, so that a read continuing where
    // the last one ended needs no seek.
    uint64_t readPosition = 0;
    uint64_t archiveSize = 0;
};

// The reading state a file stream keeps on an archive entry: the entry (one
// reference held) and the position within it.
struct SFsPakReader {
    CFsPak::CFile* entry = nullptr;
    uint64_t position = 0;
};
