// A closed box model in one colour for frame tests, optionally carrying its
// shadow mesh, and the ray test that tells which pixels the box covers or
// shades.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "materials/DspStdMaterials.h"
#include "math/MatVector.h"
#include "tools/ToolMeshDescriptorWriter.h"

namespace scntest {

inline tool::SMaterialRecord Colour(float r, float g, float b)
{
    tool::SMaterialRecord record;
    record.code = kDspMonoColorMaterialCode;
    record.colors = {{kDspIdDiffuse, r, g, b}};
    return record;
}

inline std::vector<uint8_t> Box(const std::array<float, 3>& lo, const std::array<float, 3>& hi,
                                const tool::SMaterialRecord& material, bool shadow = false)
{
    const tool::SShadowGeometry box = tool::BoxGeometry(lo, hi);
    tool::SMeshFile file = shadow ? tool::ShadowMeshFile(box) : tool::SMeshFile{};
    tool::SMeshFile::SubMesh sub;
    sub.mesh = tool::ShadowMeshRecord(box);
    sub.material = material;
    file.subMeshes = {sub};
    const float bounds[6] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    std::copy(std::begin(bounds), std::end(bounds), file.bounds);
    std::copy(std::begin(bounds), std::end(bounds), file.subMeshes[0].mesh.bounds);
    tool::SMeshDescriptor descriptor;
    descriptor.meshFiles = {{0, file}};
    return tool::MeshDescriptorBytes(descriptor);
}

// Whether the ray from p along d meets the box (from p onwards).
inline bool RayMeetsBox(const CMatVector3& p, const CMatVector3& d, const CMatVector3& lo, const CMatVector3& hi)
{
    float near = 0.0f, far = 1e9f;
    const float o[3] = {p.x, p.y, p.z}, v[3] = {d.x, d.y, d.z};
    const float a[3] = {lo.x, lo.y, lo.z}, b[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(v[i]) < 1e-9f) {
            if (o[i] < a[i] || o[i] > b[i])
                return false;
            continue;
        }
        float t0 = (a[i] - o[i]) / v[i], t1 = (b[i] - o[i]) / v[i];
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    return true;
}

}  // namespace scntest
