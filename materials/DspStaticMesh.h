// The mesh of the mesh files: up to four vertex lists and one index list
// read from a mesh record. Only what the mesh file needs so far; the scene
// graph grows it.
#pragma once

#include "display/DspMesh.h"

class CBaseStreamIn;
class CDspIndices;
class CDspVertices;

// Format codes a mesh record may carry: custom vertices, then the vertex
// classes of the file formats.
inline constexpr uint32_t kDspMeshFileFormats[] = {0,       0x1,     0x8,     0xC,       0x3000,   0x20001,
                                                   0x20801, 0x28001, 0x40000, 0x80000, 0x4000001, 0xC018021};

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
