/*
 * Draws the wire cube and implements the dummy cube and the solid cube. The dummy cube groups its
 * children, draws a dashed wire cube only in design mode or when asked, and with Amalgamate
 * compiles its whole subtree into one display list; the list is rebuilt only after
 * InvalidateGeometry releases its name. The solid cube builds every face from the one CubeFaces
 * table, which feeds drawing, shared-list quads and silhouette outlines alike. Ray tests run in
 * local space, and both classes register their class information at static initialisation.
 */
#include "objects/GLObjects.h"

#include <GL/gl.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "context/GLState.h"
#include "context/XOpenGL.h"
#include "math/Exceptions.h"
#include "objects/TriangleShell.h"
#include "platform/Properties.h"
#include "platform/SinglesProperty.h"

namespace vantor {

// ---- Wire cube -------------------------------------------------------------------------------

void DrawWireCube(TRenderContextInfo& rci, bool dashed, const TGLColor& color, float size) {
    // Every state changed below falls under these attribute groups, so the closing glPopAttrib
    // restores the caller's lighting, blending, line and colour state.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_SMOOTH);
    if (dashed) {
        glEnable(GL_LINE_STIPPLE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glLineStipple(1, 0xCCCC);
    }
    glLineWidth(1);
    rci.States->RestoreDefaultMaterial();
    // The material is reset first, and the colour then drives the front emission, so leftover
    // material state does not tint the lines.
    glColorMaterial(GL_FRONT, GL_EMISSION);
    glEnable(GL_COLOR_MATERIAL);
    glColor4fv(color.ColorData());
    // Corners lie at ±half the size: size 2 puts them at ±1.
    const float s = size * 0.5f;
    // The strip walks nine edges: the four of the +X face, one edge across, then three of the -X
    // face and back; the three separate lines below add the remaining three for twelve.
    glBegin(GL_LINE_STRIP);
    glVertex3f(s, -s, -s);
    glVertex3f(s, s, -s);
    glVertex3f(s, s, s);
    glVertex3f(s, -s, s);
    glVertex3f(s, -s, -s);
    glVertex3f(-s, -s, -s);
    glVertex3f(-s, -s, s);
    glVertex3f(-s, s, s);
    glVertex3f(-s, s, -s);
    glVertex3f(s, s, -s);
    glEnd();
    glBegin(GL_LINES);
    glVertex3f(s, s, s);
    glVertex3f(-s, s, s);
    glVertex3f(-s, -s, -s);
    glVertex3f(-s, s, -s);
    glVertex3f(s, -s, s);
    glVertex3f(-s, -s, s);
    glEnd();
    glPopAttrib();
}

// ---- Dummy cube ------------------------------------------------------------------------------

TGLDummyCube::TGLDummyCube(TComponent* owner)
    : TGLCameraInvariantObject(owner), edge_color_(std::make_unique<TGLColor>(this, clrWhite)) {
    traits_.Include(otNoList);
    SetCamInvarianceMode(cimNone);
}

TGLDummyCube::~TGLDummyCube() = default;

void TGLDummyCube::SetCubeSize(float value) {
    // Equal values return early, so an unchanged size does not trigger a rebuild.
    if (value == cube_size_) return;
    cube_size_ = value;
    InvalidateGeometry();
}

void TGLDummyCube::SetEdgeColor(const TGLColor& value) {
    // SetSilently copies the colour without its own notification, leaving one InvalidateGeometry
    // as the only signal.
    if (&value == edge_color_.get()) return;
    edge_color_->SetSilently(value.Color());
    InvalidateGeometry();
}

void TGLDummyCube::SetVisibleAtRunTime(bool value) {
    if (value == visible_at_run_time_) return;
    visible_at_run_time_ = value;
    InvalidateGeometry();
}

void TGLDummyCube::SetAmalgamate(bool value) {
    if (value == amalgamate_) return;
    amalgamate_ = value;
    // Turning amalgamation off releases the compiled list, so no stale subtree stays on the GPU.
    if (value) {
        traits_.Include(otAltersState);
    } else {
        group_list_.ReleaseName();
        traits_.Exclude(otAltersState);
    }
    TGLCameraInvariantObject::InvalidateGeometry();
}

void TGLDummyCube::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLDummyCube*>(source)) {
        cube_size_ = other->cube_size_;
        edge_color_->Assign(other->edge_color_.get());
        visible_at_run_time_ = other->visible_at_run_time_;
        SignalChange(this);
    }
    TGLCameraInvariantObject::Assign(source);
}

TVec4 TGLDummyCube::CentreWorld() {
    // Averages the children's centres: children at (0,0,0,1) and (2,0,0,1) sum to (2,0,0,2) and
    // scale by 0.5 to (1,0,0,1). With no children the base centre is used instead.
    if (ChildCount() == 0) return TGLCameraInvariantObject::CentreWorld();
    TVec4 sum{0, 0, 0, 0};
    for (int i = 0; i < ChildCount(); ++i) Vec4Accumulate(sum, Child(i)->CentreWorld());
    return Vec4Scaled(sum, 1.0f / float(ChildCount()));
}

TVec4 TGLDummyCube::HalfExtentsUnscaled() const {
    // fabs keeps the extents positive: a size of -2 gives half extents of 1.
    const float h = std::fabs(cube_size_) * 0.5f;
    return {h, h, h, 0};
}

// A dummy cube is never hit by rays.
bool TGLDummyCube::IntersectRay(const TVec4&, const TVec4&, TVec4*, TVec4*) { return false; }

void TGLDummyCube::InvalidateGeometry() {
    // Releasing the name makes the next amalgamated render recompile the list.
    if (amalgamate_) group_list_.ReleaseName();
    TGLCameraInvariantObject::InvalidateGeometry();
}

void TGLDummyCube::EmitGeometry(TRenderContextInfo& rci) {
    if (ComponentState().Contains(csDesigning) || visible_at_run_time_)
        DrawWireCube(rci, true, *edge_color_, cube_size_);
}

void TGLDummyCube::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    if (OnVisibilityDetermination && !OnVisibilityDetermination(this, rci)) return;
    // This branch draws directly when not amalgamating, or while a list is already being compiled,
    // for example by an amalgamating ancestor, since display lists cannot be opened inside one
    // another.
    if (!amalgamate_ || rci.CompilingList)
        return TGLCameraInvariantObject::DrawSelfAndChildren(rci, drawSelf, drawChildren);
    // A name of 0 means no compiled list exists. The subtree is recorded with GL_COMPILE, which
    // does not execute it, so the glCallList below also draws the frame that built it.
    if (group_list_.GLName() == 0) {
        group_list_.AllocateName();
        if (group_list_.GLName() == 0) throw EAssertionFailed("Handle=0 for " + ClassName(), kGLObjectsUnit);
        glNewList(group_list_.GLName(), GL_COMPILE);
        rci.CompilingList = true;
        try {
            TGLCameraInvariantObject::DrawSelfAndChildren(rci, drawSelf, drawChildren);
        } catch (...) {
            // On an exception the flag is reset and the list closed before rethrowing, so OpenGL
            // is not left in compile mode.
            rci.CompilingList = false;
            glEndList();
            throw;
        }
        rci.CompilingList = false;
        glEndList();
    }
    glCallList(group_list_.GLName());
}

// ---- Cube ------------------------------------------------------------------------------------

TGLCube::TGLCube(TComponent* owner) : TVantorObject(owner) { traits_.Include(otNoList); }

void TGLCube::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLCube*>(source)) {
        width_ = other->width_;
        height_ = other->height_;
        depth_ = other->depth_;
        parts_ = other->parts_;
        normal_direction_ = other->normal_direction_;
    }
    TVantorObject::Assign(source);
}

void TGLCube::DefineProperties(TFiler& filer) {
    TVantorObject::DefineProperties(filer);
    // Three floats are written only when a size differs from 1. Reading goes through the setters,
    // so each size invalidates the geometry.
    DefineSinglesProperty(
        filer, "CubeSize", 3,
        [this](const float* size) {
            SetCubeWidth(size[0]);
            SetCubeHeight(size[1]);
            SetCubeDepth(size[2]);
        },
        [this](float* size) {
            size[0] = width_;
            size[1] = height_;
            size[2] = depth_;
        },
        width_ != 1 || height_ != 1 || depth_ != 1);
}

TVec4 TGLCube::HalfExtentsUnscaled() const { return {width_ * 0.5f, height_ * 0.5f, depth_ * 0.5f, 0}; }

namespace {

struct TCubeCorner {
    float s, t, x, y, z;
};
struct TCubeFace {
    TCubePart part;
    float nx, ny, nz;  // the outward normal
    TCubeCorner corners[4];  // counter-clockwise seen from outside
};

// The six faces of a box of half sizes w, h, d.
std::array<TCubeFace, 6> CubeFaces(float w, float h, float d) {
    // Each face spans the full 0..1 texture square, so a texture is stretched over every face
    // once.
    return {{
        {cpFront, 0, 0, 1, {{1, 1, w, h, d}, {0, 1, -w, h, d}, {0, 0, -w, -h, d}, {1, 0, w, -h, d}}},
        {cpBack, 0, 0, -1, {{0, 1, w, h, -d}, {0, 0, w, -h, -d}, {1, 0, -w, -h, -d}, {1, 1, -w, h, -d}}},
        {cpLeft, -1, 0, 0, {{1, 1, -w, h, d}, {0, 1, -w, h, -d}, {0, 0, -w, -h, -d}, {1, 0, -w, -h, d}}},
        {cpRight, 1, 0, 0, {{0, 1, w, h, d}, {0, 0, w, -h, d}, {1, 0, w, -h, -d}, {1, 1, w, h, -d}}},
        {cpTop, 0, 1, 0, {{0, 1, -w, h, -d}, {0, 0, -w, h, d}, {1, 0, w, h, d}, {1, 1, w, h, -d}}},
        {cpBottom, 0, -1, 0, {{0, 0, -w, -h, -d}, {1, 0, w, -h, -d}, {1, 1, w, -h, d}, {0, 1, -w, -h, d}}},
    }};
}

} // namespace

bool TGLCube::SharedListKey(TSharedListKey& key) const {
    // The exact class and the raw float bits form the key, so only objects with bit-identical
    // sizes and the same parts and normal direction share a list; 0 and -0 give different keys.
    key.Kind = &typeid(*this);  // a derived class may draw otherwise
    key.Words = {std::bit_cast<std::uint32_t>(width_), std::bit_cast<std::uint32_t>(height_),
                 std::bit_cast<std::uint32_t>(depth_), std::uint32_t(parts_.Bits()),
                 std::uint32_t(normal_direction_)};
    return true;
}

bool TGLCube::SharedQuads(std::vector<TShapeCorner>& corners) const {
    // A derived class may emit other geometry: it gives its quads only by saying so itself.
    if (typeid(*this) != typeid(TGLCube)) return false;
    CubeQuads(corners);
    return true;
}

void TGLCube::CubeQuads(std::vector<TShapeCorner>& corners) const {
    // Inside-facing cubes only negate the normals; the corner winding stays as in the table.
    const float n = normal_direction_ == ndOutside ? 1.0f : -1.0f;
    // Each face in Parts adds four corners, so all six parts give 24 corners.
    corners.clear();
    for (const TCubeFace& face : CubeFaces(width_ * 0.5f, height_ * 0.5f, depth_ * 0.5f)) {
        if (!parts_.Contains(face.part)) continue;
        for (const TCubeCorner& c : face.corners)
            corners.push_back({c.s, c.t, {face.nx * n, face.ny * n, face.nz * n}, {c.x, c.y, c.z}});
    }
}

void TGLCube::EmitGeometry(TRenderContextInfo&) {
    std::vector<TShapeCorner> corners;
    CubeQuads(corners);
    EmitQuads(corners);
}

std::unique_ptr<TGLSilhouette> TGLCube::BuildOutline(const TOutlineRequest& request) {
    TTriangleShell shell;
    for (const TCubeFace& face : CubeFaces(width_ * 0.5f, height_ * 0.5f, depth_ * 0.5f)) {
        if (!parts_.Contains(face.part)) continue;
        const TCubeCorner* c = face.corners;
        shell.AddQuad({c[0].x, c[0].y, c[0].z}, {c[1].x, c[1].y, c[1].z}, {c[2].x, c[2].y, c[2].z},
                      {c[3].x, c[3].y, c[3].z});
    }
    return shell.Outline(request);
}

bool TGLCube::IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point, TVec4* normal) {
    // The ray is taken into local space, where the box is axis-aligned and centred on the origin.
    const TVec4 s = WorldToLocal(start);
    const TVec4 dir = Vec4Normalized(WorldToLocal(vector));
    const float sizes[3] = {width_, height_, depth_};
    // A small tolerance beyond the half sizes keeps hits on edges and corners from being lost to
    // rounding.
    const float accept[3] = {width_ * 0.5001f, height_ * 0.5001f, depth_ * 0.5001f};
    const TVec4 entries[6] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                              {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}};
    for (int k = 0; k < 6; ++k) {
        const TVec4& m = entries[k];
        const float md = Vec4Dot(m, dir);
        // Only the face the ray enters along m counts, the plane m·p = -size/2. For start
        // (-5,0,0), direction (1,0,0) and width 2: m=(1,0,0), md=1, t=-(-5+1)/1=4, so p=(-1,0,0).
        if (!(md > 0)) continue;
        const float t = -(Vec4Dot(m, s) + 0.5f * sizes[k % 3]) / md;
        const TVec4 p = Vec4PlusScaled(s, dir, t);
        if (std::fabs(p.x) > accept[0] || std::fabs(p.y) > accept[1] || std::fabs(p.z) > accept[2])
            continue;
        // This rejects hits behind the start, so a ray starting inside the box, whose entry planes
        // all lie behind it, finds nothing.
        if (!(Vec4Dot(Vec4Diff(p, s), dir) > 0)) continue;
        if (point) *point = LocalToWorld(Vec4AsPoint(p));
        // The normal returned is -m, the outward normal of the entry face: (-1,0,0) in the example
        // above.
        if (normal) *normal = LocalToWorld(Vec4AsDirection(Vec4Negated(m)));
        return true;
    }
    return false;
}

// ---- Class information -----------------------------------------------------------------------

const TClassInfo& TGLDummyCube::StaticClass() {
    using D = TGLDummyCube;
    static const TClassInfo info = DefineClass<D, TGLCameraInvariantObject>("TGLDummyCube", [](TClassBuilder<D>& b) {
        b.Single("CubeSize", &D::CubeSize, &D::SetCubeSize).NoDefault();
        b.Object("EdgeColor", &D::EdgeColor);
        b.Boolean("VisibleAtRunTime", &D::VisibleAtRunTime, &D::SetVisibleAtRunTime).Default(false);
        b.Boolean("Amalgamate", &D::Amalgamate, &D::SetAmalgamate).Default(false);
        b.Event("OnVisibilityDetermination", &D::OnVisibilityDetermination);
    });
    return info;
}

const TClassInfo& TGLCube::StaticClass() {
    static const TClassInfo info = DefineClass<TGLCube, TVantorObject>("TGLCube", [](TClassBuilder<TGLCube>& b) {
        // These are not stored on their own because DefineProperties already writes all three as
        // CubeSize.
        b.Single("CubeWidth", &TGLCube::CubeWidth, &TGLCube::SetCubeWidth).Stored(false);
        b.Single("CubeHeight", &TGLCube::CubeHeight, &TGLCube::SetCubeHeight).Stored(false);
        b.Single("CubeDepth", &TGLCube::CubeDepth, &TGLCube::SetCubeDepth).Stored(false);
        b.Set("Parts", &TGLCube::Parts, &TGLCube::SetParts).Default(kAllCubeParts);
        b.Enumeration("NormalDirection", &TGLCube::NormalDirection, &TGLCube::SetNormalDirection)
            .Default(ndOutside);
    });
    return info;
}

namespace {
// Building this array at static initialisation registers both classes before any lookup by name.
const TClassRegistration registrations[] = {
    TClassRegistration(TGLDummyCube::StaticClass()),
    TClassRegistration(TGLCube::StaticClass()),
};
} // namespace

} // namespace vantor
