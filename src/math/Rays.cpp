// Planes, triangle normals and the intersection of rays with planes, triangles and spheres.

#include "math/VectorGeometry.h"

namespace vantor {

// Dividing all four coefficients by the normal's length makes PlaneEvaluate return signed
// distances.
void PlaneNormalize(TVec4& plane) {
    const float f = InvSqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
    plane = Vec4Scaled(plane, f);
}

TVec3 TriangleNormal(const TVec3& p1, const TVec3& p2, const TVec3& p3) {
    return Vec3Normalized(Vec3Cross(Vec3Diff(p2, p1), Vec3Diff(p3, p1)));
}

TVec3 TriangleNormal4(const TVec4& p1, const TVec4& p2, const TVec4& p3) {
    return TriangleNormal({p1.x, p1.y, p1.z}, {p2.x, p2.y, p2.z}, {p3.x, p3.y, p3.z});
}

bool RayPlaneHit(const TVec4& start, const TVec4& direction, const TVec4& planePoint,
                 const TVec4& planeNormal, TVec4* hit) {
    const float d = Vec4Dot(direction, planeNormal);
    if (d >= -TinyEpsilon && d <= TinyEpsilon) return false;  // parallel
    if (!hit) return true;
    // t counts lengths of direction: start (0, 0, 0, 1), direction (0, 0, 1, 0), plane point (0,
    // 0, 5, 1) and normal (0, 0, 1, 0) give d = 1, t = 5.
    const float t = Vec4Dot(Vec4Diff(planePoint, start), planeNormal) * (1.0f / d);
    // The negated comparison also rejects a non-number t.
    if (!(t > 0)) return false;  // behind the start or through it
    *hit = Vec4PlusScaled(start, direction, t);
    return true;
}

bool RayTriangleHit(const TVec4& start, const TVec4& direction, const TVec3& p1, const TVec3& p2,
                    const TVec3& p3, TVec4* hit, TVec4* normal) {
    const TVec4 e1 = Vec3DiffAsDirection(p2, p1), e2 = Vec3DiffAsDirection(p3, p1);
    const TVec4 pv = Vec4Cross(direction, e2);
    // u and v are barycentric weights of the edges e1 and e2 and t the distance along the ray; a
    // negative det is accepted too, so either face of the triangle is hit.
    const float det = Vec4Dot3(e1, pv);
    if (det > -TinyEpsilon && det < TinyEpsilon) return false;
    const float inv = 1.0f / det;
    const TVec4 tv = Vec4DiffVec3(start, p1);
    const float u = Vec4Dot3(tv, pv) * inv;
    if (u < 0 || u > 1) return false;
    const TVec4 qv = Vec4Cross(tv, e1);
    const float v = Vec4Dot(direction, qv) * inv;
    if (v < 0 || u + v > 1) return false;
    const float t = Vec4Dot(e2, qv) * inv;
    if (t <= 0) return false;
    if (hit) *hit = Vec4PlusScaled(start, direction, t);
    if (normal) *normal = Vec4Cross(e1, e2);
    return true;
}

int RaySphereHits(const TVec4& start, const TVec4& direction, const TVec4& centre, float radius,
                  TVec4& hit1, TVec4& hit2) {
    // Needs a unit direction: start at the origin, direction (1, 0, 0, 0), centre (5, 0, 0) and
    // radius 3 give p = 5, d2 = 9, h = 3 and hits at x = 2 and 8.
    const float p = Vec4OffsetAlong3(centre, start, direction);
    const TVec4 closest = Vec4PlusScaled(start, direction, p);
    const float d2 = radius * radius - Vec4DistanceSq3(centre, closest);
    if (std::signbit(d2)) return 0;  // a negative zero counts as a miss as well
    if (d2 == 0) {
        // The ray grazes the sphere.
        if (p > 0) {
            hit1 = closest;
            return 1;
        }
        return 0;
    }
    const float h = std::sqrt(d2);
    if (p >= h) {
        hit1 = Vec4PlusScaled(start, direction, p - h);
        hit2 = Vec4PlusScaled(start, direction, p + h);
        return 2;
    }
    // The near crossing lies behind the start, so only the exit point counts; a negative p + h
    // puts the whole sphere behind.
    if (p + h >= 0) {
        hit1 = Vec4PlusScaled(start, direction, p + h);  // the start lies inside
        return 1;
    }
    return 0;
}

float SphereApparentRadius(float distance, float radius) {
    const float d2 = distance * distance, r2 = radius * radius;
    // i is the tangent length from the viewpoint and the result equals radius·distance / i, the
    // tangent cone's half-width at the centre's distance: 5 and 3 give i = 4, t = 2.25 and 3.75.
    // Distance must exceed radius, or i is zero or the root of a negative.
    const float i = std::sqrt(d2 - r2);
    const float t = (d2 + r2 - i * i) / (2 * i);
    return std::sqrt(r2 + t * t);
}

} // namespace vantor
