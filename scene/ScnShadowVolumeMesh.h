// The closed stencil-shadow volume of one caster mesh for one light
// position, built on the processor: the silhouette between lit and unlit
// faces extruded away from the light into quads, closed by a near cap (the
// lit faces, pushed off the surface by a bias) and a far cap (the unlit
// faces, pushed out by the extrusion length). The buffers are filled when
// the renderer first asks for them after a build.
#pragma once

#include <cstdint>
#include <vector>

#include "display/DspMesh.h"
#include "materials/DspShadowData.h"
#include "math/MatMatrix.h"

class CDspSimpleVertices;
class CDspStdIndices;
struct SDspLight;

class CDspShadowVolumeMesh : public CDspMesh {
public:
    // Indices are 16-bit: a larger volume is refused.
    static constexpr uint32_t kMaxVertices = 65535;

    // Dynamic meshes refill buffers of the dynamic usage, the others static.
    explicit CDspShadowVolumeMesh(bool dynamic);
    ~CDspShadowVolumeMesh() override;

    // Positions, the light position and the result are in the caster's own
    // space; with worldSpace set the result is moved by `transform` and the
    // bounds are set to its extent. An edge naming a face or a vertex the
    // mesh does not have is skipped; face data of another face count than
    // the triangle list's, or a volume beyond kMaxVertices, leaves the
    // volume empty (logged once per mesh).
    void Build(const SDspLight& light, const CMatMatrix43& transform, const SDspShadowPosition* positions,
               uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, const SDspShadowEdge* edges,
               uint32_t edgeCount, const SDspShadowFaces& faces, float extrusion, float bias, bool worldSpace);
    // Fills the buffers from the arrays; an empty volume releases them.
    void Upload();

    CDspVertices* GetVertices(uint32_t stream) const override;
    CDspIndices* GetIndices() const override;

    // The volume as built: vertexCount vertices of three floats, then
    // primitiveCount * 3 indices.
    const float* Vertices() const { return vertices_.data(); }
    const uint16_t* Indices() const { return indices_.data(); }
    uint32_t IndexCount() const { return indexCount_; }
    const CMatMatrix43& Transform() const { return transform_; }
    bool IsUploaded() const { return uploaded_; }

    // The arrays' storage, for checking that builds reuse it.
    const void* VertexStorage() const { return vertices_.data(); }
    const void* IndexStorage() const { return indices_.data(); }
    const void* LitStorage() const { return lit_.data(); }

private:
    uint32_t AddVertex(float x, float y, float z);
    void AddIndex(uint32_t index);
    void Empty();

    mutable CDspSimpleVertices* vertexBuffer_ = nullptr;
    mutable CDspStdIndices* indexBuffer_ = nullptr;
    mutable bool uploaded_ = false;
    const bool dynamic_;
    bool refusalLogged_ = false;
    bool overflow_ = false;
    uint32_t indexCount_ = 0;
    TDspAlignedArray<uint16_t> indices_;
    TDspAlignedArray<float> vertices_;  // three floats a vertex
    TDspAlignedArray<uint8_t> lit_;
    TDspAlignedArray<uint8_t> done_;
    TDspAlignedArray<uint16_t> remap_;
    CMatMatrix43 transform_;
};
