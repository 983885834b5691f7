/*
 * Writes level logic sections in memory with the tool writers, reads them back through the level
 * and checks its lookups of objects and paths. Damaged or outdated sections go the same way, to
 * tell what makes a load fail from what is tolerated. Separate tests cover the geometry of a
 * single object and the marks its box leaves on a navigation mesh. The last ones follow a system
 * through loading and unloading a level, and check which read sizes are reported when a record is
 * too short.
 */
#include "logic/level/LogicLevel.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "logic/level/LogicObject.h"
#include "logic/level/LogicPath.h"
#include "logic/level/LogicRead.h"
#include "logic/level/LogicSystem.h"
#include "navigation/NavMeshRECAST.h"
#include "navigation/NavMoveEntities.h"
#include "tests/support/ReportingStream.h"
#include "tools/ToolLogicSectionWriter.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The number of object tables in a test level, so valid categories run from 0 to 9.
constexpr uint32_t kCategories = 10;

std::vector<uint8_t> FloorNavigationData()
{
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, 100.0f, 100.0f, 0.0f);
    std::vector<uint8_t> tile;
    EXPECT_TRUE(builder.Build(tile));
    return ToolNavMakeData(tile);
}

// Most fields derive from the id, so a test can tell which record it got back: id 1 has value 101,
// x position 1 and idLists[5] holding 901. The links go into idLists[0].
SToolLogicObject MakeObject(uint32_t id, const std::string& name, uint16_t category, uint16_t kind,
                            std::vector<uint32_t> linked = {})
{
    SToolLogicObject object;
    object.id = id;
    object.name = name;
    object.label = "label " + name;
    object.category = category;
    object.kind = kind;
    object.value = uint16_t(id + 100);
    object.position.Set(float(id), 2.0f, 3.0f);
    object.extents.Set(1.0f, 2.0f, 3.0f);
    object.idLists[0] = std::move(linked);
    object.idLists[5] = {900 + id};
    return object;
}

// The data is chosen for the lookups: two doors whose names differ in case and share link 10, and
// a crate that shares link 11 with the first door. The version decides how much of it reaches the
// bytes.
SToolLogicSection MakeSection(uint32_t version)
{
    SToolLogicSection section;
    section.version = version;
    section.navigationData = FloorNavigationData();
    section.objects = {
        MakeObject(1, "Door", 1, 4, {10, 11}),
        MakeObject(2, "crate", 2, 1, {11, 12}),
        MakeObject(3, "DOOR", 1, 5, {10, 13}),
        MakeObject(4, "spawn", 3, 0),
    };
    // An object of an older record version, which carries fewer fields. Nothing else is set, so
    // the reader has to supply defaults.
    SToolLogicObject old;
    old.recordVersion = 6;
    section.objects.push_back(old);
    SToolLogicPath patrol;
    patrol.value = 5;
    patrol.id = 42;
    patrol.name = "Route";
    patrol.label = "Patrol north";
    patrol.points = {{1.0f, 0.0f, 1.0f}, {50.0f, 0.0f, 1.0f}};
    patrol.values = {{"wait", 3}, {"speed", 2}};
    SToolLogicPath other;
    // Has neither label, points nor values, which covers the empty lists of a path.
    other.id = 43;
    other.name = "walk";
    section.paths = {patrol, other};
    return section;
}

// The stream reads straight from the caller's bytes and is gone when the call returns.
bool LoadSection(Logic::CLevel& level, const std::vector<uint8_t>& bytes)
{
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CBaseProgress progress;
    return level.Load(in, progress);
}

}  // namespace

TEST(LogicLevelTest, EveryVersionLoadsWhatItHolds)
{
    // Objects come with version 2, paths with 3, path labels with 4; version 0
    // is navigation data alone, and a later version reads as 4 does.
    for (uint32_t version : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(version);
        // Declared before the level, which keeps a plain pointer to it.
        CNavMeshRECAST mesh("level");
        Logic::CLevel level(&mesh, kCategories);
        ASSERT_TRUE(LoadSection(level, ToolMakeLogicSection(MakeSection(version))));
        EXPECT_TRUE(mesh.IsReady());
        std::vector<Logic::CObject*> objects;
        uint32_t total = 0;
        // The level is asked table by table, so the total counts an object wherever it was filed,
        // including the short record in category 0.
        for (uint32_t c = 0; c < kCategories; ++c)
            total += level.CollectObjects(c, objects);
        EXPECT_EQ(total, version >= 2 ? 5u : 0u);
        EXPECT_EQ(level.GetPaths().size(), version >= 3 ? 2u : 0u);
        if (version >= 3) {
            const Logic::CPath* route = level.FindPath("Route");
            ASSERT_NE(route, nullptr);
            EXPECT_EQ(route->id, 42u);
            // In version 3 the label is not part of the path and stays empty.
            EXPECT_EQ(route->label, version >= 4 ? "Patrol north" : "");
            ASSERT_EQ(route->points.size(), 2u);
            EXPECT_FLOAT_EQ(route->points[1].x, 50.0f);
            EXPECT_EQ(route->values.at("wait"), 3u);
            EXPECT_EQ(level.FindPath("route"), nullptr);  // path names keep their case
        }
    }
}

TEST(LogicLevelTest, ObjectTablesIgnoreCaseAndKeepReadOrder)
{
    CNavMeshRECAST mesh("level");
    Logic::CLevel level(&mesh, kCategories);
    ASSERT_TRUE(LoadSection(level, ToolMakeLogicSection(MakeSection(4))));

    std::vector<Logic::CObject*> doors;
    // The results come in the order the records were read: id 1, then id 3.
    EXPECT_EQ(level.FindObjectsByName(1, "dOoR", doors), 2u);
    ASSERT_EQ(doors.size(), 2u);
    EXPECT_EQ(doors[0]->id, 1u);
    EXPECT_EQ(doors[1]->id, 3u);
    EXPECT_EQ(doors[0]->name, "Door");
    EXPECT_EQ(doors[0]->label, "label Door");
    EXPECT_EQ(doors[0]->value, 101);
    EXPECT_EQ(doors[0]->idLists[5], std::vector<uint32_t>{901});

    std::vector<Logic::CObject*> none;
    EXPECT_EQ(level.FindObjectsByName(1, "window", none), 0u);
    EXPECT_EQ(level.FindObjectsByName(2, "door", none), 0u);
    // A category equal to the table count is out of range and finds nothing, rather than failing.
    EXPECT_EQ(level.FindObjectsByName(kCategories, "door", none), 0u);
    EXPECT_TRUE(none.empty());

    std::vector<Logic::CObject*> ofKind;
    EXPECT_EQ(level.CollectObjectsOfKind(1, 5, ofKind), 1u);
    EXPECT_EQ(ofKind[0]->id, 3u);

    // The short record lands in category 0 under the empty name with defaults.
    std::vector<Logic::CObject*> old;
    ASSERT_EQ(level.FindObjectsByName(0, "", old), 1u);
    EXPECT_EQ(old[0]->id, 0u);
    EXPECT_EQ(old[0]->rotation.row1.y, 1.0f);

    // The list grows while the objects are visited. Door 1 links {10, 11}; 11 is known, so 10 is
    // added. Door 3 links {10, 13} and now matches through 10, adding 13. The crate matches
    // through 11 and adds 12. Another visiting order could give another result.
    std::vector<uint32_t> ids{11};
    level.CollectLinkedIds(ids);
    // Table order: category 1 ("door": 1 then 3), then category 2 ("crate").
    EXPECT_EQ(ids, (std::vector<uint32_t>{11, 10, 13, 12}));

    // The pointers collected above must not be used from here on.
    level.Clear();
    std::vector<Logic::CObject*> after;
    EXPECT_EQ(level.CollectObjects(1, after), 0u);
    EXPECT_TRUE(level.GetPaths().empty());
}

TEST(LogicLevelTest, LaterPathOfSameNameReplacesEarlier)
{
    SToolLogicSection section = MakeSection(4);
    // Gives path 43 the name of path 42. The paths are kept by name, so one entry is left.
    section.paths[1].name = "Route";
    // A null mesh is accepted, and the section still loads although it contains navigation data.
    Logic::CLevel level(nullptr, kCategories);
    ASSERT_TRUE(LoadSection(level, ToolMakeLogicSection(section)));
    ASSERT_EQ(level.GetPaths().size(), 1u);
    EXPECT_EQ(level.FindPath("Route")->id, 43u);
}

TEST(LogicLevelTest, BadSectionsFail)
{
    const std::vector<uint8_t> good = ToolMakeLogicSection(MakeSection(4));
    // Every truncation fails, never crashes.
    for (size_t size = 0; size < good.size(); size += 7) {
        Logic::CLevel level(nullptr, kCategories);
        // Keeps the first size bytes. The lengths go up in steps of 7 and stop short of the whole
        // section, which would load.
        std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(size));
        EXPECT_FALSE(LoadSection(level, cut)) << size;
    }
    {
        SToolLogicSection section = MakeSection(4);
        // Tables run from 0 to 9, so 10 is the first category without one. The load fails as a
        // whole instead of skipping the object.
        section.objects[1].category = kCategories;  // no table for it
        Logic::CLevel level(nullptr, kCategories);
        EXPECT_FALSE(LoadSection(level, ToolMakeLogicSection(section)));
    }
    {
        // A huge object count is refused before anything is allocated for it.
        std::vector<uint8_t> bytes = {2, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
        Logic::CLevel level(nullptr, kCategories);
        EXPECT_FALSE(LoadSection(level, bytes));
    }
    {
        // A navigation blob longer than the section.
        std::vector<uint8_t> bytes = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 1, 2};
        Logic::CLevel level(nullptr, kCategories);
        EXPECT_FALSE(LoadSection(level, bytes));
    }
}

TEST(LogicLevelTest, BadNavigationDataLeavesMeshEmptyButLoadsObjects)
{
    SToolLogicSection section = MakeSection(2);
    section.navigationData = {0, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    CNavMeshRECAST mesh("level");
    Logic::CLevel level(&mesh, kCategories);
    // The load succeeds even though the mesh could not be initialised, so a caller has to ask the
    // mesh itself whether it is ready.
    ASSERT_TRUE(LoadSection(level, ToolMakeLogicSection(section)));
    EXPECT_FALSE(mesh.IsReady());
    std::vector<Logic::CObject*> objects;
    EXPECT_EQ(level.CollectObjects(3, objects), 1u);
}

TEST(LogicObjectTest, ContainsBoxesAndSpheres)
{
    Logic::CObject box;
    box.volume = Logic::CObject::kVolumeBox;
    // For a box the position is its lowest corner and not its middle, and the extents are half
    // sizes. It reaches from (10, 0, 20) to (12, 4, 26).
    box.position.Set(10.0f, 0.0f, 20.0f);
    box.extents.Set(1.0f, 2.0f, 3.0f);  // spans 2 x 4 x 6 from the corner
    struct SCase {
        CMatVector3 point;
        bool inside;
    };
    const SCase boxCases[] = {
        {{10.0f, 0.0f, 20.0f}, true},   {{12.0f, 4.0f, 26.0f}, true},  // far face included
        {{11.0f, 2.0f, 23.0f}, true},   {{12.01f, 1.0f, 21.0f}, false},
        {{9.99f, 1.0f, 21.0f}, false},  {{11.0f, -0.01f, 21.0f}, false},
    };
    for (const SCase& c : boxCases)
        EXPECT_EQ(box.Contains(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;

    // Turned a quarter about y, with a uniform scale of 2 on the rows.
    Logic::CObject turned = box;
    // The offset (0.5, 0.5, -0.5) gives 1 along every row, and 1 / 4 = 0.25 is within 2, 4 and 6.
    turned.rotation = CMatMatrix33(CMatVector3(0.0f, 0.0f, -2.0f), CMatVector3(0.0f, 2.0f, 0.0f),
                                   CMatVector3(2.0f, 0.0f, 0.0f));
    // Each local coordinate is the offset along its row over the squared scale (4).
    EXPECT_TRUE(turned.Contains(CMatVector3(10.0f + 0.5f, 0.5f, 20.0f - 0.5f)));
    // With +0.5 on z the first row gives 0.5 * -2 = -1, so the local x is -0.25 and falls before
    // the corner.
    EXPECT_FALSE(turned.Contains(CMatVector3(10.0f + 0.5f, 0.5f, 20.0f + 0.5f)));

    Logic::CObject sphere;
    sphere.volume = Logic::CObject::kVolumeSphere;
    sphere.position.Set(0.0f, 0.0f, 0.0f);
    // A sphere takes its radius from the x extent; y and z can stay 0.
    sphere.extents.Set(5.0f, 0.0f, 0.0f);
    EXPECT_TRUE(sphere.Contains(CMatVector3(0.0f, 4.99f, 0.0f)));
    // The sphere leaves out its surface, unlike the box, whose far faces belong to it.
    EXPECT_FALSE(sphere.Contains(CMatVector3(0.0f, 5.0f, 0.0f)));  // exactly at the radius

    Logic::CObject other = box;
    // Neither box nor sphere: such an object contains nothing, not even a point within its
    // extents.
    other.volume = 2;
    EXPECT_FALSE(other.Contains(CMatVector3(11.0f, 1.0f, 21.0f)));
}

TEST(LogicObjectTest, YawFromRotationRows)
{
    Logic::CObject object;
    EXPECT_FLOAT_EQ(object.GetYaw(), 0.0f);
    const float angle = 0.6f;
    // A turn about y: row0 = (c, 0, -s), row2 = (s, 0, c).
    object.rotation = CMatMatrix33(CMatVector3(std::cos(angle), 0.0f, -std::sin(angle)), CMatVector3(0.0f, 1.0f, 0.0f),
                                   CMatVector3(std::sin(angle), 0.0f, std::cos(angle)));
    // With m20 = sin(0.6) and m00 = cos(0.6) the result is -0.6.
    EXPECT_NEAR(object.GetYaw(), -angle, 1e-5f);  // atan2(-m20, m00)
    // Second row along x: atan2(m02, m22).
    object.rotation = CMatMatrix33(CMatVector3(0.0f, 0.0f, 1.0f), CMatVector3(1.0f, 0.0f, 0.0f),
                                   CMatVector3(0.0f, 1.0f, 0.0f));
    // With the second row along x the first formula no longer serves. Here m02 is 1 and m22 is 0,
    // which gives a quarter turn, about 1.571.
    EXPECT_NEAR(object.GetYaw(), std::atan2(1.0f, 0.0f), 1e-6f);
}

namespace {

// True when two convex outlines in the ground plane overlap, or come closer
// than the margin: no edge normal of either separates them.
bool Overlap2D(const std::vector<CMatVector2>& a, const std::vector<CMatVector2>& b, float margin)
{
    // The separating axis test: two convex shapes are apart exactly when the normal of some edge
    // of either shows a gap between their projections. It does not hold for concave outlines.
    for (const std::vector<CMatVector2>* shape : {&a, &b}) {
        const size_t n = shape->size();
        for (size_t i = 0; i < n; ++i) {
            const CMatVector2& p = (*shape)[i];
            const CMatVector2& q = (*shape)[(i + 1) % n];
            // The edge turned by a quarter. Its direction does not matter, because both shapes are
            // projected on the same axis.
            const CMatVector2 axis(q.y - p.y, p.x - q.x);
            // Consecutive points must differ, as the projections are divided by this length. The
            // division puts them in world units, so the margin is a true distance.
            const float length = axis.Length();
            float minA = 1e30f, maxA = -1e30f, minB = 1e30f, maxB = -1e30f;
            for (const CMatVector2& v : a) {
                minA = std::min(minA, (v.x * axis.x + v.y * axis.y) / length);
                maxA = std::max(maxA, (v.x * axis.x + v.y * axis.y) / length);
            }
            for (const CMatVector2& v : b) {
                minB = std::min(minB, (v.x * axis.x + v.y * axis.y) / length);
                maxB = std::max(maxB, (v.x * axis.x + v.y * axis.y) / length);
            }
            // One axis with a gap is enough to decide.
            if (minA > maxB + margin || minB > maxA + margin)
                return false;
        }
    }
    return true;
}

// A copy of one mesh polygon. The outline is flattened to the ground plane, so the y of a 2D point
// holds the world z.
struct SPolygon {
    uint32_t ref;
    CMatVector3 centroid;
    std::vector<CMatVector2> outline;
    uint16_t flags;
};

// Returns a snapshot: flags changed on the mesh later do not show in it, so it has to be taken
// after the marking.
std::vector<SPolygon> AllPolygons(CNavMesh& mesh)
{
    struct SVisitor : CNavMeshVisitor {
        void VisitPolygon(uint32_t ref, const CMatVector3& centroid, const std::vector<CMatVector3>& vertices,
                          uint8_t, uint8_t type, uint16_t flags) override
        {
            // Polygons of another type than 0 are left out of the comparison.
            if (type != 0)
                return;
            SPolygon polygon{ref, centroid, {}, flags};
            for (const CMatVector3& v : vertices)
                polygon.outline.emplace_back(v.x, v.z);
            polygons.push_back(polygon);
        }
        std::vector<SPolygon> polygons;
    } visitor;
    mesh.VisitPolygons(visitor);
    return visitor.polygons;
}

}  // namespace

TEST(LogicObjectTest, ABoxMarksThePolygonsItCoversOnTheNavigationMesh)
{
    // Stripes of areas 2 and 3 cross the floor and cut it into many small
    // polygons, all of them walkable.
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, 100.0f, 100.0f, 0.0f);
    // Starts at 4, 12 and so on up to 92: twelve stripes each way, 4 wide with gaps of 4.
    for (float at = 4.0f; at < 96.0f; at += 8.0f) {
        builder.MarkArea({0.0f, -1.0f, at}, {100.0f, 2.0f, at + 4.0f}, 2, 1);
        builder.MarkArea({at, -1.0f, 0.0f}, {at + 4.0f, 2.0f, 100.0f}, 3, 1);
    }
    std::vector<uint8_t> tile;
    ASSERT_TRUE(builder.Build(tile));
    const std::vector<uint8_t> data = ToolNavMakeData(tile);
    CNavMeshRECAST mesh("level");
    CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
    CBaseProgress progress;
    ASSERT_TRUE(mesh.Init(in, progress));

    // A crate turned by 0.5 about the vertical: its x axis points to (c, 0, s).
    Logic::CObject crate;
    const float yaw = 0.5f;
    // The corner lies 1 below the floor and the box is 10 high, so the floor at height 0 passes
    // through it.
    crate.position.Set(38.0f, -1.0f, 38.0f);
    crate.rotation = CMatMatrix33(CMatVector3(std::cos(yaw), 0.0f, std::sin(yaw)), CMatVector3(0.0f, 1.0f, 0.0f),
                                  CMatVector3(-std::sin(yaw), 0.0f, std::cos(yaw)));
    crate.extents.Set(10.0f, 5.0f, 4.0f);
    // The signs differ from a plain turn about y: row2.x is -sin(0.5), so atan2(-m20, m00) gives
    // +0.5.
    ASSERT_NEAR(crate.GetYaw(), yaw, 1e-6f);
    std::vector<CMatVector2> rectangle;
    // The four corners of the base in order around it, since Overlap2D takes neighbouring points
    // as edges. Half sizes 10 and 4 make a base of 20 by 8.
    for (const CMatVector3& local : {CMatVector3(0.0f, 0.0f, 0.0f), CMatVector3(0.0f, 0.0f, 8.0f),
                                     CMatVector3(20.0f, 0.0f, 8.0f), CMatVector3(20.0f, 0.0f, 0.0f)}) {
        const CMatVector3 offset = crate.rotation.TransformVector(local);
        rectangle.emplace_back(crate.position.x + offset.x, crate.position.z + offset.z);
    }

    // Sets bit 16. The query in the loop is given the same 512 and false, so that its answers can
    // be compared with the marks.
    mesh.SetObjectAreaFlags(crate, 16, true, 512, false);
    int marked = 0;
    int inside = 0;
    const std::vector<SPolygon> polygons = AllPolygons(mesh);
    for (const SPolygon& polygon : polygons) {
        SCOPED_TRACE(polygon.ref);
        const bool isMarked = (polygon.flags & 16) != 0;
        marked += isMarked ? 1 : 0;
        // A polygon whose middle the box contains is marked; a marked
        // polygon reaches into the box.
        if (crate.Contains(polygon.centroid)) {
            ++inside;
            // The check goes one way: a polygon can be marked with its middle outside the box,
            // when just a part of it reaches in.
            EXPECT_TRUE(isMarked);
        }
        if (isMarked) {
            EXPECT_TRUE(Overlap2D(polygon.outline, rectangle, 0.01f));
        }
        // The query has to agree with the marking for each polygon, marked or not.
        EXPECT_EQ(mesh.IsPolyInObjectArea(polygon.ref, crate, 512, false), isMarked);
    }
    // Makes sure that the loop really met polygons inside the box; with none the check for them
    // would pass unnoticed.
    EXPECT_GE(inside, 2);
    // Guards against a marking that simply takes in the whole floor.
    EXPECT_LT(marked, int(polygons.size()) / 2);

    // A sphere covers no polygons.
    Logic::CObject ball = crate;
    ball.volume = Logic::CObject::kVolumeSphere;
    CMatVector3 position;
    float ballYaw = 0.0f;
    CMatVector3 extents;
    // Without a box to project there is no area, so the toggle below must leave bit 8 clear on
    // every polygon.
    EXPECT_FALSE(ball.GetNavAreaBox(position, ballYaw, extents));
    mesh.ToggleObjectAreaFlags(ball, 8, 512, false);
    for (const SPolygon& polygon : AllPolygons(mesh))
        EXPECT_EQ(mesh.GetPolyFlags(polygon.ref) & 8, 0);
}

TEST(LogicSystemTest, LevelAndMoverLifecycle)
{
    Logic::CSystem system("tactical");
    // The mesh exists from construction on, while level and mover come with LoadLevel and go with
    // UnloadLevel.
    ASSERT_NE(system.GetNavMesh(), nullptr);
    EXPECT_EQ(system.GetLevel(), nullptr);
    EXPECT_EQ(system.GetMover(), nullptr);
    CBaseProgress progress;
    system.LoadLevel(progress);
    ASSERT_NE(system.GetLevel(), nullptr);
    ASSERT_NE(system.GetMover(), nullptr);
    // The system was given no object categories, so its level has no tables. That is why the
    // section below is of version 1, which holds no objects; an object would find no table and
    // fail the load.
    EXPECT_EQ(system.GetLevel()->GetCategoryCount(), 0u);

    // The level's data initialises the system's mesh, and the mover made
    // before it walks on it.
    SToolLogicSection section = MakeSection(1);
    const std::vector<uint8_t> bytes = ToolMakeLogicSection(section);
    ASSERT_TRUE(LoadSection(*system.GetLevel(), bytes));
    // A returned entity shows that the mover uses the system's own mesh, since that mesh held no
    // data when the mover was made.
    CNavMoveEntity* entity = system.GetMover()->AddEntity(0, CMatVector3(20.0f, 0.0f, 20.0f));
    ASSERT_NE(entity, nullptr);
    // The caller holds a reference of its own and gives it back before the level is loaded again.
    entity->Release();

    system.LoadLevel(progress);  // again: the old level goes first
    EXPECT_NE(system.GetLevel(), nullptr);
    system.UnloadLevel();
    EXPECT_EQ(system.GetLevel(), nullptr);
    EXPECT_EQ(system.GetMover(), nullptr);
}

// Lengths a record cannot hold are short reads the stream hears of.
TEST(LogicReadRefusals, AreReportedToTheStream)
{
    {
        CReportingStream in(std::vector<uint8_t>{0, 0, 0, 0, 0, 0});
        CMatVector3 point(1, 2, 3);
        EXPECT_FALSE(Logic::LogicReadVector(in, point));
        // A failed read leaves the caller's vector as it was, with nothing partly written.
        EXPECT_EQ(1.0f, point.x);
        // The size reported is the 12 bytes asked for, not the 6 that were there.
        EXPECT_EQ((std::vector<uint32_t>{12}), in.failures);
    }
    {
        // value, id, empty name, then 2 points and 1 value in 4 bytes.
        CReportingStream in(std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 9, 9, 9, 9});
        Logic::CPath path;
        EXPECT_FALSE(path.Read(in, 3));
        // The lengths are checked before the lists are filled, so no half-read points remain.
        EXPECT_TRUE(path.points.empty());
        // One check covers both lists: 2 points of 12 bytes and 1 value of 8 bytes need 32, and 4
        // are left.
        EXPECT_EQ((std::vector<uint32_t>{2 * 12 + 8}), in.failures);
    }
}
