#include <algorithm>
#include <new>

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

#include "platform/physx/NxBulletImpl.h"

namespace NxBullet {

JointCore* CreateJointCore(SceneImpl& scene, const NxJointDesc& desc);

namespace {

// Iterations beyond this buy nothing but time.
const NxU32 kMaxSolverIterations = 255;
// Under the game's gravity (-92 units/s^2) a stack of ten 2-unit crates
// creeps and topples when Bullet solves a 1/60 s step whole, at any
// iteration count: each step runs as two substeps, each with twice the
// iterations a body asks for, which holds such stacks at about the cost of
// one step at Bullet's default of ten.
const int kSubsteps = 2;
const int kIterationsPerCount = 2;

// Adds the scene's rules to Bullet's: collision switched off on an actor and
// the group table. Asked for every overlapping pair at every step, so a
// change of the table or of a group takes effect at once.
class SceneDispatcher : public btCollisionDispatcher {
public:
    SceneDispatcher(btCollisionConfiguration* configuration, const SceneImpl& owner)
        : btCollisionDispatcher(configuration), scene(owner) {}

    bool needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) override
    {
        if (!btCollisionDispatcher::needsCollision(body0, body1)) {
            return false;
        }
        const auto* a = static_cast<const ActorImpl*>(body0->getUserPointer());
        const auto* b = static_cast<const ActorImpl*>(body1->getUserPointer());
        return a == nullptr || b == nullptr || scene.ActorsCollide(*a, *b);
    }

private:
    const SceneImpl& scene;
};

// The sweep of a fast body: the nearest surface it moves into, among the
// objects it collides with.
class SweepCallback : public btCollisionWorld::ClosestConvexResultCallback {
public:
    SweepCallback(const btRigidBody& moving, btDispatcher& contacts, const btVector3& from, const btVector3& to,
                  float allowedPenetration)
        : ClosestConvexResultCallback(from, to), body(moving), dispatcher(contacts), allowed(allowedPenetration)
    {
        m_collisionFilterGroup = body.getBroadphaseHandle()->m_collisionFilterGroup;
        m_collisionFilterMask = body.getBroadphaseHandle()->m_collisionFilterMask;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (other == &body || !ClosestConvexResultCallback::needsCollision(proxy)) {
            return false;
        }
        auto* self = const_cast<btRigidBody*>(&body);
        return dispatcher.needsCollision(self, other) && dispatcher.needsResponse(self, other);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        if (result.m_hitCollisionObject == &body || !result.m_hitCollisionObject->hasContactResponse()) {
            return 1;
        }
        const btVector3 normal = normalInWorldSpace
                                     ? result.m_hitNormalLocal
                                     : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                           result.m_hitNormalLocal;
        // Surfaces the body slides along or leaves do not stop it.
        if (normal.dot(m_convexToWorld - m_convexFromWorld) >= -allowed) {
            return 1;
        }
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    const btRigidBody& body;
    btDispatcher& dispatcher;
    float allowed;
};

// Bullet's world with the scene's friction choice before each solve and its
// own sweep of fast bodies: Bullet sweeps a sphere inside the body, which
// lets the rest of a long shape (a grenade falling end first) sink into the
// ground and fall through it.
class SceneWorld : public btDiscreteDynamicsWorld {
public:
    SceneWorld(SceneImpl& owner, btDispatcher* contacts, btBroadphaseInterface* pairs,
               btConstraintSolver* constraintSolver, btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(contacts, pairs, constraintSolver, configuration), scene(owner)
    {
    }

protected:
    void solveConstraints(btContactSolverInfo& info) override
    {
        scene.ChooseContactFriction();
        btDiscreteDynamicsWorld::solveConstraints(info);
    }

    void integrateTransforms(btScalar dt) override
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody& body = *m_nonStaticRigidBodies[i];
            body.setHitFraction(1);
            if (!body.isActive() || body.isStaticOrKinematicObject()) {
                continue;
            }
            btTransform predicted;
            body.predictIntegratedTransform(dt, predicted);
            const float motion = (predicted.getOrigin() - body.getWorldTransform().getOrigin()).length2();
            const float threshold = body.getCcdSquareMotionThreshold();
            if (getDispatchInfo().m_useContinuous && threshold > 0 && threshold < motion) {
                const float fraction = SweptFraction(body, predicted);
                if (fraction < 1) {
                    // Moved up to the first touch with its velocity kept; the
                    // contact stops it in the next step.
                    body.setHitFraction(fraction);
                    body.predictIntegratedTransform(dt * fraction, predicted);
                    body.setHitFraction(0);
                }
            }
            body.proceedToTransform(predicted);
        }
    }

private:
    // How far along its move a body's shapes first meet a surface, 1 when
    // they meet none. The end pose keeps the start orientation.
    float SweptFraction(const btRigidBody& body, const btTransform& predicted)
    {
        const btTransform& start = body.getWorldTransform();
        btTransform end = predicted;
        end.setBasis(start.getBasis());
        const float allowed = getDispatchInfo().m_allowedCcdPenetration;
        float fraction = 1;
        const auto sweep = [&](const btCollisionShape& shape, const btTransform& local) {
            if (!shape.isConvex()) {
                return;
            }
            const btTransform from = start * local;
            const btTransform to = end * local;
            SweepCallback callback(body, *getDispatcher(), from.getOrigin(), to.getOrigin(), allowed);
            convexSweepTest(static_cast<const btConvexShape*>(&shape), from, to, callback, allowed);
            if (callback.hasHit()) {
                fraction = std::min(fraction, float(callback.m_closestHitFraction));
            }
        };
        const btCollisionShape& shape = *body.getCollisionShape();
        if (shape.isCompound()) {
            const auto& compound = static_cast<const btCompoundShape&>(shape);
            for (int child = 0; child < compound.getNumChildShapes(); ++child) {
                sweep(*compound.getChildShape(child), compound.getChildTransform(child));
            }
        } else {
            sweep(shape, btTransform::getIdentity());
        }
        return fraction;
    }

    SceneImpl& scene;
};

struct OverlapCallback : public btCollisionWorld::ContactResultCallback {
    OverlapCallback(const SceneImpl& owner, NxShapesType kind, NxU32 groups)
        : scene(owner), shapeType(kind), activeGroups(groups) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // A controller counts as a dynamic shape of group 0 while its
        // collision is on.
        if (object->getUserIndex() == QUERY_CONTROLLER) {
            return (NxU32(shapeType) & NX_DYNAMIC_SHAPES) != 0 && (activeGroups & 1) != 0 &&
                   ControllerCollides(*object);
        }
        if (object->getUserIndex() != QUERY_SHAPE) {
            return false;
        }
        const auto* shape = static_cast<const ShapeCore*>(object->getUserPointer());
        if (shape->actor.readActorFlag(NX_AF_DISABLE_COLLISION)) {
            return false;
        }
        return scene.QueryAccepts(*shape, shapeType, activeGroups);
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override
    {
        if (point.getDistance() <= 0) {
            found = true;
        }
        return 0;
    }

    const SceneImpl& scene;
    NxShapesType shapeType;
    NxU32 activeGroups;
    bool found = false;
};

}  // namespace

SceneImpl::SceneImpl(SdkImpl& owner, const NxSceneDesc& desc)
    : sdk(owner), gravity(desc.gravity), timestep(desc.maxTimestep), maxIterations(desc.maxIter),
      method(desc.timeStepMethod)
{
    for (NxU32& row : groupTable) {
        row = 0xFFFFFFFF;
    }
    configuration = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<SceneDispatcher>(configuration.get(), *this);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<SceneWorld>(*this, dispatcher.get(), broadphase.get(), solver.get(), configuration.get());
    world->setGravity(ToBt(gravity));
    btContactSolverInfo& solving = world->getSolverInfo();
    // Joints pull their error back harder than Bullet's default, closer to
    // the stiff joints of the game's ragdolls. Contacts take their own rate.
    solving.m_erp = 0.8f;

    // The query world never pairs its objects: its broadphase keeps no pairs.
    queryDispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    queryPairCache = std::make_unique<btNullPairCache>();
    auto queryTree = std::make_unique<btDbvtBroadphase>(queryPairCache.get());
    // A moved object is not tested against the others at once: nothing here
    // wants its pairs, and the test costs as much as the dynamics world's.
    queryTree->m_deferedcollide = true;
    queryBroadphase = std::move(queryTree);
    queryWorld = std::make_unique<btCollisionWorld>(queryDispatcher.get(), queryBroadphase.get(), configuration.get());

    NxMaterialDesc defaults;
    materials.push_back(std::make_unique<MaterialImpl>(*this, 0, defaults));
}

SceneImpl::~SceneImpl()
{
    for (ControllerImpl* controller : controllers) {
        ForgetController(controller);
    }
    while (!joints.empty()) {
        releaseJoint(*joints.back()->Face());
    }
    while (!actors.empty()) {
        releaseActor(*actors.back());
    }
}

NxPhysicsSDK& SceneImpl::getPhysicsSDK() { return sdk; }

NxScene& MaterialImpl::getScene() const { return scene; }

void SceneImpl::setGravity(const NxVec3& value)
{
    gravity = value;
    world->setGravity(ToBt(value));
    for (ActorImpl* actor : actors) {
        if (actor->IsSimulated() && (actor->bodyFlags & NX_BF_DISABLE_GRAVITY) == 0) {
            actor->body->setGravity(ToBt(value));
        }
    }
}

void SceneImpl::setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod timeStepMethod)
{
    if (maxTimestep > 0 && maxIter > 0) {
        timestep = maxTimestep;
        maxIterations = maxIter;
        method = timeStepMethod;
    }
}

void SceneImpl::simulate(NxReal elapsedTime)
{
    resultsPending = true;
    if (!(elapsedTime > 0)) {
        return;
    }
    if (method == NX_TIMESTEP_VARIABLE) {
        Step(elapsedTime);
        return;
    }
    accumulator += elapsedTime;
    NxU32 steps = 0;
    while (accumulator >= timestep && steps < maxIterations) {
        Step(timestep);
        accumulator -= timestep;
        ++steps;
    }
    if (accumulator >= timestep) {
        accumulator = std::fmod(accumulator, timestep);
    }
}

bool SceneImpl::fetchResults(NxSimulationStatus, bool, NxU32* errorState)
{
    if (errorState != nullptr) {
        *errorState = 0;
    }
    const bool pending = resultsPending;
    resultsPending = false;
    return pending;
}

void SceneImpl::Step(float dt)
{
    // Contacts approaching slower than the bounce threshold do not bounce.
    world->getSolverInfo().m_restitutionVelocityThreshold = std::max(0.0f, -sdk.bounceThreshold);
    // Bullet solves the whole world with one iteration count, from the
    // largest any moving body asks for.
    NxU32 iterations = 0;
    for (const ActorImpl* actor : actors) {
        if (actor->IsSimulated()) {
            iterations = std::max(iterations, actor->solverIterations);
        }
    }
    if (iterations > 0) {
        world->getSolverInfo().m_numIterations =
            int(std::min<NxU32>(iterations, kMaxSolverIterations) * kIterationsPerCount);
    }
    for (JointCore* joint : joints) {
        joint->BeforeStep(dt);
    }
    // One step is solved in substeps of equal length (halving is exact, so
    // Bullet's clock runs exactly that many); forces and kinematic moves
    // act over the whole step.
    const float substep = dt / float(kSubsteps);
    world->stepSimulation(substep * float(kSubsteps), kSubsteps, substep);
    for (ActorImpl* actor : actors) {
        if (actor->dynamic) {
            actor->AfterStep();
        }
    }
    // In creation order: a chain made from its root is pulled together
    // link by link.
    for (JointCore* joint : joints) {
        joint->AfterStep();
    }
}

NxActor* SceneImpl::createActor(const NxActorDesc& desc)
{
    ActorImpl* actor = ActorImpl::Create(*this, desc);
    if (actor != nullptr) {
        actors.push_back(actor);
    }
    return actor;
}

void SceneImpl::releaseActor(NxActor& actor)
{
    auto found = std::find(actors.begin(), actors.end(), &actor);
    if (found == actors.end()) {
        return;
    }
    // Joints on the actor go with it.
    for (size_t i = joints.size(); i-- > 0;) {
        JointCore* joint = joints[i];
        if (joint->actors[0] == &actor || joint->actors[1] == &actor) {
            releaseJoint(*joint->Face());
        }
    }
    actors.erase(found);
    delete static_cast<ActorImpl*>(&actor);
}

NxMaterial* SceneImpl::createMaterial(const NxMaterialDesc& desc)
{
    if (!desc.isValid()) {
        return nullptr;
    }
    // The lowest free index; indices are 16-bit.
    size_t index = 1;
    while (index < materials.size() && materials[index] != nullptr) {
        ++index;
    }
    if (index > 0xFFFF) {
        return nullptr;
    }
    if (index == materials.size()) {
        materials.emplace_back();
    }
    materials[index] = std::make_unique<MaterialImpl>(*this, NxMaterialIndex(index), desc);
    return materials[index].get();
}

void SceneImpl::releaseMaterial(NxMaterial& material)
{
    const NxMaterialIndex index = material.getMaterialIndex();
    if (index == 0 || index >= materials.size() || materials[index].get() != &material) {
        return;
    }
    materials[index].reset();
    while (materials.size() > 1 && materials.back() == nullptr) {
        materials.pop_back();
    }
}

NxMaterial* SceneImpl::getMaterialFromIndex(NxMaterialIndex index)
{
    return index < materials.size() ? materials[index].get() : nullptr;
}

NxU32 SceneImpl::getNbMaterials() const
{
    NxU32 count = 0;
    for (const auto& material : materials) {
        count += material != nullptr ? 1 : 0;
    }
    return count;
}

const MaterialImpl& SceneImpl::MaterialOrDefault(NxMaterialIndex index) const
{
    if (index < materials.size() && materials[index] != nullptr) {
        return *materials[index];
    }
    return *materials[0];
}

NxJoint* SceneImpl::createJoint(const NxJointDesc& desc)
{
    if (!desc.isValid()) {
        return nullptr;
    }
    for (NxActor* actor : desc.actor) {
        if (actor != nullptr && std::find(actors.begin(), actors.end(), actor) == actors.end()) {
            return nullptr;
        }
    }
    JointCore* joint = CreateJointCore(*this, desc);
    if (joint == nullptr) {
        return nullptr;
    }
    if (!joint->Build()) {
        delete joint;
        return nullptr;
    }
    joint->AddToWorld();
    joints.push_back(joint);
    return joint->Face();
}

void SceneImpl::releaseJoint(NxJoint& joint)
{
    for (size_t i = 0; i < joints.size(); ++i) {
        if (joints[i]->Face() == &joint) {
            JointCore* core = joints[i];
            joints.erase(joints.begin() + long(i));
            delete core;
            return;
        }
    }
}

void SceneImpl::setGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2, bool enable)
{
    if (group1 >= 32 || group2 >= 32) {
        return;
    }
    if (enable) {
        groupTable[group1] |= 1u << group2;
        groupTable[group2] |= 1u << group1;
    } else {
        groupTable[group1] &= ~(1u << group2);
        groupTable[group2] &= ~(1u << group1);
    }
}

bool SceneImpl::getGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2) const
{
    if (group1 >= 32 || group2 >= 32) {
        return false;
    }
    return (groupTable[group1] & (1u << group2)) != 0;
}

bool SceneImpl::ActorsCollide(const ActorImpl& a, const ActorImpl& b) const
{
    if (((a.actorFlags | b.actorFlags) & NX_AF_DISABLE_COLLISION) != 0) {
        return false;
    }
    // Shapes of one actor may sit in different groups; the bodies meet when
    // any pair of their groups is enabled.
    const NxU32 bitsB = b.GroupBits();
    NxU32 bitsA = a.GroupBits();
    while (bitsA != 0) {
        const int group = __builtin_ctz(bitsA);
        if ((groupTable[group] & bitsB) != 0) {
            return true;
        }
        bitsA &= bitsA - 1;
    }
    return false;
}

bool SceneImpl::QueryAccepts(const ShapeCore& shape, NxShapesType shapeType, NxU32 groups) const
{
    const NxU32 kind = shape.actor.dynamic ? NX_DYNAMIC_SHAPES : NX_STATIC_SHAPES;
    return (kind & NxU32(shapeType)) != 0 && ((groups >> shape.group) & 1) != 0;
}

bool SceneImpl::OverlapTest(btCollisionShape& shape, const btTransform& where, NxShapesType shapeType,
                            NxU32 activeGroups) const
{
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(where);
    OverlapCallback callback(*this, shapeType, activeGroups);
    queryWorld->contactTest(&probe, callback);
    return callback.found;
}

bool SceneImpl::checkOverlapSphere(const NxSphere& worldSphere, NxShapesType shapeType, NxU32 activeGroups) const
{
    if (!worldSphere.center.isFinite() || !(worldSphere.radius >= 0)) {
        return false;
    }
    btSphereShape sphere(worldSphere.radius);
    btTransform where(btMatrix3x3::getIdentity(), ToBt(worldSphere.center));
    return OverlapTest(sphere, where, shapeType, activeGroups);
}

bool SceneImpl::checkOverlapCapsule(const NxCapsule& worldCapsule, NxShapesType shapeType, NxU32 activeGroups) const
{
    const NxVec3 axis = worldCapsule.p1 - worldCapsule.p0;
    const float length = axis.magnitude();
    if (!axis.isFinite() || !worldCapsule.p0.isFinite() || !(worldCapsule.radius >= 0)) {
        return false;
    }
    if (length <= 1e-6f) {
        return checkOverlapSphere(NxSphere(worldCapsule.p0, worldCapsule.radius), shapeType, activeGroups);
    }
    // Bullet's capsule runs along y: turn y onto the segment.
    const btVector3 up(0, 1, 0);
    const btVector3 direction = ToBt(axis) / length;
    btVector3 from = up;
    btVector3 to = direction;
    btQuaternion rotation = shortestArcQuatNormalize2(from, to);
    btTransform where(rotation, ToBt((worldCapsule.p0 + worldCapsule.p1) * 0.5f));
    btCapsuleShape capsule(worldCapsule.radius, length);
    return OverlapTest(capsule, where, shapeType, activeGroups);
}

}  // namespace NxBullet
