#pragma once
// Mesh utilities: strips to triangles, merging identical vertices, compacting and averaged normals.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "lists/VectorLists.h"

namespace vantor {

inline constexpr const char* kMeshUtilsUnit = "MeshUtils";

// Appends the triangles of the strip to out, every odd one reversed so that all keep one winding.
void StripToTriangles(const TAffineVectorList& strip, TAffineVectorList& out);
void IndexedStripToTriangles(const TAffineVectorList& vertices, const TIntegerList& indices, TAffineVectorList& out);
// Lets the system back a large buffer about to be written for the first time with huge pages:
// on a fresh mapping each small page costs a fault, which dominates filling tens of megabytes.
// Only advice; nothing for buffers under a few megabytes.
void AdviseHugePages(void* data, std::size_t bytes);
// The same for the whole capacity of a list.
void AdviseHugePages(const TBaseList& list);

// Vertex indices keyed by every bit of their positions, for merging bit-identical vertices in time
// linear in their number: open addressing with linear probing, at most two thirds full. A slot
// keeps the index with the upper half of its position's hash, so that a probe reads a position
// only when the hashes agree. Callers that know the next vertices early hash them first and
// Prefetch their slots, so that the table's cache misses overlap.
class TVertexIndexTable {
public:
    // Room for about `expected` distinct vertices before the table grows.
    explicit TVertexIndexTable(int expected);

    // Mixes all 96 bits of the position: positions of one region share their high bits, so a
    // hash of those alone would pile them into a few buckets.
    static std::uint64_t Hash(const TVec3& v) {
        std::uint32_t x, y, z;
        std::memcpy(&x, &v.x, 4), std::memcpy(&y, &v.y, 4), std::memcpy(&z, &v.z, 4);
        std::uint64_t h = (std::uint64_t{x} << 32 | y) ^ (std::uint64_t{z} * 0x9E3779B97F4A7C15u);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDu;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53u;
        return h ^ (h >> 33);
    }
    // Brings the slot where a lookup of a vertex of that hash starts towards the cache.
    void Prefetch(std::uint64_t hash) const { __builtin_prefetch(slots_.get() + (hash & mask_)); }

    // The stored index whose position, positionOf(index), is bit-identical to v and which
    // same(index) accepts; when there is none, index (0 or more) is stored for v and answered.
    template <class Same, class PositionOf>
    int FindOrAdd(const TVec3& v, int index, Same same, PositionOf positionOf) {
        return FindOrAdd(v, Hash(v), index, same, positionOf);
    }
    // The same with v's Hash given.
    template <class Same, class PositionOf>
    int FindOrAdd(const TVec3& v, std::uint64_t hash, int index, Same same, PositionOf positionOf) {
        // Meshes repeat a vertex soon after its first use: a small table of the latest answers
        // spares most lookups in the large one, whose slots are scattered over the memory.
        int& recent = recent_[hash >> 56];
        if (recent >= 0 && Vec3Identical(positionOf(recent), v) && same(recent)) return recent;
        if (3 * (stored_ + 1) > 2 * (mask_ + 1)) Grow(positionOf);
        const std::uint64_t tag = hash >> 32 << 32;
        std::size_t slot = hash & mask_;
        for (; slots_[slot] != 0; slot = (slot + 1) & mask_) {
            if ((slots_[slot] & ~kIndexBits) != tag) continue;
            const int j = int(slots_[slot] & kIndexBits) - 1;
            if (Vec3Identical(positionOf(j), v) && same(j)) return recent = j;
        }
        slots_[slot] = tag | (std::uint64_t(index) + 1);
        ++stored_;
        return recent = index;
    }

private:
    static constexpr std::uint64_t kIndexBits = 0xFFFFFFFFu;
    struct TFree {
        void operator()(std::uint64_t* p) const { std::free(p); }
    };
    using TSlots = std::unique_ptr<std::uint64_t[], TFree>;
    // Zeroed slots (all empty), fresh from the allocator.
    static TSlots EmptySlots(std::size_t count);

    template <class PositionOf>
    void Grow(PositionOf positionOf) {
        TSlots old = EmptySlots(2 * (mask_ + 1));
        old.swap(slots_);
        const std::size_t oldCount = mask_ + 1;
        mask_ = 2 * oldCount - 1;
        for (std::size_t k = 0; k < oldCount; ++k) {
            if (old[k] == 0) continue;
            std::size_t slot = Hash(positionOf(int(old[k] & kIndexBits) - 1)) & mask_;
            while (slots_[slot] != 0) slot = (slot + 1) & mask_;
            slots_[slot] = old[k];
        }
    }

    // 0 is an empty slot; otherwise the upper half of the hash and index + 1.
    TSlots slots_;
    std::array<int, 256> recent_;
    std::size_t mask_ = 0;
    std::size_t stored_ = 0;
};

// One index per vertex: a vertex bit-identical to an earlier one (in the optional lists too) gets
// that earlier vertex's index.
std::unique_ptr<TIntegerList> MergeVertexIndices(const TAffineVectorList& vertices,
                                                 const TAffineVectorList* list2 = nullptr,
                                                 const TAffineVectorList* list3 = nullptr);
// Keeps only the referenced vertices, in order, and renumbers indices to their new positions.
void CompactVertices(TAffineVectorList& vertices, TIntegerList& indices);
// One normal per vertex: the average of the unit normals of the index triangles that use it.
std::unique_ptr<TAffineVectorList> AverageNormals(const TAffineVectorList& vertices, const TIntegerList& indices);
// The same into normals, which is replaced.
void AverageNormals(const TAffineVectorList& vertices, const TIntegerList& indices, TAffineVectorList& normals);

} // namespace vantor
