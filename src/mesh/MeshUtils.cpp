/*
 * Geometry helpers over vector lists: expanding plain or indexed triangle strips into triangle
 * lists, advising huge pages for large buffers, merging bit-identical vertices through
 * TVertexIndexTable, dropping vertices no index refers to, and averaging triangle normals per
 * vertex. Index lists are checked with InRange before any index is followed.
 */
#include "mesh/MeshUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <vector>

#include "math/Exceptions.h"
#include "math/VectorGeometry.h"

namespace vantor {

namespace {

// True when every index lies in [0, count); an empty list passes.
bool InRange(const TIntegerList& indices, int count) {
    for (int i = 0; i < indices.Count(); ++i)
        if (indices[i] < 0 || indices[i] >= count) return false;
    return true;
}

} // namespace

// n strip vertices give n - 2 triangles, with capacity reserved once. For 5 vertices, k = 0, 1, 2
// append (0,1,2), (3,2,1) and (2,3,4), nine entries in all.
void StripToTriangles(const TAffineVectorList& strip, TAffineVectorList& out) {
    const int n = strip.Count();
    if (n < 3) return;
    out.EnsureCapacity(out.Count() + 3 * (n - 2));
    for (int k = 0; k + 2 < n; ++k) {
        if (k % 2 == 0)
            out.Add3(strip[k], strip[k + 1], strip[k + 2]);
        else
            out.Add3(strip[k + 2], strip[k + 1], strip[k]);
    }
}

// The same expansion through indices. Every index is checked before any vertex is looked up.
void IndexedStripToTriangles(const TAffineVectorList& vertices, const TIntegerList& indices, TAffineVectorList& out) {
    const int n = indices.Count();
    if (n < 3) return;
    Assert(InRange(indices, vertices.Count()), kMeshUtilsUnit, "Index out of range");
    out.EnsureCapacity(out.Count() + 3 * (n - 2));
    for (int k = 0; k + 2 < n; ++k) {
        const TVec3& a = vertices[indices[k]];
        const TVec3& b = vertices[indices[k + 1]];
        const TVec3& c = vertices[indices[k + 2]];
        if (k % 2 == 0)
            out.Add3(a, b, c);
        else
            out.Add3(c, b, a);
    }
}

// The start is rounded up and the end rounded down to 4096-byte boundaries, so only whole pages
// inside the buffer are advised. A buffer starting 100 bytes past a boundary leaves its first
// partial page out. Buffers under 4 MiB are skipped, and without MADV_HUGEPAGE nothing happens.
void AdviseHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kPage = 4096, kLeast = std::size_t{4} << 20;
    if (data == nullptr || bytes < kLeast) return;
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) / kPage * kPage;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / kPage * kPage;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data, (void)bytes;
#endif
}

// Covers the whole capacity, not just the count, since that is the memory about to be filled.
void AdviseHugePages(const TBaseList& list) {
    AdviseHugePages(list.ItemPtr(0), std::size_t(list.Capacity()) * std::size_t(list.ItemSize()));
}

// calloc leaves every slot 0, which the table reads as empty. A null result becomes
// std::bad_alloc, and the TFree deleter releases the block with free to match.
TVertexIndexTable::TSlots TVertexIndexTable::EmptySlots(std::size_t count) {
    // calloc: large blocks come from the system already zeroed, without a pass over them.
    TSlots slots(static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t))));
    if (!slots) throw std::bad_alloc();
    AdviseHugePages(slots.get(), count * sizeof(std::uint64_t));
    return slots;
}

// The slot count stays a power of two, at least 16, so mask_ = slots - 1 wraps probes. It doubles
// until slots is at least 1.5 × expected: for expected = 100 it goes 16, 32, 64, 128, 256. A
// negative expected counts as 0. recent_ starts at -1, meaning no remembered answer.
TVertexIndexTable::TVertexIndexTable(int expected) {
    std::size_t slots = 16;
    while (2 * slots < 3 * static_cast<std::size_t>(std::max(expected, 0))) slots <<= 1;
    slots_ = EmptySlots(slots);
    recent_.fill(-1);
    mask_ = slots - 1;
}

// list2 and list3, when given, need at least n entries. Vertex i gets the index of the first
// earlier vertex identical in position and in both companion lists, or i itself. For positions A,
// B, A the result is 0, 1, 0.
std::unique_ptr<TIntegerList> MergeVertexIndices(const TAffineVectorList& vertices, const TAffineVectorList* list2,
                                                 const TAffineVectorList* list3) {
    const int n = vertices.Count();
    Assert(list2 == nullptr || list2->Count() >= n, kMeshUtilsUnit);
    Assert(list3 == nullptr || list3->Count() >= n, kMeshUtilsUnit);
    TVertexIndexTable table(n);
    auto result = std::make_unique<TIntegerList>();
    result->SetCount(n);
    std::int32_t* out = result->List();
    for (int i = 0; i < n; ++i) {
        // Compares candidate j's companion entries with vertex i's, so vertices that share a
        // position but differ there stay separate.
        auto companionsAlike = [&](int j) {
            return (list2 == nullptr || Vec3Identical((*list2)[j], (*list2)[i])) &&
                   (list3 == nullptr || Vec3Identical((*list3)[j], (*list3)[i]));
        };
        out[i] = table.FindOrAdd(vertices[i], i, companionsAlike, [&](int j) -> const TVec3& { return vertices[j]; });
    }
    return result;
}

// Referenced vertices are marked 0 and the rest stay -1. Kept vertices then move down in order,
// which works in place since kept never passes i. For 4 vertices and indices {2,2,0,0}, vertices 0
// and 2 become 0 and 1, the indices become {1,1,0,0}, and the count becomes 2.
void CompactVertices(TAffineVectorList& vertices, TIntegerList& indices) {
    Assert(vertices.Count() == indices.Count(), kMeshUtilsUnit);
    Assert(InRange(indices, vertices.Count()), kMeshUtilsUnit, "Index out of range");
    std::vector<int> newPos(static_cast<std::size_t>(vertices.Count()), -1);
    for (int i = 0; i < indices.Count(); ++i) newPos[static_cast<std::size_t>(indices[i])] = 0;
    int kept = 0;
    for (int i = 0; i < vertices.Count(); ++i) {
        if (newPos[static_cast<std::size_t>(i)] < 0) continue;
        vertices[kept] = vertices[i];
        newPos[static_cast<std::size_t>(i)] = kept++;
    }
    vertices.SetCount(kept);
    for (int i = 0; i < indices.Count(); ++i) indices[i] = newPos[static_cast<std::size_t>(indices[i])];
}

std::unique_ptr<TAffineVectorList> AverageNormals(const TAffineVectorList& vertices, const TIntegerList& indices) {
    auto normals = std::make_unique<TAffineVectorList>();
    AverageNormals(vertices, indices, *normals);
    return normals;
}

// normals must not be the vertex list itself, since it is cleared first. Indices are read in
// threes, and a trailing one or two are ignored.
void AverageNormals(const TAffineVectorList& vertices, const TIntegerList& indices, TAffineVectorList& normals) {
    Assert(&normals != &vertices, kMeshUtilsUnit, "Normals cannot replace their vertices");
    Assert(InRange(indices, vertices.Count()), kMeshUtilsUnit, "Index out of range");
    normals.Clear();
    normals.EnsureCapacity(vertices.Count());
    // Capacity is reserved and advised before AddZeroed first writes it, so the page faults land
    // on huge pages.
    AdviseHugePages(normals);
    normals.AddZeroed(vertices.Count());
    std::vector<int> uses(static_cast<std::size_t>(vertices.Count()), 0);
    for (int t = 0; 3 * t + 2 < indices.Count(); ++t) {
        const int a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        const TVec3 n = TriangleNormal(vertices[a], vertices[b], vertices[c]);
        for (int v : {a, b, c}) {
            TVec3& sum = normals[v];
            sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
            ++uses[static_cast<std::size_t>(v)];
        }
    }
    for (int v = 0; v < vertices.Count(); ++v) {
        const int count = uses[static_cast<std::size_t>(v)];
        // Each sum is divided by its use count and not rescaled: the normals (1,0,0) and (0,1,0)
        // average to (0.5,0.5,0), length about 0.707. Unused vertices keep a zero normal.
        const float f = count == 0 ? 0.0f : 1.0f / static_cast<float>(count);
        TVec3& sum = normals[v];
        sum = {sum.x * f, sum.y * f, sum.z * f};
    }
}

} // namespace vantor
