// Start-up processor check, the array operations, normalisation and the matrix products, each with
// a packed single-precision (SSE; AVX for the matrix product) path and the scalar definition it must agree with.

#include "math/VectorGeometry.h"

#include <cfloat>

#if VANTOR_HAVE_SSE
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace vantor {

namespace {

TVectorPath DetectVectorPath() {
#if VANTOR_HAVE_SSE
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // CPUID leaf 1 reports SSE in edx and AVX and OSXSAVE in ecx; without SSE everything stays
    // scalar.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(edx & bit_SSE)) return vpScalar;
    // AVX needs the processor's support and the operating system's saving of the wide registers.
    if ((ecx & bit_AVX) && (ecx & bit_OSXSAVE)) {
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        // XCR0 bits 1 and 2 both set mean the operating system saves the SSE and AVX register
        // state.
        if ((lo & 6) == 6) return vpAVX;
    }
    return vpSSE;
#else
    return vpScalar;
#endif
}

} // namespace

// Evaluated once during dynamic initialisation; each packed branch here and in the header compares
// against it, so a packed path runs only where the processor reported it.
const TVectorPath gVectorPath = DetectVectorPath();

const char* VectorPathName() {
    switch (gVectorPath) {
        case vpSSE: return "SSE";
        case vpAVX: return "AVX";
        default: return "scalar";
    }
}

#if VANTOR_HAVE_SSE
__attribute__((target("avx"))) TMat4 detail::Mat4MulAvx(const TMat4& am, const TMat4& bm) {
    const float* a = am.data();
    const float* b = bm.data();
    TMat4 r;
    float* result = r.data();
    // Each row of B in both halves; rows 0/1 and then 2/3 of A in one register.
    const __m256 b0 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b));
    const __m256 b1 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b + 4));
    const __m256 b2 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b + 8));
    const __m256 b3 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b + 12));
    // Two passes: the low lane holds row i of A and the high lane row i + 1. Permute immediates
    // 0x00, 0x55, 0xAA and 0xFF copy element 0, 1, 2 or 3 across each lane, so the sums form A(i,
    // k)·B(k, ·) over k for both rows at once.
    for (int i = 0; i < 16; i += 8) {
        const __m256 rows = _mm256_loadu_ps(a + i);
        const __m256 p01 = _mm256_add_ps(_mm256_mul_ps(_mm256_permute_ps(rows, 0x00), b0),
                                         _mm256_mul_ps(_mm256_permute_ps(rows, 0x55), b1));
        const __m256 p23 = _mm256_add_ps(_mm256_mul_ps(_mm256_permute_ps(rows, 0xAA), b2),
                                         _mm256_mul_ps(_mm256_permute_ps(rows, 0xFF), b3));
        _mm256_storeu_ps(result + i, _mm256_add_ps(p01, p23));
    }
    return r;
}
#endif

TMat4d Mat4ToDouble(const TMat4& m) {
    TMat4d r;
    // Widens the 16 floats in storage order, so element (i, j) keeps its index 4i + j.
    for (int i = 0; i < 16; ++i) r.m[i] = m.data()[i];
    return r;
}

void Vec3ArrayShift(const TVec3* source, int n, const TVec3& d, TVec3* destination) {
    if (n <= 0) return;
    int i = 0;
#if VANTOR_HAVE_SSE
    if (gVectorPath >= vpSSE && n >= 4) {
        // Four vectors are three packed registers; the offset pattern repeats every 12 floats.
        const __m128 d0 = _mm_setr_ps(d.x, d.y, d.z, d.x);
        const __m128 d1 = _mm_setr_ps(d.y, d.z, d.x, d.y);
        const __m128 d2 = _mm_setr_ps(d.z, d.x, d.y, d.z);
        const float* s = &source[0].x;
        float* o = &destination[0].x;
        for (; i + 4 <= n; i += 4, s += 12, o += 12) {
            const __m128 a0 = _mm_loadu_ps(s), a1 = _mm_loadu_ps(s + 4), a2 = _mm_loadu_ps(s + 8);
            _mm_storeu_ps(o, _mm_add_ps(a0, d0));
            _mm_storeu_ps(o + 4, _mm_add_ps(a1, d1));
            _mm_storeu_ps(o + 8, _mm_add_ps(a2, d2));
        }
    }
#endif
    // Leftover vectors, n mod 4 or all of them on the scalar path, use the plain sum.
    for (; i < n; ++i) destination[i] = Vec3Sum(source[i], d);
}

void FloatArrayScale(float* values, int n, float factor) {
    int i = 0;
#if VANTOR_HAVE_SSE
    if (gVectorPath >= vpSSE) {
        const __m128 f = _mm_set1_ps(factor);
        // Unaligned loads and stores, so values needs no particular alignment; n ≤ 0 skips both
        // loops.
        for (; i + 4 <= n; i += 4) _mm_storeu_ps(values + i, _mm_mul_ps(_mm_loadu_ps(values + i), f));
    }
#endif
    for (; i < n; ++i) values[i] *= factor;
}

float InvSqrt(float x) {
#if VANTOR_HAVE_SSE
    // The estimate is only good for normal, finite inputs; the rest take the exact path.
    if (gVectorPath >= vpSSE && x >= FLT_MIN && x <= FLT_MAX) return _mm_cvtss_f32(simd::RsqrtNR(_mm_set_ss(x)));
#endif
    // So InvSqrt(0) is infinity and a negative input gives a non-number, as the plain formula
    // does.
    return 1.0f / std::sqrt(x);
}

void Vec3Normalize(TVec3& v) {
    const float f = InvSqrt(Vec3LengthSq(v));
    v = Vec3Scaled(v, f);
}

TVec3 Vec3Normalized(const TVec3& v) {
    TVec3 r = v;
    Vec3Normalize(r);
    return r;
}

void Vec4Normalize(TVec4& v) {
    const float f = InvSqrt(Vec4LengthSq3(v));
    // w becomes 0, so the result is a direction; w plays no part in the length.
    v = {v.x * f, v.y * f, v.z * f, 0};
}

TVec4 Vec4Normalized(const TVec4& v) {
    TVec4 r = v;
    Vec4Normalize(r);
    return r;
}

void Vec3ArrayNormalize(TVec3* values, int n) {
    if (n <= 0) return;
    int i = 0;
#if VANTOR_HAVE_SSE
    if (gVectorPath >= vpSSE) {
        const __m128 lo = _mm_set1_ps(FLT_MIN), hi = _mm_set1_ps(FLT_MAX);
        float* p = &values[0].x;
        for (; i + 4 <= n; i += 4, p += 12) {
            const __m128 a0 = _mm_loadu_ps(p), a1 = _mm_loadu_ps(p + 4), a2 = _mm_loadu_ps(p + 8);
            const __m128 lengthSq = simd::LengthSq4(a0, a1, a2);
            // A non-number length fails both comparisons and so also takes the exact fallback.
            const __m128 ok = _mm_and_ps(_mm_cmpge_ps(lengthSq, lo), _mm_cmple_ps(lengthSq, hi));
            if (_mm_movemask_ps(ok) != 0xF) {
                // A zero, tiny or huge length: the exact definition for these four.
                for (int k = 0; k < 4; ++k) {
                    TVec3& v = values[i + k];
                    v = Vec3Scaled(v, 1.0f / std::sqrt(Vec3LengthSq(v)));
                }
                continue;
            }
            const __m128 f = simd::RsqrtNR(lengthSq);
            // The shuffles spread factor k over the three floats of vector k: f0 f0 f0 f1, then f1
            // f1 f2 f2, then f2 f3 f3 f3, matching the register layout used in Vec3ArrayShift.
            _mm_storeu_ps(p, _mm_mul_ps(a0, _mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 0, 0, 0))));
            _mm_storeu_ps(p + 4, _mm_mul_ps(a1, _mm_shuffle_ps(f, f, _MM_SHUFFLE(2, 2, 1, 1))));
            _mm_storeu_ps(p + 8, _mm_mul_ps(a2, _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 2))));
        }
    }
#endif
    for (; i < n; ++i) Vec3Normalize(values[i]);
}

namespace {

// destination := a + t·(b − a) over n floats.
void FloatArrayLerp(const float* a, const float* b, int n, float* destination, float t) {
    int i = 0;
#if VANTOR_HAVE_SSE
    if (gVectorPath >= vpSSE) {
        const __m128 tt = _mm_set1_ps(t);
        for (; i + 4 <= n; i += 4) {
            const __m128 va = _mm_loadu_ps(a + i), vb = _mm_loadu_ps(b + i);
            _mm_storeu_ps(destination + i, _mm_add_ps(va, _mm_mul_ps(tt, _mm_sub_ps(vb, va))));
        }
    }
#endif
    // Both paths compute a + t·(b − a) in the same order, so t = 0 yields a exactly.
    for (; i < n; ++i) destination[i] = a[i] + t * (b[i] - a[i]);
}

} // namespace

void Vec3ArrayLerp(const TVec3* a, const TVec3* b, int n, TVec3* destination, float t) {
    // Treats the n vectors as 3n consecutive floats, which the header's size and layout assertions
    // on TVec3 permit.
    if (n > 0) FloatArrayLerp(&a[0].x, &b[0].x, 3 * n, &destination[0].x, t);
}

void Vec4ArrayLerp(const TVec4* a, const TVec4* b, int n, TVec4* destination, float t) {
    if (n > 0) FloatArrayLerp(&a[0].x, &b[0].x, 4 * n, &destination[0].x, t);
}

TMat4 detail::Mat4MulScalar(const TMat4& a, const TMat4& b) {
    TMat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j) + a(i, 3) * b(3, j);
    return r;
}

TVec4 detail::Vec4MulMatScalar(const TVec4& v, const TMat4& m) {
    return {v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0) + v.w * m(3, 0),
            v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1) + v.w * m(3, 1),
            v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2) + v.w * m(3, 2),
            v.x * m(0, 3) + v.y * m(1, 3) + v.z * m(2, 3) + v.w * m(3, 3)};
}

TVec3 Vec3MulMatPoint(const TVec3& p, const TMat4& m) {
    return {p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
            p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
            p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2)};
}

} // namespace vantor
