// A window with a viewer: a cadencer turns a cube, a left drag orbits the camera, the wheel zooms.
#include <cmath>
#include <cstdio>
#include <exception>

#include "objects/GLObjects.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "viewer/GLCadencer.h"
#include "viewer/GLX11Viewer.h"

using namespace vantor;

// The constructor builds the scene, the viewer and the cadencer, all owned by the form, so the
// form's lifetime bounds them.
class OrbitForm : public TForm {
public:
    OrbitForm() {
        SetCaption("Vantor: orbit");
        SetBounds(100, 100, 640, 480);
        auto* scene = new TVantor(this);
        camera_ = new TGLCamera(this);
        scene->CameraRoot()->AppendChild(camera_);
        camera_->Position()->SetAsPoint(0, 2, 5);
        auto* light = new TGLLightSource(this);
        scene->ObjectRoot()->AppendChild(light);
        light->Position()->SetAsPoint(-4, 3, 5);
        auto* cube = new TGLCube(this);
        scene->ObjectRoot()->AppendChild(cube);
        camera_->SetTargetObject(cube);

        auto* viewer = new TVantorViewer(this);
        viewer->SetParent(this);
        viewer->SetAlign(alClient);
        viewer->SetCamera(camera_);
        // Recording the press point makes the first drag step measure from where the button went
        // down rather than from a stale position.
        viewer->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) { last_ = {x, y}; };
        // Vertical motion feeds the first OrbitTarget argument and horizontal the second; dragging
        // 10 pixels right from x = 100 to 110 gives last_.X - x = -10.
        viewer->OnMouseMove = [this](TObject*, TShiftState shift, int x, int y) {
            if (shift.Contains(ssLeft))
                camera_->OrbitTarget(static_cast<float>(last_.Y - y), static_cast<float>(last_.X - x));
            // Updated on every move, pressed or not, so each drag delta covers one event only.
            last_ = {x, y};
        };
        OnMouseWheel = [this](TObject*, TShiftState, int delta, TPoint, bool& handled) {
            // One notch of 120 scales the target distance by 1.1 (dolly out) and -120 by about
            // 0.909, so opposite notches cancel; marking it handled stops further handling of the
            // wheel.
            camera_->ScaleTargetDistance(std::pow(1.1f, delta / 120.0f));
            handled = true;
        };
        viewer->Loaded();  // creates the window and its context, as reading a form would

        auto* cadencer = new TGLCadencer(this);  // cmASAP: steps as fast as the loop allows
        cadencer->SetScene(scene);
        // The cube turns 45 degrees per second of elapsed time, so a 0.5 s step adds 22.5 degrees
        // whatever the frame rate.
        cadencer->OnProgress = [cube](TObject*, double deltaTime, double) {
            cube->SetTurnAngle(cube->TurnAngle() + 45 * static_cast<float>(deltaTime));
        };
    }

private:
    TGLCamera* camera_;
    TPoint last_{0, 0};
};

int main() {
    try {
        Application().Initialize();
        Application().CreateForm<OrbitForm>();
        // Any exception escaping the run loop or form creation exits with code 1.
        Application().Run();  // until the window is closed
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbit_window: %s\n", e.what());
        return 1;
    }
    return 0;
}
