// The shadow volume generator thread: jobs handed over, built on the thread
// and collected on the calling one as static meshes over pooled buffers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "display/DspBuffer.h"
#include "display/DspIndices.h"
#include "display/DspVertices.h"
#include "materials/DspStaticMesh.h"
#include "scene/ScnShadowVolumeGenerator.h"
#include "tests/display/DspTestSupport.h"
#include "tests/scene/ScnShadowTestSupport.h"

namespace {

using scntest::LightAt;
using scntest::SShadowCaster;

// Transforms each vertex and grows the box around the results, so the box fits the turned or moved
// caster. Vertex 0 gives lo and hi their first values, hence a caster needs at least one vertex.
// The cube from -1 to 1 moved by (0, 3, 0) gives y 2 to 4.
CMatBox WorldBox(const SShadowCaster& caster, const CMatMatrix43& transform)
{
    CMatVector3 lo, hi;
    for (uint32_t i = 0; i < caster.VertexCount(); ++i) {
        const auto& p = caster.Positions()[i];
        const CMatVector3 w = transform.TransformPoint(CMatVector3(p[0], p[1], p[2]));
        if (i == 0) {
            lo = hi = w;
        } else {
            lo.Minimize(w);
            hi.Maximize(w);
        }
    }
    return CMatBox(lo, hi);
}

// Builds the job by pointing at the caster's own edge and face data instead of copying it. The
// caster must therefore outlive the frame that is handed over, and stay unchanged while the
// generator's thread reads it.
SScnShadowCasterJob CasterJob(const SShadowCaster& caster, const CMatMatrix43& transform = CMatMatrix43())
{
    SScnShadowCasterJob job;
    job.positions = caster.Positions();
    job.indices = caster.Indices();
    job.vertexCount = uint16_t(caster.VertexCount());
    job.indexCount = caster.IndexCount();
    job.transform = transform;
    // The box is in world space while the positions stay in the caster's space. The test of the
    // raised light replaces this box on its own to tell the two apart.
    job.bounds = WorldBox(caster, transform);
    job.edges = &caster.Edges();
    job.faces = &caster.Faces();
    return job;
}

// The first three vectors are the unchanged axes, the fourth is the move, so a point p ends at p +
// (x, y, z).
CMatMatrix43 Translation(float x, float y, float z)
{
    return CMatMatrix43(CMatVector3(1, 0, 0), CMatVector3(0, 1, 0), CMatVector3(0, 0, 1), CMatVector3(x, y, z));
}

// The volume of one caster built directly, in its own space.
void BuildDirect(CDspShadowVolumeMesh& mesh, const SShadowCaster& caster, const CMatVector3& light, float extrusion,
                 float bias)
{
    SDspLight l;
    l.position = light;
    // The identity and the final false keep the volume in the caster's space. A test that compares
    // it with a batch must first bring the light into that space, and then move the vertices back
    // into the world.
    mesh.Build(l, CMatMatrix43(), caster.Positions(), caster.VertexCount(), caster.Indices(), caster.IndexCount(),
               caster.Edges().data(), uint32_t(caster.Edges().size()), caster.Faces(), extrusion, bias, false);
}

// Gives each test a device, a cube and a running generator of its own. The tests go through Frame
// and then read either the returned items or the generator's batches, which hold the same volumes
// as plain arrays.
class ScnShadowVolumeGeneratorTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        config_.logCalls = false;
        DisplayTest::SetUp();
        MakeDevice();
        cube = scntest::LoadCaster(tool::BoxGeometry({-1, -1, -1}, {1, 1, 1}));
        generator = std::make_unique<CScnShadowVolumeGenerator>(0);
    }
    void TearDown() override
    {
        // The generator goes before the display, because its meshes use buffers from the display's
        // pool. Left to the member's own destruction it would go only after TearDown had taken the
        // display away.
        generator.reset();
        DisplayTest::TearDown();
    }
    // One frame: the hand-over, then Collect.
    std::vector<SScnShadowVolumeItem> Frame(const std::vector<SScnShadowJob>& jobs)
    {
        // HandOver starts the thread's work and Collect brings in the result, so the two must come
        // in this order and as a pair. The jobs are held by the caller across both calls.
        generator->HandOver(jobs, CMatFrustum());
        std::vector<SScnShadowVolumeItem> items;
        // The list starts empty here, so the returned count and the size of the list have to
        // agree.
        const uint32_t count = generator->Collect(items);
        EXPECT_EQ(count, items.size());
        return items;
    }
    SShadowCaster cube;
    std::unique_ptr<CScnShadowVolumeGenerator> generator;
};

// The thread runs from construction on, before any job is handed over. The 0 given to the
// constructor in SetUp comes back as the ideal processor.
TEST_F(ScnShadowVolumeGeneratorTest, TheThreadIsNamedAndPlaced)
{
    EXPECT_TRUE(generator->IsRunning());
    EXPECT_EQ("Shadow volume generator", generator->GetName());
    EXPECT_EQ(0, generator->GetIdealProcessor());
}

TEST_F(ScnShadowVolumeGeneratorTest, AnEmptyJobListCollectsNothingRightAfterTheRoundTrip)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Frame({}).empty());
    // The limit is generous for a loaded machine, yet it fails if Collect sits waiting for a
    // volume that an empty list never yields.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(generator->Batches().empty());
}

TEST_F(ScnShadowVolumeGeneratorTest, ALightBelowTheCasterTopIsRaisedAQuarterOfItsHeightAboveIt)
{
    // The caster spans y 1 to 5 in the world: the light goes to 5 + 1.
    const CMatMatrix43 place = CMatMatrix43(CMatVector3(1, 0, 0), CMatVector3(0, 2, 0), CMatVector3(0, 0, 1),
                                            CMatVector3(0, 3, 0));
    // Uniform scale is asked for: a stretched y shows only in the box here.
    std::vector<SScnShadowJob> jobs = {SScnShadowJob(0, 4, LightAt(6, 2, 1), 40.0f)};
    // The transform only moves the cube, so its own vertices span y 2 to 4, while the box set on
    // the next line spans 1 to 5. A height taken from the vertices would put the light at 4 + 0.5
    // instead of 6, which tells the two sources apart.
    jobs[0].casters.push_back(CasterJob(cube, Translation(0, 3, 0)));
    jobs[0].casters[0].bounds = WorldBox(cube, place);
    const auto items = Frame(jobs);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(4, items[0].lightIndex);

    CDspShadowVolumeMesh expected(false);
    // The raised light is at y 6 in the world. The caster is moved up by 3, so in its own space
    // the light is at 6 - 3 = 3.
    BuildDirect(expected, cube, CMatVector3(6, 6 - 3, 1), 40.0f, 0.02f);
    const SScnShadowVolumeBatch& batch = generator->Batches()[0];
    ASSERT_EQ(expected.vertexCount, batch.vertexCount);
    ASSERT_EQ(expected.IndexCount(), batch.indexCount);
    for (uint32_t i = 0; i < batch.vertexCount; ++i) {
        // The direct volume is in the caster's space and the batch in the world, so the caster's
        // move of 3 is added to the expected y.
        EXPECT_FLOAT_EQ(expected.Vertices()[i * 3 + 1] + 3, batch.vertices[i * 3 + 1]) << i;
    }
}

TEST_F(ScnShadowVolumeGeneratorTest, TheTechniqueFlagChoosesTheBiasAndTravelsWithTheItem)
{
    for (uint8_t technique : {uint8_t(0), uint8_t(1)}) {
        std::vector<SScnShadowJob> jobs = {SScnShadowJob(technique, 2, LightAt(5, 3, 2), 40.0f)};
        jobs[0].casters.push_back(CasterJob(cube));
        const auto items = Frame(jobs);
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ(technique, items[0].technique);
        EXPECT_EQ(0, items[0].clipNear);
        CDspShadowVolumeMesh expected(false);
        BuildDirect(expected, cube, CMatVector3(5, 3, 2), 40.0f, technique ? 0.07f : 0.02f);
        const SScnShadowVolumeBatch& batch = generator->Batches()[0];
        ASSERT_EQ(expected.vertexCount, batch.vertexCount);
        // With an identity transform the caster's space is the world, so the floats can be
        // compared exactly. The vertex count is asserted first, because it sets how many floats
        // are read from both arrays.
        EXPECT_TRUE(std::equal(expected.Vertices(), expected.Vertices() + expected.vertexCount * 3,
                               batch.vertices.data()));
    }
}

// One job with two casters gives one item and one batch. The light at (2, 9, 3) is well above
// both, so it isn't raised and can be checked by plain subtraction.
TEST_F(ScnShadowVolumeGeneratorTest, TwoCastersShareOneWorldSpaceBatchWithOffsetIndices)
{
    const SShadowCaster tetra = scntest::LoadCaster(scntest::Tetrahedra(1));
    std::vector<SScnShadowJob> jobs = {SScnShadowJob(0, 0, LightAt(2, 9, 3), 40.0f)};
    jobs[0].casters.push_back(CasterJob(cube, Translation(-3, 0, 0)));
    jobs[0].casters.push_back(CasterJob(tetra, Translation(4, 0, 1)));
    const auto items = Frame(jobs);
    ASSERT_EQ(1u, items.size());

    CDspShadowVolumeMesh first(false), second(false);
    // Each caster sees the light less its own move: (2, 9, 3) - (-3, 0, 0) = (5, 9, 3) for the
    // cube, and (2, 9, 3) - (4, 0, 1) = (-2, 9, 2) for the tetrahedron.
    BuildDirect(first, cube, CMatVector3(5, 9, 3), 40.0f, 0.02f);
    BuildDirect(second, tetra, CMatVector3(-2, 9, 2), 40.0f, 0.02f);
    const SScnShadowVolumeBatch& batch = generator->Batches()[0];
    ASSERT_EQ(first.vertexCount + second.vertexCount, batch.vertexCount);
    ASSERT_EQ(first.IndexCount() + second.IndexCount(), batch.indexCount);
    for (uint32_t i = 0; i < first.IndexCount(); ++i) {
        EXPECT_EQ(first.Indices()[i], batch.indices[i]) << i;
    }
    for (uint32_t i = 0; i < second.IndexCount(); ++i) {
        // The second caster's indices start at 0 in its own volume. In the batch its vertices
        // follow those of the first, so each index is raised by the first volume's vertex count.
        EXPECT_EQ(second.Indices()[i] + first.vertexCount, batch.indices[first.IndexCount() + i]) << i;
    }
    // World space: the second caster's first vertex moved by its transform.
    EXPECT_FLOAT_EQ(second.Vertices()[0] + 4, batch.vertices[first.vertexCount * 3]);
    EXPECT_FLOAT_EQ(second.Vertices()[2] + 1, batch.vertices[first.vertexCount * 3 + 2]);
    // The expected bounds are gathered from the batch itself and so cover the extruded volume, not
    // just the casters. The start values are far outside the scene, so the first vertex replaces
    // them.
    CMatVector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (uint32_t i = 0; i < batch.vertexCount; ++i) {
        const CMatVector3 p(batch.vertices[i * 3], batch.vertices[i * 3 + 1], batch.vertices[i * 3 + 2]);
        lo.Minimize(p);
        hi.Maximize(p);
    }

    // The item's mesh draws the batch: its buffers hold it.
    const CDspMesh& mesh = *items[0].mesh;
    EXPECT_EQ(batch.vertexCount, mesh.vertexCount);
    EXPECT_EQ(batch.indexCount / 3, mesh.primitiveCount);
    EXPECT_EQ(lo.x, mesh.boundsMin.x);
    EXPECT_EQ(lo.y, mesh.boundsMin.y);
    EXPECT_EQ(hi.x, mesh.boundsMax.x);
    EXPECT_EQ(hi.z, mesh.boundsMax.z);
    CDspIndices* indices = mesh.GetIndices();
    ASSERT_NE(nullptr, indices);
    EXPECT_EQ(11u, indices->Flags());
    EXPECT_EQ(11u, mesh.GetVertices(0)->Flags());
    auto* stored = static_cast<const uint16_t*>(indices->Lock());
    ASSERT_NE(nullptr, stored);
    // The range is bounded by batch.indexCount and not by the size of the vector, since the count
    // is what says how many indices belong to this batch.
    EXPECT_TRUE(std::equal(batch.indices.begin(), batch.indices.begin() + batch.indexCount, stored));
    indices->Unlock();
}

// The first job holds a large caster, the same one again and then a cube. The second job holds
// only a cube and shows that a full batch doesn't affect the one after it.
TEST_F(ScnShadowVolumeGeneratorTest, CastersBeyondSixteenBitIndicesAreLeftOut)
{
    const SShadowCaster large = scntest::LoadCaster(scntest::Tetrahedra(3400));
    CDspShadowVolumeMesh alone(false);
    BuildDirect(alone, large, CMatVector3(40, 80, 60), 40.0f, 0.02f);
    // 65535 / 2 is 32767, so one volume has at least 32768 vertices and two have at least 65536,
    // one more than the limit. The next check makes sure that a single one still fits.
    ASSERT_GT(alone.vertexCount, 65535u / 2) << "two do not fit";
    ASSERT_LE(alone.vertexCount, 65535u);
    std::vector<SScnShadowJob> jobs = {SScnShadowJob(0, 1, LightAt(40, 80, 60), 40.0f),
                                       SScnShadowJob(0, 2, LightAt(40, 80, 60), 40.0f)};
    jobs[0].casters.push_back(CasterJob(large));
    jobs[0].casters.push_back(CasterJob(large, Translation(0, 0, 200)));
    // The cube comes after the caster that doesn't fit, and the batch is still expected to hold
    // the first caster alone.
    jobs[0].casters.push_back(CasterJob(cube));
    jobs[1].casters.push_back(CasterJob(cube));
    const auto items = Frame(jobs);
    ASSERT_EQ(2u, items.size());
    const SScnShadowVolumeBatch& batch = generator->Batches()[0];
    EXPECT_EQ(alone.vertexCount, batch.vertexCount) << "only the first";
    EXPECT_EQ(alone.IndexCount(), batch.indexCount);
    EXPECT_EQ(2, items[1].lightIndex);
    EXPECT_GT(generator->Batches()[1].vertexCount, 0u) << "the next job starts afresh";
}

TEST_F(ScnShadowVolumeGeneratorTest, ATurnedCasterScaledByTwoSeesTheLightInItsOwnSpace)
{
    // Turned 30 degrees about y, scaled by 2, moved: the light's place in
    // the caster's space is (1.5, 2, 0.7), which lights x max and y max but
    // not z max; a light brought in divided by s (not s squared) would be at
    // z 1.4 and light z max too.
    const float c = std::cos(0.5235988f) * 2, s = std::sin(0.5235988f) * 2;
    // The scale is in c and s, about 1.732 and 1, and in the 2 on the y axis, so it is the same in
    // all directions.
    const CMatMatrix43 transform(CMatVector3(c, 0, -s), CMatVector3(0, 2, 0), CMatVector3(s, 0, c),
                                 CMatVector3(10, 0, -5));
    const CMatVector3 local(1.5f, 2, 0.7f);
    // The light's world height is 2 x 2 = 4 and the caster's top is at 1 x 2 = 2. The light is
    // thus above the caster and is used where it stands, without being raised.
    const CMatVector3 world = transform.TransformPoint(local);
    std::vector<SScnShadowJob> jobs = {SScnShadowJob(0, 0, LightAt(world.x, world.y, world.z), 40.0f)};
    jobs[0].casters.push_back(CasterJob(cube, transform));
    const auto items = Frame(jobs);
    ASSERT_EQ(1u, items.size());

    // The same caster built from its world-space positions and faces.
    std::vector<SDspShadowPosition> positions;
    for (uint32_t i = 0; i < cube.VertexCount(); ++i) {
        const auto& p = cube.Positions()[i];
        const CMatVector3 w = transform.TransformPoint(CMatVector3(p[0], p[1], p[2]));
        positions.push_back({w.x, w.y, w.z, 1});
    }
    SDspShadowFaces faces;
    // Normals and centroids must be in the same space as the light they are tested against. The
    // cube's own faces are in its local space, so new ones are computed from the world positions.
    faces.Compute(cube.Indices(), positions.data(), cube.IndexCount());
    SDspLight light;
    light.position = world;
    CDspShadowVolumeMesh direct(false);
    direct.Build(light, CMatMatrix43(), positions.data(), uint32_t(positions.size()), cube.Indices(),
                 cube.IndexCount(), cube.Edges().data(), uint32_t(cube.Edges().size()), faces, 40.0f, 0.02f, false);
    const SScnShadowVolumeBatch& batch = generator->Batches()[0];
    EXPECT_EQ(6u * 6 + 12 * 3, batch.indexCount) << "six silhouette edges";
    ASSERT_EQ(direct.IndexCount(), batch.indexCount);
    // Which faces and edges were picked shows in the indices, so these are compared one by one.
    // The vertices come about through different spaces and rounding, so only their number is
    // compared.
    EXPECT_TRUE(std::equal(direct.Indices(), direct.Indices() + direct.IndexCount(), batch.indices.begin()));
    EXPECT_EQ(direct.vertexCount, batch.vertexCount);
}

// The generator switches between sets of meshes from frame to frame. A mesh collected in one frame
// must stay drawable, with the same buffer and content, through the next frame, and its buffers
// are taken again in the frame after that.
TEST_F(ScnShadowVolumeGeneratorTest, TheLastFramesMeshesStayUntilTheirSetIsCurrentAgain)
{
    std::vector<SScnShadowJob> jobs = {SScnShadowJob(0, 0, LightAt(5, 3, 2), 40.0f)};
    jobs[0].casters.push_back(CasterJob(cube));
    const auto first = Frame(jobs);
    ASSERT_EQ(1u, first.size());
    const uint32_t firstSet = generator->CurrentSet();
    const CDspMesh* mesh = first[0].mesh;
    CDspVertices* vertices = mesh->GetVertices(0);
    const uint32_t vertexCount = mesh->vertexCount;
    std::vector<float> before(vertexCount * 3);
    void* data = nullptr;
    // The content is copied out now, because the comparison after the second frame needs the bytes
    // as they were. The lock is read-only and must be released before the buffer is used further.
    ASSERT_TRUE(DspBufferManager()->LockVertexBufferReadOnly(vertices->BufferId(), data));
    std::memcpy(before.data(), data, before.size() * 4);
    DspBufferManager()->UnlockVertexBuffer(vertices->BufferId());

    // Frame k + 1 with another light and caster count.
    std::vector<SScnShadowJob> other = {SScnShadowJob(0, 1, LightAt(-5, 1, 0), 40.0f)};
    other[0].casters.push_back(CasterJob(cube, Translation(0, 0, 4)));
    other[0].casters.push_back(CasterJob(cube, Translation(0, 0, -4)));
    const auto second = Frame(other);
    ASSERT_EQ(1u, second.size());
    EXPECT_NE(firstSet, generator->CurrentSet());
    EXPECT_NE(mesh, second[0].mesh);
    // Under AddressSanitizer a freed mesh or buffer would show here.
    EXPECT_EQ(vertexCount, mesh->vertexCount);
    EXPECT_EQ(vertices, mesh->GetVertices(0));
    ASSERT_TRUE(DspBufferManager()->LockVertexBufferReadOnly(vertices->BufferId(), data));
    EXPECT_EQ(0, std::memcmp(before.data(), data, before.size() * 4));
    DspBufferManager()->UnlockVertexBuffer(vertices->BufferId());

    // Frame k + 2 takes the first set again: its buffers are reused.
    const auto third = Frame(jobs);
    // The first frame's mesh is not read any more from here on, as its set is being filled again.
    // Only the address of its vertices is compared.
    ASSERT_EQ(1u, third.size());
    EXPECT_EQ(firstSet, generator->CurrentSet());
    EXPECT_EQ(vertices, third[0].mesh->GetVertices(0));
}

TEST_F(ScnShadowVolumeGeneratorTest, DestroyedWhileBuildingItIsGoneWithinOneWait)
{
    const SShadowCaster large = scntest::LoadCaster(scntest::Tetrahedra(2000));
    std::vector<SScnShadowJob> jobs;
    for (int l = 0; l < 4; ++l) {
        // Four lights at x 0, 40, 80 and 120 with four casters each make sixteen large builds,
        // enough work for the thread to be busy when the generator is destroyed.
        jobs.emplace_back(0, l, LightAt(float(40 * l), 80, 60), 40.0f);
        for (int k = 0; k < 4; ++k) {
            jobs.back().casters.push_back(CasterJob(large, Translation(0, 0, float(200 * k))));
        }
    }
    using Clock = std::chrono::steady_clock;
    const auto roundStart = Clock::now();
    // A full frame is timed first on the same machine. The limit below scales with it, as a fixed
    // time would fail on slow builds.
    Frame(jobs);
    const auto round = Clock::now() - roundStart;

    // There is no Collect after this hand-over, so the reset meets the thread with work in hand.
    // The jobs and the caster are locals that outlive the reset, and the thread may still read
    // them until it ends.
    generator->HandOver(jobs, CMatFrustum());
    const auto start = Clock::now();
    generator.reset();
    const auto gone = Clock::now() - start;
    // The build under way, then at most one 50 ms wait (and slack for a
    // loaded machine).
    EXPECT_LT(gone, round + std::chrono::milliseconds(50 + 250));
}

}  // namespace
