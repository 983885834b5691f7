// Reads every entry of a mounted archive that a fuzzer can name, through
// file streams, and checks each byte against the archive's own bytes: an
// entry's bytes are the archive's from its offset, and a read fails only
// where the entry reaches past the archive's end.
#pragma once

#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Short names the fuzzer can write into a table.
inline const char* const kFuzzPakNames[] = {"a", "b", "a.b", "\\a", "a\\b", "A/B/C", "\\\\a"};

inline void FuzzCheckPakEntries(const uint8_t* archive, uint64_t archiveSize, uint32_t chunk)
{
    CFsFileSystem* fileSystem = CFsFileSystem::GetInstance();
    std::vector<uint8_t> bytes(std::max<uint32_t>(chunk, 1));
    for (const char* name : kFuzzPakNames) {
        // Only names the archive holds: the disk is not what is checked here.
        const CFsPak::CFile* entry = fileSystem->FindPakEntry(name).first;
        if (entry == nullptr)
            continue;
        CFsFileInput input(name, true);
        FuzzCheck(input.IsOpen() && input.GetSize() == std::min<uint64_t>(entry->GetSize(), 0xFFFFFFFFu));
        // The archive's bytes that exist from the entry's offset on.
        const uint64_t offset = entry->GetOffset();
        const uint64_t existing = offset < archiveSize ? archiveSize - offset : 0;
        uint64_t position = 0;
        for (int reads = 0; reads < 64 && input.IsOpen() && !input.IsEnd(); ++reads) {
            const uint32_t count = uint32_t(std::min<uint64_t>(bytes.size(), input.Available()));
            std::memset(bytes.data(), 0xA5, count);
            input.Read(bytes.data(), count);
            const uint64_t present = position < existing ? std::min<uint64_t>(count, existing - position) : 0;
            if (!input.IsOpen())
                FuzzCheck(present < count);  // only a read past the archive's end fails
            // What was delivered is the archive's bytes.
            if (present != 0)
                FuzzCheck(std::memcmp(bytes.data(), archive + offset + position, size_t(present)) == 0);
            position += count;
        }
    }
}
