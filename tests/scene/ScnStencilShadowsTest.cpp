// The stencil-shadow worker over resources from the descriptor writer (a
// box with its shadow mesh, the skinned arm), driven frame by frame as the
// scene list drives it; and the list's side: workers, caster hand-out,
// precomputed volumes and the lights the workers get.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/AniAnimation.h"
#include "base/BaseMemoryStream.h"
#include "materials/DspStaticMesh.h"
#include "materials/DspStdMaterials.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "scene/ScnShadowVolumeRenderer.h"
#include "scene/ScnStencilShadows.h"
#include "tests/display/DspTestSupport.h"
#include "tests/scene/ScnArmBend.h"
#include "tests/scene/ScnShadowTestSupport.h"
#include "tests/scene/ScnTestSupport.h"
#include "tests/support/ThreadCount.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolSkinnedArm.h"

namespace {

using scntest::SBend;

using scntest::CTestNode;

// A resource whose shadow mesh, edges and faces are the geometry's, in the
// given box.
std::unique_ptr<CScnResource> ShadowResource(const tool::SShadowGeometry& geometry, const CMatBox& box,
                                             uint32_t version = 6, bool edges = true)
{
    // The geometry sets the mesh data. The box goes only into the file's bounds, so a caller must
    // pass a box that encloses the geometry.
    tool::SMeshFile file = tool::ShadowMeshFile(geometry);
    file.version = version;
    // Clearing the connectivity leaves a file with no edges, the input for the caster that gets
    // neither a record nor a shadow.
    if (!edges) {
        file.connectivity.clear();
    }
    // The six bounds run minimum x, y, z, then maximum x, y, z.
    const float bounds[6] = {box.minimum.x, box.minimum.y, box.minimum.z, box.maximum.x, box.maximum.y, box.maximum.z};
    std::copy(std::begin(bounds), std::end(bounds), file.bounds);
    tool::SMeshDescriptor d;
    d.meshFiles = {{0, file}};
    return std::make_unique<CScnResource>("box.crf", 0, tool::MeshDescriptorBytes(d));
}

// A box's resource: its shadow mesh with edges and, from version 6, faces.
std::unique_ptr<CScnResource> BoxResource(const CMatBox& box, uint32_t version = 6, bool edges = true)
{
    // The box serves as both geometry and bounds, so the two agree. The version and edge switches
    // pass through to ShadowResource unchanged.
    return ShadowResource(tool::BoxGeometry({box.minimum.x, box.minimum.y, box.minimum.z},
                                            {box.maximum.x, box.maximum.y, box.maximum.z}),
                          box, version, edges);
}

// A caster of a resource that can be swapped, at a place.
class CCasterNode final : public CScnNode {
public:
    // The node keeps a bare pointer and does not own the resource. Whoever makes the node must
    // keep the resource alive while a worker may still read its mesh.
    CCasterNode(CScnResource* resource, const CMatVector3& position, const CMatBox& box, uint32_t nodeFlags = 0x10)
        : CScnNode(CMatMatrix43(CMatMatrix33(), position)), resource(resource), box(box)
    {
        flags = nodeFlags;
        // Under the sun a job's extrusion is this extent, while the point-light jobs are expected
        // to use 40, so 6 tells the two cases apart.
        shadowExtent = 6.0f;
        // This comes last because box has its value by now, and the class is final, so a virtual
        // call made from here ends in the override below.
        RefreshBounds();
    }
    void* GetResource() override { return resource; }
    void UpdateLocalBounds() override { SetLocalBounds(box); }
    // The node draws nothing of its own, so the volumes are all it contributes to a frame.
    void AddRenderItems(CScnList&, CDspContext*, SScnRenderItem*) override {}

    // Left public and writable so that a test can swap the mesh between two frames, or clear the
    // pointer once the resource has been freed.
    CScnResource* resource;
    CMatBox box;
};

SScnLight PointLight(const CMatVector3& position, float range)
{
    // Tests vary only position and range. Colour, direction and the remaining values stay fixed,
    // so reach alone decides which casters a light gets.
    SScnLight light;
    light.Set(CMatColor(1, 1, 1), position, CMatVector3(0, -1, 0), range, 1.0f, MatTwoPi, 0.0f, 1.0f);
    return light;
}

// The vector must not be zero, since its length is the divisor.
CMatVector3 Normalised(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    return CMatVector3(x / length, y / length, z / length);
}

// Half extent 1 keeps the reach sums simple: a light on the x axis with range r touches a box at
// the origin while its x is below 1 + r.
const CMatBox kUnitBox(CMatVector3(-1, -1, -1), CMatVector3(1, 1, 1));

// Runs one worker without a list. SetUp leaves it idle, each call of Frame takes it through a
// whole frame and back to idle, and between those calls a test may read its jobs, records and
// batches from this thread.
class ScnStencilShadowsTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        config_.logCalls = false;
        DisplayTest::SetUp();
        MakeDevice();
        // Counted after the device is made and before the worker exists, so threads the device may
        // have started belong to the baseline and only the worker's own must be gone at the end.
        baseline_ = testsupport::BaselineThreadCount();
        view_ = display_->CreateView(CDspView::Fog, 1);
        ASSERT_NE(view_, nullptr);
        view_->SetNearFar(0.5f, 500.0f);
        // At (0, 0, -10), looking along +z at the origin.
        view_->SetPerspective(CMatMatrix43(CMatMatrix33(), CMatVector3(0, 0, -10)), 1.2f);
        box_ = BoxResource(kUnitBox);
        shadows_ = std::make_unique<CScnStencilShadows>(0);
        // As the list does: the first Collect comes before the first Submit.
        EXPECT_TRUE(shadows_->Collect().empty());
    }
    void TearDown() override
    {
        // The worker goes first because its records point at nodes and resources. The nodes
        // follow, as they hold bare pointers to box_, which goes last.
        shadows_.reset();
        nodes_.clear();
        box_.reset();
        if (view_) {
            view_->Release();
        }
        // The workers' threads report their end just before they are gone.
        EXPECT_TRUE(testsupport::WaitForThreadCount(baseline_));
        DisplayTest::TearDown();
    }
    CCasterNode& Caster(CScnResource& resource, const CMatVector3& position, uint32_t flags = 0x10)
    {
        // Each node lives on the heap, so the returned reference stays valid when the vector
        // grows. Its bounds are the unit box whatever resource it gets, so a test needing other
        // bounds must build the node itself.
        nodes_.push_back(std::make_unique<CCasterNode>(&resource, position, kUnitBox, flags));
        return *nodes_.back();
    }
    // One frame as the list runs it: Begin, casters, Submit; then the
    // frame's volumes (the list collects them at the next frame's pass).
    std::vector<SScnShadowVolumeItem> Frame(const std::vector<CScnNode*>& casters, const std::vector<SScnLight>& lights,
                                            const SDspDirectionalLight* sun = nullptr)
    {
        // The order matters: Begin opens the frame with the view's frustum, SetCasters needs an
        // open frame, and Submit hands both to the worker's thread. Nothing may touch the worker's
        // state between Submit and the return of Collect.
        shadows_->Begin(view_->frustum);
        shadows_->SetCasters(casters);
        shadows_->Submit(lights, sun);
        // Collect waits for the build to end, which is what lets the caller read Jobs, FindCaster
        // and Generator without a lock afterwards.
        return shadows_->Collect();
    }
    // The direction the single job's light shines along.
    CMatVector3 JobDirection() const
    {
        // The function returns a value, so gtest's ASSERT macros, which need a void function,
        // cannot be used here.
        EXPECT_EQ(shadows_->Jobs().size(), 1u);
        // The sun is given as a light far out against its direction, so the negated, normalised
        // position is the direction again: a position of (0, 500000, 0) gives (0, -1, 0). This
        // holds for a caster at the origin.
        const CMatVector3& p = shadows_->Jobs()[0].light.position;
        const float length = p.Length();
        return CMatVector3(-p.x / length, -p.y / length, -p.z / length);
    }

    size_t baseline_ = 0;
    CDspView* view_ = nullptr;
    std::unique_ptr<CScnResource> box_;
    // Held by pointer so that a node's address, by which the worker finds its record, does not
    // change as nodes are added.
    std::vector<std::unique_ptr<CCasterNode>> nodes_;
    std::unique_ptr<CScnStencilShadows> shadows_;
};

void ExpectNear(const CMatVector3& actual, const CMatVector3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(ScnStencilShadowsTest, TheThreadIsNamedAndPlacedWithItsGenerator)
{
    EXPECT_TRUE(shadows_->IsRunning());
    EXPECT_EQ("CScnStencilShadows", shadows_->GetName());
    EXPECT_EQ(0, shadows_->GetIdealProcessor());
    EXPECT_EQ(0, shadows_->Generator().GetIdealProcessor());
    // The empty hand-over at construction: the first Collect returns at once.
    CScnStencilShadows other(1);
    // The local worker is destroyed at the end of the test body, before TearDown waits for the
    // thread count to fall back.
    EXPECT_TRUE(other.Collect().empty());
}

TEST_F(ScnStencilShadowsTest, NoLightsAndNoSunGiveNoJobsAndNoVolumes)
{
    CCasterNode& node = Caster(*box_, CMatVector3(0, 0, 0));
    // A caster is present, so the empty result comes from the missing lights and not from a
    // missing caster.
    EXPECT_TRUE(Frame({&node}, {}).empty());
    EXPECT_TRUE(shadows_->Jobs().empty());
}

TEST_F(ScnStencilShadowsTest, OneJobPerLightGathersTheCastersItReaches)
{
    CCasterNode& near = Caster(*box_, CMatVector3(0, 0, 0));
    CCasterNode& far = Caster(*box_, CMatVector3(20, 0, 0));
    // Each light hangs 3 above the top of its own box, within range 6. The other box begins 19
    // away along x, so each job must end up with exactly one caster.
    const std::vector<SScnShadowVolumeItem> items =
        Frame({&near, &far}, {PointLight(CMatVector3(0, 4, 0), 6.0f), PointLight(CMatVector3(20, 4, 0), 6.0f)});
    ASSERT_EQ(shadows_->Jobs().size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const SScnShadowJob& job = shadows_->Jobs()[i];
        // The index refers to the light's place in the vector given to Submit. The caster's own
        // list of lights, checked below, uses the same numbers.
        EXPECT_EQ(job.lightIndex, int32_t(i));
        EXPECT_EQ(job.extrusion, 40.0f);
        ASSERT_EQ(job.casters.size(), 1u);
        EXPECT_EQ(job.casters[0].transform.row3.x, i == 0 ? 0.0f : 20.0f);
    }
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(shadows_->FindCaster(&near)->lights, std::vector<uint16_t>{0});
    EXPECT_EQ(shadows_->FindCaster(&far)->lights, std::vector<uint16_t>{1});
}

TEST_F(ScnStencilShadowsTest, ACasterOutOfEveryLightsReachKeepsItsRecordAndReusesIt)
{
    CCasterNode& node = Caster(*box_, CMatVector3(0, 0, 0));
    EXPECT_EQ(Frame({&node}, {PointLight(CMatVector3(3, 0, 0), 3.0f)}).size(), 1u);
    const SScnShadowCaster* record = shadows_->FindCaster(&node);
    ASSERT_NE(record, nullptr);
    // The box ends at x 1: a light at 4.05 with range 3 just misses it.
    EXPECT_TRUE(Frame({&node}, {PointLight(CMatVector3(4.05f, 0, 0), 3.0f)}).empty());
    // The job is made for the light whether or not a caster is in reach, so code that walks the
    // jobs must cope with an empty caster list.
    ASSERT_EQ(shadows_->Jobs().size(), 1u);
    EXPECT_TRUE(shadows_->Jobs()[0].casters.empty());
    // The same address shows that the record was kept and not built anew, so its mesh data need
    // not be prepared again when the light comes back.
    EXPECT_EQ(shadows_->FindCaster(&node), record);
    // 3.95 - 3 = 0.95 lies inside the box's side at x 1, so the light reaches it again.
    EXPECT_EQ(Frame({&node}, {PointLight(CMatVector3(3.95f, 0, 0), 3.0f)}).size(), 1u);
    EXPECT_EQ(shadows_->FindCaster(&node), record);
    EXPECT_EQ(shadows_->Jobs()[0].casters.size(), 1u);
}

TEST_F(ScnStencilShadowsTest, ARecordNeverAddedAgainGoesOnThe242ndFrameNotThe241st)
{
    CCasterNode& node = Caster(*box_, CMatVector3(0, 0, 0));
    const std::vector<SScnLight> lights = {PointLight(CMatVector3(0, 4, 0), 6.0f)};
    Frame({&node}, lights);
    ASSERT_NE(shadows_->FindCaster(&node), nullptr);
    // A new record starts at 1, and each frame without the caster takes one off: 1 - 241 = -240 is
    // still kept, and the next frame's -241 is past the limit.
    EXPECT_EQ(shadows_->FindCaster(&node)->seen, 1);
    for (int frame = 1; frame <= 241; ++frame) {
        Frame({}, lights);
    }
    // The worker's record count and lookup are checked on both sides of the limit, so moving it by
    // a single frame in either direction fails the test.
    ASSERT_NE(shadows_->FindCaster(&node), nullptr);
    EXPECT_EQ(shadows_->FindCaster(&node)->seen, -240);
    Frame({}, lights);
    EXPECT_EQ(shadows_->FindCaster(&node), nullptr);
    EXPECT_EQ(shadows_->CasterCount(), 0u);
}

TEST_F(ScnStencilShadowsTest, TheSeenCounterClimbsToTwoHundredAndJumpsBackFromBelowZero)
{
    CCasterNode& node = Caster(*box_, CMatVector3(0, 0, 0));
    const std::vector<SScnLight> lights = {PointLight(CMatVector3(0, 4, 0), 6.0f)};
    // Five frames more than the cap, so a counter without a limit would show 205 here.
    for (int frame = 0; frame < 205; ++frame) {
        Frame({&node}, lights);
    }
    EXPECT_EQ(shadows_->FindCaster(&node)->seen, 200);
    for (int frame = 0; frame < 202; ++frame) {
        Frame({}, lights);
    }
    // 200 - 202 = -2: the counter passes zero without the record being dropped.
    EXPECT_EQ(shadows_->FindCaster(&node)->seen, -2);
    Frame({&node}, lights);
    // Counting up from -2 would give -1. A caster that returns from below zero starts again at 1,
    // the value of a fresh record.
    EXPECT_EQ(shadows_->FindCaster(&node)->seen, 1);
}

TEST_F(ScnStencilShadowsTest, UnderTheSunAloneTheCastersJobHasTheSunsPosition)
{
    CCasterNode& node = Caster(*box_, CMatVector3(0, 0, 0), 0x80);
    const CMatVector3 direction = Normalised(0.4f, -1.0f, 0.3f);
    const SDspDirectionalLight sun(direction);
    EXPECT_EQ(Frame({&node}, {}, &sun).size(), 1u);
    ASSERT_EQ(shadows_->Jobs().size(), 1u);
    const SScnShadowJob& job = shadows_->Jobs()[0];
    // -1 marks a job that belongs to no entry of the light vector. Code that indexes the lights by
    // it must test for this first.
    EXPECT_EQ(job.lightIndex, -1);
    EXPECT_EQ(job.technique, 1) << "flag 0x80 travels as the technique";
    EXPECT_EQ(job.extrusion, node.shadowExtent);
    // The sun is placed 500000 units out against its direction. Floats of that size lie about 0.03
    // apart, hence a tolerance of 0.5 where directions use 1e-4.
    ExpectNear(job.light.position, CMatVector3(direction.x * -500000.0f, direction.y * -500000.0f,
                                               direction.z * -500000.0f), 0.5f);
    ASSERT_EQ(job.casters.size(), 1u);
}

TEST_F(ScnStencilShadowsTest, AStrongLightBesideTheCasterBendsTheSunSixtyPercentTowardIt)
{
    CCasterNode& node = Caster(*box_, CMatVector3(0, 0, 0));
    // In the first case y goes from -0.447 to about -0.748, steeper than the sun, and is kept. In
    // the second it would rise from -0.976 to about -0.390, so it is held at -0.976.
    struct Case {
        CMatVector3 sun;
        CMatVector3 light;
        bool clamped;  // the bent direction would point further up than the sun's
    } cases[] = {
        {Normalised(1.0f, -0.5f, 0.0f), CMatVector3(1.0f, 3.0f, 0.0f), false},
        {Normalised(0.2f, -1.0f, 0.1f), CMatVector3(-2.0f, 0.0f, 0.5f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clamped);
        const SDspDirectionalLight sun(c.sun);
        // Range 20 at about 3 units: full strength, intensity 1.
        Frame({&node}, {PointLight(c.light, 20.0f)}, &sun);
        // The caster stands at the origin, so the direction from the light to it is the negated
        // light position.
        const CMatVector3 toCaster = Normalised(-c.light.x, -c.light.y, -c.light.z);
        // Six tenths of the way from the sun's direction to the light's, component by component.
        // The result is not of unit length and is normalised only after the clamp.
        CMatVector3 bent(c.sun.x + (toCaster.x - c.sun.x) * 0.6f, c.sun.y + (toCaster.y - c.sun.y) * 0.6f,
                         c.sun.z + (toCaster.z - c.sun.z) * 0.6f);
        // Guards the table itself: if someone edits the vectors so that a case no longer needs the
        // clamp, or suddenly does, this fails before the result is compared.
        EXPECT_EQ(bent.y > c.sun.y, c.clamped) << "the fixture's case";
        // The clamp acts on y before normalising. Doing it afterwards would give a different
        // direction, because the length changes with y.
        bent.y = std::min(bent.y, c.sun.y);
        // JobDirection also expects a single job, so the lamp bends the sun's job and does not add
        // one of its own.
        ExpectNear(JobDirection(), bent.GetNormalized());
        // The bent light still stands at the sun's distance and not at the lamp's place.
        EXPECT_EQ(shadows_->Jobs()[0].light.position.Length() > 499999.0f, true);
    }
}

TEST_F(ScnStencilShadowsTest, ALightAtTheBoxCentreKeepsTheSunsDirectionAndAFiniteVolume)
{
    CCasterNode& node = Caster(*box_, CMatVector3(0, 0, 0));
    const CMatVector3 direction = Normalised(0.3f, -1.0f, 0.2f);
    const SDspDirectionalLight sun(direction);
    // The light is at the box's centre, so the vector from it to the caster has length zero and
    // normalising it would divide by zero. The expected result is the unbent sun.
    const std::vector<SScnShadowVolumeItem> items = Frame({&node}, {PointLight(CMatVector3(0, 0, 0), 8.0f)}, &sun);
    ExpectNear(JobDirection(), direction);
    ASSERT_EQ(items.size(), 1u);
    const SScnShadowVolumeBatch& batch = shadows_->Generator().Batches()[0];
    // Without this the loop below would pass on an empty batch and prove nothing.
    ASSERT_GT(batch.vertexCount, 0u);
    // Three floats to a vertex. A single NaN in the direction would spread into the extruded
    // positions and be caught here.
    for (uint32_t i = 0; i < batch.vertexCount * 3; ++i) {
        ASSERT_TRUE(std::isfinite(batch.vertices[i])) << i;
    }
}

TEST_F(ScnStencilShadowsTest, AVersionFiveShadowMeshGetsItsFacesComputedAndAMeshWithoutEdgesNoShadow)
{
    std::unique_ptr<CScnResource> five = BoxResource(kUnitBox, 5);
    std::unique_ptr<CScnResource> edgeless = BoxResource(kUnitBox, 6, false);
    // Checks the fixture first: the version 5 file must lack faces yet have edges, or the test
    // would not reach the path that computes faces.
    ASSERT_EQ(five->GetMeshFile()->faces, nullptr);
    ASSERT_NE(five->GetMeshFile()->connectivity, nullptr);
    CCasterNode& withFive = Caster(*five, CMatVector3(0, 0, 0));
    CCasterNode& withoutEdges = Caster(*edgeless, CMatVector3(0, 0, 0));
    const std::vector<SScnLight> lights = {PointLight(CMatVector3(0, 4, 0), 6.0f)};
    const std::vector<SScnShadowVolumeItem> items = Frame({&withFive}, lights);
    const SScnShadowCaster* record = shadows_->FindCaster(&withFive);
    ASSERT_NE(record, nullptr);
    // The record's pointer refers to its own member when the file has no faces, and to the file's
    // data otherwise, as checked for version 6 below. A record copied by value would keep pointing
    // into the old one.
    EXPECT_EQ(record->faces, &record->computedFaces);
    // A box has six sides of two triangles each.
    EXPECT_EQ(record->computedFaces.count, 12u);
    ASSERT_EQ(items.size(), 1u);
    // Saved now because the next frame builds into the generator's batches again.
    const uint32_t fiveVertices = shadows_->Generator().Batches()[0].vertexCount;
    EXPECT_GT(fiveVertices, 0u);
    // The same volume as from the file's own faces.
    CCasterNode& withSix = Caster(*box_, CMatVector3(0, 0, 0));
    Frame({&withSix}, lights);
    EXPECT_EQ(shadows_->FindCaster(&withSix)->faces, box_->GetMeshFile()->faces);
    EXPECT_EQ(shadows_->Generator().Batches()[0].vertexCount, fiveVertices);

    // Without edges no record is made at all, so callers of FindCaster must expect null even for a
    // node they handed in.
    EXPECT_TRUE(Frame({&withoutEdges}, lights).empty());
    EXPECT_EQ(shadows_->FindCaster(&withoutEdges), nullptr);
}

TEST_F(ScnStencilShadowsTest, ANodeWhoseResourceChangesGetsItsRecordRebuilt)
{
    // Differs from the unit box only at the top, so the highest y alone tells whose mesh a record
    // holds.
    const CMatBox tall(CMatVector3(-1, -1, -1), CMatVector3(1, 3, 1));
    std::unique_ptr<CScnResource> other = BoxResource(tall);
    CCasterNode& node = Caster(*box_, CMatVector3(0, 0, 0));
    const std::vector<SScnLight> lights = {PointLight(CMatVector3(0, 6, 0), 9.0f)};
    Frame({&node}, lights);
    ASSERT_NE(shadows_->FindCaster(&node), nullptr);
    EXPECT_EQ(shadows_->FindCaster(&node)->resource, box_.get());
    for (int i = 0; i < 3; ++i) {
        Frame({&node}, lights);
    }
    // One frame before the loop and three in it, so a count of 1 after the swap can only come from
    // a new record.
    EXPECT_EQ(shadows_->FindCaster(&node)->seen, 4);
    // The node's address stays the same, so the worker has to compare the resource as well.
    // Otherwise it would go on using positions of the old mesh.
    node.resource = other.get();
    Frame({&node}, lights);
    const SScnShadowCaster* record = shadows_->FindCaster(&node);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->resource, other.get());
    EXPECT_EQ(record->seen, 1) << "a new record";
    // The tall box's own shadow mesh: its top corners at y 3.
    float top = -10.0f;
    for (uint32_t i = 0; i < record->vertexCount; ++i) {
        top = std::max(top, record->sourcePositions[i][1]);
    }
    EXPECT_EQ(top, 3.0f);
}

TEST_F(ScnStencilShadowsTest, ASkinnedCasterIsSkinnedFromTheCopiedBoneTransformsAndGetsItsFaces)
{
    tool::SMaterialRecord material;
    material.code = kDspMonoColorMaterialCode;
    CScnResource arm("character\\arm_ref_mesh.crf", 0, tool::MeshDescriptorBytes(tool::ArmDescriptor(material)));
    CScnAnimatedMeshNode node(arm, CMatMatrix43());
    node.flags = 0x10;
    const SBend bend(90.0f);
    // The pose is set before the bounds are refreshed and the frame is run, because the worker
    // skins from a copy of the bone transforms taken for that frame.
    bend.Apply(node.Pose());
    node.RefreshBounds();
    const std::vector<SScnLight> lights = {PointLight(CMatVector3(0.6f, 3, 0), 10.0f)};
    EXPECT_EQ(Frame({&node}, lights).size(), 1u);
    const SScnShadowCaster* record = shadows_->FindCaster(&node);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->skinned);
    EXPECT_EQ(record->faces, &record->computedFaces);
    EXPECT_EQ(record->computedFaces.count, tool::SArm::kClosedTriangles);
    ASSERT_EQ(record->vertexCount, tool::SArm::kClosedVertices);
    // The hand ring swung up about the elbow: x at the elbow, y the
    // forearm's length.
    float x = 0, y = 0;
    // Vertices 8 to 11 form the hand ring. Averaging the four gives its centre, which does not
    // depend on the ring's width.
    for (uint32_t c = 0; c < 4; ++c) {
        x += record->positions[8 + c][0] * 0.25f;
        y += record->positions[8 + c][1] * 0.25f;
    }
    EXPECT_NEAR(x, tool::SArm::kUpperLength, 1e-4f);
    EXPECT_NEAR(y, tool::SArm::kForeLength, 1e-4f);
    // Jobs point at this frame's skinned positions.
    ASSERT_EQ(shadows_->Jobs().size(), 1u);
    // The job borrows the record's array and does not copy it, so the record must outlive the job
    // and the array must not be resized while a build reads it.
    EXPECT_EQ(shadows_->Jobs()[0].casters[0].positions, record->positions.data());
    // Straightened, the next frame's copy follows the pose.
    const SBend straight(0.0f);
    straight.Apply(node.Pose());
    Frame({&node}, lights);
    y = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        y += record->positions[8 + c][1] * 0.25f;
    }
    // With the elbow straight the forearm lies along x, so the height has to go. A copy left from
    // the last frame would still give the forearm's length.
    EXPECT_NEAR(y, 0.0f, 1e-4f);
}

TEST_F(ScnStencilShadowsTest, DestroyedMidFrameItStopsWithItsGenerator)
{
    CCasterNode& node = Caster(*box_, CMatVector3(0, 0, 0));
    shadows_->Begin(view_->frustum);
    shadows_->SetCasters({&node});
    shadows_->Submit({PointLight(CMatVector3(0, 4, 0), 6.0f)}, nullptr);
    // Reset with the build possibly still running. The nodes and the mesh are alive at this point,
    // and TearDown's thread count then shows that the generator's thread ended too.
    shadows_.reset();
}

TEST_F(ScnStencilShadowsTest, CollectAndDrainWithoutAFrameInFlightReturnAtOnceAndDrainForgetsTheCasters)
{
    // SetUp collected the construction's frame: nothing is in flight.
    EXPECT_TRUE(shadows_->Collect().empty());
    // Drained twice to show that a drain with nothing in flight returns and may be repeated.
    shadows_->Drain();
    shadows_->Drain();
    EXPECT_TRUE(shadows_->Collect().empty());

    CCasterNode& node = Caster(*box_, CMatVector3(0, 0, 0));
    const std::vector<SScnLight> lights = {PointLight(CMatVector3(0, 4, 0), 6.0f)};
    EXPECT_EQ(Frame({&node}, lights).size(), 1u);
    // A frame submitted and drained, never collected.
    shadows_->Begin(view_->frustum);
    shadows_->SetCasters({&node});
    shadows_->Submit(lights, nullptr);
    shadows_->Drain();
    EXPECT_EQ(shadows_->CasterCount(), 0u);
    EXPECT_TRUE(shadows_->Jobs().empty());
    // Drain keeps the batches themselves but sets their counts to zero, so code that reads them
    // finds nothing to draw.
    for (const SScnShadowVolumeBatch& batch : shadows_->Generator().Batches()) {
        EXPECT_EQ(batch.vertexCount, 0u);
        EXPECT_EQ(batch.indexCount, 0u);
    }
    EXPECT_TRUE(shadows_->Collect().empty()) << "the drained frame is not handed out";
    // The worker goes on as new: the record is built again.
    EXPECT_EQ(Frame({&node}, lights).size(), 1u);
    ASSERT_NE(shadows_->FindCaster(&node), nullptr);
    // 1 and not 2: the record from before the drain was dropped and not carried on.
    EXPECT_EQ(shadows_->FindCaster(&node)->seen, 1);
}

// The list's side.
class ScnListShadowTest : public ScnStencilShadowsTest {
protected:
    void SetUp() override
    {
        ScnStencilShadowsTest::SetUp();
        renderer_ = std::make_unique<CScnShadowVolumeRenderer>();
    }
    void TearDown() override
    {
        // The list goes first, since its workers may still use the renderer and the casters. The
        // base then frees the nodes and waits for the threads to end.
        list_.reset();
        renderer_.reset();
        ScnStencilShadowsTest::TearDown();
    }
    CScnList& List(uint32_t workers, bool renderer = true)
    {
        // Static, so the table outlives any list made from it. Its first entries come back as the
        // processors of workers 0 and 1.
        static const int32_t kTable[4] = {-1, 0, 0, 0};
        // A second call replaces the list and ends the earlier one, so references returned before
        // are no longer valid.
        list_ = std::make_unique<CScnList>(100, renderer ? renderer_.get() : nullptr, kTable, workers);
        list_->Begin(*view_, 1.0f, 0.02f);
        return *list_;
    }
    CTestNode& TestNode(uint32_t flags, const CMatVector3& position)
    {
        testNodes_.push_back(std::make_unique<CTestNode>(flags, position));
        return *testNodes_.back();
    }
    void Pass(uint32_t mode)
    {
        // The list reads the mode from the view. The pass with mode 1 is the one that hands the
        // casters to the workers and collects what they built before.
        view_->renderMode = mode;
        list_->RenderPass(*view_);
    }

    std::unique_ptr<CScnShadowVolumeRenderer> renderer_;
    std::unique_ptr<CScnList> list_;
    std::vector<std::unique_ptr<CTestNode>> testNodes_;
};

TEST_F(ScnListShadowTest, WorkersComeOnlyWithARendererAndAtMostFour)
{
    // Six are asked for and four are made, the size of the processor table.
    EXPECT_EQ(List(6).WorkerCount(), 4u);
    EXPECT_EQ(list_->Worker(0).GetIdealProcessor(), -1);
    EXPECT_EQ(list_->Worker(1).GetIdealProcessor(), 0);
    EXPECT_EQ(List(2).WorkerCount(), 2u);
    EXPECT_EQ(List(6, false).WorkerCount(), 0u);
    // Casters go nowhere without workers.
    list_->AddNode(TestNode(0x10, CMatVector3(0, 0, 0)), nullptr);
    // The arrays can be read up to kMaxWorkers even when no worker exists, so the loop does not
    // depend on WorkerCount.
    for (uint32_t i = 0; i < CScnList::kMaxWorkers; ++i) {
        EXPECT_TRUE(list_->CasterArray(i).empty());
    }
}

TEST_F(ScnListShadowTest, CastersTakeTurnsAndTheTurnCarriesOverFrames)
{
    CScnList& list = List(2);
    CTestNode* first[3];
    for (CTestNode*& node : first) {
        node = &TestNode(0x10, CMatVector3(0, 0, 0));
        list.AddNode(*node, nullptr);
    }
    // The turn goes 0, 1, 0, so worker 1 is next when the second frame begins.
    EXPECT_EQ(list.CasterArray(0), (std::vector<CScnNode*>{first[0], first[2]}));
    EXPECT_EQ(list.CasterArray(1), (std::vector<CScnNode*>{first[1]}));
    Pass(1);
    EXPECT_TRUE(list.CasterArray(0).empty() && list.CasterArray(1).empty()) << "handed over";
    list.Begin(*view_, 2.0f, 0.02f);
    CTestNode* second[3];
    for (CTestNode*& node : second) {
        // Flag 0x80 makes a node a caster just as 0x10 does, and both kinds share the same turn.
        node = &TestNode(0x80, CMatVector3(0, 0, 0));
        list.AddNode(*node, nullptr);
    }
    // Continuing at worker 1, the turn goes 1, 0, 1. Restarting at 0 every frame would give worker
    // 0 the extra caster each time.
    EXPECT_EQ(list.CasterArray(1), (std::vector<CScnNode*>{second[0], second[2]}));
    EXPECT_EQ(list.CasterArray(0), (std::vector<CScnNode*>{second[1]}));
}

TEST_F(ScnListShadowTest, AHiddenCasterIsNotHandedOverOneOutOfViewIs)
{
    CScnList& list = List(1);
    CTestNode& hidden = TestNode(0x8000 | 0x10 | 0x1, CMatVector3(0, 0, 0));
    // The camera is at z -10 looking along +z, so this node is 30 units behind it. It is still
    // handed over, because a shadow can fall into view from a caster outside it.
    CTestNode& behind = TestNode(0x10 | 0x1, CMatVector3(0, 0, -40));
    EXPECT_FALSE(list.AddNode(hidden, nullptr));
    EXPECT_FALSE(list.AddNode(behind, nullptr)) << "out of view: not drawn";
    EXPECT_EQ(list.CasterArray(0), (std::vector<CScnNode*>{&behind}));
}

TEST_F(ScnListShadowTest, ListFlagTwoGivesTheWorkersTheSunOnly)
{
    for (const bool noLights : {false, true}) {
        SCOPED_TRACE(noLights);
        CScnList& list = List(1);
        list.SetFlags(CScnList::NoShadowLights, noLights);
        CDspContext environment;
        environment.SetDirectionalLight(SDspDirectionalLight(Normalised(0.2f, -1.0f, 0.1f)));
        list.SetEnvironment(environment);
        // All three lights are within range 8 of the box, so only the flag can keep them from the
        // caster.
        for (float x : {-1.0f, 0.0f, 1.0f}) {
            SDspLight light;
            DspMakePointLight(light, CMatColor(1, 1, 1), CMatVector3(x, 2, 0), 8.0f, 1.0f, 0);
            list.AddPointLight(light);
        }
        ASSERT_EQ(list.Lights().size(), 3u);
        CCasterNode& node = Caster(*box_, CMatVector3(0, 0, 0));
        list.AddNode(node, nullptr);
        Pass(1);
        // Wait for the worker's frame, then read what it was given.
        list.Worker(0).Collect();
        const SScnShadowCaster* record = list.Worker(0).FindCaster(&node);
        ASSERT_NE(record, nullptr);
        // The sun counts as an entry here: with the three point lights that makes four, and with
        // the flag it is the only one left.
        EXPECT_EQ(record->lights, (noLights ? std::vector<uint16_t>{0} : std::vector<uint16_t>{0, 1, 2, 3}));
        // The workers' sun points down twice as steeply as the environment's.
        const CMatVector3 given = Normalised(0.2f, -1.0f, 0.1f);
        // Only y is replaced before normalising again: about (0.195, -2, 0.098) becomes a y of
        // -0.994, where the environment's is -0.976.
        const CMatVector3 steep = Normalised(given.x, -2.0f, given.z);
        ASSERT_EQ(list.Worker(0).Jobs().size(), 1u);
        // Read from the direction and not from the position, since nearby lights can bend the
        // position. The direction must be the same in both rounds.
        const CMatVector3& direction = list.Worker(0).Jobs()[0].light.direction;
        EXPECT_NEAR(direction.x, steep.x, 1e-5f);
        EXPECT_NEAR(direction.y, steep.y, 1e-5f);
        EXPECT_NEAR(direction.z, steep.z, 1e-5f);
        // Ends the worker while this round's environment still exists, and before the next round
        // makes a new list.
        list_.reset();
    }
}

TEST_F(ScnListShadowTest, APrecomputedVolumeOutOfViewIsRefused)
{
    // No workers are needed: a precomputed volume goes straight to the list, which tests its box
    // against the view.
    CScnList& list = List(0);
    const CMatBox inView(CMatVector3(-1, -1, -1), CMatVector3(1, 1, 1));
    // The camera at z -10 looks along +z, so a box from z -31 to -29 lies wholly behind it.
    const CMatBox behind(CMatVector3(-1, -1, -31), CMatVector3(1, 1, -29));
    CDspStaticMesh seen(3, inView, nullptr, nullptr, 3, false);
    CDspStaticMesh unseen(3, behind, nullptr, nullptr, 3, false);
    SScnShadowVolumeItem item;
    item.mesh = &unseen;
    EXPECT_FALSE(list.AddShadowVolume(item));
    EXPECT_TRUE(list.ShadowVolumes().empty());
    item.mesh = &seen;
    EXPECT_TRUE(list.AddShadowVolume(item));
    EXPECT_EQ(list.ShadowVolumes().size(), 1u);
    list.Begin(*view_, 2.0f, 0.02f);
    EXPECT_TRUE(list.ShadowVolumes().empty()) << "emptied by Begin";
}

TEST_F(ScnListShadowTest, DrainedWorkersHoldNothingOfTheCastersWhoseMeshesGoRightAfter)
{
    // Casters big enough that their volumes take a while to build: the
    // meshes are freed right after the drain, while an undrained build
    // would still read them.
    const tool::SShadowGeometry grid = scntest::Tetrahedra(1500);
    const CMatBox box(CMatVector3(0, 0, 0), CMatVector3(150, 1, 23));
    std::unique_ptr<CScnResource> resource = ShadowResource(grid, box);
    CScnList& list = List(2);
    CDspContext environment;
    environment.SetDirectionalLight(SDspDirectionalLight(Normalised(0.2f, -1.0f, 0.1f)));
    list.SetEnvironment(environment);
    std::vector<CCasterNode*> casters;
    for (int i = 0; i < 6; ++i) {
        // Built by hand because Caster would give the node the unit box as bounds, far too small
        // for this mesh.
        nodes_.push_back(std::make_unique<CCasterNode>(resource.get(), CMatVector3(float(i) - 75.0f, 0, 0), box));
        casters.push_back(nodes_.back().get());
        list.AddNode(*casters.back(), nullptr);
    }
    Pass(1);
    // The drain must come before the resource is freed. It returns only when no worker reads the
    // casters' meshes any more.
    list.DrainShadows();
    resource.reset();
    // The nodes outlive the resource, so their pointers are cleared and a later frame cannot
    // follow them into freed memory.
    for (CCasterNode* node : casters) {
        node->resource = nullptr;
    }
    for (uint32_t w = 0; w < list.WorkerCount(); ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(list.Worker(w).CasterCount(), 0u);
        EXPECT_TRUE(list.Worker(w).Jobs().empty());
        EXPECT_TRUE(list.CasterArray(w).empty());
    }
    EXPECT_TRUE(list.ShadowVolumes().empty());
    // A second drain finds nothing in flight and must return without waiting.
    list.DrainShadows();
    // The next frame neither waits for the dropped build nor draws it.
    list.Begin(*view_, 2.0f, 0.02f);
    Pass(1);
    EXPECT_TRUE(list.ShadowVolumes().empty());
    // The frame after it shadows again.
    std::unique_ptr<CScnResource> cube = BoxResource(kUnitBox);
    list.Begin(*view_, 3.0f, 0.02f);
    list.AddNode(Caster(*cube, CMatVector3(0, 0, 0)), nullptr);
    Pass(1);
    list.Begin(*view_, 4.0f, 0.02f);
    // The cube's volume was built for the frame before. This pass collects it, although no caster
    // was added to the new frame.
    Pass(1);
    EXPECT_EQ(list.ShadowVolumes().size(), 1u);
    // The environment and the cube are locals that go at the end of the test body, before TearDown
    // runs, so the list and its workers must end here.
    list_.reset();
}

}  // namespace
