// Start-up processor check, the array operations, normalisation and the matrix products, each with
// a packed single-precision (SSE) path and the scalar definition it must agree with.

#include "math/VectorGeometry.h"

#include <cfloat>

#if VANTOR_HAVE_SSE
#include <cpuid.h>
#endif

namespace vantor {

namespace {

bool DetectSimd() {
#if VANTOR_HAVE_SSE
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & bit_SSE) != 0;
#else
    return false;
#endif
}

} // namespace

// Zero-initialised (scalar path) until the dynamic initialiser has asked the processor.
const bool gVectorSimd = DetectSimd();

bool VectorSimdEnabled() { return gVectorSimd; }

TMat4d Mat4ToDouble(const TMat4& m) {
    TMat4d r;
    for (int i = 0; i < 16; ++i) r.m[i] = m.data()[i];
    return r;
}

void Vec3ArrayShift(const TVec3* source, int n, const TVec3& d, TVec3* destination) {
    int i = 0;
#if VANTOR_HAVE_SSE
    if (gVectorSimd && n >= 4) {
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
    for (; i < n; ++i) destination[i] = Vec3Sum(source[i], d);
}

void FloatArrayScale(float* values, int n, float factor) {
    int i = 0;
#if VANTOR_HAVE_SSE
    if (gVectorSimd) {
        const __m128 f = _mm_set1_ps(factor);
        for (; i + 4 <= n; i += 4) _mm_storeu_ps(values + i, _mm_mul_ps(_mm_loadu_ps(values + i), f));
    }
#endif
    for (; i < n; ++i) values[i] *= factor;
}

float InvSqrt(float x) {
#if VANTOR_HAVE_SSE
    // The estimate is only good for normal, finite inputs; the rest take the exact path.
    if (gVectorSimd && x >= FLT_MIN && x <= FLT_MAX) return _mm_cvtss_f32(simd::RsqrtNR(_mm_set_ss(x)));
#endif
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
    v = {v.x * f, v.y * f, v.z * f, 0};
}

TVec4 Vec4Normalized(const TVec4& v) {
    TVec4 r = v;
    Vec4Normalize(r);
    return r;
}

void Vec3ArrayNormalize(TVec3* values, int n) {
    int i = 0;
#if VANTOR_HAVE_SSE
    if (gVectorSimd) {
        const __m128 lo = _mm_set1_ps(FLT_MIN), hi = _mm_set1_ps(FLT_MAX);
        float* p = &values[0].x;
        for (; i + 4 <= n; i += 4, p += 12) {
            const __m128 a0 = _mm_loadu_ps(p), a1 = _mm_loadu_ps(p + 4), a2 = _mm_loadu_ps(p + 8);
            const __m128 lengthSq = simd::LengthSq4(a0, a1, a2);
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
    if (gVectorSimd) {
        const __m128 tt = _mm_set1_ps(t);
        for (; i + 4 <= n; i += 4) {
            const __m128 va = _mm_loadu_ps(a + i), vb = _mm_loadu_ps(b + i);
            _mm_storeu_ps(destination + i, _mm_add_ps(va, _mm_mul_ps(tt, _mm_sub_ps(vb, va))));
        }
    }
#endif
    for (; i < n; ++i) destination[i] = a[i] + t * (b[i] - a[i]);
}

} // namespace

void Vec3ArrayLerp(const TVec3* a, const TVec3* b, int n, TVec3* destination, float t) {
    if (n > 0) FloatArrayLerp(&a[0].x, &b[0].x, 3 * n, &destination[0].x, t);
}

void Vec4ArrayLerp(const TVec4* a, const TVec4* b, int n, TVec4* destination, float t) {
    if (n > 0) FloatArrayLerp(&a[0].x, &b[0].x, 4 * n, &destination[0].x, t);
}

TVec3 Vec3MulMatPoint(const TVec3& p, const TMat4& m) {
    return {p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
            p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
            p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2)};
}

} // namespace vantor
