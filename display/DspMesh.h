// The display layer's drawable geometry: up to four vertex lists and one
// index list, with the standard way a mesh is drawn with a material through
// a view, extra passes included.
#pragma once

#include <cstdint>
#include <vector>

#include "math/MatMatrix.h"
#include "math/MatVector.h"

class CDspContext;
class CDspIndices;
class CDspMaterial;
class CDspMaterialDynamicData;
class CDspVertices;
class CDspView;

class CDspMesh {
public:
    static constexpr uint32_t kMaxStreams = 4;

    CDspMesh() = default;
    CDspMesh(uint32_t vertexCount, uint32_t streamCount, uint32_t primitiveCount);
    CDspMesh(const CDspMesh&) = delete;
    CDspMesh& operator=(const CDspMesh&) = delete;
    virtual ~CDspMesh() = default;

    virtual CDspVertices* GetVertices(uint32_t stream) const = 0;
    virtual CDspIndices* GetIndices() const = 0;
    virtual uint32_t Reserved3() { return 0; }
    // The declaration feeding the element mask from the fewest leading
    // streams; cached per mask. False when no declaration can be made.
    virtual bool GetVertexDeclaration(uint32_t elementMask, uint32_t& id, uint32_t& streamsUsed);

    struct SDeclaration {
        uint32_t elementMask;
        uint32_t declarationId;
        uint32_t streamsUsed;
    };
    const std::vector<SDeclaration>& DeclarationCache() const { return declarations_; }

    uint32_t vertexCount = 0;
    uint32_t streamCount = 0;
    uint32_t primitiveCount = 0;
    uint32_t primitiveType = 0;
    CMatVector3 boundsMin{-0.5f, -0.5f, -0.5f};
    CMatVector3 boundsMax{0.5f, 0.5f, 0.5f};

private:
    std::vector<SDeclaration> declarations_;
};

// Fails when the material's layers are not the view's; otherwise binds the
// indices and begins the material.
bool DspBeginMaterial(CDspMaterial& material, CDspView& view, CDspMesh& mesh, const CDspContext& context,
                      const CDspMaterialDynamicData* instanceData, uint32_t& elementMask, uint32_t& primitiveCount);
void DspDrawMeshStreams(CDspMesh& mesh, uint32_t primitiveCount, uint32_t elementMask, CDspView& view);
// The material's extra passes, drawn without fog, then its EndRender.
void DspRenderMaterialPasses(CDspView& view, CDspMesh& mesh, const CDspContext& context, CDspMaterial& material,
                             uint32_t primitiveCount);
void DspRenderMesh(CDspMesh& mesh, CDspView& view, const CMatMatrix43& world, const CDspContext& context,
                   CDspMaterial& material, const CDspMaterialDynamicData* instanceData);
void DspRenderMeshDefault(CDspMesh& mesh, CDspView& view, const CDspContext& context, CDspMaterial& material);
