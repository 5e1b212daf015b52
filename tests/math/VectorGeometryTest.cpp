/*
 * Tests the vector and matrix library: value-type layout, vector arithmetic, array operations,
 * normalisation, bitwise identity, the row-vector matrix convention, rotation senses, determinant,
 * adjugate, inversion and orthonormalisation. Several operations have a scalar variant in detail::
 * and, under VANTOR_HAVE_SSE, packed variants selected by gVectorPath. The tests call the scalar
 * variants directly and compare them, and the public entry points, with element formulas written
 * out here, often in double. The random tests use fixed seeds, so every run checks the same
 * matrices. On nearly singular input the determinant and both inversion paths are held to the same
 * singularity decision.
 */
#include "MathTestUtil.h"

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace vantor {
namespace {

using testing::Mat4Near;
using testing::SampleMatrix;
using testing::Vec3Near;
using testing::Vec4Near;

// Sixteen elements drawn from -3 .. 3.
TMat4 RandomMatrix(std::mt19937& generator) {
    // Elements are uniform in [−3, 3); the caller owns and seeds the generator, so the sequence is
    // the same on every run.
    std::uniform_real_distribution<float> element(-3, 3);
    TMat4 m;
    // The span covers all sixteen floats in storage order, which by the layout checked below is
    // row by row.
    for (float& e : std::span<float, 16>(m.data(), 16)) e = element(generator);
    return m;
}

TEST(VectorGeometry, ValueTypesArePackedAndConstantsHoldTheirValues) {
    TVec3 array3[2]{};
    TTexCoord arrayTex[2]{};
    // Neither type has padding: array elements sit 12 and 8 bytes apart, three and two floats.
    EXPECT_EQ(reinterpret_cast<char*>(&array3[1]) - reinterpret_cast<char*>(&array3[0]), 12);
    EXPECT_EQ(reinterpret_cast<char*>(&arrayTex[1]) - reinterpret_cast<char*>(&arrayTex[0]), 8);
    TMat4 m = Mat4Zero;
    m(1, 2) = 7;
    EXPECT_EQ(m.data()[6], 7);  // element (i, j) at 4i + j
    // operator[] yields row i as a TVec4, so m[1].z is the same element (1, 2).
    EXPECT_EQ(m[1].z, 7);
    EXPECT_TRUE(Mat4Near(Mat4Mul(Mat4Identity, Mat4Identity), Mat4Identity, 0));
    EXPECT_GT(SingularEpsilon, 0.0f);
    EXPECT_LT(SingularEpsilon, 1.0e-38f);  // denormal, not flushed to zero
    // AsPoint sets w to 1, AsDirection replaces the 9 with 0, and Extend appends the given w.
    EXPECT_TRUE(Vec4Identical(Vec4AsPoint(AxisY), {0, 1, 0, 1}));
    EXPECT_TRUE(Vec4Identical(Vec4AsDirection(Vec4Set(1, 2, 3, 9)), {1, 2, 3, 0}));
    EXPECT_TRUE(Vec4Identical(Vec4Extend(AxisZ, 5), {0, 0, 1, 5}));
    const TMat4d d = Mat4ToDouble(SampleMatrix());
    // SampleMatrix row 2 is {0.5, -2, 4, 1}, so element (2, 1) is −2, converted exactly.
    EXPECT_EQ(d(2, 1), -2.0);
    EXPECT_EQ(Vec3ToDouble({1.5f, 2, 3}).x, 1.5);
}

TEST(VectorGeometry, ArithmeticCombinations) {
    const TVec4 a{1, 2, 3, 4}, b{0.5f, -1, 2, 1};
    EXPECT_TRUE(Vec4Near(Vec4Sum(a, b), {1.5f, 1, 5, 5}, 0));
    EXPECT_TRUE(Vec4Near(Vec4Diff(a, b), {0.5f, 3, 1, 3}, 0));
    EXPECT_TRUE(Vec4Near(Vec4DiffVec3(a, {1, 1, 1}), {0, 1, 2, 4}, 0));
    EXPECT_TRUE(Vec4Near(Vec3DiffAsDirection({1, 2, 3}, {1, 1, 1}), {0, 1, 2, 0}, 0));
    // a + 2b = {1 + 1, 2 − 2, 3 + 4, 4 + 2} = {2, 0, 7, 6}.
    EXPECT_TRUE(Vec4Near(Vec4PlusScaled(a, b, 2), {2, 0, 7, 6}, 0));
    // 2a − 2b = {2 − 1, 4 + 2, 6 − 4, 8 − 2} = {1, 6, 2, 6}.
    EXPECT_TRUE(Vec4Near(Vec4Blend2(a, b, 2, -2), {1, 6, 2, 6}, 0));
    EXPECT_TRUE(Vec4Near(Vec4Abs(Vec4Negated(a)), a, 0));
    TVec4 m = a;
    Vec4MaxInto(m, {0, 5, 3, -1});
    EXPECT_TRUE(Vec4Near(m, {1, 5, 3, 4}, 0));
    TVec3 v{1, 2, 3};
    Vec3AccumulateScaled(v, {1, 1, 1}, -1);
    Vec3MulComponents(v, {2, 3, 4});
    // (1, 2, 3) − (1, 1, 1) = (0, 1, 2), then multiplied component-wise by (2, 3, 4) gives (0, 3,
    // 8).
    EXPECT_TRUE(Vec3Near(v, {0, 3, 8}, 0));
    EXPECT_FLOAT_EQ(Vec4Dot(a, b), 0.5f - 2 + 6 + 4);
    // The w product 4·1 is left out: 0.5 − 2 + 6 = 4.5.
    EXPECT_FLOAT_EQ(Vec4Dot3(a, b), 4.5f);
    // |1 − 0| + |2 − 4| + |3 − 0| = 6.
    EXPECT_FLOAT_EQ(Vec3Manhattan({1, 2, 3}, {0, 4, 0}), 6);
    // (5, 1, 1) − (1, 0, 0) = (4, 1, 1), whose X component is 4.
    EXPECT_FLOAT_EQ(Vec3OffsetAlong({5, 1, 1}, {1, 0, 0}, AxisX), 4);
    EXPECT_TRUE(Vec3Near(Vec3Cross(AxisX, AxisY), AxisZ, 0));
    // w is ignored: (0, 1, 0) × (0, 0, 1) = (1, 0, 0); Vec4Cross also drops the inputs' w values
    // and returns w 0.
    EXPECT_TRUE(Vec3Near(Vec4CrossVec3({0, 1, 0, 7}, AxisZ), AxisX, 0));
    EXPECT_TRUE(Vec4Near(Vec4Cross({0, 0, 1, 7}, {1, 0, 0, 3}), {0, 1, 0, 0}, 0));
    EXPECT_FLOAT_EQ(Vec2Length(3, 4), 5);
    // Only x, y and z count: √(4 + 9 + 36) = 7.
    EXPECT_FLOAT_EQ(Vec4Length3({2, 3, 6, 100}), 7);
    EXPECT_TRUE(Vec3Near(Vec3RemoveAlong({1, 2, 3}, AxisY), {1, 0, 3}, 0));
}

TEST(VectorGeometry, ArraysShiftScaleAndLerpEveryElement) {
    // Seven elements: the packed path's groups of four plus a remainder.
    std::vector<TVec3> a(7), b(7), out(7);
    for (int i = 0; i < 7; ++i) {
        a[i] = {float(i), float(-i), 1};
        b[i] = {float(2 * i), 0, float(i)};
    }
    Vec3ArrayShift(a.data(), 7, {1, 2, 3}, out.data());
    // Each element gains (1, 2, 3): (i, −i, 1) becomes (i + 1, 2 − i, 4).
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(Vec3Near(out[i], {i + 1.0f, 2.0f - i, 4}, 0)) << i;
    Vec3ArrayLerp(a.data(), b.data(), 7, out.data(), 0.25f);
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(Vec3Near(out[i], Vec3Lerp(a[i], b[i], 0.25f), 1e-6f)) << i;
    std::vector<TVec4> c(5, TVec4{1, 2, 3, 4}), d(5, TVec4{3, 2, 1, 0}), out4(5);
    // t = 1 gives exactly d, with no rounding left over.
    Vec4ArrayLerp(c.data(), d.data(), 5, out4.data(), 1);
    for (const TVec4& v : out4) EXPECT_TRUE(Vec4Near(v, {3, 2, 1, 0}, 0));
    float f[6] = {1, 2, 3, 4, 5, 6};
    // Only the first five floats are scaled; f[5] stays 6.
    FloatArrayScale(f, 5, -2);
    EXPECT_TRUE(testing::Near(f, std::vector<float>{-2, -4, -6, -8, -10, 6}.data(), 6, 0));
    Vec3ArrayShift(nullptr, 0, {1, 1, 1}, nullptr);  // n = 0 does nothing
    // With a count of 0, null pointers are accepted here too.
    Vec3ArrayNormalize(nullptr, 0);
    EXPECT_TRUE(Vec3Near(Vec3Lerp({0, 0, 0}, {2, 4, 6}, 1.5f), {3, 6, 9}, 0));  // t is not clamped
}

TEST(VectorGeometry, NormalisationAgreesWithTheScalarDefinition) {
    TVec4 v{3, 0, 4, 7};
    Vec4Normalize(v);
    // The length is taken over x, y and z only, 5 here, and w ends up 0, not 7/5.
    EXPECT_TRUE(Vec4Near(v, {0.6f, 0, 0.8f, 0}, 1e-6f));
    // Array normalisation of lengths over many magnitudes, with a remainder, against 1/length.
    std::vector<TVec3> values;
    // z runs from 1e-4 to 1e4 as i % 9 − 4 goes from −4 to 4.
    for (int i = 0; i < 23; ++i) values.push_back({i * 0.37f + 0.01f, -1.0f * i, std::pow(10.0f, float(i % 9) - 4)});
    values[5] = {1e-20f, 0, 0};  // a squared length below the smallest normal single
    values[9] = {3e19f, 4e19f, 0};  // a squared length above the largest single
    std::vector<TVec3> normalised = values;
    Vec3ArrayNormalize(normalised.data(), int(normalised.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        // The scalar definition, tiny and overflowing squared lengths included.
        const TVec3 expected = Vec3Scaled(values[i], 1 / std::sqrt(Vec3LengthSq(values[i])));
        EXPECT_TRUE(Vec3Near(normalised[i], expected, 2e-6f)) << i;
        EXPECT_TRUE(Vec3Near(Vec3Normalized(values[i]), expected, 2e-6f)) << i;
        // For those two rows the expected vector is not of unit length, so they only have to match
        // the reference.
        if (i != 5 && i != 9) {
            EXPECT_NEAR(Vec3Length(normalised[i]), 1, 1e-6f) << i;
        }
    }
    EXPECT_NEAR(InvSqrt(4), 0.5f, 1e-7f);
    // InvSqrt(0) is positive infinity, not NaN.
    EXPECT_EQ(InvSqrt(0), INFINITY);
}

TEST(VectorGeometry, ZeroLengthNormalisationGivesNonNumbersWithoutRaising) {
    TVec3 zero{0, 0, 0};
    Vec3Normalize(zero);
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
    TVec3 zeros[5]{};
    Vec3ArrayNormalize(zeros, 5);
    // The array path, with its groups of four and a remainder of one, turns zero vectors into NaN
    // as the single-vector path does.
    for (const TVec3& z : zeros) EXPECT_TRUE(std::isnan(z.x) && std::isnan(z.y) && std::isnan(z.z));
    // A zero x, y, z part gives NaN even with w = 1.
    EXPECT_TRUE(std::isnan(Vec4Normalized({0, 0, 0, 1}).x));
}

TEST(VectorGeometry, IdentityComparesBitsAndZeroTestComparesValues) {
    // Identical compares bit patterns, so 0 and −0 differ; IsZero compares values, so −0 counts as
    // zero while 1e-30 does not.
    EXPECT_FALSE(Vec4Identical({0, 0, 0, 0}, {-0.0f, 0, 0, 0}));
    EXPECT_TRUE(Vec4Identical({1, 2, 3, 4}, {1, 2, 3, 4}));
    EXPECT_FALSE(Vec3Identical({0, 0, 0}, {0, -0.0f, 0}));
    // IdenticalXYZ compares a TVec3 with the first three components of a TVec4 and ignores w.
    EXPECT_TRUE(Vec3IdenticalXYZ({1, 2, 3}, {1, 2, 3, 9}));
    EXPECT_FALSE(Vec3IdenticalXYZ({1, 2, 3}, {1, 2, 3.5f, 9}));
    EXPECT_TRUE(Vec4IsZero3({-0.0f, 0, 0, 5}));
    EXPECT_TRUE(Vec3IsZero({0, -0.0f, 0}));
    EXPECT_FALSE(Vec3IsZero({0, 1e-30f, 0}));
}

TEST(VectorGeometry, MatrixConventionRowVectorsAndProductOrder) {
    const TMat4 st = Mat4ScaleTranslate({2, 2, 2}, {10, 0, 0});
    // Row vector times matrix: (1, 2, 3)·2 + (10, 0, 0) = (12, 4, 6) with w kept at 1, so the
    // translation lives in row 3.
    EXPECT_TRUE(Vec4Near(Vec4MulMat({1, 2, 3, 1}, st), {12, 4, 6, 1}, 0));
    const TMat4 a = SampleMatrix();
    EXPECT_TRUE(Mat4Near(Mat4Mul(a, Mat4Identity), a, 0));
    EXPECT_TRUE(Mat4Near(Mat4Mul(Mat4Identity, a), a, 0));
    // A·B applies A first: v·(A·B) = (v·A)·B.
    const TMat4 rotate = Mat4RotZ(1, 0), translate = Mat4ScaleTranslate({1, 1, 1}, {5, 0, 0});
    // Rotating (1, 0, 0) by +90° about Z gives (0, 1, 0), then translating by 5 gives (5, 1, 0);
    // the other order moves to (6, 0, 0) first and rotates to (0, 6, 0).
    EXPECT_TRUE(Vec4Near(Vec4MulMat({1, 0, 0, 1}, Mat4Mul(rotate, translate)), {5, 1, 0, 1}, 1e-6f));
    EXPECT_TRUE(Vec4Near(Vec4MulMat({1, 0, 0, 1}, Mat4Mul(translate, rotate)), {0, 6, 0, 1}, 1e-6f));
    // Even a loose tolerance of 1e-3 cannot make the two orders agree.
    EXPECT_FALSE(Mat4Near(Mat4Mul(a, st), Mat4Mul(st, a), 1e-3f));
    // Against the element definition sum over k of A(i, k)·B(k, j).
    const TMat4 product = Mat4Mul(a, st);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a(i, k) * st(k, j);
            EXPECT_FLOAT_EQ(product(i, j), sum) << i << "," << j;
        }
    // Vec3MulMatPoint ignores column 3 and divides by nothing.
    TMat4 projective = st;
    // Element (0, 3) is the column that a full four-component product would add to w.
    projective(0, 3) = 5;
    EXPECT_TRUE(Vec3Near(Vec3MulMatPoint({1, 2, 3}, projective), Vec3MulMatPoint({1, 2, 3}, st), 0));
    EXPECT_TRUE(Vec3Near(Vec3MulMatPoint({1, 2, 3}, projective), {12, 4, 6}, 0));
}

TEST(VectorGeometry, EveryProductPathMatchesTheElementDefinition) {
    const TMat4 a = SampleMatrix();
    // b combines a rotation about an unnormalised axis with non-uniform scale and a translation,
    // so few of its elements are 0 or 1.
    const TMat4 b = Mat4Mul(Mat4RotAxis(TVec3{1, 1, 0}, 0.4f), Mat4ScaleTranslate({2, 3, 0.5f}, {1, -7, 2}));
    TMat4 expected;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            // Accumulating in double gives a reference nearer the exact product than any float
            // path; 1e-5 leaves each path room for its own rounding.
            for (int k = 0; k < 4; ++k) sum += double(a(i, k)) * b(k, j);
            expected(i, j) = float(sum);
        }
    EXPECT_TRUE(Mat4Near(detail::Mat4MulScalar(a, b), expected, 1e-5f));
#if VANTOR_HAVE_SSE
    EXPECT_TRUE(Mat4Near(detail::Mat4MulSse(a, b), expected, 1e-5f));
    // The AVX variant is only called when gVectorPath reports vpAVX.
    if (gVectorPath == vpAVX) {
        EXPECT_TRUE(Mat4Near(detail::Mat4MulAvx(a, b), expected, 1e-5f));
    }
#endif
    EXPECT_TRUE(Mat4Near(Mat4Mul(a, b), expected, 1e-5f));
    const TVec4 v{0.5f, -2, 3, 1};
    const TVec4 scalar = detail::Vec4MulMatScalar(v, b), packed = Vec4MulMat(v, b);
    for (int j = 0; j < 4; ++j) {
        // Component j is the row vector dotted with column j of b.
        const float e = v.x * b(0, j) + v.y * b(1, j) + v.z * b(2, j) + v.w * b(3, j);
        EXPECT_NEAR((&scalar.x)[j], e, 1e-5f) << j;
        EXPECT_NEAR((&packed.x)[j], e, 1e-5f) << j;
    }
}

TEST(VectorGeometry, RotationSenses) {
    const float quarter = float(M_PI / 2);
    struct Row {
        const char* name;
        TMat4 m;
        TVec4 in, out;
    } rows[] = {
        {"RotZ +90", Mat4RotZ(1, 0), {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"RotX +90", Mat4RotX(1, 0), {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"RotY +90", Mat4RotY(1, 0), {0, 0, 1, 1}, {1, 0, 0, 1}},
        {"RotAxis Z 90", Mat4RotAxis(AxisZ, quarter), {1, 0, 0, 1}, {0, -1, 0, 1}},
        {"RotAxis Y 90", Mat4RotAxis(AxisY, quarter), {1, 0, 0, 1}, {0, 0, 1, 1}},
        {"RotAxis unnormalised", Mat4RotAxis(TVec4{0, 0, 2, 0}, quarter), {1, 0, 0, 1}, {0, -1, 0, 1}},
    };
    // Mat4RotX/Y/Z(1, 0) and Mat4RotAxis at +90° turn in opposite senses: RotZ takes x to +y,
    // RotAxis about Z takes it to −y.
    for (const Row& row : rows) EXPECT_TRUE(Vec4Near(Vec4MulMat(row.in, row.m), row.out, 1e-6f)) << row.name;
    // The axis length does not matter; an axis of length 2 gives the unit-axis matrix within 1e-7.
    EXPECT_TRUE(Mat4Near(Mat4RotAxis(TVec3{0, 0, 2}, 0.3f), Mat4RotAxis(AxisZ, 0.3f), 1e-7f));
    // TurnAboutY takes +z to +x, the same sense as Mat4RotY(1, 0).
    EXPECT_TRUE(Vec3Near(Vec3TurnAboutY({0, 0, 1}, quarter), {1, 0, 0}, 1e-6f));
    TVec4 v{1, 0, 0, 1};
    // Vec4TurnAboutAxis follows Mat4RotAxis: x goes to −y, and w stays 1.
    Vec4TurnAboutAxis(v, AxisZ, quarter);
    EXPECT_TRUE(Vec4Near(v, {0, -1, 0, 1}, 1e-6f));
}

TEST(VectorGeometry, DeterminantAndAdjugate) {
    // The determinant is the product of the scales, 2·3·4 = 24; the translation row leaves it
    // unchanged.
    EXPECT_FLOAT_EQ(Mat4Det(Mat4ScaleTranslate({2, 3, 4}, {7, 8, 9})), 24);
    EXPECT_FLOAT_EQ(Mat4Det(Mat4Zero), 0);
    const TMat4 a = SampleMatrix();
    TMat4 adj = a;
    // Mat4Adjugate overwrites its argument.
    Mat4Adjugate(adj);
    // A·adj(A) = det(A)·I
    TMat4 expected = Mat4Identity;
    Mat4ScaleAll(expected, Mat4Det(a));
    EXPECT_TRUE(Mat4Near(Mat4Mul(a, adj), expected, 1e-4f));
    TMat4 t = a;
    Mat4Transpose(t);
    // Mat4Transpose works in place, swapping (i, j) with (j, i).
    EXPECT_EQ(t(0, 3), a(3, 0));
    EXPECT_EQ(t(2, 1), a(1, 2));
}

TEST(VectorGeometry, InversionPaths) {
    const TMat4 a = SampleMatrix();
    TMat4 inv = a;
    // Mat4Invert overwrites its argument with the inverse.
    Mat4Invert(inv);
    EXPECT_TRUE(Mat4Near(Mat4Mul(a, inv), Mat4Identity, 1e-5f));
    // The same numbers as the adjugate scaled by the reciprocal determinant.
    TMat4 byAdjugate = a;
    Mat4Adjugate(byAdjugate);
    Mat4ScaleAll(byAdjugate, 1 / Mat4Det(a));
    EXPECT_TRUE(Mat4Near(inv, byAdjugate, 1e-6f));
    // Inverting the inverse returns a to within 1e-5.
    Mat4Invert(inv);
    EXPECT_TRUE(Mat4Near(inv, a, 1e-5f));

    TMat4 singular = a;
    singular[2] = Vec4Scaled(singular[1], 2);  // two dependent rows
    // Row 2 is twice row 1, so the determinant is 0, and Mat4Invert writes the identity instead.
    Mat4Invert(singular);
    EXPECT_TRUE(Mat4Near(singular, Mat4Identity, 0));
    TMat4 tiny = Mat4ScaleTranslate({1e-11f, 1e-11f, 1e-11f}, {1, 2, 3});  // det 1e-33 is still invertible
    Mat4Invert(tiny);
    // 1/1e-11 = 1e11; a tolerance of 1e5 is about one part in a million.
    EXPECT_NEAR(tiny(0, 0), 1e11f, 1e5f);

    // Scale 2 with translation 4 inverts to scale 0.5 and translation −4·0.5 = −2, exactly.
    EXPECT_TRUE(Mat4Near(Mat4InvertRigid(Mat4ScaleTranslate({2, 2, 2}, {4, 0, 0})),
                         Mat4ScaleTranslate({0.5f, 0.5f, 0.5f}, {-2, 0, 0}), 0));
    TMat4 zeroRow = Mat4RotZ(0.6f, 0.8f);
    zeroRow[0] = {0, 0, 0, 0};
    // A zero row makes Mat4InvertRigid return the identity.
    EXPECT_TRUE(Mat4Near(Mat4InvertRigid(zeroRow), Mat4Identity, 0));
    const TMat4 rigid = Mat4Mul(Mat4RotAxis(TVec3{1, 2, 3}, 0.7f), Mat4ScaleTranslate({3, 3, 3}, {1, -2, 5}));
    TMat4 general = rigid;
    Mat4Invert(general);
    // The input has uniform scale 3 besides its rotation and translation, and Mat4InvertRigid
    // still matches the general inverse within 1e-6.
    EXPECT_TRUE(Mat4Near(Mat4InvertRigid(rigid), general, 1e-6f));
}

TEST(VectorGeometry, BothInversionPathsAgreeWithTheAdjugateOnRandomMatrices) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> element(-3, 3);
    for (int n = 0; n < 200; ++n) {
        TMat4 m = RandomMatrix(generator);
        for (int d = 0; d < 4; ++d) m(d, d) += n % 2 ? 8 : -8;  // well conditioned, either sign
        const float det = Mat4Det(m);
        TMat4 expected = m;
        Mat4Adjugate(expected);
        Mat4ScaleAll(expected, 1 / det);
        TMat4 packed = m, scalar = m;
        Mat4Invert(packed);
        detail::Mat4InvertScalar(scalar);
        const float tolerance = 1e-6f;
        // The public path, packed where available, and the scalar path must both equal adj/det
        // within 1e-6.
        EXPECT_TRUE(Mat4Near(packed, expected, tolerance)) << n;
        EXPECT_TRUE(Mat4Near(scalar, expected, tolerance)) << n;
    }
    // Mat4Zero and a matrix whose row 1 is twice row 0 both come out as the identity on both
    // paths.
    for (TMat4 singular : {Mat4Zero, TMat4{{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {5, 5, 5, 5}}}}) {
        TMat4 scalar = singular;
        Mat4Invert(singular);
        detail::Mat4InvertScalar(scalar);
        EXPECT_TRUE(Mat4Near(singular, Mat4Identity, 0));
        EXPECT_TRUE(Mat4Near(scalar, Mat4Identity, 0));
    }
}

// A dependent row leaves a determinant of rounding noise: whether that counts as singular is
// decided by Mat4Det, and both inversion paths must follow the same decision.
TEST(VectorGeometry, InversionPathsFollowMat4DetOnNearlySingularMatrices) {
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> element(-3, 3);
    int singularCount = 0;
    for (int n = 0; n < 500; ++n) {
        TMat4 m = RandomMatrix(generator);
        // Row 3 becomes a combination of rows 0 and 2, so the determinant is 0 in exact arithmetic
        // and rounding noise in float, which SingularEpsilon then classes.
        m[3] = Vec4Sum(Vec4Scaled(m[0], element(generator)), Vec4Scaled(m[2], element(generator)));
        const bool singular = std::fabs(Mat4Det(m)) < SingularEpsilon;
        singularCount += singular;
        TMat4 packed = m, scalar = m;
        Mat4Invert(packed);
        detail::Mat4InvertScalar(scalar);
        // An exact identity result marks the singular case; since the input has a dependent row, a
        // genuine inverse cannot be the identity.
        EXPECT_EQ(Mat4Near(packed, Mat4Identity, 0), singular) << n;
        EXPECT_EQ(Mat4Near(scalar, Mat4Identity, 0), singular) << n;
    }
    // With this seed both outcomes occur among the 500 matrices, so both branches are exercised.
    EXPECT_GT(singularCount, 0);
    EXPECT_LT(singularCount, 500);
}

TEST(VectorGeometry, DeterminantIsTheSameNumberOnEveryPath) {
    // Mat4Det runs packed where it can; singularity must not depend on that, so the packed
    // determinant has to be the scalar one to the last bit, for general and nearly singular
    // matrices alike.
    std::mt19937 generator(12);
    std::uniform_real_distribution<float> element(-3, 3);
    for (int n = 0; n < 1000; ++n) {
        TMat4 m = RandomMatrix(generator);
        // On odd n, row n % 4 is replaced by a combination of the next two rows, so the dependent
        // row cycles through all four positions.
        if (n % 2 == 1) m[n % 4] = Vec4Sum(Vec4Scaled(m[(n + 1) % 4], element(generator)), m[(n + 2) % 4]);
        const float packed = Mat4Det(m), scalar = detail::Mat4DetScalar(m);
        // bit_cast compares exact bit patterns, so a one-unit difference in the last place, or 0
        // against −0, fails; ASSERT stops at the first such matrix.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(packed), std::bit_cast<std::uint32_t>(scalar)) << n;
    }
}

TEST(VectorGeometry, OrthonormalizeBuildsAFrameFromRowsZeroAndOne) {
    TMat4 m = {{{2, 0, 0, 5}, {1, 3, 0, 7}, {9, 9, 9, 9}, {4, 5, 6, 1}}};
    Mat4Orthonormalize(m);
    const float s = 1 / std::sqrt(10.0f);
    // Row 1 (1, 3, 0) becomes (1, 3, 0)/√10 and keeps its direction.
    EXPECT_TRUE(Vec4Near(m[1], {s, 3 * s, 0, 0}, 1e-6f));      // keeps its direction
    // Row 2 is the normalised row 0, (1, 0, 0), crossed with row 1: (0, 0, 3/√10), left at length
    // about 0.95.
    EXPECT_TRUE(Vec4Near(m[2], {0, 0, 3 * s, 0}, 1e-6f));      // not normalised again
    // Row 0 is rebuilt as row 1 × row 2 = (0.9, −0.3, 0), so the input rows 2 and 3 play no part
    // in the frame.
    EXPECT_TRUE(Vec4Near(m[0], Vec4Cross(m[1], m[2]), 1e-7f));
    // Row 3 is reset to Origin4.
    EXPECT_TRUE(Vec4Near(m[3], Origin4, 0));
}

} // namespace
} // namespace vantor
