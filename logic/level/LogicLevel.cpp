#include "logic/level/LogicLevel.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "base/BaseStream.h"
#include "base/BaseString.h"
#include "logic/level/LogicObject.h"
#include "logic/level/LogicPath.h"
#include "navigation/NavMesh.h"

#include <algorithm>
#include <memory>

namespace Logic {

CLevel::CLevel(CNavMesh* mesh, uint32_t categoryCount) : mesh(mesh), categories(categoryCount) {}

CLevel::~CLevel()
{
    Clear();
}

void CLevel::Clear()
{
    for (CObjectTable& table : categories) {
        for (auto& entry : table) {
            for (CObject* object : entry.second)
                delete object;
        }
        table.clear();
    }
    for (auto& entry : paths)
        delete entry.second;
    paths.clear();
}

bool CLevel::ReadNavigationData(CBaseStreamIn& stream, CBaseProgress& progress)
{
    // The blob is taken whole before the mesh sees it, so the section goes
    // on where the navigation data ends whatever the mesh makes of it.
    uint32_t leading = 0;
    uint32_t size = 0;
    if (!BaseReadChecked(stream, leading) || !BaseReadCheckedCount(stream, size, 1))
        return false;
    CBaseMemoryStreamOut copy(8 + size);
    copy.WriteUInt32(leading).WriteUInt32(size);
    if (size > 0) {
        std::vector<uint8_t> blob(size);
        stream.Read(blob.data(), size);
        copy.Write(blob.data(), size);
    }
    if (mesh != nullptr) {
        CBaseMemoryStreamIn in(copy.GetBuffer(), copy.Tell(), false, false);
        // A tile that fails its checks leaves the mesh empty; the level loads on.
        mesh->Init(in, progress);
    }
    return true;
}

bool CLevel::Load(CBaseStreamIn& stream, CBaseProgress& progress)
{
    Clear();
    uint32_t version = 0;
    uint8_t hasNavigation = 0;
    if (!BaseReadChecked(stream, version) || !BaseReadChecked(stream, hasNavigation))
        return false;
    if (hasNavigation != 0 && !ReadNavigationData(stream, progress))
        return false;

    if (version >= kObjectsVersion) {
        uint32_t objectCount = 0;
        if (!BaseReadCheckedCount(stream, objectCount, 1))
            return false;
        for (uint32_t i = 0; i < objectCount; ++i) {
            std::unique_ptr<CObject> object(new CObject());
            if (!object->Read(stream) || object->category >= categories.size())
                return false;
            std::string key = object->name;
            BaseStringToLower(key);
            categories[object->category][key].push_back(object.release());
        }
    }
    if (version >= kPathsVersion) {
        uint32_t pathCount = 0;
        // A path record is at least 20 bytes: two values, an empty name, two counts.
        if (!BaseReadCheckedCount(stream, pathCount, 20))
            return false;
        for (uint32_t i = 0; i < pathCount; ++i) {
            std::unique_ptr<CPath> path(new CPath());
            if (!path->Read(stream, version))
                return false;
            CPath*& slot = paths[path->name];
            delete slot;
            slot = path.release();
        }
    }
    return true;
}

uint32_t CLevel::CollectObjects(uint32_t category, std::vector<CObject*>& out) const
{
    if (category >= categories.size())
        return 0;
    uint32_t count = 0;
    for (const auto& entry : categories[category]) {
        for (CObject* object : entry.second) {
            out.push_back(object);
            ++count;
        }
    }
    return count;
}

uint32_t CLevel::CollectObjectsOfKind(uint32_t category, uint16_t kind, std::vector<CObject*>& out) const
{
    if (category >= categories.size())
        return 0;
    uint32_t count = 0;
    for (const auto& entry : categories[category]) {
        for (CObject* object : entry.second) {
            if (object->kind != kind)
                continue;
            out.push_back(object);
            ++count;
        }
    }
    return count;
}

uint32_t CLevel::FindObjectsByName(uint32_t category, const std::string& name, std::vector<CObject*>& out) const
{
    if (category >= categories.size())
        return 0;
    std::string key = name;
    BaseStringToLower(key);
    const auto found = categories[category].find(key);
    if (found == categories[category].end())
        return 0;
    out.insert(out.end(), found->second.begin(), found->second.end());
    return uint32_t(found->second.size());
}

void CLevel::CollectLinkedIds(std::vector<uint32_t>& out) const
{
    for (const CObjectTable& table : categories) {
        for (const auto& entry : table) {
            for (const CObject* object : entry.second) {
                for (uint32_t id : object->idLists[0]) {
                    if (std::find(out.begin(), out.end(), id) == out.end())
                        out.push_back(id);
                }
            }
        }
    }
}

CPath* CLevel::FindPath(const std::string& name) const
{
    const auto found = paths.find(name);
    return found == paths.end() ? nullptr : found->second;
}

}  // namespace Logic
