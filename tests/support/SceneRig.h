#pragma once
// A small scene for drawing tests: a form-like owner, a scene with a camera and a light, and a
// memory viewer that renders it off-screen (run under Xvfb).

#include <cstdint>
#include <iosfwd>
#include <string>

#include "platform/Component.h"
#include "scene/Light.h"
#include "scene/MemoryViewer.h"
#include "scene/Scene.h"
#include "support/GLTestSupport.h"

namespace vantor::test {

struct TRGB {
    int r, g, b;
};

class TSceneRig {
public:
    // Camera at (0, 0, 5) looking down -Z; a light at (5, 1, 0); the viewer width x height.
    TSceneRig(int width = 64, int height = 64);
    ~TSceneRig();
    TSceneRig(const TSceneRig&) = delete;
    TSceneRig& operator=(const TSceneRig&) = delete;

    TComponent& Form() { return form_; }
    TVantor& Scene() { return *scene_; }
    TGLCamera& Camera() { return *camera_; }
    TGLLightSource& Light() { return *light_; }
    TGLMemoryViewer& Viewer() { return *viewer_; }
    TVantorBuffer& Buffer() { return *viewer_->Buffer(); }

    // A new object of class T owned by the form and appended under parent (the object root by
    // default).
    template <class T> T* Add(TGLBaseSceneObject* parent = nullptr) {
        T* object = new T(&form_);
        (parent ? parent : Scene().ObjectRoot())->AppendChild(object);
        return object;
    }

    // Renders a frame and reads it back; with a name, also writes frames/<name>.png.
    TRGBAImage Render(const std::string& name = "");

private:
    TComponent form_{nullptr};
    TVantor* scene_;
    TGLCamera* camera_;
    TGLLightSource* light_;
    TGLMemoryViewer* viewer_;
};

// The colour a viewer clears to by default (the button face colour).
TRGB ViewerBackground();
// The pixel of an image as integers.
TRGB PixelAt(const TRGBAImage& image, int x, int y);
// Whether two colours differ by at most tolerance in every channel.
bool Near(TRGB a, TRGB b, int tolerance = 2);
// Pixels whose colour differs from the background colour.
int CountDiffering(const TRGBAImage& image, TRGB background, int tolerance = 2);

std::ostream& operator<<(std::ostream& out, const TRGB& c);

} // namespace vantor::test
