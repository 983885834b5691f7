// An output stream that creates a disk file for binary writing, replacing
// the file of that name when the stream is destroyed (see CFsFile). It
// reports nothing: when the file cannot be created, writes go nowhere and
// Tell gives 0xFFFFFFFF.
#pragma once

#include "base/BaseStream.h"
#include "filesystem/FsFile.h"

#include <cstdint>
#include <string>

class CFsFileOutput : public CBaseStreamOutSeekable, public CFsFile {
public:
    explicit CFsFileOutput(const std::string& path);

    void Write(const void* buffer, uint32_t count) override;
    // Swaps 2-, 4- and 8-byte scalars when the stream is marked.
    void WriteValue(const void* value, uint32_t size) override;
    // Skip (n) moves to Tell + n; moving past the end leaves zeros behind.
    void Skip(uint32_t count) override;
    void Seek(uint32_t position) override;
    uint32_t Tell() const override;

    void SetSwapBytes(bool swap) { swapBytes = swap; }
    bool IsSwapping() const { return swapBytes; }

private:
    bool swapBytes = false;
};
