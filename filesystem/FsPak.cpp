#include "filesystem/FsPak.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseString.h"
#include "filesystem/FsFile.h"
#include "filesystem/FsFileSystem.h"
#include "platform/win32/Win32File.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A name of nameLength bytes at the stream's position, ended by a zero byte
// inside that length; the name is the text before the first zero.
bool ReadName(CBaseMemoryStreamIn& stream, uint32_t nameLength, std::string& name)
{
    if (nameLength == 0 || nameLength > stream.Available())
        return false;
    const char* text = reinterpret_cast<const char*>(stream.GetData() + stream.Tell());
    const void* end = std::memchr(text, 0, nameLength);
    if (end == nullptr)
        return false;
    name.assign(text, static_cast<const char*>(end));
    stream.Skip(nameLength);
    return true;
}

}  // namespace

int64_t CFsPak::CFile::Read(SFsPakReader& reader, void* buffer, uint32_t count) const
{
    if (reader.position > ~uint64_t(0) - offset)
        return -1;
    const int64_t got = pak->ReadAt(offset + reader.position, buffer, count);
    if (got != -1)
        reader.position += uint64_t(got);
    return got;
}

CFsPak::CDirectory::~CDirectory()
{
    for (auto& [key, file] : files)
        file->Release();
}

CFsPak::CFile* CFsPak::CDirectory::FindFile(const std::string& key) const
{
    std::string lower = key;
    BaseStringToLower(lower);
    const auto found = files.find(lower);
    return found != files.end() ? found->second : nullptr;
}

CFsPak::CFsPak(const std::string& name) : fileName(name)
{
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    fileHandle = handle;
    archiveSize = FsGetHandleSize(handle);
    readPosition = 0;
    ReadDirectory();
}

CFsPak::CFsPak(const void* data, uint64_t length)
{
    if (data != nullptr && length != 0) {
        memory = new uint8_t[length];
        std::memcpy(memory, data, length);
        ownsMemory = true;
        archiveSize = length;
    }
    ReadDirectory();
}

CFsPak::~CFsPak()
{
    Reset();
}

CFsPak::CDirectory* CFsPak::FindDirectory(const std::string& key) const
{
    std::string lower = key;
    BaseStringToLower(lower);
    BaseNormalizePathSeparators(lower);
    const auto found = directories.find(lower);
    return found != directories.end() ? found->second : nullptr;
}

int64_t CFsPak::ReadAt(uint64_t position, void* buffer, uint32_t count)
{
    CBaseLockGuard guard(lock);

    if (memory != nullptr) {
        if (position > archiveSize)
            return -1;
        const uint64_t available = archiveSize - position;
        if (available == 0 && count != 0)
            return -1;
        const uint32_t bytes = uint32_t(std::min<uint64_t>(count, available));
        if (bytes != 0)
            std::memcpy(buffer, memory + position, bytes);
        readPosition = position + bytes;
        return bytes;
    }
    if (fileHandle == nullptr)
        return -1;

    if (readPosition != position) {
        if (FsSetHandlePosition(fileHandle, position) != position) {
            readPosition = kUnknownPosition;
            return -1;
        }
        readPosition = position;
    }
    DWORD got = 0;
    if (!ReadFile(fileHandle, buffer, count, &got, nullptr)) {
        readPosition = kUnknownPosition;
        return -1;
    }
    readPosition += got;
    return got;
}

void CFsPak::ReadDirectory()
{
    uint8_t header[kHeaderSize];
    bool valid = ReadAt(0, header, kHeaderSize) == kHeaderSize;

    uint32_t tableEnd = 0;
    uint32_t directoryCount = 0;
    if (valid) {
        CBaseMemoryStreamIn stream(header, kHeaderSize, false, false);
        uint32_t unused = 0;
        stream.ReadUInt32(unused).ReadUInt32(unused).ReadUInt32(tableEnd);
        stream.ReadUInt32(unused).ReadUInt32(directoryCount).ReadUInt32(unused);
        // The table must lie in the archive before anything is allocated for it.
        valid = tableEnd >= kHeaderSize && tableEnd <= archiveSize;
    }
    if (valid) {
        const uint32_t length = tableEnd - kHeaderSize;
        std::vector<uint8_t> table(length);
        valid = length == 0 || ReadAt(kHeaderSize, table.data(), length) == length;
        valid = valid && ParseTable(table.data(), length, directoryCount);
    }
    if (!valid) {
        Reset();
        CFsFileSystem::GetInstance()->ReportError(CFsFileSystem::kErrorRead, false, fileName);
    }
}

bool CFsPak::ParseTable(const uint8_t* table, uint32_t length, uint32_t directoryCount)
{
    CBaseMemoryStreamIn stream(table, length, false, false);
    constexpr uint32_t directoryRecordSize = 16;
    constexpr uint32_t fileRecordSize = 28;

    // Each record takes at least one byte more than its fixed part, so the
    // loops end with the table whatever the counts say.
    for (uint32_t d = 0; d < directoryCount; ++d) {
        if (stream.Available() < directoryRecordSize)
            return false;
        uint32_t unused = 0;
        uint32_t nameLength = 0;
        uint32_t fileCount = 0;
        stream.ReadUInt32(unused).ReadUInt32(nameLength).ReadUInt32(fileCount).ReadUInt32(unused);

        CDirectory* directory = new CDirectory();
        directory->pak = this;
        if (!ReadName(stream, nameLength, directory->name)) {
            delete directory;
            return false;
        }
        for (uint32_t f = 0; f < fileCount; ++f) {
            if (stream.Available() < fileRecordSize) {
                delete directory;
                return false;
            }
            uint32_t fileNameLength = 0;
            uint64_t size = 0;
            uint64_t offset = 0;
            uint32_t extraValue = 0;
            stream.ReadUInt32(fileNameLength).ReadUInt64(size).ReadUInt64(offset);
            stream.ReadUInt32(extraValue).ReadUInt32(unused);
            // Contents may lie partly or wholly past the archive's end: the
            // entry is kept, and its reads stop where the archive does.
            std::string name;
            if (!ReadName(stream, fileNameLength, name)) {
                delete directory;
                return false;
            }
            CFile* file = new CFile();
            file->size = size;
            file->offset = offset;
            file->extraValue = extraValue;
            file->name = name;
            file->pak = this;
            if (!directory->files.emplace(name, file).second)
                file->Release();
        }
        if (!directories.emplace(directory->name, directory).second)
            delete directory;
    }
    return true;
}

void CFsPak::Reset()
{
    for (auto& [name, directory] : directories)
        delete directory;
    directories.clear();
    if (fileHandle != nullptr)
        CloseHandle(fileHandle);
    fileHandle = nullptr;
    if (ownsMemory)
        delete[] memory;
    memory = nullptr;
    ownsMemory = false;
    archiveSize = 0;
    readPosition = 0;
}
