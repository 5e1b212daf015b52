// The vector library's hot operations beside the same work done with glm, in one binary. After the
// runs a summary prints our time over glm's for each operation (below 1 means we are faster).
// On a shared machine run it with --benchmark_repetitions=5 so that the summary uses medians.

#include "math/VectorGeometry.h"
#include "TimeReporter.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vantor;

// Both libraries get the same batch size, so per-item times compare directly.
constexpr int kBatch = 1024;           // matrices, vectors or quaternion pairs per iteration
constexpr int kArrayCount = 1'000'000; // elements of the array operations

// A fixed seed makes the values repeatable, so an Ours_ benchmark and its Glm_ partner called with
// the same seed work on identical inputs.
std::vector<float> RandomFloats(size_t n, unsigned seed, float lo = -2, float hi = 2) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(lo, hi);
    std::vector<float> values(n);
    for (float& v : values) v = distribution(generator);
    return values;
}

// Well-conditioned matrices: a random part plus a strong diagonal.
std::vector<TMat4> RandomMatrices(unsigned seed) {
    // Each matrix takes 16 consecutive floats (64 bytes), copied straight into its storage, then
    // gets 5 added to each diagonal element.
    const std::vector<float> f = RandomFloats(16 * kBatch, seed);
    std::vector<TMat4> m(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        std::memcpy(m[i].data(), &f[16 * i], 64);
        for (int d = 0; d < 4; ++d) m[i](d, d) += 5;
    }
    return m;
}

// The same bytes seen as elements of another type (floats as vectors, our matrices as glm's).
template <typename T, typename S>
std::vector<T> Reinterpret(const std::vector<S>& source) {
    // Only checks that one element size divides the other; the result length is the byte count
    // over sizeof(T), e.g. 3 × 1,000,000 floats of 4 bytes become 1,000,000 elements of 12 bytes.
    static_assert(sizeof(T) % sizeof(S) == 0 || sizeof(S) % sizeof(T) == 0);
    std::vector<T> result(source.size() * sizeof(S) / sizeof(T));
    std::memcpy(static_cast<void*>(result.data()), source.data(), result.size() * sizeof(T));
    return result;
}

// Components are drawn from [-1, 1] and then normalised, so both slerp benchmarks start from unit
// quaternions.
std::vector<TQuat> RandomQuats(unsigned seed) {
    const std::vector<float> f = RandomFloats(4 * kBatch, seed, -1, 1);
    std::vector<TQuat> q(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        q[i] = {f[4 * i], f[4 * i + 1], f[4 * i + 2], f[4 * i + 3]};
        QuatNormalize(q[i]);
    }
    return q;
}

// Times body (which does `items` operations into out) once per benchmark iteration.
template <typename Body>
void Measure(benchmark::State& state, int items, const void* out, Body body) {
    for (auto _ : state) {
        body();
        // Passing out to DoNotOptimize and then ClobberMemory makes the writes through out count
        // as observed, so the loop body cannot be dropped.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    // Items per iteration is kBatch or kArrayCount, letting the reporter compare throughput of
    // pairs that run different sizes.
    state.SetItemsProcessed(state.iterations() * items);
}

// ---- Mat4Mul ----

void Ours_Mat4Mul(benchmark::State& state) {
    // Seeds 1 and 2 match Glm_Mat4Mul, so both multiply the same matrices.
    const std::vector<TMat4> a = RandomMatrices(1), b = RandomMatrices(2);
    std::vector<TMat4> out(kBatch);
    Measure(state, kBatch, out.data(), [&] {
        for (int i = 0; i < kBatch; ++i) out[i] = Mat4Mul(a[i], b[i]);
    });
}

void Glm_Mat4Mul(benchmark::State& state) {
    const auto a = Reinterpret<glm::mat4>(RandomMatrices(1)), b = Reinterpret<glm::mat4>(RandomMatrices(2));
    std::vector<glm::mat4> out(kBatch);
    Measure(state, kBatch, out.data(), [&] {
        // The same memory read column-major: b·a is the transform that applies a first.
        for (int i = 0; i < kBatch; ++i) out[i] = b[i] * a[i];
    });
}

// ---- Vec4MulMat ----

void Ours_Vec4MulMat(benchmark::State& state) {
    const std::vector<TMat4> m = RandomMatrices(3);
    const auto v = Reinterpret<TVec4>(RandomFloats(4 * kBatch, 4));
    std::vector<TVec4> out(kBatch);
    Measure(state, kBatch, out.data(), [&] {
        for (int i = 0; i < kBatch; ++i) out[i] = Vec4MulMat(v[i], m[i]);
    });
}

void Glm_Vec4MulMat(benchmark::State& state) {
    const auto m = Reinterpret<glm::mat4>(RandomMatrices(3));
    const auto v = Reinterpret<glm::vec4>(RandomFloats(4 * kBatch, 4));
    std::vector<glm::vec4> out(kBatch);
    Measure(state, kBatch, out.data(), [&] {
        for (int i = 0; i < kBatch; ++i) out[i] = m[i] * v[i];
    });
}

// ---- Mat4Invert ----

void Ours_Mat4Invert(benchmark::State& state) {
    const std::vector<TMat4> source = RandomMatrices(5);
    std::vector<TMat4> out(kBatch);
    Measure(state, kBatch, out.data(), [&] {
        for (int i = 0; i < kBatch; ++i) {
            // The source is copied into out first because Mat4Invert works in place; the copy is
            // inside the timed loop, as glm::inverse also writes a fresh result.
            out[i] = source[i];
            Mat4Invert(out[i]);
        }
    });
}

void Glm_Mat4Invert(benchmark::State& state) {
    const auto source = Reinterpret<glm::mat4>(RandomMatrices(5));
    std::vector<glm::mat4> out(kBatch);
    Measure(state, kBatch, out.data(), [&] {
        for (int i = 0; i < kBatch; ++i) out[i] = glm::inverse(source[i]);
    });
}

// ---- QuatSlerp ----

void Ours_QuatSlerp(benchmark::State& state) {
    const std::vector<TQuat> a = RandomQuats(6), b = RandomQuats(7);
    const std::vector<float> t = RandomFloats(kBatch, 8, 0, 1);
    std::vector<TQuat> out(kBatch);
    Measure(state, kBatch, out.data(), [&] {
        for (int i = 0; i < kBatch; ++i) out[i] = QuatSlerp(a[i], b[i], t[i]);
    });
}

void Glm_QuatSlerp(benchmark::State& state) {
    // The glm inputs are built from the same seeded quaternions, passing w first as glm::quat's
    // (w, x, y, z) constructor takes it.
    const std::vector<TQuat> qa = RandomQuats(6), qb = RandomQuats(7);
    std::vector<glm::quat> a(kBatch), b(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        a[i] = glm::quat(qa[i].w, qa[i].x, qa[i].y, qa[i].z);
        b[i] = glm::quat(qb[i].w, qb[i].x, qb[i].y, qb[i].z);
    }
    // Seed 8 matches Ours_QuatSlerp, giving the same interpolation factors in [0, 1].
    const std::vector<float> t = RandomFloats(kBatch, 8, 0, 1);
    std::vector<glm::quat> out(kBatch);
    Measure(state, kBatch, out.data(), [&] {
        for (int i = 0; i < kBatch; ++i) out[i] = glm::slerp(a[i], b[i], t[i]);
    });
}

// ---- Vec3ArrayNormalize ----

void Ours_Vec3ArrayNormalize(benchmark::State& state) {
    // The vectors are normalised in place and never refilled, so only the first iteration sees the
    // random lengths; later ones renormalise unit vectors, as the glm version does.
    auto v = Reinterpret<TVec3>(RandomFloats(3 * kArrayCount, 9));
    Measure(state, kArrayCount, v.data(), [&] {
        Vec3ArrayNormalize(v.data(), kArrayCount);
    });
}

void Glm_Vec3ArrayNormalize(benchmark::State& state) {
    auto v = Reinterpret<glm::vec3>(RandomFloats(3 * kArrayCount, 9));
    Measure(state, kArrayCount, v.data(), [&] {
        for (glm::vec3& e : v) e = glm::normalize(e);
    });
}

// ---- Vec3ArrayLerp ----

void Ours_Vec3ArrayLerp(benchmark::State& state) {
    // Seeds 10 and 11 are shared with Glm_Vec3ArrayLerp, and both use t = 0.3.
    const auto a = Reinterpret<TVec3>(RandomFloats(3 * kArrayCount, 10));
    const auto b = Reinterpret<TVec3>(RandomFloats(3 * kArrayCount, 11));
    std::vector<TVec3> out(kArrayCount);
    Measure(state, kArrayCount, out.data(), [&] {
        Vec3ArrayLerp(a.data(), b.data(), kArrayCount, out.data(), 0.3f);
    });
}

void Glm_Vec3ArrayLerp(benchmark::State& state) {
    const auto a = Reinterpret<glm::vec3>(RandomFloats(3 * kArrayCount, 10));
    const auto b = Reinterpret<glm::vec3>(RandomFloats(3 * kArrayCount, 11));
    std::vector<glm::vec3> out(kArrayCount);
    Measure(state, kArrayCount, out.data(), [&] {
        for (int i = 0; i < kArrayCount; ++i) out[i] = glm::mix(a[i], b[i], 0.3f);
    });
}

BENCHMARK(Ours_Mat4Mul);
BENCHMARK(Glm_Mat4Mul);
BENCHMARK(Ours_Vec4MulMat);
BENCHMARK(Glm_Vec4MulMat);
BENCHMARK(Ours_Mat4Invert);
BENCHMARK(Glm_Mat4Invert);
BENCHMARK(Ours_QuatSlerp);
BENCHMARK(Glm_QuatSlerp);
// The million-element array benchmarks report in milliseconds, the batch ones in the default unit.
BENCHMARK(Ours_Vec3ArrayNormalize)->Unit(benchmark::kMillisecond);
BENCHMARK(Glm_Vec3ArrayNormalize)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Vec3ArrayLerp)->Unit(benchmark::kMillisecond);
BENCHMARK(Glm_Vec3ArrayLerp)->Unit(benchmark::kMillisecond);

// Walks the timings map in name order and prints one ratio per benchmark that has both an Ours_
// and a Glm_ entry.
void PrintRatios(const TTimeReporter& reporter) {
    const std::map<std::string, double> times = reporter.Times();
    std::printf("\nours / glm (CPU time%s; <= 1.0 means not slower than glm), vector path %s\n",
                reporter.HasMedians() ? ", medians" : "", VectorPathName());
    for (const auto& [name, ours] : times) {
        // rfind from position 0 matches only names starting with "Ours_", and substr(5) drops that
        // five-character prefix to find the partner, e.g. Ours_Mat4Mul at 2.0 and Glm_Mat4Mul at
        // 4.0 print Mat4Mul 0.500.
        if (name.rfind("Ours_", 0) != 0) continue;
        const auto glm = times.find("Glm_" + name.substr(5));
        // Skips an operation with no glm timing, or a glm time of zero or less, so the division
        // never meets zero.
        if (glm == times.end() || glm->second <= 0) continue;
        std::printf("  %-20s %6.3f\n", name.substr(5).c_str(), ours / glm->second);
    }
}

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, false, TRasteriser::Untouched, [](const TTimeReporter& reporter) {
        PrintRatios(reporter);
    });
}
