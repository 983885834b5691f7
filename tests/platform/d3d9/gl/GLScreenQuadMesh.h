// A textured quad laid on whole pixels, for frames that draw a texture one
// texel to a pixel through the display's own mesh path.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "display/DspIndices.h"
#include "display/DspMesh.h"
#include "display/DspVertices.h"

namespace gltest {

class CScreenQuadMesh final : public CDspMesh {
public:
    CScreenQuadMesh() : CDspMesh(4, 1, 2), indices(6) {}
    CDspVertices* GetVertices(uint32_t stream) const override { return stream == 0 ? vertices.get() : nullptr; }
    CDspIndices* GetIndices() const override { return const_cast<CDspStdIndices*>(&indices); }

    // Corners half a pixel up and left of the first pixel centre and past
    // the last, in pixel coordinates; clockwise on screen. False when a
    // buffer cannot be locked.
    bool Place(uint32_t x0, uint32_t y0, uint32_t width, uint32_t height)
    {
        struct UV {
            float x, y, z, u, v;
        };
        static_assert(sizeof(UV) == 20);
        const float l = float(x0) - 0.5f, t = float(y0) - 0.5f;
        const float r = l + float(width), b = t + float(height);
        const UV corners[4] = {{l, t, 0.5f, 0, 0}, {r, t, 0.5f, 1, 0}, {r, b, 0.5f, 1, 1}, {l, b, 0.5f, 0, 1}};
        if (vertices->Stride() != sizeof(UV))
            return false;
        void* vertexMemory = vertices->Lock();
        if (!vertexMemory)
            return false;
        std::memcpy(vertexMemory, corners, sizeof(corners));
        vertices->Unlock();
        void* indexMemory = indices.Lock();
        if (!indexMemory)
            return false;
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(indexMemory, quad, sizeof(quad));
        indices.Unlock();
        return true;
    }

    std::unique_ptr<CDspUVVertices> vertices = std::make_unique<CDspUVVertices>(4);
    CDspStdIndices indices;
};

}  // namespace gltest
