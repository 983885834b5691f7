// Poses: the animated state of one skeleton instance. A blend tree of clip
// leaves and combining nodes is evaluated on one shared stack of channel
// arrays into world matrices and bone transforms, which are packed into the
// skinning palette; vertex positions can be skinned on the processor.
#pragma once

#include "animation/AniAnimation.h"
#include "animation/AniArray.h"
#include "animation/AniSkeleton.h"
#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t ANI_NODE_ADD = 0;
constexpr uint32_t ANI_NODE_CLIP = 1;
constexpr uint32_t ANI_NODE_PASS = 2;
constexpr uint32_t ANI_NODE_BLEND = 3;
constexpr uint32_t ANI_NODE_COMPOSE = 4;
constexpr uint32_t ANI_NODE_EMPTY = 5;

struct SAniBlendNode {
    uint32_t kind = ANI_NODE_EMPTY;
    const CAniAnimation* clip = nullptr;  // clip nodes
    const SAniBlendNode* left = nullptr;  // add, pass, blend, compose
    const SAniBlendNode* right = nullptr; // add, blend, compose
    // The sampling time of a clip node, the right child's weight of a blend.
    float key = 0.0f;
};

// One vertex's skin record as mesh files store it: four weights, then four
// bone indices.
struct SAniSkinWeights {
    float weight[4];
    uint32_t bone[4];
};

// One palette entry: the bone transform transposed, three rows of four.
struct SAniSkinMatrix {
    float m[3][4];
};

// A tree needs at most this many pending results at once.
constexpr int32_t ANI_EVALUATION_SLOTS = 8;

// The one stack of channel arrays that every evaluation uses; it keeps its
// capacity between frames and is never freed.
class CAniEvaluationStack {
public:
    static CAniEvaluationStack& GetInstance();

    CAniArray<CMatVector4> slots[ANI_EVALUATION_SLOTS];
    int32_t top = -1;
    uint32_t poseCount = 0;
};

class CAniPose;

// A row of the four per-frame operations.
struct SAniOperations {
    void (*Sample)(CAniClipSampler& sampler, CMatVector4* channels, float time);
    void (*Evaluate)(CAniPose& pose);
    void (*Skin)(CAniPose& pose);
    // Bone indices at or beyond boneCount add nothing.
    void (*SkinPositions)(CMatVector4* out, const CMatVector4* positions, const SAniSkinWeights* weights,
                          uint32_t vertexCount, const CMatMatrix44* boneTransforms, uint32_t boneCount);
};

const SAniOperations& AniGetScalarOperations();
// The four-wide row; on processors without SSE it is the scalar row.
const SAniOperations& AniGetSseOperations();
// The active row; the scalar one until a row is selected.
const SAniOperations& AniGetOperations();
void AniSetOperations(const SAniOperations& row);
// Picks the row by the processor's features (BASE_CPU_*) at start-up and
// returns the variant index: 1 SSE, 0 scalar.
int32_t AniSelectOperations(uint8_t features);

// Unit-length or not: the scalar form normalises q first.
void AniQuaternionToMatrix(const CMatVector4& q, CMatMatrix33& out);
// out = first x second: first applied, then second. out may be either.
void AniMultiplyAffine(CMatMatrix43& out, const CMatMatrix43& first, const CMatMatrix43& second);

class CAniPose {
public:
    CAniPose() = default;
    ~CAniPose();
    CAniPose(const CAniPose&) = delete;
    CAniPose& operator=(const CAniPose&) = delete;

    // Binds the pose to a skeleton: the bind pose, no tree, no samplers.
    void Init(const CAniSkeleton* skeleton);
    // Null releases the samplers; otherwise one sampler per clip leaf, bound
    // left to right. Call again whenever the tree changes shape.
    void SetBlendTree(const SAniBlendNode* root);
    void ReleaseSamplers();

    // World matrices and bone transforms from the tree (the bind pose when
    // it produces nothing), through the active row.
    void Evaluate() { AniGetOperations().Evaluate(*this); }
    // The palette from the bone transforms, through the active row.
    void Skin() { AniGetOperations().Skin(*this); }

    // Bone access by index; false for an index outside the skeleton.
    bool GetWorldMatrix(uint32_t bone, CMatMatrix43& out) const;
    bool SetWorldMatrix(uint32_t bone, const CMatMatrix43& matrix);
    bool GetBoneTransform(uint32_t bone, CMatMatrix43& out) const;
    bool SetBoneTransform(uint32_t bone, const CMatMatrix43& matrix);
    bool GetSkinMatrix(uint32_t bone, CMatMatrix43& out) const;
    bool SetSkinMatrix(uint32_t bone, const CMatMatrix43& matrix);
    // The bind matrix times the palette entry: where the palette places the bone.
    bool GetBoneWorldMatrix(uint32_t bone, CMatMatrix43& out) const;

    const CAniSkeleton* GetSkeleton() const { return skeleton; }
    uint32_t GetBoneCount() const { return skeleton ? skeleton->GetBoneCount() : 0; }
    const SAniBlendNode* GetBlendTree() const { return root; }
    uint32_t GetSamplerCount() const { return uint32_t(samplers.size()); }
    CAniClipSampler& GetSampler(uint32_t i) { return *samplers[i]; }
    // Element 0 is the skeleton's root matrix, element b + 1 bone b's.
    CMatMatrix44* GetWorldMatrices() { return worldMatrices.Data(); }
    const CMatMatrix44* GetWorldMatrices() const { return worldMatrices.Data(); }
    CMatMatrix44* GetBoneTransforms() { return boneTransforms.Data(); }
    const CMatMatrix44* GetBoneTransforms() const { return boneTransforms.Data(); }
    SAniSkinMatrix* GetPalette() { return palette.Data(); }
    const SAniSkinMatrix* GetPalette() const { return palette.Data(); }
    // Each bone's bind-pose local translation and rotation: what a channel
    // holds when no track of the clip drives it.
    const CMatVector4* GetBindChannels() const { return bindChannels.Data(); }

    // Runs the tree on the shared stack with the given sampling; the
    // resulting channels (2 x bone count), or null when nothing was produced.
    const CMatVector4* EvaluateChannels(void (*sample)(CAniClipSampler&, CMatVector4*, float));
    // The bind pose: bind matrices and identity bone transforms.
    void SetBindPose();

private:
    bool Visit(const SAniBlendNode* node);

    const CAniSkeleton* skeleton = nullptr;
    CAniArray<CMatMatrix44> worldMatrices;
    CAniArray<CMatMatrix44> boneTransforms;
    CAniArray<SAniSkinMatrix> palette;
    CAniArray<CMatVector4> bindChannels;
    const SAniBlendNode* root = nullptr;
    std::vector<std::unique_ptr<CAniClipSampler>> samplers;
    // During an evaluation: the next sampler and the sampling in use.
    uint32_t cursor = 0;
    void (*sampleOperation)(CAniClipSampler&, CMatVector4*, float) = nullptr;
};
