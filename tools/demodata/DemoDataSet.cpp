/*
 * Collects the demo files and decides which archive each belongs to. Both Add overloads end in the
 * same checks, which compare a new file with those already held; a refused file is left out and
 * its reason goes through Refuse. The archive functions depend on the path or the enum value
 * alone, so they need no set.
 */
#include "tools/demodata/DemoDataSet.h"

#include <algorithm>
#include <array>

namespace Tools::Demo {

namespace {

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, so no length test is needed.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The folders the texture lookup searches by base name.
constexpr std::array<const char*, 4> kTextureFolders = {"textures\\", "textures\\characters\\", "textures\\items\\",
                                                        "textures\\interface\\"};

// The base name of a texture in one of the search folders; empty for any
// other path.
std::string TextureBaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos)
        return std::string();
    // The folder keeps its trailing '\' and must match an entry exactly:
    // "textures\items\old\a.dds" lies in no search folder.
    const std::string folder = path.substr(0, slash + 1);
    if (std::find(kTextureFolders.begin(), kTextureFolders.end(), folder) == kTextureFolders.end())
        return std::string();
    const std::string name = path.substr(slash + 1);
    // Cuts at the first dot, so "a.b.dds" gives "a".
    return name.substr(0, name.find('.'));
}

}  // namespace

bool DemoPathEndsWith(const std::string& path, const std::string& suffix)
{
    // The size test must come first: the unsigned subtraction would wrap for a suffix longer than
    // the path.
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const char* DemoArchiveFileName(EDemoArchive archive)
{
    switch (archive) {
    case EDemoArchive::Data:
        return "data_win32.pak";
    case EDemoArchive::Voices:
        return "voices_win32.pak";
    case EDemoArchive::Music:
        return "music_win32.pak";
    case EDemoArchive::Configs:
        return "configs_win32.pak.crypt";
    case EDemoArchive::Interface:
        return "interface_win32.pak.crypt";
    }
    // Reached only by a value outside the enum.
    return "";
}

bool DemoArchiveIsContainer(EDemoArchive archive)
{
    return archive == EDemoArchive::Configs || archive == EDemoArchive::Interface;
}

EDemoArchive DemoArchiveOf(const std::string& path)
{
    // The containers hold the texts under "configs\", not every file there.
    if ((StartsWith(path, "configs\\") && DemoPathEndsWith(path, ".txt")) || DemoPathEndsWith(path, ".bom") ||
        path == "configs\\main_worldnavmesh.nav")
        return EDemoArchive::Configs;
    // Comes after the configs test, so a ".bom" under "interface\" has already gone to Configs.
    if (StartsWith(path, "interface\\") || StartsWith(path, "textures\\interface\\"))
        return EDemoArchive::Interface;
    if (StartsWith(path, "sounds\\"))
        return EDemoArchive::Voices;
    if (StartsWith(path, "music\\"))
        return EDemoArchive::Music;
    return EDemoArchive::Data;
}

bool CDemoSet::Refuse(const std::string& why)
{
    // Later refusals return false too but leave the first reason standing; a failed set still
    // accepts further good files.
    if (error.empty())
        error = why;
    return false;
}

bool CDemoSet::Add(SDemoFile file)
{
    const std::string& path = file.path;
    if (path.empty())
        return Refuse("a file without a path");
    for (char c : path) {
        if (c >= 'A' && c <= 'Z')
            return Refuse(path + ": upper-case letter in the name");
        if (c == '/')
            return Refuse(path + ": '/' in the name (folders are separated by '\\')");
    }
    if (path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string::npos)
        return Refuse(path + ": empty folder name");
    if (file.reader == nullptr)
        return Refuse(path + ": no reader");
    const std::string base = TextureBaseName(path);
    // An empty base switches the texture test off. Otherwise "textures\a.dds" and
    // "textures\items\a.dds" clash, both giving "a".
    for (const SDemoFile& other : files) {
        if (other.path == path)
            return Refuse(path + ": added twice");
        if (!base.empty() && TextureBaseName(other.path) == base)
            return Refuse(path + " and " + other.path + ": two textures named \"" + base +
                          "\" (the texture lookup drops the folder)");
    }
    // The move comes last because path refers into file.
    files.push_back(std::move(file));
    return true;
}

bool CDemoSet::Add(std::string path, std::vector<uint8_t> bytes, const SDemoReader& reader, bool required)
{
    SDemoFile file;
    file.path = std::move(path);
    file.bytes = std::move(bytes);
    // Only the address is kept, so the reader must outlive the set and its copies.
    file.reader = &reader;
    file.required = required;
    return Add(std::move(file));
}

}  // namespace Tools::Demo
