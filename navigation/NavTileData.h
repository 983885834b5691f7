// The navigation tile as stored: one Detour tile blob of data version 6 or 7.
// Every tile is checked here before Detour sees it, since Detour trusts the
// counts and indices of its data; version-6 tiles are widened to the
// version-7 layout (one more header field, the layer) that this Detour reads.
#pragma once

#include <cstdint>

class CBaseStreamIn;
class CBaseStreamOut;

// 'D' 'N' 'A' 'V' as a multi-character constant, stored little-endian.
constexpr uint32_t kNavTileMagic = 0x444E4156;
constexpr int32_t kNavTileVersionOld = 6;
constexpr int32_t kNavTileVersion = 7;
// Header sizes in bytes; both are multiples of 4, so every section after
// the header keeps its alignment when a tile is widened.
constexpr uint32_t kNavTileHeaderSizeOld = 96;
constexpr uint32_t kNavTileHeaderSize = 100;

// Why a tile was refused.
enum class ENavTileError {
    None,
    TooShort,        // shorter than its header, or than its sections
    WrongMagic,
    WrongVersion,
    BadCount,        // a negative count, or one that Detour cannot hold
    BadBounds,       // bounds or header values out of range, or a box narrower
                     // than 10 units across
    BadVertex,       // a vertex that is not finite, too far out, or outside
                     // the tile's box
    BadPolygon,      // vertex count, type or vertex index out of range, or a
                     // ground polygon that is not convex
    BadNeighbour,    // an internal neighbour that does not share the edge back
    BadDetail,       // a detail mesh or triangle that points outside its arrays,
                     // two polygons whose detail triangles overlap, or a
                     // polygon whose detail marks no outline edge
    BadBvTree,       // a search tree Detour's builder could not have made: a
                     // node outside the tile's box, a polygon in two leaves,
                     // more than two nodes per polygon, skips that do not
                     // span two subtrees; or no tree over more than 1024
                     // ground polygons
    BadOffMeshConnection,
    OutOfMemory,
};

const char* NavTileErrorName(ENavTileError error);

// The tile header, field by field (the layer exists from version 7 on).
struct SNavTileHeader {
    uint32_t magic = 0;
    int32_t version = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t layer = 0;
    uint32_t userId = 0;
    int32_t polyCount = 0;
    int32_t vertCount = 0;
    int32_t maxLinkCount = 0;
    int32_t detailMeshCount = 0;
    int32_t detailVertCount = 0;
    int32_t detailTriCount = 0;
    int32_t bvNodeCount = 0;
    int32_t offMeshConCount = 0;
    int32_t offMeshBase = 0;
    float walkableHeight = 0.0f;
    float walkableRadius = 0.0f;
    float walkableClimb = 0.0f;
    float bmin[3] = {};
    float bmax[3] = {};
    float bvQuantFactor = 0.0f;
};

// Reads the header in the layout of the version it carries (6 or 7); false
// on a short read, a wrong magic or another version.
bool NavReadTileHeader(CBaseStreamIn& stream, SNavTileHeader& header);
// Writes the header in the layout of header.version (6 leaves out the layer).
void NavWriteTileHeader(CBaseStreamOut& stream, const SNavTileHeader& header);

// Checks a stored tile of version 6 or 7 against its size and itself: the
// counts, every index, the polygons' shapes and neighbours, a box that holds
// every vertex and is wide enough for Detour's search grid, and values that
// Detour's arithmetic cannot take.
ENavTileError NavCheckTileData(const uint8_t* data, uint32_t size, SNavTileHeader* header = nullptr);

// Checks a stored tile and makes the version-7 copy that Detour takes over:
// allocated with Detour's allocator, so a mesh that owns it frees it. A
// polygon whose detail triangles mark no outline edge gets the marks Recast
// makes, in the copy, and the zeroed node that Detour's builder leaves at
// the end of its search tree is left out of it. On failure the result is
// null and error says why.
unsigned char* NavMakeDetourTileData(const uint8_t* data, uint32_t size, int& detourSize,
                                     ENavTileError& error);
