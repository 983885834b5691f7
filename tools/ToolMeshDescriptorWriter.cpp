/*
 * Assembles a mesh descriptor as a list of named chunks and hands it to ContainerBytes. Each part
 * is turned into bytes by its own helper, and optional parts are left out altogether. The order of
 * the steps is the order of the chunks in the list.
 */
#include "tools/ToolMeshDescriptorWriter.h"

namespace tool {

namespace {

SChunk GeometryChunk(const SGeometryChunk& geometry)
{
    SChunk chunk{geometry.name, GeoMeshBytes(geometry.indices, geometry.vertices, geometry.version), 0, {}};
    // Recursion carries the whole tree over, with children in their given order; a chunk without
    // children ends it.
    for (const SGeometryChunk& child : geometry.children) {
        chunk.children.push_back(GeometryChunk(child));
    }
    return chunk;
}

}  // namespace

std::vector<uint8_t> MeshDescriptorBytes(const SMeshDescriptor& descriptor)
{
    std::vector<SChunk> chunks;
    for (const SMeshDescriptor::MeshFile& mesh : descriptor.meshFiles) {
        chunks.push_back({"meshfile", MeshFileChunkBytes(mesh.file), mesh.level, {}});
    }
    // A flag decides here, not the content, so a joint map with no lists can still be written.
    if (descriptor.hasJointMap) {
        chunks.push_back({"jointmap", JointMapBytes(descriptor.jointLists), descriptor.jointMapLevel, {}});
    }
    // The skeleton comes as finished bytes and has no flag: empty means no chunk.
    if (!descriptor.skeleton.empty()) {
        chunks.push_back({"skeleton", descriptor.skeleton, 0, {}});
    }
    if (descriptor.hasSkinInfo) {
        chunks.push_back({"skininfo", SkinInfoBytes(descriptor.skin, descriptor.skinVersion), 0, {}});
    }
    if (descriptor.hasGeometry) {
        chunks.push_back(GeometryChunk(descriptor.geometry));
    }
    return ContainerBytes(chunks);
}

}  // namespace tool
