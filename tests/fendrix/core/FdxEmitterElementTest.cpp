// Emitter elements and their particle pool: the acceleration in the
// element's axes, the per-frame constant block, spawning, rebirth and
// integration along each particle's path, fading, the active count and the
// saved state with and without a pool.
#include "fendrix/core/FdxEmitterElement.h"

#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxEmitterTemplate.h"
#include "fendrix/core/FdxManager.h"
#include "tests/fendrix/core/FdxElementHarness.h"
#include "tools/fendrix/ToolEmitterRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// With this flag in the motion flags the element owns a particle pool whose positions are already
// in world space. Without it GetPool() is null and the view rows have to include the element's own
// transform.
constexpr uint32_t kWorldSimulation = 0x8;
// This flag makes SetDirection take its vector as a world one and convert it into the element's
// axes. It is separate from the flag above: the first test sets it on an element without a pool.
constexpr uint32_t kWorldAcceleration = 0x10;

// The record is turned into template bytes and read back through the normal reader, so every test
// also depends on the record format. Tests declare the template before its element, so that the
// element is destroyed first.
std::unique_ptr<CFdxPtlEmitterTemplate> MakeTemplate(SFdxElementHarness& harness, const SToolEmitterRecord& record)
{
    return FdxReadWhole<CFdxPtlEmitterTemplate>(harness, ToolMakeEmitterRecord(record), "Sparks");
}

// The lifetime of 2 seconds sets the scale for the tests below: a step of 0.2 seconds moves a
// phase by 0.1. World acceleration is left off, so the acceleration stays as given however the
// effect is turned.
SToolEmitterRecord WorldRecord(uint32_t maxCount = 40)
{
    SToolEmitterRecord record;
    record.count.maxCount = maxCount;
    record.count.lifetime = 2.0f;
    record.motion.flags = kWorldSimulation;
    // Uneven acceleration, so that a mixed-up axis shows.
    record.motion.words[24] = 0.5f;
    // With y at -2, a live particle changes height on nearly every step, which the box and
    // movement checks on y rely on.
    record.motion.words[25] = -2.0f;
    record.motion.words[26] = 0.25f;
    record.motion.words[1] = 1.0f;  // birth spread: phases all over the life
    return record;
}

std::unique_ptr<CFdxPtlEmitterElement> MakeElement(SFdxElementHarness& harness, CFdxPtlEmitterTemplate& emitter)
{
    return FdxMakeElement<CFdxPtlEmitterElement>(harness, emitter);
}

// The rows are the images of the local axes, for vectors multiplied from the left. At 90 degrees
// the last row is (1, 0, 0), so local z goes to world x, and the first is (0, 0, -1), so local x
// goes to world -z.
CMatMatrix33 TurnY(float degrees)
{
    const float a = degrees * 3.14159265358979f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    return CMatMatrix33(CMatVector3(c, 0.0f, -s), CMatVector3(0.0f, 1.0f, 0.0f), CMatVector3(s, 0.0f, c));
}

CMatMatrix33 Scaled(const CMatMatrix33& m, float k)
{
    const auto times = [k](const CMatVector3& v) { return CMatVector3(v.x * k, v.y * k, v.z * k); };
    return CMatMatrix33(times(m.row0), times(m.row1), times(m.row2));
}

// A tolerance of 0 asks for equal values; tests pass it where a vector must be handed on without
// any arithmetic.
void ExpectNear(const CMatVector3& expected, const CMatVector3& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

CMatVector3 At(const SFdxAtomPosition& p)
{
    return CMatVector3(p.x, p.y, p.z);
}

// The box around the first n particles, padded by the extent.
CMatBox BoxOf(const CFdxEmitterAtoms& pool, uint32_t n)
{
    // Starting from the largest values the wrong way round lets the first particle set both
    // corners. With n at 0 the box stays inverted.
    CMatVector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (uint32_t i = 0; i < n; ++i) {
        const SFdxAtomPosition& p = pool.GetPositions()[i];
        lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const CMatVector3& e = pool.GetExtent();
    // This reads the positions as they are now, so it matches the element's box only when that box
    // was taken from the same positions. After a frame that moved particles it does not.
    return CMatBox(CMatVector3(lo.x - e.x, lo.y - e.y, lo.z - e.z), CMatVector3(hi.x + e.x, hi.y + e.y, hi.z + e.z));
}

void ExpectBox(const CMatBox& expected, const CMatBox& actual)
{
    ExpectNear(expected.minimum, actual.minimum, 1e-5f);
    ExpectNear(expected.maximum, actual.maximum, 1e-5f);
}

TEST(FdxEmitterElement, WorldAccelerationIsCarriedIntoTheElementsAxes)
{
    SFdxElementHarness harness;
    SToolEmitterRecord record;
    record.motion.flags = kWorldAcceleration;
    record.motion.words[27] = 0.75f;  // deceleration, kept in w
    auto emitter = MakeTemplate(harness, record);
    auto element = MakeElement(harness, *emitter);

    const CMatVector3 world(1.0f, -2.0f, 0.5f);
    // The transform is set before the direction here; further down it changes after it. Both
    // orders have to end in a correct local vector.
    element->SetEffectTransform(CMatMatrix43(TurnY(90.0f), CMatVector3(4.0f, 5.0f, 6.0f)));
    element->SetDirection(world);
    // Turned 90 degrees about y: world x is the element's z, world z its -x.
    ExpectNear(CMatVector3(-0.5f, -2.0f, 1.0f), element->GetAcceleration().GetXYZ(), 1e-6f);
    EXPECT_EQ(0.75f, element->GetAcceleration().w);
    // The element keeps the requested world vector beside the converted one. It needs it when the
    // transform changes, since converting the old local vector again would pile up turns.
    ExpectNear(world, element->GetRequestedAcceleration(), 0.0f);
    const CMatVector4& entry = element->GetBlock()[CFdxPtlEmitterElement::kEntryAcceleration];
    ExpectNear(element->GetAcceleration().GetXYZ(), entry.GetXYZ(), 0.0f);
    EXPECT_EQ(0.75f, entry.w);
    // Carried back it is the world vector again.
    ExpectNear(world, element->GetTransform().GetRotation().TransformVector(element->GetAcceleration().GetXYZ()),
               1e-6f);

    // Turned again (and scaled by 2): a new local vector for the same world one.
    element->SetEffectTransform(CMatMatrix43(Scaled(TurnY(180.0f), 2.0f), CMatVector3()));
    // The conversion uses the inverse, scale included. Turning (1, -2, 0.5) by 180 degrees gives
    // (-1, -2, -0.5), and dividing by the scale of 2 gives (-0.5, -1, -0.25). A transposed matrix
    // would multiply by 2 instead and fail the trip back to world space.
    ExpectNear(CMatVector3(-0.5f, -1.0f, -0.25f), element->GetAcceleration().GetXYZ(), 1e-6f);
    ExpectNear(world, element->GetTransform().GetRotation().TransformVector(element->GetAcceleration().GetXYZ()),
               1e-5f);
}

TEST(FdxEmitterElement, WithoutWorldAccelerationTheVectorIsTakenAsGiven)
{
    SFdxElementHarness harness;
    auto emitter = MakeTemplate(harness, SToolEmitterRecord{});
    auto element = MakeElement(harness, *emitter);
    // An element without a pool gets its box from the paths, so it depends on the acceleration.
    // The box is taken before the change because SetDirection has to refresh it at once, with no
    // frame in between.
    const CMatBox before = element->GetLocalBox();
    element->SetEffectTransform(CMatMatrix43(TurnY(90.0f), CMatVector3()));
    element->SetDirection(CMatVector3(1.0f, 8.0f, 0.5f));
    ExpectNear(CMatVector3(1.0f, 8.0f, 0.5f), element->GetAcceleration().GetXYZ(), 0.0f);
    // Local space: the box follows the paths' new bend.
    EXPECT_GT(element->GetLocalBox().maximum.y, before.maximum.y + 1.0f);
}

struct SSpinCase {
    uint32_t shape;
    float expected;  // spin 3 at total time 2
};

TEST(FdxEmitterElement, SpinTurnsWithTimeExceptForSparks)
{
    // For shape 2 the spin value goes into the block as it is, 3. For the other shapes it is
    // multiplied by the total time, 3 * 2 = 6.
    for (const SSpinCase& c : {SSpinCase{0, 6.0f}, SSpinCase{1, 6.0f}, SSpinCase{2, 3.0f}, SSpinCase{3, 6.0f}}) {
        SCOPED_TRACE(c.shape);
        SFdxElementHarness harness;
        SToolEmitterRecord record;
        record.look.shape = c.shape;
        record.look.spinSpeed = 3.0f;
        record.look.frameRate = 2.5f;
        auto emitter = MakeTemplate(harness, record);
        auto element = MakeElement(harness, *emitter);
        // The first argument is the total time, which drives the spin. The second goes unchanged
        // into the x of the time entry, and the third is the fade, where 0 means the effect is not
        // fading out.
        ASSERT_TRUE(element->UpdateElement(2.0f, 0.375f, 0.0f));
        const CMatVector4& time = element->GetBlock()[CFdxPtlEmitterElement::kEntryTime];
        EXPECT_EQ(0.375f, time.x);
        EXPECT_EQ(2.5f, time.y);
        EXPECT_EQ(emitter->GetDuration(), time.z);
        EXPECT_FLOAT_EQ(c.expected, time.w);
    }
}

TEST(FdxEmitterElement, TheAlphaPairFadesOnlyWhileTheEffectFadesOut)
{
    SFdxElementHarness harness;
    harness.manager->SetFog(5.0f, 25.0f, CMatColor(0.25f, 0.5f, 0.75f));
    harness.manager->SetFadeRange(1.5f, 3.5f);
    SToolEmitterRecord record;
    record.ramp.alphaPair = {0.8f, 0.4f, 0.0f, 0.0f};
    auto emitter = MakeTemplate(harness, record);
    auto element = MakeElement(harness, *emitter);

    struct SCase {
        float fade;
        float scale;
    };
    // A fade of 0 must leave the pair alone and not multiply it by 0, or every effect that is not
    // fading would be invisible. At 0.25 the pair (0.8, 0.4) becomes (0.2, 0.1). The fog terms
    // beside it stay the same in all cases.
    for (const SCase& c : {SCase{0.0f, 1.0f}, SCase{0.25f, 0.25f}, SCase{1.0f, 1.0f}}) {
        SCOPED_TRACE(c.fade);
        ASSERT_TRUE(element->UpdateElement(1.0f, 0.5f, c.fade));
        const CMatVector4& alpha = element->GetBlock()[CFdxPtlEmitterElement::kEntryAlpha];
        EXPECT_FLOAT_EQ(0.8f * c.scale, alpha.x);
        EXPECT_FLOAT_EQ(0.4f * c.scale, alpha.y);
        // The two fog terms form a line over the distance d: z * d + w equals (25 - d) / 20, which
        // is 1 at the fog's start of 5 and 0 at its end of 25.
        EXPECT_FLOAT_EQ(-1.0f / 20.0f, alpha.z);
        EXPECT_FLOAT_EQ(25.0f / 20.0f, alpha.w);
    }
    const CMatVector4& fade = element->GetBlock()[CFdxPtlEmitterElement::kEntryCameraFade];
    // x and y turn a distance d into (d + x) * y, with y = 1 / (3.5 - 1.5) = 0.5. That gives 0 at
    // 1.5 and 1 at 3.5; z and w carry the plain range.
    EXPECT_FLOAT_EQ(-1.5f, fade.x);
    EXPECT_FLOAT_EQ(0.5f, fade.y);
    EXPECT_FLOAT_EQ(1.5f, fade.z);
    EXPECT_FLOAT_EQ(3.5f, fade.w);
}

TEST(FdxEmitterElement, IgnoringTheFadeRangeFadesNothing)
{
    SFdxElementHarness harness;
    harness.manager->SetFadeRange(1.5f, 3.5f);
    SToolEmitterRecord record;
    record.ramp.ignoreFadeRange = 1;
    auto emitter = MakeTemplate(harness, record);
    auto element = MakeElement(harness, *emitter);
    ASSERT_TRUE(element->UpdateElement(1.0f, 0.5f, 0.0f));
    const CMatVector4& fade = element->GetBlock()[CFdxPtlEmitterElement::kEntryCameraFade];
    // Put into the same (d + x) * y, these values give a result far above 1 for every distance
    // from 0 up, so the manager's range has no effect, although it is set.
    EXPECT_EQ(FLT_MAX, fade.x);
    EXPECT_EQ(1.0f, fade.y);
    EXPECT_EQ(0.0f, fade.z);
    EXPECT_EQ(0.0f, fade.w);
}

TEST(FdxEmitterElement, ViewRowsComeFromTheCameraOrTheElementAndCamera)
{
    for (bool world : {false, true}) {
        SCOPED_TRACE(world);
        SFdxElementHarness harness;
        const CMatMatrix33 cameraTurn = TurnY(30.0f);
        const CMatVector3 cameraMove(1.0f, -2.0f, 3.0f);
        // Sixteen different values, so that a transposed or shifted entry can be told from the
        // right one.
        CMatMatrix44 projection(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
        harness.manager->SetCamera(cameraMove, cameraTurn, projection);
        auto emitter = MakeTemplate(harness, world ? WorldRecord() : SToolEmitterRecord{});
        auto element = MakeElement(harness, *emitter);
        // The turn and move must show up in the rows of the local element only. A world-space
        // element that used them would move its particles twice, as they were already placed by
        // this transform at birth.
        element->SetEffectTransform(CMatMatrix43(TurnY(-60.0f), CMatVector3(7.0f, 0.5f, -1.0f)));
        element->Start();
        ASSERT_TRUE(element->UpdateElement(0.25f, 0.125f, 0.0f));
        const CMatVector4* rows = element->GetBlock() + CFdxPtlEmitterElement::kEntryViewRows;
        const CMatVector3 p(0.3f, -0.7f, 1.9f);
        const CMatMatrix43 camera(cameraTurn, cameraMove);
        const CMatVector3 expected = world ? camera.TransformPoint(p)
                                           : camera.TransformPoint(element->GetTransform().TransformPoint(p));
        // Each row holds the factors for one output coordinate and the translation in w, so one
        // dot product per coordinate transforms the point.
        const auto dot = [&p](const CMatVector4& r) { return p.x * r.x + p.y * r.y + p.z * r.z + r.w; };
        ExpectNear(expected, CMatVector3(dot(rows[0]), dot(rows[1]), dot(rows[2])), 1e-5f);
        // The camera matrix, transposed.
        const CMatVector4& second = element->GetBlock()[CFdxPtlEmitterElement::kEntryProjection + 1];
        // The second row of the block is the second column of the matrix, (2, 6, 10, 14).
        // Untransposed it would begin with 5 and end with 8.
        EXPECT_EQ(2.0f, second.x);
        EXPECT_EQ(14.0f, second.w);
    }
}

TEST(FdxEmitterElement, TheActiveCountNeverPassesTheMaximum)
{
    struct SCase {
        bool world;
        float distanceScale;
        float distance;  // of the camera from the element
        uint32_t expected;  // of 40
    };
    // The expected counts fit 40 * scale * (20 - distance) / 10, with the distance part held to 1
    // before scaling and the result held to 40. At distance 15 and scale 1.5 that is 40 * 1.5 *
    // 0.5 = 30. At distance 0 the part would be 2; without the first limit, scale 0.5 would give
    // 40 and not 20.
    const SCase cases[] = {
        {false, 1.0f, 0.0f, 40}, {true, 1.0f, 0.0f, 40},  {false, 1.5f, 0.0f, 40},
        {true, 1.5f, 0.0f, 40},  {true, 1.5f, 15.0f, 30}, {false, 0.5f, 0.0f, 20},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.world << " " << c.distanceScale << " " << c.distance);
        SFdxElementHarness harness;
        harness.manager->SetDistanceRange(10.0f, 20.0f, c.distanceScale);
        auto emitter = MakeTemplate(harness, c.world ? WorldRecord(40) : [] {
            SToolEmitterRecord record;
            record.count.maxCount = 40;
            return record;
        }());
        auto element = MakeElement(harness, *emitter);
        // The sort value serves as the distance to the camera, so it has to be set before the
        // update that computes the count.
        element->SetSortValue(c.distance);
        element->Start();
        ASSERT_TRUE(element->UpdateElement(0.5f, 0.25f, 0.0f));
        // Each particle is drawn as two primitives, in both spaces.
        EXPECT_EQ(2 * c.expected, element->GetRenderDescription().primitiveCount);
        EXPECT_LE(element->GetRenderDescription().primitiveCount, emitter->GetRenderParameters().maxPrimitiveCount);
        if (c.world) {
            // In world space the pool's positions are themselves the instance records, so the
            // instance count must follow the active count.
            EXPECT_EQ(c.expected, element->GetRenderDescription().instanceCount);
            EXPECT_EQ(element->GetPool()->GetPositions(), element->GetRenderDescription().instanceRecords);
        }
    }
}

TEST(FdxEmitterElement, BeyondFarTheDescriptionKeepsTheLastFrame)
{
    SFdxElementHarness harness;
    harness.manager->SetDistanceRange(10.0f, 20.0f, 1.0f);
    auto emitter = MakeTemplate(harness, WorldRecord(40));
    auto element = MakeElement(harness, *emitter);
    element->Start();
    // 12.5 lies a quarter of the way from 10 to 20, so three quarters of the 40 particles are
    // active.
    element->SetSortValue(12.5f);
    ASSERT_TRUE(element->UpdateElement(0.5f, 0.25f, 0.0f));
    EXPECT_EQ(2u * 30u, element->GetRenderDescription().primitiveCount);
    element->SetSortValue(20.5f);
    // Past the far distance the update reports that there is nothing to draw and returns without
    // touching anything. The old count of 30 particles therefore stays in the description, so a
    // caller has to go by the return value and not by the description.
    EXPECT_FALSE(element->UpdateElement(0.75f, 0.375f, 0.0f));
    EXPECT_EQ(2u * 30u, element->GetRenderDescription().primitiveCount);
    // The clock stays at the last frame that was simulated; the refused time of 0.75 is not
    // recorded.
    EXPECT_EQ(0.5f, element->GetLastSimulationTime());
}

TEST(FdxEmitterElement, WorldSpaceElementsBindThePoolAndNoAcceleration)
{
    SFdxElementHarness harness;
    auto emitter = MakeTemplate(harness, WorldRecord(40));
    auto element = MakeElement(harness, *emitter);
    ASSERT_NE(nullptr, element->GetPool());
    EXPECT_EQ(40u, element->GetPool()->GetCapacity());
    // The positions start on a 16-byte boundary, the size of one position record of four floats.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(element->GetPool()->GetPositions()) % 16);
    const SFdxRenderDescription& description = element->GetRenderDescription();
    EXPECT_EQ(element->GetPool()->GetPositions(), description.instanceRecords);
    // Until the first update the description holds one instance, whatever the pool's capacity; the
    // update puts in the active count.
    EXPECT_EQ(1u, description.instanceCount);
    ASSERT_TRUE(element->UpdateElement(0.1f, 0.05f, 0.0f));
    // Every per-element record points into the element's block.
    const float* first = &element->GetBlock()[0].x;
    const float* last = &element->GetBlock()[CFdxPtlEmitterElement::kBlockSize - 1].w;
    // This keeps the loop below from passing without having checked a single record.
    ASSERT_LT(description.firstPerFrameVertexConstant, description.vertexConstantCount);
    for (uint32_t i = description.firstPerFrameVertexConstant; i < description.vertexConstantCount; ++i) {
        const float* data = description.vertexConstants[i].data;
        // The count of a constant record is in entries of four floats, so its last float is at
        // data + 4 * count - 1. That float must still lie inside the block.
        EXPECT_TRUE(data >= first && data + 4 * description.vertexConstants[i].count - 1 <= last) << i;
        // The check takes the acceleration to be the first entry of the block. The pool has
        // already applied it to the positions, and binding it as well would bend the paths a
        // second time.
        EXPECT_NE(first, data) << "the acceleration is not bound in world space";
    }
    // Local space has no pool.
    auto localEmitter = MakeTemplate(harness, SToolEmitterRecord{});
    auto localElement = MakeElement(harness, *localEmitter);
    EXPECT_EQ(nullptr, localElement->GetPool());
    EXPECT_EQ(nullptr, localElement->GetRenderDescription().instanceRecords);
}

// Expected place of a particle born from its spawn record under transform
// at phase, as the pool places it.
CMatVector3 BirthPlace(const SFdxSpawnRecord& spawn, const CMatMatrix43& transform, float phase, float lifetime,
                       const CMatVector3& a, CMatVector3& velocity)
{
    // The direction is only turned, while the position below is also moved. The velocity goes back
    // to the caller through the reference, since the tests compare it with the one the pool
    // stores.
    const CMatVector3 d = transform.GetRotation().TransformVector(spawn.direction);
    velocity = CMatVector3(d.x * spawn.speed, d.y * spawn.speed, d.z * spawn.speed);
    const CMatVector3 p = transform.TransformPoint(spawn.position);
    const float s = phase * lifetime;
    // The acceleration enters as s * s * a, without the usual half. For phase 0.5 and a lifetime
    // of 2, s is 1 and the particle is displaced by exactly v + a.
    return CMatVector3(p.x + s * velocity.x + s * s * a.x, p.y + s * velocity.y + s * s * a.y,
                       p.z + s * velocity.z + s * s * a.z);
}

TEST(FdxEmitterElement, StartPlacesEveryParticleAtItsSpawnPhase)
{
    SFdxElementHarness harness;
    auto emitter = MakeTemplate(harness, WorldRecord(40));
    auto element = MakeElement(harness, *emitter);
    const CMatMatrix43 placed(TurnY(45.0f), CMatVector3(3.0f, 1.0f, -2.0f));
    // The transform has to be in place before Start, because Start spawns the particles under the
    // transform of that moment.
    element->SetEffectTransform(placed);
    element->Start();
    const CFdxEmitterAtoms& pool = *element->GetPool();
    const CMatVector3 a = element->GetAcceleration().GetXYZ();
    for (uint32_t i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const SFdxSpawnRecord& spawn = emitter->GetSpawnTable()[i];
        CMatVector3 v;
        // Particle i takes spawn record i, and its phase becomes its age straight away. The birth
        // spread thus gives a pool that looks as if it had been running for a while, not a burst
        // from one point.
        ExpectNear(BirthPlace(spawn, placed, spawn.phase, 2.0f, a, v), At(pool.GetPositions()[i]), 1e-5f);
        EXPECT_EQ(spawn.phase, pool.GetPositions()[i].phase);
        ExpectNear(v, pool.GetMotions()[i].velocity, 1e-6f);
    }
    // After Start the box belongs to the positions just placed. The lag of one frame begins only
    // with the updates.
    ExpectBox(BoxOf(pool, 40), element->GetLocalBox());
}

TEST(FdxEmitterElement, AFrameAtTheSameOrAnEarlierTimeMovesNothing)
{
    SFdxElementHarness harness;
    auto emitter = MakeTemplate(harness, WorldRecord(40));
    auto element = MakeElement(harness, *emitter);
    element->Start();
    ASSERT_TRUE(element->UpdateElement(0.5f, 0.25f, 0.0f));
    const CFdxEmitterAtoms& pool = *element->GetPool();
    const std::vector<SFdxAtomPosition> after(pool.GetPositions(), pool.GetPositions() + 40);
    // This box was taken before the step to 0.5 moved the particles. The next update at the same
    // time moves nothing but still refreshes the box, so it must differ from this one.
    const CMatBox stale = element->GetLocalBox();

    ASSERT_TRUE(element->UpdateElement(0.5f, 0.25f, 0.0f));
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(after[i].x, pool.GetPositions()[i].x);
        EXPECT_EQ(after[i].phase, pool.GetPositions()[i].phase);
    }
    // The box lags a frame: now it is the box of the positions it missed.
    ExpectBox(BoxOf(pool, 40), element->GetLocalBox());
    EXPECT_NE(stale.maximum.y, element->GetLocalBox().maximum.y);
    ExpectBox(element->GetLocalBox(), element->GetBoundingBox());

    // Going back in time leaves positions and phases alone but sets the clock to 0.25. It is not
    // held at 0.5, so the next step is measured from the earlier time.
    ASSERT_TRUE(element->UpdateElement(0.25f, 0.125f, 0.0f));
    EXPECT_EQ(0.25f, element->GetLastSimulationTime());
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(after[i].y, pool.GetPositions()[i].y);
        EXPECT_EQ(after[i].phase, pool.GetPositions()[i].phase);
    }
}

TEST(FdxEmitterElement, WhileFadingParticlesDieInsteadOfBeingReborn)
{
    SFdxElementHarness harness;
    auto emitter = MakeTemplate(harness, WorldRecord(4));
    auto element = MakeElement(harness, *emitter);
    element->Start();
    SFdxAtomPosition* p = element->GetPool()->GetPositions();
    // Phase 0 marks a dead particle. The four cases are one already dead, two that pass 1 in this
    // step and one that stays alive.
    p[0].phase = 0.0f;
    p[1].phase = 0.95f;
    p[2].phase = 0.5f;
    p[3].phase = 0.96f;
    const CMatVector3 third = At(p[2]);
    // The velocity and offset are taken before the step, as the expected place is built from the
    // values the step starts with. The offset still belongs to the phase given by Start, since
    // only the phase was overwritten above.
    const CMatVector3 v3 = element->GetPool()->GetMotions()[3].velocity;
    const CMatVector3 g3 = element->GetPool()->GetMotions()[3].accelerationOffset;
    const CMatVector3 fourth = At(p[3]);
    // The step is the time since the last simulation divided by the lifetime, 0.2 / 2. So 0.95
    // becomes 1.05 and 0.96 becomes 1.06, and any fade above 0 turns both into dead particles at
    // phase 0.
    element->Simulate(0.2f, 4, 0.5f);  // a step of 0.1 of the life
    EXPECT_EQ(0.0f, p[0].phase) << "dead stays dead";
    EXPECT_EQ(0.0f, p[1].phase) << "dies at 1";
    EXPECT_FLOAT_EQ(0.6f, p[2].phase);
    EXPECT_EQ(0.0f, p[3].phase);
    // Not placed again at its birth point: it moved by the step (and its
    // age, now 0, takes back the acceleration's share).
    EXPECT_NEAR(fourth.x + 0.2f * v3.x - g3.x, p[3].x, 1e-5f);
    // A step adds the velocity times the elapsed time and the change of the acceleration's offset.
    // At age 0 the new offset is 0, so what is left is minus the old one.
    EXPECT_NEAR(fourth.y + 0.2f * v3.y - g3.y, p[3].y, 1e-5f);
    EXPECT_NE(third.y, p[2].y);
}

TEST(FdxEmitterElement, AParticlePastTheEndIsRebornFromTheCurrentPlace)
{
    SFdxElementHarness harness;
    auto emitter = MakeTemplate(harness, WorldRecord(4));
    auto element = MakeElement(harness, *emitter);
    element->Start();
    // A step to time 0 puts the clock at 0, so the next call covers the full 0.8 seconds.
    element->Simulate(0.0f, 4, 0.0f);
    SFdxAtomPosition* p = element->GetPool()->GetPositions();
    p[1].phase = 0.9f;
    const CMatMatrix43 moved(TurnY(90.0f), CMatVector3(10.0f, 0.0f, -4.0f));
    element->SetEffectTransform(moved);
    // 0.8 / 2 is 0.4, and 0.9 + 0.4 = 1.3 wraps to 0.3. The particle keeps the part of the step
    // beyond its death, so rebirths do not bunch up at phase 0 on long frames.
    element->Simulate(0.8f, 4, 0.0f);  // a step of 0.4: to 1.3
    EXPECT_NEAR(0.3f, p[1].phase, 1e-6f);
    CMatVector3 v;
    const CMatVector3 a = element->GetAcceleration().GetXYZ();
    // The birth place uses the transform set just before the step and not the one from Start. The
    // phase is read from the particle, so a rounding difference does not count twice.
    const CMatVector3 born = BirthPlace(emitter->GetSpawnTable()[1], moved, p[1].phase, 2.0f, a, v);
    // Placed at age 0.6 s, then moved by the step like every other particle.
    ExpectNear(CMatVector3(born.x + 0.8f * v.x, born.y + 0.8f * v.y, born.z + 0.8f * v.z), At(p[1]), 1e-4f);
    ExpectNear(v, element->GetPool()->GetMotions()[1].velocity, 1e-5f);
}

TEST(FdxEmitterElement, ParticlesFollowTheirPathsOverUnevenFramesWhileTheEffectMoves)
{
    SFdxElementHarness harness;
    auto emitter = MakeTemplate(harness, WorldRecord(60));
    auto element = MakeElement(harness, *emitter);
    element->Start();
    const CFdxEmitterAtoms& pool = *element->GetPool();
    const CMatVector3 a = element->GetAcceleration().GetXYZ();
    const float lifetime = 2.0f;
    struct SPath {
        CMatVector3 p0;
        CMatVector3 v;
        float phase;
    };
    std::vector<SPath> paths(60);
    // This recovers a path's origin by taking s * v and s * s * a off the present position. It
    // does not use the spawn record, because a reborn particle is also moved by the step of its
    // rebirth frame and so lies ahead of the path from its birth place.
    const auto follow = [&](uint32_t i) {
        const SFdxAtomPosition& p = pool.GetPositions()[i];
        const float s = p.phase * lifetime;
        const CMatVector3& v = pool.GetMotions()[i].velocity;
        paths[i] = SPath{CMatVector3(p.x - s * v.x - s * s * a.x, p.y - s * v.y - s * s * a.y,
                                     p.z - s * v.z - s * s * a.z),
                         v, p.phase};
    };
    for (uint32_t i = 0; i < 60; ++i)
        follow(i);
    float t = 0.0f;
    uint32_t rebirths = 0;
    for (int frame = 0; frame < 200; ++frame) {
        // The factor runs through 0, 2, 4, 1, 3, giving steps of 0.004, 0.0195, 0.035, 0.01175 and
        // 0.02725 seconds. Five frames take 0.0975 seconds, so 200 take about 3.9, nearly two
        // lifetimes.
        t += 0.004f + 0.031f * float((frame * 7) % 5) / 4.0f;
        // The effect moves and turns on every frame. Living particles must keep to their old
        // paths; only those reborn pick up the new transform.
        element->SetEffectTransform(CMatMatrix43(TurnY(float(frame) * 3.0f), CMatVector3(0.1f * float(frame), 0.0f,
                                                                                         -0.05f * float(frame))));
        element->Simulate(t, 60, 0.0f);
        for (uint32_t i = 0; i < 60; ++i) {
            const SFdxAtomPosition& p = pool.GetPositions()[i];
            // With no fading, a phase falls only through a rebirth. The longest step is 0.0175 of
            // a life, so a reborn particle cannot get past its old phase and go unnoticed.
            if (p.phase < paths[i].phase) {
                ++rebirths;
                follow(i);
                continue;
            }
            paths[i].phase = p.phase;
            const float s = p.phase * lifetime;
            const SPath& path = paths[i];
            const CMatVector3 expected(path.p0.x + s * path.v.x + s * s * a.x, path.p0.y + s * path.v.y + s * s * a.y,
                                       path.p0.z + s * path.v.z + s * s * a.z);
            // The tolerance grows with the coordinates, because float rounding does. The effect
            // travels almost 20 units in x, where a fixed 1e-5 would be too strict for the
            // added-up steps.
            const float tolerance = 1e-5f * std::max(1.0f, std::fabs(expected.x) + std::fabs(expected.y) +
                                                               std::fabs(expected.z));
            ASSERT_NEAR(expected.x, p.x, tolerance) << frame << " " << i;
            ASSERT_NEAR(expected.y, p.y, tolerance) << frame << " " << i;
            ASSERT_NEAR(expected.z, p.z, tolerance) << frame << " " << i;
        }
    }
    EXPECT_GT(rebirths, 60u) << "every particle lived more than once";
}

TEST(FdxEmitterElement, ALifetimeOfZeroLeavesTheParticlesWhereTheyAre)
{
    SFdxElementHarness harness;
    SToolEmitterRecord record = WorldRecord(8);
    // Phase steps divide by the lifetime, so 0 needs its own handling; an infinity or NaN would
    // spread from the phase to the position and on to the box.
    record.count.lifetime = 0.0f;
    auto emitter = MakeTemplate(harness, record);
    auto element = MakeElement(harness, *emitter);
    element->Start();
    // The second frame matters for the box: it lags by one frame, so a bad position from the first
    // shows in the bounds only on the second.
    for (float t : {0.5f, 1.25f}) {
        ASSERT_TRUE(element->UpdateElement(t, 0.0f, 0.0f));
        for (uint32_t i = 0; i < 8; ++i) {
            const SFdxAtomPosition& p = element->GetPool()->GetPositions()[i];
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.phase))
                << i;
        }
        EXPECT_TRUE(std::isfinite(element->GetBoundingBox().maximum.y));
    }
}

TEST(FdxEmitterAtoms, SpawningNothingGivesTheInvertedBox)
{
    SFdxElementHarness harness;
    auto emitter = MakeTemplate(harness, WorldRecord(4));
    CFdxEmitterAtoms pool(4, CMatVector3(0.5f, 1.5f, 2.5f));
    const CMatBox box = pool.Spawn(0, CMatMatrix43::Identity, *emitter, CMatVector3(0.0f, -1.0f, 0.0f));
    // At this size subtracting the extent is lost in rounding, so the value is still FLT_MAX. The
    // minimum lies above the maximum, which marks a box with nothing in it.
    EXPECT_EQ(FLT_MAX - 0.5f, box.minimum.x);
    EXPECT_EQ(FLT_MAX - 2.5f, box.minimum.z);
    EXPECT_EQ(-FLT_MAX + 1.5f, box.maximum.y);
    // Count past the capacity spawns the capacity.
    const CMatBox full = pool.Spawn(99, CMatMatrix43::Identity, *emitter, CMatVector3());
    // The count of 99 has to be cut to the capacity of 4, or the spawn would write past the end of
    // the pool. A box the right way round shows that particles were placed.
    EXPECT_LT(full.minimum.x, full.maximum.x);
}

// Builds a pool block by hand: a byte of 2, a count, then ten floats per particle for position,
// phase, velocity and acceleration offset. The values rise by one from float to float, so each
// field can be recognised by its number.
std::vector<uint8_t> PoolBlock(uint32_t count, float base)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt8(2);
    out.WriteUInt32(count);
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k = 0; k < 10; ++k)
            out.WriteFloat(base + float(10 * i + k));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

TEST(FdxEmitterAtoms, StatesOfOtherSizesReadWhatFits)
{
    struct SCase {
        uint32_t count;
        uint32_t read;
    };
    // The saved count is larger than, smaller than and equal to the capacity of 3, and then zero.
    for (const SCase& c : {SCase{5, 3}, SCase{2, 2}, SCase{3, 3}, SCase{0, 0}}) {
        SCOPED_TRACE(c.count);
        CFdxEmitterAtoms pool(3, CMatVector3());
        for (uint32_t i = 0; i < 3; ++i)
            pool.GetPositions()[i] = SFdxAtomPosition{-1.0f, -2.0f, -3.0f, 0.5f};
        const std::vector<uint8_t> bytes = PoolBlock(c.count, 100.0f);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(pool.ReadState(in));
        // With five saved particles and room for three, the other 80 bytes must still be consumed.
        // Otherwise whatever follows the pool in a stream would be read from the wrong place.
        EXPECT_EQ(0u, in.Available()) << "the rest is skipped";
        for (uint32_t i = 0; i < 3; ++i) {
            const SFdxAtomPosition& p = pool.GetPositions()[i];
            if (i < c.read) {
                EXPECT_EQ(100.0f + float(10 * i), p.x);
                // The phase is the fourth float of a particle, hence 103. The velocity starts at
                // 104 and the offset's z is the tenth, 109.
                EXPECT_EQ(103.0f + float(10 * i), p.phase);
                EXPECT_EQ(104.0f + float(10 * i), pool.GetMotions()[i].velocity.x);
                EXPECT_EQ(109.0f + float(10 * i), pool.GetMotions()[i].accelerationOffset.z);
            } else {
                EXPECT_EQ(-1.0f, p.x) << "kept";
                EXPECT_EQ(0.5f, p.phase);
            }
        }
        // SkipState works without a pool and has to find the block's length from its count alone,
        // ending at the same place as ReadState.
        CBaseMemoryStreamIn skipped(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(CFdxEmitterAtoms::SkipState(skipped));
        EXPECT_EQ(0u, skipped.Available());
    }
}

TEST(FdxEmitterAtoms, ACutStateChangesNothing)
{
    const std::vector<uint8_t> bytes = PoolBlock(3, 7.0f);
    // The full block is 5 + 3 * 40 = 125 bytes, and each shorter length is tried. The stored x
    // values are 7, 17 and 27, so a single particle taken before the failure would show against
    // the zeros of a new pool.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        CFdxEmitterAtoms pool(3, CMatVector3());
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(length), false, false);
        EXPECT_FALSE(pool.ReadState(in));
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(0.0f, pool.GetPositions()[i].x);
        CBaseMemoryStreamIn skipped(bytes.data(), uint32_t(length), false, false);
        EXPECT_FALSE(CFdxEmitterAtoms::SkipState(skipped));
    }
    // A count no stream can hold is refused before anything is read.
    CBaseMemoryStreamOut huge;
    huge.WriteUInt8(2);
    huge.WriteUInt32(0xFFFFFFFFu);
    CBaseMemoryStreamIn in(huge.GetBuffer(), huge.Tell(), false, false);
    CFdxEmitterAtoms pool(3, CMatVector3());
    EXPECT_FALSE(pool.ReadState(in));
}

std::vector<uint8_t> Saved(CFdxPtlEmitterElement& element)
{
    CBaseMemoryStreamOut out;
    element.WriteState(out);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

// Returns the element's own verdict on the bytes; bytes left over after a successful read are not
// checked here.
bool Load(CFdxPtlEmitterElement& element, const std::vector<uint8_t>& bytes)
{
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    return element.ReadState(in);
}

TEST(FdxEmitterElement, SavedStatesCarryThePoolWhole)
{
    SFdxElementHarness harness;
    auto emitter = MakeTemplate(harness, WorldRecord(12));
    auto source = MakeElement(harness, *emitter);
    source->Start();
    source->SetDirection(CMatVector3(0.25f, -1.0f, 2.0f));
    source->UpdateElement(0.75f, 0.375f, 0.0f);
    const std::vector<uint8_t> bytes = Saved(*source);
    // Block header, 16 bytes, flags, pool header and 12 particles.
    EXPECT_EQ(10u + 17u + 5u + 12u * 40u, bytes.size());

    // The copy is never started, so everything in its pool has to come from the saved bytes.
    auto copy = MakeElement(harness, *emitter);
    ASSERT_TRUE(Load(*copy, bytes));
    EXPECT_EQ(0.75f, copy->GetLastSimulationTime());
    ExpectNear(CMatVector3(0.25f, -1.0f, 2.0f), copy->GetAcceleration().GetXYZ(), 0.0f);
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(source->GetPool()->GetPositions()[i].x, copy->GetPool()->GetPositions()[i].x);
        EXPECT_EQ(source->GetPool()->GetPositions()[i].phase, copy->GetPool()->GetPositions()[i].phase);
        EXPECT_EQ(source->GetPool()->GetMotions()[i].accelerationOffset.y,
                  copy->GetPool()->GetMotions()[i].accelerationOffset.y);
    }
    // Both step the same from there.
    source->UpdateElement(1.0f, 0.5f, 0.0f);
    // Both go from 0.75 to 1.0. Exact equality holds only if the clock, the acceleration and the
    // stored offsets were all restored bit for bit.
    copy->UpdateElement(1.0f, 0.5f, 0.0f);
    EXPECT_EQ(source->GetPool()->GetPositions()[5].z, copy->GetPool()->GetPositions()[5].z);

    // Cut anywhere, nothing of it is taken.
    for (size_t length = 0; length < bytes.size(); length += 7) {
        // The lengths go up by 7, so cuts fall in the block header, the element's own fields (14
        // and 21), the pool header (28) and the particles. Even when only the pool is cut, the
        // time must stay 0, so the element may take its fields only once the pool has been read.
        auto fresh = MakeElement(harness, *emitter);
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        EXPECT_FALSE(Load(*fresh, cut)) << length;
        EXPECT_EQ(0.0f, fresh->GetLastSimulationTime());
    }
}

TEST(FdxEmitterElement, AWorldSpaceStateLoadsIntoALocalTemplateWithoutItsPool)
{
    SFdxElementHarness harness;
    auto world = MakeTemplate(harness, WorldRecord(12));
    auto source = MakeElement(harness, *world);
    source->Start();
    source->SetDirection(CMatVector3(3.0f, 2.0f, 1.0f));
    source->UpdateElement(0.5f, 0.25f, 0.0f);
    const std::vector<uint8_t> bytes = Saved(*source);

    SToolEmitterRecord local = WorldRecord(12);
    // Clearing the flags is the only difference from the source's template, so the pool is all the
    // two elements disagree about.
    local.motion.flags = 0;
    auto localTemplate = MakeTemplate(harness, local);
    auto target = MakeElement(harness, *localTemplate);
    const CMatBox before = target->GetLocalBox();
    ASSERT_TRUE(Load(*target, bytes));
    EXPECT_EQ(nullptr, target->GetPool());
    EXPECT_EQ(0.5f, target->GetLastSimulationTime());
    ExpectNear(CMatVector3(3.0f, 2.0f, 1.0f), target->GetAcceleration().GetXYZ(), 0.0f);
    ExpectNear(CMatVector3(3.0f, 2.0f, 1.0f),
               target->GetBlock()[CFdxPtlEmitterElement::kEntryAcceleration].GetXYZ(), 0.0f);
    // Loading has to rebuild the box as SetDirection does. Otherwise an element without a pool
    // would be culled by bounds from its old acceleration.
    EXPECT_NE(before.maximum.x, target->GetLocalBox().maximum.x) << "the box follows the restored vector";

    // And a local state has no pool block.
    const std::vector<uint8_t> localBytes = Saved(*target);
    EXPECT_EQ(10u + 17u, localBytes.size());
    auto back = MakeElement(harness, *world);
    // Copied by value, so that it still holds the old position after the load. A state without a
    // pool block must load into a pooled element and leave its particles as they were.
    const SFdxAtomPosition kept = back->GetPool()->GetPositions()[3];
    ASSERT_TRUE(Load(*back, localBytes));
    EXPECT_EQ(kept.x, back->GetPool()->GetPositions()[3].x);
}

}  // namespace
