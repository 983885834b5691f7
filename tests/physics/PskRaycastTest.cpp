// Ray casts in the test level world, made the way the game rules make them:
// the floor probe, the typed rays with their group masks and material test,
// the sender filter, and hits on the zone capsules of characters.
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "physics/PskMainNX.h"
#include "tests/support/PskTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

const CMatVector3 kDown(0.0f, -1.0f, 0.0f);
const CMatVector3 kEast(1.0f, 0.0f, 0.0f);

// The rules' ray types 0-6: group mask and the flag that is both the material
// value and mask (the expected outcome is its negation).
struct SRayType {
    uint32_t groupMask;
    uint32_t materialFlag;
};
const SRayType rayTypes[7] = {
    {0x351, 8}, {0x371, 2}, {0x379, 8}, {0x379, 10}, {0x359, 8}, {0x359, 0}, {0x371, 4},
};

// The rules' sender filter: a character's own capsules (its id in the low 24
// bits, in the character group) do not stop its rays.
class CSenderFilter : public CPskRayFilter {
public:
    CSenderFilter(uint32_t id, uint16_t group) : senderId(id), senderGroup(group) {}

    bool IsHitAccepted(uint16_t group, uint32_t ownerId) override
    {
        ++calls;
        lastOwner = ownerId;
        return !(group == senderGroup && (ownerId & 0xFFFFFFu) == senderId);
    }

    uint32_t senderId;
    uint16_t senderGroup;
    int calls = 0;
    uint32_t lastOwner = 0xFFFFFFFF;
};

// TypedRaycast: the closest-hit query for a type without a material flag and
// without a sender, else the filtered query.
CPskRaycastHit TypedRaycast(CPskMain& main, int type, uint32_t senderId, const CMatVector3& origin,
                            const CMatVector3& direction, float length)
{
    const SRayType& ray = rayTypes[type];
    if (ray.materialFlag == 0 && senderId == 0)
        return main.RaycastClosest(origin, direction, ray.groupMask, length, false);
    CSenderFilter filter(senderId, PSK_GROUP_CHARACTER);
    return main.RaycastAll(origin, direction, ray.groupMask, length, false, ray.materialFlag, ray.materialFlag,
                           ray.materialFlag == 0, senderId != 0 ? &filter : nullptr);
}

// The floor probe of the rules' players.
CPskRaycastHit FloorProbe(CPskMain& main, float x, float z)
{
    return main.RaycastAll(CMatVector3(x, 500.0f, z), kDown, 0x301, 1000.0f, true, 1, 1, false, nullptr);
}

class PskRaycast : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.IsBuilt()); }

    CPskTestWorld world;
    CPskMain& main = world.GetMain();
};

}  // namespace

TEST_F(PskRaycast, FloorProbeFindsFloorAndTerrainHeights)
{
    // Characters standing there are not static and not in the probe's groups.
    ASSERT_TRUE(world.AddCharacter(3, CMatVector3(10.0f, CPskTestWorld::kFloorHeight, 10.0f)));
    struct SCase {
        float x, z;
        float height;
        uint32_t materialId;
    };
    const SCase cases[] = {
        {10.0f, 10.0f, CPskTestWorld::kFloorHeight, CPskTestWorld::kGroundId},
        {-150.0f, 190.0f, CPskTestWorld::kFloorHeight, CPskTestWorld::kGroundId},
        {280.0f, 0.0f, CPskTestWorld::TerrainHeight(280.0f), CPskTestWorld::kTerrainId},
        {313.0f, -31.0f, CPskTestWorld::TerrainHeight(313.0f), CPskTestWorld::kTerrainId},
    };
    for (const SCase& c : cases) {
        const CPskRaycastHit hit = FloorProbe(main, c.x, c.z);
        ASSERT_TRUE(hit.hit) << c.x;
        EXPECT_NEAR(hit.position.y, c.height, 1e-3f) << c.x;
        EXPECT_EQ(hit.materialId, c.materialId) << c.x;
        EXPECT_NEAR(hit.normal.y, 1.0f, 0.05f) << c.x;
        EXPECT_NEAR(hit.distance, 500.0f - c.height, 1e-2f) << c.x;
    }
    // Off the level: nothing below.
    EXPECT_FALSE(FloorProbe(main, 230.0f, 0.0f).hit);

    // A surface with flag bit 0 is not floor for the probe.
    CPskMaterial* canopy = main.CreateMaterial("canopy");
    canopy->flags = 0x01;
    CPskActorLayout* layout = main.CreateActorLayout("canopy", true, false, 0);
    layout->AddBox(canopy, CMatVector3(20, 0.5f, 20), CMatMatrix43::Identity);
    CPskActor* roof = main.CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(10, 40, 10)));
    ASSERT_NE(roof, nullptr);
    EXPECT_NEAR(FloorProbe(main, 10.0f, 10.0f).position.y, CPskTestWorld::kFloorHeight, 1e-3f);
    EXPECT_NEAR(main.RaycastClosest(CMatVector3(10, 500, 10), kDown, 0x301, 1000.0f, true).position.y, 40.5f, 1e-3f);
    roof->Release();
    layout->Release();
    canopy->Release();
}

TEST_F(PskRaycast, MaterialTestSkipsShootThroughForSomeRayTypes)
{
    // From west of the pane towards the wall, at chest height.
    const CMatVector3 origin(-80.0f, 12.0f, 0.0f);
    const float paneFace = CPskTestWorld::kPaneX - 0.5f;
    const float wallFace = CPskTestWorld::kWallX - 2.0f;
    struct SCase {
        int type;
        float stopX;
        uint32_t materialId;
    };
    const SCase cases[] = {
        {0, wallFace, CPskTestWorld::kWallId},         // mask 8: passes the pane
        {2, wallFace, CPskTestWorld::kWallId},
        {4, wallFace, CPskTestWorld::kWallId},         // shot traces
        {1, paneFace, CPskTestWorld::kShootThroughId},  // mask 2
        {3, paneFace, CPskTestWorld::kShootThroughId},  // mask 10 needs bit 1 as well
        {5, paneFace, CPskTestWorld::kShootThroughId},  // no material test
        {6, paneFace, CPskTestWorld::kShootThroughId},
    };
    for (const SCase& c : cases) {
        for (uint32_t sender : {0u, 42u}) {
            const CPskRaycastHit hit = TypedRaycast(main, c.type, sender, origin, kEast, 300.0f);
            ASSERT_TRUE(hit.hit) << c.type;
            EXPECT_NEAR(hit.position.x, c.stopX, 1e-3f) << c.type;
            EXPECT_EQ(hit.materialId, c.materialId) << c.type;
            EXPECT_EQ(hit.group, PSK_GROUP_SCENERY) << c.type;
            EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f) << c.type;
        }
    }
}

TEST_F(PskRaycast, SenderFilterIgnoresTheSendersOwnCapsules)
{
    const float y = CPskTestWorld::kFloorHeight;
    ASSERT_TRUE(world.AddCharacter(7, CMatVector3(-20.0f, y, 0.0f)));
    ASSERT_TRUE(world.AddCharacter(8, CMatVector3(20.0f, y, 0.0f)));
    // From behind character 7, through its torso, towards character 8.
    const CMatVector3 origin(-30.0f, y + 10.5f, 0.0f);

    CPskRaycastHit hit = main.RaycastAll(origin, kEast, 0x359, 100.0f, false, 8, 8, false, nullptr);
    ASSERT_TRUE(hit.hit);
    ASSERT_NE(hit.entity, nullptr);
    EXPECT_EQ(hit.entity->ownerId, CPskTestWorld::MakeOwnerId(1, 7));

    CSenderFilter own(7, PSK_GROUP_CHARACTER);
    hit = main.RaycastAll(origin, kEast, 0x359, 100.0f, false, 8, 8, false, &own);
    ASSERT_TRUE(hit.hit);
    ASSERT_NE(hit.entity, nullptr);
    EXPECT_EQ(hit.entity->ownerId, CPskTestWorld::MakeOwnerId(1, 8));
    EXPECT_EQ(hit.group, PSK_GROUP_CHARACTER);
    EXPECT_EQ(hit.materialId, CPskTestWorld::kFleshId);
    EXPECT_NEAR(hit.position.x, 20.0f - 2.5f, 1e-3f);
    EXPECT_GE(own.calls, 2);

    // The same id in another group is not the sender.
    CSenderFilter otherKind(7, PSK_GROUP_RAGDOLL);
    hit = main.RaycastAll(origin, kEast, 0x359, 100.0f, false, 8, 8, false, &otherKind);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.entity->ownerId, CPskTestWorld::MakeOwnerId(1, 7));

    // With both characters filtered away the ray reaches the wall.
    struct SRejectAll : CPskRayFilter {
        bool IsHitAccepted(uint16_t group, uint32_t) override { return group != PSK_GROUP_CHARACTER; }
    } rejectAll;
    hit = main.RaycastAll(origin, kEast, 0x359, 100.0f, false, 8, 8, false, &rejectAll);
    ASSERT_TRUE(hit.hit);
    ASSERT_NE(hit.entity, nullptr);
    EXPECT_EQ(hit.entity->ownerId, 0u);
    EXPECT_NEAR(hit.position.x, CPskTestWorld::kWallX - 2.0f, 1e-3f);
    EXPECT_EQ(hit.group, PSK_GROUP_SCENERY);
}

TEST_F(PskRaycast, HitOnACharacterReportsZoneAndId)
{
    const float y = CPskTestWorld::kFloorHeight;
    const uint32_t id = 0x123456;
    const CMatVector3 foot(0.0f, y, 0.0f);
    ASSERT_TRUE(world.AddCharacter(id, foot));
    struct SCase {
        float height;
        float z;
        uint32_t zone;
    };
    const SCase cases[] = {
        {16.5f, 0.0f, 0},   // head
        {10.5f, 0.0f, 1},   // torso
        {3.0f, -1.3f, 2},   // left leg
        {3.0f, 1.3f, 3},    // right leg
    };
    for (const SCase& c : cases) {
        // A shot trace of ray type 4 from another character.
        const CPskRaycastHit hit =
            TypedRaycast(main, 4, 99, CMatVector3(-40.0f, y + c.height, c.z), kEast, 100.0f);
        ASSERT_TRUE(hit.hit) << c.zone;
        ASSERT_NE(hit.entity, nullptr) << c.zone;
        EXPECT_EQ(hit.group, PSK_GROUP_CHARACTER);
        EXPECT_EQ(hit.entity->ownerId >> 24, c.zone);
        EXPECT_EQ(hit.entity->ownerId & 0xFFFFFFu, id);
        EXPECT_EQ(hit.entity, world.GetZoneActor(id, c.zone));
    }
    // A ray between the legs and under the torso passes.
    const CPskRaycastHit gap = TypedRaycast(main, 4, 99, CMatVector3(-40.0f, y + 3.0f, 0.0f), kEast, 45.0f);
    EXPECT_FALSE(gap.hit);

    // Removed characters leave nothing behind.
    world.RemoveCharacter(id);
    EXPECT_FALSE(TypedRaycast(main, 4, 99, CMatVector3(-40.0f, y + 10.5f, 0.0f), kEast, 45.0f).hit);
}

TEST_F(PskRaycast, OnlyStrictlyCloserHitsCount)
{
    // Towards the wall's face.
    const CMatVector3 origin(0.0f, 12.0f, 0.0f);
    const CPskRaycastHit far = main.RaycastAll(origin, kEast, 1, 100.0f, false, 0, 0, true, nullptr);
    ASSERT_TRUE(far.hit);
    EXPECT_NEAR(far.distance, CPskTestWorld::kWallX - 2.0f, 1e-4f);
    // A hit at exactly the length: the engine reports it, the closest-hit
    // query keeps it, the filtered query does not.
    EXPECT_TRUE(main.RaycastClosest(origin, kEast, 1, far.distance, false).hit);
    EXPECT_FALSE(main.RaycastAll(origin, kEast, 1, far.distance, false, 0, 0, true, nullptr).hit);
    EXPECT_TRUE(main.RaycastAll(origin, kEast, 1, far.distance * 1.001f, false, 0, 0, true, nullptr).hit);
}

TEST_F(PskRaycast, StaticOnlyAndGroupMasks)
{
    ASSERT_TRUE(world.AddCharacter(5, CMatVector3(0.0f, CPskTestWorld::kFloorHeight, 0.0f)));
    const CMatVector3 above(0.0f, 100.0f, 0.0f);
    CPskRaycastHit hit = main.RaycastClosest(above, kDown, 0x359, 200.0f, false);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.group, PSK_GROUP_CHARACTER);
    EXPECT_EQ(hit.materialId, CPskTestWorld::kFleshId);
    hit = main.RaycastClosest(above, kDown, 0x359, 200.0f, true);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.group, PSK_GROUP_SCENERY);
    // The free-distance probe (mask 513: groups 0 and 9) does not see characters.
    hit = main.RaycastClosest(above, kDown, 513, 200.0f, false);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.position.y, CPskTestWorld::kFloorHeight, 1e-3f);
    EXPECT_NE(hit.entity, nullptr);
    // No group in the mask, no hit.
    EXPECT_FALSE(main.RaycastClosest(above, kDown, 0, 200.0f, false).hit);
    EXPECT_FALSE(main.RaycastAll(above, kDown, 0, 200.0f, false, 0, 0, true, nullptr).hit);
}

TEST_F(PskRaycast, BriefForms)
{
    const CMatVector3 origin(-80.0f, 12.0f, 0.0f);
    CPskRaycastBriefHit brief = main.RaycastAllBrief(origin, kEast, 0x359, 300.0f, false, 8, 8, false);
    ASSERT_TRUE(brief.hit);
    EXPECT_NEAR(brief.distance, CPskTestWorld::kWallX - 2.0f + 80.0f, 1e-3f);
    EXPECT_NEAR(brief.normal.x, -1.0f, 1e-4f);
    EXPECT_EQ(brief.group, PSK_GROUP_SCENERY);

    brief = main.RaycastClosestBrief(origin, kEast, 0x359, 300.0f, false);
    ASSERT_TRUE(brief.hit);
    EXPECT_NEAR(brief.distance, CPskTestWorld::kPaneX - 0.5f + 80.0f, 1e-3f);

    const CMatVector3 sky(0.0f, 1.0f, 0.0f);
    brief = main.RaycastAllBrief(origin, sky, 0x359, 300.0f, false, 0, 0, true);
    EXPECT_FALSE(brief.hit);
    EXPECT_EQ(brief.distance, 0.0f);
    EXPECT_FALSE(main.RaycastClosestBrief(origin, sky, 0x359, 300.0f, false).hit);
    const CPskRaycastHit miss = main.RaycastAll(origin, sky, 0x359, 300.0f, false, 0, 0, true, nullptr);
    EXPECT_FALSE(miss.hit);
    EXPECT_EQ(miss.normal.y, 1.0f);
    EXPECT_EQ(miss.entity, nullptr);
}

TEST_F(PskRaycast, ShapesWithoutAGameMaterialAreInvisibleToFilteredRays)
{
    // A box of the engine's default material 0 in front of the wall.
    CPskActorLayout* layout = main.CreateActorLayout("bare", true, false, 0);
    layout->AddBox(nullptr, CMatVector3(1, 15, 40), CMatMatrix43::Identity);
    CPskActor* bare = main.CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(20, 17.5f, 0)));
    ASSERT_NE(bare, nullptr);
    const CMatVector3 origin(0.0f, 12.0f, 0.0f);
    const CPskRaycastHit all = main.RaycastAll(origin, kEast, 1, 100.0f, false, 0, 0, true, nullptr);
    ASSERT_TRUE(all.hit);
    EXPECT_EQ(all.materialId, CPskTestWorld::kWallId);
    const CPskRaycastHit closest = main.RaycastClosest(origin, kEast, 1, 100.0f, false);
    ASSERT_TRUE(closest.hit);
    EXPECT_EQ(closest.entity, bare);
    EXPECT_EQ(closest.materialId, 0u);
    bare->Release();
    layout->Release();
}

TEST_F(PskRaycast, PlaneHitsAreFilteredWithOwnerZero)
{
    CPskMaterial* ground = world.GetMaterial("ground");
    main.CreatePlane(0.0f, 1.0f, 0.0f, -50.0f, ground);
    CSenderFilter filter(7, PSK_GROUP_CHARACTER);
    // Outside the floor mesh, over the plane.
    const CPskRaycastHit hit =
        main.RaycastAll(CMatVector3(230.0f, 10.0f, 0.0f), kDown, 1, 100.0f, false, 0, 0, true, &filter);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(filter.lastOwner, 0u);
    EXPECT_EQ(hit.entity, nullptr);
    EXPECT_NEAR(hit.position.y, -50.0f, 1e-3f);
}

TEST_F(PskRaycast, SmokeBlocksSightButNotShots)
{
    CPskMaterial* smokeMaterial = main.CreateMaterial("smokesphere");
    CPskActorLayout* layout = main.CreateActorLayout("smokesphere", true, false, PSK_GROUP_SMOKE);
    layout->AddSphere(smokeMaterial, 8.0f, CMatMatrix43::Identity);
    CPskActor* smoke = main.CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(0, 12, 0)));
    ASSERT_NE(smoke, nullptr);
    const CMatVector3 origin(-30.0f, 12.0f, 0.0f);
    for (int type = 0; type < 7; ++type) {
        const CPskRaycastHit hit = TypedRaycast(main, type, 42, origin, kEast, 200.0f);
        ASSERT_TRUE(hit.hit) << type;
        const bool seesSmoke = (rayTypes[type].groupMask & (1u << PSK_GROUP_SMOKE)) != 0;
        EXPECT_EQ(hit.group == PSK_GROUP_SMOKE, seesSmoke) << type;
    }
    smoke->Release();
    layout->Release();
    smokeMaterial->Release();
}

namespace {

// A terrain patch as the terrain builds its physics: w x h cells, raw heights
// row-major (index y * (w + 1) + x), rows of the height field along grid x,
// columns along grid y, scale (cell, heightScale / 32767, -cell), the actor at
// the patch's near corner.
struct STerrainPatch {
    static constexpr float kCell = 2.0f;
    static constexpr float kHeightScale = 400.0f;
    static constexpr float kOriginX = 30.0f;
    static constexpr float kOriginY = 1.5f;
    static constexpr float kOriginZ = -20.0f;

    uint32_t w = 0, h = 0;
    std::vector<int16_t> heights;

    float Raw(uint32_t x, uint32_t y) const { return float(heights[y * (w + 1) + x]) * kHeightScale / 32767.0f; }

    // The drawn surface: grid cell (x, y) splits along (x + 1, y) - (x, y + 1)
    // when x + y is even and along (x, y) - (x + 1, y + 1) when it is odd.
    float DrawnHeight(float worldX, float worldZ) const
    {
        const float gx = (worldX - kOriginX) / kCell;
        const float gy = float(h) - (worldZ - kOriginZ) / kCell;
        const uint32_t cx = std::min(w - 1, uint32_t(gx)), cy = std::min(h - 1, uint32_t(gy));
        const float fx = gx - float(cx), fy = gy - float(cy);
        const float h00 = Raw(cx, cy), h10 = Raw(cx + 1, cy), h01 = Raw(cx, cy + 1), h11 = Raw(cx + 1, cy + 1);
        float local = 0.0f;
        if (((cx + cy) & 1) == 0)
            local = fx + fy <= 1.0f ? h00 + (h10 - h00) * fx + (h01 - h00) * fy
                                    : h11 + (h01 - h11) * (1.0f - fx) + (h10 - h11) * (1.0f - fy);
        else
            local = fx >= fy ? h00 + (h10 - h00) * fx + (h11 - h10) * fy : h00 + (h11 - h01) * fx + (h01 - h00) * fy;
        return kOriginY + local;
    }

    CPskActor* Build(CPskMain& main, CPskMaterial* material, CPskActorLayout*& layout) const
    {
        std::vector<uint8_t> records(heights.size() * PSK_HEIGHT_FIELD_RECORD_SIZE, 0);
        for (size_t k = 0; k < heights.size(); ++k) {
            records[k * PSK_HEIGHT_FIELD_RECORD_SIZE] = uint8_t(uint16_t(heights[k]) & 0xFF);
            records[k * PSK_HEIGHT_FIELD_RECORD_SIZE + 1] = uint8_t(uint16_t(heights[k]) >> 8);
        }
        layout = main.CreateActorLayout("patch", true, false, PSK_GROUP_TERRAIN);
        if (!layout->AddHeightField({material}, h + 1, w + 1, records.data(), uint32_t(records.size()),
                                    CMatVector3(kCell, kHeightScale / 32767.0f, -kCell), -0.5f))
            return nullptr;
        return main.CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity,
                                                     CMatVector3(kOriginX, kOriginY, kOriginZ + float(h) * kCell)));
    }
};

}  // namespace

// Floor probes, impacts and sight lines over terrain meet the triangles the
// player sees, including cells whose corners do not lie in one plane.
TEST(PskTerrain, RaysMeetTheDrawnTriangles)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskMaterial* ground = main->CreateMaterial("ground");
    ground->id = 6;

    struct SCase {
        const char* rule;
        uint32_t w, h;
        uint32_t seed;  // 0: one cell with its (0, 0) corner raised by 10
    };
    const SCase cases[] = {
        {"one twisted cell", 1, 1, 0},
        {"a patch of random heights", 16, 16, 7},
        {"a narrow patch of random heights", 5, 9, 11},
    };
    for (const SCase& c : cases) {
        STerrainPatch patch;
        patch.w = c.w;
        patch.h = c.h;
        patch.heights.assign((c.w + 1) * (c.h + 1), 0);
        std::mt19937 random(c.seed);
        std::uniform_real_distribution<float> height(-10.0f, 10.0f);
        for (int16_t& value : patch.heights)
            value = c.seed == 0 ? 0 : int16_t(std::lround(height(random) * 32767.0f / STerrainPatch::kHeightScale));
        if (c.seed == 0)
            patch.heights[0] = int16_t(std::lround(10.0f * 32767.0f / STerrainPatch::kHeightScale));

        CPskActorLayout* layout = nullptr;
        CPskActor* actor = patch.Build(*main, ground, layout);
        ASSERT_NE(actor, nullptr) << c.rule;
        std::uniform_real_distribution<float> inCell(0.02f, 0.98f);
        float worst = 0.0f;
        for (uint32_t cy = 0; cy < c.h; ++cy) {
            for (uint32_t cx = 0; cx < c.w; ++cx) {
                for (int sample = 0; sample < 5; ++sample) {
                    // The centre first: it lies on the diagonal.
                    const float fx = sample == 0 ? 0.5f : inCell(random);
                    const float fy = sample == 0 ? 0.5f : inCell(random);
                    const float x = STerrainPatch::kOriginX + (float(cx) + fx) * STerrainPatch::kCell;
                    const float z = STerrainPatch::kOriginZ + (float(c.h) - float(cy) - fy) * STerrainPatch::kCell;
                    const CPskRaycastHit hit =
                        main->RaycastAll(CMatVector3(x, 100.0f, z), kDown, 1u << PSK_GROUP_TERRAIN, 200.0f, true, 0,
                                         0, true, nullptr);
                    ASSERT_TRUE(hit.hit) << c.rule << " at " << x << ", " << z;
                    EXPECT_EQ(hit.materialId, 6u);
                    worst = std::max(worst, std::fabs(hit.position.y - patch.DrawnHeight(x, z)));
                }
            }
        }
        EXPECT_LT(worst, 2e-3f) << c.rule;
        if (c.seed == 0) {
            const CPskRaycastHit centre = main->RaycastClosest(
                CMatVector3(STerrainPatch::kOriginX + 1.0f, 100.0f, STerrainPatch::kOriginZ + 1.0f), kDown,
                1u << PSK_GROUP_TERRAIN, 200.0f, true);
            ASSERT_TRUE(centre.hit);
            EXPECT_NEAR(centre.position.y, STerrainPatch::kOriginY, 1e-3f) << "the raised corner is off the diagonal";
        }
        actor->Release();
        layout->Release();
    }
    ground->Release();
}

// A shot traced from inside a shape stops there, with the shape's own game
// material, in every ray form.
TEST_F(PskRaycast, RaysFromInsideAShapeHitItWithItsMaterial)
{
    CPskMaterial* stone = main.CreateMaterial("stone");
    stone->id = 21;
    CPskActorLayout* box = main.CreateActorLayout("block", true, false, 0);
    box->AddBox(stone, CMatVector3(2, 2, 2), CMatMatrix43::Identity);
    CPskActorLayout* ball = main.CreateActorLayout("ball", true, false, 0);
    ball->AddSphere(stone, 2.0f, CMatMatrix43::Identity);
    CPskActorLayout* pill = main.CreateActorLayout("pill", true, false, 0);
    pill->AddCapsule(stone, 1.5f, 4.0f, CMatMatrix43::Identity);
    std::vector<CPskActor*> made;
    struct SCase {
        const char* rule;
        CPskActorLayout* layout;
    };
    const SCase cases[] = {{"box", box}, {"sphere", ball}, {"capsule", pill}};
    for (const SCase& c : cases) {
        // The shape around the origin, a character behind it.
        CPskActor* actor = main.CreateActor(c.layout, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(0, 12, 0)));
        ASSERT_NE(actor, nullptr) << c.rule;
        ASSERT_TRUE(world.AddCharacter(9, CMatVector3(20.0f, CPskTestWorld::kFloorHeight, 0.0f)));
        const CMatVector3 origin(0.5f, 12.5f, 0.0f);
        const CPskRaycastHit all = main.RaycastAll(origin, kEast, 0x371, 100.0f, false, 2, 2, false, nullptr);
        ASSERT_TRUE(all.hit) << c.rule;
        EXPECT_EQ(all.entity, actor) << c.rule;
        EXPECT_EQ(all.materialId, 21u) << c.rule;
        EXPECT_EQ(all.distance, 0.0f) << c.rule;
        const CPskRaycastHit closest = main.RaycastClosest(origin, kEast, 0x371, 100.0f, false);
        ASSERT_TRUE(closest.hit) << c.rule;
        EXPECT_EQ(closest.materialId, 21u) << c.rule;
        const CPskRaycastBriefHit brief = main.RaycastAllBrief(origin, kEast, 0x371, 100.0f, false, 2, 2, false);
        ASSERT_TRUE(brief.hit) << c.rule;
        EXPECT_EQ(brief.group, PSK_GROUP_SCENERY) << c.rule;
        actor->Release();
        world.RemoveCharacter(9);
    }
    // A plane: the ray starts below it.
    main.CreatePlane(0.0f, 1.0f, 0.0f, 30.0f, stone);
    const CPskRaycastHit under = main.RaycastAll(CMatVector3(0, 20, 0), kEast, 1, 100.0f, false, 0, 0, true, nullptr);
    ASSERT_TRUE(under.hit);
    EXPECT_EQ(under.materialId, 21u);
    EXPECT_EQ(under.entity, nullptr);
    box->Release();
    ball->Release();
    pill->Release();
    stone->Release();
}

TEST_F(PskRaycast, AFilterMayPassParticularBodiesWhateverTheirGroupAndOwner)
{
    const float y = CPskTestWorld::kFloorHeight;
    // Two characters of one owner id's group in a row, the wall behind.
    ASSERT_TRUE(world.AddCharacter(7, CMatVector3(-20.0f, y, 0.0f)));
    ASSERT_TRUE(world.AddCharacter(8, CMatVector3(20.0f, y, 0.0f)));
    const CMatVector3 origin(-30.0f, y + 10.5f, 0.0f);
    struct SPass : CPskRayFilter {
        bool IsHitAccepted(uint16_t, uint32_t) override { return true; }
        bool IsActorAccepted(const CPskActor& actor) override
        {
            ++asked;
            for (const CPskActor* passed : bodies)
                if (passed == &actor)
                    return false;
            return true;
        }
        std::vector<const CPskActor*> bodies;
        int asked = 0;
    };
    struct SCase {
        std::vector<const CPskActor*> passed;
        bool wall;
        uint32_t owner;
    };
    const SCase cases[] = {
        {{}, false, CPskTestWorld::MakeOwnerId(1, 7)},
        {{world.GetZoneActor(7, 1)}, false, CPskTestWorld::MakeOwnerId(1, 8)},
        // Another of its zones passed: the torso still stops the ray.
        {{world.GetZoneActor(7, 0)}, false, CPskTestWorld::MakeOwnerId(1, 7)},
        {{world.GetZoneActor(7, 1), world.GetZoneActor(8, 1)}, true, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.passed.size());
        SPass filter;
        filter.bodies = c.passed;
        const CPskRaycastHit hit = main.RaycastAll(origin, kEast, 0x359, 100.0f, false, 0, 0, true, &filter);
        ASSERT_TRUE(hit.hit);
        ASSERT_NE(hit.entity, nullptr);
        EXPECT_GE(filter.asked, 1);
        if (c.wall) {
            EXPECT_NEAR(hit.position.x, CPskTestWorld::kWallX - 2.0f, 1e-3f);
        } else {
            EXPECT_EQ(hit.entity->ownerId, c.owner);
        }
    }
}
