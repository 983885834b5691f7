// What the terrain's drawing and its bake share: the screen quad of the
// decal overlays, the bake vertices (a patch's normal frame per grid point,
// refilled for every bake), the mesh grids' shared stream and the vertex
// declarations of the colour bake, the normal bake and the final draw.
#pragma once

#include "display/DspVertices.h"

#include <cstdint>
#include <vector>

class CDspMeshGrids;
class CDspScreenQuad;
class CDspView;

namespace PatchGround {

class CPatchInstance;

// Three float vectors a vertex: normal (as the position), tangent,
// binormal.
class CBakeVertices : public CDspVertices {
public:
    static constexpr uint32_t kCount = 1681;
    static constexpr uint32_t kStride = 36;
    static constexpr uint32_t kFormat = 0x3001;
    static constexpr uint32_t kUsage = 11;

    CBakeVertices() : CDspVertices(kCount, kStride, kUsage) {}
    ~CBakeVertices() override = default;
    uint32_t GetFormat() const override { return kFormat; }
};

class CBuffer {
public:
    static constexpr uint32_t kGridFormat = 0x200000;
    static constexpr uint32_t kHeightFormat = 0x4000000;

    explicit CBuffer(CDspMeshGrids* meshGrids);
    virtual ~CBuffer();
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    // The grid declaration and the grids' shared stream as stream 0.
    void BindGrid(CDspView& view);
    // The draw declaration and the shared stream as stream 0.
    void BindDraw(CDspView& view);
    // Fills the bake vertices from the patch's heights (its neighbours'
    // across the border), through the instance's kept rows, and binds them
    // as stream 1 beside the grid.
    void BindBakeVertices(CDspView& view, CPatchInstance& instance, float cellSize, float heightScale);

    CDspScreenQuad* GetScreenQuad() const { return screenQuad; }
    CDspMeshGrids* GetMeshGrids() const { return meshGrids; }
    CBakeVertices* GetBakeVertices() const { return bakeVertices; }
    uint32_t GetGridDeclaration() const { return gridDeclaration; }
    uint32_t GetDrawDeclaration() const { return drawDeclaration; }
    uint32_t GetBakeDeclaration() const { return bakeDeclaration; }

private:
    void BindGridStream(CDspView& view);

    CDspScreenQuad* screenQuad;
    CDspMeshGrids* meshGrids;
    CBakeVertices* bakeVertices;
    uint32_t gridDeclaration = 0;
    uint32_t drawDeclaration = 0;
    uint32_t bakeDeclaration = 0;
    std::vector<int32_t> padded;
};

}  // namespace PatchGround
