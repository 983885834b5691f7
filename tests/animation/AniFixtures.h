// Small skeletons and clips for the animation tests, built by the writers
// in tools/ and read back through the runtime's readers.
#pragma once

#include "animation/AniAnimation.h"
#include "animation/AniSkeleton.h"
#include "base/BaseMemoryStream.h"
#include "tools/ToolAnimationFiles.h"

#include <cmath>
#include <memory>
#include <vector>

namespace anitest {

// Rotation by angle about z, then a translation (rows as the writer takes them).
inline void RotZ(float angle, float tx, float ty, float tz, float (&out)[4][3])
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float rows[4][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}, {tx, ty, tz}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = rows[i][j];
}

inline std::unique_ptr<CAniSkeleton> ReadSkeleton(const std::vector<uint8_t>& bytes, bool swap = false)
{
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, swap);
    return std::make_unique<CAniSkeleton>(stream);
}

inline std::unique_ptr<CAniAnimation> ReadClip(const std::vector<uint8_t>& bytes, bool swap = false)
{
    auto clip = std::make_unique<CAniAnimation>();
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, swap);
    clip->Read(stream);
    return clip;
}

// pelvis (root) - spine - hand, spine - head, pelvis - thigh - foot; every
// bone turned and moved differently so that mixed-up bones show.
inline CToolSkeletonWriter HumanWriter()
{
    CToolSkeletonWriter writer;
    float m[4][3];
    RotZ(0.1f, 0.0f, 1.0f, 0.0f, m);
    writer.AddBone("pelvis", -1, m);
    RotZ(0.3f, 0.1f, 1.5f, 0.0f, m);
    writer.AddBone("spine", 0, m);
    RotZ(0.7f, 0.6f, 1.6f, 0.2f, m);
    writer.AddBone("hand", 1, m);
    RotZ(-0.2f, 0.0f, 2.0f, 0.0f, m);
    writer.AddBone("head", 1, m);
    RotZ(-0.5f, 0.2f, 0.6f, 0.0f, m);
    writer.AddBone("thigh", 0, m);
    RotZ(-0.4f, 0.25f, 0.1f, 0.1f, m);
    writer.AddBone("foot", 4, m);
    return writer;
}

// A constant key: the value with a zero tangent.
inline void AddConstant(CToolClipWriter& writer, uint32_t track, float time, const float (&value)[4])
{
    const float zero[4] = {0, 0, 0, 0};
    writer.AddKey(track, time, value, zero);
}

}  // namespace anitest
