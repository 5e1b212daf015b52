// Reads a form description and draws one frame of every scene in it off screen. A value that a
// form can carry and that makes a frame hang or take unbounded memory shows up as a timeout (run
// with -timeout) or an out-of-memory finding. Whatever fails must fail with an exception and leak
// nothing. Needs an X display (scripts/fuzz starts Xvfb when there is none).

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Control.h"
#include "platform/Form.h"
#include "platform/FormReader.h"
#include "platform/Properties.h"
#include "scene/Camera.h"
#include "scene/MemoryViewer.h"
#include "scene/Scene.h"

using namespace vantor;

namespace {

// The demo's form class with its handlers doing nothing, so that the demo's own form reads as it
// stands; other seeds have a scene as their root.
class TForm1 : public TForm {
public:
    VANTOR_CLASS(TForm1)
    using TForm::TForm;

    void Notify(TObject*) {}
    void FormKeyPress(TObject*, char32_t&) {}
    void FormMouseWheel(TObject*, TShiftState, int, TPoint, bool&) {}
    void Progress(TObject*, double, double) {}
    void ViewerMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
    void ViewerMouseMove(TObject*, TShiftState, int, int) {}
};

const TClassInfo& TForm1::StaticClass() {
    static const TClassInfo info = DefineClass<TForm1, TForm>("TForm1", [](TClassBuilder<TForm1>& b) {
        for (const char* name : {"FormCreate", "Button1Click", "Button2Click", "Button3Click"})
            b.Method(name, &TForm1::Notify);
        b.Method("FormKeyPress", &TForm1::FormKeyPress);
        b.Method("FormMouseWheel", &TForm1::FormMouseWheel);
        b.Method("GLCadencer1Progress", &TForm1::Progress);
        for (const char* name : {"VantorViewer1MouseDown", "VantorViewer2MouseDown", "VantorViewer3MouseDown"})
            b.Method(name, &TForm1::ViewerMouseDown);
        for (const char* name : {"VantorViewer1MouseMove", "VantorViewer2MouseMove", "VantorViewer3MouseMove"})
            b.Method(name, &TForm1::ViewerMouseMove);
    });
    return info;
}

TClassRegistration registerForm(TForm1::StaticClass());

// The root and everything it owns that is a scene.
std::vector<TVantor*> Scenes(TComponent* root) {
    std::vector<TVantor*> scenes;
    if (auto* scene = dynamic_cast<TVantor*>(root)) scenes.push_back(scene);
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (auto* scene = dynamic_cast<TVantor*>(root->Components(i))) scenes.push_back(scene);
    return scenes;
}

// The first camera of the scene's form, else a new one owned by owner.
TGLCamera* CameraFor(TVantor* scene, TComponent* root, TComponent* owner) {
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (auto* camera = dynamic_cast<TGLCamera*>(root->Components(i)); camera && camera->Scene() == scene)
            return camera;
    auto* camera = new TGLCamera(owner);
    scene->CameraRoot()->AppendChild(camera);
    camera->Position()->SetAsPoint(0, 0, 10);
    return camera;
}

void DrawOneFrame(TVantor* scene, TComponent* root) {
    TComponent owner(nullptr);
    TGLCamera* camera = CameraFor(scene, root, &owner);
    // The viewer goes first: its context holds the display lists of the scene's objects.
    std::unique_ptr<TGLMemoryViewer> viewer(new TGLMemoryViewer(nullptr));
    viewer->SetWidth(32);
    viewer->SetHeight(32);
    viewer->SetCamera(camera);
    viewer->Render();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<TComponent> root;
    try {
        root.reset(ReadComponent(text, nullptr));
    } catch (const EReadError&) {
        return 0;
    }
    for (TVantor* scene : Scenes(root.get())) {
        try {
            DrawOneFrame(scene, root.get());
        } catch (const std::exception&) {
            // A clear refusal is a fine answer; the next scene is drawn all the same.
        }
    }
    return 0;
}
