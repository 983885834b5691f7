// The chunk container of mesh files: a header, chunk data and a directory
// of 32-byte entries, each entry's children consecutive and sorted by the
// CRC-32 of their names, found by path.
#pragma once

#include <cstdint>
#include <vector>

struct SDspChunkEntry {
    uint32_t nameCrc = 0;
    uint32_t reserved = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t parent = 0;
    uint32_t firstChild = 0;
    uint32_t childCount = 0;
    uint32_t flags = 0;
    uint32_t DetailLevel() const { return flags & 7; }
};

class CDspChunkFile {
public:
    static constexpr uint32_t kSignature = 0x636E6B66;  // "fknc"

    // False for another signature or a damaged directory (no chunks); a
    // version other than 1 opens with an empty directory.
    bool Open(const uint8_t* data, uint32_t size);
    const std::vector<SDspChunkEntry>& Directory() const { return directory_; }
    // The chunk's bytes; false for an index outside the directory.
    bool GetChunk(uint32_t index, const uint8_t*& data, uint32_t& size) const;

private:
    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    std::vector<SDspChunkEntry> directory_;
};

// The entry of a path of names separated by "/", 0 when not found.
uint32_t DspFindChunk(const char* path, const std::vector<SDspChunkEntry>& directory);
// Among the chunks named like the entry found, the first whose detail level
// is 0 or not above the wanted one (0 takes the first); 0 for none.
uint32_t DspChooseChunk(uint32_t found, uint32_t wantedLevel, const std::vector<SDspChunkEntry>& directory);
