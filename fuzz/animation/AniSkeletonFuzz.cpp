// Skeleton sections from outside: the first byte marks the stream for byte
// swapping, the rest is the section. An accepted skeleton keeps parents
// before children and its bone and record indices inside its arrays; it
// finds its own bones, reduces to any of them, and a pose evaluates on it.
// fuzz max_len: 65536
#include "animation/AniPose.h"
#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "tools/ToolAnimationFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (bool swap : {false, true}) {
        CToolSkeletonWriter writer;
        writer.SetSwapped(swap);
        const float root[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
        const float turned[4][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 1.5f, 0}};
        const float arm[4][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0.5f, 1.5f, 0.25f}};
        writer.AddBone("pelvis", -1, root);
        writer.AddBone("spine", 0, turned);
        writer.AddBone("arm_l", 1, arm);
        writer.AddBone("arm_r", 1, arm);
        writer.AddBone("head", 1, turned);
        seeds.Add(swap ? "skeleton_swapped" : "skeleton", uint8_t(swap), writer.Build());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, (data[0] & 1) != 0);
    CAniSkeleton skeleton;
    if (!skeleton.Read(stream))
        return 0;
    const uint32_t n = skeleton.GetBoneCount();
    std::vector<std::string> names;
    for (uint32_t b = 0; b < n; ++b) {
        const int32_t parent = skeleton.GetParent(b);
        FuzzCheck(parent >= -1 && parent < int32_t(b));
        const int32_t bone = skeleton.FindBone(skeleton.GetRecord(b).nameHash);
        FuzzCheck(bone >= -1 && bone < int32_t(n));
        if (b % 3 == 0)
            names.push_back(skeleton.GetRecord(b).name);
    }
    const CAniSkeleton reduced(skeleton, names);
    for (uint32_t b = 0; b < reduced.GetBoneCount(); ++b)
        FuzzCheck(reduced.GetParent(b) < int32_t(b));

    CAniPose pose;
    pose.Init(&skeleton);
    pose.Evaluate();
    pose.Skin();
    CMatMatrix43 world;
    for (uint32_t b = 0; b < n; ++b)
        pose.GetBoneWorldMatrix(b, world);
    return 0;
}
