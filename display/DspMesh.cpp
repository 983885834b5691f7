#include "display/DspMesh.h"

#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterial.h"
#include "materials/DspMaterialDynamicData.h"

namespace {

constexpr uint32_t kStateSetsWorld = 1;
constexpr uint32_t kStateDirtiesCamera = 2;

}  // namespace

CDspMesh::CDspMesh(uint32_t vertexCount, uint32_t streamCount, uint32_t primitiveCount)
    : vertexCount(vertexCount), streamCount(streamCount), primitiveCount(primitiveCount)
{
}

bool CDspMesh::GetVertexDeclaration(uint32_t elementMask, uint32_t& id, uint32_t& streamsUsed)
{
    for (const SDeclaration& entry : declarations_) {
        if (entry.elementMask == elementMask) {
            id = entry.declarationId;
            streamsUsed = entry.streamsUsed;
            return true;
        }
    }
    uint32_t masks[kMaxStreams] = {};
    uint32_t formats[kMaxStreams] = {};
    uint32_t remaining = elementMask;
    uint32_t used = 0;
    const uint32_t streams = streamCount < kMaxStreams ? streamCount : kMaxStreams;
    for (uint32_t i = 0; i < streams; ++i) {
        const CDspVertices* vertices = GetVertices(i);
        if (!vertices) {
            break;
        }
        const uint32_t format = vertices->GetFormat();
        formats[i] = format;
        masks[i] = format & remaining;
        remaining &= ~format;
        used = i + 1;
        if (remaining == 0) {
            break;
        }
    }
    CDspVertices* first = GetVertices(0);
    uint32_t created = 0;
    if (used == 0 || !first || !first->GetVertexDeclaration(masks, formats, used, created)) {
        return false;
    }
    declarations_.push_back({elementMask, created, used});
    id = created;
    streamsUsed = used;
    return true;
}

namespace {

// The steps of a draw, inline in the exported functions and in the whole
// draw below: a mesh draw is the renderer's most frequent call.
inline bool BeginMaterial(CDspMaterial& material, CDspView& view, CDspMesh& mesh, const CDspContext& context,
                          const CDspMaterialDynamicData* instanceData, uint32_t& elementMask,
                          uint32_t& primitiveCount)
{
    if ((view.layerMask & material.GetLayerMask()) == 0) {
        return false;
    }
    primitiveCount = mesh.primitiveCount;
    if (instanceData && instanceData->primitiveCountOverride != 0) {
        primitiveCount = instanceData->primitiveCountOverride;
    }
    if (CDspIndices* indices = mesh.GetIndices()) {
        view.SetIndices(indices->BufferId());
    }
    if (material.stateWord & kStateDirtiesCamera) {
        view.constantsDirty = true;
    }
    elementMask = material.Begin(view, context, instanceData);
    return true;
}

inline void DrawMeshStreams(CDspMesh& mesh, uint32_t primitiveCount, uint32_t elementMask, CDspView& view)
{
    uint32_t id = 0;
    uint32_t used = 0;
    if (!mesh.GetVertexDeclaration(elementMask, id, used)) {
        return;
    }
    view.SetVertexDeclaration(id);
    for (uint32_t i = 0; i < used; ++i) {
        const CDspVertices* vertices = mesh.GetVertices(i);
        view.SetStream(i, vertices->BufferId(), vertices->Offset(), vertices->Stride());
    }
    view.DrawIndexed(mesh.vertexCount, primitiveCount, 0, 0, 0, mesh.primitiveType);
}

// Pass 1 was answered yes: draws it and every further pass without fog.
void RenderExtraPasses(CDspView& view, CDspMesh& mesh, const CDspContext& context, CDspMaterial& material,
                       uint32_t primitiveCount)
{
    static constexpr float kNeutralFog[8] = {-1.0f, 100000.0f, -1.0f, 100000.0f, 0.0f, 0.0f, 0.0f, 0.01f};
    uint32_t pass = 1;
    do {
        for (int i = 0; i < 4; ++i) {
            view.constants[8][i] = kNeutralFog[i];
            view.constants[9][i] = kNeutralFog[4 + i];
        }
        if (CDspVertexStateCacheDX9* cache = DspEngine().vertexStateCache) {
            cache->SetVertexShaderConstants(8, kNeutralFog, 2);
        }
        view.DrawIndexed(mesh.vertexCount, primitiveCount, 0, 0, 0, mesh.primitiveType);
        ++pass;
    } while (material.NextPass(view, context, pass));
    view.UploadFogConstants(true);
    material.EndRender(view.renderMode, true);
}

// The usual material has one pass: its EndRender is all that is left.
inline void RenderMaterialPasses(CDspView& view, CDspMesh& mesh, const CDspContext& context, CDspMaterial& material,
                                 uint32_t primitiveCount)
{
    if (!material.NextPass(view, context, 1)) {
        material.EndRender(view.renderMode, false);
        return;
    }
    RenderExtraPasses(view, mesh, context, material, primitiveCount);
}

inline void RenderMesh(CDspMesh& mesh, CDspView& view, const CMatMatrix43* world, const CDspContext& context,
                       CDspMaterial& material, const CDspMaterialDynamicData* instanceData)
{
    uint32_t elementMask = 0;
    uint32_t primitives = 0;
    if (!BeginMaterial(material, view, mesh, context, instanceData, elementMask, primitives)) {
        return;
    }
    if (world && (material.stateWord & kStateSetsWorld)) {
        view.SetWorldMatrix(*world);
    }
    // A material that could not set itself up draws nothing.
    if (elementMask == 0) {
        material.EndRender(view.renderMode, false);
        return;
    }
    DrawMeshStreams(mesh, primitives, elementMask, view);
    RenderMaterialPasses(view, mesh, context, material, primitives);
}

}  // namespace

bool DspBeginMaterial(CDspMaterial& material, CDspView& view, CDspMesh& mesh, const CDspContext& context,
                      const CDspMaterialDynamicData* instanceData, uint32_t& elementMask, uint32_t& primitiveCount)
{
    return BeginMaterial(material, view, mesh, context, instanceData, elementMask, primitiveCount);
}

void DspDrawMeshStreams(CDspMesh& mesh, uint32_t primitiveCount, uint32_t elementMask, CDspView& view)
{
    DrawMeshStreams(mesh, primitiveCount, elementMask, view);
}

void DspRenderMaterialPasses(CDspView& view, CDspMesh& mesh, const CDspContext& context, CDspMaterial& material,
                             uint32_t primitiveCount)
{
    RenderMaterialPasses(view, mesh, context, material, primitiveCount);
}

void DspRenderMesh(CDspMesh& mesh, CDspView& view, const CMatMatrix43& world, const CDspContext& context,
                   CDspMaterial& material, const CDspMaterialDynamicData* instanceData)
{
    RenderMesh(mesh, view, &world, context, material, instanceData);
}

void DspRenderMeshDefault(CDspMesh& mesh, CDspView& view, const CDspContext& context, CDspMaterial& material)
{
    RenderMesh(mesh, view, nullptr, context, material, nullptr);
}
