// A loaded level's logic: the objects and paths that the level editor
// placed, read from the logic section of the level's data stream, which also
// carries the navigation data for the system's mesh.
#pragma once

#include "math/MatVolume.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CBaseProgress;
class CBaseStreamIn;
class CNavMesh;

namespace Logic {

class CObject;
class CPath;

class CLevel {
public:
    // The first versions of the logic section that hold objects, paths and
    // path labels; every later version reads as the last of these.
    static constexpr uint32_t kObjectsVersion = 2;
    static constexpr uint32_t kPathsVersion = 3;

    // The mesh is the system's and outlives the level.
    CLevel(CNavMesh* mesh, uint32_t categoryCount);
    virtual ~CLevel();
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    // Reads a logic section: navigation data into the mesh, then objects
    // (version 2 on) and paths (version 3 on). False for a short section, a
    // count or length beyond the data, or an object whose category the level
    // has no table for; what was read before stays.
    virtual bool Load(CBaseStreamIn& stream, CBaseProgress& progress);
    void Clear();

    // Each appends in table order (lower-cased name, then read order) and
    // returns how many it appended; 0 for a category outside the tables.
    uint32_t CollectObjects(uint32_t category, std::vector<CObject*>& out) const;
    uint32_t CollectObjectsOfKind(uint32_t category, uint16_t kind, std::vector<CObject*>& out) const;
    // The name is compared without regard to case.
    uint32_t FindObjectsByName(uint32_t category, const std::string& name, std::vector<CObject*>& out) const;
    // Every id of every object's first id list, each once, in first-seen order.
    void CollectLinkedIds(std::vector<uint32_t>& out) const;

    // Null when no path bears the name (compared as stored).
    CPath* FindPath(const std::string& name) const;
    const std::map<std::string, CPath*>& GetPaths() const { return paths; }
    uint32_t GetCategoryCount() const { return uint32_t(categories.size()); }
    CNavMesh* GetNavMesh() const { return mesh; }
    const CMatBox& GetBounds() const { return bounds; }
    void SetBounds(const CMatBox& box) { bounds = box; }

private:
    using CObjectTable = std::map<std::string, std::vector<CObject*>>;

    bool ReadNavigationData(CBaseStreamIn& stream, CBaseProgress& progress);

    CNavMesh* mesh;
    std::vector<CObjectTable> categories;
    std::map<std::string, CPath*> paths;
    CMatBox bounds;
};

}  // namespace Logic
