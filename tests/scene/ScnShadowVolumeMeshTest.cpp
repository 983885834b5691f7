// Shadow volume meshes built from mesh files of the tools' writer: which
// faces make the caps and the silhouette, closure, distances, reuse of the
// arrays, edges from damaged files, the face block against computed faces,
// and the upload into buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/BaseLog.h"
#include "display/DspIndices.h"
#include "display/DspLight.h"
#include "display/DspVertices.h"
#include "scene/ScnShadowVolumeMesh.h"
#include "tests/display/DspTestSupport.h"
#include "tests/scene/ScnShadowTestSupport.h"

namespace {

using scntest::LightAt;
using scntest::SShadowCaster;

// The settings of a build, with defaults that suit most tests: 40 units of extrusion, a bias of
// 0.02 and a result in the caster's own space.
struct SBuild {
    float extrusion = 40.0f;
    float bias = 0.02f;
    bool worldSpace = false;
    CMatMatrix43 transform;
};

// Runs a build from a caster's data. A test can pass a list of its own in place of the caster's
// edges, to feed in swapped or damaged ones, while positions, indices and faces still come from
// the caster.
void Build(CDspShadowVolumeMesh& mesh, const SShadowCaster& caster, const SDspLight& light, const SBuild& b = {},
           const std::vector<SDspShadowEdge>* edges = nullptr)
{
    const std::vector<SDspShadowEdge>& list = edges ? *edges : caster.Edges();
    mesh.Build(light, b.transform, caster.Positions(), caster.VertexCount(), caster.Indices(), caster.IndexCount(),
               list.data(), uint32_t(list.size()), caster.Faces(), b.extrusion, b.bias, b.worldSpace);
}

// Resolves the indices into corner points. The silhouette and the caps keep separate vertices, so
// neighbouring faces don't share indices where they meet, and a check for closure has to compare
// the points.
std::vector<std::array<scntest::SPoint, 3>> Triangles(const CDspShadowVolumeMesh& mesh)
{
    return scntest::Triangles(mesh.Vertices(), mesh.Indices(), mesh.IndexCount());
}

// The device is needed by the tests that ask for buffers. The others only read the arrays that
// Build leaves in the mesh.
class ScnShadowVolumeMeshTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        cube = scntest::LoadCaster(tool::BoxGeometry({-1, -1, -1}, {1, 1, 1}));
    }
    SShadowCaster cube;
};

TEST_F(ScnShadowVolumeMeshTest, CubeVolumesHaveTheirSilhouetteAndCapsAndAreClosed)
{
    struct Case {
        float light[3];
        uint32_t quads, nearTriangles, farTriangles;
    };
    // A face is lit when the light is on its outer side. (5, 3, 2) is beyond x, y and z max: three
    // lit faces with 6 triangles, bordered by 6 edges. (5, 0, 0) lights x max alone: 2 triangles
    // and 4 edges. The last light does the same for y min.
    const Case cases[] = {
        {{5, 3, 2}, 6, 6, 6},
        {{5, 0, 0}, 4, 2, 10},
        {{0.25f, -4, 0.5f}, 4, 2, 10},
    };
    for (const Case& c : cases) {
        CDspShadowVolumeMesh mesh(false);
        Build(mesh, cube, LightAt(c.light[0], c.light[1], c.light[2]));
        // Caps first by count: all twelve triangles are in one cap or the other.
        EXPECT_EQ(mesh.IndexCount(), c.quads * 6 + (c.nearTriangles + c.farTriangles) * 3) << c.light[0];
        // Each silhouette edge gives a quad of two triangles, and each of the cube's 12 triangles
        // lands in one cap. The first case has 6 x 2 + 12 = 24 triangles, the other two have 4 x 2
        // + 12 = 20.
        EXPECT_EQ(mesh.primitiveCount, c.quads * 2 + 12) << c.light[0];
        // Each silhouette vertex twice, each cap vertex once per cap.
        EXPECT_EQ(0u, scntest::OpenEdges(Triangles(mesh))) << c.light[0];
    }
}

TEST_F(ScnShadowVolumeMeshTest, TheOppositeEdgeConventionLeavesTheVolumeOpen)
{
    std::vector<SDspShadowEdge> reversed = cube.Edges();
    // The same edges still separate lit from unlit faces, but the order of the two faces decides
    // how the quad is wound. Swapped, the quads turn the wrong way and no longer match the caps.
    for (SDspShadowEdge& e : reversed) {
        std::swap(e.firstFace, e.secondFace);
    }
    CDspShadowVolumeMesh mesh(false);
    Build(mesh, cube, LightAt(5, 3, 2), {}, &reversed);
    EXPECT_GT(scntest::OpenEdges(Triangles(mesh)), 0u);
}

// The arm has no silhouette that can be counted by hand, so the test relies on closure, seen from
// lights on different sides.
TEST_F(ScnShadowVolumeMeshTest, TheArmFromItsDescriptorGivesAClosedVolume)
{
    const SShadowCaster arm = scntest::LoadArmCaster();
    for (const auto& l : {LightAt(0.7f, 3, 1), LightAt(-2, 0.5f, -1), LightAt(3, -1, 0.2f)}) {
        CDspShadowVolumeMesh mesh(false);
        Build(mesh, arm, l);
        // A mesh with nothing in it has no open edges either. Asking for more than 20 triangles
        // first keeps the closure check from passing on an empty volume.
        EXPECT_GT(mesh.IndexCount(), 20u * 3);
        EXPECT_EQ(0u, scntest::OpenEdges(Triangles(mesh))) << l.position.x;
    }
}

TEST_F(ScnShadowVolumeMeshTest, AllFacesTowardTheLightGiveTheNearCapOnly)
{
    // A single triangle's edges have one face each and are not written: a
    // two-sided sheet facing the light shows the rule with real edges.
    tool::SShadowGeometry sheet;
    sheet.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    // Both triangles are wound so that their normals point along +y, toward the light at y 5. They
    // share the edge between vertices 1 and 2, the one edge in the list. With both its faces lit
    // it is no silhouette, so no quad is made.
    sheet.indices = {0, 2, 1, 1, 2, 3};
    const SShadowCaster caster = scntest::LoadCaster(sheet);
    ASSERT_EQ(1u, caster.Edges().size());
    CDspShadowVolumeMesh mesh(false);
    Build(mesh, caster, LightAt(0.3f, 5, 0.4f));
    EXPECT_EQ(6u, mesh.IndexCount()) << "no quads, no far cap";
    EXPECT_EQ(4u, mesh.vertexCount);
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        // The bias moves a vertex by 0.02 along the ray from the light, so its y can change by
        // 0.02 at most. The remaining 0.001 allows for rounding.
        EXPECT_NEAR(0.0f, mesh.Vertices()[i * 3 + 1], 0.021f) << "near cap at the surface";
    }
}

// A point is inside a closed volume if a ray from it crosses the surface an odd number of times.
// This checks the volume as a whole, whatever way its triangles are arranged.
TEST_F(ScnShadowVolumeMeshTest, GroundBehindTheCubeIsInsideItsVolumeAndBesideItOutside)
{
    CDspShadowVolumeMesh mesh(false);
    Build(mesh, cube, LightAt(5, 3, 2));
    const auto triangles = Triangles(mesh);
    // The line from the light through the centre meets the ground y = -2 at
    // t = 5 / 3.
    const float t = 5.0f / 3.0f;
    // At t = 5 / 3 the y is 3 - 5 = -2, and the point is about (-3.33, -2, -1.33), in the shadow
    // of the cube's centre.
    const scntest::SPoint behind = {5 - 5 * t, -2, 2 - 2 * t};
    const scntest::SPoint beside = {behind[0], -2, behind[2] + 5};
    // At t = 10 the point is about 61.6 from the light. The cube's farthest corner is about 7.8
    // away and is pushed out by 40.02, so the volume ends at about 47.8.
    const scntest::SPoint past = {5 - 5 * 10.0f, 3 - 3 * 10.0f, 2 - 2 * 10.0f};  // beyond the far cap
    // The rays are skewed against the cube's axes, because one that runs along an edge could count
    // it twice or not at all. Three directions must agree.
    const scntest::SPoint directions[] = {{0.123f, 0.987f, 0.456f}, {-0.7f, 0.2f, 0.3f}, {0.1f, -0.9f, -0.35f}};
    for (const auto& d : directions) {
        EXPECT_EQ(1u, scntest::Crossings(triangles, behind, d) % 2) << "inside";
        EXPECT_EQ(0u, scntest::Crossings(triangles, beside, d) % 2) << "outside";
        EXPECT_EQ(0u, scntest::Crossings(triangles, past, d) % 2) << "past the extrusion";
    }
}

// Finds the cube corner that each volume vertex came from, by testing whether the vertex lies on
// the light's ray through that corner at one of the two allowed distances.
TEST_F(ScnShadowVolumeMeshTest, FarVerticesLieExtrusionPlusBiasAndNearOnesBiasFromTheirSource)
{
    CDspShadowVolumeMesh mesh(false);
    const SDspLight light = LightAt(5, 3, 2);
    Build(mesh, cube, light);
    uint32_t nearCount = 0, farCount = 0, exactFarCount = 0;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const float* v = mesh.Vertices() + i * 3;
        bool placed = false;
        for (uint32_t s = 0; s < cube.VertexCount() && !placed; ++s) {
            const auto& p = cube.Positions()[s];
            const CMatVector3 from(p[0] - light.position.x, p[1] - light.position.y, p[2] - light.position.z);
            const CMatVector3 direction = from.GetNormalized();
            const CMatVector3 off(v[0] - p[0], v[1] - p[1], v[2] - p[2]);
            const float along = off.Dot(direction);
            // What remains after taking away the part along the ray. An error in the length of the
            // direction moves a vertex along the ray and leaves this near zero, so a larger rest
            // means that the corner is not the source.
            const CMatVector3 side(off.x - direction.x * along, off.y - direction.y * along,
                                   off.z - direction.z * along);
            if (side.Length() > 1e-3f) {
                continue;
            }
            // The silhouette's within the fast inverse square root's 0.18 %.
            if (std::fabs(along - 0.02f) < 0.02f * 0.0018f) {
                ++nearCount;
                placed = true;
            } else if (std::fabs(along - 40.02f) < 40.02f * 0.0018f) {
                ++farCount;
                // Cap vertices are expected within 1e-4 of 40.02, while the tolerance above allows
                // about 0.072 at that distance. Counting the close ones separately shows that the
                // caps are placed more exactly than the silhouette.
                exactFarCount += std::fabs(along - 40.02f) < 1e-4f;
                placed = true;
            }
        }
        EXPECT_TRUE(placed) << "vertex " << i;
    }
    // Silhouette: 6 vertices near and far; near cap 7, far cap 7 (exact).
    EXPECT_EQ(13u, nearCount);
    // The light sees three faces of the cube, which touch 7 of its 8 corners, and the three unlit
    // faces touch 7 as well. With the 6 silhouette corners this makes 6 + 7 = 13 vertices near and
    // 13 far.
    EXPECT_EQ(13u, farCount);
    // At least seven and not exactly seven, since a silhouette vertex may also happen to land this
    // close.
    EXPECT_GE(exactFarCount, 7u);
}

TEST_F(ScnShadowVolumeMeshTest, ASmallerBuildReusesTheArraysAndCountsOnlyItself)
{
    tool::SShadowGeometry tetra = scntest::Tetrahedra(1);
    const SShadowCaster small = scntest::LoadCaster(tetra);
    CDspShadowVolumeMesh fresh(false);
    Build(fresh, small, LightAt(0.2f, 4, 0.3f));

    CDspShadowVolumeMesh mesh(false);
    Build(mesh, cube, LightAt(5, 3, 2));
    // The addresses are taken after the larger build. The smaller one then fits in what is there
    // and must not allocate, so the addresses have to stay the same.
    const void* vertices = mesh.VertexStorage();
    const void* indices = mesh.IndexStorage();
    const void* lit = mesh.LitStorage();
    Build(mesh, small, LightAt(0.2f, 4, 0.3f));
    EXPECT_EQ(vertices, mesh.VertexStorage());
    EXPECT_EQ(indices, mesh.IndexStorage());
    EXPECT_EQ(lit, mesh.LitStorage());
    EXPECT_EQ(fresh.vertexCount, mesh.vertexCount);
    EXPECT_EQ(fresh.primitiveCount, mesh.primitiveCount);
    ASSERT_EQ(fresh.IndexCount(), mesh.IndexCount());
    // Equality with a mesh that was never used before shows that nothing of the cube's larger
    // volume is left in the counted part of the arrays.
    EXPECT_TRUE(std::equal(fresh.Indices(), fresh.Indices() + fresh.IndexCount(), mesh.Indices()));
    EXPECT_TRUE(std::equal(fresh.Vertices(), fresh.Vertices() + fresh.vertexCount * 3, mesh.Vertices()));
}

TEST_F(ScnShadowVolumeMeshTest, EdgesNamingFacesOrVerticesTheMeshHasNotAreSkipped)
{
    CDspShadowVolumeMesh plain(false);
    Build(plain, cube, LightAt(5, 3, 2));
    // The cube has 12 faces, numbered 0 to 11, so n is the first number past the end and n + 1 the
    // one after it.
    const uint32_t n = cube.Faces().count;
    struct Case {
        const char* what;
        SDspShadowEdge edge;
    };
    // Each would be a silhouette edge if it were taken: face 0 (z min) is
    // unlit, face 6 (x max) lit, and a padding face would count as lit.
    const Case cases[] = {
        {"first face n + 1", {0, 1, n + 1, 0}},
        {"second face n", {0, 1, 0, n}},
        {"first vertex = vertex count", {uint16_t(cube.VertexCount()), 0, 0, 6}},
        {"second vertex 65535", {0, 65535, 6, 0}},
    };
    for (const Case& c : cases) {
        std::vector<SDspShadowEdge> edges = cube.Edges();
        // The bad edge goes in among good ones and not at the end. The builder must skip it and
        // carry on, and the output must equal that of the undamaged list, index by index.
        edges.insert(edges.begin() + 3, c.edge);
        CDspShadowVolumeMesh mesh(false);
        Build(mesh, cube, LightAt(5, 3, 2), {}, &edges);
        EXPECT_EQ(plain.vertexCount, mesh.vertexCount) << c.what;
        ASSERT_EQ(plain.IndexCount(), mesh.IndexCount()) << c.what;
        EXPECT_TRUE(std::equal(plain.Indices(), plain.Indices() + plain.IndexCount(), mesh.Indices())) << c.what;
    }
}

TEST_F(ScnShadowVolumeMeshTest, TheFaceBlockEqualsFacesComputedFromThePositions)
{
    const SShadowCaster arm = scntest::LoadArmCaster();
    // The cast is needed because the list's type is deduced: cube is a plain member and arm is
    // const, so their addresses would otherwise have different types.
    for (const SShadowCaster* caster : {static_cast<const SShadowCaster*>(&cube), &arm}) {
        SDspShadowFaces computed;
        computed.Compute(caster->Indices(), caster->Positions(), caster->IndexCount());
        const SDspShadowFaces& read = caster->Faces();
        ASSERT_EQ(read.count, computed.count);
        ASSERT_EQ(read.normals.size(), computed.normals.size());
        for (size_t i = 0; i < read.normals.size(); ++i) {
            EXPECT_NEAR(read.normals[i], computed.normals[i], 1e-5f) << i;
            EXPECT_NEAR(read.centroids[i], computed.centroids[i], 1e-5f) << i;
        }
        // Loads of four floats at once through aligned instructions need addresses that are a
        // multiple of 16, which an ordinary vector of floats doesn't promise.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(computed.normals.data()) % 16);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(computed.centroids.data()) % 16);
    }
    // Face 5 of the cube (x min, second triangle): normal along -x.
    float normal[3];
    cube.Faces().GetNormal(5, normal);
    EXPECT_LT(normal[0], 0.0f);
    EXPECT_EQ(0.0f, normal[1]);
}

// The light sits exactly on the corner (1, 1, 1). The direction from the light to that vertex has
// length zero, and normalizing it by division would give infinite or undefined numbers.
TEST_F(ScnShadowVolumeMeshTest, AVertexAtTheLightGetsNoDirection)
{
    CDspShadowVolumeMesh mesh(false);
    Build(mesh, cube, LightAt(1, 1, 1));
    // Without this check an empty mesh would pass, as the loop below would have nothing to look
    // at.
    ASSERT_GT(mesh.vertexCount, 0u);
    for (uint32_t i = 0; i < mesh.vertexCount * 3; ++i) {
        ASSERT_TRUE(std::isfinite(mesh.Vertices()[i])) << i;
    }
}

TEST_F(ScnShadowVolumeMeshTest, WorldSpaceMovesTheVolumeAndBoundsIt)
{
    CDspShadowVolumeMesh local(false), world(false);
    SBuild b;
    b.worldSpace = true;
    // A quarter turn about y and a move. The light is the same in both builds, as Build takes it
    // in the caster's space and the transform only acts on the finished vertices.
    b.transform = CMatMatrix43(CMatVector3(0, 0, -1), CMatVector3(0, 1, 0), CMatVector3(1, 0, 0),
                               CMatVector3(10, 2, -3));
    Build(local, cube, LightAt(5, 3, 2));
    Build(world, cube, LightAt(5, 3, 2), b);
    ASSERT_EQ(local.vertexCount, world.vertexCount);
    CMatVector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (uint32_t i = 0; i < local.vertexCount; ++i) {
        const float* v = local.Vertices() + i * 3;
        const CMatVector3 w = b.transform.TransformPoint(CMatVector3(v[0], v[1], v[2]));
        EXPECT_FLOAT_EQ(w.x, world.Vertices()[i * 3]);
        EXPECT_FLOAT_EQ(w.z, world.Vertices()[i * 3 + 2]);
        lo.Minimize(w);
        hi.Maximize(w);
    }
    // The bounds must enclose the moved volume with its extrusion, so the expected ones are
    // gathered from the transformed vertices and not from the cube's box.
    EXPECT_FLOAT_EQ(lo.x, world.boundsMin.x);
    EXPECT_FLOAT_EQ(hi.y, world.boundsMax.y);
    EXPECT_FLOAT_EQ(hi.z, world.boundsMax.z);
}

// The sink is a plain function and can't carry state, so it finds the test's list through this
// pointer. It must be set for as long as Capture is installed.
std::vector<std::string>* capturedLog = nullptr;
void Capture(const std::string& line)
{
    capturedLog->push_back(line);
}

TEST_F(ScnShadowVolumeMeshTest, AVolumeBeyondSixteenBitIndicesIsRefusedAndLoggedOnce)
{
    const SShadowCaster many = scntest::LoadCaster(scntest::Tetrahedra(6000));
    std::vector<std::string> log;
    capturedLog = &log;
    // Only EXPECT checks stand between this line and the restoring of the sink. A failing ASSERT
    // would leave the test early, with the sink still writing to a list that no longer exists.
    const BaseLogSink previous = BaseSetLogSink(&Capture);
    CDspShadowVolumeMesh mesh(true);
    Build(mesh, many, LightAt(7, 30, 9));
    EXPECT_EQ(0u, mesh.vertexCount);
    EXPECT_EQ(0u, mesh.IndexCount());
    EXPECT_EQ(0u, mesh.primitiveCount);
    EXPECT_EQ(nullptr, mesh.GetIndices()) << "nothing to draw";
    Build(mesh, many, LightAt(7, 30, 9));
    // Within the limit again: the caster builds.
    Build(mesh, cube, LightAt(5, 3, 2));
    EXPECT_GT(mesh.vertexCount, 0u);
    // The previous sink is put back before the pointer is cleared, so that no line can reach
    // Capture while the pointer is null.
    BaseSetLogSink(previous);
    capturedLog = nullptr;
    EXPECT_EQ(1u, log.size());
}

TEST_F(ScnShadowVolumeMeshTest, FaceDataOfAnotherCountThanTheTrianglesBuildsNothing)
{
    SDspShadowFaces fewer = cube.Faces();
    // The 36 indices make 12 triangles. With face data for 11, the last triangle would have no
    // normal, and the mesh must stay empty instead.
    fewer.count = 11;
    CDspShadowVolumeMesh mesh(false);
    mesh.Build(LightAt(5, 3, 2), CMatMatrix43(), cube.Positions(), cube.VertexCount(), cube.Indices(),
               cube.IndexCount(), cube.Edges().data(), uint32_t(cube.Edges().size()), fewer, 40, 0.02f, false);
    EXPECT_EQ(0u, mesh.vertexCount);
    EXPECT_EQ(0u, mesh.IndexCount());
}

// Build only fills the arrays and the buffers follow at the first request for them. The test goes
// through this twice for each kind of mesh, the second time with a volume of another size.
TEST_F(ScnShadowVolumeMeshTest, BuffersAreFilledOnFirstUseWithTheUsageOfTheirKindAndReused)
{
    for (bool dynamic : {true, false}) {
        CDspShadowVolumeMesh mesh(dynamic);
        Build(mesh, cube, LightAt(5, 3, 2));
        EXPECT_FALSE(mesh.IsUploaded());
        CDspIndices* indices = mesh.GetIndices();
        ASSERT_NE(nullptr, indices);
        EXPECT_TRUE(mesh.IsUploaded());
        CDspVertices* vertices = mesh.GetVertices(0);
        ASSERT_NE(nullptr, vertices);
        // The volume has positions only, so stream 0 is the only one with a buffer. A stride of 12
        // is three floats.
        EXPECT_EQ(nullptr, mesh.GetVertices(1));
        EXPECT_EQ(dynamic ? 11u : 2u, indices->Flags());
        EXPECT_EQ(dynamic ? 11u : 2u, vertices->Flags());
        EXPECT_EQ(12u, vertices->Stride());
        EXPECT_EQ(mesh.vertexCount, vertices->Count());
        EXPECT_EQ(mesh.IndexCount(), indices->Count());
        auto* stored = static_cast<const uint16_t*>(indices->Lock());
        ASSERT_NE(nullptr, stored);
        EXPECT_TRUE(std::equal(mesh.Indices(), mesh.Indices() + mesh.IndexCount(), stored));
        indices->Unlock();

        // The new build makes the buffers' content outdated, which IsUploaded must show until they
        // are asked for again. This light gives 4 x 6 + 12 x 3 = 60 indices, where the first gave
        // 72.
        Build(mesh, cube, LightAt(5, 0, 0));
        EXPECT_FALSE(mesh.IsUploaded());
        EXPECT_EQ(vertices, mesh.GetVertices(0)) << "the same buffers, refilled";
        EXPECT_EQ(indices, mesh.GetIndices());
        // The count must follow the new volume, 60, although the same buffer held 72 before.
        EXPECT_EQ(mesh.IndexCount(), indices->Count());
        stored = static_cast<const uint16_t*>(indices->Lock());
        ASSERT_NE(nullptr, stored);
        EXPECT_TRUE(std::equal(mesh.Indices(), mesh.Indices() + mesh.IndexCount(), stored));
        indices->Unlock();
    }
}

}  // namespace
