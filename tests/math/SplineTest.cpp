/*
 * Tests TCubicSpline, built from up to four coordinate arrays (x, y, z, w) that share one node
 * count, and evaluated at a parameter t that puts node i at t = i. Each supplied array gets one
 * coefficient set per segment; a null array gets none and evaluates as 0. Outside the node range
 * the first or last segment's cubic continues. Degenerate counts of 0, 1 and negative give zero or
 * constant results.
 */
#include "MathTestUtil.h"

#include "math/Spline.h"

namespace vantor {
namespace {

TEST(Spline, TwoNodesAreAStraightLine) {
    const float y[2] = {0, 1};
    const TCubicSpline s(y, nullptr, nullptr, nullptr, 2);
    // n nodes make n − 1 segments.
    ASSERT_EQ(s.XCoefficients().size(), 1u);
    const TCubicSplineCoefficients& c = s.XCoefficients()[0];
    EXPECT_NEAR(c.a3, 0, 1e-6f);
    EXPECT_NEAR(c.a2, 0, 1e-6f);
    EXPECT_NEAR(c.a1, 1, 1e-6f);
    EXPECT_NEAR(c.a0, 0, 1e-6f);
    EXPECT_NEAR(s.EvalX(0.5f), 0.5f, 1e-6f);
    // The cubic through 0 and 1 is the line t, so at t = 2, beyond the last node, it gives 2.
    EXPECT_NEAR(s.EvalX(2), 2, 1e-6f);  // extrapolated
    EXPECT_TRUE(s.YCoefficients().empty());
    EXPECT_TRUE(s.WCoefficients().empty());
    // y was not supplied, so it reads as 0.
    EXPECT_EQ(s.EvalVec3(0.7f).y, 0);
    EXPECT_EQ(s.NodeCount(), 2);
}

TEST(Spline, ValuesAndSlopesThroughThreeNodes) {
    const float y[3] = {0, 1, 0}, x[3] = {0, 1, 2};
    const TCubicSpline s(x, y, nullptr, nullptr, 3);
    struct Row {
        float t, value, slope;
    } rows[] = {{0, 0, 1.5f}, {0.5f, 0.6875f, 1.125f}, {1, 1, 0}, {1.5f, 0.6875f, -1.125f}, {2, 0, -1.5f}};
    for (const Row& row : rows) {
        // The table matches y = 1.5t − 0.5t³ on the first segment (0.75 − 0.0625 = 0.6875 at 0.5,
        // slope 1.5 − 1.5·0.25 = 1.125), mirrored on the second.
        const TVec3 v = s.EvalVec3(row.t), slope = s.SlopeVec3(row.t);
        EXPECT_NEAR(v.y, row.value, 1e-5f) << row.t;
        EXPECT_NEAR(slope.y, row.slope, 1e-5f) << row.t;
        EXPECT_NEAR(v.x, row.t, 1e-5f) << row.t;  // evenly spaced nodes give a straight line
        EXPECT_NEAR(slope.x, 1, 1e-5f) << row.t;
    }
    // Outside the nodes the first or last segment's cubic continues.
    const TCubicSplineCoefficients& first = s.YCoefficients().front();
    const TCubicSplineCoefficients& last = s.YCoefficients().back();
    // The coefficients use the global parameter, so Horner's rule is applied to t itself, not to t
    // minus the segment start.
    auto cubic = [](const TCubicSplineCoefficients& c, float t) { return ((c.a3 * t + c.a2) * t + c.a1) * t + c.a0; };
    EXPECT_FLOAT_EQ(s.EvalVec3(-1).y, cubic(first, -1));
    EXPECT_FLOAT_EQ(s.EvalVec3(8).y, cubic(last, 8));
    // The two end cubics differ at −1, so the check at −1 shows the first segment was used, not
    // the last.
    EXPECT_NE(cubic(first, -1), cubic(last, -1));
}

TEST(Spline, ManyNodesInterpolateWithContinuousSlopes) {
    float x[7], y[7], z[7];
    for (int i = 0; i < 7; ++i) {
        x[i] = float(i * i);
        y[i] = std::sin(float(i));
        z[i] = float(i % 2);
    }
    // The x array is also passed as w, so all four coordinates carry data.
    const TCubicSpline s(x, y, z, x, 7);
    EXPECT_EQ(s.WCoefficients().size(), 6u);
    // Coefficients in the global parameter lose a few bits to cancellation at the far nodes.
    for (int i = 0; i < 7; ++i) {
        float ex, ey, ez;
        s.EvalXYZ(float(i), ex, ey, ez);
        EXPECT_NEAR(ex, x[i], 1e-4f) << i;
        EXPECT_NEAR(ey, y[i], 1e-4f) << i;
        EXPECT_NEAR(ez, z[i], 1e-4f) << i;
        // EvalX gives the same float as the x of EvalXYZ.
        EXPECT_FLOAT_EQ(s.EvalX(float(i)), ex);
    }
    // The slope is continuous across each inner node.
    for (int i = 1; i < 6; ++i) {
        const TVec3 before = s.SlopeVec3(i - 1e-3f), after = s.SlopeVec3(i + 1e-3f);
        // Slopes taken 0.001 on either side of node i must agree within 0.05 per component; a kink
        // at the node would exceed that.
        EXPECT_TRUE(testing::Vec3Near(before, after, 0.05f)) << i;
    }
    TVec4 v{0, 0, 0, 42};
    s.EvalVec4(2.5f, v);
    // EvalVec4 writes x, y and z only: the preset 42 survives although a w array was supplied.
    EXPECT_EQ(v.w, 42);
    EXPECT_TRUE(testing::Vec3Near({v.x, v.y, v.z}, s.EvalVec3(2.5f), 0));
}

TEST(Spline, DegenerateNodeCounts) {
    const TCubicSpline empty(nullptr, nullptr, nullptr, nullptr, 0);
    // With no nodes both value and slope are zero at any t.
    EXPECT_TRUE(testing::Vec3Near(empty.EvalVec3(1.5f), {0, 0, 0}, 0));
    EXPECT_TRUE(testing::Vec3Near(empty.SlopeVec3(-1), {0, 0, 0}, 0));
    const float one[1] = {3};
    const TCubicSpline single(one, one, nullptr, nullptr, 1);
    for (float t : {-2.0f, 0.0f, 0.5f, 4.0f}) {
        // One node gives the constant 3 with slope 0 everywhere; z, not supplied, stays 0.
        EXPECT_EQ(single.EvalX(t), 3) << t;
        EXPECT_EQ(single.SlopeVec3(t).x, 0) << t;
        EXPECT_EQ(single.EvalVec3(t).z, 0) << t;
    }
    // A negative count behaves as zero nodes: NodeCount reports 0 and EvalX gives 0.
    const TCubicSpline negative(one, nullptr, nullptr, nullptr, -5);
    EXPECT_EQ(negative.EvalX(0), 0);
    EXPECT_EQ(negative.NodeCount(), 0);
}

} // namespace
} // namespace vantor
