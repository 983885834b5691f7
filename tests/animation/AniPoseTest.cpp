// Poses: blend trees over clips, the combining nodes, evaluation into world
// matrices and bone transforms, the palette, and skinning on the processor,
// in the scalar and the four-wide rows.
#include "animation/AniPose.h"
#include "AniFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace anitest;

// The order has to match the AddBone calls in HumanWriter: tests use one index both for a name
// here and for a bone of the pose.
const char* const kNames[] = {"pelvis", "spine", "hand", "head", "thigh", "foot"};
constexpr uint32_t kBones = 6;

// Both arrays have four floats because AddConstant takes a whole key value. The translation
// carries 1 in its last place, and the quaternion is stored x, y, z, w.
struct SBoneValue {
    float t[4];
    float q[4];
};

// A unit quaternion about a (not normalised) axis.
SBoneValue Bone(float tx, float ty, float tz, float ax, float ay, float az, float angle)
{
    // Dividing by the length lets callers write axes such as (1, 1, 0), whose length is 1.414, and
    // still get a unit quaternion. An axis of all zeros would divide by zero.
    const float length = std::sqrt(ax * ax + ay * ay + az * az);
    const float s = std::sin(angle * 0.5f) / length;
    return SBoneValue{{tx, ty, tz, 1.0f}, {ax * s, ay * s, az * s, std::cos(angle * 0.5f)}};
}

// Every bone's translation and rotation held constant.
std::unique_ptr<CAniAnimation> ConstantClip(const std::vector<SBoneValue>& bones)
{
    CToolClipWriter writer;
    // The names are indexed without a check, so a caller may pass at most kBones values.
    for (uint32_t b = 0; b < bones.size(); ++b) {
        AddConstant(writer, writer.AddTrack(kNames[b], ANI_CHANNEL_TRANSLATION), 0.0f, bones[b].t);
        AddConstant(writer, writer.AddTrack(kNames[b], ANI_CHANNEL_ROTATION), 0.0f, bones[b].q);
    }
    return ReadClip(writer.Build());
}

// The entries follow kNames. The hand (index 2) turns about z here and in PoseB; AddComposeAndPass
// relies on that when it recovers the angle from z and w alone.
std::vector<SBoneValue> PoseA()
{
    return {Bone(0.1f, 1.0f, 0.2f, 0, 1, 0, 0.4f),  Bone(0.0f, 0.5f, 0.0f, 1, 0, 0, 0.3f),
            Bone(0.4f, 0.1f, 0.3f, 0, 0, 1, 0.7f),  Bone(0.0f, 0.4f, -0.1f, 1, 1, 0, -0.2f),
            Bone(0.2f, -0.4f, 0.0f, 0, 0, 1, 0.5f), Bone(0.0f, -0.5f, 0.1f, 1, 0, 1, 0.9f)};
}

// Each rotation here has a positive dot product with its partner in PoseA. For the spine the half
// angles are 0.15 and -0.1 about x, so the dot product is cos(0.25) = 0.97. BlendTakesTheShortArc
// needs this to expect the plain mean of the two.
std::vector<SBoneValue> PoseB()
{
    return {Bone(-0.3f, 0.9f, 0.0f, 0, 1, 0, 0.8f), Bone(0.1f, 0.6f, 0.0f, 1, 0, 0, -0.2f),
            Bone(0.3f, 0.2f, 0.1f, 0, 0, 1, 0.1f),  Bone(0.0f, 0.3f, 0.2f, 1, 1, 0, 0.6f),
            Bone(0.1f, -0.5f, 0.3f, 0, 1, 1, 0.2f), Bone(0.2f, -0.4f, 0.0f, 1, 0, 0, 0.4f)};
}

// The node keeps the clip's address, so the clip has to outlive each tree that uses the node.
SAniBlendNode ClipNode(const CAniAnimation* clip, float key = 0.0f)
{
    SAniBlendNode node;
    node.kind = ANI_NODE_CLIP;
    node.clip = clip;
    node.key = key;
    return node;
}

// The children are linked by address and not copied. They must stay where they are while the tree
// is bound, and a later change to a child shows through its parent. The key is the weight of the
// right child in a blend.
SAniBlendNode Combining(uint32_t kind, const SAniBlendNode* left, const SAniBlendNode* right, float key = 0.0f)
{
    SAniBlendNode node;
    node.kind = kind;
    node.left = left;
    node.right = right;
    node.key = key;
    return node;
}

// Binds the tree and returns a copy of its channels, so that results of several trees can be held
// side by side while the pose evaluates the next one. Bone b has its translation at 2 * b and its
// rotation at 2 * b + 1. An evaluation without a result gives an empty vector. The pose stays
// bound to root afterwards, so root must live until the next SetBlendTree or the last evaluation.
std::vector<CMatVector4> Channels(CAniPose& pose, const SAniBlendNode* root)
{
    pose.SetBlendTree(root);
    const CMatVector4* channels = pose.EvaluateChannels(&AniSampleScalar);
    if (channels == nullptr)
        return {};
    return std::vector<CMatVector4>(channels, channels + 2 * pose.GetBoneCount());
}

// Each test gets a fresh fixture and so starts with a pose that has no tree. The skeleton is
// declared before the pose that was initialised from it, and is therefore destroyed after it.
class AniPoseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        skeleton = ReadSkeleton(HumanWriter().Build());
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can rely
        // on a loaded skeleton.
        ASSERT_TRUE(skeleton->IsLoaded());
        pose.Init(skeleton.get());
    }

    std::unique_ptr<CAniSkeleton> skeleton;
    CAniPose pose;
    const std::unique_ptr<CAniAnimation> a = ConstantClip(PoseA());
    const std::unique_ptr<CAniAnimation> b = ConstantClip(PoseB());
};

// Compares the first three columns of each row, the rotation and the translation. A test that
// cares about the fourth column has to check it itself.
void ExpectNear44(const CMatMatrix44& expected, const CMatMatrix44& actual, float tolerance, const char* what)
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(expected.m[i][j], actual.m[i][j], tolerance) << what << " " << i << "," << j;
    }
}

TEST_F(AniPoseTest, WithoutTreeBindPoseAndIdentityPalette)
{
    // Both rows have to give the same values exactly, without a tolerance.
    for (const SAniOperations* row : {&AniGetScalarOperations(), &AniGetSseOperations()}) {
        row->Evaluate(pose);
        row->Skin(pose);
        for (uint32_t bone = 0; bone < kBones; ++bone) {
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    // World matrices are offset by one: slot 0 comes before the bones, so bone b
                    // is at b + 1. Bone transforms and the palette start at bone 0.
                    EXPECT_EQ(skeleton->GetBindMatrix(bone).m[i][j], pose.GetWorldMatrices()[bone + 1].m[i][j]);
                    EXPECT_EQ(i == j ? 1.0f : 0.0f, pose.GetBoneTransforms()[bone].m[i][j]);
                    // A palette entry has three rows of four, so there is no fourth row to read.
                    if (i < 3) {
                        EXPECT_EQ(i == j ? 1.0f : 0.0f, pose.GetPalette()[bone].m[i][j]);
                    }
                }
            }
        }
    }
}

TEST_F(AniPoseTest, UndrivenChannelsHoldTheBindPose)
{
    CToolClipWriter writer;
    const float v[4] = {5, 5, 5, 5};
    // No bone is called tail, so the clip has a track but drives nothing. A 5 turning up in a
    // matrix would mean that the track reached a wrong bone.
    AddConstant(writer, writer.AddTrack("tail", ANI_CHANNEL_TRANSLATION), 0.0f, v);
    const auto clip = ReadClip(writer.Build());
    const SAniBlendNode leaf = ClipNode(clip.get());
    pose.SetBlendTree(&leaf);
    pose.Evaluate();
    for (uint32_t bone = 0; bone < kBones; ++bone) {
        ExpectNear44(skeleton->GetBindMatrix(bone), pose.GetWorldMatrices()[bone + 1], 1e-5f, kNames[bone]);
        ExpectNear44(CMatMatrix44::Identity, pose.GetBoneTransforms()[bone], 1e-5f, kNames[bone]);
    }
}

TEST_F(AniPoseTest, BlendWeightsZeroAndOneGiveLeftAndRight)
{
    const SAniBlendNode left = ClipNode(a.get());
    const SAniBlendNode right = ClipNode(b.get());
    // Indexed by weight below: a weight of 0 must reproduce entry 0, the left clip, and a weight
    // of 1 entry 1, the right clip.
    const std::vector<CMatVector4> alone[2] = {Channels(pose, &left), Channels(pose, &right)};
    for (int weight = 0; weight <= 1; ++weight) {
        const SAniBlendNode blend = Combining(ANI_NODE_BLEND, &left, &right, float(weight));
        const std::vector<CMatVector4> mixed = Channels(pose, &blend);
        ASSERT_EQ(2 * kBones, mixed.size());
        for (uint32_t c = 0; c < 2 * kBones; ++c) {
            // Equality is exact on purpose: at the ends of a fade the blend must not leave a
            // rounding error that would show as a small jump when the root changes to a plain
            // clip.
            EXPECT_EQ(alone[weight][c].x, mixed[c].x) << weight << " " << c;
            EXPECT_EQ(alone[weight][c].y, mixed[c].y) << weight << " " << c;
            EXPECT_EQ(alone[weight][c].z, mixed[c].z) << weight << " " << c;
        }
    }
    // Halfway, translations are the mean.
    const SAniBlendNode half = Combining(ANI_NODE_BLEND, &left, &right, 0.5f);
    const std::vector<CMatVector4> mixed = Channels(pose, &half);
    // For the pelvis this is 0.5 * (0.1 - 0.3) = -0.1. The 1 in w has to survive the mix as well.
    EXPECT_FLOAT_EQ(0.5f * (PoseA()[0].t[0] + PoseB()[0].t[0]), mixed[0].x);
    EXPECT_EQ(1.0f, mixed[0].w);
}

TEST_F(AniPoseTest, BlendTakesTheShortArc)
{
    std::vector<SBoneValue> flipped = PoseB();
    for (SBoneValue& v : flipped)
        for (float& q : v.q)
            q = -q;  // the same rotations, the other sign
    // Negating all four components keeps the rotation but makes each dot product with PoseA
    // negative, which is the case where the blend has to flip one side.
    const auto c = ConstantClip(flipped);
    const SAniBlendNode left = ClipNode(a.get());
    const SAniBlendNode right = ClipNode(c.get());
    const SAniBlendNode blend = Combining(ANI_NODE_BLEND, &left, &right, 0.5f);
    const std::vector<CMatVector4> mixed = Channels(pose, &blend);
    const std::vector<SBoneValue> valuesA = PoseA();
    const std::vector<SBoneValue> valuesB = PoseB();
    for (uint32_t bone = 0; bone < kBones; ++bone) {
        const float* qa = valuesA[bone].q;
        const float* qb = valuesB[bone].q;
        const CMatVector4& q = mixed[2 * bone + 1];
        // The expected mean uses the values before the flip. For the pelvis, w is (0.980 + 0.921)
        // / 2 = 0.951; mixing without the sign change would give (0.980 - 0.921) / 2 = 0.030. The
        // blended quaternion is the plain mean and is not brought back to unit length.
        EXPECT_NEAR(0.5f * (qa[0] + qb[0]), q.x, 1e-6f) << kNames[bone];
        EXPECT_NEAR(0.5f * (qa[3] + qb[3]), q.w, 1e-6f) << kNames[bone];
        // The mean of two close unit quaternions stays nearly unit, 0.995 for the pelvis, whereas
        // opposite signs would cancel to about 0.1.
        EXPECT_GT(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 0.9f) << kNames[bone];
    }
}

TEST_F(AniPoseTest, AddComposeAndPass)
{
    // A zero translation and the quaternion (0, 0, 0, 1) are neutral for composing, so the left
    // side must come through bit for bit. The pass node reaches the same result with no right
    // child at all.
    const std::vector<SBoneValue> identityValues(kBones, SBoneValue{{0, 0, 0, 1}, {0, 0, 0, 1}});
    const auto identity = ConstantClip(identityValues);
    const SAniBlendNode left = ClipNode(a.get());
    const SAniBlendNode right = ClipNode(b.get());
    const SAniBlendNode none = ClipNode(identity.get());
    const std::vector<CMatVector4> alone = Channels(pose, &left);

    const SAniBlendNode compose = Combining(ANI_NODE_COMPOSE, &left, &none);
    const SAniBlendNode pass = Combining(ANI_NODE_PASS, &left, nullptr);
    for (const SAniBlendNode* root : {&compose, &pass}) {
        const std::vector<CMatVector4> result = Channels(pose, root);
        for (uint32_t c = 0; c < 2 * kBones; ++c) {
            EXPECT_EQ(alone[c].x, result[c].x) << c;
            EXPECT_EQ(alone[c].y, result[c].y) << c;
            EXPECT_EQ(alone[c].z, result[c].z) << c;
            // Odd entries are rotations, where w belongs to the value; w of a translation is not
            // compared.
            if (c % 2 == 1) {
                EXPECT_EQ(alone[c].w, result[c].w) << c;
            }
        }
    }

    // Composing: the right rotation turns the left translation, and the
    // quaternions multiply left first.
    const SAniBlendNode turned = Combining(ANI_NODE_COMPOSE, &left, &right);
    const std::vector<CMatVector4> result = Channels(pose, &turned);
    const std::vector<SBoneValue> valuesA = PoseA();
    const std::vector<SBoneValue> valuesB = PoseB();
    // The hand is bone 2, so its translation is result[4] and its rotation result[5].
    const SBoneValue& l = valuesA[2];
    const SBoneValue& r = valuesB[2];  // about z
    // For a turn about z the quaternion is (0, 0, sin(angle / 2), cos(angle / 2)), which gives
    // back 0.1 here.
    const float angle = 2.0f * std::atan2(r.q[2], r.q[3]);
    // With the left translation (0.4, 0.1) turned by 0.1 and moved by (0.3, 0.2), x is 0.3 + 0.398
    // - 0.010 = 0.688 and y is 0.2 + 0.040 + 0.100 = 0.339.
    EXPECT_NEAR(r.t[0] + l.t[0] * std::cos(angle) - l.t[1] * std::sin(angle), result[4].x, 1e-6f);
    EXPECT_NEAR(r.t[1] + l.t[0] * std::sin(angle) + l.t[1] * std::cos(angle), result[4].y, 1e-6f);
    // Half angles about one axis add up: 0.35 + 0.05 = 0.4, so w is cos(0.4) = 0.921.
    EXPECT_NEAR(l.q[3] * r.q[3] - l.q[2] * r.q[2], result[5].w, 1e-6f);

    const SAniBlendNode add = Combining(ANI_NODE_ADD, &left, &right);
    const std::vector<CMatVector4> sum = Channels(pose, &add);
    // Adding works on each component, for rotations too: the spine's y is 0.5 + 0.6 = 1.1, and its
    // quaternion x is sin(0.15) + sin(-0.1) = 0.050, with no quaternion product involved.
    EXPECT_FLOAT_EQ(PoseA()[1].t[1] + PoseB()[1].t[1], sum[2].y);
    EXPECT_FLOAT_EQ(PoseA()[1].q[0] + PoseB()[1].q[0], sum[3].x);
}

TEST_F(AniPoseTest, EvaluationChainsParentsAndInverseBinds)
{
    const SAniBlendNode leaf = ClipNode(a.get());
    pose.SetBlendTree(&leaf);
    pose.Evaluate();
    // Skin reads what Evaluate produced, so it comes second. GetBoneWorldMatrix below depends on
    // the palette it fills.
    pose.Skin();
    const std::vector<SBoneValue> values = PoseA();
    for (uint32_t bone = 0; bone < kBones; ++bone) {
        CMatMatrix33 r;
        AniQuaternionToMatrix(CMatVector4(values[bone].q[0], values[bone].q[1], values[bone].q[2], values[bone].q[3]), r);
        const CMatMatrix43 local(r, CMatVector3(values[bone].t[0], values[bone].t[1], values[bone].t[2]));
        CMatMatrix43 parent;
        const int32_t p = skeleton->GetParent(bone);
        // The parent's matrix is taken from the pose under test. That is sound because parents
        // have lower indices and were compared in an earlier pass of the loop. For the pelvis the
        // matrix keeps its default value, which has to act as the identity.
        if (p >= 0)
            pose.GetWorldMatrix(uint32_t(p), parent);
        CMatMatrix43 expected;
        // Points are row vectors, so the local matrix stands on the left and the parent on the
        // right; swapping them would turn the parent's translation by the child.
        AniMultiplyAffine(expected, local, parent);
        CMatMatrix43 world;
        ASSERT_TRUE(pose.GetWorldMatrix(bone, world));
        EXPECT_NEAR(expected.row0.y, world.row0.y, 1e-5f) << kNames[bone];
        EXPECT_NEAR(expected.row2.x, world.row2.x, 1e-5f) << kNames[bone];
        EXPECT_NEAR(expected.row3.x, world.row3.x, 1e-5f) << kNames[bone];
        EXPECT_NEAR(expected.row3.z, world.row3.z, 1e-5f) << kNames[bone];
        // The palette entry places the bone where the world matrix does.
        CMatMatrix43 placed;
        ASSERT_TRUE(pose.GetBoneWorldMatrix(bone, placed));
        EXPECT_NEAR(world.row3.x, placed.row3.x, 1e-5f) << kNames[bone];
        EXPECT_NEAR(world.row3.y, placed.row3.y, 1e-5f) << kNames[bone];
        EXPECT_NEAR(world.row1.z, placed.row1.z, 1e-5f) << kNames[bone];
    }
    CMatMatrix43 unused;
    EXPECT_FALSE(pose.GetWorldMatrix(kBones, unused));
}

TEST_F(AniPoseTest, BoneAccessRoundTrips)
{
    // A quarter turn about z plus a translation. The rotation is not symmetric, so a matrix
    // transposed on only one way of the round trip comes back with 1 instead of -1 in row1.x.
    const CMatMatrix43 m(CMatVector3(0, 1, 0), CMatVector3(-1, 0, 0), CMatVector3(0, 0, 1), CMatVector3(4, 5, 6));
    CMatMatrix43 out;
    ASSERT_TRUE(pose.SetSkinMatrix(2, m));
    ASSERT_TRUE(pose.GetSkinMatrix(2, out));
    EXPECT_EQ(5.0f, out.row3.y);
    EXPECT_EQ(-1.0f, out.row1.x);
    // The palette stores the matrix transposed: the y translation, row3.y in the argument, ends up
    // in row 1, column 3.
    EXPECT_EQ(5.0f, pose.GetPalette()[2].m[1][3]);
    ASSERT_TRUE(pose.SetBoneTransform(1, m));
    ASSERT_TRUE(pose.GetBoneTransform(1, out));
    EXPECT_EQ(6.0f, out.row3.z);
    // The argument has no fourth column, so the stored 4x4 matrix must still end in 1.
    EXPECT_EQ(1.0f, pose.GetBoneTransforms()[1].m[3][3]);
    EXPECT_FALSE(pose.SetWorldMatrix(kBones, m));
}

TEST_F(AniPoseTest, FourWideRowAgreesWithScalarRow)
{
    const SAniBlendNode left = ClipNode(a.get());
    const SAniBlendNode right = ClipNode(b.get());
    const SAniBlendNode blend = Combining(ANI_NODE_COMPOSE, &left, &right);
    pose.SetBlendTree(&blend);
    AniGetScalarOperations().Evaluate(pose);
    AniGetScalarOperations().Skin(pose);
    // Copied out, since the second run writes to the same buffers and the comparison would
    // otherwise be of a result with itself. One more world matrix than bones is copied because of
    // slot 0.
    const std::vector<CMatMatrix44> world(pose.GetWorldMatrices(), pose.GetWorldMatrices() + kBones + 1);
    const std::vector<CMatMatrix44> transforms(pose.GetBoneTransforms(), pose.GetBoneTransforms() + kBones);
    const std::vector<SAniSkinMatrix> palette(pose.GetPalette(), pose.GetPalette() + kBones);
    AniGetSseOperations().Evaluate(pose);
    AniGetSseOperations().Skin(pose);
    for (uint32_t bone = 0; bone < kBones; ++bone) {
        ExpectNear44(world[bone + 1], pose.GetWorldMatrices()[bone + 1], 2e-5f, kNames[bone]);
        ExpectNear44(transforms[bone], pose.GetBoneTransforms()[bone], 2e-5f, kNames[bone]);
        EXPECT_EQ(1.0f, pose.GetWorldMatrices()[bone + 1].m[3][3]) << "fourth columns stay";
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(palette[bone].m[i][j], pose.GetPalette()[bone].m[i][j], 2e-5f);
        }
    }
}

TEST_F(AniPoseTest, SamplersFollowTheTree)
{
    const SAniBlendNode l1 = ClipNode(a.get());
    const SAniBlendNode l2 = ClipNode(b.get());
    const SAniBlendNode l3 = ClipNode(a.get(), 0.5f);
    const SAniBlendNode inner = Combining(ANI_NODE_ADD, &l2, &l3);
    const SAniBlendNode root = Combining(ANI_NODE_BLEND, &l1, &inner, 0.3f);
    pose.SetBlendTree(&root);
    // One sampler per clip leaf, numbered depth first with the left child before the right. Leaves
    // l1 and l3 share a clip but have different keys, so they do not share a sampler.
    ASSERT_EQ(3u, pose.GetSamplerCount());
    EXPECT_EQ(a.get(), pose.GetSampler(0).GetClip());
    EXPECT_EQ(b.get(), pose.GetSampler(1).GetClip());
    EXPECT_EQ(a.get(), pose.GetSampler(2).GetClip());
    // Binding another tree replaces the samplers instead of adding to them.
    pose.SetBlendTree(&l2);
    ASSERT_EQ(1u, pose.GetSamplerCount());
    EXPECT_EQ(b.get(), pose.GetSampler(0).GetClip());
    pose.SetBlendTree(nullptr);
    EXPECT_EQ(0u, pose.GetSamplerCount());
    EXPECT_EQ(nullptr, pose.GetBlendTree());
}

TEST_F(AniPoseTest, LeavesWithoutSamplersAndDeepTreesProduceWhatFits)
{
    // The tree grew a leaf without SetBlendTree: the new leaf reports nothing.
    const SAniBlendNode left = ClipNode(a.get());
    SAniBlendNode right;
    const SAniBlendNode blend = Combining(ANI_NODE_BLEND, &left, &right, 1.0f);
    const std::vector<CMatVector4> alone = Channels(pose, &left);
    pose.SetBlendTree(&blend);
    // The blend points at this node, so the bound tree now has a second clip leaf while the pose
    // still has the one sampler from SetBlendTree. With a weight of 1 a sampled right side would
    // give -0.3 in x; the left side's 0.1 must remain.
    right = ClipNode(b.get());
    const CMatVector4* channels = pose.EvaluateChannels(&AniSampleScalar);
    ASSERT_NE(nullptr, channels);
    EXPECT_EQ(alone[0].x, channels[0].x);

    // Right-nested composes need one more slot than their depth; beyond the
    // stack the leaves that do not fit drop out instead of writing past it.
    std::vector<SAniBlendNode> leaves(12, ClipNode(a.get()));
    // Both vectors get their full size up front, because the nodes keep addresses of the elements
    // and a later growth would leave those dangling.
    std::vector<SAniBlendNode> nodes(11);
    for (int i = 10; i >= 0; --i)
        nodes[i] = Combining(ANI_NODE_COMPOSE, &leaves[i], i == 10 ? &leaves[11] : &nodes[i + 1]);
    pose.SetBlendTree(&nodes[0]);
    // The samplers cover all 12 leaves, including those that do not fit on the stack when the tree
    // is evaluated.
    EXPECT_EQ(12u, pose.GetSamplerCount());
    pose.Evaluate();
    for (uint32_t bone = 0; bone < kBones; ++bone)
        EXPECT_TRUE(std::isfinite(pose.GetWorldMatrices()[bone + 1].m[3][0]));
}

TEST(AniSkinPositions, WeightsMixBoneTransforms)
{
    CMatMatrix44 transforms[2];
    // Rows are the images of the axes, then the translation: bone 0 makes a quarter turn about z,
    // bone 1 doubles the size, so a swapped bone or a transposed matrix changes the result.
    transforms[0] = CMatMatrix44(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    transforms[1] = CMatMatrix44(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -5, 0, 1, 1);
    const CMatVector4 p(1.0f, 2.0f, 3.0f, 1.0f);
    // p x T0 = (-2 + 1, 1 + 2, 3 + 3) = (-1, 3, 6); p x T1 = (2 - 5, 4, 6 + 1) = (-3, 4, 7)
    struct Case {
        SAniSkinWeights weights;
        float x, y, z;
        const char* rule;
    };
    // In the third case bone 1 has 0.25 and bone 0 has 0.75: x = 0.25 * -3 + 0.75 * -1 = -1.5. In
    // the last case index 7 is beyond the two transforms and must not be read.
    const Case cases[] = {
        {{{1, 0, 0, 0}, {0, 1, 0, 0}}, -1, 3, 6, "one bone"},
        {{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, -2.0f, 3.5f, 6.5f, "the mean of two bones"},
        {{{0.25f, 0, 0.75f, 0}, {1, 0, 0, 0}}, -1.5f, 3.25f, 6.25f, "the third pair counts"},
        {{{1, 0, 0, 0}, {7, 0, 0, 0}}, 0, 0, 0, "a bone outside adds nothing"},
    };
    for (const SAniOperations* row : {&AniGetScalarOperations(), &AniGetSseOperations()}) {
        for (const Case& c : cases) {
            // Starting from 9 shows whether the result is written and not added to old contents,
            // above all where 0 is expected.
            CMatVector4 out(9, 9, 9, 9);
            row->SkinPositions(&out, &p, &c.weights, 1, transforms, 2);
            EXPECT_FLOAT_EQ(c.x, out.x) << c.rule;
            EXPECT_FLOAT_EQ(c.y, out.y) << c.rule;
            EXPECT_FLOAT_EQ(c.z, out.z) << c.rule;
        }
    }
    // The scalar form takes three pairs and leaves w; the four-wide one takes four.
    const SAniSkinWeights fourth{{0.5f, 0, 0, 0.5f}, {0, 0, 0, 1}};
    CMatVector4 scalar(9, 9, 9, 9);
    AniGetScalarOperations().SkinPositions(&scalar, &p, &fourth, 1, transforms, 2);
    // Only the first pair counts here, 0.5 * -1 = -0.5, and the missing half is not made up by
    // scaling. With the fourth pair the result is 0.5 * -1 + 0.5 * -3 = -2.
    EXPECT_FLOAT_EQ(-0.5f, scalar.x);
    EXPECT_FLOAT_EQ(3.0f, scalar.z);
    EXPECT_EQ(9.0f, scalar.w);
    CMatVector4 wide(9, 9, 9, 9);
    AniGetSseOperations().SkinPositions(&wide, &p, &fourth, 1, transforms, 2);
    EXPECT_FLOAT_EQ(-2.0f, wide.x);
    EXPECT_FLOAT_EQ(6.5f, wide.z);
}

TEST(AniOperations, SelectedByProcessorFeatures)
{
    EXPECT_EQ(0, AniSelectOperations(0));
    EXPECT_EQ(&AniGetScalarOperations(), &AniGetOperations());
    // The selection is shared state that lasts beyond the call. The return value tells which row
    // was chosen, and AniGetOperations hands out that row from then on.
    EXPECT_EQ(1, AniSelectOperations(0x20));
    EXPECT_EQ(&AniGetSseOperations(), &AniGetOperations());
    // Leaves the scalar row selected for tests that run later in the same process.
    AniSelectOperations(0);
}

}  // namespace
