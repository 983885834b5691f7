// The manager's own state, seen from inside the library: the flag word after
// Create's adjustment, distance, fade and fog settings, the camera, the
// texture cache and shader counters, the random table, and a host that
// refuses every buffer.
#include "fendrix/core/FdxManager.h"

#include "tests/fendrix/support/FdxRecordingHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ECall = CFdxRecordingHost::ECall;

// Builds managers directly on a recording host and compares the settings, camera, caches, counters
// and buffers they report with worked values and with the host's log of calls. MakeManager hands
// out a ManagerPtr, whose deleter SManagerRelease calls Release in place of delete. The host is
// declared before the manager in each test, because the manager still calls it while being
// released. Tests that look at buffer releases keep the manager in an inner block and read the log
// once that block has ended.
struct SManagerRelease {
    void operator()(CFdxManager* manager) const { manager->Release(); }
};
using ManagerPtr = std::unique_ptr<CFdxManager, SManagerRelease>;

// The default flags go through the constructor's adjustment like any others: of the bits passed,
// 0x1 survives, which selects the 16 byte corner layout.
ManagerPtr MakeManager(CFdxRecordingHost& host, uint32_t flags = 0x1 | 0x2 | 0x10, float scale = 1.0f)
{
    return ManagerPtr(new CFdxManager(host, flags, scale));
}

// Across the cases, 0x2, 0x4, 0x10 and 0x20 are cleared, 0x8 and 0x40 are set, and the other bits
// stay, except that 0x200 also removes 0x1. So 0x37 becomes 0x49 and 0x237 becomes 0x248. The
// corner stride is 16 while 0x1 is left in the adjusted word and 32 otherwise.
TEST(FdxManager, CreateAdjustsTheFlagWordAndPicksTheCornerLayout)
{
    struct SCase {
        uint32_t passed;
        uint32_t kept;
        uint32_t cornerStride;
    };
    const SCase cases[] = {
        {0x1 | 0x2 | 0x4 | 0x10 | 0x20, 0x1 | 0x8 | 0x40, 16},
        {0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x200, 0x200 | 0x8 | 0x40, 32},
        {0x0, 0x8 | 0x40, 32},
        {0x200, 0x200 | 0x8 | 0x40, 32},
        {0x1 | 0x80000 | 0x100000 | 0x400, 0x1 | 0x80000 | 0x100000 | 0x400 | 0x8 | 0x40, 16},
    };
    for (const SCase& c : cases) {
        CFdxRecordingHost host;
        ManagerPtr manager = MakeManager(host, c.passed);
        EXPECT_EQ(c.kept, manager->GetFlags()) << std::hex << c.passed;
        EXPECT_EQ(c.cornerStride, manager->GetVertexStride(CFdxManager::FdxLayoutParticleCorner));
        ASSERT_FALSE(host.vertexBuffers.empty());
        // Relies on the corner buffer being the first one the manager creates. A new buffer
        // created ahead of it would break this index.
        EXPECT_EQ(c.cornerStride, host.vertexBuffers[0].stride) << "the layout the host was given";
    }
}

TEST(FdxManager, StartsWithTheDefaultSettings)
{
    CFdxRecordingHost host;
    ManagerPtr manager = MakeManager(host, 0x1, 2.5f);
    EXPECT_EQ(2.5f, manager->GetScale());
    EXPECT_EQ(200.0f, manager->GetDistanceNear());
    EXPECT_EQ(1000.0f, manager->GetDistanceFar());
    // The inverse range is 1 / (1000 - 200), kept alongside the two distances.
    EXPECT_FLOAT_EQ(1.0f / 800.0f, manager->GetDistanceInvRange());
    EXPECT_EQ(1.0f, manager->GetDistanceScale());
    // These starting values are not in the form SetFadeRange writes: x is a positive 1000 here,
    // where the setter stores a negated start.
    const CMatVector4& fade = manager->GetFadeRange();
    EXPECT_EQ(1000.0f, fade.x);
    EXPECT_EQ(1000.0f, fade.y);
    EXPECT_EQ(0.0f, fade.z);
    EXPECT_EQ(0.0f, fade.w);
    // The construction fog: (10000, 20000) in dark blue.
    EXPECT_EQ(10000.0f, manager->GetFogStart());
    EXPECT_EQ(20000.0f, manager->GetFogEnd());
    // The slope is -1 / (20000 - 10000) and the offset 20000 / 10000. The ramp 2 - 0.0001 * d is
    // therefore 1 at distance 10000 and 0 at 20000.
    EXPECT_FLOAT_EQ(-0.0001f, manager->GetFogRamp().x);
    EXPECT_FLOAT_EQ(2.0f, manager->GetFogRamp().y);
    EXPECT_EQ(0.5f, manager->GetFogColor().z);
    EXPECT_EQ(0.0f, manager->GetFogColor().w);
    // The colour has to follow the ramp directly in memory, since the two are read as an array of
    // two vectors. A member placed between them would break that reader.
    EXPECT_EQ(&manager->GetFogRamp() + 1, &manager->GetFogColor()) << "read as one pair";
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(row == column ? 1.0f : 0.0f, manager->GetViewProjectionT().m[row][column]);
    // row3 holds the translation and rows 0 to 2 the rotation, so the starting camera is an
    // identity at the origin.
    EXPECT_EQ(0.0f, manager->GetCameraTransform().row3.x);
    EXPECT_EQ(1.0f, manager->GetCameraTransform().row1.y);
    EXPECT_EQ(0.0f, manager->GetCameraPosition().Length());
    // GetSeed gives back the seed itself, although the constructor has already drawn many words
    // from the generator by now.
    EXPECT_EQ(0xA2F42F08u, manager->GetRandom().GetSeed());
    EXPECT_NE(nullptr, manager->GetEffectFileBuffer());
}

// Signs are dropped first, then a far distance below the near one is replaced by twice the near
// one: (-300, 100) becomes (300, 100) and then (300, 600). The pair (-50, -80) is in order once
// the signs are gone and stays (50, 80). The scale is stored as given.
TEST(FdxManager, DistanceRangeTakesMagnitudesAndWidensAnInvertedRange)
{
    struct SCase {
        float near;
        float far;
        float scale;
        float expectedNear;
        float expectedFar;
    };
    const SCase cases[] = {
        {-300.0f, 100.0f, 1.0f, 300.0f, 600.0f},
        {2500.0f, 6000.0f, 1.0f, 2500.0f, 6000.0f},
        {-50.0f, -80.0f, 0.25f, 50.0f, 80.0f},
        {400.0f, 400.0f, 3.0f, 400.0f, 400.0f},
    };
    for (const SCase& c : cases) {
        CFdxRecordingHost host;
        ManagerPtr manager = MakeManager(host);
        manager->SetDistanceRange(c.near, c.far, c.scale);
        EXPECT_EQ(c.expectedNear, manager->GetDistanceNear()) << c.near << ", " << c.far;
        EXPECT_EQ(c.expectedFar, manager->GetDistanceFar()) << c.near << ", " << c.far;
        // Equal distances are not widened, so for (400, 400) both sides of this comparison are 1 /
        // 0, which is infinity in float arithmetic and compares equal.
        EXPECT_EQ(1.0f / (c.expectedFar - c.expectedNear), manager->GetDistanceInvRange());
        EXPECT_EQ(c.scale, manager->GetDistanceScale());
    }
}

// The slope is -1 / |end - start| and the offset end / |end - start|, with 1 used for an empty
// range. For (10000, 11000) this gives -0.001 and 11, so the ramp is 11 - 10 = 1 at the start and
// 11 - 11 = 0 at the end.
TEST(FdxManager, FogRampFallsFromOneAtStartToZeroAtEnd)
{
    struct SCase {
        float start;
        float end;
        float rampX;
        float rampY;
    };
    const SCase cases[] = {
        {5.0f, 5.0f, -1.0f, 5.0f},            // no range: divided by 1
        {20000.0f, 10000.0f, -0.0001f, 1.0f},  // reversed: the magnitude of the range
        {10000.0f, 11000.0f, -0.001f, 11.0f},
        {0.0f, 4.0f, -0.25f, 1.0f},
    };
    for (const SCase& c : cases) {
        CFdxRecordingHost host;
        ManagerPtr manager = MakeManager(host);
        manager->SetFog(c.start, c.end, CMatColor(0.25f, 0.5f, 0.75f));
        const CMatVector4& ramp = manager->GetFogRamp();
        EXPECT_FLOAT_EQ(c.rampX, ramp.x) << c.start << ", " << c.end;
        EXPECT_FLOAT_EQ(c.rampY, ramp.y) << c.start << ", " << c.end;
        EXPECT_EQ(0.0f, ramp.z);
        EXPECT_EQ(0.0f, ramp.w);
        const CMatVector4& color = manager->GetFogColor();
        EXPECT_EQ(0.25f, color.x);
        EXPECT_EQ(0.5f, color.y);
        EXPECT_EQ(0.75f, color.z);
        EXPECT_EQ(0.0f, color.w);
        // The getters return the caller's own numbers even when the range is reversed or empty.
        // The correction goes into the ramp alone.
        EXPECT_EQ(c.start, manager->GetFogStart());
        EXPECT_EQ(c.end, manager->GetFogEnd());
    }
}

// The sum (d + x) * y rises from 0 at distance 100 to 1 at 300, as (300 - 100) / 200 shows. The
// untouched start and end are kept in z and w.
TEST(FdxManager, FadeRangeStoresNegatedStartAndInverseRange)
{
    CFdxRecordingHost host;
    ManagerPtr manager = MakeManager(host);
    manager->SetFadeRange(100.0f, 300.0f);
    const CMatVector4& fade = manager->GetFadeRange();
    EXPECT_EQ(-100.0f, fade.x);
    EXPECT_EQ(1.0f / 200.0f, fade.y);
    EXPECT_EQ(100.0f, fade.z);
    EXPECT_EQ(300.0f, fade.w);
}

TEST(FdxManager, CameraPositionIsTheViewTransformsInverseAtTheOrigin)
{
    CFdxRecordingHost host;
    ManagerPtr manager = MakeManager(host);
    // A camera at (10, -4, 7), turned a quarter about y, with scale 2 in
    // its view transform: view rows are the world axes seen from the camera.
    const CMatVector3 eye(10.0f, -4.0f, 7.0f);
    // The scale of 2 is there to tell a real inverse from a transpose: multiplying by the
    // transpose would return the eye four times too large, (40, -16, 28).
    const CMatMatrix33 rotation(CMatVector3(0.0f, 0.0f, -2.0f), CMatVector3(0.0f, 2.0f, 0.0f),
                                CMatVector3(2.0f, 0.0f, 0.0f));
    CMatVector3 translation;
    // The translation is the rotated eye negated, which sends the eye to the view's origin. Row by
    // row, 10 * (0, 0, -2) - 4 * (0, 2, 0) + 7 * (2, 0, 0) is (14, -8, -20), so the translation is
    // (-14, 8, 20).
    rotation.TransformVector(eye).Negate(translation);
    // Sixteen different values, so that an element put in the wrong place shows up: 5 starts the
    // second row here and must arrive as the second element of the first row.
    const CMatMatrix44 viewProjection(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    manager->SetCamera(translation, rotation, viewProjection);

    // Compared with a tolerance, because this position comes from inverting the matrix, while the
    // transform's rows below are plain copies and must match exactly.
    EXPECT_FLOAT_EQ(eye.x, manager->GetCameraPosition().x);
    EXPECT_FLOAT_EQ(eye.y, manager->GetCameraPosition().y);
    EXPECT_FLOAT_EQ(eye.z, manager->GetCameraPosition().z);
    const CMatMatrix43& transform = manager->GetCameraTransform();
    EXPECT_EQ(-2.0f, transform.row0.z);
    EXPECT_EQ(2.0f, transform.row2.x);
    EXPECT_EQ(translation.x, transform.row3.x);
    EXPECT_EQ(translation.z, transform.row3.z);
    // Columns become rows.
    EXPECT_EQ(5.0f, manager->GetViewProjectionT().m[0][1]);
    EXPECT_EQ(2.0f, manager->GetViewProjectionT().m[1][0]);
    EXPECT_EQ(13.0f, manager->GetViewProjectionT().m[0][3]);
    EXPECT_EQ(16.0f, manager->GetViewProjectionT().m[3][3]);
}

// The cache counts one reference per load. The first name is loaded twice in different case, which
// costs one host call and needs two releases before the host is told.
TEST(FdxManager, TextureNamesAreCachedWithoutRegardToCaseAndReleasedOnce)
{
    CFdxRecordingHost host;
    ManagerPtr manager = MakeManager(host);
    SFdxStatistics statistics;

    const int32_t sparks = manager->LoadTexture("Effects\\Sparks.DDS", 1);
    const int32_t smoke = manager->LoadTexture("effects\\smoke.dds", 0);
    EXPECT_EQ(sparks, manager->LoadTexture("EFFECTS\\sparks.dds", 0));
    ASSERT_EQ(2u, host.CountCalls(ECall::LoadTexture));
    EXPECT_EQ("Effects\\Sparks.DDS", host.textures[sparks].name) << "the host gets the name as first written";
    // The second load passed flags 0 and was answered from the cache, so the flags of the first
    // load stay in force.
    EXPECT_EQ(1u, host.textures[sparks].flags);
    EXPECT_NE(sparks, smoke);
    manager->GetStatistics(&statistics);
    EXPECT_EQ(2u, statistics.textures);

    manager->ReleaseTexture(sparks);
    EXPECT_EQ(0u, host.CountCalls(ECall::ReleaseTexture)) << "one reference is left";
    manager->ReleaseTexture(sparks);
    EXPECT_EQ(1u, host.CountCalls(ECall::ReleaseTexture));
    EXPECT_FALSE(host.textures[sparks].live);
    // This handle has already been given up. Passing it on again would make the host release a
    // texture twice.
    manager->ReleaseTexture(sparks);
    manager->ReleaseTexture(-1);
    manager->ReleaseTexture(12345);
    EXPECT_EQ(1u, host.CountCalls(ECall::ReleaseTexture)) << "gone, unset and unknown handles change nothing";
    manager->GetStatistics(&statistics);
    EXPECT_EQ(1u, statistics.textures);

    // Loaded again after its release, the name goes back to the host.
    const int32_t again = manager->LoadTexture("effects\\SPARKS.dds", 1);
    // A handle equal to the old one would mean the cache had kept an entry for a texture that the
    // host no longer holds.
    EXPECT_NE(sparks, again);
    EXPECT_EQ(3u, host.CountCalls(ECall::LoadTexture));
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

// A refusal is remembered under its name like a success, so the second request does not ask the
// host again. The entry counts as a texture in the statistics and still does after the two
// releases, since -1 is ignored.
TEST(FdxManager, TextureTheHostRefusesIsCachedAndNeverReleased)
{
    CFdxRecordingHost host;
    host.failTextures = true;
    ManagerPtr manager = MakeManager(host);
    EXPECT_EQ(-1, manager->LoadTexture("missing.dds", 1));
    EXPECT_EQ(-1, manager->LoadTexture("MISSING.DDS", 1));
    EXPECT_EQ(1u, host.CountCalls(ECall::LoadTexture));
    manager->ReleaseTexture(-1);
    manager->ReleaseTexture(-1);
    EXPECT_EQ(0u, host.CountCalls(ECall::ReleaseTexture));
    SFdxStatistics statistics;
    manager->GetStatistics(&statistics);
    EXPECT_EQ(1u, statistics.textures);
}

// The counters follow the calls and not their success. Two vertex shaders are counted although one
// was refused, while the host's list holds just the one that worked, next to the pixel shader.
TEST(FdxManager, ShaderCountersMoveWhateverTheHostAnswers)
{
    CFdxRecordingHost host;
    ManagerPtr manager = MakeManager(host);
    const char text[] = "vs_1_1\nmov oPos, v0\n";
    // sizeof counts the terminating zero of the array, so one is taken off to pass the length of
    // the text alone.
    const int32_t vertex = manager->CreateVertexShader(0x101, text, sizeof text - 1);
    const int32_t pixel = manager->CreatePixelShader(0x200, "ps_2_0\nmov oC0, c0\n", 20);
    // Set after two successful creations, so one manager sees both outcomes.
    host.failShaders = true;
    EXPECT_EQ(-1, manager->CreateVertexShader(0x300, "vs_3_0", 6));
    SFdxStatistics statistics;
    manager->GetStatistics(&statistics);
    EXPECT_EQ(2u, statistics.vertexShaders);
    EXPECT_EQ(1u, statistics.pixelShaders);
    ASSERT_EQ(2u, host.shaders.size());
    EXPECT_EQ(text, host.shaders[vertex].text);
    EXPECT_EQ(0x101, host.shaders[vertex].versionToken);
    EXPECT_TRUE(host.shaders[pixel].pixel);

    manager->ReleaseVertexShader(vertex);
    manager->ReleasePixelShader(pixel);
    manager->GetStatistics(&statistics);
    // The remaining 1 belongs to the refused shader, for which no handle exists to release. The
    // host itself has no live shader left.
    EXPECT_EQ(1u, statistics.vertexShaders);
    EXPECT_EQ(0u, statistics.pixelShaders);
    EXPECT_EQ(0u, host.LiveShaders(false) + host.LiveShaders(true));
    EXPECT_TRUE(host.errors.empty());
}

// Two managers on one host differ in the swap flag alone. Scaling happens with or without it: (1,
// 2, 3) at scale 2 gives (2, 4, 6) from the plain manager and (2, 6, 4) from the swapping one.
TEST(FdxManager, AxisConversionsSwapOnlyWithTheSwapFlag)
{
    CFdxRecordingHost host;
    ManagerPtr plain = MakeManager(host, 0x1);
    ManagerPtr swapping = MakeManager(host, 0x1 | FdxFlagSwapYZ);

    CMatVector3 position(1.0f, 2.0f, 3.0f);
    plain->ConvertPosition(position, 2.0f);
    EXPECT_EQ(2.0f, position.x);
    EXPECT_EQ(4.0f, position.y);
    EXPECT_EQ(6.0f, position.z);
    position.Set(1.0f, 2.0f, 3.0f);
    swapping->ConvertPosition(position, 2.0f);
    EXPECT_EQ(2.0f, position.x);
    EXPECT_EQ(6.0f, position.y);
    EXPECT_EQ(4.0f, position.z);

    CMatVector4 vector(1.0f, 2.0f, 3.0f, 4.0f);
    swapping->ConvertVector4(vector, 10.0f);
    EXPECT_EQ(10.0f, vector.x);
    EXPECT_EQ(30.0f, vector.y);
    EXPECT_EQ(20.0f, vector.z);
    // The scale covers x, y and z and leaves w as it was.
    EXPECT_EQ(4.0f, vector.w);

    CMatVector3 angles(0.1f, 0.2f, 0.3f);
    plain->ConvertAngles(angles);
    EXPECT_EQ(0.2f, angles.y);
    // Works on the same angles, which the plain manager left unchanged. Exchanging two axes
    // mirrors the space and so reverses the sense of rotation, which is why the angles are negated
    // as well as swapped: (0.1, 0.2, 0.3) becomes (-0.1, -0.3, -0.2).
    swapping->ConvertAngles(angles);
    EXPECT_EQ(-0.1f, angles.x);
    EXPECT_EQ(-0.3f, angles.y);
    EXPECT_EQ(-0.2f, angles.z);

    float a = 1.0f;
    float b = 2.0f;
    plain->SwapValues(a, b);
    EXPECT_EQ(1.0f, a);
    swapping->SwapValues(a, b);
    EXPECT_EQ(2.0f, a);
    EXPECT_EQ(1.0f, b);
}

TEST(FdxManager, RandomTableHoldsOffsetsDirectionsPhasesAndColourBytes)
{
    // The table and the vertex data take 3 + 2000 x 11 + 2000 x 16 words;
    // later draws through the manager continue from there.
    CMatRandom reference;
    reference.Seed(0xA2F42F08u, 0);
    // That is 54003 words. A constructor that drew one word more or fewer would shift the random
    // numbers of everything that draws from the manager later, and the comparison below would
    // catch it.
    reference.Skip(3 + 2000 * 11 + 2000 * 16);
    const uint32_t expectedNextWord = reference.GetUInt32();

    CFdxRecordingHost host;
    ManagerPtr manager = MakeManager(host);
    EXPECT_EQ(expectedNextWord, manager->GetRandom().GetUInt32());

    const SFdxRandomParticle* particles = manager->GetRandomParticles();
    bool allEqualPhase = true;
    // The checks in this loop are ASSERTs so that a bad table stops at its first wrong particle
    // instead of reporting thousands.
    for (uint32_t i = 0; i < CFdxManager::kRandomParticleCount; ++i) {
        const SFdxRandomParticle& p = particles[i];
        for (float component : {p.offset.x, p.offset.y, p.offset.z}) {
            ASSERT_GE(component, -0.5f);
            ASSERT_LT(component, 0.5f);
        }
        ASSERT_NEAR(1.0f, p.direction.Length(), 1e-5f) << i;
        ASSERT_GE(p.phase, 0.0f);
        ASSERT_LT(p.phase, 1.0f);
        for (uint8_t channel : {p.color.b, p.color.g, p.color.r, p.color.a}) {
            // The channels keep clear of both ends of the byte range, so 0 and 255 count as
            // failures here.
            ASSERT_GE(channel, 1);
            ASSERT_LE(channel, 254);
        }
        // A table filled with one repeated particle would pass the range checks above. This flag
        // exposes it.
        allEqualPhase = allEqualPhase && p.phase == particles[0].phase;
    }
    EXPECT_FALSE(allEqualPhase);
}

// Construction has to survive without a single buffer. The handles stay at -1, the counters stay
// at zero, and nothing is filled or released.
TEST(FdxManager, HostThatRefusesEveryBufferStillGivesAManager)
{
    CFdxRecordingHost host;
    host.failVertexBuffers = true;
    host.failIndexBuffers = true;
    {
        ManagerPtr manager = MakeManager(host);
        SFdxStatistics statistics;
        manager->GetStatistics(&statistics);
        const uint32_t counters[] = {statistics.textures,        statistics.vertexBuffers,
                                     statistics.vertexBuffersCreated, statistics.vertexBufferBytes,
                                     statistics.indexBuffers,    statistics.indexBuffersCreated,
                                     statistics.indexBufferBytes, statistics.pixelShaders,
                                     statistics.vertexShaders};
        for (uint32_t counter : counters)
            EXPECT_EQ(0u, counter);
        for (uint32_t layout = 0; layout < CFdxManager::kLayoutCount; ++layout)
            EXPECT_EQ(-1, manager->GetVertexBuffer(layout));
        EXPECT_EQ(-1, manager->GetIndexBuffer(CFdxManager::kQuadIndexBuffer));
        EXPECT_EQ(-1, manager->GetIndexBuffer(CFdxManager::kStripIndexBuffer));
        // The host is asked once per buffer, four vertex and two index buffers, with no second try
        // after a refusal.
        EXPECT_EQ(4u, host.CountCalls(ECall::CreateVertexBuffer));
        EXPECT_EQ(2u, host.CountCalls(ECall::CreateIndexBuffer));
    }
    // Read after the inner block, so the log already includes whatever the manager did while being
    // released.
    EXPECT_EQ(0u, host.CountCalls(ECall::FillVertexBuffer));
    EXPECT_EQ(0u, host.CountCalls(ECall::FillIndexBuffer));
    EXPECT_EQ(0u, host.CountCalls(ECall::ReleaseVertexBuffer)) << "only created buffers are released";
    EXPECT_EQ(0u, host.CountCalls(ECall::ReleaseIndexBuffer));
}

// Here the two kinds of buffer fare differently: the index buffers are refused and the vertex
// buffers succeed, so the handling of one must not disturb the counts or the release of the other.
TEST(FdxManager, OnlyTheBuffersTheHostMadeAreCountedAndReleased)
{
    CFdxRecordingHost host;
    host.failIndexBuffers = true;
    {
        ManagerPtr manager = MakeManager(host);
        SFdxStatistics statistics;
        manager->GetStatistics(&statistics);
        EXPECT_EQ(4u, statistics.vertexBuffers);
        // The sum over all four buffers with the 16 byte corner layout that the default flags
        // select.
        EXPECT_EQ(360000u, statistics.vertexBufferBytes);
        EXPECT_EQ(0u, statistics.indexBuffers);
        EXPECT_EQ(0u, statistics.indexBufferBytes);
    }
    EXPECT_EQ(4u, host.CountCalls(ECall::ReleaseVertexBuffer));
    EXPECT_EQ(0u, host.CountCalls(ECall::ReleaseIndexBuffer));
    // Together with the four release calls, this shows that each vertex buffer was released once
    // and that no release was spent on a wrong handle.
    EXPECT_EQ(0u, host.LiveVertexBuffers());
    EXPECT_TRUE(host.errors.empty());
}

}  // namespace
