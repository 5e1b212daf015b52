#pragma once
// Packed single-precision kernels shared by the vector library's SSE paths. Internal to src/math.

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#define VANTOR_HAVE_SSE 1
#include <xmmintrin.h>
#else
#define VANTOR_HAVE_SSE 0
#endif

namespace vantor {

// Set once during start-up from the processor's feature flags.
extern const bool gVectorSimd;

#if VANTOR_HAVE_SSE
namespace simd {

// Reciprocal square root: the processor's estimate refined by one Newton–Raphson step.
inline __m128 RsqrtNR(__m128 x) {
    const __m128 r = _mm_rsqrt_ps(x);
    const __m128 xrr = _mm_mul_ps(_mm_mul_ps(x, r), r);
    return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), r), _mm_sub_ps(_mm_set1_ps(3.0f), xrr));
}

// Row vector v times the matrix with rows b0..b3, summed in row order like the scalar form.
inline __m128 RowTimes(__m128 v, __m128 b0, __m128 b1, __m128 b2, __m128 b3) {
    __m128 r = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), b0);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), b1));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)), b2));
    return _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)), b3));
}

// Squared lengths of four packed 3-vectors held in three registers (x0 y0 z0 x1 | y1 z1 x2 y2 |
// z2 x3 y3 z3), one per lane.
inline __m128 LengthSq4(__m128 a0, __m128 a1, __m128 a2) {
    const __m128 s0 = _mm_mul_ps(a0, a0), s1 = _mm_mul_ps(a1, a1), s2 = _mm_mul_ps(a2, a2);
    // xs = (x0², x1², x2², x3²) and likewise for y and z.
    const __m128 t = _mm_shuffle_ps(s1, s2, _MM_SHUFFLE(0, 1, 0, 2));        // x2² . x3² .
    const __m128 xs = _mm_shuffle_ps(s0, t, _MM_SHUFFLE(2, 0, 3, 0));        // x0² x1² x2² x3²
    const __m128 u = _mm_shuffle_ps(s0, s1, _MM_SHUFFLE(0, 0, 1, 1));        // y0² . y1² .
    const __m128 v = _mm_shuffle_ps(s1, s2, _MM_SHUFFLE(0, 2, 0, 3));        // y2² . y3² .
    const __m128 ys = _mm_shuffle_ps(u, v, _MM_SHUFFLE(2, 0, 2, 0));         // y0² y1² y2² y3²
    const __m128 w = _mm_shuffle_ps(s0, s1, _MM_SHUFFLE(0, 1, 0, 2));        // z0² . z1² .
    const __m128 z = _mm_shuffle_ps(s2, s2, _MM_SHUFFLE(0, 3, 0, 0));        // z2² . z3² .
    const __m128 zs = _mm_shuffle_ps(w, z, _MM_SHUFFLE(2, 0, 2, 0));         // z0² z1² z2² z3²
    return _mm_add_ps(_mm_add_ps(xs, ys), zs);
}

} // namespace simd
#endif

} // namespace vantor
