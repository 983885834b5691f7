// Scene nodes for frames checked against the reference renderer: a mesh node
// over one sub-mesh, and a material that repeats its draw in the reference
// (through a callback, for example a DrawMirror) before it ends.
#pragma once

#include <functional>
#include <utility>

#include "display/DspMesh.h"
#include "materials/DspMaterial.h"
#include "scene/ScnList.h"
#include "scene/ScnNode.h"

namespace gltest {

class CRepeatingMaterial final : public CDspMaterial {
public:
    CRepeatingMaterial(CDspMaterial& inner, std::function<void()> repeat) : inner(inner), repeat(std::move(repeat))
    {
        flagWord = inner.flagWord;
        stateWord = inner.stateWord;
        blendClass = inner.GetBlendMode();
    }
    bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass) override
    {
        return inner.NextPass(view, context, pass);
    }
    void EndRender(uint32_t value, bool extraPasses) override
    {
        repeat();
        inner.EndRender(value, extraPasses);
    }
    uint16_t GetTypeId() const override { return inner.GetTypeId(); }
    uint32_t GetLayerMask() const override { return inner.GetLayerMask(); }
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* data) override
    {
        return inner.Begin(view, context, data);
    }
    CDspMaterial& inner;
    std::function<void()> repeat;
};

class CMeshNode final : public CScnNode {
public:
    CMeshNode(CDspMesh& mesh, CDspMaterial& material) : mesh(mesh), material(material)
    {
        flags = kScnNodeInitialFlags | kScnNodeDrawn;
        RefreshBounds();
    }
    void UpdateLocalBounds() override { SetLocalBounds(CMatBox(mesh.boundsMin, mesh.boundsMax)); }
    void AddRenderItems(CScnList& list, CDspContext*, SScnRenderItem* item) override
    {
        list.AddMaterialItem(material, item, mesh, nullptr, nullptr);
    }
    CDspMesh& mesh;
    CDspMaterial& material;
};

}  // namespace gltest
