#include "navigation/NavTileData.h"

#include "base/BaseMemoryStream.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Record sizes of the stored sections. Detour reads the sections in place, so
// its structures must have exactly these sizes on this machine.
constexpr uint32_t kVertexSize = 12;
constexpr uint32_t kPolySize = 32;
constexpr uint32_t kLinkSize = 12;
constexpr uint32_t kDetailMeshSize = 12;
constexpr uint32_t kDetailVertexSize = 12;
constexpr uint32_t kDetailTriangleSize = 4;
constexpr uint32_t kBvNodeSize = 16;
constexpr uint32_t kOffMeshConnectionSize = 36;

static_assert(sizeof(dtMeshHeader) == kNavTileHeaderSize);
static_assert(sizeof(dtPoly) == kPolySize);
static_assert(sizeof(dtLink) == kLinkSize);
static_assert(sizeof(dtPolyDetail) == kDetailMeshSize);
static_assert(sizeof(dtBVNode) == kBvNodeSize);
static_assert(sizeof(dtOffMeshConnection) == kOffMeshConnectionSize);
static_assert(sizeof(dtPolyRef) == 4, "the data and the rules use 32-bit polygon references");
static_assert(DT_NAVMESH_VERSION == kNavTileVersion);
static_assert(uint32_t(DT_NAVMESH_MAGIC) == kNavTileMagic);
static_assert(DT_VERTS_PER_POLYGON == 6);
static_assert(DT_DETAIL_EDGE_BOUNDARY == 1);

constexpr int kMaxPolyVerts = 6;
// Detour squares coordinate differences in float: beyond this the squares
// overflow and its nearest-edge search finds no edge at all.
constexpr float kMaxCoordinate = 1.0e7f;
// Detour quantises positions in the tile to 16 bits for its tree search.
constexpr float kMaxQuantised = 65535.0f;
// Detour lays a grid of cells the size of the tile's box over the world and
// visits every cell a search box touches. No level is narrower than this; at
// this width the widest search the game makes (400 units) touches at most
// 42 x 42 cells, where a box of 1e-4 made one search take seconds.
constexpr float kMinTileExtent = 10.0f;
// Detour's builder always writes a search tree; a tile written without one
// may hold no more ground polygons than this.
constexpr int64_t kMaxPolygonsWithoutTree = 1024;
// Rounding room for vertices on the box's faces.
constexpr float kBoundsSlack = 0.01f;
constexpr float kBoundsSlackRelative = 1.0e-5f;
constexpr uint8_t kDetailEdgeBoundary = 1;
constexpr uint8_t kPolyTypeGround = 0;
constexpr uint8_t kPolyTypeOffMesh = 1;
constexpr uint16_t kExternalLink = 0x8000;

// Offsets of the sections from the start of the blob.
struct SSections {
    uint64_t verts = 0;
    uint64_t polys = 0;
    uint64_t links = 0;
    uint64_t detailMeshes = 0;
    uint64_t detailVerts = 0;
    uint64_t detailTris = 0;
    uint64_t bvTree = 0;
    uint64_t offMeshCons = 0;
    uint64_t end = 0;
};

uint32_t HeaderSize(int32_t version)
{
    return version == kNavTileVersionOld ? kNavTileHeaderSizeOld : kNavTileHeaderSize;
}

SSections LayOutSections(const SNavTileHeader& header)
{
    SSections s;
    s.verts = HeaderSize(header.version);
    s.polys = s.verts + uint64_t(kVertexSize) * uint64_t(header.vertCount);
    s.links = s.polys + uint64_t(kPolySize) * uint64_t(header.polyCount);
    s.detailMeshes = s.links + uint64_t(kLinkSize) * uint64_t(header.maxLinkCount);
    s.detailVerts = s.detailMeshes + uint64_t(kDetailMeshSize) * uint64_t(header.detailMeshCount);
    s.detailTris = s.detailVerts + uint64_t(kDetailVertexSize) * uint64_t(header.detailVertCount);
    s.bvTree = s.detailTris + uint64_t(kDetailTriangleSize) * uint64_t(header.detailTriCount);
    s.offMeshCons = s.bvTree + uint64_t(kBvNodeSize) * uint64_t(header.bvNodeCount);
    s.end = s.offMeshCons + uint64_t(kOffMeshConnectionSize) * uint64_t(header.offMeshConCount);
    return s;
}

bool AllFinite(const float* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

bool AllCoordinates(const float* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!(std::fabs(values[i]) <= kMaxCoordinate))
            return false;
    }
    return true;
}

ENavTileError CheckHeader(const SNavTileHeader& h)
{
    const int32_t counts[] = {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount,
                              h.detailVertCount, h.detailTriCount, h.bvNodeCount,
                              h.offMeshConCount, h.offMeshBase};
    for (int32_t count : counts) {
        if (count < 0)
            return ENavTileError::BadCount;
    }
    // Detour builds its free list by writing the last link, so a tile needs one.
    if (h.maxLinkCount < 1)
        return ENavTileError::BadCount;
    if (uint64_t(h.offMeshBase) + uint64_t(h.offMeshConCount) > uint64_t(h.polyCount))
        return ENavTileError::BadCount;
    const float values[] = {h.walkableHeight, h.walkableRadius, h.walkableClimb, h.bvQuantFactor};
    if (!AllFinite(values, 4) || !AllCoordinates(h.bmin, 3) || !AllCoordinates(h.bmax, 3))
        return ENavTileError::BadBounds;
    // Detour divides by the tile's width and depth, and counts its search
    // cells in them.
    if (!(h.bmax[0] - h.bmin[0] >= kMinTileExtent) || !(h.bmax[1] >= h.bmin[1]) ||
        !(h.bmax[2] - h.bmin[2] >= kMinTileExtent))
        return ENavTileError::BadBounds;
    if (h.bvNodeCount > 0) {
        if (!(h.bvQuantFactor > 0.0f))
            return ENavTileError::BadBounds;
        for (int axis = 0; axis < 3; ++axis) {
            if (!((h.bmax[axis] - h.bmin[axis]) * h.bvQuantFactor < kMaxQuantised))
                return ENavTileError::BadBounds;
        }
    }
    return ENavTileError::None;
}

struct SPolyInfo {
    uint16_t verts[kMaxPolyVerts];
    uint16_t neis[kMaxPolyVerts];
    uint8_t vertCount;
    uint8_t type;
};

// Reads the vertices (x, y, z each) when vertices is given, else only checks them.
ENavTileError CheckVertices(CBaseMemoryStreamIn& in, uint64_t offset, int32_t count,
                            std::vector<float>* vertices)
{
    in.Seek(uint32_t(offset));
    for (int32_t i = 0; i < count; ++i) {
        float v[3];
        in.ReadArray(v, 3);
        if (!AllCoordinates(v, 3))
            return ENavTileError::BadVertex;
        if (vertices)
            vertices->insert(vertices->end(), v, v + 3);
    }
    return ENavTileError::None;
}

// (b - a) x (c - a) in the ground plane.
float Cross2D(const float* a, const float* b, const float* c)
{
    return (b[0] - a[0]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[0] - a[0]);
}

// Detour walks rays from polygon to polygon through shared edges and trusts
// that every polygon is convex, wound as Recast winds them (clockwise with x
// right and z up), and not flat; a polygon that is not can send a ray round
// in circles for ever.
bool IsConvexPolygon(const SPolyInfo& poly, const std::vector<float>& vertices)
{
    const int n = poly.vertCount;
    float twiceArea = 0.0f;
    for (int j = 0; j < n; ++j) {
        for (int k = j + 1; k < n; ++k) {
            if (poly.verts[j] == poly.verts[k])
                return false;
        }
        const float* a = &vertices[size_t(poly.verts[j]) * 3];
        const float* b = &vertices[size_t(poly.verts[(j + 1) % n]) * 3];
        twiceArea += a[0] * b[2] - b[0] * a[2];
        const float edge = std::fabs(b[0] - a[0]) + std::fabs(b[2] - a[2]);
        for (int k = 0; k < n; ++k) {
            if (k == j || k == (j + 1) % n)
                continue;
            const float* c = &vertices[size_t(poly.verts[k]) * 3];
            const float reach = std::fabs(c[0] - a[0]) + std::fabs(c[2] - a[2]);
            // On the line counts as inside: Recast keeps collinear corners.
            if (Cross2D(a, b, c) > 1e-5f * edge * reach)
                return false;
        }
    }
    return twiceArea < 0.0f;
}

// An internal neighbour must share the edge, in the opposite direction, and
// name this polygon back across it.
bool IsMutualNeighbour(int32_t index, int edge, const std::vector<SPolyInfo>& polys)
{
    const SPolyInfo& poly = polys[size_t(index)];
    const SPolyInfo& other = polys[size_t(poly.neis[edge] - 1)];
    if (poly.neis[edge] - 1 == index || other.type != kPolyTypeGround)
        return false;
    const uint16_t a = poly.verts[edge];
    const uint16_t b = poly.verts[(edge + 1) % poly.vertCount];
    for (int k = 0; k < other.vertCount; ++k) {
        if (other.verts[k] == b && other.verts[(k + 1) % other.vertCount] == a)
            return other.neis[k] == index + 1;
    }
    return false;
}

ENavTileError CheckPolygons(CBaseMemoryStreamIn& in, const SNavTileHeader& h, const SSections& s,
                            const std::vector<float>& vertices, std::vector<SPolyInfo>& polys)
{
    in.Seek(uint32_t(s.polys));
    polys.resize(size_t(h.polyCount));
    for (int32_t i = 0; i < h.polyCount; ++i) {
        uint32_t firstLink;
        uint16_t flags;
        uint8_t areaAndType;
        SPolyInfo& poly = polys[size_t(i)];
        const uint16_t* neis = poly.neis;
        in.ReadUInt32(firstLink);
        in.ReadArray(poly.verts, kMaxPolyVerts);
        in.ReadArray(poly.neis, kMaxPolyVerts);
        in.ReadUInt16(flags);
        in.ReadUInt8(poly.vertCount);
        in.ReadUInt8(areaAndType);
        poly.type = uint8_t(areaAndType >> 6);

        if (poly.type == kPolyTypeGround) {
            if (poly.vertCount < 3 || poly.vertCount > kMaxPolyVerts)
                return ENavTileError::BadPolygon;
            // Detour reads a ground polygon's detail mesh at the polygon's index.
            if (i >= h.detailMeshCount)
                return ENavTileError::BadDetail;
        } else if (poly.type == kPolyTypeOffMesh) {
            if (poly.vertCount != 2)
                return ENavTileError::BadPolygon;
            // Detour finds the connection at index - offMeshBase.
            if (i < h.offMeshBase || i - h.offMeshBase >= h.offMeshConCount)
                return ENavTileError::BadOffMeshConnection;
        } else {
            return ENavTileError::BadPolygon;
        }
        for (int j = 0; j < poly.vertCount; ++j) {
            if (poly.verts[j] >= h.vertCount)
                return ENavTileError::BadPolygon;
            if (poly.type != kPolyTypeGround)
                continue;
            // An internal neighbour is stored as index + 1; external links
            // lead to other tiles, of which a single-tile mesh has none.
            const uint16_t nei = neis[j];
            if (nei != 0 && !(nei & kExternalLink) && int32_t(nei - 1) >= h.polyCount)
                return ENavTileError::BadNeighbour;
        }
        if (poly.type == kPolyTypeGround && !IsConvexPolygon(poly, vertices))
            return ENavTileError::BadPolygon;
    }
    for (int32_t i = 0; i < h.polyCount; ++i) {
        const SPolyInfo& poly = polys[size_t(i)];
        if (poly.type != kPolyTypeGround)
            continue;
        for (int j = 0; j < poly.vertCount; ++j) {
            const uint16_t nei = poly.neis[j];
            if (nei != 0 && !(nei & kExternalLink) && !IsMutualNeighbour(i, j, polys))
                return ENavTileError::BadNeighbour;
        }
    }
    return ENavTileError::None;
}

// A detail-triangle flags byte that the copy for Detour gets instead of the
// stored one.
struct SFlagsFix {
    uint32_t offset;  // in the stored tile
    uint8_t flags;
};

float DistanceToSegmentSquared2D(const float* p, const float* a, const float* b)
{
    const float dx = b[0] - a[0];
    const float dz = b[2] - a[2];
    const float length = dx * dx + dz * dz;
    float t = length > 0.0f ? ((p[0] - a[0]) * dx + (p[2] - a[2]) * dz) / length : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float x = a[0] + t * dx - p[0];
    const float z = a[2] + t * dz - p[2];
    return x * x + z * z;
}

// Recast's rule: a triangle edge is on the outline when both its ends lie on
// one polygon edge.
bool IsOnOutline(const float* a, const float* b, const SPolyInfo& poly, const std::vector<float>& vertices)
{
    constexpr float kOnEdgeSquared = 0.001f * 0.001f;
    for (int j = 0; j < poly.vertCount; ++j) {
        const float* p = &vertices[size_t(poly.verts[j]) * 3];
        const float* q = &vertices[size_t(poly.verts[(j + 1) % poly.vertCount]) * 3];
        if (DistanceToSegmentSquared2D(a, p, q) < kOnEdgeSquared &&
            DistanceToSegmentSquared2D(b, p, q) < kOnEdgeSquared)
            return true;
    }
    return false;
}

ENavTileError CheckDetail(CBaseMemoryStreamIn& in, const SNavTileHeader& h, const SSections& s,
                          const std::vector<SPolyInfo>& polys, const std::vector<float>& vertices,
                          const std::vector<float>& detailVertices, std::vector<SFlagsFix>& fixes)
{
    struct SDetail {
        uint32_t vertBase = 0;
        uint32_t triBase = 0;
        uint8_t vertCount = 0;
        uint8_t triCount = 0;
    };
    std::vector<SDetail> details(polys.size());
    // Each polygon's triangles, as [first, end): the searches work through a
    // polygon's triangles each time they meet it, so triangles shared by many
    // polygons would multiply their work beyond what the tile stores.
    // Detour's builder gives every polygon its own.
    std::vector<std::pair<uint32_t, uint32_t>> triRanges;
    for (int32_t i = 0; i < h.polyCount; ++i) {
        if (polys[size_t(i)].type != kPolyTypeGround)
            continue;
        SDetail& d = details[size_t(i)];
        in.Seek(uint32_t(s.detailMeshes + uint64_t(kDetailMeshSize) * uint64_t(i)));
        in.ReadUInt32(d.vertBase).ReadUInt32(d.triBase).ReadUInt8(d.vertCount).ReadUInt8(d.triCount);
        if (uint64_t(d.vertBase) + d.vertCount > uint64_t(h.detailVertCount) ||
            uint64_t(d.triBase) + d.triCount > uint64_t(h.detailTriCount))
            return ENavTileError::BadDetail;
        if (d.triCount != 0)
            triRanges.emplace_back(d.triBase, d.triBase + d.triCount);
    }
    std::sort(triRanges.begin(), triRanges.end());
    for (size_t r = 1; r < triRanges.size(); ++r) {
        if (triRanges[r].first < triRanges[r - 1].second)
            return ENavTileError::BadDetail;
    }

    std::vector<uint8_t> tris;
    for (int32_t i = 0; i < h.polyCount; ++i) {
        const SPolyInfo& poly = polys[size_t(i)];
        if (poly.type != kPolyTypeGround)
            continue;
        const uint32_t vertBase = details[size_t(i)].vertBase;
        const uint32_t triBase = details[size_t(i)].triBase;
        const uint8_t vertCount = details[size_t(i)].vertCount;
        const uint8_t triCount = details[size_t(i)].triCount;
        // A triangle's corners are the polygon's vertices, then its own detail vertices.
        const uint32_t cornerLimit = uint32_t(poly.vertCount) + vertCount;
        const uint64_t trisAt = s.detailTris + uint64_t(kDetailTriangleSize) * triBase;
        in.Seek(uint32_t(trisAt));
        tris.resize(size_t(triCount) * 4);
        in.ReadArray(tris.data(), uint32_t(tris.size()));
        bool boundary = false;
        for (uint32_t t = 0; t < triCount; ++t) {
            const uint8_t* tri = &tris[t * 4];
            if (tri[0] >= cornerLimit || tri[1] >= cornerLimit || tri[2] >= cornerLimit)
                return ENavTileError::BadDetail;
            for (int edge = 0; edge < 3; ++edge)
                boundary = boundary || ((tri[3] >> (edge * 2)) & kDetailEdgeBoundary) != 0;
        }
        if (boundary)
            continue;
        // Detour's search for the nearest point on a polygon's outline walks
        // the detail edges marked as outline and needs at least one: data
        // that marks none gets the marks Recast would have made.
        const auto corner = [&](uint8_t index) {
            return index < poly.vertCount ? &vertices[size_t(poly.verts[index]) * 3]
                                          : &detailVertices[(size_t(vertBase) + index - poly.vertCount) * 3];
        };
        for (uint32_t t = 0; t < triCount; ++t) {
            const uint8_t* tri = &tris[t * 4];
            uint8_t flags = 0;
            for (int edge = 0; edge < 3; ++edge) {
                if (IsOnOutline(corner(tri[edge]), corner(tri[(edge + 1) % 3]), poly, vertices))
                    flags = uint8_t(flags | (kDetailEdgeBoundary << (edge * 2)));
            }
            if (flags != 0) {
                boundary = true;
                fixes.push_back(SFlagsFix{uint32_t(trisAt + t * 4 + 3), flags});
            }
        }
        if (!boundary)
            return ENavTileError::BadDetail;
    }
    return ENavTileError::None;
}

struct SBvNode {
    uint16_t bounds[6];  // quantised minimum, then maximum
    int32_t index;       // a leaf's polygon, or minus an inner node's skip
};

// The highest quantised value a node may hold on each axis: the builder
// quantises detail vertices, which may lie on the box's faces give or take
// rounding.
void QuantisedLimits(const SNavTileHeader& h, uint32_t* limits)
{
    for (int axis = 0; axis < 3; ++axis) {
        const float room = kBoundsSlack +
                           kBoundsSlackRelative * std::max(std::fabs(h.bmin[axis]), std::fabs(h.bmax[axis]));
        const float limit = (h.bmax[axis] - h.bmin[axis] + room) * h.bvQuantFactor + 1.0f;
        limits[axis] = uint32_t(std::min(limit, kMaxQuantised));
    }
}

bool IsZeroNode(const SBvNode& node)
{
    for (uint16_t bound : node.bounds) {
        if (bound != 0)
            return false;
    }
    return node.index == 0;
}

// Detour's search visits a leaf's polygon once per leaf that its box meets,
// so a tree that names one polygon in many leaves makes every search work
// through it many times. Only trees Detour's builder could have made pass: a
// full binary tree in storage order (an inner node followed by its two
// subtrees, which its skip spans), each ground polygon in at most one leaf,
// every box inside the tile's, and two nodes per ground polygon at most, of
// which the builder fills one fewer and leaves the last zero. That spare
// node, if any, is reported in spareNode.
ENavTileError CheckBvTree(CBaseMemoryStreamIn& in, const SNavTileHeader& h, const SSections& s,
                          const std::vector<SPolyInfo>& polys, int32_t& spareNode)
{
    spareNode = -1;
    const int64_t groundCount = std::count_if(polys.begin(), polys.end(), [](const SPolyInfo& poly) {
        return poly.type == kPolyTypeGround;
    });
    // Without a tree every box search measures every polygon.
    if (h.bvNodeCount == 0)
        return groundCount <= kMaxPolygonsWithoutTree ? ENavTileError::None : ENavTileError::BadBvTree;
    if (int64_t(h.bvNodeCount) > 2 * groundCount)
        return ENavTileError::BadBvTree;
    std::vector<SBvNode> nodes(size_t(h.bvNodeCount));
    in.Seek(uint32_t(s.bvTree));
    for (SBvNode& node : nodes) {
        in.ReadArray(node.bounds, 6);
        in.ReadUInt32(node.index);
    }
    uint32_t limits[3];
    QuantisedLimits(h, limits);

    std::vector<bool> named(polys.size(), false);
    // Inner nodes whose subtrees are being read: where they end, and how
    // many subtrees are still to come.
    struct SOpen {
        int64_t end;
        int childrenLeft;
    };
    std::vector<SOpen> open;
    int64_t at = 0;
    do {
        if (at >= h.bvNodeCount)
            return ENavTileError::BadBvTree;
        const SBvNode& node = nodes[size_t(at)];
        for (int axis = 0; axis < 3; ++axis) {
            if (node.bounds[axis] > node.bounds[axis + 3] || node.bounds[axis + 3] > limits[axis])
                return ENavTileError::BadBvTree;
        }
        if (node.index < 0) {
            // Itself and at least two leaves.
            const int64_t skip = -int64_t(node.index);
            if (skip < 3 || at + skip > h.bvNodeCount)
                return ENavTileError::BadBvTree;
            open.push_back(SOpen{at + skip, 2});
            ++at;
            continue;
        }
        if (node.index >= h.polyCount || polys[size_t(node.index)].type != kPolyTypeGround ||
            named[size_t(node.index)])
            return ENavTileError::BadBvTree;
        named[size_t(node.index)] = true;
        ++at;
        while (!open.empty() && --open.back().childrenLeft == 0) {
            if (at != open.back().end)
                return ENavTileError::BadBvTree;
            open.pop_back();
        }
    } while (!open.empty());

    if (at == h.bvNodeCount)
        return ENavTileError::None;
    if (at + 1 != h.bvNodeCount || !IsZeroNode(nodes[size_t(at)]))
        return ENavTileError::BadBvTree;
    spareNode = int32_t(at);
    return ENavTileError::None;
}

ENavTileError CheckOffMeshConnections(CBaseMemoryStreamIn& in, const SNavTileHeader& h,
                                      const SSections& s, const std::vector<SPolyInfo>& polys,
                                      std::vector<float>& radii)
{
    in.Seek(uint32_t(s.offMeshCons));
    for (int32_t c = 0; c < h.offMeshConCount; ++c) {
        float pos[6];
        float radius;
        uint16_t poly;
        uint8_t flags, side;
        uint32_t userId;
        in.ReadArray(pos, 6);
        in.ReadUInt32(radius);
        in.ReadUInt16(poly).ReadUInt8(flags).ReadUInt8(side).ReadUInt32(userId);
        if (!AllCoordinates(pos, 6) || !(radius >= 0.0f && radius <= kMaxCoordinate))
            return ENavTileError::BadOffMeshConnection;
        if (int32_t(poly) != h.offMeshBase + c || polys[poly].type != kPolyTypeOffMesh)
            return ENavTileError::BadOffMeshConnection;
        radii.push_back(radius);
    }
    return ENavTileError::None;
}

bool InsideBox(const float* v, const SNavTileHeader& h, float horizontalRoom, float verticalRoom)
{
    for (int axis = 0; axis < 3; ++axis) {
        const float room = (axis == 1 ? verticalRoom : horizontalRoom) + kBoundsSlack +
                           kBoundsSlackRelative * std::max(std::fabs(h.bmin[axis]), std::fabs(h.bmax[axis]));
        if (!(v[axis] >= h.bmin[axis] - room && v[axis] <= h.bmax[axis] + room))
            return false;
    }
    return true;
}

// The box must hold what it bounds: queries find polygons by it. A link's
// end may lie as far off as Detour looks for the polygon it lands on.
ENavTileError CheckInsideBox(const SNavTileHeader& h, const std::vector<SPolyInfo>& polys,
                             const std::vector<float>& vertices, const std::vector<float>& detailVertices,
                             const std::vector<float>& radii)
{
    for (size_t i = 0; i < polys.size(); ++i) {
        const SPolyInfo& poly = polys[i];
        const bool link = poly.type == kPolyTypeOffMesh;
        const float horizontalRoom = link ? radii[i - size_t(h.offMeshBase)] : 0.0f;
        const float verticalRoom = link ? std::fabs(h.walkableClimb) : 0.0f;
        for (int j = 0; j < poly.vertCount; ++j) {
            if (!InsideBox(&vertices[size_t(poly.verts[j]) * 3], h, horizontalRoom, verticalRoom))
                return ENavTileError::BadVertex;
        }
    }
    for (size_t i = 0; i + 2 < detailVertices.size(); i += 3) {
        if (!InsideBox(&detailVertices[i], h, 0.0f, 0.0f))
            return ENavTileError::BadVertex;
    }
    return ENavTileError::None;
}

}  // namespace

const char* NavTileErrorName(ENavTileError error)
{
    switch (error) {
    case ENavTileError::None: return "none";
    case ENavTileError::TooShort: return "too short";
    case ENavTileError::WrongMagic: return "wrong magic";
    case ENavTileError::WrongVersion: return "wrong version";
    case ENavTileError::BadCount: return "bad count";
    case ENavTileError::BadBounds: return "bad bounds";
    case ENavTileError::BadVertex: return "bad vertex";
    case ENavTileError::BadPolygon: return "bad polygon";
    case ENavTileError::BadNeighbour: return "bad neighbour";
    case ENavTileError::BadDetail: return "bad detail mesh";
    case ENavTileError::BadBvTree: return "bad bounding-volume tree";
    case ENavTileError::BadOffMeshConnection: return "bad off-mesh connection";
    case ENavTileError::OutOfMemory: return "out of memory";
    }
    return "unknown";
}

bool NavReadTileHeader(CBaseStreamIn& stream, SNavTileHeader& header)
{
    if (!BaseReadCheckedSpace(stream, 8))
        return false;
    stream.ReadUInt32(header.magic).ReadUInt32(header.version);
    if (header.magic != kNavTileMagic)
        return false;
    if (header.version != kNavTileVersionOld && header.version != kNavTileVersion)
        return false;
    if (!BaseReadCheckedSpace(stream, HeaderSize(header.version) - 8))
        return false;
    stream.ReadUInt32(header.x).ReadUInt32(header.y);
    header.layer = 0;
    if (header.version >= kNavTileVersion)
        stream.ReadUInt32(header.layer);
    stream.ReadUInt32(header.userId);
    stream.ReadUInt32(header.polyCount).ReadUInt32(header.vertCount).ReadUInt32(header.maxLinkCount);
    stream.ReadUInt32(header.detailMeshCount).ReadUInt32(header.detailVertCount);
    stream.ReadUInt32(header.detailTriCount).ReadUInt32(header.bvNodeCount);
    stream.ReadUInt32(header.offMeshConCount).ReadUInt32(header.offMeshBase);
    stream.ReadUInt32(header.walkableHeight).ReadUInt32(header.walkableRadius);
    stream.ReadUInt32(header.walkableClimb);
    stream.ReadArray(header.bmin, 3).ReadArray(header.bmax, 3);
    stream.ReadUInt32(header.bvQuantFactor);
    return true;
}

void NavWriteTileHeader(CBaseStreamOut& stream, const SNavTileHeader& header)
{
    stream.WriteUInt32(header.magic).WriteInt32(header.version);
    stream.WriteInt32(header.x).WriteInt32(header.y);
    if (header.version >= kNavTileVersion)
        stream.WriteInt32(header.layer);
    stream.WriteUInt32(header.userId);
    stream.WriteInt32(header.polyCount).WriteInt32(header.vertCount).WriteInt32(header.maxLinkCount);
    stream.WriteInt32(header.detailMeshCount).WriteInt32(header.detailVertCount);
    stream.WriteInt32(header.detailTriCount).WriteInt32(header.bvNodeCount);
    stream.WriteInt32(header.offMeshConCount).WriteInt32(header.offMeshBase);
    stream.WriteFloat(header.walkableHeight).WriteFloat(header.walkableRadius);
    stream.WriteFloat(header.walkableClimb);
    stream.WriteArray(header.bmin, 3).WriteArray(header.bmax, 3);
    stream.WriteFloat(header.bvQuantFactor);
}

namespace {

// What the copy for Detour changes: detail flags made again, and the
// builder's spare tree node left out.
struct SCopyChanges {
    std::vector<SFlagsFix> flags;
    int32_t spareNode = -1;
};

ENavTileError CheckTile(const uint8_t* data, uint32_t size, SNavTileHeader* headerOut, SCopyChanges& changes)
{
    if (!data || size < 8)
        return ENavTileError::TooShort;
    CBaseMemoryStreamIn in(data, size, false, false);
    SNavTileHeader h;
    if (!NavReadTileHeader(in, h)) {
        if (h.magic != kNavTileMagic)
            return ENavTileError::WrongMagic;
        if (h.version != kNavTileVersionOld && h.version != kNavTileVersion)
            return ENavTileError::WrongVersion;
        return ENavTileError::TooShort;
    }
    ENavTileError error = CheckHeader(h);
    if (error != ENavTileError::None)
        return error;
    const SSections s = LayOutSections(h);
    if (s.end > size)
        return ENavTileError::TooShort;

    std::vector<float> vertices;
    std::vector<float> detailVertices;
    std::vector<SPolyInfo> polys;
    std::vector<float> radii;
    vertices.reserve(size_t(h.vertCount) * 3);
    detailVertices.reserve(size_t(h.detailVertCount) * 3);
    if ((error = CheckVertices(in, s.verts, h.vertCount, &vertices)) != ENavTileError::None ||
        (error = CheckPolygons(in, h, s, vertices, polys)) != ENavTileError::None ||
        (error = CheckVertices(in, s.detailVerts, h.detailVertCount, &detailVertices)) != ENavTileError::None ||
        (error = CheckDetail(in, h, s, polys, vertices, detailVertices, changes.flags)) != ENavTileError::None ||
        (error = CheckOffMeshConnections(in, h, s, polys, radii)) != ENavTileError::None ||
        (error = CheckInsideBox(h, polys, vertices, detailVertices, radii)) != ENavTileError::None ||
        (error = CheckBvTree(in, h, s, polys, changes.spareNode)) != ENavTileError::None)
        return error;
    if (headerOut)
        *headerOut = h;
    return ENavTileError::None;
}

}  // namespace

ENavTileError NavCheckTileData(const uint8_t* data, uint32_t size, SNavTileHeader* header)
{
    SCopyChanges changes;
    return CheckTile(data, size, header, changes);
}

unsigned char* NavMakeDetourTileData(const uint8_t* data, uint32_t size, int& detourSize,
                                     ENavTileError& error)
{
    detourSize = 0;
    SNavTileHeader header;
    SCopyChanges changes;
    error = CheckTile(data, size, &header, changes);
    if (error != ENavTileError::None)
        return nullptr;
    const uint32_t oldHeaderSize = HeaderSize(header.version);
    // The spare node would read as a second leaf of polygon 0.
    uint64_t spareAt = size;
    uint32_t spareSize = 0;
    if (changes.spareNode >= 0) {
        spareAt = LayOutSections(header).bvTree + uint64_t(kBvNodeSize) * uint64_t(changes.spareNode);
        spareSize = kBvNodeSize;
        --header.bvNodeCount;
    }
    // Detour takes the size as an int.
    const uint64_t newSize = uint64_t(size) - oldHeaderSize + kNavTileHeaderSize - spareSize;
    if (newSize > uint64_t(INT_MAX)) {
        error = ENavTileError::TooShort;
        return nullptr;
    }
    auto* out = static_cast<unsigned char*>(dtAlloc(size_t(newSize), DT_ALLOC_PERM));
    if (!out) {
        error = ENavTileError::OutOfMemory;
        return nullptr;
    }
    header.version = kNavTileVersion;
    CBaseMemoryStreamOut headerOut(kNavTileHeaderSize);
    NavWriteTileHeader(headerOut, header);
    std::memcpy(out, headerOut.GetBuffer(), kNavTileHeaderSize);
    unsigned char* to = out + kNavTileHeaderSize;
    std::memcpy(to, data + oldHeaderSize, size_t(spareAt - oldHeaderSize));
    to += spareAt - oldHeaderSize;
    const uint64_t afterSpare = spareAt + spareSize;
    std::memcpy(to, data + afterSpare, size_t(size - afterSpare));
    // The detail triangles lie before the tree.
    for (const SFlagsFix& fix : changes.flags)
        out[fix.offset - oldHeaderSize + kNavTileHeaderSize] = fix.flags;
    detourSize = int(newSize);
    return out;
}
