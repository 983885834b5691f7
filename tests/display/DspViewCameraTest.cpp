// The view camera's matrices, the pick ray and the box helpers.
#include "display/DspViewCamera.h"

#include <gtest/gtest.h>

#include "display/DspGeometry.h"

namespace {

TEST(DspViewCamera, PickRayThroughPixels)
{
    CDspViewCamera camera;
    camera.SetViewportSize(640, 480);
    CMatMatrix44 projection;
    projection.m[0][0] = 1.0f;
    projection.m[1][1] = 1.333f;
    camera.SetProjectionMatrix(projection);
    camera.SetCameraTransform(CMatMatrix43());
    struct Case {
        float x, y;
        CMatVector3 expected;
    };
    const Case cases[] = {
        {320, 240, {0, 0, 1}},
        {0, 0, {-1, 1.0f / 1.333f, 1}},
        {640, 480, {1, -1.0f / 1.333f, 1}},
    };
    for (const Case& c : cases) {
        CMatVector3 direction;
        camera.GetPickRayDirection(direction, c.x, c.y);
        EXPECT_NEAR(c.expected.x, direction.x, 1e-5f) << c.x;
        EXPECT_NEAR(c.expected.y, direction.y, 1e-3f) << c.x;
        EXPECT_NEAR(c.expected.z, direction.z, 1e-5f) << c.x;
    }
    // A camera turned a quarter about y: its forward axis is world +x.
    camera.SetCameraTransform(CMatMatrix43(CMatVector3(0, 0, -1), CMatVector3(0, 1, 0), CMatVector3(1, 0, 0),
                                           CMatVector3(5, 6, 7)));
    CMatVector3 direction;
    camera.GetPickRayDirection(direction, 0, 240);
    EXPECT_NEAR(1.0f, direction.x, 1e-5f);
    EXPECT_NEAR(1.0f, direction.z, 1e-5f);
}

TEST(DspViewCamera, InverseViewProjectionUndoesTheViewProjection)
{
    CDspViewCamera camera;
    CMatMatrix44 projection;
    MatMatrix44PerspectiveFovLH(projection, 1.2f, 1.5f, 0.5f, 300.0f);
    camera.SetProjectionMatrix(projection);
    CMatMatrix33 rotation;
    MatMatrix33FromEulerAngles(rotation, CMatVector3(0.3f, -0.7f, 0.2f));
    camera.SetCameraTransform(CMatMatrix43(rotation, CMatVector3(10, -4, 3)));
    CMatMatrix44 product;
    DspMultiplyMatrix44(product, camera.inverseViewProjection, camera.viewProjection);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(i == j ? 1.0f : 0.0f, product.m[i][j], 1e-4f) << i << j;
    // The camera position lands on clip x = y = 0.
    const CMatVector3 ahead = camera.camera.TransformPoint(CMatVector3(0, 0, 50));
    const CMatMatrix44& vp = camera.viewProjection;
    const float w = ahead.x * vp.m[0][3] + ahead.y * vp.m[1][3] + ahead.z * vp.m[2][3] + vp.m[3][3];
    EXPECT_NEAR(0.0f, (ahead.x * vp.m[0][0] + ahead.y * vp.m[1][0] + ahead.z * vp.m[2][0] + vp.m[3][0]) / w, 1e-4f);
}

TEST(DspViewCamera, InverseObjectViewGoesFromCameraToObjectSpace)
{
    CDspViewCamera camera;
    camera.SetCameraTransform(CMatMatrix43(CMatMatrix33(), CMatVector3(1, 2, 3)));
    camera.world = CMatMatrix43(CMatVector3(0, 1, 0), CMatVector3(-1, 0, 0), CMatVector3(0, 0, 1),
                                CMatVector3(4, 0, 0));
    CMatMatrix43 inverse;
    camera.GetInverseObjectView(inverse);
    // Object point (1, 0, 0) is world (4, 1, 0), camera (3, -1, -3).
    const CMatVector3 back = inverse.TransformPoint(CMatVector3(3, -1, -3));
    EXPECT_NEAR(1.0f, back.x, 1e-5f);
    EXPECT_NEAR(0.0f, back.y, 1e-5f);
    EXPECT_NEAR(0.0f, back.z, 1e-5f);
}

TEST(DspViewCamera, WorldMatrixRegistersAreTheTransposedRows)
{
    const CMatMatrix43 t(CMatVector3(1, 2, 3), CMatVector3(4, 5, 6), CMatVector3(7, 8, 9), CMatVector3(10, 11, 12));
    float registers[12];
    DspTransposeWorldMatrix(t, registers);
    const float expected[12] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(expected[i], registers[i]) << i;
}

TEST(DspGeometry, BoxPointDistance)
{
    const CMatBox box(CMatVector3(0, 0, 0), CMatVector3(2, 2, 2));
    struct Case {
        CMatVector3 point;
        float distance;
    };
    const Case cases[] = {
        {{4, 1, 1}, 2.0f}, {{1, 1, 1}, 0.0f}, {{-3, 1, 1}, 3.0f}, {{5, 6, 1}, 5.0f}, {{1.5f, 0.5f, 1.9f}, 0.0f},
        {{2, 2, 2}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.distance, DspBoxPointDistance(box, c.point), 1e-5f) << c.point.x << " " << c.point.y;
}

TEST(DspGeometry, PlaneSections)
{
    const CMatBox box(CMatVector3(0, 0, 0), CMatVector3(2, 2, 2));
    CMatVector3 points[6];
    const uint32_t middle = DspBoxPlaneSection(box, CMatPlane(0, 0, 1, -1), points);
    ASSERT_EQ(4u, middle);
    for (uint32_t i = 0; i < middle; ++i) {
        EXPECT_NEAR(1.0f, points[i].z, 1e-5f);
        EXPECT_TRUE(points[i].x == 0.0f || points[i].x == 2.0f);
        EXPECT_TRUE(points[i].y == 0.0f || points[i].y == 2.0f);
    }
    for (const CMatPlane& face : {CMatPlane(0, 0, 1, 0), CMatPlane(1, 0, 0, -2), CMatPlane(0, -1, 0, 0)}) {
        const uint32_t count = DspBoxPlaneSection(box, face, points);
        EXPECT_LE(count, 6u);
        EXPECT_GE(count, 4u);
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t j = i + 1; j < count; ++j) {
                const CMatVector3 d(points[i].x - points[j].x, points[i].y - points[j].y, points[i].z - points[j].z);
                EXPECT_GT(d.Dot(d), 1e-7f) << "points " << i << " and " << j << " coincide";
            }
    }
    EXPECT_EQ(0u, DspBoxPlaneSection(box, CMatPlane(0, 0, 1, -5), points));
    // A slanted plane cutting three edges at one corner.
    const uint32_t corner = DspBoxPlaneSection(box, MatNormalizePlane(1, 1, 1, -1), points);
    EXPECT_EQ(3u, corner);
}

TEST(DspGeometry, ProjectedRectanglesAreOrdered)
{
    const CMatBox box(CMatVector3(-1, -1, 2), CMatVector3(1, 1, 4));
    CMatMatrix44 projection;
    MatMatrix44PerspectiveFovLH(projection, 1.0f, 1.0f, 0.1f, 100.0f);
    const CMatRect ahead = DspProjectBoxToScreenRect(box, projection);
    EXPECT_LT(ahead.left, 0.0f);
    EXPECT_GT(ahead.right, 0.0f);
    EXPECT_NEAR(-ahead.left, ahead.right, 1e-5f);
    const CMatBox behind(CMatVector3(-1, -1, -6), CMatVector3(1, 2, -4));
    const CMatRect rect = DspProjectBoxToScreenRect(behind, projection);
    EXPECT_LE(rect.left, rect.right);
    EXPECT_LE(rect.top, rect.bottom);
    CMatRect reversed(5, 6, 1, 2);
    DspOrderRect(reversed);
    EXPECT_EQ(1.0f, reversed.left);
    EXPECT_EQ(6.0f, reversed.bottom);
}

}  // namespace
