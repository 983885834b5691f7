// Records and materials shared by the material tests.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "materials/DspMaterial.h"
#include "tools/ToolMeshFileWriter.h"

namespace mattest {

// A stream over bytes it keeps.
struct SStream {
    explicit SStream(std::vector<uint8_t> data, bool swap = false)
        : bytes(std::move(data)), in(bytes.data(), uint32_t(bytes.size()), false, swap)
    {
    }
    std::vector<uint8_t> bytes;
    CBaseMemoryStreamIn in;
};

inline std::unique_ptr<CDspMaterial> Read(const tool::SMaterialRecord& record, uint32_t* left = nullptr,
                                          bool* damaged = nullptr)
{
    SStream s(tool::MaterialRecordBytes(record));
    std::unique_ptr<CDspMaterial> material(DspReadMaterial(s.in, damaged));
    if (left) {
        *left = uint32_t(s.in.Available());
    }
    return material;
}

inline uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

}  // namespace mattest
