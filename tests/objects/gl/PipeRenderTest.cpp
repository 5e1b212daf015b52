// The pipe through real OpenGL: the fans and strips it sends, their winding, node colours and
// factors, and the scene-rotation page's pipe in the picture.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "objects/GLExtrusion.h"
#include "scene/RenderContextInfo.h"
#include "support/PrimitiveCapture.h"
#include "support/SceneRig.h"
#include "support/WindowPoints.h"

namespace vantor::test {
namespace {

class PipeRenderTest : public GLTest {};

std::vector<TCapturedPrimitive> Emit(TGLPipe& pipe) {
    return CapturePrimitives([&pipe] {
        TRenderContextInfo rci{};
        pipe.EmitGeometry(rci);
    });
}

void AddNodes(TGLPipe& pipe, std::initializer_list<TVec3> points) {
    for (const TVec3& p : points) pipe.AddNode(p.x, p.y, p.z);
}

void MakeDemoPipe(TGLPipe& pipe) {
    AddNodes(pipe, {{0, 0, 0}, {0, 1, 0}, {-1, 2, 0}, {-1, 4, 0}});
    pipe.SetSplineMode(lsmSegments);
    pipe.SetParts({ppOutside, ppStartDisk, ppStopDisk});
    pipe.SetRadius(0.3f);
}

// The unit normal of a captured triangle by its winding.
TVec3 Facing(const TCapturedPrimitive& p) { return TriangleNormal(p.Points[0], p.Points[1], p.Points[2]); }

TVec3 Centre(const TCapturedPrimitive& p) {
    TVec3 c{0, 0, 0};
    for (const TVec3& q : p.Points) c = Vec3Sum(c, q);
    return Vec3Scaled(c, 1.0f / static_cast<float>(p.Points.size()));
}

// The closest point of the polyline through the nodes.
TVec3 NearestOnPath(const std::vector<TVec3>& path, const TVec3& p) {
    TVec3 best = path[0];
    for (std::size_t i = 1; i < path.size(); ++i) {
        const TVec3 d = Vec3Diff(path[i], path[i - 1]);
        float t = Vec3Dot(Vec3Diff(p, path[i - 1]), d) / Vec3LengthSq(d);
        t = std::fmax(0, std::fmin(1, t));
        const TVec3 q = Vec3Sum(path[i - 1], Vec3Scaled(d, t));
        if (Vec3Length(Vec3Diff(p, q)) < Vec3Length(Vec3Diff(p, best))) best = q;
    }
    return best;
}

// Start fan of 16 triangles facing -Y at the first node, three strips of 32 triangles facing
// away from the path, stop fan facing +Y at the last node.
TEST_F(PipeRenderTest, DemoPipeSendsCapsAndStripsWoundOutwards) {
    TGLPipe pipe(nullptr);
    MakeDemoPipe(pipe);
    const auto primitives = Emit(pipe);
    ASSERT_EQ(primitives.size(), 16u + 3 * 32 + 16);
    const std::vector<TVec3> path{{0, 0, 0}, {0, 1, 0}, {-1, 2, 0}, {-1, 4, 0}};
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        SCOPED_TRACE(i);
        const TCapturedPrimitive& p = primitives[i];
        ASSERT_EQ(p.Points.size(), 3u);
        const TVec3 n = Facing(p);
        if (i < 16 || i >= 112) {
            const bool start = i < 16;
            const TVec3 centre = start ? TVec3{0, 0, 0} : TVec3{-1, 4, 0};
            for (const TVec3& q : p.Points) {
                EXPECT_NEAR(q.y, centre.y, 1e-3f);
                EXPECT_LE(Vec3Length(Vec3Diff(q, centre)), 0.3f + 1e-3f);
            }
            EXPECT_NEAR(n.y, start ? -1.0f : 1.0f, 1e-3f);
        } else {
            for (const TVec3& q : p.Points)
                EXPECT_GE(Vec3Length(Vec3Diff(q, NearestOnPath(path, q))), 0.25f) << "vertex inside the tube";
            const TVec3 c = Centre(p);
            EXPECT_GT(Vec3Dot(n, Vec3Diff(c, NearestOnPath(path, c))), 0) << "strip faces the axis";
        }
    }
}

TEST_F(PipeRenderTest, PartsAndModesDecideWhatIsSent) {
    const struct {
        const char* name;
        std::vector<TVec3> nodes;
        TLineSplineMode mode;
        TPipeParts parts;
        std::size_t triangles;
    } cases[] = {
        {"no nodes", {}, lsmLines, {ppOutside, ppStartDisk, ppStopDisk}, 0},
        {"one node, both disks", {{1, 1, 1}}, lsmLines, {ppOutside, ppStartDisk, ppStopDisk}, 32},
        {"one node in cubic mode", {{1, 1, 1}}, lsmCubicSpline, {ppOutside, ppStartDisk, ppStopDisk}, 32},
        {"cubic spline, 3 nodes: 20 strips", {{0, 0, 0}, {0, 1, 0}, {1, 2, 0}}, lsmCubicSpline, {ppOutside}, 20 * 32},
        {"inside and outside", {{0, 0, 0}, {0, 1, 0}, {1, 2, 0}}, lsmLines, {ppOutside, ppInside}, 4 * 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGLPipe pipe(nullptr);
        for (const TVec3& p : c.nodes) pipe.AddNode(p.x, p.y, p.z);
        pipe.SetSplineMode(c.mode);
        pipe.SetParts(c.parts);
        EXPECT_EQ(Emit(pipe).size(), c.triangles);
    }

    // A single node: both fans lie in the XZ plane around it.
    TGLPipe single(nullptr);
    AddNodes(single, {{1, 1, 1}});
    single.SetParts({ppStartDisk, ppStopDisk});
    for (const auto& p : Emit(single)) {
        for (const TVec3& q : p.Points) EXPECT_NEAR(q.y, 1, 1e-3f);
    }

    // Every mode but the cubic spline sends the same pipe.
    std::vector<TCapturedPrimitive> reference;
    for (TLineSplineMode mode : {lsmSegments, lsmLines, lsmBezierSpline, lsmNURBSCurve}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TGLPipe pipe(nullptr);
        MakeDemoPipe(pipe);
        pipe.SetSplineMode(mode);
        const auto primitives = Emit(pipe);
        if (reference.empty()) reference = primitives;
        ASSERT_EQ(primitives.size(), reference.size());
        for (std::size_t i = 0; i < primitives.size(); ++i)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_TRUE(Vec3Length(Vec3Diff(primitives[i].Points[k], reference[i].Points[k])) < 1e-5f);
    }
}

TEST_F(PipeRenderTest, InsideOnlyFacesTheAxis) {
    TGLPipe pipe(nullptr);
    AddNodes(pipe, {{0, 0, 0}, {0, 2, 0}});
    pipe.SetParts({ppInside});
    const auto primitives = Emit(pipe);
    ASSERT_EQ(primitives.size(), 32u);
    for (const auto& p : primitives) {
        const TVec3 c = Centre(p);
        EXPECT_LT(Vec3Dot(Facing(p), TVec3{c.x, 0, c.z}), 0);
    }
}

// In cubic mode the tube swells smoothly toward a node of factor 2; in segment mode only that
// node's ring is wider.
TEST_F(PipeRenderTest, RadiusFactorWidensTheTubeAtItsNode) {
    for (TLineSplineMode mode : {lsmSegments, lsmCubicSpline}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TGLPipe pipe(nullptr);
        AddNodes(pipe, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}});
        pipe.Nodes()->Items(1)->SetRadiusFactor(2);
        pipe.SetRadius(0.1f);
        pipe.SetSplineMode(mode);
        float atNode = 0, atQuarter = 0;
        for (const auto& p : Emit(pipe))
            for (const TVec3& q : p.Points) {
                const float r = std::hypot(q.x, q.z);
                if (std::fabs(q.y - 1) < 1e-3f) atNode = std::fmax(atNode, r);
                if (std::fabs(q.y - 0.5f) < 1e-3f) atQuarter = std::fmax(atQuarter, r);
            }
        EXPECT_NEAR(atNode, 0.2f, 1e-3f);
        if (mode == lsmCubicSpline) EXPECT_GT(atQuarter, 0.15f);  // a straight cone would give 0.15
        else EXPECT_EQ(atQuarter, 0.0f);                           // no ring half-way
    }
}

TEST_F(PipeRenderTest, NodeColoursShadeEachStripFromRingToRing) {
    TGLPipe pipe(nullptr);
    AddNodes(pipe, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}});
    const TVec4 colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 3; ++i) pipe.Nodes()->Items(i)->Color()->SetColorVector(colours[i]);
    pipe.SetNodesColorMode(pncmDiffuse);
    const auto primitives = Emit(pipe);
    ASSERT_EQ(primitives.size(), 64u);
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        const int strip = static_cast<int>(i / 32);
        for (std::size_t k = 0; k < 3; ++k) {
            const TVec4& c = primitives[i].Colors[k];
            // The vertex at the strip's first ring has its first node's colour.
            const bool earlier = std::fabs(primitives[i].Points[k].y - static_cast<float>(strip)) < 1e-3f;
            const TVec4& expected = colours[strip + (earlier ? 0 : 1)];
            EXPECT_NEAR(c.x, expected.x, 0.01f);
            EXPECT_NEAR(c.y, expected.y, 0.01f);
            EXPECT_NEAR(c.z, expected.z, 0.01f);
        }
    }
}

// The scene-rotation page: the pipe at (0, -1, 0) with its axes, a coloured parallel light from
// +X, the camera at (10, 0, 5) aimed at the pipe.
TEST_F(PipeRenderTest, ScenePagePipeInThePicture) {
    TSceneRig rig(256, 256);
    auto* pipe = rig.Add<TGLPipe>();
    pipe->Position()->SetAsPoint(0, -1, 0);
    pipe->SetShowAxes(true);
    MakeDemoPipe(*pipe);
    TGLLightSource& light = rig.Light();
    light.Ambient()->SetColorVector({0.85f, 0.85f, 0.1f, 1});
    light.Diffuse()->SetColorVector({0.89f, 0.47f, 0.2f, 1});
    light.Position()->SetAsPoint(10, 0, 0);
    light.SetLightStyle(lsParallel);
    light.SetSpotCutOff(180);
    rig.Camera().SetDepthOfView(100);
    rig.Camera().SetFocalLength(50);
    rig.Camera().SetTargetObject(pipe);
    rig.Camera().Position()->SetAsPoint(10, 0, 5);
    const TRGBAImage frame = rig.Render("pipe-scene-page");
    EXPECT_TRUE(pipe->HasValidList());
    // Along the tube (scene coordinates: the nodes moved down by one).
    for (const TVec4& p : {TVec4{0, -0.8f, 0, 1}, TVec4{-0.5f, 0.5f, 0, 1}, TVec4{-1, 2.5f, 0, 1}}) {
        const TPixel px = PixelOf(rig.Buffer(), p);
        const TRGB c = PixelAt(frame, px.x, px.y);
        EXPECT_FALSE(Near(c, ViewerBackground(), 10)) << p.x << ", " << p.y << ": " << c;
        EXPECT_GT(c.r, c.b) << c;  // lit by the yellow ambient and orange diffuse light
    }
    // Beside the tube, off the axes.
    for (const TVec4& p : {TVec4{-1, 2.5f, -1.5f, 1}, TVec4{0, 0.5f, 1.2f, 1}}) {
        const TPixel px = PixelOf(rig.Buffer(), p);
        EXPECT_TRUE(Near(PixelAt(frame, px.x, px.y), ViewerBackground(), 3)) << p.x << ", " << p.y << ", " << p.z;
    }
}

} // namespace
} // namespace vantor::test
