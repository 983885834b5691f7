// The collision tree: its record read with every index checked, the skip
// threading, and the stackless query against a brute-force search.
#include "fendrix/base/MatCollisionTree.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "tools/fendrix/ToolCollisionTree.h"

namespace {

// Writes collision tree records into memory, reads them back as trees and checks segment queries
// against them. A tree is walked without a stack: each node has a skip index that says where to go
// on when its box is missed or its subtree is done, and 0 ends the walk. The small trees fix the
// numbers of visited nodes and tested triangles. The last test compares a large random tree with a
// search over the whole mesh.
struct STreeRecord {
    std::vector<uint8_t> bytes;
};

// The nodes and the version are passed to the writer as given, so the tests can produce records
// with wrong versions or broken links.
std::vector<uint8_t> Record(uint32_t version, const std::vector<SToolTreeNode>& nodes,
                            const std::vector<ToolTriangle>& triangles)
{
    CBaseMemoryStreamOut out;
    ToolWriteCollisionTree(out, version, nodes, triangles);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

// Puts the half size on the diagonal of the axes, which makes the box parallel to the world axes:
// centre 0 and half 1 span -1 to 1. Links and triangle run keep their defaults until a test sets
// them.
SToolTreeNode BoxNode(float cx, float cy, float cz, float half)
{
    SToolTreeNode node;
    node.center[0] = cx;
    node.center[1] = cy;
    node.center[2] = cz;
    for (int a = 0; a < 3; ++a)
        node.axes[a][a] = half;
    return node;
}

// A triangle in the plane z = 0 filling one corner of the unit box, its
// vertices 16 bytes apart.
const std::vector<float> kVertices = {-1, -1, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0};
const std::vector<ToolTriangle> kTriangle = {{0, 1, 2}};

// Four floats make one vertex, so the 12 floats of kVertices give 3. The mesh only points into the
// vector, which has to outlive it, and it has no indices until a caller sets them.
SMatCollisionMesh Mesh(const std::vector<float>& padded)
{
    SMatCollisionMesh mesh;
    mesh.vertices = padded.data();
    mesh.vertexCount = uint32_t(padded.size() / 4);
    return mesh;
}

TEST(MatCollisionTree, OnlyVersionTwoIsRead)
{
    const std::vector<SToolTreeNode> nodes = {BoxNode(0, 0, 0, 1)};
    for (uint32_t version : {1u, 3u, 0u}) {
        const std::vector<uint8_t> bytes = Record(version, nodes, kTriangle);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        const CMatCollisionTree tree(in);
        EXPECT_EQ(0u, tree.GetNodeCount()) << version;
        EXPECT_EQ(0u, tree.GetTriangleCount()) << version;
        SMatTreeHit hit;
        EXPECT_FALSE(tree.IntersectSegment(hit, CMatRay(CMatVector3(0, 0, -5), CMatVector3(0, 0, 10)), 1, nullptr));
        // A refused record leaves no nodes, so the query must return before visiting one.
        EXPECT_EQ(0, hit.visited);
    }
    const std::vector<uint8_t> bytes = Record(2, nodes, kTriangle);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    const CMatCollisionTree tree(in);
    EXPECT_EQ(1u, tree.GetNodeCount());
    EXPECT_EQ(1u, tree.GetTriangleCount());
}

TEST(MatCollisionTree, RootLeafWithAndWithoutMesh)
{
    SToolTreeNode root = BoxNode(0, 0, 0, 1);
    root.triangleCount = 1;
    const std::vector<uint8_t> bytes = Record(2, {root}, kTriangle);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    const CMatCollisionTree tree(in);
    const std::vector<float> padded = kVertices;
    const SMatCollisionMesh mesh = Mesh(padded);
    // The point lies inside the triangle because x + y = -1.5 is below the -1 of its slanted edge.
    // The direction is 4 long, so from z = -3 the plane z = 0 is reached at 3/4 of the segment.
    const CMatRay through(CMatVector3(-0.8f, -0.7f, -3), CMatVector3(0, 0, 4));  // triangle at 3/4

    SMatTreeHit hit;
    EXPECT_TRUE(tree.IntersectSegment(hit, through, kMatTreeTestTriangles, &mesh));
    EXPECT_EQ(1, hit.visited);
    EXPECT_EQ(1, hit.tested);
    // A hit is given as a fraction, so the quotient is compared and not its two parts.
    EXPECT_FLOAT_EQ(0.75f, hit.numerator / hit.denominator);

    // Without a mesh the box's entry is the hit: z = -1 at 2/4.
    EXPECT_TRUE(tree.IntersectSegment(hit, through, kMatTreeTestTriangles, nullptr));
    EXPECT_EQ(0, hit.tested);
    EXPECT_FLOAT_EQ(0.5f, hit.numerator / hit.denominator);

    // Through the box beside the triangle: the box alone is no triangle hit.
    const CMatRay beside(CMatVector3(0.9f, 0.9f, -3), CMatVector3(0, 0, 4));
    // The box is entered and its triangle tested, but (0.9, 0.9) lies beyond the slanted edge.
    EXPECT_FALSE(tree.IntersectSegment(hit, beside, kMatTreeTestTriangles, &mesh));
    EXPECT_EQ(1, hit.tested);

    // Missing the root's box: one node visited.
    EXPECT_FALSE(tree.IntersectSegment(hit, CMatRay(CMatVector3(5, 5, -3), CMatVector3(0, 0, 4)), 1, &mesh));
    EXPECT_EQ(1, hit.visited);

    SMatFractionHit fraction;
    MatIntersectSegmentTree(fraction, through, tree, &mesh);
    EXPECT_TRUE(fraction.hit);
    EXPECT_FLOAT_EQ(0.75f, fraction.numerator / fraction.denominator);

    // A triangle naming a vertex past the mesh's end is passed over.
    SMatCollisionMesh shortMesh = mesh;
    // Two vertices leave index 2 of the triangle out of range.
    shortMesh.vertexCount = 2;
    EXPECT_FALSE(tree.IntersectSegment(hit, through, kMatTreeTestTriangles, &shortMesh));
}

TEST(MatCollisionTree, SiblingsAreWalkedAfterTheirElderSubtree)
{
    // root 0 with children 1 and 2; 1 has child 3. The segment misses node 1's
    // box and crosses only node 2's.
    std::vector<SToolTreeNode> nodes = {BoxNode(0, 0, 0, 10), BoxNode(-5, 0, 0, 1), BoxNode(5, 0, 0, 1),
                                        BoxNode(-5, 0, 0, 0.5f)};
    nodes[0].firstChild = 1;
    nodes[1].nextSibling = 2;
    nodes[1].firstChild = 3;
    const std::vector<uint8_t> bytes = Record(2, nodes, {});
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    const CMatCollisionTree tree(in);
    ASSERT_EQ(4u, tree.GetNodeCount());
    // Node 1 goes on to its sibling 2. Node 3 has no sibling and takes over its parent's skip,
    // also 2. The root can't be the target of a skip, which leaves 0 free to mark the end.
    EXPECT_EQ(0, tree.GetNode(0).skip);
    EXPECT_EQ(2, tree.GetNode(1).skip);
    EXPECT_EQ(0, tree.GetNode(2).skip);
    EXPECT_EQ(2, tree.GetNode(3).skip);
    SMatTreeHit hit;
    EXPECT_TRUE(tree.IntersectSegment(hit, CMatRay(CMatVector3(5, 0, -5), CMatVector3(0, 0, 10)), 0, nullptr));
    EXPECT_EQ(2, hit.node);
    // The walk visits the root, then node 1, whose box is missed, then skips to node 2. Node 3 is
    // never looked at.
    EXPECT_EQ(3, hit.visited);
}

TEST(MatCollisionTree, DamagedRecordsLeaveTheTreeEmpty)
{
    struct Case {
        const char* name;
        int32_t node;
        int32_t child;
        int32_t sibling;
        int32_t skip;
        int32_t first;
        int32_t count;
    };
    const Case cases[] = {
        {"child past the end", 0, 9, 0, 0, 0, 0},
        {"negative child", 0, -1, 0, 0, 0, 0},
        {"child pointing back (cycle)", 2, 1, 0, 0, 0, 0},
        {"child of itself", 1, 1, 0, 0, 0, 0},
        {"sibling pointing back", 2, 0, 1, 0, 0, 0},
        {"second way into a node", 0, 2, 0, 0, 0, 0},
        {"skip past the end", 1, 0, 2, 7, 0, 0},
        {"run past the list", 2, 0, 0, 0, 1, 2},
        {"negative run", 2, 0, 0, 0, -1, 1},
        {"negative count", 2, 0, 0, 0, 0, -2},
    };
    for (const Case& c : cases) {
        std::vector<SToolTreeNode> nodes = {BoxNode(0, 0, 0, 4), BoxNode(-1, 0, 0, 1), BoxNode(1, 0, 0, 1)};
        // The base tree is valid, and each case spoils one node of it. In the "second way" case
        // the root's child becomes 2, which node 1 already names as its sibling, so node 2 would
        // be reached twice.
        nodes[0].firstChild = 1;
        nodes[1].nextSibling = 2;
        SToolTreeNode& node = nodes[size_t(c.node)];
        // In a case 0 means that the link stays as set above, so a case can't clear a link.
        if (c.child)
            node.firstChild = c.child;
        if (c.sibling)
            node.nextSibling = c.sibling;
        node.skip = c.skip;
        node.firstTriangle = c.first;
        node.triangleCount = c.count;
        // The list holds two triangles, so a run that starts at 1 with a count of 2 ends one past
        // it.
        const std::vector<uint8_t> bytes = Record(2, nodes, {{0, 1, 2}, {1, 2, 0}});
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        const CMatCollisionTree tree(in);
        EXPECT_EQ(0u, tree.GetNodeCount()) << c.name;
        EXPECT_EQ(0u, tree.GetTriangleCount()) << c.name;
    }
    // Counts the bytes cannot hold, and records cut anywhere.
    const std::vector<uint8_t> good = Record(2, {BoxNode(0, 0, 0, 1)}, kTriangle);
    for (size_t cut = 0; cut < good.size(); ++cut) {
        CBaseMemoryStreamIn in(good.data(), uint32_t(cut), false, false);
        const CMatCollisionTree tree(in);
        EXPECT_EQ(0u, tree.GetNodeCount()) << cut;
    }
    std::vector<uint8_t> huge = good;
    // Untouched, this is the same record that the version test reads as one node, so these three
    // bytes alone must make the tree come out empty.
    huge[8] = 0xFF;
    huge[9] = 0xFF;
    huge[10] = 0xFF;
    CBaseMemoryStreamIn in(huge.data(), uint32_t(huge.size()), false, false);
    EXPECT_EQ(0u, CMatCollisionTree(in).GetNodeCount());
}

TEST(MatCollisionTree, LongSiblingChainIsThreadedWithoutDeepRecursion)
{
    // A reader that called itself once per sibling would go 100000 calls deep here and could
    // exhaust the stack.
    const int32_t count = 100000;
    std::vector<SToolTreeNode> nodes(size_t(count) + 1, BoxNode(0, 0, 0, 1));
    nodes[0] = BoxNode(0, 0, 0, 1000);
    nodes[0].firstChild = 1;
    for (int32_t i = 1; i < count; ++i) {
        // The centres repeat from 0 to 999 and the boxes reach 0.25 to each side, so the farthest
        // ends at 999.25. The segment at x = 999.5 passes it and meets only the last child.
        nodes[size_t(i)] = BoxNode(float(i % 1000), 0, 0, 0.25f);
        nodes[size_t(i)].nextSibling = i + 1;
    }
    nodes[size_t(count)] = BoxNode(999.5f, 0, 0, 0.25f);
    const std::vector<uint8_t> bytes = Record(2, nodes, {});
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    const CMatCollisionTree tree(in);
    ASSERT_EQ(uint32_t(count) + 1, tree.GetNodeCount());
    EXPECT_EQ(2, tree.GetNode(1).skip);
    EXPECT_EQ(0, tree.GetNode(uint32_t(count)).skip);
    SMatTreeHit hit;
    // Crosses only the last child's box: every child is visited.
    EXPECT_TRUE(tree.IntersectSegment(hit, CMatRay(CMatVector3(999.5f, 0, -5), CMatVector3(0, 0, 10)), 0, nullptr));
    EXPECT_EQ(count, hit.node);
    // The root is counted along with the children.
    EXPECT_EQ(count + 1, hit.visited);
}

TEST(MatCollisionTree, BestHitEqualsBruteForceOverAWrittenTree)
{
    // A fixed seed gives the same triangles and segments on each run, so a failing segment number
    // can be found again.
    std::mt19937 random(59);
    std::uniform_real_distribution<float> place(-10.0f, 10.0f);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    std::vector<float> positions;
    std::vector<float> padded;
    std::vector<ToolTriangle> triangles;
    // 500 triangles use 1500 vertices, which the 16-bit indices can name.
    for (uint16_t t = 0; t < 500; ++t) {
        const float cx = place(random), cy = place(random), cz = place(random);
        for (int v = 0; v < 3; ++v) {
            const float p[3] = {cx + offset(random), cy + offset(random), cz + offset(random)};
            positions.insert(positions.end(), p, p + 3);
            // Two copies are kept: tightly packed positions for the tree builder, and vertices of
            // four floats for the mesh that both searches read.
            padded.insert(padded.end(), p, p + 3);
            padded.push_back(0.0f);
        }
        triangles.push_back({uint16_t(3 * t), uint16_t(3 * t + 1), uint16_t(3 * t + 2)});
    }
    std::vector<SToolTreeNode> nodes;
    std::vector<ToolTriangle> ordered;
    ToolBuildCollisionTree(positions, triangles, 4, 1e-3f, nodes, ordered);
    // The record takes the reordered triangles, because the nodes name their triangles as runs in
    // that order. Writing the original list would pair leaves with the wrong triangles.
    const std::vector<uint8_t> bytes = Record(2, nodes, ordered);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    const CMatCollisionTree tree(in);
    ASSERT_EQ(nodes.size(), tree.GetNodeCount());

    std::vector<uint16_t> indices;
    for (const ToolTriangle& t : triangles)
        indices.insert(indices.end(), t.begin(), t.end());
    SMatCollisionMesh mesh = Mesh(padded);
    // These indices follow the original order, unlike the tree's own list. The nearest hit doesn't
    // depend on the order, so the two searches can still be compared.
    mesh.indices = indices.data();
    mesh.indexCount = uint32_t(indices.size());

    int hits = 0;
    int64_t visited = 0;
    for (int i = 0; i < 1000; ++i) {
        const CMatVector3 a(place(random), place(random), place(random));
        const CMatVector3 b(place(random), place(random), place(random));
        const CMatRay segment(a, CMatVector3(b.x - a.x, b.y - a.y, b.z - a.z));
        SMatFractionHit expected;
        MatIntersectRayMesh(expected, segment, mesh);
        SMatTreeHit actual;
        tree.IntersectSegment(actual, segment, kMatTreeTestTriangles, &mesh);
        ASSERT_EQ(expected.hit, actual.hit) << "segment " << i;
        visited += actual.visited;
        if (expected.hit) {
            ++hits;
            // Compared exactly, without a tolerance, so a change to the arithmetic of just one of
            // the two searches can fail here.
            EXPECT_EQ(expected.numerator / expected.denominator, actual.numerator / actual.denominator) << i;
        }
    }
    // Makes sure that the loop compared real hits; if no segment met a triangle, the checks above
    // would pass without proving much.
    EXPECT_GT(hits, 100);
    // The tree prunes: far fewer nodes than a full walk.
    EXPECT_LT(visited, int64_t(1000) * int64_t(nodes.size()) / 2);
}

}  // namespace
