/*
 * Gives the math tests tolerance-based equality checks for vectors, quaternions and matrices, plus
 * a fixed sample matrix for product and inversion tests. All four checks go through one
 * component-by-component comparison, whose failure message names the first mismatching index and
 * both values.
 */
#pragma once
// Comparisons of the vector library's value types for the math tests.

#include "math/VectorGeometry.h"

#include <gtest/gtest.h>

namespace vantor::testing {

inline ::testing::AssertionResult Near(const float* a, const float* b, int n, float tolerance) {
    // The negated `<=` makes a NaN in either input fail, since every comparison with NaN is false;
    // a tolerance of 0 demands exact equality.
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "component " << i << ": " << a[i] << " vs " << b[i] << " (tolerance " << tolerance << ")";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Vec3Near(const TVec3& a, const TVec3& b, float tolerance = 1e-5f) {
    return Near(&a.x, &b.x, 3, tolerance);
}
inline ::testing::AssertionResult Vec4Near(const TVec4& a, const TVec4& b, float tolerance = 1e-5f) {
    return Near(&a.x, &b.x, 4, tolerance);
}
inline ::testing::AssertionResult QuatNear(const TQuat& a, const TQuat& b, float tolerance = 1e-5f) {
    return Near(&a.x, &b.x, 4, tolerance);
}
inline ::testing::AssertionResult Mat4Near(const TMat4& a, const TMat4& b, float tolerance = 1e-5f) {
    return Near(a.data(), b.data(), 16, tolerance);
}

// A general non-singular matrix with no special structure.
inline TMat4 SampleMatrix() {
    return {{{2, 1, 0.5f, 0.25f}, {-1, 3, 0.75f, 0}, {0.5f, -2, 4, 1}, {3, 1, -1, 2}}};
}

} // namespace vantor::testing
