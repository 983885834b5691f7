// Clips (".caf") from outside: the first byte marks the stream for byte
// swapping, the rest is the file. An accepted clip keeps every track's keys
// inside its arrays, binds to a small skeleton and samples at any time, in
// any order, without reading or writing outside its channels.
// fuzz max_len: 1048576
#include "animation/AniPose.h"
#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

const CAniSkeleton& Skeleton()
{
    static const std::unique_ptr<CAniSkeleton> skeleton = [] {
        CToolSkeletonWriter writer;
        const float bind[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}};
        writer.AddBone("b0", -1, bind);
        writer.AddBone("b1", 0, bind);
        writer.AddBone("b2", 1, bind);
        const std::vector<uint8_t> bytes = writer.Build();
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        return std::make_unique<CAniSkeleton>(stream);
    }();
    return *skeleton;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (bool swap : {false, true}) {
        CToolClipWriter writer;
        writer.SetSwapped(swap);
        writer.SetDuration(1.5f);
        writer.SetWrapMode(1);
        const uint32_t move = writer.AddTrack("b0", 0);
        const uint32_t turn = writer.AddTrack("b2", 1);
        const float zero[4] = {0, 0, 0, 0};
        const float step[4] = {1, 2, 0, 0};
        const float quarter[4] = {0, 0.7071f, 0, 0.7071f};
        const float still[4] = {0, 0, 0, 1};
        writer.AddKey(move, 0.0f, zero, step);
        writer.AddKey(move, 0.75f, step, zero);
        writer.AddKey(move, 1.5f, zero, zero);
        writer.AddKey(turn, 0.0f, still, zero);
        writer.AddKey(turn, 1.0f, quarter, zero);
        seeds.Add(swap ? "clip_swapped" : "clip", uint8_t(swap), writer.Build());
    }
    // Seeds from the demo data set: the character animations and the first
    // clip of every other folder (the portrait clips are alike).
    const std::vector<Tools::Demo::SDemoFile> clips =
        Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, ".caf", FUZZ_MAX_LEN - 1);
    std::vector<Tools::Demo::SDemoFile> picked;
    for (const Tools::Demo::SDemoFile& file : clips) {
        if (file.path.rfind("animations\\", 0) == 0)
            picked.push_back(file);
    }
    for (const Tools::Demo::SDemoFile& file : Tools::Demo::DemoFirstOfEachFolder(clips)) {
        if (file.path.rfind("animations\\", 0) != 0)
            picked.push_back(file);
    }
    for (const Tools::Demo::SDemoFile& file : picked)
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 0, file.bytes);
}

// The name hashes of the skeleton's bones, which tracks bind to, and the
// channel kinds.
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("Bone name hashes of the skeleton clips bind to, and channel kinds.");
    const CAniSkeleton& skeleton = Skeleton();
    for (uint32_t b = 0; b < skeleton.GetBoneCount(); ++b)
        dictionary.AddUInt32(skeleton.GetRecord(b).nameHash);
    for (uint32_t kind : {ANI_CHANNEL_TRANSLATION, ANI_CHANNEL_ROTATION})
        dictionary.AddUInt32(kind);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, (data[0] & 1) != 0);
    CAniAnimation clip;
    if (!clip.Read(stream))
        return 0;
    for (uint32_t t = 0; t < clip.GetTrackCount(); ++t) {
        const SAniTrack& track = clip.GetTrack(t);
        FuzzCheck(uint64_t(track.firstKey) + track.keyCount <= clip.GetKeyCount());
    }
    const CAniSkeleton& skeleton = Skeleton();
    CAniClipSampler sampler;
    sampler.Bind(&clip, &skeleton);
    std::vector<CMatVector4> channels(sampler.GetChannelCount());
    const float times[] = {0.0f, 0.5f, 0.25f, 1.0f, 1.75f, -0.3f, 0.999f, 0.1f};
    for (float time : times)
        sampler.Sample(channels.data(), time);

    // Through a pose, blended with itself.
    CAniPose pose;
    pose.Init(&skeleton);
    SAniBlendNode leaves[2];
    for (SAniBlendNode& leaf : leaves) {
        leaf.kind = ANI_NODE_CLIP;
        leaf.clip = &clip;
        leaf.key = 0.3f;
    }
    SAniBlendNode blend;
    blend.kind = ANI_NODE_BLEND;
    blend.left = &leaves[0];
    blend.right = &leaves[1];
    blend.key = 0.5f;
    pose.SetBlendTree(&blend);
    pose.Evaluate();
    pose.Skin();
    return 0;
}
