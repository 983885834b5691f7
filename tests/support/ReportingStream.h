// A memory stream that records the short reads it is told of, for tests of
// readers that must refuse a length through the stream's failure path.
#pragma once

#include "base/BaseMemoryStream.h"

#include <cstdint>
#include <vector>

class CReportingStream : public CBaseMemoryStreamIn {
public:
    using CBaseMemoryStreamIn::CBaseMemoryStreamIn;
    // Keeps its own copy of the bytes.
    explicit CReportingStream(const std::vector<uint8_t>& bytes) : CBaseMemoryStreamIn(bytes.data(), uint32_t(bytes.size()), true, false) {}
    std::vector<uint32_t> failures;

protected:
    void FailRead(uint32_t count) override { failures.push_back(count); }
};
