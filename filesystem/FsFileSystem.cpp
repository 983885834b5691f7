#include "filesystem/FsFileSystem.h"

#include "base/BaseExit.h"
#include "base/BaseString.h"
#include "filesystem/FsFile.h"
#include "platform/win32/Win32File.h"
#include "platform/win32/Win32Shell.h"

#include <algorithm>

void CFsFileSystem::SetErrorCallback(void* context, ErrorCallback callback)
{
    errorContext = context;
    errorCallback = callback;
}

void CFsFileSystem::ReportError(int32_t code, bool optional, const std::string& path) const
{
    if (errorContext != nullptr && errorCallback != nullptr)
        errorCallback(errorContext, code, optional, path);
    if (!optional)
        BaseExitProcess(1);
}

bool CFsFileSystem::MountPak(CFsPak* pak)
{
    if (pak == nullptr || !pak->IsOpen())
        return false;
    paks.push_back(pak);
    return true;
}

bool CFsFileSystem::UnmountPak(CFsPak* pak)
{
    if (pak == nullptr)
        return false;
    const auto removed = std::remove(paks.begin(), paks.end(), pak);
    const bool found = removed != paks.end();
    paks.erase(removed, paks.end());
    return found;
}

bool CFsFileSystem::FileExists(const std::string& path, bool diskOnly) const
{
    // A status query, not an open: loaders open the file right after.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return true;
    if (diskOnly)
        return false;
    return FindPakEntry(path).first != nullptr;
}

uint64_t CFsFileSystem::GetFileSize(const std::string& path) const
{
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        const uint64_t size = FsGetHandleSize(handle);
        CloseHandle(handle);
        return size;
    }
    if (const CFsPak::CFile* entry = FindPakEntry(path).first)
        return entry->GetSize();
    ReportError(kErrorSize, false, path);
    return 0;
}

bool CFsFileSystem::RemoveFile(const std::string& path) const
{
    if (!paks.empty())
        return false;
    return DeleteFileA(path.c_str()) != FALSE;
}

std::pair<CFsPak::CFile*, CFsPak*> CFsFileSystem::FindPakEntry(const std::string& path) const
{
    std::string normalized = path;
    BaseNormalizePathSeparators(normalized);

    std::string directoryKey = normalized;
    if (directoryKey.empty() || directoryKey[0] != '\\')
        directoryKey.insert(directoryKey.begin(), '\\');
    directoryKey.erase(directoryKey.find_last_of('\\') + 1);
    // Fold runs of separators: "a\\b" and the directory of a rebuilt split
    // path ("levels\\map01.ngrid") name the same directory.
    std::string folded;
    folded.reserve(directoryKey.size());
    for (char c : directoryKey) {
        if (c == '\\' && !folded.empty() && folded.back() == '\\')
            continue;
        folded += c;
    }

    const size_t lastSeparator = normalized.find_last_of('\\');
    const std::string fileKey =
        lastSeparator == std::string::npos ? normalized : normalized.substr(lastSeparator + 1);

    for (CFsPak* pak : paks) {
        const CFsPak::CDirectory* directory = pak->FindDirectory(folded);
        if (directory == nullptr)
            continue;
        if (CFsPak::CFile* entry = directory->FindFile(fileKey))
            return {entry, pak};
    }
    return {nullptr, nullptr};
}

std::string FsGetCommonDocumentsFolder()
{
    char folder[MAX_PATH];
    if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_DOCUMENTS, TRUE))
        return std::string();
    std::string result = folder;
    while (!result.empty() && (result.back() == '\\' || result.back() == '/'))
        result.pop_back();
    return result;
}
