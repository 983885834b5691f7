#include "platform/win32/Win32Shell.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

bool IsFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// mkdir -p; true when the folder exists afterwards.
bool CreateFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        if (mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    return IsFolder(path);
}

std::string DocumentsFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string folder;
    if (dataHome != nullptr && dataHome[0] == '/') {
        folder = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return std::string();
        folder = std::string(home) + "/.local/share";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}  // namespace

BOOL WINAPI SHGetSpecialFolderPathA(HWND, LPSTR path, int folder, BOOL create)
{
    if (path == nullptr || folder != CSIDL_COMMON_DOCUMENTS)
        return FALSE;
    path[0] = '\0';
    const std::string documents = DocumentsFolder();
    if (documents.empty() || documents.size() >= MAX_PATH)
        return FALSE;
    if (!IsFolder(documents) && !(create && CreateFolders(documents)))
        return FALSE;
    std::memcpy(path, documents.c_str(), documents.size() + 1);
    return TRUE;
}
