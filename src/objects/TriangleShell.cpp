/*
 * Collects triangles over deduplicated vertices and derives silhouette data from them. Add and
 * AddQuad map each corner through Index, which reuses any vertex with the same bits, so
 * neighbouring triangles share edge indices. Outline classifies each triangle as facing or not and
 * counts facing and non-facing triangles per undirected edge. It then keeps the outline edges and,
 * when capped, the facing triangles.
 */
#include "objects/TriangleShell.h"

#include <algorithm>
#include <bit>
#include <map>
#include <utility>

namespace vantor {

void TTriangleShell::Add(const TVec3& a, const TVec3& b, const TVec3& c) {
    triangles_.push_back({Index(a), Index(b), Index(c)});
}

void TTriangleShell::AddQuad(const TVec3& a, const TVec3& b, const TVec3& c, const TVec3& d) {
    Add(a, b, c);
    Add(a, c, d);
}

std::unique_ptr<TGLSilhouette> TTriangleShell::Outline(const TOutlineRequest& request) const {
    std::vector<bool> facing(triangles_.size());
    for (std::size_t i = 0; i < triangles_.size(); ++i) facing[i] = Faces(triangles_[i], request);
    // Each undirected edge with the facing state of the triangles on its two sides.
    std::map<std::pair<int, int>, std::pair<int, int>> edges;  // (front count, back count)
    std::vector<std::pair<int, int>> order;
    for (std::size_t i = 0; i < triangles_.size(); ++i) {
        const auto& t = triangles_[i];
        for (int k = 0; k < 3; ++k) {
            const int a = t[k], b = t[(k + 1) % 3];
            // Two corners merged into one vertex form no edge.
            if (a == b) continue;
            const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
            auto [it, added] = edges.try_emplace(key, 0, 0);
            // order keeps edges in first-seen order rather than the map's key order.
            if (added) order.push_back(key);
            (facing[i] ? it->second.first : it->second.second)++;
        }
    }
    auto outline = std::make_unique<TGLSilhouette>();
    for (const TVec3& v : vertices_) outline->Vertices.push_back(Vec4AsPoint(v));
    for (const auto& key : order) {
        const auto [front, back] = edges.at(key);
        // Counts (1, 1) and (2, 1) are silhouette edges and (1, 0) is a border. (2, 0) is an
        // interior fold and (0, n) is hidden; both are dropped.
        if (front > 0 && (back > 0 || front == 1))
            outline->Indices.insert(outline->Indices.end(), {key.first, key.second});
    }
    if (request.Capped)
        for (std::size_t i = 0; i < triangles_.size(); ++i)
            if (facing[i])
                outline->CapIndices.insert(outline->CapIndices.end(), triangles_[i].begin(), triangles_[i].end());
    return outline;
}

std::size_t TTriangleShell::TVertexBitsHash::operator()(const TVertexBits& bits) const {
    std::uint64_t h = 0x9E3779B97F4A7C15u;
    for (std::uint32_t b : bits) h = (h ^ b) * 0x100000001B3u;
    return std::size_t(h ^ (h >> 29));
}

int TTriangleShell::Index(const TVec3& v) {
    // Adding 0 turns -0 into 0, so that the two share a vertex.
    const TVertexBits bits{std::bit_cast<std::uint32_t>(v.x + 0.0f), std::bit_cast<std::uint32_t>(v.y + 0.0f),
                           std::bit_cast<std::uint32_t>(v.z + 0.0f)};
    const auto [it, added] = indices_.try_emplace(bits, int(vertices_.size()));
    if (added) vertices_.push_back(v);
    return it->second;
}

bool TTriangleShell::Faces(const std::array<int, 3>& t, const TOutlineRequest& request) const {
    const TVec3 &a = vertices_[t[0]], &b = vertices_[t[1]], &c = vertices_[t[2]];
    const TVec3 n = Vec3Cross(Vec3Diff(b, a), Vec3Diff(c, a));
    // Style 1 tests against a light direction; any other style tests against the view point. The
    // normal follows the counter-clockwise winding.
    if (request.Style == 1) return Vec3Dot(n, request.LightDirection) < 0;
    return Vec3Dot(n, Vec3Diff(request.ViewPoint, a)) > 0;
}

} // namespace vantor
