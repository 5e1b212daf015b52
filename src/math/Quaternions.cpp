// Quaternions: products, conversion to matrices, construction from angles, interpolation.

#include "math/Exceptions.h"
#include "math/VectorGeometry.h"

namespace vantor {

float QuatLength(const TQuat& q) { return std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z); }

// A length at or below TinyEpsilon, a zero quaternion included, has no direction to keep, so the
// result is QuatIdentity instead of a division by a near-zero length.
void QuatNormalize(TQuat& q) {
    const float length = QuatLength(q);
    if (length > TinyEpsilon) {
        const float f = 1.0f / length;
        q = {q.x * f, q.y * f, q.z * f, q.w * f};
    } else {
        q = QuatIdentity;
    }
}

// Hamilton product; in the row-vector matrices of QuatToMat4 the result turns by r first and then
// by l.
TQuat QuatMul(const TQuat& l, const TQuat& r) {
    return {l.w * r.x + l.x * r.w + l.y * r.z - l.z * r.y,
            l.w * r.y + l.y * r.w + l.z * r.x - l.x * r.z,
            l.w * r.z + l.z * r.w + l.x * r.y - l.y * r.x,
            l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z};
}

// The normalised copy lets any nonzero quaternion yield a pure rotation; 90° about Z, q = (0, 0,
// 0.7071, 0.7071), gives zz = zw = 0.5, so row 0 is (0, 1, 0, 0): x goes to y.
TMat4 QuatToMat4(const TQuat& quat) {
    TQuat q = quat;
    QuatNormalize(q);
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
    return {{{1 - 2 * (yy + zz), 2 * (xy + zw), 2 * (xz - yw), 0},
             {2 * (xy - zw), 1 - 2 * (xx + zz), 2 * (yz + xw), 0},
             {2 * (xz + yw), 2 * (yz - xw), 1 - 2 * (xx + yy), 0},
             {0, 0, 0, 1}}};
}

TQuat QuatFromAxisDeg(const TVec3& axis, float angleDeg) {
    const float h = DegreesToRadians(angleDeg * 0.5f);
    // The axis length is divided out, so the axis need not be unit: axis (0, 0, 2) at 90° gives f
    // = sin 45° / 2 and q = (0, 0, 0.7071, 0.7071).
    const float f = std::sin(h) / Vec3Length(axis);
    return {axis.x * f, axis.y * f, axis.z * f, std::cos(h)};
}

namespace {

TQuat EulerProduct(float ax, float ay, float az, TAxisOrder order) {
    const TQuat qx = QuatFromAxisDeg(AxisX, ax), qy = QuatFromAxisDeg(AxisY, ay),
                qz = QuatFromAxisDeg(AxisZ, az);
    auto product = [](const TQuat& a, const TQuat& b, const TQuat& c) {
        return QuatMul(a, QuatMul(b, c));
    };
    switch (order) {
        case roXYZ: return product(qx, qy, qz);
        case roXZY: return product(qx, qz, qy);
        case roYXZ: return product(qy, qx, qz);
        case roYZX: return product(qy, qz, qx);
        case roZXY: return product(qz, qx, qy);
        case roZYX: return product(qz, qy, qx);
    }
    RaiseAssertion(kVectorGeometryUnit);
}

} // namespace

TQuat QuatFromEuler(float ax, float ay, float az, TAxisOrder order) {
    Assert(order >= roXYZ && order <= roZYX, kVectorGeometryUnit);
    float angles[3] = {WrapDegrees(ax), WrapDegrees(ay), WrapDegrees(az)};
    // The middle axis of the order decides the gimbal position.
    const int middle = (order == roXZY || order == roYZX) ? 2 : (order == roYXZ || order == roZXY) ? 0 : 1;
    // After wrapping, TinyEpsilon makes this true unless the middle angle is exactly ±90; roXYZ
    // with angles (0, 90, 0) has middle 1 and goes on to the averaging below.
    if (std::fabs(std::fabs(angles[middle]) - 90.0f) > TinyEpsilon)
        return EulerProduct(angles[0], angles[1], angles[2], order);
    // At the gimbal position: average the rotations just below and just above it.
    float below[3] = {angles[0], angles[1], angles[2]}, above[3] = {angles[0], angles[1], angles[2]};
    below[middle] -= 0.001f;
    above[middle] += 0.001f;
    return QuatSlerp(EulerProduct(below[0], below[1], below[2], order),
                     EulerProduct(above[0], above[1], above[2], order), 0.5f);
}

TQuat QuatSlerp(const TQuat& q1, const TQuat& q2in, float t) {
    float e = q1.x * q2in.x + q1.y * q2in.y + q1.z * q2in.z + q1.w * q2in.w;
    TQuat q2 = q2in;
    // q and −q are the same rotation; flipping q2 on a negative dot product takes the shorter arc
    // and leaves e nonnegative.
    if (e < 0) {
        q2 = {-q2.x, -q2.y, -q2.z, -q2.w};
        e = -e;
    }
    float w1, w2;
    // Otherwise linear weights are used, which also keeps acos and the root away from an e rounded
    // to 1 or above.
    if (1 - e > TinyEpsilon) {
        // sin θ = √(1 − e²) for θ = arccos e in [0, π/2], and sin(θ(1 − t)) expands through the
        // sine and cosine of θt: one arccos, one square root and one sine/cosine pair.
        const float theta = std::acos(e);
        const float invSin = 1.0f / std::sqrt(1 - e * e);
        const float st = std::sin(theta * t), ct = std::cos(theta * t);
        w2 = st * invSin;
        // At t = 0 this gives w2 = 0, w1 = 1 and r = q1; at t = 1, w2 = 1 and w1 = cos θ − e = 0.
        w1 = ct - e * w2;
    } else {
        w1 = 1 - t;
        w2 = t;
    }
    TQuat r{q1.x * w1 + q2.x * w2, q1.y * w1 + q2.y * w2, q1.z * w1 + q2.z * w2, q1.w * w1 + q2.w * w2};
    QuatNormalize(r);
    return r;
}

TVec3 Vec3EulerLerp(const TVec3& a, const TVec3& b, float t) {
    // Equal inputs come back bit for bit, without the round trip through a quaternion.
    if (Vec3Identical(a, b)) return a;
    const TQuat qa = QuatFromEuler(RadiansToDegrees(a.x), RadiansToDegrees(a.y), RadiansToDegrees(a.z), roZYX);
    const TQuat qb = QuatFromEuler(RadiansToDegrees(b.x), RadiansToDegrees(b.y), RadiansToDegrees(b.z), roZYX);
    const TMat4 m = QuatToMat4(QuatSlerp(qa, qb, t));
    // The angles for the ZYX order come back in radians: −m(0, 2) is sin y, and when cos y is zero
    // z is fixed at 0 and the remaining turn goes into x.
    const float y = std::asin(-m(0, 2));
    if (std::cos(y) != 0) return {std::atan2(m(1, 2), m(2, 2)), y, std::atan2(m(0, 1), m(0, 0))};
    return {std::atan2(m(1, 0), m(1, 1)), y, 0};
}

} // namespace vantor
