/*
 * Implements the demo's main window. StaticClass binds each handler name to a member, so that
 * reading the form description can attach them. The constructor reads the compiled-in description
 * and then looks up every component by name and class. PickedObject is shared by the page 2 and
 * page 3 handlers. SetPickedObject keeps a free notification on the picked object, so Notification
 * clears the pointer when that object is freed. The wheel scales the active page's camera, and
 * each cadencer tick orbits page 1's camera.
 */
#include "app/Unit1.h"

#include "materials/GLMaterial.h"
#include "mesh/GLBaseMesh.h"
#include "mesh/GLFeedback.h"
#include "objects/GLExtrusion.h"
#include "objects/GLGeomObjects.h"
#include "objects/GLObjects.h"
#include "platform/FormReader.h"
#include "platform/Properties.h"
#include "scene/Vantor.h"
#include "viewer/GLCadencer.h"
#include "viewer/GLX11Viewer.h"

namespace vantor {

const TClassInfo& TForm1::StaticClass() {
    static const TClassInfo info = DefineClass<TForm1, TForm>("TForm1", [](TClassBuilder<TForm1>& b) {
        b.Method("FormCreate", &TForm1::FormCreate);
        b.Method("FormKeyPress", &TForm1::FormKeyPress);
        b.Method("FormMouseWheel", &TForm1::FormMouseWheel);
        b.Method("GLCadencer1Progress", &TForm1::GLCadencer1Progress);
        b.Method("VantorViewer1MouseDown", &TForm1::VantorViewer1MouseDown);
        b.Method("VantorViewer1MouseMove", &TForm1::VantorViewer1MouseMove);
        b.Method("VantorViewer2MouseDown", &TForm1::VantorViewer2MouseDown);
        b.Method("VantorViewer2MouseMove", &TForm1::VantorViewer2MouseMove);
        b.Method("VantorViewer3MouseDown", &TForm1::VantorViewer3MouseDown);
        b.Method("VantorViewer3MouseMove", &TForm1::VantorViewer3MouseMove);
        b.Method("Button1Click", &TForm1::Button1Click);
        b.Method("Button2Click", &TForm1::Button2Click);
        b.Method("Button3Click", &TForm1::Button3Click);
    });
    return info;
}

// A static object, so the class info is registered during static initialisation, before main
// creates the form.
static TClassRegistration registration(TForm1::StaticClass());

namespace {

// The component of that name and class, which the form description must hold.
template <class T>
T* Field(TComponent& form, const char* name) {
    // The lookup is by name, then by class. A component with the right name but another class
    // throws too, for example "Form1 has no TButton named Button1".
    auto* component = dynamic_cast<T*>(form.FindComponent(name));
    if (component == nullptr)
        throw EReadError(std::string("Form1 has no ") + T::StaticClass().Name() + " named " + name);
    return component;
}

} // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner) {
    // Must come first: every field below is found among the components this read creates. Any one
    // that is missing ends construction with EReadError.
    ReadRootComponent(this, kUnit1Form);
    Page1 = Field<TPageControl>(*this, "Page1");
    TabSheet1 = Field<TTabSheet>(*this, "TabSheet1");
    VantorViewer1 = Field<TVantorViewer>(*this, "VantorViewer1");
    TabSheet2 = Field<TTabSheet>(*this, "TabSheet2");
    Label1 = Field<TLabel>(*this, "Label1");
    VantorViewer2 = Field<TVantorViewer>(*this, "VantorViewer2");
    Button1 = Field<TButton>(*this, "Button1");
    Button2 = Field<TButton>(*this, "Button2");
    TabSheet3 = Field<TTabSheet>(*this, "TabSheet3");
    VantorViewer3 = Field<TVantorViewer>(*this, "VantorViewer3");
    Button3 = Field<TButton>(*this, "Button3");
    Vantor1 = Field<TVantor>(*this, "Vantor1");
    Pipe1 = Field<TGLPipe>(*this, "Pipe1");
    GLLightSource2 = Field<TGLLightSource>(*this, "GLLightSource2");
    GLCamera1 = Field<TGLCamera>(*this, "GLCamera1");
    Vantor2 = Field<TVantor>(*this, "Vantor2");
    GLLightSource1 = Field<TGLLightSource>(*this, "GLLightSource1");
    GLCube1 = Field<TGLCube>(*this, "GLCube1");
    GLCylinder1 = Field<TGLCylinder>(*this, "GLCylinder1");
    GLDummyCube1 = Field<TGLDummyCube>(*this, "GLDummyCube1");
    GLCamera2 = Field<TGLCamera>(*this, "GLCamera2");
    Vantor3 = Field<TVantor>(*this, "Vantor3");
    GLDummyCube2 = Field<TGLDummyCube>(*this, "GLDummyCube2");
    GLLightSource3 = Field<TGLLightSource>(*this, "GLLightSource3");
    GLFreeForm1 = Field<TGLFreeForm>(*this, "GLFreeForm1");
    GLFeedback1 = Field<TGLFeedback>(*this, "GLFeedback1");
    MeshObject1 = Field<TGLDummyCube>(*this, "MeshObject1");
    GLCamera3 = Field<TGLCamera>(*this, "GLCamera3");
    GLCadencer1 = Field<TGLCadencer>(*this, "GLCadencer1");
}

TForm1::~TForm1() {
    // The handlers must not run on a window that is half gone.
    Destroying();
    // Removes the free notification from the picked object, so freeing it later does not notify a
    // form that is gone.
    SetPickedObject(nullptr);
}

void TForm1::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    // Without this, PickedObject would point to a freed object, and the next press, drag, Esc or
    // Button2 would use it.
    if (operation == opRemove && component == PickedObject) PickedObject = nullptr;
}

void TForm1::SetPickedObject(TGLBaseSceneObject* object) {
    // Same object: nothing to do. Otherwise the notification moves from the old object to the new
    // one, and either may be null.
    if (object == PickedObject) return;
    if (PickedObject != nullptr) PickedObject->RemoveFreeNotification(this);
    PickedObject = object;
    if (PickedObject != nullptr) PickedObject->FreeNotification(this);
}

TVec4 TForm1::PlanePointUnderMouse(TVantorViewer* viewer, int X, int Y, bool* hit) {
    // Hit is true unless the ray misses. When nothing is picked, the answer is (0, 0, 0, 1) with
    // hit still true.
    if (hit != nullptr) *hit = true;
    if (PickedObject == nullptr) return {0, 0, 0, 1};
    TVec4 point{0, 0, 0, 0};
    // Y is flipped to count from the viewer's bottom edge. For example, with height 300, Y = 100
    // becomes 200.
    TVec3 window{static_cast<float>(X), static_cast<float>(viewer->Height() - Y), 0};
    if (!viewer->Buffer()->WindowToZPlane(window, point, PickedObject->Position()->Z())) {
        if (hit != nullptr) *hit = false;
        return {0, 0, 0, 0};
    }
    return point;
}

void TForm1::FormCreate(TObject*) {
    // The third page: the cube and the dodecahedron under MeshObject1 are drawn once through the
    // feedback object (by the first page's viewer, which already has its context) and become one
    // mesh object of the free form; the originals go.
    GLFreeForm1->Meshes().Clear();
    GLFeedback1->SetActive(true);
    VantorViewer1->Buffer()->RenderFrame(GLFeedback1);
    MeshObject1->SetVisible(false);
    // After the Clear above, this is the free form's only mesh object. Its one triangle face group
    // receives the texture coordinates and vertex indices, while the mesh object receives the
    // vertices and normals.
    TMeshObject* mesh = TMeshObject::CreateInList(&GLFreeForm1->Meshes());
    mesh->SetMode(mlFaceGroups);
    TFGIndexTexCoordList* faces = TFGIndexTexCoordList::CreateInList(&mesh->FaceGroups());
    faces->SetMode(fpTriangles);
    GLFeedback1->CaptureToMesh(&mesh->Vertices(), &mesh->Normals(), &faces->TexCoords(), &faces->VertexIndices());
    GLFeedback1->SetActive(false);
    GLFreeForm1->InvalidateGeometry();
    // Freed only after the capture, which needs them drawn through the feedback object first.
    MeshObject1->FreeAllChildren();
}

void TForm1::FormKeyPress(TObject*, char32_t& key) {
    // Acts only on page 2 and only for Esc (27): it hides the picked object's axes and drops the
    // pick.
    if (Page1->ActivePage() != TabSheet2 || key != 27) return;
    if (PickedObject != nullptr) PickedObject->SetShowAxes(false);
    SetPickedObject(nullptr);
}

void TForm1::FormMouseWheel(TObject*, TShiftState, int WheelDelta, TPoint, bool&) {
    // One wheel notch (120) gives 1.1, minus one gives about 0.909, and half a notch gives about
    // 1.049.
    float ratio = PowerOf(1.1f, static_cast<float>(WheelDelta) / 120.0f);
    TGLCamera* camera = nullptr;
    switch (Page1->ActivePageIndex()) {
    case 0: camera = GLCamera1; break;
    case 1: camera = GLCamera2; break;
    case 2: camera = GLCamera3; break;
    // Any other page index changes nothing.
    default: return;
    }
    camera->ScaleTargetDistance(ratio);
}

// A fixed 2 per tick, whatever the time elapsed, so the orbit speed follows the cadencer's rate.
void TForm1::GLCadencer1Progress(TObject*, double, double) { GLCamera1->OrbitTarget(0, 2); }

void TForm1::VantorViewer1MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    OrbitLast = {X, Y};
}

// A vertical move turns the first orbit argument and a horizontal move the second. OrbitLast is
// updated even with no button held, so a drag starts from the current position.
void TForm1::VantorViewer1MouseMove(TObject*, TShiftState shift, int X, int Y) {
    if (shift.Contains(ssLeft))
        GLCamera1->OrbitTarget(static_cast<float>(OrbitLast.Y - Y), static_cast<float>(OrbitLast.X - X));
    OrbitLast = {X, Y};
}

void TForm1::PickAt(TVantorViewer* viewer, int X, int Y) {
    // Whatever ObjectAtPoint answers, null included, becomes the pick. The world point is then
    // taken on the new pick's plane.
    SetPickedObject(viewer->Buffer()->ObjectAtPoint(X, Y));
    DragAnchor = {X, Y};
    LastWorldPoint = PlanePointUnderMouse(viewer, X, Y);
}

void TForm1::VantorViewer2MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    // Axes go off on the old pick and on for the new one; page 3 never shows them.
    if (PickedObject != nullptr) PickedObject->SetShowAxes(false);
    PickAt(VantorViewer2, X, Y);
    if (PickedObject != nullptr) PickedObject->SetShowAxes(true);
}

void TForm1::VantorViewer3MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    PickAt(VantorViewer3, X, Y);
}

void TForm1::DragPicked(TVantorViewer* viewer, TGLCamera* camera, TShiftState shift, int X, int Y) {
    if (PickedObject == nullptr) return;
    if (shift.Contains(ssLeft)) {
        // Always the whole offset from the press point: the anchor stays where it was.
        camera->TurnObjectInView(PickedObject, static_cast<float>(DragAnchor.X - X),
                                 static_cast<float>(DragAnchor.Y - Y), 0);
    } else if (shift.Contains(ssMiddle)) {
        bool hit = false;
        TVec4 p = PlanePointUnderMouse(viewer, X, Y, &hit);
        if (!hit) return;
        // A zero point means no anchor, as after a miss, so this move only sets one. For example,
        // last (1, 2, 0) and now (1.5, 2, 0) translates by (0.5, 0, 0).
        if (Vec4LengthSq3(LastWorldPoint) != 0) {
            TVec4 d = Vec4Diff(p, LastWorldPoint);
            PickedObject->Position()->Translate({d.x, d.y, d.z});
        }
        LastWorldPoint = p;
    }
}

void TForm1::VantorViewer2MouseMove(TObject*, TShiftState shift, int X, int Y) {
    DragPicked(VantorViewer2, GLCamera2, shift, X, Y);
}

void TForm1::VantorViewer3MouseMove(TObject*, TShiftState shift, int X, int Y) {
    DragPicked(VantorViewer3, GLCamera3, shift, X, Y);
}

void TForm1::Button1Click(TObject*) { GLCamera2->ReframeOrigin(); }

void TForm1::Button2Click(TObject*) {
    // Does nothing when no object is picked.
    if (PickedObject != nullptr) PickedObject->RotateAboutWorldAxes(60, 0, 0);
}

void TForm1::Button3Click(TObject*) {
    auto* cube = GLDummyCube2->AppendNewChild<TGLCube>();
    // The colour is set only when the cube's material is a TGLMaterial.
    if (auto* material = dynamic_cast<TGLMaterial*>(cube->Material()))
        material->FrontProperties()->Diffuse()->SetColorVector({0.55f, 0.47f, 0.14f, 1});
}

} // namespace vantor
