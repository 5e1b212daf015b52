// Line objects through real OpenGL: the segments each path mode sends, node markers, node
// colours along the line, and the line style in the picture.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "context/GLState.h"
#include "objects/GLLines.h"
#include "scene/RenderContextInfo.h"
#include "support/PrimitiveCapture.h"
#include "support/SceneRig.h"
#include "support/WindowPoints.h"

namespace vantor::test {
namespace {

// Builds line objects from node lists and checks them through real OpenGL, either by capturing the
// primitives that EmitGeometry sends or by rendering a scene and sampling pixels. Each test sets
// nodes, spline mode, division, knots, node aspect or options before emitting, and counts or
// locates the captured line and polygon primitives. The line counts follow the mode: cubic splines
// send division segments per node interval, while the Bezier curve sends division segments for the
// whole curve. Node markers add their own lines or polygons on top of the path. Colour tests read
// per-vertex colours from the capture, and the translucency test compares framebuffer pixels
// against the viewer background.
class LinesRenderTest : public GLTest {};

// Runs EmitGeometry inside CapturePrimitives with a fresh state cache that the render context
// points to, so each call starts from an empty cache and returns only what that emission sent.
std::vector<TCapturedPrimitive> Emit(TGLLines& lines) {
    return CapturePrimitives([&lines] {
        TGLStateCache states;
        TRenderContextInfo rci{};
        rci.States = &states;
        lines.EmitGeometry(rci);
    });
}

// Compares each axis separately within 0.01, which is loose enough for the float error of curve
// sampling.
void ExpectPoint(const TVec3& p, const TVec3& expected) {
    EXPECT_NEAR(p.x, expected.x, 0.01f);
    EXPECT_NEAR(p.y, expected.y, 0.01f);
    EXPECT_NEAR(p.z, expected.z, 0.01f);
}

// The expected counts come from the mode: three nodes in cubic mode give 2 intervals × division,
// so 1 gives 2 and 10 gives 20. Cube markers on two nodes give 2 × 12 edges, and dodecahedron
// markers give 2 × 36 triangles, one line joining the nodes.
TEST_F(LinesRenderTest, EachPathModeSendsItsSegments) {
    const struct {
        const char* name;
        std::vector<TVec3> nodes;
        TLineSplineMode mode;
        int division;
        TLineNodesAspect aspect;
        int lines, polygons;
    } cases[] = {
        {"one node: not even a marker", {{1, 1, 0}}, lsmLines, 10, lnaAxes, 0, 0},
        {"polyline", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, lsmLines, 10, lnaInvisible, 2, 0},
        {"segments pair the nodes", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, lsmSegments, 10, lnaInvisible, 1, 0},
        {"the unpaired node keeps its axes marker", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, lsmSegments, 10, lnaAxes,
         1 + 3 * 6, 0},
        {"cubic spline, division 1", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, lsmCubicSpline, 1, lnaInvisible, 2, 0},
        {"cubic spline, division 10", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, lsmCubicSpline, 10, lnaInvisible, 20, 0},
        {"Bezier curve", {{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}}, lsmBezierSpline, 10, lnaInvisible, 10, 0},
        {"NURBS without knots: markers only", {{0, 0, 0}, {1, 0, 0}}, lsmNURBSCurve, 10, lnaCube, 2 * 12, 0},
        {"dodecahedron markers", {{0, 0, 0}, {1, 0, 0}}, lsmLines, 10, lnaDodecahedron, 1, 2 * 36},
    };
    // Every case builds a new TGLLines, so no setting carries over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGLLines lines(nullptr);
        for (const TVec3& p : c.nodes) lines.AddNode(p.x, p.y, p.z);
        lines.SetSplineMode(c.mode);
        lines.SetDivision(c.division);
        lines.SetNodesAspect(c.aspect);
        const auto primitives = Emit(lines);
        EXPECT_EQ(CountKind(primitives, TPrimitiveKind::Line), c.lines);
        EXPECT_EQ(CountKind(primitives, TPrimitiveKind::Polygon), c.polygons);
    }
}

// Three nodes in cubic mode with the default division give 20 segments, 10 per interval, so the
// end of segment 9 (the tenth point) lands on the middle node.
TEST_F(LinesRenderTest, CurvesPassWhereTheyShould) {
    TGLLines spline(nullptr);
    spline.SetNodesAspect(lnaInvisible);
    for (const TVec3& p : {TVec3{0, 0, 0}, TVec3{1, 0, 0}, TVec3{1, 1, 0}}) spline.AddNode(p.x, p.y, p.z);
    spline.SetSplineMode(lsmCubicSpline);
    auto lines = Emit(spline);
    ASSERT_EQ(lines.size(), 20u);
    ExpectPoint(lines[0].Points[0], {0, 0, 0});
    ExpectPoint(lines[9].Points[1], {1, 0, 0});  // point 10: the middle node
    ExpectPoint(lines[19].Points[1], {1, 1, 0});

    // The Bezier curve meets only its first and last control points.
    TGLLines bezier(nullptr);
    bezier.SetNodesAspect(lnaInvisible);
    for (const TVec3& p : {TVec3{0, 0, 0}, TVec3{1, 2, 0}, TVec3{2, 2, 0}, TVec3{3, 0, 0}})
        bezier.AddNode(p.x, p.y, p.z);
    bezier.SetSplineMode(lsmBezierSpline);
    lines = Emit(bezier);
    ASSERT_EQ(lines.size(), 10u);
    ExpectPoint(lines[0].Points[0], {0, 0, 0});
    // At u = 0.5 the cubic Bezier point is (P0 + 3·P1 + 3·P2 + P3) / 8, that is x = (0 + 3 + 6 +
    // 3) / 8 = 1.5 and y = (0 + 6 + 6 + 0) / 8 = 1.5. Segment 4 ends at the fifth of ten samples.
    ExpectPoint(lines[4].Points[1], {1.5f, 1.5f, 0});  // u = 0.5
    ExpectPoint(lines[9].Points[1], {3, 0, 0});
    // 1.5 is the curve's highest y, by symmetry at u = 0.5, so no sampled end may rise above it
    // plus a margin; a curve through the inner control points would reach y = 2.
    for (const auto& line : lines) EXPECT_LT(line.Points[1].y, 1.6f);
}

// A NURBS curve takes (knots - order) nodes as control points; knots asking for more nodes than
// there are draw nothing.
TEST_F(LinesRenderTest, NurbsCurveUsesTheNodesItsKnotsServe) {
    // One object is reused for all three cases; only the knot vector changes between them.
    TGLLines lines(nullptr);
    lines.SetNodesAspect(lnaInvisible);
    for (const TVec3& p : {TVec3{-1, 0, 0}, TVec3{0, 1, 0}, TVec3{1, 0, 0}, TVec3{3, 2, 0}}) lines.AddNode(p.x, p.y, p.z);
    lines.SetSplineMode(lsmNURBSCurve);
    lines.SetCurveOrder(3);
    lines.SetSamplingTolerance(5);
    const struct {
        const char* name;
        std::vector<float> knots;
        TVec3 last;  // end of the curve; unused when nothing is drawn
        bool drawn;
    } cases[] = {
        {"fewer knots: the first three nodes", {0, 0, 0, 1, 1, 1}, {1, 0, 0}, true},
        {"knots for every node", {0, 0, 0, 0.5f, 1, 1, 1}, {3, 2, 0}, true},
        {"one control point more than there are", {0, 0, 0, 0, 1, 1, 1, 1}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With order 3, the control point count is knots minus 3: 6 knots use 3 nodes, 7 use all
        // 4, and 8 would need 5 of the 4 nodes.
        lines.KnotVector() = c.knots;
        const auto primitives = Emit(lines);
        if (!c.drawn) {
            EXPECT_EQ(primitives.size(), 0u);
            continue;
        }
        ASSERT_GT(CountKind(primitives, TPrimitiveKind::Line), 1);
        // The knots repeat their first value three times, so the clamped curve starts exactly on
        // the first control point, and it ends on the last one it uses.
        ExpectPoint(primitives.front().Points[0], {-1, 0, 0});
        ExpectPoint(primitives.back().Points[1], c.last);
    }
}

TEST_F(LinesRenderTest, NodeColoursBlendAlongTheLine) {
    TGLLines lines(nullptr);
    lines.SetNodesAspect(lnaInvisible);
    lines.AddNode(0, 0, 0);
    lines.AddNode(2, 0, 0);
    lines.Nodes()->Items(0)->Color()->SetColorVector({1, 0, 0, 1});
    lines.SetSplineMode(lsmCubicSpline);
    lines.SetOptions({loUseNodeColorForLines});
    const auto primitives = Emit(lines);
    ASSERT_EQ(primitives.size(), 10u);
    // Two nodes in cubic mode give 10 segments, so the end of segment 4 sits half-way. There red
    // from node 0 and the second node's blue each blend to 0.5.
    const TVec4 first = primitives[0].Colors[0], middle = primitives[4].Colors[1], last = primitives[9].Colors[1];
    EXPECT_NEAR(first.x, 1, 0.01f);
    EXPECT_NEAR(first.z, 0, 0.01f);
    EXPECT_NEAR(middle.x, 0.5f, 0.01f);
    EXPECT_NEAR(middle.z, 0.5f, 0.01f);
    EXPECT_NEAR(last.x, 0, 0.01f);
    EXPECT_NEAR(last.z, 1, 0.01f);
    // Without the option the line keeps its line colour.
    lines.SetOptions({});
    const auto plain = Emit(lines);
    // Without the option every vertex takes the line colour, which this test expects to have green
    // at 1.
    EXPECT_NEAR(plain[0].Colors[0].y, 1, 0.01f);
}

// A half-transparent line blends with what lies behind it without AntiAliased; an opaque one
// covers it.
TEST_F(LinesRenderTest, TranslucentLineColourBlends) {
    // The opaque line runs at y = 0.5 and the half-transparent one at y = -0.5, both across x from
    // -2 to 2.
    TSceneRig rig(128, 128);
    auto* opaque = rig.Add<TGLLines>();
    auto* translucent = rig.Add<TGLLines>();
    for (auto [lines, y, alpha] : {std::tuple{opaque, 0.5f, 1.0f}, std::tuple{translucent, -0.5f, 0.5f}}) {
        lines->SetNodesAspect(lnaInvisible);
        lines->AddNode(-2, y, 0);
        lines->AddNode(2, y, 0);
        // Width 5 keeps the pixel sampled at the line's centre well inside the drawn line.
        lines->SetLineWidth(5);
        lines->LineColor()->SetColorVector({1, 0, 0, alpha});
    }
    const TRGBAImage frame = rig.Render("lines-translucent");
    const TRGB bg = ViewerBackground();
    const TPixel o = PixelOf(rig.Buffer(), {0, 0.5f, 0, 1});
    const TPixel t = PixelOf(rig.Buffer(), {0, -0.5f, 0, 1});
    EXPECT_TRUE(Near(PixelAt(frame, o.x, o.y), {255, 0, 0}, 2)) << PixelAt(frame, o.x, o.y);
    // Alpha 0.5 mixes half the source with half the background per channel: with a background red
    // of 200 the expected red is (255 + 200) / 2 = 227, and green and blue are halved.
    EXPECT_TRUE(Near(PixelAt(frame, t.x, t.y), {(255 + bg.r) / 2, bg.g / 2, bg.b / 2}, 3))
        << PixelAt(frame, t.x, t.y) << " over " << bg;
}

} // namespace
} // namespace vantor::test
