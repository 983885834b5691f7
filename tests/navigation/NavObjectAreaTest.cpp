/*
 * Checks how an area object, a box standing on the navigation mesh, selects polygons, and how
 * toggling, setting and marking change their flags. Each test gets a fresh test level from the
 * fixture, looks up polygons by position, changes flags through the mesh and reads them back.
 * Listeners registered on the mesh record each notification, and one of them reads the doorway's
 * flags during the call, which shows the order of notice and change. The later tests join this to
 * path finding, where changed flags open or close a route.
 */
#include "navigation/NavPath.h"
#include "navigation/NavQueryFilter.h"
#include "tests/navigation/NavTestMesh.h"

#include <algorithm>

namespace {

using namespace navtest;

// With a mesh it also samples doorway A's flags inside the callback; without one it only counts
// and records calls.
class CRecordingListener : public CNavMeshListener {
public:
    explicit CRecordingListener(CNavMesh* mesh = nullptr) : mesh(mesh) {}
    void OnObjectAreaFlagsChanged(const CNavAreaObject& object, uint16_t flags) override
    {
        // The address is kept, not a copy, so tests can check that the very object passed in is
        // reported. The object must outlive the recorded calls.
        calls.push_back({&object, flags});
        // Listeners hear of a change before the polygons change.
        if (mesh)
            flagsSeen.push_back(mesh->GetPolyFlags(RefAt(kDoorA)));
    }
    // Needs a non-null mesh, which the check in the callback ensures.
    uint32_t RefAt(CMatVector3 position) const
    {
        uint32_t ref = 0;
        mesh->FindNearestPoly(position, ref, 7, kNavVerticalSearchExtents);
        return ref;
    }
    struct SCall {
        const CNavAreaObject* object;
        uint16_t flags;
    };
    // Not owned. Null leaves flagsSeen empty.
    CNavMesh* mesh;
    std::vector<SCall> calls;
    std::vector<uint16_t> flagsSeen;
};

// The doorway A object: a corner at (96, 0, 20), spanning 8 by 12.
const CTestAreaObject kDoorObject(CMatVector3(96.0f, 0.0f, 20.0f), 0.0f, CMatVector3(4.0f, 15.0f, 6.0f));
// A larger box round the doorway that also covers plain ground (area 1).
const CTestAreaObject kWideObject(CMatVector3(86.0f, 0.0f, 16.0f), 0.0f, CMatVector3(14.0f, 15.0f, 10.0f));

// GoogleTest builds a new fixture for each test, so flags changed in one test do not reach the
// next.
class NavObjectArea : public ::testing::Test {
protected:
    uint32_t RefAt(CMatVector3 position)
    {
        uint32_t ref = 0;
        // Preset 7 excludes no flags, so the lookup still finds a doorway that is closed or
        // locked.
        EXPECT_TRUE(mesh->FindNearestPoly(position, ref, 7, kNavVerticalSearchExtents));
        return ref;
    }
    // Flags of every polygon, in visiting order.
    std::vector<uint16_t> AllFlags()
    {
        struct SVisitor : CNavMeshVisitor {
            void VisitPolygon(uint32_t, const CMatVector3&, const std::vector<CMatVector3>&, uint8_t, uint8_t,
                              uint16_t polyFlags) override
            {
                flags.push_back(polyFlags);
            }
            std::vector<uint16_t> flags;
        } visitor;
        // Two snapshots can be compared element by element because the mesh is visited the same
        // way each time.
        mesh->VisitPolygons(visitor);
        return visitor.flags;
    }

    std::unique_ptr<CNavMeshRECAST> mesh = LoadTestLevel();
};

TEST(NavObjectAreaShape, CornersFollowTheYawFromThePositionCorner)
{
    SNavObjectAreaShape shape;
    ASSERT_TRUE(NavBuildObjectAreaShape(
        CTestAreaObject(CMatVector3(10.0f, 2.0f, 20.0f), 0.0f, CMatVector3(1.0f, 3.0f, 2.0f)), shape));
    // The extents are half sizes: (1, 3, 2) gives a box 2 wide in x and 4 deep in z, so the
    // corners run from (10, 20) to (12, 24), and the top is 2 + 2 * 3 = 8.
    const CMatVector3 expected[4] = {{10, 2, 20}, {10, 2, 24}, {12, 2, 24}, {12, 2, 20}};
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(shape.corners[i].Distance(expected[i]), 1e-5f) << i;
    EXPECT_EQ(shape.bottom, 2.0f);
    EXPECT_EQ(shape.top, 8.0f);

    // A quarter turn takes the object's x axis to +z and its z axis to -x.
    ASSERT_TRUE(NavBuildObjectAreaShape(
        CTestAreaObject(CMatVector3(10.0f, 2.0f, 20.0f), MatHalfPi, CMatVector3(1.0f, 3.0f, 2.0f)), shape));
    // The 4 units of depth now run towards -x, from 10 to 6, and the 2 units of width towards +z,
    // from 20 to 22. The position stays the first corner.
    const CMatVector3 turned[4] = {{10, 2, 20}, {6, 2, 20}, {6, 2, 22}, {10, 2, 22}};
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(shape.corners[i].Distance(turned[i]), 1e-5f) << i;

    // An object whose last argument is false has no box shape, so building one fails.
    EXPECT_FALSE(NavBuildObjectAreaShape(CTestAreaObject(CMatVector3(), 0.0f, CMatVector3(5, 5, 5), false), shape));
}

TEST_F(NavObjectArea, PolygonsUnderTheObjectAreInItsArea)
{
    EXPECT_TRUE(mesh->IsPolyInObjectArea(RefAt(kDoorA), kDoorObject, 64, false));
    EXPECT_TRUE(mesh->IsPolyInObjectArea(RefAt(kDoorA), kDoorObject, 64, true));
    EXPECT_FALSE(mesh->IsPolyInObjectArea(RefAt(kWestOpen), kDoorObject, 64, false));
    // The same polygon and object with 0 in place of 64 give false.
    EXPECT_FALSE(mesh->IsPolyInObjectArea(RefAt(kDoorA), kDoorObject, 0, false));
    const CTestAreaObject sphere(kDoorObject.position, 0.0f, kDoorObject.extents, false);
    EXPECT_FALSE(mesh->IsPolyInObjectArea(RefAt(kDoorA), sphere, 64, false));
    // The box starts at height 40, far above the doorway floor, so the same x and z are not
    // enough.
    const CTestAreaObject offMesh(CMatVector3(96.0f, 40.0f, 20.0f), 0.0f, kDoorObject.extents);
    EXPECT_FALSE(mesh->IsPolyInObjectArea(RefAt(kDoorA), offMesh, 64, false));
}

TEST_F(NavObjectArea, TheSameAreaFlagKeepsOnlyTheStartPolygonsArea)
{
    // The wide box starts on the doorway strip (area 2) and also covers area-1 ground.
    const uint32_t plain = RefAt(CMatVector3(90.0f, 0.0f, 26.0f));
    ASSERT_EQ(mesh->GetPolyArea(plain), 1);
    EXPECT_TRUE(mesh->IsPolyInObjectArea(plain, kWideObject, 64, false));
    EXPECT_FALSE(mesh->IsPolyInObjectArea(plain, kWideObject, 64, true));
    EXPECT_TRUE(mesh->IsPolyInObjectArea(RefAt(kDoorA), kWideObject, 64, true));

    // With the same-area argument true, only the doorway strip gains the locked flag; the area-1
    // ground in the same box keeps its flags.
    mesh->ToggleObjectAreaFlags(kWideObject, kNavPolyLocked, 64, true);
    EXPECT_EQ(mesh->GetPolyFlags(plain), kNavPolyWalkable);
    EXPECT_EQ(mesh->GetPolyFlags(RefAt(kDoorA)), kNavPolyWalkable | kNavPolyClosed | kNavPolyLocked);
}

TEST_F(NavObjectArea, TogglingTwiceRestoresTheFlagsAndListenersHearOfIt)
{
    CRecordingListener listener(mesh.get());
    CRecordingListener other;
    mesh->AddListener(&listener);
    mesh->AddListener(&other);
    const std::vector<uint16_t> before = AllFlags();
    const uint32_t door = RefAt(kDoorA);

    // Each bit flips on its own: 1 | 8 toggled with 8 | 16 becomes 1 | 16, and the second call
    // turns it back into 1 | 8.
    mesh->ToggleObjectAreaFlags(kDoorObject, kNavPolyClosed | kNavPolyLocked, 64, false);
    EXPECT_EQ(mesh->GetPolyFlags(door), kNavPolyWalkable | kNavPolyLocked);
    EXPECT_NE(AllFlags(), before);
    mesh->ToggleObjectAreaFlags(kDoorObject, kNavPolyClosed | kNavPolyLocked, 64, false);
    EXPECT_EQ(AllFlags(), before);

    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[0].object, &kDoorObject);
    EXPECT_EQ(listener.calls[0].flags, kNavPolyClosed | kNavPolyLocked);
    // Each sample shows the flags from before its own toggle, so the second one equals the result
    // of the first.
    EXPECT_EQ(listener.flagsSeen[0], kNavPolyWalkable | kNavPolyClosed);
    EXPECT_EQ(listener.flagsSeen[1], kNavPolyWalkable | kNavPolyLocked);
    EXPECT_EQ(other.calls.size(), 2u);

    // With the doorway open (flag 8 toggled off), preset 1 goes through it.
    CNavPath path(kWestOpen, kEastOpen);
    mesh->ToggleObjectAreaFlags(kDoorObject, kNavPolyClosed, 64, true);
    ASSERT_TRUE(mesh->FindPath(path, 1));
    EXPECT_EQ(path.GetCount(), 2u);
}

TEST_F(NavObjectArea, SettingAndClearingChangeOnlyPolygonsWithNoneOrAllOfTheFlags)
{
    const uint32_t door = RefAt(kDoorA);
    const uint16_t both = kNavPolyClosed | kNavPolyLocked;
    // One call and the doorway flags expected after it.
    struct SStep {
        uint16_t flags;
        bool set;
        uint16_t expected;
    };
    // The doorway starts with walkable | closed.
    const SStep steps[] = {
        {both, true, 1 | 8},          // has one of them: unchanged
        {both, false, 1 | 8},         // has not both: unchanged
        {kNavPolyLocked, true, 1 | 8 | 16},
        {kNavPolyLocked, true, 1 | 8 | 16},  // already set
        {both, false, 1},
        {both, false, 1},
        {both, true, 1 | 8 | 16},
    };
    // The steps share one mesh, so each starts from the flags the last one left, and their order
    // matters. Setting needs none of the given flags present and clearing needs all of them: 1 | 8
    // | 16 loses both in the fifth step, and the sixth finds nothing to clear.
    for (const SStep& step : steps) {
        mesh->SetObjectAreaFlags(kDoorObject, step.flags, step.set, 64, true);
        EXPECT_EQ(mesh->GetPolyFlags(door), step.expected) << step.flags << (step.set ? " set" : " clear");
    }
}

TEST_F(NavObjectArea, ASphereChangesNothingButListenersStillHear)
{
    CRecordingListener listener;
    mesh->AddListener(&listener);
    const CTestAreaObject sphere(kDoorObject.position, 0.0f, kDoorObject.extents, false);
    const std::vector<uint16_t> before = AllFlags();
    // No polygon is selected, yet both calls notify, so the listener ends with two records.
    mesh->ToggleObjectAreaFlags(sphere, kNavPolyLocked, 64, false);
    mesh->SetObjectAreaFlags(sphere, kNavPolyLocked, true, 64, false);
    EXPECT_EQ(AllFlags(), before);
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[1].object, &sphere);
}

TEST_F(NavObjectArea, ListenersAreKeptInOrderAndRemovedOneEntryAtATime)
{
    CRecordingListener first;
    CRecordingListener second;
    mesh->AddListener(&first);
    mesh->AddListener(&second);
    // The same listener may be registered twice and then hears each notice twice.
    mesh->AddListener(&first);
    mesh->NotifyListeners(kDoorObject, 8);
    EXPECT_EQ(first.calls.size(), 2u);
    EXPECT_EQ(second.calls.size(), 1u);
    // Removes one of the two entries, so the next notice takes this listener from 2 calls to 3.
    // Removing the second listener again, when it is no longer registered, does no harm.
    mesh->RemoveListener(&first);
    mesh->RemoveListener(&second);
    mesh->RemoveListener(&second);
    mesh->NotifyListeners(kDoorObject, 8);
    EXPECT_EQ(first.calls.size(), 3u);
    EXPECT_EQ(second.calls.size(), 1u);
}

TEST_F(NavObjectArea, ThePresetForMarkedRegionsFollowsMarkConnectedPolys)
{
    CNavPath path(kWestOpen, kEastOpen);
    // Preset 5 accepts only marked polygons, and none is marked yet.
    EXPECT_FALSE(mesh->FindPath(path, 5));

    // Preset 3 leaves out the closed doorway and flag-2 ground.
    ASSERT_TRUE(mesh->MarkConnectedPolys(kWestOpen, 3, kNavPolyMarked));
    EXPECT_EQ(mesh->GetPolyFlags(RefAt(kWestOpen)), kNavPolyMarked | kNavPolyWalkable);
    EXPECT_EQ(mesh->GetPolyFlags(RefAt(kDoorA)), kNavPolyWalkable | kNavPolyClosed);
    EXPECT_EQ(mesh->GetPolyFlags(RefAt(PatchCentre(kFlagPatches[0], 47.5f))), 1 | 2);
    // Marking adds its flag: the flag-16 patch keeps its 16.
    EXPECT_EQ(mesh->GetPolyFlags(RefAt(PatchCentre(kFlagPatches[2], 47.5f))), kNavPolyMarked | kNavPolyWalkable | 16);

    ASSERT_TRUE(mesh->FindPath(path, 5));
    EXPECT_GT(path.GetCount(), 2u);
    // Doorway A was left unmarked, so the route must go round by the other doorway, at z above 65.
    bool throughDoorB = false;
    for (const SNavPathPoint& point : path.GetPoints())
        throughDoorB = throughDoorB || point.position.z > 65.0f;
    EXPECT_TRUE(throughDoorB);

    // Marking spreads over connected ground only, so the island stays unmarked and out of reach
    // for this preset.
    CNavPath toIsland(kWestOpen, kIsland);
    EXPECT_FALSE(mesh->FindPath(toIsland, 5));
    // The start is 20 units above the platform and bridge tops, so there is no polygon to spread
    // from.
    EXPECT_FALSE(mesh->MarkConnectedPolys(CMatVector3(50.0f, 40.0f, 26.0f), 3, kNavPolyMarked));
}

}  // namespace
