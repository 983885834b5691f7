// The hot math paths in their scalar form: culling boxes and spheres against
// a view frustum, transforming points, and a segment against a mesh; each
// beside the same maths written plainly over bare floats (the textbook
// corner test, the eight corners, Moller-Trumbore with a division after the
// library's test for triangles behind the origin), which gives the same
// answers on the same data.
// goal: 1.25x BM_PlainClassifyBox for BM_FrustumClassifyBox
// goal: 1.25x BM_PlainIntersectsBox for BM_FrustumIntersectsBox
// goal: 1.25x BM_PlainClassifySphere for BM_FrustumClassifySphere
// goal: 1.25x BM_PlainTransformBox for BM_TransformBox
// goal: 1.25x BM_PlainRayTriangles for BM_RayTriangles
#include "math/MatFrustum.h"
#include "math/MatIntersect.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Boxes per pass. The spheres are made one per box, so both kinds of culling test handle the same
// number of objects.
constexpr size_t kObjects = 4096;

CMatFrustum MakeFrustum()
{
    CMatMatrix44 projection;
    MatMatrix44PerspectiveFovLH(projection, 2.0f, 16.0f / 9.0f, 1.0f, 500.0f);
    // This must precede the CMatFrustum constructor, which takes the matrix as it stands. With 0
    // here, the homogeneous w has no constant term, as in any perspective projection.
    projection.m[3][3] = 0.0f;
    return CMatFrustum(projection);
}

std::vector<CMatBox> MakeBoxes()
{
    // The fixed seed gives every caller the same boxes, which lets separate benchmarks be
    // compared. The order in which function arguments draw numbers is the compiler's choice, so
    // the boxes may differ between compilers but not within one build.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-300.0f, 300.0f);
    std::uniform_real_distribution<float> size(0.5f, 20.0f);
    std::vector<CMatBox> boxes;
    for (size_t i = 0; i < kObjects; ++i) {
        // The low corner lies in about -300 to 300 in x, -60 to 60 in y and -50 to 550 in z. With
        // the clip distances at 1 and 500, some boxes fall in front of the near plane or beyond
        // the far one, so the early exits get exercised.
        const CMatVector3 low(position(random), position(random) * 0.2f, position(random) + 250.0f);
        // Sizes are at least 0.5, so the maximum stays above the minimum on each axis, which the
        // corner choice in the plain tests relies on.
        boxes.emplace_back(low, CMatVector3(low.x + size(random), low.y + size(random), low.z + size(random)));
    }
    return boxes;
}

// The frustum's planes as bare floats: a, b, c, d each.
struct SPlainPlanes {
    float p[CMatFrustum::PlaneCount][4];
    // Copies the planes once, before timing, in the library's order and with its signs. The plain
    // tests read a negative distance as outside, so the normals have to point into the frustum.
    explicit SPlainPlanes(const CMatFrustum& frustum)
    {
        for (int i = 0; i < CMatFrustum::PlaneCount; ++i) {
            const CMatPlane& plane = frustum.GetPlane(i);
            p[i][0] = plane.normal.x;
            p[i][1] = plane.normal.y;
            p[i][2] = plane.normal.z;
            p[i][3] = plane.d;
        }
    }
};

// The textbook box test: per plane the corner farthest along the normal
// (outside when behind) and the nearest (inside when in front of all).
int32_t PlainClassifyBox(const SPlainPlanes& planes, const float* lo, const float* hi, bool classify)
{
    // The answer is 0 for inside all planes, 1 for crossing or touching at least one, and 2 for
    // outside. For a plane with normal (0, 0, 1) and d = -1, a box with z from 0 to 3 has far = 2
    // and near = -1, giving 1; with z from -2 to 0, far = -1 gives 2.
    int32_t result = 0;
    for (const auto& p : planes.p) {
        const float far = p[0] * (p[0] >= 0.0f ? hi[0] : lo[0]) + p[1] * (p[1] >= 0.0f ? hi[1] : lo[1]) +
                          p[2] * (p[2] >= 0.0f ? hi[2] : lo[2]) + p[3];
        // One plane with the whole box behind it settles the answer. A box that is outside the
        // frustum but not wholly behind any single plane is still reported as 1.
        if (far < 0.0f)
            return 2;
        // Without classify the near corner is skipped and the result is just 0 or 2, so callers
        // passing false may only ask whether it is 2.
        if (classify) {
            const float near = p[0] * (p[0] >= 0.0f ? lo[0] : hi[0]) + p[1] * (p[1] >= 0.0f ? lo[1] : hi[1]) +
                               p[2] * (p[2] >= 0.0f ? lo[2] : hi[2]) + p[3];
            // A near corner exactly on the plane counts as crossing. The loop goes on, because a
            // later plane can still put the box outside.
            if (!(near > 0.0f))
                result = 1;
        }
    }
    return result;
}

std::vector<float> BoxFloats(const std::vector<CMatBox>& boxes)
{
    // Six floats per box, minimum then maximum: box i starts at 6 * i and its high corner at 6 * i
    // + 3. The benchmark loops depend on this layout and step by 6.
    std::vector<float> floats;
    for (const CMatBox& box : boxes) {
        floats.insert(floats.end(), {box.minimum.x, box.minimum.y, box.minimum.z, box.maximum.x, box.maximum.y,
                                     box.maximum.z});
    }
    return floats;
}

// Both sides must answer alike, or the comparison means nothing.
void Require(bool same, const char* what)
{
    // Aborting ends the whole benchmark program, also in builds where assert is compiled out.
    if (!same) {
        std::fprintf(stderr, "%s: the plain version answers otherwise\n", what);
        std::abort();
    }
}

void BM_PlainClassifyBox(benchmark::State& state)
{
    const CMatFrustum frustum = MakeFrustum();
    const SPlainPlanes planes(frustum);
    const std::vector<CMatBox> boxes = MakeBoxes();
    const std::vector<float> floats = BoxFloats(boxes);
    // Each box is compared with the library before the timed loop starts, so the check costs no
    // measured time.
    for (size_t i = 0; i < boxes.size(); ++i) {
        Require(PlainClassifyBox(planes, &floats[6 * i], &floats[6 * i + 3], true) == frustum.ClassifyBox(boxes[i]),
                "ClassifyBox");
    }
    for (auto _ : state) {
        int32_t sum = 0;
        for (size_t i = 0; i < floats.size(); i += 6)
            sum += PlainClassifyBox(planes, &floats[i], &floats[i + 3], true);
        // Handing the sum to DoNotOptimize keeps the compiler from dropping the classification
        // loop as unused work.
        benchmark::DoNotOptimize(sum);
    }
    // Counts boxes rather than passes, so the reported rate is boxes per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_PlainClassifyBox);

void BM_PlainIntersectsBox(benchmark::State& state)
{
    const CMatFrustum frustum = MakeFrustum();
    const SPlainPlanes planes(frustum);
    const std::vector<CMatBox> boxes = MakeBoxes();
    const std::vector<float> floats = BoxFloats(boxes);
    for (size_t i = 0; i < boxes.size(); ++i) {
        // The library gives a bool here, so inside and crossing boxes both have to match true, and
        // outside ones false.
        Require((PlainClassifyBox(planes, &floats[6 * i], &floats[6 * i + 3], false) != 2) ==
                    frustum.IntersectsBox(boxes[i]),
                "IntersectsBox");
    }
    for (auto _ : state) {
        int32_t visible = 0;
        for (size_t i = 0; i < floats.size(); i += 6)
            visible += PlainClassifyBox(planes, &floats[i], &floats[i + 3], false) != 2 ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_PlainIntersectsBox);

void BM_FrustumClassifyBox(benchmark::State& state)
{
    const CMatFrustum frustum = MakeFrustum();
    const std::vector<CMatBox> boxes = MakeBoxes();
    for (auto _ : state) {
        int32_t sum = 0;
        // Walks the CMatBox objects themselves, not the flat floats. The comparison of answers is
        // made in BM_PlainClassifyBox.
        for (const CMatBox& box : boxes)
            sum += frustum.ClassifyBox(box);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_FrustumClassifyBox);

void BM_FrustumIntersectsBox(benchmark::State& state)
{
    const CMatFrustum frustum = MakeFrustum();
    const std::vector<CMatBox> boxes = MakeBoxes();
    for (auto _ : state) {
        int32_t visible = 0;
        // Adding up the hits makes every answer count towards the result, so no call can be
        // skipped.
        for (const CMatBox& box : boxes)
            visible += frustum.IntersectsBox(box) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_FrustumIntersectsBox);

void BM_FrustumClassifySphere(benchmark::State& state)
{
    const CMatFrustum frustum = MakeFrustum();
    std::vector<CMatSphere> spheres;
    // Each sphere encloses its box: same centre, and a radius of half the diagonal. A box of 3 x 4
    // x 12 has a diagonal of 13 and gets radius 6.5.
    for (const CMatBox& box : MakeBoxes())
        spheres.emplace_back(box.GetCenter(), box.GetSize().Length() * 0.5f);
    for (auto _ : state) {
        int32_t sum = 0;
        for (const CMatSphere& sphere : spheres)
            sum += frustum.ClassifySphere(sphere);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(spheres.size()));
}
BENCHMARK(BM_FrustumClassifySphere);

int32_t PlainClassifySphere(const SPlainPlanes& planes, const float* sphere)
{
    int32_t result = 0;
    for (const auto& p : planes.p) {
        // This is a true distance only if the plane normals have unit length; otherwise it could
        // not be compared with the radius.
        const float distance = p[0] * sphere[0] + p[1] * sphere[1] + p[2] * sphere[2] + p[3];
        if (distance < -sphere[3])
            return 2;
        // Touching counts as crossing on both sides. With radius 2, a distance of -3 returns 2,
        // distances of -2 and 2 set 1, and 2.5 leaves the result as it was.
        if (distance <= sphere[3])
            result = 1;
    }
    return result;
}

void BM_PlainClassifySphere(benchmark::State& state)
{
    const CMatFrustum frustum = MakeFrustum();
    const SPlainPlanes planes(frustum);
    std::vector<float> spheres;
    for (const CMatBox& box : MakeBoxes()) {
        const CMatSphere sphere(box.GetCenter(), box.GetSize().Length() * 0.5f);
        spheres.insert(spheres.end(), {sphere.center.x, sphere.center.y, sphere.center.z, sphere.radius});
        // The last four floats are the sphere just added. The address is taken after the insert,
        // so a reallocation cannot leave it stale.
        Require(PlainClassifySphere(planes, &spheres[spheres.size() - 4]) == frustum.ClassifySphere(sphere),
                "ClassifySphere");
    }
    for (auto _ : state) {
        int32_t sum = 0;
        for (size_t i = 0; i < spheres.size(); i += 4)
            sum += PlainClassifySphere(planes, &spheres[i]);
        benchmark::DoNotOptimize(sum);
    }
    // Four floats make up one sphere, hence the division.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(spheres.size() / 4));
}
BENCHMARK(BM_PlainClassifySphere);

// The eight corners through a 4 x 3 matrix of bare floats (rows x, y, z and
// the translation), then their bounds.
void PlainTransformBox(float* out, const float* lo, const float* hi, const float (&m)[4][3])
{
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of corner choose low or high per axis: corner 5 is binary 101, so high x, low y
        // and high z. Counting from 0 to 7 visits each corner once.
        const float x = (corner & 1) ? hi[0] : lo[0];
        const float y = (corner & 2) ? hi[1] : lo[1];
        const float z = (corner & 4) ? hi[2] : lo[2];
        for (int k = 0; k < 3; ++k) {
            // The point is a row vector: x, y and z scale the first three rows, and the fourth row
            // adds the translation.
            const float v = x * m[0][k] + y * m[1][k] + z * m[2][k] + m[3][k];
            // Corner 0 seeds both bounds, so out needs no initial values and nothing from the
            // previous box carries over.
            out[k] = corner == 0 ? v : std::min(out[k], v);
            out[3 + k] = corner == 0 ? v : std::max(out[3 + k], v);
        }
    }
}

void BM_PlainTransformBox(benchmark::State& state)
{
    CMatMatrix33 rotation;
    MatMatrix33FromEulerAngles(rotation, CMatVector3(0.3f, 0.7f, -0.2f));
    const CMatMatrix43 matrix(rotation, CMatVector3(5, 6, 7));
    // Laid out row by row as PlainTransformBox indexes it, with the translation last.
    const float m[4][3] = {{matrix.row0.x, matrix.row0.y, matrix.row0.z},
                           {matrix.row1.x, matrix.row1.y, matrix.row1.z},
                           {matrix.row2.x, matrix.row2.y, matrix.row2.z},
                           {matrix.row3.x, matrix.row3.y, matrix.row3.z}};
    const std::vector<CMatBox> boxes = MakeBoxes();
    const std::vector<float> floats = BoxFloats(boxes);
    float out[6];
    for (size_t i = 0; i < boxes.size(); ++i) {
        CMatBox transformed;
        boxes[i].Transform(transformed, matrix);
        PlainTransformBox(out, &floats[6 * i], &floats[6 * i + 3], m);
        // The bounds must match exactly, without a tolerance. Reordering the additions in
        // PlainTransformBox can change the rounding and trip this check.
        Require(out[0] == transformed.minimum.x && out[1] == transformed.minimum.y && out[2] == transformed.minimum.z &&
                    out[3] == transformed.maximum.x && out[4] == transformed.maximum.y && out[5] == transformed.maximum.z,
                "TransformBox");
    }
    for (auto _ : state) {
        for (size_t i = 0; i < floats.size(); i += 6) {
            PlainTransformBox(out, &floats[i], &floats[i + 3], m);
            // Each box overwrites out, so it is consumed per box; otherwise the compiler could
            // drop the work for all but the last.
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_PlainTransformBox);

void BM_TransformBox(benchmark::State& state)
{
    CMatMatrix33 rotation;
    // The angles and the translation repeat those of BM_PlainTransformBox and have to stay equal
    // for the two times to be comparable.
    MatMatrix33FromEulerAngles(rotation, CMatVector3(0.3f, 0.7f, -0.2f));
    const CMatMatrix43 m(rotation, CMatVector3(5, 6, 7));
    const std::vector<CMatBox> boxes = MakeBoxes();
    CMatBox out;
    for (auto _ : state) {
        for (const CMatBox& box : boxes) {
            box.Transform(out, m);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_TransformBox);

// A grid mesh of 2 x 32 x 32 triangles near the plane z = 5, four floats per
// vertex, and a segment through it from z = 0 to z = 100.
struct SGridMesh {
    // 33 vertices per side make 32 cells: 1,089 vertices, 2,048 triangles and 6,144 indices. The
    // highest index, 1088, fits in uint16_t.
    static constexpr int kSide = 33;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    // The direction carries the full length of the segment, so a parameter of 1 is its far end. It
    // runs parallel to z through cell (16, 16), away from any edge, and meets the mesh at z =
    // 7.704, a parameter of 0.07704.
    CMatRay ray{CMatVector3(16.3f, 16.6f, 0.0f), CMatVector3(0.0f, 0.0f, 100.0f)};
    SGridMesh()
    {
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x)
                vertices.insert(vertices.end(), {float(x), float(y), 5.0f + 0.01f * float(x * y), 1.0f});
        }
        for (int y = 0; y + 1 < kSide; ++y) {
            for (int x = 0; x + 1 < kSide; ++x) {
                // The index of the cell's low corner. The first cell gives triangles (0, 1, 33)
                // and (1, 34, 33), which share the diagonal from 1 to 33 and have the same
                // winding.
                const uint16_t i = uint16_t(y * kSide + x);
                indices.insert(indices.end(), {i, uint16_t(i + 1), uint16_t(i + kSide), uint16_t(i + 1),
                                               uint16_t(i + kSide + 1), uint16_t(i + kSide)});
            }
        }
    }
    uint32_t Triangles() const { return uint32_t(indices.size() / 3); }
};

// Moller-Trumbore over the indexed triangles: the nearest segment parameter
// in [0, 1], or -1 for none.
float PlainRayTriangles(const float* o, const float* d, const float* vertices, const uint16_t* indices,
                        uint32_t triangles)
{
    // A negative value stands for no hit so far, which is unambiguous because accepted parameters
    // are never below 0.
    float best = -1.0f;
    for (uint32_t t = 0; t < triangles; ++t) {
        // Vertices are four floats apart. The fourth is skipped over and never read here.
        const float* a = vertices + 4 * indices[3 * t];
        const float* b = vertices + 4 * indices[3 * t + 1];
        const float* c = vertices + 4 * indices[3 * t + 2];
        // As the library does: a triangle wholly behind the origin is passed over.
        if ((a[0] - o[0]) * d[0] + (a[1] - o[1]) * d[1] + (a[2] - o[2]) * d[2] < 0.0f &&
            (b[0] - o[0]) * d[0] + (b[1] - o[1]) * d[1] + (b[2] - o[2]) * d[2] < 0.0f &&
            (c[0] - o[0]) * d[0] + (c[1] - o[1]) * d[1] + (c[2] - o[2]) * d[2] < 0.0f)
            continue;
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        // For the triangle hit in SGridMesh, e1 = (1, 0, 0.16) and e2 = (0, 1, 0.16), so p =
        // (-100, 0, 0) and det = -100. Either sign is accepted, so triangles are hit from both
        // faces.
        const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        // Zero means the segment is parallel to the triangle or the triangle has no area. Leaving
        // here also avoids the division by zero below.
        if (det == 0.0f)
            continue;
        const float inverse = 1.0f / det;
        const float w[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
        // u and v are the weights of b and c. In the grid example w = (0.3, 0.6, -7.56), so u =
        // -30 / -100 = 0.3.
        const float u = (w[0] * p[0] + w[1] * p[1] + w[2] * p[2]) * inverse;
        if (u < 0.0f || u > 1.0f)
            continue;
        const float q[3] = {w[1] * e1[2] - w[2] * e1[1], w[2] * e1[0] - w[0] * e1[2], w[0] * e1[1] - w[1] * e1[0]};
        const float v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inverse;
        // The point is inside only if both weights are at least 0 and add up to at most 1. Here v
        // = 0.6 and the sum of 0.9 passes; edges count as inside.
        if (v < 0.0f || u + v > 1.0f)
            continue;
        const float s = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inverse;
        // Both ends of the segment count. At equal parameters the earlier triangle stays, so only
        // a strictly nearer hit replaces best.
        if (s >= 0.0f && s <= 1.0f && (best < 0.0f || s < best))
            best = s;
    }
    return best;
}

void BM_PlainRayTriangles(benchmark::State& state)
{
    const SGridMesh mesh;
    const float o[3] = {mesh.ray.origin.x, mesh.ray.origin.y, mesh.ray.origin.z};
    const float d[3] = {mesh.ray.direction.x, mesh.ray.direction.y, mesh.ray.direction.z};
    SMatLineHit hit;
    MatIntersectRayTriangles(mesh.Triangles(), hit, mesh.ray, mesh.vertices.data(), mesh.indices.data());
    const float plain = PlainRayTriangles(o, d, mesh.vertices.data(), mesh.indices.data(), mesh.Triangles());
    // The library reports its hit as a fraction, so it is divided only after hit.hit has been
    // tested. The two sides round differently, hence a tolerance: 1e-5 of a segment 100 long is
    // 0.001 units.
    Require(hit.hit && plain >= 0.0f && std::fabs(plain - hit.numerator / hit.denominator) < 1e-5f, "RayTriangles");
    for (auto _ : state) {
        float s = PlainRayTriangles(o, d, mesh.vertices.data(), mesh.indices.data(), mesh.Triangles());
        benchmark::DoNotOptimize(s);
    }
    // Items are triangles, not segments: one pass tests a single segment against all 2,048.
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh.Triangles());
}
BENCHMARK(BM_PlainRayTriangles);

void BM_RayTriangles(benchmark::State& state)
{
    const SGridMesh mesh;
    SMatLineHit hit;
    for (auto _ : state) {
        // Calls the library with the same mesh and segment as the plain benchmark, and leaves its
        // hit as a fraction, so no final division is timed here.
        MatIntersectRayTriangles(mesh.Triangles(), hit, mesh.ray, mesh.vertices.data(), mesh.indices.data());
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh.Triangles());
}
BENCHMARK(BM_RayTriangles);

}  // namespace
