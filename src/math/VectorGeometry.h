#pragma once
// Value types of all geometry (vectors, matrices, quaternions) and the free functions on them.
//
// Matrix convention: row vectors multiply from the left (v' = v·M); element (i, j) is the float at
// position 4i + j; rows 0..2 of an affine matrix are the images of the axes and row 3 holds the
// translation; Mat4Mul(A, B) applies A first. The 16 floats go to OpenGL unchanged.

#include "math/VectorSimd.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace vantor {

inline constexpr const char* kVectorGeometryUnit = "VectorGeometry";

struct TVec3 {
    float x, y, z;
};

struct TVec4 {
    float x, y, z, w;
};

struct TTexCoord {
    float s, t;
};

// Imaginary part x, y, z then real part w: the memory layout of a TVec4.
struct TQuat {
    float x, y, z, w;
    TVec3 ImagPart() const { return {x, y, z}; }
};

struct TMat4 {
    TVec4 row[4];
    TVec4& operator[](int i) { return row[i]; }
    const TVec4& operator[](int i) const { return row[i]; }
    float& operator()(int i, int j) { return data()[4 * i + j]; }
    float operator()(int i, int j) const { return data()[4 * i + j]; }
    float* data() { return &row[0].x; }
    const float* data() const { return &row[0].x; }
};

struct TVec3d {
    double x, y, z;
};

struct TMat4d {
    double m[16];
    double& operator()(int i, int j) { return m[4 * i + j]; }
    double operator()(int i, int j) const { return m[4 * i + j]; }
};

static_assert(sizeof(TVec3) == 12 && std::is_standard_layout_v<TVec3>);
static_assert(sizeof(TVec4) == 16 && std::is_standard_layout_v<TVec4>);
static_assert(sizeof(TTexCoord) == 8 && std::is_standard_layout_v<TTexCoord>);
static_assert(sizeof(TQuat) == 16 && std::is_standard_layout_v<TQuat>);
static_assert(sizeof(TMat4) == 64 && std::is_standard_layout_v<TMat4>);
static_assert(sizeof(TVec3d) == 24 && std::is_standard_layout_v<TVec3d>);
static_assert(sizeof(TMat4d) == 128 && std::is_standard_layout_v<TMat4d>);
static_assert(std::is_trivially_copyable_v<TMat4> && std::is_trivially_copyable_v<TQuat>);

enum TAxisOrder : std::int32_t { roXYZ, roXZY, roYXZ, roYZX, roZXY, roZYX };

inline constexpr TVec3 AxisX{1, 0, 0};
inline constexpr TVec3 AxisY{0, 1, 0};
inline constexpr TVec3 AxisZ{0, 0, 1};
inline constexpr TVec4 Origin4{0, 0, 0, 1};
inline constexpr TMat4 Mat4Identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
inline constexpr TMat4 Mat4Zero{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
inline constexpr TQuat QuatIdentity{0, 0, 0, 1};
inline constexpr float SingularEpsilon = 1e-40f;  // a denormal single
inline constexpr float TinyEpsilon = 1e-30f;

// The packed single-precision path in use ("scalar", "SSE" or "AVX"). Read from the processor
// once, during static initialisation, and constant afterwards.
const char* VectorPathName();

// ---- Construction and conversion -------------------------------------------------------------

inline TVec3 Vec3Set(float x, float y, float z) { return {x, y, z}; }
inline TVec4 Vec4Set(float x, float y, float z, float w) { return {x, y, z, w}; }
inline TVec4 Vec4AsPoint(float x, float y, float z) { return {x, y, z, 1}; }
inline TVec4 Vec4AsPoint(const TVec3& v) { return {v.x, v.y, v.z, 1}; }
inline TVec4 Vec4AsPoint(const TVec4& v) { return {v.x, v.y, v.z, 1}; }
inline TVec4 Vec4AsDirection(const TVec3& v) { return {v.x, v.y, v.z, 0}; }
inline TVec4 Vec4AsDirection(const TVec4& v) { return {v.x, v.y, v.z, 0}; }
inline TVec4 Vec4Extend(const TVec3& v, float w) { return {v.x, v.y, v.z, w}; }
inline TVec4 Vec4Extend(const TVec4& v, float w) { return {v.x, v.y, v.z, w}; }
inline void Vec4Clear(TVec4& v) { v = {0, 0, 0, 0}; }
inline TVec3d Vec3ToDouble(const TVec3& v) { return {v.x, v.y, v.z}; }
TMat4d Mat4ToDouble(const TMat4& m);

// ---- Sums, differences, linear combinations ---------------------------------------------------

inline TVec3 Vec3Sum(const TVec3& a, const TVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TVec4 Vec4Sum(const TVec4& a, const TVec4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline void Vec3Accumulate(TVec3& a, const TVec3& b) { a = Vec3Sum(a, b); }
inline void Vec4Accumulate(TVec4& a, const TVec4& b) { a = Vec4Sum(a, b); }
// destination[i] := source[i] + d; source and destination may be the same array.
void Vec3ArrayShift(const TVec3* source, int n, const TVec3& d, TVec3* destination);

inline TVec3 Vec3Diff(const TVec3& a, const TVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TVec4 Vec4Diff(const TVec4& a, const TVec4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline TVec4 Vec3DiffAsDirection(const TVec3& a, const TVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0};
}
inline TVec4 Vec4DiffVec3(const TVec4& a, const TVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w};
}
inline void Vec3Deduct(TVec3& a, const TVec3& b) { a = Vec3Diff(a, b); }
inline void Vec4Deduct(TVec4& a, const TVec4& b) { a = Vec4Diff(a, b); }

inline TVec3 Vec3PlusScaled(const TVec3& a, const TVec3& b, float f) {
    return {a.x + b.x * f, a.y + b.y * f, a.z + b.z * f};
}
inline TVec4 Vec4PlusScaled(const TVec4& a, const TVec4& b, float f) {
    return {a.x + b.x * f, a.y + b.y * f, a.z + b.z * f, a.w + b.w * f};
}
inline void Vec3AccumulateScaled(TVec3& a, const TVec3& b, float f) { a = Vec3PlusScaled(a, b, f); }
inline void Vec4AccumulateScaled(TVec4& a, const TVec4& b, float f) { a = Vec4PlusScaled(a, b, f); }

inline TVec3 Vec3Blend2(const TVec3& a, const TVec3& b, float fa, float fb) {
    return {a.x * fa + b.x * fb, a.y * fa + b.y * fb, a.z * fa + b.z * fb};
}
inline TVec4 Vec4Blend2(const TVec4& a, const TVec4& b, float fa, float fb) {
    return {a.x * fa + b.x * fb, a.y * fa + b.y * fb, a.z * fa + b.z * fb, a.w * fa + b.w * fb};
}

inline TVec3 Vec3Negated(const TVec3& a) { return {-a.x, -a.y, -a.z}; }
inline TVec4 Vec4Negated(const TVec4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline void Vec3Negate(TVec3& a) { a = Vec3Negated(a); }
inline void Vec4Negate(TVec4& a) { a = Vec4Negated(a); }

inline TVec3 Vec3Scaled(const TVec3& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
inline TVec4 Vec4Scaled(const TVec4& a, float f) { return {a.x * f, a.y * f, a.z * f, a.w * f}; }
inline void Vec3ScaleBy(TVec3& a, float f) { a = Vec3Scaled(a, f); }
inline void Vec4ScaleBy(TVec4& a, float f) { a = Vec4Scaled(a, f); }

inline void Vec3MulComponents(TVec3& a, const TVec3& b) {
    a.x *= b.x;
    a.y *= b.y;
    a.z *= b.z;
}
inline void Vec4MulComponents(TVec4& a, const TVec4& b) {
    a.x *= b.x;
    a.y *= b.y;
    a.z *= b.z;
    a.w *= b.w;
}
inline TVec4 Vec4Abs(const TVec4& a) {
    return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(a.w)};
}
inline void Vec4MaxInto(TVec4& a, const TVec4& b) {
    if (b.x > a.x) a.x = b.x;
    if (b.y > a.y) a.y = b.y;
    if (b.z > a.z) a.z = b.z;
    if (b.w > a.w) a.w = b.w;
}
void FloatArrayScale(float* values, int n, float factor);

// ---- Products and measures --------------------------------------------------------------------

inline float Vec3Dot(const TVec3& a, const TVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Vec4Dot(const TVec4& a, const TVec4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float Vec4Dot3(const TVec4& a, const TVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Vec4Dot3(const TVec4& a, const TVec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Vec3OffsetAlong(const TVec3& p, const TVec3& o, const TVec3& d) {
    return (p.x - o.x) * d.x + (p.y - o.y) * d.y + (p.z - o.z) * d.z;
}
inline float Vec4OffsetAlong3(const TVec4& p, const TVec4& o, const TVec4& d) {
    return (p.x - o.x) * d.x + (p.y - o.y) * d.y + (p.z - o.z) * d.z;
}
inline TVec3 Vec3Cross(const TVec3& a, const TVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline TVec4 Vec4Cross(const TVec4& a, const TVec4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}
inline TVec3 Vec4CrossVec3(const TVec4& a, const TVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Vec2Length(float x, float y) { return std::sqrt(x * x + y * y); }
inline float Vec3LengthSq(const TVec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float Vec4LengthSq3(const TVec4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float Vec3Length(const TVec3& v) { return std::sqrt(Vec3LengthSq(v)); }
inline float Vec4Length3(const TVec4& v) { return std::sqrt(Vec4LengthSq3(v)); }
inline float Vec3Distance(const TVec3& a, const TVec3& b) { return Vec3Length(Vec3Diff(a, b)); }
inline float Vec4DistanceSq3(const TVec4& a, const TVec4& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
inline float Vec3Manhattan(const TVec3& a, const TVec3& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}
// a − (a·n)·n for a unit vector n.
inline TVec3 Vec3RemoveAlong(const TVec3& a, const TVec3& n) {
    const float d = Vec3Dot(a, n);
    return {a.x - d * n.x, a.y - d * n.y, a.z - d * n.z};
}

// ---- Normalisation (a zero length yields non-numbers) -----------------------------------------

void Vec3Normalize(TVec3& v);
TVec3 Vec3Normalized(const TVec3& v);
void Vec3ArrayNormalize(TVec3* values, int n);
// x, y and z scaled to unit length, w := 0.
void Vec4Normalize(TVec4& v);
TVec4 Vec4Normalized(const TVec4& v);

// ---- Interpolation ----------------------------------------------------------------------------

inline TVec3 Vec3Lerp(const TVec3& a, const TVec3& b, float t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}
inline TVec4 Vec4Lerp(const TVec4& a, const TVec4& b, float t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
            a.w + t * (b.w - a.w)};
}
void Vec3ArrayLerp(const TVec3* a, const TVec3* b, int n, TVec3* destination, float t);
void Vec4ArrayLerp(const TVec4* a, const TVec4* b, int n, TVec4* destination, float t);
// Angles (radians) of the rotation at t on the great arc between two rotations given as angles.
TVec3 Vec3EulerLerp(const TVec3& a, const TVec3& b, float t);

// ---- Comparison -------------------------------------------------------------------------------

inline bool Vec3Identical(const TVec3& a, const TVec3& b) { return std::memcmp(&a, &b, 12) == 0; }
inline bool Vec4Identical(const TVec4& a, const TVec4& b) { return std::memcmp(&a, &b, 16) == 0; }
inline bool Vec3IdenticalXYZ(const TVec3& a, const TVec4& b) { return std::memcmp(&a, &b, 12) == 0; }
inline bool Vec3IsFinite(const TVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool Vec3IsZero(const TVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
inline bool Vec4IsZero3(const TVec4& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// ---- Rotation of single vectors ---------------------------------------------------------------

TVec3 Vec3TurnAboutY(const TVec3& v, float angle);
void Vec4TurnAboutAxis(TVec4& v, const TVec3& axis, float angle);

// ---- Matrices ---------------------------------------------------------------------------------

TMat4 Mat4ScaleTranslate(const TVec3& scale, const TVec3& translation);
TMat4 Mat4RotX(float sine, float cosine);
TMat4 Mat4RotY(float sine, float cosine);
TMat4 Mat4RotZ(float sine, float cosine);
// Turns by −angle about the axis (row vectors); the axis need not have unit length.
TMat4 Mat4RotAxis(const TVec3& axis, float angle);
TMat4 Mat4RotAxis(const TVec4& axis, float angle);
// The paths behind Mat4Mul and Vec4MulMat, each callable on its own so that tests reach all.
namespace detail {
TMat4 Mat4MulScalar(const TMat4& a, const TMat4& b);
// A·B on 256-bit registers, two result rows at a time; only when gVectorPath is vpAVX.
TMat4 Mat4MulAvx(const TMat4& a, const TMat4& b);
TVec4 Vec4MulMatScalar(const TVec4& v, const TMat4& m);

#if VANTOR_HAVE_SSE
inline TMat4 Mat4MulSse(const TMat4& a, const TMat4& b) {
    TMat4 r;
    const __m128 b0 = _mm_loadu_ps(b.data()), b1 = _mm_loadu_ps(b.data() + 4);
    const __m128 b2 = _mm_loadu_ps(b.data() + 8), b3 = _mm_loadu_ps(b.data() + 12);
    for (int i = 0; i < 4; ++i)
        _mm_storeu_ps(r.data() + 4 * i, simd::RowTimes(_mm_loadu_ps(a.data() + 4 * i), b0, b1, b2, b3));
    return r;
}
#endif
} // namespace detail

// A·B, element (i, j) = sum over k of A(i, k)·B(k, j).
inline TMat4 Mat4Mul(const TMat4& a, const TMat4& b) {
#if VANTOR_HAVE_SSE
    if (gVectorPath == vpAVX) [[likely]] return detail::Mat4MulAvx(a, b);
    if (gVectorPath == vpSSE) [[likely]] return detail::Mat4MulSse(a, b);
#endif
    return detail::Mat4MulScalar(a, b);
}

// The row vector v times M over all four components.
inline TVec4 Vec4MulMat(const TVec4& v, const TMat4& m) {
#if VANTOR_HAVE_SSE
    if (gVectorPath >= vpSSE) [[likely]] {
        TVec4 r;
        _mm_storeu_ps(&r.x, simd::RowTimes(_mm_loadu_ps(&v.x), _mm_loadu_ps(m.data()), _mm_loadu_ps(m.data() + 4),
                                           _mm_loadu_ps(m.data() + 8), _mm_loadu_ps(m.data() + 12)));
        return r;
    }
#endif
    return detail::Vec4MulMatScalar(v, m);
}

// x, y, z of (p, 1)·M; column 3 is ignored and nothing is divided by w.
TVec3 Vec3MulMatPoint(const TVec3& p, const TMat4& m);
float Mat4Det(const TMat4& m);
void Mat4Adjugate(TMat4& m);
void Mat4ScaleAll(TMat4& m, float f);
// Inverse in place; a singular matrix becomes Mat4Identity.
void Mat4Invert(TMat4& m);
namespace detail {
// The scalar inversion and determinant used without the packed path (visible for tests).
void Mat4InvertScalar(TMat4& m);
float Mat4DetScalar(const TMat4& m);
} // namespace detail
// Inverse of a rotation times a uniform scale plus a translation.
TMat4 Mat4InvertRigid(const TMat4& m);
void Mat4Transpose(TMat4& m);
void Mat4Orthonormalize(TMat4& m);

// ---- Quaternions ------------------------------------------------------------------------------

float QuatLength(const TQuat& q);
void QuatNormalize(TQuat& q);
TQuat QuatMul(const TQuat& l, const TQuat& r);
TMat4 QuatToMat4(const TQuat& q);
TQuat QuatFromAxisDeg(const TVec3& axis, float angleDeg);
TQuat QuatFromEuler(float ax, float ay, float az, TAxisOrder order);
TQuat QuatSlerp(const TQuat& q1, const TQuat& q2, float t);

// ---- Angles and scalars -----------------------------------------------------------------------

inline constexpr double kDegToRad = 0.017453292519943295769;
inline constexpr double kRadToDeg = 57.295779513082320877;

inline double DegreesToRadians(double deg) { return deg * kDegToRad; }
inline float DegreesToRadians(float deg) { return deg * static_cast<float>(kDegToRad); }
inline double RadiansToDegrees(double rad) { return rad * kRadToDeg; }
inline float RadiansToDegrees(float rad) { return rad * static_cast<float>(kRadToDeg); }
// The same angle in −180 ... 180 degrees; both ends occur.
float WrapDegrees(float deg);
inline void SinCosPair(double angle, double& s, double& c) {
    s = std::sin(angle);
    c = std::cos(angle);
}
inline void SinCosPair(float angle, float& s, float& c) {
    s = std::sin(angle);
    c = std::cos(angle);
}
inline void SinCosScaled(double angle, double r, double& s, double& c) {
    s = r * std::sin(angle);
    c = r * std::cos(angle);
}
inline void SinCosScaled(float angle, float r, float& s, float& c) {
    s = r * std::sin(angle);
    c = r * std::cos(angle);
}
// Fills both arrays (of equal length) with sines and cosines from start to stop degrees.
void FillSinCosTable(std::span<float> sines, std::span<float> cosines, float start, float stop);
inline double ArcCosine(double x) { return std::atan2(std::sqrt(1 - x * x), x); }
inline float ArcCosine(float x) { return std::atan2(std::sqrt(1 - x * x), x); }
inline double ArcSine(double x) { return std::atan2(x, std::sqrt(1 - x * x)); }
inline float ArcSine(float x) { return std::atan2(x, std::sqrt(1 - x * x)); }
inline double ArcTangent2(double y, double x) { return std::atan2(y, x); }
inline float ArcTangent2(float y, float x) { return std::atan2(y, x); }
inline double Tangent(double a) { return std::tan(a); }
inline float Tangent(float a) { return std::tan(a); }
float InvSqrt(float x);
inline double Log2Of(double x) { return std::log2(x); }
inline float Log2Of(float x) { return std::log2(x); }
float IntPowerOf(float base, int n);
float PowerOf(float base, float exponent);
inline double RoundFloat(double x) { return std::nearbyint(x); }
inline float RoundFloat(float x) { return std::nearbyint(x); }
namespace detail {
// Values outside the 32-bit range and non-numbers give the processor's "integer indefinite",
// the most negative integer, instead of an undefined conversion.
inline bool FitsInt(double x) { return x > -2147483649.0 && x < 2147483648.0; }
} // namespace detail
// Nearest integer, ties to even.
inline int RoundToInt(double x) {
    const double r = std::nearbyint(x);
    return detail::FitsInt(r) ? static_cast<int>(r) : INT32_MIN;
}
inline int RoundToInt(float x) { return RoundToInt(static_cast<double>(x)); }
inline int TruncToInt(double x) { return detail::FitsInt(x) ? static_cast<int>(x) : INT32_MIN; }
inline int TruncToInt(float x) { return TruncToInt(static_cast<double>(x)); }
inline double TruncFloat(double x) { return std::trunc(x); }
inline float TruncFloat(float x) { return std::trunc(x); }
inline double FracPart(double x) { return x - std::trunc(x); }
inline float FracPart(float x) { return x - std::trunc(x); }
inline int SignOf(double x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }
inline int SignOf(float x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }
inline double LargerOf(double a, double b) { return a > b ? a : b; }
inline int LargerInt(int a, int b) { return a > b ? a : b; }
inline double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// ---- Planes, triangles and rays ---------------------------------------------------------------

inline float PlaneEvaluate(const TVec4& plane, const TVec3& p) {
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}
void PlaneNormalize(TVec4& plane);
TVec3 TriangleNormal(const TVec3& p1, const TVec3& p2, const TVec3& p3);
TVec3 TriangleNormal4(const TVec4& p1, const TVec4& p2, const TVec4& p3);
// Whether the ray meets the plane in front of its start; the point is written only on a hit.
bool RayPlaneHit(const TVec4& start, const TVec4& direction, const TVec4& planePoint,
                 const TVec4& planeNormal, TVec4* hit = nullptr);
// Whether the ray meets the triangle in front of its start; outputs are written only on a hit.
bool RayTriangleHit(const TVec4& start, const TVec4& direction, const TVec3& p1, const TVec3& p2,
                    const TVec3& p3, TVec4* hit = nullptr, TVec4* normal = nullptr);
// Number of intersections (0, 1 or 2) of a ray with a unit-length direction and a sphere.
int RaySphereHits(const TVec4& start, const TVec4& direction, const TVec4& centre, float radius,
                  TVec4& hit1, TVec4& hit2);
float SphereApparentRadius(float distance, float radius);

} // namespace vantor
