/*
 * Builds a bounding-box tree over a triangle mesh and serialises such trees. The builder recurses
 * over shrinking triangle lists and appends to two shared output vectors, so a leaf names its
 * triangles by a start and a count in the reordered list. The writer takes both vectors as given
 * and does not check the links.
 */
#include "tools/fendrix/ToolCollisionTree.h"

#include <algorithm>

void ToolWriteCollisionTree(CBaseStreamOut& out, uint32_t version, const std::vector<SToolTreeNode>& nodes,
                            const std::vector<ToolTriangle>& triangles, uint32_t tag)
{
    out.WriteUInt32(tag).WriteUInt32(version).WriteUInt32(uint32_t(nodes.size()));
    for (const SToolTreeNode& node : nodes) {
        for (const auto& axis : node.axes)
            out.WriteFloat(axis[0]).WriteFloat(axis[1]).WriteFloat(axis[2]);
        out.WriteFloat(node.center[0]).WriteFloat(node.center[1]).WriteFloat(node.center[2]);
        out.WriteInt32(node.firstChild).WriteInt32(node.nextSibling).WriteInt32(node.skip);
        out.WriteInt32(node.reserved).WriteInt32(node.firstTriangle).WriteInt32(node.triangleCount);
    }
    out.WriteUInt32(uint32_t(triangles.size()));
    for (const ToolTriangle& t : triangles)
        out.WriteUInt16(t[0]).WriteUInt16(t[1]).WriteUInt16(t[2]);
}

namespace {

struct SBuilder {
    const std::vector<float>& positions;
    uint32_t leafSize;
    float margin;
    std::vector<SToolTreeNode>& nodes;
    std::vector<ToolTriangle>& ordered;

    float Coordinate(uint16_t vertex, int axis) const { return positions[3 * size_t(vertex) + size_t(axis)]; }

    // Returns the node's index; its own sibling link is left to the caller.
    int32_t Build(std::vector<ToolTriangle> run)
    {
        // An index is kept, not a reference, because the recursive calls grow nodes and may move
        // its storage.
        const int32_t index = int32_t(nodes.size());
        // Links start at 0, which can stand for none because node 0 is the root and so never a
        // child or sibling.
        nodes.emplace_back();
        float lo[3] = {1e30f, 1e30f, 1e30f};
        float hi[3] = {-1e30f, -1e30f, -1e30f};
        for (const ToolTriangle& t : run) {
            for (uint16_t v : t) {
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], Coordinate(v, a));
                    hi[a] = std::max(hi[a], Coordinate(v, a));
                }
            }
        }
        for (int a = 0; a < 3; ++a) {
            nodes[size_t(index)].center[a] = 0.5f * (lo[a] + hi[a]);
            // Half the extent plus margin goes on the diagonal: x from 2 to 6 with margin 0.5
            // gives centre 4 and half-extent 2.5.
            nodes[size_t(index)].axes[a][a] = 0.5f * (hi[a] - lo[a]) + margin;
        }
        if (run.size() <= leafSize) {
            nodes[size_t(index)].firstTriangle = int32_t(ordered.size());
            nodes[size_t(index)].triangleCount = int32_t(run.size());
            ordered.insert(ordered.end(), run.begin(), run.end());
            return index;
        }
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (hi[a] - lo[a] > hi[axis] - lo[axis])
                axis = a;
        }
        // The sum is three times the centroid coordinate and sorts the same way.
        auto centroid = [&](const ToolTriangle& t) {
            return Coordinate(t[0], axis) + Coordinate(t[1], axis) + Coordinate(t[2], axis);
        };
        std::sort(run.begin(), run.end(),
                  [&](const ToolTriangle& a, const ToolTriangle& b) { return centroid(a) < centroid(b); });
        // With 5 triangles and leafSize 2, node 0 splits 2 + 3 into leaf 1 and node 2, and node 2
        // splits 1 + 2 into leaves 3 and 4, whose triangles start at 2 and 3 in ordered.
        const size_t half = run.size() / 2;
        const int32_t first = Build(std::vector<ToolTriangle>(run.begin(), run.begin() + std::ptrdiff_t(half)));
        const int32_t second = Build(std::vector<ToolTriangle>(run.begin() + std::ptrdiff_t(half), run.end()));
        nodes[size_t(index)].firstChild = first;
        nodes[size_t(first)].nextSibling = second;
        return index;
    }
};

}  // namespace

void ToolBuildCollisionTree(const std::vector<float>& positions, const std::vector<ToolTriangle>& triangles,
                            uint32_t leafSize, float margin, std::vector<SToolTreeNode>& nodes,
                            std::vector<ToolTriangle>& ordered)
{
    // triangles must not be the same vector as ordered, which is emptied before the input is read.
    nodes.clear();
    ordered.clear();
    // A leaf size of 0 would split a single triangle into 0 + 1 without end, so it is raised to 1.
    SBuilder builder{positions, leafSize < 1 ? 1 : leafSize, margin, nodes, ordered};
    builder.Build(triangles);
}
