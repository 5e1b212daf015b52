// The main window read from its form description, and its handlers called as the platform calls
// them, on real viewers that draw and pick through OpenGL.

#include <gtest/gtest.h>

#include "platform/gl/XInput.h"
#include "support/WindowPoints.h"

#include "app/Unit1.h"
#include "materials/GLMaterial.h"
#include "mesh/GLBaseMesh.h"
#include "mesh/GLFeedback.h"
#include "objects/GLExtrusion.h"
#include "objects/GLGeomObjects.h"
#include "objects/GLObjects.h"
#include "scene/Vantor.h"
#include "viewer/GLCadencer.h"
#include "viewer/GLX11Viewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace vantor {
namespace {

using testing::PumpUntil;

// Byte-for-byte comparison: used where a value must come through exactly as read or stay
// untouched, so even a rounding difference or a sign of zero fails it.
bool SameBits(const TVec4& a, const TVec4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(const TMat4& a, const TMat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Treats the vector's components as consecutive floats starting at x, so i from 0 to 3 selects x,
// y, z, w.
float Component(const TVec4& v, int i) { return (&v.x)[i]; }

// Straight-line distance between the two objects' world positions, measured on the first three
// components.
float Distance(TGLBaseSceneObject* a, TGLBaseSceneObject* b) {
    return Vec4Length3(Vec4Diff(a->WorldPosition(), b->WorldPosition()));
}

// Each test gets a fresh form, created but not shown. Tests that never call ShowPage work on
// handlers and data without any frame drawn.
class Form1Test : public ::testing::Test {
protected:
    void SetUp() override {
        // Application is initialised before the form is built, and DoCreate runs the form's
        // creation step. After it the free form already holds the merged mesh.
        Application().Initialize();
        form = std::make_unique<TForm1>();
        form->DoCreate();
    }

    // Shows the page and waits for its viewer's first frame, so that picking has its matrices.
    TVantorViewer* ShowPage(int index) {
        form->Show();
        form->Page1->SetActivePageIndex(index);
        // Any index other than 0 or 1 selects the third viewer.
        TVantorViewer* viewer = index == 0 ? form->VantorViewer1
                                : index == 1 ? form->VantorViewer2
                                             : form->VantorViewer3;
        // EXPECT rather than ASSERT, so a slow first frame is reported but the viewer is still
        // returned.
        EXPECT_TRUE(PumpUntil([&] { return viewer->Buffer()->FramesDrawn() > 0; }));
        return viewer;
    }

    // A press of the left button at the middle of an object's picture on page 2.
    void PressOn(TGLBaseSceneObject* object) {
        TVec4 p = object->WorldPosition();
        // The cube sits at the origin and the cylinder at x = 2, so the cylinder's picture is
        // about 2 × 75.6 = 151 pixels right of the cube's 316, at 467. Any object other than
        // GLCube1 gets the cylinder's column.
        int x = object == form->GLCube1 ? 316 : 467;  // 75.6 pixels per unit at the camera's distance
        // The row 250 holds only for objects on the y = 0 plane. On failure the assertion returns
        // before any press.
        ASSERT_EQ(p.y, 0);
        form->VantorViewer2MouseDown(form->VantorViewer2, mbLeft, TShiftState{ssLeft}, x, 250);
    }

    std::unique_ptr<TForm1> form;
};

TEST_F(Form1Test, ReadsTheWindowFromItsFormDescription) {
    EXPECT_EQ(form->Caption(), "Form1");
    EXPECT_EQ(form->Left(), 178);
    EXPECT_EQ(form->Width(), 800);
    EXPECT_TRUE(form->KeyPreview());
    ASSERT_EQ(form->Page1->PageCount(), 3);
    EXPECT_EQ(form->Page1->ActivePage(), form->TabSheet1);
    EXPECT_EQ(form->TabSheet2->Caption(), "旋轉 移動物體");
    EXPECT_EQ(form->VantorViewer2->Parent(), form->TabSheet2);
    EXPECT_EQ(form->Button2->Caption(), "相對旋轉");
    EXPECT_EQ(form->Button3->Parent(), form->TabSheet3);
    EXPECT_TRUE(form->Button1->OnClick && form->VantorViewer3->OnMouseMove && form->OnMouseWheel);

    EXPECT_EQ(form->VantorViewer1->Camera(), form->GLCamera1);
    EXPECT_EQ(form->VantorViewer2->Camera(), form->GLCamera2);
    EXPECT_EQ(form->VantorViewer3->Camera(), form->GLCamera3);
    // The stored field of view found no camera while read; the viewer derives it from its camera.
    EXPECT_NEAR(form->VantorViewer1->FieldOfView(), 158.2697f, 1e-3f);
    EXPECT_NEAR(form->VantorViewer2->FieldOfView(), 157.4241f, 1e-3f);
    EXPECT_EQ(form->GLCamera1->FocalLength(), 50);

    EXPECT_EQ(form->GLCube1->Parent(), form->Vantor2->ObjectRoot());
    EXPECT_EQ(form->GLCamera2->Parent(), form->Vantor2->CameraRoot());
    EXPECT_EQ(form->GLCamera2->TargetObject(), form->GLDummyCube1);
    EXPECT_EQ(form->GLCamera3->TargetObject(), form->GLDummyCube2);
    auto* material = dynamic_cast<TGLMaterial*>(form->GLCube1->Material());
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(SameBits(material->FrontProperties()->Diffuse()->Color(), TVec4{0.55f, 0.47f, 0.14f, 1}));
    // The up vector must survive reading bit for bit, alongside the roll angle of 30.
    EXPECT_TRUE(SameBits(form->GLCube1->Up()->Value(), TVec4{-0.43505764f, 0.86715895f, 0.24240479f, 0}));
    EXPECT_EQ(form->GLCube1->RollAngle(), 30);
    EXPECT_TRUE(SameBits(form->GLCylinder1->Position()->Value(), TVec4{2, 0, 0, 1}));
    EXPECT_EQ(form->GLCylinder1->TopRadius(), 0.5f);
    EXPECT_EQ(form->GLLightSource2->LightStyle(), lsParallel);
    EXPECT_TRUE(SameBits(form->GLLightSource2->Diffuse()->Color(), TVec4{0.89f, 0.47f, 0.2f, 1}));
    EXPECT_EQ(form->GLDummyCube2->CubeSize(), 20);

    EXPECT_EQ(form->GLCadencer1->Scene(), form->Vantor1);
    EXPECT_EQ(form->GLCadencer1->SleepLength(), 50);
    EXPECT_EQ(form->GLCadencer1->Mode(), cmASAP);
    EXPECT_TRUE(form->GLCadencer1->OnProgress);

    EXPECT_EQ(form->PickedObject, nullptr);
}

// Each notch of 120 scales the camera's distance to its target by 1.1: 240 gives 1.1 × 1.1 = 1.21,
// and -120 gives 1 / 1.1. The rows run on one form, so each ratio is taken against the distance
// just before that row.
TEST_F(Form1Test, WheelScalesTheDistanceOfTheActivePagesCamera) {
    struct Row {
        const char* name;
        int page;
        int delta;
        float ratio;
    };
    TGLCamera* cameras[] = {form->GLCamera1, form->GLCamera2, form->GLCamera3};
    for (const Row& row : {Row{"two notches away", 1, 240, 1.21f}, Row{"one notch towards", 1, -120, 1 / 1.1f},
                           Row{"first page", 0, 120, 1.1f}, Row{"third page", 2, 120, 1.1f}}) {
        SCOPED_TRACE(row.name);
        form->Page1->SetActivePageIndex(row.page);
        TVec4 before[3];
        for (int i = 0; i < 3; ++i) before[i] = cameras[i]->Position()->Value();
        TGLCamera* camera = cameras[row.page];
        float distance = Distance(camera, camera->TargetObject());
        bool handled = false;
        form->FormMouseWheel(form.get(), {}, row.delta, {10, 10}, handled);
        EXPECT_NEAR(Distance(camera, camera->TargetObject()) / distance, row.ratio, 1e-5f);
        // Only the active page's camera moves; the other two stay bit for bit.
        for (int i = 0; i < 3; ++i) {
            if (i != row.page) {
                EXPECT_TRUE(SameBits(cameras[i]->Position()->Value(), before[i])) << i;
            }
        }
        // The handler leaves Handled false.
        EXPECT_FALSE(handled);
    }
}

// A second press moves the axes from the cube to the cylinder, so only one object shows axes at a
// time.
TEST_F(Form1Test, PickingShowsTheAxesOfThePickedObjectOnly) {
    ShowPage(1);
    PressOn(form->GLCube1);
    EXPECT_EQ(form->PickedObject, form->GLCube1);
    EXPECT_TRUE(form->GLCube1->ShowAxes());
    // The press point is kept as the drag anchor.
    EXPECT_EQ(form->DragAnchor, (TPoint{316, 250}));

    PressOn(form->GLCylinder1);
    EXPECT_EQ(form->PickedObject, form->GLCylinder1);
    EXPECT_FALSE(form->GLCube1->ShowAxes());
    EXPECT_TRUE(form->GLCylinder1->ShowAxes());

    // The press at (20, 20) leaves nothing picked, yet still records a world point with w of 1.
    form->VantorViewer2MouseDown(form->VantorViewer2, mbMiddle, TShiftState{ssMiddle}, 20, 20);
    EXPECT_EQ(form->PickedObject, nullptr);
    EXPECT_FALSE(form->GLCylinder1->ShowAxes());
    EXPECT_EQ(form->LastWorldPoint.w, 1);
}

TEST_F(Form1Test, EscDropsThePickOnlyOnThePageOfObjects) {
    ShowPage(1);
    PressOn(form->GLCube1);
    ASSERT_EQ(form->PickedObject, form->GLCube1);
    struct Row {
        int page;
        char32_t key;
    };
    // Esc on pages 0 and 2, and another key on page 1, all keep the pick and its axes.
    for (const Row& row : {Row{0, 27}, Row{2, 27}, Row{1, U'a'}}) {
        form->Page1->SetActivePageIndex(row.page);
        // Passed through a local variable, as at every FormKeyPress call here, rather than the
        // const row's field.
        char32_t key = row.key;
        form->FormKeyPress(form.get(), key);
        EXPECT_EQ(form->PickedObject, form->GLCube1) << row.page;
        EXPECT_TRUE(form->GLCube1->ShowAxes()) << row.page;
    }
    form->Page1->SetActivePageIndex(1);
    char32_t esc = 27;
    form->FormKeyPress(form.get(), esc);
    EXPECT_EQ(form->PickedObject, nullptr);
    EXPECT_FALSE(form->GLCube1->ShowAxes());
    // A second Esc with nothing picked leaves the state as it is.
    form->FormKeyPress(form.get(), esc);  // nothing picked: nothing to do
    EXPECT_EQ(form->PickedObject, nullptr);
}

// Without a pick, Button2 leaves both transforms bit for bit as they were.
TEST_F(Form1Test, RelativeTurnNeedsAPickAndTurnsByTheFirstAxisOnly) {
    ShowPage(1);
    TMat4 cube = form->GLCube1->LocalTransform();
    TMat4 cylinder = form->GLCylinder1->LocalTransform();
    form->Button2Click(form->Button2);
    EXPECT_TRUE(SameBits(form->GLCube1->LocalTransform(), cube));
    EXPECT_TRUE(SameBits(form->GLCylinder1->LocalTransform(), cylinder));

    PressOn(form->GLCylinder1);
    form->Button2Click(form->Button2);
    EXPECT_TRUE(SameBits(form->GLCube1->LocalTransform(), cube));
    TMat4 turned = form->GLCylinder1->LocalTransform();
    // Row 3 of the transform is unchanged, so the turn keeps the cylinder where it stands.
    EXPECT_TRUE(SameBits(turned[3], cylinder[3]));
    // Six turns of 60 degrees come back round.
    for (int i = 0; i < 5; ++i) form->Button2Click(form->Button2);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(Component(form->GLCylinder1->LocalTransform()[row], col),
                        Component(cylinder[row], col), 1e-4f);
    // The first turn changed row 1 of the transform clearly, not by rounding.
    EXPECT_GT(Vec4Length3(Vec4Diff(turned[1], cylinder[1])), 0.5f);
}

TEST_F(Form1Test, CreationMergesTheCubeAndTheDodecahedronIntoOneMeshOfTheFreeForm) {
    ASSERT_EQ(form->GLFreeForm1->Meshes().Count(), 1);
    TMeshObject* mesh = form->GLFreeForm1->Meshes().Items(0);
    EXPECT_EQ(mesh->Mode(), mlFaceGroups);
    ASSERT_EQ(mesh->FaceGroups().Count(), 1);
    auto* faces = dynamic_cast<TFGIndexTexCoordList*>(mesh->FaceGroups().Items(0));
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->Mode(), fpTriangles);
    // The cube's 12 triangles and the dodecahedron's 12 pentagons of 3 triangles each, on the
    // 8 + 20 corners of the two shapes.
    EXPECT_EQ(faces->VertexIndices().Count(), 3 * (12 + 36));
    EXPECT_EQ(faces->TexCoords().Count(), faces->VertexIndices().Count());
    EXPECT_EQ(mesh->Vertices().Count(), 8 + 20);
    EXPECT_EQ(mesh->Normals().Count(), mesh->Vertices().Count());
    TVec3 min, max;
    mesh->Bounds(min, max);
    // Bounds are in the free form's own frame, as reported by the feedback object.
    EXPECT_NEAR(min.x, -1.05f, 1e-4f);  // the cube's left side, in the feedback object's frame
    EXPECT_NEAR(min.y, -1.05f, 1e-4f);
    EXPECT_GT(max.x, 1.0f);  // the dodecahedron's right side

    // After merging, the source object is emptied and hidden, feedback is off, and both source
    // shapes are gone from the form's components.
    EXPECT_EQ(form->MeshObject1->ChildCount(), 0);
    EXPECT_FALSE(form->MeshObject1->Visible());
    EXPECT_FALSE(form->GLFeedback1->Active());
    EXPECT_EQ(form->FindComponent("GLCube2"), nullptr);
    EXPECT_EQ(form->FindComponent("GLDodecahedron1"), nullptr);
}

TEST_F(Form1Test, APressOnTheMergedMeshPicksTheFreeFormWithoutAxesAndALeftDragTurnsIt) {
    TVantorViewer* viewer = ShowPage(2);
    // PixelOf projects the world point (-0.55, -0.55, 0.5) through the drawn viewer to find the
    // cube part of the merged mesh on screen.
    const test::TPixel cube = test::PixelOf(*viewer->Buffer(), {-0.55f, -0.55f, 0.5f, 1});
    form->VantorViewer3MouseDown(viewer, mbLeft, TShiftState{ssLeft}, cube.x, cube.y);
    ASSERT_EQ(form->PickedObject, form->GLFreeForm1);
    EXPECT_FALSE(form->GLFreeForm1->ShowAxes());
    const TMat4 before = form->GLFreeForm1->LocalTransform();
    // A left drag of 30 pixels turns the free form: row 1 changes by more than 0.3 while row 3,
    // its place, stays bit for bit.
    form->VantorViewer3MouseMove(viewer, TShiftState{ssLeft}, cube.x - 30, cube.y);
    const TMat4 after = form->GLFreeForm1->LocalTransform();
    EXPECT_GT(Vec4Length3(Vec4Diff(after[1], before[1])), 0.3f);
    EXPECT_TRUE(SameBits(after[3], before[3]));
}

TEST_F(Form1Test, APickOnTheMergePageIsTheTargetOfThePageOfObjects) {
    // After two clicks GLDummyCube2 has two children, and the second is a cube owned by the form
    // with the same diffuse colour as GLCube1.
    form->Button3Click(form->Button3);
    form->Button3Click(form->Button3);
    ASSERT_EQ(form->GLDummyCube2->ChildCount(), 2);
    auto* added = dynamic_cast<TGLCube*>(form->GLDummyCube2->Child(1));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Owner(), form.get());
    auto* material = dynamic_cast<TGLMaterial*>(added->Material());
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(SameBits(material->FrontProperties()->Diffuse()->Color(), TVec4{0.55f, 0.47f, 0.14f, 1}));

    TVantorViewer* viewer = ShowPage(2);
    // The press at the viewer's centre picks a child of GLDummyCube2.
    form->VantorViewer3MouseDown(viewer, mbLeft, TShiftState{ssLeft}, viewer->Width() / 2, viewer->Height() / 2);
    ASSERT_NE(form->PickedObject, nullptr);
    EXPECT_EQ(form->PickedObject->Parent(), form->GLDummyCube2);
    EXPECT_FALSE(form->PickedObject->ShowAxes());  // no axes for a pick on this page

    TGLBaseSceneObject* picked = form->PickedObject;
    TMat4 before = picked->LocalTransform();
    // The pick carries across pages: on page 1, Button2 turns the object picked on page 3, and Esc
    // there drops it.
    form->Page1->SetActivePageIndex(1);
    form->Button2Click(form->Button2);
    EXPECT_FALSE(SameBits(picked->LocalTransform(), before));
    char32_t esc = 27;
    form->FormKeyPress(form.get(), esc);
    EXPECT_EQ(form->PickedObject, nullptr);
}

TEST_F(Form1Test, LeftDragTurnsByTheWholeOffsetFromThePressAtEveryMove) {
    ShowPage(1);
    PressOn(form->GLCube1);
    TMat4 start = form->GLCube1->LocalTransform();
    // Every move 10 pixels left of the press point turns by another 10 degrees: 36 make a round.
    form->VantorViewer2MouseMove(form->VantorViewer2, TShiftState{ssLeft}, 306, 250);
    EXPECT_GT(Vec4Length3(Vec4Diff(form->GLCube1->LocalTransform()[2], start[2])), 0.1f);
    for (int i = 1; i < 36; ++i) form->VantorViewer2MouseMove(form->VantorViewer2, TShiftState{ssLeft}, 306, 250);
    TMat4 round = form->GLCube1->LocalTransform();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(Component(round[row], col), Component(start[row], col), 1e-3f);
    EXPECT_TRUE(SameBits(round[3], start[3]));
    EXPECT_EQ(form->DragAnchor, (TPoint{316, 250}));
}

TEST_F(Form1Test, MiddleDragSlidesThePickedObjectInItsOwnDepth) {
    TVantorViewer* viewer = ShowPage(1);
    PressOn(form->GLCylinder1);
    // The press keeps the world point under the mouse on the cylinder, at x near 2 and z of 0.
    TVec4 anchor = form->LastWorldPoint;
    EXPECT_NEAR(anchor.x, 2, 0.05f);
    EXPECT_NEAR(anchor.z, 0, 1e-5f);
    // Left takes precedence over middle.
    TVec4 before = form->GLCylinder1->Position()->Value();
    form->VantorViewer2MouseMove(viewer, TShiftState{ssMiddle}, 507, 250);
    TVec4 after = form->GLCylinder1->Position()->Value();
    // From the press at 467 to 507 is 40 pixels, so about 40 / 75.6 ≈ 0.53 units. Depth z stays
    // exactly the same and w stays 1.
    EXPECT_NEAR(after.x - before.x, 40 / 75.6f, 0.02f);
    EXPECT_NEAR(after.y, before.y, 1e-4f);
    EXPECT_EQ(after.z, before.z);
    EXPECT_EQ(after.w, 1);
    // The object follows the mouse: it is under the mouse where it was released.
    PumpUntil([&] { return false; }, 100);
    EXPECT_EQ(viewer->Buffer()->ObjectAtPoint(507, 250), form->GLCylinder1);

    // With left held as well, the move turns instead of sliding, so the position stays bit for
    // bit.
    form->VantorViewer2MouseMove(viewer, TShiftState{ssLeft, ssMiddle}, 560, 300);
    EXPECT_TRUE(SameBits(form->GLCylinder1->Position()->Value(), after));
    // Without a button nothing moves.
    form->VantorViewer2MouseMove(viewer, TShiftState{}, 100, 100);
    EXPECT_TRUE(SameBits(form->GLCylinder1->Position()->Value(), after));
}

TEST_F(Form1Test, ZoomAllBacksTheCameraAwayFromTheOriginAndAimsAtIt) {
    TVantorViewer* viewer = ShowPage(1);
    // Zoom-all places the camera at near × 0.25 × the smaller side of the viewer from the origin;
    // for example, near 1 on a 640 by 480 viewer gives 120.
    float near = form->GLCamera2->NearDistance();
    ASSERT_GT(near, 0);
    form->Button1Click(form->Button1);
    TVec4 position = form->GLCamera2->Position()->Value();
    EXPECT_NEAR(Vec4Length3(position), near * 0.25f * float(std::min(viewer->Width(), viewer->Height())), 1e-3f);
    TVec4 direction = form->GLCamera2->Direction()->Value();
    // A dot product of -1 between direction and position means the camera looks straight back at
    // the origin, and the target is kept.
    EXPECT_NEAR(Vec4Dot3(Vec4Normalized(direction), Vec4Normalized(position)), -1, 1e-5f);
    EXPECT_EQ(form->GLCamera2->TargetObject(), form->GLDummyCube1);
}

// The angle in degrees between two directions seen from above (around the Y axis).
float Degrees(TVec4 a, TVec4 b) {
    // Zeroing y projects both directions onto the ground plane. The clamp keeps acos defined when
    // rounding pushes the cosine past ±1, and the result is unsigned, from 0 to 180.
    a.y = b.y = 0;
    float c = Vec4Dot3(Vec4Normalized(a), Vec4Normalized(b));
    return RadiansToDegrees(std::acos(std::clamp(c, -1.0f, 1.0f)));
}

TEST_F(Form1Test, FirstPageCameraCirclesThePipeAndFollowsLeftDrags) {
    TGLCamera* camera = form->GLCamera1;
    ASSERT_EQ(camera->TargetObject(), form->Pipe1);
    auto offset = [&] { return Vec4Diff(camera->WorldPosition(), form->Pipe1->WorldPosition()); };
    // Every progress step turns the camera by 2 degrees around the pipe, at the same distance.
    TVec4 start = offset();
    for (int step = 0; step < 3; ++step) {
        TVec4 before = offset();
        // The elapsed times 0.05, 5.0 and 0.05 all give a 2-degree turn, so each progress call
        // turns by a fixed step whatever time has passed.
        form->GLCadencer1Progress(form->GLCadencer1, step == 1 ? 5.0 : 0.05, 1.0 + step);
        EXPECT_NEAR(Degrees(before, offset()), 2, 1e-2f) << step;
        EXPECT_NEAR(Vec4Length3(offset()), Vec4Length3(start), 1e-4f);
    }

    // Moving without a button only remembers where the mouse is.
    form->VantorViewer1MouseDown(form->VantorViewer1, mbLeft, TShiftState{ssLeft}, 100, 120);
    // Pressing on page 1 records the mouse point for orbiting.
    EXPECT_EQ(form->OrbitLast, (TPoint{100, 120}));
    TVec4 before = camera->Position()->Value();
    form->VantorViewer1MouseMove(form->VantorViewer1, TShiftState{}, 140, 90);
    EXPECT_EQ(form->OrbitLast, (TPoint{140, 90}));
    EXPECT_TRUE(SameBits(camera->Position()->Value(), before));

    // A drag of 10 pixels to the left turns it by 10 degrees, from where the mouse last was.
    TVec4 from = offset();
    // From the last point at 140 to 130 is 10 pixels, so 10 degrees. The last point then moves on,
    // so the next drag counts from 130, unlike the fixed anchor on page 2.
    form->VantorViewer1MouseMove(form->VantorViewer1, TShiftState{ssLeft}, 130, 90);
    EXPECT_NEAR(Degrees(from, offset()), 10, 1e-2f);
    EXPECT_EQ(form->OrbitLast, (TPoint{130, 90}));
}

} // namespace
} // namespace vantor
