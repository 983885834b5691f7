/*
 * Lays out a walled strip of ground and derives its navigation tile, logic section, physics boxes
 * and cover grid. Walls is the shared source: the tile, the boxes and the cover points all loop
 * over it, so moving a wall there moves it in all three. GridData combines the tile with the cover
 * points, and LogicSection wraps the same tile with the area, posts and seeds.
 */
#include "tools/navigation/ToolBattleFixture.h"

#include "tools/navigation/ToolNavMeshBuilder.h"
#include "tools/navigation/ToolWalledCoverFixture.h"

#include <cmath>

namespace ToolBattleFixture {

namespace {

constexpr float kCoverSpacing = 6.0f;

using ToolLevelFixture::LogicBox;

}  // namespace

const std::vector<SWall>& Walls()
{
    static const std::vector<SWall> walls = {
        {-126.0f, 92.0f, 104.0f}, {-126.0f, 116.0f, 128.0f}, {-40.0f, 80.0f, 100.0f},
        {-40.0f, 120.0f, 140.0f}, {60.0f, 100.0f, 120.0f},
    };
    return walls;
}

std::vector<CMatVector3> Posts()
{
    return {CMatVector3(-140.0f, kY, 100.0f), CMatVector3(-140.0f, kY, 110.0f), CMatVector3(-140.0f, kY, 120.0f)};
}

CMatVector3 SouthCentre()
{
    return CMatVector3(-150.0f, kY, 110.0f);
}

std::vector<uint8_t> NavigationTile()
{
    CToolNavMeshBuilder builder;
    builder.AddFloor(kMinX, kMinZ, kMaxX, kMaxZ, kY);
    // The builder takes opposite corners, so the first wall runs from (-127, 2.5, 92) to (-125,
    // 32.5, 104).
    for (const SWall& wall : Walls())
        builder.AddBox(CMatVector3(wall.x - kWallHalfThickness, kY, wall.minZ),
                       CMatVector3(wall.x + kWallHalfThickness, kY + kWallHeight, wall.maxZ));
    return builder.BuildTile();
}

SToolLogicSection LogicSection()
{
    SToolLogicSection section = ToolLevelFixture::SectionOver(NavigationTile());
    const CMatVector3 unit(1.0f, 1.0f, 1.0f);
    // Ids count up in order of insertion: the area is 100, the posts 101 to 103 and the seeds 104
    // and 105, so an object put in between shifts the later ones.
    uint32_t id = 100;
    auto& objects = section.objects;
    // The position is the area's low corner and the size its half extents: -170 + 20 and 90 + 20
    // give SouthCentre.
    objects.push_back(LogicBox(id++, "south", 7, 0, 0, CMatVector3(-170.0f, kY, 90.0f), CMatVector3(20, 10, 20)));
    const std::vector<CMatVector3> posts = Posts();
    for (size_t i = 0; i < posts.size(); ++i)
        objects.push_back(LogicBox(id++, "post" + std::to_string(i), 2, 0, 0, posts[i], unit));
    // Spawn seeds at both ends; the ground is one piece, so either marks it all.
    objects.push_back(LogicBox(id++, "seed_farm", 2, 1, 0, CMatVector3(-185.0f, kY, 70.0f), unit));
    objects.push_back(LogicBox(id++, "seed_field", 2, 1, 0, CMatVector3(185.0f, kY, 170.0f), unit));
    return section;
}

std::vector<uint8_t> LogicSectionData()
{
    return ToolMakeLogicSection(LogicSection());
}

std::vector<ToolLevelFixture::SBox> PhysicsBoxes()
{
    std::vector<ToolLevelFixture::SBox> boxes;
    // These boxes take centre and half extents, unlike the tile's corners; the first wall becomes
    // centre (-126, 17.5, 98) with halves (1, 15, 6).
    const float h = kWallHeight * 0.5f;
    for (const SWall& wall : Walls())
        boxes.push_back({CMatVector3(wall.x, kY + h, (wall.minZ + wall.maxZ) * 0.5f),
                         CMatVector3(kWallHalfThickness, h, (wall.maxZ - wall.minZ) * 0.5f)});
    return boxes;
}

std::vector<SToolGridPoint> CoverPoints()
{
    std::vector<SToolGridPoint> points;
    for (const SWall& wall : Walls()) {
        for (const float side : {-kCoverOffset, kCoverOffset}) {
            // Points keep 2 from the wall's ends, with 0.01 of slack for float rounding. A wall
            // from 92 to 104 gets 94 and 100 on each side, and one 20 long gets three.
            for (float z = wall.minZ + 2.0f; z <= wall.maxZ - 2.0f + 0.01f; z += kCoverSpacing)
                points.push_back(ToolWalledCoverFixture::CoverPointBeside(CMatVector3(wall.x + side, kY, z), wall.x,
                                                                          kWallHalfThickness, wall.minZ, wall.maxZ));
        }
    }
    return points;
}

std::vector<uint8_t> GridData()
{
    return ToolWalledCoverFixture::GridData(NavigationTile(), CoverPoints());
}

}  // namespace ToolBattleFixture
