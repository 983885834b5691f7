// Bodies as the game's layouts make them, moving under the game's gravity:
// stacks of crates, friction on slopes, grenades landing on terrain.
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "tests/support/PskTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

CMatMatrix43 At(float x, float y, float z)
{
    return CMatMatrix43(CMatMatrix33::Identity, CMatVector3(x, y, z));
}

// The rules' grenade: a capsule of radius 0.5 and height 1 (2 units end to
// end), mass 10.
CPskActorLayout* MakeGrenadeLayout(CPskMain& main, CPskMaterial*& material)
{
    material = main.CreateMaterial("grenade");
    material->SetStaticFriction(0.3f, 0.3f);
    material->SetDynamicFriction(0.1f, 0.1f);
    material->SetRestitution(0.2f);
    CPskActorLayout* layout = main.CreateActorLayout("grenade", false, false, PSK_GROUP_DYNAMIC);
    layout->AddCapsule(material, 0.5f, 1.0f, CMatMatrix43::Identity);
    layout->SetMass(10.0f);
    return layout;
}

// The lowest point of an upright-made capsule of radius 0.5 and height 1.
float LowestPoint(const CPskActor& capsule)
{
    // The capsule's axis is its local y: the rotation's second row.
    const CMatVector3 axis = capsule.rotation.row1;
    return capsule.position.y - std::fabs(axis.y) * 0.5f - 0.5f;
}

// Row-vector rotation about z: the x axis turns towards +y.
CMatMatrix33 RotationZ(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return CMatMatrix33(CMatVector3(c, s, 0), CMatVector3(-s, c, 0), CMatVector3(0, 0, 1));
}

float Distance(const CMatVector3& a, const CMatVector3& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

// Crates of 2 units stacked ten high on the level floor stand still and fall
// asleep; a shorter stack does too.
TEST(PskSimulation, StackOfTenCratesStandsAndSleeps)
{
    CPskTestWorld world;
    ASSERT_TRUE(world.IsBuilt());
    CPskMain& main = world.GetMain();
    CPskMaterial* wood = main.CreateMaterial("crate");
    wood->SetStaticFriction(0.6f, -1.0f);
    wood->SetDynamicFriction(0.5f, -1.0f);
    CPskActorLayout* layout = main.CreateActorLayout("crate", false, false, PSK_GROUP_CODE_DEFAULT);
    layout->AddBox(wood, CMatVector3(1, 1, 1), CMatMatrix43::Identity);
    layout->SetMass(20.0f);
    // On the level's floor mesh, and on a box.
    CPskActorLayout* platform = main.CreateActorLayout("platform", true, false, 0);
    platform->AddBox(wood, CMatVector3(10, 1, 10), CMatMatrix43::Identity);
    CPskActor* table = main.CreateActor(platform, At(60, 10, 100));
    ASSERT_NE(table, nullptr);
    struct SCase {
        int height;
        float x, z, base;
    };
    const SCase cases[] = {
        {10, 0, 100, CPskTestWorld::kFloorHeight},
        {5, 20, 100, CPskTestWorld::kFloorHeight},
        {10, 60, 100, 11},
    };
    for (const SCase& c : cases) {
        const int height = c.height;
        std::vector<CPskActor*> stack;
        for (int i = 0; i < height; ++i) {
            stack.push_back(main.CreateActor(layout, At(c.x, c.base + 1.0f + 2.0f * float(i), c.z)));
            ASSERT_NE(stack.back(), nullptr);
        }
        const CMatVector3 top = stack.back()->position;
        float drift = 0.0f;
        for (int step = 0; step < 600; ++step) {
            world.Step();
            drift = std::max(drift, Distance(stack.back()->position, top));
        }
        EXPECT_LT(drift, 0.5f) << height << " crates at x " << c.x;
        for (CPskActor* crate : stack)
            EXPECT_TRUE(crate->IsSleeping()) << height << " crates at x " << c.x;
        for (CPskActor* crate : stack)
            crate->Release();
    }
    table->Release();
    platform->Release();
    layout->Release();
    wood->Release();
}

// A crate on a 28 degree slope (tan 0.53): static friction 0.6 holds it
// still; with static friction no higher than the dynamic 0.5 it slides, and
// so does a crate already sliding, however high its static friction.
TEST(PskSimulation, StaticFrictionHoldsUntilTheContactSlides)
{
    CPskTestWorld world;
    ASSERT_TRUE(world.IsBuilt());
    CPskMain& main = world.GetMain();
    const float angle = 28.0f * 3.14159265f / 180.0f;
    const CMatVector3 normal(-std::sin(angle), std::cos(angle), 0.0f);
    const CMatVector3 downhill(-std::cos(angle), -std::sin(angle), 0.0f);
    struct SCase {
        const char* rule;
        float staticFriction;
        float startSpeed;
        bool slides;
    };
    const SCase cases[] = {
        {"static friction holds", 0.6f, 0.0f, false},
        {"static friction no higher than dynamic", 0.5f, 0.0f, true},
        {"static friction below the dynamic is raised to it", 0.0f, 0.0f, false},
        {"already sliding", 0.6f, 6.0f, true},
    };
    int index = 0;
    for (const SCase& c : cases) {
        const std::string name = "surface" + std::to_string(index);
        CPskMaterial* surface = main.CreateMaterial(name);
        surface->SetStaticFriction(c.staticFriction, -1.0f);
        // The third case: dynamic friction above tan 28 degrees.
        surface->SetDynamicFriction(c.staticFriction == 0.0f ? 0.7f : 0.5f, -1.0f);
        CPskActorLayout* slopeLayout = main.CreateActorLayout(name, true, false, 0);
        slopeLayout->AddBox(surface, CMatVector3(20, 1, 5), CMatMatrix43::Identity);
        const CMatVector3 centre(0.0f, 40.0f, 100.0f + 20.0f * float(index));
        CPskActor* slope = main.CreateActor(slopeLayout, CMatMatrix43(RotationZ(angle), centre));
        CPskActorLayout* crateLayout = main.CreateActorLayout(name + "crate", false, false, PSK_GROUP_CODE_DEFAULT);
        crateLayout->AddBox(surface, CMatVector3(1, 1, 1), CMatMatrix43::Identity);
        crateLayout->SetMass(20.0f);
        const CMatVector3 start(centre.x + normal.x * 2.01f, centre.y + normal.y * 2.01f, centre.z);
        CPskActor* crate = main.CreateActor(crateLayout, CMatMatrix43(RotationZ(angle), start));
        ASSERT_TRUE(slope != nullptr && crate != nullptr) << c.rule;
        crate->SetLinearVelocity(MatMultiplyVector3(downhill, c.startSpeed));
        world.Step(120);
        const float moved = Distance(crate->position, start);
        if (c.slides)
            EXPECT_GT(moved, 4.0f) << c.rule;
        else
            EXPECT_LT(moved, 0.1f) << c.rule;
        crate->Release();
        slope->Release();
        crateLayout->Release();
        slopeLayout->Release();
        surface->Release();
        ++index;
    }
}

// A grenade falling end first at throwing speeds onto the floor mesh and
// onto terrain at a cell corner is stopped by the surface with its end at
// it, not half its length inside, and comes to rest on top.
TEST(PskSimulation, FastGrenadeFallingEndFirstStopsAtTheSurface)
{
    CPskTestWorld world;
    ASSERT_TRUE(world.IsBuilt());
    CPskMain& main = world.GetMain();
    CPskMaterial* material = nullptr;
    CPskActorLayout* layout = MakeGrenadeLayout(main, material);
    struct SCase {
        const char* rule;
        float x, z;
        float surface;
    };
    // Terrain cells are 4 units: (266, 0) is a corner of four cells.
    const SCase cases[] = {
        {"floor mesh", 10.0f, 10.0f, CPskTestWorld::kFloorHeight},
        {"terrain cell corner", 266.0f, 0.0f, CPskTestWorld::TerrainHeight(266.0f)},
        {"terrain near a corner", 262.05f, -3.95f, CPskTestWorld::TerrainHeight(262.05f)},
    };
    for (const SCase& c : cases) {
        for (float speed : {600.0f, 2400.0f}) {
            CPskActor* grenade = main.CreateActor(layout, At(c.x, c.surface + 30.0f, c.z));
            ASSERT_NE(grenade, nullptr);
            grenade->SetLinearVelocity(CMatVector3(0.0f, -speed, 0.0f));
            float deepest = 0.0f;
            for (int step = 0; step < 120; ++step) {
                world.Step();
                const float surface = c.surface + (grenade->position.x - c.x) * (c.x > 200.0f ? 0.25f : 0.0f);
                deepest = std::max(deepest, surface - LowestPoint(*grenade));
            }
            EXPECT_LT(deepest, 0.15f) << c.rule << " at " << speed;
            EXPECT_GT(grenade->position.y, c.surface) << c.rule << " at " << speed << ": rests on top";
            grenade->Release();
        }
    }
    layout->Release();
    material->Release();
}
