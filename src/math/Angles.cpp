// Angle wrapping, sine and cosine tables and powers.

#include "math/Exceptions.h"
#include "math/VectorGeometry.h"

namespace vantor {

// 0.0027777778 is 1/360, and truncating toward zero leaves r in (-360, 360) before folding into
// [-180, 180]. For example, 540 becomes 180 and stays; -190 becomes -190 and then 170.
float WrapDegrees(float deg) {
    const float r = deg - TruncFloat(deg * 0.0027777778f) * 360.0f;
    if (r > 180) return r - 360;
    if (r < -180) return r + 360;
    return r;
}

void FillSinCosTable(std::span<float> sines, std::span<float> cosines, float start, float stop) {
    Assert(sines.size() == cosines.size(), kVectorGeometryUnit);
    if (sines.empty()) return;
    const int n = static_cast<int>(sines.size()) - 1;  // the highest index
    // stop is nudged up by 1e-5 degrees before the step is derived.
    stop = stop + 1e-5f;
    const float first = DegreesToRadians(start);
    const float step = n >= 1 ? (stop - start) * static_cast<float>(kDegToRad) / n : 0.0f;
    // Large tables compute every entry with its own sin and cos call instead of the recurrence.
    if (n >= 1000) {
        for (int i = 0; i <= n; ++i) {
            const float angle = first + step * i;
            cosines[i] = std::cos(angle);
            sines[i] = std::sin(angle);
        }
        return;
    }
    // Each further pair is the previous one turned by the step.
    cosines[0] = std::cos(first);
    sines[0] = std::sin(first);
    const float g = std::sin(step);
    const float half = std::sin(step * 0.5f);
    // h is 2·sin²(step/2), which equals 1 − cos(step), so each update below is a rotation by step:
    // cos' = cos·cos(step) − sin·sin(step).
    const float h = 2 * half * half;
    for (int i = 0; i < n; ++i) {
        cosines[i + 1] = cosines[i] - h * cosines[i] - g * sines[i];
        sines[i + 1] = sines[i] - h * sines[i] + g * cosines[i];
    }
}

float IntPowerOf(float base, int n) {
    // Widen before negating so that the most negative integer has an absolute value.
    long long e = n < 0 ? -static_cast<long long>(n) : n;
    float result = 1, square = base;
    while (e > 0) {
        if (e & 1) result *= square;
        e >>= 1;
        if (e > 0) square *= square;
    }
    // A negative n gives the reciprocal, so a zero base with a negative n yields infinity.
    return n < 0 ? 1 / result : result;
}

float PowerOf(float base, float exponent) {
    if (exponent == 0) return 1;
    if (base == 0 && exponent > 0) return 0;
    // The bound 2^31 guarantees that RoundToInt's result fits in an int for IntPowerOf.
    if (RoundFloat(exponent) == exponent && std::fabs(exponent) < 2147483648.0f)
        return IntPowerOf(base, RoundToInt(exponent));
    // A negative base with a non-integer exponent gives NaN through log.
    return std::exp(exponent * std::log(base));
}

} // namespace vantor
