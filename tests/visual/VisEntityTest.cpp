/*
 * Builds static entities from template ids, drives them alone or through a scene, and checks the
 * flags, reference counts, boxes and lists that come out. An entity is made first, which asks for
 * its templates; Load brings those in, and TryActivate or a scene update then builds the nodes. In
 * a scene an entity goes from pending to the active, default or indexed set, and an update fills
 * the visible and submitted lists that SubmitRenderItems hands to a render list. The fixture's
 * templates and its one view are shared, and the camera helper changes that view.
 */
#include "tests/visual/VisInstanceSupport.h"

#include "display/DspLight.h"
#include "display/DspView.h"
#include "effects/EftEffectNodes.h"
#include "math/MatFrustum.h"
#include "physics/PskActor.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnShadowVolumeMesh.h"
#include "scene/ScnShadowVolumeRenderer.h"
#include "tools/visual/ToolMaterialParameters.h"
#include "visual/VisEntity.h"
#include "visual/VisStaticEntityScene.h"
#include "visual/VisViewContext.h"

#include <algorithm>
#include <cmath>

using namespace vistest;
using Visual::CEntityTemplateSet;
using Visual::CStaticEntity;
using Visual::CStaticEntityScene;

namespace {

constexpr uint32_t kNone = Visual::kNoTemplateId;
constexpr float kHalfTurn = 3.14159265f;

// The default rotation leaves the axes unturned; the point becomes row3, the row the tests read a
// position from.
CMatMatrix43 At(float x, float y, float z)
{
    return CMatMatrix43(CMatMatrix33(), CMatVector3(x, y, z));
}

// Turned by the angle about y, at the point.
CMatMatrix43 TurnedAt(float angle, float x, float y, float z)
{
    CMatMatrix33 rotation;
    MatMatrix33RotationAboutCoordinateAxis(rotation, 1, angle);
    return CMatMatrix43(rotation, CMatVector3(x, y, z));
}

// A tolerance of 0.0f asks for the exact values.
void ExpectNear(const CMatVector3& v, const CMatVector3& expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// The holder's own reference, released at the end of the scope.
struct SEntityRelease {
    // Release, not delete: a scene may still hold a reference of its own, and the entity has to
    // live until the last one goes.
    void operator()(CStaticEntity* entity) const { entity->Release(); }
};
using EntityPtr = std::unique_ptr<CStaticEntity, SEntityRelease>;

Visual::SEntityPose Turn(float y)
{
    Visual::SEntityPose pose;
    pose.rotation.y = y;
    return pose;
}

Visual::SEntityPose Move(float x, float y, float z)
{
    Visual::SEntityPose pose;
    pose.translation.Set(x, y, z);
    return pose;
}

template <class T>
bool Contains(const T& container, const CStaticEntity* entity)
{
    return std::find(container.begin(), container.end(), entity) != container.end();
}

// Until the first update that may rebuild, the scene has no index; that gives an empty vector, the
// same result as an index holding nothing.
std::vector<CStaticEntity*> IndexObjects(const CStaticEntityScene& scene)
{
    std::vector<CStaticEntity*> out;
    if (scene.GetIndex() != nullptr)
        scene.GetIndex()->CollectObjects(out);
    return out;
}

class EntityTest : public InstanceTest {
protected:
    // The ids go in the order resource, animation, effect, physic, shadow. They are all of one
    // type, so a swapped pair compiles and asks for the wrong kind.
    CEntityTemplateSet Set(uint32_t resource, uint32_t animation, uint32_t effect, uint32_t physic, uint32_t shadow)
    {
        return CEntityTemplateSet(*templates, resource, animation, effect, physic, shadow);
    }
    // The new entity starts with one reference, which the returned pointer holds. Nothing is
    // loaded here: a test makes the entities it needs and then calls Load, or leaves Load out to
    // keep an entity from activating.
    EntityPtr Make(const CEntityTemplateSet& set, const CMatMatrix43& transform, uint32_t id = 1,
                   bool noPhysics = false)
    {
        return EntityPtr(new CStaticEntity(set, transform, id, 0, noPhysics));
    }
    // A crate at the place, loaded and activated.
    EntityPtr Crate(const CMatMatrix43& transform, uint32_t id, uint16_t flags = 0)
    {
        // Make comes before Load because making the entity is what asks for its template. The
        // flags go in before a scene sees the entity, since kEntityIndexed decides which set it
        // joins. TryActivate is not called here: a scene's update brings the entity to activation,
        // and a test that wants nodes without a scene calls it itself.
        EntityPtr entity = Make(Set(kCrate, kNone, kNone, kNone, kNone), transform, id);
        entity->SetStateFlags(flags, true);
        Load();
        return entity;
    }
    // The frustum of a camera at the eye looking at the target.
    CMatFrustum Looking(const CMatVector3& eye, const CMatVector3& target)
    {
        CMatMatrix43 camera;
        MatMatrix43LookAt(target, camera, eye, CMatVector3(0, 1, 0));
        view_->SetNearFar(0.5f, 500.0f);
        view_->SetPerspective(camera, 1.0f);
        // Returned by value, so a test can hold several frustums while each call overwrites the
        // one in view_.
        return view_->frustum;
    }
    // Stores the address, not a copy, so the frustum must still exist when Step reads it.
    static std::vector<const CMatFrustum*> Views(const CMatFrustum& frustum) { return {&frustum}; }

    // Counted up before use, so each Step hands the scene a new stamp, from 1 on.
    uint32_t stamp = 0;
    // There is one frustum per view slot; with an empty list the scene still activates entities
    // and may build its index. The default 0.1 s is longer than the 0.05 s moves used below, so
    // such a move is finished in a single step.
    void Step(CStaticEntityScene& scene, const std::vector<const CMatFrustum*>& frustums, bool allowRebuild,
              float dt = 0.1f)
    {
        scene.Update(dt, ++stamp, frustums, allowRebuild);
    }
};

}  // namespace

// Template sets and construction.

TEST_F(EntityTest, ATemplateSetOfNoneOrUnknownIdsMakesNoInstances)
{
    const CEntityTemplateSet none = Set(kNone, kNone, kNone, kNone, kNone);
    EXPECT_EQ(none.GetResourceTemplate(), nullptr);
    EXPECT_EQ(none.CreateResource(0), nullptr);
    EXPECT_EQ(none.CreateShadowResource(0), nullptr);
    EXPECT_EQ(none.CreateAnimation(), nullptr);
    EXPECT_EQ(none.CreateEffect(0), nullptr);
    EXPECT_EQ(none.CreatePhysic(), nullptr);
    EntityPtr empty = Make(none, At(4, 5, -6));
    EXPECT_TRUE(empty->GetInstances().empty());
    // With no instances to take a box from, the local box is one unit each way around the
    // placement: x 4 gives 3 to 5, y 5 gives 4 to 6 and z -6 gives -7 to -5.
    ExpectNear(empty->GetLocalBox().minimum, CMatVector3(3, 4, -7), 0.0f);
    ExpectNear(empty->GetLocalBox().maximum, CMatVector3(5, 6, -5), 0.0f);
    EXPECT_FALSE(empty->HasStateFlags(Visual::kEntityUpdated));
    EXPECT_EQ(empty->GetReferenceCount(), 1);

    // An id the manager does not know, and one of another kind.
    const CEntityTemplateSet unknown = Set(kCrate, 999, kNone, 999, kCrate);
    EXPECT_EQ(unknown.GetAnimationTemplate(), nullptr);
    EXPECT_EQ(unknown.GetPhysicTemplate(), nullptr);
    EXPECT_EQ(Set(kNone, kNone, kNone, kCrate, kNone).GetPhysicTemplate(), nullptr);
    EntityPtr crate = Make(unknown, At(0, 0, 0));
    EXPECT_EQ(crate->GetPhysic(), nullptr);
    EXPECT_EQ(crate->GetAnimation(), nullptr);
    EXPECT_EQ(crate->GetInstances().size(), 2u) << "the resource and the shadow";
}

TEST_F(EntityTest, InstancesComeResourceAnimationEffectShadowPhysicAndAnimationOrEffectMeansUpdated)
{
    EntityPtr all = Make(Set(kCrate, kIdleClips, kEffect, kBody, kShadow), At(0, 0, 0), 7);
    const std::vector<Visual::CTemplateInstance*> expected = {all->GetResource(), all->GetAnimation(),
                                                               all->GetEffect(), all->GetShadowResource(),
                                                               all->GetPhysic()};
    for (Visual::CTemplateInstance* instance : expected)
        ASSERT_NE(instance, nullptr);
    // Compared as a whole vector, so the order counts as well as the members. The physic comes
    // last although its id is the fourth of the set and the shadow's the fifth.
    EXPECT_EQ(all->GetInstances(), expected);
    EXPECT_EQ(all->GetPhysic()->GetOwnerId(), 7u);
    EXPECT_EQ(&all->GetShadowResource()->GetTemplate(), templates->FindResourceTemplate(kShadow));

    struct SCase {
        uint32_t animation;
        uint32_t effect;
        bool updated;
    };
    // The flag is there straight after construction, before any Load. A scene goes by it later
    // when it puts the entity in its active set.
    for (const SCase& c : {SCase{kNone, kNone, false}, SCase{kIdleClips, kNone, true}, SCase{kNone, kEffect, true},
                           SCase{kIdleClips, kEffect, true}}) {
        EntityPtr entity = Make(Set(kCrate, c.animation, c.effect, kNone, kNone), At(0, 0, 0));
        EXPECT_EQ(entity->HasStateFlags(Visual::kEntityUpdated), c.updated) << c.animation << " " << c.effect;
    }
    // The body id is one the manager knows, so it is the last argument alone that keeps the physic
    // out.
    EntityPtr noPhysics = Make(Set(kCrate, kNone, kNone, kBody, kNone), At(0, 0, 0), 1, true);
    EXPECT_EQ(noPhysics->GetPhysic(), nullptr);
}

TEST_F(EntityTest, ActivationWaitsForEveryTemplateThenShowsDefaultPlacedAndResets)
{
    // This entity is here to get the crate template loaded ahead, so that the second entity has
    // one template ready and one not.
    EntityPtr first = Make(Set(kCrate, kNone, kNone, kNone, kNone), At(0, 0, 0));
    Load();
    const CMatMatrix43 place = TurnedAt(kHalfTurn / 2, 3, 0, 8);
    EntityPtr entity = Make(Set(kCrate, kIdleClips, kNone, kNone, kShadow), place);
    ASSERT_TRUE(templates->FindResourceTemplate(kCrate)->IsLoaded());
    ASSERT_FALSE(templates->FindResourceTemplate(kShadow)->IsLoaded());
    // Activation is all or nothing: the crate's template is ready, but with the shadow's still out
    // no node is built and the animation does not start either.
    EXPECT_FALSE(entity->TryActivate());
    EXPECT_TRUE(entity->GetResource()->GetAllNodes().empty()) << "nothing built";
    EXPECT_FALSE(entity->HasStateFlags(Visual::kEntityActivated));
    EXPECT_FALSE(entity->GetAnimation()->GetPlayback().IsPlaying());

    Load();
    ASSERT_TRUE(entity->TryActivate());
    EXPECT_TRUE(entity->HasStateFlags(Visual::kEntityActivated));
    for (Visual::CResource* resource : {entity->GetResource(), entity->GetShadowResource()}) {
        const uint16_t shown = resource->GetTemplate().FindState("default");
        for (const auto& [state, records] : resource->GetNodesByState()) {
            for (const Visual::CResource::SNodeRecord& record : records) {
                // Checks both ways: a node of the default state must be shown, and a node of
                // another state must be hidden.
                EXPECT_EQ((record.node->flags & kScnNodeHidden) != 0, state != shown);
                const CMatVector3& local = record.local.row3;
                ExpectNear(record.node->transform.row3,
                           CMatVector3(place.row3.x + local.x, place.row3.y + local.y, place.row3.z + local.z), 1e-4f);
                ExpectNear(record.node->transform.row0, place.row0, 1e-5f);
            }
        }
    }
    // The state was reset: the shadow's flags, the animation looping.
    for (CScnMeshNode* node : entity->GetShadowResource()->GetAllNodes())
        EXPECT_EQ(node->flags & (kScnNodeDrawn | kScnNodeShadowCaster2), kScnNodeShadowCaster2);
    EXPECT_TRUE(entity->GetAnimation()->GetPlayback().IsLooping());
    EXPECT_TRUE(entity->TryActivate()) << "once activated, always";
}

TEST_F(EntityTest, TheAnimationPlaysIdleElseDefaultLoopingAndWithNeitherNothing)
{
    struct SCase {
        uint32_t animation;
        bool playing;
        float duration;  // idle is the 1 s bend, the defaults the 2 s walk
    };
    for (const SCase& c : {SCase{kIdleClips, true, 1.0f}, SCase{kDefaultClips, true, 2.0f}, SCase{kClips, false, 0.0f}}) {
        SCOPED_TRACE(c.animation);
        EntityPtr entity = Make(Set(kNone, c.animation, kNone, kNone, kNone), At(0, 0, 0));
        Load();
        // Activation succeeds in the third case too: a template with neither clip is no failure,
        // there is just nothing playing.
        ASSERT_TRUE(entity->TryActivate());
        const CAniPlayback& playback = entity->GetAnimation()->GetPlayback();
        EXPECT_EQ(playback.IsPlaying(), c.playing);
        EXPECT_EQ(playback.IsLooping(), c.playing);
        // The duration tells which clip was picked, 1 s for idle and 2 s for default; without a
        // playing clip there is none to ask.
        if (c.playing) {
            ASSERT_NE(playback.GetClip(), nullptr);
            EXPECT_EQ(playback.GetClip()->GetDuration(), c.duration);
        }
    }
}

TEST_F(EntityTest, DisplayOptionsSetTheShadowAndTheResourceAndEffectNodeFlags)
{
    struct SCase {
        uint8_t options;
        bool shadowHidden;
        uint32_t resourceFlags;  // of 0x100 and 0x200
    };
    // The two options work in opposite directions: fog has to be asked for, while the blended pass
    // is on unless kEntityNotBlended takes it away. So the first case gets both flags though it
    // names only fog, and the second gets neither.
    for (const SCase& c : {SCase{Visual::kEntityShadowHidden | Visual::kEntityFogged, true,
                                 kScnNodeFogged | kScnNodeBlendedPass},
                           SCase{Visual::kEntityNotBlended, false, 0}}) {
        SCOPED_TRACE(int(c.options));
        EntityPtr entity = Make(Set(kCrate, kNone, kDefaultEffect, kNone, kShadow), At(0, 0, 10));
        // Set while the nodes do not exist yet, so the flags checked below are the ones activation
        // gives them from the stored options.
        entity->SetDisplayOptions(c.options);
        Load();
        ASSERT_TRUE(entity->TryActivate());
        for (CScnMeshNode* node : entity->GetShadowResource()->GetAllNodes()) {
            // Hiding the shadow changes kScnNodeHidden alone: in both cases the mesh is not among
            // the drawn nodes and stays a caster.
            EXPECT_EQ(node->flags & kScnNodeDrawn, 0u);
            EXPECT_NE(node->flags & kScnNodeShadowCaster2, 0u);
            EXPECT_EQ((node->flags & kScnNodeHidden) != 0, c.shadowHidden);
        }
        for (CScnMeshNode* node : entity->GetResource()->GetAllNodes())
            EXPECT_EQ(node->flags & (kScnNodeFogged | kScnNodeBlendedPass), c.resourceFlags);
        // Counts what the nested loops reach; without it an effect that built no nodes would pass
        // with nothing checked.
        size_t effectNodes = 0;
        for (const auto& [state, nodes] : entity->GetEffect()->GetNodesByState()) {
            for (CScnEffectNode* node : nodes) {
                for (const auto& element : node->GetEffect()->Nodes()) {
                    EXPECT_EQ(element->flags & (kScnNodeFogged | kScnNodeBlendedPass), c.resourceFlags);
                    ++effectNodes;
                }
            }
        }
        EXPECT_GT(effectNodes, 0u);
    }
}

// Boxes: the node boxes already stand where the nodes are.
TEST_F(EntityTest, AnEntityWhoseInstancesHaveNoNodesYetIsBoxedAroundItsPlacement)
{
    // Before activation the resource has no nodes: its unit box counts
    // towards the local box but not towards where the entity stands.
    EntityPtr entity = Make(Set(kCrate, kNone, kNone, kNone, kNone), At(40, 5, -6));
    ASSERT_NE(entity->GetResource(), nullptr);
    ASSERT_TRUE(entity->GetResource()->GetAllNodes().empty());
    ExpectNear(entity->GetWorldBox().minimum, CMatVector3(39, 4, -7), 0.0f);
    ExpectNear(entity->GetWorldBox().maximum, CMatVector3(41, 6, -5), 0.0f);
    // Around the origin, because the resource's own unit box is taken as it is. This differs from
    // an entity without instances, whose local box stands at its placement.
    ExpectNear(entity->GetLocalBox().minimum, CMatVector3(-1, -1, -1), 0.0f);
    ExpectNear(entity->GetLocalBox().maximum, CMatVector3(1, 1, 1), 0.0f);
}

TEST_F(EntityTest, ATurnedCrateIsBoxedAndFoundWhereItStands)
{
    EntityPtr entity = Make(Set(kLongCrate, kNone, kNone, kNone, kNone), TurnedAt(kHalfTurn / 2, 500, 0, 300), 5);
    entity->SetStateFlags(Visual::kEntityIndexed, true);
    Load();
    ASSERT_TRUE(entity->TryActivate());
    const CMatBox& box = entity->GetWorldBox();
    // The quarter turn swaps the sides: the box reaches 3 each way in x and 2 in z about (500,
    // 300), where an unturned one reaches 2 in x and 3 in z.
    ExpectNear(box.minimum, CMatVector3(497, 0, 298));
    ExpectNear(box.maximum, CMatVector3(503, 2, 302));

    // Another crate far off, so that the index splits.
    EntityPtr other = Crate(At(200, 0, 0), 6, Visual::kEntityIndexed);
    CStaticEntityScene scene;
    scene.Add(entity.get());
    scene.Add(other.get());
    const CMatFrustum there = Looking(CMatVector3(500, 30, 240), CMatVector3(500, 0, 300));
    // Looks at twice the placement, 2 * 500 and 2 * 300: a box that had the offset added a second
    // time would turn up here.
    const CMatFrustum doubled = Looking(CMatVector3(1000, 30, 540), CMatVector3(1000, 0, 600));
    Step(scene, Views(there), true);
    EXPECT_TRUE(Contains(scene.GetVisible(0), entity.get()));
    Step(scene, Views(doubled), true);
    EXPECT_FALSE(Contains(scene.GetVisible(0), entity.get()));
}

// Actions.

TEST_F(EntityTest, TwoQueuedActionsRunInTurnAndTheQueueFlagClearsTheUpdateAfter)
{
    const CMatMatrix43 place = TurnedAt(kHalfTurn / 2, 5, 0, 0);
    EntityPtr entity = Make(Set(kCrate, kNone, kNone, kNone, kNone), place);
    Load();
    ASSERT_TRUE(entity->TryActivate());
    // The actions are handed over with new and not deleted here. Both are queued before the first
    // update, so the second has to wait for the first.
    entity->QueueAction(new Visual::CEntityActionRotMove(Turn(kHalfTurn / 2), 0.5f));
    entity->QueueAction(new Visual::CEntityActionRotMove(Move(10, 0, 0), 0.5f));
    EXPECT_TRUE(entity->HasStateFlags(Visual::kEntityActionsQueued));

    CScnMeshNode* node = entity->GetResource()->GetAllNodes()[0];
    struct SStep {
        size_t queued;     // after the update
        bool flagQueued;   // 0x40 after the update
        bool moved;        // 0x80 set by the update
    };
    // Each action of 0.5 s takes three updates of 0.25 s: two reach the duration, and the third
    // reports the end and takes the action off the queue. The next action starts one update later,
    // so the time left over is not passed on. The queue flag outlives the last action by one
    // update: after the sixth the count is 0 and the flag is still set.
    const SStep steps[] = {
        {2, true, true}, {2, true, true}, {1, true, true},   // the turn, finished after 0.75 s
        {1, true, true}, {1, true, true}, {0, true, true},   // the move
        {0, false, false},                                   // the update after
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // Cleared by hand before each pass, or a flag left from an earlier update would hide that
        // the last one moves nothing.
        entity->SetStateFlags(Visual::kEntityMoved, false);
        EXPECT_TRUE(entity->Update(0.25f));
        EXPECT_EQ(entity->GetQueuedActionCount(), steps[i].queued);
        EXPECT_EQ(entity->HasStateFlags(Visual::kEntityActionsQueued), steps[i].flagQueued);
        EXPECT_EQ(entity->HasStateFlags(Visual::kEntityMoved), steps[i].moved);
        if (i == 2) {
            EXPECT_NEAR(entity->GetPose().rotation.y, kHalfTurn / 2, 1e-5f) << "the turn whole";
            ExpectNear(entity->GetPose().translation, CMatVector3(0, 0, 0), 0.0f);  // the move not begun
        }
    }
    // The pose is placed under the transform: its move goes along the
    // entity's turned x axis, and the nodes stand there.
    ExpectNear(entity->GetPose().translation, CMatVector3(10, 0, 0), 1e-4f);
    // The quarter turn about y takes the local x axis onto the world's z axis, so the 10 units go
    // along z and x stays at 5. The world box checked below therefore begins at x 5 - 1 = 4.
    const CMatVector3 expected = place.TransformPoint(CMatVector3(10, 0, 0));
    ExpectNear(entity->GetPlacement().row3, expected);
    ExpectNear(node->transform.row3, expected);
    EXPECT_NEAR(node->transform.row0.x, -1.0f, 1e-4f) << "two quarter turns";
    EXPECT_NEAR(entity->GetWorldBox().minimum.x, expected.x - 1.0f, 1e-3f) << "the box went along";
}

// Scene lists.

TEST_F(EntityTest, TheReflectionTakesOnlyResourcesOfEntitiesWithTheOption)
{
    Visual::SViewContext context(CDspContext(), true);
    struct SCase {
        const char* what;
        uint8_t options;
        uint16_t flags;
        bool reflection;
        size_t items;  // the crate's one node, the effect's one
    };
    // The main list takes the crate's node and the effect's node; a reflection takes the crate's
    // node alone, and only with the option. kEntityNotDrawn overrules the option and empties both.
    const SCase cases[] = {
        {"main list", 0, 0, false, 2},
        {"reflection without the option", 0, 0, true, 0},
        {"reflection with it", Visual::kEntityInReflection, 0, true, 1},
        {"not drawn, main", Visual::kEntityInReflection, Visual::kEntityNotDrawn, false, 0},
        {"not drawn, reflection", Visual::kEntityInReflection, Visual::kEntityNotDrawn, true, 0},
    };
    view_->SetNearFar(0.5f, 500.0f);
    view_->SetPerspective(CMatMatrix43(), 1.5f);
    EntityPtr entity = Make(Set(kCrate, kNone, kDefaultEffect, kNone, kNone), At(0, 0, 10));
    Load();
    ASSERT_TRUE(entity->TryActivate());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        entity->SetDisplayOptions(c.options);
        // Set or cleared on each pass, since one entity goes through all the cases and would
        // otherwise carry the last state along.
        entity->SetStateFlags(Visual::kEntityNotDrawn, c.flags != 0);
        // Both overloads must give the same items. The list is made anew each time so that its
        // count starts at 0.
        for (bool withContext : {false, true}) {
            CScnList list(16, nullptr, nullptr, 0);
            list.Begin(*view_, 0.0f, 0.0f);
            if (withContext) {
                entity->AddToSceneList(list, c.reflection, context);
            } else {
                entity->AddToSceneList(list, c.reflection);
            }
            ASSERT_EQ(list.ItemCount(), c.items);
            if (c.items != 0) {
                // With two items, the crate's node is expected ahead of the effect's.
                EXPECT_EQ(list.Item(0).node, entity->GetResource()->GetAllNodes()[0]);
            }
        }
    }
}

// Physics.

TEST_F(EntityTest, PhysicsIsMadeOnceTakenAwayAndPlacedAtTheTransform)
{
    const CMatMatrix43 place = TurnedAt(kHalfTurn / 2, -4, 2, 9);
    // The body id is in the set but the last argument holds it back, so the entity starts without
    // a physic and can still make one later.
    EntityPtr entity = Make(Set(kCrate, kNone, kNone, kBody, kNone), place, 12, true);
    Load();
    // Counts the physics among the instances, because GetPhysic returns one pointer and would not
    // show a second one left in the list.
    auto physics = [&] {
        return std::count_if(entity->GetInstances().begin(), entity->GetInstances().end(), [](auto* instance) {
            return dynamic_cast<Visual::CPhysic*>(instance) != nullptr;
        });
    };
    EXPECT_EQ(physics(), 0);
    entity->SetPhysicsEnabled(true);
    Visual::CPhysic* made = entity->GetPhysic();
    entity->SetPhysicsEnabled(true);
    EXPECT_EQ(physics(), 1);
    EXPECT_EQ(entity->GetPhysic(), made);
    entity->SetPhysicsEnabled(false);
    EXPECT_EQ(physics(), 0);
    EXPECT_EQ(entity->GetPhysic(), nullptr);
    // Switching off twice is allowed and leaves the resource as the one instance.
    entity->SetPhysicsEnabled(false);
    EXPECT_EQ(entity->GetInstances().size(), 1u);

    // With no physic present this call makes one, and its actor must then have the entity's
    // position and rotation and carry the entity's id, 12, as its owner.
    entity->EnablePhysicsAt(true);
    ASSERT_NE(entity->GetPhysic(), nullptr);
    CPskActor* actor = entity->GetPhysic()->GetActor();
    ASSERT_NE(actor, nullptr);
    ExpectNear(actor->position, place.row3, 1e-5f);
    ExpectNear(actor->rotation.row0, place.row0, 1e-5f);
    EXPECT_EQ(actor->ownerId, 12u);
}

// Material parameters.

TEST_F(EntityTest, MaterialParametersFollowOneByteAndOnlyWithAResource)
{
    Tools::SMaterialParameterBlock block;
    block.nodes.resize(1);
    block.nodes[0].bindings = {Tools::MaterialParameterRecord(3)};
    const std::vector<uint8_t> bytes = Tools::WriteMaterialParameters(block);
    // Returns the result together with the number of bytes read, the size less what is still
    // available, so the cases can tell a skipped block from one that was read.
    auto read = [](CStaticEntity& entity, const std::vector<uint8_t>& data) {
        CBaseMemoryStreamIn stream(data.data(), uint32_t(data.size()), false, false);
        const bool ok = entity.ReadMaterialParameters(stream);
        return std::make_pair(ok, uint32_t(data.size() - stream.Available()));
    };

    EntityPtr bare = Make(Set(kNone, kNone, kEffect, kNone, kNone), At(0, 0, 0));
    std::vector<uint8_t> withByte = {1};
    withByte.insert(withByte.end(), bytes.begin(), bytes.end());
    // Without a resource the call succeeds and leaves even the leading byte in the stream, so a
    // caller cannot count on the position having moved.
    EXPECT_EQ(read(*bare, withByte), std::make_pair(true, 0u)) << "no resource: nothing read";

    EntityPtr crate = Crate(At(0, 0, 0), 1);
    // The parameters go to nodes, and the crate has those only once it is activated.
    ASSERT_TRUE(crate->TryActivate());
    CScnMeshNode* node = crate->GetResource()->GetAllNodes()[0];
    std::vector<uint8_t> without = {0};
    without.insert(without.end(), bytes.begin(), bytes.end());
    // After a leading 0 one byte is read and the node's bindings stay uncreated, although a block
    // follows in the data. After a leading 1 the block is read to its last byte.
    EXPECT_EQ(read(*crate, without), std::make_pair(true, 1u)) << "the byte only";
    EXPECT_FALSE(node->Bindings().Created());
    EXPECT_EQ(read(*crate, withByte), std::make_pair(true, uint32_t(withByte.size())));
    ASSERT_TRUE(node->Bindings().Created());
    EXPECT_EQ(node->Bindings().bindings[0].textureIds[0], Tools::MaterialParameterRecord(3).textureIds[0]);
    EXPECT_FALSE(read(*crate, {}).first) << "no byte";
}

// The static entity scene.

TEST_F(EntityTest, AnAnimatedEntityOutOfViewKeepsItsPoseUntilSeen)
{
    // Its templates are brought in by the Load inside Crate below, which loads what has been asked
    // for so far.
    EntityPtr entity = Make(Set(kArm, kIdleClips, kNone, kNone, kNone), At(0, 0, 0));
    // The animation puts the entity in the active set, whose members are otherwise listed wherever
    // they stand. With the indexed flag it is culled through the index even while active.
    entity->SetStateFlags(Visual::kEntityIndexed, true);
    // Another one far off, so that the index splits and culls.
    EntityPtr other = Crate(At(200, 0, 0), 2, Visual::kEntityIndexed);
    CStaticEntityScene scene;
    scene.Add(entity.get());
    scene.Add(other.get());
    const CMatFrustum away = Looking(CMatVector3(0, 5, -20), CMatVector3(0, 5, -100));
    const CMatFrustum seeing = Looking(CMatVector3(0, 5, -20), CMatVector3(0, 0, 0));
    // Activates both entities and builds the index with neither in view. The frustum is given
    // twice to fill slots 0 and 1.
    Step(scene, {&away, &away}, true);
    ASSERT_TRUE(scene.GetActive().count(entity.get()));
    ASSERT_EQ(entity->GetResource()->GetAnimatedNodes().size(), 1u);
    CScnAnimatedMeshNode* arm = entity->GetResource()->GetAnimatedNodes()[0];
    auto palette = [&] {
        const SAniSkinMatrix* p = arm->Pose().GetPalette();
        // Copies the values, two matrices of 12 floats each: a kept pointer could show later
        // values through the same memory and make the comparison meaningless.
        return std::vector<float>(&p[0].m[0][0], &p[0].m[0][0] + 2 * 12);
    };
    const std::vector<float> before = palette();
    // Ten steps of 0.1 s let a whole second pass out of view, the length of the idle clip, and the
    // palette must still hold its old values.
    for (int i = 0; i < 10; ++i) {
        Step(scene, {&away, &away}, true);
        EXPECT_TRUE(scene.GetVisible(0).empty());
        EXPECT_FALSE(entity->HasStateFlags(Visual::kEntityVisible));
    }
    EXPECT_EQ(palette(), before);
    Step(scene, Views(seeing), true);
    EXPECT_TRUE(Contains(scene.GetVisible(0), entity.get()));
    EXPECT_NE(palette(), before);
}

TEST_F(EntityTest, AnEntityAddedTwiceHoldsOneReferenceAndRemovingReleasesIt)
{
    EntityPtr entity = Crate(At(0, 0, 0), 3);
    {
        CStaticEntityScene scene;
        scene.Add(entity.get());
        scene.Add(entity.get());
        // One reference is the test's own and one is the scene's for both Add calls together.
        EXPECT_EQ(entity->GetReferenceCount(), 2);
        EXPECT_EQ(scene.FindById(3), entity.get());
        scene.Remove(entity.get());
        EXPECT_EQ(entity->GetReferenceCount(), 1);
        EXPECT_EQ(scene.FindById(3), nullptr) << "a removed entity is not found";
        scene.Remove(entity.get());
        EXPECT_EQ(entity->GetReferenceCount(), 1) << "not held, not released";
        // Added once more so that the scene's destructor, at the end of this block, has a
        // reference to give back.
        scene.Add(entity.get());
    }
    EXPECT_EQ(entity->GetReferenceCount(), 1) << "the scene lets go of what it holds";
}

// Added again once it is activated, it stays in its one set with one
// reference.
TEST_F(EntityTest, AnActivatedEntityAddedAgainKeepsOneSetAndOneReference)
{
    EntityPtr entity = Crate(At(0, 0, 0), 3, Visual::kEntityIndexed);
    EntityPtr other = Crate(At(200, 0, 0), 4, Visual::kEntityIndexed);
    CStaticEntityScene scene;
    scene.Add(entity.get());
    scene.Add(other.get());
    // No view is needed: the update activates the two entities and, being allowed to rebuild, puts
    // them in the index.
    Step(scene, {}, true);
    ASSERT_TRUE(scene.GetIndexed().count(entity.get()));
    scene.Add(entity.get());
    // An entity that already sits in a set must not go back to pending, or the next update could
    // sort it in a second time and one Remove would no longer let go of it.
    EXPECT_TRUE(scene.GetPending().empty());
    EXPECT_EQ(entity->GetReferenceCount(), 2);
    Step(scene, {}, true);
    scene.Remove(entity.get());
    EXPECT_EQ(entity->GetReferenceCount(), 1);
    EXPECT_EQ(IndexObjects(scene), std::vector<CStaticEntity*>{other.get()});
}

TEST_F(EntityTest, AnEntityThatNeverActivatesStaysPendingInNoList)
{
    // Load is not called, so the template stays unloaded and each of the three updates below finds
    // the entity not ready.
    EntityPtr entity = Make(Set(kCrate, kNone, kNone, kNone, kNone), At(0, 0, 10), 2);
    CStaticEntityScene scene;
    scene.Add(entity.get());
    const CMatFrustum frustum = Looking(CMatVector3(0, 5, -10), CMatVector3(0, 0, 10));
    for (int i = 0; i < 3; ++i)
        Step(scene, Views(frustum), true);
    EXPECT_TRUE(scene.GetPending().count(entity.get()));
    EXPECT_TRUE(scene.GetActive().empty() && scene.GetDefault().empty() && scene.GetIndexed().empty());
    EXPECT_TRUE(scene.GetVisible(0).empty());
    EXPECT_TRUE(scene.GetSubmitted(0).empty());
}

TEST_F(EntityTest, DefaultAndActiveEntitiesAreListedWhereverTheyStandAndOnlyForGivenViews)
{
    // This one is behind the camera at z -400 and the next far to the side at x 300. Neither has
    // the indexed flag, so neither is culled. The third has the flag and is listed because it
    // stands in view.
    EntityPtr plain = Crate(At(0, 0, -400), 1);
    EntityPtr updated = Make(Set(kCrate, kNone, kEffect, kNone, kNone), At(300, 0, 0), 2);
    Load();
    EntityPtr indexed = Crate(At(0, 0, 20), 3, Visual::kEntityIndexed);
    CStaticEntityScene scene;
    for (CStaticEntity* entity : {plain.get(), updated.get(), indexed.get()})
        scene.Add(entity);
    const CMatFrustum frustum = Looking(CMatVector3(0, 5, 0), CMatVector3(0, 0, 100));
    Step(scene, Views(frustum), true);
    EXPECT_TRUE(scene.GetDefault().count(plain.get()));
    EXPECT_TRUE(scene.GetActive().count(updated.get()));
    EXPECT_TRUE(scene.GetIndexed().count(indexed.get()));
    const std::vector<CStaticEntity*> expected = {updated.get(), plain.get(), indexed.get()};
    EXPECT_EQ(scene.GetVisible(0), expected) << "active, default, then the index's";
    EXPECT_EQ(scene.GetSubmitted(0), expected);
    // One frustum was given, so slot 1 must stay empty even for entities that are listed without
    // culling.
    EXPECT_TRUE(scene.GetVisible(1).empty());
    EXPECT_TRUE(scene.GetSubmitted(1).empty());
    for (CStaticEntity* entity : expected)
        EXPECT_TRUE(entity->HasStateFlags(Visual::kEntityVisible));
}

TEST_F(EntityTest, AnIndexedEntityEntersTheIndexAtTheFirstUpdateThatMayRebuild)
{
    EntityPtr entity = Crate(At(0, 0, 20), 3, Visual::kEntityIndexed);
    CStaticEntityScene scene;
    scene.Add(entity.get());
    const CMatFrustum frustum = Looking(CMatVector3(0, 5, 0), CMatVector3(0, 0, 100));
    // Activation goes ahead without leave to rebuild: the entity joins the indexed set and waits
    // on the list for the index. Until the index holds it no view gets it, although it stands
    // right in front of the camera.
    Step(scene, Views(frustum), false);
    EXPECT_TRUE(scene.GetIndexed().count(entity.get()));
    EXPECT_EQ(scene.GetIndex(), nullptr);
    EXPECT_EQ(scene.GetPendingIndexList(), std::vector<CStaticEntity*>{entity.get()});
    EXPECT_TRUE(scene.GetVisible(0).empty()) << "in no list";
    Step(scene, Views(frustum), true);
    EXPECT_TRUE(scene.GetPendingIndexList().empty());
    EXPECT_EQ(IndexObjects(scene), std::vector<CStaticEntity*>{entity.get()});
    EXPECT_EQ(scene.GetVisible(0), std::vector<CStaticEntity*>{entity.get()});
}

TEST_F(EntityTest, AMovedIndexedEntityRaisesTheRebuildFlagAndIsRebuiltOnlyWhenAllowed)
{
    EntityPtr door = Crate(At(0, 0, 0), 1, Visual::kEntityIndexed);
    EntityPtr other = Crate(At(200, 0, 0), 2, Visual::kEntityIndexed);
    CStaticEntityScene scene;
    scene.Add(door.get());
    scene.Add(other.get());
    const CMatFrustum atStart = Looking(CMatVector3(0, 20, -30), CMatVector3(0, 0, 0));
    const CMatFrustum atEnd = Looking(CMatVector3(0, 20, 470), CMatVector3(0, 0, 500));
    Step(scene, Views(atStart), true);
    // The door goes to the active set, where its queued action is run, and keeps its entry in the
    // index.
    scene.ActivateByIds({1});
    ASSERT_TRUE(scene.GetActive().count(door.get()));
    door->QueueAction(new Visual::CEntityActionRotMove(Move(0, 0, 500), 0.05f));
    Step(scene, Views(atStart), false);  // the door moves in its update
    // The step looks for moved entities before it updates them, so a move made during the update
    // is noticed by the next step. That is why both flags are still up here.
    EXPECT_TRUE(door->HasStateFlags(Visual::kEntityMoved));
    EXPECT_TRUE(door->HasStateFlags(Visual::kEntityBoxChanged));
    // Kept for comparison: with rebuilding forbidden, the next step must leave the same index
    // object in place.
    const auto* index = scene.GetIndex();
    Step(scene, Views(atEnd), false);
    EXPECT_TRUE(scene.GetRebuildFlag());
    EXPECT_FALSE(door->HasStateFlags(Visual::kEntityMoved)) << "cleared either way";
    EXPECT_EQ(scene.GetIndex(), index) << "not rebuilt";
    EXPECT_FALSE(Contains(scene.GetVisible(0), door.get())) << "the index still has the old box";
    // The door has not moved since the last step and kEntityMoved is already cleared, so it is the
    // scene's rebuild flag that carries the request over to the first step allowed to act on it.
    Step(scene, Views(atEnd), true);
    EXPECT_FALSE(scene.GetRebuildFlag());
    EXPECT_FALSE(door->HasStateFlags(Visual::kEntityBoxChanged));
    EXPECT_TRUE(Contains(scene.GetVisible(0), door.get())) << "found where it went";
    EXPECT_EQ(IndexObjects(scene).size(), 2u);
}

TEST_F(EntityTest, AnEntityMovedClearOfItsLeavesAndRemovedLeavesTheIndex)
{
    EntityPtr door = Crate(At(0, 0, 0), 1, Visual::kEntityIndexed);
    EntityPtr other = Crate(At(200, 0, 0), 2, Visual::kEntityIndexed);
    CStaticEntityScene scene;
    scene.Add(door.get());
    scene.Add(other.get());
    const CMatFrustum frustum = Looking(CMatVector3(100, 300, -10), CMatVector3(100, 0, 0));
    Step(scene, Views(frustum), true);
    ASSERT_EQ(IndexObjects(scene).size(), 2u);
    scene.ActivateByIds({1});
    door->QueueAction(new Visual::CEntityActionRotMove(Move(0, 0, 500), 0.05f));
    // The first step moves the door; the second notices the move but may not rebuild, so the index
    // still files the door under its old place.
    Step(scene, Views(frustum), false);
    Step(scene, Views(frustum), false);
    // The box began at z -1 and now begins at -1 + 500 = 499. A search of the index by this box
    // would reach no leaf that holds the door, so Remove has to find it where it was filed.
    ASSERT_EQ(door->GetWorldBox().minimum.z, 499.0f) << "clear of every leaf";
    scene.Remove(door.get());
    EXPECT_EQ(door->GetReferenceCount(), 1) << "released";
    EXPECT_EQ(IndexObjects(scene), std::vector<CStaticEntity*>{other.get()});
    // A later rebuild must not bring the released door back either.
    Step(scene, Views(frustum), true);
    EXPECT_FALSE(Contains(scene.GetVisible(0), door.get()));
    EXPECT_EQ(IndexObjects(scene), std::vector<CStaticEntity*>{other.get()});
}

TEST_F(EntityTest, AFinishedActiveEntityIsSeenThisFrameButNotSubmittedAndLeaves)
{
    EntityPtr entity = Make(Set(kCrate, kNone, kEffect, kNone, kNone), At(0, 0, 10), 4);
    Load();
    CStaticEntityScene scene;
    scene.Add(entity.get());
    const CMatFrustum frustum = Looking(CMatVector3(0, 5, -10), CMatVector3(0, 0, 10));
    Step(scene, Views(frustum), true);
    ASSERT_TRUE(scene.GetActive().count(entity.get()));
    entity->SetStateFlags(Visual::kEntityFinished, true);
    // The step still lists the entity as visible in both slots, keeps it out of both submitted
    // lists and lets it go from the scene. The test's own reference keeps it alive for the checks
    // that follow.
    Step(scene, {&frustum, &frustum}, true);
    for (uint32_t slot : {0u, 1u}) {
        EXPECT_EQ(scene.GetVisible(slot), std::vector<CStaticEntity*>{entity.get()});
        EXPECT_TRUE(scene.GetSubmitted(slot).empty());
    }
    EXPECT_EQ(scene.FindById(4), nullptr);
    EXPECT_TRUE(scene.GetActive().empty());
    EXPECT_EQ(entity->GetReferenceCount(), 1) << "released";
}

// An entity waiting for the index that finishes first never enters it.
TEST_F(EntityTest, AFinishedEntityWaitingForTheIndexNeverEntersIt)
{
    EntityPtr entity = Crate(At(0, 0, 10), 4, Visual::kEntityIndexed);
    CStaticEntityScene scene;
    scene.Add(entity.get());
    const CMatFrustum frustum = Looking(CMatVector3(0, 5, -10), CMatVector3(0, 0, 10));
    Step(scene, Views(frustum), false);
    // Takes the entity into the active set while it is still on the list for the index, so both
    // places have to let go of it once it is finished.
    scene.ActivateByIds({4});
    entity->SetStateFlags(Visual::kEntityFinished, true);
    Step(scene, Views(frustum), false);
    EXPECT_TRUE(scene.GetPendingIndexList().empty());
    EXPECT_EQ(entity->GetReferenceCount(), 1);
    // Had the pointer stayed on the waiting list, this rebuild would put an entity in the index
    // that the scene has already released.
    Step(scene, Views(frustum), true);
    EXPECT_TRUE(IndexObjects(scene).empty());
}

TEST_F(EntityTest, ActivateByIdsMovesOnlyKnownEntitiesThatAreNotUpdated)
{
    EntityPtr plain = Crate(At(0, 0, 0), 1);
    EntityPtr indexed = Crate(At(50, 0, 0), 2, Visual::kEntityIndexed);
    EntityPtr updated = Make(Set(kCrate, kNone, kEffect, kNone, kNone), At(100, 0, 0), 3);
    // Loads what the first three entities asked for. The fourth is made after this call and so
    // stays pending.
    Load();
    // Its template is never loaded.
    EntityPtr pending = Make(Set(kLongCrate, kNone, kNone, kNone, kNone), At(150, 0, 0), 4);
    CStaticEntityScene scene;
    for (CStaticEntity* entity : {plain.get(), indexed.get(), updated.get(), pending.get()})
        scene.Add(entity);
    Step(scene, {}, true);
    scene.ActivateByIds({4});
    EXPECT_TRUE(pending->HasStateFlags(Visual::kEntityUpdated));
    EXPECT_TRUE(scene.GetPending().count(pending.get())) << "a pending entity only gets the flag";
    // Taken to show that activating an entity that is already updated leaves its flags as they
    // were.
    const auto flags = updated->GetStateFlags();

    scene.ActivateByIds({99});
    EXPECT_EQ(scene.GetActive(), CStaticEntityScene::EntitySet{updated.get()}) << "an unknown id";
    scene.ActivateByIds({3});
    EXPECT_EQ(scene.GetActive(), CStaticEntityScene::EntitySet{updated.get()});
    EXPECT_EQ(updated->GetStateFlags(), flags);

    // One comes from the default set and one from the indexed set. Both end in the active set, but
    // the second keeps its entry in the index, so leaving the indexed set is not the same as
    // leaving the index.
    scene.ActivateByIds({1, 2});
    EXPECT_EQ(scene.GetActive(), (CStaticEntityScene::EntitySet{plain.get(), indexed.get(), updated.get()}));
    EXPECT_TRUE(scene.GetDefault().empty());
    EXPECT_TRUE(scene.GetIndexed().empty());
    EXPECT_TRUE(indexed->HasStateFlags(Visual::kEntityUpdated));
    EXPECT_EQ(IndexObjects(scene), std::vector<CStaticEntity*>{indexed.get()}) << "still in the index";
}

TEST_F(EntityTest, SubmittedEntitiesTakeTheViewContextByTheirOptionAndSlotOneIsTheReflection)
{
    EntityPtr with = Crate(At(-3, 0, 10), 1);
    EntityPtr without = Crate(At(3, 0, 10), 2);
    with->SetDisplayOptions(Visual::kEntityWithViewContext | Visual::kEntityInReflection);
    CStaticEntityScene scene;
    scene.Add(with.get());
    scene.Add(without.get());
    // The view's frustum can be used before its perspective is set: both crates have no state
    // flags, so they are default entities and listed without culling. The perspective matters for
    // the lists below, and so it is set before Begin reads the view.
    Step(scene, {&view_->frustum, &view_->frustum}, true);
    view_->SetNearFar(0.5f, 500.0f);
    view_->SetPerspective(CMatMatrix43(), 1.5f);
    Visual::SViewContext context(CDspContext(), false);
    for (uint32_t slot : {0u, 1u}) {
        SCOPED_TRACE(slot);
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(*view_, 0.0f, 0.0f);
        scene.SubmitRenderItems(slot, list, context);
        ASSERT_EQ(list.ItemCount(), slot == 0 ? 2u : 1u) << "the reflection takes the entity with the option";
        for (uint32_t i = 0; i < list.ItemCount(); ++i) {
            const bool ofWith = list.Item(i).node == with->GetResource()->GetAllNodes()[0];
            // Compared by address: the entity with the option points at the context handed in, the
            // other at the environment the list itself holds.
            EXPECT_EQ(list.Item(i).lightContext, ofWith ? &context.contexts[0] : &list.Environment());
        }
    }
}

// Seven crates in view; the third is removed and let go between the update
// and the submission: the other six are submitted and it is not read.
TEST_F(EntityTest, AnEntityRemovedAfterTheUpdateIsNotSubmitted)
{
    std::vector<EntityPtr> crates;
    CStaticEntityScene scene;
    for (uint32_t id = 1; id <= 7; ++id) {
        // Ids 1 to 7 stand at x -3 to 3 and z 13 to 31, so that each has a place of its own in
        // view. Index 2, taken out below, is id 3.
        crates.push_back(Crate(At(float(id) - 4.0f, 0, 10.0f + 3.0f * float(id)), id));
        scene.Add(crates.back().get());
    }
    Step(scene, {&view_->frustum, &view_->frustum}, true);
    ASSERT_EQ(scene.GetSubmitted(0).size(), 7u);
    CStaticEntity* removed = crates[2].get();
    // Remove has to take the entity out of the lists the last step filled, in both slots, and not
    // only out of its set.
    scene.Remove(removed);
    for (uint32_t slot : {0u, 1u}) {
        EXPECT_EQ(std::count(scene.GetSubmitted(slot).begin(), scene.GetSubmitted(slot).end(), removed), 0);
        EXPECT_EQ(std::count(scene.GetVisible(slot).begin(), scene.GetVisible(slot).end(), removed), 0);
    }
    // Drops the last reference, which ends the entity. A pointer left in a list would now be read
    // after the entity's end by the submission below.
    crates[2].reset();
    view_->SetNearFar(0.5f, 500.0f);
    view_->SetPerspective(CMatMatrix43(), 1.5f);
    Visual::SViewContext context(CDspContext(), false);
    CScnList list(16, nullptr, nullptr, 0);
    list.Begin(*view_, 0.0f, 0.0f);
    scene.SubmitRenderItems(0, list, context);
    EXPECT_EQ(list.ItemCount(), 6u);
}

// More entities than the submission walks ahead of at a time: every one is
// submitted once, in the submitted list's order, across the group bounds.
TEST_F(EntityTest, ManySubmittedEntitiesGiveOneItemEachInTheirOrder)
{
    std::vector<EntityPtr> crates;
    CStaticEntityScene scene;
    // 37 is prime, so with any group size from 2 to 36 the last group is only partly full. The
    // crates run from z 13.5 to 67.5, in seven columns from x -3 to 3.
    for (uint32_t id = 1; id <= 37; ++id) {
        crates.push_back(Crate(At(float(id % 7) - 3.0f, 0, 12.0f + 1.5f * float(id)), id));
        scene.Add(crates.back().get());
    }
    Step(scene, {&view_->frustum}, true);
    // Bound by reference, so no Step or Remove may come between here and the comparison at the
    // end, or the order compared would not be the one submitted.
    const std::vector<CStaticEntity*>& submitted = scene.GetSubmitted(0);
    ASSERT_EQ(submitted.size(), 37u);
    view_->SetNearFar(0.5f, 500.0f);
    view_->SetPerspective(CMatMatrix43(), 1.5f);
    Visual::SViewContext context(CDspContext(), false);
    CScnList list(64, nullptr, nullptr, 0);
    list.Begin(*view_, 0.0f, 0.0f);
    scene.SubmitRenderItems(0, list, context);
    ASSERT_EQ(list.ItemCount(), 37u);
    for (uint32_t i = 0; i < list.ItemCount(); ++i)
        EXPECT_EQ(list.Item(i).node, submitted[i]->GetResource()->GetAllNodes()[0]) << "item " << i;
}

// An entity the list would take nothing from while its world box is out of
// view is left out of the submission; every other is offered. A crate's box
// reaches from its shown node (0 to 2 up) to its hidden damaged one (5 to 7
// up), so a narrow view level with the hidden nodes holds the boxes and
// none of the shown nodes. Beside the plain crates: one with a shadow
// (casters), one whose resource has a volume, one whose nodes are casters,
// one with an effect. In each view the list gets exactly what it gets when
// every submitted entity offers itself: items, draws, shadow volumes and
// the casters handed to the worker. A volume reaches past its crate's box
// (away from the sun): seen from inside its far end, looking on, the crates'
// boxes are all behind the near plane and the volume is still in view.
TEST_F(EntityTest, TheSubmissionGivesTheListWhatEachSubmittedEntityGivesIt)
{
    SDspLight sun;
    sun.position.Set(300, 600, -200);
    std::vector<EntityPtr> entities;
    for (uint32_t id = 1; id <= 12; ++id) {
        // Ids 1 to 12 give each of the six kinds twice: 1 has a shadow, 2 gets volumes, 3 gets
        // caster nodes, 4 has an effect, and 5 and 0 stay plain. They stand 4 apart from x -22 to
        // 22, at z 20 to 22.
        const uint32_t kind = id % 6;
        EntityPtr entity = Make(Set(kCrate, kNone, kind == 4 ? kDefaultEffect : kNone, kNone, kind == 1 ? kShadow : kNone),
                                At(float(id) * 4.0f - 26.0f, 0, 20.0f + float(id % 3)), id, true);
        entities.push_back(std::move(entity));
    }
    Load();
    CStaticEntityScene scene;
    for (const EntityPtr& entity : entities)
        scene.Add(entity.get());
    // This step has to come before the loop below: volumes and caster flags are put on the
    // resource's nodes, and those do not exist until the entities are activated.
    Step(scene, {&view_->frustum}, true);
    ASSERT_EQ(scene.GetSubmitted(0).size(), entities.size()) << "default entities, submitted wherever they stand";
    for (const EntityPtr& entity : entities) {
        const uint32_t kind = entity->GetOwnerId() % 6;
        if (kind == 2)
            entity->GetResource()->BuildShadowVolumes(true, 0, sun, 6.0f, 0.05f);
        if (kind == 3)
            entity->GetResource()->SetNodeFlags(kScnNodeShadowCaster, true);
        // The answer depends on what an entity carries after the two changes above, not on its
        // template ids alone: kinds 2 and 3 were made just like the plain ones and may no longer
        // be skipped.
        EXPECT_EQ(entity->CulledByWorldBox(), kind == 0 || kind == 5) << "entity " << entity->GetOwnerId();
        EXPECT_GT(entity->GetWorldBox().maximum.y, 6.9f) << "the box holds the hidden node";
    }

    struct SView {
        const char* what;
        CMatVector3 eye;
        CMatVector3 target;
        float fieldOfView;
        bool items;    // of the plain crates
        bool volumes;  // of the crates given one
    };
    // The fourth eye is placed by the crate of id 2, at x 4 * 2 - 26 = -18 and z 20 + 2 = 22. It
    // stands past it at z 24 and looks on to z 60, with every crate behind. The sun is at negative
    // z, so the volume reaches forward into this view.
    const SView views[] = {
        {"at the crates", CMatVector3(0, 3, -10), CMatVector3(0, 1, 20), 1.0f, true, true},
        {"level with the hidden nodes", CMatVector3(0, 12, -10), CMatVector3(0, 12, 20), 0.4f, false, false},
        {"away from them", CMatVector3(0, 3, -10), CMatVector3(0, 3, -60), 1.0f, false, false},
        {"inside a volume past its crate", CMatVector3(-18, 0, 24), CMatVector3(-18, 0, 60), 1.0f, false, true},
    };
    Visual::SViewContext context(CDspContext(), false);
    CScnShadowVolumeRenderer renderer;
    static const int32_t kProcessors[1] = {-1};
    for (const SView& v : views) {
        SCOPED_TRACE(v.what);
        CMatMatrix43 camera;
        MatMatrix43LookAt(v.target, camera, v.eye, CMatVector3(0, 1, 0));
        view_->SetNearFar(0.5f, 500.0f);
        view_->SetPerspective(camera, v.fieldOfView);
        // Two lists with the same settings: the scene's submission, which may skip entities, fills
        // the first, and each submitted entity in turn fills the second. The second is the measure
        // for the first, so both must begin from the same view.
        CScnList submitted(64, &renderer, kProcessors, 1);
        CScnList offered(64, &renderer, kProcessors, 1);
        submitted.Begin(*view_, 0.0f, 0.0f);
        offered.Begin(*view_, 0.0f, 0.0f);
        scene.SubmitRenderItems(0, submitted, context);
        for (CStaticEntity* entity : scene.GetSubmitted(0))
            entity->AddToSceneList(offered, false);
        ASSERT_EQ(submitted.ItemCount(), offered.ItemCount());
        // The plain crates' shown nodes: seen only in the first view.
        size_t crateItems = 0;
        // Counts the plain crates by their first node, the shown one; those are the entities the
        // submission is allowed to skip.
        for (uint32_t i = 0; i < offered.ItemCount(); ++i) {
            for (const EntityPtr& entity : entities) {
                if (entity->CulledByWorldBox() && offered.Item(i).node == entity->GetResource()->GetAllNodes()[0])
                    ++crateItems;
            }
        }
        // Ties each view to its row in the table. Without this and the check of the volumes below,
        // two lists that are both empty would compare as equal, and a view that no longer shows
        // what it is named for would go unnoticed.
        EXPECT_EQ(crateItems != 0, v.items);
        for (uint32_t i = 0; i < offered.ItemCount(); ++i)
            EXPECT_EQ(submitted.Item(i).node, offered.Item(i).node) << "item " << i;
        for (uint32_t bucket = 0; bucket < CScnList::kBuckets; ++bucket)
            EXPECT_EQ(submitted.Bucket(bucket).size(), offered.Bucket(bucket).size()) << "bucket " << bucket;
        // Compared whole and in order. Casters are handed over even when out of view, so an entity
        // that has any must not be skipped because of its box.
        EXPECT_EQ(submitted.CasterArray(0), offered.CasterArray(0));
        EXPECT_FALSE(offered.CasterArray(0).empty()) << "casters go to the worker in view or not";
        EXPECT_EQ(!offered.ShadowVolumes().empty(), v.volumes);
        // Asserted and not just expected, since the loop below reads both vectors by index up to
        // the size of one of them.
        ASSERT_EQ(submitted.ShadowVolumes().size(), offered.ShadowVolumes().size());
        for (size_t i = 0; i < offered.ShadowVolumes().size(); ++i)
            EXPECT_EQ(submitted.ShadowVolumes()[i].mesh, offered.ShadowVolumes()[i].mesh);
    }
}

TEST_F(EntityTest, UpdateResourcesBuildsEveryShadowAndRebuildsTheIndexOverTheSameEntities)
{
    std::vector<EntityPtr> entities;
    for (uint32_t id : {3u, 1u, 2u}) {
        entities.push_back(Make(Set(kCrate, kNone, kNone, kNone, kShadow), At(float(id) * 60.0f, 0, 0), id));
        entities.back()->SetStateFlags(Visual::kEntityIndexed, true);
    }
    Load();
    CStaticEntityScene scene;
    for (const EntityPtr& entity : entities)
        scene.Add(entity.get());
    Step(scene, {}, true);
    std::vector<CStaticEntity*> before = IndexObjects(scene);
    ASSERT_EQ(before.size(), 3u);
    // One more waits for the index: it joins it too.
    EntityPtr late = Make(Set(kCrate, kNone, kNone, kNone, kShadow), At(0, 0, 60), 4);
    // No further Load is needed: the crate and shadow templates came in with the first three
    // entities, so the next step can activate this one.
    late->SetStateFlags(Visual::kEntityIndexed, true);
    scene.Add(late.get());
    // Rebuilding is held back so that the late entity is activated and still waiting for the index
    // when the resources are updated.
    Step(scene, {}, false);
    ASSERT_EQ(scene.GetPendingIndexList(), std::vector<CStaticEntity*>{late.get()});

    SDspLight sun;
    sun.position.Set(300, 600, -200);
    // Rebuilds the index outside a step, so the allowRebuild argument plays no part. The waiting
    // entity is taken in and the waiting list emptied by this one call.
    scene.UpdateResourcesAndRebuild(true, 1, sun, 6.0f, 0.05f);
    for (const EntityPtr& entity : entities) {
        ASSERT_EQ(entity->GetShadowResource()->GetShadowVolumes().size(), 1u);
        EXPECT_NE(entity->GetShadowResource()->GetShadowVolumes()[0], nullptr);
    }
    before.push_back(late.get());
    // The collected objects are compared as they come with this sorted vector, so the index must
    // give them in address order and each entity once.
    std::sort(before.begin(), before.end());
    EXPECT_EQ(IndexObjects(scene), before);
    EXPECT_TRUE(scene.GetPendingIndexList().empty());
}
