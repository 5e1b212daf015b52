#pragma once
// A cubic spline through up to four coordinates of n nodes; node i sits at the parameter t = i.

#include "math/VectorGeometry.h"

#include <vector>

namespace vantor {

inline constexpr const char* kSplineUnit = "Spline";

// The cubic a3·t³ + a2·t² + a1·t + a0 of one segment, in the global parameter t.
struct TCubicSplineCoefficients {
    float a3, a2, a1, a0;
};

// One record per segment: segment j covers t from j to j + 1.
using TCubicSplineMatrix = std::vector<TCubicSplineCoefficients>;

class TCubicSpline {
public:
    // Each array may be null; a present array holds nodeCount values. The arrays are not kept.
    TCubicSpline(const float* x, const float* y, const float* z, const float* w, int nodeCount);

    float EvalX(float t) const;
    void EvalXYZ(float t, float& x, float& y, float& z) const;
    TVec3 EvalVec3(float t) const;
    // Writes x, y and z of v; w is left as it is.
    void EvalVec4(float t, TVec4& v) const;
    TVec3 SlopeVec3(float t) const;

    const TCubicSplineMatrix& XCoefficients() const { return x_; }
    const TCubicSplineMatrix& YCoefficients() const { return y_; }
    const TCubicSplineMatrix& ZCoefficients() const { return z_; }
    const TCubicSplineMatrix& WCoefficients() const { return w_; }
    int NodeCount() const { return node_count_; }

private:
    TCubicSplineMatrix x_, y_, z_, w_;
    int node_count_;
};

} // namespace vantor
