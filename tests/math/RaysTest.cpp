/*
 * Tests ray intersection with a plane, a triangle and a sphere, plus plane normalisation, triangle
 * normals and the apparent radius of a sphere. Points carry w = 1 and directions w = 0. Each
 * table-driven test presets every output to kUntouched, so it can tell which outputs a call wrote.
 * A miss must leave all of them as they were.
 */
#include "MathTestUtil.h"

namespace vantor {
namespace {

using testing::Vec3Near;
using testing::Vec4Near;

// A value none of these hits can produce; an output still equal to it was not written.
const TVec4 kUntouched{9, 9, 9, 9};

TEST(Rays, PlaneHitInFrontOnly) {
    const TVec4 origin{0, 0, 0, 1}, up{0, 0, 1, 0};
    struct Row {
        const char* name;
        TVec4 start, direction;
        bool hit;
        TVec4 point;
    } rows[] = {
        {"towards", {0, 0, 5, 1}, {0, 0, -1, 0}, true, {0, 0, 0, 1}},
        {"oblique", {1, 2, 4, 1}, {0.5f, 0, -2, 0}, true, {2, 2, 0, 1}},
        {"away", {0, 0, 5, 1}, {0, 0, 1, 0}, false, kUntouched},
        {"parallel", {0, 0, 5, 1}, {1, 0, 0, 0}, false, kUntouched},
        {"starts on the plane", {3, 0, 0, 1}, {0, 0, 1, 0}, false, kUntouched},
    };
    for (const Row& row : rows) {
        TVec4 point = kUntouched;
        // For "oblique" the ray falls 4 at 2 per unit, reaching z = 0 at t = 2 and landing at x =
        // 1 + 2·0.5 = 2, y = 2.
        EXPECT_EQ(RayPlaneHit(row.start, row.direction, origin, up, &point), row.hit) << row.name;
        // A ray starting on the plane counts as no hit and leaves the point unwritten, like the
        // parallel and receding rays.
        EXPECT_TRUE(Vec4Near(point, row.point, 1e-6f)) << row.name;
    }
    // Without an output point only parallelism is examined.
    EXPECT_TRUE(RayPlaneHit({0, 0, 5, 1}, {0, 0, 1, 0}, origin, up));
    EXPECT_FALSE(RayPlaneHit({0, 0, 5, 1}, {1, 0, 0, 0}, origin, up));
}

TEST(Rays, TriangleHitAndUnnormalisedNormal) {
    const TVec3 p1{0, 0, 0}, p2{2, 0, 0}, p3{0, 2, 0};
    struct Row {
        const char* name;
        TVec4 start, direction;
        bool hit;
    } rows[] = {
        {"inside", {0.5f, 0.5f, 3, 1}, {0, 0, -1, 0}, true},
        {"corner", {0, 0, 3, 1}, {0, 0, -1, 0}, true},
        {"outside the hypotenuse", {1.5f, 1.5f, 3, 1}, {0, 0, -1, 0}, false},
        {"u negative", {-0.5f, 0.5f, 3, 1}, {0, 0, -1, 0}, false},
        {"behind the start", {0.5f, 0.5f, 3, 1}, {0, 0, 1, 0}, false},
        {"parallel", {0.5f, 0.5f, 3, 1}, {1, 0, 0, 0}, false},
        {"from below", {0.5f, 0.5f, -3, 1}, {0, 0, 2, 0}, true},
    };
    for (const Row& row : rows) {
        TVec4 point = kUntouched, normal = kUntouched;
        // p1, p2, p3 form a right triangle with legs of 2 in the plane z = 0, so its hypotenuse is
        // x + y = 2 and (1.5, 1.5) lies outside it.
        EXPECT_EQ(RayTriangleHit(row.start, row.direction, p1, p2, p3, &point, &normal), row.hit) << row.name;
        if (row.hit) {
            // Every hitting ray here is vertical, so the hit is the start's x and y at z = 0 with
            // w = 1.
            EXPECT_TRUE(Vec4Near(point, {row.start.x, row.start.y, 0, 1}, 1e-6f)) << row.name;
            // The normal is (p2 − p1) × (p3 − p1) = (2, 0, 0) × (0, 2, 0) = (0, 0, 4), left
            // unnormalised with w 0, and it is the same for the ray from below.
            EXPECT_TRUE(Vec4Near(normal, {0, 0, 4, 0}, 0)) << row.name;
        } else {
            // A miss writes neither output.
            EXPECT_TRUE(Vec4Near(point, kUntouched, 0)) << row.name;
            EXPECT_TRUE(Vec4Near(normal, kUntouched, 0)) << row.name;
        }
    }
    // Both output pointers may be omitted.
    EXPECT_TRUE(RayTriangleHit({0.5f, 0.5f, 3, 1}, {0, 0, -1, 0}, p1, p2, p3));
}

TEST(Rays, SphereHitCounts) {
    const TVec4 centre{0, 0, 0, 1}, along{0, 0, 1, 0};
    struct Row {
        const char* name;
        TVec4 start;
        float radius;
        int count;
        TVec4 first, second;
    } rows[] = {
        {"through", {0, 0, -5, 1}, 1, 2, {0, 0, -1, 1}, {0, 0, 1, 1}},
        {"from the centre", {0, 0, 0, 1}, 1, 1, {0, 0, 1, 1}, kUntouched},
        {"from the surface inwards", {0, 0, -1, 1}, 1, 2, {0, 0, -1, 1}, {0, 0, 1, 1}},
        {"past it", {0, 2, -5, 1}, 1, 0, kUntouched, kUntouched},
        {"sphere behind", {0, 0, 5, 1}, 1, 0, kUntouched, kUntouched},
        {"grazing in front", {0, 1, -5, 1}, 1, 1, {0, 1, 0, 1}, kUntouched},
        {"grazing behind", {0, 1, 5, 1}, 1, 0, kUntouched, kUntouched},
    };
    for (const Row& row : rows) {
        TVec4 a = kUntouched, b = kUntouched;
        // The count is of intersections ahead of the start, written to a then b in order along the
        // ray. From the centre only the exit at z = 1 is ahead, so b stays unwritten. A start on
        // the surface keeps its own point, giving 2. A tangent ray counts once, and one whose
        // sphere lies behind the start counts none.
        EXPECT_EQ(RaySphereHits(row.start, along, centre, row.radius, a, b), row.count) << row.name;
        EXPECT_TRUE(Vec4Near(a, row.first, 1e-6f)) << row.name;
        EXPECT_TRUE(Vec4Near(b, row.second, 1e-6f)) << row.name;
    }
}

TEST(Rays, PlanesTrianglesAndApparentRadius) {
    TVec4 plane{0, 3, 4, 10};
    // {0, 3, 4, 10} has a normal of length 5, so all four components are divided by 5, giving (0,
    // 0.6, 0.8, 2).
    PlaneNormalize(plane);
    EXPECT_TRUE(Vec4Near(plane, {0, 0.6f, 0.8f, 2}, 1e-6f));
    // The plane value is n·p + d: 0.6 + 0.8 + 2 = 3.4 at (7, 1, 1).
    EXPECT_FLOAT_EQ(PlaneEvaluate(plane, {7, 1, 1}), 3.4f);
    // The normal is normalised: (3, 0, 0) × (0, 5, 0) = (0, 0, 15) becomes the unit Z axis.
    EXPECT_TRUE(Vec3Near(TriangleNormal({0, 0, 0}, {3, 0, 0}, {0, 5, 0}), AxisZ, 1e-7f));
    // (0, 0, 3) × (0, 2, 0) = (−6, 0, 0) normalises to (−1, 0, 0); w plays no part.
    EXPECT_TRUE(Vec3Near(TriangleNormal4({1, 1, 1, 1}, {1, 1, 4, 1}, {1, 3, 1, 1}), {-1, 0, 0}, 1e-7f));
    // Both expected values fit d·r/√(d² − r²) with d the first and r the second argument, e.g.
    // 10·3/√(100 − 9); when r > d, as in (0.5, 1), the root of a negative number gives NaN.
    EXPECT_NEAR(SphereApparentRadius(2, 1), 2 / std::sqrt(3.0f), 1e-6f);
    EXPECT_NEAR(SphereApparentRadius(10, 3), 30 / std::sqrt(91.0f), 1e-5f);
    EXPECT_TRUE(std::isnan(SphereApparentRadius(0.5f, 1)));
}

} // namespace
} // namespace vantor
