// Solids of revolution, extrusions and multi-polygons through real OpenGL: the strips, caps and
// fills they send, their texture coordinates, and their normals read back as lit colours.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "context/XOpenGL.h"
#include "objects/GLExtrusion.h"
#include "objects/GLMultiPolygon.h"
#include "scene/RenderContextInfo.h"
#include "support/GLTestSupport.h"
#include "support/PrimitiveCapture.h"

namespace vantor::test {
namespace {

class SweptSolidsRenderTest : public GLTest {};

// What EmitGeometry sends. With a light direction, lighting is on with one white directional
// light from there and a white diffuse-only material, so that a vertex's red is max(0, N.L).
std::vector<TCapturedPrimitive> Emit(TGLBaseSceneObject& object, const TVec3* light = nullptr) {
    return CapturePrimitives([&] {
        if (light != nullptr) {
            const GLfloat position[4] = {light->x, light->y, light->z, 0};
            const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            glLightfv(GL_LIGHT0, GL_POSITION, position);
            glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
            glLightfv(GL_LIGHT0, GL_AMBIENT, black);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        }
        TRenderContextInfo rci{};
        TexCoordDispatch.MapTexCoordsMain();
        object.EmitGeometry(rci);
        TexCoordDispatch.MapTexCoordsNull();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
}

TVec3 Facing(const TCapturedPrimitive& p) { return TriangleNormal(p.Points[0], p.Points[1], p.Points[2]); }

TVec3 Centre(const TCapturedPrimitive& p) {
    TVec3 c{0, 0, 0};
    for (const TVec3& q : p.Points) c = Vec3Sum(c, q);
    return Vec3Scaled(c, 1.0f / static_cast<float>(p.Points.size()));
}

float Area(const std::vector<TCapturedPrimitive>& primitives) {
    float sum = 0;
    for (const auto& p : primitives)
        sum += 0.5f * Vec3Length(Vec3Cross(Vec3Diff(p.Points[1], p.Points[0]), Vec3Diff(p.Points[2], p.Points[0])));
    return sum;
}

bool AllFinite(const std::vector<TCapturedPrimitive>& primitives) {
    for (const auto& p : primitives)
        for (const TVec3& q : p.Points)
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return false;
    return true;
}

// The captured vertex nearest to p, with its colour and texture coordinate.
struct TFound {
    TVec3 point;
    TVec4 color, tex;
};
TFound Nearest(const std::vector<TCapturedPrimitive>& primitives, const TVec3& p) {
    TFound best{};
    float distance = 1e9f;
    for (const auto& prim : primitives)
        for (std::size_t k = 0; k < prim.Points.size(); ++k) {
            const float d = Vec3Length(Vec3Diff(prim.Points[k], p));
            if (d < distance) {
                distance = d;
                best = {prim.Points[k], prim.Colors[k], prim.TexCoords[k]};
            }
        }
    return best;
}

// The side of a unit cylinder from y = 0 to 1: one strip of 17 rings, normals out of the axis.
TEST_F(SweptSolidsRenderTest, LatheBandRingsNormalsAndTexture) {
    TGLRevolutionSolid solid(nullptr);
    solid.Nodes()->AddNode({1, 1, 0});
    solid.Nodes()->AddNode({1, 0, 0});
    const TVec3 fromX{1, 0, 0};
    const auto strip = Emit(solid, &fromX);
    ASSERT_EQ(strip.size(), 32u);
    for (const auto& p : strip) {
        const TVec3 c = Centre(p);
        EXPECT_GT(Vec3Dot(Facing(p), {c.x, 0, c.z}), 0) << "wound towards the axis";
        for (const TVec3& q : p.Points) EXPECT_NEAR(std::hypot(q.x, q.z), 1, 1e-3f);
    }
    // At angle 0 both vertices face +X: fully lit; t is 0 at the first node, 1 at the second.
    const TFound top = Nearest(strip, {1, 1, 0}), bottom = Nearest(strip, {1, 0, 0});
    EXPECT_NEAR(top.color.x, 1, 1e-3f);
    EXPECT_NEAR(bottom.color.x, 1, 1e-3f);
    EXPECT_NEAR(top.tex.y, 0, 1e-6f);
    EXPECT_NEAR(bottom.tex.y, 1, 1e-6f);
    // A quarter turn on, the ring faces -Z (the turn carries +X to -Z), unlit, at s = 4/16.
    const TFound quarter = Nearest(strip, {0, 1, -1});
    EXPECT_NEAR(Vec3Length(Vec3Diff(quarter.point, {0, 1, -1})), 0, 2e-3f);
    EXPECT_NEAR(quarter.color.x, 0, 1e-3f);
    EXPECT_NEAR(quarter.tex.x, 0.25f, 1e-5f);
    // The last ring lies 0.1% past the full turn, at s = 1.
    float sMax = 0;
    for (const auto& p : strip)
        for (const TVec4& t : p.TexCoords) sMax = std::max(sMax, t.x);
    EXPECT_NEAR(sMax, 1, 1e-5f);

    // Listed bottom-up the normals point at the axis; with the inside added the band comes twice,
    // the inner (points exchanged) first, facing the axis, lit from -X at angle 0.
    TGLRevolutionSolid flipped(nullptr);
    flipped.Nodes()->AddNode({1, 0, 0});
    flipped.Nodes()->AddNode({1, 1, 0});
    const TVec3 fromMinusX{-1, 0, 0};
    EXPECT_NEAR(Nearest(Emit(flipped, &fromMinusX), {1, 1, 0}).color.x, 1, 1e-3f);
    flipped.SetParts({rspInside, rspOutside});
    const auto both = Emit(flipped, &fromX);
    ASSERT_EQ(both.size(), 64u);
    const std::vector<TCapturedPrimitive> inner(both.begin(), both.begin() + 32);
    EXPECT_NEAR(Nearest(inner, {1, 1, 0}).color.x, 1, 1e-3f);
}

TEST_F(SweptSolidsRenderTest, LatheRisesAndClosesWithItsProfile) {
    TGLRevolutionSolid screw(nullptr);
    screw.Nodes()->AddNode({1, 0.5f, 0});
    screw.Nodes()->AddNode({0.5f, 0, 0});
    screw.Nodes()->AddNode({1, 0, 0});
    screw.SetStopAngle(720);
    screw.SetYOffsetPerTurn(1);
    screw.SetParts({rspOutside, rspStopPolygon});
    const auto primitives = Emit(screw);
    // Two bands of 33 rings (n = 32), then the stop profile, one triangle, two turns up.
    ASSERT_EQ(primitives.size(), 2u * 64 + 1);
    float yMax = -1;
    for (std::size_t i = 0; i + 1 < primitives.size(); ++i)
        for (const TVec3& q : primitives[i].Points) yMax = std::max(yMax, q.y);
    EXPECT_NEAR(yMax, 2.5f, 1e-3f);
    const TCapturedPrimitive& cap = primitives.back();
    float capY = 0;
    for (const TVec3& q : cap.Points) capY = std::max(capY, q.y);
    EXPECT_NEAR(capY, 2.5f, 1e-3f);
    // Ring j is j/16 higher than ring 0: the ring a quarter turn on lies 1/4 up.
    EXPECT_NEAR(Nearest(primitives, {0, 0.25f, -1}).point.y, 0.25f, 1e-3f);

    // A half sweep with both caps: the start cap faces against the turn (+Z at angle 0), the stop
    // cap along it.
    TGLRevolutionSolid half(nullptr);
    half.Nodes()->AddNode({1, 0, 0});
    half.Nodes()->AddNode({2, 0, 0});
    half.Nodes()->AddNode({2, 1, 0});
    half.SetStopAngle(180);
    half.SetParts({rspStartPolygon, rspStopPolygon});
    const auto caps = Emit(half);
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_GT(Facing(caps[0]).z, 0.99f);
    EXPECT_GT(Facing(caps[1]).z, 0.99f);
    EXPECT_LT(Centre(caps[1]).x, 0);
}

TEST_F(SweptSolidsRenderTest, LatheDegenerateInputDrawsNothingOrStaysFinite) {
    const struct {
        const char* name;
        std::vector<TVec3> nodes;
        float start, stop;
        int slices;
        TRevolutionSolidParts parts;
        bool empty;
        float rise = 0;
    } cases[] = {
        {"one node", {{1, 0, 0}}, 0, 360, 16, {rspOutside, rspStartPolygon, rspStopPolygon}, true},
        {"empty sweep", {{1, 0, 0}, {1, 1, 0}}, 90, 90, 16, {rspOutside, rspStartPolygon}, true},
        {"sweep below one step", {{1, 0, 0}, {1, 1, 0}}, 0, 5, 16, {rspOutside}, true},
        // An endless sweep or rise has no sides and no stop cap; the start cap stays.
        {"endless sweep", {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, 0, INFINITY, 16, {rspOutside, rspStartPolygon, rspStopPolygon}, false},
        {"endless rise", {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, 90, 360, 16, {rspOutside, rspStartPolygon, rspStopPolygon}, true, INFINITY},
        {"coincident nodes", {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, 0, 360, 16, {rspOutside, rspStartPolygon}, false},
        {"profile on the axis", {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, 0, 360, 16, {rspOutside, rspStopPolygon}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGLRevolutionSolid solid(nullptr);
        for (const TVec3& p : c.nodes) solid.Nodes()->AddNode(p);
        solid.SetStopAngle(c.stop);
        solid.SetStartAngle(c.start);
        solid.SetSlices(c.slices);
        solid.SetParts(c.parts);
        solid.SetYOffsetPerTurn(c.rise);
        solid.SetNormals(nsSmooth);
        const auto primitives = Emit(solid);
        if (c.empty) {
            EXPECT_TRUE(primitives.empty());
        }
        EXPECT_TRUE(AllFinite(primitives));
    }
}

// A sweep of more steps than a band may hold keeps its sides, drawn in kMaxRings steps. Seen near
// angle 0 on a profile 1000 from the axis, neighbouring rings of a half turn lie
// π · 1000 / (kMaxRings · 0.999) apart.
TEST_F(SweptSolidsRenderTest, LatheWithMoreStepsThanABandHoldsKeepsItsSides) {
    TGLRevolutionSolid solid(nullptr);
    solid.Nodes()->AddNode({1000, 1, 0});
    solid.Nodes()->AddNode({1000, 0, 0});
    solid.SetStopAngle(180);
    solid.SetSlices(1 << 30);
    const auto near = CapturePrimitives([&] {
        glTranslatef(-1000, 0, 0);
        TRenderContextInfo rci{};
        solid.EmitGeometry(rci);
    });
    std::vector<float> zs;
    for (const auto& p : near)
        for (const TVec3& q : p.Points)
            if (q.y > 0.5f && std::fabs(q.z) < 9.9f) zs.push_back(q.z);
    std::sort(zs.begin(), zs.end());
    zs.erase(std::unique(zs.begin(), zs.end(), [](float a, float b) { return std::fabs(a - b) < 1e-3f; }), zs.end());
    ASSERT_GT(zs.size(), 100u);
    std::vector<float> gaps;
    for (std::size_t i = 1; i < zs.size(); ++i) gaps.push_back(zs[i] - zs[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    const float expected = std::numbers::pi_v<float> * 1000 / (TGLRevolutionSolid::kMaxRings * 0.999f);
    EXPECT_NEAR(gaps[gaps.size() / 2], expected, expected * 0.01f);
}

void AddSquare(TGLContourNodes& nodes, float x0, float y0, float size) {
    nodes.AddNode({x0, y0, 0});
    nodes.AddNode({x0 + size, y0, 0});
    nodes.AddNode({x0 + size, y0 + size, 0});
    nodes.AddNode({x0, y0 + size, 0});
}

// The lit red of the wall triangles whose centre lies at x (all the same; -1 when there is none).
float WallRed(const std::vector<TCapturedPrimitive>& primitives, float x) {
    float red = -1;
    for (const auto& p : primitives) {
        if (std::fabs(Centre(p).x - x) > 1e-3f) continue;
        for (const TVec4& c : p.Colors) {
            if (red >= 0 && std::fabs(c.x - red) > 1e-3f) return -2;
            red = c.x;
        }
    }
    return red;
}

TEST_F(SweptSolidsRenderTest, ExtrudedSquareWallsFaceOutwards) {
    TGLExtrusionSolid box(nullptr);
    AddSquare(*box.ContourNodes(0), 0, 0, 1);
    const TVec3 fromX{1, 0, 0};
    const auto walls = Emit(box, &fromX);
    ASSERT_EQ(walls.size(), 8u);
    for (const auto& p : walls) {
        const TVec3 c = Centre(p);
        EXPECT_GT(Vec3Dot(Facing(p), {c.x - 0.5f, c.y - 0.5f, 0}), 0);
        for (const TVec3& q : p.Points) EXPECT_TRUE(std::fabs(q.z) < 1e-3f || std::fabs(q.z - 1) < 1e-3f);
    }
    // The wall at x = 1 faces +X (lit), the one at x = 0 faces -X (dark).
    EXPECT_NEAR(WallRed(walls, 1), 1, 1e-3f);
    EXPECT_NEAR(WallRed(walls, 0), 0, 1e-3f);
    // Along Z, s runs from 0 at the outline to 1 at the top.
    EXPECT_NEAR(Nearest(walls, {1, 0, 1}).tex.x, 1, 1e-5f);

    // More stacks make more rows. A negative height extrudes down as the mirror image: walls
    // wound towards the inside, and their normals turned with them.
    box.SetStacks(3);
    box.SetHeight(-2);
    const auto down = Emit(box, &fromX);
    ASSERT_EQ(down.size(), 4u * 6);
    for (const auto& p : down) {
        const TVec3 c = Centre(p);
        EXPECT_LE(c.z, 0);
        EXPECT_LT(Vec3Dot(Facing(p), {c.x - 0.5f, c.y - 0.5f, 0}), 0);
    }
    EXPECT_NEAR(WallRed(down, 1), 0, 1e-3f);
    EXPECT_NEAR(WallRed(down, 0), 1, 1e-3f);
}

TEST_F(SweptSolidsRenderTest, ExtrusionCapsAndDegenerateContours) {
    TGLExtrusionSolid solid(nullptr);
    AddSquare(*solid.ContourNodes(0), 0, 0, 2);
    AddSquare(*solid.ContourNodes(1), 0.5f, 0.5f, 1);
    solid.SetParts({espStartPolygon, espStopPolygon});
    solid.SetHeight(0.5f);
    const auto caps = Emit(solid);
    // Each cap is the frame, area 3: the top at Z = Height facing +Z, the bottom at 0 facing -Z.
    float top = 0, bottom = 0;
    for (const auto& p : caps) {
        const TVec3 c = Centre(p);
        EXPECT_FALSE(c.x > 0.5f && c.x < 1.5f && c.y > 0.5f && c.y < 1.5f) << "filled hole";
        if (Facing(p).z > 0.99f) {
            EXPECT_NEAR(c.z, 0.5f, 1e-3f);
            top += Area({p});
        } else {
            EXPECT_LT(Facing(p).z, -0.99f);
            EXPECT_NEAR(c.z, 0, 1e-3f);
            bottom += Area({p});
        }
    }
    EXPECT_NEAR(top, 3, 1e-3f);
    EXPECT_NEAR(bottom, 3, 1e-3f);

    // Height 0: no walls, both caps at Z = 0.
    solid.SetParts({espOutside, espInside, espStartPolygon, espStopPolygon});
    solid.SetHeight(0);
    const auto flat = Emit(solid);
    EXPECT_NEAR(Area(flat), 6, 1e-3f);
    for (const auto& p : flat)
        for (const TVec3& q : p.Points) EXPECT_NEAR(q.z, 0, 1e-3f);

    // Contour 0 with two nodes: nothing at all, caps included; coincident nodes stay finite.
    TGLExtrusionSolid line(nullptr);
    line.ContourNodes(0)->AddNode({0, 0, 0});
    line.ContourNodes(0)->AddNode({1, 0, 0});
    line.SetParts({espOutside, espStartPolygon, espStopPolygon});
    EXPECT_TRUE(Emit(line).empty());
    TGLExtrusionSolid stacked(nullptr);
    for (int i = 0; i < 4; ++i) stacked.ContourNodes(0)->AddNode({1, 1, 0});
    stacked.SetParts({espOutside, espStartPolygon});
    EXPECT_TRUE(AllFinite(Emit(stacked)));
}

// Stacks past what the walls may hold, up to the largest count, still end the frame: a square's
// walls get kMaxWallQuads / 4 rows, so on a tall extrusion the first row ends at Height / 65536
// (only the rows near the outline are inside the capture).
TEST_F(SweptSolidsRenderTest, ExtrusionWithHugeStackCountsDrawsBoundedRows) {
    for (int stacks : {10000000, 2147483647}) {
        SCOPED_TRACE(stacks);
        TGLExtrusionSolid box(nullptr);
        AddSquare(*box.ContourNodes(0), 0, 0, 1);
        box.SetHeight(1e5f);
        box.SetStacks(stacks);
        float firstRow = 1e9f;
        for (const auto& p : Emit(box))
            for (const TVec3& q : p.Points)
                if (q.z > 1e-3f) firstRow = std::min(firstRow, q.z);
        EXPECT_NEAR(firstRow, 1e5f / (TGLExtrusionSolid::kMaxWallQuads / 4), 1e-2f);
    }
}

// Walls of a loop keep t with their positions: the closing wall runs from t = 1 back to 0.
TEST_F(SweptSolidsRenderTest, ExtrusionTextureAlongTheOutline) {
    TGLExtrusionSolid box(nullptr);
    AddSquare(*box.ContourNodes(0), 0, 0, 1);
    const auto walls = Emit(box);
    ASSERT_EQ(walls.size(), 8u);
    std::vector<float> ts;
    for (const auto& p : walls)
        for (const TVec4& t : p.TexCoords) ts.push_back(t.y);
    for (float expected : {0.0f, 1.0f / 3, 2.0f / 3, 1.0f})
        EXPECT_TRUE(std::any_of(ts.begin(), ts.end(), [expected](float t) { return std::fabs(t - expected) < 1e-5f; }))
            << expected;
    // The last two triangles are the closing wall: t 1 and 0 only.
    for (std::size_t i = 6; i < 8; ++i)
        for (const TVec4& t : walls[i].TexCoords) EXPECT_TRUE(std::fabs(t.y) < 1e-5f || std::fabs(t.y - 1) < 1e-5f);
}

TEST_F(SweptSolidsRenderTest, MultiPolygonFillsAFrameOnBothSides) {
    TGLMultiPolygon frame(nullptr);
    AddSquare(*frame.ContourNodes(0), 0, 0, 2);
    AddSquare(*frame.ContourNodes(1), 0.5f, 0.5f, 1);
    const auto both = Emit(frame);
    float up = 0, down = 0;
    for (const auto& p : both) {
        const TVec3 c = Centre(p);
        EXPECT_FALSE(c.x > 0.5f && c.x < 1.5f && c.y > 0.5f && c.y < 1.5f) << "filled hole";
        (Facing(p).z > 0 ? up : down) += Area({p});
        // Texture coordinates are the vertices' x and y.
        for (std::size_t k = 0; k < p.Points.size(); ++k) EXPECT_NEAR(p.TexCoords[k].x, p.Points[k].x, 2e-3f);
    }
    EXPECT_NEAR(up, 3, 1e-3f);
    EXPECT_NEAR(down, 3, 1e-3f);
    frame.SetParts({ppBottom});
    for (const auto& p : Emit(frame)) EXPECT_LT(Facing(p).z, 0);

    TGLMultiPolygon line(nullptr);
    line.ContourNodes(0)->AddNode({0, 0, 0});
    line.ContourNodes(0)->AddNode({1, 1, 0});
    EXPECT_TRUE(Emit(line).empty());
}

} // namespace
} // namespace vantor::test
