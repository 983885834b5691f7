// Collision-tree records from outside: the first byte picks the byte order,
// the rest is the record. A record that reads forms a tree whose walks end,
// visiting no node twice, with hits inside the segment.
// fuzz max_len: 16384
#include "base/BaseMemoryStream.h"
#include "fendrix/base/MatCollisionTree.h"
#include "fuzz/FuzzSupport.h"
#include "tools/fendrix/ToolCollisionTree.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Eight vertices 16 bytes apart: triangles naming others are passed over.
const float kVertices[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                           1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0};

std::vector<uint8_t> Written(const CBaseMemoryStreamOut& out)
{
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    CBaseMemoryStreamIn stream(data + 1, uint32_t(size - 1), false, (data[0] & 1) != 0);
    const CMatCollisionTree tree(stream);
    const uint32_t nodes = tree.GetNodeCount();
    if (nodes == 0)
        return 0;
    SMatCollisionMesh mesh;
    mesh.vertices = kVertices;
    mesh.vertexCount = 8;
    const CMatRay segments[] = {
        CMatRay(CMatVector3(-1, -1, -1), CMatVector3(3, 3, 3)),
        CMatRay(CMatVector3(0.25f, 0.25f, 5), CMatVector3(0, 0, -10)),
        CMatRay(CMatVector3(0, 0, 0), CMatVector3(0, 0, 0)),
    };
    for (const CMatRay& segment : segments) {
        for (uint32_t flags : {0u, kMatTreeTestTriangles}) {
            SMatTreeHit hit;
            tree.IntersectSegment(hit, segment, flags, &mesh);
            FuzzCheck(hit.visited >= 1 && uint32_t(hit.visited) <= nodes);
            FuzzCheck(hit.node >= 0 && uint32_t(hit.node) < nodes);
            // Triangle hits lie on the segment; box entries may lie before it.
            const bool triangles = flags != 0 && tree.GetTriangleCount() > 0;
            FuzzCheck(!hit.hit || !triangles || (hit.numerator >= 0 && hit.numerator <= hit.denominator));
        }
    }
    return 0;
}

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1};
    const std::vector<ToolTriangle> triangles = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 4, 5}, {2, 4, 6}, {3, 5, 6},
                                                 {4, 5, 7}, {4, 6, 7}, {5, 6, 7}, {1, 2, 7}};
    for (uint32_t leaf : {1u, 3u, 20u}) {
        std::vector<SToolTreeNode> nodes;
        std::vector<ToolTriangle> ordered;
        ToolBuildCollisionTree(positions, triangles, leaf, 1e-3f, nodes, ordered);
        for (bool swap : {false, true}) {
            CBaseMemoryStreamOut out;
            out.SetSwapBytes(swap);
            ToolWriteCollisionTree(out, 2, nodes, ordered);
            seeds.Add("tree_leaf" + std::to_string(leaf) + (swap ? "_swapped" : ""), uint8_t(swap ? 1 : 0),
                      Written(out));
        }
    }
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("record version");
    dictionary.AddUInt32(kMatCollisionTreeVersion);
}
