// The mesh tool: copies a one-stream mesh's lists into a D3DX mesh so that
// D3DX can simplify it, and copies the result back into lists of its own.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3dx9.h"

class CDspIndices;
class CDspVertices;

class CDspMeshTool {
public:
    virtual bool Simplify(float fraction) = 0;
    virtual ~CDspMeshTool() = default;
};

class CDspMeshToolDX9 final : public CDspMeshTool {
public:
    // The sources stay the caller's.
    CDspMeshToolDX9(CDspIndices* indices, CDspVertices* vertices, IDirect3DDevice9* device);
    ~CDspMeshToolDX9() override;
    CDspMeshToolDX9(const CDspMeshToolDX9&) = delete;
    CDspMeshToolDX9& operator=(const CDspMeshToolDX9&) = delete;

    bool Simplify(float fraction) override;

    CDspIndices* GetIndices() const { return indices_; }
    CDspVertices* GetVertices() const { return vertices_; }
    bool HasD3DXMesh() const { return mesh_ != nullptr; }

    // A copy of the list when its class is one the tool can rebuild, else
    // null; count ~0u copies the list, another count makes an empty list of
    // that count.
    static CDspVertices* CopyVertices(const CDspVertices& source, uint32_t count = ~0u);

private:
    void BuildMesh();

    CDspIndices* sourceIndices_;
    CDspVertices* sourceVertices_;
    CDspVertices* vertices_ = nullptr;
    CDspIndices* indices_ = nullptr;
    IDirect3DDevice9* device_;
    ID3DXMesh* mesh_ = nullptr;
};
