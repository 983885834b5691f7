/*
 * Turns a blend tree of clips into bone matrices, a skinning palette and skinned positions. Init
 * derives the bind channels, SetBlendTree binds one sampler per clip leaf, and an evaluation walks
 * the same tree, combining channels on a stack shared by the poses before building world matrices
 * and bone transforms. The skin operation then copies the transforms into the palette, so it has
 * to run after the evaluation. Matrices act on row vectors, with the translation in row 3.
 * Evaluations must not overlap, since they use the same stack slots.
 */
#include "animation/AniPose.h"

#include "base/BaseSystemInfo.h"

#include <cmath>

namespace {

// Null until a row is chosen; AniGetOperations then answers with the scalar row.
const SAniOperations* g_operations = nullptr;

// The quaternion of a rotation matrix in the layout AniQuaternionToMatrix
// gives; rows are normalised first so a scaled bind matrix still yields a
// unit quaternion.
CMatVector4 MatrixToQuaternion(const CMatMatrix44& matrix)
{
    float r[3][3];
    for (int i = 0; i < 3; ++i) {
        const float length =
            std::sqrt(matrix.m[i][0] * matrix.m[i][0] + matrix.m[i][1] * matrix.m[i][1] + matrix.m[i][2] * matrix.m[i][2]);
        // A row of zero length stays zero instead of being divided by zero.
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        for (int j = 0; j < 3; ++j)
            r[i][j] = matrix.m[i][j] * inverse;
    }
    const float trace = r[0][0] + r[1][1] + r[2][2];
    CMatVector4 q(0.0f, 0.0f, 0.0f, 1.0f);
    // Each branch divides by four times a component that is clearly not zero, which keeps the
    // roots and quotients stable. The identity has trace 3, so s = 4 and w = 1. A half turn about
    // x has diagonal 1, -1, -1 and trace -1; the next branch gives s = 4 and x = 1.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.Set((r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25f * s);
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const float s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2.0f;
        q.Set(0.25f * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s);
    } else if (r[1][1] > r[2][2]) {
        const float s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2.0f;
        q.Set((r[0][1] + r[1][0]) / s, 0.25f * s, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s);
    } else {
        const float s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2.0f;
        q.Set((r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25f * s, (r[1][0] - r[0][1]) / s);
    }
    // A matrix holding infinities or NaN falls back to no rotation.
    if (!(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)))
        q.Set(0.0f, 0.0f, 0.0f, 1.0f);
    return q;
}

// Channel pairs combined into the lower slot: (translation, rotation) per bone.
void Combine(uint32_t kind, float weight, CMatVector4* left, const CMatVector4* right, uint32_t channelCount)
{
    // The result replaces the left channels in place. The weight matters to blend nodes only.
    for (uint32_t c = 0; c + 1 < channelCount; c += 2) {
        CMatVector4& lt = left[c];
        CMatVector4& lq = left[c + 1];
        const CMatVector4& rt = right[c];
        const CMatVector4& rq = right[c + 1];
        if (kind == ANI_NODE_ADD) {
            lt.Set(lt.x + rt.x, lt.y + rt.y, lt.z + rt.z, 1.0f);
            // The summed quaternion is not of unit length; its scale is removed when the matrix is
            // built.
            lq.Set(lq.x + rq.x, lq.y + rq.y, lq.z + rq.z, lq.w + rq.w);
        } else if (kind == ANI_NODE_BLEND) {
            // The weight is the right side's share: with w = 0.25, a left 4 and a right 8 give 8 x
            // 0.25 + 4 x 0.75 = 5.
            const float w = weight;
            const float v = 1.0f - w;
            lt.Set(rt.x * w + lt.x * v, rt.y * w + lt.y * v, rt.z * w + lt.z * v, 1.0f);
            // The shorter arc: the right quaternion's sign follows the left's.
            if (lq.x * rq.x + lq.y * rq.y + lq.z * rq.z + lq.w * rq.w > 0.0f)
                lq.Set(rq.x * w + lq.x * v, rq.y * w + lq.y * v, rq.z * w + lq.z * v, rq.w * w + lq.w * v);
            else
                lq.Set(lq.x * v - rq.x * w, lq.y * v - rq.y * w, lq.z * v - rq.z * w, lq.w * v - rq.w * w);
        } else {
            // Compose: the left result expressed in the right one's frame.
            const CMatVector3 u(rq.x, rq.y, rq.z);
            const CMatVector3 p(lt.x, lt.y, lt.z);
            const CMatVector3 inner = u.Cross(p);
            const CMatVector3 twice(2.0f * (inner.x + rq.w * p.x), 2.0f * (inner.y + rq.w * p.y),
                                    2.0f * (inner.z + rq.w * p.z));
            const CMatVector3 turn = u.Cross(twice);
            lt.Set(rt.x + p.x + turn.x, rt.y + p.y + turn.y, rt.z + p.z + turn.z, 1.0f);
            // The product left x right. With the row-vector matrices of AniQuaternionToMatrix it
            // turns by the left rotation first and then by the right.
            const float x = lq.w * rq.x + lq.x * rq.w + lq.y * rq.z - lq.z * rq.y;
            const float y = lq.w * rq.y - lq.x * rq.z + lq.y * rq.w + lq.z * rq.x;
            const float z = lq.w * rq.z + lq.x * rq.y - lq.y * rq.x + lq.z * rq.w;
            const float qw = lq.w * rq.w - lq.x * rq.x - lq.y * rq.y - lq.z * rq.z;
            lq.Set(x, y, z, qw);
        }
    }
}

// World matrices and bone transforms from the channels, parents first.
void BuildMatricesScalar(CAniPose& pose, const CMatVector4* channels)
{
    const CAniSkeleton& skeleton = *pose.GetSkeleton();
    CMatMatrix44* world = pose.GetWorldMatrices();
    CMatMatrix44* transforms = pose.GetBoneTransforms();
    const uint32_t n = skeleton.GetBoneCount();
    for (uint32_t b = 0; b < n; ++b) {
        const CMatMatrix44& bone = skeleton.GetBoneMatrix(b);
        // World matrices are shifted by one: entry 0 is the root matrix and serves bones whose
        // parent is -1. A parent needs a lower index than its children, otherwise a child would
        // read the parent's matrix from the previous evaluation.
        const CMatMatrix44& parent = world[AniGetParentIndex(bone) + 1];
        CMatMatrix33 r;
        AniQuaternionToMatrix(channels[2 * b + 1], r);
        const CMatVector4& t = channels[2 * b];
        const float rows[4][3] = {{r.row0.x, r.row0.y, r.row0.z},
                                  {r.row1.x, r.row1.y, r.row1.z},
                                  {r.row2.x, r.row2.y, r.row2.z},
                                  {t.x, t.y, t.z}};
        float (&w)[4][4] = world[b + 1].m;
        // The fourth column is taken as (0, 0, 0, 1), so only the translation row picks up the
        // parent's translation.
        for (int i = 0; i < 4; ++i) {
            for (int c = 0; c < 3; ++c) {
                w[i][c] = rows[i][0] * parent.m[0][c] + rows[i][1] * parent.m[1][c] + rows[i][2] * parent.m[2][c] +
                          (i == 3 ? parent.m[3][c] : 0.0f);
            }
        }
        // The bone matrix applies first, then the new world matrix. Columns 0 to 2 alone are
        // written, which relies on the fourth column set up by Init.
        float (&out)[4][4] = transforms[b].m;
        for (int i = 0; i < 4; ++i) {
            for (int c = 0; c < 3; ++c) {
                out[i][c] = bone.m[i][0] * w[0][c] + bone.m[i][1] * w[1][c] + bone.m[i][2] * w[2][c] +
                            (i == 3 ? w[3][c] : 0.0f);
            }
        }
    }
}

void EvaluateScalar(CAniPose& pose)
{
    if (pose.GetSkeleton() == nullptr)
        return;
    // No channels means an empty tree or one without a usable leaf, and the pose then falls back
    // to the bind pose.
    const CMatVector4* channels = pose.EvaluateChannels(&AniSampleScalar);
    if (channels == nullptr)
        pose.SetBindPose();
    else
        BuildMatricesScalar(pose, channels);
}

void SkinScalar(CAniPose& pose)
{
    const CMatMatrix44* transforms = pose.GetBoneTransforms();
    SAniSkinMatrix* palette = pose.GetPalette();
    for (uint32_t b = 0; b < pose.GetBoneCount(); ++b) {
        for (int j = 0; j < 3; ++j) {
            // Transposes each transform and drops its fourth column, so a translation (5, 6, 7)
            // ends up as the last element of the palette's three rows.
            for (int c = 0; c < 4; ++c)
                palette[b].m[j][c] = transforms[b].m[c][j];
        }
    }
}

void SkinPositionsScalar(CMatVector4* out, const CMatVector4* positions, const SAniSkinWeights* weights,
                         uint32_t vertexCount, const CMatMatrix44* transforms, uint32_t boneCount)
{
    for (uint32_t v = 0; v < vertexCount; ++v) {
        // Rows 0 to 3, columns 0 to 2 of the weighted sum, kept in registers.
        float m00 = 0, m01 = 0, m02 = 0, m10 = 0, m11 = 0, m12 = 0;
        float m20 = 0, m21 = 0, m22 = 0, m30 = 0, m31 = 0, m32 = 0;
        const SAniSkinWeights& skin = weights[v];
        for (int k = 0; k < 3; ++k) {
            const float w = skin.weight[k];
            // A skipped influence is not made up for by rescaling the others, so the weights that
            // remain should sum to 1. Weights 0.75 and 0.25 on translations of 4 and 8 along x
            // give m30 = 5.
            if (w == 0.0f || skin.bone[k] >= boneCount)
                continue;
            const float(&t)[4][4] = transforms[skin.bone[k]].m;
            m00 += w * t[0][0], m01 += w * t[0][1], m02 += w * t[0][2];
            m10 += w * t[1][0], m11 += w * t[1][1], m12 += w * t[1][2];
            m20 += w * t[2][0], m21 += w * t[2][1], m22 += w * t[2][2];
            m30 += w * t[3][0], m31 += w * t[3][1], m32 += w * t[3][2];
        }
        // The position is read in full before out is written, so out may be the same array as
        // positions. The w of out is left alone.
        const float x = positions[v].x;
        const float y = positions[v].y;
        const float z = positions[v].z;
        out[v].x = x * m00 + y * m10 + z * m20 + m30;
        out[v].y = x * m01 + y * m11 + z * m21 + m31;
        out[v].z = x * m02 + y * m12 + z * m22 + m32;
    }
}

// The order has to match the fields of SAniOperations: sample, evaluate, skin, skin positions.
const SAniOperations kScalarRow = {&AniSampleScalar, &EvaluateScalar, &SkinScalar, &SkinPositionsScalar};

}  // namespace

// The four-wide row lives in its own file.
extern const SAniOperations& AniGetSseRow();

CAniEvaluationStack& CAniEvaluationStack::GetInstance()
{
    // One instance for all poses; its slots keep their memory between evaluations, so the arrays
    // stop growing once they fit the largest skeleton.
    static CAniEvaluationStack stack;
    return stack;
}

const SAniOperations& AniGetScalarOperations()
{
    return kScalarRow;
}

const SAniOperations& AniGetSseOperations()
{
    return AniGetSseRow();
}

const SAniOperations& AniGetOperations()
{
    return g_operations ? *g_operations : kScalarRow;
}

void AniSetOperations(const SAniOperations& row)
{
    // Only the address is kept, so the row must live as long as it is in use.
    g_operations = &row;
}

int32_t AniSelectOperations(uint8_t features)
{
    // The address test covers an SSE row that is the scalar row itself: the answer is then 0 even
    // on a processor with SSE.
    if ((features & BASE_CPU_SSE) != 0 && &AniGetSseRow() != &kScalarRow) {
        AniSetOperations(AniGetSseRow());
        return 1;
    }
    AniSetOperations(kScalarRow);
    return 0;
}

void AniQuaternionToMatrix(const CMatVector4& quaternion, CMatMatrix33& out)
{
    // Blended, added and interpolated quaternions arrive with other lengths than 1, so the scale
    // is divided out here. For (0, 0, 1, 1) both z and w become about 0.7071, and the rows are (0,
    // -1, 0), (1, 0, 0) and (0, 0, 1).
    const float length = std::sqrt(quaternion.x * quaternion.x + quaternion.y * quaternion.y +
                                   quaternion.z * quaternion.z + quaternion.w * quaternion.w);
    // A zero quaternion (opposite rotations added) has no direction: no turn.
    if (!(length > 0.0f)) {
        out = CMatMatrix33::Identity;
        return;
    }
    const float x = quaternion.x / length;
    const float y = quaternion.y / length;
    const float z = quaternion.z / length;
    const float w = quaternion.w / length;
    const float s = x * x + y * y + z * z + w * w;
    out.row0.Set(s - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y));
    out.row1.Set(2.0f * (x * y + w * z), s - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x));
    out.row2.Set(2.0f * (x * z - w * y), 2.0f * (y * z + w * x), s - 2.0f * (x * x + y * y));
}

void AniMultiplyAffine(CMatMatrix43& out, const CMatMatrix43& first, const CMatMatrix43& second)
{
    second.Multiply(out, first);
}

CAniPose::~CAniPose()
{
    ReleaseSamplers();
}

void CAniPose::Init(const CAniSkeleton* newSkeleton)
{
    // The samplers are bound to the old skeleton's channels, so they go together with the tree;
    // SetBlendTree has to be called again after Init.
    ReleaseSamplers();
    root = nullptr;
    skeleton = newSkeleton;
    const uint32_t n = newSkeleton ? newSkeleton->GetBoneCount() : 0;
    // One more than the bones, for the root matrix at index 0. Without a skeleton that entry
    // remains, as the identity.
    worldMatrices.Resize(n + 1);
    boneTransforms.Resize(n);
    palette.Resize(n);
    // Fourth columns are never written by the evaluation; start them as (0, 0, 0, 1).
    for (uint32_t i = 0; i < n + 1; ++i)
        worldMatrices[i] = CMatMatrix44::Identity;
    for (uint32_t i = 0; i < n; ++i)
        boneTransforms[i] = CMatMatrix44::Identity;
    if (newSkeleton)
        worldMatrices[0] = newSkeleton->GetRootMatrix();

    // Bind pose relative to the parent, in channel form. Visit starts each leaf from these values,
    // so bones without a track keep their bind placement.
    bindChannels.Resize(2 * n);
    for (uint32_t b = 0; b < n; ++b) {
        const int32_t parent = newSkeleton->GetParent(b);
        const CMatMatrix44& parentBind = parent < 0 ? newSkeleton->GetRootMatrix()
                                                    : newSkeleton->GetBindMatrix(uint32_t(parent));
        CMatMatrix44 inverseParent;
        parentBind.Invert(inverseParent);
        const CMatMatrix44& bind = newSkeleton->GetBindMatrix(b);
        CMatMatrix44 local;
        // A bind matrix is local x parent, so local is bind x inverse parent. Without rotation, a
        // parent at (0, 10, 0) and a bone at (0, 15, 0) give a local translation of (0, 5, 0).
        for (int i = 0; i < 4; ++i) {
            for (int c = 0; c < 4; ++c) {
                local.m[i][c] = bind.m[i][0] * inverseParent.m[0][c] + bind.m[i][1] * inverseParent.m[1][c] +
                                bind.m[i][2] * inverseParent.m[2][c] + bind.m[i][3] * inverseParent.m[3][c];
            }
        }
        bindChannels[2 * b].Set(local.m[3][0], local.m[3][1], local.m[3][2], 1.0f);
        bindChannels[2 * b + 1] = MatrixToQuaternion(local);
    }
    ++CAniEvaluationStack::GetInstance().poseCount;
}

void CAniPose::SetBlendTree(const SAniBlendNode* newRoot)
{
    // The tree is kept by pointer and its keys are read at each evaluation, so the nodes must
    // outlive their use here. After a change of shape or of a leaf's clip this must be called
    // again, as samplers are matched to leaves by position alone.
    if (newRoot == nullptr) {
        ReleaseSamplers();
        root = nullptr;
        return;
    }
    // Clip leaves left to right, as the evaluation visits them.
    std::vector<const CAniAnimation*> clips;
    std::vector<const SAniBlendNode*> pending{newRoot};
    while (!pending.empty()) {
        const SAniBlendNode* node = pending.back();
        pending.pop_back();
        if (node == nullptr)
            continue;
        if (node->kind == ANI_NODE_CLIP) {
            // A leaf with a null clip still takes a place, because Visit uses up one sampler for
            // it too. It then yields the bind channels.
            clips.push_back(node->clip);
        } else if (node->kind == ANI_NODE_ADD || node->kind == ANI_NODE_BLEND || node->kind == ANI_NODE_COMPOSE) {
            // The right child is pushed first so that the left one is popped first, in the order
            // Visit recurses.
            pending.push_back(node->right);
            pending.push_back(node->left);
        } else if (node->kind == ANI_NODE_PASS) {
            pending.push_back(node->left);
        }
    }
    // Samplers from an earlier tree are kept and bound anew; only added places need a new one.
    samplers.resize(clips.size());
    for (size_t i = 0; i < clips.size(); ++i) {
        if (!samplers[i])
            samplers[i] = std::make_unique<CAniClipSampler>();
        samplers[i]->Bind(clips[i], skeleton);
    }
    root = newRoot;
}

void CAniPose::ReleaseSamplers()
{
    samplers.clear();
    samplers.shrink_to_fit();
}

void CAniPose::SetBindPose()
{
    for (uint32_t b = 0; b < GetBoneCount(); ++b) {
        worldMatrices[b + 1] = skeleton->GetBindMatrix(b);
        // Vertices already lie in bind space, so the bind pose moves them by nothing. World entry
        // 0 keeps the root matrix.
        boneTransforms[b] = CMatMatrix44::Identity;
    }
}

const CMatVector4* CAniPose::EvaluateChannels(void (*sample)(CAniClipSampler&, CMatVector4*, float))
{
    CAniEvaluationStack& stack = CAniEvaluationStack::GetInstance();
    // Drops whatever the last evaluation left, which is why the returned channels hold only until
    // the next evaluation of any pose.
    stack.top = -1;
    cursor = 0;
    sampleOperation = sample;
    if (!Visit(root) || stack.top < 0)
        return nullptr;
    return stack.slots[stack.top].Data();
}

bool CAniPose::Visit(const SAniBlendNode* node)
{
    // Returns true exactly when one more slot is left on the stack than before the call; the
    // combining nodes rely on this.
    if (node == nullptr)
        return false;
    CAniEvaluationStack& stack = CAniEvaluationStack::GetInstance();
    switch (node->kind) {
    case ANI_NODE_CLIP: {
        if (cursor >= samplers.size())
            return false;
        // The cursor moves on before the depth test, so a lost leaf does not shift the samplers of
        // the leaves after it.
        CAniClipSampler& sampler = *samplers[cursor++];
        // A tree deeper than the stack loses the leaves that do not fit.
        if (stack.top + 1 >= ANI_EVALUATION_SLOTS)
            return false;
        CAniArray<CMatVector4>& slot = stack.slots[++stack.top];
        const uint32_t channelCount = 2 * GetBoneCount();
        slot.Resize(channelCount);
        // The sampler writes bound channels only, and the slot may hold another pose's values, so
        // it is filled first.
        for (uint32_t c = 0; c < channelCount; ++c)
            slot[c] = bindChannels[c];
        sampleOperation(sampler, slot.Data(), node->key);
        return true;
    }
    case ANI_NODE_PASS:
        return Visit(node->left);
    case ANI_NODE_ADD:
    case ANI_NODE_BLEND:
    case ANI_NODE_COMPOSE: {
        const bool left = Visit(node->left);
        const bool right = Visit(node->right);
        // With two results the right one is on top and is folded into the left one below it. For A
        // blended with (B blended with C) the slots are 0, 1, 2; C folds into 1, then 1 into 0.
        // With one result, that side passes through unweighted.
        if (left && right) {
            CAniArray<CMatVector4>& lower = stack.slots[stack.top - 1];
            Combine(node->kind, node->key, lower.Data(), stack.slots[stack.top].Data(), lower.Size());
            --stack.top;
        }
        return left || right;
    }
    default:
        return false;
    }
}

bool CAniPose::GetWorldMatrix(uint32_t bone, CMatMatrix43& out) const
{
    if (bone >= GetBoneCount())
        return false;
    // The shift by one skips the root matrix at entry 0.
    const float (&m)[4][4] = worldMatrices[bone + 1].m;
    out = CMatMatrix43(CMatVector3(m[0][0], m[0][1], m[0][2]), CMatVector3(m[1][0], m[1][1], m[1][2]),
                       CMatVector3(m[2][0], m[2][1], m[2][2]), CMatVector3(m[3][0], m[3][1], m[3][2]));
    return true;
}

namespace {

void StoreRows(float (&m)[4][4], const CMatMatrix43& matrix)
{
    // Leaves the fourth column of m as it was; callers that need it set must do so themselves.
    const CMatVector3* rows[4] = {&matrix.row0, &matrix.row1, &matrix.row2, &matrix.row3};
    for (int i = 0; i < 4; ++i) {
        m[i][0] = rows[i]->x;
        m[i][1] = rows[i]->y;
        m[i][2] = rows[i]->z;
    }
}

}  // namespace

bool CAniPose::SetWorldMatrix(uint32_t bone, const CMatMatrix43& matrix)
{
    if (bone >= GetBoneCount())
        return false;
    // Changes this bone alone: children and bone transforms are not recomputed, and the next
    // evaluation overwrites the matrix.
    StoreRows(worldMatrices[bone + 1].m, matrix);
    return true;
}

bool CAniPose::GetBoneTransform(uint32_t bone, CMatMatrix43& out) const
{
    if (bone >= GetBoneCount())
        return false;
    const float (&m)[4][4] = boneTransforms[bone].m;
    out = CMatMatrix43(CMatVector3(m[0][0], m[0][1], m[0][2]), CMatVector3(m[1][0], m[1][1], m[1][2]),
                       CMatVector3(m[2][0], m[2][1], m[2][2]), CMatVector3(m[3][0], m[3][1], m[3][2]));
    return true;
}

bool CAniPose::SetBoneTransform(uint32_t bone, const CMatMatrix43& matrix)
{
    if (bone >= GetBoneCount())
        return false;
    float (&m)[4][4] = boneTransforms[bone].m;
    // The palette does not follow until the skin operation runs.
    StoreRows(m, matrix);
    m[0][3] = 0.0f;
    m[1][3] = 0.0f;
    m[2][3] = 0.0f;
    m[3][3] = 1.0f;
    return true;
}

bool CAniPose::GetSkinMatrix(uint32_t bone, CMatMatrix43& out) const
{
    if (bone >= GetBoneCount())
        return false;
    const float (&p)[3][4] = palette[bone].m;
    // Undoes the palette's transposition: its column i becomes row i.
    out = CMatMatrix43(CMatVector3(p[0][0], p[1][0], p[2][0]), CMatVector3(p[0][1], p[1][1], p[2][1]),
                       CMatVector3(p[0][2], p[1][2], p[2][2]), CMatVector3(p[0][3], p[1][3], p[2][3]));
    return true;
}

bool CAniPose::SetSkinMatrix(uint32_t bone, const CMatMatrix43& matrix)
{
    if (bone >= GetBoneCount())
        return false;
    // Column 3 stays unset by StoreRows and is not read below.
    float rows[4][4];
    StoreRows(rows, matrix);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 4; ++i)
            palette[bone].m[j][i] = rows[i][j];
    }
    return true;
}

bool CAniPose::GetBoneWorldMatrix(uint32_t bone, CMatMatrix43& out) const
{
    // Works from the palette and not from the world matrices, so it reflects SetSkinMatrix and
    // trails an evaluation until the skin operation has run. On a bad index out is untouched.
    CMatMatrix43 skin;
    if (!GetSkinMatrix(bone, skin))
        return false;
    const float (&m)[4][4] = skeleton->GetBindMatrix(bone).m;
    const CMatMatrix43 bind(CMatVector3(m[0][0], m[0][1], m[0][2]), CMatVector3(m[1][0], m[1][1], m[1][2]),
                            CMatVector3(m[2][0], m[2][1], m[2][2]), CMatVector3(m[3][0], m[3][1], m[3][2]));
    AniMultiplyAffine(out, bind, skin);
    return true;
}
