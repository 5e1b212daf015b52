#pragma once
// The demo's main window: three pages, each with a live view of a scene of its own. Its controls,
// scenes, objects and cadencer come from the form description read when the window is created;
// the window itself keeps the interaction state the pages share and handles their events.

#include "math/VectorGeometry.h"
#include "platform/Button.h"
#include "platform/Form.h"
#include "platform/Label.h"
#include "platform/PageControl.h"

#include <string_view>

namespace vantor {

class TGLBaseSceneObject;
class TGLCadencer;
class TGLCamera;
class TGLCube;
class TGLCylinder;
class TGLDummyCube;
class TGLFeedback;
class TGLFreeForm;
class TGLLightSource;
class TGLPipe;
class TVantor;
class TVantorViewer;

// The form description of TForm1, compiled into the program.
extern const std::string_view kUnit1Form;

class TForm1 : public TForm {
public:
    VANTOR_CLASS(TForm1)

    // Reads the form description: every control, scene, object and the cadencer.
    explicit TForm1(TComponent* owner = nullptr);
    ~TForm1() override;

    // The components of the form description, found by name once it has been read.
    TPageControl* Page1 = nullptr;
    TTabSheet* TabSheet1 = nullptr;
    TVantorViewer* VantorViewer1 = nullptr;
    TTabSheet* TabSheet2 = nullptr;
    TLabel* Label1 = nullptr;
    TVantorViewer* VantorViewer2 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TTabSheet* TabSheet3 = nullptr;
    TVantorViewer* VantorViewer3 = nullptr;
    TButton* Button3 = nullptr;
    TVantor* Vantor1 = nullptr;
    TGLPipe* Pipe1 = nullptr;
    TGLLightSource* GLLightSource2 = nullptr;
    TGLCamera* GLCamera1 = nullptr;
    TVantor* Vantor2 = nullptr;
    TGLLightSource* GLLightSource1 = nullptr;
    TGLCube* GLCube1 = nullptr;
    TGLCylinder* GLCylinder1 = nullptr;
    TGLDummyCube* GLDummyCube1 = nullptr;
    TGLCamera* GLCamera2 = nullptr;
    TVantor* Vantor3 = nullptr;
    TGLDummyCube* GLDummyCube2 = nullptr;
    TGLLightSource* GLLightSource3 = nullptr;
    TGLFreeForm* GLFreeForm1 = nullptr;
    TGLFeedback* GLFeedback1 = nullptr;
    // The parent of the cube and the dodecahedron that FormCreate merges into GLFreeForm1 (and
    // then frees).
    TGLDummyCube* MeshObject1 = nullptr;
    TGLCamera* GLCamera3 = nullptr;
    TGLCadencer* GLCadencer1 = nullptr;

    // Interaction state shared by the pages.
    // The object last picked on page 2 or 3: the target of turning, sliding, "相對旋轉" and Esc.
    TGLBaseSceneObject* PickedObject = nullptr;
    // The world point under the mouse at the last press or middle-button move on page 2 or 3.
    TVec4 LastWorldPoint{0, 0, 0, 0};
    // The viewer position of the last press on page 2 or 3.
    TPoint DragAnchor;
    // The last mouse position seen on page 1.
    TPoint OrbitLast;

    // The point under (X, Y) of the viewer on the plane Z = the picked object's own Position Z;
    // (0, 0, 0, 1) when nothing is picked. When the ray through the pixel misses the plane,
    // hit (if given) becomes false and the answer is (0, 0, 0, 0), which anchors no slide.
    TVec4 PlanePointUnderMouse(TVantorViewer* viewer, int X, int Y, bool* hit = nullptr);

    // Handlers, bound by name from the form description.
    void FormCreate(TObject* sender);
    void FormKeyPress(TObject* sender, char32_t& key);
    void FormMouseWheel(TObject* sender, TShiftState shift, int WheelDelta, TPoint MousePos,
                        bool& Handled);
    void GLCadencer1Progress(TObject* sender, double deltaTime, double newTime);
    void VantorViewer1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int X, int Y);
    void VantorViewer1MouseMove(TObject* sender, TShiftState shift, int X, int Y);
    void VantorViewer2MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int X, int Y);
    void VantorViewer2MouseMove(TObject* sender, TShiftState shift, int X, int Y);
    void VantorViewer3MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int X, int Y);
    void VantorViewer3MouseMove(TObject* sender, TShiftState shift, int X, int Y);
    void Button1Click(TObject* sender);
    void Button2Click(TObject* sender);
    void Button3Click(TObject* sender);

    // A picked object that is freed is no longer picked.
    void Notification(TComponent* component, TOperation operation) override;

private:
    // Picks the object under (X, Y) and anchors a drag there.
    void PickAt(TVantorViewer* viewer, int X, int Y);
    // Turns (left button) or slides (middle button) the picked object.
    void DragPicked(TVantorViewer* viewer, TGLCamera* camera, TShiftState shift, int X, int Y);
    void SetPickedObject(TGLBaseSceneObject* object);
};

} // namespace vantor
