// Collision meshes: reading ".cpx" bytes (and files, as the physics asset
// cache does), refusing bytes that do not make a mesh, and the read-back.
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMainNX.h"
#include "physics/PskTriangleMesh.h"
#include "tests/support/PskTestWorld.h"
#include "tools/ToolCollisionMeshWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// A pyramid: four base corners and a tip, four side faces.
CToolCollisionMeshWriter Pyramid()
{
    // The base has no face, so the mesh is open: 4 triangles over 5 vertices. The tests below
    // depend on these counts and on the order of both lists, with the tip as vertex 4.
    CToolCollisionMeshWriter writer;
    writer.AddVertex(-1, 0, -1);
    writer.AddVertex(1, 0, -1);
    writer.AddVertex(1, 0, 1);
    writer.AddVertex(-1, 0, 1);
    writer.AddVertex(0, 3, 0);
    writer.AddTriangle(0, 4, 1);
    writer.AddTriangle(1, 4, 2);
    writer.AddTriangle(2, 4, 3);
    writer.AddTriangle(3, 4, 0);
    return writer;
}

// Overwrites four bytes in place, lowest byte first: 0x40000000 at offset 12 puts 0x40 into byte
// 15 and zeroes bytes 12 to 14. The vector never grows, since at() throws std::out_of_range for an
// offset past its end.
void PutUInt32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes.at(offset + i) = uint8_t(value >> (8 * i));
}

}  // namespace

TEST(PskTriangleMesh, CountsBoundsAndReadBack)
{
    PskTestMainPtr main = PskTestMakeMain();
    const std::vector<uint8_t> bytes = Pyramid().Build();
    CPskTriangleMesh* mesh = main->CreateTriangleMesh(bytes.data(), uint32_t(bytes.size()));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetTriangleCount(), 4u);
    EXPECT_EQ(mesh->GetVertexCount(), 5u);
    ASSERT_EQ(mesh->GetPageCount(), 1u);
    const CMatBox page = mesh->GetPageBounds(0);
    EXPECT_EQ(page.minimum.x, -1.0f);
    EXPECT_EQ(page.maximum.y, 3.0f);
    // Past the pages: the unit box of side 2.
    const CMatBox past = mesh->GetPageBounds(1);
    EXPECT_EQ(past.minimum.x, -1.0f);
    // The real page starts at y 0 and ends at y 3, so -1 and 1 in y show that an index equal to
    // the page count gets the fallback box and not the last page.
    EXPECT_EQ(past.minimum.y, -1.0f);
    EXPECT_EQ(past.maximum.y, 1.0f);
    EXPECT_EQ(past.maximum.z, 1.0f);

    // Appended to what the vectors hold.
    std::vector<uint32_t> indices = {99};
    mesh->GetIndices(indices);
    // The 99 stays in front, followed by three indices for each triangle in the order the writer
    // was given them, with the corner order unchanged.
    const std::vector<uint32_t> expected = {99, 0, 4, 1, 1, 4, 2, 2, 4, 3, 3, 4, 0};
    EXPECT_EQ(indices, expected);
    std::vector<CMatVector3> vertices;
    mesh->GetVertices(vertices);
    ASSERT_EQ(vertices.size(), 5u);
    EXPECT_EQ(vertices[4].y, 3.0f);
    EXPECT_EQ(vertices[2].z, 1.0f);
    mesh->Release();
}

TEST(PskTriangleMesh, ShortIndicesReadBackAsLongOnes)
{
    PskTestMainPtr main = PskTestMakeMain();
    CToolCollisionMeshWriter longWriter = Pyramid();
    CToolCollisionMeshWriter shortWriter = Pyramid();
    shortWriter.SetShortIndices(true);
    const std::vector<uint8_t> longBytes = longWriter.Build();
    const std::vector<uint8_t> shortBytes = shortWriter.Build();
    // Proves that the setting changed the stored bytes. With equal sizes, matching indices below
    // would say nothing about the short form.
    ASSERT_LT(shortBytes.size(), longBytes.size());
    CPskTriangleMesh* longMesh = main->CreateTriangleMesh(longBytes.data(), uint32_t(longBytes.size()));
    CPskTriangleMesh* shortMesh = main->CreateTriangleMesh(shortBytes.data(), uint32_t(shortBytes.size()));
    ASSERT_TRUE(longMesh && shortMesh);
    std::vector<uint32_t> fromLong, fromShort;
    longMesh->GetIndices(fromLong);
    shortMesh->GetIndices(fromShort);
    EXPECT_EQ(fromLong, fromShort);
    longMesh->Release();
    shortMesh->Release();
}

TEST(PskTriangleMesh, BytesThatDoNotFitAreRefused)
{
    PskTestMainPtr main = PskTestMakeMain();
    const std::vector<uint8_t> good = Pyramid().Build();
    // Header: magic, version, flags, vertex count (offset 12), triangle count (16).
    struct SCase {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<SCase> cases;
    cases.push_back({"empty", {}});
    // The last header field ends at offset 16 + 4 = 20, so these bytes still announce 5 vertices
    // and 4 triangles with nothing behind them.
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
    cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    cases.push_back({"a byte past the mesh", trailing});
    std::vector<uint8_t> manyVertices = good;
    // At 12 bytes a vertex this count needs 0x300000000 bytes, whose low 32 bits are 0. A size sum
    // kept in 32 bits would therefore see no vertex data at all.
    PutUInt32(manyVertices, 12, 0x40000000);
    cases.push_back({"vertex count past the file", manyVertices});
    std::vector<uint8_t> manyTriangles = good;
    PutUInt32(manyTriangles, 16, 0xFFFFFFFF);
    cases.push_back({"triangle count past the file", manyTriangles});
    std::vector<uint8_t> badIndex = good;
    // The vertices follow the 20-byte header at 12 bytes each, so the first index lies at 20 + 60
    // = 80. Valid indices run from 0 to 4, which makes 5 the smallest bad one.
    PutUInt32(badIndex, 20 + 5 * 12, 5);
    cases.push_back({"index past the vertices", badIndex});
    CToolCollisionMeshWriter other = Pyramid();
    other.OverrideHeader(0x12345678, 1);
    cases.push_back({"other magic", other.Build()});

    for (const SCase& c : cases) {
        CPskTriangleMesh* mesh = main->CreateTriangleMesh(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(mesh, nullptr) << c.what;
        if (mesh != nullptr)
            mesh->Release();
    }
    EXPECT_EQ(main->CreateTriangleMesh(nullptr, 100), nullptr);
}

TEST(PskTriangleMesh, ReadFromAFileAsTheAssetCacheDoes)
{
    std::string folder = (std::filesystem::temp_directory_path() / "dunmarch-psk-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters in the string itself, so folder
    // must be a mutable copy and holds the real path only from here on.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/floor.cpx";
    {
        const std::vector<uint8_t> bytes = CPskTestWorld::BuildFloorMesh(0);
        std::ofstream out(path, std::ios::binary);
        // The stream closes at the end of this block, which flushes the bytes to disk before the
        // mesh is loaded from the same path.
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    {
        PskTestMainPtr main = PskTestMakeMain();
        CPskTriangleMesh* mesh = PskTestLoadCollisionMesh(*main, path);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetTriangleCount(), 2u);
        CPskActorLayout* layout = main->CreateActorLayout("floor", true, false, PSK_GROUP_CODE_DEFAULT);
        layout->AddTriangleMesh(mesh);
        CPskActor* floor = main->CreateActor(layout, CMatMatrix43::Identity);
        ASSERT_NE(floor, nullptr);
        // The actor sits at the identity, so mesh and world coordinates agree. The ray falls
        // straight down from y 50, and the y of its hit is the floor's own height.
        const CPskRaycastHit hit =
            main->RaycastClosest(CMatVector3(5, 50, 5), CMatVector3(0, -1, 0), 1, 100.0f, true);
        ASSERT_TRUE(hit.hit);
        EXPECT_NEAR(hit.position.y, CPskTestWorld::kFloorHeight, 1e-4f);
        EXPECT_EQ(hit.entity, floor);
        floor->Release();
        layout->Release();
        mesh->Release();

        EXPECT_EQ(PskTestLoadCollisionMesh(*main, folder + "/missing.cpx"), nullptr);
    }
    // With an error code remove_all reports a failure there instead of throwing, so leftovers in
    // the temporary folder don't fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
