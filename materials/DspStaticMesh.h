// The mesh of the mesh files: up to four vertex lists and one index list
// read from a mesh record, or wrapped around existing buffers.
#pragma once

#include "display/DspMesh.h"
#include "materials/DspMeshFile.h"
#include "math/MatVolume.h"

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
    // Wraps existing buffers as one stream: -1 for a count takes it from the
    // buffer (triangles from the index count).
    CDspStaticMesh(int32_t indexCount, const CMatBox& bounds, CDspIndices* indices, CDspVertices* stream,
                   int32_t vertexCount, bool ownsBuffers);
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

    // The triangle list for picking and shadows: the indices of a 16-bit
    // index buffer, then the positions of the 0x1 and 0x20801 streams with
    // w = 1. 32-bit indices end the extraction before any position.
    void ExtractGeometry(SDspGeoMesh& out) const;
    // One skin record per vertex from the skinned streams (0xC: four
    // weights and bones; 0x8: one bone of weight 1), weight and bone k
    // taken as the vertex program reads component k of the colour. Empty
    // when no stream is skinned.
    void ExtractSkinInfo(SDspSkinInfo& out) const;

private:
    void Clear();

    bool ownsBuffers_ = true;
    CDspVertices* streams_[kMaxStreams] = {};
    CDspIndices* indices_ = nullptr;
};
