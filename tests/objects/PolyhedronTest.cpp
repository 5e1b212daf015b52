// The solid tables and the polyhedron classes without OpenGL.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "objects/GLPolyhedron.h"
#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "materials/GLMaterial.h"

namespace vantor {
namespace {

// The mean of the count vertices that face lists by index.
TVec3 Centroid(const TVec3* vertices, const int* face, int count) {
    TVec3 sum{0, 0, 0};
    for (int i = 0; i < count; ++i) sum = Vec3Sum(sum, vertices[face[i]]);
    return Vec3Scaled(sum, 1.0f / static_cast<float>(count));
}

// Every face turns counter-clockwise seen from outside, lies in one plane, and every edge of the
// solid is shared by exactly two faces and has the same length.
template <std::size_t V, std::size_t F, std::size_t K>
void ExpectRegularSolid(const std::array<TVec3, V>& vertices, const std::array<std::array<int, K>, F>& faces,
                        float edgeLength) {
    // Each face adds its edges as ordered (from, to) pairs in face order.
    std::set<std::pair<int, int>> directedEdges;
    for (std::size_t f = 0; f < F; ++f) {
        SCOPED_TRACE(f);
        const auto& face = faces[f];
        const TVec3 n = TriangleNormal(vertices[face[0]], vertices[face[1]], vertices[face[2]]);
        const TVec3 c = Centroid(vertices.data(), face.data(), static_cast<int>(K));
        // For a solid centred on the origin, the direction to a face's centroid should be its
        // outward normal, so a dot product near 1 rules out both inward winding and tilted faces.
        EXPECT_GT(Vec3Dot(n, Vec3Normalized(c)), 0.99f) << "face points inwards or is skewed";
        for (std::size_t i = 0; i < K; ++i) {
            const int a = face[i], b = face[(i + 1) % K];
            // Each vertex, taken relative to the centroid, must have no component along the
            // normal.
            EXPECT_NEAR(Vec3Dot(Vec3Diff(vertices[a], c), n), 0, 1e-5f) << "vertex off the face plane";
            EXPECT_NEAR(Vec3Length(Vec3Diff(vertices[a], vertices[b])), edgeLength, 1e-4f);
            // insert returns false in .second when the pair is already present, so a duplicate
            // directed edge fails here.
            EXPECT_TRUE(directedEdges.insert({a, b}).second) << "edge drawn twice in one direction";
        }
    }
    // Consistent winding: each directed edge meets its reverse on the neighbouring face.
    for (const auto& [a, b] : directedEdges) EXPECT_TRUE(directedEdges.count({b, a})) << a << "-" << b;
    // 60 directed pairs are 30 edges counted both ways; the dodecahedron's 12 × 5 and the
    // icosahedron's 20 × 3 both give 60.
    EXPECT_EQ(directedEdges.size(), 60u);
}

TEST(Polyhedra, TablesDescribeClosedRegularSolidsWoundOutwards) {
    {
        SCOPED_TRACE("dodecahedron");
        ExpectRegularSolid(kDodecahedronVertices, kDodecahedronFaces, 0.3708204f);
        // Every vertex lies at the same distance from the origin.
        for (const TVec3& v : kDodecahedronVertices) EXPECT_NEAR(Vec3Length(v), 0.3f * std::sqrt(3.0f), 1e-5f);
    }
    {
        SCOPED_TRACE("icosahedron");
        ExpectRegularSolid(kIcosahedronVertices, kIcosahedronFaces, 0.618034f);
        for (const TVec3& v : kIcosahedronVertices) EXPECT_NEAR(Vec3Length(v), 0.5877853f, 1e-5f);
    }
    const auto& f0 = kDodecahedronFaces[0];
    const TVec3 n0 = TriangleNormal(kDodecahedronVertices[f0[0]], kDodecahedronVertices[f0[1]],
                                    kDodecahedronVertices[f0[2]]);
    // The first face's normal lies in the XZ plane, with y = 0.
    EXPECT_NEAR(n0.x, -0.5257f, 1e-3f);
    EXPECT_NEAR(n0.y, 0, 1e-5f);
    EXPECT_NEAR(n0.z, 0.8507f, 1e-3f);
}

TEST(Polyhedra, ClassesAreCompiledSolidsOfFixedSizeCreatableByName) {
    for (const char* name : {"TGLDodecahedron", "TGLIcosahedron"}) {
        SCOPED_TRACE(name);
        TComponent form(nullptr);
        // The class is created from its name, with the form as owner, so the form frees it at the
        // end of each pass.
        auto* solid = dynamic_cast<TVantorObject*>(CreateComponent(name, &form));
        ASSERT_NE(solid, nullptr);
        EXPECT_FALSE(solid->Traits().Contains(otNoList));
        // A scale of 2 leaves the unscaled half extents at 0.5, while the scaled ones become 0.5 ×
        // 2 = 1.
        solid->Scale()->SetAsDirection(2, 2, 2);
        const TVec4 h = solid->HalfExtentsUnscaled();
        EXPECT_EQ(h.x, 0.5f);
        EXPECT_EQ(h.y, 0.5f);
        EXPECT_EQ(h.z, 0.5f);
        EXPECT_FLOAT_EQ(solid->HalfExtents().x, 1.0f);
    }
}

// The merge page's dodecahedron as its form carries it.
TEST(Polyhedra, FormRoundTripWithMaterialAndPosition) {
    const char* text = "object Form: TComponent\n"
                       "  object GLDodecahedron1: TGLDodecahedron\n"
                       "    Material.FrontProperties.Emission.Color = {EC51B83ECDCC4C3EEC51B83D0000803F}\n"
                       "    Position.Coordinates = {CDCC0C3FCDCC0CBF000000000000803F}\n"
                       "  end\n"
                       "end\n";
    std::unique_ptr<TComponent> form(ReadComponent(text, nullptr));
    auto* d = dynamic_cast<TGLDodecahedron*>(form->FindComponent("GLDodecahedron1"));
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->Position()->X(), 0.55f);
    EXPECT_FLOAT_EQ(d->Position()->Y(), -0.55f);
    auto* material = dynamic_cast<TGLMaterial*>(d->Material());
    ASSERT_NE(material, nullptr);
    const TVec4 e = material->FrontProperties()->Emission()->Color();
    EXPECT_FLOAT_EQ(e.x, 0.36f);
    EXPECT_FLOAT_EQ(e.y, 0.2f);
    EXPECT_FLOAT_EQ(e.z, 0.09f);
    const std::string written = WriteComponent(form.get());
    std::unique_ptr<TComponent> again(ReadComponent(written, nullptr));
    // Writing, reading back and writing again must give identical text.
    EXPECT_EQ(WriteComponent(again.get()), written);
}

} // namespace
} // namespace vantor
