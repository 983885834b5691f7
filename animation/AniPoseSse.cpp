// The four-wide row of the animation operations. Sampling is the scalar
// one (the same results); evaluation turns quaternions into matrices
// without normalising them, as the row is specified to.
#include "animation/AniPose.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <emmintrin.h>
#include <xmmintrin.h>

namespace {

inline __m128 Splat(float value)
{
    return _mm_set1_ps(value);
}

// a0 r0 + a1 r1 + a2 r2 (+ r3 when translation)
inline __m128 Combine3(const float* a, __m128 r0, __m128 r1, __m128 r2)
{
    // Reads just the first three numbers of a, so the integer indices in a bone matrix's fourth
    // column stay out of the sums. Callers add the fourth row themselves for a translation.
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(Splat(a[0]), r0), _mm_mul_ps(Splat(a[1]), r1)),
                      _mm_mul_ps(Splat(a[2]), r2));
}

// Lanes 0 to 2 of value, lane 3 of kept: fourth columns stay as they were.
inline __m128 KeepFourth(__m128 value, __m128 kept)
{
    // _mm_set_epi32 lists lanes from high to low, so the leading 0 is lane 3.
    const __m128 mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_or_ps(_mm_and_ps(mask, value), _mm_andnot_ps(mask, kept));
}

void EvaluateSse(CAniPose& pose)
{
    if (pose.GetSkeleton() == nullptr)
        return;
    // Two vectors come back for each bone, translation at 2b and rotation at 2b + 1: bone 3 reads
    // elements 6 and 7.
    const CMatVector4* channels = pose.EvaluateChannels(&AniSampleScalar);
    if (channels == nullptr) {
        pose.SetBindPose();
        return;
    }
    const CAniSkeleton& skeleton = *pose.GetSkeleton();
    CMatMatrix44* world = pose.GetWorldMatrices();
    CMatMatrix44* transforms = pose.GetBoneTransforms();
    const uint32_t n = skeleton.GetBoneCount();
    for (uint32_t b = 0; b < n; ++b) {
        const CMatMatrix44& bone = skeleton.GetBoneMatrix(b);
        // A root bone's parent is -1, and the + 1 turns that into element 0, the skeleton's root
        // matrix. Parents precede children in the skeleton, so the matrix loaded here has already
        // been updated in this pass.
        const float* parent = &world[AniGetParentIndex(bone) + 1].m[0][0];
        const __m128 p0 = _mm_loadu_ps(parent);
        const __m128 p1 = _mm_loadu_ps(parent + 4);
        const __m128 p2 = _mm_loadu_ps(parent + 8);
        const __m128 p3 = _mm_loadu_ps(parent + 12);
        const CMatVector4& q = channels[2 * b + 1];
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        // Rows are the turned axes, for row vectors: z = w = 0.7071 with x = y = 0 gives the first
        // row (0, -1, 0). The result is a pure rotation only for a unit quaternion.
        const float r[3][3] = {{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y)},
                               {2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x)},
                               {2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y)}};
        const float t[3] = {channels[2 * b].x, channels[2 * b].y, channels[2 * b].z};
        float* out = &world[b + 1].m[0][0];
        const __m128 w0 = Combine3(r[0], p0, p1, p2);
        const __m128 w1 = Combine3(r[1], p0, p1, p2);
        const __m128 w2 = Combine3(r[2], p0, p1, p2);
        const __m128 w3 = _mm_add_ps(Combine3(t, p0, p1, p2), p3);
        // Lane 3 of the sums mixes fourth columns and carries no meaning, so the destination's own
        // value is read back and stored again.
        _mm_storeu_ps(out, KeepFourth(w0, _mm_loadu_ps(out)));
        _mm_storeu_ps(out + 4, KeepFourth(w1, _mm_loadu_ps(out + 4)));
        _mm_storeu_ps(out + 8, KeepFourth(w2, _mm_loadu_ps(out + 8)));
        _mm_storeu_ps(out + 12, KeepFourth(w3, _mm_loadu_ps(out + 12)));

        float* transform = &transforms[b].m[0][0];
        // The bone matrix is the inverse bind transform: the product takes a bind-pose point into
        // the bone's space, then out to its animated place.
        const __m128 t0 = Combine3(bone.m[0], w0, w1, w2);
        const __m128 t1 = Combine3(bone.m[1], w0, w1, w2);
        const __m128 t2 = Combine3(bone.m[2], w0, w1, w2);
        const __m128 t3 = _mm_add_ps(Combine3(bone.m[3], w0, w1, w2), w3);
        _mm_storeu_ps(transform, KeepFourth(t0, _mm_loadu_ps(transform)));
        _mm_storeu_ps(transform + 4, KeepFourth(t1, _mm_loadu_ps(transform + 4)));
        _mm_storeu_ps(transform + 8, KeepFourth(t2, _mm_loadu_ps(transform + 8)));
        _mm_storeu_ps(transform + 12, KeepFourth(t3, _mm_loadu_ps(transform + 12)));
    }
}

void SkinSse(CAniPose& pose)
{
    const CMatMatrix44* transforms = pose.GetBoneTransforms();
    SAniSkinMatrix* palette = pose.GetPalette();
    for (uint32_t b = 0; b < pose.GetBoneCount(); ++b) {
        const float* t = &transforms[b].m[0][0];
        // Aligned loads, like the streaming stores below, need addresses that are multiples of 16.
        __m128 r0 = _mm_load_ps(t);
        __m128 r1 = _mm_load_ps(t + 4);
        __m128 r2 = _mm_load_ps(t + 8);
        __m128 r3 = _mm_load_ps(t + 12);
        // Afterwards r0 to r2 hold the x, y and z columns with the translation in lane 3: (5, 6,
        // 7) ends in m[0][3], m[1][3] and m[2][3]. The old fourth column, now r3, is not stored.
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        float* out = &palette[b].m[0][0];
        _mm_stream_ps(out, r0);
        _mm_stream_ps(out + 4, r1);
        _mm_stream_ps(out + 8, r2);
    }
    // Streaming stores are weakly ordered; the fence completes them before any later store can be
    // seen.
    _mm_sfence();
}

void SkinPositionsSse(CMatVector4* out, const CMatVector4* positions, const SAniSkinWeights* weights,
                      uint32_t vertexCount, const CMatMatrix44* transforms, uint32_t boneCount)
{
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const SAniSkinWeights& skin = weights[v];
        __m128 m0 = _mm_setzero_ps();
        __m128 m1 = _mm_setzero_ps();
        __m128 m2 = _mm_setzero_ps();
        __m128 m3 = _mm_setzero_ps();
        for (int k = 0; k < 4; ++k) {
            // A skipped influence's weight is not shared out: with weights 0.5 and 0.5 and one
            // index out of range, the blended matrix is half the remaining bone's.
            if (skin.bone[k] >= boneCount)
                continue;
            const float* t = &transforms[skin.bone[k]].m[0][0];
            const __m128 w = Splat(skin.weight[k]);
            m0 = _mm_add_ps(m0, _mm_mul_ps(w, _mm_loadu_ps(t)));
            m1 = _mm_add_ps(m1, _mm_mul_ps(w, _mm_loadu_ps(t + 4)));
            m2 = _mm_add_ps(m2, _mm_mul_ps(w, _mm_loadu_ps(t + 8)));
            m3 = _mm_add_ps(m3, _mm_mul_ps(w, _mm_loadu_ps(t + 12)));
        }
        const CMatVector4& p = positions[v];
        // m3 is added unscaled, so p counts as a point with w = 1. The sum is finished before
        // out[v] is written, so out may be the positions array itself.
        const __m128 result = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(Splat(p.x), m0), _mm_mul_ps(Splat(p.y), m1)),
            _mm_add_ps(_mm_mul_ps(Splat(p.z), m2), m3));
        float values[4];
        _mm_storeu_ps(values, result);
        out[v].CopyFrom(values);
    }
}

const SAniOperations kSseRow = {&AniSampleScalar, &EvaluateSse, &SkinSse, &SkinPositionsSse};

}  // namespace

const SAniOperations& AniGetSseRow()
{
    return kSseRow;
}

#else

const SAniOperations& AniGetSseRow()
{
    return AniGetScalarOperations();
}

#endif
