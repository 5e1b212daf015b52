// Cubes and dummy cubes drawn through a memory viewer with real OpenGL.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "context/XOpenGL.h"
#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "support/SceneRig.h"

namespace vantor::test {
namespace {

class CubeRenderTest : public GLTest {};

TRGB ButtonFace() {
    const TVec4 c = WinColorToVec4(clBtnFace);
    return {int(c.x * 255 + 0.5f), int(c.y * 255 + 0.5f), int(c.z * 255 + 0.5f)};
}

// The object-manipulation page's cube: its colour, orientation, light and camera.
TEST_F(CubeRenderTest, DemoCubeRendersLitInTheMiddleOverTheButtonFace) {
    TSceneRig rig(633, 501);
    auto* target = rig.Add<TGLDummyCube>();
    rig.Camera().SetTargetObject(target);
    auto* cube = rig.Add<TGLCube>();
    auto* material = dynamic_cast<TGLMaterial*>(cube->Material());
    ASSERT_NE(material, nullptr);
    material->FrontProperties()->Diffuse()->SetColorVector({0.55f, 0.47f, 0.14f, 1});
    cube->Direction()->SetValue({0.49992386f, 0.008726209f, 0.8660253f, 0});
    cube->Up()->SetValue({-0.43505764f, 0.86715895f, 0.24240479f, 0});

    TRGBAImage frame = rig.Render("demo-cube");
    ASSERT_EQ(frame.Width, 633);
    ASSERT_EQ(frame.Height, 501);
    EXPECT_TRUE(Near(PixelAt(frame, 5, 5), ButtonFace())) << PixelAt(frame, 5, 5);
    EXPECT_TRUE(Near(PixelAt(frame, 600, 480), ButtonFace()));
    // The middle is the cube, lit: a warm colour (red > green > blue), brighter than the ambient
    // light alone would make it.
    const TRGB middle = PixelAt(frame, 316, 250);
    EXPECT_GT(middle.r, middle.g);
    EXPECT_GT(middle.g, middle.b);
    EXPECT_GT(middle.r, int(0.55f * 0.2f * 2 * 255));
    // The cube covers a block around the middle and nothing near the borders.
    const int covered = CountDiffering(frame, ButtonFace(), 3);
    EXPECT_GT(covered, 70 * 70);
    EXPECT_LT(covered, 200 * 200);
}

// The triangles of a cube's geometry in feedback mode, with identity matrices and a 2 x 2
// viewport, so that window coordinates are the object coordinates plus one.
struct FeedbackVertex {
    float x, y, z, s, t;
};

std::vector<FeedbackVertex> CubeTriangles(TGLCube& cube) {
    auto context = NewOffscreenContext(4, 4);
    TCurrent current(*context);
    glViewport(0, 0, 2, 2);
    glDisable(GL_CULL_FACE);
    std::vector<GLfloat> buffer(4096);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    TexCoordDispatch.MapTexCoordsMain();
    TRenderContextInfo rci{};
    cube.EmitGeometry(rci);
    const GLint n = glRenderMode(GL_RENDER);
    std::vector<FeedbackVertex> vertices;
    for (GLint i = 0; i < n;) {
        EXPECT_EQ(buffer[i], GL_POLYGON_TOKEN);
        const int count = int(buffer[i + 1]);
        i += 2;
        EXPECT_EQ(count, 3);
        for (int k = 0; k < count; ++k, i += 11)  // x y z, r g b a, s t r q
            vertices.push_back({buffer[i] - 1, buffer[i + 1] - 1, buffer[i + 2] * 2 - 1,
                                buffer[i + 7], buffer[i + 8]});
    }
    return vertices;
}

TEST_F(CubeRenderTest, CubeGeometryCoversItsPartsWithFullTextureSquares) {
    TGLCube cube(nullptr);
    std::vector<FeedbackVertex> all = CubeTriangles(cube);
    EXPECT_EQ(all.size(), 6u * 2 * 3);  // six quads, as triangles
    for (const FeedbackVertex& v : all) {
        for (float c : {v.x, v.y}) EXPECT_NEAR(std::fabs(c), 0.5f, 1e-5);
        EXPECT_NEAR(std::fabs(v.z), 0.5f, 1e-5);
        EXPECT_TRUE(v.s == 0 || v.s == 1);
        EXPECT_TRUE(v.t == 0 || v.t == 1);
    }
    // The front face maps s to x and t to y.
    for (const FeedbackVertex& v : std::vector<FeedbackVertex>(all.begin(), all.begin() + 6)) {
        EXPECT_NEAR(v.z, 0.5f, 1e-5);
        EXPECT_EQ(v.s, v.x > 0 ? 1 : 0);
        EXPECT_EQ(v.t, v.y > 0 ? 1 : 0);
    }
    cube.SetParts({cpFront, cpBack, cpLeft, cpRight});
    std::vector<FeedbackVertex> tube = CubeTriangles(cube);
    EXPECT_EQ(tube.size(), 4u * 2 * 3);
    cube.SetParts({});
    EXPECT_TRUE(CubeTriangles(cube).empty());
}

TEST_F(CubeRenderTest, InsideNormalsFlipTheLightingButNotTheWinding) {
    TSceneRig rig;
    rig.Camera().Position()->SetAsPoint(0, 0, 12);
    auto* cube = rig.Add<TGLCube>();
    cube->SetCubeWidth(4);
    cube->SetCubeHeight(4);
    rig.Light().SetLightStyle(lsParallel);
    rig.Light().SpotDirection()->SetAsDirection(0, 0, 1);
    const TRGB outside = PixelAt(rig.Render(), 32, 32);
    cube->SetNormalDirection(ndInside);
    const TRGB inside = PixelAt(rig.Render(), 32, 32);
    EXPECT_GT(outside.r, 150);
    EXPECT_LT(inside.r, 20);  // the front face is still the one seen: only its normal turned
}

TEST_F(CubeRenderTest, DummyCubeDrawsNothingButItsChildrenAndAWireCubeOnRequest) {
    TSceneRig rig(100, 100);
    rig.Camera().Position()->SetAsPoint(0, 0, 120);
    rig.Camera().SetDepthOfView(200);
    auto* dummy = rig.Add<TGLDummyCube>();
    dummy->SetCubeSize(20);
    const TRGB background = PixelAt(rig.Render(), 0, 0);
    EXPECT_EQ(CountDiffering(rig.Render(), background), 0);
    auto* child = rig.Add<TGLCube>(dummy);
    const int childPixels = CountDiffering(rig.Render(), background);
    EXPECT_GT(childPixels, 0);
    child->SetVisible(false);

    // Shown at run time: a dashed white wire cube, unlit whatever the lights.
    dummy->SetVisibleAtRunTime(true);
    rig.Light().SetShining(false);
    TRGBAImage wire = rig.Render("dummy-wire");
    int white = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (Near(PixelAt(wire, x, y), {255, 255, 255}, 8)) ++white;
    EXPECT_GT(white, 50);
    EXPECT_LT(white, CountDiffering(wire, background));  // dashes blend into the background
    dummy->SetCubeSize(-20);  // the same cube
    EXPECT_NEAR(CountDiffering(rig.Render(), background), CountDiffering(wire, background), 20);

    // Vetoed: neither the wire cube nor the children.
    dummy->SetVisibleAtRunTime(false);
    child->SetVisible(true);
    dummy->OnVisibilityDetermination = [](TObject*, TRenderContextInfo&) { return false; };
    EXPECT_EQ(CountDiffering(rig.Render(), background), 0);
}

TEST_F(CubeRenderTest, AnAmalgamatedDummyCubeKeepsItsPictureUntilInvalidated) {
    TSceneRig rig(64, 64);
    rig.Camera().Position()->SetAsPoint(0, 0, 20);
    auto* dummy = rig.Add<TGLDummyCube>();
    auto* child = rig.Add<TGLCube>(dummy);
    dummy->SetAmalgamate(true);
    const TRGBAImage before = rig.Render();
    EXPECT_NE(dummy->GroupList().GLName(), 0u);
    child->Position()->SetAsPoint(3, 0, 0);
    EXPECT_EQ(rig.Render().Pixels, before.Pixels);
    dummy->InvalidateGeometry();
    EXPECT_EQ(dummy->GroupList().GLName(), 0u);
    EXPECT_NE(rig.Render().Pixels, before.Pixels);
    dummy->SetAmalgamate(false);
    child->Position()->SetAsPoint(0, 0, 0);
    EXPECT_EQ(rig.Render().Pixels, before.Pixels);
}

} // namespace
} // namespace vantor::test
