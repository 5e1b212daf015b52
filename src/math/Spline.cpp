/*
 * Fits one cubic spline per coordinate through nodes at t = 0, 1, …, n − 1 and evaluates it.
 * Coefficients solves a tridiagonal system for the node slopes, whose end rows give zero curvature
 * at both ends. It then expands each segment into one polynomial in the global t, and the
 * constructor runs it for x, y, z and w. Value and Slope pick the segment for t through Segment
 * and evaluate it by Horner's rule.
 */
#include "math/Spline.h"

#include "math/Exceptions.h"

#include <span>

namespace vantor {

namespace {

// Solves the tridiagonal system with diagonal 2, 4, ..., 4, 2 and off-diagonals 1 by its Cholesky
// factor.
void SolveTangents(std::span<const double> r, std::span<double> d) {
    Assert(!r.empty() && d.size() == r.size(), kSplineUnit);
    const size_t n = r.size();
    std::vector<double> l(n), s(n), zv(n);
    // l holds the factor's diagonal and s[j] = 1 / l[j] the entry below it; the end rows use 2
    // where inner rows use 4, hence √2 and 1/√2 to start.
    l[0] = 1.4142135;
    s[0] = 0.7071068;
    for (size_t j = 1; j + 1 < n; ++j) {
        l[j] = std::sqrt(4 - s[j - 1] * s[j - 1]);
        s[j] = 1 / l[j];
    }
    if (n > 1) l[n - 1] = std::sqrt(2 - s[n - 2] * s[n - 2]);
    zv[0] = r[0] / l[0];
    for (size_t j = 1; j < n; ++j) zv[j] = (r[j] - zv[j - 1] * s[j - 1]) / l[j];
    d[n - 1] = zv[n - 1] / l[n - 1];
    for (size_t i = n - 1; i-- > 0;) d[i] = (zv[i] - d[i + 1] * s[i]) / l[i];
}

TCubicSplineMatrix Coefficients(const float* y, int n) {
    TCubicSplineMatrix result;
    if (!y || n < 1) return result;
    if (n == 1) {
        // A single node: the coordinate is constant at its value.
        result.push_back({0, 0, 0, y[0]});
        return result;
    }
    std::vector<double> r(n), d(n);
    r[0] = 3.0 * (double(y[1]) - y[0]);
    r[n - 1] = 3.0 * (double(y[n - 1]) - y[n - 2]);
    for (int j = 1; j < n - 1; ++j) r[j] = 3.0 * (double(y[j + 1]) - y[j - 1]);
    SolveTangents(r, d);
    result.reserve(n - 1);
    for (int j = 0; j < n - 1; ++j) {
        // Segment j is y[j] + dj·s + f·s² + g·s³ with s = t − j, expanded below in t; for y = {0,
        // 1, 0} the slopes are 1.5, 0, −1.5 and segment 1 becomes 0.5t³ − 3t² + 4.5t − 1, giving 1
        // at t = 1 and 0 at t = 2.
        const double delta = double(y[j + 1]) - y[j], dj = d[j], e = d[j + 1];
        const double f = static_cast<float>(3 * delta - 2 * dj - e);
        const double g = dj + e - 2 * delta;
        const double h = 3.0 * j * g;
        result.push_back({static_cast<float>(g), static_cast<float>(f - h),
                          static_cast<float>(dj + j * (h - 2 * f)),
                          static_cast<float>(y[j] + j * (j * (f - j * g) - dj))});
    }
    return result;
}

// The segment that serves t: the first one before it, the last one after it.
const TCubicSplineCoefficients* Segment(const TCubicSplineMatrix& m, float t) {
    // With no segments the callers evaluate to 0.
    if (m.empty()) return nullptr;
    const int last = static_cast<int>(m.size()) - 1;
    int k = 0;
    // t at or below 0, a non-number too, uses segment 0 and t past the last index the last one, so
    // the end cubics extrapolate; with 3 nodes t = 1.7 and t = 2.5 both use segment 1.
    if (t > last) k = last;
    else if (t > 0) k = static_cast<int>(t);
    return &m[k];
}

float Value(const TCubicSplineMatrix& m, float t) {
    const TCubicSplineCoefficients* c = Segment(m, t);
    return c ? ((c->a3 * t + c->a2) * t + c->a1) * t + c->a0 : 0.0f;
}

float Slope(const TCubicSplineMatrix& m, float t) {
    const TCubicSplineCoefficients* c = Segment(m, t);
    return c ? (3 * c->a3 * t + 2 * c->a2) * t + c->a1 : 0.0f;
}

} // namespace

TCubicSpline::TCubicSpline(const float* x, const float* y, const float* z, const float* w, int nodeCount)
    : x_(Coefficients(x, nodeCount)), y_(Coefficients(y, nodeCount)), z_(Coefficients(z, nodeCount)),
      w_(Coefficients(w, nodeCount)), node_count_(nodeCount < 0 ? 0 : nodeCount) {}

float TCubicSpline::EvalX(float t) const { return Value(x_, t); }

void TCubicSpline::EvalXYZ(float t, float& x, float& y, float& z) const {
    x = Value(x_, t);
    y = Value(y_, t);
    z = Value(z_, t);
}

TVec3 TCubicSpline::EvalVec3(float t) const { return {Value(x_, t), Value(y_, t), Value(z_, t)}; }

void TCubicSpline::EvalVec4(float t, TVec4& v) const {
    v.x = Value(x_, t);
    v.y = Value(y_, t);
    v.z = Value(z_, t);
}

TVec3 TCubicSpline::SlopeVec3(float t) const { return {Slope(x_, t), Slope(y_, t), Slope(z_, t)}; }

} // namespace vantor
