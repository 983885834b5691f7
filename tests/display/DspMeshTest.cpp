#include <gtest/gtest.h>

#include <memory>

#include "display/DspContext.h"
#include "display/DspIndices.h"
#include "display/DspMesh.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "display/dx9/DspMeshToolDX9.h"
#include "materials/DspMaterialDynamicData.h"
#include "materials/DspStdMaterials.h"
#include "base/BaseMemoryStream.h"
#include "tools/ToolMeshFileWriter.h"
#include "tests/display/DspTestSupport.h"

namespace {

using dsptest::Calls;

// A mesh over lists the test hands in.
class CTestMesh final : public CDspMesh {
public:
    CTestMesh(uint32_t vertices, uint32_t primitives) : CDspMesh(vertices, 0, primitives), indices(primitives * 3) {}
    CDspVertices* GetVertices(uint32_t stream) const override
    {
        return stream < lists.size() ? lists[stream].get() : nullptr;
    }
    CDspIndices* GetIndices() const override { return const_cast<CDspStdIndices*>(&indices); }
    void Add(CDspVertices* list)
    {
        lists.emplace_back(list);
        streamCount = uint32_t(lists.size());
    }
    std::vector<std::unique_ptr<CDspVertices>> lists;
    CDspStdIndices indices;
};

// A material of a chosen pass count and layer that records what it heard.
class CPassMaterial final : public CDspMaterial {
public:
    CPassMaterial(uint32_t passes, uint32_t layer) : passes(passes), layer(layer) {}
    bool NextPass(CDspView&, const CDspContext&, uint32_t pass) override
    {
        asked.push_back(pass);
        if (device) {
            std::array<float, 8> fog{};
            device->GetVertexShaderConstantF(8, fog.data(), 2);
            fogSeen.push_back(fog);
        }
        return pass < passes;
    }
    void EndRender(uint32_t, bool extra) override
    {
        ++ended;
        endedWithExtra = extra;
    }
    uint16_t GetTypeId() const override { return 0x7A7A; }
    uint32_t GetLayerMask() const override { return layer; }
    uint32_t Begin(CDspView&, const CDspContext&, const void*) override
    {
        ++begun;
        return 0x1;
    }
    uint32_t passes;
    uint32_t layer;
    std::vector<uint32_t> asked;
    IDirect3DDevice9* device = nullptr;
    std::vector<std::array<float, 8>> fogSeen;  // registers 8 and 9 at each question
    int begun = 0;
    int ended = 0;
    bool endedWithExtra = false;
};

class DspMeshTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        Stats() = SDspFrameStatistics{};
        view_ = display_->CreateView(CDspView::Fog, 1);
        device_ = display_->Device();
    }
    void TearDown() override
    {
        if (view_) {
            view_->Release();
        }
        DisplayTest::TearDown();
    }
    std::unique_ptr<CTestMesh> TwoStreamMesh()
    {
        auto mesh = std::make_unique<CTestMesh>(30, 10);
        mesh->Add(new CDspSimpleVertices(30));
        mesh->Add(new CDsp2ndUVVertices(30));
        return mesh;
    }
    std::array<float, 4> VertexRegister(UINT reg)
    {
        std::array<float, 4> v{};
        device_->GetVertexShaderConstantF(reg, v.data(), 1);
        return v;
    }

    // The display's own record.
    static SDspFrameStatistics& Stats() { return DspStatistics(); }
    CDspView* view_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    CDspContext context_;
};

TEST_F(DspMeshTest, DeclarationsUseTheFewestStreamsAndAreCached)
{
    auto mesh = TwoStreamMesh();
    struct Case {
        uint32_t mask;
        uint32_t streams;
        size_t cacheSize;
    };
    const Case cases[] = {{0x1, 1, 1}, {0x1 | 0x40000, 2, 2}, {0x1, 1, 2}, {0x40000, 2, 3}};
    uint32_t firstId = 0;
    for (const Case& c : cases) {
        uint32_t id = 0, used = 0;
        const size_t displayBefore = display_->DeclarationCache().size();
        ASSERT_TRUE(mesh->GetVertexDeclaration(c.mask, id, used)) << c.mask;
        EXPECT_EQ(used, c.streams) << c.mask;
        EXPECT_EQ(mesh->DeclarationCache().size(), c.cacheSize) << c.mask;
        if (c.mask == 0x1) {
            if (firstId == 0) {
                firstId = id;
            } else {
                EXPECT_EQ(id, firstId);
                EXPECT_EQ(display_->DeclarationCache().size(), displayBefore) << "no new declaration";
            }
        }
    }
}

TEST_F(DspMeshTest, ExtraPassesDrawWithoutFogAndRestoreIt)
{
    view_->fogRamps[0] = 3.0f;
    view_->fogRamps[1] = 40.0f;
    view_->fogRamps[2] = 5.0f;
    view_->fogRamps[3] = 60.0f;
    auto mesh = TwoStreamMesh();
    CPassMaterial material(3, 1);
    material.device = device_;
    view_->UploadFogConstants(true);
    dsptest::d3d::test::ClearLogs(device_);
    DspRenderMeshDefault(*mesh, *view_, context_, material);
    EXPECT_EQ(material.asked, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(Stats().drawCalls, 3u);
    // Two neutral uploads, one for each extra pass, then the restore.
    EXPECT_EQ(Calls(device_, "SetVertexShaderConstantF(8, 2)").size(), 3u);
    const std::array<float, 8> neutral{-1.0f, 100000.0f, -1.0f, 100000.0f, 0.0f, 0.0f, 0.0f, 0.01f};
    ASSERT_EQ(material.fogSeen.size(), 3u);
    EXPECT_EQ(material.fogSeen[0][1], 40.0f) << "the first pass draws with fog";
    EXPECT_EQ(material.fogSeen[1], neutral);
    EXPECT_EQ(material.fogSeen[2], neutral);
    EXPECT_EQ(VertexRegister(8), (std::array<float, 4>{3.0f, 40.0f, 5.0f, 60.0f})) << "fog restored";
    EXPECT_EQ(material.ended, 1);
    EXPECT_TRUE(material.endedWithExtra);
}

TEST_F(DspMeshTest, OnePassLeavesTheFogAlone)
{
    auto mesh = TwoStreamMesh();
    CPassMaterial material(1, 1);
    dsptest::d3d::test::ClearLogs(device_);
    DspRenderMeshDefault(*mesh, *view_, context_, material);
    EXPECT_EQ(Stats().drawCalls, 1u);
    EXPECT_TRUE(Calls(device_, "SetVertexShaderConstantF(8,").empty());
    EXPECT_FALSE(material.endedWithExtra);
}

TEST_F(DspMeshTest, AMaterialOfAnotherLayerDrawsNothing)
{
    auto mesh = TwoStreamMesh();
    CPassMaterial material(3, 2);
    DspRenderMesh(*mesh, *view_, CMatMatrix43(), context_, material, nullptr);
    EXPECT_EQ(Stats().drawCalls, 0u);
    EXPECT_EQ(material.begun, 0);
    EXPECT_EQ(material.ended, 0);
}

TEST_F(DspMeshTest, InstanceDataOverridesThePrimitiveCountUnlessZero)
{
    auto mesh = TwoStreamMesh();
    CPassMaterial material(1, 1);
    CDspMaterialDynamicData data(2, 3);
    struct Case {
        uint32_t override;
        uint32_t drawn;
    };
    for (const Case& c : {Case{0, 10}, Case{12, 12}}) {
        Stats().primitives = 0;
        data.primitiveCountOverride = c.override;
        DspRenderMesh(*mesh, *view_, CMatMatrix43(), context_, material, &data);
        EXPECT_EQ(Stats().primitives, c.drawn) << c.override;
    }
}

TEST_F(DspMeshTest, TheStateWordDecidesWorldMatrixAndCameraUploads)
{
    auto mesh = TwoStreamMesh();
    CPassMaterial material(1, 1);
    const CMatMatrix43 world(CMatVector3(1, 0, 0), CMatVector3(0, 1, 0), CMatVector3(0, 0, 1), CMatVector3(7, 8, 9));
    material.stateWord = 0;
    DspRenderMesh(*mesh, *view_, world, context_, material, nullptr);
    EXPECT_NE(view_->camera.world.row3.x, 7.0f);
    material.stateWord = 1 | 2;
    DspRenderMesh(*mesh, *view_, world, context_, material, nullptr);
    EXPECT_EQ(view_->camera.world.row3.x, 7.0f);
    EXPECT_FALSE(view_->constantsDirty) << "the world upload sent the camera block again";
    EXPECT_EQ(VertexRegister(0)[3], 7.0f);
}

TEST_F(DspMeshTest, TheDefaultDrawKeepsTheWorldMatrixItFinds)
{
    auto mesh = TwoStreamMesh();
    CPassMaterial material(1, 1);
    material.stateWord = 1 | 2;
    const CMatMatrix43 world(CMatVector3(1, 0, 0), CMatVector3(0, 1, 0), CMatVector3(0, 0, 1), CMatVector3(7, 8, 9));
    DspRenderMesh(*mesh, *view_, world, context_, material, nullptr);
    ASSERT_EQ(view_->camera.world.row3.x, 7.0f);
    DspRenderMeshDefault(*mesh, *view_, context_, material);
    EXPECT_EQ(Stats().drawCalls, 2u);
    EXPECT_EQ(view_->camera.world.row3.y, 8.0f);
    EXPECT_EQ(VertexRegister(0)[3], 7.0f);
}

TEST_F(DspMeshTest, AMaterialThatCannotSetItselfUpDrawsNothing)
{
    auto mesh = TwoStreamMesh();
    // Begin answers 0 when its handler is missing.
    class CEmpty final : public CDspMaterial {
    public:
        uint16_t GetTypeId() const override { return 1; }
        uint32_t Begin(CDspView&, const CDspContext&, const void*) override { return 0; }
    } material;
    DspRenderMesh(*mesh, *view_, CMatMatrix43(), context_, material, nullptr);
    EXPECT_EQ(Stats().drawCalls, 0u);
}

TEST_F(DspMeshTest, StandardMaterialDrawsThroughTheMeshInAScene)
{
    auto mesh = std::make_unique<CTestMesh>(30, 10);
    mesh->Add(new CDspStdVertices(30));
    const std::vector<uint8_t> bytes = tool::MaterialRecordBytes(tool::SMaterialRecord{});
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    std::unique_ptr<CDspMaterial> material(DspReadMaterial(in));
    ASSERT_TRUE(material);
    device_->BeginScene();
    DspRenderMesh(*mesh, *view_, CMatMatrix43(), context_, *material, nullptr);
    dsptest::d3d::test::ClearLogs(device_);
    DspRenderMesh(*mesh, *view_, CMatMatrix43(), context_, *material, nullptr);
    for (auto& l : dsptest::d3d::test::CallLog(device_)) printf("C %s\n", l.c_str());
    device_->EndScene();
    EXPECT_EQ(Stats().drawCalls, 2u);
    EXPECT_EQ(Stats().primitives, 20u);
    EXPECT_TRUE(dsptest::d3d::test::ValidationErrors(device_).empty());
}

using DspMeshToolTest = dsptest::DisplayTest;

TEST_F(DspMeshToolTest, SimplifyAsksForItsMinimumAndFailsWhereD3DXCannot)
{
    MakeDevice();
    CDspSimpleVertices vertices(1000);
    CDspStdIndices indices(300 * 3);
    if (auto* p = static_cast<uint16_t*>(indices.Lock())) {
        for (uint32_t i = 0; i < 900; ++i) {
            p[i] = uint16_t((i * 7) % 1000);
        }
        indices.Unlock();
    }
    std::unique_ptr<CDspMeshToolDX9> tool(display_->CreateMeshTool(&indices, &vertices));
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->HasD3DXMesh());
    ASSERT_NE(tool->GetVertices(), nullptr);
    EXPECT_NE(tool->GetVertices(), &vertices);
    EXPECT_EQ(tool->GetVertices()->Count(), 1000u);
    EXPECT_EQ(tool->GetIndices()->Count(), 900u);
    EXPECT_FALSE(tool->Simplify(0.5f));
    EXPECT_EQ(platform::d3dx::LastSimplifyMinimum(), 500u);
}

TEST_F(DspMeshToolTest, AListOfAnotherClassGetsNoCopyAndCannotSimplify)
{
    MakeDevice();
    CDsp3rdUVVertices vertices(30);
    CDspStdIndices indices(30);
    std::unique_ptr<CDspMeshToolDX9> tool(display_->CreateMeshTool(&indices, &vertices));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->GetVertices(), nullptr);
    EXPECT_FALSE(tool->HasD3DXMesh());
    EXPECT_FALSE(tool->Simplify(0.5f));
}

TEST_F(DspMeshToolTest, EveryListedClassIsCopiedAsItself)
{
    MakeDevice();
    std::vector<std::unique_ptr<CDspVertices>> lists;
    lists.emplace_back(new CDspSimpleVertices(3));
    lists.emplace_back(new CDspRigidSkinnedVertices(3));
    lists.emplace_back(new CDspSkinnedVertices(3));
    lists.emplace_back(new CDspTangentVertices(3));
    lists.emplace_back(new CDspColorVertices(3));
    lists.emplace_back(new CDspScreenVertices(3));
    lists.emplace_back(new CDspUVVertices(3));
    lists.emplace_back(new CDspStdVertices(3));
    lists.emplace_back(new CDspStdColoredVertices(3));
    lists.emplace_back(new CDsp2ndUVVertices(3));
    lists.emplace_back(new CDspSingleScalarVertices(3));
    lists.emplace_back(new CDspCompressed16ByteVertices(3));
    lists.emplace_back(new CDspCompressed32ByteVertices(3));
    const uint32_t strides[] = {12, 4, 8, 24, 4, 32, 20, 32, 24, 8, 4, 16, 32};
    for (size_t i = 0; i < lists.size(); ++i) {
        std::unique_ptr<CDspVertices> copy(CDspMeshToolDX9::CopyVertices(*lists[i]));
        ASSERT_TRUE(copy) << i;
        EXPECT_EQ(copy->GetFormat(), lists[i]->GetFormat()) << i;
        EXPECT_EQ(copy->Stride(), strides[i]) << i;
        std::unique_ptr<CDspVertices> sized(CDspMeshToolDX9::CopyVertices(*lists[i], 7));
        EXPECT_EQ(sized->Count(), 7u) << i;
    }
}

}  // namespace
