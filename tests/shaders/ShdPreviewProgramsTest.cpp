// The order previews' eight families against C++ references, every record
// of each: route markers, the Hermite ribbon, the aiming band and the
// ground arrow.
#include <gtest/gtest.h>

#include <cmath>

#include "ShdFamilies.h"
#include "tests/shaders/ShdReference.h"

using namespace shdtest;

namespace {

// Dots p with four consecutive rows, so the pointer needs at least four Vec4 behind it. Each row
// yields one component of the result: row r gives out[r].
Vec4 Rows(const Vec4* rows, const Vec4& p)
{
    Vec4 out{};
    for (int r = 0; r < 4; ++r)
        out[size_t(r)] = Dot4(rows[r], p);
    return out;
}

// World rows c0 to c2, then the view-projection c3 to c6.
Vec4 WorldThenClip(const SViewBlock& view, const Vec4& position)
{
    // The incoming w is dropped and 1 put in its place, so the translation in the rows' fourth
    // column always applies. The band test relies on this: its point is built with w left at 0.
    const Vec4 p{position[0], position[1], position[2], 1.0f};
    const Vec4 w{Dot4(view.c[0], p), Dot4(view.c[1], p), Dot4(view.c[2], p), 1.0f};
    return Rows(view.c + 3, w);
}

// For points that are already in world space: the world rows c0 to c2 are skipped. MeshView's
// world rows rotate and translate, so a ribbon or arrow program that applied them would miss these
// references.
Vec4 ClipOnly(const SViewBlock& view, const Vec3& position)
{
    return Rows(view.c + 3, {position[0], position[1], position[2], 1.0f});
}

// Walks the records until GetBytecodeRecord returns false and gives each a fresh CRecordRun, so no
// constant or input carries over from one record to the next. A record that fails to load ends the
// walk through ASSERT_TRUE, which returns from this function alone; the calling test goes on with
// its next statement.
template <class Family, class Check>
void ForEachRecord(const Family& family, Check check)
{
    SDspBytecodeRecord record;
    uint32_t count = 0;
    for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r, ++count) {
        SCOPED_TRACE(testing::Message() << "flags " << record.flags << " model 0x" << std::hex << record.model);
        // The run looks its record up again by flags and model and takes the first match, so the
        // pair has to be unique within a family for every record to be executed.
        CRecordRun run(family, record.flags, record.model);
        ASSERT_TRUE(run.Ok());
        check(run);
    }
    // Without the count, a family that listed no records would pass with nothing checked.
    EXPECT_EQ(count, Family::kRecords);
}

// Copies the eleven registers c0 to c10 into the vector form that Fixed takes. The family
// constants checked below start right after them, at 11.
std::vector<Vec4> ViewConstants(const SViewBlock& view)
{
    return std::vector<Vec4>(std::begin(view.c), std::end(view.c));
}

// ---- the ribbon ----

// Three registers a control point: position and v, tangent and 0, side and
// half width.
struct SCurvePoint {
    Vec4 position, tangent, side;
};

// Uneven points: a throw arc with sides of different lengths and widths.
const SCurvePoint kCurve[] = {
    {{0.0f, 1.0f, 0.0f, -0.2f}, {2.0f, 3.0f, 0.5f, 0.0f}, {-0.3f, 0.0f, 2.0f, 1.5f}},
    {{4.0f, 3.5f, 1.0f, -1.1f}, {3.0f, 1.0f, 1.5f, 0.0f}, {-1.0f, 0.0f, 1.0f, 1.25f}},
    {{7.0f, 2.0f, 4.0f, -2.3f}, {1.0f, -2.0f, 2.5f, 0.0f}, {-2.0f, 0.0f, 0.5f, 0.75f}},
};

// The C++ side of the ribbon: Hermite position, the side interpolated and
// normalised, pushed out by the interpolated half width.
void CurveVertex(const SViewBlock& view, const SCurvePoint* points, int side, int segment, int blue, Vec4& clip,
                 Vec4& tex)
{
    // The byte becomes the curve parameter: 85 gives t = 1/3, where the weights are h00 = 20/27,
    // h01 = 7/27, h10 = 4/27 and h11 = -2/27.
    const float t = float(blue) / 255.0f;
    // h00 and h01 add up to 1, and at t = 0 or 1 both tangent weights vanish. The curve therefore
    // passes through its control points, and segment 0 at blue 255 meets segment 1 at blue 0.
    const float h00 = 2 * t * t * t - 3 * t * t + 1, h01 = -2 * t * t * t + 3 * t * t;
    const float h10 = t * t * t - 2 * t * t + t, h11 = t * t * t - t * t;
    const SCurvePoint& a = points[segment];
    // Reads one point past the segment's own, so n points allow segments 0 to n - 2.
    const SCurvePoint& b = points[segment + 1];
    Vec3 p{};
    Vec4 s{};
    for (size_t i = 0; i < 3; ++i)
        p[i] = h00 * a.position[i] + h01 * b.position[i] + h10 * a.tangent[i] + h11 * b.tangent[i];
    for (size_t i = 0; i < 4; ++i)
        s[i] = a.side[i] + (b.side[i] - a.side[i]) * t;
    // Normalised after the interpolation, since the control points' sides differ in length. The
    // half width in s[3] stays out of it and keeps its interpolated value, such as 1.5 - 0.25 / 3
    // = 1.417 a third into segment 0.
    const Vec3 n = Normalise({s[0], s[1], s[2]});
    const float sign = side == 0 ? -1.0f : 1.0f;
    for (size_t i = 0; i < 3; ++i)
        p[i] += n[i] * sign * s[3];
    clip = ClipOnly(view, p);
    // The v coordinate runs linearly in t, not along the Hermite weights: a third into segment 0
    // it is -0.2 - 0.9 / 3 = -0.5.
    tex = {float(side), a.position[3] + (b.position[3] - a.position[3]) * t, 0.0f, 1.0f};
}

TEST(PreviewPrograms, RibbonVerticesFollowTheHermiteCurveAndItsSides)
{
    const CShdVS_CurveDisplay family;
    const SViewBlock view = MeshView();
    // Flattened in the order position, tangent, side: nine registers for three points, c11 to c19.
    std::vector<Vec4> registers;
    for (const SCurvePoint& p : kCurve)
        registers.insert(registers.end(), {p.position, p.tangent, p.side});
    // The basis uploaded transposed: its columns.
    const std::vector<Vec4> basis = {{2, -3, 0, 1}, {-2, 3, 0, 0}, {1, -2, 1, 0}, {1, -1, 0, 0}};
    ForEachRecord(family, [&](CRecordRun& run) {
        EXPECT_EQ(run.Entry(CShdVS_CurveDisplay::kPoints), 11);
        // 131 - 11 leaves 120 registers for the points, which is room for 40 of them at three
        // each.
        EXPECT_EQ(run.Entry(CShdVS_CurveDisplay::kBasis), 131);
        run.Fixed(0, ViewConstants(view));
        run.Constant(CShdVS_CurveDisplay::kPoints, registers);
        run.Constant(CShdVS_CurveDisplay::kBasis, basis);
        for (int segment = 0; segment < 2; ++segment) {
            // Both ends of the segment and its thirds, all exact byte values.
            for (int blue : {0, 85, 170, 255}) {
                for (int side : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "segment " << segment << " blue " << blue << " side " << side);
                    // The inputs imitate normalised bytes: side 1 arrives as 1.0, but segment 1 as
                    // 1/255, so the program has to scale the index back up.
                    run.Input(sh::UsageBlendWeight, 0,
                              {float(side * 255) / 255.0f, float(segment) / 255.0f, float(blue) / 255.0f, 0.0f});
                    run.Run();
                    Vec4 clip, tex;
                    CurveVertex(view, kCurve, side, segment, blue, clip, tex);
                    ExpectClose(run.Output(sh::UsagePosition, 0), clip, "clip");
                    ExpectClose(run.Output(sh::UsageTexCoord, 0), tex, "coordinates");
                }
            }
        }
    });
}

// ---- the band ----

TEST(PreviewPrograms, BandRunsFromStartToEndAlongTheSideWithBlendedColour)
{
    const CShdVS_Aiming family;
    const SViewBlock view = MeshView();
    const Vec4 start{1.0f, 0.5f, -2.0f, 0.0f}, end{9.0f, 1.5f, 4.0f, 0.0f}, side{-0.6f, 0.0f, 0.8f, 0.0f};
    const Vec4 startColour{0.4f, 0.9f, 0.4f, 0.6f}, endColour{0.6f, 1.0f, 0.65f, 1.0f};
    // x steps along the side and z runs from start to end. The last corner lies inside the band:
    // the midpoint (5, 1, 1) plus a quarter of the side gives (4.85, 1, 1.2), with the colours
    // mixed half and half.
    const Vec4 corners[] = {{-1, 0, 1, 0}, {1, 0, 1, 0}, {-1, 0, 0, 0}, {1, 0, 0, 0}, {0.25f, 0, 0.5f, 0}};
    ForEachRecord(family, [&](CRecordRun& run) {
        run.Fixed(0, ViewConstants(view));
        EXPECT_EQ(run.Entry(CShdVS_Aiming::kStart), 11);
        EXPECT_EQ(run.Entry(CShdVS_Aiming::kSide), 15);
        run.Constant(CShdVS_Aiming::kStart, {start});
        run.Constant(CShdVS_Aiming::kEnd, {end});
        run.Constant(CShdVS_Aiming::kStartcolour, {startColour});
        run.Constant(CShdVS_Aiming::kEndcolour, {endColour});
        run.Constant(CShdVS_Aiming::kSide, {side});
        for (const Vec4& c : corners) {
            run.Input(sh::UsagePosition, 0, c);
            run.Run();
            Vec4 p{}, colour{};
            for (size_t i = 0; i < 3; ++i)
                p[i] = start[i] + (end[i] - start[i]) * c[2] + side[i] * c[0];
            for (size_t i = 0; i < 4; ++i)
                colour[i] = startColour[i] + (endColour[i] - startColour[i]) * c[2];
            // Unlike the ribbon and the arrow, the band's point still goes through the world rows.
            ExpectClose(run.Output(sh::UsagePosition, 0), WorldThenClip(view, p), "clip");
            ExpectClose(run.Output(sh::UsageColor, 0), colour, "colour");
        }
    });
}

// ---- the arrow ----

TEST(PreviewPrograms, ArrowVerticesTakeTheirPointTheSideAndTheWeightedAlpha)
{
    const CShdVS_ArrowDisplay family;
    const SViewBlock view = MeshView();
    std::vector<Vec4> points;
    // Sixty points, one register each, fill c11 to c70, hence the side at 71 and the colour at 72.
    // x differs from point to point, so a wrong index shows in the position.
    for (int i = 0; i < 60; ++i)
        points.push_back({float(i) * 1.5f, 0.25f * float(i % 3), -0.5f * float(i), i % 2 ? 0.45f : 0.05f});
    const Vec4 side{0.3f, 0.0f, -0.4f, 1.0f};
    const Vec4 colour{0.5f, 1.0f, 0.5f, 0.6f};
    ForEachRecord(family, [&](CRecordRun& run) {
        run.Fixed(0, ViewConstants(view));
        EXPECT_EQ(run.Entry(CShdVS_ArrowDisplay::kPoints), 11);
        EXPECT_EQ(run.Entry(CShdVS_ArrowDisplay::kSide), 71);
        EXPECT_EQ(run.Entry(CShdVS_ArrowDisplay::kColour), 72);
        run.Constant(CShdVS_ArrowDisplay::kPoints, points);
        run.Constant(CShdVS_ArrowDisplay::kSide, {side});
        run.Constant(CShdVS_ArrowDisplay::kColour, {colour});
        for (int index : {0, 1, 7, 59}) {
            for (int s : {0, 1}) {
                // Only point 0 gets a partial weight: its alpha becomes 0.6 * 128 / 255 = 0.301,
                // while 255 leaves 0.6 unchanged.
                const int weight = index == 0 ? 128 : 255;
                run.Input(sh::UsageBlendWeight, 0,
                          {float(s * 255) / 255.0f, float(index) / 255.0f, float(weight) / 255.0f, 0.0f});
                run.Run();
                const Vec4& p = points[size_t(index)];
                const float sign = s == 0 ? -1.0f : 1.0f;
                // The side is added at its own length of 0.5, not normalised, and its w plays no
                // part.
                const Vec3 at{p[0] + side[0] * sign, p[1] + side[1] * sign, p[2] + side[2] * sign};
                SCOPED_TRACE(testing::Message() << "point " << index << " side " << s);
                ExpectClose(run.Output(sh::UsagePosition, 0), ClipOnly(view, at), "clip");
                ExpectClose(run.Output(sh::UsageTexCoord, 0), {float(s), p[3], 0.0f, 1.0f}, "coordinates");
                ExpectClose(run.Output(sh::UsageColor, 0),
                            {colour[0], colour[1], colour[2], colour[3] * float(weight) / 255.0f}, "colour");
            }
        }
    });
}

// ---- the route markers ----

TEST(PreviewPrograms, MarkerVerticesGoThroughWorldAndViewProjection)
{
    const CShdVS_WorldCursor family;
    const SViewBlock view = MeshView();
    const Vec4 colour{0.25f, 0.5f, 0.75f, 0.7f}, uv{0.75f, 0.125f, 0.0f, 1.0f};
    ForEachRecord(family, [&](CRecordRun& run) {
        run.Fixed(0, ViewConstants(view));
        for (const Vec4& p : {Vec4{1.5f, 4.0f, -3.0f, 1.0f}, Vec4{-7.0f, 2.0f, 11.0f, 1.0f}}) {
            run.Input(sh::UsagePosition, 0, p);
            run.Input(sh::UsageColor, 0, colour);
            run.Input(sh::UsageTexCoord, 0, uv);
            run.Run();
            ExpectClose(run.Output(sh::UsagePosition, 0), WorldThenClip(view, p), "clip");
            ExpectClose(run.Output(sh::UsageColor, 0), colour, "colour");
            ExpectClose(run.Output(sh::UsageTexCoord, 0), uv, "coordinates");
        }
    });
}

// ---- the pixel programs ----

TEST(PreviewPrograms, PixelProgramsCombineTexelAndColourAsEachPreviewWants)
{
    const CTestTexture texture = CTestTexture::Pattern(4, 4, 131);
    const sh::SamplerSettings clamp = Settings(sh::TextureFilter::Point);
    const Vec4 colour{0.3f, 0.9f, 0.45f, 0.7f};
    // With point filtering on 4 x 4 texels these fall into three different texels, (0, 0), (3, 2)
    // and (1, 3), away from their borders.
    const Vec4 coordinates[] = {{0.1f, 0.2f, 0, 1}, {0.8f, 0.55f, 0, 1}, {0.4f, 0.9f, 0, 1}};
    auto product = [](const Vec4& a, const Vec4& b) { return Vec4{a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]}; };
    // The temporary family lives until the whole call has returned, so the constant table each run
    // points into outlasts the run.
    ForEachRecord(CShdPS_WorldCursor(), [&](CRecordRun& run) {
        run.Texture(CShdPS_WorldCursor::kCursor, texture, clamp);
        for (const Vec4& uv : coordinates) {
            run.Input(sh::UsageTexCoord, 0, uv);
            run.Input(sh::UsageColor, 0, colour);
            run.Run();
            ExpectClose(run.Color(), product(Sample(texture, clamp, uv[0], uv[1]), colour), "marker");
        }
    });
    ForEachRecord(CShdPS_CurveDisplay(), [&](CRecordRun& run) {
        EXPECT_EQ(run.Entry(CShdPS_CurveDisplay::kColour), 0);
        // The ribbon takes its colour from a constant, where the marker and the arrow read it as a
        // vertex colour.
        run.Constant(CShdPS_CurveDisplay::kColour, {colour});
        run.Texture(CShdPS_CurveDisplay::kRibbon, texture, clamp);
        for (const Vec4& uv : coordinates) {
            run.Input(sh::UsageTexCoord, 0, uv);
            run.Run();
            ExpectClose(run.Color(), product(Sample(texture, clamp, uv[0], uv[1]), colour), "ribbon");
        }
    });
    ForEachRecord(CShdPS_Aiming(), [&](CRecordRun& run) {
        run.Input(sh::UsageColor, 0, colour);
        run.Run();
        ExpectClose(run.Color(), colour, "band");
    });
    ForEachRecord(CShdPS_ArrowDisplay(), [&](CRecordRun& run) {
        run.Texture(CShdPS_ArrowDisplay::kArrow, texture, clamp);
        for (const Vec4& uv : coordinates) {
            run.Input(sh::UsageTexCoord, 0, uv);
            run.Input(sh::UsageColor, 0, colour);
            run.Run();
            const Vec4 t = Sample(texture, clamp, uv[0], uv[1]);
            // Green and alpha of the texel have no effect. A texel with red 0.5 and blue 0.8 gives
            // (0.24, 0.72, 0.36, 0.35).
            ExpectClose(run.Color(), {t[2] * colour[0], t[2] * colour[1], t[2] * colour[2], t[0] * colour[3]},
                        "arrow: shape in blue, opacity in red");
        }
    });
}

}  // namespace
