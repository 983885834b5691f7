#include "navigation/NavTileData.h"

#include "base/BaseMemoryStream.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>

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

constexpr int kMaxPolyVerts = 6;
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
    if (!AllFinite(values, 4) || !AllFinite(h.bmin, 3) || !AllFinite(h.bmax, 3))
        return ENavTileError::BadBounds;
    // Detour divides by the tile's width and depth.
    if (!(h.bmax[0] > h.bmin[0]) || !(h.bmax[1] >= h.bmin[1]) || !(h.bmax[2] > h.bmin[2]))
        return ENavTileError::BadBounds;
    return ENavTileError::None;
}

struct SPolyInfo {
    uint16_t verts[kMaxPolyVerts];
    uint8_t vertCount;
    uint8_t type;
};

ENavTileError CheckVertices(CBaseMemoryStreamIn& in, uint64_t offset, int32_t count)
{
    in.Seek(uint32_t(offset));
    for (int32_t i = 0; i < count; ++i) {
        float v[3];
        in.ReadArray(v, 3);
        if (!AllFinite(v, 3))
            return ENavTileError::BadVertex;
    }
    return ENavTileError::None;
}

ENavTileError CheckPolygons(CBaseMemoryStreamIn& in, const SNavTileHeader& h, const SSections& s,
                            std::vector<SPolyInfo>& polys)
{
    in.Seek(uint32_t(s.polys));
    polys.resize(size_t(h.polyCount));
    for (int32_t i = 0; i < h.polyCount; ++i) {
        uint32_t firstLink;
        uint16_t neis[kMaxPolyVerts];
        uint16_t flags;
        uint8_t areaAndType;
        SPolyInfo& poly = polys[size_t(i)];
        in.ReadUInt32(firstLink);
        in.ReadArray(poly.verts, kMaxPolyVerts);
        in.ReadArray(neis, kMaxPolyVerts);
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
    }
    return ENavTileError::None;
}

ENavTileError CheckDetail(CBaseMemoryStreamIn& in, const SNavTileHeader& h, const SSections& s,
                          const std::vector<SPolyInfo>& polys)
{
    for (int32_t i = 0; i < h.polyCount; ++i) {
        const SPolyInfo& poly = polys[size_t(i)];
        if (poly.type != kPolyTypeGround)
            continue;
        uint32_t vertBase, triBase;
        uint8_t vertCount, triCount;
        in.Seek(uint32_t(s.detailMeshes + uint64_t(kDetailMeshSize) * uint64_t(i)));
        in.ReadUInt32(vertBase).ReadUInt32(triBase).ReadUInt8(vertCount).ReadUInt8(triCount);
        if (uint64_t(vertBase) + vertCount > uint64_t(h.detailVertCount) ||
            uint64_t(triBase) + triCount > uint64_t(h.detailTriCount))
            return ENavTileError::BadDetail;
        // A triangle's corners are the polygon's vertices, then its own detail vertices.
        const uint32_t cornerLimit = uint32_t(poly.vertCount) + vertCount;
        in.Seek(uint32_t(s.detailTris + uint64_t(kDetailTriangleSize) * triBase));
        for (uint32_t t = 0; t < triCount; ++t) {
            uint8_t tri[4];
            in.ReadArray(tri, 4);
            if (tri[0] >= cornerLimit || tri[1] >= cornerLimit || tri[2] >= cornerLimit)
                return ENavTileError::BadDetail;
        }
    }
    return ENavTileError::None;
}

ENavTileError CheckBvTree(CBaseMemoryStreamIn& in, const SNavTileHeader& h, const SSections& s)
{
    in.Seek(uint32_t(s.bvTree));
    for (int32_t n = 0; n < h.bvNodeCount; ++n) {
        uint16_t bounds[6];
        int32_t index;
        in.ReadArray(bounds, 6);
        in.ReadUInt32(index);
        // A leaf names a polygon; an inner node stores minus the number of
        // nodes to skip, which must stay inside the tree.
        if (index >= 0 ? index >= h.polyCount : int64_t(n) - int64_t(index) > int64_t(h.bvNodeCount))
            return ENavTileError::BadBvTree;
    }
    return ENavTileError::None;
}

ENavTileError CheckOffMeshConnections(CBaseMemoryStreamIn& in, const SNavTileHeader& h,
                                      const SSections& s, const std::vector<SPolyInfo>& polys)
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
        if (!AllFinite(pos, 6) || !std::isfinite(radius) || radius < 0.0f)
            return ENavTileError::BadOffMeshConnection;
        if (int32_t(poly) != h.offMeshBase + c || polys[poly].type != kPolyTypeOffMesh)
            return ENavTileError::BadOffMeshConnection;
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
    if (stream.Available() < 8)
        return false;
    stream.ReadUInt32(header.magic).ReadUInt32(header.version);
    if (header.magic != kNavTileMagic)
        return false;
    if (header.version != kNavTileVersionOld && header.version != kNavTileVersion)
        return false;
    if (stream.Available() < HeaderSize(header.version) - 8)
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

ENavTileError NavCheckTileData(const uint8_t* data, uint32_t size, SNavTileHeader* headerOut)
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

    std::vector<SPolyInfo> polys;
    if ((error = CheckVertices(in, s.verts, h.vertCount)) != ENavTileError::None ||
        (error = CheckPolygons(in, h, s, polys)) != ENavTileError::None ||
        (error = CheckVertices(in, s.detailVerts, h.detailVertCount)) != ENavTileError::None ||
        (error = CheckDetail(in, h, s, polys)) != ENavTileError::None ||
        (error = CheckBvTree(in, h, s)) != ENavTileError::None ||
        (error = CheckOffMeshConnections(in, h, s, polys)) != ENavTileError::None)
        return error;
    if (headerOut)
        *headerOut = h;
    return ENavTileError::None;
}

unsigned char* NavMakeDetourTileData(const uint8_t* data, uint32_t size, int& detourSize,
                                     ENavTileError& error)
{
    detourSize = 0;
    SNavTileHeader header;
    error = NavCheckTileData(data, size, &header);
    if (error != ENavTileError::None)
        return nullptr;
    // Detour takes the size as an int.
    const uint32_t oldHeaderSize = HeaderSize(header.version);
    const uint64_t newSize = uint64_t(size) - oldHeaderSize + kNavTileHeaderSize;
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
    std::memcpy(out + kNavTileHeaderSize, data + oldHeaderSize, size - oldHeaderSize);
    detourSize = int(newSize);
    return out;
}
