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

void ExpectSameSlices(const SliceCase& c, CTemplate::ESliceBuild build);

// The quick slices, with wide registers or without, equal the slices cut
// and sorted one by one: the same points in the same order, up to rounding.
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
        for (uint32_t k = 0; k < 18; ++k) {
            const float a = quick[18 * i + k], b = plain[18 * i + k];
            if (!(std::fabs(a - b) <= 2e-6f)) {
                std::string both;
                for (uint32_t j = 0; j < 18; ++j)
                    both += std::to_string(quick[18 * i + j]) + "/" + std::to_string(plain[18 * i + j]) + (j % 3 == 2 ? "\n" : " ");
                ADD_FAILURE() << Describe(c, i) << (build == CTemplate::ESliceBuild::Quick ? " quick" : " portable") << ": float " << k << " is " << a << ", one by one " << b << "\n" << both;
                return;
            }
        }
    }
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
// points wind one way about the viewing direction, each slice starting
// where the plain sort starts it.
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
// along: the ring's start changes where it is square. Boxes a little off
// square, from far off to within rounding, put every slice of that gap
// near the tolerance the wide path's proof for a run must respect.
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
