/*
 * Loads a tree of oriented boxes from a stream and finds where a segment first meets it. The
 * constructor reads the record, checks its links with IsTree and then rebuilds the skip links; a
 * failure in reading or checking empties the tree. Queries rely on those checks and follow child
 * and skip links without testing them again. Distances are kept as numerator and denominator pairs
 * and compared by cross-multiplication, so the walk does no division of its own.
 */
#include "fendrix/base/MatCollisionTree.h"

#include <vector>

CMatCollisionTree::CMatCollisionTree(CBaseStreamIn& stream)
{
    // LinkSkips follows child and sibling links without bounds checks, so it must wait until
    // IsTree has accepted them.
    if (!Read(stream) || !IsTree()) {
        nodes.Clear();
        triangles.Clear();
        triangleCount = 0;
        return;
    }
    LinkSkips();
}

// Reads the three axes and then the center, 48 bytes. With the six link and triangle words that
// Read takes next, this makes the 72 bytes of a node record.
void CMatCollisionTree::ReadNodeBox(CBaseStreamIn& stream, SMatCollisionNode& node)
{
    for (CMatVector3& axis : node.box.axes)
        stream.ReadUInt32(axis.x).ReadUInt32(axis.y).ReadUInt32(axis.z);
    stream.ReadUInt32(node.box.center.x).ReadUInt32(node.box.center.y).ReadUInt32(node.box.center.z);
}

bool CMatCollisionTree::Read(CBaseStreamIn& stream)
{
    uint32_t tag = 0;
    uint32_t version = 0;
    uint32_t nodeCount = 0;
    if (!BaseReadChecked(stream, tag) || !BaseReadChecked(stream, version) || version != kMatCollisionTreeVersion)
        return false;
    // A count the rest of the record cannot hold is refused before anything grows.
    if (!BaseReadCheckedCount(stream, nodeCount, kMatCollisionNodeBytes))
        return false;
    nodes.Resize(nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i) {
        SMatCollisionNode& node = nodes[i];
        ReadNodeBox(stream, node);
        stream.ReadUInt32(node.firstChild).ReadUInt32(node.nextSibling).ReadUInt32(node.skip);
        stream.ReadUInt32(node.reserved).ReadUInt32(node.firstTriangle).ReadUInt32(node.triangleCount);
    }
    uint32_t count = 0;
    // A triangle takes 6 bytes in the record, three 16-bit vertex indices.
    if (!BaseReadCheckedCount(stream, count, 6))
        return false;
    if (count > 0) {
        // Two spare entries after the last triangle, as the record's users expect.
        triangles.Resize(count + 2);
        for (uint32_t i = 0; i < count; ++i) {
            SMatCollisionTriangle& t = triangles[i];
            stream.ReadUInt16(t.index[0]).ReadUInt16(t.index[1]).ReadUInt16(t.index[2]);
        }
    }
    // Set without the spare entries and before IsTree runs, which checks the nodes' triangle runs
    // against this count.
    triangleCount = count;
    return true;
}

bool CMatCollisionTree::IsTree() const
{
    const uint32_t n = nodes.GetCount();
    // Links point forward only and every node has at most one way in, so the
    // links form a tree under the root: no cycle, no shared subtree.
    std::vector<uint8_t> referenced(n, 0);
    auto link = [&](uint32_t self, int32_t target) {
        if (target == 0)
            return true;
        // The order of the tests matters: target is known to be in range before it indexes
        // referenced. With self 3, a target of 3 or less fails, and so does a node that another
        // link has already claimed.
        if (target < 0 || uint32_t(target) >= n || uint32_t(target) <= self || referenced[uint32_t(target)])
            return false;
        referenced[uint32_t(target)] = 1;
        return true;
    };
    for (uint32_t i = 0; i < n; ++i) {
        const SMatCollisionNode& node = nodes[i];
        if (!link(i, node.firstChild) || !link(i, node.nextSibling))
            return false;
        // The stored skip links are checked for range and direction here, although LinkSkips
        // replaces them afterwards.
        if (node.skip != 0 && (node.skip < 0 || uint32_t(node.skip) >= n || uint32_t(node.skip) <= i))
            return false;
        // The sum is formed in 64 bits, since a start of 2147483647 plus a count of 1 would
        // overflow 32 bits and could pass.
        if (node.firstTriangle < 0 || node.triangleCount < 0 ||
            int64_t(node.firstTriangle) + node.triangleCount > int64_t(triangleCount))
            return false;
    }
    // The root has no parent and its skip link stays 0, so a walk would end before reaching a
    // sibling of the root.
    return n == 0 || nodes[0].nextSibling == 0;
}

void CMatCollisionTree::LinkSkips()
{
    // A node's skip link is its next sibling, or, for the last child, its
    // parent's skip link. Parents come before their children in the array,
    // so one pass in index order sets every link from final values.
    const uint32_t n = nodes.GetCount();
    for (uint32_t i = 0; i < n; ++i)
        nodes[i].skip = 0;
    // Say node 0 has children 1 and 4, and node 1 has children 2 and 3. Node 0 gives 1 the skip 4
    // and 4 the skip 0; node 1 then gives 2 the skip 3 and hands its own 4 on to 3.
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t parentSkip = nodes[i].skip;
        for (int32_t c = nodes[i].firstChild; c != 0; c = nodes[uint32_t(c)].nextSibling) {
            const int32_t next = nodes[uint32_t(c)].nextSibling;
            nodes[uint32_t(c)].skip = next != 0 ? next : parentSkip;
        }
    }
}

bool CMatCollisionTree::IntersectSegment(SMatTreeHit& out, const CMatRay& segment, uint32_t flags,
                                         const SMatCollisionMesh* mesh) const
{
    out = SMatTreeHit();
    // Without vertices or triangles to test, the query falls back to the boxes of the leaves.
    if (!mesh || !mesh->vertices || !triangles.HasStorage())
        flags &= ~kMatTreeTestTriangles;
    const uint32_t n = nodes.GetCount();
    if (n == 0)
        return false;
    uint32_t current = 0;
    do {
        const SMatCollisionNode& node = nodes[current];
        ++out.visited;
        SMatSegmentBoxHit box;
        node.box.IntersectSegment(box, segment);
        // Compares the two fractions without dividing. The starting value 1/0 acts as infinity, so
        // the first box hit passes. With a best hit of 1/2, a box entered at 3/4 gives 4 > 6,
        // which is false, and its whole subtree is passed over.
        if (!box.hit || !(out.numerator * box.denominator > box.entryNumerator * out.denominator)) {
            current = uint32_t(node.skip);
            // In a do-while loop, continue goes to the condition, so a skip link of 0 ends the
            // walk here as well.
            continue;
        }
        if (node.firstChild != 0) {
            current = uint32_t(node.firstChild);
            continue;
        }
        if (flags & kMatTreeTestTriangles) {
            // Counts the whole run of the leaf, including triangles that are passed over below.
            out.tested += node.triangleCount;
            for (int32_t i = 0; i < node.triangleCount; ++i) {
                const SMatCollisionTriangle& t = triangles[uint32_t(node.firstTriangle + i)];
                // A triangle naming a vertex the mesh does not have is passed over.
                if (t.index[0] >= mesh->vertexCount || t.index[1] >= mesh->vertexCount ||
                    t.index[2] >= mesh->vertexCount)
                    continue;
                SMatFractionHit hit;
                MatIntersectRayTriangles(hit, segment, mesh->vertices, t.index, 1, 16);
                if (!hit.hit)
                    continue;
                out.hit = true;
                if (out.numerator * hit.denominator > hit.numerator * out.denominator) {
                    out.node = int32_t(current);
                    out.numerator = hit.numerator;
                    out.denominator = hit.denominator;
                }
            }
        } else {
            // The box test above has already shown this entry to be nearer than the best so far,
            // so it is stored without another comparison.
            out.hit = true;
            out.node = int32_t(current);
            out.numerator = box.entryNumerator;
            out.denominator = box.denominator;
        }
        // After a leaf the walk goes on to the next sibling or to that of an ancestor. This visits
        // a node at most once, and the visit count bounds the loop besides.
        current = uint32_t(node.skip);
    } while (current != 0 && out.visited <= int32_t(n));
    return out.hit;
}

SMatFractionHit& MatIntersectSegmentTree(SMatFractionHit& out, const CMatRay& segment, const CMatCollisionTree& tree,
                                         const SMatCollisionMesh* mesh)
{
    SMatTreeHit hit;
    tree.IntersectSegment(hit, segment, mesh ? kMatTreeTestTriangles : 0, mesh);
    // On a miss the fraction stays 1/0, so callers have to look at hit before dividing.
    out.hit = hit.hit;
    out.numerator = hit.numerator;
    out.denominator = hit.denominator;
    return out;
}
