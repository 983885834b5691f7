/*
 * Turns joint descriptions into Bullet constraints and corrects the joints around the solver's
 * steps. A description converts a world anchor and axis into two actor-local frames and can be
 * checked with isValid; CreateJointCore then picks the implementing class, whose Build makes the
 * Bullet constraint. JointCore holds what the joint kinds share: the two actors, their local
 * frames and the constraints, with a null actor standing for the world. BeforeStep adds the
 * spherical joint's spring torques ahead of a step, and AfterStep moves the second actor back
 * where the solver let the joint drift. The actors must be set and posed before setGlobalAnchor
 * and setGlobalAxis, and Build must run before AddToWorld.
 */
#include <algorithm>
#include <cmath>
#include <new>

#include "platform/physx/NxBulletImpl.h"

namespace {

// How far from its actor a joint's anchor may lie.
const float kMaxAnchorReach = 1e6f;

// Tests the squared length, so the length itself may be off by about 0.001: 1.0005 squares to
// 1.001 and passes, 1.002 squares to 1.004 and fails.
bool IsUnit(const NxVec3& v)
{
    return v.isFinite() && std::fabs(v.magnitudeSquared() - 1) < 2e-3f;
}

// Expects a unit axis; the result is a unit vector at right angles to it.
NxVec3 AnyPerpendicular(const NxVec3& axis)
{
    // The helper axis must not be nearly parallel to the input, or the cross product vanishes.
    // When |x| is at least 0.577, |y| is at most about 0.82, so crossing with y is well
    // conditioned; for (0, 1, 0) the x axis is used and the result is (0, 0, -1).
    const NxVec3 other = std::fabs(axis.x) < 0.577f ? NxVec3(1, 0, 0) : NxVec3(0, 1, 0);
    NxVec3 normal = axis.cross(other);
    normal.normalize();
    return normal;
}

}  // namespace

// Uses the actors' poses at the time of the call, so moving an actor afterwards moves its end of
// the joint too.
void NxJointDesc::setGlobalAnchor(const NxVec3& worldAnchor)
{
    for (int i = 0; i < 2; ++i) {
        if (actor[i] != nullptr) {
            actor[i]->getGlobalPose().multiplyByInverseRT(worldAnchor, localAnchor[i]);
        } else {
            // A missing actor is the world, whose local space is world space.
            localAnchor[i] = worldAnchor;
        }
    }
}

// Both actors get the same world axis and the same world normal in their own spaces. The two joint
// frames therefore coincide at the current poses, which makes this pose the zero of the twist and
// hinge angles.
void NxJointDesc::setGlobalAxis(const NxVec3& worldAxis)
{
    NxVec3 axis = worldAxis;
    // A zero axis has no direction; the local axes and normals stay as they were.
    if (axis.normalize() == 0) {
        return;
    }
    const NxVec3 normal = AnyPerpendicular(axis);
    for (int i = 0; i < 2; ++i) {
        if (actor[i] != nullptr) {
            const NxMat33 rotation = actor[i]->getGlobalOrientation();
            localAxis[i] = rotation.multiplyByTranspose(axis);
            localNormal[i] = rotation.multiplyByTranspose(normal);
        } else {
            localAxis[i] = axis;
            localNormal[i] = normal;
        }
    }
}

bool NxJointDesc::isValid() const
{
    // Refuses a joint of an actor with itself, and also two null actors, which would tie the world
    // to the world.
    if (actor[0] == actor[1]) {
        return false;
    }
    // The solver needs at least one end it can move.
    const bool moving = (actor[0] != nullptr && actor[0]->isDynamic()) || (actor[1] != nullptr && actor[1]->isDynamic());
    if (!moving) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        // An anchor far out on an actor is a lever whose square the solver
        // cannot hold in a float.
        if (actor[i] != nullptr && !(localAnchor[i].magnitudeSquared() <= kMaxAnchorReach * kMaxAnchorReach)) {
            return false;
        }
        // The axis and normal are used as columns of a rotation matrix, so they must be unit
        // length and nearly perpendicular. A dot product of 0.01 allows about 0.6 degrees of
        // error.
        if (!IsUnit(localAxis[i]) || !IsUnit(localNormal[i]) || !localAnchor[i].isFinite() ||
            std::fabs(localAxis[i].dot(localNormal[i])) > 1e-2f) {
            return false;
        }
    }
    return true;
}

// Checks the mode and distance together, even when the mode is none and the distance goes unused.
static bool ValidProjection(NxJointProjectionMode mode, NxReal distance)
{
    return (mode == NX_JPM_NONE || mode == NX_JPM_POINT_MINDIST || mode == NX_JPM_LINEAR_MINDIST) &&
           std::isfinite(distance) && distance >= 0;
}

// Limits are checked only when their flag is set, but the three springs are checked in every case.
bool NxSphericalJointDesc::isValid() const
{
    if (!NxJointDesc::isValid() || !ValidProjection(projectionMode, projectionDistance)) {
        return false;
    }
    if ((flags & NX_SJF_TWIST_LIMIT_ENABLED) != 0 &&
        (!twistLimit.isValid() || twistLimit.low.value < -NxPi || twistLimit.high.value > NxPi)) {
        return false;
    }
    if ((flags & NX_SJF_SWING_LIMIT_ENABLED) != 0 &&
        (!swingLimit.isValid() || swingLimit.value < 0 || swingLimit.value > NxPi)) {
        return false;
    }
    return twistSpring.isValid() && swingSpring.isValid() && jointSpring.isValid();
}

// An enabled limit must lie within one turn, from -pi to pi, the range in which getAngle reports.
bool NxRevoluteJointDesc::isValid() const
{
    if (!NxJointDesc::isValid() || !ValidProjection(projectionMode, projectionDistance)) {
        return false;
    }
    return (flags & NX_RJF_LIMIT_ENABLED) == 0 ||
           (limit.isValid() && limit.low.value >= -NxPi && limit.high.value <= NxPi);
}

namespace NxBullet {

namespace {

// Keeps the limit point of the second body on the positive side of planes
// fixed to the first body. The rows let the point approach a plane up to it
// within one step and push it back out when it lies behind.
class LimitPlaneConstraint : public btTypedConstraint {
public:
    // Keeps a reference to the joint, not a copy of its planes, so it must not outlive the joint.
    LimitPlaneConstraint(btRigidBody& a, btRigidBody& b, const JointCore& owner)
        : btTypedConstraint(D6_CONSTRAINT_TYPE, a, b), joint(owner)
    {
    }

    // One row per plane. The count is read afresh here, so planes can be added or purged without
    // rebuilding the constraint, and an empty list simply yields no rows.
    void getInfo1(btConstraintInfo1* info) override
    {
        info->m_numConstraintRows = int(joint.limitPlanes.size());
        info->nub = 0;
    }

    // Each row limits the speed of the limit point relative to the first body along one plane's
    // normal. The planes are carried by the first body; the point by either one.
    void getInfo2(btConstraintInfo2* info) override
    {
        const btTransform frameA = joint.ActorFrame(0);
        const btTransform pointFrame = joint.ActorFrame(joint.limitPointOnActor2 ? 1 : 0);
        const btVector3 point = pointFrame * ToBt(joint.limitPoint);
        // Lever arms run from the centres of mass because Bullet's body velocities are taken
        // there.
        const btVector3 rA = point - m_rbA.getCenterOfMassPosition();
        const btVector3 rB = point - m_rbB.getCenterOfMassPosition();
        for (size_t i = 0; i < joint.limitPlanes.size(); ++i) {
            const btVector3 normal = frameA.getBasis() * ToBt(joint.limitPlanes[i].normal);
            const btVector3 inPlane = frameA * ToBt(joint.limitPlanes[i].point);
            // Positive on the allowed side of the plane, negative behind it. The stored normal is
            // unit length, so this is a true distance.
            const float depth = normal.dot(point - inPlane);
            // Bullet interleaves the rows of a constraint; rowskip is the stride from one row to
            // the next.
            const int row = int(i) * info->rowskip;
            const btVector3 angularA = -rA.cross(normal);
            const btVector3 angularB = rB.cross(normal);
            for (int k = 0; k < 3; ++k) {
                info->m_J1linearAxis[row + k] = -normal[k];
                info->m_J1angularAxis[row + k] = angularA[k];
                info->m_J2linearAxis[row + k] = normal[k];
                info->m_J2angularAxis[row + k] = angularB[k];
            }
            // The value is the least allowed speed along the normal. At 60 steps per second, a
            // point 0.1 in front may approach at up to 6, just reaching the plane in one step. A
            // point 0.1 behind with an erp of 0.2 must leave at 1.2 or more, a gradual correction
            // instead of a jump.
            info->m_constraintError[row] = depth > 0 ? -depth * info->fps : -depth * info->fps * info->erp;
            // Impulses may only push the point towards the positive side, so the plane does not
            // hold on to it.
            info->m_lowerLimit[row] = 0;
            info->m_upperLimit[row] = SIMD_INFINITY;
        }
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    const JointCore& joint;
};

}  // namespace

// Copies the description's frames only. The Bullet constraint is not made here, because Build is
// virtual and needs the derived class.
JointCore::JointCore(SceneImpl& owner, const NxJointDesc& desc) : scene(owner), jointFlags(desc.jointFlags)
{
    for (int i = 0; i < 2; ++i) {
        actors[i] = desc.actor[i];
        localAnchor[i] = desc.localAnchor[i];
        localAxis[i] = desc.localAxis[i];
        localNormal[i] = desc.localNormal[i];
    }
}

// The world holds plain pointers to the constraints, so they are taken out before their owners
// free them. Removal also touches the two bodies, which must therefore still exist at this point.
JointCore::~JointCore()
{
    if (constraint != nullptr) {
        scene.world->removeConstraint(constraint.get());
    }
    if (planeConstraint != nullptr) {
        scene.world->removeConstraint(planeConstraint.get());
    }
}

// The world's end is Bullet's shared fixed body, because a Bullet constraint wants two bodies.
btRigidBody& JointCore::Body(int index) const
{
    if (actors[index] == nullptr) {
        return btTypedConstraint::getFixedBody();
    }
    return *static_cast<ActorImpl*>(actors[index])->body;
}

btTransform JointCore::ActorFrame(int index) const
{
    if (actors[index] == nullptr) {
        return btTransform::getIdentity();
    }
    // From the body: a step's second substep sees where the first left it.
    const ActorImpl& actor = *static_cast<ActorImpl*>(actors[index]);
    // Bullet places a body's transform at its centre of mass: body = actor * centerOfMass.
    // Multiplying by the inverse on the right recovers the actor's own frame, in which the local
    // anchors and axes are given.
    return actor.body->getWorldTransform() * actor.centerOfMass.inverse();
}

// Builds a constraint frame from an actor's local anchor and two axes, expressed relative to the
// centre of mass as Bullet expects. The axes must be perpendicular unit vectors.
btTransform JointCore::FrameInBody(int index, const btVector3& axisX, const btVector3& axisZ) const
{
    // z cross x gives y, which keeps the basis right-handed; the vectors become the matrix's
    // columns.
    const btVector3 axisY = axisZ.cross(axisX);
    btMatrix3x3 basis(axisX.x(), axisY.x(), axisZ.x(), axisX.y(), axisY.y(), axisZ.y(), axisX.z(), axisY.z(),
                      axisZ.z());
    const btTransform frame(basis, ToBt(localAnchor[index]));
    // The fixed body sits at the identity, so world coordinates serve unchanged.
    if (actors[index] == nullptr) {
        return frame;
    }
    return static_cast<ActorImpl*>(actors[index])->centerOfMass.inverse() * frame;
}

// Build must have set the constraint first. The second argument turns off contacts between the two
// joined bodies unless the joint's collision flag is set.
void JointCore::AddToWorld()
{
    const bool noContact = (jointFlags & NX_JF_COLLISION_ENABLED) == 0;
    scene.world->addConstraint(constraint.get(), noContact);
}

// Joints without springs have nothing to apply before a step.
void JointCore::BeforeStep(float) {}

// World basis of one joint frame with the axis as x and the normal as y. The swing and twist split
// relies on the axis being x, also for the revolute joint, whose Bullet frame has it as z.
btMatrix3x3 JointCore::WorldFrame(int index) const
{
    const btMatrix3x3 rotation = ActorFrame(index).getBasis();
    const btVector3 x = rotation * ToBt(localAxis[index]);
    const btVector3 y = rotation * ToBt(localNormal[index]);
    const btVector3 z = x.cross(y);
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

// Moves the second actor so that the joint fits again; the first actor stays where it is. With
// relativeRotation the actor is also turned until its joint frame has that rotation relative to
// the first one, whereas null keeps its rotation.
void JointCore::ProjectSecond(float distance, const btQuaternion* relativeRotation)
{
    auto* second = static_cast<ActorImpl*>(actors[1]);
    // Only a simulated actor may be moved, so nothing happens when the second end is the world.
    if (second == nullptr || !second->IsSimulated()) {
        return;
    }
    const btTransform pose = ToBt(second->pose);
    const btVector3 localPoint = ToBt(localAnchor[1]);
    const btVector3 anchor = pose * localPoint;
    btMatrix3x3 rotation = pose.getBasis();
    bool moved = false;
    if (relativeRotation != nullptr) {
        // The second frame's world basis is the first's times the relative
        // rotation; the actor's basis is that without its local frame.
        const btVector3 x = ToBt(localAxis[1]);
        // Same axis order as in WorldFrame, or the product below would mix two conventions. The
        // transpose acts as the inverse because axis and normal are perpendicular unit vectors.
        const btVector3 y = ToBt(localNormal[1]);
        const btVector3 z = x.cross(y);
        const btMatrix3x3 local(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
        rotation = WorldFrame(0) * btMatrix3x3(*relativeRotation) * local.transpose();
        moved = true;
    }
    // Turned about its anchor.
    btVector3 origin = anchor - rotation * localPoint;
    const btVector3 target = ActorFrame(0) * ToBt(localAnchor[0]);
    // The distance is a tolerance, not a remaining gap. With 0.1 allowed, a gap of 0.05 is left
    // alone and a gap of 0.3 is closed completely.
    if ((target - anchor).length() > distance) {
        origin += target - anchor;
        moved = true;
    }
    // A joint within its tolerances keeps the solver's result untouched.
    if (moved) {
        second->pose = ToNx(btTransform(rotation, origin));
        second->PlaceBody();
    }
}

namespace {

// Largest angle a projected joint may stray from its limits before it is
// turned back.
const float kProjectionAngle = 0.0872f;

// The rotation of the second joint frame relative to the first, split into
// the twist about the joint axis (x) and the swing of the axis.
struct SwingTwist {
    // Splits the rotation as swing * twist, the twist being applied first.
    explicit SwingTwist(const btQuaternion& relative)
    {
        // Keeping only x and w of the quaternion isolates the part about x. Both are almost zero
        // when the axis has swung by half a turn; the twist is then undefined and taken as none.
        const btQuaternion about(relative.x(), 0, 0, relative.w());
        const btQuaternion twist = about.length2() > 1e-12f ? about.normalized() : btQuaternion::getIdentity();
        // Twice atan2 can reach a full turn either way, so the result is wrapped into [-pi, pi]. A
        // twist with x = 0.707 and w = -0.707 gives 270 degrees and becomes -90.
        twistAngle = 2.0f * std::atan2(twist.x(), twist.w());
        if (twistAngle > SIMD_PI) {
            twistAngle -= SIMD_2_PI;
        } else if (twistAngle < -SIMD_PI) {
            twistAngle += SIMD_2_PI;
        }
        const btQuaternion swing = relative * twist.inverse();
        swingAngle = swing.getAngleShortestPath();
        swingAxis = swingAngle > 1e-6f ? swing.getAxis() : btVector3(0, 1, 0);
        // A quaternion and its negative are the same rotation. The angle is that of the shorter
        // way round, which for a negative w goes about the opposite axis.
        if (swing.w() < 0) {
            swingAxis = -swingAxis;
        }
    }

    // Multiplies in the same order as the split, so the unchanged angles give back the original
    // rotation and clamped ones change only their own part.
    btQuaternion Compose(float swingTo, float twistTo) const
    {
        return btQuaternion(swingAxis, swingTo) * btQuaternion(btVector3(1, 0, 0), twistTo);
    }

    float twistAngle = 0;
    float swingAngle = 0;
    btVector3 swingAxis;
};

// The second basis seen from the first; the transpose inverts a rotation.
btQuaternion RelativeRotation(const btMatrix3x3& first, const btMatrix3x3& second)
{
    btQuaternion relative;
    (first.transpose() * second).getRotation(relative);
    return relative;
}

}  // namespace

// Joins the public interface of one joint kind to the shared JointCore. The concrete classes below
// add Build and whatever springs or projection their kind has.
template <class Interface>
class JointImpl : public Interface, public JointCore {
public:
    JointImpl(SceneImpl& owner, const NxJointDesc& desc) : JointCore(owner, desc) { this->userData = desc.userData; }

    NxJoint* Face() override { return this; }
    NxScene& getScene() const override { return scene; }
    void getActors(NxActor** actor1, NxActor** actor2) override
    {
        if (actor1 != nullptr) {
            *actor1 = actors[0];
        }
        if (actor2 != nullptr) {
            *actor2 = actors[1];
        }
    }
    // Reported from the first actor's side; while the joint is pulled apart, the second actor's
    // anchor lies elsewhere.
    NxVec3 getGlobalAnchor() const override { return ToNx(ActorFrame(0) * ToBt(localAnchor[0])); }
    NxVec3 getGlobalAxis() const override { return ToNx(ActorFrame(0).getBasis() * ToBt(localAxis[0])); }

    // The world point is stored in the chosen actor's space at its current pose and travels with
    // that actor from then on.
    void setLimitPoint(const NxVec3& point, bool pointIsOnActor2) override
    {
        limitPointOnActor2 = pointIsOnActor2;
        limitPoint = ToNx(ActorFrame(pointIsOnActor2 ? 1 : 0).inverse() * ToBt(point));
    }

    bool addLimitPlane(const NxVec3& normal, const NxVec3& pointInPlane, NxReal) override
    {
        // Normalised so that the constraint can read distances from it directly; a zero or
        // non-finite normal is refused.
        NxVec3 unit = normal;
        if (!pointInPlane.isFinite() || !normal.isFinite() || unit.normalize() == 0) {
            return false;
        }
        const btTransform toActor = ActorFrame(0).inverse();
        limitPlanes.push_back({ToNx(toActor.getBasis() * ToBt(unit)), ToNx(toActor * ToBt(pointInPlane))});
        // The first plane creates the constraint and adds it to the world. Later planes only
        // lengthen the list it reads.
        if (planeConstraint == nullptr) {
            planeConstraint = std::make_unique<LimitPlaneConstraint>(Body(0), Body(1), *this);
            scene.world->addConstraint(planeConstraint.get(), (jointFlags & NX_JF_COLLISION_ENABLED) == 0);
        }
        return true;
    }

    // The constraint stays in the world without rows and serves again if another plane is added.
    void purgeLimitPlanes() override { limitPlanes.clear(); }
};

class SphericalJointImpl : public JointImpl<NxSphericalJoint> {
public:
    SphericalJointImpl(SceneImpl& owner, const NxSphericalJointDesc& values)
        : JointImpl<NxSphericalJoint>(owner, values), desc(values)
    {
    }

    NxJointType getType() const override { return NX_JOINT_SPHERICAL; }
    NxSphericalJoint* isSphericalJoint() override { return this; }
    void saveToDesc(NxSphericalJointDesc& values) const override { values = desc; }

    bool Build() override
    {
        // Bullet's cone twist turns about the frames' x axis.
        btTransform frameA = FrameInBody(0, ToBt(localAxis[0]), ToBt(localAxis[0].cross(localNormal[0])));
        // With z as axis cross normal, FrameInBody derives y as the normal itself. Bullet's frame
        // then matches WorldFrame, apart from the turn made below for the twist limit.
        const btTransform frameB = FrameInBody(1, ToBt(localAxis[1]), ToBt(localAxis[1].cross(localNormal[1])));
        const float unlimited = 1e6f;
        float twistSpan = unlimited;
        if ((desc.flags & NX_SJF_TWIST_LIMIT_ENABLED) != 0) {
            // Bullet's twist limit is symmetric: turn the first frame to the
            // middle of the range.
            const float middle = 0.5f * (desc.twistLimit.low.value + desc.twistLimit.high.value);
            // Limits of -0.2 and 0.6 give a middle of 0.2 and a span of 0.4 to either side.
            twistSpan = 0.5f * (desc.twistLimit.high.value - desc.twistLimit.low.value);
            // Multiplying on the right turns the frame about its own x axis. Only Bullet's frame
            // is turned; localNormal keeps the original zero, from which the projection and the
            // twist spring measure.
            frameA.setBasis(frameA.getBasis() * btMatrix3x3(btQuaternion(btVector3(1, 0, 0), middle)));
        }
        const float swingSpan = (desc.flags & NX_SJF_SWING_LIMIT_ENABLED) != 0 ? desc.swingLimit.value : unlimited;
        auto cone = std::make_unique<btConeTwistConstraint>(Body(0), Body(1), frameA, frameB);
        // The same span for both swing directions makes a round cone.
        cone->setLimit(swingSpan, swingSpan, twistSpan, 1.0f, 0.3f, 1.0f);
        constraint = std::move(cone);
        return true;
    }

    void BeforeStep(float) override;

    // Point projection turns the second actor back within the swing and
    // twist limits; both modes pull its anchor back.
    void AfterStep() override
    {
        if (desc.projectionMode == NX_JPM_NONE) {
            return;
        }
        if (desc.projectionMode == NX_JPM_POINT_MINDIST) {
            const SwingTwist now(RelativeRotation(WorldFrame(0), WorldFrame(1)));
            float swing = now.swingAngle;
            float twist = now.twistAngle;
            if ((desc.flags & NX_SJF_SWING_LIMIT_ENABLED) != 0) {
                // The swing angle has no sign, so only its upper end needs clamping.
                swing = std::min(swing, desc.swingLimit.value);
            }
            if ((desc.flags & NX_SJF_TWIST_LIMIT_ENABLED) != 0) {
                twist = std::max(desc.twistLimit.low.value, std::min(desc.twistLimit.high.value, twist));
            }
            // Small overshoots are left to the solver. With a swing limit of 0.5, a swing of 0.55
            // stays, while 0.6 exceeds it by more than 0.0872 and is turned back to exactly 0.5.
            // One angle out of tolerance brings both within their limits.
            if (now.swingAngle - swing > kProjectionAngle || std::fabs(now.twistAngle - twist) > kProjectionAngle) {
                const btQuaternion target = now.Compose(swing, twist);
                ProjectSecond(desc.projectionDistance, &target);
                // ProjectSecond has already dealt with the anchor as well.
                return;
            }
        }
        ProjectSecond(desc.projectionDistance, nullptr);
    }

    NxSphericalJointDesc desc;
};

class RevoluteJointImpl : public JointImpl<NxRevoluteJoint> {
public:
    RevoluteJointImpl(SceneImpl& owner, const NxRevoluteJointDesc& values)
        : JointImpl<NxRevoluteJoint>(owner, values), desc(values)
    {
    }

    NxJointType getType() const override { return NX_JOINT_REVOLUTE; }
    NxRevoluteJoint* isRevoluteJoint() override { return this; }
    void saveToDesc(NxRevoluteJointDesc& values) const override { values = desc; }

    // Signed angle from the first actor's normal to the second's about the first's axis, in [-pi,
    // pi]. With the axis along z and normals along x and y, the cross product gives 1 and the dot
    // product 0, hence pi / 2.
    NxReal getAngle() const override
    {
        const btVector3 axis = ActorFrame(0).getBasis() * ToBt(localAxis[0]);
        const btVector3 normalA = ActorFrame(0).getBasis() * ToBt(localNormal[0]);
        const btVector3 normalB = ActorFrame(1).getBasis() * ToBt(localNormal[1]);
        return std::atan2(normalA.cross(normalB).dot(axis), normalA.dot(normalB));
    }

    bool Build() override
    {
        // Bullet's hinge turns about the frames' z axis, measured from x.
        const btTransform frameA = FrameInBody(0, ToBt(localNormal[0]), ToBt(localAxis[0]));
        const btTransform frameB = FrameInBody(1, ToBt(localNormal[1]), ToBt(localAxis[1]));
        // The last argument makes the first frame the reference, so the hinge's angle has the same
        // sign as getAngle and the limits apply as given.
        auto hinge = std::make_unique<btHingeConstraint>(Body(0), Body(1), frameA, frameB, true);
        if ((desc.flags & NX_RJF_LIMIT_ENABLED) != 0) {
            hinge->setLimit(desc.limit.low.value, desc.limit.high.value, 0.9f, 0.3f, 1.0f);
        }
        constraint = std::move(hinge);
        return true;
    }

    // Point projection turns the second actor back onto the hinge axis and
    // within the limits; both modes pull its anchor back.
    void AfterStep() override
    {
        if (desc.projectionMode == NX_JPM_NONE) {
            return;
        }
        if (desc.projectionMode == NX_JPM_POINT_MINDIST) {
            const SwingTwist now(RelativeRotation(WorldFrame(0), WorldFrame(1)));
            float twist = now.twistAngle;
            if ((desc.flags & NX_RJF_LIMIT_ENABLED) != 0) {
                twist = std::max(desc.limit.low.value, std::min(desc.limit.high.value, twist));
            }
            // A hinge allows no swing, so swing is compared with the tolerance directly and
            // removed completely by Compose(0, twist).
            if (now.swingAngle > kProjectionAngle || std::fabs(now.twistAngle - twist) > kProjectionAngle) {
                const btQuaternion target = now.Compose(0, twist);
                ProjectSecond(desc.projectionDistance, &target);
                return;
            }
        }
        ProjectSecond(desc.projectionDistance, nullptr);
    }

    NxRevoluteJointDesc desc;
};

class PrismaticJointImpl : public JointImpl<NxPrismaticJoint> {
public:
    PrismaticJointImpl(SceneImpl& owner, const NxPrismaticJointDesc& values)
        : JointImpl<NxPrismaticJoint>(owner, values)
    {
    }

    NxJointType getType() const override { return NX_JOINT_PRISMATIC; }
    NxPrismaticJoint* isPrismaticJoint() override { return this; }

    bool Build() override
    {
        // Bullet's slider runs along the frames' x axis.
        const btTransform frameA = FrameInBody(0, ToBt(localAxis[0]), ToBt(localAxis[0].cross(localNormal[0])));
        const btTransform frameB = FrameInBody(1, ToBt(localAxis[1]), ToBt(localAxis[1].cross(localNormal[1])));
        // The last argument ties the sliding direction to the first body's frame.
        auto slider = std::make_unique<btSliderConstraint>(Body(0), Body(1), frameA, frameB, true);
        // Lower above upper leaves the slide free; the turn is locked.
        slider->setLowerLinLimit(1);
        slider->setUpperLinLimit(-1);
        slider->setLowerAngLimit(0);
        slider->setUpperAngLimit(0);
        constraint = std::move(slider);
        return true;
    }
};

class PointOnLineJointImpl : public JointImpl<NxPointOnLineJoint> {
public:
    PointOnLineJointImpl(SceneImpl& owner, const NxPointOnLineJointDesc& values)
        : JointImpl<NxPointOnLineJoint>(owner, values)
    {
    }

    NxJointType getType() const override { return NX_JOINT_POINT_ON_LINE; }
    NxPointOnLineJoint* isPointOnLineJoint() override { return this; }

    bool Build() override
    {
        const btTransform frameA = FrameInBody(0, ToBt(localAxis[0]), ToBt(localAxis[0].cross(localNormal[0])));
        const btTransform frameB = FrameInBody(1, ToBt(localAxis[1]), ToBt(localAxis[1].cross(localNormal[1])));
        auto generic = std::make_unique<btGeneric6DofConstraint>(Body(0), Body(1), frameA, frameB, true);
        // Free along x, held on the line; every rotation free.
        generic->setLinearLowerLimit(btVector3(1, 0, 0));
        // Bullet reads each axis separately: lower above upper is free, equal is locked. Here x
        // has 1 over -1, while y and z have 0 and 0.
        generic->setLinearUpperLimit(btVector3(-1, 0, 0));
        generic->setAngularLowerLimit(btVector3(1, 1, 1));
        generic->setAngularUpperLimit(btVector3(-1, -1, -1));
        constraint = std::move(generic);
        return true;
    }
};

namespace {

// The torques of a joint's springs for one step. Each spring gives the
// explicit spring and damper torque about its axis, limited so that the
// turn it adds within the step at most brings the joint to its target:
// a stiff spring or damper cannot overshoot and feed on itself, so no
// finite setting makes the bodies' motion grow without bound.
class SpringDrive {
public:
    // Equal and opposite torques on the two bodies change their relative spin through the sum of
    // both inverse inertias.
    SpringDrive(const btRigidBody& bodyA, const btRigidBody& bodyB, float dt)
        : inverseInertia(InverseInertia(bodyA) + InverseInertia(bodyB)),
          start(bodyB.getAngularVelocity() - bodyA.getAngularVelocity()),
          spin(start),
          step(dt)
    {
    }

    // The relative spin of the second body before the step.
    const btVector3& Spin() const { return start; }

    // A spring about a unit world axis, 'error' the angle past its target.
    void Add(const btVector3& axis, double spring, double damper, double error)
    {
        // Spin gained about the axis per unit torque over the step.
        const double gain = double(axis.dot(inverseInertia * axis)) * step;
        // Without a body that can turn, or without a step length, the division below has no
        // meaning. The negated tests also catch values that are not numbers.
        if (!(gain > 1e-20) || !(step > 0)) {
            return;
        }
        // Every spring damps the spin the step starts with; the limit sees
        // what the springs before it already added.
        const double wanted = -spring * error - damper * double(start.dot(axis));
        // The torque after which the spin is exactly -error / step, so that the step ends on the
        // target. With error 0.1, step 0.02, no spin and a gain of 0.02, this is -250; a spring
        // asking for -500 is cut to that.
        const double reach = (-error / step - double(spin.dot(axis))) / gain;
        // Torque is allowed only between zero and the reach, whichever sign it has. If the spin
        // already carries the joint past its target, a spring pushing further that way gives
        // nothing.
        const double applied = reach >= 0 ? std::clamp(wanted, 0.0, reach) : std::clamp(wanted, reach, 0.0);
        const float applied32 = float(applied);
        // A torque too large for a float is dropped whole and does not reach the bodies.
        if (!std::isfinite(applied32)) {
            return;
        }
        torque += axis * applied32;
        // Records the spin just added, which the next spring's reach takes into account.
        spin += inverseInertia * axis * float(applied * step);
    }

    // A damper alone across the given axis: on what spin is left off it.
    void DampAcross(const btVector3& axis, const btVector3& across, double damper)
    {
        const btVector3 rest = across - axis * across.dot(axis);
        const float size = rest.length();
        if (size > 1e-6f) {
            const btVector3 direction = rest / size;
            // With no spring and no error, the reach is the torque that stops the spin, so a
            // strong damper can halt it but not reverse it.
            Add(direction, 0, damper, 0);
        }
    }

    // Sum for the second body; the first receives its negative.
    btVector3 torque{0, 0, 0};

private:
    static btMatrix3x3 InverseInertia(const btRigidBody& body)
    {
        // Torque does not turn a static or kinematic body, so it contributes nothing to the gain.
        return body.isStaticOrKinematicObject() ? btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0)
                                                : body.getInvInertiaTensorWorld();
    }

    btMatrix3x3 inverseInertia;
    // Must stay declared before spin, which is initialised from it.
    btVector3 start;
    btVector3 spin;
    double step;
};

// A target angle beyond the reach of an angle in [low, high] pulls to the
// nearer end.
double Reachable(float target, double low, double high)
{
    // Callers pass 0 and pi, the range of an unsigned angle: a target of 4 becomes about 3.14, and
    // one of -0.5 becomes 0.
    return std::clamp(double(target), low, high);
}

}  // namespace

// The springs of a spherical joint as torques on the two bodies for the
// coming step: twist about the axis, swing of the axis, and the whole turn.
void SphericalJointImpl::BeforeStep(float dt)
{
    const NxU32 springs = NX_SJF_TWIST_SPRING_ENABLED | NX_SJF_SWING_SPRING_ENABLED | NX_SJF_JOINT_SPRING_ENABLED;
    if ((desc.flags & springs) == 0) {
        return;
    }
    btRigidBody& bodyA = Body(0);
    btRigidBody& bodyB = Body(1);
    const auto worldFrame = [&](int index) {
        const btVector3 x = ActorFrame(index).getBasis() * ToBt(localAxis[index]);
        const btVector3 y = ActorFrame(index).getBasis() * ToBt(localNormal[index]);
        const btVector3 z = x.cross(y);
        return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    };
    const btMatrix3x3 a = worldFrame(0);
    const btMatrix3x3 b = worldFrame(1);
    btQuaternion relative;
    (a.transpose() * b).getRotation(relative);
    // One drive serves all enabled springs, so their torques add up and each is limited by what
    // those before it have given. dt must be the length of the step that follows, since the limits
    // are worked out for it.
    SpringDrive drive(bodyA, bodyB, dt);
    if ((desc.flags & NX_SJF_JOINT_SPRING_ENABLED) != 0) {
        // The whole turn is an angle in [0, pi].
        const btVector3 axis = a * relative.getAxis();
        const double angle = relative.getAngleShortestPath();
        const btVector3 spin = drive.Spin();
        drive.Add(axis, desc.jointSpring.spring, desc.jointSpring.damper,
                  angle - Reachable(desc.jointSpring.targetValue, 0, SIMD_PI));
        // The spring's own axis was damped above; this damps the remaining spin at right angles to
        // it.
        drive.DampAcross(axis, spin, desc.jointSpring.damper);
    }
    // Swing-twist split about the local x axis.
    const btQuaternion twist = btQuaternion(relative.x(), 0, 0, relative.w()).length2() > 1e-12f
                                   ? btQuaternion(relative.x(), 0, 0, relative.w()).normalized()
                                   : btQuaternion::getIdentity();
    // The first body's joint axis in world space.
    const btVector3 twistAxis = a.getColumn(0);
    if ((desc.flags & NX_SJF_TWIST_SPRING_ENABLED) != 0) {
        float angle = 2.0f * std::atan2(twist.x(), twist.w());
        if (angle > SIMD_PI) {
            angle -= SIMD_2_PI;
        }
        // A twist target a whole turn away is the same target.
        const double target = std::remainder(double(desc.twistSpring.targetValue), 2 * double(SIMD_PI));
        // The folded target lies within half a turn of zero: 7 becomes about 0.717.
        drive.Add(twistAxis, desc.twistSpring.spring, desc.twistSpring.damper, angle - target);
    }
    if ((desc.flags & NX_SJF_SWING_SPRING_ENABLED) != 0) {
        const btQuaternion swing = relative * twist.inverse();
        const double angle = swing.getAngleShortestPath();
        // A swing this small has no usable axis to push about.
        if (angle > 1e-6) {
            const btVector3 axis = a * swing.getAxis();
            const btVector3 spin = drive.Spin();
            // Spin about the joint axis is taken out, so the swing damper does not slow the twist,
            // which has a damper of its own.
            const btVector3 spinAcross = spin - twistAxis * spin.dot(twistAxis);
            drive.Add(axis, desc.swingSpring.spring, desc.swingSpring.damper,
                      angle - Reachable(desc.swingSpring.targetValue, 0, SIMD_PI));
            drive.DampAcross(axis, spinAcross, desc.swingSpring.damper);
        }
    }
    const btVector3& torque = drive.torque;
    // Opposite torques leave the pair's total angular momentum unchanged. Bullet does not move
    // sleeping bodies, hence the wake-up; it happens on each step while a spring is enabled, so
    // these bodies do not fall asleep.
    if (!bodyB.isStaticOrKinematicObject()) {
        bodyB.applyTorque(torque);
        bodyB.activate();
    }
    if (!bodyA.isStaticOrKinematicObject()) {
        bodyA.applyTorque(-torque);
        bodyA.activate();
    }
}

// Only constructs the joint; Build and AddToWorld are left to the caller, who owns the result. The
// casts rely on getType matching the description's real class. Null means an unknown type or no
// memory.
JointCore* CreateJointCore(SceneImpl& scene, const NxJointDesc& desc)
{
    switch (desc.getType()) {
    case NX_JOINT_SPHERICAL:
        return new (std::nothrow) SphericalJointImpl(scene, static_cast<const NxSphericalJointDesc&>(desc));
    case NX_JOINT_REVOLUTE:
        return new (std::nothrow) RevoluteJointImpl(scene, static_cast<const NxRevoluteJointDesc&>(desc));
    case NX_JOINT_PRISMATIC:
        return new (std::nothrow) PrismaticJointImpl(scene, static_cast<const NxPrismaticJointDesc&>(desc));
    case NX_JOINT_POINT_ON_LINE:
        return new (std::nothrow) PointOnLineJointImpl(scene, static_cast<const NxPointOnLineJointDesc&>(desc));
    }
    return nullptr;
}

}  // namespace NxBullet
