// The cover and attack-position searches on a walled level: a long wall and
// a pillar in the nav mesh and in the physics scene, and cover points beside
// the wall read back from a grid file on disk. What the wall hides, its
// sectors say; the searches pick places by them and by the mesh's paths.
#include "AITestSupport.h"

#include "../../tactical/ShotTestSupport.h"

#include "filesystem/FsFileInput.h"
#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/CombatPlans.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/ItemDefinition.h"
#include "math/MatScalar.h"
#include "tests/support/DiskFiles.h"
#include "tools/navigation/ToolWalledCoverFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace AITest;
using TacticalTest::CTacticalLevel;
namespace Fixture = ToolWalledCoverFixture;

namespace {

using Kind = CPlayerCommand::EKind;

constexpr float kY = CPskTestWorld::kFloorHeight;
// A gun of range value 3: its flank places lie 30 before the threat.
constexpr int16_t kShortGun = 991;

CMatVector3 At(float x, float z)
{
    return CMatVector3(x, kY, z);
}

const std::vector<uint8_t>& Tile()
{
    static const std::vector<uint8_t> tile = Fixture::NavigationTile(kY);
    return tile;
}

// A mercenary known at the point.
CKnowledgePlayer KnownMerc(int32_t id, const CMatVector3& at, float threat)
{
    return Known(id, at, FACTION_MERCENARIES, threat);
}

// The walled level with its physics walls; the grid is read when asked.
class CWalledWorld : public CArmedWorld {
public:
    CWalledWorld() : CArmedWorld(Tile())
    {
        SItemWeaponData shortGun = SItemWeaponData::Defaults(1);
        shortGun.bestRange = 3.0f;
        ai.level.characters.table.Register(kShortGun, CreateWeaponDefinition(kShortGun, 0, shortGun));
        for (const ToolLevelFixture::SBox& box : Fixture::PhysicsBoxes(kY))
            ai.level.AddBox(box.centre, box.halfExtents);
    }

    ~CWalledWorld()
    {
        if (!gridPath.empty())
            std::filesystem::remove(gridPath);
    }

    // The cover points written to a grid file and read back as a level reads
    // its own.
    void LoadGrid(const std::vector<SToolGridPoint>& points = Fixture::CoverPoints(kY))
    {
        static int files = 0;
        const std::vector<uint8_t> bytes = Fixture::GridData(Tile(), points);
        ASSERT_FALSE(bytes.empty());
        gridPath = (std::filesystem::path(::testing::TempDir()) /
                    ("walled_cover_" + std::to_string(::getpid()) + "_" + std::to_string(files++) + ".ngrid"))
                       .string();
        TestWriteDiskFile(gridPath, bytes);
        CFsFileInput file(gridPath, false);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(ai.level.grid->Read(file));
    }

    CPlayerControlAI& AddSoldier(const CMatVector3& at, int16_t weapon = ShotTest::kRifle)
    {
        return AddArmed(at, 4, weapon, 30);
    }

    // The army's character grid is filled; then the control knows only these.
    void Know(CPlayerControlAI& control, const std::vector<CKnowledgePlayer>& known)
    {
        ai.level.combat->Update(0.01f);
        ai.army().Update(0.01f, *ai.level.combat);
        control.GetKnowledge().GetPlayers() = known;
    }

    std::string gridPath;
};

// Whether the wall blocks the view between a standing threat and a body at
// the point in the stance.
bool IsHiddenBehindWall(const CMatVector3& threat, const CMatVector3& point, int32_t stance)
{
    const SPlayerState seen(-1, point, CMatVector3(1.0f, 0.0f, 0.0f), stance);
    const SPlayerState looking(-1, threat, CMatVector3(-1.0f, 0.0f, 0.0f), CPlayer::STANCE_STANDING);
    return CRaycast::IsRayBlocked(looking.GetBodyPoint(SPlayerState::POINT_HEAD_TOP, false),
                                  seen.GetBodyPoint(SPlayerState::POINT_HEAD_TOP, false), CRaycast::TYPE_VISIBILITY,
                                  -1, CRaycast::SENDER_NONE);
}

}  // namespace

TEST(CoverFixtureTest, TheSectorsReadBackAreWhereTheWallShields)
{
    CWalledWorld world;
    world.LoadGrid();
    size_t count = 0;
    for (const auto& [ref, polygon] : world.ai.level.grid->GetPolygons()) {
        for (const auto& point : polygon->points) {
            ++count;
            for (int32_t stance = 0; stance < CGridPoint::STANCE_COUNT; ++stance) {
                ASSERT_EQ(point->ranges[stance].size(), 1u);
                const SCoverRange sector = point->ranges[stance][0];
                // The middle of the sector, and the bearing opposite it.
                float middle = (sector.start + sector.end) * 0.5f;
                if (sector.start > sector.end)
                    middle += MatPi;
                EXPECT_TRUE(CGrid::IsDirectionCovered(point->position, stance, middle))
                    << point->position.x << " " << point->position.z << " stance " << stance;
                EXPECT_FALSE(CGrid::IsDirectionCovered(point->position, stance, middle + MatPi))
                    << point->position.x << " " << point->position.z << " stance " << stance;
            }
        }
    }
    EXPECT_EQ(count, Fixture::kCoverPointCount);
}

TEST(CoverFixtureTest, CoverIsTakenBehindTheWallAwayFromTheThreatAndOthers)
{
    // West of the wall; (-5, -12) is the nearest covered point by path,
    // (-5, -24) the next. The mesh's paths around the wall's ends are over
    // 100 long: the east points are near nothing.
    const CMatVector3 from = At(-25.0f, -10.0f);
    struct SCase {
        const char* name;
        CMatVector3 threat;
        float threatScore;
        float crowdX;  // another AI character at z = -12; 0 for none
        bool taken;
        float pointX;
        float pointZ;
    };
    const SCase cases[] = {
        {"a threat east of the wall", At(30, -6), 5.0f, 0.0f, true, -5.0f, -12.0f},
        {"someone 5.9 from the best point", At(30, -6), 5.0f, -10.9f, true, -5.0f, -24.0f},
        {"someone 6.1 from the best point", At(30, -6), 5.0f, -11.1f, true, -5.0f, -12.0f},
        // Only the far side's sectors hold the bearing; there the point
        // furthest from the threat covers best.
        {"a threat west of the wall", At(-40, -6), 5.0f, 0.0f, true, 5.0f, 24.0f},
        // Past the wall's end no sector holds the bearing.
        {"a threat north of the wall's end", At(0, 60), 5.0f, 0.0f, false, 0.0f, 0.0f},
        {"a threat of score -1", At(30, -6), -1.0f, 0.0f, false, 0.0f, 0.0f},
        {"a threat of score 0", At(30, -6), 0.0f, 0.0f, false, 0.0f, 0.0f},
    };
    for (const SCase& c : cases) {
        CWalledWorld world;
        world.LoadGrid();
        CPlayerControlAI& hider = world.AddSoldier(from);
        if (c.crowdX != 0.0f)
            world.ai.AddAI("crowd", FACTION_ARMY, At(c.crowdX, -12.0f), 4);
        world.Know(hider, {KnownMerc(700, c.threat, c.threatScore)});
        const SCoverRequest request{150.0f, 1, false, false};
        const SCoverCandidate best = FindBestCover(CWalledWorld::Info(hider), from, request);
        EXPECT_FALSE(std::isnan(best.score)) << c.name;
        const SBrainOrder order = PlanTakeCover(CWalledWorld::Info(hider), request);
        if (!c.taken) {
            EXPECT_EQ(best.point, nullptr) << c.name;
            EXPECT_FLOAT_EQ(best.score, 0.0f) << c.name;
            EXPECT_TRUE(order.commands.empty()) << c.name;
            continue;
        }
        ASSERT_NE(best.point, nullptr) << c.name;
        EXPECT_FLOAT_EQ(best.point->position.x, c.pointX) << c.name;
        EXPECT_FLOAT_EQ(best.point->position.z, c.pointZ) << c.name;
        // The physics wall hides the pose from the threat.
        EXPECT_TRUE(IsHiddenBehindWall(c.threat, best.point->position, best.pose.stance)) << c.name;
        const auto walk = std::find_if(order.commands.begin(), order.commands.end(),
                                       [](const CPlayerCommand& command) { return command.kind == Kind::Goto; });
        ASSERT_NE(walk, order.commands.end()) << c.name;
        EXPECT_FLOAT_EQ(walk->points[0].x, c.pointX) << c.name;
        EXPECT_FLOAT_EQ(walk->points[0].z, c.pointZ) << c.name;
    }
}

TEST(CoverFixtureTest, AttackPlacesTakeAtMostFiveOfTheTenPointsAtTheirPathDistance)
{
    CWalledWorld world;
    world.LoadGrid();
    const CMatVector3 from = At(-20.0f, 0.0f);
    CPlayerControlAI& attacker = world.AddSoldier(from);
    world.Know(attacker, {});
    const SAttackPositionRequest request{from, 150.0f, true};
    const std::vector<SToolGridPoint> points = Fixture::CoverPoints(kY);
    size_t most = 0;
    bool eastTaken = false;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        world.ai.level.characters.random.Seed(seed);
        std::vector<CPlace> places;
        CollectAttackPlaces(CWalledWorld::Info(attacker), request, places);
        // Nobody is known: no flank places, the request's own place last.
        ASSERT_FALSE(places.empty());
        EXPECT_FLOAT_EQ(places.back().position.x, from.x);
        EXPECT_FLOAT_EQ(places.back().value, 150.0f);
        const size_t taken = places.size() - 1;
        EXPECT_LE(taken, 5u) << seed;
        most = std::max(most, taken);
        for (size_t i = 0; i < taken; ++i) {
            const CPlace& place = places[i];
            const bool onFile = std::any_of(points.begin(), points.end(), [&](const SToolGridPoint& point) {
                return point.position.x == place.position.x && point.position.z == place.position.z;
            });
            EXPECT_TRUE(onFile) << place.position.x << " " << place.position.z;
            const float straight = from.Distance(place.position);
            if (place.position.x > 0.0f) {
                // Around the wall's end, not through it.
                EXPECT_GT(place.value, straight + 15.0f) << place.position.z;
                eastTaken = true;
            } else {
                EXPECT_GE(place.value, straight - 0.01f) << place.position.z;
            }
            EXPECT_LT(place.value, request.radius);
        }
    }
    EXPECT_EQ(most, 5u);
    EXPECT_TRUE(eastTaken);
}

TEST(CoverFixtureTest, APillarOnTheWayDropsAFlankPlace)
{
    // The threat lies 70 east; the short gun's places lie 30 before it, on
    // the line x = 10, 10 apart across the line to it. The pillar stands
    // between the attacker and the southmost one.
    CWalledWorld world;
    const CMatVector3 from = At(-30.0f, -60.0f);
    CPlayerControlAI& attacker = world.AddSoldier(from, kShortGun);
    world.Know(attacker, {KnownMerc(700, At(40, -60), 5.0f)});
    std::vector<CPlace> places;
    AddFlankPlaces(CWalledWorld::Info(attacker), 100.0f, places);
    std::vector<float> sides;
    for (const CPlace& place : places) {
        EXPECT_NEAR(place.position.x, 10.0f, 0.01f);
        EXPECT_NEAR(place.value, from.Distance(place.position), 0.01f);
        sides.push_back(std::round(place.position.z));
    }
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (std::vector<float>{-70.0f, -60.0f, -50.0f, -40.0f}));

    // The dropped place lies on open ground: only the pillar keeps the
    // straight walk from reaching it, and it hides the place in the physics
    // scene too.
    CNavMesh& mesh = *world.ai.level.navMesh;
    CMatVector3 dropped = At(10.0f, -80.0f);
    ASSERT_TRUE(mesh.SnapToMesh(dropped, 1, 8));
    float fraction = 0.0f;
    EXPECT_FALSE(mesh.Raycast(from, dropped, fraction, 1));
    EXPECT_TRUE(mesh.Raycast(At(10.0f, -60.0f), dropped, fraction, 1));
    EXPECT_TRUE(IsHiddenBehindWall(from, dropped, CPlayer::STANCE_STANDING));
}

TEST(CoverFixtureTest, AnotherCharacterWithinFifteenMovesTheAttackPlace)
{
    // East of the wall with the threat further east.
    const CMatVector3 from = At(20.0f, 0.0f);
    const CMatVector3 threat = At(40.0f, 20.0f);
    const SAttackPositionRequest request{from, 40.0f, true};
    constexpr uint32_t kSeed = 7;
    // Where the plan walks to with another character south-west of the
    // given place at the distance (none for 0).
    const auto plan = [&](const CMatVector3& near, float crowdDistance, CMatVector3& walkedTo) {
        CWalledWorld world;
        world.LoadGrid();
        CPlayerControlAI& attacker = world.AddSoldier(from);
        if (crowdDistance > 0.0f) {
            const float step = crowdDistance / std::sqrt(2.0f);
            world.ai.AddAI("crowd", FACTION_ARMY, At(near.x - step, near.z - step), 4);
        }
        world.Know(attacker, {KnownMerc(700, threat, 5.0f)});
        world.ai.level.characters.random.Seed(kSeed);
        const SBrainOrder order = PlanTakeAttackPosition(CWalledWorld::Info(attacker), request);
        const auto walk = std::find_if(order.commands.begin(), order.commands.end(),
                                       [](const CPlayerCommand& command) { return command.kind == Kind::Goto; });
        if (walk == order.commands.end())
            return false;
        walkedTo = walk->points[0];
        return true;
    };
    CMatVector3 best;
    ASSERT_TRUE(plan(CMatVector3(), 0.0f, best));

    CMatVector3 kept;
    ASSERT_TRUE(plan(best, 15.1f, kept));
    EXPECT_FLOAT_EQ(kept.x, best.x);
    EXPECT_FLOAT_EQ(kept.z, best.z);

    CMatVector3 moved;
    ASSERT_TRUE(plan(best, 14.9f, moved));
    EXPECT_GT(moved.Distance(best), 1.0f);
    const float step = 14.9f / std::sqrt(2.0f);
    EXPECT_GE(moved.Distance(At(best.x - step, best.z - step)), 15.0f);
}

namespace {

// Every point rated, every stance, as the cover search is defined: the
// search's shortcuts must come to the same point, stance and score.
SCoverCandidate RateEveryPoint(CBrainInfo& info, const CMatVector3& from, const SCoverRequest& request)
{
    constexpr float kWeights[4] = {0.1f, 1.0f, 3.0f, 3.0f};
    SCoverCandidate best;
    std::vector<CGridPoint*> points;
    info.GetControl().GetCombat().GetGrid().FindPointsWithinPathDistance(from, request.radius, points,
                                                                         GetPathPreset(info));
    const CProximityGrid* crowd = info.GetControl().GetArmy().GetProximityGrid();
    const auto& known = info.GetControl().GetKnowledge().GetPlayers();
    for (const CGridPoint* point : points) {
        if ((point->flags & 0x1) == 0 || (point->flags & 0x4) != 0)
            continue;
        if (crowd != nullptr && !crowd->IsEmptyAround(info.GetPlayer().GetId(), point->position, kCoverCrowding))
            continue;
        const float closeness = 1.0f - std::clamp(point->distance / 60.0f, 0.0f, 1.0f);
        for (int32_t stance = request.allowProne ? 0 : 1; stance < CGridPoint::STANCE_COUNT; ++stance) {
            if (stance == 0 && !IsClearOfWalls(info, point->position))
                continue;
            float cover = ComputeWeightedCoverValue(point->position, point->ranges[stance], known);
            if (cover < kPlanEpsilon)
                continue;
            if (request.openBonus && point->ranges[2].empty())
                cover += 1.0f;
            const float score = kWeights[std::clamp(request.weightMode, 0, 3)] * cover + closeness;
            if (score > best.score) {
                best.score = score;
                best.pose = SWantedPose{point->position, stance, point->distance};
                best.point = point;
            }
        }
    }
    return best;
}

// A sector list of up to two sectors, some across pi, some the whole front.
std::vector<std::pair<float, float>> RandomSectors(std::mt19937& random)
{
    std::uniform_real_distribution<float> angle(-MatPi, MatPi);
    std::vector<std::pair<float, float>> sectors;
    const int count = int(random() % 3);
    for (int i = 0; i < count; ++i) {
        if (random() % 5 == 0)
            sectors.push_back({-MatPi / 2.0f, MatPi / 2.0f});
        else
            sectors.push_back({angle(random), angle(random)});
    }
    return sectors;
}

}  // namespace

TEST(CoverFixtureTest, TheSearchFindsWhatRatingEveryPointFinds)
{
    std::mt19937 random(46);
    std::uniform_real_distribution<float> x(-40.0f, 40.0f);
    std::uniform_real_distribution<float> z(-60.0f, 60.0f);
    int32_t taken = 0;
    for (int32_t round = 0; round < 150; ++round) {
        CWalledWorld world;
        // Points off the wall, lists shared between stances or not.
        std::vector<SToolGridPoint> points;
        while (points.size() < 60) {
            const CMatVector3 at = At(std::round(x(random)), std::round(z(random)));
            const bool inWall = std::fabs(at.x) < 5.0f && std::fabs(at.z) < 34.0f;
            const bool inPillar = at.x > -10.0f && at.x < 2.0f && at.z > -83.0f && at.z < -71.0f;
            if (inWall || inPillar)
                continue;
            SToolGridPoint point;
            point.position = at;
            point.flags = random() % 10 == 0 ? 0x5u : 0x1u;
            for (auto& sectors : point.ranges)
                sectors = random() % 3 == 0 && &sectors != &point.ranges[0] ? (&sectors)[-1] : RandomSectors(random);
            points.push_back(point);
        }
        world.LoadGrid(points);
        const CMatVector3 from = At(std::round(x(random)), std::round(z(random) * 0.5f));
        if (std::fabs(from.x) < 5.0f && std::fabs(from.z) < 34.0f)
            continue;
        CPlayerControlAI& hider = world.AddSoldier(from);
        for (int32_t i = 0; i < 2; ++i)
            world.ai.AddAI("crowd", FACTION_ARMY, points[random() % points.size()].position, 4);
        // Threats in a group to one side or all around, some of no weight;
        // one may stand on a point.
        std::vector<CKnowledgePlayer> known;
        const bool grouped = round % 2 == 0;
        const CMatVector3 group = At(std::round(x(random)), std::round(z(random)));
        for (int32_t i = 0; i < 6; ++i) {
            CMatVector3 at = grouped ? At(group.x + float(random() % 10), group.z + float(random() % 10))
                                     : At(std::round(x(random)), std::round(z(random)));
            if (i == 5 && round % 4 == 1)
                at = points[random() % points.size()].position;
            const float score = random() % 6 == 0 ? -1.0f : 0.5f + float(random() % 8);
            known.push_back(KnownMerc(700 + i, at, score));
        }
        world.Know(hider, known);
        const SCoverRequest request{60.0f + float(random() % 100), int32_t(random() % 4), random() % 2 == 0,
                                    random() % 2 == 0};
        const SCoverCandidate expected = RateEveryPoint(CWalledWorld::Info(hider), from, request);
        const SCoverCandidate found = FindBestCover(CWalledWorld::Info(hider), from, request);
        EXPECT_EQ(found.point, expected.point) << round;
        EXPECT_EQ(found.score, expected.score) << round;
        EXPECT_EQ(found.pose.stance, expected.pose.stance) << round;
        taken += expected.point != nullptr ? 1 : 0;
    }
    // Most rounds find cover.
    EXPECT_GT(taken, 75);
}

TEST(CoverFixtureTest, BearingsAtTheEdgeOfTheThreatsHalfCircleCount)
{
    // One point north-west of the wall, one threat 60 away at a bearing
    // next to a quarter of the circle, and a narrow sector holding it; or
    // a bearing just inside a sector's edge.
    const CMatVector3 point = At(-20.0f, 40.0f);
    struct SCase {
        const char* name;
        float dx;
        float dz;
        float before = 0.004f;  // the sector around the bearing
        float after = 0.004f;
    };
    const SCase cases[] = {
        {"east, almost south", 0.1f, -60.0f},
        {"east, almost north", 0.1f, 60.0f},
        {"west, almost north", -0.1f, 60.0f},
        {"west, almost south", -0.1f, -60.0f},
        {"north, almost east", 60.0f, 0.1f},
        {"north, almost west", -60.0f, 0.1f},
        {"south, almost east", 60.0f, -0.1f},
        {"south, almost west", -60.0f, -0.1f},
        {"due west", -60.0f, 0.0f},
        {"north-east, at the sector's end", 60.0f, 60.0f, 0.1f, 0.001f},
        {"north-east, at the sector's start", 60.0f, 60.0f, 0.001f, 0.1f},
        {"south-west, at the sector's end", -42.0f, -40.0f, 0.1f, 0.001f},
    };
    for (const SCase& c : cases) {
        CWalledWorld world;
        const float bearing = std::atan2(c.dz, c.dx);
        const auto wrap = [](float angle) {
            return angle > MatPi ? angle - MatTwoPi : angle < -MatPi ? angle + MatTwoPi : angle;
        };
        const SToolGridPoint cover = CoverPoint(point, wrap(bearing - c.before), wrap(bearing + c.after));
        world.LoadGrid({cover});
        CPlayerControlAI& hider = world.AddSoldier(At(-25.0f, 40.0f));
        world.Know(hider, {KnownMerc(700, At(point.x + c.dx, point.z + c.dz), 2.0f)});
        const SCoverRequest request{60.0f, 1, false, false};
        const CMatVector3 from = hider.GetPlayer().GetPosition();
        const SCoverCandidate expected = RateEveryPoint(CWalledWorld::Info(hider), from, request);
        ASSERT_NE(expected.point, nullptr) << c.name;
        const SCoverCandidate found = FindBestCover(CWalledWorld::Info(hider), from, request);
        EXPECT_EQ(found.point, expected.point) << c.name;
        EXPECT_EQ(found.score, expected.score) << c.name;
    }
}
