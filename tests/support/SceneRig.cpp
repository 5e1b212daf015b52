/*
 * Builds a small off-screen scene for drawing tests and reads its frames back as images. Scene,
 * camera, light and memory viewer are all created with form_ as owner; the destructor deletes the
 * viewer first and then calls DestroyComponents on the form for the rest. The free functions
 * compare a frame's pixels with the viewer's default clear colour within a per-channel tolerance.
 */
#include "support/SceneRig.h"

#include "platform/Properties.h"
#include "scene/GLColor.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>

namespace vantor::test {

TSceneRig::TSceneRig(int width, int height) {
    scene_ = new TVantor(&form_);
    camera_ = new TGLCamera(&form_);
    // The camera hangs under the camera root, not the object root, so Add's default parent never
    // places objects beside it.
    scene_->CameraRoot()->AppendChild(camera_);
    camera_->Position()->SetAsPoint(0, 0, 5);
    light_ = new TGLLightSource(&form_);
    scene_->ObjectRoot()->AppendChild(light_);
    light_->Position()->SetAsPoint(5, 1, 0);
    viewer_ = new TGLMemoryViewer(&form_);
    viewer_->SetWidth(width);
    viewer_->SetHeight(height);
    viewer_->SetCamera(camera_);
}

TSceneRig::~TSceneRig() {
    // The viewer's context goes first, while the objects whose lists live in it still exist.
    delete viewer_;
    form_.DestroyComponents();
}

TRGBAImage TSceneRig::Render(const std::string& name) {
    viewer_->Render();
    TRGBAImage image = viewer_->ReadFrame();
    if (!name.empty()) {
        std::filesystem::create_directories("frames");
        // create_directories succeeds when frames already exists; the folder is relative to the
        // working folder of the test run.
        image.SavePNG("frames/" + name + ".png");
    }
    return image;
}

TRGB ViewerBackground() {
    const TVec4 c = WinColorToVec4(clBtnFace);
    // Adding 0.5 rounds each channel to the nearest integer, e.g. 0.5f gives 127.5 + 0.5, which
    // truncates to 128.
    return {int(c.x * 255 + 0.5f), int(c.y * 255 + 0.5f), int(c.z * 255 + 0.5f)};
}

TRGB PixelAt(const TRGBAImage& image, int x, int y) {
    const std::uint8_t* p = image.Pixel(x, y);
    // Only the first three bytes are read, so alpha never affects a comparison.
    return {p[0], p[1], p[2]};
}

bool Near(TRGB a, TRGB b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Each pixel must be within tolerance on all three channels to count as background; the default
// tolerance of 2 allows for rounding in the readback.
int CountDiffering(const TRGBAImage& image, TRGB background, int tolerance) {
    int count = 0;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            if (!Near(PixelAt(image, x, y), background, tolerance)) ++count;
    return count;
}

std::ostream& operator<<(std::ostream& out, const TRGB& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

} // namespace vantor::test
