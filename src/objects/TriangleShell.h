#pragma once
// A shell of triangles over shared vertices, from which primitives build their silhouette
// outlines: an outline edge separates a triangle that faces the viewer from one that does not,
// or borders a facing triangle on one side only.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "scene/SceneObject.h"

namespace vantor {

class TTriangleShell {
public:
    // Vertices equal to an earlier one (bit for bit, 0 and -0 alike) share its index. Triangles
    // wind counter-clockwise seen from outside.
    void Add(const TVec3& a, const TVec3& b, const TVec3& c);
    // The quad a, b, c, d as the triangles (a, b, c) and (a, c, d).
    void AddQuad(const TVec3& a, const TVec3& b, const TVec3& c, const TVec3& d);

    std::unique_ptr<TGLSilhouette> Outline(const TOutlineRequest& request) const;

private:
    int Index(const TVec3& v);
    bool Faces(const std::array<int, 3>& t, const TOutlineRequest& request) const;

    using TVertexBits = std::array<std::uint32_t, 3>;
    struct TVertexBitsHash {
        std::size_t operator()(const TVertexBits& bits) const;
    };

    std::vector<TVec3> vertices_;
    // Each vertex's index by its bits, so that adding a vertex costs one lookup.
    std::unordered_map<TVertexBits, int, TVertexBitsHash> indices_;
    std::vector<std::array<int, 3>> triangles_;
};

} // namespace vantor
