// The skeleton and clips the animation benchmarks run on: a tree of 40
// bones and clips of sampled Hermite tracks on every bone, made by the tool
// writers and read back the way the game loads them.
#pragma once

#include "animation/AniPose.h"
#include "base/BaseMemoryStream.h"
#include "tools/ToolAnimationFiles.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace AniBench {

constexpr uint32_t kBones = 40;
constexpr uint32_t kKeys = 30;

inline std::string BoneName(uint32_t b)
{
    return "bone" + std::to_string(b);
}

inline std::vector<uint8_t> SkeletonBytes()
{
    CToolSkeletonWriter writer;
    for (uint32_t b = 0; b < kBones; ++b) {
        const float a = 0.05f * float(b);
        const float bind[4][3] = {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1},
                                  {0.1f * float(b % 5), 0.2f * float(b), 0.05f}};
        // A tree: every bone hangs from one of the last few before it.
        writer.AddBone(BoneName(b), b == 0 ? -1 : int32_t(b - 1 - b % 3 * (b > 3)), bind);
    }
    return writer.Build();
}

inline std::unique_ptr<CAniSkeleton> MakeSkeleton()
{
    const std::vector<uint8_t> bytes = SkeletonBytes();
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    return std::make_unique<CAniSkeleton>(stream);
}

// Keys spread evenly over the first keySeconds of a clip lasting duration.
inline std::vector<uint8_t> ClipBytes(uint32_t seed, float keySeconds, float duration, uint32_t wrapMode)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    CToolClipWriter writer;
    for (uint32_t b = 0; b < kBones; ++b) {
        const uint32_t translation = writer.AddTrack(BoneName(b), 0);
        const uint32_t rotation = writer.AddTrack(BoneName(b), 1);
        for (uint32_t k = 0; k < kKeys; ++k) {
            const float time = keySeconds * float(k) / float(kKeys - 1);
            const float t[4] = {value(random), 1.0f + value(random), value(random), 1.0f};
            const float dt[4] = {value(random), value(random), value(random), 0.0f};
            writer.AddKey(translation, time, t, dt);
            const float angle = value(random);
            const float q[4] = {std::sin(angle) * 0.6f, std::sin(angle) * 0.8f, 0.0f, std::cos(angle)};
            const float dq[4] = {value(random) * 0.1f, value(random) * 0.1f, 0.0f, value(random) * 0.1f};
            writer.AddKey(rotation, time, q, dq);
        }
    }
    writer.SetWrapMode(wrapMode);
    writer.SetDuration(duration);
    return writer.Build();
}

inline std::unique_ptr<CAniAnimation> MakeClip(uint32_t seed)
{
    const std::vector<uint8_t> bytes = ClipBytes(seed, 1.0f, 1.5f, 1);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    auto clip = std::make_unique<CAniAnimation>();
    clip->Read(stream);
    return clip;
}

}  // namespace AniBench
