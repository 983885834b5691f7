// A node kind of the tests' own and tagged materials: each draw the node
// offers is one sub-mesh of a mesh file made by the tools' writer with a
// material whose blend mode, type id, flags and layer the test chooses and
// which notes every Begin in a shared log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspContext.h"
#include "materials/DspMaterial.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "scene/ScnList.h"
#include "scene/ScnNode.h"
#include "tools/ToolMeshFileWriter.h"

namespace scntest {

struct SBegin {
    std::string tag;
    const CDspContext* context;
    uint8_t lightCount;
    uint8_t volumeFogCount;
    const SDspSkin* skin;
    const void* itemData;
    const SDspLightMapBinding* lightMap;
};

class CTagMaterial final : public CDspMaterial {
public:
    CTagMaterial(std::string tag, uint32_t blend, uint16_t typeId, std::vector<SBegin>* log, uint32_t flags = 0,
                 uint32_t layer = 1)
        : CDspMaterial(blend), tag(std::move(tag)), typeId(typeId), layer(layer), log(log)
    {
        flagWord = flags;
    }
    uint16_t GetTypeId() const override { return typeId; }
    uint32_t GetLayerMask() const override { return layer; }
    bool NextPass(CDspView&, const CDspContext&, uint32_t) override { return false; }
    void EndRender(uint32_t, bool) override {}
    uint32_t Begin(CDspView&, const CDspContext& context, const void*) override
    {
        if (log) {
            log->push_back({tag, &context, context.lightCount, context.volumeFogCount, context.skin,
                            context.itemData, context.lightMap});
        }
        return 0x1;  // positions
    }

    std::string tag;
    uint16_t typeId;
    uint32_t layer;
    std::vector<SBegin>* log;
};

// One sub-mesh: a few triangles over a position stream.
inline std::unique_ptr<CDspMeshFile> MakeMeshFile()
{
    tool::SMeshFile file;
    tool::SMeshFile::SubMesh sub;
    sub.mesh = tool::SimpleMesh(6, 4);
    file.subMeshes.push_back(sub);
    const std::vector<uint8_t> bytes = tool::MeshFileChunkBytes(file);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    auto mesh = std::make_unique<CDspMeshFile>(in);
    return mesh->IsValid() && mesh->subMeshes.size() == 1 ? std::move(mesh) : nullptr;
}

class CTestNode final : public CScnNode {
public:
    struct SDraw {
        CDspMaterial* material;
        CDspMesh* mesh;
        SScnDrawParams params;
        bool withParams;
    };

    CTestNode(uint32_t nodeFlags, const CMatVector3& position, const CMatBox& box = CMatBox())
        : CScnNode(CMatMatrix43(CMatMatrix33(), position)), box(box)
    {
        flags = nodeFlags;
        RefreshBounds();
    }
    void UpdateLocalBounds() override { SetLocalBounds(box); }
    void AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item) override
    {
        ++asked;
        seenContext = lightContext;
        seenItem = item;
        for (const SDraw& draw : draws) {
            list.AddMaterialItem(*draw.material, item, *draw.mesh, nullptr, draw.withParams ? &draw.params : nullptr);
        }
    }
    void Draw(CDspView&, CDspContext&) override { ++drawnItself; }
    void OnTransformChanged() override { ++transformChanges; }

    CTestNode& With(CDspMaterial& material, CDspMesh& mesh)
    {
        draws.push_back({&material, &mesh, {}, false});
        return *this;
    }

    CMatBox box;
    std::vector<SDraw> draws;
    int asked = 0;
    int drawnItself = 0;
    int transformChanges = 0;
    CDspContext* seenContext = nullptr;
    SScnRenderItem* seenItem = nullptr;
};

// A plain node for the record tests.
class CPlainNode final : public CScnNode {
public:
    CPlainNode() = default;
    explicit CPlainNode(const CMatMatrix43& transform) : CScnNode(transform) {}
    void UpdateLocalBounds() override {}
    void AddRenderItems(CScnList&, CDspContext*, SScnRenderItem*) override {}
    void OnTransformChanged() override { ++transformChanges; }
    int transformChanges = 0;
};

// Hands a mesh file's sub-meshes to a shadow map as the mesh kinds do.
class CCastingNode final : public CScnNode {
public:
    CCastingNode(const CDspMeshFile& file, const CMatVector3& position)
        : CScnNode(CMatMatrix43(CMatMatrix33(), position)), file(file)
    {
    }
    void UpdateLocalBounds() override {}
    void AddRenderItems(CScnList&, CDspContext*, SScnRenderItem*) override {}
    void AddShadowCaster(CDspShadowMap& target) override { AddMeshFileCasters(target, file); }
    const CDspMeshFile& file;
};

}  // namespace scntest
