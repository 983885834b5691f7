#include <algorithm>
#include <vector>

#include "platform/physx/NxBulletImpl.h"

namespace NxBullet {

namespace {

// Longest ray handed to the broadphase; a longer maximum distance is cut.
const float kMaxRayLength = 1e7f;
const NxU32 kFilledFields =
    NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL | NX_RAYCAST_FACE_INDEX | NX_RAYCAST_DISTANCE |
    NX_RAYCAST_MATERIAL;

// Walks the query objects the ray's box touches and asks each accepted shape
// for its hits; the derived sink decides what to keep.
class QueryRay : public btBroadphaseRayCallback, public HitSink {
public:
    QueryRay(const SceneImpl& owner, const btVector3& rayOrigin, const btVector3& rayDirection, float length,
             NxShapesType kind, NxU32 groupMask)
        : scene(owner), origin(rayOrigin), direction(rayDirection), maxT(length), shapeType(kind), groups(groupMask)
    {
        // The broadphase looks a little further than the shapes may: a hit
        // at exactly the maximum distance counts.
        reach = maxT * 1.0001f + 1e-3f;
        const btVector3 to = origin + direction * reach;
        for (int axis = 0; axis < 3; ++axis) {
            m_rayDirectionInverse[axis] = direction[axis] == 0 ? BT_LARGE_FLOAT : 1.0f / direction[axis];
            m_signs[axis] = m_rayDirectionInverse[axis] < 0;
        }
        m_lambda_max = direction.dot(to - origin);
    }

    void Run()
    {
        scene.queryBroadphase->rayTest(origin, origin + direction * reach, *this);
    }

    bool process(const btBroadphaseProxy* proxy) override
    {
        if (stopped) {
            return false;
        }
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object->getUserIndex() != QUERY_SHAPE) {
            return true;
        }
        const auto* shape = static_cast<const ShapeCore*>(object->getUserPointer());
        if ((shape->flags & NX_SF_DISABLE_RAYCASTING) != 0 || !scene.QueryAccepts(*shape, shapeType, groups)) {
            return true;
        }
        current = shape;
        const btTransform& pose = object->getWorldTransform();
        rotation = &pose.getBasis();
        const btVector3 localOrigin = pose.invXform(origin);
        const btVector3 localDirection = pose.getBasis().transpose() * direction;
        shape->Raycast(localOrigin, localDirection, maxT, ReportsAll(), *this);
        return !stopped;
    }

    virtual bool ReportsAll() const = 0;

    NxRaycastHit ToWorld(const LocalHit& local, NxU32 hintFlags) const
    {
        NxRaycastHit hit;
        hit.shape = const_cast<ShapeCore*>(current)->Face();
        hit.distance = local.t;
        hit.worldImpact = ToNx(origin + direction * local.t);
        hit.worldNormal = ToNx(*rotation * local.normal);
        hit.faceID = local.faceID;
        hit.internalFaceID = local.faceID;
        hit.materialIndex = local.material;
        hit.flags = hintFlags & kFilledFields;
        return hit;
    }

    const SceneImpl& scene;
    btVector3 origin;
    btVector3 direction;
    float maxT;
    float reach = 0;
    NxShapesType shapeType;
    NxU32 groups;
    bool stopped = false;
    const ShapeCore* current = nullptr;
    const btMatrix3x3* rotation = nullptr;
};

class ClosestRay : public QueryRay {
public:
    using QueryRay::QueryRay;

    bool ReportsAll() const override { return false; }

    float Add(const LocalHit& hit) override
    {
        if (hit.t <= maxT) {
            maxT = hit.t;
            best = hit;
            bestShape = current;
            bestRotation = *rotation;
        }
        return maxT;
    }

    LocalHit best;
    const ShapeCore* bestShape = nullptr;
    btMatrix3x3 bestRotation;
};

class AllRay : public QueryRay {
public:
    AllRay(const SceneImpl& owner, const btVector3& rayOrigin, const btVector3& rayDirection, float length,
           NxShapesType kind, NxU32 groupMask, NxUserRaycastReport& userReport, NxU32 hints)
        : QueryRay(owner, rayOrigin, rayDirection, length, kind, groupMask), report(userReport), hintFlags(hints)
    {
    }

    bool ReportsAll() const override { return true; }

    float Add(const LocalHit& hit) override
    {
        if (stopped) {
            return -1;
        }
        // A ray through an edge or corner meets each triangle there: one hit.
        if (current != lastShape) {
            lastShape = current;
            distances.clear();
        }
        for (float t : distances) {
            if (std::fabs(t - hit.t) <= 1e-5f * std::max(1.0f, t)) {
                return maxT;
            }
        }
        distances.push_back(hit.t);
        ++count;
        if (!report.onHit(ToWorld(hit, hintFlags))) {
            stopped = true;
            return -1;
        }
        return maxT;
    }

    NxUserRaycastReport& report;
    NxU32 hintFlags;
    NxU32 count = 0;
    const ShapeCore* lastShape = nullptr;
    std::vector<float> distances;
};

// The unit direction and the length to search, or false for a ray that
// cannot hit anything.
bool PrepareRay(const NxRay& ray, NxReal maxDist, btVector3& direction, float& length)
{
    if (!ray.orig.isFinite() || !ray.dir.isFinite() || !(maxDist >= 0)) {
        return false;
    }
    direction = ToBt(ray.dir);
    const float magnitude = direction.length();
    if (magnitude < 1e-12f) {
        return false;
    }
    direction /= magnitude;
    length = std::min(maxDist, kMaxRayLength);
    return true;
}

}  // namespace

NxU32 SceneImpl::raycastAllShapes(const NxRay& worldRay, NxUserRaycastReport& report, NxShapesType shapeType,
                                  NxU32 groups, NxReal maxDist, NxU32 hintFlags) const
{
    btVector3 direction;
    float length = 0;
    if (!PrepareRay(worldRay, maxDist, direction, length)) {
        return 0;
    }
    AllRay query(*this, ToBt(worldRay.orig), direction, length, shapeType, groups, report, hintFlags);
    query.Run();
    return query.count;
}

NxShape* SceneImpl::raycastClosestShape(const NxRay& worldRay, NxShapesType shapeType, NxRaycastHit& hit,
                                        NxU32 groups, NxReal maxDist, NxU32 hintFlags) const
{
    hit = NxRaycastHit();
    btVector3 direction;
    float length = 0;
    if (!PrepareRay(worldRay, maxDist, direction, length)) {
        return nullptr;
    }
    ClosestRay query(*this, ToBt(worldRay.orig), direction, length, shapeType, groups);
    query.Run();
    if (query.bestShape == nullptr) {
        return nullptr;
    }
    query.current = query.bestShape;
    query.rotation = &query.bestRotation;
    hit = query.ToWorld(query.best, hintFlags);
    return hit.shape;
}

}  // namespace NxBullet
