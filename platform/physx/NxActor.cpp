/*
 * Builds rigid body actors from descriptions and keeps three things in step: the actor's pose, its
 * Bullet body in the dynamics world, and its shapes' collision objects in the query world. Create
 * works out the mass frame, builds the body and registers both sides. The body's frame is the
 * centre of mass, not the actor's origin, so poses pass through centerOfMass on the way in and
 * out. Setters act on the body before a step; AfterStep then reads the result back and moves the
 * query objects. Changes of mass or body flags go through ApplyMassProperties, which decides
 * whether Bullet sees the body as static, kinematic or simulated.
 */
#include <algorithm>
#include <cmath>
#include <new>

#include "platform/physx/NxBulletImpl.h"

namespace NxBullet {

namespace {

// Sleep thresholds used without the energy test (linear, angular).
const float kSleepLinearVelocity = 0.15f;
const float kSleepAngularVelocity = 0.14f;
// Maximum angular velocity of bodies that ask for the default.
const float kDefaultMaxAngularVelocity = 7.0f;

// Picks the concrete shape from the type tag. The casts are unchecked, so getType must agree with
// the description's real class. An unknown type gives null, which makes Create give up.
std::unique_ptr<ShapeCore> MakeShape(ActorImpl& actor, const NxShapeDesc& desc)
{
    switch (desc.getType()) {
    case NX_SHAPE_BOX:
        return std::make_unique<BoxShapeImpl>(actor, static_cast<const NxBoxShapeDesc&>(desc));
    case NX_SHAPE_SPHERE:
        return std::make_unique<SphereShapeImpl>(actor, static_cast<const NxSphereShapeDesc&>(desc));
    case NX_SHAPE_CAPSULE:
        return std::make_unique<CapsuleShapeImpl>(actor, static_cast<const NxCapsuleShapeDesc&>(desc));
    case NX_SHAPE_PLANE:
        return std::make_unique<PlaneShapeImpl>(actor, static_cast<const NxPlaneShapeDesc&>(desc));
    case NX_SHAPE_MESH:
        return std::make_unique<TriangleMeshShapeImpl>(actor, static_cast<const NxTriangleMeshShapeDesc&>(desc));
    case NX_SHAPE_HEIGHTFIELD:
        return std::make_unique<HeightFieldShapeImpl>(actor, static_cast<const NxHeightFieldShapeDesc&>(desc));
    }
    return nullptr;
}

// Damping per second as Bullet's per-second retention factor.
float BulletDamping(float damping)
{
    // Bullet multiplies a velocity by (1 - d)^dt, so d = 1 - e^-damping yields exponential decay
    // at any step size. Damping 1 gives d = 0.632 and leaves 0.368 of the velocity after one
    // second. Negative damping counts as 0, so it cannot add speed.
    return 1.0f - std::exp(-std::max(0.0f, damping));
}

}  // namespace

// Leaves the actor without shapes or a body; Create must fill in the rest before any method that
// touches the body is called.
ActorImpl::ActorImpl(SceneImpl& owner, bool hasBody)
    : scene(owner), dynamic(hasBody), inertia(0, 0, 0), centerOfMass(btTransform::getIdentity())
{
}

// Returns null on failure, with the unique_ptr destroying whatever was built so far. On success
// the caller owns the actor.
ActorImpl* ActorImpl::Create(SceneImpl& scene, const NxActorDesc& desc)
{
    if (!desc.isValid()) {
        return nullptr;
    }
    std::unique_ptr<ActorImpl> actor(new (std::nothrow) ActorImpl(scene, desc.body != nullptr));
    if (actor == nullptr) {
        return nullptr;
    }
    actor->pose = desc.globalPose;
    actor->group = desc.group;
    actor->actorFlags = desc.flags;
    actor->userData = desc.userData;
    const NxBodyDesc* bodyDesc = desc.body;
    if (bodyDesc != nullptr) {
        actor->bodyFlags = bodyDesc->flags;
        actor->linearDamping = bodyDesc->linearDamping;
        actor->angularDamping = bodyDesc->angularDamping;
        actor->maxAngularVelocity = bodyDesc->maxAngularVelocity;
        actor->sleepEnergy = bodyDesc->sleepEnergyThreshold;
        actor->solverIterations = bodyDesc->solverIterationCount;
    }
    for (const NxShapeDesc* shapeDesc : desc.shapes) {
        std::unique_ptr<ShapeCore> shape = MakeShape(*actor, *shapeDesc);
        if (shape == nullptr) {
            return nullptr;
        }
        actor->allConvex = actor->allConvex && shape->IsConvex();
        // Kept parallel to shapes, so that getShapes can hand out a plain array of public
        // pointers.
        actor->faces.push_back(shape->Face());
        actor->shapes.push_back(std::move(shape));
    }
    actor->RefreshGroupBits();

    // Mass properties: from the body when given, else from the shapes.
    if (actor->dynamic) {
        float total = 0;
        btVector3 centroid(0, 0, 0);
        std::vector<float> weights;
        for (const auto& shape : actor->shapes) {
            const float volume = shape->Volume();
            float weight = 0;
            // The actor's density comes first, then the shape's own mass, then the shape's
            // density. With an actor density of 2, a shape of volume 3 weighs 6 even if it names a
            // mass of its own.
            if (desc.density > 0) {
                weight = desc.density * volume;
            } else if (shape->mass > 0) {
                weight = shape->mass;
            } else {
                weight = shape->density * volume;
            }
            weights.push_back(weight);
            total += weight;
            centroid += shape->localTransform.getOrigin() * weight;
        }
        const bool givenFrame = !bodyDesc->massLocalPose.isIdentity();
        const bool givenInertia = !bodyDesc->massSpaceInertia.isZero();
        // A mass given by the body replaces the sum, but the weights still decide how it is spread
        // over the shapes.
        actor->mass = bodyDesc->mass > 0 ? bodyDesc->mass : total;
        if (!(actor->mass > 0)) {
            // Kinematic bodies of meshes alone have no volume.
            actor->mass = 1;
        }
        // Given moments are taken as they are, together with the frame they were stated in; the
        // shapes are not consulted.
        if (givenInertia) {
            actor->centerOfMass = ToBt(bodyDesc->massLocalPose);
            actor->inertia = ToBt(bodyDesc->massSpaceInertia);
        } else if (total <= 0) {
            actor->centerOfMass = ToBt(bodyDesc->massLocalPose);
            actor->inertia = btVector3(1, 1, 1) * actor->mass;
        } else if (actor->shapes.size() == 1 && !givenFrame) {
            actor->centerOfMass = actor->shapes[0]->localTransform;
            actor->inertia = actor->shapes[0]->UnitInertia() * actor->mass;
        } else {
            const btVector3 center = givenFrame ? ToBt(bodyDesc->massLocalPose.t) : centroid / total;
            btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
            for (size_t i = 0; i < actor->shapes.size(); ++i) {
                const ShapeCore& shape = *actor->shapes[i];
                // Scales the weights to the final mass: weights 1 and 3 with a body mass of 8 give
                // shares of 2 and 6.
                const float share = weights[i] / total * actor->mass;
                const btMatrix3x3& rotation = shape.localTransform.getBasis();
                const btVector3 unit = shape.UnitInertia() * share;
                btMatrix3x3 local(unit.x(), 0, 0, 0, unit.y(), 0, 0, 0, unit.z());
                // Turns the shape's diagonal tensor into the actor's axes; tensors can be added
                // only when they share the same axes.
                btMatrix3x3 part = rotation * local * rotation.transpose();
                const btVector3 r = shape.localTransform.getOrigin() - center;
                // Parallel axes: share * (|r|^2 I - r r^T).
                const float r2 = r.length2();
                for (int row = 0; row < 3; ++row) {
                    for (int column = 0; column < 3; ++column) {
                        // With share 2 and r = (3, 0, 0), r2 is 9: the x moment gains 2 * (9 - 9)
                        // = 0, while y and z gain 18 each.
                        part[row][column] += share * ((row == column ? r2 : 0) - r[row] * r[column]);
                    }
                }
                tensor = btMatrix3x3(tensor[0] + part[0], tensor[1] + part[1], tensor[2] + part[2]);
            }
            btMatrix3x3 axes;
            // Bullet wants principal moments only. Afterwards the tensor's diagonal holds them and
            // axes holds their directions in the actor's frame, which become the rotation of the
            // body frame.
            tensor.diagonalize(axes, 1e-6f, 32);
            actor->centerOfMass = btTransform(axes, center);
            actor->inertia = btVector3(tensor[0][0], tensor[1][1], tensor[2][2]);
        }
        // A mass taken from the shapes' volumes escapes the description's
        // checks: a shape near the size bound at an ordinary density weighs
        // more than Bullet can integrate.
        const btVector3& inertia = actor->inertia;
        // Written as a negated comparison so that a NaN mass is refused too.
        if (!(actor->mass <= NxBullet::kMaxMass) || !std::isfinite(inertia.x()) || !std::isfinite(inertia.y()) ||
            !std::isfinite(inertia.z())) {
            return nullptr;
        }
    } else if (actor->shapes.size() == 1) {
        actor->centerOfMass = actor->shapes[0]->localTransform;
    }

    // The body's shape: the one shape itself when it sits at the body frame.
    btCollisionShape* bodyShape = nullptr;
    // An exact comparison, which holds for the copies of localTransform made above.
    if (actor->shapes.size() == 1 && actor->shapes[0]->localTransform == actor->centerOfMass) {
        bodyShape = actor->shapes[0]->shape.get();
    } else {
        actor->compound = std::make_unique<btCompoundShape>(true, int(actor->shapes.size()));
        // Children are placed relative to the centre of mass. Since the body sits at pose *
        // centerOfMass, the inverse cancels and each child ends up at pose * localTransform, the
        // same place as its query object.
        const btTransform toBody = actor->centerOfMass.inverse();
        for (const auto& shape : actor->shapes) {
            actor->compound->addChildShape(toBody * shape->localTransform, shape->shape.get());
        }
        bodyShape = actor->compound.get();
    }
    // The body starts massless and without a motion state: ApplyMassProperties sets the mass
    // later, and poses are exchanged through the world transform directly.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, bodyShape);
    actor->body = std::make_unique<btRigidBody>(info);
    actor->body->setUserPointer(actor.get());
    // Makes Bullet call the contact-added callback for this body. ApplyMassProperties clears just
    // the static and kinematic bits, so this flag survives it.
    actor->body->setCollisionFlags(actor->body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    actor->body->setWorldTransform(actor->BodyTransform());
    actor->body->setInterpolationWorldTransform(actor->BodyTransform());
    if (actor->dynamic) {
        // Must come before the mass is applied and the body added, since both depend on whether
        // the actor is kinematic.
        if (!actor->allConvex) {
            actor->bodyFlags |= NX_BF_KINEMATIC;
        }
        actor->body->setDamping(BulletDamping(actor->linearDamping), BulletDamping(actor->angularDamping));
        actor->ApplySleepThresholds();
        // A thrown grenade covers several times its own size in one step and
        // would pass through a thin floor or wall: a body that moves further
        // than its smallest half extent in one step is swept instead.
        btVector3 low;
        btVector3 high;
        bodyShape->getAabb(btTransform::getIdentity(), low, high);
        const btVector3 half = (high - low) * 0.5f;
        const float inner = std::min(half.x(), std::min(half.y(), half.z()));
        if (inner > 0) {
            actor->body->setCcdMotionThreshold(inner);
        }
    }
    // The order matters: addRigidBody reads the static and kinematic flags to choose the body's
    // collision filter and whether it gets gravity.
    actor->ApplyMassProperties();
    actor->AddToWorld();
    // A simulated actor is dynamic, so bodyDesc is not null here. A kinematic actor ignores the
    // starting velocities and the wake-up time.
    if (actor->IsSimulated()) {
        actor->body->setLinearVelocity(ToBt(bodyDesc->linearVelocity));
        actor->body->setAngularVelocity(ToBt(bodyDesc->angularVelocity));
        actor->wakeUp(bodyDesc->wakeUpCounter);
    }

    // Query objects are registered last, after every early return, so queries never find a
    // half-made actor. The transform is set before the object is added because its bounds are
    // computed then.
    for (const auto& shape : actor->shapes) {
        btCollisionObject& object = shape->queryObject;
        object.setCollisionShape(shape->shape.get());
        object.setUserPointer(shape.get());
        object.setUserIndex(QUERY_SHAPE);
        shape->SetQueryTransform(ToBt(actor->pose));
        scene.queryWorld->addCollisionObject(&object);
    }
    return actor.release();
}

// Both worlds hold raw pointers, so the objects leave them first. The members then go in reverse
// order of declaration: body, compound, shapes, so each outlives what points to it.
ActorImpl::~ActorImpl()
{
    for (const auto& shape : shapes) {
        scene.queryWorld->removeCollisionObject(&shape->queryObject);
    }
    RemoveFromWorld();
}

NxScene& ActorImpl::getScene() const { return scene; }

// Expects the mass and collision flags to be set already. A kinematic body must not fall asleep,
// or its moves would stop being turned into velocity.
void ActorImpl::AddToWorld()
{
    scene.world->addRigidBody(body.get());
    if (IsKinematic()) {
        body->forceActivationState(DISABLE_DEACTIVATION);
    } else if (IsSimulated()) {
        // Forced, because the ordinary setter will not leave DISABLE_DEACTIVATION, the state of a
        // body that was kinematic until now.
        body->forceActivationState(ACTIVE_TAG);
    }
}

void ActorImpl::RemoveFromWorld()
{
    // An actor refused while being made has no body yet.
    if (body != nullptr) {
        scene.world->removeRigidBody(body.get());
    }
}

void ActorImpl::ApplyMassProperties()
{
    // Read before setMassProps and written after it, because that call itself marks a massless
    // body static, which would otherwise stick to a kinematic one.
    int collisionFlags = body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT |
                                                        btCollisionObject::CF_KINEMATIC_OBJECT);
    if (IsSimulated()) {
        body->setMassProps(mass, inertia);
        body->setCollisionFlags(collisionFlags);
        const bool noGravity = (bodyFlags & NX_BF_DISABLE_GRAVITY) != 0;
        // The flag stops the world from putting its own gravity back when the body is added or the
        // world's gravity changes.
        body->setFlags(noGravity ? (body->getFlags() | BT_DISABLE_WORLD_GRAVITY)
                                 : (body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY));
        body->setGravity(noGravity ? btVector3(0, 0, 0) : ToBt(scene.gravity));
        body->setAngularFactor(btVector3((bodyFlags & NX_BF_FROZEN_ROT_X) != 0 ? 0.0f : 1.0f,
                                         (bodyFlags & NX_BF_FROZEN_ROT_Y) != 0 ? 0.0f : 1.0f,
                                         (bodyFlags & NX_BF_FROZEN_ROT_Z) != 0 ? 0.0f : 1.0f));
        // setMassProps changes just the local inverse inertia; the world tensor that
        // setAngularMomentum reads has to be rebuilt from it.
        body->updateInertiaTensor();
    } else {
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        if (IsKinematic()) {
            body->setCollisionFlags(collisionFlags | btCollisionObject::CF_KINEMATIC_OBJECT);
        } else {
            body->setCollisionFlags(collisionFlags | btCollisionObject::CF_STATIC_OBJECT);
        }
    }
}

void ActorImpl::SetBodyFlags(NxU32 value)
{
    if (!dynamic) {
        return;
    }
    if (!allConvex) {
        // Bodies of meshes stay kinematic.
        value |= NX_BF_KINEMATIC;
    }
    // XOR leaves the bits that differ. Going from 0x80 to 0x880 leaves 0x800, so the kinematic bit
    // 0x80 has not changed and the body can stay in the world.
    const bool kinematicChanged = ((value ^ bodyFlags) & NX_BF_KINEMATIC) != 0;
    bodyFlags = value;
    if (kinematicChanged) {
        // Bullet sorts a body into its lists and filters when it is added, so a switch of kind
        // needs removal and a fresh add around the new flags.
        RemoveFromWorld();
        ApplyMassProperties();
        // Bullet derives kinematic velocity from the gap between these two transforms; closing it
        // keeps an old pose from showing up as motion.
        body->setInterpolationWorldTransform(body->getWorldTransform());
        AddToWorld();
    } else {
        ApplyMassProperties();
    }
    ApplySleepThresholds();
}

void ActorImpl::ApplySleepThresholds()
{
    if (!dynamic) {
        return;
    }
    if ((bodyFlags & NX_BF_ENERGY_SLEEP_TEST) != 0) {
        // Kinetic energy per unit mass below the threshold: 0.5 v^2 < e.
        const float energy = sleepEnergy >= 0 ? sleepEnergy : scene.sdk.sleepEnergy;
        // Solves the inequality for v: an energy of 0.005 gives sqrt(0.01) = 0.1, used for both
        // linear and angular speed.
        const float speed = std::sqrt(2.0f * std::max(0.0f, energy));
        body->setSleepingThresholds(speed, speed);
    } else {
        body->setSleepingThresholds(kSleepLinearVelocity, kSleepAngularVelocity);
    }
}

void ActorImpl::RefreshGroupBits()
{
    groupBits = 0;
    for (const auto& shape : shapes) {
        // Groups 0 and 3 give 1 | 8 = 9. A group must be below 32 for the shift to be defined.
        groupBits |= 1u << shape->group;
    }
}

// Undoes BodyTransform: the body is at pose * centerOfMass, so multiplying by the inverse leaves
// the pose.
void ActorImpl::SyncFromBody()
{
    pose = ToNx(body->getWorldTransform() * centerOfMass.inverse());
}

void ActorImpl::UpdateQueryObjects()
{
    const btTransform actorPose = ToBt(pose);
    for (const auto& shape : shapes) {
        shape->SetQueryTransform(actorPose);
        // Without fresh bounds the query broadphase would go on looking for the shape at its old
        // place.
        scene.queryWorld->updateSingleAabb(&shape->queryObject);
    }
}

void ActorImpl::AfterStep()
{
    if (IsSimulated()) {
        // A sleeping body has not moved, so its pose and query objects are still right.
        if (!body->isActive()) {
            return;
        }
        const float limit = maxAngularVelocity >= 0 ? maxAngularVelocity : kDefaultMaxAngularVelocity;
        const btVector3 angular = body->getAngularVelocity();
        const float speed = angular.length();
        if (speed > limit && speed > 0) {
            // Keeps the axis and shortens the vector: a speed of 14 with a limit of 7 is scaled by
            // 0.5.
            body->setAngularVelocity(angular * (limit / speed));
        }
    }
    SyncFromBody();
    UpdateQueryObjects();
}

// Moving the interpolation transform along keeps the jump from being read as velocity. The bounds
// are updated at once so that contacts and queries before the next step see the new place. A
// simulated body keeps its velocity and is woken.
void ActorImpl::PlaceBody()
{
    body->setWorldTransform(BodyTransform());
    body->setInterpolationWorldTransform(BodyTransform());
    scene.world->updateSingleAabb(body.get());
    if (IsSimulated()) {
        body->activate(true);
    }
    UpdateQueryObjects();
}

// Unlike PlaceBody, leaves the interpolation transform behind: a move of 0.5 units over a step of
// 1/60 second becomes 30 units per second, which pushes dynamic bodies. The actor's pose and its
// query objects are at the target immediately.
void ActorImpl::MoveBody()
{
    // The body reaches the pose during the next step; Bullet derives the
    // kinematic velocity from the move.
    body->setWorldTransform(BodyTransform());
    UpdateQueryObjects();
}

void ActorImpl::setGlobalPosition(const NxVec3& position)
{
    if (!position.isFinite()) {
        return;
    }
    pose.t = position;
    PlaceBody();
}

void ActorImpl::setGlobalOrientation(const NxMat33& orientation)
{
    if (!orientation.isFinite()) {
        return;
    }
    pose.M = orientation;
    PlaceBody();
}

void ActorImpl::moveGlobalPosition(const NxVec3& position)
{
    if (!IsKinematic() || !position.isFinite()) {
        return;
    }
    // Changes the position alone, so a move and a turn asked for before the same step combine.
    pose.t = position;
    MoveBody();
}

void ActorImpl::moveGlobalOrientation(const NxMat33& orientation)
{
    if (!IsKinematic() || !orientation.isFinite()) {
        return;
    }
    pose.M = orientation;
    MoveBody();
}

void ActorImpl::setMass(NxReal value)
{
    if (!dynamic || !(value > 0) || !std::isfinite(value)) {
        return;
    }
    // For an unchanged shape the moments grow with the mass: from 2 to 6 both triple. Create
    // ensures a dynamic actor's mass is above 0, so the division holds. On a kinematic actor the
    // values wait until it is simulated again.
    inertia *= value / mass;
    mass = value;
    ApplyMassProperties();
}

void ActorImpl::setLinearDamping(NxReal damping)
{
    if (!dynamic) {
        return;
    }
    linearDamping = damping;
    // Bullet sets both dampings in one call, so the unchanged one is passed again.
    body->setDamping(BulletDamping(linearDamping), BulletDamping(angularDamping));
}

void ActorImpl::setAngularDamping(NxReal damping)
{
    if (!dynamic) {
        return;
    }
    angularDamping = damping;
    body->setDamping(BulletDamping(linearDamping), BulletDamping(angularDamping));
}

// Takes effect in AfterStep; a negative value selects the default limit.
void ActorImpl::setMaxAngularVelocity(NxReal value)
{
    if (dynamic) {
        maxAngularVelocity = value;
    }
}

void ActorImpl::setLinearVelocity(const NxVec3& velocity)
{
    if (IsSimulated() && velocity.isFinite()) {
        body->setLinearVelocity(ToBt(velocity));
        body->activate(true);
    }
}

NxVec3 ActorImpl::getLinearVelocity() const
{
    return dynamic ? ToNx(body->getLinearVelocity()) : NxVec3();
}

void ActorImpl::setAngularVelocity(const NxVec3& velocity)
{
    if (IsSimulated() && velocity.isFinite()) {
        body->setAngularVelocity(ToBt(velocity));
        body->activate(true);
    }
}

NxVec3 ActorImpl::getAngularVelocity() const
{
    return dynamic ? ToNx(body->getAngularVelocity()) : NxVec3();
}

NxVec3 ActorImpl::getLinearMomentum() const
{
    return dynamic ? ToNx(body->getLinearVelocity() * mass) : NxVec3();
}

void ActorImpl::setAngularMomentum(const NxVec3& momentum)
{
    if (IsSimulated() && momentum.isFinite()) {
        // Angular velocity is the inverse world inertia times the momentum: about an axis with
        // moment 4, a momentum of 8 gives 2 radians per second.
        body->setAngularVelocity(body->getInvInertiaTensorWorld() * ToBt(momentum));
        body->activate(true);
    }
}

// Forces add up on the body until the next step uses them. The mode is not read, as NX_FORCE is
// the one value it has.
void ActorImpl::addForce(const NxVec3& force, NxForceMode, bool wakeup)
{
    if (!IsSimulated() || !force.isFinite()) {
        return;
    }
    body->applyCentralForce(ToBt(force));
    if (wakeup) {
        body->activate(true);
    }
}

void ActorImpl::addTorque(const NxVec3& torque, NxForceMode, bool wakeup)
{
    if (!IsSimulated() || !torque.isFinite()) {
        return;
    }
    body->applyTorque(ToBt(torque));
    if (wakeup) {
        body->activate(true);
    }
}

bool ActorImpl::isSleeping() const
{
    return IsSimulated() && body->getActivationState() == ISLAND_SLEEPING;
}

void ActorImpl::putToSleep()
{
    if (!IsSimulated()) {
        return;
    }
    // Clearing velocities and forces keeps the body from resuming its old motion when something
    // wakes it.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->clearForces();
    body->forceActivationState(ISLAND_SLEEPING);
}

void ActorImpl::wakeUp(NxReal wakeCounterValue)
{
    if (!IsSimulated()) {
        return;
    }
    // With Bullet's usual deactivation time of 2 seconds, a counter of 0.4 starts the clock at
    // 1.6, leaving 0.4 seconds before sleep is possible.
    body->forceActivationState(ACTIVE_TAG);
    // Bullet counts the time spent below the thresholds up to its
    // deactivation time: start it so that sleep comes no sooner.
    body->setDeactivationTime(std::max(0.0f, gDeactivationTime - std::max(0.0f, wakeCounterValue)));
}

void ActorImpl::setSleepEnergyThreshold(NxReal threshold)
{
    // A negative threshold is accepted and means the SDK's default; NaN and infinity are ignored.
    if (dynamic && std::isfinite(threshold)) {
        sleepEnergy = threshold;
        ApplySleepThresholds();
    }
}

NxReal ActorImpl::getSleepEnergyThreshold() const
{
    if (!dynamic) {
        return 0;
    }
    return sleepEnergy >= 0 ? sleepEnergy : scene.sdk.sleepEnergy;
}

}  // namespace NxBullet
