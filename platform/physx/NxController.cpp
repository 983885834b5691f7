/*
 * Moves character capsules through a Bullet scene with swept collision tests, behind the
 * PhysX-style controller interface. A manager creates and owns the controllers; a controller keeps
 * two Bullet objects at the same pose, a query object in the scene's queryWorld for sweeps and a
 * kinematic body in its dynamics world for contacts. A move splits the displacement along the up
 * axis and runs up, sideways and down passes through Slide, which sweeps, reports hits, pushes
 * simulated bodies and deflects what remains. The result becomes the new position, and Place
 * copies it to both objects. The filtered position catches up when the manager's updateControllers
 * runs.
 */
#include <algorithm>
#include <new>

#include "platform/physx/NxBulletImpl.h"

namespace NxBullet {

namespace {

// Sweeps of one move: the vertical lift of the step offset, the sideways
// move, and the drop back down.
enum MovePass {
    PASS_UP,
    PASS_SIDE,
    PASS_DOWN
};

// Upper bound on sweeps in one Slide call, so a corner that keeps deflecting the capsule cannot
// loop for long. Motion still left after the fourth sweep is dropped.
const int kMaxSlides = 4;

}  // namespace

class ManagerImpl;

class ControllerImpl : public NxCapsuleController {
public:
    ControllerImpl(ManagerImpl& owner, SceneImpl& scene, const NxCapsuleControllerDesc& desc);
    ~ControllerImpl() override;

    void move(const NxVec3& disp, NxU32 activeGroups, NxF32 minDist, NxU32& collisionFlags,
              NxF32 sharpness) override;
    bool setPosition(const NxExtendedVec3& value) override;
    const NxExtendedVec3& getPosition() const override { return position; }
    const NxExtendedVec3& getFilteredPosition() const override { return filtered; }
    // With 0 as the first argument, std::max turns NaN into 0 as well as negative offsets.
    void setStepOffset(NxF32 offset) override { stepOffset = std::max(0.0f, offset); }
    NxF32 getStepOffset() const override { return stepOffset; }
    void setCollision(bool enabled) override;
    void reportSceneChanged() override {}
    NxControllerType getType() const override { return NX_CONTROLLER_CAPSULE; }
    void* getUserData() const override { return userData; }
    NxF32 getRadius() const override { return radius; }
    bool setRadius(NxF32 value) override;
    NxF32 getHeight() const override { return height; }
    bool setHeight(NxF32 value) override;

    void Detach();
    void UpdateFiltered() { filtered = position; }
    // Places the capsule (query object and body) at the centre.
    void Place(const btVector3& centre);

    ManagerImpl& manager;
    // Null once Detach has run. The capsule can then still be resized and positioned, but move
    // does nothing except clear its flags.
    SceneImpl* scene;
    // Read in three places: move skips its sweeps when this is false, sweeps of other controllers
    // pass through this one, and the body loses its contact response.
    bool collision = true;

private:
    struct SweepResult {
        bool hit = false;
        float fraction = 1;
        btVector3 normal;
        btVector3 point;
        const btCollisionObject* object = nullptr;
    };

    void RebuildShape();
    btVector3 Up() const;
    btTransform PoseAt(const btVector3& centre) const;
    SweepResult Sweep(const btVector3& from, const btVector3& to, NxU32 activeGroups) const;
    // Moves the centre by motion, sliding along what it meets in the side
    // pass; true when something was touched.
    bool Slide(btVector3& centre, const btVector3& motion, MovePass pass, NxU32 activeGroups, float feet, bool& wall,
               SweepResult* last = nullptr);
    // The hit report's answer; NX_ACTION_NONE without a report.
    NxControllerAction Report(const SweepResult& result, const btVector3& direction, float length);
    // Hands a simulated body the blocked part of a sideways move.
    void Push(const SweepResult& result, const btVector3& blocked) const;

    NxExtendedVec3 position;
    // Lags behind position: move leaves it alone, UpdateFiltered copies it over, and setPosition
    // sets both at once.
    NxExtendedVec3 filtered;
    NxHeightFieldAxis up;
    // Compared with the up component of a unit contact normal, so it is a cosine: 0.707 lets the
    // capsule walk slopes up to about 45 degrees.
    float slopeLimit;
    // Gap kept between the capsule and what it meets. Sweeps reach this much further than the
    // motion, and the travel is shortened by the same amount.
    float skinWidth;
    float stepOffset;
    float radius;
    // Length of the cylindrical part alone. The feet lie height / 2 + radius below the centre.
    float height;
    NxCapsuleClimbingMode climbing;
    NxUserControllerHitReport* callback;
    void* userData;
    // Shared by object and body, which hold plain pointers to it. Declared before both so that it
    // is destroyed after them.
    std::unique_ptr<btConvexShape> capsule;
    btCollisionObject object;
    // The capsule in the dynamics world, kinematic: bodies rest on it and
    // bounce off it.
    std::unique_ptr<btRigidBody> body;
};

class ManagerImpl : public NxControllerManager {
public:
    explicit ManagerImpl(NxUserAllocator* memory) : allocator(memory) {}
    ~ManagerImpl() override { purgeControllers(); }

    NxController* createController(NxScene* scene, const NxCapsuleControllerDesc& desc) override
    {
        if (scene == nullptr || !desc.isValid()) {
            return nullptr;
        }
        // The memory comes from the user's allocator when there is one, so releaseController has
        // to give it back through the same route.
        void* memory = allocator != nullptr ? allocator->malloc(sizeof(ControllerImpl))
                                            : ::operator new(sizeof(ControllerImpl), std::nothrow);
        if (memory == nullptr) {
            return nullptr;
        }
        auto* controller = new (memory) ControllerImpl(*this, *static_cast<SceneImpl*>(scene), desc);
        controllers.push_back(controller);
        return controller;
    }

    void releaseController(NxController& controller) override
    {
        // A controller that this manager does not list is ignored, so it is neither destroyed nor
        // freed here.
        auto found = std::find(controllers.begin(), controllers.end(), &controller);
        if (found == controllers.end()) {
            return;
        }
        controllers.erase(found);
        ControllerImpl* impl = static_cast<ControllerImpl*>(&controller);
        // The object was built with placement new, so its destructor is called by hand before the
        // raw memory is returned. The destructor takes it out of the scene, which must happen
        // while the memory is still valid.
        impl->~ControllerImpl();
        if (allocator != nullptr) {
            allocator->free(impl);
        } else {
            ::operator delete(impl);
        }
    }

    void purgeControllers() override
    {
        // releaseController erases the entry it is given, so the list shrinks by one per turn and
        // the loop ends. Iterating over the vector instead would break as entries vanish.
        while (!controllers.empty()) {
            releaseController(*controllers.back());
        }
    }

    NxU32 getNbControllers() const override { return NxU32(controllers.size()); }
    NxController* getController(NxU32 index) override
    {
        return index < controllers.size() ? controllers[index] : nullptr;
    }

    void updateControllers() override
    {
        for (ControllerImpl* controller : controllers) {
            controller->UpdateFiltered();
        }
    }

    // Not owned. When set, it must outlive the manager, whose destructor frees the remaining
    // controllers through it.
    NxUserAllocator* allocator;
    std::vector<ControllerImpl*> controllers;
};

namespace {

// Keeps the closest hit that opposes the motion. The two points must differ, since the direction
// is normalised here; Sweep returns early for shorter distances.
class SweepCallback : public btCollisionWorld::ClosestConvexResultCallback {
public:
    SweepCallback(const btVector3& from, const btVector3& to, const btCollisionObject& self, NxU32 groups)
        : ClosestConvexResultCallback(from, to), own(self), activeGroups(groups), direction((to - from).normalized())
    {
    }

    // Replaces Bullet's own group and mask test. Only other controllers and shapes get through,
    // which is what lets Report cast the user pointer by index.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // The capsule's query object sits in the world being swept, so without this test the sweep
        // would hit itself at its start.
        if (object == &own) {
            return false;
        }
        // activeGroups does not apply to controllers; their collision switch alone decides.
        if (object->getUserIndex() == QUERY_CONTROLLER) {
            return static_cast<const ControllerImpl*>(object->getUserPointer())->collision;
        }
        if (object->getUserIndex() != QUERY_SHAPE) {
            return false;
        }
        const auto* shape = static_cast<const ShapeCore*>(object->getUserPointer());
        // Bit n of activeGroups admits group n: a shape in group 3 is met when the mask contains
        // 8.
        return !shape->actor.readActorFlag(NX_AF_DISABLE_COLLISION) && ((activeGroups >> shape->group) & 1) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // Touching surfaces the move leaves behind do not stop it.
        if (normal.dot(direction) > 0) {
            normal = -normal;
        }
        // A normal almost perpendicular to the motion is a grazing contact, such as the floor
        // under a level move. Returning the unchanged fraction drops it and lets the search go on
        // for other hits.
        if (normal.dot(direction) > -1e-3f) {
            return m_closestHitFraction;
        }
        // The normal is already in world space by now, hence the true passed on; otherwise the
        // base class would rotate it a second time.
        result.m_hitNormalLocal = normal;
        return ClosestConvexResultCallback::addSingleResult(result, true);
    }

    const btCollisionObject& own;
    NxU32 activeGroups;
    btVector3 direction;
};

}  // namespace

ControllerImpl::ControllerImpl(ManagerImpl& owner, SceneImpl& home, const NxCapsuleControllerDesc& desc)
    : manager(owner), scene(&home), position(desc.position), filtered(desc.position), up(desc.upDirection),
      slopeLimit(desc.slopeLimit), skinWidth(desc.skinWidth), stepOffset(desc.stepOffset), radius(desc.radius),
      height(desc.height), climbing(desc.climbingMode), callback(desc.callback), userData(desc.userData)
{
    object.setUserPointer(this);
    object.setUserIndex(QUERY_CONTROLLER);
    // Runs with scene already set, so this first build also adds the object and the body to their
    // worlds.
    RebuildShape();
    home.controllers.push_back(this);
}

ControllerImpl::~ControllerImpl()
{
    // After Detach the scene pointer is null, and neither the scene's list nor its worlds are
    // touched.
    if (scene != nullptr) {
        auto& list = scene->controllers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        Detach();
    }
}

void ControllerImpl::Detach()
{
    // The broadphase handle tells whether the object is in a world at present, so removal is
    // skipped for one that was not added.
    if (scene != nullptr && object.getBroadphaseHandle() != nullptr) {
        scene->queryWorld->removeCollisionObject(&object);
    }
    if (scene != nullptr && body != nullptr && body->getBroadphaseHandle() != nullptr) {
        scene->world->removeRigidBody(body.get());
    }
    scene = nullptr;
}

void ControllerImpl::setCollision(bool enabled)
{
    collision = enabled;
    if (body != nullptr) {
        // The flag is cleared first and then set again if needed, leaving the kinematic flag as it
        // was.
        const int flags = body->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
        body->setCollisionFlags(enabled ? flags : (flags | btCollisionObject::CF_NO_CONTACT_RESPONSE));
    }
}

void ControllerImpl::Place(const btVector3& centre)
{
    object.setWorldTransform(PoseAt(centre));
    if (scene != nullptr) {
        scene->queryWorld->updateSingleAabb(&object);
    }
    if (body != nullptr) {
        body->setWorldTransform(PoseAt(centre));
        // Bullet derives a kinematic body's velocity from the difference between these two
        // transforms. Setting both makes this a jump without velocity; moving other bodies along
        // is left to Push.
        body->setInterpolationWorldTransform(PoseAt(centre));
        if (scene != nullptr && body->getBroadphaseHandle() != nullptr) {
            scene->world->updateSingleAabb(body.get());
        }
    }
}

// The object's user pointer must be a ControllerImpl, as it is on query objects marked
// QUERY_CONTROLLER. The type is not checked here.
bool ControllerCollides(const btCollisionObject& object)
{
    return static_cast<const ControllerImpl*>(object.getUserPointer())->collision;
}

// Builds a new capsule and body from the current radius, height and axis. Both objects leave their
// worlds first, because those worlds must not hold pointers to a shape or body about to be
// replaced. Without a scene they are rebuilt but not added.
void ControllerImpl::RebuildShape()
{
    if (scene != nullptr && object.getBroadphaseHandle() != nullptr) {
        scene->queryWorld->removeCollisionObject(&object);
    }
    if (scene != nullptr && body != nullptr && body->getBroadphaseHandle() != nullptr) {
        scene->world->removeRigidBody(body.get());
    }
    if (up == NX_X) {
        capsule = std::make_unique<btCapsuleShapeX>(radius, height);
    } else if (up == NX_Y) {
        capsule = std::make_unique<btCapsuleShape>(radius, height);
    } else {
        capsule = std::make_unique<btCapsuleShapeZ>(radius, height);
    }
    object.setCollisionShape(capsule.get());
    const btTransform pose = PoseAt(btVector3(btScalar(position.x), btScalar(position.y), btScalar(position.z)));
    object.setWorldTransform(pose);
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, capsule.get());
    info.m_startWorldTransform = pose;
    body = std::make_unique<btRigidBody>(info);
    // Replaces the whole flag set, clearing the static flag that zero mass gives the body. This
    // must precede addRigidBody, which chooses the collision filter from these flags. The
    // collision switch is carried over to the new body.
    body->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                            (collision ? 0 : btCollisionObject::CF_NO_CONTACT_RESPONSE));
    if (scene != nullptr) {
        scene->queryWorld->addCollisionObject(&object);
        scene->world->addRigidBody(body.get());
        body->forceActivationState(DISABLE_DEACTIVATION);
    }
}

btVector3 ControllerImpl::Up() const
{
    return up == NX_X ? btVector3(1, 0, 0) : up == NX_Y ? btVector3(0, 1, 0) : btVector3(0, 0, 1);
}

// No rotation is needed, since the capsule shape itself is chosen to lie along the up axis.
btTransform ControllerImpl::PoseAt(const btVector3& centre) const
{
    return btTransform(btMatrix3x3::getIdentity(), centre);
}

// A teleport: no sweep is made and no hit is reported. Non-finite coordinates are refused before
// anything changes.
bool ControllerImpl::setPosition(const NxExtendedVec3& value)
{
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z)) {
        return false;
    }
    position = value;
    filtered = value;
    Place(btVector3(btScalar(value.x), btScalar(value.y), btScalar(value.z)));
    return true;
}

bool ControllerImpl::setRadius(NxF32 value)
{
    // Written as a negation so that NaN is refused too; value <= 0 would let it through.
    if (!(value > 0)) {
        return false;
    }
    radius = value;
    RebuildShape();
    return true;
}

bool ControllerImpl::setHeight(NxF32 value)
{
    if (!(value > 0)) {
        return false;
    }
    height = value;
    RebuildShape();
    return true;
}

// Needs a scene, which move checks before any pass. A distance under about 1e-6 gives no hit. The
// fraction in the result refers to the full length from from to to, skin included.
ControllerImpl::SweepResult ControllerImpl::Sweep(const btVector3& from, const btVector3& to, NxU32 activeGroups) const
{
    SweepResult result;
    if ((to - from).length2() < 1e-12f) {
        return result;
    }
    SweepCallback sweep(from, to, object, activeGroups);
    scene->queryWorld->convexSweepTest(capsule.get(), PoseAt(from), PoseAt(to), sweep, 0);
    if (sweep.hasHit()) {
        result.hit = true;
        result.fraction = sweep.m_closestHitFraction;
        result.normal = sweep.m_hitNormalWorld.normalized();
        result.point = sweep.m_hitPointWorld;
        result.object = sweep.m_hitCollisionObject;
    }
    return result;
}

NxControllerAction ControllerImpl::Report(const SweepResult& result, const btVector3& direction, float length)
{
    // result.object stays null when nothing was hit.
    if (callback == nullptr || result.object == nullptr) {
        return NX_ACTION_NONE;
    }
    // Controllers are not pushed: the answer is asked for and not acted on.
    if (result.object->getUserIndex() == QUERY_CONTROLLER) {
        NxControllersHit hit;
        hit.controller = this;
        hit.other = static_cast<ControllerImpl*>(result.object->getUserPointer());
        callback->onControllersHit(hit);
        return NX_ACTION_NONE;
    }
    NxControllerShapeHit hit;
    hit.controller = this;
    hit.shape = static_cast<ShapeCore*>(result.object->getUserPointer())->Face();
    hit.worldPos = NxExtendedVec3(result.point.x(), result.point.y(), result.point.z());
    hit.worldNormal = ToNx(result.normal);
    hit.dir = ToNx(direction);
    // The distance actually travelled before the contact, not the length that was asked for.
    hit.length = length;
    return callback->onShapeHit(hit);
}

void ControllerImpl::Push(const SweepResult& result, const btVector3& blocked) const
{
    if (result.object == nullptr || result.object->getUserIndex() != QUERY_SHAPE) {
        return;
    }
    ActorImpl& actor = static_cast<const ShapeCore*>(result.object->getUserPointer())->actor;
    // Static or otherwise unsimulated actors have no velocity to raise.
    if (!actor.IsSimulated() || actor.body == nullptr) {
        return;
    }
    // Along the ground only: pushing never lifts a body or presses it down.
    btVector3 along = blocked - Up() * blocked.dot(Up());
    const float distance = along.length();
    if (distance < 1e-6f || scene == nullptr) {
        return;
    }
    along /= distance;
    // The body takes at least the speed that covers the blocked part within
    // one step, so that the controller follows it on its next move.
    const float speed = distance / scene->timestep;
    btVector3 velocity = actor.body->getLinearVelocity();
    const float current = velocity.dot(along);
    // Just the missing speed is added, so a body already moving away fast enough is left alone.
    // With 0.02 blocked and a step of 0.02, the target is 1; a body moving at 0.4 along the push
    // gains 0.6.
    if (current < speed) {
        velocity += along * (speed - current);
        actor.body->setLinearVelocity(velocity);
        actor.body->activate(true);
    }
}

bool ControllerImpl::Slide(btVector3& centre, const btVector3& motion, MovePass pass, NxU32 activeGroups, float feet,
                           bool& wall, SweepResult* last)
{
    bool touched = false;
    btVector3 remaining = motion;
    const btVector3 upAxis = Up();
    for (int slide = 0; slide < kMaxSlides; ++slide) {
        const float length = remaining.length();
        if (length < 1e-6f) {
            break;
        }
        const btVector3 direction = remaining / length;
        // Sweep one skin further so that the capsule stops a skin short.
        const SweepResult result = Sweep(centre, centre + direction * (length + skinWidth), activeGroups);
        // Even the lengthened sweep met nothing, so the full remainder can be taken with the skin
        // gap intact.
        if (!result.hit) {
            centre += remaining;
            break;
        }
        touched = true;
        if (last != nullptr) {
            *last = result;
        }
        // With length 1, skin 0.1 and a hit at fraction 0.5, the contact is 0.55 away and the
        // capsule travels 0.45. A contact closer than the skin gives 0 rather than a step
        // backwards; the min below guards against rounding past length.
        const float travel = std::max(0.0f, result.fraction * (length + skinWidth) - skinWidth);
        const float moved = std::min(travel, length);
        centre += direction * moved;
        const NxControllerAction action = Report(result, direction, moved);
        // The vertical passes stop at their first contact. Sliding on would let the drop carry the
        // capsule down a slope sideways.
        if (pass != PASS_SIDE) {
            break;
        }
        if (action == NX_ACTION_PUSH) {
            Push(result, direction * (length - moved));
        }
        btVector3 normal = result.normal;
        // Constrained climbing: a touch higher than the step offset above
        // the feet is a wall, however the capsule's round end meets it.
        const bool tooHigh = climbing == CLIMB_CONSTRAINED && result.point.dot(upAxis) - feet > stepOffset + 1e-3f;
        if (normal.dot(upAxis) < slopeLimit || tooHigh) {
            // Too steep to walk: a wall. Slide along it without climbing.
            wall = true;
            normal -= upAxis * normal.dot(upAxis);
            // The contact was straight above or below, so no horizontal direction is left to slide
            // along.
            if (normal.length2() < 1e-12f) {
                break;
            }
            normal.normalize();
        }
        // Removes the part of the remainder that runs into the surface. A remainder of (1, 0)
        // against normal (-0.6, 0.8) becomes (0.64, 0.48), which is how a walkable slope lifts the
        // capsule.
        remaining = direction * (length - moved);
        remaining -= normal * remaining.dot(normal);
    }
    return touched;
}

// The sharpness argument is unused. Non-finite displacement leaves the position as it was, with
// flags 0.
void ControllerImpl::move(const NxVec3& disp, NxU32 activeGroups, NxF32 minDist, NxU32& collisionFlags, NxF32)
{
    collisionFlags = 0;
    if (scene == nullptr || !disp.isFinite()) {
        return;
    }
    const btVector3 start(btScalar(position.x), btScalar(position.y), btScalar(position.z));
    const btVector3 motion = ToBt(disp);
    btVector3 centre = start;
    // With collision off the displacement is applied whole, with no reports and no flags.
    if (!collision) {
        centre += motion;
    } else {
        const btVector3 upAxis = Up();
        const float vertical = motion.dot(upAxis);
        const btVector3 side = motion - upAxis * vertical;
        // minDist gates the sideways part alone: below it there is neither side pass nor step
        // lift, while vertical motion still runs.
        const bool sideways = side.length() > std::max(minDist, 1e-6f);
        // Taken from the start of the move and kept through all passes, so step heights are
        // measured from the original ground and not from the lifted capsule.
        const float feet = start.dot(upAxis) - 0.5f * height - radius;
        // One try with the step offset, and one without when the step
        // turned out higher than the offset.
        for (int attempt = 0; attempt < 2; ++attempt) {
            centre = start;
            collisionFlags = 0;
            const float stepLift = sideways && attempt == 0 ? stepOffset : 0.0f;
            const float lift = stepLift + std::max(0.0f, vertical);
            bool wall = false;
            float lifted = 0;
            if (lift > 0) {
                if (Slide(centre, upAxis * lift, PASS_UP, activeGroups, feet, wall)) {
                    collisionFlags |= NXCC_COLLISION_UP;
                }
                // Measured rather than assumed, since a ceiling may have cut the lift short.
                lifted = (centre - start).dot(upAxis);
            }
            if (sideways) {
                Slide(centre, side, PASS_SIDE, activeGroups, feet, wall);
                if (wall) {
                    collisionFlags |= NXCC_COLLISION_SIDES;
                }
            }
            // Down: what was lifted for the step, and any downward motion.
            const float drop = std::max(0.0f, std::min(lifted, stepLift)) + std::max(0.0f, -vertical);
            // Upward motion that was asked for is not taken back. With a step of 0.3 and vertical
            // 0.5, the lift is 0.8 and the drop 0.3, for a net 0.5. With vertical -0.1 and a
            // ceiling stopping the lift at 0.2, the drop is 0.2 + 0.1.
            if (drop > 0) {
                SweepResult landing;
                if (Slide(centre, -upAxis * drop, PASS_DOWN, activeGroups, feet, wall, &landing)) {
                    collisionFlags |= NXCC_COLLISION_DOWN;
                    const bool tooHigh = landing.point.dot(upAxis) - feet > stepOffset + 1e-3f;
                    // The second attempt has stepLift 0, so it cannot come back here and its
                    // result stands.
                    if (climbing == CLIMB_CONSTRAINED && stepLift > 0 && tooHigh) {
                        continue;
                    }
                }
            }
            break;
        }
        // A resting capsule hovers a skin above the ground, so the probe reaches past that gap:
        // 0.201 for a skin of 0.1. It neither moves the capsule nor sends a report.
        if ((collisionFlags & NXCC_COLLISION_DOWN) == 0) {
            // Standing still on something counts as touching below.
            const SweepResult below = Sweep(centre, centre - upAxis * (2 * skinWidth + 1e-3f), activeGroups);
            if (below.hit) {
                collisionFlags |= NXCC_COLLISION_DOWN;
            }
        }
    }
    position = NxExtendedVec3(centre.x(), centre.y(), centre.z());
    Place(centre);
}

// Leaves the controller alive, as its manager still owns it, and does not take it off the scene's
// list.
void SceneImpl::ForgetController(ControllerImpl* controller)
{
    controller->Detach();
}

}  // namespace NxBullet

NxControllerManager* NxCreateControllerManager(NxUserAllocator* allocator)
{
    // Yields null when memory runs out, instead of throwing.
    return new (std::nothrow) NxBullet::ManagerImpl(allocator);
}

void NxReleaseControllerManager(NxControllerManager* manager)
{
    // Also destroys the controllers the manager still holds, so pointers to them end here. A null
    // manager is accepted.
    delete manager;
}
