// Plane, sprite, points, polygon and vertex-list mesh through real OpenGL: the primitives, texture
// coordinates and colours they send, and what degenerate settings leave out.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "context/GLState.h"
#include "context/XOpenGL.h"
#include "objects/GLGeomObjects.h"
#include "objects/GLMesh.h"
#include "objects/GLObjects.h"
#include "scene/RenderContextInfo.h"
#include "support/PrimitiveCapture.h"
#include "support/SceneRig.h"

namespace vantor::test {
namespace {

class FlatObjectsRenderTest : public GLTest {};

// What the object's EmitGeometry sends (texture coordinates to the main unit), after an optional change of the modelview.
std::vector<TCapturedPrimitive> Emit(TGLBaseSceneObject& object, const std::function<void()>& before = {}) {
    return CapturePrimitives([&] {
        TGLStateCache states;
        TRenderContextInfo rci{};
        rci.States = &states;
        if (before) before();
        TexCoordDispatch.MapTexCoordsMain();
        object.EmitGeometry(rci);
        TexCoordDispatch.MapTexCoordsNull();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
}

// Component-wise bounds of every vertex (or texture coordinate) sent.
struct TBounds {
    TVec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    void Add(const TVec3& p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
};

TBounds PointBounds(const std::vector<TCapturedPrimitive>& primitives) {
    TBounds b;
    for (const auto& p : primitives)
        for (const TVec3& q : p.Points) b.Add(q);
    return b;
}

TBounds TexBounds(const std::vector<TCapturedPrimitive>& primitives) {
    TBounds b;
    for (const auto& p : primitives)
        for (const TVec4& t : p.TexCoords) b.Add({t.x, t.y, 0});
    return b;
}

void ExpectBounds(const TBounds& b, const TVec3& lo, const TVec3& hi, float tolerance = 0.02f) {
    EXPECT_NEAR(b.lo.x, lo.x, tolerance);
    EXPECT_NEAR(b.lo.y, lo.y, tolerance);
    EXPECT_NEAR(b.lo.z, lo.z, tolerance);
    EXPECT_NEAR(b.hi.x, hi.x, tolerance);
    EXPECT_NEAR(b.hi.y, hi.y, tolerance);
    EXPECT_NEAR(b.hi.z, hi.z, tolerance);
}

TVec3 Facing(const TCapturedPrimitive& p) { return TriangleNormal(p.Points[0], p.Points[1], p.Points[2]); }

TEST_F(FlatObjectsRenderTest, PlaneQuadAndTiles) {
    TGLPlane plane(nullptr);
    auto quad = Emit(plane);
    ASSERT_EQ(quad.size(), 2u);
    ExpectBounds(PointBounds(quad), {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0});
    ExpectBounds(TexBounds(quad), {0, 0, 0}, {1, 1, 0}, 1e-5f);
    for (const auto& p : quad) EXPECT_GT(Facing(p).z, 0.99f);

    // Two strips of ten vertices: eight triangles each, texture 0..4 across and 0..2 up.
    plane.SetStyle({psTileTexture});
    plane.SetXTiles(4);
    plane.SetYTiles(2);
    plane.SetWidth(8);
    auto tiles = Emit(plane);
    ASSERT_EQ(tiles.size(), 16u);
    ExpectBounds(PointBounds(tiles), {-4, -0.5f, 0}, {4, 0.5f, 0});
    ExpectBounds(TexBounds(tiles), {0, 0, 0}, {4, 2, 0}, 1e-5f);
    // Texture follows position: s = (x + 4) / 2 on every vertex.
    for (const auto& p : tiles)
        for (std::size_t k = 0; k < p.Points.size(); ++k) EXPECT_NEAR(p.TexCoords[k].x, (p.Points[k].x + 4) / 2, 0.02f);

    // Offsets and scope move the texture window; no tiles, no grid.
    plane.SetStyle({psSingleQuad, psTileTexture});
    plane.SetXOffset(0.5f);
    plane.SetYScope(0.25f);
    ExpectBounds(TexBounds(Emit(plane)), {0.5f, 0, 0}, {4.5f, 0.5f, 0}, 1e-5f);
    plane.SetStyle({psTileTexture});
    plane.SetXTiles(0);
    EXPECT_TRUE(Emit(plane).empty());
}

// A tile count far past any texture's needs (up to the largest the form can carry) still ends
// the frame: the grid stops at 512 cells a side, and the texture still runs over every tile.
TEST_F(FlatObjectsRenderTest, PlaneWithHugeTileCountsDrawsABoundedGrid) {
    struct TRow {
        const char* name;
        std::uint32_t xTiles, yTiles;
        std::size_t strips, verticesPerStrip;
    };
    const TRow rows[] = {
        {"many columns", 100000, 1, 1, 2 * 513},
        {"many rows", 1, 100000, 512, 2 * 2},
        {"largest column count", 4294967295u, 1, 1, 2 * 513},
        {"largest row count", 1, 4294967295u, 512, 2 * 2},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TGLPlane plane(nullptr);
        plane.SetStyle({psTileTexture});
        plane.SetXTiles(row.xTiles);
        plane.SetYTiles(row.yTiles);
        std::size_t vertices = 0;
        const auto grid = Emit(plane);
        for (const auto& p : grid) vertices += p.Points.size();
        // Each strip of v vertices arrives as v - 2 triangles.
        EXPECT_EQ(grid.size(), row.strips * (row.verticesPerStrip - 2));
        EXPECT_EQ(vertices, 3 * grid.size());
        ExpectBounds(PointBounds(grid), {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0});
        const TBounds tex = TexBounds(grid);
        EXPECT_FLOAT_EQ(tex.hi.x, float(row.xTiles));
        EXPECT_FLOAT_EQ(tex.hi.y, float(row.yTiles));
    }
}

TEST_F(FlatObjectsRenderTest, SpriteFacesTheViewerWhateverTheObjectsTurn) {
    TGLSprite sprite(nullptr);
    sprite.SetWidth(2);
    sprite.SetHeight(1);
    for (float angle : {0.0f, 35.0f, 90.0f, 160.0f}) {
        SCOPED_TRACE(angle);
        auto quad = Emit(sprite, [angle] {
            glRotatef(angle, 0.3f, 1, 0.2f);
            glScalef(1.5f, 1.5f, 1.5f);
        });
        ASSERT_EQ(quad.size(), 2u);
        // Upright on screen at the object's depth, facing the eye, scaled with the object.
        ExpectBounds(PointBounds(quad), {-1.5f, -0.75f, 0}, {1.5f, 0.75f, 0});
        for (const auto& p : quad) EXPECT_GT(Facing(p).z, 0.99f);
    }
    // Right side s = 1, unless mirrored.
    auto rightS = [&sprite] {
        for (const auto& p : Emit(sprite))
            for (std::size_t k = 0; k < p.Points.size(); ++k)
                if (p.Points[k].x > 0.9f) return p.TexCoords[k].x;
        return -1.0f;
    };
    EXPECT_NEAR(rightS(), 1, 1e-5f);
    sprite.SetMirrorU(true);
    EXPECT_NEAR(rightS(), 0, 1e-5f);
    // A quarter turn about the viewing axis stands it upright.
    sprite.SetRotation(90);
    ExpectBounds(PointBounds(Emit(sprite)), {-0.5f, -1, 0}, {0.5f, 1, 0});
}

TEST_F(FlatObjectsRenderTest, PointsPositionsAndColours) {
    TGLPoints points(nullptr);
    auto origin = Emit(points);
    ASSERT_EQ(origin.size(), 1u);
    EXPECT_EQ(origin[0].Kind, TPrimitiveKind::Point);
    EXPECT_NEAR(Vec3Length(origin[0].Points[0]), 0, 0.2f);
    EXPECT_NEAR(origin[0].Colors[0].y, 1, 1e-3f);

    points.PointPositions().Add(1, 2, 0);
    points.PointPositions().Add(-3, 1, 0);
    points.PointPositions().Add(2, -2, 0);
    points.PointColors().Add(TVec4{1, 0, 0, 1});
    auto single = Emit(points);
    ASSERT_EQ(single.size(), 3u);
    for (const auto& p : single) EXPECT_NEAR(p.Colors[0].y, 0, 1e-3f);
    points.PointColors().Add(TVec4{0, 0, 1, 1});
    auto two = Emit(points);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two[0].Points[0].x, 1, 0.2f);
    EXPECT_NEAR(two[1].Points[0].x, -3, 0.2f);
    EXPECT_NEAR(two[0].Colors[0].x, 1, 1e-3f);
    EXPECT_NEAR(two[1].Colors[0].z, 1, 1e-3f);

    // Every style draws and leaves the attribute stack balanced; a size that is not positive draws
    // nothing.
    for (TGLPointStyle style : {psSquare, psRound, psSmooth, psSmoothAdditive, psSquareAdditive}) {
        points.SetStyle(style);
        CapturePrimitives([&points] {
            TRenderContextInfo rci{};
            points.EmitGeometry(rci);
            GLint depth = 0;
            glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
            EXPECT_EQ(depth, 0);
            GLboolean array = GL_TRUE;
            glGetBooleanv(GL_VERTEX_ARRAY, &array);
            EXPECT_FALSE(array);
        });
    }
    for (float size : {0.0f, -2.0f}) {
        points.SetSize(size);
        EXPECT_TRUE(Emit(points).empty()) << size;
    }
}

TEST_F(FlatObjectsRenderTest, PolygonTopAndBottom) {
    TGLPolygon polygon(nullptr);
    polygon.Nodes()->AddNode({0, 0, 0});
    polygon.Nodes()->AddNode({2, 0, 0});
    EXPECT_TRUE(Emit(polygon).empty()) << "two nodes";
    polygon.Nodes()->AddNode({2, 2, 0});
    polygon.Nodes()->AddNode({0, 2, 0});
    auto both = Emit(polygon);
    ASSERT_EQ(both.size(), 4u);
    EXPECT_GT(Facing(both[0]).z, 0.99f);
    EXPECT_LT(Facing(both[3]).z, -0.99f);
    ExpectBounds(PointBounds(both), {0, 0, 0}, {2, 2, 0});
    // Texture coordinates are the vertices' x and y.
    ExpectBounds(TexBounds(both), {0, 0, 0}, {2, 2, 0}, 1e-4f);
    polygon.SetParts({ppBottom});
    for (const auto& p : Emit(polygon)) EXPECT_LT(Facing(p).z, -0.99f);

    // A curved outline: many more triangles, still inside the nodes' hull.
    polygon.SetParts({ppTop});
    polygon.SetSplineMode(lsmCubicSpline);
    auto curved = Emit(polygon);
    EXPECT_GT(curved.size(), 20u);

    // A bow tie (self-intersecting) and coincident nodes are filled without an error.
    TGLPolygon bowTie(nullptr);
    for (const TVec3& p : {TVec3{0, 0, 0}, TVec3{2, 2, 0}, TVec3{2, 0, 0}, TVec3{0, 2, 0}}) bowTie.Nodes()->AddNode(p);
    EXPECT_FALSE(Emit(bowTie).empty());
    TGLPolygon stacked(nullptr);
    for (int i = 0; i < 4; ++i) stacked.Nodes()->AddNode({1, 1, 0});
    for (const auto& p : Emit(stacked))
        for (const TVec3& q : p.Points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

TEST_F(FlatObjectsRenderTest, MeshSendsItsRecordsAsOnePrimitive) {
    TGLMesh mesh(nullptr);
    auto triangle = Emit(mesh);
    ASSERT_EQ(triangle.size(), 1u);
    ExpectBounds(PointBounds(triangle), {0, 0, 0}, {1, 1, 1});

    // Four records of a square in each mode; colours come from the records when they are sent.
    TGLMesh square(nullptr);
    square.VertexData().Clear();
    const TVec3 corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const TVec3& c : corners) square.VertexData().AddVertex(c, {0, 0, 1}, {c.x, c.y}, {0, 1, 0, 1});
    const struct {
        TMeshMode mode;
        std::size_t triangles;
    } modes[] = {{mmTriangleStrip, 2}, {mmTriangleFan, 2}, {mmTriangles, 1}, {mmQuadStrip, 2},
                 {mmQuads, 2},         {mmPolygon, 2}};
    for (const auto& m : modes) {
        SCOPED_TRACE(static_cast<int>(m.mode));
        square.SetMode(m.mode);
        EXPECT_EQ(Emit(square).size(), m.triangles);
    }
    square.SetMode(mmQuads);
    for (TVertexMode vm : {vmV, vmVN, vmVNC, vmVNCT, vmVNT, vmVT}) {
        SCOPED_TRACE(static_cast<int>(vm));
        square.SetVertexMode(vm);
        const auto quad = Emit(square, [] { glColor4f(1, 0, 0, 1); });
        ASSERT_EQ(quad.size(), 2u);
        ExpectBounds(PointBounds(quad), {0, 0, 0}, {1, 1, 0});
        const bool colored = vm == vmVNC || vm == vmVNCT || vm == vmVNT;
        EXPECT_NEAR(quad[0].Colors[0].y, colored ? 1 : 0, 1e-3f);
        const bool textured = vm == vmVNCT || vm == vmVNT || vm == vmVT;
        if (textured) ExpectBounds(TexBounds(quad), {0, 0, 0}, {1, 1, 0}, 1e-5f);
    }
}

// Points are drawn when the sphere about their object's centre lies outside the view; a mesh
// with the same drawing is culled.
TEST_F(FlatObjectsRenderTest, PointsAreNeverCulled) {
    TSceneRig rig(256, 256);
    rig.Camera().SetTargetObject(rig.Add<TGLDummyCube>());
    rig.Scene().SetVisibilityCulling(vcObjectBased);
    auto* points = rig.Add<TGLPoints>();
    points->Position()->SetAsPoint(12, 0, 0);
    points->PointPositions().Add(-12, 0, 0);
    points->SetSize(8);
    EXPECT_GT(CountDiffering(rig.Render(), ViewerBackground()), 30);
    points->SetVisible(false);
    auto* mesh = rig.Add<TGLMesh>();
    mesh->Position()->SetAsPoint(12, 0, 0);
    mesh->VertexData().Clear();
    for (const TVec3& p : {TVec3{-13, -1, 0}, TVec3{-11, -1, 0}, TVec3{-12, 1, 0}})
        mesh->VertexData().AddVertex(p, {0, 0, 1}, {0, 0}, {0, 0, 0, 1});
    EXPECT_EQ(CountDiffering(rig.Render(), ViewerBackground()), 0);
    rig.Scene().SetVisibilityCulling(vcNone);
    EXPECT_GT(CountDiffering(rig.Render(), ViewerBackground()), 30);
}

} // namespace
} // namespace vantor::test
