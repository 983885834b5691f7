#include "platform/win32/Win32File.h"

#include "platform/win32/Win32Handle.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<unsigned long long> readCalls{0};
std::atomic<unsigned long long> syncCalls{0};

class CFileObject final : public Win32::CKernelObject {
public:
    explicit CFileObject(int descriptor) : descriptor(descriptor) {}
    ~CFileObject() override { close(descriptor); }

    const int descriptor;

protected:
    // A file handle counts as signalled, as on Windows once no I/O is pending.
    bool IsSignalled() const override { return true; }
};

CFileObject* FileFromHandle(HANDLE handle)
{
    return dynamic_cast<CFileObject*>(Win32::FromHandle(handle));
}

bool PathExists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(const char* a, const std::string& b)
{
    size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return a[i] == '\0' && i == b.size();
}

// The entry of folder whose name equals component ignoring case; of several,
// the first in byte order, so the choice does not depend on folder order.
bool FindEntryIgnoringCase(const std::string& folder, const std::string& component, std::string& match)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(directory)) {
        if (!EqualIgnoringAsciiCase(entry->d_name, component))
            continue;
        if (!found || match.compare(entry->d_name) > 0)
            match = entry->d_name;
        found = true;
    }
    closedir(directory);
    return found;
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The POSIX path a system path names: '\' turned into '/', and, when that
// does not exist, each component that does not matched in its folder without
// regard to ASCII case (see Win32File.h).
std::string ResolvePath(const char* path)
{
    std::string translated = path != nullptr ? path : "";
    for (char& c : translated) {
        if (c == '\\')
            c = '/';
    }
    if (translated.empty() || PathExists(translated))
        return translated;

    std::string resolved;
    size_t position = 0;
    if (translated[0] == '/') {
        resolved = "/";
        position = 1;
    }
    // Once a component matches nothing, nothing below it can exist.
    bool searching = true;
    while (position < translated.size()) {
        size_t next = translated.find('/', position);
        if (next == std::string::npos)
            next = translated.size();
        const std::string component = translated.substr(position, next - position);
        position = next + 1;
        if (component.empty())
            continue;

        std::string candidate = Join(resolved, component);
        if (searching && component != "." && component != ".." && !PathExists(candidate)) {
            std::string match;
            if (FindEntryIgnoringCase(resolved.empty() ? "." : resolved, component, match))
                candidate = Join(resolved, match);
            else
                searching = false;
        }
        resolved = candidate;
    }
    return resolved;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD, HANDLE)
{
    if (fileName == nullptr || fileName[0] == '\0')
        return INVALID_HANDLE_VALUE;

    int flags = O_CLOEXEC;
    const bool reading = (desiredAccess & GENERIC_READ) != 0;
    const bool writing = (desiredAccess & GENERIC_WRITE) != 0;
    if (reading && writing)
        flags |= O_RDWR;
    else if (writing)
        flags |= O_WRONLY;
    else if (reading || creationDisposition != OPEN_EXISTING)
        flags |= O_RDONLY;
    else
        flags |= O_PATH;  // no access: an existence test that needs no read permission

    switch (creationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: return INVALID_HANDLE_VALUE;
    }

    const std::string path = ResolvePath(fileName);
    int descriptor;
    do {
        descriptor = open(path.c_str(), flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return INVALID_HANDLE_VALUE;

    struct stat status;
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(descriptor);
        return INVALID_HANDLE_VALUE;
    }
    return static_cast<Win32::CKernelObject*>(new CFileObject(descriptor));
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    CFileObject* object = FileFromHandle(file);
    if (object == nullptr || overlapped != nullptr || (buffer == nullptr && count != 0))
        return FALSE;

    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    DWORD done = 0;
    while (done < count) {
        readCalls.fetch_add(1, std::memory_order_relaxed);
        const ssize_t got = read(object->descriptor, bytes + done, count - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (bytesRead != nullptr)
                *bytesRead = done;
            return FALSE;
        }
        if (got == 0)
            break;
        done += DWORD(got);
    }
    if (bytesRead != nullptr)
        *bytesRead = done;
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD bytesWritten, LPOVERLAPPED overlapped)
{
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    CFileObject* object = FileFromHandle(file);
    if (object == nullptr || overlapped != nullptr || (buffer == nullptr && count != 0))
        return FALSE;

    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    DWORD done = 0;
    while (done < count) {
        const ssize_t put = write(object->descriptor, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            if (bytesWritten != nullptr)
                *bytesWritten = done;
            return FALSE;
        }
        done += DWORD(put);
    }
    if (bytesWritten != nullptr)
        *bytesWritten = done;
    return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod)
{
    CFileObject* object = FileFromHandle(file);
    if (object == nullptr)
        return INVALID_SET_FILE_POINTER;

    int whence;
    switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return INVALID_SET_FILE_POINTER;
    }

    int64_t offset = distance;
    if (distanceHigh != nullptr)
        offset = int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance));
    const off_t position = lseek(object->descriptor, off_t(offset), whence);
    if (position < 0)
        return INVALID_SET_FILE_POINTER;
    if (distanceHigh != nullptr)
        *distanceHigh = LONG(uint64_t(position) >> 32);
    return DWORD(uint64_t(position));
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh)
{
    CFileObject* object = FileFromHandle(file);
    struct stat status;
    if (object == nullptr || fstat(object->descriptor, &status) != 0)
        return INVALID_FILE_SIZE;
    const uint64_t size = uint64_t(status.st_size);
    if (sizeHigh != nullptr)
        *sizeHigh = DWORD(size >> 32);
    return DWORD(size);
}

BOOL WINAPI FlushFileBuffers(HANDLE file)
{
    CFileObject* object = FileFromHandle(file);
    if (object == nullptr)
        return FALSE;
    syncCalls.fetch_add(1, std::memory_order_relaxed);
    return fsync(object->descriptor) == 0 ? TRUE : FALSE;
}

SWin32FileCallCounts Win32GetFileCallCounts()
{
    SWin32FileCallCounts counts;
    counts.reads = readCalls.load(std::memory_order_relaxed);
    counts.syncs = syncCalls.load(std::memory_order_relaxed);
    return counts;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName)
{
    if (fileName == nullptr || fileName[0] == '\0')
        return FALSE;
    const std::string path = ResolvePath(fileName);
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return FALSE;
    return unlink(path.c_str()) == 0 ? TRUE : FALSE;
}

BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags)
{
    if (existingFileName == nullptr || newFileName == nullptr || existingFileName[0] == '\0' ||
        newFileName[0] == '\0')
        return FALSE;
    const std::string from = ResolvePath(existingFileName);
    const std::string to = ResolvePath(newFileName);
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && PathExists(to))
        return FALSE;
    return rename(from.c_str(), to.c_str()) == 0 ? TRUE : FALSE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName)
{
    if (fileName == nullptr || fileName[0] == '\0')
        return INVALID_FILE_ATTRIBUTES;
    const std::string path = ResolvePath(fileName);
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = 0;
    if (S_ISDIR(status.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (access(path.c_str(), W_OK) != 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    // No fixed limit: the folder may be deeper than any buffer guessed.
    std::string folder;
    for (size_t size = 256;; size *= 2) {
        folder.resize(size);
        if (getcwd(folder.data(), size) != nullptr)
            break;
        if (errno != ERANGE || size > (size_t(1) << 20))
            return 0;
    }
    folder.resize(std::char_traits<char>::length(folder.c_str()));
    const DWORD length = DWORD(folder.size());
    if (buffer == nullptr || bufferLength <= length)
        return length + 1;
    std::memcpy(buffer, folder.c_str(), length + 1);
    return length;
}

BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES)
{
    if (pathName == nullptr || pathName[0] == '\0')
        return FALSE;
    const std::string path = ResolvePath(pathName);
    return mkdir(path.c_str(), 0777) == 0 ? TRUE : FALSE;
}

std::string Win32NativePath(const std::string& fileName)
{
    return ResolvePath(fileName.c_str());
}

bool Win32ExistsUnreadable(const std::string& fileName, std::string& reason)
{
    reason.clear();
    const std::string path = ResolvePath(fileName.c_str());
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        reason = std::strerror(errno);
        return true;
    }
    if (S_ISDIR(status.st_mode)) {
        reason = std::strerror(EISDIR);
        return true;
    }
    int descriptor;
    do {
        descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return true;
    }
    close(descriptor);
    return true;
}

DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer)
{
    std::string folder = "/tmp";
    const char* fromEnvironment = std::getenv("TMPDIR");
    struct stat status;
    if (fromEnvironment && *fromEnvironment && stat(fromEnvironment, &status) == 0 && S_ISDIR(status.st_mode)) {
        folder = fromEnvironment;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    if (!buffer || bufferLength < folder.size() + 1) {
        return DWORD(folder.size() + 1);
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return DWORD(folder.size());
}

UINT WINAPI GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName)
{
    if (!pathName || !tempFileName) {
        return 0;
    }
    std::string name = pathName;
    if (!name.empty() && name.back() != '/' && name.back() != '\\') {
        name += '/';
    }
    name.append(prefix ? prefix : "", prefix ? std::min<size_t>(std::strlen(prefix), 3) : 0);
    if (unique != 0) {
        char number[16];
        std::snprintf(number, sizeof(number), "%X.tmp", unique & 0xFFFFu);
        name += number;
        if (name.size() >= 260) {
            return 0;
        }
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return unique;
    }
    std::string native = ResolvePath(name.c_str());
    if (native.empty()) {
        return 0;
    }
    native += "XXXXXX.tmp";
    if (native.size() >= 260) {
        return 0;
    }
    std::string pattern = native;
    // mkstemps: a random name, O_CREAT | O_EXCL, mode 0600.
    const int descriptor = mkstemps(pattern.data(), 4);
    if (descriptor < 0) {
        return 0;
    }
    close(descriptor);
    std::memcpy(tempFileName, pattern.c_str(), pattern.size() + 1);
    // The number the name was made from, never 0.
    UINT number = 0;
    for (size_t i = pattern.size() - 10; i < pattern.size(); ++i) {
        number = number * 31u + uint8_t(pattern[i]);
    }
    return number != 0 ? number : 1;
}
