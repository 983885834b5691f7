// View frustums: planes and corners from the matrix, the reference frame,
// culling of boxes and spheres, and moving the far plane.
#include "MatTestSupport.h"
#include "math/MatFrustum.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Planes face inwards: a point p is on the inner side when normal.p + d is positive. The near
// plane z = 1 therefore has normal (0, 0, 1) and d = -1. The constant gets a looser tolerance than
// the unit normal because it grows with the distance from the origin.
void ExpectPlane(const CMatPlane& plane, const CMatVector3& normal, float d, const char* name)
{
    EXPECT_TRUE(NearVector(normal, plane.normal, 1e-5f)) << name;
    EXPECT_NEAR(d, plane.d, 1e-4f) << name;
}

CMatMatrix44 Multiply(const CMatMatrix44& a, const CMatMatrix44& b)
{
    // Starts from zero because the loop below adds into each element.
    CMatMatrix44 out = CMatMatrix44::Zero;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k)
                out.m[r][c] += a.m[r][k] * b.m[k][c];
        }
    }
    return out;
}

// An eye at (0, 0, -5) looking along +z through a perspective of depth range
// 1 to 21 whose m33 is 0, the usual left-handed form.
CMatMatrix44 PerspectiveViewProjection()
{
    // Relies on the default constructor giving the identity, since only the translation is set
    // here. The translation sits in row 3, so points are row vectors and Multiply(view,
    // projection) applies the view first.
    CMatMatrix44 view;
    view.m[3][2] = 5.0f;
    CMatMatrix44 projection;
    MatMatrix44PerspectiveFovLH(projection, MatHalfPi, 1.0f, 1.0f, 21.0f);
    // With m33 at 0 the clip w equals the depth from the eye and vanishes at the eye itself, which
    // puts the frustum's reference point there. Any other value would shift that point along the
    // view axis.
    projection.m[3][3] = 0.0f;
    return Multiply(view, projection);
}

TEST(MatFrustum, IdentityMatrixGivesTheUnitClipVolume)
{
    const CMatFrustum frustum;
    // The octant holds one bit per axis of the normal, 4 for x, 2 for y and 1 for z, set when that
    // component is not negative. Zero counts as positive, so (0, 0, 1) gives 7, while (-1, 0, 0)
    // clears only the x bit and gives 3.
    struct Case {
        const char* name;
        int32_t index;
        CMatVector3 normal;
        float d;
        uint32_t octant;
    };
    const Case planes[] = {
        {"near z = 0", CMatFrustum::PlaneNear, {0, 0, 1}, 0, 7},
        {"far z = 1", CMatFrustum::PlaneFar, {0, 0, -1}, 1, 6},
        {"right x = 1", CMatFrustum::PlaneRight, {-1, 0, 0}, 1, 3},
        {"left x = -1", CMatFrustum::PlaneLeft, {1, 0, 0}, 1, 7},
        {"top y = 1", CMatFrustum::PlaneTop, {0, -1, 0}, 1, 5},
        {"bottom y = -1", CMatFrustum::PlaneBottom, {0, 1, 0}, 1, 7},
    };
    for (const Case& c : planes) {
        ExpectPlane(frustum.GetPlane(c.index), c.normal, c.d, c.name);
        EXPECT_EQ(c.octant, frustum.GetOctant(c.index)) << c.name;
    }
    // The first four corners are the near rectangle and the last four the far one, in the same
    // order, so corners i and i + 4 share a side edge. Later tests depend on this pairing.
    const CMatVector3 corners[8] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0},
                                    {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(NearVector(corners[i], frustum.GetCorners()[i], 0.0f)) << "corner " << i;
    // A parallel projection: the reference point lies between the plane centres.
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 0.5f), frustum.GetReferencePoint(), 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 1), frustum.GetForward(), 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(0, 1, 0), frustum.GetUp(), 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(1, 0, 0), frustum.GetRight(), 0.0f));
    EXPECT_EQ(1.0f, frustum.GetDepth());
    // Measured from the reference point at z = 0.5 to the near plane at z = 0, not from the origin
    // of the view.
    EXPECT_EQ(0.5f, frustum.GetNearDistance());
    EXPECT_TRUE(NearMatrix(CMatMatrix44::Identity, frustum.GetViewProjection(), 0.0f));
}

TEST(MatFrustum, OrthographicBox)
{
    CMatMatrix44 ortho;
    MatMatrix44OrthoLH(ortho, 4.0f, 2.0f, 1.0f, 11.0f);
    CMatFrustum frustum(ortho);
    ExpectPlane(frustum.GetPlane(CMatFrustum::PlaneNear), CMatVector3(0, 0, 1), -1, "near");
    ExpectPlane(frustum.GetPlane(CMatFrustum::PlaneFar), CMatVector3(0, 0, -1), 11, "far");
    ExpectPlane(frustum.GetPlane(CMatFrustum::PlaneRight), CMatVector3(-1, 0, 0), 2, "right");
    ExpectPlane(frustum.GetPlane(CMatFrustum::PlaneLeft), CMatVector3(1, 0, 0), 2, "left");
    ExpectPlane(frustum.GetPlane(CMatFrustum::PlaneTop), CMatVector3(0, -1, 0), 1, "top");
    ExpectPlane(frustum.GetPlane(CMatFrustum::PlaneBottom), CMatVector3(0, 1, 0), 1, "bottom");
    const CMatVector3 corners[8] = {{-2, -1, 1},  {-2, 1, 1},  {2, 1, 1},  {2, -1, 1},
                                    {-2, -1, 11}, {-2, 1, 11}, {2, 1, 11}, {2, -1, 11}};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(NearVector(corners[i], frustum.GetCorners()[i], 1e-5f)) << "corner " << i;
    // The near and far planes lie at z = 1 and z = 11, so the reference point is halfway, at 6.
    // The near distance checked below is then 6 - 1 = 5, although the projection was made with a
    // near depth of 1.
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 6), frustum.GetReferencePoint(), 1e-5f));
    EXPECT_NEAR(10.0f, frustum.GetDepth(), 1e-5f);
    EXPECT_NEAR(5.0f, frustum.GetNearDistance(), 1e-5f);
}

TEST(MatFrustum, PerspectiveReferenceFrameIsTheEye)
{
    const CMatFrustum frustum(PerspectiveViewProjection());
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, -5), frustum.GetReferencePoint(), 1e-4f));
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 1), frustum.GetForward(), 1e-6f));
    EXPECT_TRUE(NearVector(CMatVector3(0, 1, 0), frustum.GetUp(), 1e-6f));
    EXPECT_TRUE(NearVector(CMatVector3(1, 0, 0), frustum.GetRight(), 1e-6f));
    EXPECT_NEAR(20.0f, frustum.GetDepth(), 1e-3f);
    EXPECT_NEAR(1.0f, frustum.GetNearDistance(), 1e-4f);
    // The field of view enters as a quarter angle: half-width = depth x tan(pi/8).
    const float slope = std::tan(MatPi / 8.0f);
    // Corner 2 is the upper right of the near rectangle, at depth 1, so z is -5 + 1 = -4. Corner 4
    // is the lower left of the far one, at depth 21 and z = 16, where the offsets are 21 times
    // larger and so is the rounding; hence the wider tolerance.
    EXPECT_TRUE(NearVector(CMatVector3(slope, slope, -4), frustum.GetCorners()[2], 1e-4f));
    EXPECT_TRUE(NearVector(CMatVector3(-21 * slope, -21 * slope, 16), frustum.GetCorners()[4], 1e-3f));
    ExpectPlane(frustum.GetPlane(CMatFrustum::PlaneNear), CMatVector3(0, 0, 1), 4, "near");
    ExpectPlane(frustum.GetPlane(CMatFrustum::PlaneFar), CMatVector3(0, 0, -1), 16, "far");
}

TEST(MatFrustum, ClassifiesBoxesAndSpheres)
{
    const CMatFrustum frustum(PerspectiveViewProjection());
    // The result is 0 for wholly inside, 1 for crossing the boundary and 2 for outside.
    struct BoxCase {
        const char* name;
        CMatBox box;
        int32_t result;
    };
    // At depth t from the eye the half-width is about 0.414 t. The top of the frustum is therefore
    // near y = 3.9 at z = 4.5, which the box from y = 3 to 6 straddles, while a box ending at x =
    // -20 is well clear on the left.
    const BoxCase boxes[] = {
        {"in the middle", {{-0.5f, -0.5f, 4.5f}, {0.5f, 0.5f, 5.5f}}, 0},
        {"behind the eye", {{-0.5f, -0.5f, -11}, {0.5f, 0.5f, -10}}, 2},
        {"across the near plane", {{-0.1f, -0.1f, -4.5f}, {0.1f, 0.1f, -3.5f}}, 1},
        {"beyond the far plane", {{-1, -1, 17}, {1, 1, 18}}, 2},
        {"left of it", {{-30, -0.5f, 4.5f}, {-20, 0.5f, 4.5f}}, 2},
        {"across the top", {{-0.5f, 3, 4.5f}, {0.5f, 6, 5.5f}}, 1},
        {"larger than the frustum", {{-100, -100, -100}, {100, 100, 100}}, 1},
    };
    for (const BoxCase& c : boxes) {
        EXPECT_EQ(c.result, frustum.ClassifyBox(c.box)) << c.name;
        EXPECT_EQ(c.result != 2, frustum.IntersectsBox(c.box)) << c.name;
    }

    struct SphereCase {
        const char* name;
        CMatSphere sphere;
        int32_t result;
        int32_t plane;  // the plane that rejects it
    };
    // Each rejected sphere is fully behind one plane only, so the expected index does not depend
    // on the order in which planes are tried. The last sphere has its centre 0.5 inside the near
    // plane with radius 1, so it crosses the plane and nothing rejects it.
    const SphereCase spheres[] = {
        {"in the middle", {{0, 0, 5}, 0.5f}, 0, -1},
        {"behind the near plane", {{0, 0, -6}, 1.0f}, 2, CMatFrustum::PlaneNear},
        {"beyond the far plane", {{0, 0, 20}, 1.0f}, 2, CMatFrustum::PlaneFar},
        {"far left", {{-30, 0, 5}, 1.0f}, 2, CMatFrustum::PlaneLeft},
        {"far below", {{0, -30, 5}, 1.0f}, 2, CMatFrustum::PlaneBottom},
        {"touching the near plane", {{0, 0, -3.5f}, 1.0f}, 1, -1},
    };
    for (const SphereCase& c : spheres) {
        int32_t plane = -1;
        EXPECT_EQ(c.result, frustum.ClassifySphere(c.sphere, &plane)) << c.name;
        EXPECT_EQ(c.plane, plane) << c.name;
        // The output for the rejecting plane is optional, and leaving it out must not change the
        // answer.
        EXPECT_EQ(c.result, frustum.ClassifySphere(c.sphere)) << c.name;
    }
}

// The box and sphere tests take several planes at once: every answer (and the
// rejecting plane) must be the one plane-by-plane evaluation gives, for a
// turned perspective whose planes face every octant, with boxes and spheres
// just inside, exactly on and just outside each plane.
TEST(MatFrustum, BoxAndSphereTestsAgreeWithEachPlaneAlone)
{
    CMatMatrix33 turn;
    MatMatrix33RotationAboutAxis(turn, 0.7f, CMatVector3(0.3f, 1.0f, -0.5f).GetNormalized());
    CMatMatrix44 view;
    // The rotation rows fill the upper 3x3 part and the translation goes in row 3. The fourth
    // column keeps the default identity values, which an affine view needs.
    const CMatVector3* rows[3] = {&turn.row0, &turn.row1, &turn.row2};
    for (int r = 0; r < 3; ++r) {
        view.m[r][0] = rows[r]->x;
        view.m[r][1] = rows[r]->y;
        view.m[r][2] = rows[r]->z;
    }
    view.m[3][0] = 1.5f;
    view.m[3][1] = -2.0f;
    view.m[3][2] = 6.0f;
    CMatMatrix44 projection;
    MatMatrix44PerspectiveFovLH(projection, 1.1f, 1.6f, 0.5f, 40.0f);
    CMatMatrix44 ortho;
    MatMatrix44OrthoLH(ortho, 4.0f, 2.0f, 1.0f, 11.0f);
    // The parallel and default frustums add planes whose normals have zero components, which the
    // turned perspective does not exercise.
    const CMatFrustum frustums[] = {CMatFrustum(Multiply(view, projection)), CMatFrustum(ortho), CMatFrustum()};

    uint32_t seed = 12345;
    // A small generator with a fixed seed, so that failures can be repeated. The unsigned product
    // wraps at 32 bits by definition. Dropping the low 8 bits leaves 24, which a float holds
    // exactly, and dividing by 2^24 gives a fraction from 0 up to but not including 1.
    auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    int outsideBoxes = 0, outsideSpheres = 0, outsideOfFirstFour = 0;
    for (const CMatFrustum& frustum : frustums) {
        std::vector<CMatBox> boxes;
        std::vector<CMatSphere> spheres;
        for (int i = 0; i < 400; ++i) {
            const CMatVector3 centre(next(-30, 30), next(-30, 30), next(-10, 50));
            // Half sizes are never negative, so each minimum stays at or below its maximum. The x
            // half size also serves as the sphere's radius.
            const CMatVector3 half(next(0, 4), next(0, 4), next(0, 4));
            boxes.emplace_back(CMatVector3(centre.x - half.x, centre.y - half.y, centre.z - half.z),
                               CMatVector3(centre.x + half.x, centre.y + half.y, centre.z + half.z));
            spheres.emplace_back(centre, half.x);
        }
        // Each plane's own boundary: the positive corner on the plane, and a
        // step either side; spheres touching it from outside.
        for (int p = 0; p < CMatFrustum::PlaneCount; ++p) {
            const CMatPlane& plane = frustum.GetPlane(p);
            for (float shift : {-1e-3f, 0.0f, 1e-3f}) {
                // For a unit normal this point has signed distance shift from the plane. With
                // normal (0, 0, -1), d = 1 and shift 0.001 it is z = 0.999, just inside the far
                // plane z = 1.
                const CMatVector3 onPlane(plane.normal.x * (-plane.d + shift), plane.normal.y * (-plane.d + shift),
                                          plane.normal.z * (-plane.d + shift));
                const uint32_t octant = frustum.GetOctant(p);
                CMatBox box(onPlane, onPlane);
                // The box extends one unit from onPlane against the normal on every axis, so
                // onPlane is the corner farthest along the normal. That corner alone decides the
                // test: the box is behind the plane only if shift is negative. A set octant bit
                // makes it the maximum on that axis, a clear bit the minimum.
                box.minimum.Set((octant & 4) ? onPlane.x - 1 : onPlane.x, (octant & 2) ? onPlane.y - 1 : onPlane.y,
                                (octant & 1) ? onPlane.z - 1 : onPlane.z);
                box.maximum.Set((octant & 4) ? onPlane.x : onPlane.x + 1, (octant & 2) ? onPlane.y : onPlane.y + 1,
                                (octant & 1) ? onPlane.z : onPlane.z + 1);
                boxes.push_back(box);
                // The centre lies at signed distance shift - 2 and the radius is 2, so the nearest
                // surface point is at distance shift. At shift 0 the sphere touches the plane,
                // which does not count as outside.
                const CMatVector3 away(plane.normal.x * (-plane.d - 2 + shift), plane.normal.y * (-plane.d - 2 + shift),
                                       plane.normal.z * (-plane.d - 2 + shift));
                spheres.emplace_back(away, 2.0f);
            }
        }
        for (const CMatBox& box : boxes) {
            bool expected = true;
            bool behindFirstFour = false;
            for (int p = 0; p < CMatFrustum::PlaneCount; ++p) {
                // The one-plane test serves as the reference: a box is outside the frustum as soon
                // as it lies wholly behind a single plane.
                const bool behind = MatTestBoxByOctant(box, frustum.GetPlane(p), frustum.GetOctant(p)) == MatOutside;
                expected = expected && !behind;
                behindFirstFour = behindFirstFour || (p < 4 && behind);
            }
            ASSERT_EQ(expected, frustum.IntersectsBox(box));
            ASSERT_EQ(expected, frustum.IntersectsBoxInline(box));
            // Asking for 8 planes must give the same answer as checking all the real ones, so
            // whatever fills the spare places may not reject a box.
            ASSERT_EQ(!expected, frustum.BoxBehindPlanesInline<8>(box));
            ASSERT_EQ(behindFirstFour, frustum.BoxBehindPlanesInline<4>(box));
            outsideBoxes += expected ? 0 : 1;
            outsideOfFirstFour += behindFirstFour ? 1 : 0;
        }
        for (const CMatSphere& sphere : spheres) {
            int32_t expected = MatInside, expectedPlane = -1;
            for (int p = 0; p < CMatFrustum::PlaneCount; ++p) {
                const float distance = frustum.GetPlane(p).GetDistance(sphere.center);
                // The first plane in index order that rejects the sphere is the one to report,
                // hence the break. A rejection also overrides an intersection noted at an earlier
                // plane. Being exactly one radius inside a plane still counts as intersecting.
                if (distance < -sphere.radius) {
                    expected = MatOutside;
                    expectedPlane = p;
                    break;
                }
                if (distance <= sphere.radius)
                    expected = MatIntersecting;
            }
            int32_t plane = -1;
            ASSERT_EQ(expected, frustum.ClassifySphere(sphere, &plane));
            ASSERT_EQ(expectedPlane, plane);
            outsideSpheres += expected == MatOutside ? 1 : 0;
        }
    }
    // The fixture reaches both answers.
    EXPECT_GT(outsideBoxes, 100);
    EXPECT_GT(outsideSpheres, 100);
    // Boxes out by the first four planes, and boxes out only by the last
    // two, which a four-plane test must let through.
    EXPECT_GT(outsideOfFirstFour, 0);
    // A box behind one of the first four planes is also counted as outside, so the difference is
    // the number rejected by the last two alone.
    EXPECT_GT(outsideBoxes - outsideOfFirstFour, 0);
}

TEST(MatFrustum, ScaleDepthColumnMovesTheFarPlane)
{
    CMatFrustum frustum(PerspectiveViewProjection());
    frustum.ScaleDepthColumn(50.0f);
    // Measured from the eye at z = -5.
    ExpectPlane(frustum.GetPlane(CMatFrustum::PlaneFar), CMatVector3(0, 0, -1), 45, "far");
    ExpectPlane(frustum.GetPlane(CMatFrustum::PlaneNear), CMatVector3(0, 0, 1), 4, "near unchanged");
    for (int i = 4; i < 8; ++i)
        EXPECT_NEAR(45.0f, frustum.GetCorners()[i].z, 2e-3f) << "corner " << i;
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, -5), frustum.GetReferencePoint(), 1e-3f));
    EXPECT_EQ(2, frustum.ClassifyBox(CMatBox(CMatVector3(-1, -1, 46), CMatVector3(1, 1, 47))));
    EXPECT_EQ(0, frustum.ClassifyBox(CMatBox(CMatVector3(-1, -1, 40), CMatVector3(1, 1, 41))));
}

CMatVector3 Minus(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

// An eye at (30, 12, -8) turned by yaw 0.7 and tilted down by 0.4.
CMatMatrix44 TurnedView()
{
    const float yaw = 0.7f, pitch = 0.4f;
    // Forward and right are perpendicular unit vectors by construction, so their cross product
    // needs no normalising. With both angles at 0 the axes are +z, +x and +y.
    const CMatVector3 forward(std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch));
    const CMatVector3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
    const CMatVector3 up = forward.Cross(right);
    const CMatVector3 eye(30.0f, 12.0f, -8.0f);
    CMatMatrix44 view;
    const CMatVector3 axes[3] = {right, up, forward};
    // Each axis fills a column, so a row vector times the matrix gives its components along right,
    // up and forward. The last row subtracts the eye's own components, which sends the eye to the
    // origin.
    for (int c = 0; c < 3; ++c) {
        view.m[0][c] = axes[c].x;
        view.m[1][c] = axes[c].y;
        view.m[2][c] = axes[c].z;
        view.m[3][c] = -eye.Dot(axes[c]);
    }
    return view;
}

// The turned view through a perspective of depth range 0.5 to far, with the
// projection's m33 as given.
CMatMatrix44 TurnedViewProjection(float m33, float far = 80.0f)
{
    CMatMatrix44 projection;
    MatMatrix44PerspectiveFovLH(projection, 1.9f, 1.6f, 0.5f, far);
    projection.m[3][3] = m33;
    return Multiply(TurnedView(), projection);
}

// The far rectangle moves out along the frustum's own edges to the asked
// depth from the reference point; the near rectangle, the apex and the
// corner pairing stay. With m33 1 the apex lies a unit behind the eye, and
// the depth is counted from there.
TEST(MatFrustum, SetFarDistanceMovesTheFarRectangleOfATurnedCameraAlongItsEdges)
{
    for (const float m33 : {0.0f, 1.0f}) {
        const CMatFrustum before(TurnedViewProjection(m33));
        CMatFrustum frustum;
        frustum.Assign(before);
        frustum.SetFarDistance(500.0f);
        // Taken from the untouched copy, so that every comparison below is against the state
        // before the far plane moved.
        const CMatVector3 apex = before.GetReferencePoint();
        const CMatVector3& forward = before.GetForward();
        EXPECT_TRUE(NearVector(apex, frustum.GetReferencePoint(), 2e-3f)) << m33;
        for (int i = 0; i < 4; ++i) {
            const CMatVector3& nearCorner = frustum.GetCorners()[i];
            const CMatVector3 out = Minus(frustum.GetCorners()[i + 4], apex);
            EXPECT_TRUE(NearVector(before.GetCorners()[i], nearCorner, 1e-3f)) << m33 << " corner " << i;
            // The depth is the component along forward. A corner's straight distance from the apex
            // is longer than 500, because it also lies off the axis.
            EXPECT_NEAR(500.0f, out.Dot(forward), 0.1f) << m33 << " corner " << i + 4;
            // On the ray from the apex through the paired near corner, and
            // on the one through the old far corner.
            for (const CMatVector3& through : {nearCorner, before.GetCorners()[i + 4]}) {
                const CMatVector3 along = Minus(through, apex).GetNormalized();
                // The cross product with a unit vector has the length of the corner's distance
                // from that line. It would also be zero behind the apex, so the dot product below
                // confirms the right direction.
                EXPECT_NEAR(0.0f, out.Cross(along).Length(), 0.05f) << m33 << " corner " << i + 4;
                EXPECT_GT(out.Dot(along), 0.0f) << m33 << " corner " << i + 4;
            }
        }
        ExpectPlane(frustum.GetPlane(CMatFrustum::PlaneNear), before.GetPlane(CMatFrustum::PlaneNear).normal,
                    before.GetPlane(CMatFrustum::PlaneNear).d, "near unchanged");
    }

    // Without the apex offset it is the frustum of the same camera made with
    // its far distance at 500.
    CMatFrustum moved(TurnedViewProjection(0.0f));
    moved.SetFarDistance(500.0f);
    const CMatFrustum direct(TurnedViewProjection(0.0f, 500.0f));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(NearVector(direct.GetCorners()[i], moved.GetCorners()[i], 0.05f)) << "corner " << i;
}

// Both ways of copying must carry the derived planes, octants, corners and reference point along
// with the matrix. The tolerance of 0 allows no difference, as would appear if values were worked
// out again with other rounding.
TEST(MatFrustum, CopiesCarryEverything)
{
    const CMatFrustum source(PerspectiveViewProjection());
    CMatFrustum assigned;
    assigned.Assign(source);
    CMatFrustum copied;
    copied.CopyFrom(source);
    for (const CMatFrustum* copy : {&assigned, &copied}) {
        EXPECT_TRUE(NearMatrix(source.GetViewProjection(), copy->GetViewProjection(), 0.0f));
        for (int i = 0; i < CMatFrustum::PlaneCount; ++i) {
            EXPECT_TRUE(NearVector(source.GetPlane(i).normal, copy->GetPlane(i).normal, 0.0f));
            EXPECT_EQ(source.GetOctant(i), copy->GetOctant(i));
        }
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(NearVector(source.GetCorners()[i], copy->GetCorners()[i], 0.0f));
        EXPECT_TRUE(NearVector(source.GetReferencePoint(), copy->GetReferencePoint(), 0.0f));
    }
    // Setting a new matrix on a frustum already in use must replace the derived state too: the
    // reference point moves from the eye at z = -5 to the midpoint of the unit clip volume.
    assigned.SetFromMatrix(CMatMatrix44::Identity);
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 0.5f), assigned.GetReferencePoint(), 0.0f));
}

}  // namespace
