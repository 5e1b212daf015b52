// The silhouette outline of the cylinder family, from a closed triangle shell of the solid.
#include "objects/GLGeomObjects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

namespace vantor {

namespace {

// Triangles over shared vertices; an outline edge separates a triangle that faces the viewer
// from one that does not.
class TTriangleShell {
public:
    void Add(const TVec3& a, const TVec3& b, const TVec3& c) {
        triangles_.push_back({Index(a), Index(b), Index(c)});
    }

    std::unique_ptr<TGLSilhouette> Outline(const TOutlineRequest& request) const {
        std::vector<bool> facing(triangles_.size());
        for (std::size_t i = 0; i < triangles_.size(); ++i) facing[i] = Faces(triangles_[i], request);
        // Each undirected edge with the facing state of the triangles on its two sides.
        std::map<std::pair<int, int>, std::pair<int, int>> edges;  // (front count, back count)
        std::vector<std::pair<int, int>> order;
        for (std::size_t i = 0; i < triangles_.size(); ++i) {
            const auto& t = triangles_[i];
            for (int k = 0; k < 3; ++k) {
                const int a = t[k], b = t[(k + 1) % 3];
                if (a == b) continue;
                const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
                auto [it, added] = edges.try_emplace(key, 0, 0);
                if (added) order.push_back(key);
                (facing[i] ? it->second.first : it->second.second)++;
            }
        }
        auto outline = std::make_unique<TGLSilhouette>();
        for (const TVec3& v : vertices_) outline->Vertices.push_back(Vec4AsPoint(v));
        for (const auto& key : order) {
            const auto [front, back] = edges.at(key);
            if (front > 0 && (back > 0 || front == 1)) outline->Indices.insert(outline->Indices.end(), {key.first, key.second});
        }
        if (request.Capped)
            for (std::size_t i = 0; i < triangles_.size(); ++i)
                if (facing[i]) outline->CapIndices.insert(outline->CapIndices.end(), triangles_[i].begin(), triangles_[i].end());
        return outline;
    }

private:
    int Index(const TVec3& v) {
        for (std::size_t i = 0; i < vertices_.size(); ++i)
            if (vertices_[i].x == v.x && vertices_[i].y == v.y && vertices_[i].z == v.z) return int(i);
        vertices_.push_back(v);
        return int(vertices_.size() - 1);
    }
    bool Faces(const std::array<int, 3>& t, const TOutlineRequest& request) const {
        const TVec3 &a = vertices_[t[0]], &b = vertices_[t[1]], &c = vertices_[t[2]];
        const TVec3 n = Vec3Cross(Vec3Diff(b, a), Vec3Diff(c, a));
        if (request.Style == 1) return Vec3Dot(n, request.LightDirection) < 0;
        return Vec3Dot(n, Vec3Diff(request.ViewPoint, a)) > 0;
    }

    std::vector<TVec3> vertices_;
    std::vector<std::array<int, 3>> triangles_;
};

} // namespace

std::unique_ptr<TGLSilhouette> TGLCylinderBase::BuildOutline(const TOutlineRequest& request) {
    const int n = std::max(Slices(), 5);
    const float step = 2 * std::numbers::pi_v<float> / float(n);
    const float h = Height() * 0.5f, rb = BottomRadius(), rt = OutlineTopRadius();
    auto circle = [&](float r, float y, int k) {
        const float a = float(k % n) * step;
        // Counter-clockwise seen from +Y, so that every triangle below winds outwards.
        return TVec3{r * std::cos(a), y, -r * std::sin(a)};
    };
    const TVec3 cb{0, -h, 0}, ct{0, h, 0};
    TTriangleShell shell;
    for (int k = 0; k < n; ++k) {
        const TVec3 b0 = circle(rb, -h, k), b1 = circle(rb, -h, k + 1);
        const TVec3 t0 = circle(rt, h, k), t1 = circle(rt, h, k + 1);
        shell.Add(t0, b0, b1);
        shell.Add(t1, t0, b1);
        shell.Add(cb, b1, b0);
        shell.Add(t0, t1, ct);
    }
    return shell.Outline(request);
}

} // namespace vantor
