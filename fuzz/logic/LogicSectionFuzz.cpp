// Drives the logic-section reader over arbitrary bytes into a level with the
// game's ten object categories and a real navigation mesh, then walks what
// loaded through the level's and objects' queries. What loaded is written
// again through the section writer and read into a second level, which must
// hold the same objects and paths, field for field. A mesh that loads must
// answer a nearest-polygon search quickly: a slow one is reported.
// fuzz max_len: 1048576
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "fuzz/logic/FuzzLogic.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicObject.h"
#include "logic/level/LogicPath.h"
#include "navigation/NavMeshRECAST.h"
#include "tools/ToolLogicSectionWriter.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "tools/game/ToolTutorialYard.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kCategories = 10;
constexpr double kSlowSearchSeconds = 0.25;

// The widest search box the game uses, from the middle of the tile.
void TimeNearestSearch(CNavMeshRECAST& mesh)
{
    CMatVector3 min, max;
    mesh.GetBounds(min, max);
    CMatVector3 position(0.5f * (min.x + max.x), 0.5f * (min.y + max.y), 0.5f * (min.z + max.z));
    uint32_t ref = 0;
    const auto start = std::chrono::steady_clock::now();
    mesh.FindNearestPolyWithExtents(position, ref, 7, 4);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    FuzzCheck(took.count() <= kSlowSearchSeconds);
}

bool SameBits(const CMatVector3& a, const CMatVector3& b)
{
    return std::memcmp(&a.x, &b.x, 4) == 0 && std::memcmp(&a.y, &b.y, 4) == 0 && std::memcmp(&a.z, &b.z, 4) == 0;
}

bool SameObject(const Logic::CObject& a, const Logic::CObject& b)
{
    bool same = a.id == b.id && a.category == b.category && a.kind == b.kind && a.value == b.value &&
                a.volume == b.volume && a.name == b.name && a.label == b.label && SameBits(a.position, b.position) &&
                SameBits(a.extents, b.extents) && SameBits(a.rotation.row0, b.rotation.row0) &&
                SameBits(a.rotation.row1, b.rotation.row1) && SameBits(a.rotation.row2, b.rotation.row2);
    for (int i = 0; i < Logic::CObject::kIdListCount; ++i)
        same = same && a.idLists[i] == b.idLists[i];
    return same;
}

SToolLogicSection SectionOf(const Logic::CLevel& level)
{
    SToolLogicSection section;
    for (uint32_t category = 0; category < level.GetCategoryCount(); ++category) {
        std::vector<Logic::CObject*> objects;
        level.CollectObjects(category, objects);
        for (const Logic::CObject* object : objects) {
            SToolLogicObject record;
            record.id = object->id;
            record.label = object->label;
            record.volume = uint8_t(object->volume);
            record.position = object->position;
            record.rotation = object->rotation;
            record.extents = object->extents;
            record.name = object->name;
            record.category = object->category;
            record.kind = object->kind;
            record.value = object->value;
            for (int i = 0; i < Logic::CObject::kIdListCount; ++i)
                record.idLists[i] = object->idLists[i];
            section.objects.push_back(record);
        }
    }
    for (const auto& [name, path] : level.GetPaths()) {
        SToolLogicPath record;
        record.value = path->value;
        record.id = path->id;
        record.name = path->name;
        record.label = path->label;
        record.points = path->points;
        record.values.assign(path->values.begin(), path->values.end());
        section.paths.push_back(record);
    }
    return section;
}

void CheckRoundTrip(const Logic::CLevel& level)
{
    const std::vector<uint8_t> written = ToolMakeLogicSection(SectionOf(level));
    Logic::CLevel reloaded(nullptr, kCategories);
    CBaseMemoryStreamIn in(written.data(), uint32_t(written.size()), false, false);
    CBaseProgress progress;
    FuzzCheck(reloaded.Load(in, progress) && in.IsEnd());
    for (uint32_t category = 0; category < kCategories; ++category) {
        std::vector<Logic::CObject*> before;
        std::vector<Logic::CObject*> after;
        level.CollectObjects(category, before);
        reloaded.CollectObjects(category, after);
        FuzzCheck(before.size() == after.size());
        for (size_t i = 0; i < before.size(); ++i)
            FuzzCheck(SameObject(*before[i], *after[i]));
    }
    FuzzCheck(level.GetPaths().size() == reloaded.GetPaths().size());
    for (const auto& [name, path] : level.GetPaths()) {
        const Logic::CPath* copy = reloaded.FindPath(name);
        FuzzCheck(copy != nullptr && copy->value == path->value && copy->id == path->id &&
                  copy->label == path->label && copy->values == path->values &&
                  copy->points.size() == path->points.size());
        for (size_t i = 0; i < path->points.size(); ++i)
            FuzzCheck(SameBits(copy->points[i], path->points[i]));
    }
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    SToolLogicObject box;
    box.id = 11;
    box.label = "door";
    box.position = CMatVector3(10.0f, 0.0f, 20.0f);
    box.rotation = CMatMatrix33::Identity;
    box.extents = CMatVector3(2.0f, 3.0f, 1.0f);
    box.name = "Door01";
    box.category = 3;
    box.kind = 2;
    box.value = 7;
    box.idLists[0] = {1, 2};
    box.idLists[5] = {9};
    SToolLogicObject sphere = box;
    sphere.id = 12;
    sphere.volume = 1;
    sphere.name = "Spot";
    sphere.category = 9;
    SToolLogicObject shortRecord;
    shortRecord.recordVersion = 6;
    SToolLogicPath path;
    path.value = 3;
    path.id = 40;
    path.name = "Patrol";
    path.label = "north";
    path.points = {CMatVector3(0.0f, 0.0f, 0.0f), CMatVector3(5.0f, 0.0f, 5.0f)};
    path.values = {{"speed", 2}, {"wait", 5}};

    for (uint32_t version = 1; version <= 4; ++version) {
        SToolLogicSection section;
        section.version = version;
        section.objects = {box, sphere, shortRecord};
        section.paths = {path};
        seeds.Add("version-" + std::to_string(version), ToolMakeLogicSection(section));
    }
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, 40.0f, 40.0f, 0.0f);
    std::vector<uint8_t> tile;
    if (builder.Build(tile)) {
        SToolLogicSection section;
        section.navigationData = ToolNavMakeData(tile);
        section.objects = {box};
        section.paths = {path};
        seeds.Add("with-navigation", ToolMakeLogicSection(section));
    }
    // The campaign level's section as the game reads it.
    seeds.Add("demo01", ToolMakeLogicSection(Tools::Demo::Campaign::LogicSection()));
    seeds.Add("tutorial", ToolMakeLogicSection(ToolTutorialYard::LogicSection()));
}

// The section versions at which objects and paths begin.
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzAddSectionVersions(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    static CNavMeshRECAST mesh("fuzz");
    Logic::CLevel level(&mesh, kCategories);
    CBaseMemoryStreamIn in(data, uint32_t(size), false, false);
    CBaseProgress progress;
    level.Load(in, progress);
    if (mesh.IsReady())
        TimeNearestSearch(mesh);

    std::vector<uint32_t> ids;
    level.CollectLinkedIds(ids);
    for (uint32_t category = 0; category < level.GetCategoryCount(); ++category) {
        std::vector<Logic::CObject*> objects;
        level.CollectObjects(category, objects);
        for (const Logic::CObject* object : objects) {
            std::vector<Logic::CObject*> named;
            level.FindObjectsByName(category, object->name, named);
            FuzzCheck(!named.empty());
            object->Contains(object->position);
            object->GetYaw();
        }
    }
    for (const auto& entry : level.GetPaths())
        FuzzCheck(level.FindPath(entry.first) == entry.second);
    CheckRoundTrip(level);
    return 0;
}
