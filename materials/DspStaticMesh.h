// The mesh of the mesh files: up to four vertex lists and one index list
// read from a mesh record. Only what the mesh file needs so far; the scene
// graph grows it.
#pragma once

#include "display/DspMesh.h"

class CBaseStreamIn;
class CDspIndices;
class CDspVertices;

class CDspStaticMesh : public CDspMesh {
public:
    CDspStaticMesh() = default;
    ~CDspStaticMesh() override;

    CDspVertices* GetVertices(uint32_t stream) const override
    {
        return stream < kMaxStreams ? streams_[stream] : nullptr;
    }
    CDspIndices* GetIndices() const override { return indices_; }

    // The record: counts, indices (16-bit below 65536 vertices), streams by
    // format code, bounds. Every count is checked against what the stream
    // holds and every index against the vertex count; a damaged record or a
    // stream of a code no vertex class has fails, leaving the mesh empty.
    bool Read(CBaseStreamIn& stream);

    // Format codes a mesh record may carry.
    static bool IsFileFormat(uint32_t format);

private:
    void Clear();

    bool ownsBuffers_ = true;
    CDspVertices* streams_[kMaxStreams] = {};
    CDspIndices* indices_ = nullptr;
};
