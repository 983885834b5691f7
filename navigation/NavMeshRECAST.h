// The navigation mesh over Detour: one single-tile Detour mesh and one query
// object, both kept for the mesh's life so that a crowd built over them goes
// on referring to the same objects when a new level's data is read.
#pragma once

#include "navigation/NavMesh.h"

#include <cstdint>
#include <string>
#include <vector>

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

class CNavMeshRECAST : public CNavMesh {
public:
    // Search nodes of the query object.
    static constexpr int kMaxNodes = 20480;
    // Entries of a corridor, of a straight path and of a ray's visited list.
    static constexpr int kMaxPathPolys = 512;
    static constexpr int kMaxCirclePolys = 512;
    static constexpr int kMaxCirclePolysLarge = 32768;

    explicit CNavMeshRECAST(const std::string& name);
    ~CNavMeshRECAST() override;
    CNavMeshRECAST(const CNavMeshRECAST&) = delete;
    CNavMeshRECAST& operator=(const CNavMeshRECAST&) = delete;

    bool Init(CBaseStreamIn& stream, CBaseProgress& progress) override;
    void VisitPolygons(CNavMeshVisitor& visitor) const override;
    void GetBounds(CMatVector3& min, CMatVector3& max) const override;
    CMatVector2 GetMinXZ() const override;
    CMatVector2 GetMaxXZ() const override;

    bool IsPolyInObjectArea(uint32_t ref, const CNavAreaObject& object, int maxPolys,
                            bool sameArea) override;
    void ToggleObjectAreaFlags(const CNavAreaObject& object, uint16_t flags, int maxPolys,
                               bool sameArea) override;
    void SetObjectAreaFlags(const CNavAreaObject& object, uint16_t flags, bool set, int maxPolys,
                            bool sameArea) override;

    uint16_t GetPolyFlags(uint32_t ref) const override;
    uint8_t GetPolyArea(uint32_t ref) const override;
    uint32_t GetOffMeshConnectionId(uint32_t ref) const override;
    bool GetOffMeshConnectionEnds(uint32_t userId, std::vector<CMatVector3>& ends) const override;

    bool IsReachable(const CMatVector3& start, const CMatVector3& end, int filter) override;
    bool FindPath(CNavPath& path, int filter) override;
    bool FindNearestPoly(CMatVector3& position, uint32_t& ref, int filter,
                         const CMatVector3& halfSize) override;
    std::vector<SNavPolyHit>& FindPolysAroundCircle(std::vector<SNavPolyHit>& hits,
                                                    const CMatVector3& centre, float radius,
                                                    int filter, bool large) override;
    bool IsLineWalkable(const CMatVector3& start, const CMatVector3& end, int filter) override;
    bool FindDistanceToWall(const CMatVector3& position, float& distance, CMatVector3& hitPoint,
                            CMatVector3& hitNormal, float maxRadius, int filter) override;
    bool FindDistanceToWall(const CMatVector3& position, float& distance, float maxRadius,
                            int filter) override;
    bool GetPolyHeight(uint32_t ref, const CMatVector3& position, float& height, int filter) override;
    bool Raycast(const CMatVector3& start, const CMatVector3& end, float& fraction, int filter) override;
    bool MarkConnectedPolys(const CMatVector3& position, int filter, uint16_t flags) override;
    // Defined with the crowd (navigation/NavMoveEntitiesQuillo.cpp).
    CNavMoveEntities* CreateEntityMover() override;

    const std::string& GetName() const { return name; }
    // True after a successful Init.
    bool IsReady() const { return ready; }
    // The Detour objects, for the crowd: the same objects for the mesh's life.
    dtNavMesh* GetDetourNavMesh() const { return navMesh; }
    dtNavMeshQuery* GetDetourQuery() const { return query; }

private:
    // Drops the tile: the Detour mesh is rebuilt empty at the same address.
    void ResetDetourMesh();
    bool LoadTile(const uint8_t* data, uint32_t size);
    // Nearest polygon and point within (0, 10, 0); false when there is none.
    bool FindNearestVertical(const CMatVector3& position, const dtQueryFilter& filter, uint32_t& ref,
                             float* nearest) const;
    // Detour's nearest polygon and point in the box; false when there is none.
    bool FindNearestInBox(const float* centre, const CMatVector3& halfSize, const dtQueryFilter& filter,
                          uint32_t& ref, float* nearest) const;
    // Start and end polygons and the corridor between them; true only when
    // the corridor ends on the end polygon.
    bool FindCorridor(const CMatVector3& start, const CMatVector3& end, const dtQueryFilter& filter,
                      float* startPoint, float* endPoint, uint32_t* corridor, int& corridorCount) const;
    bool RaycastBetween(const CMatVector3& start, const CMatVector3& end, int filter, float& t) const;
    void CollectObjectAreaPolys(const CNavAreaObject& object, int maxPolys, bool sameArea,
                                std::vector<uint32_t>& refs) const;

    std::string name;
    dtNavMesh* navMesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    bool ready = false;
    // Whether the search boxes of the tile's polygons hold all of their
    // detail meshes across x and z, as Detour's builder makes them: the
    // nearest-polygon search may then look in a small box first.
    bool boxesHoldPolygons = false;
};
