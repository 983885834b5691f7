// Records and materials shared by the material tests.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "tests/display/DspTestSupport.h"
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

// A display with a view, and what a material's Begin left on the device.
class MaterialDrawTest : public dsptest::ViewDisplayTest {
protected:
    using Vec4 = std::array<float, 4>;

    CDspRenderStateCacheDX9& Cache() { return *DspEngine().renderStateCache; }
    DWORD State(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        device_->GetRenderState(state, &value);
        return value;
    }
    // Register reg + offset of the pixel or vertex constants; reg must be
    // one the variant has.
    Vec4 Pixel(int32_t reg, uint32_t offset = 0)
    {
        Vec4 v{};
        EXPECT_GE(reg, 0);
        if (reg >= 0) {
            device_->GetPixelShaderConstantF(UINT(reg) + offset, v.data(), 1);
        }
        return v;
    }
    Vec4 Vertex(int32_t reg)
    {
        Vec4 v{};
        EXPECT_GE(reg, 0);
        if (reg >= 0) {
            device_->GetVertexShaderConstantF(UINT(reg), v.data(), 1);
        }
        return v;
    }
};

}  // namespace mattest
