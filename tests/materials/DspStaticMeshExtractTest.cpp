/*
 * Checks what a static mesh gives back to the program after loading: positions, indices and skin
 * records copied out of its device buffers. Each mesh is written to bytes by the tool writer and
 * read back, except in one test that wraps ready-made buffers. The extract calls fill a record
 * owned by the caller and replace what it held before, which some tests prove by putting stale
 * entries in first. The fixture makes the device before each test body runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspIndices.h"
#include "display/DspVertices.h"
#include "materials/DspStaticMesh.h"
#include "tests/display/DspTestSupport.h"
#include "tools/ToolMeshFileWriter.h"
#include "tools/ToolSkinnedArm.h"

namespace {

class DspStaticMeshExtractTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
    }
};

// The bytes and the stream end with this call, so whatever the tests look at later has to live in
// the mesh itself.
bool ReadMesh(const tool::SMeshRecord& record, CDspStaticMesh& mesh)
{
    CBaseMemoryStreamOut out;
    tool::WriteMeshRecord(out, record);
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    return mesh.Read(in);
}

}  // namespace

TEST_F(DspStaticMeshExtractTest, IndexWidthFollowsTheVertexCountAndExtractionNeedsSixteenBits)
{
    struct SCase {
        uint32_t vertices;
        uint32_t width;
        size_t positions;
    };
    // Width 1 stands for 32-bit indices and 0 for 16-bit ones. Extraction gives 16-bit indices, so
    // the mesh of 70000 vertices yields nothing at all, not even positions, while 65535 vertices
    // yield every position and 4 × 3 = 12 indices.
    for (const SCase& c : {SCase{70000, 1, 0}, SCase{65535, 0, 65535}}) {
        CDspStaticMesh mesh;
        ASSERT_TRUE(ReadMesh(tool::SimpleMesh(c.vertices, 4), mesh)) << c.vertices;
        ASSERT_NE(mesh.GetIndices(), nullptr);
        EXPECT_EQ(mesh.GetIndices()->Width(), c.width) << c.vertices;
        SDspGeoMesh geometry;
        geometry.vertices.push_back({9, 9, 9, 9});
        mesh.ExtractGeometry(geometry);
        EXPECT_EQ(geometry.vertices.size(), c.positions) << c.vertices;
        EXPECT_EQ(geometry.indices.size(), c.width == 1 ? 0u : 12u) << c.vertices;
    }
}

TEST_F(DspStaticMeshExtractTest, WrappingConstructorTakesMissingCountsFromTheBuffers)
{
    auto* indices = new CDspStdIndices(9);
    auto* positions = new CDspSimpleVertices(5);
    // A count of -1 means "take it from the buffer": 9 indices make 3 triangles, and the vertex
    // count is 5. This mesh owns the buffers that the second one borrows; being declared first, it
    // is destroyed last, so the borrower never outlives them.
    CDspStaticMesh counted(-1, CMatBox(CMatVector3(-1, -2, -3), CMatVector3(1, 2, 3)), indices, positions, -1, true);
    EXPECT_EQ(counted.primitiveCount, 3u);
    EXPECT_EQ(counted.vertexCount, 5u);
    EXPECT_EQ(counted.streamCount, 1u);
    EXPECT_EQ(counted.boundsMin.y, -2.0f);
    EXPECT_EQ(counted.GetVertices(0), positions);
    // Given counts win; a mesh that does not own its buffers leaves them.
    CDspStaticMesh given(6, CMatBox(), indices, positions, 4, false);
    // The first argument counts indices, not triangles, so 6 gives 2.
    EXPECT_EQ(given.primitiveCount, 2u);
    EXPECT_EQ(given.vertexCount, 4u);
}

TEST_F(DspStaticMeshExtractTest, SkinRecordsComeFromTheSkinnedStreamInTheProgramsComponentOrder)
{
    CDspStaticMesh mesh;
    ASSERT_TRUE(ReadMesh(tool::ArmShadowMesh(), mesh));
    SDspSkinInfo skin;
    mesh.ExtractSkinInfo(skin);
    ASSERT_EQ(skin.records.size(), size_t(tool::SArm::kClosedVertices));
    for (uint32_t v = 0; v < tool::SArm::kClosedVertices; ++v) {
        // Vertices are laid out ring by ring and a ring shares one skin record, so the integer
        // division gives the ring number.
        const tool::SSkinRecord expected = tool::ArmRingSkin(v / tool::SArm::kRingCorners);
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(skin.records[v].bones[k], expected.bones[k]) << v << " " << k;
            // The tolerance is half a step of 1/255, the largest rounding error of a weight kept
            // in one byte.
            EXPECT_NEAR(skin.records[v].weights[k], expected.weights[k], 0.5f / 255.0f) << v << " " << k;
        }
    }
    // The elbow ring is weighted unevenly, upper arm first.
    EXPECT_NEAR(skin.records[4].weights[0], tool::SArm::kElbowUpperWeight, 0.5f / 255.0f);
    EXPECT_EQ(skin.records[4].bones[1], tool::SArm::kForeBone);
}

TEST_F(DspStaticMeshExtractTest, RigidStreamsGiveOneBoneOfFullWeightAndOthersNone)
{
    tool::SMeshRecord record = tool::SimpleMesh(3, 1);
    tool::SMeshStream rigid;
    rigid.format = 0x8;
    rigid.stride = 4;
    // The program reads the first index from a colour's red byte, the third.
    rigid.data = {9, 9, 4, 9, 9, 9, 1, 9, 0, 0, 7, 0};
    record.streams.push_back(rigid);
    CDspStaticMesh mesh;
    ASSERT_TRUE(ReadMesh(record, mesh));
    SDspSkinInfo skin;
    mesh.ExtractSkinInfo(skin);
    ASSERT_EQ(skin.records.size(), 3u);
    const uint32_t bones[3] = {4, 1, 7};
    for (uint32_t v = 0; v < 3; ++v) {
        EXPECT_EQ(skin.records[v].bones[0], bones[v]);
        EXPECT_EQ(skin.records[v].weights[0], 1.0f);
        EXPECT_EQ(skin.records[v].weights[1] + skin.records[v].weights[2] + skin.records[v].weights[3], 0.0f);
    }

    CDspStaticMesh unskinned;
    ASSERT_TRUE(ReadMesh(tool::SimpleMesh(3, 1), unskinned));
    // Two stale records go in first, so the empty result shows that a mesh without a skin stream
    // clears the output.
    skin.records.resize(2);
    unskinned.ExtractSkinInfo(skin);
    EXPECT_TRUE(skin.records.empty());
}

TEST_F(DspStaticMeshExtractTest, PositionsComeFromEachVertexOfAWideStreamWithWOne)
{
    // A 32-byte standard stream: position, then normal and coordinates that
    // must not be read as the next vertex's position.
    tool::SMeshRecord record;
    record.vertexCount = 3;
    record.indices = {2, 0, 1};
    tool::SMeshStream standard;
    standard.format = 0x20801;
    standard.stride = 32;
    CBaseMemoryStreamOut data;
    const float positions[3][3] = {{1.5f, -2.0f, 3.25f}, {-4.0f, 5.5f, 0.75f}, {7.0f, 0.125f, -8.5f}};
    for (const auto& p : positions) {
        data.WriteFloat(p[0]).WriteFloat(p[1]).WriteFloat(p[2]);
        // Five fillers after three position floats make up the 32 bytes. Stepping by 12 bytes
        // instead of the stride would give the second vertex 99, 100 and 101.
        for (int f = 0; f < 5; ++f) {
            data.WriteFloat(99.0f + float(f));
        }
    }
    standard.data.assign(data.GetBuffer(), data.GetBuffer() + data.Tell());
    record.streams.push_back(standard);
    CDspStaticMesh mesh;
    ASSERT_TRUE(ReadMesh(record, mesh));
    SDspGeoMesh geometry;
    mesh.ExtractGeometry(geometry);
    EXPECT_EQ(geometry.indices, (std::vector<uint16_t>{2, 0, 1}));
    ASSERT_EQ(geometry.vertices.size(), 3u);
    for (uint32_t v = 0; v < 3; ++v) {
        const std::array<float, 4> expected{positions[v][0], positions[v][1], positions[v][2], 1.0f};
        EXPECT_EQ(geometry.vertices[v], expected) << v;
    }
}
