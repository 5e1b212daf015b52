// Typed lists against std::vector<glm::vec3>: appending one at a time, bulk appends, and the
// bulk geometric operations meshes use (translate, scale, normalise, bounds).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "TimeReporter.h"
#include "lists/VectorLists.h"

using namespace vantor;

namespace {

// Adds n points one at a time; the i-th point is (i, i/2 + 1, 3 - i), so i = 2 gives (2, 2, 1),
// and FillVector uses the same formula so both containers hold identical data.
void FillList(TAffineVectorList& list, int n) {
    for (int i = 0; i < n; ++i) list.Add({float(i), float(i) * 0.5f + 1, 3.0f - float(i)});
}

std::vector<glm::vec3> FillVector(int n) {
    std::vector<glm::vec3> v;
    for (int i = 0; i < n; ++i) v.emplace_back(float(i), float(i) * 0.5f + 1, 3.0f - float(i));
    return v;
}

// Each iteration builds a fresh list inside the timed loop, so the time covers construction, every
// growth step from empty and destruction, not only the Add calls.
void BM_ListAdd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TAffineVectorList list;
        FillList(list, n);
        benchmark::DoNotOptimize(list.List());
    }
    // Reports n points per iteration, so the items/s figures of the list and vector runs compare
    // directly.
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_VectorPushBack(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<glm::vec3> v = FillVector(n);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The source is filled once outside the timed loop, so only the two appends are measured; the
// second append grows a list that already holds n points.
void BM_ListAppendList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TAffineVectorList source;
    FillList(source, n);
    for (auto _ : state) {
        TAffineVectorList list;
        list.AppendList(&source);
        list.AppendList(&source);
        benchmark::DoNotOptimize(list.List());
    }
    // Two appends of n points each make 2n items per iteration, matching BM_VectorInsertRange.
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

void BM_VectorInsertRange(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<glm::vec3> source = FillVector(n);
    for (auto _ : state) {
        std::vector<glm::vec3> v;
        v.insert(v.end(), source.begin(), source.end());
        v.insert(v.end(), source.begin(), source.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

// The list is not refilled between iterations, so each iteration translates, scales and normalises
// the previous iteration's output; BM_VectorBulkOps repeats the same sequence on the same data, so
// both drift alike.
void BM_ListBulkOps(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TAffineVectorList list;
    FillList(list, n);
    TVec3 min, max;
    for (auto _ : state) {
        list.TranslateAll({0.5f, -0.25f, 1});
        list.ScaleAll(1.001f);
        list.NormalizeAll();
        list.Bounds(min, max);
        benchmark::DoNotOptimize(min);
        benchmark::DoNotOptimize(max);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_VectorBulkOps(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<glm::vec3> v = FillVector(n);
    for (auto _ : state) {
        for (auto& p : v) p += glm::vec3(0.5f, -0.25f, 1);
        for (auto& p : v) p *= 1.001f;
        for (auto& p : v) p = glm::normalize(p);
        // Starting at +infinity and -infinity lets the first point set both bounds; for an empty
        // vector they would stay infinite.
        glm::vec3 min(INFINITY), max(-INFINITY);
        for (const auto& p : v) {
            min = glm::min(min, p);
            max = glm::max(max, p);
        }
        benchmark::DoNotOptimize(min);
        benchmark::DoNotOptimize(max);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

// Two sizes per add benchmark show the cost both for small lists and for lists that must grow many
// times.
BENCHMARK(BM_ListAdd)->Arg(1000)->Arg(100000);
BENCHMARK(BM_VectorPushBack)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ListAppendList)->Arg(100000);
BENCHMARK(BM_VectorInsertRange)->Arg(100000);
BENCHMARK(BM_ListBulkOps)->Arg(10000);
BENCHMARK(BM_VectorBulkOps)->Arg(10000);

int main(int argc, char** argv) {
    // Each PrintRatios call divides the first named benchmark's figure by the second's, pairing
    // every list benchmark with its std::vector counterpart.
    return RunBenchmarks(argc, argv, false, TRasteriser::Untouched, [](const TTimeReporter& reporter) {
        reporter.PrintRatios("single adds: list / std::vector", "BM_ListAdd", "BM_VectorPushBack", "items");
        reporter.PrintRatios("bulk appends: list / std::vector", "BM_ListAppendList", "BM_VectorInsertRange", "items");
        reporter.PrintRatios("translate, scale, normalise, bounds: list / std::vector", "BM_ListBulkOps",
                             "BM_VectorBulkOps", "items");
    });
}
