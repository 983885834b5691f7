/*
 * Checks how a scene resource loads a mesh descriptor and what it offers afterwards. Each test
 * fills a tool descriptor, turns it into bytes and constructs a CScnResource from them, or from a
 * file on disk; loading happens in the constructor, and the getters show which parts were
 * accepted. A descriptor whose parts contradict each other leaves the resource empty with a single
 * log line. The display tests go on to geometry that is extracted from the static shadow mesh on
 * first request and then kept, which needs a device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "animation/AniSkeleton.h"
#include "base/BaseChecksum.h"
#include "base/BaseLog.h"
#include "materials/DspStdMaterials.h"
#include "scene/ScnResource.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolSkinnedArm.h"

namespace {

// Shared by the log sink and the tests, since the sink receives nothing but the message.
std::vector<std::string>& Logged()
{
    static std::vector<std::string> lines;
    return lines;
}

void Capture(const std::string& message)
{
    Logged().push_back(message);
}

// Redirects the log to Logged() for one scope and starts it empty. Declare it before the resource
// under test: messages from the constructor are then caught, and the old sink returns only after
// the resource is gone.
struct SLogScope {
    SLogScope() : previous(BaseSetLogSink(&Capture)) { Logged().clear(); }
    ~SLogScope() { BaseSetLogSink(previous); }
    BaseLogSink previous;
};

// A mesh file told apart by its sub-mesh count.
tool::SMeshFile MeshFile(uint32_t subMeshes)
{
    tool::SMeshFile file;
    // Needs at least one sub-mesh to be of use in telling files apart; the geometry is the same in
    // each, 4 vertices and 2 triangles.
    for (uint32_t i = 0; i < subMeshes; ++i) {
        tool::SMeshFile::SubMesh sub;
        sub.mesh = tool::SimpleMesh(4, 2);
        sub.material.code = kDspMonoColorMaterialCode;
        file.subMeshes.push_back(std::move(sub));
    }
    return file;
}

std::vector<uint8_t> TwoBoneSkeleton()
{
    CToolSkeletonWriter writer;
    // The root is an identity, so the forearm's offset of 2 along x is the same whether read
    // relative to its parent or to the model.
    const CToolSkeletonWriter::Transform upper = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    const CToolSkeletonWriter::Transform fore = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}};
    const uint32_t root = writer.AddBone("upperarm", -1, upper);
    writer.AddBone("forearm", int32_t(root), fore);
    return writer.Build();
}

// The arm: one sub-mesh over both joints, four skinned vertices in two
// triangles, each vertex on one bone.
tool::SMeshDescriptor Arm()
{
    tool::SMeshDescriptor d;
    d.meshFiles = {{0, MeshFile(1)}};
    d.hasJointMap = true;
    // One list for the one sub-mesh, naming bones by index. With two bones in the skeleton only 0
    // and 1 are valid.
    d.jointLists = {{0, 1}};
    d.skeleton = TwoBoneSkeleton();
    d.hasSkinInfo = true;
    // Weights come first, then bones: vertices 0 and 1 hang on bone 0, vertices 2 and 3 on bone 1.
    // Slots with weight 0 must name an existing bone too, as the cases with a missing bone show.
    d.skin = {{{1, 0, 0, 0}, {0, 0, 0, 0}},
              {{1, 0, 0, 0}, {0, 0, 0, 0}},
              {{1, 0, 0, 0}, {1, 0, 0, 0}},
              {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    d.hasGeometry = true;
    // Every index is below the vertex count of 4, and the four skin records match those vertices
    // one to one; the loader refuses a descriptor that breaks either.
    d.geometry.indices = {0, 1, 2, 2, 1, 3};
    d.geometry.vertices = {{0, 0, 0, 1}, {0, 1, 0, 1}, {4, 0, 0, 1}, {4, 1, 0, 1}};
    return d;
}

// Takes the characters without a terminator. The tests use it to predict the order in which
// sibling chunks are stored.
uint32_t Crc(const std::string& name)
{
    CBaseChecksum32 crc;
    crc.Write(name.data(), uint32_t(name.size()));
    return crc.GetValue();
}

// A geometry chunk whose first vertex's x names it.
tool::SGeometryChunk Geo(const std::string& name, float id)
{
    tool::SGeometryChunk g;
    g.name = name;
    // One triangle using the only vertex three times: of no area, but with valid indices.
    g.indices = {0, 0, 0};
    g.vertices = {{id, 0, 0, 1}};
    return g;
}

}  // namespace

// A chunk is acceptable when its level is 0 or not above the wanted one, and the search stops at
// the first such chunk. With flags 3 and levels {2, 3} the level-2 chunk therefore wins, although
// an exact match follows it.
TEST(ScnResource, DetailLevelPicksTheFirstAcceptableMeshFile)
{
    struct SCase {
        uint32_t flags;
        std::vector<uint32_t> levels;  // chunk i has i + 1 sub-meshes
        uint32_t level;
        size_t subMeshes;
    };
    const SCase cases[] = {
        {0, {3, 2}, 2, 2},     // level 2 by default: the level-3 chunk is skipped
        {3, {4, 3}, 3, 2},     // level 4 skipped
        {0, {3, 0}, 2, 2},     // level 0 is any level
        {3, {2, 3}, 3, 1},     // the first acceptable wins
        {1, {3, 2, 1}, 1, 3},  // flags above bit 2 keep their level
    };
    for (const SCase& c : cases) {
        tool::SMeshDescriptor d;
        for (size_t i = 0; i < c.levels.size(); ++i) {
            // The sub-mesh count i + 1 identifies the chunk, so the count found in the resource
            // tells which one was picked.
            d.meshFiles.push_back({c.levels[i], MeshFile(uint32_t(i + 1))});
        }
        CScnResource resource("character\\mesh.crf", c.flags, tool::MeshDescriptorBytes(d));
        EXPECT_EQ(resource.GetDetailLevel(), c.level);
        ASSERT_NE(resource.GetMeshFile(), nullptr) << c.flags;
        EXPECT_EQ(resource.GetMeshFile()->subMeshes.size(), c.subMeshes) << c.flags;
    }
}

TEST(ScnResource, NoAcceptableMeshFileLeavesItNull)
{
    tool::SMeshDescriptor d;
    // The wanted level is 2 and both chunks lie above it. There is no fallback to the closest one.
    d.meshFiles = {{4, MeshFile(1)}, {3, MeshFile(2)}};
    CScnResource resource("m.crf", 2, tool::MeshDescriptorBytes(d));
    EXPECT_EQ(resource.GetMeshFile(), nullptr);
}

TEST(ScnResource, ArmLoadsEveryChunk)
{
    CScnResource resource("character\\arm_ref_mesh.crf", 0, tool::MeshDescriptorBytes(Arm()));
    // The name loses both the folder and the extension, with a backslash as separator here.
    EXPECT_EQ(resource.GetName(), "arm_ref_mesh");
    ASSERT_NE(resource.GetMeshFile(), nullptr);
    ASSERT_NE(resource.GetSkeleton(), nullptr);
    EXPECT_EQ(resource.GetSkeleton()->GetBoneCount(), 2u);
    ASSERT_NE(resource.GetJointMap(), nullptr);
    EXPECT_EQ(resource.GetJointMap()->lists, (std::vector<std::vector<uint16_t>>{{0, 1}}));
    ASSERT_NE(resource.GetSkinInfo(), nullptr);
    EXPECT_EQ(resource.GetSkinInfo()->records.size(), 4u);
    EXPECT_EQ(resource.GetSkinInfo()->records[2].bones[0], 1u);
    ASSERT_EQ(resource.GetGeometryMeshCount(), 1u);
    EXPECT_EQ(resource.GetGeometryMesh(0)->vertices[2][0], 4.0f);
    // An index equal to the mesh count gives null.
    EXPECT_EQ(resource.GetGeometryMesh(1), nullptr);
    // No chunk is named "collisionShape", so the index stays 0, the root geometry.
    EXPECT_EQ(resource.GetCollisionMeshIndex(), 0u);
}

TEST(ScnResource, ReadsThroughTheFileSystem)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "scn_resource_test" / "arm.crf";
    TestWriteDiskFile(path.string(), tool::MeshDescriptorBytes(Arm()));
    // Without bytes the constructor opens the path itself; the rest of the loading should give the
    // same result as from memory.
    CScnResource resource(path.string(), 0);
    EXPECT_EQ(resource.GetName(), "arm");
    EXPECT_NE(resource.GetMeshFile(), nullptr);
    EXPECT_EQ(resource.GetGeometryMeshCount(), 1u);
    std::filesystem::remove_all(path.parent_path());
}

TEST(ScnResource, GeometryChunksAreTakenDepthFirstUpToEight)
{
    // Level-1 names in their stored order (sorted by name hash); the first
    // carries the depth-2 chunks so that they fall within the eight.
    std::vector<std::string> names = {"alpha", "beta", "gamma", "delta"};
    // Sibling chunks are stored by name hash, so sorting the names the same way makes it known
    // which chunk comes first and which falls beyond the limit.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Crc(a) < Crc(b); });
    tool::SMeshDescriptor d;
    d.hasGeometry = true;
    d.geometry = Geo("geomesh", 0);
    tool::SGeometryChunk first = Geo(names[0], 1);
    first.children = {Geo("collisionShape", 2), Geo("leaf1", 3), Geo("leaf2", 4)};
    tool::SGeometryChunk second = Geo(names[1], 5);
    second.children = {Geo("leaf3", 6)};
    // Ten below "geomesh": 4 + 3 + 1 + the repeat + one more under the last.
    tool::SGeometryChunk fourth = Geo(names[3], 8);
    fourth.children = {Geo("leaf4", 9)};
    // The walk gives 0, 1, then 2 to 4 in hash order, then 5, 6 and 7, which makes eight. The
    // chunks with ids 8 and 9 come too late, and 99 repeats the name of 7.
    d.geometry.children = {first, second, Geo(names[2], 7), Geo(names[2], 99), fourth};

    SLogScope log;
    CScnResource resource("g.crf", 0, tool::MeshDescriptorBytes(d));
    ASSERT_EQ(resource.GetGeometryMeshCount(), 8u);
    std::vector<float> ids;
    for (uint32_t i = 0; i < 8; ++i) {
        ids.push_back(resource.GetGeometryMesh(i)->vertices[0][0]);
    }
    // Each chunk's children follow it before its next sibling, whatever
    // order the hashes put siblings in.
    const auto at = [&](float id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_EQ(ids[0], 0.0f);
    EXPECT_EQ(ids[1], 1.0f);
    // The three children of chunk 1 must take positions 2 to 4, but their hashes decide who gets
    // which, so only the upper bound is checked.
    EXPECT_LT(at(2), 5);
    EXPECT_LT(at(3), 5);
    EXPECT_LT(at(4), 5);
    EXPECT_EQ(ids[5], 5.0f);
    EXPECT_EQ(ids[6], 6.0f);
    EXPECT_EQ(ids[7], 7.0f);
    // For an id that is not found, the helper returns the size of the list, 8.
    EXPECT_EQ(at(99), 8) << "the repeated sibling is skipped";
    // Goes through the recorded index, because the position of the collision chunk among its
    // siblings depends on the hashes.
    EXPECT_EQ(resource.GetGeometryMesh(resource.GetCollisionMeshIndex())->vertices[0][0], 2.0f);
    EXPECT_EQ(resource.GetOcclusionMeshIndex(), 0u);
    // Neither the chunks beyond the limit nor the repeated name count as errors.
    EXPECT_TRUE(Logged().empty());
}

TEST(ScnResource, OcclusionShapeIndexIsRecorded)
{
    tool::SMeshDescriptor d;
    d.hasGeometry = true;
    d.geometry = Geo("geomesh", 0);
    d.geometry.children = {Geo("occlusionShape", 1)};
    CScnResource resource("g.crf", 0, tool::MeshDescriptorBytes(d));
    ASSERT_EQ(resource.GetGeometryMeshCount(), 2u);
    // The root takes index 0, so its first child is 1. The collision index is independent and
    // remains 0.
    EXPECT_EQ(resource.GetOcclusionMeshIndex(), 1u);
    EXPECT_EQ(resource.GetCollisionMeshIndex(), 0u);
}

TEST(ScnResource, SkinInfoOfAnotherVersionStaysEmpty)
{
    tool::SMeshDescriptor d = Arm();
    // An unexpected version is tolerated, unlike a record count that is too small: the skin info
    // object exists without records, and mesh, skeleton and geometry still load.
    d.skinVersion = 2;
    CScnResource resource("arm.crf", 0, tool::MeshDescriptorBytes(d));
    ASSERT_NE(resource.GetSkinInfo(), nullptr);
    EXPECT_TRUE(resource.GetSkinInfo()->records.empty());
    EXPECT_NE(resource.GetMeshFile(), nullptr);
    EXPECT_NE(resource.GetSkeleton(), nullptr);
    EXPECT_EQ(resource.GetGeometryMeshCount(), 1u);
}

TEST(ScnResource, BadOrInconsistentDescriptorsLeaveAnEmptyResourceAndAreLogged)
{
    struct SCase {
        const char* what;
        // A change edits the descriptor before it is written, so the bytes stay well formed but
        // contradictory; damage is applied to the finished bytes. An entry that uses only one
        // leaves the other null, and the loop skips it.
        std::function<void(tool::SMeshDescriptor&)> change;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const SCase cases[] = {
        {"wrong signature", nullptr, [](std::vector<uint8_t>& b) { b[0] ^= 0x20; }},
        {"joint index equal to the bone count", [](tool::SMeshDescriptor& d) { d.jointLists = {{0, 2}}; }, nullptr},
        {"fewer joint lists than sub-meshes", [](tool::SMeshDescriptor& d) { d.meshFiles = {{0, MeshFile(2)}}; },
         nullptr},
        {"skin record naming a missing bone", [](tool::SMeshDescriptor& d) { d.skin[3].bones[1] = 2; }, nullptr},
        {"missing bone in a record's last slot", [](tool::SMeshDescriptor& d) { d.skin[2].bones[3] = 9; }, nullptr},
        {"fewer skin records than geometry vertices", [](tool::SMeshDescriptor& d) { d.skin.pop_back(); }, nullptr},
        {"geometry index past its vertices", [](tool::SMeshDescriptor& d) { d.geometry.indices[5] = 4; }, nullptr},
        {"joint map without a skeleton", [](tool::SMeshDescriptor& d) { d.skeleton.clear(); }, nullptr},
        {"damaged skeleton", [](tool::SMeshDescriptor& d) { d.skeleton.resize(d.skeleton.size() / 2); }, nullptr},
    };
    for (const SCase& c : cases) {
        tool::SMeshDescriptor d = Arm();
        if (c.change) {
            c.change(d);
        }
        std::vector<uint8_t> bytes = tool::MeshDescriptorBytes(d);
        if (c.damage) {
            c.damage(bytes);
        }
        // Created anew for each case, so the count of log lines below covers this resource alone.
        SLogScope log;
        CScnResource resource("character\\broken_arm.crf", 0, bytes);
        // All parts must be missing, whichever one was at fault. A mesh that loaded well is
        // dropped along with a bad skeleton, so callers don't meet a half-filled resource.
        EXPECT_EQ(resource.GetMeshFile(), nullptr) << c.what;
        EXPECT_EQ(resource.GetSkeleton(), nullptr) << c.what;
        EXPECT_EQ(resource.GetJointMap(), nullptr) << c.what;
        EXPECT_EQ(resource.GetSkinInfo(), nullptr) << c.what;
        EXPECT_EQ(resource.GetGeometryMeshCount(), 0u) << c.what;
        EXPECT_EQ(resource.GetGeometryMesh(0), nullptr) << c.what;
        // Exactly one message, and it must name the resource, so that the broken file can be found
        // from the log.
        ASSERT_EQ(Logged().size(), 1u) << c.what;
        EXPECT_NE(Logged()[0].find("broken_arm"), std::string::npos) << c.what;
    }
}

// Extraction reads the buffers back through the device.
class ScnResourceDisplayTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
    }
};

TEST_F(ScnResourceDisplayTest, StaticGeometryIsBuiltOnceFromTheShadowMesh)
{
    tool::SMeshDescriptor d = Arm();
    CScnResource without("arm.crf", 0, tool::MeshDescriptorBytes(d));
    // The descriptor does have a geometry chunk and a mesh, but static geometry comes from the
    // shadow mesh alone.
    EXPECT_EQ(without.GetStaticGeometry(), nullptr);
    d.meshFiles[0].file.hasShadow = true;
    // Five vertices and three triangles, unlike the four and two of the geometry chunk, so the
    // result can't be mistaken for that chunk.
    d.meshFiles[0].file.shadow = tool::SimpleMesh(5, 3);
    CScnResource with("arm.crf", 0, tool::MeshDescriptorBytes(d));
    const SScnGeometryMesh* geometry = with.GetStaticGeometry();
    ASSERT_NE(geometry, nullptr);
    // The same pointer on a second call shows that the geometry is kept and not extracted again.
    EXPECT_EQ(with.GetStaticGeometry(), geometry);
    // Triangle t of the simple mesh uses vertices t, t + 1 and t + 2.
    EXPECT_EQ(geometry->indices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 2, 3, 4}));
    // For i = 4 the formula below gives 4, 4 % 7 = 4 and (4 % 3) / 2 = 0.5; the fourth component
    // is 1.
    ASSERT_EQ(geometry->vertices.size(), 5u);
    // SimpleMesh puts vertex i at (i, i % 7, (i % 3) / 2).
    EXPECT_EQ(geometry->vertices[4], (std::array<float, 4>{4, 4, 0.5f, 1}));
}

TEST_F(ScnResourceDisplayTest, ShadowGeometryIsFalseWithoutAStaticMeshAndBuiltOnce)
{
    tool::SMeshDescriptor d = tool::ArmDescriptor(tool::SMaterialRecord{});
    d.meshFiles[0].file.subMeshes[0].material.code = kDspMonoColorMaterialCode;
    d.meshFiles[0].file.hasShadow = false;
    const SScnGeometryMesh* geometry = nullptr;
    const SScnSkinInfo* skin = nullptr;
    CScnResource without("arm.crf", 0, tool::MeshDescriptorBytes(d));
    ASSERT_NE(without.GetMeshFile(), nullptr);
    // On failure the two outputs must be left null, which the checks after it rely on.
    EXPECT_FALSE(without.GetShadowGeometry(geometry, skin));
    EXPECT_EQ(geometry, nullptr);
    EXPECT_EQ(skin, nullptr);

    // The first resource was built from bytes already written, so changing the descriptor now
    // affects only the second.
    d.meshFiles[0].file.hasShadow = true;
    CScnResource with("arm.crf", 0, tool::MeshDescriptorBytes(d));
    ASSERT_TRUE(with.GetShadowGeometry(geometry, skin));
    ASSERT_NE(geometry, nullptr);
    ASSERT_NE(skin, nullptr);
    // Shadow geometry and static geometry share one extracted mesh, so asking for either must not
    // build a second copy.
    EXPECT_EQ(geometry, with.GetStaticGeometry());
    const SScnGeometryMesh* again = nullptr;
    const SScnSkinInfo* skinAgain = nullptr;
    ASSERT_TRUE(with.GetShadowGeometry(again, skinAgain));
    EXPECT_EQ(again, geometry);
    EXPECT_EQ(skinAgain, skin);
    EXPECT_NE(skin, with.GetSkinInfo()) << "the static mesh's own records";
    ASSERT_EQ(geometry->vertices.size(), size_t(tool::SArm::kClosedVertices));
    // Records and vertices run in parallel: record i belongs to vertex i.
    ASSERT_EQ(skin->records.size(), geometry->vertices.size());
    EXPECT_EQ(geometry->indices.size(), 3u * tool::SArm::kClosedTriangles);
    // The hand ring on the forearm alone.
    EXPECT_EQ(skin->records[8].bones[0], tool::SArm::kForeBone);
    EXPECT_EQ(skin->records[8].weights[0], 1.0f);
    // The ring lies at the far end of the straight arm, so its x is the sum of both bone lengths.
    EXPECT_EQ(geometry->vertices[8][0], tool::SArm::kUpperLength + tool::SArm::kForeLength);
}

TEST_F(ScnResourceDisplayTest, AStaticMeshWithoutPositionsGivesNoShadowGeometryAndIsLogged)
{
    tool::SMeshDescriptor d = tool::ArmDescriptor(tool::SMaterialRecord{});
    d.meshFiles[0].file.subMeshes[0].material.code = kDspMonoColorMaterialCode;
    std::vector<tool::SMeshStream>& streams = d.meshFiles[0].file.shadow.streams;
    // Positions sit in the first stream, so removing it leaves a shadow mesh that loads but from
    // which no vertices can be taken.
    streams.erase(streams.begin());  // the skin stream alone
    SLogScope log;
    CScnResource resource("character\\arm.crf", 0, tool::MeshDescriptorBytes(d));
    ASSERT_NE(resource.GetMeshFile(), nullptr);
    // Loading itself succeeds; the missing positions are noticed only when the geometry is
    // requested.
    ASSERT_NE(resource.GetMeshFile()->shadowMesh, nullptr);
    const SScnGeometryMesh* geometry = nullptr;
    const SScnSkinInfo* skin = nullptr;
    EXPECT_FALSE(resource.GetShadowGeometry(geometry, skin));
    // The second call must fail without trying again. The single log line expected below shows
    // that the first failure is remembered.
    EXPECT_FALSE(resource.GetShadowGeometry(geometry, skin));
    EXPECT_EQ(geometry, nullptr);
    EXPECT_EQ(skin, nullptr);
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_NE(Logged()[0].find("arm"), std::string::npos);
}
