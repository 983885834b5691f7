// Builds navigation test meshes from simple geometry (floors, boxes, rooms
// with a doorway, marked areas, off-mesh links such as ladders) into one
// Detour tile, and writes it in the system's navigation-data container.
// Test data only; nothing here is part of the game.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <vector>

class CBaseStreamOut;

// Units are the game's: an agent 18 high with radius 3.
struct SToolNavBuildSettings {
    float cellSize = 1.0f;
    float cellHeight = 0.5f;
    float agentHeight = 18.0f;
    float agentRadius = 3.0f;
    float agentClimb = 4.0f;
    float maxSlopeDegrees = 45.0f;
    // Longest polygon edge along walls; shorter edges give more polygons.
    float maxEdgeLength = 40.0f;
    float maxEdgeError = 1.3f;
    // Islands smaller than this many cells are dropped.
    int minRegionCells = 4;
    // Area and flags of walkable ground that no marked area covers.
    uint8_t groundArea = 1;
    uint16_t groundFlags = 1;
};

// Where a room's doorway is: in the middle of one wall.
enum class EToolNavDoorSide { None, MinZ, MaxX, MaxZ, MinX };

class CToolNavMeshBuilder {
public:
    explicit CToolNavMeshBuilder(const SToolNavBuildSettings& settings = SToolNavBuildSettings());

    // A walkable rectangle at height y with nothing under it.
    void AddFloor(float minX, float minZ, float maxX, float maxZ, float y);
    // A solid box: its sides block, its top is walkable where the agent fits.
    void AddBox(const CMatVector3& min, const CMatVector3& max);
    // Walls of the given thickness inside the rectangle's edges, from min.y
    // to max.y, with a doorway of the given width in the middle of one wall.
    void AddRoom(const CMatVector3& min, const CMatVector3& max, float wallThickness,
                 EToolNavDoorSide door = EToolNavDoorSide::None, float doorWidth = 0.0f);
    // Walkable ground inside the box gets this area (0 to 63) and these
    // flags; a later mark wins where marks overlap. At most 62 marks.
    void MarkArea(const CMatVector3& min, const CMatVector3& max, uint8_t area, uint16_t flags);
    // An off-mesh link between two points on the mesh (a ladder: the foot,
    // then the top), walkable both ways unless oneWay.
    void AddOffMeshLink(const CMatVector3& start, const CMatVector3& end, float radius, uint32_t userId,
                        uint8_t area = 1, uint16_t flags = 1, bool oneWay = false);

    // One Detour tile of data version 7; false when Recast or Detour fails
    // or nothing is walkable.
    bool Build(std::vector<uint8_t>& tile) const;
    // The same tile, empty when the build fails.
    std::vector<uint8_t> BuildTile() const;

private:
    struct SMark {
        CMatVector3 min;
        CMatVector3 max;
        uint8_t area;
        uint16_t flags;
    };
    struct SLink {
        CMatVector3 start;
        CMatVector3 end;
        float radius;
        uint32_t userId;
        uint8_t area;
        uint16_t flags;
        bool oneWay;
    };

    void AddQuad(const CMatVector3& a, const CMatVector3& b, const CMatVector3& c, const CMatVector3& d);

    SToolNavBuildSettings settings;
    std::vector<float> vertices;
    std::vector<int> triangles;
    std::vector<CMatVector3> boxMins;  // solid boxes, whose insides are not ground
    std::vector<CMatVector3> boxMaxs;
    std::vector<SMark> marks;
    std::vector<SLink> links;
};

// A version-7 tile written field by field rather than by Detour's builder:
// one square ground polygon (0, 0) to (20, 20) at height 0, whose detail mesh
// repeats its two triangles to detailTriangles triangles (1 to 255), and a
// search tree of leaves leaves, every one naming the polygon, with no inner
// node. One leaf and the spare node is the tree Detour's builder makes of
// one polygon; many leaves make every search work through the polygon once
// per leaf.
std::vector<uint8_t> ToolNavMakeOnePolygonTile(int detailTriangles, int leaves, bool spareNode);

// A version-7 tile written field by field: polygons copies of that square
// stacked on one another, each with a detail mesh of detailTriangles
// triangles (1 to 255) of its own, or all naming the same ones, and with or
// without the search tree Detour's builder makes (one leaf each). Every
// nearest-polygon search over the square works through every polygon.
std::vector<uint8_t> ToolNavMakeStackedTile(int polygons, int detailTriangles, bool sharedTriangles, bool tree);

// Rewrites a version-7 tile in the version-6 layout (no layer field).
bool ToolNavTileToVersion6(const std::vector<uint8_t>& tile, std::vector<uint8_t>& old);

// The navigation-data container: a u32 the reader skips, the tile size, the tile.
void ToolNavWriteData(CBaseStreamOut& out, const std::vector<uint8_t>& tile, uint32_t leading = 0);
std::vector<uint8_t> ToolNavMakeData(const std::vector<uint8_t>& tile, uint32_t leading = 0);
