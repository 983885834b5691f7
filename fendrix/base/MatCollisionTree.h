// A bounding-volume tree over a triangle mesh for segment queries: oriented
// boxes in every node, runs of triangles in the leaves. Read from its record
// (every index checked before it is trusted), threaded with skip links, and
// walked without a stack. The mesh's vertices are given to the query.
#pragma once

#include <cstdint>

#include "base/BaseStream.h"
#include "fendrix/base/BaseGrowArray.h"
#include "math/MatIntersect.h"
#include "math/MatOrientedBox.h"

// Index 0 is the root and means "none" in the child, sibling and skip words.
struct SMatCollisionNode {
    CMatOrientedBox box;
    int32_t firstChild;
    int32_t nextSibling;
    int32_t skip;
    int32_t reserved;
    int32_t firstTriangle;
    int32_t triangleCount;
};

struct SMatCollisionTriangle {
    uint16_t index[3];
};

struct SMatTreeHit {
    bool hit = false;
    int32_t node = 0;
    int32_t visited = 0;
    int32_t tested = 0;
    float numerator = 1.0f;
    float denominator = 0.0f;
};

constexpr uint32_t kMatCollisionTreeVersion = 2;
constexpr uint32_t kMatCollisionNodeBytes = 72;
// Query flag: test the leaves' triangles against the mesh.
constexpr uint32_t kMatTreeTestTriangles = 0x1;

class CMatCollisionTree {
public:
    // A record of another version, cut short, or whose indices do not form a
    // tree over its own nodes and triangles leaves the tree empty.
    explicit CMatCollisionTree(CBaseStreamIn& stream);

    uint32_t GetNodeCount() const { return nodes.GetCount(); }
    uint32_t GetTriangleCount() const { return triangleCount; }
    const SMatCollisionNode& GetNode(uint32_t i) const { return nodes[i]; }

    // The nearest hit of the segment: with flag bit 0 and a mesh, over the
    // leaves' triangles; otherwise the nearest leaf box entry. No hit on an
    // empty tree.
    bool IntersectSegment(SMatTreeHit& out, const CMatRay& segment, uint32_t flags,
                          const SMatCollisionMesh* mesh) const;

    static void ReadNodeBox(CBaseStreamIn& stream, SMatCollisionNode& node);

private:
    bool Read(CBaseStreamIn& stream);
    bool IsTree() const;
    void LinkSkips();

    CBaseGrowArray<SMatCollisionNode> nodes;
    CBaseGrowArray<SMatCollisionTriangle> triangles;
    uint32_t triangleCount = 0;  // without the two spare entries
};

SMatFractionHit& MatIntersectSegmentTree(SMatFractionHit& out, const CMatRay& segment, const CMatCollisionTree& tree,
                                         const SMatCollisionMesh* mesh);
