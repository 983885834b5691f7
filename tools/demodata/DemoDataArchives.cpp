#include "tools/demodata/DemoDataArchives.h"

#include "filesystem/FsDecipher.h"
#include "tools/ToolContainerWriter.h"
#include "tools/ToolPakWriter.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <system_error>

namespace Tools::Demo {

const char kDemoContainerKey[] = "qZmwt4hRKDVN271e";

namespace {

// The pak's header and table: 24 bytes, 16 and the name per directory, 28
// and the name per file.
uint64_t PakTableSize(const std::string& directory, const std::string& name, bool newDirectory)
{
    return 28 + name.size() + 1 + (newDirectory ? 16 + directory.size() + 1 : 0);
}

}  // namespace

bool BuildDemoArchives(const CDemoSet& set, const std::string& key, std::array<SDemoArchive, kDemoArchiveCount>& out,
                       std::string& why)
{
    if (key.size() != kFsContainerKeyLength) {
        why = "the containers' key must be 16 characters";
        return false;
    }
    std::array<CToolPakWriter, kDemoArchiveCount> writers;
    // The pak writer asserts the 32-bit limit; here it is a refusal, since a
    // release build would write wrapped offsets.
    std::array<uint64_t, kDemoArchiveCount> sizes;
    sizes.fill(24);
    std::array<std::vector<std::string>, kDemoArchiveCount> directories;
    for (int slot = 0; slot < kDemoArchiveCount; ++slot) {
        out[slot] = SDemoArchive();
        out[slot].archive = EDemoArchive(slot);
    }
    for (const SDemoFile& file : set.Files()) {
        const int slot = int(DemoArchiveOf(file.path));
        const std::string stored = "bin_win32\\" + file.path;
        std::string directory;
        std::string name;
        ToolPakSplitName(stored, directory, name);
        std::vector<std::string>& known = directories[slot];
        const bool newDirectory = std::find(known.begin(), known.end(), directory) == known.end();
        if (newDirectory)
            known.push_back(directory);
        sizes[slot] += PakTableSize(directory, name, newDirectory) + file.bytes.size();
        if (sizes[slot] > 0xFFFFFFF0u) {
            why = std::string(DemoArchiveFileName(EDemoArchive(slot))) + ": more than 4 GiB";
            return false;
        }
        writers[slot].AddFile(stored, file.bytes);
        ++out[slot].fileCount;
    }
    for (int slot = 0; slot < kDemoArchiveCount; ++slot) {
        std::vector<uint8_t> pak = writers[slot].Build();
        out[slot].bytes = DemoArchiveIsContainer(EDemoArchive(slot))
                              ? ToolEncipherContainer(reinterpret_cast<const uint8_t*>(key.data()), pak)
                              : std::move(pak);
    }
    return true;
}

bool WriteDemoArchives(const CDemoSet& set, const std::string& folder, const std::string& key, std::ostream& log,
                       std::string& why)
{
    std::array<SDemoArchive, kDemoArchiveCount> archives;
    if (!BuildDemoArchives(set, key, archives, why))
        return false;
    const std::filesystem::path root(folder);
    for (const SDemoArchive& archive : archives) {
        const char* name = DemoArchiveFileName(archive.archive);
        const std::filesystem::path target = root / name;
        const std::filesystem::path temporary = root / (std::string(name) + ".writing");
        std::error_code error;
        if (!ToolWriteFile(temporary.string(), archive.bytes)) {
            std::filesystem::remove(temporary, error);
            why = "cannot write " + target.string();
            return false;
        }
        std::filesystem::rename(temporary, target, error);
        if (error) {
            why = "cannot write " + target.string() + ": " + error.message();
            std::filesystem::remove(temporary, error);
            return false;
        }
        log << name << ": " << archive.bytes.size() << " bytes, " << archive.fileCount
            << (archive.fileCount == 1 ? " file\n" : " files\n");
    }
    return true;
}

}  // namespace Tools::Demo
