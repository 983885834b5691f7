// A closed box model in one colour for frame tests, optionally carrying its
// shadow mesh.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

#include "materials/DspStdMaterials.h"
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

}  // namespace scntest
