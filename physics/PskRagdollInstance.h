// Ragdoll instances: one character's animation pose tied to a live ragdoll.
// Animated, the bodies are kinematic and follow the pose; physical, they are
// simulated with their joints on and drive the bones, blended in from the
// animation over a blend time. Each character model has one ragdoll set: its
// ragdoll description (".txt"), and from its ".bom" file the bone weights
// and the ragdoll animation skeleton layout.
#pragma once

#include "math/MatMatrix.h"
#include "physics/PskRagdollAniSkeleton.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAniPose;
class CBaseStreamIn;
class CPskMain;
class CPskRagdoll;
class CPskRagdollDescription;

// A bone's weight on one element of the ragdoll animation skeleton.
struct SPskBoneWeightItem {
    uint32_t ignored = 0;
    int32_t key = 0;
    float weight = 0.0f;
    uint32_t value = 0;
};

struct SPskBoneWeightRecord {
    uint32_t ignored = 0;
    std::vector<SPskBoneWeightItem> items;
    uint8_t flag = 0;
    uint32_t value0 = 0;
    uint32_t value1 = 0;
    float factor = 0.0f;
};

// A body's weight on one bone of the pose.
struct SPskBodyWeightItem {
    uint32_t version = 0;
    uint32_t bone = 0;
    uint32_t value0 = 0;
    uint32_t value1 = 0;
    float weight = 0.0f;  // stored from item version 2
};

struct SPskBodyWeightRecord {
    uint32_t version = 0;
    uint8_t flag = 0;
    uint32_t value = 0xFFFFFFFFu;  // stored from record version 2
    float limit = 3.4028235e38f;   // these two from version 3
    float extra = 0.0f;
    std::vector<SPskBodyWeightItem> items;
};

// One bone record per pose bone, one body record per ragdoll body, in order.
struct SPskBoneWeights {
    uint32_t ignored = 0;
    std::vector<SPskBoneWeightRecord> bones;
    std::vector<SPskBodyWeightRecord> bodies;
};

// Reads the bone weights. Every count is checked against the bytes left
// before anything is made; a file cut short is refused: false.
bool PskReadBoneWeights(CBaseStreamIn& stream, SPskBoneWeights& weights);

struct SPskRagdollSet {
    SPskRagdollSet();
    ~SPskRagdollSet();
    SPskRagdollSet(const SPskRagdollSet&) = delete;
    SPskRagdollSet& operator=(const SPskRagdollSet&) = delete;

    std::unique_ptr<CPskRagdollDescription> description;
    SPskBoneWeights weights;
    CPskRagdollAniSkeletonLayout layout;
};

// The two parts of a ".bom" stream, bone weights then layout, into the set;
// false, with both left empty, when either is refused.
bool PskReadRagdollSetData(CBaseStreamIn& stream, SPskRagdollSet& set);

// folder + name + ".txt" as the description, opened optionally (without it
// the description has no bodies), and folder + name + ".bom" through the
// file system, which reports a file that does not open. Null when the
// ".bom" does not open or is refused.
std::unique_ptr<SPskRagdollSet> PskLoadRagdollSet(CPskMain& main, const std::string& name, const std::string& folder);

// States of CPskRagdollInstance::GetState.
constexpr int32_t PSK_RAGDOLL_ANIMATED = 0;
constexpr int32_t PSK_RAGDOLL_PHYSICAL = 1;
constexpr int32_t PSK_RAGDOLL_CONSTRUCTED = 2;

class CPskRagdollInstance {
public:
    // Makes the ragdoll at the identity and places its bodies on the pose
    // through the transform, then turns physical or animated. The pose, the
    // weights, the description and the layout must outlive the instance.
    CPskRagdollInstance(CAniPose& pose, const SPskBoneWeights& weights, const CPskRagdollDescription& description,
                        const CPskRagdollAniSkeletonLayout& layout, const CMatMatrix43& transform, float blendTime,
                        bool physical);
    // The skeleton, then the ragdoll with its joints and bodies.
    virtual ~CPskRagdollInstance();
    CPskRagdollInstance(const CPskRagdollInstance&) = delete;
    CPskRagdollInstance& operator=(const CPskRagdollInstance&) = delete;

    // Bodies simulated, joints on; nothing when already physical.
    void SetPhysical();
    // Bodies kinematic, joints off; nothing when already animated.
    void SetAnimated();

    // Physical: the blend factor grows by dt / blend time, the skeleton
    // follows the bodies and the bones follow the skeleton. Animated: the
    // bodies follow the pose while following is set.
    void Update(const CMatMatrix43& transform, float dt, bool writePalette, bool writeBones);

    // Each body at its description pose, then its weighted bones, then the
    // transform. The transform becomes the instance's.
    void SyncBodiesToPose(const CMatMatrix43& transform);
    // Each bone from its weighted elements, relative to the instance's
    // transform, blended with the pose's own. With both flags the palette
    // is packed once after every bone was written.
    void ApplyToPose(bool writePalette, bool writeBones);

    int32_t GetState() const { return state; }
    float GetBlendFactor() const { return blendFactor; }
    bool IsFollowing() const { return following; }
    void SetFollowing(bool value) { following = value; }
    const CMatMatrix43& GetTransform() const { return transform; }
    // Where a physical instance's bones are placed from: the owner moves
    // it along with the bodies.
    void SetTransform(const CMatMatrix43& value) { transform = value; }
    CPskRagdoll& GetRagdoll() { return *ragdoll; }
    const CPskRagdollAniSkeleton& GetSkeleton() const { return *skeleton; }

private:
    CAniPose& pose;
    const SPskBoneWeights& weights;
    const CPskRagdollDescription& description;
    CMatMatrix43 transform;
    std::unique_ptr<CPskRagdoll> ragdoll;
    std::unique_ptr<CPskRagdollAniSkeleton> skeleton;
    std::vector<CMatMatrix43> elements;  // scratch of ApplyToPose, by key
    float blendTime;
    float blendFactor;
    int32_t state = PSK_RAGDOLL_CONSTRUCTED;
    bool following = true;
};
