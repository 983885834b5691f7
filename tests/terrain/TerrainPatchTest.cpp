// Patches: the record as read (heights as stored, all else by the stream's
// byte order), the heightfield actor with its materials, slope and floor
// slab, the floor switch, and heights across the border links.
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "terrain/TerrainPattern.h"
#include "tests/terrain/TerrainTestSupport.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>

namespace {

using namespace terraintest;
using PatchGround::CPatch;
using Tools::ETerrainPatchDamage;

// Collects what a layout enumerates. Each visit appends a word and a space to kinds, so one string
// comparison checks kinds, number and order at once, as in "heightfield box ". The numbers are
// overwritten on each visit, so with two boxes the last one would remain.
class CShapes : public CPskShapeVisitor {
public:
    void VisitBox(uint16_t, const CMatMatrix43& pose, const CMatVector3& extents) override
    {
        kinds += "box ";
        boxPose = pose;
        boxExtents = extents;
    }
    void VisitSphere(uint16_t, const CMatMatrix43&, float) override { kinds += "sphere "; }
    void VisitCapsule(uint16_t, const CMatMatrix43&, float, float) override { kinds += "capsule "; }
    void VisitHeightField(uint16_t, const CMatMatrix43&, const CMatVector3&, uint32_t fieldRows,
                          uint32_t fieldColumns, const std::vector<float>&) override
    {
        kinds += "heightfield ";
        rows = fieldRows;
        columns = fieldColumns;
    }
    void VisitTriangleMesh(uint16_t, const CMatMatrix43&, const std::vector<uint32_t>&,
                           const std::vector<CMatVector3>&) override
    {
        kinds += "mesh ";
    }

    std::string kinds;
    CMatMatrix43 boxPose;
    CMatVector3 boxExtents;
    uint32_t rows = 0, columns = 0;
};

CShapes ShapesOf(const CPatch& patch)
{
    CShapes shapes;
    patch.GetLayout()->EnumerateShapes(shapes);
    return shapes;
}

// Lays out patches whose bases differ, so that a height taken over without correcting for the base
// shows: 300 and 200 in row 0, 353 and 253 in row 1. A fifth column in row 0 would reach -100 and
// wrap in uint16_t, so keep grids to four columns.
Tools::STerrainGrid Grid(uint32_t columns, uint32_t rows, uint8_t cellsX, uint8_t cellsZ)
{
    Tools::STerrainGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.cellsX = cellsX;
    grid.cellsZ = cellsZ;
    grid.originX = 10.0f;
    grid.originZ = -35.0f;
    grid.heightAt = UnevenHeight;
    grid.baseOf = [](uint32_t column, uint32_t row) { return uint16_t(300 + 53 * row - 100 * column); };
    grid.slotOf = [](uint32_t, uint32_t, uint32_t cx, uint32_t cy) { return uint8_t((cx + 2 * cy) % 4); };
    return grid;
}

// A row has one more vertex than cells, hence the stride: at width 3, vertex (2, 1) is element 6.
// The value is relative to the patch's height base, and the coordinates are not range checked.
int32_t RawAt(const CPatch& patch, int32_t x, int32_t y)
{
    return patch.GetHeights()[size_t(y) * (patch.GetWidth() + 1u) + size_t(x)];
}

// World x and z of grid vertex (x, y).
CMatVector3 VertexPosition(const CPatch& patch, float x, float y)
{
    // Grid y runs against world z. With two rows of cells and origin z -35, y = 0 lies at z = -25
    // and y = 2 at -35. The height is left at 0; callers use x and z.
    return CMatVector3(patch.GetOrigin().x + x * kCellSize, 0.0f,
                       patch.GetOrigin().z + (float(patch.GetHeightCells()) - y) * kCellSize);
}

TEST_F(TerrainTest, OneByOnePatchHasFourBorderVerticesAndOneCellMaterial)
{
    Tools::STerrainSection section = BasicSection();
    Tools::STerrainGrid grid = Grid(1, 1, 1, 1);
    // The single cell uses slot 2, so slots 0, 1 and 3 are named by no cell. Their ground material
    // still comes first in the list below, which shows that the list is built from the pattern
    // slots in order and not from the cells.
    grid.slotOf = [](uint32_t, uint32_t, uint32_t, uint32_t) { return uint8_t(2); };
    section.patches = Tools::TerrainPatchGrid(grid);
    section.patches[0].patterns[2] = 1;  // rock; the other slots ground
    ASSERT_TRUE(Load(section));
    const CPatch& patch = *Patch(0);
    EXPECT_EQ(patch.GetHeights().size(), 4u);
    EXPECT_EQ(patch.GetCellSlots().size(), 1u);
    EXPECT_EQ(patch.GetBorderLinks().size(), 4u);
    EXPECT_EQ(patch.BorderNumber(0, 0), 0);
    EXPECT_EQ(patch.BorderNumber(1, 0), 1);
    EXPECT_EQ(patch.BorderNumber(0, 1), 2);
    EXPECT_EQ(patch.BorderNumber(1, 1), 3);
    EXPECT_EQ(patch.GetMaterials(), (std::vector<CPskMaterial*>{ground, rock}));
    const CShapes shapes = ShapesOf(patch);
    EXPECT_EQ(shapes.kinds, "heightfield ");
    EXPECT_EQ(shapes.rows, 2u);
    EXPECT_EQ(shapes.columns, 2u);
    // Both triangles near every corner carry the cell's material.
    for (float x : {0.1f, 0.9f}) {
        for (float y : {0.1f, 0.9f}) {
            const CMatVector3 at = VertexPosition(patch, x, y);
            const CPskRaycastHit hit = physics->RaycastClosest(CMatVector3(at.x, 500.0f, at.z),
                                                               CMatVector3(0, -1, 0), kTerrainGroupMask, 1000.0f,
                                                               false);
            ASSERT_TRUE(hit.hit) << x << " " << y;
            EXPECT_EQ(hit.materialId, kRockId) << x << " " << y;
            EXPECT_EQ(hit.group, 9u);
        }
    }
}

TEST_F(TerrainTest, FourSlotsOfOnePatternGiveOneMaterialAtIndexZero)
{
    Tools::STerrainSection section = BasicSection();
    Tools::STerrainGrid grid = Grid(1, 1, 3, 2);
    grid.patterns[0] = grid.patterns[1] = grid.patterns[2] = grid.patterns[3] = 1;
    section.patches = Tools::TerrainPatchGrid(grid);
    ASSERT_TRUE(Load(section));
    EXPECT_EQ(Patch(0)->GetMaterials(), (std::vector<CPskMaterial*>{rock}));
    // The middle of cell (2, 0), whose slot is 2. Taking the slot itself as a material index would
    // point past the one-entry list.
    const CMatVector3 at = VertexPosition(*Patch(0), 2.5f, 0.5f);
    const CPskRaycastHit hit = physics->RaycastClosest(CMatVector3(at.x, 500.0f, at.z), CMatVector3(0, -1, 0),
                                                       kTerrainGroupMask, 1000.0f, false);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.materialId, kRockId);
}

TEST_F(TerrainTest, EachPatchTakesItsOwnPatternsMaterialsAndARebuildLooksThemUpAgain)
{
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(3, 1, 2, 2));
    const int16_t patterns[3][4] = {{1, 1, 1, 1}, {0, 0, 0, 0}, {2, 1, 0, 1}};
    for (size_t i = 0; i < 3; ++i)
        std::copy(std::begin(patterns[i]), std::end(patterns[i]), section.patches[i].patterns);
    ASSERT_TRUE(Load(section));
    EXPECT_EQ(Patch(0)->GetMaterials(), (std::vector<CPskMaterial*>{rock}));
    EXPECT_EQ(Patch(1)->GetMaterials(), (std::vector<CPskMaterial*>{ground}));
    // "moonstone" is no physics material yet: ground in its place.
    EXPECT_EQ(Patch(2)->GetMaterials(), (std::vector<CPskMaterial*>{ground, rock}));
    // A material made after the load is found when the patch is rebuilt.
    CPskMaterial* moonstone = physics->CreateMaterial("moonstone");
    // Switching the floor box on is a change, and a change makes the patch rebuild its actor and
    // look its materials up by name again.
    Patch(2)->SetFloor(3.0f, true);
    // Slots 2, 1, 0, 1 now resolve to moonstone, rock, ground, rock, so ground moves from index 0
    // to index 2. Before, slots 0 and 2 both gave ground and shared index 0.
    EXPECT_EQ(Patch(2)->GetMaterials(), (std::vector<CPskMaterial*>{moonstone, rock, ground}));
    // The rebuilt patch still lists moonstone, so the world goes first and the test's own
    // reference is released after it.
    world.reset();
    moonstone->Release();
}

TEST_F(TerrainTest, ABorderTableLongerThanOneReadBlockIsReadWhole)
{
    // 2 * 40 + 2 * 2 = 84 links: more than one block of 64.
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(1, 1, 40, 2));
    std::vector<std::array<uint8_t, 4>>& written = section.patches[0].borderLinks;
    ASSERT_EQ(written.size(), 84u);
    // Values of their own in every field, so that a shifted or dropped
    // record shows.
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = {uint8_t(0xFF), uint8_t(i), uint8_t(i % 2 ? 0xFF : 0x10), uint8_t(200 - i)};
    ASSERT_TRUE(Load(section));
    const std::vector<CPatch::SBorderLink>& links = Patch(0)->GetBorderLinks();
    ASSERT_EQ(links.size(), written.size());
    // Coordinate A counts up from 0 to 83 and coordinate B down from 200 to 117, so a record lost
    // at the change from entry 63 to 64 shifts all that follow.
    for (size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i].slotA, written[i][0]) << i;
        EXPECT_EQ(links[i].coordinateA, written[i][1]) << i;
        EXPECT_EQ(links[i].slotB, written[i][2]) << i;
        EXPECT_EQ(links[i].coordinateB, written[i][3]) << i;
    }
}

TEST_F(TerrainTest, SteepestSlopeOfFlatAndRampedPatches)
{
    struct SCase {
        const char* name;
        float (*height)(float, float);
        float slope;
    };
    // In the last case vertex (3, 2) lies at x = 25, z = -35 and alone passes both limits. It
    // stands 5 above its neighbours, one cell size, so the straight edges give 45 degrees; across
    // the diagonal the same 5 is spread over 5 * sqrt 2 and is less steep.
    const SCase cases[] = {
        {"flat", [](float, float) { return 7.0f; }, 0.0f},
        {"45 degrees along x", [](float x, float) { return x; }, float(M_PI / 4)},
        {"45 degrees along z", [](float, float z) { return 40.0f - z; }, float(M_PI / 4)},
        // Rising along both grid directions: the diagonal climbs twice a
        // cell over sqrt 2 cells.
        {"steeper across the diagonal", [](float x, float z) { return x - z; }, float(std::atan(std::sqrt(2.0)))},
        // Only the last vertex (3, 2) is raised, by a cell: its own clamped
        // cell sees the full step along the grid.
        {"raised last vertex", [](float x, float z) { return x > 24.0f && z < -34.0f ? 12.0f : 7.0f; },
         float(M_PI / 4)},
    };
    for (const SCase& c : cases) {
        Tools::STerrainSection section = BasicSection();
        Tools::STerrainGrid grid = Grid(1, 1, 3, 2);
        grid.heightAt = c.height;
        section.patches = Tools::TerrainPatchGrid(grid);
        ASSERT_TRUE(Load(section)) << c.name;
        EXPECT_NEAR(Patch(0)->GetSteepestSlope(), c.slope, 1e-5f) << c.name;
    }
}

TEST_F(TerrainTest, SteepestSlopeAndLowestHeightTakeEveryVertexOfAWidePatch)
{
    // A 20 x 3 patch over uneven ground with one vertex raised to the top of
    // the range and one sunk to its bottom, at places along whole rows, the
    // row ends and the last row; the rule worked out here vertex by vertex.
    struct SCase {
        uint32_t highX, highY, lowX, lowY;
    };
    // The columns lie at both ends of the row and on either side of multiples of eight, such as 7
    // and 8 or 15 and 16, where a loop that takes eight vertices at once changes blocks.
    const SCase cases[] = {{0, 0, 20, 3}, {7, 1, 8, 1}, {8, 2, 15, 0}, {16, 1, 19, 2},
                           {19, 3, 20, 0}, {20, 1, 3, 3}, {12, 3, 13, 2}, {5, 0, 5, 1}};
    constexpr uint32_t kW = 20, kH = 3;
    for (const SCase& c : cases) {
        Tools::STerrainSection section = BasicSection();
        Tools::STerrainGrid grid = Grid(1, 1, kW, kH);
        grid.flags = CPatch::kEnabled | CPatch::kFloorBox;
        // World (x, z) of vertex (x, y): x = 10 + 5x, z = -35 + 5 (h - y).
        grid.heightAt = [c](float x, float z) {
            const uint32_t vx = uint32_t(std::lround((x - 10.0f) / kCellSize));
            // Turns the row around, since y runs against z: z = -25 gives 3 - 2 = 1. Rounding
            // keeps a small float error from dropping to the vertex before.
            const uint32_t vy = kH - uint32_t(std::lround((z + 35.0f) / kCellSize));
            if (vx == c.highX && vy == c.highY)
                return 2000.0f;
            if (vx == c.lowX && vy == c.lowY)
                return -2000.0f;
            return UnevenHeight(x, z);
        };
        section.patches = Tools::TerrainPatchGrid(grid);
        ASSERT_TRUE(Load(section));
        const CPatch& patch = *Patch(0);
        // 2000 and -2000 lie outside what a stored height can hold and end up at the limits of
        // int16_t. The two checks also prove that the extremes sit at the intended vertices.
        ASSERT_EQ(RawAt(patch, int32_t(c.highX), int32_t(c.highY)), 32767);
        ASSERT_EQ(RawAt(patch, int32_t(c.lowX), int32_t(c.lowY)), -32768);

        // Two neighbouring extremes differ by 32767 + 32768 = 65535, which does not fit in
        // int16_t, so the differences are taken in 32 bits.
        int32_t straight = 0, diagonal = 0, lowest = 30000;
        for (uint32_t y = 0; y <= kH; ++y) {
            for (uint32_t x = 0; x <= kW; ++x) {
                // Against the far corners of the vertex's clamped cell.
                const int32_t cx = int32_t(std::min(x, kW - 1)), cy = int32_t(std::min(y, kH - 1));
                const int32_t a = RawAt(patch, int32_t(x), int32_t(y));
                straight = std::max({straight, std::abs(a - RawAt(patch, cx + 1, cy)),
                                     std::abs(a - RawAt(patch, cx, cy + 1))});
                diagonal = std::max(diagonal, std::abs(a - RawAt(patch, cx + 1, cy + 1)));
                lowest = std::min(lowest, a);
            }
        }
        const float k1 = kUnit / kCellSize;
        const float k2 = kUnit / (kCellSize * std::sqrt(2.0f));
        // Compared for exact equality, so the order of the float operations matters here: a
        // rearranged formula could differ in the last bit.
        EXPECT_EQ(patch.GetSteepestSlope(), std::atan(std::max(float(straight) * k1, float(diagonal) * k2)))
            << c.highX << " " << c.highY << " " << c.lowX << " " << c.lowY;
        const float slab = 0.5f + 0.1f;
        // The box pose is in the patch's own frame, so the height base is not added. The slab is
        // 0.6 thick and its centre sits 0.3 below the lowest vertex.
        EXPECT_EQ(ShapesOf(patch).boxPose.row3.y, float(lowest) * kUnit - slab + slab * 0.5f) << c.lowX << " " << c.lowY;
    }
}

TEST_F(TerrainTest, EveryVertexAndCellOfAWidePatchCarriesItsHeightAndMaterial)
{
    // 20 x 3 cells: samples are built eight at a time, then the rest alone.
    Tools::STerrainSection section = BasicSection();
    Tools::STerrainGrid grid = Grid(1, 1, 20, 3);
    grid.patterns[1] = grid.patterns[2] = 1;  // rock; slots 0 and 3 ground
    // The cx / 5 term breaks the repeat along a row: in row 0, column 0 has slot 0 but column 8
    // has 25 % 4 = 1. A block of eight written twice would be noticed.
    grid.slotOf = [](uint32_t, uint32_t, uint32_t cx, uint32_t cy) { return uint8_t((cx * 3 + cy + cx / 5) % 4); };
    // Within a row the vertices are 5 apart, so one in three goes up by 40 and the others down by
    // 30. A row shifted by one place misses by far more than the tolerance.
    grid.heightAt = [](float x, float z) { return UnevenHeight(x, z) + (int(x + z) % 3 == 0 ? 40.0f : -30.0f); };
    section.patches = Tools::TerrainPatchGrid(grid);
    ASSERT_TRUE(Load(section));
    const CPatch& patch = *Patch(0);
    auto down = [&](float x, float y) {
        const CMatVector3 at = VertexPosition(patch, x, y);
        return physics->RaycastClosest(CMatVector3(at.x, 2000.0f, at.z), CMatVector3(0, -1, 0), kTerrainGroupMask,
                                       4000.0f, false);
    };
    for (int32_t y = 0; y <= 3; ++y) {
        for (int32_t x = 0; x <= 20; ++x) {
            const CPskRaycastHit hit = down(float(x), float(y));
            ASSERT_TRUE(hit.hit) << x << " " << y;
            EXPECT_NEAR(hit.position.y, patch.GetOrigin().y + float(RawAt(patch, x, y)) * kUnit, 2e-3f)
                << x << " " << y;
        }
    }
    for (uint32_t cy = 0; cy < 3; ++cy) {
        for (uint32_t cx = 0; cx < 20; ++cx) {
            const uint8_t slot = patch.GetCellSlots()[cy * 20 + cx];
            const uint32_t expected = slot == 1 || slot == 2 ? kRockId : kGroundId;
            // Near the cell's first corner, whose sample carries the material.
            const CPskRaycastHit hit = down(float(cx) + 0.2f, float(cy) + 0.2f);
            ASSERT_TRUE(hit.hit) << cx << " " << cy;
            EXPECT_EQ(hit.materialId, expected) << cx << " " << cy;
        }
    }
}

TEST_F(TerrainTest, ACellSlotAboveThreeAnywhereInAWidePatchFailsTheSection)
{
    // 60 cells: slots are checked eight at a time, then the last four alone.
    for (const size_t cell : {size_t(0), size_t(7), size_t(8), size_t(31), size_t(55), size_t(56), size_t(59)}) {
        // 4 is the smallest bad slot. 0x80 has its two low bits clear and is negative as a signed
        // byte, so a check of the low bits or a signed comparison would let it through.
        for (const uint8_t slot : {uint8_t(4), uint8_t(0x80)}) {
            Tools::STerrainSection section = BasicSection();
            section.patches = Tools::TerrainPatchGrid(Grid(1, 1, 20, 3));
            ASSERT_EQ(section.patches[0].cellSlots.size(), 60u);
            section.patches[0].cellSlots[cell] = slot;
            EXPECT_FALSE(Load(section)) << cell << " " << int(slot);
            // 3 is the highest valid slot. Loading the same section again shows that this one byte
            // caused the failure and that a failed load does not block the next.
            section.patches[0].cellSlots[cell] = 3;
            EXPECT_TRUE(Load(section)) << cell;
        }
    }
}

TEST_F(TerrainTest, FloorBoxPatchCollidesAtTheDrawnHeightWithASlabBelow)
{
    Tools::STerrainSection section = BasicSection();
    Tools::STerrainGrid grid = Grid(1, 1, 4, 3);
    grid.flags = CPatch::kEnabled | CPatch::kFloorBox;
    grid.baseOf = [](uint32_t, uint32_t) { return uint16_t(400); };
    section.patches = Tools::TerrainPatchGrid(grid);
    ASSERT_TRUE(Load(section));
    const CPatch& patch = *Patch(0);
    ASSERT_EQ(patch.GetHeightBase(), 400);

    // At a grid vertex the heightfield passes through the stored height.
    for (int32_t y = 0; y <= 3; ++y) {
        for (int32_t x = 0; x <= 4; ++x) {
            const CMatVector3 at = VertexPosition(patch, float(x), float(y));
            const CPskRaycastHit hit = physics->RaycastClosest(
                CMatVector3(at.x, 500.0f, at.z), CMatVector3(0, -1, 0), kTerrainGroupMask, 1000.0f, false);
            ASSERT_TRUE(hit.hit);
            EXPECT_NEAR(hit.position.y, float(RawAt(patch, x, y) + 400) * kUnit, 2e-3f) << x << " " << y;
        }
    }

    int32_t lowest = 30000;
    for (int16_t raw : patch.GetHeights())
        lowest = std::min<int32_t>(lowest, raw);
    const float slabTop = patch.GetOrigin().y + float(lowest) * kUnit;
    const float slab = 0.5f + 0.1f;
    const CShapes shapes = ShapesOf(patch);
    EXPECT_EQ(shapes.kinds, "heightfield box ");
    EXPECT_FLOAT_EQ(shapes.boxExtents.x, 4 * kCellSize / 2);
    EXPECT_FLOAT_EQ(shapes.boxExtents.y, slab / 2);
    EXPECT_FLOAT_EQ(shapes.boxExtents.z, 3 * kCellSize / 2);
    EXPECT_NEAR(shapes.boxPose.row3.y, float(lowest) * kUnit - slab / 2, 1e-4f);
    // With a half size of 7.5 the box reaches from z = -15 to 0 in the patch's frame, matching
    // grid y, which runs against z.
    EXPECT_FLOAT_EQ(shapes.boxPose.row3.z, -3 * kCellSize / 2);

    const CMatVector3 centre = VertexPosition(patch, 2.0f, 1.5f);
    const CPskRaycastHit below = physics->RaycastClosest(CMatVector3(centre.x, -500.0f, centre.z),
                                                         CMatVector3(0, 1, 0), kTerrainGroupMask, 1000.0f, false);
    ASSERT_TRUE(below.hit);
    EXPECT_NEAR(below.position.y, slabTop - slab, 2e-3f);
}

TEST_F(TerrainTest, SetFloorRebuildsOnlyOnChangeAndKeepsTheOwner)
{
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(2, 1, 3, 2));
    section.patches[1].id = 812;
    ASSERT_TRUE(Load(section));
    CPatch& patch = *Patch(1);
    // A rebuild raises this count by one although the new actor takes the old one's place, so the
    // count tells a rebuild from none.
    const uint32_t actorsMade = physics->GetActorCount();
    patch.SetFloor(0.5f, false);
    EXPECT_EQ(physics->GetActorCount(), actorsMade) << "nothing changed: no rebuild";
    EXPECT_EQ(ShapesOf(patch).kinds, "heightfield ");

    // Set before the rebuild, so the kind has to be carried over to the new actor; nothing here
    // sets it again. The owner id 812 is the patch's own id.
    world->SetActorOwners(3);
    patch.SetFloor(6.15f, true);
    EXPECT_EQ(physics->GetActorCount(), actorsMade + 1);
    EXPECT_TRUE(patch.HasFlag(CPatch::kFloorBox));
    EXPECT_FLOAT_EQ(patch.GetFloorDepth(), 6.15f);
    const CShapes shapes = ShapesOf(patch);
    EXPECT_EQ(shapes.kinds, "heightfield box ");
    EXPECT_FLOAT_EQ(shapes.boxExtents.y, (6.15f + 0.1f) / 2);
    EXPECT_EQ(patch.GetActor()->ownerId, 812u);
    EXPECT_EQ(patch.GetActor()->GetOwnerKind(), 3);
    EXPECT_EQ(patch.GetActor()->GetGroup(), 9);
}

TEST_F(TerrainTest, ByteSwappedStreamKeepsHeightsAsStoredAndSwapsTheRest)
{
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(2, 2, 3, 2));
    // The four bytes of this value differ, so a field left unswapped would show: 0x01020304 would
    // read as 0x04030201.
    section.patches[2].lightMapEntries = {0x01020304, 9};
    section.patches[2].layerMaskEntry = 0x0A0B0C0D;
    section.patches[2].value2 = 0x1234;
    section.patches[2].bakeLevel = 1;
    ASSERT_TRUE(Load(section, false));
    std::vector<PatchGround::CPatch*> plain = world->GetPatches();
    // The pointers in plain belong to the patches of this world. Moving it aside keeps them alive
    // while the second load fills world again; the comparisons below need both.
    std::unique_ptr<PatchGround::CWorld> plainWorld = std::move(world);
    ASSERT_TRUE(Load(section, true));
    ASSERT_EQ(world->GetPatches().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const CPatch& a = *plain[i];
        const CPatch& b = *Patch(i);
        EXPECT_EQ(a.GetHeights(), b.GetHeights()) << i;
        // Equal heights in both worlds would also come out if both loads went wrong alike, so one
        // value is checked against the section itself.
        EXPECT_EQ(b.GetHeights()[1], section.patches[i].heights[1]) << i;
        EXPECT_EQ(a.GetId(), b.GetId()) << i;
        EXPECT_EQ(b.GetId(), section.patches[i].id) << i;
        EXPECT_EQ(a.GetHeightBase(), b.GetHeightBase()) << i;
        EXPECT_EQ(a.GetOrigin().x, b.GetOrigin().x) << i;
        EXPECT_EQ(a.GetOrigin().z, b.GetOrigin().z) << i;
        EXPECT_EQ(a.GetNeighbourIds(), b.GetNeighbourIds()) << i;
        EXPECT_EQ(a.GetCellSlots(), b.GetCellSlots()) << i;
        EXPECT_EQ(a.GetPatternIndex(1), b.GetPatternIndex(1)) << i;
        EXPECT_EQ(a.GetBox().maximum.y, b.GetBox().maximum.y) << i;
    }
    EXPECT_EQ(Patch(2)->GetLightMapEntry(), 0x01020304);
    EXPECT_EQ(Patch(2)->GetLayerMaskEntry(), 0x0A0B0C0Du);
    EXPECT_EQ(Patch(2)->GetValue2(), 0x1234);
    EXPECT_EQ(Patch(2)->GetBakeLevel(), 1);
    EXPECT_EQ(Patch(0)->GetLightMapEntry(), -1);
    plainWorld.reset();
}

// GetHeight answers relative to the asking patch's own base, so a height from a neighbour is
// shifted by the neighbour's base minus the own one. From p10, x = -1 is column 2 of p00, and 300
// - 200 adds 100.
TEST_F(TerrainTest, GetHeightFollowsLinksAcrossEveryEdge)
{
    Tools::STerrainSection section = BasicSection();
    // Two by two patches of 3 x 2 cells: bases 300, 200 (row 0), 353, 253.
    section.patches = Tools::TerrainPatchGrid(Grid(2, 2, 3, 2));
    ASSERT_TRUE(Load(section));
    const CPatch& p00 = *Patch(0);
    const CPatch& p10 = *Patch(1);
    const CPatch& p01 = *Patch(2);
    const PatchGround::CWorld& w = *world;

    // Past the left edge into a neighbour whose base is 100 higher.
    ASSERT_EQ(int32_t(p00.GetHeightBase()) - int32_t(p10.GetHeightBase()), 100);
    for (int32_t y = 0; y <= 2; ++y)
        EXPECT_EQ(p10.GetHeight(-1, y, w), RawAt(p00, 2, y) + 100) << y;
    // The same points again as heights of one world.
    const float drawn = float(p10.GetHeight(-2, 1, w) + p10.GetHeightBase()) * kUnit;
    const CMatVector3 at = VertexPosition(p10, -2.0f, 1.0f);
    EXPECT_NEAR(drawn, UnevenHeight(at.x, at.z), kUnit);

    // Right, far (y < 0) and near (y > h) edges.
    EXPECT_EQ(p00.GetHeight(4, 1, w), RawAt(p10, 1, 1) - 100);
    EXPECT_EQ(p00.GetHeight(2, -1, w), RawAt(p01, 2, 1) + 53);
    EXPECT_EQ(p01.GetHeight(1, 3, w), RawAt(p00, 1, 1) - 53);

    // No neighbour, or outside in both directions: the clamped own height.
    EXPECT_EQ(p00.GetHeight(-1, 0, w), RawAt(p00, 0, 0));
    EXPECT_EQ(p00.GetHeight(1, 5, w), RawAt(p00, 1, 2));
    EXPECT_EQ(p00.GetHeight(-3, -3, w), RawAt(p00, 0, 0));
    EXPECT_EQ(p10.GetHeight(9, 9, w), RawAt(p10, 3, 2));
}

TEST_F(TerrainTest, LinksIntoEachOtherStopAfterFourSteps)
{
    Tools::STerrainSection section = BasicSection();
    section.patches = Tools::TerrainPatchGrid(Grid(2, 1, 1, 1));
    // The left patch's left edge leads to the right patch, whose left edge
    // leads back: every step out to the left stays out of range.
    Tools::STerrainPatch& left = section.patches[0];
    left.neighbourIds = {section.patches[1].id};
    for (uint32_t number : {0u, 2u})
        left.borderLinks[number] = {0, uint8_t(number == 0 ? 0 : 1), 0xFF, 0};
    ASSERT_TRUE(Load(section));
    // A hop brings x closer by about one patch width, here a single cell, so the point is still
    // far outside when the limit is reached, and the answer is the clamped own height.
    EXPECT_EQ(Patch(0)->GetHeight(-2000000, 0, *world), RawAt(*Patch(0), 0, 0));
    EXPECT_EQ(Patch(0)->GetHeight(-2000000, 1, *world), RawAt(*Patch(0), 0, 1));
}

TEST_F(TerrainTest, BrokenLinksFallBackToTheClampedOwnHeight)
{
    const ETerrainPatchDamage damages[] = {ETerrainPatchDamage::ShortBorderTable,
                                           ETerrainPatchDamage::LinkSlotPastIds,
                                           ETerrainPatchDamage::UnknownNeighbour};
    for (ETerrainPatchDamage damage : damages) {
        Tools::STerrainSection section = BasicSection();
        section.patches = Tools::TerrainPatchGrid(Grid(2, 1, 3, 2));
        Tools::DamageTerrainPatch(section.patches[0], damage);
        ASSERT_TRUE(Load(section)) << int(damage);
        const CPatch& patch = *Patch(0);
        // (3, 2) is the last border vertex, the one a short table lacks.
        EXPECT_EQ(patch.GetHeight(4, 2, *world), RawAt(patch, 3, 2)) << int(damage);
        EXPECT_NE(RawAt(patch, 3, 2), RawAt(*Patch(1), 1, 2) - 100) << "the link would give another height";
    }
}

TEST_F(TerrainTest, PaddedHeightsAreGetHeightAroundThePatchWhateverTheLinks)
{
    // How each case bends the 3 x 3 grid of 4 x 3 cells before loading.
    struct SCase {
        const char* name;
        // Edits the section's patches before loading. Number 4 is the middle one, with a neighbour
        // at each edge, and 5 is the one to its right.
        std::function<void(std::vector<Tools::STerrainPatch>&)> bend;
    };
    const SCase cases[] = {
        {"sound links", [](std::vector<Tools::STerrainPatch>&) {}},
        {"short border table",
         [](std::vector<Tools::STerrainPatch>& p) {
             Tools::DamageTerrainPatch(p[4], ETerrainPatchDamage::ShortBorderTable);
         }},
        {"slots past the ids",
         [](std::vector<Tools::STerrainPatch>& p) {
             Tools::DamageTerrainPatch(p[4], ETerrainPatchDamage::LinkSlotPastIds);
         }},
        {"unknown neighbours",
         [](std::vector<Tools::STerrainPatch>& p) {
             Tools::DamageTerrainPatch(p[4], ETerrainPatchDamage::UnknownNeighbour);
         }},
        // Coordinates past the neighbour's edge: the lookup goes on from
        // there (into its neighbours or to its clamped height).
        {"coordinates out of range",
         [](std::vector<Tools::STerrainPatch>& p) {
             for (auto& link : p[4].borderLinks)
                 link[1] = uint8_t(link[1] + 3), link[3] = uint8_t(link[3] + 5);
         }},
        // Neighbours in slots beyond the first eight, each id twice.
        {"many slots",
         [](std::vector<Tools::STerrainPatch>& p) {
             const std::vector<uint32_t> ids = p[4].neighbourIds;
             // Nine copies of the first id push the real ones to slots 9 and up, and the next line
             // adds a second run behind them.
             p[4].neighbourIds.insert(p[4].neighbourIds.begin(), 9, ids.front());
             p[4].neighbourIds.insert(p[4].neighbourIds.end(), ids.begin(), ids.end());
             // Each used slot moves to one of its two copies, by the parity of the coordinates:
             // slot 2 becomes 11, or 11 plus the number of ids.
             for (auto& link : p[4].borderLinks)
                 for (int slot : {0, 2})
                     if (link[slot] != CPatch::kNoLink)
                         link[slot] = uint8_t(link[slot] + 9 + ((link[1] + link[3]) % 2) * ids.size());
         }},
        // Along one edge the neighbour changes from point to point, and
        // some points lie past the neighbour they name.
        {"neighbours changing along an edge",
         [](std::vector<Tools::STerrainPatch>& p) {
             const size_t count = p[4].neighbourIds.size();
             for (size_t i = 0; i < p[4].borderLinks.size(); ++i) {
                 auto& link = p[4].borderLinks[i];
                 for (int slot : {0, 2})
                     if (i % 3 == 1 && link[slot] != CPatch::kNoLink)
                         link[slot] = uint8_t((link[slot] + 1) % count);
                 // Record 7 meets both conditions, 7 % 3 = 1 and 7 % 5 = 2, so a link there names
                 // another neighbour and also points past its edge.
                 if (i % 5 == 2)
                     link[1] = uint8_t(link[1] + 4), link[3] = uint8_t(link[3] + 5);
             }
         }},
        // Two patches that link into each other past their far edges.
        {"links round in a circle",
         [](std::vector<Tools::STerrainPatch>& p) {
             p[4].neighbourIds = {p[5].id};
             p[5].neighbourIds = {p[4].id};
             // Coordinates such as 200 or 250 lie far past a 4 by 3 patch, so a lookup lands
             // outside again and goes on to the other patch. GetPaddedHeights and GetHeight have
             // to stop after the same number of steps to agree.
             for (auto& link : p[4].borderLinks)
                 link = {0, 200, 0, 250};
             for (auto& link : p[5].borderLinks)
                 link = {0, 240, 0, 7};
         }},
    };
    for (const SCase& c : cases) {
        Tools::STerrainSection section = BasicSection();
        section.patches = Tools::TerrainPatchGrid(Grid(3, 3, 4, 3));
        c.bend(section.patches);
        ASSERT_TRUE(Load(section)) << c.name;
        for (size_t i = 0; i < world->GetPatches().size(); ++i) {
            const CPatch& patch = *Patch(i);
            const int32_t w = patch.GetWidth(), h = patch.GetHeightCells();
            // One ring of extra points around the (w + 1) * (h + 1) vertices gives 7 * 6 = 42
            // values here. INT32_MIN is no possible height, so an element left unwritten fails the
            // comparison.
            std::vector<int32_t> padded(size_t(w + 3) * size_t(h + 3), INT32_MIN);
            // The buffer goes in as a bare pointer with no size, so it must already have its full
            // length. Rows follow each other, shifted by one in both directions: vertex (0, 0) is
            // element 1 * 7 + 1 = 8.
            patch.GetPaddedHeights(*world, padded.data());
            for (int32_t y = -1; y <= h + 1; ++y)
                for (int32_t x = -1; x <= w + 1; ++x)
                    ASSERT_EQ(padded[size_t(y + 1) * size_t(w + 3) + size_t(x + 1)], patch.GetHeight(x, y, *world))
                        << c.name << ", patch " << i << " at " << x << ", " << y;
        }
    }
}

}  // namespace
