// Frames, projections, lights, fog and axes drawn with real OpenGL.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "materials/GLMaterial.h"
#include "math/Exceptions.h"
#include "objects/GLObjects.h"
#include "support/SceneRig.h"

namespace vantor::test {
namespace {

class FrameTest : public GLTest {};

TMat4 Projection() {
    TMat4 m;
    glGetFloatv(GL_PROJECTION_MATRIX, m.data());
    return m;
}

TEST_F(FrameTest, ProjectionOfEveryCameraStyle) {
    // A current context is needed both for loading the matrix and for reading it back through
    // glGetFloatv.
    auto context = NewOffscreenContext(4, 4);
    TCurrent current(*context);
    TGLCamera camera(nullptr);
    const TRectangle viewport{0, 0, 773, 521};
    glMatrixMode(GL_PROJECTION);

    glLoadIdentity();
    camera.ApplyProjection(viewport, 773, 521, 96);
    // 50·2·96 = 9600 and 25.4·773 ≈ 19634.2, so n ≈ 0.48894.
    const float n = 50.0f * 2 * 96 / (25.4f * 773);
    EXPECT_NEAR(camera.NearDistance(), 0.4889, 1e-4);
    EXPECT_NEAR(camera.NearDistance(), n, 1e-6);
    // glFrustum with ±w/(2M) horizontally at the near distance.
    EXPECT_NEAR(Projection()(0, 0), 2 * n / 1.0f, 1e-4);
    // The -1 in this entry is what makes the projection perspective.
    EXPECT_NEAR(Projection()(2, 3), -1, 1e-6);
    // The half extents at the near plane are 0.5 by 521/1546 ≈ 0.337. Their length, ≈ 0.603,
    // divided by n gives ≈ 1.233.
    EXPECT_NEAR(camera.ViewRadius(), Vec2Length(0.5f, 521.0f / (2 * 773)) / n, 1e-4);

    camera.SetCameraStyle(csInfinitePerspective);
    glLoadIdentity();
    camera.ApplyProjection(viewport, 773, 521, 96);
    // With ε = 0.0001 the entries are ε-1 and (ε-2)·n, with the far plane at infinity.
    EXPECT_NEAR(Projection()(2, 2), 0.0001 - 1, 1e-6);
    EXPECT_NEAR(Projection()(3, 2), (0.0001 - 2) * n, 1e-6);
    // The zero here means the w coordinate comes only from -z.
    EXPECT_EQ(Projection()(3, 3), 0);

    camera.SetCameraStyle(csOrthogonal);
    glLoadIdentity();
    camera.ApplyProjection(viewport, 773, 521, 96);
    EXPECT_EQ(Projection()(2, 3), 0);  // parallel
    // ±w·100/(2·M·FocalLength) across: 2 wide for a focal length of 50.
    EXPECT_NEAR(Projection()(0, 0), 1, 1e-5);

    camera.SetCameraStyle(csOrtho2D);
    glLoadIdentity();
    camera.ApplyProjection(viewport, 773, 521, 96);
    // In Ortho2D the near distance is reported as -1, and the projection spans the viewport in
    // pixels: 2/773 per pixel.
    EXPECT_EQ(camera.NearDistance(), -1);
    EXPECT_NEAR(Projection()(0, 0), 2.0 / 773, 1e-7);

    int customCalls = 0;
    camera.SetCameraStyle(csCustom);
    // The callback receives the viewport size and dpi, and a radius preset to half the diagonal
    // (√(773²+521²)/2 ≈ 466.1). Whatever it writes becomes ViewRadius.
    camera.OnCustomPerspective = [&](const TRectangle&, int w, int h, int dpi, float& radius) {
        EXPECT_EQ(w, 773);
        EXPECT_EQ(h, 521);
        EXPECT_EQ(dpi, 96);
        EXPECT_NEAR(radius, Vec2Length(773, 521) / 2, 1e-3);
        radius = 7;
        ++customCalls;
    };
    camera.ApplyProjection(viewport, 773, 521, 96);
    EXPECT_EQ(customCalls, 1);
    EXPECT_EQ(camera.ViewRadius(), 7);
    camera.ApplyProjection(viewport, 0, 521, 96);  // nothing for an empty viewport
    EXPECT_EQ(customCalls, 1);
}

TEST_F(FrameTest, SceneLightsFillTheirSlotsAndTheRestAreOff) {
    TSceneRig rig;
    auto context = NewOffscreenContext(4, 4);
    TCurrent current(*context);
    // A parallel light under a parent turned 90 degrees about Y; a spot light beside it.
    auto* parent = rig.Add<TGLBaseSceneObject>();
    parent->SetTurnAngle(90);
    parent->Position()->SetAsPoint(3, 0, 0);
    auto* parallel = rig.Add<TGLLightSource>(parent);
    parallel->SetLightStyle(lsParallel);
    auto* spot = rig.Add<TGLLightSource>(parent);
    spot->SetSpotCutOff(30);
    spot->SpotDirection()->SetAsDirection(0, -1, 0);
    spot->Position()->SetAsPoint(0, 2, 0);
    // All eight lights are switched on first, so the test can see ApplySceneLights turn the unused
    // ones off.
    for (int i = 0; i < 8; ++i) glEnable(GL_LIGHT0 + i);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    rig.Scene().ApplySceneLights(8);

    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));  // the rig's own light
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
    for (int i = 3; i < 8; ++i) EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i)) << i;

    TVec4 got;
    glGetLightfv(GL_LIGHT1, GL_POSITION, &got.x);
    // The parent's direction turned from +Z to +X (its right axis to -Z): the light's own
    // (0, 0, -1) becomes (-1, 0, 0).
    EXPECT_NEAR(got.x, -1, 1e-5);
    EXPECT_NEAR(got.y, 0, 1e-5);
    EXPECT_NEAR(got.z, 0, 1e-5);
    // w = 0 marks the parallel light as a direction rather than a position.
    EXPECT_EQ(got.w, 0);
    // (0, 2, 0) in the parent's frame; a turn about Y keeps the height.
    glGetLightfv(GL_LIGHT2, GL_POSITION, &got.x);
    // The parent's offset of 3 along X is added; the turned (0, 2, 0) stays (0, 2, 0), giving (3,
    // 2, 0).
    EXPECT_NEAR(got.x, 3, 1e-5);
    EXPECT_NEAR(got.y, 2, 1e-5);
    EXPECT_NEAR(got.z, 0, 1e-5);
    EXPECT_EQ(got.w, 1);
    float cutOff = 0;
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, &cutOff);
    EXPECT_EQ(cutOff, 30);
    glGetLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, &got.x);
    EXPECT_NEAR(got.y, -1, 1e-5);
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutOff);
    // 180 is the OpenGL cut-off for a light with no spot cone.
    EXPECT_EQ(cutOff, 180);

    spot->SetShining(false);
    rig.Scene().ApplySceneLights(8);
    // A light that is not shining has its slot disabled on the next pass.
    EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
}

// A large white cube filling the middle of the frame, seen straight on.
TGLCube* FrontCube(TSceneRig& rig) {
    // The camera at z = 12 looks at a 4 by 4 face, which fills the middle of the 64-pixel frame
    // where the pixel (32, 32) is read.
    auto* cube = rig.Add<TGLCube>();
    cube->SetCubeWidth(4);
    cube->SetCubeHeight(4);
    rig.Camera().Position()->SetAsPoint(0, 0, 12);
    dynamic_cast<TGLMaterial*>(cube->Material())->FrontProperties()->Diffuse()->SetColorVector(clrWhite);
    return cube;
}

TEST_F(FrameTest, AColouredParallelLightTintsAsItsColoursSay) {
    TSceneRig rig;
    FrontCube(rig);
    TGLLightSource& light = rig.Light();
    // A parallel light's direction is where the light comes from: here straight onto the front.
    light.SetLightStyle(lsParallel);
    light.SpotDirection()->SetAsDirection(0, 0, 1);
    light.Diffuse()->SetColorVector({1, 0.5f, 0, 1});
    const TRGB lit = PixelAt(rig.Render("parallel-orange"), 32, 32);
    // Diffuse light times white, plus the ambient 0.2 x 0.2 of the light model.
    EXPECT_TRUE(Near(lit, {255, int(0.54f * 255), int(0.04f * 255 + 0.5f)}, 3)) << lit;
    light.SetShining(false);
    const TRGB dark = PixelAt(rig.Render(), 32, 32);
    // Without the light, only the 0.04 ambient remains, about 10 in each channel.
    EXPECT_TRUE(Near(dark, {10, 10, 10}, 2)) << dark;
}

TEST_F(FrameTest, FogChangesDistantPixels) {
    TSceneRig rig;
    TGLCube* cube = FrontCube(rig);
    // Moving the cube to -60 and widening it to 40 keeps it covering the centre pixel at the
    // larger distance.
    cube->Position()->SetAsPoint(0, 0, -60);
    cube->SetCubeWidth(40);
    cube->SetCubeHeight(40);
    rig.Light().SetLightStyle(lsParallel);
    rig.Light().SpotDirection()->SetAsDirection(0, 0, 1);
    const TRGB clear = PixelAt(rig.Render(), 32, 32);
    rig.Buffer().SetFogEnable(true);
    TGLFogEnvironment* fog = rig.Buffer().FogEnvironment();
    fog->FogColor()->SetColorVector({0, 0, 1, 1});
    fog->SetFogStart(10);
    fog->SetFogEnd(100);
    const TRGB fogged = PixelAt(rig.Render("fog"), 32, 32);
    // 72 from the eye: 31 % of the surface colour, 69 % of the fog's.
    EXPECT_LT(fogged.r, clear.r / 2);
    // 69 % of the fog's full blue is about 176, so blue rises well above 150.
    EXPECT_GT(fogged.b, 150);
    fog->SetFogMode(fmExp);
    // In exponential mode, the density read back below equals the alpha set on the fog colour.
    fog->FogColor()->SetColorVector({0.5f, 0.5f, 0.5f, 0.02f});
    rig.Render();
    // The fog state is queried in the buffer's own context, since that is where the frame set it.
    TCurrent current(*rig.Buffer().RenderingContext());
    float density = 0;
    GLint mode = 0;
    glGetFloatv(GL_FOG_DENSITY, &density);
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_FLOAT_EQ(density, 0.02f);
    EXPECT_EQ(mode, GL_EXP);
}

TEST_F(FrameTest, AxesAreDashedAndFollowTheScale) {
    TSceneRig rig(200, 200);
    rig.Camera().Position()->SetAsPoint(0, 0, 10);
    rig.Camera().SetDepthOfView(20);
    auto* object = rig.Add<TGLBaseSceneObject>();
    object->SetShowAxes(true);
    // X is scaled twice as much as Y (0.1 against 0.05), so the red axis should run about twice as
    // far as the green one.
    object->Scale()->SetComponents(0.1f, 0.05f, 1, 0);
    TRGBAImage frame = rig.Render("axes");
    // Bright red dashes run right of the centre, bright green ones above it.
    int xEnd = 0, yEnd = 0, runs = 0;
    for (int y = 0; y < 200; ++y) {
        bool inRun = false;
        for (int x = 0; x < 200; ++x) {
            const TRGB p = PixelAt(frame, x, y);
            const bool red = p.r > 200 && p.g < 80 && p.b < 80;
            if (red) xEnd = std::max(xEnd, x - 100);
            // Runs are counted only in rows 98 to 101, along the X axis. Each entry into red there
            // starts a new dash.
            if (red && !inRun && y >= 98 && y <= 101) ++runs;
            inRun = red;
            if (p.g > 200 && p.r < 80 && p.b < 80) yEnd = std::max(yEnd, 100 - y);
        }
    }
    EXPECT_GT(runs, 5);  // dashed, not solid
    EXPECT_GT(yEnd, 20);
    EXPECT_NEAR(double(xEnd) / yEnd, 2.0, 0.15);
}

TEST_F(FrameTest, ReframeOriginBacksAwayByTheLastNearDistanceAndAimsAtTheOrigin) {
    TSceneRig rig;
    rig.Camera().Position()->SetAsPoint(3, 4, 5);
    rig.Camera().ReframeOrigin();  // no frame drawn yet: no viewport to go by
    EXPECT_EQ(rig.Camera().Position()->X(), 3);
    rig.Render();
    const float near = rig.Camera().NearDistance();
    // The rig is 64 pixels wide, so near = 9600/1625.6 ≈ 5.906.
    EXPECT_NEAR(near, 50.0f * 2 * 96 / (25.4f * 64), 1e-5);
    rig.Camera().ReframeOrigin();
    // d = 5.906·0.25·64 ≈ 94.5: the camera ends on the Z axis at that distance, looking along -Z.
    const float d = near * 0.25f * 64;
    EXPECT_NEAR(rig.Camera().Position()->X(), 0, 1e-4);
    EXPECT_NEAR(rig.Camera().Position()->Z(), d, 1e-3);
    EXPECT_NEAR(rig.Camera().Direction()->Z(), -1, 1e-6);
}

TEST_F(FrameTest, FrameCountsAndReentrancy) {
    TSceneRig rig;
    int nested = 0;
    rig.Buffer().BeforeRender = [&](TObject*) {
        // The nested call is ignored, so each outer Render counts once in FramesDrawn, while
        // nested counts each handler call.
        rig.Buffer().RenderFrame();  // ignored: a frame is under way
        ++nested;
    };
    rig.Render();
    EXPECT_EQ(rig.Buffer().FramesDrawn(), 1);
    EXPECT_NE(rig.Buffer().FirstFrameCounter(), 0);
    rig.Render();
    EXPECT_EQ(rig.Buffer().FramesDrawn(), 2);
    EXPECT_EQ(nested, 2);
    EXPECT_GT(rig.Buffer().FrameRate(), 0);
    EXPECT_GT(rig.Buffer().LastFrameTime(), 0);
    // Resetting zeroes both the frame count and the first-frame counter; the next frame starts
    // counting again from 1.
    rig.Buffer().ResetFrameCounter();
    EXPECT_EQ(rig.Buffer().FramesDrawn(), 0);
    EXPECT_EQ(rig.Buffer().FirstFrameCounter(), 0);
    rig.Render();
    EXPECT_EQ(rig.Buffer().FramesDrawn(), 1);
}

TEST_F(FrameTest, NoColorBufferClearKeepsTheColourBuffer) {
    TSceneRig rig;
    rig.Buffer().SetBackgroundColor(clRed);
    EXPECT_TRUE(Near(PixelAt(rig.Render(), 1, 1), {255, 0, 0}));
    // Changing the options needs a new context: it is created with the next frame.
    rig.Buffer().SetContextOptions({roDoubleBuffer, roNoColorBufferClear});
    EXPECT_FALSE(rig.Buffer().HasContext());
    rig.Render();
    TGLContext& context = *rig.Buffer().RenderingContext();
    {
        TCurrent current(context);
        // The colour buffer is filled with green, and the clear colour is then set to blue. If
        // ClearFrame cleared colour, the pixel would turn blue instead of staying green.
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 1, 1);
        rig.Buffer().ClearFrame();
    }
    TRGBAImage frame = rig.Buffer().ReadFrame();
    EXPECT_TRUE(Near(PixelAt(frame, 1, 1), {0, 255, 0})) << PixelAt(frame, 1, 1);
}

TEST_F(FrameTest, BuffersOfOneSceneShareTheFirstOnesContext) {
    TSceneRig rig;
    // The second viewer is owned by the rig's form and uses the rig's camera, so it renders the
    // same scene.
    auto* second = new TGLMemoryViewer(&rig.Form());
    second->SetCamera(&rig.Camera());
    rig.Render();
    second->Render();
    TVantor& scene = rig.Scene();
    ASSERT_EQ(scene.Buffers().size(), 2u);
    TGLContext* first = rig.Buffer().RenderingContext();
    // The buffer that made its context first provides the base that the other context shares with.
    EXPECT_EQ(scene.ShareBaseContext(), first);
    const auto& group = first->ShareGroup();
    EXPECT_NE(std::find(group.begin(), group.end(), second->Buffer()->RenderingContext()), group.end());
    // The first buffer loses its context: the other one becomes the base.
    rig.Buffer().DestroyContext();
    EXPECT_EQ(scene.Buffers().size(), 1u);
    EXPECT_EQ(scene.ShareBaseContext(), second->Buffer()->RenderingContext());
    delete second;
    // With no buffers left, the scene has no base context.
    EXPECT_TRUE(scene.Buffers().empty());
    EXPECT_EQ(scene.ShareBaseContext(), nullptr);
}

TEST_F(FrameTest, ReadFrameWritesAPng) {
    TSceneRig rig(8, 4);
    rig.Buffer().SetBackgroundColor(clBlue);
    TRGBAImage frame = rig.Render("tiny");
    ASSERT_EQ(frame.Width, 8);
    ASSERT_EQ(frame.Height, 4);
    // (7, 3) is the last pixel of the 8 by 4 frame.
    EXPECT_TRUE(Near(PixelAt(frame, 7, 3), {0, 0, 255}));
    EXPECT_THROW(frame.SavePNG("/nonexistent-folder/x.png"), EImageWriteError);
    // An empty image is refused even for a writable path.
    EXPECT_THROW(TRGBAImage{}.SavePNG("frames/empty.png"), EImageWriteError);
}

} // namespace
} // namespace vantor::test
