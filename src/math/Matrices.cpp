// Matrix construction, determinant, inversion and orthonormalisation.

#include "math/VectorGeometry.h"

namespace vantor {

namespace {

// Determinant of the rows (a1 a2 a3), (b1 b2 b3), (c1 c2 c3), rounded to single.
float Det3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2, float c3) {
    // Expands the 3×3 determinant of the rows along its third column.
    return (a1 * b2 - b1 * a2) * c3 - (a1 * c2 - a2 * c1) * b3 + (b1 * c2 - b2 * c1) * a3;
}

// Determinant of the 3×3 minor of m without the given row and column.
float Minor(const TMat4& m, int row, int column) {
    // Collects the nine remaining elements in row-major order.
    float e[9];
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == row) continue;
        for (int j = 0; j < 4; ++j)
            if (j != column) e[k++] = m(i, j);
    }
    return Det3(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
}

} // namespace

TMat4 Mat4ScaleTranslate(const TVec3& s, const TVec3& t) {
    // Uses the row-vector convention, so the translation sits in the last row.
    return {{{s.x, 0, 0, 0}, {0, s.y, 0, 0}, {0, 0, s.z, 0}, {t.x, t.y, t.z, 1}}};
}

TMat4 Mat4RotX(float s, float c) {
    // Takes the angle's sine and cosine rather than the angle.
    return {{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}};
}

TMat4 Mat4RotY(float s, float c) {
    return {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}};
}

TMat4 Mat4RotZ(float s, float c) {
    return {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

TMat4 Mat4RotAxis(const TVec3& axis, float angle) {
    // The axis is normalised first, so any non-zero length gives the same rotation.
    const TVec3 n = Vec3Normalized(axis);
    const float s = std::sin(angle), c = std::cos(angle), k = 1 - c;
    return {{{k * n.x * n.x + c, k * n.x * n.y - n.z * s, k * n.z * n.x + n.y * s, 0},
             {k * n.x * n.y + n.z * s, k * n.y * n.y + c, k * n.y * n.z - n.x * s, 0},
             {k * n.z * n.x - n.y * s, k * n.y * n.z + n.x * s, k * n.z * n.z + c, 0},
             {0, 0, 0, 1}}};
}

// The axis's w is ignored.
TMat4 Mat4RotAxis(const TVec4& axis, float angle) { return Mat4RotAxis(TVec3{axis.x, axis.y, axis.z}, angle); }

TVec3 Vec3TurnAboutY(const TVec3& v, float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    // For example, v = (1,0,0) turned by π/2 (s = 1, c = 0) becomes (0,0,−1).
    return {c * v.x + s * v.z, v.y, c * v.z - s * v.x};
}

void Vec4TurnAboutAxis(TVec4& v, const TVec3& axis, float angle) {
    v = Vec4MulMat(v, Mat4RotAxis(axis, angle));
}

float Mat4Det(const TMat4& m) {
#if VANTOR_HAVE_SSE
    // Takes the SSE path when the vector path allows it, and otherwise the scalar expansion.
    if (gVectorPath >= vpSSE) {
        const float* e = m.data();
        return simd::Det4(_mm_loadu_ps(e), _mm_loadu_ps(e + 4), _mm_loadu_ps(e + 8), _mm_loadu_ps(e + 12));
    }
#endif
    return detail::Mat4DetScalar(m);
}

float detail::Mat4DetScalar(const TMat4& m) {
    // Laplace expansion along row 0 with alternating signs.
    return m(0, 0) * Minor(m, 0, 0) - m(0, 1) * Minor(m, 0, 1) + m(0, 2) * Minor(m, 0, 2) -
           m(0, 3) * Minor(m, 0, 3);
}

void Mat4Adjugate(TMat4& m) {
    // Works from a copy because m is overwritten while minors are still read.
    const TMat4 source = m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // The swapped indices (j, i) transpose the cofactors, and the sign is (−1)^(i+j).
            const float minor = Minor(source, j, i);
            m(i, j) = ((i + j) & 1) ? -minor : minor;
        }
}

void Mat4ScaleAll(TMat4& m, float f) {
    // Treats the matrix as 16 contiguous floats starting at data().
    for (float& e : std::span<float, 16>(m.data(), 16)) e *= f;
}

void Mat4Invert(TMat4& m) {
#if VANTOR_HAVE_SSE
    if (gVectorPath >= vpSSE) {
        const float* e = m.data();
        const __m128 r0 = _mm_loadu_ps(e), r1 = _mm_loadu_ps(e + 4), r2 = _mm_loadu_ps(e + 8),
                     r3 = _mm_loadu_ps(e + 12);
        // The same number Mat4Det answers.
        const float det = simd::Det4(r0, r1, r2, r3);
        // A near-singular matrix yields the identity rather than an exception, so callers cannot
        // tell it from a genuine identity inverse.
        if (std::fabs(det) < SingularEpsilon) {
            m = Mat4Identity;
            return;
        }
        // Invert4 works from the registers loaded above, so writing into m is allowed.
        simd::Invert4(r0, r1, r2, r3, det, m.data());
        return;
    }
#endif
    detail::Mat4InvertScalar(m);
}

// Singularity is decided on Mat4Det alone; the cofactors come from shared 2×2 determinants of
// rows 0/1 and rows 2/3: the same numbers as Mat4Adjugate's minors in far fewer operations.
void detail::Mat4InvertScalar(TMat4& m) {
    // Mat4Det may itself take the SSE path.
    const float det = Mat4Det(m);
    if (std::fabs(det) < SingularEpsilon) {
        m = Mat4Identity;
        return;
    }
    const TVec4 a = m[0], b = m[1], c = m[2], d = m[3];
    // s0–s5 are the 2×2 determinants of rows a and b over the column pairs 01, 02, 03, 12, 13, 23;
    // c0–c5 below are the same for rows c and d.
    const float s0 = a.x * b.y - b.x * a.y, s1 = a.x * b.z - b.x * a.z, s2 = a.x * b.w - b.x * a.w;
    const float s3 = a.y * b.z - b.y * a.z, s4 = a.y * b.w - b.y * a.w, s5 = a.z * b.w - b.z * a.w;
    const float c5 = c.z * d.w - d.z * c.w, c4 = c.y * d.w - d.y * c.w, c3 = c.y * d.z - d.y * c.z;
    const float c2 = c.x * d.w - d.x * c.w, c1 = c.x * d.z - d.x * c.z, c0 = c.x * d.y - d.x * c.y;
    // One division, then multiplications only.
    const float f = 1.0f / det;
    m = {{{(b.y * c5 - b.z * c4 + b.w * c3) * f, (-a.y * c5 + a.z * c4 - a.w * c3) * f,
           (d.y * s5 - d.z * s4 + d.w * s3) * f, (-c.y * s5 + c.z * s4 - c.w * s3) * f},
          {(-b.x * c5 + b.z * c2 - b.w * c1) * f, (a.x * c5 - a.z * c2 + a.w * c1) * f,
           (-d.x * s5 + d.z * s2 - d.w * s1) * f, (c.x * s5 - c.z * s2 + c.w * s1) * f},
          {(b.x * c4 - b.y * c2 + b.w * c0) * f, (-a.x * c4 + a.y * c2 - a.w * c0) * f,
           (d.x * s4 - d.y * s2 + d.w * s0) * f, (-c.x * s4 + c.y * s2 - c.w * s0) * f},
          {(-b.x * c3 + b.y * c1 - b.z * c0) * f, (a.x * c3 - a.y * c1 + a.z * c0) * f,
           (-d.x * s3 + d.y * s1 - d.z * s0) * f, (c.x * s3 - c.y * s1 + c.z * s0) * f}}};
}

TMat4 Mat4InvertRigid(const TMat4& m) {
    // Treats the upper 3×3 as a rotation R times a uniform scale k, so q = k². The inverse (kR)⁻¹
    // = (kR)ᵀ/k². For example, with k = 2, q = 4 and each entry becomes 2r/4 = r/2.
    const float q = Vec4LengthSq3(m[0]);
    if (std::fabs(q) < SingularEpsilon) return Mat4Identity;
    const float f = 1.0f / q;
    TMat4 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r(j, i) = m(i, j) * f;
        // The last column is zero in rows 0–2, as in an affine matrix.
        r(i, 3) = 0;
    }
    // The new translation row is −t multiplied by the inverted 3×3.
    for (int j = 0; j < 3; ++j) r(3, j) = -(r(0, j) * m(3, 0) + r(1, j) * m(3, 1) + r(2, j) * m(3, 2));
    r(3, 3) = 1;
    return r;
}

void Mat4Transpose(TMat4& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) std::swap(m(i, j), m(j, i));
}

void Mat4Orthonormalize(TMat4& m) {
    // w is cleared so that it plays no part in the row's normalisation.
    m[0].w = 0;
    Vec4Normalize(m[0]);
    m[1].w = 0;
    Vec4Normalize(m[1]);
    // Row 1 keeps its direction; rows 2 and 0 are rebuilt by cross products, perpendicular to it
    // and to each other.
    m[2] = Vec4Cross(m[0], m[1]);
    m[0] = Vec4Cross(m[1], m[2]);
    // Row 3 is replaced by Origin4 whatever it held.
    m[3] = Origin4;
}

} // namespace vantor
