/*
 * Checks what a failed Assert throws: an EAssertionFailed carrying the text, the unit name, a
 * what() message combining the two, and the source location of the code that called the assertion.
 */
#include "math/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

#include "math/VectorGeometry.h"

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

namespace {
// Runs fire and returns where its EAssertionFailed came from; if nothing is thrown it records a
// test failure and returns an empty location.
TSourceLocation WhereItFired(void (*fire)()) {
    try {
        fire();
    } catch (const EAssertionFailed& e) {
        return e.Where();
    }
    ADD_FAILURE() << "no assertion failure";
    return {};
}

bool EndsWith(const std::string& text, const std::string& tail) {
    // The size check comes first so the subtraction cannot wrap around for a short text.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

// The place is the caller of Assert (or RaiseAssertion), not the assertion helpers themselves:
// here for a call in this file, and for one inside the engine.
TEST(Exceptions, AssertionRecordsTheCallersPlace) {
    // Static so that the lambda with no captures, which converts to a plain function pointer, can
    // still write it.
    static int line = 0;
    TSourceLocation here = WhereItFired([] {
        // The Assert call is on the next line.
        line = __LINE__ + 1;
        Assert(false, "VectorGeometry", "Here");
    });
    EXPECT_EQ(here.line(), static_cast<std::uint_least32_t>(line));
    EXPECT_STREQ(here.file_name(), __FILE__);

    TSourceLocation raised = WhereItFired([] { RaiseAssertion("VectorGeometry"); });
    EXPECT_STREQ(raised.file_name(), __FILE__);

    // Arrays of sizes 4 and 3 make FillSinCosTable fail inside src/math/Angles.cpp, so the
    // recorded place is there, not in this test.
    TSourceLocation engine = WhereItFired([] {
        float sines[4], cosines[3];
        FillSinCosTable(sines, cosines, 0, 90);
    });
    EXPECT_TRUE(EndsWith(engine.file_name(), "src/math/Angles.cpp")) << engine.file_name();
    EXPECT_NE(std::string(engine.function_name()).find("FillSinCosTable"), std::string::npos)
        << engine.function_name();
}

} // namespace vantor
