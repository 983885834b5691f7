// Nodes hand their sub-meshes to a shadow map, which queues them with its
// caster material; the queue draws through the map's view.
#include <gtest/gtest.h>

#include <memory>

#include "display/DspContext.h"
#include "display/DspMesh.h"
#include "display/DspView.h"
#include "display/dx9/DspShadowMapDX9.h"
#include "materials/DspStdMaterials.h"
#include "tests/display/DspTestSupport.h"
#include "tests/scene/ScnTestSupport.h"

namespace {

using scntest::CCastingNode;

// Sub-meshes of different sizes, so that a caster names the right one.
std::unique_ptr<CDspMeshFile> MeshFileOf(std::initializer_list<uint32_t> triangles)
{
    tool::SMeshFile file;
    for (uint32_t count : triangles) {
        tool::SMeshFile::SubMesh sub;
        // The second argument sets the triangle count that comes back as primitiveCount after
        // loading, so {4, 7} gives sub-meshes of 4 and 7 triangles.
        sub.mesh = tool::SimpleMesh(count + 2, count);
        file.subMeshes.push_back(sub);
    }
    const std::vector<uint8_t> bytes = tool::MeshFileChunkBytes(file);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    auto mesh = std::make_unique<CDspMeshFile>(in);
    // The move is required: mesh is an lvalue inside the conditional, and a unique_ptr can't be
    // copied into the result. Callers get null for a file that didn't load, so they assert before
    // dereferencing.
    return mesh->IsValid() ? std::move(mesh) : nullptr;
}

// Gives each test a device and a 64 by 64 shadow map whose caster material is known to exist.
class ScnShadowCasterTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        DspRegisterShadowCasterMaterial(*display_);
        map.reset(display_->CreateShadowMap(64, 64));
        ASSERT_NE(nullptr, map);
        // A fatal failure here makes gtest skip the test body, so the tests use map and
        // casterMaterial without checking them again. TearDown still runs.
        ASSERT_NE(nullptr, map->casterMaterial);
    }
    void TearDown() override
    {
        // As a member, the map would otherwise live until the fixture's destructor, after the base
        // class has torn down. Resetting it first releases it while the display is still up.
        map.reset();
        DisplayTest::TearDown();
    }
    std::unique_ptr<CDspShadowMapDX9> map;
};

TEST_F(ScnShadowCasterTest, ANodeQueuesEachSubMeshWithItsTransformAndTheCasterMaterial)
{
    auto box = MeshFileOf({12});
    auto strip = MeshFileOf({4, 7});
    ASSERT_TRUE(box && strip);
    CCastingNode boxNode(*box, CMatVector3(1, 2, 3));
    CCastingNode stripNode(*strip, CMatVector3(-4, 0, 5));
    scntest::CPlainNode plain;
    // Runs before the other nodes, so an empty queue can only mean that this node added nothing.
    plain.AddShadowCaster(*map);
    EXPECT_TRUE(map->casters.empty()) << "a node of no mesh kind casts nothing";
    boxNode.AddShadowCaster(*map);
    stripNode.AddShadowCaster(*map);
    // One sub-mesh from box and two from strip. The check is fatal because the loop below indexes
    // three entries.
    ASSERT_EQ(3u, map->casters.size());
    const CDspMesh* meshes[] = {box->subMeshes[0].mesh, strip->subMeshes[0].mesh, strip->subMeshes[1].mesh};
    // Transforms are compared by address: the queue points at each node's own matrix, and both
    // strip entries share one. The nodes must therefore outlive any use of the queue.
    const CMatMatrix43* transforms[] = {&boxNode.transform, &stripNode.transform, &stripNode.transform};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(meshes[i], map->casters[i].mesh) << i;
        EXPECT_EQ(transforms[i], map->casters[i].transform) << i;
        EXPECT_EQ(map->casterMaterial.get(), map->casters[i].material) << i;
    }
    EXPECT_EQ(7u, map->casters[2].mesh->primitiveCount);
}

TEST_F(ScnShadowCasterTest, TheQueueDrawsIntoTheMapWithTheCasterPrograms)
{
    auto strip = MeshFileOf({4, 7});
    ASSERT_TRUE(strip);
    CCastingNode node(*strip, CMatVector3(0, 0, 10));
    node.AddShadowCaster(*map);
    CDspContext context;
    ASSERT_TRUE(display_->BeginFrame());
    // The view's pass nests inside the frame: it begins after BeginFrame and ends before EndFrame.
    ASSERT_TRUE(map->view->Begin(0, true, true));
    for (const SDspShadowCaster& caster : map->casters)
        DspRenderMesh(*caster.mesh, *map->view, *caster.transform, context, *caster.material, nullptr);
    map->view->End(nullptr, true);
    display_->EndFrame();
    const std::vector<platform::d3d9::DrawSnapshot> draws = platform::d3d9::test::Draws(display_->Device());
    // One draw per sub-mesh, in queue order. Fatal, since draws[0] and draws[1] are read next.
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(4u, draws[0].primitiveCount);
    EXPECT_EQ(7u, draws[1].primitiveCount);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(D3D_OK, display_->Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer));
    const uint32_t backBufferId = platform::d3d9::test::ObjectId(backBuffer);
    // GetBackBuffer added a reference, which is given back once the id is taken; the comparisons
    // below need only the id.
    backBuffer->Release();
    ASSERT_NE(nullptr, TDspHandlerSlot<CDspShadowCasterMaterialHandler>::Peek());
    for (const auto& draw : draws) {
        EXPECT_NE(backBufferId, draw.renderTarget) << "drawn into the map";
        EXPECT_NE(0u, draw.depthStencil);
        // Differing from the back buffer isn't enough: both draws must also share one target.
        EXPECT_EQ(draws[0].renderTarget, draw.renderTarget);
    }
    EXPECT_TRUE(platform::d3d9::test::ValidationErrors(display_->Device()).empty());
}

}  // namespace
