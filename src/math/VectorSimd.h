#pragma once
// Packed single-precision kernels behind the vector library's SSE paths.

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#define VANTOR_HAVE_SSE 1
#include <xmmintrin.h>

#include <cmath>
#include <type_traits>
#else
#define VANTOR_HAVE_SSE 0
#endif

namespace vantor {

// The instruction set of the packed single-precision paths, chosen once during start-up from the
// processor's feature flags (zero, the scalar path, until then).
enum TVectorPath : int { vpScalar, vpSSE, vpAVX };
extern const TVectorPath gVectorPath;


#if VANTOR_HAVE_SSE
namespace simd {

// Reciprocal square root: the processor's estimate refined by one Newton–Raphson step.
inline __m128 RsqrtNR(__m128 x) {
    const __m128 r = _mm_rsqrt_ps(x);
    const __m128 xrr = _mm_mul_ps(_mm_mul_ps(x, r), r);
    return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), r), _mm_sub_ps(_mm_set1_ps(3.0f), xrr));
}

// One lane of v in all four lanes.
template <int lane>
inline __m128 Splat(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(lane, lane, lane, lane));
}

// Row vector v times the matrix with rows b0..b3; the four products are summed pairwise, which
// shortens the dependency chain and may differ from left-to-right summation in the last bit.
inline __m128 RowTimes(__m128 v, __m128 b0, __m128 b1, __m128 b2, __m128 b3) {
    const __m128 p01 = _mm_add_ps(_mm_mul_ps(Splat<0>(v), b0), _mm_mul_ps(Splat<1>(v), b1));
    const __m128 p23 = _mm_add_ps(_mm_mul_ps(Splat<2>(v), b2), _mm_mul_ps(Splat<3>(v), b3));
    return _mm_add_ps(p01, p23);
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

// Determinant of the matrix with rows r0..r3 by expansion along row 0, the four 3×3 minors of rows
// 1..3 one per lane. Every lane runs the scalar Mat4Det's operations in its order, and the four
// terms are combined in that order too, so the result is the scalar one bit for bit.
inline float Det4(__m128 r0, __m128 r1, __m128 r2, __m128 r3) {
    // Lane j holds the first, second and third column that minor j keeps.
    auto first = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 1)); };
    auto second = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 2, 2)); };
    auto third = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 3, 3)); };
    const __m128 a1 = first(r1), a2 = second(r1), a3 = third(r1);
    const __m128 b1 = first(r2), b2 = second(r2), b3 = third(r2);
    const __m128 c1 = first(r3), c2 = second(r3), c3 = third(r3);
    const __m128 ab = _mm_sub_ps(_mm_mul_ps(a1, b2), _mm_mul_ps(b1, a2));
    const __m128 ac = _mm_sub_ps(_mm_mul_ps(a1, c2), _mm_mul_ps(a2, c1));
    const __m128 bc = _mm_sub_ps(_mm_mul_ps(b1, c2), _mm_mul_ps(b2, c1));
    const __m128 minors =
        _mm_add_ps(_mm_sub_ps(_mm_mul_ps(ab, c3), _mm_mul_ps(ac, b3)), _mm_mul_ps(bc, a3));
    alignas(16) float t[4];
    _mm_store_ps(t, _mm_mul_ps(r0, minors));
    return t[0] - t[1] + t[2] - t[3];
}

// Inverse of the matrix with rows r0..r3 by 2×2 blocks A B / C D: the adjugate assembled from
// the blocks' adjugates and determinants, scaled by 1 / det. The caller decides singularity and
// passes the determinant it decided on, so every path agrees on which matrices invert.
inline void Invert4(__m128 r0, __m128 r1, __m128 r2, __m128 r3, float det, float* out) {
    // Block swizzles of row-major 2×2 matrices (a b c d) = |a b; c d|.
    auto swz = [](__m128 v, auto mask) { return _mm_shuffle_ps(v, v, decltype(mask)::value); };
    using S0303 = std::integral_constant<int, _MM_SHUFFLE(3, 0, 3, 0)>;
    using S1032 = std::integral_constant<int, _MM_SHUFFLE(2, 3, 0, 1)>;
    using S2121 = std::integral_constant<int, _MM_SHUFFLE(1, 2, 1, 2)>;
    using S3300 = std::integral_constant<int, _MM_SHUFFLE(0, 0, 3, 3)>;
    using S1122 = std::integral_constant<int, _MM_SHUFFLE(2, 2, 1, 1)>;
    using S2301 = std::integral_constant<int, _MM_SHUFFLE(1, 0, 3, 2)>;
    using S3030 = std::integral_constant<int, _MM_SHUFFLE(0, 3, 0, 3)>;
    // X·Y, X#·Y and X·Y# for 2×2 blocks (# the adjugate).
    auto mul = [&](__m128 x, __m128 y) {
        return _mm_add_ps(_mm_mul_ps(x, swz(y, S0303{})), _mm_mul_ps(swz(x, S1032{}), swz(y, S2121{})));
    };
    auto adjMul = [&](__m128 x, __m128 y) {
        return _mm_sub_ps(_mm_mul_ps(swz(x, S3300{}), y), _mm_mul_ps(swz(x, S1122{}), swz(y, S2301{})));
    };
    auto mulAdj = [&](__m128 x, __m128 y) {
        return _mm_sub_ps(_mm_mul_ps(x, swz(y, S3030{})), _mm_mul_ps(swz(x, S1032{}), swz(y, S2121{})));
    };
    const __m128 a = _mm_movelh_ps(r0, r1), b = _mm_movehl_ps(r1, r0);
    const __m128 c = _mm_movelh_ps(r2, r3), d = _mm_movehl_ps(r3, r2);
    // (|A|, |B|, |C|, |D|)
    const __m128 dets = _mm_sub_ps(
        _mm_mul_ps(_mm_shuffle_ps(r0, r2, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(r1, r3, _MM_SHUFFLE(3, 1, 3, 1))),
        _mm_mul_ps(_mm_shuffle_ps(r0, r2, _MM_SHUFFLE(3, 1, 3, 1)), _mm_shuffle_ps(r1, r3, _MM_SHUFFLE(2, 0, 2, 0))));
    const __m128 detA = Splat<0>(dets), detB = Splat<1>(dets), detC = Splat<2>(dets), detD = Splat<3>(dets);
    const __m128 dc = adjMul(d, c), ab = adjMul(a, b);
    const __m128 x = _mm_sub_ps(_mm_mul_ps(detD, a), mul(b, dc));
    const __m128 w = _mm_sub_ps(_mm_mul_ps(detA, d), mul(c, ab));
    const __m128 y = _mm_sub_ps(_mm_mul_ps(detB, c), mulAdj(d, ab));
    const __m128 z = _mm_sub_ps(_mm_mul_ps(detC, b), mulAdj(a, dc));
    const __m128 f = _mm_div_ps(_mm_setr_ps(1, -1, -1, 1), _mm_set1_ps(det));
    const __m128 xf = _mm_mul_ps(x, f), yf = _mm_mul_ps(y, f), zf = _mm_mul_ps(z, f), wf = _mm_mul_ps(w, f);
    _mm_storeu_ps(out, _mm_shuffle_ps(xf, yf, _MM_SHUFFLE(1, 3, 1, 3)));
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(xf, yf, _MM_SHUFFLE(0, 2, 0, 2)));
    _mm_storeu_ps(out + 8, _mm_shuffle_ps(zf, wf, _MM_SHUFFLE(1, 3, 1, 3)));
    _mm_storeu_ps(out + 12, _mm_shuffle_ps(zf, wf, _MM_SHUFFLE(0, 2, 0, 2)));
}

} // namespace simd
#endif

} // namespace vantor
