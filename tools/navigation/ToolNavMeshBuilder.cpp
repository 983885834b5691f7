/*
 * Turns quads, boxes and rooms into one Detour navigation tile, and lays out small tiles by hand,
 * field by field, without Recast. The Add and Mark calls just collect triangles, box bounds, marks
 * and links; Build then reads those lists and runs Recast and Detour over them, so all input has
 * to be given before it. The order of the calls matters only where marks overlap. BuildTile
 * returns the result as a vector, and ToolNavMakeData puts the two leading words before it. The
 * handmade tiles share one header and one square of four corners, and each array has to follow in
 * the order and number the header states.
 */
#include "tools/navigation/ToolNavMeshBuilder.h"

#include "base/BaseMemoryStream.h"
#include "navigation/NavTileData.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include <cmath>
#include <memory>

namespace {

// Equals Detour's DT_VERTS_PER_POLYGON; dtCreateNavMeshData refuses a mesh with more corners per
// polygon.
constexpr int kMaxVertsPerPoly = 6;
// Recast's own area ids: 0 is no ground, 63 plain walkable ground. Marked
// areas are numbered 1 to 62 while building and renamed at the end.
constexpr unsigned char kRecastGround = RC_WALKABLE_AREA;
// A 63rd mark would get id 63, the id of plain ground, and Build would then rename all unmarked
// ground to that mark.
constexpr size_t kMaxMarks = 62;

// Recast objects come from its own allocator, so each needs its matching free function rather than
// delete. The overloads let one deleter serve every type, and each early return in Build releases
// what was made so far.
struct SRecastFree {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <typename T>
using RecastPtr = std::unique_ptr<T, SRecastFree>;

void ToArray(const CMatVector3& v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

}  // namespace

CToolNavMeshBuilder::CToolNavMeshBuilder(const SToolNavBuildSettings& settings) : settings(settings)
{
}

// Adds four vertices of its own, shared with no other quad, and splits the quad along a-c: a
// second quad has base 4 and gives 4 5 6 and 4 6 7. The corners must go round a flat convex
// outline, and their order decides which way the face looks, which Recast uses to tell ground from
// ceiling.
void CToolNavMeshBuilder::AddQuad(const CMatVector3& a, const CMatVector3& b, const CMatVector3& c,
                                  const CMatVector3& d)
{
    const int base = int(vertices.size() / 3);
    for (const CMatVector3* v : {&a, &b, &c, &d}) {
        vertices.push_back(v->x);
        vertices.push_back(v->y);
        vertices.push_back(v->z);
    }
    const int quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    triangles.insert(triangles.end(), quad, quad + 6);
}

// Adds triangles but no box bounds, so the clearing of box interiors in Build does not treat a
// floor as solid.
void CToolNavMeshBuilder::AddFloor(float minX, float minZ, float maxX, float maxZ, float y)
{
    // Corners in this order face up for Recast.
    AddQuad(CMatVector3(minX, y, minZ), CMatVector3(minX, y, maxZ), CMatVector3(maxX, y, maxZ),
            CMatVector3(maxX, y, minZ));
}

// Expects min below max on each axis. The sides are vertical and the bottom faces down, so just
// the top can become ground. The bounds are kept as well, because the triangles alone leave the
// inside hollow and Build has to clear it.
void CToolNavMeshBuilder::AddBox(const CMatVector3& min, const CMatVector3& max)
{
    const float x0 = min.x, y0 = min.y, z0 = min.z;
    const float x1 = max.x, y1 = max.y, z1 = max.z;
    AddQuad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});  // top, facing up
    AddQuad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});  // bottom, facing down
    AddQuad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});
    AddQuad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
    AddQuad({x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1});
    AddQuad({x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0});
    boxMins.push_back(min);
    boxMaxs.push_back(max);
}

// Builds four walls within min and max, without floor or roof; the doorway is centred and open to
// the full height. For a room of 20..80 with walls 2 thick and a door of 10 on MaxX, the middle is
// 50 and the wall at x 78..80 becomes the pieces z 22..45 and 55..78. doorWidth is not clamped, so
// it must be less than the length of the wall it splits.
void CToolNavMeshBuilder::AddRoom(const CMatVector3& min, const CMatVector3& max, float wallThickness,
                                  EToolNavDoorSide door, float doorWidth)
{
    const float t = wallThickness;
    // A wall along x (at z from z0 to z1) or along z, split around the
    // doorway when it is the door's wall.
    const auto wallAlongX = [&](float z0, float z1, bool hasDoor) {
        if (!hasDoor) {
            AddBox({min.x, min.y, z0}, {max.x, max.y, z1});
            return;
        }
        const float middle = 0.5f * (min.x + max.x);
        AddBox({min.x, min.y, z0}, {middle - 0.5f * doorWidth, max.y, z1});
        AddBox({middle + 0.5f * doorWidth, min.y, z0}, {max.x, max.y, z1});
    };
    // Stops short of both ends by the wall thickness, since the walls along x already fill the
    // corners.
    const auto wallAlongZ = [&](float x0, float x1, bool hasDoor) {
        const float zMin = min.z + t;
        const float zMax = max.z - t;
        if (!hasDoor) {
            AddBox({x0, min.y, zMin}, {x1, max.y, zMax});
            return;
        }
        const float middle = 0.5f * (min.z + max.z);
        AddBox({x0, min.y, zMin}, {x1, max.y, middle - 0.5f * doorWidth});
        AddBox({x0, min.y, middle + 0.5f * doorWidth}, {x1, max.y, zMax});
    };
    wallAlongX(min.z, min.z + t, door == EToolNavDoorSide::MinZ);
    wallAlongX(max.z - t, max.z, door == EToolNavDoorSide::MaxZ);
    wallAlongZ(min.x, min.x + t, door == EToolNavDoorSide::MinX);
    wallAlongZ(max.x - t, max.x, door == EToolNavDoorSide::MaxX);
}

// The place in the list matters: entry i is built under the temporary id i + 1, and where marks
// overlap the later one wins. Detour stores an area in six bits, so area must stay below 64.
void CToolNavMeshBuilder::MarkArea(const CMatVector3& min, const CMatVector3& max, uint8_t area,
                                   uint16_t flags)
{
    marks.push_back(SMark{min, max, area, flags});
}

// The start must lie within the tile's bounds, as Detour leaves out of the tile a link that starts
// elsewhere. The ends are joined to polygons when the tile is added to a mesh, not here.
void CToolNavMeshBuilder::AddOffMeshLink(const CMatVector3& start, const CMatVector3& end, float radius,
                                         uint32_t userId, uint8_t area, uint16_t flags, bool oneWay)
{
    links.push_back(SLink{start, end, radius, userId, area, flags, oneWay});
}

// Goes from triangles to a heightfield, then to regions, contours, polygons and height detail, and
// lastly to Detour's format. The tile is cleared first and filled last, so it is empty whenever
// the result is false.
bool CToolNavMeshBuilder::Build(std::vector<uint8_t>& tile) const
{
    tile.clear();
    if (triangles.empty() || marks.size() > kMaxMarks)
        return false;
    rcContext context(false);
    const int vertexCount = int(vertices.size() / 3);
    const int triangleCount = int(triangles.size() / 3);

    rcConfig config = {};
    config.cs = settings.cellSize;
    config.ch = settings.cellHeight;
    config.walkableSlopeAngle = settings.maxSlopeDegrees;
    // Converts the agent's sizes to whole cells, rounding each to the strict side: height and
    // radius up, climb down. With cells of 0.3, a radius of 1 becomes 4 cells and a climb of 1
    // becomes 3.
    config.walkableHeight = int(std::ceil(settings.agentHeight / config.ch));
    config.walkableClimb = int(std::floor(settings.agentClimb / config.ch));
    config.walkableRadius = int(std::ceil(settings.agentRadius / config.cs));
    config.maxEdgeLen = int(settings.maxEdgeLength / config.cs);
    config.maxSimplificationError = settings.maxEdgeError;
    config.minRegionArea = settings.minRegionCells;
    // Counted in cells: a region smaller than about 20 by 20 may be joined to a neighbour, but
    // just to one of the same area id, so marks keep their outline.
    config.mergeRegionArea = 400;
    config.maxVertsPerPoly = kMaxVertsPerPoly;
    config.detailSampleDist = config.cs * 6.0f;
    config.detailSampleMaxError = config.ch;
    // The bounds come from the triangles alone; marks and links do not enlarge the tile.
    rcCalcBounds(vertices.data(), vertexCount, config.bmin, config.bmax);
    rcCalcGridSize(config.bmin, config.bmax, config.cs, &config.width, &config.height);

    RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&context, *solid, config.width, config.height, config.bmin, config.bmax,
                                       config.cs, config.ch))
        return false;
    // Starts as no ground because rcMarkWalkableTriangles writes only the triangles that are flat
    // enough and leaves the rest as they were.
    std::vector<unsigned char> triangleAreas(size_t(triangleCount), RC_NULL_AREA);
    rcMarkWalkableTriangles(&context, config.walkableSlopeAngle, vertices.data(), vertexCount, triangles.data(),
                            triangleCount, triangleAreas.data());
    if (!rcRasterizeTriangles(&context, vertices.data(), vertexCount, triangles.data(), triangleAreas.data(),
                              triangleCount, *solid, config.walkableClimb))
        return false;
    // This filter can make spans walkable again, so it has to run before the ledge filter, whose
    // result it would otherwise undo.
    rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *solid);
    rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *solid);

    RecastPtr<rcCompactHeightfield> compact(rcAllocCompactHeightfield());
    if (!compact ||
        !rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *solid, *compact))
        return false;
    // The ground inside a box is no ground; only its top is.
    for (size_t i = 0; i < boxMins.size(); ++i) {
        // The range starts one climb below the box to catch the floor it stands on, and ends two
        // cell heights below the top to spare the top itself. With cells 0.5 high and a top at 20,
        // it ends at 19.
        const float low[3] = {boxMins[i].x, boxMins[i].y - settings.agentClimb, boxMins[i].z};
        const float high[3] = {boxMaxs[i].x, boxMaxs[i].y - 2.0f * config.ch, boxMaxs[i].z};
        rcMarkBoxArea(&context, low, high, RC_NULL_AREA, *compact);
    }
    // Draws the ground back from walls and edges, so that a path for the agent's centre keeps its
    // body clear. A doorway 10 wide keeps about 4 for a radius of 3.
    if (config.walkableRadius > 0 && !rcErodeWalkableArea(&context, config.walkableRadius, *compact))
        return false;
    // rcMarkBoxArea passes over cells that are no ground, so a mark reaching into a wall creates
    // none there. An id for each mark also keeps two marks with equal area and flags as separate
    // polygons.
    for (size_t i = 0; i < marks.size(); ++i) {
        float low[3], high[3];
        ToArray(marks[i].min, low);
        ToArray(marks[i].max, high);
        rcMarkBoxArea(&context, low, high, (unsigned char)(i + 1), *compact);
    }
    // The regions grow from the distance field, so it must be built first. The border is 0 because
    // the tile stands alone, with no neighbours to match.
    if (!rcBuildDistanceField(&context, *compact) ||
        !rcBuildRegions(&context, *compact, 0, config.minRegionArea, config.mergeRegionArea))
        return false;

    RecastPtr<rcContourSet> contours(rcAllocContourSet());
    if (!contours ||
        !rcBuildContours(&context, *compact, config.maxSimplificationError, config.maxEdgeLen, *contours))
        return false;
    RecastPtr<rcPolyMesh> polyMesh(rcAllocPolyMesh());
    if (!polyMesh || !rcBuildPolyMesh(&context, *contours, config.maxVertsPerPoly, *polyMesh))
        return false;
    RecastPtr<rcPolyMeshDetail> detail(rcAllocPolyMeshDetail());
    if (!detail || !rcBuildPolyMeshDetail(&context, *polyMesh, *compact, config.detailSampleDist,
                                          config.detailSampleMaxError, *detail))
        return false;
    // Erosion can eat up a floor narrower than the agent, and a mesh without polygons counts as a
    // failed build.
    if (polyMesh->npolys < 1)
        return false;

    // Recast leaves polygon flags at zero, and Detour's default filter rejects such polygons, so
    // flags must be supplied for each.
    std::vector<unsigned char> areas(size_t(polyMesh->npolys));
    std::vector<unsigned short> flags(size_t(polyMesh->npolys));
    for (int i = 0; i < polyMesh->npolys; ++i) {
        const unsigned char id = polyMesh->areas[i];
        // Puts the real area and flags in place of the temporary id. In the yard level the doorway
        // is the first mark, so id 1 reads marks[0] and becomes area 4 with flags 9.
        if (id >= 1 && id <= marks.size()) {
            areas[size_t(i)] = marks[id - 1].area;
            flags[size_t(i)] = marks[id - 1].flags;
        } else {
            areas[size_t(i)] = id == kRecastGround ? settings.groundArea : id;
            flags[size_t(i)] = settings.groundFlags;
        }
    }

    // Detour takes links as parallel arrays: link i has six floats from i * 6 and one entry in
    // each of the others. The parameters below hold bare pointers, so these vectors must live
    // until the tile is created.
    std::vector<float> linkVerts;
    std::vector<float> linkRadii;
    std::vector<unsigned short> linkFlags;
    std::vector<unsigned char> linkAreas;
    std::vector<unsigned char> linkDirections;
    std::vector<unsigned int> linkIds;
    for (const SLink& link : links) {
        float ends[6];
        ToArray(link.start, &ends[0]);
        ToArray(link.end, &ends[3]);
        linkVerts.insert(linkVerts.end(), ends, ends + 6);
        linkRadii.push_back(link.radius);
        linkFlags.push_back(link.flags);
        linkAreas.push_back(link.area);
        linkDirections.push_back(link.oneWay ? 0 : DT_OFFMESH_CON_BIDIR);
        linkIds.push_back(link.userId);
    }

    dtNavMeshCreateParams params = {};
    params.verts = polyMesh->verts;
    params.vertCount = polyMesh->nverts;
    params.polys = polyMesh->polys;
    params.polyAreas = areas.data();
    params.polyFlags = flags.data();
    params.polyCount = polyMesh->npolys;
    params.nvp = polyMesh->nvp;
    params.detailMeshes = detail->meshes;
    params.detailVerts = detail->verts;
    params.detailVertsCount = detail->nverts;
    params.detailTris = detail->tris;
    params.detailTriCount = detail->ntris;
    params.offMeshConVerts = linkVerts.data();
    params.offMeshConRad = linkRadii.data();
    params.offMeshConFlags = linkFlags.data();
    params.offMeshConAreas = linkAreas.data();
    params.offMeshConDir = linkDirections.data();
    params.offMeshConUserID = linkIds.data();
    params.offMeshConCount = int(links.size());
    // World units here, unlike the cell counts in config.
    params.walkableHeight = settings.agentHeight;
    params.walkableRadius = settings.agentRadius;
    params.walkableClimb = settings.agentClimb;
    rcVcopy(params.bmin, polyMesh->bmin);
    rcVcopy(params.bmax, polyMesh->bmax);
    // The polygon vertices are whole cell steps from bmin, and these sizes turn them back into
    // world positions.
    params.cs = config.cs;
    params.ch = config.ch;
    params.buildBvTree = true;

    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size))
        return false;
    tile.assign(data, data + size);
    // The buffer belongs to Detour's allocator, so it is copied and then released with dtFree.
    dtFree(data);
    return true;
}

namespace {

constexpr float kSquareSide = 20.0f;
constexpr int kSquareCorners = 4;

// The header of a tile of polygons over the square (0, 0) to (20, 20) at
// height 0, and its four corners, wound as Recast winds its polygons.
void WriteSquareTileStart(CBaseMemoryStreamOut& out, int polygons, int links, int detailTriangles, int nodes)
{
    SNavTileHeader header;
    header.magic = kNavTileMagic;
    header.version = kNavTileVersion;
    header.polyCount = polygons;
    header.vertCount = kSquareCorners;
    header.maxLinkCount = links;
    header.detailMeshCount = polygons;
    header.detailTriCount = detailTriangles;
    header.bvNodeCount = nodes;
    // Links between separate places would be numbered after the ground polygons; there are none,
    // so the base is simply the polygon count.
    header.offMeshBase = polygons;
    header.walkableHeight = 18.0f;
    header.walkableRadius = 3.0f;
    header.walkableClimb = 4.0f;
    header.bmax[0] = kSquareSide;
    header.bmax[1] = 1.0f;
    header.bmax[2] = kSquareSide;
    // One tree unit is one world unit, so the tree boxes can state the square's side of 20
    // directly.
    header.bvQuantFactor = 1.0f;
    NavWriteTileHeader(out, header);
    const float corners[kSquareCorners][3] = {
        {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, kSquareSide}, {kSquareSide, 0.0f, kSquareSide}, {kSquareSide, 0.0f, 0.0f}};
    for (const auto& corner : corners)
        out.WriteArray(corner, 3);
}

}  // namespace

// More than two detailTriangles repeat the same two halves of the square. The mesh record holds
// their number in one byte, so it must not pass 255. Every leaf names polygon 0, however many are
// asked for.
std::vector<uint8_t> ToolNavMakeOnePolygonTile(int detailTriangles, int leaves, bool spareNode)
{
    constexpr float kSide = kSquareSide;
    constexpr int kCorners = kSquareCorners;
    const int nodes = leaves + (spareNode ? 1 : 0);
    // A triangle takes 4 bytes and a node 16. The spare 256 cover the corners (48), polygon (32),
    // links (48) and detail mesh (12), 140 in all.
    CBaseMemoryStreamOut out(kNavTileHeaderSize + uint32_t(detailTriangles) * 4 + uint32_t(nodes) * 16 + 256);
    WriteSquareTileStart(out, 1, kCorners, detailTriangles, nodes);
    // The polygon: first link, corners, neighbours (none), flags, corner
    // count, area 1 of type ground.
    const uint16_t verts[DT_VERTS_PER_POLYGON] = {0, 1, 2, 3, 0, 0};
    const uint16_t neis[DT_VERTS_PER_POLYGON] = {};
    out.WriteUInt32(0).WriteArray(verts, DT_VERTS_PER_POLYGON).WriteArray(neis, DT_VERTS_PER_POLYGON);
    out.WriteUInt16(1).WriteUInt8(kCorners).WriteUInt8(1);
    // Blank records that take up the room the header announces; Detour rebuilds the links when it
    // adds the tile.
    for (int i = 0; i < kCorners; ++i)
        out.WriteUInt32(0).WriteUInt32(0).WriteUInt8(0).WriteUInt8(0).WriteUInt8(0).WriteUInt8(0);
    // The detail mesh: no vertices of its own, then two padding bytes.
    out.WriteUInt32(0).WriteUInt32(0).WriteUInt8(0).WriteUInt8(uint8_t(detailTriangles)).WriteUInt16(0);
    // Corners 0 1 2 with edges 0-1 and 1-2 on the outline, 0 2 3 with 2-3 and 3-0.
    const uint8_t triangles[2][4] = {{0, 1, 2, 1 | 4}, {0, 2, 3, 4 | 16}};
    for (int t = 0; t < detailTriangles; ++t)
        out.WriteArray(triangles[t % 2], 4);
    const uint16_t box[6] = {0, 0, 0, uint16_t(kSide), 1, uint16_t(kSide)};
    for (int n = 0; n < leaves; ++n)
        out.WriteArray(box, 6).WriteInt32(0);
    if (spareNode) {
        const uint16_t zero[6] = {};
        out.WriteArray(zero, 6).WriteInt32(0);
    }
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

namespace {

// A search tree as Detour's builder lays it out: an inner node before its two
// subtrees, whose skip spans them, one leaf per polygon, all over one box.
void WriteStackedTree(CBaseMemoryStreamOut& out, int first, int count, const uint16_t* box)
{
    // A leaf holds its polygon's index, which is zero or more, while an inner node holds a
    // negative number. The count must be at least 1 on entry; splitting starts at 2, so neither
    // half is ever empty.
    if (count == 1) {
        out.WriteArray(box, 6).WriteInt32(first);
        return;
    }
    // A search that misses this box jumps ahead by the skip, past the node and all below it. Three
    // leaves give -5, then a leaf, then -3 and its two leaves: five nodes.
    out.WriteArray(box, 6).WriteInt32(-(2 * count - 1));
    const int left = count / 2;
    WriteStackedTree(out, first, left, box);
    WriteStackedTree(out, first + left, count - left, box);
}

}  // namespace

// Lays the same square down once per polygon. With sharedTriangles, all detail meshes point at one
// run of triangles; otherwise each has its own. Three polygons of two triangles store 2 when
// shared, or 6 with bases 0, 2 and 4.
std::vector<uint8_t> ToolNavMakeStackedTile(int polygons, int detailTriangles, bool sharedTriangles, bool tree)
{
    constexpr float kSide = kSquareSide;
    constexpr int kCorners = kSquareCorners;
    const int storedTriangles = sharedTriangles ? detailTriangles : detailTriangles * polygons;
    // A tree over n leaves needs 2n - 1 nodes, but Detour's builder reserves 2n, so a blank node
    // closes the array.
    const int nodes = tree ? 2 * polygons : 0;
    CBaseMemoryStreamOut out(kNavTileHeaderSize + uint32_t(polygons) * 44 + uint32_t(storedTriangles) * 4 +
                             uint32_t(nodes) * 16 + 256);
    WriteSquareTileStart(out, polygons, 1, storedTriangles, nodes);
    const uint16_t verts[DT_VERTS_PER_POLYGON] = {0, 1, 2, 3, 0, 0};
    const uint16_t neis[DT_VERTS_PER_POLYGON] = {};
    for (int p = 0; p < polygons; ++p) {
        out.WriteUInt32(0).WriteArray(verts, DT_VERTS_PER_POLYGON).WriteArray(neis, DT_VERTS_PER_POLYGON);
        out.WriteUInt16(1).WriteUInt8(kCorners).WriteUInt8(1);
    }
    out.WriteUInt32(0).WriteUInt32(0).WriteUInt8(0).WriteUInt8(0).WriteUInt8(0).WriteUInt8(0);
    for (int p = 0; p < polygons; ++p) {
        const uint32_t triBase = sharedTriangles ? 0 : uint32_t(p * detailTriangles);
        out.WriteUInt32(0).WriteUInt32(triBase).WriteUInt8(0).WriteUInt8(uint8_t(detailTriangles)).WriteUInt16(0);
    }
    // The last byte has two bits per triangle edge, set to 1 for an edge on the outline: 1 | 4
    // marks the first and second edges, 4 | 16 the second and third.
    const uint8_t triangles[2][4] = {{0, 1, 2, 1 | 4}, {0, 2, 3, 4 | 16}};
    // The inner remainder restarts the pattern for each polygon. With three triangles each,
    // triangle 3 opens the second mesh and is again the 0 1 2 half.
    for (int t = 0; t < storedTriangles; ++t)
        out.WriteArray(triangles[(t % detailTriangles) % 2], 4);
    if (tree) {
        const uint16_t box[6] = {0, 0, 0, uint16_t(kSide), 1, uint16_t(kSide)};
        WriteStackedTree(out, 0, polygons, box);
        const uint16_t zero[6] = {};
        out.WriteArray(zero, 6).WriteInt32(0);
    }
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

// Changes the version in the header and copies everything after it byte for byte. A header that
// cannot be read or has another version gives false and an empty old. The two vectors must be
// distinct, since old is cleared before tile is read.
bool ToolNavTileToVersion6(const std::vector<uint8_t>& tile, std::vector<uint8_t>& old)
{
    old.clear();
    CBaseMemoryStreamIn in(tile.data(), uint32_t(tile.size()), false, false);
    SNavTileHeader header;
    if (!NavReadTileHeader(in, header) || header.version != kNavTileVersion)
        return false;
    header.version = kNavTileVersionOld;
    CBaseMemoryStreamOut out(uint32_t(tile.size()));
    NavWriteTileHeader(out, header);
    out.Write(tile.data() + kNavTileHeaderSize, uint32_t(tile.size() - kNavTileHeaderSize));
    old.assign(out.GetBuffer(), out.GetBuffer() + out.Tell());
    return true;
}

// The stored size counts the tile alone, without the two words before it: a tile of 100 bytes
// makes 108.
void ToolNavWriteData(CBaseStreamOut& out, const std::vector<uint8_t>& tile, uint32_t leading)
{
    out.WriteUInt32(leading);
    out.WriteUInt32(uint32_t(tile.size()));
    out.Write(tile.data(), uint32_t(tile.size()));
}

// A failed build comes back as an empty vector, which SectionOver in the level fixture turns into
// a section without navigation data.
std::vector<uint8_t> CToolNavMeshBuilder::BuildTile() const
{
    std::vector<uint8_t> tile;
    if (!Build(tile))
        tile.clear();
    return tile;
}

std::vector<uint8_t> ToolNavMakeData(const std::vector<uint8_t>& tile, uint32_t leading)
{
    CBaseMemoryStreamOut out(uint32_t(tile.size() + 8));
    ToolNavWriteData(out, tile, leading);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}
