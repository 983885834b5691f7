#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/physx/NxBulletImpl.h"

namespace NxBullet {

namespace {

const float kPi = 3.14159265358979f;

// A ray that starts inside a solid shape hits it where it starts, on the
// shape's own material like any other hit.
void ReportInside(const btVector3& direction, NxMaterialIndex material, HitSink& sink)
{
    LocalHit hit;
    hit.t = 0;
    hit.normal = -direction;
    hit.material = material;
    sink.Add(hit);
}

// Entry distance of a ray into a sphere; false when it misses.
bool RaySphere(const btVector3& origin, const btVector3& direction, float radius, float& t)
{
    const float b = origin.dot(direction);
    const float c = origin.length2() - radius * radius;
    if (c > 0 && b > 0) {
        return false;
    }
    const float discriminant = b * b - c;
    if (discriminant < 0) {
        return false;
    }
    t = -b - std::sqrt(discriminant);
    return true;
}

// Clips the ray's [t0, t1] to a box; false when it misses the box.
bool ClipToBox(const btVector3& origin, const btVector3& direction, const btVector3& lower, const btVector3& upper,
               float& t0, float& t1)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(direction[axis]) < 1e-12f) {
            if (origin[axis] < lower[axis] || origin[axis] > upper[axis]) {
                return false;
            }
            continue;
        }
        const float inverse = 1.0f / direction[axis];
        float a = (lower[axis] - origin[axis]) * inverse;
        float b = (upper[axis] - origin[axis]) * inverse;
        if (a > b) {
            std::swap(a, b);
        }
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) {
            return false;
        }
    }
    return true;
}

// Two-sided ray/triangle test (Moller-Trumbore); t along the unit ray.
bool RayTriangle(const btVector3& origin, const btVector3& direction, const btVector3 (&v)[3], float& t)
{
    const btVector3 edge1 = v[1] - v[0];
    const btVector3 edge2 = v[2] - v[0];
    const btVector3 p = direction.cross(edge2);
    const float determinant = edge1.dot(p);
    if (std::fabs(determinant) < 1e-12f) {
        return false;
    }
    const float inverse = 1.0f / determinant;
    const btVector3 s = origin - v[0];
    const float u = s.dot(p) * inverse;
    const float tolerance = 1e-6f;
    if (u < -tolerance || u > 1 + tolerance) {
        return false;
    }
    const btVector3 q = s.cross(edge1);
    const float w = direction.dot(q) * inverse;
    if (w < -tolerance || u + w > 1 + tolerance) {
        return false;
    }
    t = edge2.dot(q) * inverse;
    return t >= 0;
}

}  // namespace

ShapeCore::ShapeCore(ActorImpl& owner, const NxShapeDesc& desc)
    : actor(owner), type(desc.getType()), localPose(desc.localPose), localTransform(ToBt(desc.localPose)), group(desc.group),
      flags(desc.shapeFlags), material(desc.materialIndex), mass(desc.mass), density(desc.density)
{
}

ShapeCore::~ShapeCore() = default;

void ShapeCore::SetQueryTransform(const btTransform& actorPose)
{
    queryObject.setWorldTransform(actorPose * localTransform);
}

NxMat34 ShapeCore::GlobalPose() const
{
    return actor.pose * localPose;
}

template <class Interface>
NxActor& ShapeImpl<Interface>::getActor() const
{
    return actor;
}

template <class Interface>
NxShapeType ShapeImpl<Interface>::getType() const
{
    return type;
}

template <class Interface>
void ShapeImpl<Interface>::setGroup(NxCollisionGroup value)
{
    if (value < 32) {
        group = value;
        actor.RefreshGroupBits();
    }
}

template <class Interface>
void ShapeImpl<Interface>::setMaterial(NxMaterialIndex index)
{
    material = index;
}

// ---- Box

BoxShapeImpl::BoxShapeImpl(ActorImpl& owner, const NxBoxShapeDesc& desc)
    : ShapeImpl<NxBoxShape>(owner, desc), dimensions(desc.dimensions)
{
    shape = std::make_unique<btBoxShape>(ToBt(dimensions));
    shape->setUserPointer(static_cast<ShapeCore*>(this));
}

float BoxShapeImpl::Volume() const
{
    return 8.0f * dimensions.x * dimensions.y * dimensions.z;
}

btVector3 BoxShapeImpl::UnitInertia() const
{
    const float x2 = dimensions.x * dimensions.x, y2 = dimensions.y * dimensions.y, z2 = dimensions.z * dimensions.z;
    return btVector3(y2 + z2, x2 + z2, x2 + y2) / 3.0f;
}

void BoxShapeImpl::Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool, HitSink& sink) const
{
    float enter = -std::numeric_limits<float>::max();
    float leave = std::numeric_limits<float>::max();
    int enterAxis = -1;
    float enterSign = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float extent = dimensions[axis];
        if (std::fabs(direction[axis]) < 1e-12f) {
            if (std::fabs(origin[axis]) > extent) {
                return;
            }
            continue;
        }
        const float inverse = 1.0f / direction[axis];
        float near = (-extent - origin[axis]) * inverse;
        float far = (extent - origin[axis]) * inverse;
        float sign = -1;
        if (near > far) {
            std::swap(near, far);
            sign = 1;
        }
        if (near > enter) {
            enter = near;
            enterAxis = axis;
            enterSign = sign;
        }
        leave = std::min(leave, far);
        if (enter > leave) {
            return;
        }
    }
    if (leave < 0) {
        return;
    }
    if (enter < 0 || enterAxis < 0) {
        ReportInside(direction, material, sink);
        return;
    }
    if (enter > maxT) {
        return;
    }
    LocalHit hit;
    hit.t = enter;
    hit.normal.setZero();
    hit.normal[enterAxis] = enterSign;
    hit.material = material;
    sink.Add(hit);
}

// ---- Sphere

SphereShapeImpl::SphereShapeImpl(ActorImpl& owner, const NxSphereShapeDesc& desc)
    : ShapeImpl<NxSphereShape>(owner, desc), radius(desc.radius)
{
    shape = std::make_unique<btSphereShape>(radius);
    shape->setUserPointer(static_cast<ShapeCore*>(this));
}

float SphereShapeImpl::Volume() const
{
    return 4.0f / 3.0f * kPi * radius * radius * radius;
}

btVector3 SphereShapeImpl::UnitInertia() const
{
    return btVector3(1, 1, 1) * (0.4f * radius * radius);
}

void SphereShapeImpl::Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool,
                              HitSink& sink) const
{
    float t = 0;
    if (!RaySphere(origin, direction, radius, t)) {
        return;
    }
    if (t < 0) {
        ReportInside(direction, material, sink);
        return;
    }
    if (t > maxT) {
        return;
    }
    LocalHit hit;
    hit.t = t;
    hit.normal = (origin + direction * t) / (radius > 0 ? radius : 1.0f);
    hit.material = material;
    sink.Add(hit);
}

// ---- Capsule

CapsuleShapeImpl::CapsuleShapeImpl(ActorImpl& owner, const NxCapsuleShapeDesc& desc)
    : ShapeImpl<NxCapsuleShape>(owner, desc), radius(desc.radius), height(desc.height)
{
    shape = std::make_unique<btCapsuleShape>(radius, height);
    shape->setUserPointer(static_cast<ShapeCore*>(this));
}

float CapsuleShapeImpl::Volume() const
{
    return kPi * radius * radius * height + 4.0f / 3.0f * kPi * radius * radius * radius;
}

btVector3 CapsuleShapeImpl::UnitInertia() const
{
    const float cylinder = kPi * radius * radius * height;
    const float spheres = 4.0f / 3.0f * kPi * radius * radius * radius;
    const float total = cylinder + spheres;
    if (total <= 0) {
        return btVector3(0, 0, 0);
    }
    const float mc = cylinder / total, ms = spheres / total;
    const float r2 = radius * radius, h2 = height * height;
    const float axial = mc * (0.5f * r2) + ms * (0.4f * r2);
    const float across = mc * (0.25f * r2 + h2 / 12.0f) + ms * (0.4f * r2 + 0.25f * h2 + 0.375f * height * radius);
    return btVector3(across, axial, across);
}

void CapsuleShapeImpl::Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool,
                               HitSink& sink) const
{
    const float half = height * 0.5f;
    const float clampedY = std::max(-half, std::min(half, origin.y()));
    if ((origin - btVector3(0, clampedY, 0)).length2() <= radius * radius) {
        ReportInside(direction, material, sink);
        return;
    }
    float best = std::numeric_limits<float>::max();
    btVector3 normal;
    // The side of the cylinder.
    const float a = direction.x() * direction.x() + direction.z() * direction.z();
    if (a > 1e-12f) {
        const float b = origin.x() * direction.x() + origin.z() * direction.z();
        const float c = origin.x() * origin.x() + origin.z() * origin.z() - radius * radius;
        const float discriminant = b * b - a * c;
        if (discriminant >= 0) {
            const float t = (-b - std::sqrt(discriminant)) / a;
            const btVector3 p = origin + direction * t;
            if (t >= 0 && std::fabs(p.y()) <= half) {
                best = t;
                normal = btVector3(p.x(), 0, p.z()) / radius;
            }
        }
    }
    // The end spheres; where they lie inside the cylinder the side is nearer.
    for (float end : {-half, half}) {
        const btVector3 center(0, end, 0);
        float t = 0;
        if (RaySphere(origin - center, direction, radius, t) && t >= 0 && t < best) {
            best = t;
            normal = (origin + direction * t - center) / radius;
        }
    }
    if (best > maxT) {
        return;
    }
    LocalHit hit;
    hit.t = best;
    hit.normal = normal;
    hit.material = material;
    sink.Add(hit);
}

// ---- Plane

PlaneShapeImpl::PlaneShapeImpl(ActorImpl& owner, const NxPlaneShapeDesc& desc)
    : ShapeImpl<NxPlaneShape>(owner, desc), normal(desc.normal), d(desc.d)
{
    shape = std::make_unique<btStaticPlaneShape>(ToBt(normal), d);
    shape->setUserPointer(static_cast<ShapeCore*>(this));
}

void PlaneShapeImpl::Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool,
                             HitSink& sink) const
{
    const btVector3 n = ToBt(normal);
    const float height = n.dot(origin) - d;
    if (height < 0) {
        ReportInside(direction, material, sink);
        return;
    }
    const float approach = n.dot(direction);
    if (approach >= 0) {
        return;
    }
    const float t = -height / approach;
    if (t > maxT) {
        return;
    }
    LocalHit hit;
    hit.t = t;
    hit.normal = n;
    hit.material = material;
    sink.Add(hit);
}

// ---- Triangle mesh

TriangleMeshShapeImpl::TriangleMeshShapeImpl(ActorImpl& owner, const NxTriangleMeshShapeDesc& desc)
    : ShapeImpl<NxTriangleMeshShape>(owner, desc), mesh(*static_cast<TriangleMeshImpl*>(desc.meshData))
{
    ++mesh.references;
    shape = std::make_unique<btScaledBvhTriangleMeshShape>(mesh.shape.get(), btVector3(1, 1, 1));
    shape->setUserPointer(static_cast<ShapeCore*>(this));
}

TriangleMeshShapeImpl::~TriangleMeshShapeImpl()
{
    --mesh.references;
}

NxTriangleMesh& TriangleMeshShapeImpl::getTriangleMesh() const
{
    return mesh;
}

namespace {

class MeshRayCallback : public btTriangleRaycastCallback {
public:
    MeshRayCallback(const btVector3& from, const btVector3& to, float start, float length, bool reportAll,
                    const TriangleMeshShapeImpl& owner, HitSink& hitSink)
        : btTriangleRaycastCallback(from, to), t0(start), span(length), all(reportAll), shape(owner), sink(hitSink)
    {
    }

    // The triangle test in double precision. Bullet's own works in single
    // precision, and the plane it takes through a long thin triangle tilts
    // far enough to move hits by tenths of a unit. Both sides count, as with
    // Bullet's test without its back-face filter; the slack on the
    // barycentric bounds keeps rays through shared edges from slipping
    // between the triangles. The normal faces the segment's start.
    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override
    {
        using Vector = std::array<double, 3>;
        const auto wide = [](const btVector3& v) { return Vector{v.x(), v.y(), v.z()}; };
        const auto minus = [](const Vector& a, const Vector& b) { return Vector{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
        const auto dot = [](const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const auto cross = [](const Vector& a, const Vector& b) {
            return Vector{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        };
        constexpr double kSlack = 1e-9;
        const Vector from = wide(m_from);
        const Vector segment = minus(wide(m_to), from);
        const Vector corner = wide(triangle[0]);
        const Vector edge1 = minus(wide(triangle[1]), corner);
        const Vector edge2 = minus(wide(triangle[2]), corner);
        const Vector p = cross(segment, edge2);
        const double determinant = dot(edge1, p);
        if (determinant == 0.0) {
            return;
        }
        const double inverse = 1.0 / determinant;
        const Vector s = minus(from, corner);
        const double u = dot(s, p) * inverse;
        if (!(u >= -kSlack && u <= 1.0 + kSlack)) {
            return;
        }
        const Vector q = cross(s, edge1);
        const double v = dot(segment, q) * inverse;
        if (!(v >= -kSlack && u + v <= 1.0 + kSlack)) {
            return;
        }
        const double fraction = dot(edge2, q) * inverse;
        if (!(fraction >= 0.0 && fraction < double(m_hitFraction))) {
            return;
        }
        Vector normal = cross(edge1, edge2);
        const double length = std::sqrt(dot(normal, normal));
        const double facing = dot(normal, s) < 0.0 ? -1.0 : 1.0;
        for (double& value : normal) {
            value *= facing / length;
        }
        m_hitFraction = reportHit(btVector3(btScalar(normal[0]), btScalar(normal[1]), btScalar(normal[2])),
                                  btScalar(fraction), partId, triangleIndex);
    }

    btScalar reportHit(const btVector3& normal, btScalar fraction, int, int triangleIndex) override
    {
        LocalHit hit;
        hit.t = t0 + fraction * span;
        hit.normal = normal;
        hit.faceID = NxU32(triangleIndex);
        hit.material = shape.mesh.materials.empty() ? shape.material : shape.mesh.materials[triangleIndex];
        const float limit = sink.Add(hit);
        if (all) {
            return m_hitFraction;
        }
        return span > 0 ? std::min(fraction, (limit - t0) / span) : fraction;
    }

private:
    float t0;
    float span;
    bool all;
    const TriangleMeshShapeImpl& shape;
    HitSink& sink;
};

}  // namespace

void TriangleMeshShapeImpl::Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool all,
                                    HitSink& sink) const
{
    // Only the part of the ray inside the mesh's box goes to the tree:
    // shorter segments keep the triangle tests precise. The box grows by
    // many steps of single precision at its coordinates: a segment ending on
    // a flat mesh's plane (a face of the box) does not cross it for Bullet.
    const btVector3 lowest = mesh.boundsMin.absolute();
    const btVector3 highest = mesh.boundsMax.absolute();
    const float reach = std::max({lowest.x(), lowest.y(), lowest.z(), highest.x(), highest.y(), highest.z()});
    const float grow = 1e-3f + 1e-5f * reach;
    const btVector3 margin(grow, grow, grow);
    float t0 = 0, t1 = maxT;
    if (!ClipToBox(origin, direction, mesh.boundsMin - margin, mesh.boundsMax + margin, t0, t1)) {
        return;
    }
    const btVector3 from = origin + direction * t0;
    const btVector3 to = origin + direction * t1;
    MeshRayCallback callback(from, to, t0, t1 - t0, all, *this, sink);
    mesh.shape->performRaycast(&callback, from, to);
}

// ---- Height field

HeightFieldShapeImpl::HeightFieldShapeImpl(ActorImpl& owner, const NxHeightFieldShapeDesc& desc)
    : ShapeImpl<NxHeightFieldShape>(owner, desc), field(*static_cast<HeightFieldImpl*>(desc.heightField)),
      heightScale(desc.heightScale), rowScale(desc.rowScale), columnScale(desc.columnScale),
      highBits(desc.materialIndexHighBits), hole(desc.holeMaterial)
{
    ++field.references;
    shape = std::make_unique<HeightFieldCollisionShape>(*this);
    shape->setUserPointer(static_cast<ShapeCore*>(this));
}

HeightFieldShapeImpl::~HeightFieldShapeImpl()
{
    --field.references;
}

NxHeightField& HeightFieldShapeImpl::getHeightField() const
{
    return field;
}

bool HeightFieldShapeImpl::GetTriangle(NxU32 i, NxU32 j, int k, btVector3 (&corners)[3], btVector3& normal,
                                       NxMaterialIndex& triangleMaterial) const
{
    const NxU32 columns = field.columns;
    const NxHeightFieldSample& sample = field.samples[i * columns + j];
    const NxU32 low = k == 0 ? sample.materialIndex0 : sample.materialIndex1;
    if (low == hole) {
        return false;
    }
    triangleMaterial = NxMaterialIndex((highBits << 7) | low);
    const auto vertex = [&](NxU32 row, NxU32 column) {
        return btVector3(float(row) * rowScale, float(field.samples[row * columns + column].height) * heightScale,
                         float(column) * columnScale);
    };
    if (sample.tessFlag != 0) {
        if (k == 0) {
            corners[0] = vertex(i, j), corners[1] = vertex(i + 1, j), corners[2] = vertex(i + 1, j + 1);
        } else {
            corners[0] = vertex(i, j), corners[1] = vertex(i + 1, j + 1), corners[2] = vertex(i, j + 1);
        }
    } else {
        if (k == 0) {
            corners[0] = vertex(i, j), corners[1] = vertex(i + 1, j), corners[2] = vertex(i, j + 1);
        } else {
            corners[0] = vertex(i + 1, j), corners[1] = vertex(i + 1, j + 1), corners[2] = vertex(i, j + 1);
        }
    }
    normal = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
    // The open side is up unless the solid lies above the surface.
    const bool solidBelow = field.thickness <= 0;
    if ((normal.y() < 0) == solidBelow) {
        normal = -normal;
    }
    const float length = normal.length();
    if (length > 0) {
        normal /= length;
    }
    return true;
}

void HeightFieldShapeImpl::Raycast(const btVector3& origin, const btVector3& direction, float maxT, bool all,
                                   HitSink& sink) const
{
    btVector3 lower, upper;
    static_cast<const HeightFieldCollisionShape&>(*shape).LocalBounds(lower, upper);
    const btVector3 margin(1e-3f, 1e-3f, 1e-3f);
    float t0 = 0, t1 = maxT;
    if (!ClipToBox(origin, direction, lower - margin, upper + margin, t0, t1)) {
        return;
    }
    // Walk the cells the ray crosses in grid coordinates (u along rows,
    // v along columns), nearest first.
    const int lastRow = int(field.rows) - 2, lastColumn = int(field.columns) - 2;
    const float du = direction.x() / rowScale, dv = direction.z() / columnScale;
    const float u0 = (origin.x() + direction.x() * t0) / rowScale;
    const float v0 = (origin.z() + direction.z() * t0) / columnScale;
    int i = std::max(0, std::min(lastRow, int(std::floor(u0))));
    int j = std::max(0, std::min(lastColumn, int(std::floor(v0))));
    const int stepI = du > 0 ? 1 : -1, stepJ = dv > 0 ? 1 : -1;
    const float inf = std::numeric_limits<float>::max();
    const auto firstCrossing = [&](float start, int cell, float delta, int step) {
        if (std::fabs(delta) < 1e-12f) {
            return inf;
        }
        const float boundary = float(step > 0 ? cell + 1 : cell);
        return t0 + (boundary - start) / delta;
    };
    float nextI = firstCrossing(u0, i, du, stepI);
    float nextJ = firstCrossing(v0, j, dv, stepJ);
    const float deltaI = std::fabs(du) < 1e-12f ? inf : std::fabs(1.0f / du);
    const float deltaJ = std::fabs(dv) < 1e-12f ? inf : std::fabs(1.0f / dv);
    float limit = maxT;
    for (;;) {
        LocalHit best;
        bool found = false;
        for (int k = 0; k < 2; ++k) {
            btVector3 corners[3], normal;
            NxMaterialIndex triangleMaterial = 0;
            if (!GetTriangle(NxU32(i), NxU32(j), k, corners, normal, triangleMaterial)) {
                continue;
            }
            float t = 0;
            // One-sided: only from the open side.
            if (normal.dot(direction) >= 0 || !RayTriangle(origin, direction, corners, t) || t > limit) {
                continue;
            }
            LocalHit hit;
            hit.t = t;
            hit.normal = normal;
            hit.faceID = 2 * (NxU32(i) * field.columns + NxU32(j)) + NxU32(k);
            hit.material = triangleMaterial;
            if (all) {
                limit = std::min(limit, sink.Add(hit));
            } else if (!found || t < best.t) {
                best = hit;
                found = true;
            }
        }
        if (found) {
            // Cells are visited nearest first: the first hit is the nearest.
            sink.Add(best);
            return;
        }
        const float exit = std::min(nextI, nextJ);
        if (exit > t1 || exit > limit) {
            return;
        }
        if (nextI < nextJ) {
            i += stepI;
            nextI += deltaI;
        } else {
            j += stepJ;
            nextJ += deltaJ;
        }
        if (i < 0 || i > lastRow || j < 0 || j > lastColumn) {
            return;
        }
    }
}

void HeightFieldCollisionShape::LocalBounds(btVector3& lower, btVector3& upper) const
{
    const HeightFieldImpl& field = shape.field;
    const float x = float(field.rows - 1) * shape.rowScale;
    const float z = float(field.columns - 1) * shape.columnScale;
    const float y0 = float(field.minHeight) * shape.heightScale;
    const float y1 = float(field.maxHeight) * shape.heightScale;
    lower = btVector3(std::min(0.0f, x), std::min(y0, y1), std::min(0.0f, z));
    upper = btVector3(std::max(0.0f, x), std::max(y0, y1), std::max(0.0f, z));
    // The solid volume under (or over) the surface.
    if (field.thickness < 0) {
        lower.setY(lower.y() + field.thickness);
    } else {
        upper.setY(upper.y() + field.thickness);
    }
}

void HeightFieldCollisionShape::getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const
{
    btVector3 lower, upper;
    LocalBounds(lower, upper);
    btTransformAabb(lower, upper, getMargin(), t, aabbMin, aabbMax);
}

void HeightFieldCollisionShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                                    const btVector3& aabbMax) const
{
    const HeightFieldImpl& field = shape.field;
    const auto range = [](float a, float b, float scale, int last, int& first, int& end) {
        float lo = a / scale, hi = b / scale;
        if (lo > hi) {
            std::swap(lo, hi);
        }
        first = std::max(0, int(std::floor(lo)));
        end = std::min(last, int(std::floor(hi)));
    };
    int i0, i1, j0, j1;
    range(aabbMin.x(), aabbMax.x(), shape.rowScale, int(field.rows) - 2, i0, i1);
    range(aabbMin.z(), aabbMax.z(), shape.columnScale, int(field.columns) - 2, j0, j1);
    for (int i = i0; i <= i1; ++i) {
        for (int j = j0; j <= j1; ++j) {
            for (int k = 0; k < 2; ++k) {
                btVector3 corners[3], normal;
                NxMaterialIndex triangleMaterial = 0;
                if (shape.GetTriangle(NxU32(i), NxU32(j), k, corners, normal, triangleMaterial)) {
                    callback->processTriangle(corners, 0, int(2 * (NxU32(i) * field.columns + NxU32(j))) + k);
                }
            }
        }
    }
}

template class ShapeImpl<NxBoxShape>;
template class ShapeImpl<NxSphereShape>;
template class ShapeImpl<NxCapsuleShape>;
template class ShapeImpl<NxPlaneShape>;
template class ShapeImpl<NxTriangleMeshShape>;
template class ShapeImpl<NxHeightFieldShape>;

}  // namespace NxBullet
