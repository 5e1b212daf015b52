#include "math/Exceptions.h"

#include <gtest/gtest.h>

namespace vantor {

TEST(Exceptions, AssertionCarriesTextAndUnit) {
    EXPECT_NO_THROW(Assert(true, "VectorGeometry"));
    try {
        Assert(false, "VectorGeometry");
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), "Assertion failure");
        EXPECT_EQ(e.Unit(), "VectorGeometry");
        EXPECT_STREQ(e.what(), "Assertion failure (VectorGeometry)");
    }
    EXPECT_THROW(Assert(false, "Spline", "Unbalanced"), Exception);
}

} // namespace vantor
