#include "filesystem/FsSplitPath.h"

#include "base/BaseString.h"

CFsSplitPath::CFsSplitPath(const std::string& path) : fullPath(path)
{
    BaseNormalizePathSeparators(fullPath);

    size_t start = 0;
    if (fullPath.size() >= 2 && fullPath[1] == ':') {
        drive = fullPath.substr(0, 2);
        start = 2;
    }
    const size_t lastSlash = fullPath.find_last_of('\\');
    size_t nameStart = start;
    if (lastSlash != std::string::npos && lastSlash >= start) {
        directory = fullPath.substr(start, lastSlash + 1 - start);
        nameStart = lastSlash + 1;
    }
    const size_t lastDot = fullPath.find_last_of('.');
    if (lastDot != std::string::npos && lastDot >= nameStart) {
        fileName = fullPath.substr(nameStart, lastDot - nameStart);
        extension = fullPath.substr(lastDot);
    } else {
        fileName = fullPath.substr(nameStart);
    }

    // Without an extension the name is one more directory level; a directory
    // that already ends in a backslash gets a second one on purpose (the
    // lookup folds it, and callers rebuild from these parts).
    if (extension.empty()) {
        directory += '\\';
        directory += fileName;
        fileName.clear();
    }
}

void CFsSplitPath::Rebuild()
{
    fullPath = drive + directory + fileName + extension;
}

void CFsSplitPath::SetDrive(const std::string& value)
{
    drive = value;
    Rebuild();
}

void CFsSplitPath::SetFileName(const std::string& value)
{
    fileName = value;
    Rebuild();
}

void CFsSplitPath::SetExtension(const std::string& value)
{
    extension = value;
    Rebuild();
}

bool CFsSplitPath::ToParentDirectory()
{
    size_t end = directory.size();
    while (end > 0 && directory[end - 1] == '\\')
        --end;
    if (end == 0)
        return false;
    const size_t slash = directory.find_last_of('\\', end - 1);
    if (slash == std::string::npos)
        return false;
    // The parent keeps its backslash, so that the name still follows one.
    directory.resize(slash + 1);
    Rebuild();
    return true;
}

bool FsStaysInsideFolder(const std::string& name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}
