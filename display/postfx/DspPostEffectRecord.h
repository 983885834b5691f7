// Checked reading of post-effect records: every value from the file is
// checked against the bytes left, and the first short read fails the
// reader for good, so a damaged file never drives a loop or an allocation.
#pragma once

#include <cstdint>
#include <string>

#include "base/BaseStream.h"

class CDspPfxReader {
public:
    explicit CDspPfxReader(CBaseStreamIn& stream) : stream_(stream) {}

    bool Ok() const { return ok_; }
    uint32_t U32();
    float F32();
    // A byte flag from the version on, a u32 flag before it.
    bool Flag(uint32_t version, uint32_t byteFlagFrom);
    std::string String();
    // A count of elements of at least minSize bytes each, 0 on failure.
    uint32_t Count(uint32_t minSize);
    void F32s(float* values, uint32_t count);

private:
    CBaseStreamIn& stream_;
    bool ok_ = true;
};

// The writer's side of the same flag rule.
void DspWritePfxFlag(CBaseStreamOut& out, bool value, bool asByte);
