/*
 * Tests quaternion length, normalisation, the Hamilton product, construction from axis-angle and
 * Euler angles, conversion to row-vector matrices and slerp. Many checks use Identical, a byte
 * comparison, so they fix exact float results, including the order of the Euler product and the
 * averaging QuatFromEuler does at ±90° on the middle axis. Other checks compare within a tolerance
 * against references built here: ManualEuler for Euler angles and the sine-weight formula,
 * evaluated in double, for slerp.
 */
#include "MathTestUtil.h"

#include "math/Exceptions.h"

namespace vantor {
namespace {

using testing::Mat4Near;
using testing::QuatNear;
using testing::Vec3Near;
using testing::Vec4Near;

// memcmp compares raw bytes, so 0 and −0 differ; this is used where results must match bit for
// bit, not merely numerically.
bool Identical(const TQuat& a, const TQuat& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Quaternions, LengthNormalisationAndProduct) {
    EXPECT_FLOAT_EQ(QuatLength({1, 2, 2, 4}), 5);
    TQuat q{0, 0, 0, 0};
    // A zero quaternion normalises to exactly the identity rather than to NaN.
    QuatNormalize(q);
    EXPECT_TRUE(Identical(q, QuatIdentity));
    q = {0, 3, 0, 4};
    QuatNormalize(q);
    // {0, 3, 0, 4} has length 5, giving 0.6 and 0.8.
    EXPECT_TRUE(QuatNear(q, {0, 0.6f, 0, 0.8f}, 1e-7f));
    // i ⊗ j = k, j ⊗ i = −k.
    EXPECT_TRUE(QuatNear(QuatMul({1, 0, 0, 0}, {0, 1, 0, 0}), {0, 0, 1, 0}, 0));
    // Swapping the factors flips the sign, so the product is not commutative.
    EXPECT_TRUE(QuatNear(QuatMul({0, 1, 0, 0}, {1, 0, 0, 0}), {0, 0, -1, 0}, 0));
    EXPECT_TRUE(QuatNear(QuatMul(QuatIdentity, {0.1f, 0.2f, 0.3f, 0.4f}), {0.1f, 0.2f, 0.3f, 0.4f}, 0));
}

TEST(Quaternions, AxisAngleAndMatrixAgreeWithRowVectorConvention) {
    const TMat4 m = QuatToMat4(QuatFromAxisDeg(AxisZ, 90));
    // The point (1, 0, 0) is a row vector on the left of the matrix; 90° about Z takes it to (0,
    // 1, 0).
    EXPECT_TRUE(Vec4Near(Vec4MulMat({1, 0, 0, 1}, m), {0, 1, 0, 1}, 1e-6f));
    // The axis is normalised first, so a Z axis of length 5 gives the same quaternion, while a
    // zero axis yields NaN components.
    EXPECT_TRUE(QuatNear(QuatFromAxisDeg({0, 0, 5}, 60), QuatFromAxisDeg(AxisZ, 60), 1e-7f));
    EXPECT_TRUE(std::isnan(QuatFromAxisDeg({0, 0, 0}, 60).x));
    // The quaternion's matrix equals the rotation matrix of the opposite axis-angle sense.
    const TVec3 axis{1, -2, 0.5f};
    EXPECT_TRUE(Mat4Near(QuatToMat4(QuatFromAxisDeg(axis, 40)), Mat4RotAxis(axis, -DegreesToRadians(40.0f)), 1e-6f));
    // A product applies its right factor first.
    const TQuat qx = QuatFromAxisDeg(AxisX, 30), qy = QuatFromAxisDeg(AxisY, 50);
    // Under the row-vector convention Mat4Mul(A, B) applies A first, so QuatMul(qx, qy) equals
    // qy's matrix followed by qx's.
    EXPECT_TRUE(Mat4Near(QuatToMat4(QuatMul(qx, qy)), Mat4Mul(QuatToMat4(qy), QuatToMat4(qx)), 1e-6f));
    // The matrix is built from a normalised copy.
    EXPECT_TRUE(Mat4Near(QuatToMat4({0, 0, 2, 0}), QuatToMat4({0, 0, 1, 0}), 0));
}

TEST(Quaternions, SlerpFollowsTheGreatArc) {
    const TQuat a = QuatFromAxisDeg(AxisZ, 10), b = QuatFromAxisDeg(AxisZ, 130);
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
        EXPECT_TRUE(QuatNear(QuatSlerp(a, b, t), QuatFromAxisDeg(AxisZ, 10 + 120 * t), 2e-7f)) << t;
    // The shorter way round: 350° is −10°.
    EXPECT_TRUE(QuatNear(QuatSlerp(QuatFromAxisDeg(AxisY, 10), QuatFromAxisDeg(AxisY, 350), 0.5f), QuatIdentity, 1e-6f));
    // Against the textbook weights sin(θ(1 − t))/sin θ and sin(θt)/sin θ on a general pair.
    const TQuat c = QuatFromEuler(20, -35, 70, roXYZ), d = QuatFromEuler(-50, 10, 5, roZYX);
    // The dot product is formed in double so the reference weights carry less rounding than the
    // float function under test.
    const double e = double(c.x) * d.x + double(c.y) * d.y + double(c.z) * d.z + double(c.w) * d.w;
    // A negative dot product puts the pair in opposite hemispheres; taking |e| and negating the
    // second weight interpolates towards −d, which is the same rotation by the shorter arc.
    const double theta = std::acos(std::fabs(e)), sign = e < 0 ? -1 : 1;
    for (double t : {0.1, 0.5, 0.75}) {
        const double w1 = std::sin(theta * (1 - t)) / std::sin(theta), w2 = sign * std::sin(theta * t) / std::sin(theta);
        const TQuat expected{float(c.x * w1 + d.x * w2), float(c.y * w1 + d.y * w2), float(c.z * w1 + d.z * w2),
                             float(c.w * w1 + d.w * w2)};
        EXPECT_TRUE(QuatNear(QuatSlerp(c, d, float(t)), expected, 1e-6f)) << t;
    }
    // q against −q: the same rotation, so q (normalised) for every t.
    const TQuat q{0, 0, 2, 0};
    for (float t : {0.0f, 0.3f, 1.0f}) EXPECT_TRUE(QuatNear(QuatSlerp(q, {0, 0, -2, 0}, t), {0, 0, 1, 0}, 0)) << t;
}

// The product of the order's table row, evaluated as first ⊗ (second ⊗ third).
TQuat ManualEuler(const float angles[3], const int axes[3]) {
    // axes[i] picks both the axis and its angle, since angles stays indexed x, y, z; a row of the
    // table only changes which factor comes first.
    const TVec3 axis[3] = {AxisX, AxisY, AxisZ};
    TQuat q[3];
    for (int i = 0; i < 3; ++i) q[i] = QuatFromAxisDeg(axis[axes[i]], angles[axes[i]]);
    // The grouping matters because Identical below compares bytes, and a different association of
    // three float products can round differently.
    return QuatMul(q[0], QuatMul(q[1], q[2]));
}

TEST(Quaternions, EulerProductOrderAndGimbalAveraging) {
    struct Row {
        TAxisOrder order;
        int axes[3];  // x = 0, y = 1, z = 2
    } rows[] = {{roXYZ, {0, 1, 2}}, {roXZY, {0, 2, 1}}, {roYXZ, {1, 0, 2}},
                {roYZX, {1, 2, 0}}, {roZXY, {2, 0, 1}}, {roZYX, {2, 1, 0}}};
    for (const Row& row : rows) {
        const float angles[3] = {30, -40, 25};
        // Byte equality fixes, for all six orders, both which axis is multiplied first and the
        // exact rounding.
        EXPECT_TRUE(Identical(QuatFromEuler(30, -40, 25, row.order), ManualEuler(angles, row.axes))) << row.order;
        // Wrapping happens before anything else: 390 is 30.
        EXPECT_TRUE(Identical(QuatFromEuler(390, -400, 385, row.order), ManualEuler(angles, row.axes))) << row.order;
        // The middle axis at ±90: the rotations 0.001° either side, averaged.
        for (float gimbal : {90.0f, -90.0f}) {
            float below[3] = {30, -40, 25}, above[3] = {30, -40, 25}, at[3] = {30, -40, 25};
            // For roXZY, axes {0, 2, 1}, the middle axis is z, so at[2] becomes ±90 and the
            // reference slerps the products at ±89.999 and ±90.001.
            const int middle = row.axes[1];
            at[middle] = gimbal;
            below[middle] = gimbal - 0.001f;
            above[middle] = gimbal + 0.001f;
            const TQuat expected = QuatSlerp(ManualEuler(below, row.axes), ManualEuler(above, row.axes), 0.5f);
            EXPECT_TRUE(Identical(QuatFromEuler(at[0], at[1], at[2], row.order), expected)) << row.order << " " << gimbal;
            // The averaged result stays within 1e-6 of the direct product at exactly ±90, so the
            // averaging changes the value only at rounding level.
            EXPECT_TRUE(QuatNear(expected, ManualEuler(at, row.axes), 1e-6f));
        }
    }
    const float y450[3] = {0, 90, 0};
    const int xyz[3] = {0, 1, 2};
    // 450 wraps to 90 before the gimbal test, so both calls take the averaged path and agree bit
    // for bit, while the direct product is only near.
    EXPECT_TRUE(Identical(QuatFromEuler(0, 450, 0, roXYZ), QuatFromEuler(0, 90, 0, roXYZ)));
    EXPECT_TRUE(QuatNear(QuatFromEuler(0, 450, 0, roXYZ), ManualEuler(y450, xyz), 1e-6f));
    const float y89[3] = {0, 89, 0};
    // At 89° no averaging happens: the result is the direct product, byte for byte.
    EXPECT_TRUE(Identical(QuatFromEuler(0, 89, 0, roXYZ), ManualEuler(y89, xyz)));
    try {
        // 6 is one past the six valid orders and must raise EAssertionFailed reporting the unit
        // "VectorGeometry"; reaching FAIL means nothing was thrown.
        QuatFromEuler(0, 0, 0, static_cast<TAxisOrder>(6));
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Unit(), "VectorGeometry");
    }
}

TEST(Quaternions, EulerLerpBlendsRotationAngles) {
    const TVec3 a{0.3f, 0.2f, 0.1f}, b{-0.4f, 0.5f, 1.2f};
    // Blending a vector with itself returns it bit for bit, whatever t is.
    const TVec3 same = Vec3EulerLerp(a, a, 0.7f);
    EXPECT_TRUE(Vec3Identical(same, a));
    EXPECT_TRUE(Vec3Near(Vec3EulerLerp(a, b, 0), a, 1e-5f));
    EXPECT_TRUE(Vec3Near(Vec3EulerLerp(a, b, 1), b, 1e-5f));
    EXPECT_TRUE(Vec3Near(Vec3EulerLerp({0, 0, 0}, {0, 0, 1}, 0.5f), {0, 0, 0.5f}, 1e-5f));
    // From 0.2 to 1.0 at t = 0.25 gives 0.2 + 0.25·0.8 = 0.4, the same as a plain lerp for this
    // single-axis case.
    EXPECT_TRUE(Vec3Near(Vec3EulerLerp({0.2f, 0, 0}, {1.0f, 0, 0}, 0.25f), {0.4f, 0, 0}, 1e-5f));
}

} // namespace
} // namespace vantor
