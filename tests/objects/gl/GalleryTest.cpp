// Every primitive class in one frame, a grid of six by four cells: each must show in its own cell.
// The frame is kept as frames/primitives-gallery.png (scripts/gallery copies it into docs/).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "materials/GLMaterial.h"
#include "objects/GLExtrusion.h"
#include "objects/GLGeomObjects.h"
#include "objects/GLLines.h"
#include "objects/GLMesh.h"
#include "objects/GLMultiPolygon.h"
#include "objects/GLObjects.h"
#include "objects/GLPolyhedron.h"
#include "support/SceneRig.h"
#include "support/WindowPoints.h"

namespace vantor::test {
namespace {

class GalleryTest : public GLTest {};

// Six cells per row, so the 22 cells fill rows 0 to 3 (index i goes to column i % 6 and row i /
// 6), and the last row holds four cells.
constexpr int kColumns = 6;
// Distance in scene units between neighbouring cell centres, the same across and up.
constexpr float kSpacing = 1.7f;

// Only an object that is a custom scene object whose material is a TGLMaterial gets the front
// diffuse colour; any other object keeps its look, with no error.
void Paint(TGLBaseSceneObject* object, const TVec4& color) {
    if (auto* custom = dynamic_cast<TGLCustomSceneObject*>(object))
        if (auto* material = dynamic_cast<TGLMaterial*>(custom->Material()))
            material->FrontProperties()->Diffuse()->SetColorVector(color);
}

// Sets pitch and turn on the object itself, so the cube, cylinder and other solids show more than
// one face to a camera on the z axis.
void Tilt(TGLBaseSceneObject* object, float pitch, float turn) {
    object->SetPitchAngle(pitch);
    object->SetTurnAngle(turn);
}

// Four corners in the z = 0 plane, counter-clockwise from (x0, y0); for example, (-0.5, -0.5, 1)
// gives the unit square centred on the origin.
void AddSquare(TGLContourNodes& nodes, float x0, float y0, float size) {
    nodes.AddNode({x0, y0, 0});
    nodes.AddNode({x0 + size, y0, 0});
    nodes.AddNode({x0 + size, y0 + size, 0});
    nodes.AddNode({x0, y0 + size, 0});
}

// The name labels failures through SCOPED_TRACE; make adds the object to the given rig and returns
// it, so the test can move it to its cell.
struct TCell {
    const char* name;
    std::function<TGLBaseSceneObject*(TSceneRig&)> make;
};

// Built once, on the first call, as a function-local static. The order of entries fixes each
// object's cell, so inserting an entry shifts every later object along the grid.
const std::vector<TCell>& Cells() {
    static const std::vector<TCell> cells = {
        {"dummy cube", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* d = r.Add<TGLDummyCube>();
             // Made visible at run time and given an edge colour, so this cell has something to
             // draw.
             d->SetVisibleAtRunTime(true);
             d->EdgeColor()->SetColorVector({0.1f, 0.1f, 0.6f, 1});
             Tilt(d, 20, 30);
             return d;
         }},
        {"cube", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* c = r.Add<TGLCube>();
             Tilt(c, 25, 35);
             Paint(c, {0.8f, 0.5f, 0.2f, 1});
             return c;
         }},
        {"cylinder", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* c = r.Add<TGLCylinder>();
             Tilt(c, 25, 0);
             Paint(c, {0.2f, 0.6f, 0.8f, 1});
             return c;
         }},
        {"cone", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* c = r.Add<TGLCone>();
             Tilt(c, 15, 0);
             Paint(c, {0.9f, 0.8f, 0.2f, 1});
             return c;
         }},
        {"disk", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* d = r.Add<TGLDisk>();
             d->SetInnerRadius(0.15f);
             d->SetSweepAngle(300);
             Paint(d, {0.6f, 0.3f, 0.7f, 1});
             return d;
         }},
        {"annulus", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* a = r.Add<TGLAnnulus>();
             Tilt(a, 40, 0);
             Paint(a, {0.3f, 0.7f, 0.3f, 1});
             return a;
         }},
        {"arrow line", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* a = r.Add<TGLArrowLine>();
             // Line with a head at each end, pointing along +x and rolled so the heads are not
             // edge-on.
             a->SetParts({alLine, alTopArrow, alBottomArrow});
             a->Direction()->SetValue({1, 0, 0, 0});
             a->SetRollAngle(30);
             Paint(a, {0.8f, 0.2f, 0.2f, 1});
             return a;
         }},
        {"sphere", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* s = r.Add<TGLSphere>();
             Paint(s, {0.3f, 0.5f, 0.9f, 1});
             return s;
         }},
        {"torus", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* t = r.Add<TGLTorus>();
             Tilt(t, 50, 0);
             Paint(t, {0.9f, 0.6f, 0.3f, 1});
             return t;
         }},
        {"frustum", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* f = r.Add<TGLFrustrum>();
             Tilt(f, 20, 30);
             Paint(f, {0.5f, 0.8f, 0.6f, 1});
             return f;
         }},
        {"dodecahedron", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* d = r.Add<TGLDodecahedron>();
             Tilt(d, 20, 20);
             Paint(d, {0.7f, 0.7f, 0.2f, 1});
             return d;
         }},
        {"icosahedron", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* i = r.Add<TGLIcosahedron>();
             Tilt(i, 20, 20);
             Paint(i, {0.2f, 0.7f, 0.7f, 1});
             return i;
         }},
        {"lines", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* l = r.Add<TGLLines>();
             for (const TVec3& p : {TVec3{-0.6f, -0.5f, 0}, TVec3{-0.2f, 0.5f, 0}, TVec3{0.2f, -0.5f, 0},
                                    TVec3{0.6f, 0.5f, 0}})
                 l->AddNode(p.x, p.y, p.z);
             // A cubic spline through the four zig-zag nodes, with cubes of size 0.15 drawn at the
             // nodes.
             l->SetSplineMode(lsmCubicSpline);
             l->SetNodesAspect(lnaCube);
             l->SetNodeSize(0.15f);
             l->SetLineWidth(2);
             l->LineColor()->SetColorVector({0.1f, 0.1f, 0.1f, 1});
             return l;
         }},
        {"pipe", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* p = r.Add<TGLPipe>();
             for (const TVec3& n : {TVec3{-0.5f, -0.5f, 0}, TVec3{-0.3f, 0.4f, 0}, TVec3{0.3f, -0.3f, 0},
                                    TVec3{0.5f, 0.5f, 0}})
                 p->AddNode(n.x, n.y, n.z);
             p->SetSplineMode(lsmCubicSpline);
             p->SetRadius(0.12f);
             // The tube's outside plus a disk closing each end.
             p->SetParts({ppOutside, ppStartDisk, ppStopDisk});
             Paint(p, {0.8f, 0.3f, 0.5f, 1});
             return p;
         }},
        {"solid of revolution", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* s = r.Add<TGLRevolutionSolid>();
             for (const TVec3& n : {TVec3{0.3f, -0.55f, 0}, TVec3{0.5f, -0.3f, 0}, TVec3{0.25f, 0.2f, 0},
                                    TVec3{0.4f, 0.55f, 0}})
                 s->Nodes()->AddNode(n);
             s->SetSplineMode(lsmCubicSpline);
             s->SetDivision(6);
             s->SetSlices(24);
             s->SetNormals(nsSmooth);
             // Stopping the sweep at 300 leaves a gap, so the inside surface and the start and
             // stop faces listed below can show.
             s->SetStopAngle(300);
             s->SetParts({rspOutside, rspInside, rspStartPolygon, rspStopPolygon});
             Tilt(s, 20, 0);
             Paint(s, {0.6f, 0.5f, 0.9f, 1});
             return s;
         }},
        {"extrusion", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* e = r.Add<TGLExtrusionSolid>();
             AddSquare(*e->ContourNodes(0), -0.5f, -0.5f, 1);
             // Second contour: a square of side 0.4 centred on the origin, lying wholly inside the
             // first contour.
             AddSquare(*e->ContourNodes(1), -0.2f, -0.2f, 0.4f);
             e->SetHeight(0.4f);
             e->SetParts({espOutside, espInside, espStartPolygon, espStopPolygon});
             Tilt(e, -30, 30);
             Paint(e, {0.9f, 0.5f, 0.5f, 1});
             return e;
         }},
        {"multi-polygon", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* m = r.Add<TGLMultiPolygon>();
             AddSquare(*m->ContourNodes(0), -0.55f, -0.55f, 1.1f);
             // Second contour: five nodes on a circle of radius 0.3 around the origin, inside the
             // 1.1 square of contour 0.
             TGLContourNodes& hole = *m->ContourNodes(1);
             for (int k = 0; k < 5; ++k) {
                 const float a = float(k) * 2 * 3.14159265f / 5;
                 hole.AddNode({0.3f * std::cos(a), 0.3f * std::sin(a), 0});
             }
             // Items(1) is the contour just filled, so only the pentagon is curved and the outer
             // square keeps straight edges.
             m->Contours()->Items(1)->SetSplineMode(lsmCubicSpline);
             Paint(m, {0.4f, 0.6f, 0.2f, 1});
             return m;
         }},
        {"plane", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* p = r.Add<TGLPlane>();
             p->SetWidth(1.2f);
             p->SetHeight(0.9f);
             Tilt(p, 30, 20);
             Paint(p, {0.7f, 0.7f, 0.7f, 1});
             return p;
         }},
        {"sprite", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* s = r.Add<TGLSprite>();
             s->SetWidth(1);
             s->SetHeight(0.6f);
             s->SetRotation(20);
             Paint(s, {0.9f, 0.8f, 0.5f, 1});
             return s;
         }},
        {"points", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* p = r.Add<TGLPoints>();
             for (int k = 0; k < 24; ++k) {
                 // A spiral: each point turns 0.55 further, and the radius grows by 0.02 a point,
                 // from 0.1 to 0.56 at k = 23. The colour runs from blue towards red.
                 const float a = float(k) * 0.55f, radius = 0.1f + 0.02f * float(k);
                 p->PointPositions().Add(radius * std::cos(a), radius * std::sin(a), 0);
                 p->PointColors().Add(TVec4{float(k) / 24, 0.3f, 1 - float(k) / 24, 1});
             }
             p->SetSize(6);
             p->SetStyle(psRound);
             return p;
         }},
        {"polygon", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* p = r.Add<TGLPolygon>();
             for (int k = 0; k < 10; ++k) {
                 // A ten-point star. Even k gives the outer radius 0.6 and odd k the inner 0.25,
                 // and the 1.5708 offset puts node 0 straight up.
                 const float a = float(k) * 2 * 3.14159265f / 10 + 1.5708f, radius = k % 2 ? 0.25f : 0.6f;
                 p->Nodes()->AddNode({radius * std::cos(a), radius * std::sin(a), 0});
             }
             Paint(p, {0.9f, 0.7f, 0.1f, 1});
             return p;
         }},
        {"mesh", [](TSceneRig& r) -> TGLBaseSceneObject* {
             auto* m = r.Add<TGLMesh>();
             m->VertexData().Clear();
             // Seven columns of two records each, top then bottom, with y shifted by 0.15·sin(k).
             // Each record carries its own colour, which vmVNC below sends.
             for (int k = 0; k <= 6; ++k) {
                 const float x = -0.6f + 0.2f * float(k);
                 for (float y : {0.4f, -0.4f})
                     m->VertexData().AddVertex({x, y + 0.15f * std::sin(float(k)), 0}, {0, 0, 1}, {0, 0},
                                               {float(k) / 6, y > 0 ? 0.8f : 0.2f, 1 - float(k) / 6, 1});
             }
             m->SetVertexMode(vmVNC);
             return m;
         }},
    };
    return cells;
}

TEST_F(GalleryTest, EveryPrimitiveShowsInItsCell) {
    // A 960 by 640 frame gives each of the 6 × 4 cells room for the 81-pixel test window.
    TSceneRig rig(960, 640);
    rig.Camera().SetTargetObject(rig.Add<TGLDummyCube>());
    rig.Camera().Position()->SetAsPoint(0, 0, 5.3f);
    rig.Light().Position()->SetAsPoint(-6, 8, 12);
    std::vector<TVec4> centres;
    for (std::size_t i = 0; i < Cells().size(); ++i) {
        const int column = int(i) % kColumns, row = int(i) / kColumns;
        // x = (column − 2.5) · 1.7 runs from −4.25 to 4.25, and y = (1.5 − row) · 1.7 runs from
        // 2.55 to −2.55, so the grid is centred on the camera's target. For example, i = 7 gives
        // column 1, row 1 and centre (−2.55, 0.85).
        const TVec4 centre{(float(column) - (kColumns - 1) / 2.0f) * kSpacing, (1.5f - float(row)) * kSpacing, 0, 1};
        TGLBaseSceneObject* object = Cells()[i].make(rig);
        // Placed after make, so the lambdas build every object at the origin and only set shape,
        // tilt and colour.
        object->Position()->SetAsPoint(centre.x, centre.y, centre.z);
        centres.push_back(centre);
    }
    // The name keeps this frame as the gallery image as well as returning it for the checks below.
    const TRGBAImage frame = rig.Render("primitives-gallery");
    for (std::size_t i = 0; i < Cells().size(); ++i) {
        SCOPED_TRACE(Cells()[i].name);
        // Projects the cell centre into window pixels with the rig's buffer, so the check follows
        // the camera set above.
        const TPixel c = PixelOf(rig.Buffer(), centres[i]);
        int shown = 0;
        // Scans an 81 × 81 square around the projected centre and counts pixels not near the
        // background. More than 150 (about 2% of 6561) means the object drew into its own cell.
        for (int y = c.y - 40; y <= c.y + 40; ++y)
            for (int x = c.x - 40; x <= c.x + 40; ++x)
                if (!Near(PixelAt(frame, x, y), ViewerBackground())) ++shown;
        EXPECT_GT(shown, 150);
    }
}

} // namespace
} // namespace vantor::test
