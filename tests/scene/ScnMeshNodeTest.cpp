/*
 * Checks how static and animated mesh nodes behave from construction to the device: the draws they
 * put into a render list, their skinning records, ray hits, clones, shadow casters and the calls
 * one pass leaves in the test device's log. Small helpers build mesh descriptions in memory and
 * turn them into resources, from which the tests make nodes. The fixture supplies a device and a
 * view at the origin; a test usually passes its node through ListOf, then either reads the buckets
 * or calls RenderPass and reads the log. Resources, material sets and nodes are referred to by
 * address along this path, so each test keeps them in locals that live through its checks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animation/AniAnimation.h"
#include "base/BaseMemoryStream.h"
#include "display/DspIndices.h"
#include "display/DspView.h"
#include "display/dx9/DspShadowMapDX9.h"
#include "materials/DspStaticMesh.h"
#include "materials/DspStdMaterials.h"
#include "materials/MtlMaterialModifier.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "tests/display/DspTestSupport.h"
#include "tests/scene/ScnGridMaterial.h"
#include "tests/scene/ScnArmBend.h"
#include "tests/scene/ScnTestSupport.h"
#include "tools/ToolSkinnedArm.h"

namespace {

namespace d3d = platform::d3d9;
using dsptest::Calls;
using scntest::CTagMaterial;
using scntest::CTestNode;
using scntest::SBegin;
using scntest::SBend;
using tool::SArm;

tool::SMaterialRecord MonoColour()
{
    tool::SMaterialRecord record;
    record.code = kDspMonoColorMaterialCode;
    record.colors = {{kDspIdDiffuse, 0.8f, 0.5f, 0.2f}};
    return record;
}

// A mesh file of n sub-meshes whose box is `height` high.
tool::SMeshFile Boxes(uint32_t subMeshes, float height = 2.0f)
{
    tool::SMeshFile file;
    for (uint32_t i = 0; i < subMeshes; ++i) {
        tool::SMeshFile::SubMesh sub;
        sub.mesh = tool::SimpleMesh(4, 2);
        sub.material = MonoColour();
        file.subMeshes.push_back(sub);
    }
    // Minimum corner first, then maximum. The height is spread evenly about y = 0, so 25 gives
    // -12.5 to 12.5, while x and z stay at -1 to 1. The box is set by hand and does not depend on
    // the vertices.
    const float bounds[6] = {-1, -0.5f * height, -1, 1, 0.5f * height, 1};
    std::copy(std::begin(bounds), std::end(bounds), file.bounds);
    return file;
}

// Goes through the descriptor's byte form, so a test also runs the resource's own loading. Most
// tests assert that GetMeshFile() is not null before they use the sub-meshes.
std::unique_ptr<CScnResource> Resource(const tool::SMeshDescriptor& descriptor, const char* name = "mesh.crf")
{
    return std::make_unique<CScnResource>(name, 0, tool::MeshDescriptorBytes(descriptor));
}

std::unique_ptr<CScnResource> ArmResource(const tool::SMaterialRecord& material = MonoColour())
{
    return Resource(tool::ArmDescriptor(material), "character\\arm_ref_mesh.crf");
}

// The standard material without textures: it draws skinned.
tool::SMaterialRecord Standard()
{
    tool::SMaterialRecord record;
    record.code = kDspStdMaterialCode;
    return record;
}

// Turned a quarter about y, scaled by 2 and moved: a ray's parameter is
// the same in world and node space.
CMatMatrix43 Placement()
{
    // The rows are the images of the node's x, y and z axes, followed by the position. Node point
    // (1, 0, 0) lands on (0, 0, -2) + (10, 1, 4) = (10, 1, 2).
    CMatMatrix43 m;
    m.row0.Set(0, 0, -2);
    m.row1.Set(0, 2, 0);
    m.row2.Set(2, 0, 0);
    m.row3.Set(10, 1, 4);
    return m;
}

CMatVector3 Apply(const CMatMatrix43& m, const CMatVector3& p, bool point)
{
    // Multiplies the point as a row vector, which is why each output component gathers one column
    // of the three axis rows. Directions leave out row3, as moving the node must not turn or
    // stretch them.
    CMatVector3 out(p.x * m.row0.x + p.y * m.row1.x + p.z * m.row2.x, p.x * m.row0.y + p.y * m.row1.y + p.z * m.row2.y,
                    p.x * m.row0.z + p.y * m.row1.z + p.z * m.row2.z);
    if (point) {
        out.Set(out.x + m.row3.x, out.y + m.row3.y, out.z + m.row3.z);
    }
    return out;
}

// A ray given in node space, handed over in world space.
SScnRay WorldRay(const CMatVector3& origin, const CMatVector3& direction)
{
    // The direction is not normalised: a length of 6 becomes 12 while the distances along the ray
    // double too, so a hit keeps the parameter it has in node space.
    return {Apply(Placement(), origin, true), Apply(Placement(), direction, false)};
}

// Holds the device, the view and the current list for one test. The list is replaced with each
// call of ListOf, whereas the view stays the same throughout the test.
class ScnMeshNodeTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        device_ = display_->Device();
        view_ = display_->CreateView(CDspView::Fog, 1);
        ASSERT_NE(view_, nullptr);
        view_->SetNearFar(0.5f, 5000.0f);
        view_->SetPerspective(CMatMatrix43(), 1.5f);  // at the origin, along +z
    }
    void TearDown() override
    {
        // Taken down in the reverse order of creation: the list was begun with the view, and the
        // view was made by the base fixture's display. The view can be null here, because TearDown
        // also runs when an assertion in SetUp has failed.
        list_.reset();
        if (view_) {
            view_->Release();
        }
        DisplayTest::TearDown();
    }

    // One pass of the list in mode 1 within a scene, the call log cleared first.
    void RenderPass(CScnList& list)
    {
        // Clearing first leaves only this pass in the log, without the calls made while resources
        // and nodes were created. The list must already be prepared, as ListOf leaves it.
        d3d::test::ClearLogs(device_);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        view_->renderMode = 1;
        list.RenderPass(*view_);
        device_->EndScene();
    }
    // A new frame's list with the node added.
    CScnList& ListOf(CScnNode& node)
    {
        // Assigning the new list destroys the former one, so pointers and references into its
        // buckets end here and callers fetch them again after each call.
        list_ = std::make_unique<CScnList>(100, nullptr, nullptr, 0);
        list_->Begin(*view_, 1.0f, 0.02f);
        // An EXPECT, since gtest's ASSERT macros need a function returning void. A node outside
        // the view fails here, so callers place theirs in front of it.
        EXPECT_TRUE(list_->AddNode(node, nullptr));
        list_->Prepare();
        return *list_;
    }
    // An unrotated placement on the view's axis. With the default of 6, a mesh from Boxes spans z
    // = 5 to 7, well past the near plane at 0.5.
    static CMatMatrix43 Ahead(float z = 6.0f) { return CMatMatrix43(CMatMatrix33(), CMatVector3(0, 0, z)); }

    IDirect3DDevice9* device_ = nullptr;
    CDspView* view_ = nullptr;
    std::unique_ptr<CScnList> list_;
};

// Sends the same node through three lists: with the file's own materials, with a material set, and
// with bindings. In each, the draws must stand in bucket 0 in sub-mesh order.
TEST_F(ScnMeshNodeTest, OneDrawPerSubMeshWithTheSetsMaterialsAndOnlyBindingsThatWereSet)
{
    tool::SMeshDescriptor d;
    d.meshFiles = {{0, Boxes(3)}};
    auto resource = Resource(d);
    ASSERT_NE(resource->GetMeshFile(), nullptr);
    const auto& subs = resource->GetMeshFile()->subMeshes;
    CScnStaticMeshNode node(*resource, Ahead());
    EXPECT_EQ(node.SubMeshCount(), 3u);

    const std::vector<SScnDrawEntry>* drawn = &ListOf(node).Bucket(0);
    ASSERT_EQ(drawn->size(), 3u);
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ((*drawn)[c].material, subs[c].material) << c;
        EXPECT_EQ((*drawn)[c].mesh, subs[c].mesh) << c;
        EXPECT_EQ((*drawn)[c].params.skin, nullptr) << c;
        EXPECT_EQ((*drawn)[c].params.lightMap, nullptr) << c;
    }

    std::vector<SBegin> log;
    CTagMaterial a("a", 0, 1, &log), b("b", 0, 2, &log), c("c", 0, 3, &log);
    // One material per sub-mesh, in sub-mesh order. The node keeps the address of this array, as
    // the last check of the test shows, so the array has to outlive its use by the node.
    CDspMaterial* set[3] = {&a, &b, &c};
    // The setter returns the set it replaces, which is null the first time.
    EXPECT_EQ(node.SetMaterialSet(set), nullptr);
    drawn = &ListOf(node).Bucket(0);
    ASSERT_EQ(drawn->size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*drawn)[i].material, set[i]) << i;
    }

    // A binding past the sub-meshes creates them all, at their defaults.
    SScnMaterialBinding bound;
    bound.uvTransforms[0][0] = 2.0f;
    bound.textureIds[0] = 7;
    auto* bindings = static_cast<SScnMaterialBindings*>(node.GetMaterialBindings());
    ASSERT_EQ(bindings, &node.Bindings());
    EXPECT_FALSE(bindings->Created());
    // Index 5 lies past the three sub-meshes, so its values are stored nowhere; the call still
    // creates the three entries. The loop below finds the defaults: texture ids of -1 and, in the
    // places it samples, identity uv transforms.
    bindings->SetBinding(5, bound);
    ASSERT_TRUE(bindings->Created());
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bindings->bindings[i].textureIds[0], -1);
        EXPECT_EQ(bindings->bindings[i].textureIds[1], -1);
        EXPECT_EQ(bindings->bindings[i].uvTransforms[1][1], 1.0f);
        EXPECT_EQ(bindings->bindings[i].uvTransforms[1][3], 0.0f);
    }
    bindings->SetBinding(1, bound);
    drawn = &ListOf(node).Bucket(0);
    ASSERT_EQ(drawn->size(), 3u);
    // Having been created is not enough for a binding to reach a draw. Only sub-mesh 1 was set
    // with a valid index, so its neighbours still pass null.
    EXPECT_EQ((*drawn)[0].params.lightMap, nullptr) << "left at its defaults";
    EXPECT_EQ((*drawn)[1].params.lightMap, &bindings->bindings[1]);
    EXPECT_EQ((*drawn)[1].params.lightMap->uvTransforms[0][0], 2.0f);
    EXPECT_EQ((*drawn)[2].params.lightMap, nullptr);

    EXPECT_EQ(node.SetMaterialSet(nullptr), set);
}

// The arm has a single sub-mesh driven by two joints, so one record and one draw are expected.
TEST_F(ScnMeshNodeTest, AnimatedDrawsCarryTheirSubMeshsSkinningRecord)
{
    auto resource = ArmResource();
    ASSERT_NE(resource->GetMeshFile(), nullptr);
    CScnAnimatedMeshNode node(*resource, Ahead());
    ASSERT_EQ(node.SkinningRecords().size(), 1u);
    const SScnSkinningRecord& record = node.SkinningRecords()[0];
    ASSERT_EQ(record.boneCount, 2u);
    EXPECT_EQ(record.boneIndices[0], SArm::kJointList[0]);
    EXPECT_EQ(record.boneIndices[1], SArm::kJointList[1]);
    // The record points straight at the pose's palette and holds no copy, so a pose changed after
    // construction is what the draw uploads.
    EXPECT_EQ(static_cast<const void*>(record.boneMatrices), static_cast<const void*>(node.Pose().GetPalette()));
    EXPECT_FALSE(record.rigid);
    EXPECT_EQ(node.GetPose(), &node.Pose());
    EXPECT_EQ(node.GetResource(), resource.get());
    // Evaluated and skinned at construction: the bind pose's identity rows.
    EXPECT_EQ(node.Pose().GetPalette()[1].m[0][0], 1.0f);
    EXPECT_EQ(node.Pose().GetPalette()[1].m[0][3], 0.0f);

    const std::vector<SScnDrawEntry>& drawn = ListOf(node).Bucket(0);
    ASSERT_EQ(drawn.size(), 1u);
    // The draw refers to the node's own record by address, so the node must stay alive while the
    // list is in use.
    EXPECT_EQ(drawn[0].params.skin, &record);
    EXPECT_EQ(drawn[0].params.lightMap, nullptr);
    EXPECT_EQ(drawn[0].drawData, nullptr);
}

// The list's mesh path must take and draw a mesh node exactly as AddNode
// does: same answer, same items and draws in the same order, whatever the
// node's state.
TEST_F(ScnMeshNodeTest, TheMeshPathTakesAndDrawsANodeAsAddNodeDoes)
{
    tool::SMeshDescriptor d;
    d.meshFiles = {{0, Boxes(3)}};
    auto boxes = Resource(d);
    auto arm = ArmResource();
    ASSERT_NE(boxes->GetMeshFile(), nullptr);
    ASSERT_NE(arm->GetMeshFile(), nullptr);

    std::vector<SBegin> log;
    // The second argument helps choose the bucket: 1 leads to bucket 2 and 3 to bucket 3. With 0 a
    // draw goes to bucket 0, or to bucket 1 when the node carries kScnNodeAfterShadows, as the
    // styled one does.
    CTagMaterial a("a", 0, 1, &log), b("b", 1, 2, &log), c("c", 3, 3, &log);
    CDspMaterial* set[3] = {&a, &b, &c};
    SScnMaterialBinding bound;
    bound.textureIds[0] = 4;

    CScnStaticMeshNode plain(*boxes, Ahead(9.0f));
    CScnStaticMeshNode styled(*boxes, Ahead(5.0f));
    styled.SetMaterialSet(set);
    styled.Bindings().SetBinding(2, bound);
    styled.flags |= kScnNodeAfterShadows | kScnNodeUnlit;
    CScnAnimatedMeshNode animated(*arm, Ahead(7.0f));
    CScnStaticMeshNode hidden(*boxes, Ahead());
    hidden.flags |= kScnNodeHidden;
    CScnStaticMeshNode behind(*boxes, Ahead(-6.0f));
    // Inside the view's far plane of 5000, but past the maximum view distance of 50 set on both
    // lists below.
    CScnStaticMeshNode far(*boxes, Ahead(60.0f));
    CScnStaticMeshNode unculled(*boxes, Ahead(-6.0f));
    // Behind the view and without the drawn flag, yet its draws are queued all the same. Adding it
    // still answers false, because it gets no item.
    unculled.flags = (unculled.flags & ~kScnNodeDrawn) | kScnNodeUnculled;
    // The order matters to the checks below: the three nodes taken become items 0 to 2, and bucket
    // 0 fills with plain's three draws, the animated one and then the three unculled ones.
    CScnMeshNode* nodes[] = {&plain, &hidden, &styled, &behind, &animated, &far, &unculled};
    const bool expected[] = {true, false, true, false, true, false, false};

    CDspContext context;
    CScnList byNode(100, nullptr, nullptr, 0), byMesh(100, nullptr, nullptr, 0);
    for (CScnList* list : {&byNode, &byMesh}) {
        list->Begin(*view_, 1.0f, 0.02f);
        list->maximumViewDistance = 50.0f;
    }
    for (size_t n = 0; n < std::size(nodes); ++n) {
        // Only the animated node, at index 4, is given a light context; it is the third node taken
        // and so turns up as item 2.
        CDspContext* given = n == 4 ? &context : nullptr;
        EXPECT_EQ(byNode.AddNode(*nodes[n], given), expected[n]) << n;
        EXPECT_EQ(byMesh.AddMeshNode(*nodes[n], given), expected[n]) << n;
    }
    ASSERT_EQ(byMesh.ItemCount(), 3u);
    ASSERT_EQ(byNode.ItemCount(), byMesh.ItemCount());
    for (uint32_t i = 0; i < byMesh.ItemCount(); ++i) {
        const SScnRenderItem& x = byNode.Item(i);
        const SScnRenderItem& y = byMesh.Item(i);
        // Compared byte for byte, so both paths must reach the same floats and not merely close
        // ones.
        EXPECT_EQ(std::memcmp(&x.transform, &y.transform, sizeof(x.transform)), 0) << i;
        EXPECT_EQ(std::memcmp(&x.bounds, &y.bounds, sizeof(x.bounds)), 0) << i;
        EXPECT_EQ(x.distance, y.distance) << i;
        EXPECT_EQ(x.flags, y.flags) << i;
        EXPECT_EQ(x.node, y.node) << i;
        // Asks only whether each item holds the given context. Items added with null need not
        // carry the same pointer in both lists.
        EXPECT_EQ(x.lightContext == &context, y.lightContext == &context) << i;
    }
    EXPECT_EQ(byMesh.Item(1).node, &styled);
    // The distance is measured to the node's position at z = 5 and not to the near face of its box
    // at z = 4.
    EXPECT_EQ(byMesh.Item(1).distance, 5.0f);
    EXPECT_EQ(byMesh.Item(2).lightContext, &context);
    size_t draws = 0;
    for (uint32_t k = 0; k < CScnList::kBuckets; ++k) {
        const std::vector<SScnDrawEntry>& x = byNode.Bucket(k);
        const std::vector<SScnDrawEntry>& y = byMesh.Bucket(k);
        ASSERT_EQ(x.size(), y.size()) << k;
        draws += y.size();
        for (size_t e = 0; e < y.size(); ++e) {
            EXPECT_EQ(x[e].material, y[e].material) << k << " " << e;
            EXPECT_EQ(x[e].mesh, y[e].mesh) << k << " " << e;
            EXPECT_EQ(x[e].drawData, y[e].drawData) << k << " " << e;
            EXPECT_EQ(x[e].firstKey, y[e].firstKey) << k << " " << e;
            EXPECT_EQ(x[e].secondKey, y[e].secondKey) << k << " " << e;
            EXPECT_EQ(x[e].sequence, y[e].sequence) << k << " " << e;
            EXPECT_EQ(x[e].params.skin, y[e].params.skin) << k << " " << e;
            EXPECT_EQ(x[e].params.lightMap, y[e].params.lightMap) << k << " " << e;
            // An unculled node's draws have no item.
            EXPECT_EQ(x[e].item ? x[e].item - &byNode.Item(0) : -1, y[e].item ? y[e].item - &byMesh.Item(0) : -1)
                << k << " " << e;
            EXPECT_EQ(std::memcmp(&x[e].transform, &y[e].transform, sizeof(x[e].transform)), 0) << k << " " << e;
        }
    }
    // Three boxes each for the two static nodes in view, the arm's one, and
    // the unculled node's three without an item.
    EXPECT_EQ(draws, 10u);
    // The styled node's set: a after the shadows, b blended, c sorted back
    // to front, its binding on the last sub-mesh only.
    ASSERT_EQ(byMesh.Bucket(1).size(), 1u);
    EXPECT_EQ(byMesh.Bucket(1)[0].material, &a);
    EXPECT_EQ(byMesh.Bucket(1)[0].params.lightMap, nullptr);
    ASSERT_EQ(byMesh.Bucket(2).size(), 1u);
    EXPECT_EQ(byMesh.Bucket(2)[0].material, &b);
    ASSERT_EQ(byMesh.Bucket(3).size(), 1u);
    EXPECT_EQ(byMesh.Bucket(3)[0].material, &c);
    // The key is the negated distance, so ascending order draws the farther first: -9 comes before
    // -5.
    EXPECT_EQ(byMesh.Bucket(3)[0].firstKey, -5.0f);
    EXPECT_EQ(byMesh.Bucket(3)[0].params.lightMap, &styled.Bindings().bindings[2]);
    // Plain's draws take entries 0 to 2, the arm's takes 3 and the unculled node's take 4 to 6.
    // The styled node adds nothing here, as its three draws went to buckets 1 to 3.
    ASSERT_EQ(byMesh.Bucket(0).size(), 7u);
    EXPECT_EQ(byMesh.Bucket(0)[3].params.skin, &animated.SkinningRecords()[0]);
}

// The mesh path tests a node's box with the frustum's test written inline
// (the other nodes' path has a wide one): moved in small uneven steps across
// the side planes and the near plane, the node must be taken exactly when
// the frustum's called test lets its box through.
TEST_F(ScnMeshNodeTest, TheMeshPathsBoxTestAgreesWithTheFrustumsAcrossEveryPlane)
{
    tool::SMeshDescriptor d;
    d.meshFiles = {{0, Boxes(1)}};
    auto resource = Resource(d);
    ASSERT_NE(resource->GetMeshFile(), nullptr);
    CScnStaticMeshNode node(*resource, Ahead());
    CScnList list(4, nullptr, nullptr, 0);
    struct SSweep {
        const char* planes;
        CMatVector3 from;
        CMatVector3 step;
        int count;
    };
    // The side sweeps carry the box from -12 to about 12.1 at z = 6, entering and leaving the
    // view. The near sweep runs from z = -3 to about 1.75; the box reaches one unit ahead of its
    // centre, so it meets the near plane at 0.5 when the centre is at -0.5.
    const SSweep sweeps[] = {
        {"left and right", CMatVector3(-12.0f, 0.3f, 6.0f), CMatVector3(0.00731f, 0.0f, 0.0f), 3300},
        {"top and bottom", CMatVector3(0.2f, -12.0f, 6.0f), CMatVector3(0.0f, 0.00731f, 0.0f), 3300},
        {"near", CMatVector3(0.1f, 0.4f, -3.0f), CMatVector3(0.0f, 0.0f, 0.00317f), 1500},
    };
    for (const SSweep& sweep : sweeps) {
        int taken = 0, wrong = 0;
        for (int i = 0; i < sweep.count; ++i) {
            const float t = float(i);
            const CMatVector3 at(sweep.from.x + t * sweep.step.x, sweep.from.y + t * sweep.step.y,
                                 sweep.from.z + t * sweep.step.z);
            node.SetTransform(CMatMatrix43(CMatMatrix33(), at), false);
            // Beginning again at each step empties the list, so the small list never holds more
            // than this one node.
            list.Begin(*view_, 1.0f, 0.02f);
            const bool took = list.AddMeshNode(node, nullptr);
            taken += took ? 1 : 0;
            // Uses the world box that SetTransform has just refreshed, so both tests judge the
            // same box. Mismatches are counted so that a sweep reports once instead of thousands
            // of times.
            wrong += took != view_->frustum.IntersectsBox(node.worldBounds) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << sweep.planes;
        // Some steps must be taken and some refused. Otherwise a sweep that never crossed a plane
        // would agree throughout and prove nothing.
        EXPECT_GT(taken, 0) << sweep.planes;
        EXPECT_LT(taken, sweep.count) << sweep.planes;
    }
}

TEST_F(ScnMeshNodeTest, ARigidSubMeshGetsARigidRecord)
{
    tool::SMeshDescriptor d = tool::ArmDescriptor(MonoColour());
    // Stream 1 of the arm carries the skinning data at eight bytes a vertex. Format, stride and
    // data have to change together, or the stream would be read at the wrong offsets.
    tool::SMeshStream& skin = d.meshFiles[0].file.subMeshes[0].mesh.streams[1];
    skin.format = 0x8;
    skin.stride = 4;
    std::vector<uint8_t> rigid;
    for (size_t v = 0; v < skin.data.size() / 8; ++v) {
        // Keeps the last four of each vertex's eight bytes: vertex 1 gives bytes 12 to 15. The
        // vertex count stays the same while the stream halves in size.
        rigid.insert(rigid.end(), skin.data.begin() + long(v * 8 + 4), skin.data.begin() + long(v * 8 + 8));
    }
    skin.data = rigid;
    auto resource = Resource(d);
    ASSERT_NE(resource->GetMeshFile(), nullptr);
    CScnAnimatedMeshNode node(*resource, Ahead());
    // The same arm with its full skin stream gives a record that is not rigid, so the flag follows
    // from the stream changed above.
    EXPECT_TRUE(node.SkinningRecords()[0].rigid);
}

TEST_F(ScnMeshNodeTest, ShadowExtentIsTwiceTheHeightAndAtLeast38)
{
    // Twice 10 is 20, which is raised to 38; twice 25 is 50, which stands. The two heights cover
    // both sides of the limit.
    for (const auto& [height, extent] : {std::pair{10.0f, 38.0f}, std::pair{25.0f, 50.0f}}) {
        tool::SMeshDescriptor d;
        d.meshFiles = {{0, Boxes(1, height)}};
        auto resource = Resource(d);
        CScnStaticMeshNode rigid(*resource, Ahead());
        CScnAnimatedMeshNode animated(*resource, Ahead());
        EXPECT_EQ(rigid.shadowExtent, extent) << height;
        EXPECT_EQ(animated.shadowExtent, extent) << height;
        EXPECT_EQ(rigid.localBounds.maximum.y, 0.5f * height);
        // The box reaches from -1 to 1 in z and the node stands at 6, so its near side is at 5.
        EXPECT_EQ(rigid.worldBounds.minimum.z, 5.0f);
        EXPECT_TRUE(rigid.flags & kScnNodeDrawn);
    }
}

TEST_F(ScnMeshNodeTest, ARayHitsTheForearmBentByAClipAtTheComputedParameter)
{
    auto resource = ArmResource();
    ASSERT_EQ(resource->GetGeometryMeshCount(), 1u);
    SBend bend(90.0f);
    CScnAnimatedMeshNode bent(*resource, Placement());
    bend.Apply(bent.Pose());
    // Bent up by a quarter, the forearm runs along +y above the elbow; its
    // near face lies at z = half depth whatever the elbow's weights do.
    const float along = 0.7f;
    // Starts at z = 3 above the elbow's x and runs 6 units towards -z, so the face at half depth
    // is met at (3 - half depth) / 6. The placement's doubling cancels out of that fraction.
    const SScnRay ray = WorldRay(CMatVector3(SArm::kUpperLength, along, 3.0f), CMatVector3(0, 0, -6.0f));
    SScnRayHit hit;
    bent.IntersectRay(hit, ray);
    ASSERT_TRUE(hit.hit);
    ASSERT_NE(hit.denominator, 0.0f);
    EXPECT_NEAR(hit.numerator / hit.denominator, (3.0f - SArm::kHalfDepth) / 6.0f, 1e-5f);

    // The same ray in the bind pose passes above the arm.
    CScnAnimatedMeshNode straight(*resource, Placement());
    // The hit record still holds the previous result, so this also shows that a miss clears the
    // flag and sets the denominator to zero. The denominator may therefore be used only after the
    // flag has been checked.
    straight.IntersectRay(hit, ray);
    EXPECT_FALSE(hit.hit);
    EXPECT_EQ(hit.denominator, 0.0f);
    // Bent the other way, the forearm hangs below the elbow.
    SBend down(-90.0f);
    // From here on this node is bent downwards in spite of its name. The first ray must still
    // miss, and its mirror image below the elbow must hit.
    down.Apply(straight.Pose());
    straight.IntersectRay(hit, ray);
    EXPECT_FALSE(hit.hit);
    straight.IntersectRay(hit, WorldRay(CMatVector3(SArm::kUpperLength, -along, 3.0f), CMatVector3(0, 0, -6.0f)));
    EXPECT_TRUE(hit.hit);

    // The static node tests the stored arm, straight along x.
    CScnStaticMeshNode rigid(*resource, Placement());
    rigid.IntersectRay(hit, ray);
    EXPECT_FALSE(hit.hit);
    // At x = 1.9 and y = 0 the ray meets the stored, unbent arm, with the same face depth and so
    // the same parameter as before.
    rigid.IntersectRay(hit, WorldRay(CMatVector3(1.9f, 0.0f, 3.0f), CMatVector3(0, 0, -6.0f)));
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.numerator / hit.denominator, (3.0f - SArm::kHalfDepth) / 6.0f, 1e-5f);
}

TEST_F(ScnMeshNodeTest, ANodeWithoutCollisionMeshTestsNothing)
{
    tool::SMeshDescriptor d;
    d.meshFiles = {{0, Boxes(1)}};
    auto resource = Resource(d);
    ASSERT_EQ(resource->GetGeometryMeshCount(), 0u);
    CScnAnimatedMeshNode animated(*resource, CMatMatrix43());
    CScnStaticMeshNode rigid(*resource, CMatMatrix43());
    // The capacity belongs to the class and may already have grown through nodes of earlier tests,
    // so it is compared with its value now and not with zero.
    const uint32_t scratch = CScnAnimatedMeshNode::ScratchCapacity();
    SScnRayHit hit;
    // Set beforehand so that a node returning early without clearing the result would be caught.
    // The ray passes through the bounding box, which shows that the box alone does not count as a
    // hit.
    hit.hit = 1;
    animated.IntersectRay(hit, {CMatVector3(0, 0, 3), CMatVector3(0, 0, -6)});
    EXPECT_FALSE(hit.hit);
    hit.hit = 1;
    rigid.IntersectRay(hit, {CMatVector3(0, 0, 3), CMatVector3(0, 0, -6)});
    EXPECT_FALSE(hit.hit);
    EXPECT_EQ(CScnAnimatedMeshNode::ScratchCapacity(), scratch) << "nothing skinned";
}

TEST_F(ScnMeshNodeTest, CloneCopiesWhatEachKindCopies)
{
    auto resource = ArmResource();
    std::vector<SBegin> log;
    CTagMaterial tag("t", 0, 1, &log);
    CDspMaterial* set[1] = {&tag};
    SScnMaterialBinding binding;
    binding.textureIds[0] = 3;
    // Differs from a new node's flags by one flag added and one removed, so the checks can tell
    // copied flags from those the constructor sets.
    const uint32_t changedFlags = (kScnNodeInitialFlags | kScnNodeDrawn | kScnNodeShadowCaster2) & ~kScnNodeFogged;

    CScnAnimatedMeshNode animated(*resource, Placement());
    animated.flags = changedFlags;
    animated.SetMaterialSet(set);
    animated.Bindings().SetBinding(0, binding);
    // Clone hands back a new node that the caller owns. The copy has a pose of its own, but shares
    // the resource, which must outlive both nodes.
    std::unique_ptr<CScnAnimatedMeshNode> animatedCopy(animated.Clone());
    EXPECT_EQ(animatedCopy->transform.row3.x, 10.0f);
    EXPECT_EQ(animatedCopy->transform.row0.z, -2.0f);
    EXPECT_EQ(animatedCopy->worldBounds.minimum.x, animated.worldBounds.minimum.x);
    EXPECT_EQ(animatedCopy->flags, kScnNodeInitialFlags | kScnNodeDrawn) << "flags not copied";
    EXPECT_EQ(animatedCopy->MaterialSet(), nullptr);
    EXPECT_FALSE(animatedCopy->Bindings().Created());
    EXPECT_EQ(animatedCopy->GetResource(), resource.get());
    EXPECT_NE(animatedCopy->GetPose(), animated.GetPose());

    CScnStaticMeshNode rigid(*resource, Placement());
    rigid.flags = changedFlags;
    rigid.SetMaterialSet(set);
    rigid.Bindings().SetBinding(0, binding);
    std::unique_ptr<CScnStaticMeshNode> rigidCopy(rigid.Clone());
    EXPECT_EQ(rigidCopy->transform.row3.z, 4.0f);
    EXPECT_EQ(rigidCopy->worldBounds.maximum.y, rigid.worldBounds.maximum.y);
    // Unlike the animated node, the static one passes its flags on. Neither kind passes on its
    // material set or bindings.
    EXPECT_EQ(rigidCopy->flags, changedFlags);
    EXPECT_EQ(rigidCopy->MaterialSet(), nullptr);
    EXPECT_FALSE(rigidCopy->Bindings().Created());
}

// Both kinds queue every sub-mesh of their mesh file into a shadow map, at
// their own transform, with the map's caster material.
TEST_F(ScnMeshNodeTest, BothKindsQueueTheirSubMeshesIntoAShadowMap)
{
    auto resource = ArmResource();
    ASSERT_NE(resource->GetMeshFile(), nullptr);
    // Comes before the map is created, since the map carries the caster material that the loop
    // below compares.
    DspRegisterShadowCasterMaterial(*display_);
    std::unique_ptr<CDspShadowMapDX9> map(display_->CreateShadowMap(64, 64));
    ASSERT_NE(map, nullptr);
    CScnAnimatedMeshNode animated(*resource, Placement());
    CScnStaticMeshNode rigid(*resource, Ahead());
    animated.AddShadowCaster(*map);
    rigid.AddShadowCaster(*map);
    const auto& subMeshes = resource->GetMeshFile()->subMeshes;
    ASSERT_EQ(map->casters.size(), 2 * subMeshes.size());
    for (size_t i = 0; i < map->casters.size(); ++i) {
        // The animated node was added first, so its sub-meshes fill the first half of the casters
        // and the static node's the second; the modulo maps both halves to the same sub-meshes.
        const CScnNode& node = i < subMeshes.size() ? static_cast<const CScnNode&>(animated) : rigid;
        EXPECT_EQ(map->casters[i].mesh, subMeshes[i % subMeshes.size()].mesh) << i;
        // The map keeps the address of the node's transform, so the node must live as long as its
        // casters are used.
        EXPECT_EQ(map->casters[i].transform, &node.transform) << i;
        EXPECT_EQ(map->casters[i].material, map->casterMaterial.get()) << i;
    }
}

// The call log of one pass: the bone uploads and draws in order.
TEST_F(ScnMeshNodeTest, TheSkinnedDrawUploadsThreeRegistersPerJointInJointListOrderBeforeItsDraw)
{
    auto resource = ArmResource(Standard());
    CScnAnimatedMeshNode node(*resource, Ahead(4.0f));
    SBend bend(90.0f);
    bend.Apply(node.Pose());
    CScnList& list = ListOf(node);
    RenderPass(list);

    int32_t bones = -1;
    std::vector<std::string> events;
    for (const std::string& line : d3d::test::CallLog(device_)) {
        // The bone upload is recognised by its count of six registers, three for each of the two
        // joints; uploads of other sizes are passed over. The register it starts at is read from
        // the call's first argument.
        if (line.rfind("SetVertexShaderConstantF(", 0) == 0 && line.find(", 6)") != std::string::npos) {
            bones = std::stoi(line.substr(std::strlen("SetVertexShaderConstantF(")));
            events.push_back("bones");
        } else if (line.rfind("DrawIndexedPrimitive(", 0) == 0) {
            // Cuts out the last argument, the primitive count: the text from two places after the
            // last comma up to the closing bracket.
            events.push_back(line.substr(line.rfind(',') + 2, line.find(')') - line.rfind(',') - 2));
        }
    }
    ASSERT_EQ(events, (std::vector<std::string>{"bones", std::to_string(SArm::kClosedTriangles)}));
    ASSERT_GE(bones, 0);
    float uploaded[24];
    device_->GetVertexShaderConstantF(UINT(bones), uploaded, 6);
    for (uint32_t j = 0; j < 2; ++j) {
        // Joint j starts at float 12 * j, and 48 bytes are its three rows of four floats. The
        // palette is indexed through the joint list, as the upload follows that list and not the
        // palette's own order.
        const SAniSkinMatrix& expected = node.Pose().GetPalette()[SArm::kJointList[j]];
        EXPECT_EQ(std::memcmp(&uploaded[12 * j], &expected.m[0][0], 48), 0) << "joint " << j;
    }
    // Bent, the forearm's palette entry is not the upper arm's.
    EXPECT_NE(std::memcmp(&uploaded[0], &uploaded[12], 48), 0);
    EXPECT_TRUE(d3d::test::ValidationErrors(device_).empty());
}

TEST_F(ScnMeshNodeTest, AModifiersCullModeIsPutBackAfterItsEndRender)
{
    auto resource = ArmResource();
    CScnStaticMeshNode node(*resource, Ahead(4.0f));
    SMtlModifierParameters twoSided;
    twoSided.flags = SMtlModifierParameters::kCullMode;
    twoSided.cullMode = 0;
    // Wraps the sub-mesh's own material and overrides only the cull mode, the one field its flags
    // name.
    CMtlMaterialModifier modifier(resource->GetMeshFile()->subMeshes[0].material, twoSided);
    CDspMaterial* set[1] = {&modifier};
    node.SetMaterialSet(set);
    CScnList& list = ListOf(node);
    ASSERT_NE(DspMaterialStates(), nullptr);
    // Sets the mode that must come back after the draw. It precedes RenderPass, which clears the
    // log, so this call does not show up among the events.
    DspMaterialStates()->SetCullMode(1);
    RenderPass(list);

    const std::string cull = "SetRenderState(" + std::to_string(D3DRS_CULLMODE) + ", ";
    std::vector<std::string> events;
    for (const std::string& line : d3d::test::CallLog(device_)) {
        if (line.rfind(cull, 0) == 0) {
            events.push_back(line.substr(cull.size(), line.find(')') - cull.size()));
        } else if (line.rfind("DrawIndexedPrimitive(", 0) == 0) {
            events.push_back("draw");
        }
    }
    ASSERT_GE(events.size(), 3u);
    // Only the last three events are fixed: cull mode none, the draw, then the restored mode.
    // Earlier cull calls in the pass are allowed.
    EXPECT_EQ(events[events.size() - 2], "draw");
    EXPECT_EQ(events[events.size() - 3], std::to_string(D3DCULL_NONE)) << "none for the draw";
    EXPECT_EQ(events.back(), std::to_string(D3DCULL_CW)) << "the former mode after EndRender";
}

TEST_F(ScnMeshNodeTest, AGridIsDrawnFromItsColumnCountsSharedBufferWithTwoTrianglesACell)
{
    CDspMeshGrids grids(4096, 8);
    const float colour[3] = {0.2f, 0.9f, 0.4f};
    scntest::CGridMaterial material(device_, 6, 0.5f, colour);
    ASSERT_TRUE(material.Ready());
    CDspMeshGrid wide(grids, 6, 4, 0.5f);
    CDspMeshGrid narrow(grids, 6, 2, 0.5f);
    CDspMeshGrid other(grids, 5, 4, 0.5f);
    // Grids with the same column count share one entry whatever their rows, so the narrow grid
    // draws just part of the buffer it shares with the wide one.
    ASSERT_EQ(grids.FindGrid(6, 4), grids.FindGrid(6, 2));

    std::vector<std::pair<uint32_t, std::string>> drawn;  // index buffer, primitives
    for (CDspMeshGrid* grid : {&wide, &narrow, &other}) {
        scntest::CGridNode node(*grid, material, Ahead(8.0f));
        CScnList& list = ListOf(node);
        RenderPass(list);
        const std::vector<std::string> draws = Calls(device_, "DrawIndexedPrimitive(");
        ASSERT_EQ(draws.size(), 1u);
        IDirect3DIndexBuffer9* indices = nullptr;
        // The index buffer is still bound after the pass. GetIndices adds a reference, which the
        // Release below gives back.
        ASSERT_EQ(device_->GetIndices(&indices), D3D_OK);
        ASSERT_NE(indices, nullptr);
        drawn.push_back({d3d::test::ObjectId(indices),
                         draws[0].substr(draws[0].rfind(',') + 2, draws[0].find(')') - draws[0].rfind(',') - 2)});
        D3DINDEXBUFFER_DESC desc;
        indices->GetDesc(&desc);
        // Size is in bytes and Count() in indices, at two bytes each. The whole shared buffer is
        // measured here, not the part this grid draws.
        EXPECT_EQ(desc.Size, grids.FindGrid(grid->Columns(), grid->Rows())->Count() * 2u);
        indices->Release();
    }
    EXPECT_EQ(drawn[0].second, "48") << "2 x 6 x 4";
    // Half the rows give half the triangles, 2 x 6 x 2, from the same buffer; the grid of five
    // columns below gives 2 x 5 x 4 = 40 from another.
    EXPECT_EQ(drawn[1].second, "24");
    EXPECT_EQ(drawn[2].second, "40");
    EXPECT_EQ(drawn[0].first, drawn[1].first) << "one buffer per column count";
    EXPECT_NE(drawn[0].first, drawn[2].first);
    EXPECT_TRUE(d3d::test::ValidationErrors(device_).empty());
}

}  // namespace
