/*
 * Checks mesh loading at three levels, against bytes made by the tool writers: whole mesh files,
 * single static meshes, and the chunk container with its path search and its joint, skin and
 * geometry chunks. The usual path is to fill a plain record, perhaps damage it, serialise it, read
 * it back through a stream and compare the fields. Many tests also check the bytes left over,
 * since zero shows that reader and writer agree on which blocks are there. The static mesh tests
 * call MakeDevice before they read a mesh.
 */
#include <gtest/gtest.h>

#include "base/BaseChecksum.h"
#include "base/BaseMemoryStream.h"
#include "display/DspIndices.h"
#include "display/DspVertices.h"
#include "materials/DspChunkFile.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "materials/DspStdMaterials.h"
#include "tests/display/DspTestSupport.h"
#include "tests/materials/MaterialTestSupport.h"

using namespace mattest;

namespace {

tool::SMeshFile::SubMesh Sub(uint32_t vertices, uint32_t triangles, uint16_t code, uint32_t group)
{
    tool::SMeshFile::SubMesh s;
    s.mesh = tool::SimpleMesh(vertices, triangles);
    s.material.code = code;
    s.material.colors = {{kDspIdDiffuse, 0.5f, 0.25f, 0.125f}};
    s.group = group;
    return s;
}

// Fills every optional block whatever the version is; the writer leaves out what the version does
// not carry, so one fixture serves them all. Groups 7 and 9 differ from the positions 0 and 1,
// which older versions yield instead.
tool::SMeshFile ShadowFile(uint32_t version)
{
    tool::SMeshFile f;
    f.version = version;
    f.subMeshes = {Sub(5, 3, kDspMonoColorMaterialCode, 7), Sub(4, 2, kDspVertexColorMaterialCode, 9)};
    f.hasShadow = true;
    f.shadow = tool::SimpleMesh(6, 4);
    f.connectivity = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    f.faceCount = 5;  // two groups of four
    // Two groups of four faces with three components each make 24 floats per array. Normals run
    // from 0 to 23 and centres from 100 to 123, so swapped or shifted arrays show in the values.
    for (int i = 0; i < 24; ++i) {
        f.faceNormals.push_back(float(i));
        f.faceCentres.push_back(float(100 + i));
    }
    f.slots = {tool::SSlotRecord::Named(0, 1, "hull"), tool::SSlotRecord::Named(1, 2, "glass")};
    f.bounds[0] = -2;
    f.bounds[3] = 4;
    return f;
}

// The stream lives only inside this call, so the count of unread bytes has to be taken here,
// before the file is handed back.
std::unique_ptr<CDspMeshFile> Load(const std::vector<uint8_t>& bytes, uint32_t* left = nullptr)
{
    SStream s(bytes);
    auto file = std::make_unique<CDspMeshFile>(s.in);
    if (left) {
        *left = uint32_t(s.in.Available());
    }
    return file;
}

TEST(DspMeshFile, CurrentFormOfVersionSixCarriesEveryBlock)
{
    const std::vector<uint8_t> bytes = tool::MeshFileChunkBytes(ShadowFile(6));
    ASSERT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, 0x00018006);
    uint32_t left = 99;
    auto f = Load(bytes, &left);
    ASSERT_TRUE(f->IsValid());
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(f->version, 6u);
    ASSERT_EQ(f->subMeshes.size(), 2u);
    EXPECT_EQ(f->subMeshes[0].group, 7u);
    EXPECT_EQ(f->subMeshes[1].group, 9u);
    ASSERT_TRUE(f->subMeshes[0].material);
    EXPECT_EQ(f->subMeshes[0].material->GetTypeId(), kDspMonoColorMaterialCode);
    EXPECT_EQ(f->subMeshes[0].current, f->subMeshes[0].material);
    EXPECT_EQ(f->subMeshes[1].mesh->vertexCount, 4u);
    EXPECT_EQ(f->subMeshes[1].mesh->primitiveCount, 2u);
    ASSERT_TRUE(f->shadowMesh);
    EXPECT_EQ(f->shadowMesh->primitiveCount, 4u);
    ASSERT_TRUE(f->connectivity);
    ASSERT_EQ(f->connectivity->size(), 3u);
    EXPECT_EQ((*f->connectivity)[2].firstVertex, 9);
    EXPECT_EQ((*f->connectivity)[2].secondVertex, 10);
    EXPECT_EQ((*f->connectivity)[2].firstFace, 11u);
    EXPECT_EQ((*f->connectivity)[2].secondFace, 12u);
    ASSERT_TRUE(f->faces);
    // The count stays at the real 5 faces while the arrays hold 8, padded to whole groups of four,
    // so a loop over the arrays must not take the padding for faces.
    EXPECT_EQ(f->faces->count, 5u);
    ASSERT_EQ(f->faces->normals.size(), 24u);
    ASSERT_EQ(f->faces->centroids.size(), 24u);
    EXPECT_EQ(f->faces->normals[23], 23.0f);
    EXPECT_EQ(f->faces->centroids[0], 100.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f->faces->normals.data()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f->faces->centroids.data()) % 16, 0u);
    ASSERT_EQ(f->slots.size(), 2u);
    EXPECT_EQ(f->slots[1].name, "glass");
    EXPECT_EQ(f->slots[1].groupCount, 2);
    // Box from (-2, -1, -1) to (4, 1, 1): centre (1, 0, 0).
    EXPECT_FLOAT_EQ(f->sphere.center.x, 1.0f);
    // The half extents are 3, 1 and 1, so the distance from the centre to a corner is the root of
    // 9 + 1 + 1.
    EXPECT_FLOAT_EQ(f->sphere.radius, std::sqrt(11.0f));
}

TEST(DspMeshFile, VersionsDecideWhichBlocksFollow)
{
    struct Case {
        uint32_t version;
        bool shadowBit;
        bool shadow, connectivity, faces, slots, groups;
    };
    // Each block arrives with a version: slots at 3, stored groups at 4, connectivity at 5, face
    // data at 6. Connectivity also needs the shadow flag, as the two rows for version 5 show.
    const Case cases[] = {
        {2, false, false, false, false, false, false},
        {3, false, false, false, false, true, false},
        {4, true, true, false, false, true, true},
        {5, false, false, false, false, true, true},
        {5, true, true, true, false, true, true},
        {6, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        tool::SMeshFile file = ShadowFile(c.version);
        file.hasShadow = c.shadowBit;
        uint32_t left = 99;
        auto f = Load(tool::MeshFileChunkBytes(file), &left);
        ASSERT_TRUE(f->IsValid()) << c.version;
        EXPECT_EQ(left, 0u) << c.version;
        EXPECT_EQ(f->version, c.version);
        EXPECT_EQ(f->shadowMesh != nullptr, c.shadow) << c.version;
        EXPECT_EQ(f->connectivity != nullptr, c.connectivity) << c.version;
        EXPECT_EQ(f->faces != nullptr, c.faces) << c.version;
        EXPECT_EQ(f->slots.size(), c.slots ? 2u : 0u) << c.version;
        // Without stored groups a sub-mesh gets its position, so the second one has 1 instead of
        // the 9 in the fixture.
        EXPECT_EQ(f->subMeshes[1].group, c.groups ? 9u : 1u) << c.version;
    }
    const std::vector<uint8_t> two = tool::MeshFileChunkBytes(ShadowFile(2));
    EXPECT_EQ(two[0] | two[1] << 8 | two[2] << 16 | two[3] << 24, 0x00018002);
}

TEST(DspMeshFile, SwappedStreamsSwapCountsButNotRawData)
{
    tool::SMeshFile file = ShadowFile(6);
    file.subMeshes[0].mesh = tool::SimpleMesh(70000, 3);
    // 69999 is the highest index valid for 70000 vertices and needs 32 bits. Left unswapped,
    // 0x0001116F would read as 0x6F110100, far past the vertices, and the load would be refused.
    file.subMeshes[0].mesh.indices[2] = 69999;
    SStream s(tool::MeshFileChunkBytes(file, true), true);
    CDspMeshFile f(s.in);
    ASSERT_TRUE(f.IsValid());
    EXPECT_EQ(s.in.Available(), 0u);
    ASSERT_EQ(f.subMeshes.size(), 2u);
    EXPECT_EQ(f.subMeshes[0].mesh->vertexCount, 70000u);
    EXPECT_EQ(f.subMeshes[1].group, 9u);
    EXPECT_EQ((*f.connectivity)[2].secondFace, 12u);
    ASSERT_TRUE(f.faces);
    EXPECT_EQ(f.faces->count, 5u);
    EXPECT_EQ(f.faces->normals[23], 23.0f);
    EXPECT_EQ(f.slots[1].name, "glass");
    EXPECT_FLOAT_EQ(f.sphere.center.x, 1.0f);
}

// In a legacy file the number of sub-meshes doubles as the version, so adding a sub-mesh also
// changes which blocks are expected.
TEST(DspMeshFile, LegacyVersionIsTheLowBitsOfItsCount)
{
    for (uint32_t count : {1u, 2u, 3u, 4u}) {
        tool::SMeshFile file;
        file.legacy = true;
        for (uint32_t i = 0; i < count; ++i) {
            file.subMeshes.push_back(Sub(3, 1, kDspVertexColorMaterialCode, 20 + i));
        }
        file.slots = {tool::SSlotRecord::Named(0, 1, "a")};
        uint32_t left = 99;
        auto f = Load(tool::MeshFileChunkBytes(file), &left);
        ASSERT_TRUE(f->IsValid()) << count;
        EXPECT_EQ(left, 0u) << count;
        EXPECT_EQ(f->version, count);
        EXPECT_EQ(f->shadowMesh, nullptr);
        EXPECT_EQ(f->slots.size(), count >= 3 ? 1u : 0u);
        // With 4 sub-meshes the last one keeps its stored group, 20 + 3 = 23; with 3 the 22 from
        // the record is not used and it gets its position, 2.
        EXPECT_EQ(f->subMeshes.back().group, count >= 4 ? 20 + count - 1 : count - 1);
    }
}

TEST(DspMeshFile, SlotListsEndAtTheMarkerOrAfterFifty)
{
    tool::SMeshFile empty = ShadowFile(6);
    empty.slots.clear();
    auto f = Load(tool::MeshFileChunkBytes(empty));
    ASSERT_TRUE(f->IsValid());
    EXPECT_TRUE(f->slots.empty());

    tool::SMeshFile many = ShadowFile(6);
    many.slots.clear();
    for (int i = 0; i < 51; ++i) {
        many.slots.push_back(tool::SSlotRecord::Named(uint8_t(i), 1, "slot" + std::to_string(i)));
    }
    uint32_t left = 0;
    f = Load(tool::MeshFileChunkBytes(many), &left);
    ASSERT_TRUE(f->IsValid());
    EXPECT_EQ(f->slots.size(), 50u);
    EXPECT_EQ(f->slots[49].name, "slot49");
    // A record is 98 bytes, 96 of them the name, so exactly the one surplus record is left over.
    EXPECT_EQ(left, 98u) << "the 51st record is not read";
}

TEST(DspMeshFile, AnUnterminatedNameEndsAtItsLastByte)
{
    tool::SMeshFile file = ShadowFile(6);
    file.slots.clear();
    tool::SSlotRecord full;
    // All 96 bytes of the name are set, so no zero ends it and the reader has to stop at the size
    // of the field.
    full.name.fill('q');
    file.slots.push_back(full);
    file.slots.push_back(tool::SSlotRecord::Named(2, 3, "next"));
    auto f = Load(tool::MeshFileChunkBytes(file));
    ASSERT_TRUE(f->IsValid());
    ASSERT_EQ(f->slots.size(), 2u);
    EXPECT_EQ(f->slots[0].name, std::string(96, 'q'));
    EXPECT_EQ(f->slots[1].name, "next");
}

TEST(DspMeshFile, AnUnknownMaterialBetweenTwoSubMeshesIsSkipped)
{
    tool::SMeshFile file = ShadowFile(6);
    // The code 0x7171 makes no material. The block stands between two good ones, so a wrong skip
    // length would spoil the third sub-mesh as well.
    file.subMeshes.insert(file.subMeshes.begin() + 1, Sub(3, 1, 0x7171, 8));
    file.subMeshes[1].material.textures = {{kDspIdDiffuse, "unknown.dds", 1}};
    uint32_t left = 99;
    auto f = Load(tool::MeshFileChunkBytes(file), &left);
    ASSERT_TRUE(f->IsValid());
    EXPECT_EQ(left, 0u);
    ASSERT_EQ(f->subMeshes.size(), 3u);
    EXPECT_EQ(f->subMeshes[0].material->GetTypeId(), kDspMonoColorMaterialCode);
    // The sub-mesh stays in the list with its group, so users of a valid file must still expect a
    // null material.
    EXPECT_EQ(f->subMeshes[1].material, nullptr);
    EXPECT_EQ(f->subMeshes[1].group, 8u);
    ASSERT_TRUE(f->subMeshes[2].material);
    EXPECT_EQ(f->subMeshes[2].material->GetTypeId(), kDspVertexColorMaterialCode);
    EXPECT_EQ(f->subMeshes[2].group, 9u);
    EXPECT_EQ(f->slots.size(), 2u);
}

TEST(DspMeshFile, DamagedChunksAreRefusedWhole)
{
    struct Case {
        const char* what;
        void (*damage)(tool::SMeshFile&);
        size_t cut;
    };
    // Each row spoils one thing in an otherwise good version 6 file, by changing the record before
    // it is written or by cutting bytes off the end. The last two rows get their real damage
    // later, in the bytes, and are found by their text, so that text must match in both places.
    const Case cases[] = {
        {"truncated", [](tool::SMeshFile&) {}, 30},
        {"five streams", [](tool::SMeshFile& f) { f.subMeshes[1].mesh.streamCountOverride = 5; }, 0},
        {"forty custom elements",
         [](tool::SMeshFile& f) {
             tool::SMeshStream s;
             s.format = 0;
             s.stride = 4;
             s.data.assign(4 * f.subMeshes[0].mesh.vertexCount, 0);
             s.elements.assign(40, {0, 0, 2, 0, 0, 0});
             f.subMeshes[0].mesh.streams.push_back(s);
         },
         0},
        {"index past the vertices",
         [](tool::SMeshFile& f) {
             f.subMeshes[0].mesh = tool::SimpleMesh(200, 3);
             f.subMeshes[0].mesh.indices[4] = 300;
         },
         0},
        {"last index past the vertices",
         [](tool::SMeshFile& f) {
             f.subMeshes[0].mesh = tool::SimpleMesh(200, 3);
             // The last of nine indices is set to 200 while 199 is the highest valid one, which
             // catches both a check that stops early and one that is off by one.
             f.subMeshes[0].mesh.indices[8] = 200;
         },
         0},
        {"wide index past the vertices",
         [](tool::SMeshFile& f) {
             f.subMeshes[0].mesh = tool::SimpleMesh(70000, 5);
             f.subMeshes[0].mesh.indices[13] = 70000;
         },
         0},
        {"unknown stream code",
         [](tool::SMeshFile& f) { f.subMeshes[1].mesh.streams[0].format = 0x10; }, 0},
        {"stride below the format", [](tool::SMeshFile& f) {
             // The data is resized to 8 bytes for each of the 4 vertices, so length and stride
             // agree and just the stride is too small for the format.
             f.subMeshes[1].mesh.streams[0].stride = 8;
             f.subMeshes[1].mesh.streams[0].data.resize(8 * f.subMeshes[1].mesh.vertexCount);
         }, 0},
        {"huge sub-mesh count", [](tool::SMeshFile& f) { f.subMeshes.resize(1); }, 0},
        {"connectivity count", [](tool::SMeshFile& f) { f.connectivity.resize(1); }, 0},
    };
    for (const Case& c : cases) {
        tool::SMeshFile file = ShadowFile(6);
        c.damage(file);
        std::vector<uint8_t> bytes = tool::MeshFileChunkBytes(file);
        if (c.cut) {
            bytes.resize(bytes.size() - c.cut);
        }
        if (std::string(c.what) == "huge sub-mesh count") {
            // The count is a little-endian word at offset 4. It holds 1 here, so setting its three
            // low bytes makes 0x00FFFFFF, over 16 million sub-meshes.
            bytes[4] = 0xFF;
            bytes[5] = 0xFF;
            bytes[6] = 0xFF;
        }
        if (std::string(c.what) == "connectivity count") {
            // The count word follows the shadow mesh and the ignored word; make it claim more than is there.
            tool::SMeshFile probe = file;
            // With shadow and slots taken out, the size of the probe serves as the offset at which
            // the shadow mesh starts in the real file.
            probe.hasShadow = false;
            probe.slots.clear();
            probe.endSlots = false;
            const size_t head = tool::MeshFileChunkBytes(probe).size();
            std::vector<uint8_t> shadow;
            {
                CBaseMemoryStreamOut out;
                tool::WriteMeshRecord(out, file.shadow);
                shadow.assign(out.GetBuffer(), out.GetBuffer() + out.Tell());
            }
            const size_t at = head + shadow.size() + 4;
            bytes[at + 3] = 0x40;
        }
        uint32_t left = 0;
        auto f = Load(bytes, &left);
        EXPECT_FALSE(f->IsValid()) << c.what;
        // Blocks ahead of the damage may already have been read, so the loader has to drop those
        // too and not leave a half-filled file.
        EXPECT_TRUE(f->subMeshes.empty()) << c.what;
        EXPECT_EQ(f->shadowMesh, nullptr) << c.what;
        EXPECT_TRUE(f->slots.empty()) << c.what;
    }
}

TEST(DspMeshFile, FaceDataMustFitTheChunk)
{
    tool::SMeshFile file = ShadowFile(6);
    // Nine faces round up to 12, so each array would need 36 floats while only 24 are written.
    file.faceCount = 9;  // three groups claimed, two written
    auto f = Load(tool::MeshFileChunkBytes(file));
    EXPECT_FALSE(f->IsValid());
    EXPECT_EQ(f->faces, nullptr);
}

using DspStaticMeshTest = dsptest::DisplayTest;

TEST_F(DspStaticMeshTest, IndexWidthFollowsTheVertexCount)
{
    MakeDevice();
    struct Case {
        uint32_t vertices;
        uint32_t bytes;
    };
    // The width changes between 65535 and 65536 vertices. At 65536 the highest index, 65535, would
    // still fit in 16 bits, yet the mesh goes wide, so 0xFFFF is not a valid index in a 16-bit
    // buffer.
    for (const Case& c : {Case{70000, 4}, Case{65535, 2}, Case{65536, 4}}) {
        tool::SMeshRecord r = tool::SimpleMesh(c.vertices, 4);
        r.indices[11] = c.vertices - 1;
        CBaseMemoryStreamOut out;
        tool::WriteMeshRecord(out, r);
        SStream s(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell()));
        CDspStaticMesh mesh;
        ASSERT_TRUE(mesh.Read(s.in)) << c.vertices;
        EXPECT_EQ(s.in.Available(), 0u);
        ASSERT_TRUE(mesh.GetIndices());
        EXPECT_EQ(mesh.GetIndices()->IndexBytes(), c.bytes) << c.vertices;
        EXPECT_EQ(mesh.GetIndices()->Count(), 12u);
        ASSERT_TRUE(mesh.GetVertices(0));
        EXPECT_EQ(mesh.GetVertices(0)->GetFormat(), 0x1u);
        EXPECT_EQ(mesh.GetVertices(0)->Count(), c.vertices);
        EXPECT_EQ(mesh.GetVertices(1), nullptr);
        EXPECT_EQ(mesh.streamCount, 1u);
        const void* data = mesh.GetIndices()->Lock();
        ASSERT_TRUE(data);
        // The locked buffer is raw memory, so it must be read at the width just checked, and the
        // value is copied out before Unlock ends the access.
        const uint32_t last = c.bytes == 4 ? static_cast<const uint32_t*>(data)[11]
                                           : static_cast<const uint16_t*>(data)[11];
        mesh.GetIndices()->Unlock();
        EXPECT_EQ(last, c.vertices - 1);
    }
}

TEST_F(DspStaticMeshTest, EveryFileFormatMakesItsVertexClass)
{
    MakeDevice();
    const uint32_t formats[] = {0x1,     0x8,     0xC,     0x3000,    0x20001,  0x20801,
                                0x28001, 0x40000, 0x80000, 0x4000001, 0xC018021};
    tool::SMeshRecord r = tool::SimpleMesh(3, 1);
    r.streams.clear();
    for (uint32_t format : formats) {
        // The base record keeps an empty stream list and each format works on a copy, so stream 0
        // is the one under test.
        tool::SMeshRecord one = r;
        tool::SMeshStream s;
        s.format = format;
        s.stride = DspVertexFormatSize(format);
        s.data.assign(size_t(s.stride) * 3, 0x11);
        one.streams.push_back(s);
        CBaseMemoryStreamOut out;
        tool::WriteMeshRecord(out, one);
        SStream in(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell()));
        CDspStaticMesh mesh;
        ASSERT_TRUE(mesh.Read(in.in)) << std::hex << format;
        EXPECT_EQ(mesh.GetVertices(0)->GetFormat(), format);
    }
}

// The container's directory and the path search.
std::vector<SDspChunkEntry> Directory(const std::vector<uint8_t>& bytes)
{
    // EXPECT is used because the ASSERT macros need a function returning void. The entries go back
    // by value, so they outlive this local container.
    CDspChunkFile file;
    EXPECT_TRUE(file.Open(bytes.data(), uint32_t(bytes.size())));
    return file.Directory();
}

uint32_t Crc(const std::string& name)
{
    CBaseChecksum32 crc;
    crc.Write(name.data(), uint32_t(name.size()));
    return crc.GetValue();
}

TEST(DspChunkFile, PathsFollowTheDirectoryAndMissesFallBackToTheRoot)
{
    std::vector<tool::SChunk> root;
    for (const char* name : {"meshfile", "jointmap", "skeleton", "skininfo", "b", "zeta"}) {
        root.push_back({name, {uint8_t(name[0])}, 0, {}});
    }
    // The name b also exists under a, with two bytes instead of one, so the size tells which b a
    // path has reached.
    root.push_back({"a", {1, 2, 3}, 0, {{"c", {4}, 0, {}}, {"b", {5, 6}, 0, {}}}});
    const auto bytes = tool::ContainerBytes(root);
    const auto dir = Directory(bytes);
    ASSERT_EQ(dir.size(), 10u);
    // Entry 0 is the root and its seven children take 1 to 7, so neighbours are compared from 2
    // on. The order is by checksum, not by name or by order of writing.
    for (uint32_t i = 2; i < 8; ++i) {
        EXPECT_LT(dir[i - 1].nameCrc, dir[i].nameCrc) << "children sorted";
    }
    CDspChunkFile file;
    ASSERT_TRUE(file.Open(bytes.data(), uint32_t(bytes.size())));
    // Index 0 is the root and doubles as "not found", so callers must test for it before they use
    // the entry.
    const uint32_t mesh = DspFindChunk("meshfile", dir);
    ASSERT_NE(mesh, 0u);
    EXPECT_EQ(dir[mesh].nameCrc, Crc("meshfile"));
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(file.GetChunk(mesh, data, size));
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(data[0], 'm');
    const uint32_t ab = DspFindChunk("a/b", dir);
    ASSERT_NE(ab, 0u);
    EXPECT_EQ(dir[ab].size, 2u);
    EXPECT_EQ(dir[dir[ab].parent].nameCrc, Crc("a"));
    EXPECT_EQ(DspFindChunk("missing", dir), 0u);
    // A miss at "x" goes back to the root, where "b" is the root's child.
    const uint32_t rootB = DspFindChunk("b", dir);
    ASSERT_NE(rootB, 0u);
    EXPECT_EQ(DspFindChunk("x/b", dir), rootB);
    // The entry c has no children, so the walk stops there and returns c itself; the rest of the
    // path is dropped with no sign of a miss.
    EXPECT_EQ(DspFindChunk("a/c/b", dir), DspFindChunk("a/c", dir)) << "a childless entry ends the walk";
}

TEST(DspChunkFile, AChildlessRootFindsNothing)
{
    const auto dir = Directory(tool::ContainerBytes({}));
    ASSERT_EQ(dir.size(), 1u);
    EXPECT_EQ(DspFindChunk("meshfile", dir), 0u);
}

TEST(DspChunkFile, SignatureVersionAndDirectoryBoundsAreChecked)
{
    std::vector<uint8_t> bytes = tool::ContainerBytes({{"meshfile", {1, 2}, 0, {}}});
    CDspChunkFile file;
    ASSERT_TRUE(file.Open(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(file.Directory().size(), 2u);
    // Another version is not an error: Open succeeds but yields no entries, and those of the
    // previous Open are gone. Callers must therefore look at the directory, not just at the
    // result.
    std::vector<uint8_t> other = tool::ContainerBytes({{"meshfile", {1, 2}, 0, {}}}, 2);
    EXPECT_TRUE(file.Open(other.data(), uint32_t(other.size())));
    EXPECT_TRUE(file.Directory().empty());
    std::vector<uint8_t> wrong = bytes;
    wrong[0] = 'x';
    EXPECT_FALSE(file.Open(wrong.data(), uint32_t(wrong.size())));
    std::vector<uint8_t> many = bytes;
    many[16] = 0xFF;  // more entries than the file holds
    EXPECT_FALSE(file.Open(many.data(), uint32_t(many.size())));
    EXPECT_TRUE(file.Directory().empty());
    std::vector<uint8_t> far = bytes;
    // Entries take 32 bytes and stand at the end of the file, so this is the start of the last
    // one. Its size field is at offset 12, where 2 becomes 255.
    const size_t entry1 = far.size() - 32;
    far[entry1 + 12] = 0xFF;  // chunk size beyond the file
    EXPECT_FALSE(file.Open(far.data(), uint32_t(far.size())));
}

TEST(DspChunkFile, DetailLevelsChooseAmongChunksOfOneName)
{
    std::vector<tool::SChunk> root = {{"meshfile", {1}, 3, {}}, {"meshfile", {2}, 2, {}}, {"meshfile", {3}, 0, {}}};
    const auto dir = Directory(tool::ContainerBytes(root));
    const uint32_t found = DspFindChunk("meshfile", dir);
    struct Case {
        uint32_t wanted;
        uint32_t level;
    };
    // An exact level wins for 2 and 3. Asking for 0 gives the highest level, 3, and not the chunk
    // of level 0; that one is the answer for 1, which no chunk has.
    for (const Case& c : {Case{0, 3}, Case{2, 2}, Case{1, 0}, Case{3, 3}}) {
        const uint32_t chosen = DspChooseChunk(found, c.wanted, dir);
        ASSERT_NE(chosen, 0u) << c.wanted;
        EXPECT_EQ(dir[chosen].DetailLevel(), c.level) << c.wanted;
    }
}

TEST(DspMeshFileChunks, JointMapSkinInfoAndGeoMesh)
{
    SStream joints(tool::JointMapBytes({{3, 1, 4}, {}, {1, 5}}));
    SDspJointMap map;
    ASSERT_TRUE(DspReadJointMap(joints.in, map));
    ASSERT_EQ(map.lists.size(), 3u);
    EXPECT_EQ(map.lists[0], (std::vector<uint16_t>{3, 1, 4}));
    EXPECT_TRUE(map.lists[1].empty());

    SStream skin(tool::SkinInfoBytes({{{0.5f, 0.25f, 0.125f, 0.125f}, {1, 2, 3, 0x01020304}}, {{1, 0, 0, 0}, {7, 0, 0, 0}}}));
    SDspSkinInfo info;
    ASSERT_TRUE(DspReadSkinInfo(skin.in, info));
    ASSERT_EQ(info.records.size(), 2u);
    const float weights[4] = {0.5f, 0.25f, 0.125f, 0.125f};
    const uint32_t bones[4] = {1, 2, 3, 0x01020304};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(info.records[0].weights[k], weights[k]) << k;
        EXPECT_EQ(info.records[0].bones[k], bones[k]) << k;
    }
    EXPECT_EQ(info.records[1].weights[0], 1.0f);
    EXPECT_EQ(info.records[1].bones[0], 7u);
    SStream skin2(tool::SkinInfoBytes({{{1, 0, 0, 0}, {7, 0, 0, 0}}}, 2));
    // The record still holds two entries from the read above, so the empty result shows that they
    // were cleared.
    ASSERT_TRUE(DspReadSkinInfo(skin2.in, info));
    EXPECT_TRUE(info.records.empty()) << "version 2 is an empty record";

    SStream geo(tool::GeoMeshBytes({0, 1, 2}, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}));
    SDspGeoMesh mesh;
    ASSERT_TRUE(DspReadGeoMesh(geo.in, mesh));
    EXPECT_EQ(mesh.indices.size(), 3u);
    EXPECT_EQ(mesh.vertices[2][1], 1.0f);
    // Three vertices allow indices 0 to 2, so 3 is refused, and the mesh filled just above is
    // emptied.
    SStream badIndex(tool::GeoMeshBytes({0, 1, 3}, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}));
    EXPECT_FALSE(DspReadGeoMesh(badIndex.in, mesh));
    EXPECT_TRUE(mesh.indices.empty());
}

TEST(DspMeshFileChunks, ASwappedGeometryChunkSwapsEveryIndexAndCoordinate)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(true);
    // Written by hand: a leading word, index count 3, three 16-bit indices, then vertex count 3,
    // which falls on offset 14 and so is not aligned to four bytes.
    out.WriteUInt32(1).WriteUInt32(3).WriteUInt16(2).WriteUInt16(0).WriteUInt16(1).WriteUInt32(3);
    const float coordinates[12] = {0.5f, -1, 2, 1, 3, 0.25f, -4, 1, 6, 7, -0.125f, 1};
    for (float f : coordinates) {
        out.WriteFloat(f);
    }
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, true);
    SDspGeoMesh mesh;
    ASSERT_TRUE(DspReadGeoMesh(in, mesh));
    EXPECT_EQ(mesh.indices, (std::vector<uint16_t>{2, 0, 1}));
    ASSERT_EQ(mesh.vertices.size(), 3u);
    for (size_t v = 0; v < 3; ++v) {
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(mesh.vertices[v][k], coordinates[v * 4 + k]) << v << " " << k;
        }
    }
}

TEST(DspMeshFileChunks, CountsBeyondTheChunkAreRefused)
{
    std::vector<uint8_t> joints = tool::JointMapBytes({{3, 1, 4}});
    joints[4] = 200;  // first list claims 200 joints
    SStream j(joints);
    SDspJointMap map;
    EXPECT_FALSE(DspReadJointMap(j.in, map));
    EXPECT_TRUE(map.lists.empty());
    std::vector<uint8_t> skin = tool::SkinInfoBytes({{{1, 0, 0, 0}, {7, 0, 0, 0}}});
    // Sets the top byte of the record count, so 1 becomes 0x10000001. At 32 bytes a record, four
    // weights and four bones, a 32-bit product would wrap to 32, just the size of the one record
    // present.
    skin[7] = 0x10;
    SStream s(skin);
    SDspSkinInfo info;
    EXPECT_FALSE(DspReadSkinInfo(s.in, info));
    std::vector<uint8_t> geo = tool::GeoMeshBytes({0}, {{0, 0, 0, 1}});
    // The index count sits at offset 4, so setting byte 6 turns 1 into 0x007F0001, over eight
    // million.
    geo[6] = 0x7F;
    SStream g(geo);
    SDspGeoMesh mesh;
    EXPECT_FALSE(DspReadGeoMesh(g.in, mesh));
}

}  // namespace
