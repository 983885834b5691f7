#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspIndices.h"
#include "display/DspVertices.h"
#include "materials/DspStaticMesh.h"
#include "tests/display/DspTestSupport.h"
#include "tools/ToolMeshFileWriter.h"

namespace {

class DspStaticMeshExtractTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
    }
};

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
    CDspStaticMesh counted(-1, CMatBox(CMatVector3(-1, -2, -3), CMatVector3(1, 2, 3)), indices, positions, -1, true);
    EXPECT_EQ(counted.primitiveCount, 3u);
    EXPECT_EQ(counted.vertexCount, 5u);
    EXPECT_EQ(counted.streamCount, 1u);
    EXPECT_EQ(counted.boundsMin.y, -2.0f);
    EXPECT_EQ(counted.GetVertices(0), positions);
    // Given counts win; a mesh that does not own its buffers leaves them.
    CDspStaticMesh given(6, CMatBox(), indices, positions, 4, false);
    EXPECT_EQ(given.primitiveCount, 2u);
    EXPECT_EQ(given.vertexCount, 4u);
}
