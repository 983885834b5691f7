// Ragdoll instances in the running world: the animation skeleton over a live
// ragdoll, bodies placed on an animation pose, bones driven by the bodies,
// the blend between them, and the ragdoll sets loaded from their files.
#include "animation/AniPose.h"
#include "animation/AniSkeleton.h"
#include "base/BaseExit.h"
#include "base/BaseMemoryStream.h"
#include "filesystem/FsFileSystem.h"
#include "math/MatScalar.h"
#include "physics/PskActor.h"
#include "physics/PskActorNX.h"
#include "physics/PskJoint.h"
#include "physics/PskJointNX.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "physics/PskRagdoll.h"
#include "physics/PskRagdollAniSkeleton.h"
#include "physics/PskRagdollInstance.h"
#include "tests/support/DiskFiles.h"
#include "tests/support/PskTestWorld.h"
#include "tools/ToolPhysicsScripts.h"
#include "tools/ToolRagdollFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <random>

namespace {

constexpr float kPi = 3.1415927f;

CMatMatrix33 Turn(int axis, float degrees)
{
    CMatMatrix33 out;
    // Axis 0, 1 and 2 are x, y and z. The helper takes degrees and the math function radians, so
    // Turn(2, 90) passes about 1.5708.
    MatMatrix33RotationAboutCoordinateAxis(out, axis, degrees * kPi / 180.0f);
    return out;
}

CMatMatrix33 ScaledBy(const CMatMatrix33& m, float s)
{
    // Scaling each row by the same factor keeps the directions and the angles between them, so a
    // rotation times 0.75 has rows of length 0.75.
    return CMatMatrix33(CMatVector3(m.row0.x * s, m.row0.y * s, m.row0.z * s),
                        CMatVector3(m.row1.x * s, m.row1.y * s, m.row1.z * s),
                        CMatVector3(m.row2.x * s, m.row2.y * s, m.row2.z * s));
}

// The character's world transform of most cases: a quarter turn about y,
// then moved to (10, height, -5).
CMatMatrix43 World(float height = 0.0f, float scale = 1.0f)
{
    // The scale goes into the rotation rows only; the translation stays (10, height, -5), so a
    // scaled world still stands at the same place.
    return CMatMatrix43(ScaledBy(Turn(1, 90), scale), CMatVector3(10, height, -5));
}

void ExpectVector(const CMatVector3& v, const CMatVector3& expected, float tolerance, const std::string& what)
{
    // A tolerance of 0 asks for equal values, which the cases use where a value is copied or must
    // stay untouched; a NaN fails at any tolerance.
    EXPECT_NEAR(v.x, expected.x, tolerance) << what;
    EXPECT_NEAR(v.y, expected.y, tolerance) << what;
    EXPECT_NEAR(v.z, expected.z, tolerance) << what;
}

void ExpectRotation(const CMatMatrix33& m, const CMatMatrix33& expected, float tolerance, const std::string& what)
{
    ExpectVector(m.row0, expected.row0, tolerance, what + " row 0");
    ExpectVector(m.row1, expected.row1, tolerance, what + " row 1");
    ExpectVector(m.row2, expected.row2, tolerance, what + " row 2");
}

bool IsFinite(const CMatVector3& v)
{
    // Infinity fails as well as NaN, so a division by a zero scale would show too.
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const CMatMatrix43& m)
{
    return IsFinite(m.row0) && IsFinite(m.row1) && IsFinite(m.row2) && IsFinite(m.row3);
}

bool IsKinematic(const CPskActor* actor)
{
    // Reads the engine's flag, not the wrapper's flags field: PSK_ACTOR_KINEMATIC there marks a
    // body made kinematic by its layout, while SetAnimated changes the engine state.
    return dynamic_cast<const CPskActorNX*>(actor)->GetEngineActor()->readBodyFlag(NX_BF_KINEMATIC);
}

std::unique_ptr<SPskRagdollSet> MakeSet(CPskMain& main, const std::string& text, const std::vector<uint8_t>& bom)
{
    auto set = std::make_unique<SPskRagdollSet>();
    CBaseMemoryStreamIn stream(bom.data(), uint32_t(bom.size()), false, false);
    // The binary data gives the weights and the skeleton layout, the text the bodies and joints.
    // Data that does not read gives a null set, which SFigure::Instance would dereference, so
    // check it before making an instance from custom data.
    if (!PskReadRagdollSetData(stream, *set))
        return nullptr;
    set->description = PskReadRagdollDescription(main, text);
    return set;
}

// The three-body figure, its skeleton and a pose on it in the bind pose.
struct SFigure {
    explicit SFigure(CPskMain& main, const std::vector<uint8_t>* bom = nullptr)
    {
        const SToolRagdollSetFiles files = ToolRagdollFigureSet();
        set = MakeSet(main, files.description, bom != nullptr ? *bom : files.bom);
        CBaseMemoryStreamIn stream(files.skeleton.data(), uint32_t(files.skeleton.size()), false, false);
        skeleton.Read(stream);
        // pose is given the address of a sibling member, so an SFigure must stay where it was
        // built. skeleton is declared first and so is destroyed after pose.
        pose.Init(&skeleton);
    }

    std::unique_ptr<CPskRagdollInstance> Instance(const CMatMatrix43& transform, float blendTime, bool physical)
    {
        // When updated, the instance writes into this figure's pose, so the figure has to outlive
        // it; the cases declare the figure first. set and its description must not be null.
        return std::make_unique<CPskRagdollInstance>(pose, set->weights, *set->description, set->layout, transform,
                                                     blendTime, physical);
    }

    std::unique_ptr<SPskRagdollSet> set;
    CAniSkeleton skeleton;
    CAniPose pose;
};

// The figure's ".bom" with other bone and body records.
std::vector<uint8_t> FigureBom(const std::vector<SToolBoneRecord>& bones, const std::vector<SToolBodyRecord>& bodies)
{
    CToolBomWriter writer = ToolRagdollFigureBom();
    // Drops the bone and body records and keeps the figure's skeleton layout. A record's place is
    // its index: the first bone added describes bone 0, the first body, body 0.
    writer.ClearWeights();
    for (const SToolBoneRecord& bone : bones)
        writer.AddBone(bone);
    for (const SToolBodyRecord& body : bodies)
        writer.AddBody(body);
    return writer.Build();
}

SToolBoneRecord BoneOn(std::vector<std::pair<int32_t, float>> keys)
{
    // Each pair is a skeleton key and its weight. Keys count the bodies first and the joints after
    // them, so in the three-body figure 0 to 2 are bodies and 3 is the first joint.
    SToolBoneRecord bone;
    for (const auto& [key, weight] : keys)
        bone.items.push_back({key, weight, 0, 0});
    return bone;
}

SToolBodyRecord BodyOn(std::vector<std::pair<uint32_t, float>> bones)
{
    // Each pair is a bone index and its weight, the reverse direction of BoneOn: here bones drive
    // a body.
    SToolBodyRecord body;
    for (const auto& [bone, weight] : bones)
        body.items.push_back({2, bone, weight, 0, 0});
    return body;
}

class PskRagdollInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = PskTestMakeMain();
        ASSERT_TRUE(main->IsStarted());
    }

    PskTestMainPtr main;
};

}  // namespace

TEST_F(PskRagdollInstanceTest, SkeletonFollowsBodiesAndJoints)
{
    // Two bodies, the second turned about two axes so that a rotation and
    // its transpose differ, and one joint between them.
    const SToolVec3 turn{30, 20, 0};
    CToolRagdollDescription text;
    text.Material("cloth", 0.5f, 0.5f, 0)
        .Actor("a", {0, 0, 0}, nullptr, CToolLayoutScript().Box("cloth", {0, 0, 0}, {0.3f, 0.2f, 0.2f}).Text())
        .Actor("b", {0, 1, 0}, &turn, CToolLayoutScript().Box("cloth", {0, 0, 0}, {0.2f, 0.4f, 0.2f}).Text())
        .Joint("ab", "spherical", "a", "b", "anchor 0 0.5 0\n");
    std::unique_ptr<CPskRagdollDescription> description = PskReadRagdollDescription(*main, text.Text());
    ASSERT_NE(description, nullptr);
    CPskRagdollAniSkeletonLayout layout;
    // With two bodies, keys 0 and 1 are the bodies and 2 is the joint. The pairs differ by key so
    // that a record landing on the wrong entry would show: key 2 carries {2, 20} and {7, 70}.
    for (int32_t key = 0; key < 3; ++key) {
        SPskRagdollAniLayoutRecord record;
        record.bindRotation = CMatMatrix33::Identity;
        record.pairs = {{key, key * 10}, {7, 70}};
        layout.SetRecord(key, record);
    }
    CPskRagdoll ragdoll(*description, World(40.0f));
    ASSERT_EQ(ragdoll.actors.size(), 2u);
    ASSERT_EQ(ragdoll.joints.size(), 1u);
    ASSERT_NE(ragdoll.joints[0], nullptr);
    // Spinning the second body makes its rotation change in the step, so the checks below need a
    // fresh reading after it.
    ragdoll.actors[1]->SetAngularVelocity(CMatVector3(1, 2, 3));
    CPskRagdollAniSkeleton skeleton(ragdoll, layout);
    ASSERT_EQ(skeleton.GetEntryCount(), 3u);
    SPskRagdollAniEntry before;
    // The entries exist and carry the record's pairs as soon as the skeleton is built; the
    // rotations wait for Update.
    ASSERT_TRUE(skeleton.GetEntry(2, before));
    ExpectRotation(before.currentRotation, CMatMatrix33::Zero, 0.0f, "zero until the first update");
    ASSERT_EQ(before.subEntries.size(), 2u);
    EXPECT_EQ(before.subEntries.at(2).value, 20);
    EXPECT_EQ(before.subEntries.at(7).value, 70);

    main->Update(1.0f / 60.0f);
    // Update copies from the wrappers, whose transforms main->Update has just refreshed; in the
    // reverse order the skeleton would lag one step behind.
    skeleton.Update();
    for (int32_t key = 0; key < 2; ++key) {
        SPskRagdollAniEntry entry;
        ASSERT_TRUE(skeleton.GetEntry(key, entry));
        const CPskActor& body = *ragdoll.actors[size_t(key)];
        ExpectVector(entry.currentPosition, body.position, 0.0f, "body " + std::to_string(key));
        ExpectRotation(entry.currentRotation, body.rotation, 0.0f, "body " + std::to_string(key));
        ExpectRotation(entry.relativeRotation, body.rotation, 1e-6f, "identity bind, body " + std::to_string(key));
    }
    SPskRagdollAniEntry joint;
    ASSERT_TRUE(skeleton.GetEntry(2, joint));
    // A joint has no rotation of its own in the skeleton: its entry takes the anchor as position
    // and the second body's rotation.
    ExpectVector(joint.currentPosition, ragdoll.joints[0]->GetGlobalAnchor(), 0.0f, "joint anchor");
    ExpectRotation(joint.currentRotation, ragdoll.actors[1]->rotation, 0.0f, "the joint's second body");
    ExpectRotation(joint.relativeRotation, ragdoll.actors[1]->rotation, 1e-6f, "identity bind, joint");
    // The joint's world frame holds the transposed rotation: the fixture
    // tells the two apart.
    const CMatMatrix33 frame = ragdoll.joints[0]->GetWorldFrame().GetRotation();
    EXPECT_GT(std::fabs(frame.row0.y - ragdoll.actors[1]->rotation.row0.y), 0.1f);
}

TEST_F(PskRagdollInstanceTest, RelativeRotationUndoesTheBindRotation)
{
    const SToolVec3 quarter{0, 0, 90};
    CToolRagdollDescription text;
    text.Material("cloth", 0.5f, 0.5f, 0)
        .Actor("a", {0, 0, 0}, nullptr, CToolLayoutScript().Sphere("cloth", {0, 0, 0}, 0.3f).Text())
        .Actor("b", {0, 1, 0}, &quarter, CToolLayoutScript().Sphere("cloth", {0, 0, 0}, 0.3f).Text());
    std::unique_ptr<CPskRagdollDescription> description = PskReadRagdollDescription(*main, text.Text());
    CPskRagdollAniSkeletonLayout layout;
    SPskRagdollAniLayoutRecord record;
    record.bindRotation = CMatMatrix33::Identity;
    layout.SetRecord(0, record);
    // Only the bind rotation differs between the two records; it equals the turn given to body b
    // in the description.
    record.bindRotation = Turn(2, 90);
    layout.SetRecord(1, record);
    CPskRagdoll ragdoll(*description, CMatMatrix43::Identity);
    CPskRagdollAniSkeleton skeleton(ragdoll, layout);
    // No physics step runs before this, so the body still lies as the description placed it and
    // the relative rotation must cancel to the identity.
    skeleton.Update();
    SPskRagdollAniEntry entry;
    ASSERT_TRUE(skeleton.GetEntry(1, entry));
    ExpectRotation(entry.currentRotation, Turn(2, 90), 1e-6f, "the body turned a quarter about z");
    ExpectRotation(entry.relativeRotation, CMatMatrix33::Identity, 1e-6f, "bound as it lies");

    // An absent key clears the caller's entry.
    SPskRagdollAniEntry prepared = entry;
    // Filled with data first, so a lookup that only returned false and left the entry alone would
    // fail.
    prepared.subEntries[3].value = 4;
    EXPECT_FALSE(skeleton.GetEntry(2, prepared));
    EXPECT_FALSE(skeleton.GetEntry(-1, prepared));
    ExpectRotation(prepared.currentRotation, CMatMatrix33::Zero, 0.0f, "cleared");
    ExpectRotation(prepared.bindRotation, CMatMatrix33::Zero, 0.0f, "cleared");
    ExpectVector(prepared.currentPosition, CMatVector3(), 0.0f, "cleared");
    EXPECT_TRUE(prepared.subEntries.empty());
}

TEST_F(PskRagdollInstanceTest, BlendFactorGrowsOverTheBlendTime)
{
    struct Case {
        float blendTime;
        float expected[4];  // at creation, then after each of three updates
    };
    // Each update adds 0.05 / blendTime and the sum stops at 1: with 0.1 it goes 0.5, 1, 1, with
    // 0.2 it goes 0.25, 0.5, 0.75. A blend time of 0 has the factor at 1 from creation.
    const Case cases[] = {
        {0.1f, {0.0f, 0.5f, 1.0f, 1.0f}},
        {0.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
        {0.2f, {0.0f, 0.25f, 0.5f, 0.75f}},
    };
    for (const Case& c : cases) {
        SFigure figure(*main);
        ASSERT_NE(figure.set, nullptr);
        auto instance = figure.Instance(World(), c.blendTime, true);
        EXPECT_EQ(instance->GetBlendFactor(), c.expected[0]) << c.blendTime;
        for (int i = 1; i < 4; ++i) {
            // The factor depends on the time passed in, not on world steps; main->Update is not
            // called here.
            instance->Update(World(), 0.05f, false, true);
            EXPECT_NEAR(instance->GetBlendFactor(), c.expected[i], 1e-6f) << c.blendTime << " update " << i;
        }
        if (c.expected[3] == 1.0f) {
            EXPECT_EQ(instance->GetBlendFactor(), 1.0f) << "held at 1";
        }
    }
}

TEST_F(PskRagdollInstanceTest, PhysicalAndAnimatedStates)
{
    SFigure figure(*main);
    auto instance = figure.Instance(World(), 0.1f, true);
    CPskRagdoll& ragdoll = instance->GetRagdoll();
    ASSERT_EQ(ragdoll.actors.size(), 3u);
    EXPECT_EQ(instance->GetState(), PSK_RAGDOLL_PHYSICAL);
    for (const CPskActor* body : ragdoll.actors)
        EXPECT_FALSE(IsKinematic(body));
    for (const CPskJoint* joint : ragdoll.joints) {
        // A joint slot can be null, so the list is filtered before the wrapper is asked.
        if (joint == nullptr)
            continue;
        EXPECT_TRUE(joint->IsEnabled());
        EXPECT_NE(dynamic_cast<const CPskJointNX*>(joint)->GetEngineJoint(), nullptr);
    }

    // Already physical: a body made kinematic behind its back stays so.
    ragdoll.actors[1]->SetKinematic(true);
    // SetPhysical acts on a change of state only, so bodies altered directly are not put right
    // until the instance goes through SetAnimated and back, as below.
    instance->SetPhysical();
    EXPECT_TRUE(IsKinematic(ragdoll.actors[1])) << "the second SetPhysical changes nothing";
    EXPECT_EQ(instance->GetState(), PSK_RAGDOLL_PHYSICAL);

    instance->SetAnimated();
    EXPECT_EQ(instance->GetState(), PSK_RAGDOLL_ANIMATED);
    for (const CPskActor* body : ragdoll.actors)
        EXPECT_TRUE(IsKinematic(body));
    for (const CPskJoint* joint : ragdoll.joints) {
        if (joint == nullptr)
            continue;
        EXPECT_FALSE(joint->IsEnabled());
        // Disabling a joint removes its engine joint, so the kinematic bodies are moved with no
        // joint pulling on them.
        EXPECT_EQ(dynamic_cast<const CPskJointNX*>(joint)->GetEngineJoint(), nullptr);
    }
    instance->SetPhysical();
    for (const CPskActor* body : ragdoll.actors)
        EXPECT_FALSE(IsKinematic(body));
    EXPECT_NE(dynamic_cast<const CPskJointNX*>(ragdoll.joints[0])->GetEngineJoint(), nullptr);

    // Placed at height 30, clear of the first figure that still exists in this world.
    SFigure animated(*main);
    auto second = animated.Instance(World(30.0f), 0.1f, false);
    EXPECT_EQ(second->GetState(), PSK_RAGDOLL_ANIMATED);
    for (const CPskActor* body : second->GetRagdoll().actors)
        EXPECT_TRUE(IsKinematic(body));
}

TEST_F(PskRagdollInstanceTest, AnimatedBodiesFollowThePose)
{
    // Bodies made kinematic by the layout are moved through the engine's
    // kinematic moves; the others are placed directly.
    for (bool kinematicLayout : {false, true}) {
        std::string text = ToolRagdollFigure();
        if (kinematicLayout) {
            CToolRagdollDescription extra;
            extra.Actor("tail", {0, -1, 0}, nullptr,
                        CToolLayoutScript().Sphere("flesh", {0, 0, 0}, 0.2f).Kinematic().Text());
            text += extra.Text();
        }
        SFigure figure(*main);
        // The description is swapped before the instance is made, since the ragdoll is built from
        // it then. The tail becomes body 3 and needs a matching fourth body record, a copy of the
        // pelvis's.
        figure.set->description = PskReadRagdollDescription(*main, text);
        if (kinematicLayout) {
            // The tail follows bone 0 with the pelvis.
            figure.set->weights.bodies.push_back(figure.set->weights.bodies[0]);
        }
        const CMatMatrix43 w = World(20.0f);
        auto instance = figure.Instance(w, 0.1f, false);
        CPskRagdoll& ragdoll = instance->GetRagdoll();
        ASSERT_EQ(ragdoll.actors.size(), kinematicLayout ? 4u : 3u);

        // The root moved by (3, 0, 0) carries every bone; the head's bone
        // also turns about x.
        const CMatMatrix43 moved(CMatMatrix33::Identity, CMatVector3(3, 0, 0));
        const CMatMatrix43 turned(Turn(0, 30), CMatVector3(3, 0, 0));
        const CMatMatrix43 bones[3] = {moved, moved, turned};
        for (uint32_t b = 0; b < 3; ++b)
            figure.pose.SetBoneTransform(b, bones[b]);
        instance->Update(w, 1.0f / 60.0f, false, true);
        for (size_t i = 0; i < ragdoll.actors.size(); ++i) {
            const std::string what = "body " + std::to_string(i) + (kinematicLayout ? " kinematic layout" : "");
            const bool madeKinematic = (ragdoll.actors[i]->flags & PSK_ACTOR_KINEMATIC) != 0;
            EXPECT_EQ(madeKinematic, i == 3) << what;
            CMatMatrix43 model;
            CMatMatrix43 world;
            // The body's bind pose goes through the bone first and through the character's
            // transform second; with the order reversed, the quarter turn about y would act before
            // the bone's own motion.
            bones[i == 3 ? 0 : i].Multiply(model, figure.set->description->bodies[i].pose);
            w.Multiply(world, model);
            if (madeKinematic) {
                // The move lands with the next step.
                EXPECT_GT(ragdoll.actors[i]->position.Distance(world.row3), 1.0f) << what;
                // The step carries out the tail's pending move. The other bodies are kinematic in
                // the animated state too and were already compared, the tail being last. Before
                // the step it is still about 3 units away.
                main->Update(1.0f / 60.0f);
            }
            ExpectVector(ragdoll.actors[i]->position, world.row3, 1e-3f, what);
            ExpectRotation(ragdoll.actors[i]->rotation, world.GetRotation(), 1e-5f, what);
        }

        // Not following: the bodies stay.
        const CMatVector3 head = ragdoll.actors[2]->position;
        instance->SetFollowing(false);
        // Back to the identity, which would pull the head by 3 units and undo its turn if the
        // bodies still followed.
        figure.pose.SetBoneTransform(2, CMatMatrix43::Identity);
        instance->Update(w, 1.0f / 60.0f, false, true);
        ExpectVector(ragdoll.actors[2]->position, head, 0.0f, "not following");
    }
}

TEST(PskRagdollInstanceWorld, DroppedFigureDrivesItsBones)
{
    // The figure's layout binds each body where it lies, so a bone maps the
    // body's bind position onto the body; a layout with zero offsets and
    // identity binds makes the bone's translation the body's position.
    struct Case {
        const char* what;
        bool zeroOffsets;
        float scale;
    };
    const Case cases[] = {
        {"figure layout", false, 1.0f},
        {"zero offsets", true, 1.0f},
        {"figure layout, transform scaled by 2", false, 2.0f},
        {"zero offsets, transform scaled by 2", true, 2.0f},
    };
    for (const Case& c : cases) {
        CPskTestWorld world;
        ASSERT_TRUE(world.IsBuilt());
        CToolBomWriter writer = ToolRagdollFigureBom();
        if (c.zeroOffsets) {
            // Records with default values replace the figure's own layout for keys 0 to 5, as many
            // as it has.
            writer.ClearLayout();
            for (int32_t key = 0; key < 6; ++key) {
                SToolLayoutRecord record;
                record.key = key;
                writer.AddLayoutRecord(record);
            }
        }
        const std::vector<uint8_t> bom = writer.Build();
        SFigure figure(world.GetMain(), &bom);
        ASSERT_NE(figure.set, nullptr);
        // Dropped from about 50 above the floor; a blend time of 0 puts the bones fully under the
        // bodies from the start.
        const CMatMatrix43 w = World(CPskTestWorld::kFloorHeight + 50.0f, c.scale);
        auto instance = figure.Instance(w, 0.0f, true);
        CPskRagdoll& ragdoll = instance->GetRagdoll();
        ASSERT_EQ(ragdoll.actors.size(), 3u);
        for (const CPskActor* body : ragdoll.actors) {
            EXPECT_NEAR(body->rotation.row0.Length(), 1.0f, 1e-5f) << c.what << ": bodies are never scaled";
            EXPECT_NEAR(body->rotation.row2.Length(), 1.0f, 1e-5f) << c.what;
        }
        const float startHeight = ragdoll.actors[0]->position.y;
        // Stays -1 if the figure is not asleep within the 600 steps, which are 10 s.
        int32_t asleepAt = -1;
        float worst = 0.0f;
        bool finite = true;
        for (int32_t step = 0; step < 600; ++step) {
            world.Step();
            instance->Update(w, 1.0f / 60.0f, false, true);
            // The mapping is compared for the first 120 steps, 2 s, while the figure is moving
            // fastest; after that the loop waits just for sleep.
            if (step < 120) {
                for (uint32_t b = 0; b < 3; ++b) {
                    CMatMatrix43 bone;
                    figure.pose.GetBoneTransform(b, bone);
                    SPskRagdollAniLayoutRecord record;
                    figure.set->layout.GetEntry(int32_t(b), record);
                    // Taking the world position back through w also removes its scale, so bone and
                    // body are compared in the same model space.
                    const CMatVector3 bodyInModel = w.InverseTransformPoint(ragdoll.actors[b]->position);
                    // With zero offsets the translation alone is the body position; otherwise the
                    // bone has to carry the record's offset onto it.
                    const CMatVector3 mapped = c.zeroOffsets ? bone.row3 : bone.TransformPoint(record.offset);
                    worst = std::max(worst, mapped.Distance(bodyInModel));
                    finite = finite && IsFinite(bone);
                }
            } else if (ragdoll.AreBodiesSleeping(3)) {
                asleepAt = step;
                break;
            }
        }
        EXPECT_LT(worst, 1e-3f) << c.what;
        EXPECT_TRUE(finite) << c.what;
        // Of the 50 units of height at least 40 must be lost, so a figure left hanging in the air
        // would fail.
        EXPECT_LT(ragdoll.actors[0]->position.y, startHeight - 40.0f) << c.what << ": it fell";
        EXPECT_GE(asleepAt, 0) << c.what << ": asleep within 10 s";
    }
}

TEST_F(PskRagdollInstanceTest, BoneWeightsAreNotNormalised)
{
    // Bone 0 weighs the pelvis with 0.5 and 0.25, bone 1 with 1.
    const std::vector<uint8_t> bom =
        FigureBom({BoneOn({{0, 0.5f}, {0, 0.25f}}), BoneOn({{0, 1.0f}}), BoneOn({{2, 1.0f}})},
                  {BodyOn({{0, 1.0f}}), BodyOn({{1, 1.0f}}), BodyOn({{2, 1.0f}})});
    SFigure figure(*main, &bom);
    ASSERT_NE(figure.set, nullptr);
    const CMatMatrix43 w = World(30.0f);
    auto instance = figure.Instance(w, 0.0f, true);
    instance->GetRagdoll().actors[0]->SetAngularVelocity(CMatVector3(2, 1, 0));
    main->Update(1.0f / 60.0f);
    instance->Update(w, 1.0f / 60.0f, false, true);
    CMatMatrix43 scaled;
    CMatMatrix43 whole;
    figure.pose.GetBoneTransform(0, scaled);
    figure.pose.GetBoneTransform(1, whole);
    // Bones 0 and 1 both follow key 0, so their rotations differ just by the weight sum: 0.5 +
    // 0.25 = 0.75 against 1.
    ExpectRotation(scaled.GetRotation(), ScaledBy(whole.GetRotation(), 0.75f), 1e-6f, "scaled by 0.75");
    EXPECT_NEAR(scaled.row0.Length(), 0.75f, 1e-5f);
    // The translation is the weighted world one, taken into the model.
    const CMatVector3 element = w.TransformPoint(whole.row3);
    const CMatVector3 expected =
        w.InverseTransformPoint(CMatVector3(element.x * 0.75f, element.y * 0.75f, element.z * 0.75f));
    ExpectVector(scaled.row3, expected, 1e-3f, "translation");
}

TEST_F(PskRagdollInstanceTest, BonesOnAJointTurnLikeBonesOnItsSecondBody)
{
    // Key 3 is the neck, whose second body is the head (key 2); both are
    // bound with the head's rotation.
    const std::vector<uint8_t> bom = FigureBom({BoneOn({{3, 1.0f}}), BoneOn({{2, 1.0f}}), BoneOn({{0, 1.0f}})},
                                               {BodyOn({{0, 1.0f}}), BodyOn({{1, 1.0f}}), BodyOn({{2, 1.0f}})});
    SFigure figure(*main, &bom);
    ASSERT_NE(figure.set, nullptr);
    const CMatMatrix43 w = World(30.0f);
    auto instance = figure.Instance(w, 0.0f, true);
    instance->GetRagdoll().actors[2]->SetAngularVelocity(CMatVector3(0, 3, 4));
    // Ten steps let the spinning head turn well away from its bind rotation; at the identity both
    // bones would agree without proving anything.
    for (int step = 0; step < 10; ++step) {
        main->Update(1.0f / 60.0f);
        instance->Update(w, 1.0f / 60.0f, false, true);
    }
    CMatMatrix43 onJoint;
    CMatMatrix43 onBody;
    figure.pose.GetBoneTransform(0, onJoint);
    figure.pose.GetBoneTransform(1, onBody);
    ExpectRotation(onJoint.GetRotation(), onBody.GetRotation(), 1e-5f, "joint and its second body");
    // Not the identity: the head turned in the world.
    EXPECT_GT(std::fabs(onBody.row0.y) + std::fabs(onBody.row0.z), 0.01f);
}

TEST_F(PskRagdollInstanceTest, MissingAndSingularLayoutKeysGiveNoNaN)
{
    struct Case {
        const char* what;
        bool singular;  // key 1 present with a rotation of rank 2
    };
    const Case cases[] = {{"key 1 missing", false}, {"key 1 singular", true}};
    for (const Case& c : cases) {
        CToolBomWriter writer = ToolRagdollFigureBom();
        writer.ClearLayout();
        const CToolBomWriter figureLayout = ToolRagdollFigureBom();
        for (int32_t key : {0, 1, 2, 3, 4}) {
            if (key == 1 && !c.singular)
                continue;
            SToolLayoutRecord record;
            record.key = key;
            if (key == 1) {
                // The second row is twice the first, so the determinant is 0 and the matrix has no
                // inverse.
                const float rank2[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}};
                std::copy(&rank2[0][0], &rank2[0][0] + 9, &record.rotation[0][0]);
            }
            writer.AddLayoutRecord(record);
        }
        const std::vector<uint8_t> bom = writer.Build();
        SFigure figure(*main, &bom);
        ASSERT_NE(figure.set, nullptr);
        const CMatMatrix43 w = World(30.0f);
        auto instance = figure.Instance(w, 0.0f, true);
        for (int step = 0; step < 5; ++step) {
            main->Update(1.0f / 60.0f);
            // Bones and palette are both written, since a NaN could reach either.
            instance->Update(w, 1.0f / 60.0f, true, true);
        }
        for (uint32_t b = 0; b < 3; ++b) {
            CMatMatrix43 bone;
            CMatMatrix43 palette;
            figure.pose.GetBoneTransform(b, bone);
            figure.pose.GetSkinMatrix(b, palette);
            EXPECT_TRUE(IsFinite(bone)) << c.what << " bone " << b;
            EXPECT_TRUE(IsFinite(palette)) << c.what << " bone " << b;
        }
        // Key 1 is inverted as the identity: its bone follows the spine.
        CMatMatrix43 spine;
        figure.pose.GetBoneTransform(1, spine);
        const CPskActor& body = *instance->GetRagdoll().actors[1];
        // In both cases the offset for key 1 is zero, so the bone's translation is the body's
        // position in the model and nothing is added.
        ExpectVector(spine.row3, w.InverseTransformPoint(body.position), 1e-3f, c.what);
        // Now the other direction: the bones just written place the bodies, so a bad value in a
        // bone would spread into the physics world.
        instance->SetAnimated();
        instance->Update(w, 1.0f / 60.0f, true, true);
        for (const CPskActor* actor : instance->GetRagdoll().actors) {
            EXPECT_TRUE(IsFinite(actor->position)) << c.what;
            EXPECT_TRUE(IsFinite(CMatMatrix43(actor->rotation, CMatVector3()))) << c.what;
        }
    }
}

TEST_F(PskRagdollInstanceTest, PaletteAndBonesGetTheSameTransforms)
{
    SFigure figure(*main);
    const CMatMatrix43 w = World(30.0f);
    // A blend time of 0 gives the ragdoll full weight, so the result does not depend on what the
    // pose held and the three ways of writing can be compared.
    auto instance = figure.Instance(w, 0.0f, true);
    instance->GetRagdoll().actors[2]->SetAngularVelocity(CMatVector3(1, 2, 3));
    for (int step = 0; step < 15; ++step)
        main->Update(1.0f / 60.0f);
    // One update with nothing written, to refresh the skeleton.
    instance->Update(w, 1.0f / 60.0f, false, false);
    CMatMatrix43 animated[3];
    CMatMatrix43 packed[3];
    for (uint32_t b = 0; b < 3; ++b) {
        figure.pose.GetBoneTransform(b, animated[b]);
        EXPECT_TRUE(IsFinite(animated[b]));
    }
    // Skin packs the bones as animated into the palette; packed keeps that state for the last part
    // of the case.
    figure.pose.Skin();
    for (uint32_t b = 0; b < 3; ++b)
        figure.pose.GetSkinMatrix(b, packed[b]);

    // The palette alone: bones untouched.
    instance->ApplyToPose(true, false);
    CMatMatrix43 paletteOnly[3];
    for (uint32_t b = 0; b < 3; ++b) {
        CMatMatrix43 bone;
        figure.pose.GetBoneTransform(b, bone);
        ExpectRotation(bone.GetRotation(), animated[b].GetRotation(), 0.0f, "palette only keeps bones");
        figure.pose.GetSkinMatrix(b, paletteOnly[b]);
    }
    // The bones alone: the palette stays as the last write left it.
    instance->ApplyToPose(false, true);
    for (uint32_t b = 0; b < 3; ++b) {
        CMatMatrix43 bone;
        CMatMatrix43 palette;
        figure.pose.GetBoneTransform(b, bone);
        figure.pose.GetSkinMatrix(b, palette);
        // The bones now hold what the palette alone got before, up to rounding, while the palette
        // is read again and must not have moved at all.
        ExpectRotation(bone.GetRotation(), paletteOnly[b].GetRotation(), 1e-6f, "bones as the palette had them");
        ExpectVector(bone.row3, paletteOnly[b].row3, 1e-5f, "bones as the palette had them");
        ExpectRotation(palette.GetRotation(), paletteOnly[b].GetRotation(), 0.0f, "bones only keep the palette");
    }
    // Both: bones written, then packed once into the same palette.
    for (uint32_t b = 0; b < 3; ++b) {
        // Both are put back first. Without that they would still hold the ragdoll's transforms
        // from the last two writes and the check would pass even if nothing were written.
        figure.pose.SetBoneTransform(b, animated[b]);
        figure.pose.SetSkinMatrix(b, packed[b]);
    }
    instance->ApplyToPose(true, true);
    for (uint32_t b = 0; b < 3; ++b) {
        CMatMatrix43 palette;
        figure.pose.GetSkinMatrix(b, palette);
        ExpectRotation(palette.GetRotation(), paletteOnly[b].GetRotation(), 1e-6f, "both");
        ExpectVector(palette.row3, paletteOnly[b].row3, 1e-5f, "both");
    }
    // The head turned: the palette's rotation is not symmetric, so a
    // transposed write would show.
    EXPECT_GT(std::fabs(paletteOnly[2].row0.y - paletteOnly[2].row1.x), 0.01f);
}

TEST_F(PskRagdollInstanceTest, UnusableTransformKeepsThePose)
{
    struct Case {
        const char* what;
        CMatMatrix43 transform;
    };
    // Neither transform has a usable inverse, so world positions cannot be taken into the model.
    const Case cases[] = {
        {"zero rotation", CMatMatrix43(CMatMatrix33::Zero, CMatVector3(10, 30, -5))},
        {"not a number", CMatMatrix43(CMatVector3(std::nanf(""), 0, 0), CMatVector3(0, 1, 0), CMatVector3(0, 0, 1),
                                      CMatVector3(10, 30, -5))},
    };
    for (const Case& c : cases) {
        SFigure figure(*main);
        // Differs from the identity, so a bone that is reset and not left alone shows up.
        const CMatMatrix43 marker(Turn(0, 30), CMatVector3(1, 2, 3));
        for (uint32_t b = 0; b < 3; ++b)
            figure.pose.SetBoneTransform(b, marker);
        auto instance = figure.Instance(c.transform, 0.0f, true);
        for (const CPskActor* body : instance->GetRagdoll().actors) {
            EXPECT_TRUE(IsFinite(body->position)) << c.what << ": the bodies stay where they were made";
            EXPECT_TRUE(IsFinite(CMatMatrix43(body->rotation, CMatVector3()))) << c.what;
        }
        main->Update(1.0f / 60.0f);
        // Asks for bones and palette, yet the bones must come out equal to the marker with a
        // tolerance of 0.
        instance->Update(c.transform, 1.0f / 60.0f, true, true);
        for (uint32_t b = 0; b < 3; ++b) {
            CMatMatrix43 bone;
            figure.pose.GetBoneTransform(b, bone);
            ExpectRotation(bone.GetRotation(), marker.GetRotation(), 0.0f, c.what);
            ExpectVector(bone.row3, marker.row3, 0.0f, c.what);
        }
    }
}

TEST_F(PskRagdollInstanceTest, MissingRecordsAndIndicesBeyondThePose)
{
    // Two bone records and two body records for three bones and bodies;
    // bone 0 also names key 99, body 1 also names bone 7.
    const std::vector<uint8_t> bom = FigureBom({BoneOn({{0, 1.0f}, {99, 1.0f}}), BoneOn({{1, 1.0f}})},
                                               {BodyOn({{0, 1.0f}}), BodyOn({{1, 1.0f}, {7, 1.0f}})});
    SFigure figure(*main, &bom);
    ASSERT_NE(figure.set, nullptr);
    const CMatMatrix43 w = World(30.0f);
    // Made in the animated state, so the constructor has already placed the bodies on the pose and
    // they can be checked without an update.
    auto instance = figure.Instance(w, 0.0f, false);
    CPskRagdoll& ragdoll = instance->GetRagdoll();
    const CPskRagdollDescription& description = *figure.set->description;
    // Body 2 has no record: it stays where the ragdoll made it, at the identity.
    ExpectVector(ragdoll.actors[2]->position, description.bodies[2].pose.row3, 1e-5f, "body without a record");
    // Body 1: bone 7 adds nothing.
    ExpectVector(ragdoll.actors[1]->position, w.TransformPoint(description.bodies[1].pose.row3), 1e-4f,
                 "a bone beyond the pose");

    instance->SetPhysical();
    const CMatMatrix43 marker(Turn(0, 30), CMatVector3(1, 2, 3));
    // Bone 2 has no record in this data; the marker shows whether the ragdoll writes to it.
    figure.pose.SetBoneTransform(2, marker);
    main->Update(1.0f / 60.0f);
    instance->Update(w, 1.0f / 60.0f, false, true);
    CMatMatrix43 bone;
    figure.pose.GetBoneTransform(2, bone);
    ExpectVector(bone.row3, marker.row3, 0.0f, "a bone without a record keeps its transform");
    figure.pose.GetBoneTransform(0, bone);
    SPskRagdollAniLayoutRecord record;
    figure.set->layout.GetEntry(0, record);
    ExpectVector(bone.TransformPoint(record.offset), w.InverseTransformPoint(ragdoll.actors[0]->position), 1e-3f,
                 "a key beyond the skeleton adds nothing");
    // A length of 1 shows that the weight of key 99 was dropped with it: no share is lost or added
    // in the sum.
    EXPECT_NEAR(bone.row0.Length(), 1.0f, 1e-5f);
}

TEST_F(PskRagdollInstanceTest, BodiesTakeOnlyRotationsFromBlendedBones)
{
    // Body 0 halfway between an upright bone and one turned a quarter about
    // x; body 1 weighs its bone with 0, a sum that holds no rotation.
    const std::vector<uint8_t> bom = FigureBom({BoneOn({{0, 1.0f}}), BoneOn({{1, 1.0f}}), BoneOn({{2, 1.0f}})},
                                               {BodyOn({{0, 0.5f}, {1, 0.5f}}), BodyOn({{1, 0.0f}}), BodyOn({{2, 1.0f}})});
    SFigure figure(*main, &bom);
    ASSERT_NE(figure.set, nullptr);
    const CMatMatrix43 w = World(30.0f);
    auto instance = figure.Instance(w, 0.0f, false);
    CPskRagdoll& ragdoll = instance->GetRagdoll();
    const CMatVector3 made = ragdoll.actors[1]->position;
    // The blend for body 0 is half the identity plus half this turn: its second and third rows
    // have length 0.71, not 1, so it has to be made orthonormal before a body can take it.
    figure.pose.SetBoneTransform(1, CMatMatrix43(Turn(0, 90), CMatVector3(0, 1, 0)));
    instance->Update(w, 1.0f / 60.0f, false, true);

    const CMatMatrix33& r = ragdoll.actors[0]->rotation;
    EXPECT_NEAR(r.row0.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(r.row1.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(r.row2.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(r.row0.Dot(r.row1), 0.0f, 1e-5f);
    EXPECT_NEAR(r.row1.Dot(r.row2), 0.0f, 1e-5f);
    // A determinant of 1 also rules out a mirrored basis, which unit length and right angles alone
    // would allow.
    EXPECT_NEAR(r.row0.Cross(r.row1).Dot(r.row2), 1.0f, 1e-5f);
    // Rows in order: the first row of the blend keeps its direction.
    const CMatVector3 firstRow = w.GetRotation().TransformVector(CMatVector3(1, 0, 0));
    ExpectVector(r.row0, firstRow, 1e-5f, "first row");
    ExpectVector(ragdoll.actors[1]->position, made, 0.0f, "a sum without a rotation leaves the body");
}

namespace {

// Records the file system's reports and keeps the process alive on them.
class CReportRecorder {
public:
    CReportRecorder()
    {
        // The file system is given this object's address as the callback context, so use one
        // recorder at a time and keep it in place until its destructor unregisters it.
        CFsFileSystem::GetInstance()->SetErrorCallback(this, &OnError);
        previous = BaseSetExitHook(&OnExit);
        // exits is static because the exit hook receives no context; it is zeroed here so that
        // each recorder counts from 0.
        exits = 0;
    }
    ~CReportRecorder()
    {
        CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
        BaseSetExitHook(previous);
    }

    struct SReport {
        int32_t code;
        bool optional;
        std::string path;
    };
    std::vector<SReport> reports;
    static inline int32_t exits = 0;

private:
    static void OnError(void* context, int32_t code, bool optional, const std::string& path)
    {
        static_cast<CReportRecorder*>(context)->reports.push_back({code, optional, path});
    }
    static void OnExit(int32_t) { ++exits; }

    BaseExitHook previous = nullptr;
};

}  // namespace

TEST_F(PskRagdollInstanceTest, LoadRagdollSetFromFiles)
{
    // A random number in the name keeps parallel runs out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ragdoll_set_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    const std::string prefix = folder.string() + "/";
    const SToolRagdollSetFiles files = ToolRagdollFigureSet();
    const std::vector<uint8_t> text(files.description.begin(), files.description.end());
    TestWriteDiskFile(prefix + "figure.txt", text);
    TestWriteDiskFile(prefix + "figure.bom", files.bom);
    TestWriteDiskFile(prefix + "bare.bom", files.bom);
    TestWriteDiskFile(prefix + "nobom.txt", text);
    TestWriteDiskFile(prefix + "cut.txt", text);
    // Five bytes short, so the file opens but its reading fails, unlike the missing one of nobom.
    TestWriteDiskFile(prefix + "cut.bom", std::vector<uint8_t>(files.bom.begin(), files.bom.end() - 5));

    struct Case {
        const char* name;
        bool made;
        size_t bodies;
        int32_t reportCode;  // -1: none
        bool optional;
        int32_t exits;
    };
    // A missing text is tolerated: bare gives a set with no bodies and one optional report. The
    // .bom is required, so without it or with a short one the loader reports, calls the exit hook
    // once and gives null.
    const Case cases[] = {
        {"figure", true, 3, -1, false, 0},
        {"bare", true, 0, CFsFileSystem::kErrorOpen, true, 0},
        {"nobom", false, 0, CFsFileSystem::kErrorOpen, false, 1},
        {"cut", false, 0, CFsFileSystem::kErrorRead, false, 1},
    };
    for (const Case& c : cases) {
        // Made anew for each row and before the load, so the reports and the exit count belong to
        // this row.
        CReportRecorder recorder;
        std::unique_ptr<SPskRagdollSet> set = PskLoadRagdollSet(*main, c.name, prefix);
        EXPECT_EQ(set != nullptr, c.made) << c.name;
        EXPECT_EQ(CReportRecorder::exits, c.exits) << c.name;
        if (c.reportCode < 0) {
            EXPECT_TRUE(recorder.reports.empty()) << c.name;
        } else {
            // Fatal, because the next lines index reports[0].
            ASSERT_EQ(recorder.reports.size(), 1u) << c.name;
            EXPECT_EQ(recorder.reports[0].code, c.reportCode) << c.name;
            EXPECT_EQ(recorder.reports[0].optional, c.optional) << c.name;
        }
        if (set == nullptr)
            continue;
        ASSERT_NE(set->description, nullptr);
        EXPECT_EQ(set->description->bodies.size(), c.bodies) << c.name;
        // The weights and the layout come from the .bom, so they are complete for bare too, though
        // its description has no bodies.
        EXPECT_EQ(set->weights.bones.size(), 3u) << c.name;
        EXPECT_EQ(set->weights.bodies.size(), 3u) << c.name;
        EXPECT_EQ(set->layout.GetRecordCount(), 6u) << c.name;
    }
    std::filesystem::remove_all(folder);
}
