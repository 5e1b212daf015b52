#pragma once
// Mesh utilities: strips to triangles, merging identical vertices, compacting and averaged normals.

#include <memory>

#include "lists/VectorLists.h"

namespace vantor {

inline constexpr const char* kMeshUtilsUnit = "MeshUtils";

// Appends the triangles of the strip to out, every odd one reversed so that all keep one winding.
void StripToTriangles(const TAffineVectorList& strip, TAffineVectorList& out);
void IndexedStripToTriangles(const TAffineVectorList& vertices, const TIntegerList& indices, TAffineVectorList& out);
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
