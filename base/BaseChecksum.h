// A 32-bit checksum written to like an output stream: cache keys, name hashes
// and change detection. It uses the table of the reflected CRC-32 (0xEDB88320)
// but no start or end inversion, so its values are not the standard CRC-32's:
// started at 0, "abc" gives 0xCA6598D0.
#pragma once

#include "base/BaseStream.h"

#include <cstdint>

class CBaseChecksum32 : public CBaseStreamOut {
public:
    // Every user in the system starts at 0.
    explicit CBaseChecksum32(uint32_t start = 0) : value(start) {}

    // A null buffer adds nothing.
    void Write(const void* buffer, uint32_t count) override;
    // The bytes as they lie in memory; a checksum never swaps.
    void WriteValue(const void* buffer, uint32_t size) override { Write(buffer, size); }

    uint32_t GetValue() const { return value; }
    void SetValue(uint32_t start) { value = start; }

    // The checksum of a byte run continued from start.
    static uint32_t Update(uint32_t start, const void* buffer, uint64_t count);

private:
    uint32_t value;
};
