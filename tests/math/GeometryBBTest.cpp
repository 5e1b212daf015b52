#include "MathTestUtil.h"

#include "math/GeometryBB.h"

namespace vantor {
namespace {

using testing::Vec3Near;
using testing::Vec4Near;

TEST(GeometryBB, FrustumPlanesFaceInwards) {
    // Scaling by 0.5 makes the clip cube |x|, |y|, |z| ≤ 1 the box |x|, |y|, |z| ≤ 2.
    const TViewVolume v = FrustumFromMatrix(Mat4ScaleTranslate({0.5f, 0.5f, 0.5f}, {0, 0, 0}));
    EXPECT_TRUE(Vec4Near(v.Left, {1, 0, 0, 2}, 1e-6f));
    EXPECT_TRUE(Vec4Near(v.Top, {0, -1, 0, 2}, 1e-6f));
    EXPECT_TRUE(Vec4Near(v.Right, {-1, 0, 0, 2}, 1e-6f));
    EXPECT_TRUE(Vec4Near(v.Bottom, {0, 1, 0, 2}, 1e-6f));
    EXPECT_TRUE(Vec4Near(v.Near, {0, 0, 1, 2}, 1e-6f));
    EXPECT_TRUE(Vec4Near(v.Far, {0, 0, -1, 2}, 1e-6f));

    // A perspective projection (row-vector form of a symmetric frustum, near 1, far 10, 90°).
    const float n = 1, f = 10;
    const TMat4 projection{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -(f + n) / (f - n), -1}, {0, 0, -2 * f * n / (f - n), 0}}};
    const TViewVolume p = FrustumFromMatrix(projection);
    EXPECT_FALSE(SphereOutside({0, 0, -5}, 0.1f, p));
    EXPECT_TRUE(SphereOutside({0, 0, -0.5f}, 0.1f, p));    // before the near plane
    EXPECT_TRUE(SphereOutside({0, 0, -11}, 0.5f, p));      // beyond the far plane
    EXPECT_TRUE(SphereOutside({6, 0, -5}, 0.5f, p));       // right of the 45° side plane
    EXPECT_FALSE(SphereOutside({6, 0, -5}, 1.0f, p));      // reaching across it
    EXPECT_NEAR(PlaneEvaluate(p.Near, {0, 0, -1}), 0, 1e-6f);
    EXPECT_NEAR(PlaneEvaluate(p.Far, {0, 0, -10}), 0, 1e-5f);
}

TEST(GeometryBB, SphereAndBoxAgainstTheVolume) {
    const TViewVolume v = FrustumFromMatrix(Mat4Identity);  // |x|, |y|, |z| ≤ 1
    struct Row {
        const char* name;
        TVec3 centre;
        float radius;
        bool outside;
    } rows[] = {{"inside", {0, 0, 0}, 0.5f, false},   {"straddling", {1, 0, 0}, 0.5f, false},
                {"touching", {0, 1.5f, 0}, 0.5f, false}, {"beyond", {0, 0, -1.6f}, 0.5f, true},
                {"large", {0, 0, 4}, 10, false},         {"left", {-2, 0, 0}, 0.9f, true}};
    for (const Row& row : rows) EXPECT_EQ(SphereOutside(row.centre, row.radius, v), row.outside) << row.name;
    EXPECT_FALSE(BoxOutside({0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 1.5f}, v));
    EXPECT_TRUE(BoxOutside({3, 3, 3}, {4, 4, 4}, v));
    // The test uses the box's bounding sphere: a box whose corner misses still counts as inside.
    EXPECT_FALSE(BoxOutside({1.1f, 1.1f, -0.5f}, {1.5f, 1.5f, 0.5f}, v));
}

TEST(GeometryBB, BoxOperations) {
    TAabb box = AabbFromExtents({-1, 2, 3});
    EXPECT_TRUE(Vec3Near(box.Min, {-1, -2, -3}, 0));
    EXPECT_TRUE(Vec3Near(box.Max, {1, 2, 3}, 0));
    AabbInclude(box, {5, 0, -4});
    EXPECT_TRUE(Vec3Near(box.Min, {-1, -2, -4}, 0));
    EXPECT_TRUE(Vec3Near(box.Max, {5, 2, 3}, 0));
    AabbUnion(box, {{-3, 0, 0}, {0, 7, 0}});
    EXPECT_TRUE(Vec3Near(box.Min, {-3, -2, -4}, 0));
    EXPECT_TRUE(Vec3Near(box.Max, {5, 7, 3}, 0));
    AabbScale(box, {2, 1, -1});
    EXPECT_TRUE(Vec3Near(box.Min, {-6, -2, 4}, 0));
    EXPECT_TRUE(Vec3Near(box.Max, {10, 7, -3}, 0));

    TAabb turned{{0, 0, 0}, {2, 1, 1}};
    AabbTransform(turned, Mat4Mul(Mat4RotZ(1, 0), Mat4ScaleTranslate({1, 1, 1}, {10, 0, 0})));
    EXPECT_TRUE(Vec3Near(turned.Min, {9, 0, 0}, 1e-6f));
    EXPECT_TRUE(Vec3Near(turned.Max, {10, 2, 1}, 1e-6f));
}

} // namespace
} // namespace vantor
