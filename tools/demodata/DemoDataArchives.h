// The set's five archives: each file stored as "bin_win32\" + its path in
// the archive its path belongs to, the two containers enciphered under the
// key. Every archive is made, also one that holds no file, and the bytes
// depend on the set alone.
#pragma once

#include "tools/demodata/DemoDataSet.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Tools::Demo {

// The containers' key: the one the install step stores in the registry.
// Never printed.
extern const char kDemoContainerKey[];

struct SDemoArchive {
    EDemoArchive archive = EDemoArchive::Data;
    std::vector<uint8_t> bytes;
    size_t fileCount = 0;
};

// The five archives in mounting order. key: 16 characters. False, with the
// reason, when an archive would outgrow the format's 32-bit offsets.
bool BuildDemoArchives(const CDemoSet& set, const std::string& key, std::array<SDemoArchive, kDemoArchiveCount>& out,
                       std::string& why);

// Builds the archives and writes them into the folder (which must exist),
// each through a temporary file renamed into place, so an interrupted run
// leaves no half-written archive under the archive's name. Prints one line
// per archive (name, size, file count). False, with the reason, when an
// archive cannot be built or written.
bool WriteDemoArchives(const CDemoSet& set, const std::string& folder, const std::string& key, std::ostream& log,
                       std::string& why);

}  // namespace Tools::Demo
