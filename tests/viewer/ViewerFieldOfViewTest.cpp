// The viewer's field of view, derived from its camera and its smaller side (no window needed).
#include <gtest/gtest.h>

#include "scene/Camera.h"
#include "scene/Scene.h"
#include "viewer/GLX11Viewer.h"

using namespace vantor;

namespace {

// One viewer size and focal length, with the field of view in degrees the viewer must report for
// them.
struct FovCase {
    const char* name;
    int width, height;
    float focalLength;
    float degrees;
};

TEST(ViewerFieldOfView, ReadFromFocalLengthAndTheSmallerSide) {
    const FovCase cases[] = {
        {"demo page 1", 773, 521, 50, 158.269744873047f},
        {"demo page 3", 633, 501, 50, 157.4241f},
        {"taller than wide", 521, 773, 50, 158.269744873047f},
    };
    TComponent owner(nullptr);
    auto* scene = new TVantor(&owner);
    auto* camera = new TGLCamera(&owner);
    scene->CameraRoot()->AppendChild(camera);
    auto* viewer = new TVantorViewer(&owner);
    EXPECT_EQ(viewer->Width(), 100);
    EXPECT_EQ(viewer->Height(), 100);
    EXPECT_EQ(viewer->VSync(), vsmNoSync);
    viewer->SetCamera(camera);
    // The expected values fit twice the arctangent of half the smaller side over the focal length:
    // 521/(2·50)=5.21, atan 79.13°, doubled 158.27°. Swapping width and height gives the same.
    for (const FovCase& c : cases) {
        SCOPED_TRACE(c.name);
        viewer->SetBounds(0, 0, c.width, c.height);
        camera->SetFocalLength(c.focalLength);
        EXPECT_NEAR(viewer->FieldOfView(), c.degrees, 1e-3);
    }
    viewer->SetBounds(0, 0, 773, 521);
    // Writing the field of view sets the camera's focal length the other way round: 521/2 over tan
    // 45° gives 260.5.
    viewer->SetFieldOfView(90);
    EXPECT_NEAR(camera->FocalLength(), 260.5f, 1e-3);
}

TEST(ViewerFieldOfView, WithoutCameraReadsZeroAndIgnoresWrites) {
    TComponent owner(nullptr);
    auto* viewer = new TVantorViewer(&owner);
    viewer->SetBounds(0, 0, 773, 521);
    EXPECT_EQ(viewer->Camera(), nullptr);
    EXPECT_EQ(viewer->FieldOfView(), 0);
    // With no camera the write is dropped, so the next read is still 0.
    viewer->SetFieldOfView(90);
    EXPECT_EQ(viewer->FieldOfView(), 0);
    // A camera of no scene is refused by the buffer.
    TGLCamera loose(nullptr);
    viewer->SetCamera(&loose);
    EXPECT_EQ(viewer->Camera(), nullptr);
}

} // namespace
