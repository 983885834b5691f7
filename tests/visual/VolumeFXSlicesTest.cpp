#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "visual/VolumeFX.h"

using namespace Visual::VolumeFX;

namespace {

struct SliceCase {
    CMatVector3 size;
    CMatVector3 direction;
    uint32_t count;
};

std::vector<float> Slices(const SliceCase& c, CTemplate::ESliceBuild build, float* thickness = nullptr)
{
    // One slice's room more, which the slicer must leave alone.
    std::vector<float> out(18 * (size_t(c.count) + 1), -7.0f);
    const float t = CTemplate::FillCameraSlices(c.size, c.direction, c.count, out.data(), build);
    for (size_t k = 18 * size_t(c.count); k < out.size(); ++k)
        if (out[k] != -7.0f) {
            ADD_FAILURE() << "written past the last slice, " << c.count << " slices";
            break;
        }
    out.resize(18 * size_t(c.count));
    if (thickness)
        *thickness = t;
    return out;
}

std::string Describe(const SliceCase& c, uint32_t slice)
{
    char text[200];
    std::snprintf(text, sizeof(text), "size (%g, %g, %g) direction (%.9g, %.9g, %.9g) slice %u of %u", c.size.x,
                  c.size.y, c.size.z, c.direction.x, c.direction.y, c.direction.z, slice, c.count);
    return text;
}

// A slice's ring: its vertices before the padding, which repeats the first.
uint32_t RingSize(const float* slice)
{
    uint32_t m = 6;
    while (m > 1 && std::memcmp(slice + 3 * (m - 1), slice, 3 * sizeof(float)) == 0)
        --m;
    return m;
}

// Empty when the slice is the ring of `plain` started at any of its points,
// up to rounding, padded with its own first vertex; else what differs.
std::string RingDifference(const float* slice, const float* plain)
{
    const uint32_t m = RingSize(plain);
    for (uint32_t k = m; k < 6; ++k)
        if (std::memcmp(slice + 3 * k, slice, 3 * sizeof(float)) != 0)
            return "vertex " + std::to_string(k) + " of a ring of " + std::to_string(m) + " is not its first";
    for (uint32_t start = 0; start < m; ++start) {
        bool same = true;
        for (uint32_t j = 0; j < m && same; ++j)
            for (uint32_t c = 0; c < 3 && same; ++c)
                same = std::fabs(slice[3 * j + c] - plain[3 * ((j + start) % m) + c]) <= 2e-6f;
        if (same)
            return {};
    }
    return "not the ring of " + std::to_string(m) + " points cut one by one from any start";
}

std::string Both(const float* slice, const float* plain)
{
    std::string both;
    for (uint32_t j = 0; j < 18; ++j)
        both += std::to_string(slice[j]) + "/" + std::to_string(plain[j]) + (j % 3 == 2 ? "\n" : " ");
    return both;
}

void ExpectSameSlices(const SliceCase& c, CTemplate::ESliceBuild build);

// The quick slices, with wide registers or without, hold the rings of the
// slices cut and sorted one by one: the same points in the same cyclic
// order, up to rounding, each possibly started at another of its points.
void ExpectSameSlices(const SliceCase& c)
{
    for (CTemplate::ESliceBuild build : {CTemplate::ESliceBuild::Quick, CTemplate::ESliceBuild::QuickPortable})
        ExpectSameSlices(c, build);
}

void ExpectSameSlices(const SliceCase& c, CTemplate::ESliceBuild build)
{
    float quickThickness = 0.0f, plainThickness = 0.0f;
    const std::vector<float> quick = Slices(c, build, &quickThickness);
    const std::vector<float> plain = Slices(c, CTemplate::ESliceBuild::OneByOne, &plainThickness);
    EXPECT_EQ(quickThickness, plainThickness) << Describe(c, 0);
    for (uint32_t i = 0; i < c.count; ++i) {
        const std::string difference = RingDifference(&quick[18 * i], &plain[18 * i]);
        if (!difference.empty()) {
            ADD_FAILURE() << Describe(c, i) << (build == CTemplate::ESliceBuild::Quick ? " quick" : " portable")
                          << ": " << difference << "\n"
                          << Both(&quick[18 * i], &plain[18 * i]);
            return;
        }
    }
}

// The triangles the shape-3 index buffer draws for a slice, a fan from
// vertex 0 over its six vertices, in box units: their vector areas summed,
// and the largest of their areas along f (a triangle that winds with the
// viewing direction gives a positive one).
struct SFan {
    CMatVector3 area;
    float mostAlong = -1.0f;
};

SFan Fan(const float* slice, const CMatVector3& size, const CMatVector3& f)
{
    auto vertex = [&](uint32_t k) {
        return CMatVector3(slice[3 * k] * size.x, slice[3 * k + 1] * size.y, slice[3 * k + 2] * size.z);
    };
    SFan fan;
    const CMatVector3 o = vertex(0);
    for (uint32_t t = 0; t < 4; ++t) {
        const CMatVector3 a = vertex(t + 1), b = vertex(t + 2);
        const CMatVector3 turn =
            CMatVector3(a.x - o.x, a.y - o.y, a.z - o.z).Cross(CMatVector3(b.x - o.x, b.y - o.y, b.z - o.z));
        fan.area = CMatVector3(fan.area.x + 0.5f * turn.x, fan.area.y + 0.5f * turn.y, fan.area.z + 0.5f * turn.z);
        fan.mostAlong = std::max(fan.mostAlong, 0.5f * turn.Dot(f));
    }
    return fan;
}

CMatVector3 RandomDirection(std::mt19937& random)
{
    std::normal_distribution<float> normal;
    for (;;) {
        const CMatVector3 v(normal(random), normal(random), normal(random));
        if (v.Length() > 1e-3f)
            return v.GetNormalized();
    }
}

// The wide and the portable slices of a case, float for float to the bit;
// the first difference is reported.
bool WideEqualsPortable(const SliceCase& c)
{
    const std::vector<float> wide = Slices(c, CTemplate::ESliceBuild::Quick);
    const std::vector<float> portable = Slices(c, CTemplate::ESliceBuild::QuickPortable);
    for (size_t k = 0; k < wide.size(); ++k)
        if (std::memcmp(&wide[k], &portable[k], sizeof(float)) != 0) {
            ADD_FAILURE() << Describe(c, uint32_t(k / 18)) << ": float " << k % 18 << " is " << wide[k]
                          << ", portable " << portable[k];
            return false;
        }
    return true;
}

}  // namespace

TEST(VolumeFXSlices, QuickSlicesEqualSlicesCutOneByOneOverRandomBoxesAndDirections)
{
    std::mt19937 random(89);
    std::uniform_real_distribution<float> side(0.2f, 30.0f);
    std::uniform_int_distribution<uint32_t> counts(1, 40);
    for (int round = 0; round < 3000; ++round) {
        const SliceCase c{CMatVector3(side(random), side(random), side(random)), RandomDirection(random),
                          counts(random)};
        ExpectSameSlices(c);
        if (HasFailure())
            return;
    }
}

// Planes parallel to edges and faces, through corners and along edges, and
// nearly so: where IntersectPlane's tolerances decide what a slice holds.
TEST(VolumeFXSlices, QuickSlicesEqualSlicesCutOneByOneWherePlanesGrazeEdgesAndCorners)
{
    const CMatVector3 boxes[] = {CMatVector3(2, 2, 2), CMatVector3(2, 3, 1.5f), CMatVector3(10, 0.5f, 4),
                                 CMatVector3(1000, 1, 3)};
    std::vector<CMatVector3> directions;
    const float tiny[] = {0.0f, 1e-7f, 5e-6f, 1e-5f, 2e-5f, 1e-4f, 1e-3f};
    for (int axis = 0; axis < 3; ++axis)
        for (float e : tiny)
            for (float sign : {1.0f, -1.0f}) {
                CMatVector3 v(e, -e, 2 * e);
                (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = sign;
                directions.push_back(v.GetNormalized());
                directions.push_back(v);  // not normalised
            }
    // Face and box diagonals: with equal sides, the middle plane of an odd
    // count holds an edge or a corner.
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z)
                if (x || y || z) {
                    directions.push_back(CMatVector3(float(x), float(y), float(z)).GetNormalized());
                    directions.push_back(CMatVector3(float(x), float(y) + 1e-6f, float(z) - 1e-6f).GetNormalized());
                }
    // f = (3, 1, 2): the corner (x, 0, 0) of the boxes (2, 2, 2) and
    // (2, 3, 1.5) lies in the middle plane.
    directions.push_back(CMatVector3(3, 1, 2).GetNormalized());
    directions.push_back(CMatVector3(-3, -1, -2).GetNormalized());
    for (const CMatVector3& size : boxes)
        for (const CMatVector3& f : directions)
            for (uint32_t n : {1u, 2u, 3u, 9u, 33u}) {
                ExpectSameSlices({size, f, n});
                if (HasFailure())
                    return;
            }
}

TEST(VolumeFXSlices, QuickSlicesKeepFlatAndDegenerateBoxesAndOddDirections)
{
    const SliceCase cases[] = {
        {CMatVector3(0, 2, 2), CMatVector3(0.6f, 0.8f, 0), 5},      // no depth along x
        {CMatVector3(1e-4f, 2, 2), CMatVector3(0.6f, 0, 0.8f), 5},  // thinner than IntersectPlane merges
        {CMatVector3(-2, 3, 1), CMatVector3(0.36f, 0.48f, 0.8f), 7},  // a negative size
        {CMatVector3(2, 3, 1), CMatVector3(0, 0, 0), 4},             // no direction
        {CMatVector3(2, 3, 1), CMatVector3(NAN, 0, 1), 4},
        {CMatVector3(2, 3, 1), CMatVector3(3, 4, 12), 6},             // a long direction
    };
    for (const SliceCase& c : cases)
        ExpectSameSlices(c);
}

// Seen down a cube's diagonal the slices in the middle are hexagons whose
// points wind one way about the viewing direction, each slice the ring the
// plain sort gives.
TEST(VolumeFXSlices, HexagonsDownACubeDiagonalWindAgainstTheViewingDirection)
{
    const SliceCase c{CMatVector3(3, 3, 3), CMatVector3(1, 1, 1).GetNormalized(), 9};
    ExpectSameSlices(c);
    const std::vector<float> v = Slices(c, CTemplate::ESliceBuild::Quick);
    const float* s = v.data() + 18 * 4;
    for (uint32_t k = 0; k < 6; ++k) {
        const CMatVector3 a(s[3 * k], s[3 * k + 1], s[3 * k + 2]);
        const uint32_t j = (k + 1) % 6, l = (k + 2) % 6;
        const CMatVector3 b(s[3 * j], s[3 * j + 1], s[3 * j + 2]);
        const CMatVector3 d(s[3 * l], s[3 * l + 1], s[3 * l + 2]);
        const CMatVector3 turn = CMatVector3(b.x - a.x, b.y - a.y, b.z - a.z).Cross(CMatVector3(d.x - b.x, d.y - b.y, d.z - b.z));
        EXPECT_LT(turn.Dot(c.direction), 0.0f) << k;
    }
}

// The 8-wide slices work out each point with the portable path's
// operations in the same order: the same floats to the bit. Some volumes
// have more slices than the wide path takes in one go.
TEST(VolumeFXSlices, WideSlicesEqualPortableSlicesToTheBit)
{
    std::mt19937 random(1789);
    std::uniform_real_distribution<float> side(0.2f, 30.0f);
    std::uniform_int_distribution<uint32_t> counts(1, 70);
    for (int round = 0; round < 4000; ++round) {
        const uint32_t count = round % 100 == 7 ? 600 + uint32_t(round) : counts(random);
        const SliceCase c{CMatVector3(side(random), side(random), side(random)), RandomDirection(random), count};
        if (!WideEqualsPortable(c))
            return;
    }
}

// Seen level (the direction's y exactly 0) a box cuts into rectangles, and
// across the box's four edges of one axis each is the same rectangle, slid
// along: the plain sort's start changes where it is square. Boxes a little
// off square, from far off to within rounding, make that start a near tie
// for every slice of the gap; the quick rings stay the plain ones, wide
// and portable alike to the bit.
TEST(VolumeFXSlices, WideSlicesEqualPortableSlicesWhereLevelCutsTurnSquare)
{
    int checked = 0;
    for (const float a : {0.3f, 0.7f, 1.1f})
        for (const float height : {3.0f, 0.4f, 17.0f})
            for (int step = -60; step <= 60; ++step) {
                // Width over cos a against the height: off by about
                // 10^(step / 10 - 8), either way.
                const float off = (step < 0 ? -1.0f : 1.0f) * std::pow(10.0f, float(std::abs(step)) / 10.0f - 8.0f);
                const CMatVector3 size(height * std::cos(a) * (1.0f + off), height, 10.0f * height);
                const SliceCase c{size, CMatVector3(std::sin(a), 0.0f, std::cos(a)), 40};
                if (!WideEqualsPortable(c))
                    return;
                ExpectSameSlices(c);
                if (HasFailure())
                    return;
                ++checked;
            }
    EXPECT_EQ(checked, 3 * 3 * 121);
}

// What the picture depends on: each slice's fan covers the polygon the
// plain cut covers, once, with the same winding (against the viewing
// direction), on uneven boxes and where the plain sort's start is a near
// tie (level cuts of a box within rounding of square, a cube's diagonal).
TEST(VolumeFXSlices, QuickSlicesFanOverThePolygonsCutOneByOneWithTheirWinding)
{
    std::vector<SliceCase> cases;
    std::mt19937 random(3);
    for (const CMatVector3& size : {CMatVector3(2, 3, 1.5f), CMatVector3(10, 0.5f, 4), CMatVector3(0.7f, 13, 2.2f)})
        for (int k = 0; k < 6; ++k)
            cases.push_back({size, RandomDirection(random), 33});
    const float a = 0.7f;
    for (const float off : {0.0f, 1e-7f, -1e-7f, 1e-4f, -1e-4f})
        cases.push_back({CMatVector3(3.0f * std::cos(a) * (1.0f + off), 3.0f, 30.0f),
                         CMatVector3(std::sin(a), 0.0f, std::cos(a)), 40});
    cases.push_back({CMatVector3(3, 3, 3), CMatVector3(1, 1, 1).GetNormalized(), 9});
    cases.push_back({CMatVector3(3, 3, 3), CMatVector3(-1, 1, -1).GetNormalized(), 10});
    uint32_t hexagons = 0, otherStarts = 0;
    for (const SliceCase& c : cases)
        for (CTemplate::ESliceBuild build : {CTemplate::ESliceBuild::Quick, CTemplate::ESliceBuild::QuickPortable}) {
            const std::vector<float> quick = Slices(c, build);
            const std::vector<float> plain = Slices(c, CTemplate::ESliceBuild::OneByOne);
            const float reach = c.size.Length();
            for (uint32_t i = 0; i < c.count; ++i) {
                const SFan q = Fan(&quick[18 * i], c.size, c.direction);
                const SFan p = Fan(&plain[18 * i], c.size, c.direction);
                const float tolerance = 1e-5f * reach * reach;
                EXPECT_LE(q.mostAlong, tolerance) << Describe(c, i);
                EXPECT_NEAR(q.area.x, p.area.x, tolerance) << Describe(c, i);
                EXPECT_NEAR(q.area.y, p.area.y, tolerance) << Describe(c, i);
                EXPECT_NEAR(q.area.z, p.area.z, tolerance) << Describe(c, i);
                EXPECT_EQ(RingDifference(&quick[18 * i], &plain[18 * i]), "") << Describe(c, i);
                hexagons += RingSize(&quick[18 * i]) == 6 ? 1 : 0;
                otherStarts += std::fabs(quick[18 * i] - plain[18 * i]) + std::fabs(quick[18 * i + 1] - plain[18 * i + 1]) +
                                       std::fabs(quick[18 * i + 2] - plain[18 * i + 2]) >
                                   1e-4f
                               ? 1
                               : 0;
                if (HasFailure())
                    return;
            }
        }
    EXPECT_GT(hexagons, 20u);
    EXPECT_GT(otherStarts, 100u);  // rings the plain sort starts elsewhere
}

// The ring check finds a ring written backwards, one with a point left out
// and one padded with another point, and takes every start of the ring.
TEST(VolumeFXSlices, RingCheckFindsReversedAndShortRings)
{
    const SliceCase c{CMatVector3(2, 3, 1.5f), CMatVector3(0.3f, 0.5f, 0.81f).GetNormalized(), 9};
    const std::vector<float> plain = Slices(c, CTemplate::ESliceBuild::OneByOne);
    uint32_t checked = 0;
    for (uint32_t i = 0; i < c.count; ++i) {
        const float* ring = &plain[18 * i];
        const uint32_t m = RingSize(ring);
        if (m < 4)
            continue;
        auto slice = [&](auto point, uint32_t count) {
            std::vector<float> s(18);
            for (uint32_t k = 0; k < 6; ++k)
                for (uint32_t c3 = 0; c3 < 3; ++c3)
                    s[3 * k + c3] = ring[3 * point(k < count ? k : 0) + c3];
            return s;
        };
        for (uint32_t start = 0; start < m; ++start) {
            EXPECT_EQ(RingDifference(slice([&](uint32_t k) { return (k + start) % m; }, m).data(), ring), "");
            const std::vector<float> reversed = slice([&](uint32_t k) { return (start + m - k) % m; }, m);
            const std::vector<float> short_ = slice([&](uint32_t k) { return (k + start) % m; }, m - 1);
            std::vector<float> padded = slice([&](uint32_t k) { return (k + start) % m; }, m);
            std::copy(padded.begin() + 3, padded.begin() + 6, padded.end() - 3);
            EXPECT_NE(RingDifference(reversed.data(), ring), "") << i << " " << start;
            EXPECT_NE(RingDifference(short_.data(), ring), "") << i << " " << start;
            if (m < 6) {
                EXPECT_NE(RingDifference(padded.data(), ring), "") << i << " " << start;
            }
            // The fan of a reversed ring winds with the viewing direction,
            // that of a short one covers less.
            const SFan whole = Fan(ring, c.size, c.direction);
            EXPECT_GT(Fan(reversed.data(), c.size, c.direction).mostAlong, 0.0f);
            EXPECT_LT(std::fabs(Fan(short_.data(), c.size, c.direction).area.Dot(c.direction)),
                      std::fabs(whole.area.Dot(c.direction)) * 0.999f);
            ++checked;
        }
    }
    EXPECT_GT(checked, 20u);
}
