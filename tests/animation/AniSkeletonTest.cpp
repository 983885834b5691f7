// Skeletons: the section reader with its checks, name lookups, bind
// matrices, and reduced skeletons.
#include "animation/AniSkeleton.h"
#include "AniFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace anitest;

// Multiplies a by b as affine matrices and expects the identity. The fourth columns are not read
// but taken as (0, 0, 0, 1): that is why the last row starts from b's translation. Stored bone
// matrices can be passed in directly, although the bone's record index is also looked up through
// them.
void ExpectInverse(const CMatMatrix44& a, const CMatMatrix44& b, const char* what)
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            float sum = i == 3 ? b.m[3][j] : 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += a.m[i][k] * b.m[k][j];
            EXPECT_NEAR(i == j ? 1.0f : 0.0f, sum, 1e-5f) << what << " " << i << "," << j;
        }
    }
}

TEST(AniSkeleton, OneBone)
{
    CToolSkeletonWriter writer;
    float m[4][3];
    // The turn and the three different offsets make the stored inverse clearly different from the
    // bind transform, so returning one for the other would fail.
    RotZ(0.6f, 3.0f, -1.0f, 2.0f, m);
    writer.AddBone("root", -1, m);
    writer.SetFlags(7);
    const auto skeleton = ReadSkeleton(writer.Build());
    ASSERT_TRUE(skeleton->IsLoaded());
    EXPECT_EQ(1u, skeleton->GetBoneCount());
    EXPECT_EQ(7, skeleton->GetFlags());
    EXPECT_EQ(-1, skeleton->GetParent(0));
    EXPECT_TRUE(skeleton->GetRecord(0).children.empty());
    EXPECT_EQ(0, skeleton->FindBone(AniHashBoneName("root")));
    EXPECT_EQ(0, skeleton->FindBoneByName("root"));
    // Names are matched with their case, and a name that is not found gives -1.
    EXPECT_EQ(-1, skeleton->FindBoneByName("Root"));
    // The bind matrix is the bind transform again: the inverse of the stored one.
    ExpectInverse(skeleton->GetBoneMatrix(0), skeleton->GetBindMatrix(0), "bind");
    EXPECT_NEAR(3.0f, skeleton->GetBindMatrix(0).m[3][0], 1e-5f);
    EXPECT_NEAR(-1.0f, skeleton->GetBindMatrix(0).m[3][1], 1e-5f);
    EXPECT_EQ(1.0f, skeleton->GetBindMatrix(0).m[3][3]);
}

TEST(AniSkeleton, FindsEveryBoneAndRebuildsChildren)
{
    const auto skeleton = ReadSkeleton(HumanWriter().Build());
    ASSERT_TRUE(skeleton->IsLoaded());
    const char* names[] = {"pelvis", "spine", "hand", "head", "thigh", "foot"};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(i, skeleton->FindBoneByName(names[i])) << names[i];
    EXPECT_EQ(-1, skeleton->FindBoneByName("tail"));
    // Goes from the bone to its matrix, from there to the record index, and then to the record,
    // because records need not stand in bone order. The name must exist: a result of -1 would turn
    // into a huge index.
    const auto childrenOf = [&](const char* name) {
        const int32_t bone = skeleton->FindBoneByName(name);
        return skeleton->GetRecord(uint32_t(AniGetRecordIndex(skeleton->GetBoneMatrix(uint32_t(bone))))).children;
    };
    // Children are bone indices in ascending order. The writer was given parents only, so these
    // lists are derived while reading: spine (1) and thigh (4) both named bone 0.
    EXPECT_EQ((std::vector<uint32_t>{1, 4}), childrenOf("pelvis"));
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), childrenOf("spine"));
    EXPECT_TRUE(childrenOf("foot").empty());
    for (uint32_t b = 0; b < 6; ++b)
        ExpectInverse(skeleton->GetBoneMatrix(b), skeleton->GetBindMatrix(b), names[b]);
}

TEST(AniSkeleton, SwappedSectionReadsTheSame)
{
    CToolSkeletonWriter writer = HumanWriter();
    // Set on this writer so that the root matrix holds values whose byte order matters.
    const float root[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}};
    writer.SetRootMatrix(root);
    const auto plain = ReadSkeleton(writer.Build());
    writer.SetSwapped(true);
    const std::vector<uint8_t> bytes = writer.Build();
    // The bone matrices are raw: the first one follows the two swapped counts as stored.
    const std::vector<uint8_t> plainBytes = HumanWriter().Build();
    // 8 bytes for the two counts, then six matrices of 16 floats, 6 * 64 = 384 bytes. The range
    // ends before the root matrix, so it can be compared with a writer that never had one set.
    EXPECT_TRUE(std::equal(plainBytes.begin() + 8, plainBytes.begin() + 8 + 6 * 64, bytes.begin() + 8));
    const auto swapped = ReadSkeleton(bytes, true);
    ASSERT_TRUE(swapped->IsLoaded());
    // Unlike the bone matrices, this value must come out right through the swapping reader.
    EXPECT_EQ(5.0f, swapped->GetRootMatrix().m[3][0]);
    for (uint32_t b = 0; b < 6; ++b) {
        EXPECT_EQ(plain->GetRecord(b).name, swapped->GetRecord(b).name);
        EXPECT_EQ(plain->GetRecord(b).nameHash, swapped->GetRecord(b).nameHash);
        EXPECT_EQ(plain->GetParent(b), swapped->GetParent(b));
        EXPECT_EQ(plain->GetRecord(b).children, swapped->GetRecord(b).children);
    }
    // Without swapping, a count of 6 reads as 0x06000000, which the section cannot hold, so the
    // reader has to refuse it.
    EXPECT_FALSE(ReadSkeleton(bytes, false)->IsLoaded());
}

TEST(AniSkeleton, DamagedSectionsAreRefused)
{
    // damage changes the writer before the bytes are built; cut then drops that many bytes from
    // the end. A case uses one or the other.
    struct Case {
        const char* name;
        void (*damage)(CToolSkeletonWriter&);
        size_t cut;
    };
    const Case cases[] = {
        {"truncated before the flags", [](CToolSkeletonWriter&) {}, 1},
        {"truncated in the root matrix", [](CToolSkeletonWriter&) {}, 30},
        {"parent after its child", [](CToolSkeletonWriter& w) { w.OverrideParent(1, 3); }, 0},
        {"parent is the bone itself", [](CToolSkeletonWriter& w) { w.OverrideParent(2, 2); }, 0},
        {"parent below -1", [](CToolSkeletonWriter& w) { w.OverrideParent(2, -2); }, 0},
        {"record index outside", [](CToolSkeletonWriter& w) { w.OverrideRecordIndex(0, 6); }, 0},
        {"two bones naming one record",
         [](CToolSkeletonWriter& w) {
             // Bones and records have to pair up one to one, so a record index inside the range is
             // still wrong when two bones share it.
             w.OverrideRecordIndex(0, 2);
             w.OverrideRecordIndex(1, 2);
         },
         0},
        {"record count other than the bone count", [](CToolSkeletonWriter& w) { w.OverrideRecordCount(5); }, 0},
        {"record count beyond the section", [](CToolSkeletonWriter& w) { w.OverrideRecordCount(100000); }, 0},
    };
    for (const Case& c : cases) {
        CToolSkeletonWriter writer = HumanWriter();
        c.damage(writer);
        std::vector<uint8_t> bytes = writer.Build();
        bytes.resize(bytes.size() - c.cut);
        const auto skeleton = ReadSkeleton(bytes);
        EXPECT_FALSE(skeleton->IsLoaded()) << c.name;
        // A refused section leaves an empty skeleton, not a partly filled one, and lookups on it
        // still work and find nothing.
        EXPECT_EQ(0u, skeleton->GetBoneCount()) << c.name;
        EXPECT_EQ(-1, skeleton->FindBoneByName("pelvis")) << c.name;
    }
}

TEST(AniSkeleton, ReadU32List)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(true);
    // The list is a count followed by that many values. The four bytes of 0x01020304 all differ,
    // so a missing or doubled swap cannot go unnoticed.
    out.WriteUInt32(2).WriteUInt32(0x01020304).WriteUInt32(9);
    CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, true);
    std::vector<uint32_t> list;
    ASSERT_TRUE(AniReadU32List(in, list));
    EXPECT_EQ((std::vector<uint32_t>{0x01020304, 9}), list);

    CBaseMemoryStreamOut big;
    // The count claims 1000 values, 4000 bytes, but only 4 follow. The count has to be checked
    // against what is left in the stream.
    big.WriteUInt32(1000).WriteUInt32(1);
    CBaseMemoryStreamIn shortIn(big.GetBuffer(), big.Tell(), false, false);
    EXPECT_FALSE(AniReadU32List(shortIn, list));
}

// Every bone's parent comes first, and each bone's matrix is the source's.
void ExpectWellFormed(const CAniSkeleton& reduced, const CAniSkeleton& source)
{
    for (uint32_t b = 0; b < reduced.GetBoneCount(); ++b) {
        const int32_t parent = reduced.GetParent(b);
        // A root has -1 and passes too. Code that walks the bones once from the front depends on
        // this order.
        EXPECT_LT(parent, int32_t(b));
        const SAniBoneRecord& record = reduced.GetRecord(uint32_t(AniGetRecordIndex(reduced.GetBoneMatrix(b))));
        // The link must hold in both directions: the bone's matrix leads to the record, and the
        // record leads back to the bone.
        EXPECT_EQ(int32_t(b), record.boneIndex);
        // Bones are matched by name, since reducing gives them new indices.
        const int32_t sourceBone = source.FindBoneByName(record.name);
        ASSERT_GE(sourceBone, 0);
        const int32_t sourceParent = source.GetParent(uint32_t(sourceBone));
        if (sourceParent < 0) {
            EXPECT_EQ(-1, parent);
        } else {
            ASSERT_GE(parent, 0);
            const SAniBoneRecord& parentRecord =
                reduced.GetRecord(uint32_t(AniGetRecordIndex(reduced.GetBoneMatrix(uint32_t(parent)))));
            // The parent has to be the same bone as in the source, which works because a reduced
            // skeleton keeps the ancestors of each bone it keeps.
            EXPECT_EQ(source.GetRecord(uint32_t(AniGetRecordIndex(source.GetBoneMatrix(uint32_t(sourceParent))))).name,
                      parentRecord.name);
        }
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(source.GetBoneMatrix(uint32_t(sourceBone)).m[i][j], reduced.GetBoneMatrix(b).m[i][j]);
    }
}

TEST(AniSkeleton, ReducedSkeletons)
{
    const auto source = ReadSkeleton(HumanWriter().Build());
    // kept is the requested bones plus their ancestors up to the root: foot brings in thigh and
    // pelvis. Asking twice for a bone changes nothing, unknown names are skipped, and if no name
    // is known the result has no bones.
    struct Case {
        std::vector<std::string> names;
        std::set<std::string> kept;
    };
    const Case cases[] = {
        {{"hand", "foot"}, {"pelvis", "spine", "hand", "thigh", "foot"}},
        {{"foot", "hand", "hand"}, {"pelvis", "spine", "hand", "thigh", "foot"}},
        {{"spine", "head", "tail"}, {"pelvis", "spine", "head"}},
        {{"tail"}, {}},
    };
    for (const Case& c : cases) {
        const CAniSkeleton reduced(*source, c.names);
        // Together with the comparison of the sets below, the equal count also rules out a bone
        // that was taken over twice.
        ASSERT_EQ(c.kept.size(), reduced.GetBoneCount());
        std::set<std::string> names;
        for (uint32_t r = 0; r < reduced.GetBoneCount(); ++r)
            names.insert(reduced.GetRecord(r).name);
        EXPECT_EQ(c.kept, names);
        for (const std::string& name : c.kept)
            EXPECT_GE(reduced.FindBoneByName(name), 0) << name;
        ExpectWellFormed(reduced, *source);
    }
    // Children and bind matrices are rebuilt for the new indices.
    const CAniSkeleton reduced(*source, {"hand", "foot"});
    const int32_t pelvis = reduced.FindBoneByName("pelvis");
    const SAniBoneRecord& record = reduced.GetRecord(uint32_t(AniGetRecordIndex(reduced.GetBoneMatrix(uint32_t(pelvis)))));
    // The comparison is ordered: the spine comes before the thigh, as in the source, whatever
    // their new indices are.
    EXPECT_EQ((std::vector<uint32_t>{uint32_t(reduced.FindBoneByName("spine")), uint32_t(reduced.FindBoneByName("thigh"))}),
              record.children);
    const int32_t foot = reduced.FindBoneByName("foot");
    // The foot is bone 5 in the source, an index the reduced skeleton with its five bones does not
    // have. The values must match exactly.
    EXPECT_EQ(source->GetBindMatrix(5).m[3][0], reduced.GetBindMatrix(uint32_t(foot)).m[3][0]);
    // A reduced skeleton can be reduced again.
    const CAniSkeleton again(reduced, {"foot"});
    EXPECT_EQ(3u, again.GetBoneCount());
    // Checked against the first source, so names, parents and matrices must have come through both
    // reductions.
    ExpectWellFormed(again, *source);
}

}  // namespace
