// Body sample points: the stance table until a ragdoll is bound, then the
// ragdoll's parts with their offsets turned into each part's frame.
#include "logic/ai/BodySamplePoints.h"
#include "logic/tactical/BodyPointTable.h"
#include "physics/PskActor.h"
#include "physics/PskRagdoll.h"
#include "tests/support/PskTestWorld.h"
#include "tools/ToolPhysicsScripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace Logic::Kv;

namespace {

constexpr float kPi = 3.1415927f;

std::string Figure(bool withRightThigh)
{
    const std::string box = CToolLayoutScript().Box("flesh", {0, 0, 0}, {0.5f, 0.5f, 0.5f}).Mass(5).Text();
    CToolRagdollDescription figure;
    figure.Material("flesh", 0.6f, 0.5f, 0.1f);
    const SToolVec3 tilt{0, 0, 30};
    figure.Actor("Head", {0, 3, 0}, &tilt, box);
    figure.Actor("TORSO", {0, 2, 0}, nullptr, box);
    figure.Actor("upLeg_Lf", {-0.5f, 1, 0}, nullptr, box);
    if (withRightThigh)
        figure.Actor("upLeg_Rt", {0.5f, 1, 0}, nullptr, box);
    return figure.Text();
}

void ExpectNear(const CMatVector3& a, const CMatVector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

CMatVector3 Minus(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

CMatVector3 Plus(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

}  // namespace

TEST(BodySamplePoints, WithoutARagdollThePointsFollowTheStanceTable)
{
    const CMatMatrix43 at(CMatMatrix33::Identity, CMatVector3(4.0f, 1.0f, -2.0f));
    SBodySamplePoints body(at);
    for (int32_t k = 0; k < SBodySamplePoints::POINT_COUNT; ++k)
        ExpectNear(body.points[k], CMatVector3(4.0f, 1.0f + kBodyPointTable[k][2].height, -2.0f), "standing");
    body.stance = 0;
    body.Update();
    EXPECT_FLOAT_EQ(body.points[0].y, 1.0f + kBodyPointTable[0][0].height);
    ExpectNear(body.GetBodyPosition(), at.row3, "body position");
}

TEST(BodySamplePoints, ABoundRagdollCarriesThePointsWithItsParts)
{
    CPskTestWorld physics;
    for (const bool withRightThigh : {true, false}) {
        std::unique_ptr<CPskRagdollDescription> description =
            PskReadRagdollDescription(physics.GetMain(), Figure(withRightThigh));
        ASSERT_NE(description, nullptr);
        CMatMatrix33 turn;
        MatMatrix33RotationAboutCoordinateAxis(turn, 1, kPi / 2);
        const CMatMatrix43 transform(turn, CMatVector3(10.0f, 0.0f, 5.0f));
        CPskRagdoll ragdoll(*description, transform);

        SBodySamplePoints body(transform);
        body.stance = 1;
        body.BindRagdoll(&ragdoll);
        const CPskActor& head = *ragdoll.actors[size_t(PskFindRagdollPartIndex("head", *description))];
        const CPskActor& torso = *ragdoll.actors[size_t(PskFindRagdollPartIndex("torso", *description))];
        const CPskActor& left = *ragdoll.actors[size_t(PskFindRagdollPartIndex("upleg_lf", *description))];

        ExpectNear(body.points[0], head.position, "point 0 on the head");
        ExpectNear(Minus(body.points[1], body.points[0]), head.rotation.TransformVector(CMatVector3(0, -0.7f, 0)),
                   "point 1 below the tilted head");
        ExpectNear(body.points[2], Plus(torso.position, torso.rotation.TransformVector(CMatVector3(0, 1.0f, 0.3f))),
                   "point 2");
        // The torso is turned a quarter about up: its side points lie along z.
        const CMatVector3 across = Minus(body.points[5], body.points[3]);
        EXPECT_NEAR(std::fabs(across.z), 2.0f, 1e-4f);
        EXPECT_NEAR(across.x, 0.0f, 1e-4f);
        EXPECT_NEAR(across.y, 0.0f, 1e-4f);
        ExpectNear(Minus(body.points[6], body.points[4]), torso.rotation.TransformVector(CMatVector3(0, -1.4f, -0.3f)),
                   "points 4 and 6");
        ExpectNear(body.points[7], Plus(left.position, left.rotation.TransformVector(CMatVector3(0, -1.15f, 0))), "left thigh");
        ExpectNear(body.GetBodyPosition(), body.points[4], "body position");
        if (!withRightThigh) {
            EXPECT_EQ(body.partIndices[8], -1);
            ExpectNear(body.points[8], transform.TransformPoint(CMatVector3(0, kBodyPointTable[8][1].height, 0)),
                       "missing thigh on its stance value");
        }
    }
}
