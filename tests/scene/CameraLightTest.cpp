// Cameras, light sources, fog settings and buffer options that need no OpenGL.
#include <gtest/gtest.h>

#include <cmath>

#include "math/Exceptions.h"
#include "scene/Buffer.h"
#include "scene/Vantor.h"

namespace vantor {
namespace {

// FieldOfViewFor(521) on a fresh camera gives about 158.27 degrees. Setting that angle back for
// the same 521 yields focal length 50, even though 10 was set just before, so the two conversions
// invert each other. A focal length of zero, a scene scale of zero and a negative near-plane bias
// are each replaced by 1 instead of being stored.
TEST(Camera, FieldOfViewAndFocalLengthAreInverse) {
    TGLCamera camera(nullptr);
    EXPECT_NEAR(camera.FieldOfViewFor(521), 158.2697, 1e-3);
    camera.SetFocalLength(10);
    camera.SetFieldOfViewFor(158.2697f, 521);
    EXPECT_NEAR(camera.FocalLength(), 50, 1e-3);
    camera.SetFocalLength(0);
    EXPECT_EQ(camera.FocalLength(), 1);
    camera.SetSceneScale(0);
    EXPECT_EQ(camera.SceneScale(), 1);
    camera.SetNearPlaneBias(-2);
    EXPECT_EQ(camera.NearPlaneBias(), 1);
}

// Places the target at (1, 2, 3) and the camera at (1, 2, 13), so the camera starts 10 units along
// +Z from its target. Both objects hang under the scene's roots.
class CameraMoves : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new TVantor(&form);
        camera = new TGLCamera(&form);
        scene->CameraRoot()->AppendChild(camera);
        target = new TGLBaseSceneObject(&form);
        scene->ObjectRoot()->AppendChild(target);
        target->Position()->SetAsPoint(1, 2, 3);
        camera->Position()->SetAsPoint(1, 2, 13);
    }
    TComponent form{nullptr};
    TVantor* scene;
    TGLCamera* camera;
    TGLBaseSceneObject* target;
};

// The distance is scaled about the target. First 10 * 0.5 gives z = 3 + 5 = 8 with x unchanged,
// then 5 * 1.21 gives z = 3 + 6.05. With no target set the call changes nothing, and a factor of 1
// leaves z exactly 13.
TEST_F(CameraMoves, ScaleTargetDistanceMovesAlongTheLineToTheTarget) {
    camera->ScaleTargetDistance(0.5f);  // no target yet: nothing
    EXPECT_EQ(camera->Position()->Z(), 13);
    camera->SetTargetObject(target);
    camera->ScaleTargetDistance(1);
    EXPECT_EQ(camera->Position()->Z(), 13);
    camera->ScaleTargetDistance(0.5f);
    EXPECT_FLOAT_EQ(camera->Position()->Z(), 8);
    EXPECT_FLOAT_EQ(camera->Position()->X(), 1);
    camera->ScaleTargetDistance(1.21f);
    EXPECT_FLOAT_EQ(camera->Position()->Z(), 3 + 5 * 1.21f);
    // Under a moved parent the camera's own Position is written in the parent's frame.
    auto* holder = new TGLBaseSceneObject(&form);
    scene->ObjectRoot()->AppendChild(holder);
    holder->Position()->SetAsPoint(0, 0, 100);
    camera->Reparent(holder);
    camera->Position()->SetAsPoint(1, 2, -90);  // world (1, 2, 10)
    // The world distance is 10 - 3 = 7, which doubles to 14 and puts the camera at world z 17.
    // That is written relative to the holder as 17 - 100 = -83.
    camera->ScaleTargetDistance(2);
    EXPECT_FLOAT_EQ(camera->Position()->Z(), -83);
}

// A turn rotates only Direction and Up: Position and Scale must match bit for bit after every
// turn. A 90 turn followed by a -90 turn restores both axes to within 1e-5.
TEST_F(CameraMoves, TurnObjectInViewKeepsPositionAndScaleAndUndoes) {
    camera->SetTargetObject(target);
    target->SetRollAngle(20);
    const TVec4 direction = target->Direction()->Value();
    const TVec4 up = target->Up()->Value();
    const TVec4 position = target->Position()->Value();
    const TVec4 scale = target->Scale()->Value();
    camera->TurnObjectInView(target, 90, 0, 0);
    EXPECT_TRUE(Vec4Identical(target->Position()->Value(), position));
    EXPECT_TRUE(Vec4Identical(target->Scale()->Value(), scale));
    EXPECT_GT(Vec4Length3(Vec4Diff(target->Direction()->Value(), direction)), 0.5f);
    camera->TurnObjectInView(target, -90, 0, 0);
    for (auto [got, want] : {std::pair{target->Direction()->Value(), direction},
                             std::pair{target->Up()->Value(), up}}) {
        EXPECT_NEAR(got.x, want.x, 1e-5);
        EXPECT_NEAR(got.y, want.y, 1e-5);
        EXPECT_NEAR(got.z, want.z, 1e-5);
    }
    // A scaled object keeps its scale exactly.
    target->Scale()->SetComponents(2, 1, 1, 0);
    camera->TurnObjectInView(target, 30, 40, 50);
    EXPECT_TRUE(Vec4Identical(target->Scale()->Value(), {2, 1, 1, 0}));
    EXPECT_TRUE(Vec4Identical(target->Position()->Value(), position));
    // Turning about the camera's up axis (the world Y here) by 90 turns +Z towards -X.
    target->Direction()->SetValue({0, 0, 1, 0});
    target->Up()->SetValue({0, 1, 0, 0});
    // The camera looks along -Z with Y up here, so a 90 degree turn about its up axis must swing
    // +Z onto the X axis. The check takes the magnitude, so either sign passes, and Up must stay
    // on Y.
    camera->TurnObjectInView(target, 0, 90, 0);
    EXPECT_NEAR(std::fabs(target->Direction()->X()), 1, 1e-5);
    EXPECT_NEAR(target->Up()->Y(), 1, 1e-5);
}

// Without a target the view vector is the camera's own direction, -Z. With a target it points from
// the camera to the target, here from z 13 to z 17, giving +1. Freeing the target must clear the
// camera's pointer to it.
TEST_F(CameraMoves, ViewVectorAndFreeingTheTarget) {
    EXPECT_NEAR(camera->ViewVector().z, -1, 1e-6);  // its own direction
    camera->SetTargetObject(target);
    target->Position()->SetAsPoint(1, 2, 13 + 4);
    EXPECT_NEAR(camera->ViewVector().z, 1, 1e-6);
    delete target;
    EXPECT_EQ(camera->TargetObject(), nullptr);
}

// The rows depend on their order, because a refused angle leaves the previous one in place: -1
// after 45 keeps 45, and 90.5 after 90 keeps 90. Angles from 0 to 90 and exactly 180 are stored,
// while 120 reads back as 180. A spot direction is stored with w 0, even when it is assigned from
// coordinates whose w is 7.
TEST(LightSource, SpotCutOffTakesOnlyConesAndTheOmniValue) {
    TGLLightSource light(nullptr);
    struct Row {
        float written, stored;
    };
    for (Row row : {Row{120, 180}, Row{45, 45}, Row{-1, 45}, Row{90, 90}, Row{90.5f, 90}, Row{180, 180},
                    Row{0, 0}}) {
        light.SetSpotCutOff(row.written);
        EXPECT_EQ(light.SpotCutOff(), row.stored) << row.written;
    }
    TGLCoordinates spot(nullptr, {1, 2, 3, 7}, ckFree);
    light.SetSpotDirection(spot);
    EXPECT_TRUE(Vec4Identical(light.SpotDirection()->Value(), {1, 2, 3, 0}));
}

// Only eight lights get a slot, numbered in the order they are appended, and the ninth gets 0.
// Deleting the third light frees its slot. The next light appended takes that slot and appears in
// the scene's table at index 2.
TEST(LightSource, NineLightsTakeEightSlotsAndFreedSlotsAreReused) {
    TComponent form(nullptr);
    auto* scene = new TVantor(&form);
    TGLLightSource* lights[10];
    for (int i = 0; i < 9; ++i) {
        lights[i] = new TGLLightSource(&form);
        scene->ObjectRoot()->AppendChild(lights[i]);
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lights[i]->GLLightNumber(), 0x4000u + i);
    EXPECT_EQ(lights[8]->GLLightNumber(), 0u);  // never lit
    delete lights[2];
    lights[9] = new TGLLightSource(&form);
    scene->ObjectRoot()->AppendChild(lights[9]);
    EXPECT_EQ(lights[9]->GLLightNumber(), 0x4002u);
    EXPECT_EQ(scene->LightSlot(2), lights[9]);
}

// Four changes are expected. The repeated SetShining(false) is a no-op, and the diffuse, spot
// direction and style changes signal once each. While changes are held, the exponent change is
// deferred and then released as a single signal. After the buffer is detached it hears nothing.
TEST(LightSource, ChangesReachTheBuffersOfTheScene) {
    TComponent form(nullptr);
    auto* scene = new TVantor(&form);
    auto* light = new TGLLightSource(&form);
    scene->ObjectRoot()->AppendChild(light);
    TVantorBuffer buffer(nullptr);
    scene->AttachBuffer(&buffer);
    int changes = 0;
    buffer.OnChange = [&](TObject*) { ++changes; };
    light->SetShining(false);
    light->SetShining(false);
    light->Diffuse()->SetRed(0.5f);
    light->LocalTransform();  // a matrix in use: the spot direction's change invalidates it
    light->SpotDirection()->SetX(1);
    light->SetLightStyle(lsParallel);
    EXPECT_EQ(changes, 4);
    scene->HoldChanges();
    light->SetSpotExponent(3);
    EXPECT_EQ(changes, 4);
    scene->ReleaseChanges();
    EXPECT_EQ(changes, 5);
    scene->DetachBuffer(&buffer);
    light->SetSpotExponent(4);
    EXPECT_EQ(changes, 5);
}

// Assign copies from a fresh environment whose mode and end were changed, so the red set earlier
// goes back to black. Assign counts as one change signal, and the red edit is the other.
TEST(FogEnvironment, DefaultsAndTheirChanges) {
    TGLFogEnvironment fog(nullptr);
    EXPECT_TRUE(fog.IsDefault());
    int changes = 0;
    fog.SetChangeHandler([&](TObject*) { ++changes; });
    fog.SetFogStart(10);
    EXPECT_EQ(changes, 0);
    fog.FogColor()->SetRed(1);
    EXPECT_FALSE(fog.IsDefault());
    TGLFogEnvironment other(nullptr);
    other.SetFogMode(fmExp2);
    other.SetFogEnd(50);
    fog.Assign(&other);
    EXPECT_TRUE(Vec4Identical(fog.FogColor()->Color(), clrBlack));
    EXPECT_EQ(fog.FogMode(), fmExp2);
    EXPECT_EQ(fog.FogEnd(), 50);
    EXPECT_EQ(changes, 2);
}

// Writing the current background colour, or setting the depth test to true, signals nothing. Depth
// precision and context options raise only structural changes. The next four setters raise only
// plain changes, including the edits made through the ambient colour and the fog environment.
TEST(Buffer, OptionsSignalChangesOrStructuralChanges) {
    TVantorBuffer buffer(nullptr);
    int changes = 0, structural = 0;
    buffer.OnChange = [&](TObject*) { ++changes; };
    buffer.OnStructuralChange = [&](TObject*) { ++structural; };
    buffer.SetBackgroundColor(buffer.BackgroundColor());
    buffer.SetDepthTest(true);
    EXPECT_EQ(changes + structural, 0);
    buffer.SetDepthPrecision(dp16bits);
    buffer.SetContextOptions({roDoubleBuffer});
    EXPECT_EQ(structural, 2);
    EXPECT_EQ(changes, 0);
    buffer.SetBackgroundColor(clRed);
    buffer.SetFogEnable(true);
    buffer.AmbientColor()->SetGreen(1);
    buffer.FogEnvironment()->SetFogStart(3);
    EXPECT_EQ(changes, 4);
    // A camera outside any scene is refused, yet the buffer still asks for a redraw.
    TGLCamera camera(nullptr);
    buffer.SetCamera(&camera);
    EXPECT_EQ(buffer.Camera(), nullptr);
    EXPECT_EQ(changes, 5);
}

// Resize keeps the viewport at least 1 by 1, here starting from 0 by -5. Popping an empty
// model-view stack throws EAssertionFailed. A push makes its matrix current, and the pop restores
// the identity with depth 0.
TEST(Buffer, ViewportAndModelViewStack) {
    TVantorBuffer buffer(nullptr);
    buffer.Resize(0, -5);
    EXPECT_EQ(buffer.Viewport().Width, 1);
    EXPECT_EQ(buffer.Viewport().Height, 1);
    try {
        buffer.PopModelView();
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), "Unbalanced PopModelViewMatrix");
    }
    TMat4 m = Mat4Identity;
    m(3, 0) = 7;
    buffer.PushModelView(m);
    EXPECT_EQ(buffer.ModelViewMatrix()(3, 0), 7);
    buffer.PopModelView();
    EXPECT_EQ(buffer.ModelViewMatrix()(3, 0), 0);
    EXPECT_EQ(buffer.ModelViewStackDepth(), 0);
}

// Freeing a camera that a buffer uses clears the buffer's camera, and it also leaves the scene
// with no attached buffers.
TEST(Buffer, TheCameraIsForgottenWhenFreed) {
    TComponent form(nullptr);
    auto* scene = new TVantor(&form);
    auto* camera = new TGLCamera(&form);
    scene->CameraRoot()->AppendChild(camera);
    TVantorBuffer buffer(nullptr);
    buffer.SetCamera(camera);
    EXPECT_EQ(buffer.Camera(), camera);
    scene->AttachBuffer(&buffer);
    delete camera;
    EXPECT_EQ(buffer.Camera(), nullptr);
    EXPECT_TRUE(scene->Buffers().empty());
}

} // namespace
} // namespace vantor
