// The five shadow-volume families against C++ references, every record of
// each: the flag word a record serves changes nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "ShdFamilies.h"
#include "tests/shaders/ShdReference.h"

using namespace shdtest;

namespace {

Vec4 Dot4Rows(const Vec4* rows, const Vec4& p)
{
    Vec4 out{};
    for (int r = 0; r < 4; ++r) {
        out[size_t(r)] = rows[r][0] * p[0] + rows[r][1] * p[1] + rows[r][2] * p[2] + rows[r][3] * p[3];
    }
    return out;
}

// World rows c0 to c2, then the view-projection c3 to c6.
Vec4 WorldPosition(const SViewBlock& view, const Vec4& position)
{
    const Vec4 p{position[0], position[1], position[2], 1.0f};
    const Vec4 w = Dot4Rows(view.c, p);
    return {w[0], w[1], w[2], 1.0f};
}

Vec4 VolumeClip(const SViewBlock& view, const Vec4& position)
{
    return Dot4Rows(view.c + 3, WorldPosition(view, position));
}

// A vertex behind the plane goes along the plane's normal to distance depth.
Vec4 ClipNearWorld(const SViewBlock& view, const Vec4& position, const Vec4& plane, float depth)
{
    Vec4 w = WorldPosition(view, position);
    const float s = plane[0] * w[0] + plane[1] * w[1] + plane[2] * w[2] + plane[3];
    if (s < 0.0f) {
        const float move = depth - s;
        for (int i = 0; i < 3; ++i) {
            w[size_t(i)] = plane[size_t(i)] * move + w[size_t(i)];
        }
    }
    return w;
}

// Every record of the family, each run by `check`.
template <class Family, class Check>
void ForEachRecord(const Family& family, Check check)
{
    SDspBytecodeRecord record;
    uint32_t count = 0;
    for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r, ++count) {
        SCOPED_TRACE(testing::Message() << "flags " << record.flags << " model " << record.model);
        CRecordRun run(family, record.flags, record.model);
        ASSERT_TRUE(run.Ok());
        check(run);
    }
    EXPECT_EQ(count, Family::kRecords);
}

const Vec4 kVolumeVertices[] = {{1.5f, -2.0f, 6.0f, 0.0f}, {-3.0f, 0.5f, -1.25f, 7.0f}, {0.0f, 4.0f, 2.0f, 1.0f}};

}  // namespace

TEST(ShadowPrograms, VolumeVertexIsTheWorldPositionTimesTheViewProjection)
{
    const CShdVS_ShadowVolume family;
    EXPECT_EQ(family.GetSupportedFlags(), 12u);
    const SViewBlock view = MeshView();
    ForEachRecord(family, [&](CRecordRun& run) {
        run.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
        for (const Vec4& v : kVolumeVertices) {
            // The fourth float of the stream is not read: w is always 1.
            run.Input(sh::UsagePosition, 0, v);
            run.Run();
            ExpectClose(run.Output(sh::UsagePosition, 0), VolumeClip(view, v), "clip");
        }
    });
}

TEST(ShadowPrograms, ClipNearVertexMovesOnlyVerticesBehindThePlane)
{
    const CShdVS_ShadowVolumeClipNear family;
    const SViewBlock view = MeshView();
    // A unit normal leaning in x and z, the plane 0.8 x + 0.6 z - 0.5 = 0.
    const Vec4 plane{0.8f, 0.0f, 0.6f, -0.5f};
    const float depth = 0.35f;
    ForEachRecord(family, [&](CRecordRun& run) {
        run.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
        run.Fixed(11, {plane, {depth, 0, 0, 0}});
        int moved = 0;
        for (const Vec4& v : kVolumeVertices) {
            run.Input(sh::UsagePosition, 0, v);
            run.Run();
            const Vec4 world = ClipNearWorld(view, v, plane, depth);
            const Vec4 before = WorldPosition(view, v);
            if (world != before) {
                ++moved;
                // Moved onto the plane's positive side, at the given distance.
                const float s = plane[0] * world[0] + plane[1] * world[1] + plane[2] * world[2] + plane[3];
                EXPECT_NEAR(s, depth, 1e-4f);
            }
            ExpectClose(run.Output(sh::UsagePosition, 0), Dot4Rows(view.c + 3, world), "clip");
        }
        // The fixture has vertices on both sides.
        EXPECT_EQ(moved, 1);
    });
}

TEST(ShadowPrograms, VolumePixelIsAConstant)
{
    const CShdPS_ShadowVolume family;
    ForEachRecord(family, [&](CRecordRun& run) {
        run.Run();
        ExpectClose(run.Color(), {0, 0, 0, 1}, "colour");
    });
}

TEST(ShadowPrograms, ScreenQuadKeepsThePositionAtTheNearDepth)
{
    const CShdVS_ShadowScreenQuad vertexFamily;
    const CShdPS_ShadowScreenQuad pixelFamily;
    ForEachRecord(vertexFamily, [&](CRecordRun& run) {
        for (const Vec4& v : {Vec4{-1.0f, 1.0f, 0.7f, 3.0f}, Vec4{1.0f, -1.0f, 0.2f, 1.0f}, Vec4{0.25f, -0.5f, 0, 1}}) {
            run.Input(sh::UsagePosition, 0, v);
            run.Run();
            ExpectClose(run.Output(sh::UsagePosition, 0), {v[0], v[1], 0.0f, 1.0f}, "clip");
        }
    });
    ForEachRecord(pixelFamily, [&](CRecordRun& run) {
        run.Fixed(0, {{0.1f, 0.2f, 0.3f, 0.45f}});
        run.Run();
        ExpectClose(run.Color(), {0.1f, 0.2f, 0.3f, 0.45f}, "colour");
    });
}
