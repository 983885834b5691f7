// Implementation of the physics layer over Bullet. Included by the layer's
// own sources only: nothing outside platform/physx sees Bullet.
//
// Every actor is one Bullet rigid body in the dynamics world (static actors
// with mass 0). Every shape is, in addition, one collision object in a
// separate query world, placed at actor pose x local pose: ray casts,
// overlap tests and controller sweeps run there, so each hit names its shape.
#pragma once

#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/physx/NxController.h"
#include "platform/physx/NxPhysics.h"

namespace NxBullet {

// Farthest a coordinate, and largest a size, that Bullet is given: a level
// spans a few thousand units (the world map 2,880). Far beyond, single
// precision makes rays miss, inertia infinite and velocities NaN, which
// then spread through contacts; a wide margin is kept all the same.
constexpr float kMaxExtent = 1.0e5f;
// Heaviest a body, and densest a shape: with sizes up to kMaxExtent their
// inertia stays finite.
constexpr float kMaxMass = 1.0e9f;

inline btVector3 ToBt(const NxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline NxVec3 ToNx(const btVector3& v) { return NxVec3(v.x(), v.y(), v.z()); }
btMatrix3x3 ToBt(const NxMat33& m);
NxMat33 ToNx(const btMatrix3x3& m);
inline btTransform ToBt(const NxMat34& m) { return btTransform(ToBt(m.M), ToBt(m.t)); }
inline NxMat34 ToNx(const btTransform& t) { return NxMat34(ToNx(t.getBasis()), ToNx(t.getOrigin())); }

class SceneImpl;
class ActorImpl;
class TriangleMeshImpl;
class HeightFieldImpl;
class ControllerImpl;

// Tags in the query objects' user index.
enum QueryObjectKind {
    QUERY_SHAPE = 1,
    QUERY_CONTROLLER = 2
};

// One ray hit in the shape's frame; t is the distance along the unit ray.
struct LocalHit {
    float t = 0;
    btVector3 normal;
    NxU32 faceID = 0;
    NxMaterialIndex material = 0;
};

class HitSink {
public:
    virtual ~HitSink() = default;
    // Returns the distance beyond which hits are no longer wanted.
    virtual float Add(const LocalHit& hit) = 0;
};

// What every shape kind shares; the public NxShape face is ShapeImpl<>.
class ShapeCore {
public:
    ShapeCore(ActorImpl& owner, const NxShapeDesc& desc);
    virtual ~ShapeCore();

    virtual NxShape* Face() = 0;
    virtual bool IsConvex() const { return true; }
    // Volume and principal moments per unit mass about the shape's centre, in
    // its local frame.
    virtual float Volume() const { return 0; }
    virtual btVector3 UnitInertia() const { return btVector3(0, 0, 0); }
    // Ray in the shape's frame with a unit direction; reports hits with
    // t <= maxT. With all set every hit is reported, else the nearest.
    virtual void Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool all,
                         HitSink& sink) const = 0;

    void SetQueryTransform(const btTransform& actorPose);
    NxMat34 GlobalPose() const;

    ActorImpl& actor;
    const NxShapeType type;  // the kind of the concrete shape, for tests on hot paths
    NxMat34 localPose;
    btTransform localTransform;
    NxCollisionGroup group;
    NxU32 flags;
    NxMaterialIndex material;
    float mass;
    float density;
    std::unique_ptr<btCollisionShape> shape;
    btCollisionObject queryObject;
};

template <class Interface>
class ShapeImpl : public Interface, public ShapeCore {
public:
    ShapeImpl(ActorImpl& owner, const NxShapeDesc& desc) : ShapeCore(owner, desc) { this->userData = desc.userData; }

    NxShape* Face() override { return this; }
    NxActor& getActor() const override;
    NxShapeType getType() const override;
    void setGroup(NxCollisionGroup value) override;
    NxCollisionGroup getGroup() const override { return group; }
    void setFlag(NxShapeFlag flag, bool value) override { flags = value ? (flags | flag) : (flags & ~NxU32(flag)); }
    bool getFlag(NxShapeFlag flag) const override { return (flags & flag) != 0; }
    void setMaterial(NxMaterialIndex index) override;
    NxMaterialIndex getMaterial() const override { return material; }
    NxMat34 getLocalPose() const override { return localPose; }
    NxMat34 getGlobalPose() const override { return GlobalPose(); }
};

class BoxShapeImpl : public ShapeImpl<NxBoxShape> {
public:
    BoxShapeImpl(ActorImpl& owner, const NxBoxShapeDesc& desc);
    NxBoxShape* isBox() override { return this; }
    NxVec3 getDimensions() const override { return dimensions; }
    float Volume() const override;
    btVector3 UnitInertia() const override;
    void Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool all, HitSink& sink) const override;

    NxVec3 dimensions;
};

class SphereShapeImpl : public ShapeImpl<NxSphereShape> {
public:
    SphereShapeImpl(ActorImpl& owner, const NxSphereShapeDesc& desc);
    NxSphereShape* isSphere() override { return this; }
    NxReal getRadius() const override { return radius; }
    float Volume() const override;
    btVector3 UnitInertia() const override;
    void Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool all, HitSink& sink) const override;

    float radius;
};

class CapsuleShapeImpl : public ShapeImpl<NxCapsuleShape> {
public:
    CapsuleShapeImpl(ActorImpl& owner, const NxCapsuleShapeDesc& desc);
    NxCapsuleShape* isCapsule() override { return this; }
    NxReal getRadius() const override { return radius; }
    NxReal getHeight() const override { return height; }
    float Volume() const override;
    btVector3 UnitInertia() const override;
    void Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool all, HitSink& sink) const override;

    float radius;
    float height;
};

class PlaneShapeImpl : public ShapeImpl<NxPlaneShape> {
public:
    PlaneShapeImpl(ActorImpl& owner, const NxPlaneShapeDesc& desc);
    NxPlaneShape* isPlane() override { return this; }
    NxVec3 getNormal() const override { return normal; }
    NxReal getD() const override { return d; }
    bool IsConvex() const override { return false; }
    void Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool all, HitSink& sink) const override;

    NxVec3 normal;
    float d;
};

class TriangleMeshShapeImpl : public ShapeImpl<NxTriangleMeshShape> {
public:
    TriangleMeshShapeImpl(ActorImpl& owner, const NxTriangleMeshShapeDesc& desc);
    ~TriangleMeshShapeImpl() override;
    NxTriangleMeshShape* isTriangleMesh() override { return this; }
    NxTriangleMesh& getTriangleMesh() const override;
    bool IsConvex() const override { return false; }
    void Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool all, HitSink& sink) const override;

    TriangleMeshImpl& mesh;
};

class HeightFieldShapeImpl : public ShapeImpl<NxHeightFieldShape> {
public:
    HeightFieldShapeImpl(ActorImpl& owner, const NxHeightFieldShapeDesc& desc);
    ~HeightFieldShapeImpl() override;
    NxHeightFieldShape* isHeightField() override { return this; }
    NxHeightField& getHeightField() const override;
    NxReal getHeightScale() const override { return heightScale; }
    NxReal getRowScale() const override { return rowScale; }
    NxReal getColumnScale() const override { return columnScale; }
    bool IsConvex() const override { return false; }
    void Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool all, HitSink& sink) const override;

    // Corners of triangle k of cell (i, j) in the shape's frame, with the
    // surface normal (pointing to the open side); false for a hole.
    bool GetTriangle(NxU32 i, NxU32 j, int k, btVector3 (&corners)[3], btVector3& normal,
                     NxMaterialIndex& triangleMaterial) const;

    HeightFieldImpl& field;
    float heightScale;
    float rowScale;
    float columnScale;
    NxMaterialIndex highBits;
    NxMaterialIndex hole;
};

// Collision-mesh data with its Bullet index over it.
class TriangleMeshImpl : public NxTriangleMesh {
public:
    // Null when the stream does not hold a valid mesh.
    static TriangleMeshImpl* Read(const NxStream& stream);
    ~TriangleMeshImpl() override;

    NxU32 getSubmeshCount() const override { return 1; }
    NxU32 getCount(NxU32 submeshIndex, NxInternalArray arrayType) const override;
    NxInternalFormat getFormat(NxU32 submeshIndex, NxInternalArray arrayType) const override;
    const void* getBase(NxU32 submeshIndex, NxInternalArray arrayType) const override;
    NxU32 getStride(NxU32 submeshIndex, NxInternalArray arrayType) const override;
    NxMaterialIndex getTriangleMaterial(NxU32 triangleIndex) const override;
    NxU32 getPageCount() const override { return 1; }
    NxBounds3 getPageLocalBounds(NxU32 pageIndex) const override;
    NxU32 getReferenceCount() const override { return references; }

    std::vector<float> vertices;
    std::vector<NxU16> indices16;
    std::vector<NxU32> indices32;
    std::vector<NxMaterialIndex> materials;
    NxU32 vertexCount = 0;
    NxU32 triangleCount = 0;
    btVector3 boundsMin;
    btVector3 boundsMax;
    std::unique_ptr<btTriangleIndexVertexArray> arrays;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    NxU32 references = 0;

private:
    TriangleMeshImpl() = default;
};

class HeightFieldImpl : public NxHeightField {
public:
    explicit HeightFieldImpl(const NxHeightFieldDesc& desc);

    NxU32 getNbRows() const override { return rows; }
    NxU32 getNbColumns() const override { return columns; }
    NxHeightFieldFormat getFormat() const override { return NX_HF_S16_TEM; }
    NxReal getThickness() const override { return thickness; }
    NxReal getHeight(NxReal x, NxReal z) const override;
    NxHeightFieldSample getSample(NxU32 row, NxU32 column) const override { return samples[row * columns + column]; }
    NxU32 saveCells(void* destBuffer, NxU32 destBufferSize) const override;
    NxU32 getReferenceCount() const override { return references; }

    NxU32 rows;
    NxU32 columns;
    float thickness;
    std::vector<NxHeightFieldSample> samples;
    NxI16 minHeight;
    NxI16 maxHeight;
    NxU32 references = 0;
};

class MaterialImpl : public NxMaterial {
public:
    MaterialImpl(SceneImpl& owner, NxMaterialIndex materialIndex, const NxMaterialDesc& values)
        : scene(owner), index(materialIndex), desc(values) {}
    ~MaterialImpl() override = default;

    NxMaterialIndex getMaterialIndex() const override { return index; }
    void loadFromDesc(const NxMaterialDesc& values) override { desc = values; }
    void saveToDesc(NxMaterialDesc& values) const override { values = desc; }
    NxScene& getScene() const override;
    void setDynamicFriction(NxReal value) override { desc.dynamicFriction = value; }
    NxReal getDynamicFriction() const override { return desc.dynamicFriction; }
    void setStaticFriction(NxReal value) override { desc.staticFriction = value; }
    NxReal getStaticFriction() const override { return desc.staticFriction; }
    void setRestitution(NxReal value) override { desc.restitution = value; }
    NxReal getRestitution() const override { return desc.restitution; }
    void setDirOfAnisotropy(const NxVec3& direction) override { desc.dirOfAnisotropy = direction; }
    NxVec3 getDirOfAnisotropy() const override { return desc.dirOfAnisotropy; }
    void setFlags(NxU32 value) override { desc.flags = value; }
    NxU32 getFlags() const override { return desc.flags; }
    void setFrictionCombineMode(NxCombineMode mode) override { desc.frictionCombineMode = mode; }
    NxCombineMode getFrictionCombineMode() const override { return desc.frictionCombineMode; }
    void setRestitutionCombineMode(NxCombineMode mode) override { desc.restitutionCombineMode = mode; }
    NxCombineMode getRestitutionCombineMode() const override { return desc.restitutionCombineMode; }

    SceneImpl& scene;
    NxMaterialIndex index;
    NxMaterialDesc desc;
};

class ActorImpl : public NxActor {
public:
    // Use Create: construction may fail.
    static ActorImpl* Create(SceneImpl& scene, const NxActorDesc& desc);
    ~ActorImpl() override;

    NxScene& getScene() const override;
    void setGlobalPosition(const NxVec3& position) override;
    void setGlobalOrientation(const NxMat33& orientation) override;
    NxMat34 getGlobalPose() const override { return pose; }
    NxVec3 getGlobalPosition() const override { return pose.t; }
    NxMat33 getGlobalOrientation() const override { return pose.M; }
    void moveGlobalPosition(const NxVec3& position) override;
    void moveGlobalOrientation(const NxMat33& orientation) override;
    NxU32 getNbShapes() const override { return NxU32(faces.size()); }
    NxShape* const* getShapes() const override { return faces.data(); }
    void setGroup(NxActorGroup value) override { group = value; }
    NxActorGroup getGroup() const override { return group; }
    void raiseActorFlag(NxActorFlag flag) override { actorFlags |= flag; }
    void clearActorFlag(NxActorFlag flag) override { actorFlags &= ~NxU32(flag); }
    bool readActorFlag(NxActorFlag flag) const override { return (actorFlags & flag) != 0; }
    bool isDynamic() const override { return dynamic; }
    void raiseBodyFlag(NxBodyFlag flag) override { SetBodyFlags(bodyFlags | flag); }
    void clearBodyFlag(NxBodyFlag flag) override { SetBodyFlags(bodyFlags & ~NxU32(flag)); }
    bool readBodyFlag(NxBodyFlag flag) const override { return dynamic && (bodyFlags & flag) != 0; }
    void setMass(NxReal value) override;
    NxReal getMass() const override { return dynamic ? mass : 0; }
    void setLinearDamping(NxReal damping) override;
    void setAngularDamping(NxReal damping) override;
    void setMaxAngularVelocity(NxReal value) override;
    void setLinearVelocity(const NxVec3& velocity) override;
    NxVec3 getLinearVelocity() const override;
    void setAngularVelocity(const NxVec3& velocity) override;
    NxVec3 getAngularVelocity() const override;
    NxVec3 getLinearMomentum() const override;
    void setAngularMomentum(const NxVec3& momentum) override;
    void addForce(const NxVec3& force, NxForceMode mode, bool wakeup) override;
    void addTorque(const NxVec3& torque, NxForceMode mode, bool wakeup) override;
    bool isSleeping() const override;
    void putToSleep() override;
    void wakeUp(NxReal wakeCounterValue) override;
    void setSleepEnergyThreshold(NxReal threshold) override;
    NxReal getSleepEnergyThreshold() const override;

    bool IsKinematic() const { return dynamic && (bodyFlags & NX_BF_KINEMATIC) != 0; }
    // Dynamic and not kinematic: moved by the simulation.
    bool IsSimulated() const { return dynamic && (bodyFlags & NX_BF_KINEMATIC) == 0; }
    // Bits of the collision groups of the shapes, kept up to date by
    // RefreshGroupBits: every overlapping pair asks for them at every step.
    NxU32 GroupBits() const { return groupBits; }
    void RefreshGroupBits();
    // Reads the pose back from the body after a step.
    void SyncFromBody();
    // Places the query objects of the shapes at the current pose.
    void UpdateQueryObjects();
    // The pose set at once (a teleport), or reached during the next step (a kinematic move).
    void PlaceBody();
    void MoveBody();
    // Clamps the angular velocity to the maximum.
    void AfterStep();
    btTransform BodyTransform() const { return ToBt(pose) * centerOfMass; }
    void ApplySleepThresholds();

    SceneImpl& scene;
    bool dynamic;
    NxMat34 pose;
    std::vector<std::unique_ptr<ShapeCore>> shapes;
    std::vector<NxShape*> faces;
    NxActorGroup group = 0;
    NxU32 actorFlags = 0;
    NxU32 bodyFlags = 0;
    float mass = 0;
    btVector3 inertia;
    // The body frame (centre of mass, principal axes) in the actor's frame.
    btTransform centerOfMass;
    float linearDamping = 0;
    float angularDamping = 0;
    float maxAngularVelocity = -1;
    float sleepEnergy = -1;
    NxU32 solverIterations = 4;
    NxU32 groupBits = 0;
    bool allConvex = true;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;

private:
    ActorImpl(SceneImpl& owner, bool hasBody);
    void SetBodyFlags(NxU32 value);
    void ApplyMassProperties();
    void AddToWorld();
    void RemoveFromWorld();
};

class JointCore;

class SceneImpl : public NxScene {
public:
    SceneImpl(class SdkImpl& owner, const NxSceneDesc& desc);
    ~SceneImpl() override;

    NxPhysicsSDK& getPhysicsSDK() override;
    void setGravity(const NxVec3& value) override;
    void getGravity(NxVec3& value) const override { value = gravity; }
    void setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod method) override;
    void simulate(NxReal elapsedTime) override;
    bool flushStream() override { return true; }
    bool fetchResults(NxSimulationStatus status, bool block, NxU32* errorState) override;
    NxActor* createActor(const NxActorDesc& desc) override;
    void releaseActor(NxActor& actor) override;
    NxU32 getNbActors() const override { return NxU32(actors.size()); }
    NxMaterial* createMaterial(const NxMaterialDesc& desc) override;
    void releaseMaterial(NxMaterial& material) override;
    NxMaterial* getMaterialFromIndex(NxMaterialIndex index) override;
    NxU32 getNbMaterials() const override;
    NxJoint* createJoint(const NxJointDesc& desc) override;
    void releaseJoint(NxJoint& joint) override;
    void setGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2, bool enable) override;
    bool getGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2) const override;
    NxU32 raycastAllShapes(const NxRay& worldRay, NxUserRaycastReport& report, NxShapesType shapeType, NxU32 groups,
                           NxReal maxDist, NxU32 hintFlags) const override;
    NxShape* raycastClosestShape(const NxRay& worldRay, NxShapesType shapeType, NxRaycastHit& hit, NxU32 groups,
                                 NxReal maxDist, NxU32 hintFlags) const override;
    bool checkOverlapSphere(const NxSphere& worldSphere, NxShapesType shapeType, NxU32 activeGroups) const override;
    bool checkOverlapCapsule(const NxCapsule& worldCapsule, NxShapesType shapeType,
                             NxU32 activeGroups) const override;

    // Whether two actors' shapes may touch: collision switched on for both,
    // their groups enabled in the table.
    bool ActorsCollide(const ActorImpl& a, const ActorImpl& b) const;
    bool QueryAccepts(const ShapeCore& shape, NxShapesType shapeType, NxU32 groups) const;
    const MaterialImpl& MaterialOrDefault(NxMaterialIndex index) const;
    // Friction of a contact between two materials: static while the
    // surfaces stick, dynamic while they slide.
    float ContactFriction(NxMaterialIndex material0, NxMaterialIndex material1, bool sticking) const;
    // Gives every contact of the coming solve the friction for how fast it
    // slides now.
    void ChooseContactFriction();
    bool OverlapTest(btCollisionShape& shape, const btTransform& where, NxShapesType shapeType,
                     NxU32 activeGroups) const;
    void Step(float dt);
    void ForgetController(ControllerImpl* controller);

    SdkImpl& sdk;
    NxVec3 gravity;
    float timestep = 1.0f / 60.0f;
    NxU32 maxIterations = 8;
    NxTimeStepMethod method = NX_TIMESTEP_FIXED;
    float accumulator = 0;
    bool resultsPending = false;
    NxU32 groupTable[32];

    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;

    std::unique_ptr<btCollisionDispatcher> queryDispatcher;
    std::unique_ptr<btOverlappingPairCache> queryPairCache;
    std::unique_ptr<btBroadphaseInterface> queryBroadphase;
    std::unique_ptr<btCollisionWorld> queryWorld;

    std::vector<ActorImpl*> actors;
    std::vector<std::unique_ptr<MaterialImpl>> materials;
    std::vector<JointCore*> joints;
    std::vector<ControllerImpl*> controllers;
};

class SdkImpl : public NxPhysicsSDK {
public:
    SdkImpl();
    ~SdkImpl() override;

    void release() override { delete this; }
    bool setParameter(NxParameter parameter, NxReal value) override;
    NxReal getParameter(NxParameter parameter) const override;
    NxScene* createScene(const NxSceneDesc& desc) override;
    void releaseScene(NxScene& scene) override;
    NxU32 getNbScenes() const override { return NxU32(scenes.size()); }
    NxTriangleMesh* createTriangleMesh(const NxStream& stream) override;
    void releaseTriangleMesh(NxTriangleMesh& mesh) override;
    NxHeightField* createHeightField(const NxHeightFieldDesc& desc) override;
    void releaseHeightField(NxHeightField& heightField) override;
    NxFoundationSDK& getFoundationSDK() override { return foundation; }

    float skinWidth = 0.025f;
    float bounceThreshold = -2;
    float sleepEnergy = 0.005f;

    NxFoundationSDK foundation;
    std::vector<SceneImpl*> scenes;
    std::vector<TriangleMeshImpl*> meshes;
    std::vector<HeightFieldImpl*> heightFields;
};

// The Bullet collision shape of a height field shape. Its type is the one
// Bullet gives no special treatment (its own custom type is taken by signed
// distance fields).
class HeightFieldCollisionShape : public btConcaveShape {
public:
    explicit HeightFieldCollisionShape(const HeightFieldShapeImpl& owner) : shape(owner) { m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE; }

    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override;
    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override;
    void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setZero(); }
    void setLocalScaling(const btVector3&) override {}
    const btVector3& getLocalScaling() const override { return scaling; }
    const char* getName() const override { return "NxHeightField"; }

    void LocalBounds(btVector3& lower, btVector3& upper) const;

private:
    const HeightFieldShapeImpl& shape;
    btVector3 scaling = btVector3(1, 1, 1);
};

// Joint data shared by the kinds; the public face is JointImpl<>.
class JointCore {
public:
    JointCore(SceneImpl& owner, const NxJointDesc& desc);
    virtual ~JointCore();

    virtual NxJoint* Face() = 0;
    // Builds the Bullet constraint; false when it cannot be made.
    virtual bool Build() = 0;
    // Springs and limit planes, applied before each step.
    virtual void BeforeStep(float dt);
    // Projection after each step, for the kinds that have it.
    virtual void AfterStep() {}
    // The joint frame of one side in the world: axis, normal and their cross
    // product as columns.
    btMatrix3x3 WorldFrame(int index) const;
    // Moves the second actor back onto the joint: turned about its anchor to
    // the relative rotation given (when given), then, when its anchor lies
    // further than the distance from the first's, moved onto it.
    void ProjectSecond(float distance, const btQuaternion* relativeRotation);
    btTransform FrameInBody(int index, const btVector3& axisX, const btVector3& axisZ) const;
    btRigidBody& Body(int index) const;
    btTransform ActorFrame(int index) const;
    void AddToWorld();

    SceneImpl& scene;
    NxActor* actors[2];
    NxVec3 localAnchor[2];
    NxVec3 localAxis[2];
    NxVec3 localNormal[2];
    NxU32 jointFlags;
    std::unique_ptr<btTypedConstraint> constraint;
    std::unique_ptr<btTypedConstraint> planeConstraint;
    NxVec3 limitPoint;
    bool limitPointOnActor2 = true;
    struct LimitPlane {
        NxVec3 normal;
        NxVec3 point;
    };
    std::vector<LimitPlane> limitPlanes;
};

class ControllerImpl;
// Whether the controller behind a query object has its collision on.
bool ControllerCollides(const btCollisionObject& object);

}  // namespace NxBullet
