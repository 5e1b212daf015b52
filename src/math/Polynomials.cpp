#include "math/Polynomials.h"

#include "math/Exceptions.h"
#include "math/VectorGeometry.h"

#include <cmath>

namespace vantor {

namespace {

// Differences below this fraction of their terms' magnitude are rounding noise.
constexpr double kRelativeZero = 1e-12;

} // namespace

double CubeRoot(double x) {
    // The real cube root; negative arguments keep their sign.
    return std::cbrt(x);
}

TDoubleArray SolveQuadratic(const std::array<double, 3>& c) {
    const double b = c[1] / (2 * c[2]);
    const double disc = b * b - c[0] / c[2];
    if (IsNearZero(disc)) return {-b};
    if (disc > 0) {
        const double s = std::sqrt(disc);
        return {s - b, -b - s};
    }
    return {};
}

TDoubleArray SolveCubic(const std::array<double, 4>& c) {
    if (IsNearZero(c[3])) return SolveQuadratic({c[0], c[1], c[2]});
    const double k = 1 / c[3];
    const double a = c[2] * k, b = c[1] * k, cc = c[0] * k;
    const double sqA = a * a;
    const double p = (b - sqA / 3) / 3;
    const double q = (sqA * (a * 2 / 27) - b * (a / 3) + cc) * 0.5;
    const double d = q * q + p * p * p;
    TDoubleArray roots;
    if (IsNearZero(d)) {
        if (IsNearZero(q)) {
            roots = {0};
        } else {
            const double u = CubeRoot(-q);
            roots = {2 * u, -u};
        }
    } else if (d > 0) {
        const double s = std::sqrt(d);
        roots = {CubeRoot(s - q) - CubeRoot(s + q)};
    } else {
        const double phi = std::acos(-q / std::sqrt(-p * p * p)) / 3;
        const double t = 2 * std::sqrt(-p);
        roots = {t * std::cos(phi), -t * std::cos(phi + M_PI / 3), -t * std::cos(phi - M_PI / 3)};
    }
    for (double& r : roots) r -= a / 3;
    return roots;
}

TDoubleArray SolveQuartic(const std::array<double, 5>& c) {
    if (IsNearZero(c[4])) return SolveCubic({c[0], c[1], c[2], c[3]});
    const double k = 1 / c[4];
    const double a = c[3] * k, b = c[2] * k, cc = c[1] * k, d = c[0] * k;
    const double sqA = a * a;
    const double p = -3.0 / 8 * sqA + b;
    const double q = 1.0 / 8 * sqA * a - 1.0 / 2 * a * b + cc;
    const double r = -3.0 / 256 * sqA * sqA + 1.0 / 16 * sqA * b - 1.0 / 4 * a * cc + d;
    TDoubleArray roots;
    if (IsNearZero(r)) {
        roots = SolveCubic({q, p, 0, 1});
        roots.push_back(0);
    } else {
        const TDoubleArray resolvent = SolveCubic({0.5 * r * p - 0.125 * q * q, -r, -0.5 * p, 1});
        Assert(!resolvent.empty(), kPolynomialsUnit);
        const double z = resolvent[0];
        // u and v are zero in exact arithmetic for every quartic that is symmetric about its mean
        // (q = 0); rounding then leaves them a few units of the last place either side of zero, and
        // a tiny negative value would lose all four real roots. Such values count as zero.
        double u = z * z - r, v = 2 * z - p;
        if (IsNearZero(u) || std::fabs(u) <= kRelativeZero * (z * z + std::fabs(r))) u = 0;
        else if (u > 0) u = std::sqrt(u);
        else return {};
        if (IsNearZero(v) || std::fabs(v) <= kRelativeZero * (2 * std::fabs(z) + std::fabs(p))) v = 0;
        else if (v > 0) v = std::sqrt(v);
        else return {};
        const double vq = q < 0 ? -v : v;
        roots = SolveQuadratic({z - u, vq, 1});
        const TDoubleArray second = SolveQuadratic({z + u, -vq, 1});
        roots.insert(roots.end(), second.begin(), second.end());
    }
    for (double& root : roots) root -= a / 4;
    return roots;
}

bool SmallestNonNegative(const TDoubleArray& values, double& result) {
    bool found = false;
    for (double v : values)
        if (v >= 0 && (!found || v < result)) {
            result = v;
            found = true;
        }
    return found;
}

} // namespace vantor
