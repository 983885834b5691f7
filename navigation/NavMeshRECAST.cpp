/*
 * Answers navigation queries with Detour over one loaded tile. Init empties the mesh and hands the
 * blob to LoadTile, which sets ready only once both the Detour mesh and the query object have
 * accepted it; the queries test ready, directly or through a helper. Path, ray, wall and circle
 * queries first snap their points to polygons with FindNearestVertical and then run a Detour
 * search under a preset filter. Object areas use an accept-all filter instead. The methods that
 * mark polygons finish their search before they change the first flag.
 */
#include "navigation/NavMeshRECAST.h"

#include "base/BaseProgress.h"
#include "base/BaseStream.h"
#include "navigation/NavPath.h"
#include "navigation/NavQueryFilter.h"
#include "navigation/NavTileData.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace {

// The last straight-path point is dropped when it lies this close (in x and
// z) to the one before it.
constexpr float kCoincidentDistance = 1.1920929e-7f;

// Detour reports success with detail bits (a partial corridor, a full
// buffer); only the plain status counts as success.
bool IsPlainSuccess(dtStatus status)
{
    return status == DT_SUCCESS;
}

// Circle and shape searches that filled their buffer, or ran out of search
// nodes, still return what they found.
bool IsCappedSuccess(dtStatus status)
{
    // DT_SUCCESS with DT_BUFFER_TOO_SMALL passes here but not in IsPlainSuccess; DT_SUCCESS with
    // DT_PARTIAL_RESULT passes in neither.
    const dtStatus allowed = DT_SUCCESS | DT_BUFFER_TOO_SMALL | DT_OUT_OF_NODES;
    return (status & DT_SUCCESS) != 0 && (status & ~allowed) == 0;
}

void ToArray(const CMatVector3& v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

CMatVector3 FromArray(const float* v)
{
    return CMatVector3(v[0], v[1], v[2]);
}

// The middle of the edge from one polygon into a linked one; for an
// off-mesh connection, the end of the connection at that polygon.
bool EdgeMidPoint(const dtNavMesh& mesh, dtPolyRef from, dtPolyRef to, float* middle)
{
    const dtMeshTile* fromTile = nullptr;
    const dtPoly* fromPoly = nullptr;
    const dtMeshTile* toTile = nullptr;
    const dtPoly* toPoly = nullptr;
    if (!IsPlainSuccess(mesh.getTileAndPolyByRef(from, &fromTile, &fromPoly)) ||
        !IsPlainSuccess(mesh.getTileAndPolyByRef(to, &toTile, &toPoly)))
        return false;
    // The link from the polygon holding the edge (the connection's own
    // polygon when one of them is a connection) to the other one.
    const bool toIsConnection = toPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION &&
                                fromPoly->getType() != DT_POLYTYPE_OFFMESH_CONNECTION;
    // A ground polygon's link to a connection holds 0xff as its edge, which names no vertex. The
    // connection's own link holds 0 or 1, the index of its end, so the walk has to start from the
    // connection's polygon.
    const dtMeshTile* tile = toIsConnection ? toTile : fromTile;
    const dtPoly* poly = toIsConnection ? toPoly : fromPoly;
    const dtPolyRef other = toIsConnection ? from : to;
    // Links form a list threaded through the tile's link array by index, ended by DT_NULL_LINK.
    // Running off the end means the two polygons are not linked, and the caller gets false with
    // middle unwritten.
    for (unsigned int i = poly->firstLink; i != DT_NULL_LINK; i = tile->links[i].next) {
        const dtLink& link = tile->links[i];
        if (link.ref != other)
            continue;
        const float* a = &tile->verts[poly->verts[link.edge] * 3];
        if (poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
            middle[0] = a[0];
            middle[1] = a[1];
            middle[2] = a[2];
            return true;
        }
        // The remainder closes the outline: in a polygon of 5 vertices, edge 4 runs from vertex 4
        // back to vertex 0.
        const float* b = &tile->verts[poly->verts[(link.edge + 1) % poly->vertCount] * 3];
        middle[0] = 0.5f * (a[0] + b[0]);
        middle[1] = 0.5f * (a[1] + b[1]);
        middle[2] = 0.5f * (a[2] + b[2]);
        return true;
    }
    return false;
}

// The nearest-polygon search first looks this far across x and z; when the
// point it finds lies within the accepted distance, no polygon outside the
// small box can be as near (see FindNearestInBox).
constexpr float kNearHalfSize = 2.0f;
// Has to stay below kNearHalfSize: a polygon missed by the small box is more than 2 away, so a
// point at most 1 away beats it with room to spare for rounding.
constexpr float kNearAccepted = 1.0f;

// Detour's nearest-polygon search: the same distances, and the first polygon
// of least distance in search order. It stops measuring once the point
// stands over a polygon within climbing height, at distance 0, which no
// later polygon can undercut.
class CNearestPolyQuery : public dtPolyQuery {
public:
    // Keeps a reference and a pointer, not copies, so the query and the centre array must outlive
    // this object.
    CNearestPolyQuery(const dtNavMeshQuery& query, const float* centre) : query(query), centre(centre) {}

    void process(const dtMeshTile* tile, dtPoly** /*polys*/, dtPolyRef* refs, int count) override
    {
        // Detour may deliver the polygons in several batches. The least distance is kept between
        // calls, so reaching 0 skips the rest of this batch and all later ones.
        for (int i = 0; i < count && distance > 0.0f; ++i) {
            float closest[3];
            bool over = false;
            query.closestPointOnPoly(refs[i], centre, closest, &over);
            float offset[3];
            dtVsub(offset, centre, closest);
            float d = 0.0f;
            if (over) {
                // Over a polygon, the height within climbing reach is no distance.
                d = dtAbs(offset[1]) - tile->header->walkableClimb;
                // With a climb of 0.5, a point 0.3 above the polygon is at distance 0, and one 1.5
                // above it is at 1.0 squared. Both branches yield squared distances, so they can
                // be compared with each other.
                d = d > 0.0f ? d * d : 0.0f;
            } else {
                d = dtVlenSqr(offset);
            }
            // Strictly less, so that on a tie the polygon met first stays the answer.
            // FindNearestInBox depends on this order.
            if (d < distance) {
                dtVcopy(nearest, closest);
                distance = d;
                ref = refs[i];
            }
        }
    }

    // Stays 0 when no polygon was measured, which the caller reads as nothing found.
    dtPolyRef ref = 0;
    float nearest[3] = {};

private:
    const dtNavMeshQuery& query;
    const float* centre;
    float distance = FLT_MAX;
};

// A coordinate quantised as Detour quantises a search box on the tile.
int QuantiseOnTile(const dtMeshHeader& header, int axis, float value)
{
    // Clamping keeps the result from going negative. With bounds 10 to 50 and a factor of 2, 12.7
    // gives 5 (5.4 cut off) and 60 gives 80. Truncation keeps the order of values, so a vertex
    // inside a search box is still inside it after both are quantised.
    const float clamped = dtClamp(value, header.bmin[axis], header.bmax[axis]) - header.bmin[axis];
    return int(header.bvQuantFactor * clamped);
}

// Every vertex of the polygon, its own and its detail mesh's.
template <typename Visit>
void ForEachPolygonVertex(const dtMeshTile& tile, int index, Visit&& visit)
{
    const dtPoly& poly = tile.polys[index];
    for (int j = 0; j < poly.vertCount; ++j)
        visit(&tile.verts[poly.verts[j] * 3]);
    if (!tile.detailMeshes)
        return;
    // The detail mesh stores only the vertices it adds to the polygon's own, so both sets are
    // needed to cover the surface that the closest point may lie on.
    const dtPolyDetail& detail = tile.detailMeshes[index];
    for (unsigned int j = 0; j < detail.vertCount; ++j)
        visit(&tile.detailVerts[(detail.vertBase + j) * 3]);
}

bool HoldsAcross(const dtBVNode& outer, const dtBVNode& inner)
{
    // Height is left out because the small search box keeps the full height of the large one, so
    // both treat height alike.
    for (int axis : {0, 2}) {
        if (inner.bmin[axis] < outer.bmin[axis] || inner.bmax[axis] > outer.bmax[axis])
            return false;
    }
    return true;
}

// Whether the boxes Detour's search tests hold every vertex of their
// polygons across x and z: the leaves' quantised boxes, each inside the
// boxes of the nodes above it, or without a tree the boxes of the polygons'
// own vertices.
bool SearchBoxesHoldPolygons(const dtMeshTile& tile)
{
    const dtMeshHeader& header = *tile.header;
    bool held = true;
    // The tree is a flat array in depth-first order. One forward pass therefore meets each inner
    // node before everything beneath it, and the stack holds the inner nodes whose subtrees are
    // still open.
    if (tile.bvTree && header.bvNodeCount > 0) {
        // The inner nodes above the node, with where their subtrees end.
        std::vector<std::pair<int, const dtBVNode*>> above;
        for (int n = 0; n < header.bvNodeCount && held; ++n) {
            const dtBVNode& node = tile.bvTree[n];
            while (!above.empty() && n >= above.back().first)
                above.pop_back();
            // Checking the nearest open node is enough: that node was itself checked against the
            // one above it, so containment carries up to the root. Detour skips a whole subtree
            // when its inner node misses the search box, so a leaf sticking out of its parent
            // could be lost.
            if (!above.empty() && !HoldsAcross(*above.back().second, node))
                return false;
            // An inner node stores the negated size of its subtree. Node 3 with i = -5 ends at 8,
            // so nodes 4 to 7 lie beneath it and it is popped when n reaches 8.
            if (node.i < 0) {
                above.emplace_back(n - node.i, &node);
                continue;
            }
            // A leaf must name a polygon of the tile before its vertices are read; otherwise the
            // boxes cannot vouch for anything and the shortcut is refused.
            if (node.i >= header.polyCount)
                return false;
            ForEachPolygonVertex(tile, node.i, [&](const float* v) {
                for (int axis : {0, 2}) {
                    // The vertex is quantised like a search box, so it is compared in the same
                    // units as the node's bounds.
                    const int q = QuantiseOnTile(header, axis, v[axis]);
                    held = held && q >= int(node.bmin[axis]) && q <= int(node.bmax[axis]);
                }
            });
        }
        return held;
    }
    for (int i = 0; i < header.polyCount && held; ++i) {
        const dtPoly& poly = tile.polys[i];
        // Detour's search without a tree passes over connections too, so they cannot affect the
        // answer. A polygon without vertices has no first vertex to start the box from.
        if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION || poly.vertCount == 0)
            continue;
        float min[3], max[3];
        dtVcopy(min, &tile.verts[poly.verts[0] * 3]);
        dtVcopy(max, min);
        for (int j = 1; j < poly.vertCount; ++j) {
            dtVmin(min, &tile.verts[poly.verts[j] * 3]);
            dtVmax(max, &tile.verts[poly.verts[j] * 3]);
        }
        // The polygon's own vertices pass by construction, as the box was just made from them.
        // Only a detail vertex lying outside the outline can fail here.
        ForEachPolygonVertex(tile, i, [&](const float* v) {
            for (int axis : {0, 2})
                held = held && v[axis] >= min[axis] && v[axis] <= max[axis];
        });
    }
    return held;
}

const dtMeshHeader* FirstTileHeader(const dtNavMesh& mesh)
{
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        if (tile && tile->header)
            return tile->header;
    }
    return nullptr;
}

}  // namespace

// Detour's allocators return null when memory runs out. LoadTile tests both pointers, so Init then
// fails and ready stays false.
CNavMeshRECAST::CNavMeshRECAST(const std::string& name)
    : name(name), navMesh(dtAllocNavMesh()), query(dtAllocNavMeshQuery())
{
}

CNavMeshRECAST::~CNavMeshRECAST()
{
    // The query goes first because it holds a pointer to the mesh.
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(navMesh);
    name.clear();
}

void CNavMeshRECAST::ResetDetourMesh()
{
    ready = false;
    boxesHoldPolygons = false;
    if (!navMesh)
        return;
    // Rebuilt in place: a crowd keeps the mesh's address.
    navMesh->~dtNavMesh();
    // The destructor has released the tiles, along with data added under DT_TILE_FREE_DATA. The
    // new object has no tiles, so LoadTile can call init on it again.
    new (navMesh) dtNavMesh();
}

bool CNavMeshRECAST::Init(CBaseStreamIn& stream, CBaseProgress& progress)
{
    // Comes before any check, so a failed Init leaves an empty mesh and not the previous one.
    ResetDetourMesh();
    // Two 32-bit values of four bytes each are read below. This return lies before BeginStage, so
    // no stage is left open.
    if (!BaseReadCheckedSpace(stream, 8))
        return false;
    uint32_t unused = 0;
    uint32_t size = 0;
    stream.ReadUInt32(unused).ReadUInt32(size);

    progress.BeginStage(0.1f, "NavMesh: init");
    bool loaded = false;
    // The size comes from the data: nothing is allocated beyond what the
    // stream holds.
    if (size > 0 && BaseReadCheckedSpace(stream, size)) {
        std::vector<uint8_t> blob(size);
        stream.Read(blob.data(), size);
        // The blob is gone after this block; the mesh keeps the separate buffer that
        // NavMakeDetourTileData returns.
        loaded = LoadTile(blob.data(), size);
    }
    // Closed on failure too, so that the stages after it keep their weights.
    progress.EndStage();
    return loaded;
}

bool CNavMeshRECAST::LoadTile(const uint8_t* bytes, uint32_t size)
{
    if (!navMesh || !query)
        return false;
    int detourSize = 0;
    ENavTileError error = ENavTileError::None;
    unsigned char* data = NavMakeDetourTileData(bytes, size, detourSize, error);
    if (!data)
        return false;
    if (!IsPlainSuccess(navMesh->init(data, detourSize, DT_TILE_FREE_DATA))) {
        // The mesh owns the data only when it took the tile.
        const dtNavMesh& mesh = *navMesh;
        // Decides who frees the data. If slot 0 holds this very pointer, the mesh took it and
        // ResetDetourMesh frees it; with no slots or other data there, it is freed here. Doing
        // both would free it twice, doing neither would leak it. The check must come before the
        // reset, which wipes the slot.
        const dtMeshTile* tile = mesh.getMaxTiles() > 0 ? mesh.getTile(0) : nullptr;
        if (!tile || tile->data != data)
            dtFree(data);
        ResetDetourMesh();
        return false;
    }
    // kMaxNodes bounds the node pool of later searches. One that runs out reports DT_OUT_OF_NODES,
    // which IsCappedSuccess accepts and IsPlainSuccess does not.
    if (!IsPlainSuccess(query->init(navMesh, kMaxNodes))) {
        ResetDetourMesh();
        return false;
    }
    ready = true;
    // Starts true, and one failing tile turns it off for the whole mesh. That only costs speed:
    // FindNearestInBox then goes straight to the full box.
    boxesHoldPolygons = true;
    const dtNavMesh& mesh = *navMesh;
    for (int t = 0; t < mesh.getMaxTiles(); ++t) {
        const dtMeshTile* tile = mesh.getTile(t);
        if (tile && tile->header && !SearchBoxesHoldPolygons(*tile))
            boxesHoldPolygons = false;
    }
    return true;
}

void CNavMeshRECAST::VisitPolygons(CNavMeshVisitor& visitor) const
{
    if (!ready)
        return;
    const dtNavMesh& mesh = *navMesh;
    std::vector<CMatVector3> vertices;
    for (int t = 0; t < mesh.getMaxTiles(); ++t) {
        const dtMeshTile* tile = mesh.getTile(t);
        if (!tile || !tile->header)
            continue;
        // The base carries the tile's part of the reference with polygon index 0, so or-ing in the
        // index gives the full reference.
        const dtPolyRef base = mesh.getPolyRefBase(tile);
        for (int i = 0; i < tile->header->polyCount; ++i) {
            const dtPoly& poly = tile->polys[i];
            vertices.clear();
            CMatVector3 centroid;
            for (int j = 0; j < poly.vertCount; ++j) {
                const CMatVector3 v = FromArray(&tile->verts[poly.verts[j] * 3]);
                vertices.push_back(v);
                centroid.Set(centroid.x + v.x, centroid.y + v.y, centroid.z + v.z);
            }
            // The plain average of the vertices, not weighted by area: (0, 0, 0), (3, 0, 0) and
            // (3, 0, 3) give (2, 0, 1). Without vertices there is nothing to divide by and the sum
            // stays as it began.
            if (poly.vertCount > 0)
                centroid.Scale(1.0f / float(poly.vertCount), centroid);
            // The vertex list is one buffer refilled for each polygon, so a visitor that wants to
            // keep it must copy it.
            visitor.VisitPolygon(base | dtPolyRef(i), centroid, vertices, poly.getArea(), poly.getType(),
                                 poly.flags);
        }
    }
}

void CNavMeshRECAST::GetBounds(CMatVector3& min, CMatVector3& max) const
{
    // The first tile with a header stands for the whole mesh, which fits because LoadTile adds
    // just one. Without a mesh both corners are zero.
    const dtMeshHeader* header = ready ? FirstTileHeader(*navMesh) : nullptr;
    if (!header) {
        min.SetZero();
        max.SetZero();
        return;
    }
    min = FromArray(header->bmin);
    max = FromArray(header->bmax);
}

CMatVector2 CNavMeshRECAST::GetMinXZ() const
{
    CMatVector3 min, max;
    GetBounds(min, max);
    return CMatVector2(min.x, min.z);
}

CMatVector2 CNavMeshRECAST::GetMaxXZ() const
{
    CMatVector3 min, max;
    GetBounds(min, max);
    return CMatVector2(max.x, max.z);
}

void CNavMeshRECAST::CollectObjectAreaPolys(const CNavAreaObject& object, int maxPolys, bool sameArea,
                                            std::vector<uint32_t>& refs) const
{
    // Cleared before any test, so every early return below leaves an empty list, which the callers
    // treat as nothing to do.
    refs.clear();
    SNavObjectAreaShape shape;
    if (!ready || maxPolys <= 0 || !NavBuildObjectAreaShape(object, shape))
        return;
    CMatVector3 search;
    // A quarter of each corner sums to the rectangle's middle: x values 10, 10, 12 and 12 give 11.
    // The position itself is a corner and could snap to a polygon beside the object.
    for (const CMatVector3& corner : shape.corners)
        search.Set(search.x + corner.x * 0.25f, 0.0f, search.z + corner.z * 0.25f);
    search.y = shape.bottom;

    dtQueryFilter acceptAll;
    NavMakeAcceptAllFilter(acceptAll);
    dtPolyRef startRef = 0;
    // Only the polygon is wanted here, so no nearest point is asked for. If no polygon lies near
    // the middle, the object covers none.
    if (!FindNearestVertical(search, acceptAll, startRef, nullptr))
        return;
    float verts[4 * 3];
    for (int i = 0; i < 4; ++i)
        ToArray(shape.corners[i], &verts[i * 3]);
    std::vector<dtPolyRef> found(static_cast<size_t>(maxPolys));
    std::vector<dtPolyRef> parents(static_cast<size_t>(maxPolys));
    int count = 0;
    // Spreads from the start polygon over linked polygons that touch the rectangle. Since it
    // follows links, a polygon under the object but not connected to the start is not found.
    const dtStatus status = query->findPolysAroundShape(startRef, verts, 4, &acceptAll, found.data(),
                                                        parents.data(), nullptr, &count, maxPolys);
    // A full buffer is accepted, so with more than maxPolys matches the first ones are kept.
    if (!IsCappedSuccess(status))
        return;
    if (!sameArea) {
        refs.assign(found.begin(), found.begin() + count);
        return;
    }
    unsigned char startArea = 0;
    if (!IsPlainSuccess(navMesh->getPolyArea(startRef, &startArea)))
        return;
    for (int i = 0; i < count; ++i) {
        // The start polygon has parent 0, for which GetPolyArea answers kNavInvalidArea, so it
        // needs its own case. The others pass when they and the polygon they were directly entered
        // from have the start's area.
        if (found[size_t(i)] == startRef ||
            (GetPolyArea(found[size_t(i)]) == startArea && GetPolyArea(parents[size_t(i)]) == startArea))
            refs.push_back(found[size_t(i)]);
    }
}

bool CNavMeshRECAST::IsPolyInObjectArea(uint32_t ref, const CNavAreaObject& object, int maxPolys,
                                        bool sameArea)
{
    std::vector<uint32_t> refs;
    CollectObjectAreaPolys(object, maxPolys, sameArea, refs);
    for (uint32_t found : refs) {
        if (found == ref)
            return true;
    }
    return false;
}

void CNavMeshRECAST::ToggleObjectAreaFlags(const CNavAreaObject& object, uint16_t flags, int maxPolys,
                                           bool sameArea)
{
    // Listeners are told before the search, so they hear of the call even when no polygon is
    // found.
    NotifyListeners(object, flags);
    std::vector<uint32_t> refs;
    CollectObjectAreaPolys(object, maxPolys, sameArea, refs);
    for (uint32_t ref : refs) {
        unsigned short current = 0;
        // Each bit is flipped on its own: 6 toggled with 3 gives 5. A second identical call
        // restores the flags as long as the same polygons are found.
        if (IsPlainSuccess(navMesh->getPolyFlags(ref, &current)))
            navMesh->setPolyFlags(ref, current ^ flags);
    }
}

void CNavMeshRECAST::SetObjectAreaFlags(const CNavAreaObject& object, uint16_t flags, bool set,
                                        int maxPolys, bool sameArea)
{
    NotifyListeners(object, flags);
    std::vector<uint32_t> refs;
    CollectObjectAreaPolys(object, maxPolys, sameArea, refs);
    for (uint32_t ref : refs) {
        unsigned short current = 0;
        if (!IsPlainSuccess(navMesh->getPolyFlags(ref, &current)))
            continue;
        // A polygon with only some of the flags keeps what it has.
        const bool change = set ? (current & flags) == 0 : (current & flags) == flags;
        // The exclusive or serves both directions, because change is true only when all the bits
        // have to flip. With flags 6, setting turns 1 into 7 and leaves 3 alone; clearing turns 7
        // into 1.
        if (change)
            navMesh->setPolyFlags(ref, current ^ flags);
    }
}

uint16_t CNavMeshRECAST::GetPolyFlags(uint32_t ref) const
{
    unsigned short flags = 0;
    if (!ready || !IsPlainSuccess(navMesh->getPolyFlags(ref, &flags)))
        return 0;
    return flags;
}

uint8_t CNavMeshRECAST::GetPolyArea(uint32_t ref) const
{
    unsigned char area = 0;
    if (!ready || !IsPlainSuccess(navMesh->getPolyArea(ref, &area)))
        return kNavInvalidArea;
    return area;
}

uint32_t CNavMeshRECAST::GetOffMeshConnectionId(uint32_t ref) const
{
    if (!ready)
        return 0;
    // Null for a ground polygon as well as for a bad reference, so both answer 0.
    const dtOffMeshConnection* connection = navMesh->getOffMeshConnectionByRef(ref);
    return connection ? connection->userId : 0;
}

bool CNavMeshRECAST::GetOffMeshConnectionEnds(uint32_t userId, std::vector<CMatVector3>& ends) const
{
    if (!ready)
        return false;
    for (int t = 0; t < navMesh->getMaxTiles(); ++t) {
        // The cast picks the const overload of getTile, as Detour keeps the other one private. The
        // local const references to the mesh in other methods serve the same end.
        const dtMeshTile* tile = static_cast<const dtNavMesh&>(*navMesh).getTile(t);
        if (!tile || !tile->header)
            continue;
        for (int i = 0; i < tile->header->offMeshConCount; ++i) {
            const dtOffMeshConnection& connection = tile->offMeshCons[i];
            if (connection.userId != userId)
                continue;
            // pos holds six floats, the start in 0 to 2 and the end in 3 to 5. They are appended,
            // so whatever the caller had in the list stays in front.
            ends.push_back(FromArray(&connection.pos[0]));
            ends.push_back(FromArray(&connection.pos[3]));
            return true;
        }
    }
    return false;
}

bool CNavMeshRECAST::FindNearestVertical(const CMatVector3& position, const dtQueryFilter& filter,
                                         uint32_t& ref, float* nearest) const
{
    float centre[3];
    float halfSize[3];
    ToArray(position, centre);
    ToArray(kNavVerticalSearchExtents, halfSize);
    dtPolyRef found = 0;
    // Detour reports success with reference 0 when the box holds no polygon, so the status alone
    // is not enough. ref is written only on success.
    if (!IsPlainSuccess(query->findNearestPoly(centre, halfSize, &filter, &found, nearest)) || found == 0)
        return false;
    ref = found;
    return true;
}

bool CNavMeshRECAST::FindCorridor(const CMatVector3& start, const CMatVector3& end,
                                  const dtQueryFilter& filter, float* startPoint, float* endPoint,
                                  uint32_t* corridor, int& corridorCount) const
{
    dtPolyRef startRef = 0;
    dtPolyRef endRef = 0;
    // Both ends are snapped first, and the path then runs between the snapped points. The corridor
    // buffer must have room for kMaxPathPolys entries.
    if (!FindNearestVertical(start, filter, startRef, startPoint) ||
        !FindNearestVertical(end, filter, endRef, endPoint))
        return false;
    corridorCount = 0;
    // A route that needs more than kMaxPathPolys polygons also fails, since a full buffer sets a
    // detail bit that IsPlainSuccess refuses.
    const dtStatus status = query->findPath(startRef, endRef, startPoint, endPoint, &filter, corridor,
                                            &corridorCount, kMaxPathPolys);
    // A corridor that stops short of the target is no path.
    return IsPlainSuccess(status) && corridorCount > 0 && corridor[corridorCount - 1] == endRef;
}

bool CNavMeshRECAST::IsReachable(const CMatVector3& start, const CMatVector3& end, int filter)
{
    const dtQueryFilter* presetFilter = NavPresetDetourFilter(filter);
    if (!ready || !presetFilter)
        return false;
    const dtQueryFilter& detourFilter = *presetFilter;
    float startPoint[3], endPoint[3];
    dtPolyRef corridor[kMaxPathPolys];
    int count = 0;
    // The same corridor search that FindPath starts with; only its verdict is used.
    return FindCorridor(start, end, detourFilter, startPoint, endPoint, corridor, count);
}

bool CNavMeshRECAST::FindPath(CNavPath& path, int filter)
{
    const dtQueryFilter* presetFilter = NavPresetDetourFilter(filter);
    if (!ready || !presetFilter)
        return false;
    const dtQueryFilter& detourFilter = *presetFilter;
    // Both points are copied out because the path is cleared before it is refilled. An empty path
    // asks for a route from the zero vector to itself.
    const CMatVector3 start = path.IsEmpty() ? CMatVector3::Zero : path.GetPoint(0).position;
    const CMatVector3 end = path.IsEmpty() ? CMatVector3::Zero : path.GetLastPoint().position;
    float startPoint[3], endPoint[3];
    dtPolyRef corridor[kMaxPathPolys];
    int corridorCount = 0;
    if (!FindCorridor(start, end, detourFilter, startPoint, endPoint, corridor, corridorCount))
        return false;

    float points[kMaxPathPolys * 3];
    unsigned char flags[kMaxPathPolys];
    dtPolyRef refs[kMaxPathPolys];
    int count = 0;
    // Pulls the corridor tight into its corner points. With options 0, no extra points are added
    // where the line merely crosses from one polygon to the next.
    if (!IsPlainSuccess(query->findStraightPath(startPoint, endPoint, corridor, corridorCount, points, flags,
                                                refs, &count, kMaxPathPolys, 0)))
        return false;

    // Cleared only after both searches have succeeded, so a failure above leaves the caller's
    // points alone.
    path.Clear();
    if (count >= 2) {
        const float* last = &points[(count - 1) * 3];
        const float* before = &points[(count - 2) * 3];
        const float dx = last[0] - before[0];
        const float dz = last[2] - before[2];
        // Height is not compared, so two final points that differ only in y shrink to the earlier
        // one. A single point has nothing before it and is kept.
        if (MatSqrt(dx * dx + dz * dz) < kCoincidentDistance)
            --count;
    }
    for (int i = 0; i < count; ++i)
        path.PushBack(FromArray(&points[i * 3]), flags[i]);
    return true;
}

bool CNavMeshRECAST::FindNearestPoly(CMatVector3& position, uint32_t& ref, int filter,
                                     const CMatVector3& halfSize)
{
    const dtQueryFilter* presetFilter = NavPresetDetourFilter(filter);
    if (!ready || !presetFilter)
        return false;
    float centre[3], nearest[3];
    ToArray(position, centre);
    uint32_t found = 0;
    if (!FindNearestInBox(centre, halfSize, *presetFilter, found, nearest))
        return false;
    // Both outputs are written only here, so a failed search leaves the caller's position and
    // reference untouched.
    position = FromArray(nearest);
    ref = found;
    return true;
}

// Detour keeps the first polygon of least distance in its search order, and
// a smaller box about the same centre meets a subset of the polygons in the
// same order. A polygon the small box misses lies wholly beyond it across x
// or z, so its distance exceeds kNearHalfSize; nor can the point be over it.
// A point found within kNearAccepted is then the whole box's answer.
bool CNavMeshRECAST::FindNearestInBox(const float* centre, const CMatVector3& halfSize,
                                      const dtQueryFilter& filter, uint32_t& ref, float* nearest) const
{
    // Writes ref and nearest whenever it finds a polygon. A small search that succeeds but is too
    // far leaves values behind, which the full search then replaces, as its box holds the same
    // polygons and more.
    const auto search = [&](const float* extents) {
        CNearestPolyQuery nearestQuery(*query, centre);
        if (!IsPlainSuccess(query->queryPolygons(centre, extents, &filter, &nearestQuery)) || nearestQuery.ref == 0)
            return false;
        ref = nearestQuery.ref;
        dtVcopy(nearest, nearestQuery.nearest);
        return true;
    };
    // The requested box must be larger on both axes, or the small one would reach polygons outside
    // the request. The height extent is passed on unchanged.
    if (boxesHoldPolygons && halfSize.x > kNearHalfSize && halfSize.z > kNearHalfSize) {
        const float near[3] = {kNearHalfSize, halfSize.y, kNearHalfSize};
        // Uses the true distance, height included, and not the climb-reduced one. A point 0.8 away
        // gives 0.64 and is accepted; one 1.5 away gives 2.25 and leads to the full search.
        if (search(near) && dtVdistSqr(centre, nearest) <= kNearAccepted * kNearAccepted)
            return true;
    }
    float extents[3];
    ToArray(halfSize, extents);
    return search(extents);
}

std::vector<SNavPolyHit>& CNavMeshRECAST::FindPolysAroundCircle(std::vector<SNavPolyHit>& hits,
                                                                const CMatVector3& centre, float radius,
                                                                int filter, bool large)
{
    hits.clear();
    const dtQueryFilter* presetFilter = NavPresetDetourFilter(filter);
    if (!ready || !presetFilter)
        return hits;
    const dtQueryFilter& detourFilter = *presetFilter;
    dtPolyRef startRef = 0;
    // The start polygon has to pass the caller's filter too; if none near the centre does, the
    // list stays empty.
    if (!FindNearestVertical(centre, detourFilter, startRef, nullptr))
        return hits;
    const int maxResults = large ? kMaxCirclePolysLarge : kMaxCirclePolys;
    std::vector<dtPolyRef> refs(static_cast<size_t>(maxResults));
    std::vector<dtPolyRef> parents(static_cast<size_t>(maxResults));
    std::vector<float> costs(static_cast<size_t>(maxResults));
    float centreArray[3];
    ToArray(centre, centreArray);
    int count = 0;
    const dtStatus status = query->findPolysAroundCircle(startRef, centreArray, radius, &detourFilter,
                                                         refs.data(), parents.data(), costs.data(), &count,
                                                         maxResults);
    if (!IsCappedSuccess(status))
        return hits;
    hits.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        SNavPolyHit hit;
        hit.ref = refs[size_t(i)];
        hit.cost = costs[size_t(i)];
        hit.entry = centre;
        float middle[3];
        // The start polygon has no parent and keeps the centre as its entry, as does a polygon for
        // which no link from its parent is found.
        if (parents[size_t(i)] != 0 &&
            EdgeMidPoint(*navMesh, parents[size_t(i)], refs[size_t(i)], middle))
            hit.entry = FromArray(middle);
        hits.push_back(hit);
    }
    return hits;
}

bool CNavMeshRECAST::RaycastBetween(const CMatVector3& start, const CMatVector3& end, int filter,
                                    float& t) const
{
    const dtQueryFilter* presetFilter = NavPresetDetourFilter(filter);
    if (!ready || !presetFilter)
        return false;
    const dtQueryFilter& detourFilter = *presetFilter;
    dtPolyRef startRef = 0;
    dtPolyRef endRef = 0;
    float startPoint[3], endPoint[3];
    // The end must also lie near a polygon the filter accepts, but endRef is not used further: the
    // ray is not checked to finish in that polygon.
    if (!FindNearestVertical(start, detourFilter, startRef, startPoint) ||
        !FindNearestVertical(end, detourFilter, endRef, endPoint))
        return false;
    float normal[3];
    dtPolyRef visited[kMaxPathPolys];
    int visitedCount = 0;
    // A ray crossing more than kMaxPathPolys polygons overfills visited and counts as a failed
    // query.
    return IsPlainSuccess(query->raycast(startRef, startPoint, endPoint, &detourFilter, &t, normal, visited,
                                         &visitedCount, kMaxPathPolys));
}

bool CNavMeshRECAST::IsLineWalkable(const CMatVector3& start, const CMatVector3& end, int filter)
{
    float t = 0.0f;
    // Detour sets t to FLT_MAX when the ray reaches its end, and to a value below 1 when a wall
    // stops it.
    return RaycastBetween(start, end, filter, t) && t >= 1.0f;
}

bool CNavMeshRECAST::Raycast(const CMatVector3& start, const CMatVector3& end, float& fraction, int filter)
{
    float t = 0.0f;
    if (!RaycastBetween(start, end, filter, t))
        return false;
    // Brings FLT_MAX down to 1. A wall a quarter of the way along gives 0.25 and false.
    fraction = MatMin(t, 1.0f);
    return t >= 1.0f;
}

bool CNavMeshRECAST::FindDistanceToWall(const CMatVector3& position, float& distance, CMatVector3& hitPoint,
                                        CMatVector3& hitNormal, float maxRadius, int filter)
{
    const dtQueryFilter* presetFilter = NavPresetDetourFilter(filter);
    if (!ready || !presetFilter)
        return false;
    const dtQueryFilter& detourFilter = *presetFilter;
    dtPolyRef ref = 0;
    float point[3];
    if (!FindNearestVertical(position, detourFilter, ref, point))
        return false;
    // Detour leaves the hit point unwritten when no wall lies within the
    // radius (and then normalises garbage): no wall answers the point itself
    // with no normal.
    const float unwritten = std::numeric_limits<float>::quiet_NaN();
    float hit[3] = {unwritten, unwritten, unwritten};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    float hitDistance = 0.0f;
    // Measures from the snapped point, not from the given position. With no wall in reach Detour
    // reports maxRadius as the distance, and the call still succeeds.
    if (!IsPlainSuccess(query->findDistanceToWall(ref, point, maxRadius, &detourFilter, &hitDistance, hit, normal)))
        return false;
    distance = hitDistance;
    // One component is enough to test, since Detour writes the three of them together.
    const bool wallFound = !std::isnan(hit[0]);
    hitPoint = wallFound ? FromArray(hit) : FromArray(point);
    hitNormal = wallFound ? FromArray(normal) : CMatVector3(0.0f, 0.0f, 0.0f);
    return true;
}

bool CNavMeshRECAST::FindDistanceToWall(const CMatVector3& position, float& distance, float maxRadius,
                                        int filter)
{
    CMatVector3 hitPoint, hitNormal;
    return FindDistanceToWall(position, distance, hitPoint, hitNormal, maxRadius, filter);
}

bool CNavMeshRECAST::GetPolyHeight(uint32_t ref, const CMatVector3& position, float& height, int /*filter*/)
{
    if (!ready)
        return false;
    float point[3];
    ToArray(position, point);
    float found = 0.0f;
    // Fails when the point lies outside the polygon in x and z; its own y plays no part. height is
    // set only on success.
    if (!IsPlainSuccess(query->getPolyHeight(ref, point, &found)))
        return false;
    height = found;
    return true;
}

bool CNavMeshRECAST::MarkConnectedPolys(const CMatVector3& position, int filter, uint16_t flags)
{
    CMatVector3 min, max;
    GetBounds(min, max);
    std::vector<SNavPolyHit> hits;
    // The radius is the diagonal of the bounds, 50 for a flat mesh of 30 by 40, so from a position
    // within them the circle reaches everything. What limits the result is the filter, the links
    // and the large cap. An unloaded mesh gives no hits, so navMesh is not touched below.
    FindPolysAroundCircle(hits, position, max.Distance(min), filter, true);
    if (hits.empty())
        return false;
    // Added to what the polygons carry: locked doors and charges marked
    // before must stay marked.
    for (const SNavPolyHit& hit : hits) {
        unsigned short old = 0;
        navMesh->getPolyFlags(hit.ref, &old);
        // The search is already complete, so these changes cannot alter which polygons it reaches.
        // Listeners are not notified of them.
        navMesh->setPolyFlags(hit.ref, uint16_t(old | flags | kNavPolyWalkable));
    }
    return true;
}
