/*
 * Tests the polynomial root solvers, whose coefficient arrays run from the lowest degree up, so
 * {-4, 0, 1} is x² − 4 and {6, -5, 1} is x² − 5x + 6. Cubic and quartic results are compared as
 * sorted lists within 1e-5. The quadratic checks also fix the order: in these cases the larger
 * root comes first. The last test covers SmallestNonNegative, which picks one root from such a
 * list.
 */
#include "math/Polynomials.h"

#include "math/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vantor {
namespace {

// Both lists are taken by value and sorted, so the solver may return roots in any order; ASSERT_EQ
// returns from this helper on a count mismatch before anything is indexed.
void ExpectRoots(TDoubleArray roots, TDoubleArray expected, double tolerance, const char* name) {
    std::sort(roots.begin(), roots.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(roots.size(), expected.size()) << name;
    for (size_t i = 0; i < roots.size(); ++i) EXPECT_NEAR(roots[i], expected[i], tolerance) << name << " root " << i;
}

TEST(Polynomials, QuadraticRootsInOrder) {
    EXPECT_EQ(SolveQuadratic({-4, 0, 1}), (TDoubleArray{2, -2}));
    EXPECT_EQ(SolveQuadratic({1, -2, 1}), (TDoubleArray{1}));
    EXPECT_TRUE(SolveQuadratic({1, 0, 1}).empty());
    EXPECT_EQ(SolveQuadratic({6, -5, 1}), (TDoubleArray{3, 2}));
    // c2 = 0 is divided by without a test.
    const TDoubleArray degenerate = SolveQuadratic({1, 1, 0});
    EXPECT_TRUE(degenerate.empty() || std::isnan(degenerate[0]) || std::isinf(degenerate[0]));
}

TEST(Polynomials, CubicAndQuarticRoots) {
    struct Row {
        const char* name;
        std::array<double, 5> c;  // c4 = 0 for a cubic
        TDoubleArray roots;
    } rows[] = {
        {"three real", {-6, 11, -6, 1, 0}, {1, 2, 3}},
        {"one real", {-1, 0, 0, 1, 0}, {1}},
        {"double root", {-2, 3, 0, -1, 0}, {-2, 1}},  // −(x − 1)²(x + 2)
        {"triple zero", {0, 0, 0, 1, 0}, {0}},
        {"cubic falls back", {-4, 0, 1, 0, 0}, {2, -2}},
        {"scaled cubic", {12, -22, 12, -2, 0}, {1, 2, 3}},
        {"four real", {24, -50, 35, -10, 1}, {1, 2, 3, 4}},
        {"biquadratic", {4, 0, -5, 0, 1}, {-2, -1, 1, 2}},
        {"no real", {1, 0, 0, 0, 1}, {}},
        {"x⁴", {0, 0, 0, 0, 1}, {0, 0}},
        {"root at zero", {0, -6, 11, -6, 1}, {0, 1, 2, 3}},
        {"zero r", {0, 0, -1, 0, 1}, {0, 0, 1, -1}},  // x²(x² − 1): the cubic's roots, then 0
        {"mixed signs", {-4.5, 11.25, -3.25, -3, 1}, {0.5, 1.5, -2, 3}},
        {"symmetric about -2", {-18.75, -5, 14.75, 8, 1}, {-2.5, -1.5, -5, 1}},  // u, v rounded below 0
        {"symmetric about 0.7", {4.3401, 12.628, -7.06, -2.8, 1}, {-2.3, -0.3, 1.7, 3.7}},
        {"uneven", {-1.0296, 3.178, -0.55, -2.8, 1}, {-1.1, 0.4, 0.9, 2.6}},
        {"two real", {-1, 0, 0, 0, 1}, {-1, 1}},
    };
    for (const Row& row : rows) {
        // A row with c[4] = 0 goes to SolveCubic with its first four coefficients; "cubic falls
        // back" also has c3 = 0 and still expects the quadratic's two roots ±2.
        const TDoubleArray roots = row.c[4] == 0 ? SolveCubic({row.c[0], row.c[1], row.c[2], row.c[3]}) : SolveQuartic(row.c);
        ExpectRoots(roots, row.roots, 1e-5, row.name);
    }
    EXPECT_DOUBLE_EQ(CubeRoot(-8), -2);
    EXPECT_DOUBLE_EQ(CubeRoot(27), 3);
    EXPECT_EQ(CubeRoot(0), 0);
    EXPECT_TRUE(IsNearZero(1e-41));
    EXPECT_TRUE(IsNearZero(-1e-40));
    // Together these place the IsNearZero threshold in magnitude between 1e-40 and 1e-39, with the
    // sign ignored.
    EXPECT_FALSE(IsNearZero(1e-39));
}

TEST(Polynomials, SmallestNonNegative) {
    double r = -7;
    // Negative entries are skipped and the smallest remaining one, 0.5, is written to r.
    EXPECT_TRUE(SmallestNonNegative({-1, 3, 0.5}, r));
    EXPECT_EQ(r, 0.5);
    EXPECT_TRUE(SmallestNonNegative({2, 0, -0.1}, r));
    // Zero counts as non-negative, so it beats 2.
    EXPECT_EQ(r, 0);
    r = -7;
    EXPECT_FALSE(SmallestNonNegative({-1, -2}, r));
    EXPECT_FALSE(SmallestNonNegative({}, r));
    // When nothing qualifies, including an empty list, the function returns false and leaves r at
    // its previous value.
    EXPECT_EQ(r, -7);
}

} // namespace
} // namespace vantor
