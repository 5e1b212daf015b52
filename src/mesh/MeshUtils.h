#pragma once
// Mesh utilities: strips to triangles, merging identical vertices, compacting and averaged normals.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lists/VectorLists.h"

namespace vantor {

inline constexpr const char* kMeshUtilsUnit = "MeshUtils";

// Appends the triangles of the strip to out, every odd one reversed so that all keep one winding.
void StripToTriangles(const TAffineVectorList& strip, TAffineVectorList& out);
void IndexedStripToTriangles(const TAffineVectorList& vertices, const TIntegerList& indices, TAffineVectorList& out);
// Vertex indices keyed by every bit of their positions, for merging bit-identical vertices in time
// linear in their number: open addressing with linear probing, at most two thirds full.
class TVertexIndexTable {
public:
    // Room for about `expected` distinct vertices before the table grows.
    explicit TVertexIndexTable(int expected);

    // The stored index whose position, positionOf(index), is bit-identical to v and which
    // same(index) accepts; when there is none, index is stored for v and answered.
    template <class Same, class PositionOf>
    int FindOrAdd(const TVec3& v, int index, Same same, PositionOf positionOf) {
        const std::uint64_t hash = Hash(v);
        // Meshes repeat a vertex soon after its first use: a small table of the latest answers
        // spares most lookups in the large one, whose slots are scattered over the memory.
        int& recent = recent_[hash >> 56];
        if (recent >= 0 && Vec3Identical(positionOf(recent), v) && same(recent)) return recent;
        if (3 * (stored_ + 1) > 2 * slots_.size()) Grow(positionOf);
        std::size_t slot = hash & mask_;
        for (; slots_[slot] >= 0; slot = (slot + 1) & mask_) {
            const int j = slots_[slot];
            if (Vec3Identical(positionOf(j), v) && same(j)) return recent = j;
        }
        slots_[slot] = index;
        ++stored_;
        return recent = index;
    }

private:
    static std::uint64_t Hash(const TVec3& v);
    template <class PositionOf>
    void Grow(PositionOf positionOf) {
        std::vector<int> old(slots_.size() * 2, -1);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (int j : old) {
            if (j < 0) continue;
            std::size_t slot = Hash(positionOf(j)) & mask_;
            while (slots_[slot] >= 0) slot = (slot + 1) & mask_;
            slots_[slot] = j;
        }
    }

    std::vector<int> slots_;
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

} // namespace vantor
