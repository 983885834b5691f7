// Physics layout scripts: shapes, body settings and materials read into a
// layout, with the scripts' quirks (the scale of 5.3, commas that end
// numbers, an unknown word that ends the script).
#include "physics/PskActorLayout.h"
#include "physics/PskActorLayoutNX.h"
#include "physics/PskActorNX.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "physics/PskMaterialNX.h"
#include "physics/PskScript.h"
#include "tests/support/PskTestWorld.h"
#include "tools/ToolPhysicsScripts.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

struct SShape {
    char kind;  // 'b' box, 's' sphere, 'c' capsule
    uint16_t material;
    CMatMatrix43 pose;
    CMatVector3 size;  // box extents; sphere (radius); capsule (radius, height)
};

class ShapeList : public CPskShapeVisitor {
public:
    void VisitBox(uint16_t material, const CMatMatrix43& pose, const CMatVector3& extents) override
    {
        shapes.push_back({'b', material, pose, extents});
    }
    void VisitSphere(uint16_t material, const CMatMatrix43& pose, float radius) override
    {
        shapes.push_back({'s', material, pose, CMatVector3(radius, 0, 0)});
    }
    void VisitCapsule(uint16_t material, const CMatMatrix43& pose, float radius, float height) override
    {
        shapes.push_back({'c', material, pose, CMatVector3(radius, height, 0)});
    }
    void VisitHeightField(uint16_t, const CMatMatrix43&, const CMatVector3&, uint32_t, uint32_t,
                          const std::vector<float>&) override
    {
    }
    void VisitTriangleMesh(uint16_t, const CMatMatrix43&, const std::vector<uint32_t>&,
                           const std::vector<CMatVector3>&) override
    {
    }
    std::vector<SShape> shapes;
};

void ExpectVector(const CMatVector3& v, float x, float y, float z, const std::string& what)
{
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

class PskScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = PskTestMakeMain();
        ASSERT_TRUE(main->IsStarted());
        wood = main->CreateMaterial("wood");
    }

    void TearDown() override
    {
        for (CPskActorLayout* layout : layouts)
            layout->Release();
    }

    // A dynamic layout read from the text; its shapes in shapes.
    CPskActorLayoutNX& Read(const std::string& text)
    {
        CPskActorLayout* layout = main->CreateActorLayout("script", false, false, PSK_GROUP_CODE_DEFAULT);
        layouts.push_back(layout);
        PskReadLayoutScript(*main, *layout, text);
        ShapeList list;
        layout->EnumerateShapes(list);
        shapes = list.shapes;
        return static_cast<CPskActorLayoutNX&>(*layout);
    }

    PskTestMainPtr main;
    CPskMaterial* wood = nullptr;
    std::vector<CPskActorLayout*> layouts;
    std::vector<SShape> shapes;
};

}  // namespace

TEST_F(PskScriptTest, ShapesAreScaledAndPlaced)
{
    struct Case {
        const char* text;
        char kind;
        CMatVector3 position;
        CMatVector3 size;
    };
    const Case cases[] = {
        {"box (\"wood\", 0 0 0, 1 1 1)", 'b', {0, 0, 0}, {5.3f, 5.3f, 5.3f}},
        {"box ('wood', 1 -2 0.5, 2 1 0.5)", 'b', {5.3f, -10.6f, 2.65f}, {10.6f, 5.3f, 2.65f}},
        // Commas end numbers: the position reads (1, 0, 0), the next comma
        // separates the arguments and the extents read (2, 0, 0).
        {"box (\"wood\", 1,2,3, 1 1 1)", 'b', {5.3f, 0, 0}, {10.6f, 0, 0}},
        {"sphere (\"WOOD\", 0 1 0, 0.5)", 's', {0, 5.3f, 0}, {2.65f, 0, 0}},
        {"capsule (\"wood\", 0 0 1, 0.25, 2)", 'c', {0, 0, 5.3f}, {1.325f, 10.6f, 0}},
        {"/* a crate */ box (\"wood\", 0 0 0, 1 1 1) // done", 'b', {0, 0, 0}, {5.3f, 5.3f, 5.3f}},
    };
    for (const Case& c : cases) {
        Read(c.text);
        ASSERT_EQ(shapes.size(), 1u) << c.text;
        EXPECT_EQ(shapes[0].kind, c.kind) << c.text;
        EXPECT_EQ(shapes[0].material, static_cast<CPskMaterialNX*>(wood)->GetEngineIndex()) << c.text;
        ExpectVector(shapes[0].pose.row3, c.position.x, c.position.y, c.position.z, c.text);
        ExpectVector(shapes[0].size, c.size.x, c.size.y, c.size.z, c.text);
    }
}

TEST_F(PskScriptTest, MalformedShapesAreDropped)
{
    // Each is followed by a good sphere of radius 2, which is read unless a
    // word left over from the dropped shape ends the script first.
    struct Case {
        const char* text;
        size_t shapes;
        float radius;  // of the one shape read
    };
    const Case cases[] = {
        {"box \"wood\", 0 0 0, 1 1 1)", 0, 0},            // no '(': "wood" is then an unknown word
        {"box (\"wood\" 0 0 0, 1 1 1)", 1, 10.6f},        // no ',' after the material
        {"box (\"wood\", 0 0 0 1 1 1)", 1, 10.6f},        // no ',' after the position
        {"capsule (\"wood\", 0 0 0, 0.5 2)", 1, 10.6f},   // no ',' between radius and height
        {"sphere (\"wood\", 0 0 0, 1", 1, 5.3f},          // no ')': the next shape's closes it
        {"sphere (\"stone\", 0 0 0, 1)", 1, 10.6f},       // a material never defined
    };
    for (const Case& c : cases) {
        Read(std::string(c.text) + "\nsphere (\"wood\", 0 0 0, 2)");
        ASSERT_EQ(shapes.size(), c.shapes) << c.text;
        if (c.shapes == 1) {
            EXPECT_EQ(shapes.back().size.x, c.radius) << c.text;
        }
    }
    // No ')' anywhere: the shape is lost with the rest of the text.
    Read("sphere (\"wood\", 0 0 0, 1 mass 5");
    EXPECT_TRUE(shapes.empty());
}

TEST_F(PskScriptTest, RotateBlocksTurnTheShape)
{
    const SToolVec3 quarter{0, 0, 90};
    Read(CToolLayoutScript().Box("wood", {1, 0, 0}, {2, 1, 1}, &quarter).Sphere("wood", {0, 0, 0}, 1).Text());
    ASSERT_EQ(shapes.size(), 2u);
    // About z by 90 degrees: x and y trade places, z stays.
    const CMatMatrix33 rotation = shapes[0].pose.GetRotation();
    EXPECT_NEAR(std::abs(rotation.row0.y), 1.0f, 1e-5f);
    EXPECT_NEAR(std::abs(rotation.row1.x), 1.0f, 1e-5f);
    EXPECT_NEAR(rotation.row2.z, 1.0f, 1e-5f);
    ExpectVector(shapes[0].pose.row3, 5.3f, 0, 0, "rotation keeps the position");
    EXPECT_NEAR(shapes[1].pose.row0.x, 1.0f, 1e-6f) << "no block, no rotation";
    // Other words in the block skip their line only.
    Read("box (\"wood\", 0 0 0, 1 1 1) {\n  Colour 1 2 3\n  ROTATE 90 0 0\n}\nmass 3");
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_NEAR(std::abs(shapes[0].pose.row1.z), 1.0f, 1e-5f);
}

TEST_F(PskScriptTest, AnUnknownTopLevelWordEndsTheScript)
{
    // A misspelt keyword: nothing after it is read.
    CPskActorLayoutNX& misspelt = Read("mass 4\nsphere (\"wood\", 0 0 0, 1)\nmas 9\nsphere (\"wood\", 0 0 0, 2)");
    EXPECT_EQ(shapes.size(), 1u);
    EXPECT_EQ(misspelt.GetActorDescription().body->mass, 4.0f);
    // A shape with an unknown material is dropped before its block, whose
    // "Rotate" then ends the script at top level.
    CPskActorLayoutNX& dropped =
        Read("box (\"stone\", 0 0 0, 1 1 1) { Rotate 0 0 90 }\nmass 7\nsphere (\"wood\", 0 0 0, 1)");
    EXPECT_TRUE(shapes.empty());
    EXPECT_EQ(dropped.GetActorDescription().body->mass, 0.0f);
    // Keywords that are known but do nothing are stepped over.
    Read("wheel gears reference actor joint spherical sphere (\"wood\", 0 0 0, 1)");
    EXPECT_EQ(shapes.size(), 1u);
}

TEST_F(PskScriptTest, BodySettings)
{
    CPskActorLayoutNX& layout = Read(CToolLayoutScript()
                                         .Mass(12.5f)
                                         .MassPosition({1, 2, 3})
                                         .Damping(0.25f, 0.75f)
                                         .FreezeAxis(1)
                                         .FreezeAxis(3)
                                         .UserData(-42)
                                         .Line("density 2")
                                         .Kinematic()
                                         .Text());
    const NxBodyDesc& body = *layout.GetActorDescription().body;
    EXPECT_EQ(body.mass, 12.5f);
    ExpectVector(PskFromNx(body.massLocalPose.t), 5.3f, 10.6f, 15.9f, "mass position is scaled");
    EXPECT_EQ(body.linearDamping, 0.25f);
    EXPECT_EQ(body.angularDamping, 0.75f);
    EXPECT_EQ(body.flags & (NX_BF_FROZEN_ROT_X | NX_BF_FROZEN_ROT_Y | NX_BF_FROZEN_ROT_Z),
              NxU32(NX_BF_FROZEN_ROT_Y))
        << "axis 3 changes nothing";
    EXPECT_EQ(layout.userValue, -42);
    EXPECT_EQ(layout.GetActorDescription().density, 2.0f);
    EXPECT_TRUE(layout.IsKinematic());
    // A vector of two numbers at the end leaves the mass position alone.
    CPskActorLayoutNX& shortVector = Read("massposition 1 2");
    ExpectVector(PskFromNx(shortVector.GetActorDescription().body->massLocalPose.t), 0, 0, 0, "left out");
}

TEST_F(PskScriptTest, MaterialBlocks)
{
    Read("material (\"Iron\")\n{\n  staticFriction 0.4 -1\n  dynamicFriction 0.3 0.2\n  restitution 0.6\n"
         "  shininess 5 // unknown: the line goes\n  anisotropy 0 0 1\n  disableFriction\n}\n"
         "sphere (\"iron\", 0 0 0, 1)");
    CPskMaterial* iron = main->FindMaterial("iron");
    ASSERT_NE(iron, nullptr);
    EXPECT_EQ(iron->staticFriction, 0.4f);
    EXPECT_EQ(iron->staticFriction2, 0.4f) << "-1 means the same as the first";
    EXPECT_EQ(iron->dynamicFriction, 0.3f);
    EXPECT_EQ(iron->dynamicFriction2, 0.2f);
    EXPECT_EQ(iron->restitution, 0.6f);
    ExpectVector(iron->anisotropy, 0, 0, 1, "anisotropy");
    EXPECT_TRUE(iron->frictionDisabled);
    EXPECT_EQ(shapes.size(), 1u) << "the block ends at its brace";

    // The same material again raises its count; a block without its
    // brace ends with the text.
    Read("material ('IRON') { restitution 0.1");
    EXPECT_EQ(iron->GetReferenceCount(), 2);
    EXPECT_EQ(iron->restitution, 0.1f);
    // Without '{' nothing happens.
    Read("material (\"glass\") restitution 1");
    EXPECT_EQ(main->FindMaterial("glass"), nullptr);
}

TEST_F(PskScriptTest, NextKeywordSkipsToLetters)
{
    struct Case {
        const char* text;
        int32_t first;
        int32_t second;
    };
    const Case cases[] = {
        {"", PSK_KEY_END, PSK_KEY_END},
        {"  12 ; BOX sphere", PSK_KEY_BOX, PSK_KEY_SPHERE},
        {"/* mass */ density // kinematic\n freezeAxis", PSK_KEY_DENSITY, PSK_KEY_FREEZE_AXIS},
        {"prismatic spherical", PSK_KEY_PRISMATIC, PSK_KEY_SPHERICAL},
        {"boxes box", PSK_KEY_END, PSK_KEY_BOX},
        {"/* never closed", PSK_KEY_END, PSK_KEY_END},
    };
    for (const Case& c : cases) {
        CPskScriptParser parser(c.text);
        EXPECT_EQ(PskNextKeyword(parser), c.first) << c.text;
        EXPECT_EQ(PskNextKeyword(parser), c.second) << c.text;
    }
}
