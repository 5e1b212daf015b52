/*
 * Tests the scalar math helpers: angle wrapping, sine and cosine tables, powers, rounding and
 * truncation, clamping and angle conversions. Expected values come from small tables, and the edge
 * cases are checked one by one: ends of ranges, integers out of range, NaN and infinity, and
 * arrays whose sizes differ.
 */
#include "MathTestUtil.h"

#include "math/Exceptions.h"

#include <vector>

namespace vantor {
namespace {

TEST(Angles, WrapDegreesKeepsBothEndsOfTheRange) {
    // Inputs of exactly 180 and -180 stay as they are, so both ends of the range can be reached;
    // other inputs move by multiples of 360, e.g. -1000 + 3*360 = 80 and 540 - 360 = 180.
    const std::pair<float, float> rows[] = {{190, -170}, {-190, 170}, {180, 180},   {-180, -180}, {720, 0},
                                            {540, 180},  {-540, -180}, {359, -1},   {45.5f, 45.5f}, {-1000, 80}};
    for (auto [in, out] : rows) EXPECT_FLOAT_EQ(WrapDegrees(in), out) << in;
}

TEST(Angles, SinCosTable) {
    float s[5], c[5];
    // Five entries from 0 to 90 degrees go in steps of 22.5 degrees, so the sines are the cosines
    // in reverse order.
    FillSinCosTable(s, c, 0, 90);
    const float cosines[5] = {1, 0.9238795f, 0.7071068f, 0.3826834f, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(c[i], cosines[i], 1e-5f) << i;
        EXPECT_NEAR(s[i], cosines[4 - i], 1e-5f) << i;
    }
    float s1[1], c1[1];
    // A table of one entry holds only the start angle, 30 degrees.
    FillSinCosTable(s1, c1, 30, 90);
    EXPECT_NEAR(s1[0], 0.5f, 1e-6f);
    EXPECT_NEAR(c1[0], 0.8660254f, 1e-6f);
    // 1001 entries are computed directly; the recurrence stays close for shorter tables.
    for (int count : {1001, 999}) {
        std::vector<float> sl(count), cl(count);
        FillSinCosTable(sl, cl, -180, 180);
        // Every 97th entry is compared with std::sin and std::cos within 2e-5.
        for (int i = 0; i < count; i += 97) {
            const double angle = (-180 + 360.00001 * i / (count - 1)) * M_PI / 180;
            EXPECT_NEAR(sl[i], std::sin(angle), 2e-5) << count << " " << i;
            EXPECT_NEAR(cl[i], std::cos(angle), 2e-5) << count << " " << i;
        }
    }
    float s4[4], c3[3];
    // Arrays of sizes 4 and 3 differ, so FillSinCosTable raises EAssertionFailed.
    EXPECT_THROW(FillSinCosTable(s4, c3, 0, 90), EAssertionFailed);
    FillSinCosTable({}, {}, 0, 90);  // empty arrays: nothing to fill
}

TEST(Angles, PowersAndRounding) {
    struct Row {
        float base, exponent, expected;
    } rows[] = {{0, 0, 1}, {0, 2, 0}, {2, -1, 0.5f}, {-2, 3, -8}, {2, 10, 1024}, {9, 0.5f, 3},
                {4, -0.5f, 0.5f}, {-3, 2, 9}, {0, -1, INFINITY}, {0, -0.5f, INFINITY}};
    for (const Row& r : rows) EXPECT_FLOAT_EQ(PowerOf(r.base, r.exponent), r.expected) << r.base << "^" << r.exponent;
    // A negative base with a fractional exponent gives NaN; 0 raised to a negative exponent gives
    // infinity, as the table shows.
    EXPECT_TRUE(std::isnan(PowerOf(-2, 0.5f)));
    EXPECT_FLOAT_EQ(IntPowerOf(3, 5), 243);
    EXPECT_FLOAT_EQ(IntPowerOf(2, -3), 0.125f);
    EXPECT_FLOAT_EQ(IntPowerOf(-7, 0), 1);
    // The most negative int exponent still gives 0 for base 2.
    EXPECT_EQ(IntPowerOf(2, -2147483647 - 1), 0.0f);

    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    EXPECT_EQ(RoundToInt(2.5f), 2);
    EXPECT_EQ(RoundToInt(3.5f), 4);
    EXPECT_EQ(RoundToInt(-2.5), -2);
    EXPECT_EQ(RoundFloat(0.5f), 0.0f);
    EXPECT_EQ(TruncToInt(-2.7f), -2);
    EXPECT_EQ(TruncToInt(2147483647.9), 2147483647);
    EXPECT_EQ(TruncToInt(-2147483648.9), -2147483647 - 1);
    // Values outside the int range, NaN and infinity all map to the most negative int.
    for (double outside : {3e9, -3e9, double(NAN), double(INFINITY)}) {
        EXPECT_EQ(TruncToInt(outside), -2147483647 - 1) << outside;
        EXPECT_EQ(RoundToInt(float(outside)), -2147483647 - 1) << outside;
    }
    EXPECT_EQ(TruncFloat(-2.7), -2.0);
    EXPECT_FLOAT_EQ(FracPart(-2.75f), -0.75f);
    EXPECT_EQ(SignOf(-0.1f), -1);
    EXPECT_EQ(SignOf(3.0), 1);
    // Negative zero has sign 0, not -1.
    EXPECT_EQ(SignOf(-0.0f), 0);
    EXPECT_EQ(Clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clamp(-5.0, 0.0, 1.0), 0.0);
    EXPECT_EQ(LargerOf(2.0, 3.0), 3.0);
    EXPECT_EQ(LargerInt(-2, -3), -2);
    EXPECT_FLOAT_EQ(Log2Of(8.0f), 3);
}

TEST(Angles, ConversionsAndInverseTrigonometry) {
    EXPECT_DOUBLE_EQ(DegreesToRadians(180.0), M_PI);
    EXPECT_FLOAT_EQ(RadiansToDegrees(float(M_PI / 2)), 90);
    EXPECT_NEAR(ArcCosine(0.5), M_PI / 3, 1e-15);
    EXPECT_NEAR(ArcSine(-1.0f), -M_PI / 2, 1e-6);
    EXPECT_TRUE(std::isnan(ArcCosine(2.0f)));
    EXPECT_TRUE(std::isnan(ArcSine(-1.5)));
    EXPECT_NEAR(ArcTangent2(-1.0, -1.0), -3 * M_PI / 4, 1e-15);
    float s, c;
    // The sine and cosine of pi/6 scaled by 2 give 2*0.5 = 1 and 2*(sqrt(3)/2) = sqrt(3).
    SinCosScaled(float(M_PI / 6), 2.0f, s, c);
    EXPECT_NEAR(s, 1, 1e-6);
    EXPECT_NEAR(c, std::sqrt(3.0), 1e-6);
    double sd, cd;
    SinCosPair(M_PI, sd, cd);
    EXPECT_NEAR(sd, 0, 1e-15);
    EXPECT_EQ(cd, -1);
}

} // namespace
} // namespace vantor
