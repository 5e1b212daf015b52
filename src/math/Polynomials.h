#pragma once
// Real roots of polynomials up to degree four. Coefficients are in rising order of power.

#include <array>
#include <vector>

namespace vantor {

inline constexpr const char* kPolynomialsUnit = "Polynomials";

using TDoubleArray = std::vector<double>;

inline bool IsNearZero(double x) { return (x < 0 ? -x : x) <= 1e-40; }
double CubeRoot(double x);
// Roots in the order the solvers produce them, not sorted.
TDoubleArray SolveQuadratic(const std::array<double, 3>& c);
TDoubleArray SolveCubic(const std::array<double, 4>& c);
TDoubleArray SolveQuartic(const std::array<double, 5>& c);
// False when no element is ≥ 0; otherwise true with the smallest such element in result.
bool SmallestNonNegative(const TDoubleArray& values, double& result);

} // namespace vantor
