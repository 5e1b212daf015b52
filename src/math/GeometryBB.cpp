/*
 * Extracts the six planes of a view volume from a combined matrix and tests spheres and boxes
 * against them. It also grows, transforms and scales axis-aligned boxes. The planes are
 * normalised, so PlaneEvaluate yields signed distances that SphereOutside compares with the
 * radius.
 */
#include "math/GeometryBB.h"

#include <algorithm>

namespace vantor {

namespace {

TVec4 Column(const TMat4& m, int j) { return {m(0, j), m(1, j), m(2, j), m(3, j)}; }

TVec4 NormalizedPlane(TVec4 plane) {
    PlaneNormalize(plane);
    return plane;
}

} // namespace

TViewVolume FrustumFromMatrix(const TMat4& m) {
    const TVec4 c0 = Column(m, 0), c1 = Column(m, 1), c2 = Column(m, 2), c3 = Column(m, 3);
    // Each plane combines column 3 with ±column 0, 1 or 2. The results are returned in TViewVolume
    // field order: c3+c0 Left, c3−c1 Top, c3−c0 Right, c3+c1 Bottom, c3+c2 Near, c3−c2 Far.
    return {NormalizedPlane(Vec4Sum(c3, c0)), NormalizedPlane(Vec4Diff(c3, c1)),
            NormalizedPlane(Vec4Diff(c3, c0)), NormalizedPlane(Vec4Sum(c3, c1)),
            NormalizedPlane(Vec4Sum(c3, c2)), NormalizedPlane(Vec4Diff(c3, c2))};
}

bool SphereOutside(const TVec3& centre, float radius, const TViewVolume& volume) {
    for (const TVec4* plane : {&volume.Left, &volume.Top, &volume.Right, &volume.Bottom, &volume.Near, &volume.Far})
        if (PlaneEvaluate(*plane, centre) < -radius) return true;
    return false;
}

bool BoxOutside(const TVec3& min, const TVec3& max, const TViewVolume& volume) {
    // The sphere reaches the corners, with a radius of half the diagonal. For min (0,0,0) and max
    // (2,2,2), the centre is (1,1,1) and the radius is √3 ≈ 1.73.
    return SphereOutside(Vec3Scaled(Vec3Sum(min, max), 0.5f), Vec3Distance(min, max) * 0.5f, volume);
}

void AabbUnion(TAabb& box, const TAabb& other) {
    box.Min = {std::min(box.Min.x, other.Min.x), std::min(box.Min.y, other.Min.y), std::min(box.Min.z, other.Min.z)};
    box.Max = {std::max(box.Max.x, other.Max.x), std::max(box.Max.y, other.Max.y), std::max(box.Max.z, other.Max.z)};
}

TAabb AabbFromExtents(const TVec3& e) {
    // fabs makes Min ≤ Max whatever the signs of the extents.
    const TVec3 max{std::fabs(e.x), std::fabs(e.y), std::fabs(e.z)};
    return {Vec3Negated(max), max};
}

void AabbTransform(TAabb& box, const TMat4& m) {
    const TVec3 min = box.Min, max = box.Max;
    const TVec3 first = Vec3MulMatPoint(min, m);
    // Seeding from the mapped Min corner avoids sentinel values.
    box = {first, first};
    // The seven other corners, ending with Max.
    for (int corner = 1; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner pick max for x, y and z respectively.
        const TVec3 p{(corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z};
        AabbInclude(box, Vec3MulMatPoint(p, m));
    }
}

void AabbScale(TAabb& box, const TVec3& s) {
    Vec3MulComponents(box.Min, s);
    Vec3MulComponents(box.Max, s);
}

void AabbInclude(TAabb& box, const TVec3& p) {
    if (p.x < box.Min.x) box.Min.x = p.x;
    if (p.y < box.Min.y) box.Min.y = p.y;
    if (p.z < box.Min.z) box.Min.z = p.z;
    if (p.x > box.Max.x) box.Max.x = p.x;
    if (p.y > box.Max.y) box.Max.y = p.y;
    if (p.z > box.Max.z) box.Max.z = p.z;
}

} // namespace vantor
