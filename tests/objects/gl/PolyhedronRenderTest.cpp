// The regular solids through real OpenGL: the triangles they send, and their pictures.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "objects/GLPolyhedron.h"
#include "support/PrimitiveCapture.h"
#include "support/SceneRig.h"
#include "support/WindowPoints.h"

namespace vantor::test {
namespace {

// Checks the dodecahedron and icosahedron in two ways. First it captures the primitives their draw
// functions send and matches them against the vertex and face tables. Then it renders each solid
// in a scene and samples pixels inside and outside its expected size. The face tests rely on
// triangle order following table order, and on the icosahedron's current normal after drawing
// being its last face's normal. The scene tests also check that a display list is valid after the
// first render, and that emission colours show in the picture.
class PolyhedronRenderTest : public GLTest {};

// Points count as equal when within 1e-3 in distance, which absorbs float rounding of the captured
// vertices.
bool SamePoint(const TVec3& a, const TVec3& b) { return Vec3Length(Vec3Diff(a, b)) < 1e-3f; }

// A fan of five vertices becomes three triangles around the face's first vertex.
TEST_F(PolyhedronRenderTest, DodecahedronSendsThreeTrianglesPerFaceInTableOrder) {
    const auto primitives = CapturePrimitives([] { DrawDodecahedron(); }, 1);
    // 12 pentagonal faces, each split into 3 triangles, give 36.
    ASSERT_EQ(primitives.size(), 36u);
    for (std::size_t f = 0; f < 12; ++f) {
        SCOPED_TRACE(f);
        // Faces are taken in table order, so triangle 3·f + t must belong to face f.
        const auto& face = kDodecahedronFaces[f];
        for (std::size_t t = 0; t < 3; ++t) {
            const TCapturedPrimitive& p = primitives[3 * f + t];
            ASSERT_EQ(p.Kind, TPrimitiveKind::Polygon);
            ASSERT_EQ(p.Points.size(), 3u);
            // Triangle t of the fan: vertices 0, t + 1, t + 2 of the face, in some rotation.
            const TVec3 expected[3] = {kDodecahedronVertices[face[0]], kDodecahedronVertices[face[t + 1]],
                                       kDodecahedronVertices[face[t + 2]]};
            // Counts matching pairs between expected and captured vertices; since a face's
            // vertices are distinct, 3 matches means the triangle has all three expected corners
            // in any rotation.
            int matched = 0;
            for (const TVec3& e : expected)
                for (const TVec3& q : p.Points) matched += SamePoint(e, q) ? 1 : 0;
            EXPECT_EQ(matched, 3);
        }
    }
}

TEST_F(PolyhedronRenderTest, IcosahedronSendsItsTwentyFacesAndLeavesTheLastFaceNormal) {
    TVec3 normal{};
    const auto primitives = CapturePrimitives(
        [&normal] {
            DrawIcosahedron();
            // Reads the current normal after drawing into normal; the three floats are written
            // from normal.x onwards, relying on x, y, z lying next to each other.
            glGetFloatv(GL_CURRENT_NORMAL, &normal.x);
        },
        1);
    ASSERT_EQ(primitives.size(), 20u);
    for (std::size_t f = 0; f < 20; ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(primitives[f].Points.size(), 3u);
        for (const TVec3& q : primitives[f].Points) {
            bool onFace = false;
            // Each captured vertex must be one of face f's table vertices, so the twenty triangles
            // come out in table order.
            for (int index : kIcosahedronFaces[f]) onFace = onFace || SamePoint(q, kIcosahedronVertices[index]);
            EXPECT_TRUE(onFace);
        }
    }
    const auto& last = kIcosahedronFaces[19];
    // The expected normal follows from the last face's winding, so the last normal set while
    // drawing must match that winding within 1e-6.
    const TVec3 n = TriangleNormal(kIcosahedronVertices[last[0]], kIcosahedronVertices[last[1]],
                                   kIcosahedronVertices[last[2]]);
    EXPECT_NEAR(normal.x, n.x, 1e-6f);
    EXPECT_NEAR(normal.y, n.y, 1e-6f);
    EXPECT_NEAR(normal.z, n.z, 1e-6f);
}

// Silhouettes against the inscribed and circumscribed spheres, at scale 1 and 2; the list is
// compiled once and reused.
TEST_F(PolyhedronRenderTest, SolidsCoverTheirSizeAndScaleWithTheObject) {
    // Both solids are created through their class info, so the same checks run for each without
    // naming the type twice.
    for (const TClassInfo* cls : {&TGLDodecahedron::StaticClass(), &TGLIcosahedron::StaticClass()}) {
        SCOPED_TRACE(cls->Name());
        for (float scale : {1.0f, 2.0f}) {
            SCOPED_TRACE(scale);
            TSceneRig rig(256, 256);
            rig.Camera().Position()->SetAsPoint(0, 0, 8);
            auto* solid = static_cast<TGLBaseSceneObject*>(rig.Scene().ObjectRoot()->AppendNewChild(*cls));
            solid->Scale()->SetAsDirection(scale, scale, scale);
            const TRGBAImage frame = rig.Render(std::string("polyhedron-") + cls->Name() +
                                                (scale == 1 ? "" : "-scaled"));
            // A valid list after rendering shows that the render compiled the geometry into a
            // display list.
            EXPECT_TRUE(solid->HasValidList());
            // Points at 0.38 of a unit times the scale must be covered and points at 0.7 times the
            // scale must be clear, so doubling the scale has to move the silhouette edge outward
            // with them.
            for (const TVec4& p : {TVec4{0.38f * scale, 0, 0, 1}, TVec4{0, -0.38f * scale, 0, 1}}) {
                const TPixel px = PixelOf(rig.Buffer(), p);
                EXPECT_FALSE(Near(PixelAt(frame, px.x, px.y), ViewerBackground(), 3)) << p.x << ", " << p.y;
            }
            for (const TVec4& p : {TVec4{0.7f * scale, 0, 0, 1}, TVec4{0, 0.7f * scale, 0, 1}}) {
                const TPixel px = PixelOf(rig.Buffer(), p);
                EXPECT_TRUE(Near(PixelAt(frame, px.x, px.y), ViewerBackground(), 3)) << p.x << ", " << p.y;
            }
        }
    }
}

// The merge page's pair: a cube and a dodecahedron side by side, each in its emission colour,
// seen from 30 units along +Z with a light above.
TEST_F(PolyhedronRenderTest, MergePagePairShowsBothSolidsInTheirEmissionColours) {
    TSceneRig rig(200, 200);
    rig.Camera().Position()->SetAsPoint(0, 0, 30);
    rig.Camera().SetFocalLength(50);
    rig.Camera().SetDepthOfView(100);
    rig.Light().Position()->SetAsPoint(0, 100, 0);
    auto* group = rig.Add<TGLDummyCube>();
    auto* cube = rig.Add<TGLCube>(group);
    // The emission colour is set through the concrete material type.
    dynamic_cast<TGLMaterial*>(cube->Material())->FrontProperties()->Emission()->SetColorVector(
        {0.8f, 0.498039f, 0.196078f, 1});
    cube->Position()->SetAsPoint(-0.55f, -0.55f, 0);
    auto* dodecahedron = rig.Add<TGLDodecahedron>(group);
    dynamic_cast<TGLMaterial*>(dodecahedron->Material())->FrontProperties()->Emission()->SetColorVector(
        {0.36f, 0.2f, 0.09f, 1});
    dodecahedron->Position()->SetAsPoint(0.55f, -0.55f, 0);
    const TRGBAImage frame = rig.Render("polyhedron-merge-page-pair");
    // Samples half a unit in front of each solid's centre along +Z, towards the camera.
    const TPixel cubeAt = PixelOf(rig.Buffer(), {-0.55f, -0.55f, 0.5f, 1});
    const TPixel dodecaAt = PixelOf(rig.Buffer(), {0.55f, -0.55f, 0.5f, 1});
    const TRGB c = PixelAt(frame, cubeAt.x, cubeAt.y);
    const TRGB d = PixelAt(frame, dodecaAt.x, dodecaAt.y);
    // Emission plus the lit ambient: at least the emission, red above green above blue.
    EXPECT_GE(c.r, 200) << c;
    EXPECT_GE(d.r, 90) << d;
    EXPECT_GT(d.r, d.g) << d;
    EXPECT_GT(d.g, d.b) << d;
    // The emissions differ by about 112 in red, so even with added ambient the cube stays well
    // over 60 redder.
    EXPECT_GT(c.r - d.r, 60) << c << " " << d;
    // The point above and between the two solids must show only the background.
    const TPixel between = PixelOf(rig.Buffer(), {0, 0.4f, 0, 1});
    EXPECT_TRUE(Near(PixelAt(frame, between.x, between.y), ViewerBackground(), 3));
}

} // namespace
} // namespace vantor::test
