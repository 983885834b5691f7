/*
 * Creates and frees navigation meshes, keeps their listener list and supplies the queries built on
 * the virtual ones. The searches by extents index all come down to FindNearestPoly, and GetAreaAt
 * then asks GetPolyArea about the polygon found. The box of an object is turned into a floor
 * rectangle for polygon searches.
 */
#include "navigation/NavMesh.h"

#include "navigation/NavMeshRECAST.h"
#include "navigation/NavQueryFilter.h"

#include <cstddef>

CNavMesh* CNavMesh::Create(int kind, const std::string& name)
{
    if (kind != 0)
        return nullptr;
    return new CNavMeshRECAST(name);
}

void CNavMesh::Release(CNavMesh* mesh)
{
    delete mesh;
}

void CNavMesh::AddListener(CNavMeshListener* listener)
{
    listeners.push_back(listener);
}

void CNavMesh::RemoveListener(CNavMeshListener* listener)
{
    for (size_t i = 0; i < listeners.size(); ++i) {
        if (listeners[i] == listener) {
            // Returns after one erase, which shifts the later entries down; an unknown listener
            // changes nothing.
            listeners.erase(listeners.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

void CNavMesh::NotifyListeners(const CNavAreaObject& object, uint16_t flags)
{
    // Walks the live list, so a callback must not add or remove listeners.
    for (CNavMeshListener* listener : listeners)
        listener->OnObjectAreaFlagsChanged(object, flags);
}

bool CNavMesh::FindNearestPolyWithExtents(CMatVector3& position, uint32_t& ref, int filter, int extents)
{
    const CMatVector3* halfSize = NavSearchExtents(extents);
    if (!halfSize)
        return false;
    return FindNearestPoly(position, ref, filter, *halfSize);
}

bool CNavMesh::SnapToMesh(CMatVector3& position, int filter, int extents)
{
    uint32_t ref = 0;
    return FindNearestPolyWithExtents(position, ref, filter, extents);
}

uint8_t CNavMesh::GetAreaAt(const CMatVector3& position, int extents)
{
    // A copy, because the search moves the point it is given.
    CMatVector3 onMesh = position;
    uint32_t ref = 0;
    if (!FindNearestPolyWithExtents(onMesh, ref, 0, extents))
        return kNavInvalidArea;
    return GetPolyArea(ref);
}

bool NavBuildObjectAreaShape(const CNavAreaObject& object, SNavObjectAreaShape& shape)
{
    CMatVector3 position;
    CMatVector3 extents;
    float yaw = 0.0f;
    if (!object.GetNavAreaBox(position, yaw, extents))
        return false;
    const float c = MatCos(yaw);
    const float s = MatSin(yaw);
    // (x, z) turned by the yaw, added to the position.
    const auto corner = [&](float x, float z) {
        return CMatVector3(position.x + x * c - z * s, position.y, position.z + x * s + z * c);
    };
    // With yaw 0, position (10, 0, 5) and extents (1, 2, 3), the corners in x and z are (10, 5),
    // (10, 11), (12, 11) and (12, 5), and top is 4.
    shape.corners[0] = position;
    shape.corners[1] = corner(0.0f, 2.0f * extents.z);
    shape.corners[2] = corner(2.0f * extents.x, 2.0f * extents.z);
    shape.corners[3] = corner(2.0f * extents.x, 0.0f);
    shape.bottom = position.y;
    shape.top = position.y + 2.0f * extents.y;
    return true;
}
