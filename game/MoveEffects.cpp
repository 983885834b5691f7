/*
 * Reads the text that defines move effects and plays them as movers travel: conditions and actions
 * are read into tables, each trigger joins the two for a sample point, and the triggers that can
 * fire are packed into lanes for vector tests. OnMove takes one sample point of a mover, ages its
 * cooldowns, tests ranges, casts at most one ray to the ground and plays an effect, lays a decal
 * or does both for what fires. Update notes the time step and advances running effects; blocks of
 * cooldowns catch up when next used.
 */
#include "game/MoveEffects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "base/BaseKeyword.h"
#include "base/BaseRandom.h"
#include "base/BaseStream.h"
#include "base/BaseSystemInfo.h"
#include "base/UtlScriptParser.h"
#include "game/EffectDefinitionText.h"
#include "game/EffectInstances.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalDefinitions.h"
#include "game/GroundManager.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "visual/VisTemplates.h"
#include "visual/VisViewContext.h"
#include "visual/WaterScene.h"

namespace Game {

using namespace EffectText;

// Turns the action's offset about the vertical axis by the heading and adds it to the transform's
// position. The transform's own rotation is not applied, so the heading must already carry the
// turn.
SMoveDecalPlacement PlaceMoveDecal(const CMoveEffectAction& action, const CMatMatrix43& transform, float heading)
{
    CMatMatrix33 turn;
    MatMatrix33RotationAboutCoordinateAxis(turn, 1, heading);
    // Row vector times the rotation, as the effect's own transform turns it.
    const float dx = action.decalOffsetX * turn.row0.x + action.decalOffsetZ * turn.row2.x;
    // The offset has no y part, so row 1 of the rotation drops out of both sums.
    const float dz = action.decalOffsetX * turn.row0.z + action.decalOffsetZ * turn.row2.z;
    SMoveDecalPlacement placement;
    placement.x = transform.row3.x + dx;
    placement.z = transform.row3.z + dz;
    // The band is 5 units either way of the point's height: at y = 12 it runs from 7 to 17.
    placement.low = transform.row3.y - 5.0f;
    placement.high = transform.row3.y + 5.0f;
    return placement;
}

namespace {

// Spreads the group's tests over lane blocks, one array per measure, so that a pass can compare
// neighbouring triggers at once. It has to run after the last test is added, because the block
// count and the bit words are sized from the tests.
void FillLanes(SMoveTriggerGroup& group)
{
    constexpr size_t kWide = SMoveTriggerLanes::kCount;
    // Rounds up to whole blocks of eight: 10 tests take 2 blocks, and places 10 to 15 are padding.
    group.lanes.assign((group.tests.size() + kWide - 1) / kWide, SMoveTriggerLanes{});
    for (size_t lane = 0; lane < group.lanes.size() * kWide; ++lane) {
        SMoveTriggerLanes& lanes = group.lanes[lane / kWide];
        const size_t k = lane % kWide;
        if (lane < group.tests.size()) {
            const SMoveTriggerTest& test = group.tests[lane];
            lanes.minSpeed[k] = test.minSpeed;
            lanes.maxSpeed[k] = test.maxSpeed;
            lanes.minHeight[k] = test.minHeight;
            lanes.maxHeight[k] = test.maxHeight;
            lanes.minRatio[k] = test.minRatio;
            lanes.maxRatio[k] = test.maxRatio;
            lanes.groundMaterial[k] = test.groundMaterial;
            // Time and distance alternate, in the order of a cooldown record, so that arming can
            // copy them straight across.
            lanes.cooldown[2 * k] = test.cooldownTime;
            lanes.cooldown[2 * k + 1] = test.cooldownDistance;
        } else {
            // Nothing compares as at least NaN.
            const float none = std::numeric_limits<float>::quiet_NaN();
            lanes.minSpeed[k] = lanes.maxSpeed[k] = lanes.minHeight[k] = none;
            lanes.maxHeight[k] = lanes.minRatio[k] = lanes.maxRatio[k] = none;
            // Neither the mark for any material, -1, nor a match is wanted from padding.
            lanes.groundMaterial[k] = -2;
            lanes.cooldown[2 * k] = lanes.cooldown[2 * k + 1] = 0.0f;
        }
    }
    // One bit per trigger, 64 to a word: 65 tests need 2 words, and test 64 is bit 0 of the
    // second.
    const size_t words = (group.tests.size() + 63) / 64;
    group.rearm.assign(words, 0);
    group.plays.assign(words, 0);
    for (size_t t = 0; t < group.tests.size(); ++t) {
        const SMoveTriggerTest& test = group.tests[t];
        group.rearm[t / 64] |= uint64_t(test.rearm) << (t % 64);
        // A trigger whose action resolved to nothing still fires and takes its cooldown; this bit
        // spares OnMove the visit to its action. The pointer is set for each test, since
        // ReadTriggers adds one only where the action was found.
        const bool plays = test.action->effectTemplate || test.action->decalTemplate;
        group.plays[t / 64] |= uint64_t(plays) << (t % 64);
    }
}

// The vector passes also rely on time standing before distance in the record.
static_assert(sizeof(SMoveEffectCooldown) == 2 * sizeof(float), "records are read as pairs of floats");

// What a call tests its triggers with.
struct SCallMeasures {
    // The first three are compared with the ranges; the last two are taken off the records in the
    // same pass.
    float speed;
    float height;
    float ratio;
    float dt;     // the update the records have not taken yet
    // Length of the mover's displacement in this call, not a running total.
    float moved;
};

// The first pass over n triggers (up to 64) from their lanes and records:
// each record takes dt off its time and moved off its distance; bit t of
// holds is set where trigger t's ranges hold (the comparisons of
// SMoveTriggerTest::Holds), of ready where its time or distance left is
// used up. Lanes past the group's last test never hold; their records are
// the block's unused ones. The second pass gives the candidates that fire:
// bit t set where trigger t's height range holds at the ground and it
// takes any material or this one; their records take their cooldowns,
// without a branch per trigger. Both four triggers a step here, eight
// below where the processor can.
#if defined(__SSE2__)
inline uint32_t HoldingFour(const float* minSpeed, const float* maxSpeed, const float* minHeight,
                            const float* maxHeight, const float* minRatio, const float* maxRatio, __m128 speed,
                            __m128 height, __m128 ratio)
{
    // Three pairs side by side rather than one chain of five.
    const __m128 s = _mm_and_ps(_mm_cmpge_ps(speed, _mm_load_ps(minSpeed)), _mm_cmplt_ps(speed, _mm_load_ps(maxSpeed)));
    // Minimum inclusive, maximum exclusive, so ranges that meet at a value never both hold there.
    // A NaN on either side makes the comparison false. The aligned loads need lane pointers at the
    // start or the middle of a block.
    const __m128 h = _mm_and_ps(_mm_cmpge_ps(height, _mm_load_ps(minHeight)), _mm_cmplt_ps(height, _mm_load_ps(maxHeight)));
    const __m128 r = _mm_and_ps(_mm_cmpge_ps(ratio, _mm_load_ps(minRatio)), _mm_cmplt_ps(ratio, _mm_load_ps(maxRatio)));
    return uint32_t(_mm_movemask_ps(_mm_and_ps(_mm_and_ps(s, h), r)));
}

// Ages four records and returns a bit for each one that is used up. Either the time or the
// distance running out is enough.
inline uint32_t ReduceFour(SMoveEffectCooldown* four, __m128 dt, __m128 moved)
{
    float* floats = reinterpret_cast<float*>(four);
    // Unaligned loads, as the records lie in one shared vector. a holds t0 d0 t1 d1 and b holds t2
    // d2 t3 d3; the shuffles gather the even places as times and the odd ones as distances.
    const __m128 a = _mm_loadu_ps(floats);
    const __m128 b = _mm_loadu_ps(floats + 4);
    const __m128 time = _mm_sub_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), dt);
    const __m128 distance = _mm_sub_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), moved);
    // Interleaves the pairs again: the low halves give records 0 and 1, the high halves records 2
    // and 3.
    _mm_storeu_ps(floats, _mm_unpacklo_ps(time, distance));
    _mm_storeu_ps(floats + 4, _mm_unpackhi_ps(time, distance));
    const __m128 zero = _mm_setzero_ps();
    // A value of exactly 0 counts as used up. Values go on falling below 0 until the trigger fires
    // and is armed again.
    return uint32_t(_mm_movemask_ps(_mm_or_ps(_mm_cmple_ps(time, zero), _mm_cmple_ps(distance, zero))));
}

// Repeats the height test with the distance to the ground found by the ray, and adds the material,
// which is known only after the ray.
inline uint32_t GroundFour(const float* minHeight, const float* maxHeight, const int32_t* material, __m128 height,
                           __m128i ground)
{
    const __m128 holds = _mm_and_ps(_mm_cmpge_ps(height, _mm_load_ps(minHeight)), _mm_cmplt_ps(height, _mm_load_ps(maxHeight)));
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(material));
    // A test with material -1 takes any ground.
    const __m128i any = _mm_cmpeq_epi32(lanes, _mm_set1_epi32(-1));
    const __m128i same = _mm_cmpeq_epi32(lanes, ground);
    return uint32_t(_mm_movemask_ps(_mm_and_ps(holds, _mm_castsi128_ps(_mm_or_si128(any, same)))));
}

// Walks the triggers four at a time and shifts each 4-bit answer to its place in the 64-bit word.
// With n = 10 it handles 12 records, so the caller's records must reach up to the next multiple of
// four.
uint64_t FirstPassFour(const SMoveTriggerLanes* lanes, SMoveEffectCooldown* records, size_t n,
                       const SCallMeasures& m, uint64_t& ready)
{
    const __m128 speed = _mm_set1_ps(m.speed), height = _mm_set1_ps(m.height), ratio = _mm_set1_ps(m.ratio);
    const __m128 dt = _mm_set1_ps(m.dt), moved = _mm_set1_ps(m.moved);
    uint64_t holds = 0;
    ready = 0;
    for (uint32_t i = 0; i < n; i += 4) {
        const SMoveTriggerLanes& l = lanes[i / 8];
        // Either 0 or 4: the first or second half of a block of eight.
        const uint32_t k = i % 8;
        holds |= uint64_t(HoldingFour(l.minSpeed + k, l.maxSpeed + k, l.minHeight + k, l.maxHeight + k,
                                      l.minRatio + k, l.maxRatio + k, speed, height, ratio))
                 << i;
        // Runs for each trigger whether or not its ranges hold, since a cooldown also ages while
        // the condition fails.
        ready |= uint64_t(ReduceFour(records + i, dt, moved)) << i;
    }
    return holds;
}

// Records 0 to 3 where bit t of fires is set take cooldown pair t.
inline void ArmFour(SMoveEffectCooldown* four, const float* cooldown, uint32_t fires)
{
    const __m128i bits = _mm_set1_epi32(int32_t(fires));
    // Each trigger's bit stands twice, once for its time and once for its distance. With fires =
    // 5, bits 0 and 2 are set, so records 0 and 2 are masked whole and 1 and 3 keep their values.
    const __m128i low = _mm_setr_epi32(1, 1, 2, 2), high = _mm_setr_epi32(4, 4, 8, 8);
    const __m128 first = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(bits, low), low));
    const __m128 second = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(bits, high), high));
    float* floats = reinterpret_cast<float*>(four);
    const __m128 a = _mm_loadu_ps(floats), b = _mm_loadu_ps(floats + 4);
    // Masked floats come from the cooldown and the rest from the record; writing both back avoids
    // a branch.
    _mm_storeu_ps(floats, _mm_or_ps(_mm_andnot_ps(first, a), _mm_and_ps(first, _mm_load_ps(cooldown))));
    _mm_storeu_ps(floats + 4, _mm_or_ps(_mm_andnot_ps(second, b), _mm_and_ps(second, _mm_load_ps(cooldown + 4))));
}

// Must follow the first pass on the same records: arming sets the full cooldown, which must not
// lose this call's time and distance.
uint64_t SecondPassFour(const SMoveTriggerLanes* lanes, SMoveEffectCooldown* records, size_t n, float groundHeight,
                        uint32_t material, uint64_t candidates)
{
    const __m128 height = _mm_set1_ps(groundHeight);
    const __m128i ground = _mm_set1_epi32(int32_t(material));
    uint64_t fires = 0;
    for (uint32_t i = 0; i < n; i += 4) {
        const SMoveTriggerLanes& l = lanes[i / 8];
        const uint32_t k = i % 8;
        // The ground mask has only 4 bits, so the higher candidate bits left after the shift drop
        // out here.
        const uint32_t four = GroundFour(l.minHeight + k, l.maxHeight + k, l.groundMaterial + k, height, ground) &
                              uint32_t(candidates >> i);
        // The cooldown array holds two floats per trigger, hence twice k.
        ArmFour(records + i, l.cooldown + 2 * k, four);
        fires |= uint64_t(four) << i;
    }
    return fires;
}
#else
// The same pass one trigger at a time, for builds without the vector instructions. Its bits and
// records follow the same rules as the four-wide form.
uint64_t FirstPassFour(const SMoveTriggerLanes* lanes, SMoveEffectCooldown* records, size_t n,
                       const SCallMeasures& m, uint64_t& ready)
{
    uint64_t holds = 0;
    ready = 0;
    // Rounded up to a multiple of four, so padding records age just as in the vector form: 10
    // triggers walk 12 places. Their NaN ranges keep the holds bits clear.
    for (uint32_t t = 0; t < (n + 3) / 4 * 4; ++t) {
        const SMoveTriggerLanes& l = lanes[t / 8];
        const uint32_t k = t % 8;
        const bool ok = m.speed >= l.minSpeed[k] && m.speed < l.maxSpeed[k] && m.height >= l.minHeight[k] &&
                        m.height < l.maxHeight[k] && m.ratio >= l.minRatio[k] && m.ratio < l.maxRatio[k];
        holds |= uint64_t(ok) << t;
        records[t].time -= m.dt;
        records[t].distance -= m.moved;
        ready |= uint64_t(records[t].time <= 0.0f || records[t].distance <= 0.0f) << t;
    }
    return holds;
}

uint64_t SecondPassFour(const SMoveTriggerLanes* lanes, SMoveEffectCooldown* records, size_t n, float groundHeight,
                        uint32_t material, uint64_t candidates)
{
    uint64_t fires = 0;
    // Stops at n without rounding, because padding is never a candidate and so has nothing to arm.
    for (uint32_t t = 0; t < n; ++t) {
        const SMoveTriggerLanes& l = lanes[t / 8];
        const uint32_t k = t % 8;
        const bool takes = l.groundMaterial[k] == -1 || uint32_t(l.groundMaterial[k]) == material;
        // The negated form also turns away a NaN height, for which neither comparison is true.
        if (!((candidates >> t) & 1u) || !(groundHeight >= l.minHeight[k] && groundHeight < l.maxHeight[k] && takes))
            continue;
        records[t].time = l.cooldown[2 * k];
        records[t].distance = l.cooldown[2 * k + 1];
        fires |= uint64_t(1) << t;
    }
    return fires;
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Where this is not defined, the preprocessor reads it as 0 and the tests below leave the
// eight-wide code out.
#define MOVE_EFFECTS_WIDE 1

// Shared by the whole program. A manager takes the answer when it is constructed, so a later
// change does not reach one that already exists.
bool wideAllowed = true;

bool UseWide()
{
    // The processor must have the instructions whatever the switch says; the switch can only turn
    // the wide form off.
    return BaseCpuHasAvx2() && wideAllowed;
}

// Records 0 to 7 as their times and their distances, and back.
__attribute__((target("avx2"), always_inline)) inline void SplitEight(const float* floats, __m256& time,
                                                                       __m256& distance)
{
    // Even places first, then odd: t0 d0 t1 d1 t2 d2 t3 d3 becomes four times followed by four
    // distances.
    const __m256i pairs = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256 a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(floats), pairs);      // t0-3, d0-3
    const __m256 b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(floats + 8), pairs);  // t4-7, d4-7
    // 0x20 joins the two low halves, the times, and 0x31 the two high halves, the distances.
    time = _mm256_permute2f128_ps(a, b, 0x20);
    distance = _mm256_permute2f128_ps(a, b, 0x31);
}

// The reverse of SplitEight: halves are paired first, then each time is put beside its own
// distance. The two index lists must be kept as inverses, or records would swap values.
__attribute__((target("avx2"), always_inline)) inline void JoinEight(float* floats, __m256 time, __m256 distance)
{
    const __m256i back = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    _mm256_storeu_ps(floats, _mm256_permutevar8x32_ps(_mm256_permute2f128_ps(time, distance, 0x20), back));
    _mm256_storeu_ps(floats + 8, _mm256_permutevar8x32_ps(_mm256_permute2f128_ps(time, distance, 0x31), back));
}

// Does the work of FirstPassFour in steps of eight. It reads and writes whole groups of eight
// records, so n = 10 touches 16; AddBlock rounds its reservation for this.
__attribute__((target("avx2"))) uint64_t FirstPassEight(const SMoveTriggerLanes* lanes, SMoveEffectCooldown* records,
                                                        size_t n, const SCallMeasures& m, uint64_t& ready)
{
    const __m256 speed = _mm256_set1_ps(m.speed), height = _mm256_set1_ps(m.height), ratio = _mm256_set1_ps(m.ratio);
    const __m256 dt = _mm256_set1_ps(m.dt), moved = _mm256_set1_ps(m.moved), zero = _mm256_setzero_ps();
    uint64_t holds = 0;
    ready = 0;
    for (uint32_t i = 0; i < n; i += 8) {
        const SMoveTriggerLanes& l = lanes[i / 8];
        // The ordered comparisons are false for NaN, which keeps the padding lanes out.
        const __m256 s = _mm256_and_ps(_mm256_cmp_ps(speed, _mm256_load_ps(l.minSpeed), _CMP_GE_OQ),
                                       _mm256_cmp_ps(speed, _mm256_load_ps(l.maxSpeed), _CMP_LT_OQ));
        const __m256 h = _mm256_and_ps(_mm256_cmp_ps(height, _mm256_load_ps(l.minHeight), _CMP_GE_OQ),
                                       _mm256_cmp_ps(height, _mm256_load_ps(l.maxHeight), _CMP_LT_OQ));
        const __m256 r = _mm256_and_ps(_mm256_cmp_ps(ratio, _mm256_load_ps(l.minRatio), _CMP_GE_OQ),
                                       _mm256_cmp_ps(ratio, _mm256_load_ps(l.maxRatio), _CMP_LT_OQ));
        holds |= uint64_t(uint32_t(_mm256_movemask_ps(_mm256_and_ps(_mm256_and_ps(s, h), r)))) << i;
        float* floats = reinterpret_cast<float*>(records + i);
        __m256 time, distance;
        SplitEight(floats, time, distance);
        time = _mm256_sub_ps(time, dt);
        distance = _mm256_sub_ps(distance, moved);
        // Stored before the test below, as records keep their new values whether or not they are
        // used up.
        JoinEight(floats, time, distance);
        const __m256 used = _mm256_or_ps(_mm256_cmp_ps(time, zero, _CMP_LE_OQ), _mm256_cmp_ps(distance, zero, _CMP_LE_OQ));
        ready |= uint64_t(uint32_t(_mm256_movemask_ps(used))) << i;
    }
    return holds;
}

// The eight-wide form of SecondPassFour, with the same firing rule: candidate, height in range at
// the ground, and material equal or -1.
__attribute__((target("avx2"))) uint64_t SecondPassEight(const SMoveTriggerLanes* lanes, SMoveEffectCooldown* records,
                                                         size_t n, float groundHeight, uint32_t material,
                                                         uint64_t candidates)
{
    const __m256 height = _mm256_set1_ps(groundHeight);
    const __m256i ground = _mm256_set1_epi32(int32_t(material)), any = _mm256_set1_epi32(-1);
    // Bits 0 to 3 belong to the first four records and bits 4 to 7 to the next four, each doubled
    // to cover time and distance. If eight is 0x21, record 0 is armed through low and record 5
    // through high.
    const __m256i low = _mm256_setr_epi32(1, 1, 2, 2, 4, 4, 8, 8);
    const __m256i high = _mm256_setr_epi32(16, 16, 32, 32, 64, 64, 128, 128);
    uint64_t fires = 0;
    for (uint32_t i = 0; i < n; i += 8) {
        const SMoveTriggerLanes& l = lanes[i / 8];
        const __m256 holds = _mm256_and_ps(_mm256_cmp_ps(height, _mm256_load_ps(l.minHeight), _CMP_GE_OQ),
                                           _mm256_cmp_ps(height, _mm256_load_ps(l.maxHeight), _CMP_LT_OQ));
        const __m256i lanesMaterial = _mm256_load_si256(reinterpret_cast<const __m256i*>(l.groundMaterial));
        const __m256i takes = _mm256_or_si256(_mm256_cmpeq_epi32(lanesMaterial, any), _mm256_cmpeq_epi32(lanesMaterial, ground));
        // Of the shifted candidates only the lowest 8 bits can survive the mask.
        const uint32_t eight = uint32_t(_mm256_movemask_ps(_mm256_and_ps(holds, _mm256_castsi256_ps(takes)))) &
                               uint32_t(candidates >> i);
        // Pair t of the records takes pair t of the cooldowns where bit t is set.
        const __m256i bits = _mm256_set1_epi32(int32_t(eight));
        const __m256 first = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(bits, low), low));
        const __m256 second = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(bits, high), high));
        float* floats = reinterpret_cast<float*>(records + i);
        // The blend takes the cooldown where the mask's sign bit is set, and a true comparison
        // sets all bits.
        _mm256_storeu_ps(floats, _mm256_blendv_ps(_mm256_loadu_ps(floats), _mm256_load_ps(l.cooldown), first));
        _mm256_storeu_ps(floats + 8, _mm256_blendv_ps(_mm256_loadu_ps(floats + 8), _mm256_load_ps(l.cooldown + 8), second));
        fires |= uint64_t(eight) << i;
    }
    return fires;
}
#endif

// Chooses the width for one batch. n must be at most 64, since the answers are single 64-bit
// words.
uint64_t FirstPass(bool wide, const SMoveTriggerLanes* lanes, SMoveEffectCooldown* records, size_t n,
                   const SCallMeasures& m, uint64_t& ready)
{
#if MOVE_EFFECTS_WIDE
    if (wide)
        return FirstPassEight(lanes, records, n, m, ready);
#endif
    (void)wide;
    return FirstPassFour(lanes, records, n, m, ready);
}

// Takes the same lanes, records and n as the first pass of the batch, as its candidate bits count
// from that start.
uint64_t SecondPass(bool wide, const SMoveTriggerLanes* lanes, SMoveEffectCooldown* records, size_t n,
                    float groundHeight, uint32_t material, uint64_t candidates)
{
#if MOVE_EFFECTS_WIDE
    if (wide)
        return SecondPassEight(lanes, records, n, groundHeight, material, candidates);
#endif
    (void)wide;
    return SecondPassFour(lanes, records, n, groundHeight, material, candidates);
}

}  // namespace

// Limits managers constructed afterwards to the narrow form or allows the wide one again. Where
// the wide form is not compiled in, the call does nothing.
void SetMoveTriggersWide(bool wide)
{
#if MOVE_EFFECTS_WIDE
    wideAllowed = wide;
#else
    (void)wide;
#endif
}

namespace {

// Gives the manager's constructor one answer for both kinds of build.
bool TestsWide()
{
#if MOVE_EFFECTS_WIDE
    return UseWide();
#else
    return false;
#endif
}

}  // namespace

// Definitions.

CMoveEffectDefinitions::CMoveEffectDefinitions(const Visual::CTemplateManager* templates,
                                               const Ground::DynamicDecal::CDefinitions* decals)
    : templates_(templates), decals_(decals)
{
}

// The lists hold raw pointers let go by ReadTriggers, so they have to be deleted here. The
// conditions and actions they point to belong to the other tables.
CMoveEffectDefinitions::~CMoveEffectDefinitions()
{
    DeleteTriggers(triggerLists_);
}

// If the text cannot be read in full, nothing is parsed and the definitions stay as they were.
void CMoveEffectDefinitions::Read(CBaseStreamIn& stream, uint32_t length)
{
    std::string text;
    if (!ReadWholeText(stream, length, text))
        return;
    ReadText(text);
}

// Parses the top level in file order. Triggers look up their condition and action by name as they
// are read, so both must stand above the move type that uses them; otherwise the trigger is kept
// but never tested.
void CMoveEffectDefinitions::ReadText(const std::string& whole)
{
    // The text ends at the first zero byte; without one, find gives npos and the whole string is
    // taken.
    CUtlScriptParser parser(whole.substr(0, whole.find('\0')));
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kMoveEffectTop, word);
        if (code == kCodeEnd)
            break;
        if (code == kCodeMoveType) {
            std::string name;
            parser.ReadIdentifier(name);
            // The index is that of the list added on the next line. A repeated name is pointed at
            // the newer list; the older one keeps its index.
            moveTypes_[name] = uint32_t(triggerLists_.size());
            triggerLists_.emplace_back();
            // Lists and tests grow together because one move type index serves both.
            triggerTests_.emplace_back();
            ReadTriggers(parser, triggerLists_.back(), triggerTests_.back());
        } else if (code == kCodeCondition) {
            std::string name;
            parser.ReadIdentifier(name);
            ReadCondition(parser, name);
        } else if (code == kCodeAction) {
            std::string name;
            parser.ReadIdentifier(name);
            ReadAction(parser, name);
        }
    }
}

// Builds one condition, and enters it only when its block has ended. Keywords may come in any
// order, a later one replacing an earlier, and what is not mentioned keeps the default of the
// type.
void CMoveEffectDefinitions::ReadCondition(CUtlScriptParser& parser, const std::string& name)
{
    auto condition = std::make_unique<CMoveEffectCondition>();
    condition->name = name;
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kMoveConditionKeywords, word);
        if (code == kCodeEnd)
            break;
        switch (code) {
        case kCodeMaterial: {
            std::string material;
            static_cast<CBaseStringParser&>(parser).ReadIdentifier(material);  // no comment may stand before it
            // Materials are resolved to ids at once, so the physics must already know them.
            // Without physics, or for an unknown name, the condition's material stays as it was.
            CPskMain* physics = CPskMain::GetInstance();
            if (CPskMaterial* found = physics ? physics->FindMaterial(material) : nullptr)
                condition->groundMaterial = int32_t(found->id);
            break;
        }
        case kCodeMinSpeed:
            ReadNumber(parser, condition->minSpeed);
            break;
        case kCodeMaxSpeed:
            ReadNumber(parser, condition->maxSpeed);
            break;
        case kCodeMinDistanceToGround:
            ReadNumber(parser, condition->minDistanceToGround);
            break;
        case kCodeMaxDistanceToGround:
            ReadNumber(parser, condition->maxDistanceToGround);
            break;
        case kCodeMinRatioBelowWater:
            ReadNumber(parser, condition->minRatioBelowWater);
            break;
        case kCodeMaxRatioBelowWater:
            ReadNumber(parser, condition->maxRatioBelowWater);
            break;
        case kCodeCooldown: {
            // The third value is a whole number read as a flag. Set, it makes a trigger that fired
            // stay silent until its condition has failed once, even when the cooldown has run out.
            int32_t rearm = condition->rearm ? 1 : 0;
            ReadNumber(parser, condition->cooldownTime);
            ReadNumber(parser, condition->cooldownDistance);
            ReadInteger(parser, rearm);
            condition->rearm = rearm != 0;
            break;
        }
        default:
            break;
        }
    }
    conditions_.Enter(std::move(condition));
}

// Gathers the effect id and decal name first and resolves them after the block, so only the last
// of each counts. An action may have an effect, a decal, both or neither.
void CMoveEffectDefinitions::ReadAction(CUtlScriptParser& parser, const std::string& name)
{
    auto action = std::make_unique<CMoveEffectAction>();
    action->name = name;
    uint32_t effectId = 0;
    std::string decalName;
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kMoveActionKeywords, word);
        if (code == kCodeEnd)
            break;
        if (code == kCodePlayEffect) {
            ReadUnsigned(parser, effectId);
        } else if (code == kCodeAddDecal) {
            static_cast<CBaseStringParser&>(parser).ReadIdentifier(decalName);  // no comment may stand before it
            ReadNumber(parser, action->decalDelay);
            ReadNumber(parser, action->decalOffsetX);
            ReadNumber(parser, action->decalOffsetZ);
        }
    }
    PreloadEffect(templates_, effectId, action->effectTemplate, action->preloaded);
    // Without decal definitions the action simply has no decal, and the same goes for a name they
    // do not know, as long as the lookup gives null.
    if (!decalName.empty() && decals_)
        action->decalTemplate = decals_->FindTemplate(decalName);
    actions_.Enter(std::move(action));
}

// Keeps two views of one move type: the list owns every trigger in file order, while the tests
// hold only those that can fire, grouped by sample point with their values copied.
void CMoveEffectDefinitions::ReadTriggers(CUtlScriptParser& parser, std::vector<CMoveEffectTrigger*>& list,
                                          SMoveTriggerTests& tests)
{
    std::string word;
    for (;;) {
        const int32_t code = parser.ReadKeyword(kMoveTriggerKeywords, word);
        if (code == kCodeEnd)
            break;
        if (code != kCodeTrigger)
            continue;
        auto trigger = std::make_unique<CMoveEffectTrigger>();
        std::string conditionName;
        std::string actionName;
        ReadUnsigned(parser, trigger->samplePoint);
        parser.ReadIdentifier(conditionName);
        parser.ReadIdentifier(actionName);
        // The counter runs on across move types, so an id names one trigger among all of them.
        // Triggers with missing names use up an id too.
        trigger->id = ++triggerCounter_;
        trigger->condition = FindCondition(conditionName);
        trigger->action = FindAction(actionName);
        if (trigger->condition && trigger->action) {
            const CMoveEffectCondition& c = *trigger->condition;
            SMoveTriggerTest test;
            test.minSpeed = c.minSpeed;
            test.maxSpeed = c.maxSpeed;
            test.minHeight = c.minDistanceToGround;
            test.maxHeight = c.maxDistanceToGround;
            test.minRatio = c.minRatioBelowWater;
            test.maxRatio = c.maxRatioBelowWater;
            test.cooldownTime = c.cooldownTime;
            test.cooldownDistance = c.cooldownDistance;
            test.groundMaterial = c.groundMaterial;
            test.id = trigger->id;
            // Position in the full list, which can be ahead of the position in the group: triggers
            // that were skipped or belong to other sample points count here.
            test.place = uint32_t(list.size());
            test.rearm = c.rearm;
            test.action = trigger->action;
            auto group = std::find_if(tests.groups.begin(), tests.groups.end(),
                                      [&](const SMoveTriggerGroup& g) { return g.samplePoint == trigger->samplePoint; });
            if (group == tests.groups.end()) {
                tests.groups.emplace_back();
                tests.groups.back().samplePoint = trigger->samplePoint;
                // Adding a group may move the vector's storage, so the iterator is taken afresh.
                group = tests.groups.end() - 1;
            }
            group->tests.push_back(test);
        }
        list.push_back(trigger.release());
    }
    // Waits for the end of the block, because triggers of different sample points may be mixed in
    // the text.
    for (SMoveTriggerGroup& group : tests.groups)
        FillLanes(group);
}

const CMoveEffectCondition* CMoveEffectDefinitions::FindCondition(const std::string& name) const
{
    return conditions_.Find(name);
}

const CMoveEffectAction* CMoveEffectDefinitions::FindAction(const std::string& name) const
{
    return actions_.Find(name);
}

// An unknown name gives the number of lists, an index past the end, for which GetTriggers returns
// the empty list.
uint32_t CMoveEffectDefinitions::FindMoveType(const std::string& name) const
{
    const auto found = moveTypes_.find(name);
    return found == moveTypes_.end() ? uint32_t(triggerLists_.size()) : found->second;
}

// Returns a reference rather than a copy; an index out of range gets the shared empty list, so
// callers can loop without a check.
const std::vector<CMoveEffectTrigger*>& CMoveEffectDefinitions::GetTriggers(uint32_t moveType) const
{
    return moveType < triggerLists_.size() ? triggerLists_[moveType] : noTriggers_;
}


// Live effect slots.

std::unique_ptr<Visual::CEffect> PlaceEffect(Visual::CEffectTemplate* effectTemplate, const CMatMatrix43& at)
{
    // A random seed for each instance lets two effects of one template differ.
    std::unique_ptr<Visual::CEffect> effect = CreateEffectInstance(effectTemplate, uint32_t(BaseRand()));
    // The result can be null, and callers have to check it before use.
    if (effect) {
        effect->SetNodeFlags(0x100, true);
        effect->ActivatePart("default");
        effect->SetPosition(at);
    }
    return effect;
}

// Takes ownership and reuses the first free slot, so the vector grows only to the largest number
// of effects alive at once. Slot order therefore says nothing about age.
void AddLiveEffect(std::vector<SLiveEffect>& slots, std::unique_ptr<Visual::CEffect> effect)
{
    for (SLiveEffect& slot : slots) {
        if (!slot.used) {
            slot.used = true;
            slot.effect = std::move(effect);
            return;
        }
    }
    slots.push_back(SLiveEffect{true, std::move(effect)});
}

// Whether an effect still plays is asked before it is advanced, so one that ends during this
// update keeps its slot until the next. Finished slots are emptied rather than erased, which
// leaves the others in place.
void UpdateLiveEffects(std::vector<SLiveEffect>& slots, float dt)
{
    for (SLiveEffect& slot : slots) {
        if (!slot.used)
            continue;
        if (slot.effect && slot.effect->IsPlaying()) {
            slot.effect->Update(dt);
        } else {
            slot.used = false;
            slot.effect.reset();
        }
    }
}

void AddLiveEffectsToScene(const std::vector<SLiveEffect>& slots, CScnList& list, const Visual::SViewContext& view)
{
    // Effects stay out of the water reflection.
    if (view.IsReflection())
        return;
    for (const SLiveEffect& slot : slots) {
        if (slot.used && slot.effect)
            slot.effect->AddToSceneList(list, false, view);
    }
}

// Manager.

CMoveEffectManager::CMoveEffectManager(Visual::CWaterScene* water, const CMoveEffectDefinitions& definitions,
                                       Ground::IManager* ground)
    : water_(water), definitions_(definitions), ground_(ground), wide_(TestsWide())
{
}

CMoveEffectManager::~CMoveEffectManager() = default;

void CMoveEffectManager::AddToScene(const CDspViewCamera&, CScnList& list, uint32_t, const Visual::SViewContext& view)
{
    AddLiveEffectsToScene(live_, list, view);
}

namespace {

// The yaw of the sample point's rotation, a quarter turn on.
float SampleHeading(const CMatMatrix43& m)
{
    // Row 1 is the sample point's own y axis. When it lies almost along the world's x axis, the x
    // parts of rows 0 and 2 are near 0 and give no usable angle, so the z parts are taken instead.
    float yaw = 0.0f;
    if (std::fabs(m.row1.x) > 0.999f) {
        yaw = std::atan2(m.row0.z, m.row2.z);
    } else {
        yaw = std::atan2(-m.row2.x, m.row0.x);
        // An axis pointing downwards mirrors the turn, which the sign change undoes.
        if (m.row1.y < 0.0f)
            yaw = -yaw;
    }
    // For an unrotated sample point the yaw is 0 and the result about 1.5708, a quarter turn.
    return yaw + 1.5707964f;
}

}  // namespace

// Handles one sample point of one mover. Every call ages the group's distances by the
// displacement, so reporting the same movement twice would shorten the cooldowns twice. The
// moveType should come from FindMoveType, and the group's index, not the sample point itself, is
// the key of its block.
void CMoveEffectManager::OnMove(uint32_t moveType, uint32_t moverKey, uint32_t samplePoint,
                                const CMatMatrix43& sampleTransform, const CMatBox& moverBox,
                                const CMatMatrix43& moverTransform, float, const CMatVector3& displacement,
                                float speed, uint32_t flags)
{
    // Triggers of other sample points, and those whose condition or action
    // was not found, are passed over without any change.
    const SMoveTriggerGroup* group = nullptr;
    uint32_t groupIndex = 0;
    for (const SMoveTriggerGroup& g : definitions_.GetTriggerTests(moveType).groups) {
        if (g.samplePoint == samplePoint) {
            group = &g;
            break;
        }
        ++groupIndex;
    }
    if (!group)
        return;

    // Without water the ratio is 0, so a condition that needs some immersion cannot hold. As
    // maxima are exclusive, a range meant to include full immersion needs a maximum above 1.
    float ratio = 0.0f;
    if (water_) {
        Visual::SWaterHit hit;
        water_->IntersectOrientedBox(moverBox, moverTransform, hit);
        // A NaN stays out of every range.
        ratio = std::clamp(hit.submerged, 0.0f, 1.0f);
    }
    // Height over the mover's origin, a cheap first sieve that needs no ray. The same range is
    // tested again with the real distance to the ground, and both tests must pass.
    const float height = sampleTransform.row3.y - moverTransform.row3.y;
    const float moved = displacement.Length();

    bool rayCast = false;
    CPskRaycastHit ground(false);
    std::optional<SPlacement> placement;
    // Every record of the group is stored whether or not its trigger fires.
    const size_t count = group->tests.size();
    // The reference, and the record pointers below, stay valid through the loop because only Block
    // adds blocks, records or latch words.
    SBlock& block = Block(moverKey, moveType, groupIndex, uint32_t(count));
    // The updates since the block's last call: all but the last taken off
    // here, the last with the distances below.
    float lastStep = 0.0f;
    // With block.steps at 3 and six steps noted, TakeSteps applies steps 3 and 4 and step 5 goes
    // into the first pass. A second call within the same update finds nothing left and passes 0,
    // so no time is taken twice.
    if (block.steps < steps_.size()) {
        if (block.steps + 1 < steps_.size())
            TakeSteps(block, uint32_t(steps_.size() - 1));
        lastStep = steps_.back();
        block.steps = uint32_t(steps_.size());
    }
    const SCallMeasures measures{speed, height, ratio, lastStep, moved};
    // Up to 64 triggers at a time: first every record's latch and distance
    // with the candidates, then one ray, then the firing ones in file order.
    for (size_t base = 0; base < count; base += 64) {
        // For 70 triggers the batches are 64 and 6.
        const size_t n = std::min<size_t>(64, count - base);
        const SMoveTriggerLanes* const lanes = group->lanes.data() + base / SMoveTriggerLanes::kCount;
        SMoveEffectCooldown* const records = records_.data() + block.first + base;
        // The first 64 latches lie in the block itself, further ones in the shared vector: base 64
        // reads the word at moreLatches, base 128 the one after it.
        uint64_t& latches = base == 0 ? block.latches : latches_[block.moreLatches + base / 64 - 1];
        uint64_t ready = 0;
        const uint64_t holds = FirstPass(wide_, lanes, records, n, measures, ready);
        // A failing condition lets go of the latch.
        latches &= holds;
        // For example, ready 0111, holds 0110 and latches 0010 leave 0100: the first trigger is
        // out of range, the second still latched, the third may fire.
        const uint64_t candidates = ready & holds & ~latches;
        if (!candidates)
            continue;
        // Cast only once a trigger could fire, then shared by the later batches, since the origin
        // is the same for all of them.
        if (!rayCast) {
            rayCast = true;
            ++rayCount_;
            if (CPskMain* physics = CPskMain::GetInstance()) {
                CMatVector3 origin = sampleTransform.row3;
                // Starting higher lets a point slightly under the surface still find it. The raise
                // is taken off the distance again below, so such a point gets a negative height.
                origin.y += kRayRaise;
                ground = physics->RaycastClosest(origin, CMatVector3(0.0f, -1.0f, 0.0f), kRayGroups, kRayLength, true);
            }
        }
        // With no ground found no cooldown is taken and no latch set; the candidates remain ready
        // for the next call.
        if (!ground.hit)
            continue;
        // A candidate already passed the speed and immersion tests: the
        // ground's height and material decide.
        const uint64_t fires =
            SecondPass(wide_, lanes, records, n, ground.distance - kRayRaise, ground.materialId, candidates);
        // Only triggers with the rearm flag latch. The others may fire again as soon as their
        // cooldown is used up.
        latches |= fires & group->rearm[base / 64];
        // Only an effect or a decal needs the place and heading.
        for (uint64_t plays = fires & group->plays[base / 64]; plays; plays &= plays - 1) {
            // The lowest set bit comes first and is then cleared, which keeps file order: 1010
            // plays trigger 1, then trigger 3.
            const CMoveEffectAction& action = *group->tests[base + uint32_t(std::countr_zero(plays))].action;
            // An action with only a decal has nothing to do without a ground manager, though its
            // cooldown has already been taken.
            if (action.effectTemplate || (action.decalTemplate && ground_))
                Play(action, sampleTransform, ground, flags, placement);
        }
    }
}

// Carries out one fired action at the point the ray hit. The caller passes the same placement for
// the whole call, so heading and matrix are worked out once, by the first action that plays.
void CMoveEffectManager::Play(const CMoveEffectAction& action, const CMatMatrix43& sampleTransform,
                              const CPskRaycastHit& ground, uint32_t flags, std::optional<SPlacement>& placement)
{
    if (!placement) {
        const float heading = SampleHeading(sampleTransform);
        CMatMatrix33 turn;
        MatMatrix33RotationAboutCoordinateAxis(turn, 1, heading);
        // Only the heading turns the effect; it stands upright even on a slope, and the tilt of
        // the sample point is dropped.
        placement = SPlacement{heading, CMatMatrix43(turn, ground.position)};
    }
    // Null for an action with just a decal, which Execute has already laid.
    if (std::unique_ptr<Visual::CEffect> effect = Execute(action, placement->at, placement->heading)) {
        effect->SetNodeFlags(0x100, true);
        if (flags & kClearNodeFlag1)
            effect->SetNodeFlags(0x1, false);
        // Restarted after the flags are final and before ownership passes to the live slots.
        effect->RestartEffects(false);
        AddEffect(std::move(effect));
    }
}

// Makes the effect and lays the decal, each independently of the other. The effect is handed back
// without being kept, so the caller must store it or it ends with the pointer.
std::unique_ptr<Visual::CEffect> CMoveEffectManager::Execute(const CMoveEffectAction& action,
                                                             const CMatMatrix43& transform, float heading)
{
    std::unique_ptr<Visual::CEffect> effect = PlaceEffect(action.effectTemplate, transform);
    if (action.decalTemplate && ground_) {
        // The offset is turned here by the same heading that turned the effect, so the two stay in
        // line.
        const SMoveDecalPlacement placement = PlaceMoveDecal(action, transform, heading);
        Ground::DynamicDecal::SDecalRequest request;
        request.x = placement.x;
        request.z = placement.z;
        request.angle = heading;
        request.minimumY = placement.low;
        request.maximumY = placement.high;
        request.startDelay = action.decalDelay;
        // Opacity 1, sort key 0, fade-in not skipped, start time 0; the
        // handle goes at once, the ground manager keeps the decal.
        ground_->AddDecal(action.decalTemplate, request);
    }
    return effect;
}

namespace {

inline size_t BlockHash(uint32_t mover, uint32_t type, uint32_t group)
{
    // Mover and type fill the two halves of one 64-bit number, which is multiplied before the
    // group's product is mixed in. The upper half is used because multiplication carries the
    // influence of low bits upwards.
    const uint64_t key = (uint64_t(mover) << 32 | type) * 0x9E3779B97F4A7C15ull ^ uint64_t(group) * 0xC2B2AE3D27D4EB4Full;
    return size_t(key >> 32);
}

}  // namespace

// Finds the block of a mover, move type and group, or makes it on first use. The count matters
// only when a block is made. A returned reference holds until the next block is added.
inline CMoveEffectManager::SBlock& CMoveEffectManager::Block(uint32_t moverKey, uint32_t moveType, uint32_t group,
                                                             uint32_t count)
{
    if (!blocks_.empty()) {
        // The table size is a power of two, 64 or a doubling of it, so the mask does the work of a
        // remainder.
        const size_t mask = blocks_.size() - 1;
        // A collision moves on to the next place and wraps at the end; an empty place ends the
        // search. The table is at most half full, so there is one. Blanking an entry in the middle
        // of such a run would hide those behind it.
        for (size_t place = BlockHash(moverKey, moveType, group) & mask; blocks_[place].first != kNoBlock;
             place = (place + 1) & mask) {
            SBlock& b = blocks_[place];
            if (b.mover == moverKey && b.moveType == moveType && b.group == group)
                return b;
        }
    }
    return AddBlock(moverKey, moveType, group, count);
}

CMoveEffectManager::SBlock& CMoveEffectManager::AddBlock(uint32_t moverKey, uint32_t moveType, uint32_t group,
                                                         uint32_t count)
{
    // Grows before the table would pass half full: with 64 places the 33rd block makes it 128.
    if ((blockCount_ + 1) * 2 > blocks_.size()) {
        std::vector<SBlock> old(std::max<size_t>(64, blocks_.size() * 2));
        // After the swap blocks_ is the new empty table and old holds the previous entries.
        old.swap(blocks_);
        const size_t mask = blocks_.size() - 1;
        for (const SBlock& b : old) {
            if (b.first == kNoBlock)
                continue;
            // Places depend on the mask, so each block is looked up anew. Blocks store indices
            // into the records and latches, which therefore need not move.
            size_t place = BlockHash(b.mover, b.moveType, b.group) & mask;
            while (blocks_[place].first != kNoBlock)
                place = (place + 1) & mask;
            blocks_[place] = b;
        }
    }
    const size_t mask = blocks_.size() - 1;
    size_t place = BlockHash(moverKey, moveType, group) & mask;
    while (blocks_[place].first != kNoBlock)
        place = (place + 1) & mask;
    SBlock& b = blocks_[place];
    // Both offsets are taken before the vectors grow, so they point at the parts added below.
    // Starting at the current number of steps keeps the new block from paying for updates before
    // it existed.
    b = SBlock{moverKey, moveType, group, uint32_t(records_.size()), 0, uint32_t(latches_.size()),
               uint32_t(steps_.size())};
    ++blockCount_;
    // Whole groups of eight, as the wide pass writes them: 10 triggers reserve 16 records.
    records_.resize(records_.size() + (count + SMoveTriggerLanes::kCount - 1) / SMoveTriggerLanes::kCount *
                                          SMoveTriggerLanes::kCount);
    // The first 64 latches need no extra word: 65 to 128 triggers add one, 129 add two.
    if (count > 64)
        latches_.resize(latches_.size() + (count - 1) / 64);
    return b;
}

// Takes the missed updates off the times alone; distances change only in OnMove. It leaves
// block.steps untouched, so the caller must set it afterwards or the same steps would be taken
// again.
void CMoveEffectManager::TakeSteps(const SBlock& block, uint32_t upTo) const
{
    const size_t count = RecordCount(block);
    for (uint32_t step = block.steps; step < upTo; ++step) {
        const float dt = steps_[step];
        // Steps are subtracted one by one and not summed first, which gives the same rounding as
        // ageing the records at every update.
        for (size_t i = 0; i < count; ++i)
            records_[block.first + i].time -= dt;
    }
}

// Must round exactly as AddBlock does. It reads the current definitions, so the number of tests in
// a group may not change while blocks for it exist.
size_t CMoveEffectManager::RecordCount(const SBlock& block) const
{
    constexpr size_t kWide = SMoveTriggerLanes::kCount;
    return (definitions_.GetTriggerTests(block.moveType).groups[block.group].tests.size() + kWide - 1) / kWide * kWide;
}

void CMoveEffectManager::Update(float dt)
{
    // Every record's time goes down by dt: each block takes the steps it
    // missed when next used or looked at, all of them now and then.
    steps_.push_back(dt);
    if (steps_.size() >= kMostSteps) {
        // Each block must be brought up to date before the list is emptied, since its step count
        // is an index into that list. Afterwards all start again from 0.
        for (SBlock& block : blocks_) {
            if (block.first == kNoBlock)
                continue;
            TakeSteps(block, uint32_t(steps_.size()));
            block.steps = 0;
        }
        steps_.clear();
    }
    // Runs in every update, as effects are advanced at once and not deferred like the cooldowns.
    UpdateLiveEffects(live_, dt);
}

void CMoveEffectManager::AddEffect(std::unique_ptr<Visual::CEffect> effect)
{
    AddLiveEffect(live_, std::move(effect));
}

// Searches by trigger id, which the hash does not cover, so it walks the whole table and the tests
// of each of the mover's blocks. Ids are unique, so the first match is the answer. place is the
// position within the group.
const CMoveEffectManager::SBlock* CMoveEffectManager::Locate(uint32_t moverKey, uint32_t triggerId,
                                                             size_t& place) const
{
    for (const SBlock& b : blocks_) {
        if (b.first == kNoBlock || b.mover != moverKey)
            continue;
        const auto& tests = definitions_.GetTriggerTests(b.moveType).groups[b.group].tests;
        for (size_t i = 0; i < tests.size(); ++i) {
            if (tests[i].id == triggerId) {
                place = i;
                return &b;
            }
        }
    }
    return nullptr;
}

// Null until the mover has been reported at the trigger's sample point, and for a trigger that has
// no test. The pointer leads into the shared records and may go stale when a new block is added.
const SMoveEffectCooldown* CMoveEffectManager::FindCooldown(uint32_t moverKey, uint32_t triggerId) const
{
    size_t place = 0;
    const SBlock* b = Locate(moverKey, triggerId, place);
    if (!b)
        return nullptr;
    // Settles the missed updates first, so the caller sees the present time left. Noting the count
    // keeps the next OnMove from taking them again.
    if (b->steps < steps_.size()) {
        TakeSteps(*b, uint32_t(steps_.size()));
        b->steps = uint32_t(steps_.size());
    }
    return &records_[b->first + place];
}

// Tells whether the trigger waits for its condition to fail, as of the last OnMove for its group.
// Time does not alter latches, so no steps have to be caught up.
bool CMoveEffectManager::IsLatched(uint32_t moverKey, uint32_t triggerId) const
{
    size_t place = 0;
    const SBlock* b = Locate(moverKey, triggerId, place);
    if (!b)
        return false;
    // Place 70 is bit 6 of the first extra word.
    const uint64_t word = place < 64 ? b->latches : latches_[b->moreLatches + place / 64 - 1];
    return (word >> (place % 64)) & 1u;
}

}  // namespace Game
