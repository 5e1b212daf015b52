// The GLU-drawn solids: quadric base, cylinder base, cylinder, cone, annulus, arrow line, disk.
#include "objects/GLGeomObjects.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "math/Exceptions.h"
#include "math/Polynomials.h"
#include "scene/ScopedValue.h"

namespace vantor {

namespace {

// A GLU quadric for the duration of one EmitGeometry.
class TQuadric {
public:
    // Raises an assertion when GLU cannot allocate a quadric. Otherwise the owner's draw style,
    // normals, orientation and texturing are applied before any drawing.
    explicit TQuadric(const TGLQuadricObject& owner) : quadric_(gluNewQuadric()) {
        if (!quadric_) RaiseAssertion(kGLGeomObjectsUnit, "gluNewQuadric failed");
        owner.PrepareQuadric(quadric_);
    }
    ~TQuadric() { gluDeleteQuadric(quadric_); }
    // Copying is disabled so that the quadric is deleted exactly once, by the destructor.
    TQuadric(const TQuadric&) = delete;
    TQuadric& operator=(const TQuadric&) = delete;
    // The implicit conversion lets the wrapper be passed directly to GLU calls.
    operator GLUquadric*() const { return quadric_; }

private:
    GLUquadric* quadric_;
};

// Pushes the modelview matrix until the returned guard goes.
auto PushedMatrix() {
    // Pushes now and pops when the returned guard is destroyed. A guard scoped to a block, as for
    // the top disks, restores the matrix before the next part is drawn.
    glPushMatrix();
    return TScopeExit([] { glPopMatrix(); });
}

// The parameters t at which the ray s + t·d meets the infinite cylinder x² + z² = r² about the
// local Y axis (none for a ray parallel to the axis).
TDoubleArray SideRoots(const TVec4& s, const TVec4& d, float radius) {
    // Putting x = s.x + t·d.x and z = s.z + t·d.z into x² + z² = r² gives a·t² + b·t + c = 0,
    // computed in double. For s = (2,0,0), d = (-1,0,0) and r = 1, a = 1, b = -4 and c = 3, so t
    // is 1 and 3. When a is zero the ray is parallel to the axis.
    const double a = double(d.x) * d.x + double(d.z) * d.z;
    const double b = 2 * (double(s.x) * d.x + double(s.z) * d.z);
    const double c = double(s.x) * s.x + double(s.z) * s.z - double(radius) * radius;
    return SolveQuadratic({c, b, a});
}

} // namespace

// ---- Quadric base ----------------------------------------------------------------------------

void TGLQuadricObject::PrepareQuadric(GLUquadric* quadric) const {
    gluQuadricDrawStyle(quadric, GLU_FILL);
    static constexpr GLenum kNormals[] = {GLU_FLAT, GLU_SMOOTH, GLU_NONE};
    // The normals setting is used as an index in the order flat, smooth, none.
    gluQuadricNormals(quadric, kNormals[normals_]);
    OrientQuadric(quadric);
    gluQuadricTexture(quadric, GL_TRUE);
}

void TGLQuadricObject::OrientQuadric(GLUquadric* quadric) const {
    gluQuadricOrientation(quadric, normal_direction_ == ndInside ? GLU_INSIDE : GLU_OUTSIDE);
}

void TGLQuadricObject::OrientQuadricReversed(GLUquadric* quadric) const {
    // Gives the opposite of OrientQuadric. It is used for surfaces that face the other way, such
    // as bottom disks and inner walls.
    gluQuadricOrientation(quadric, normal_direction_ == ndInside ? GLU_OUTSIDE : GLU_INSIDE);
}

void TGLQuadricObject::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLQuadricObject*>(source)) {
        normals_ = other->normals_;
        normal_direction_ = other->normal_direction_;
    }
    TVantorObject::Assign(source);
}

// ---- Cylinder base ---------------------------------------------------------------------------

void TGLCylinderBase::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLCylinderBase*>(source)) {
        bottom_radius_ = other->bottom_radius_;
        slices_ = other->slices_;
        stacks_ = other->stacks_;
        loops_ = other->loops_;
        height_ = other->height_;
    }
    TGLQuadricObject::Assign(source);
}

// ---- Cylinder --------------------------------------------------------------------------------

void TGLCylinder::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLCylinder*>(source)) {
        parts_ = other->parts_;
        top_radius_ = other->top_radius_;
    }
    TGLCylinderBase::Assign(source);
}

// The larger absolute radius covers X and Z, and half the height covers Y. fabs keeps negative
// radii from shrinking the extents.
TVec4 TGLCylinder::HalfExtentsUnscaled() const {
    const float r = std::max(std::fabs(top_radius_), std::fabs(BottomRadius()));
    return {r, Height() * 0.5f, r, 0};
}

void TGLCylinder::EmitGeometry(TRenderContextInfo&) {
    auto matrix = PushedMatrix();
    TQuadric quadric(*this);
    // Rotating -90° about X turns GLU's +Z axis into local +Y, so the cylinder stands along Y.
    glRotatef(-90, 1, 0, 0);
    // caTop moves the body down by its full height so the top sits at the origin, and caCenter
    // moves it by half. Any other alignment leaves the bottom at the origin.
    if (alignment_ == caTop)
        glTranslatef(0, 0, -Height());
    else if (alignment_ == caCenter)
        glTranslatef(0, 0, -Height() * 0.5f);
    if (parts_.Contains(cySides))
        gluCylinder(quadric, BottomRadius(), top_radius_, Height(), TessellationSteps(Slices()), TessellationSteps(Stacks()));
    if (parts_.Contains(cyTop)) {
        auto top = PushedMatrix();
        glTranslatef(0, 0, Height());
        gluDisk(quadric, 0, top_radius_, TessellationSteps(Slices()), TessellationSteps(Loops()));
    }
    if (parts_.Contains(cyBottom)) {
        // The orientation change lasts for the rest of this call, which is why the bottom disk is
        // drawn last.
        OrientQuadricReversed(quadric);
        gluDisk(quadric, 0, BottomRadius(), TessellationSteps(Slices()), TessellationSteps(Loops()));
    }
}

// Works in local space with the same Y range that EmitGeometry gives each alignment. Caps are
// checked first and the sides last. hit writes the point and normal back in world space, and a
// later hit replaces an earlier one.
bool TGLCylinder::IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point,
                               TVec4* normal) {
    const TVec4 s = WorldToLocal(start), d = WorldToLocal(vector);
    float top, bottom;
    switch (alignment_) {
    case caTop: top = 0, bottom = -Height(); break;
    case caBottom: top = Height(), bottom = 0; break;
    default: top = Height() * 0.5f, bottom = -Height() * 0.5f; break;
    }
    const float r2 = top_radius_ * top_radius_;
    bool result = false;
    auto hit = [&](const TVec4& p, const TVec4& n) {
        if (point) *point = LocalToWorld(p);
        if (normal) *normal = LocalToWorld(n);
        result = true;
    };
    float tMin, tMax;
    if (d.y != 0) {
        const float tTop = (top - s.y) / d.y;
        if (tTop > 0 && parts_.Contains(cyTop)) {
            const TVec4 p = Vec4PlusScaled(s, d, tTop);
            if (p.x * p.x + p.z * p.z <= r2) hit({p.x, top, p.z, 1}, {0, 1, 0, 0});
        }
        const float tBottom = (bottom - s.y) / d.y;
        // The bottom cap counts only when it is nearer than the top plane, or when there is no top
        // cap.
        if (tBottom > 0 && parts_.Contains(cyBottom) && (tBottom < tTop || !parts_.Contains(cyTop))) {
            const TVec4 p = Vec4PlusScaled(s, d, tBottom);
            if (p.x * p.x + p.z * p.z <= r2) hit({p.x, bottom, p.z, 1}, {0, -1, 0, 0});
        }
        // The Y slab between the two cap planes bounds where a side hit may lie.
        tMin = std::min(tTop, tBottom);
        tMax = std::max(tTop, tBottom);
    } else {
        // A ray parallel to the caps can only meet the sides, and only if it starts within the
        // height range.
        if (s.y > top || s.y < bottom) return false;
        tMin = -std::numeric_limits<float>::infinity();
        tMax = std::numeric_limits<float>::infinity();
    }
    if (!parts_.Contains(cySides)) return result;
    double t;
    if (SmallestNonNegative(SideRoots(s, d, top_radius_), t) && t >= tMin && t < tMax) {
        const TVec4 p = Vec4PlusScaled(s, d, float(t));
        hit(Vec4AsPoint(p), {p.x, 0, p.z, 0});
    }
    return result;
}

// ---- Cone ------------------------------------------------------------------------------------

void TGLCone::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLCone*>(source)) parts_ = other->parts_;
    TGLCylinderBase::Assign(source);
}

TVec4 TGLCone::HalfExtentsUnscaled() const {
    const float r = std::fabs(BottomRadius());
    return {r, Height() * 0.5f, r, 0};
}

void TGLCone::EmitGeometry(TRenderContextInfo&) {
    auto matrix = PushedMatrix();
    TQuadric quadric(*this);
    glRotatef(-90, 1, 0, 0);
    glTranslatef(0, 0, -Height() * 0.5f);
    // The cone is always centred on Y. Its sides taper from the bottom radius to a point.
    if (parts_.Contains(coSides)) gluCylinder(quadric, BottomRadius(), 0, Height(), TessellationSteps(Slices()), TessellationSteps(Stacks()));
    if (parts_.Contains(coBottom)) {
        OrientQuadricReversed(quadric);
        gluDisk(quadric, 0, BottomRadius(), TessellationSteps(Slices()), TessellationSteps(Loops()));
    }
}

// ---- Annulus ---------------------------------------------------------------------------------

void TGLAnnulus::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLAnnulus*>(source)) {
        bottom_inner_radius_ = other->bottom_inner_radius_;
        top_inner_radius_ = other->top_inner_radius_;
        top_radius_ = other->top_radius_;
        parts_ = other->parts_;
    }
    TGLCylinderBase::Assign(source);
}

TVec4 TGLAnnulus::HalfExtentsUnscaled() const {
    const float r = std::max(std::fabs(top_radius_), std::fabs(BottomRadius()));
    return {r, Height() * 0.5f, r, 0};
}

// The outer sides and the top ring keep the normal orientation. The bottom ring and the inner wall
// face down and toward the axis, so they share the reversed orientation.
void TGLAnnulus::EmitGeometry(TRenderContextInfo&) {
    auto matrix = PushedMatrix();
    TQuadric quadric(*this);
    glRotatef(-90, 1, 0, 0);
    glTranslatef(0, 0, -Height() * 0.5f);
    if (parts_.Contains(anOuterSides))
        gluCylinder(quadric, BottomRadius(), top_radius_, Height(), TessellationSteps(Slices()), TessellationSteps(Stacks()));
    if (parts_.Contains(anTop)) {
        auto top = PushedMatrix();
        glTranslatef(0, 0, Height());
        gluDisk(quadric, top_inner_radius_, top_radius_, TessellationSteps(Slices()), TessellationSteps(Loops()));
    }
    if (parts_.Contains(anBottom) || parts_.Contains(anInnerSides)) {
        OrientQuadricReversed(quadric);
        if (parts_.Contains(anBottom))
            gluDisk(quadric, bottom_inner_radius_, BottomRadius(), TessellationSteps(Slices()), TessellationSteps(Loops()));
        if (parts_.Contains(anInnerSides))
            gluCylinder(quadric, bottom_inner_radius_, top_inner_radius_, Height(), TessellationSteps(Slices()), TessellationSteps(Stacks()));
    }
}

// Keeps the nearest positive hit among both cap rings and both roots of each wall. A cap point
// counts only when its squared distance from the axis lies between inner² and outer². The annulus
// is always centred on Y.
bool TGLAnnulus::IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point,
                              TVec4* normal) {
    const TVec4 s = WorldToLocal(start), d = WorldToLocal(vector);
    const float top = Height() * 0.5f, bottom = -top;
    const float outer2 = top_radius_ * top_radius_, inner2 = top_inner_radius_ * top_inner_radius_;
    float best = std::numeric_limits<float>::infinity();
    TVec4 bestPoint{}, bestNormal{};
    auto consider = [&](float t, const TVec4& p, const TVec4& n) {
        if (t < best) best = t, bestPoint = p, bestNormal = n;
    };
    float tMin = -std::numeric_limits<float>::infinity(), tMax = -tMin;
    if (d.y != 0) {
        const float tTop = (top - s.y) / d.y, tBottom = (bottom - s.y) / d.y;
        const struct {
            float t, y, ny;
            TAnnulusPart part;
        } caps[] = {{tTop, top, 1, anTop}, {tBottom, bottom, -1, anBottom}};
        for (const auto& cap : caps) {
            // The negated test also rejects a not-a-number t, not just t ≤ 0.
            if (!(cap.t > 0) || !parts_.Contains(cap.part)) continue;
            const TVec4 p = Vec4PlusScaled(s, d, cap.t);
            const float r2 = p.x * p.x + p.z * p.z;
            if (r2 >= inner2 && r2 <= outer2) consider(cap.t, {p.x, cap.y, p.z, 1}, {0, cap.ny, 0, 0});
        }
        tMin = std::min(tTop, tBottom);
        tMax = std::max(tTop, tBottom);
    } else if (s.y > top || s.y < bottom) {
        return false;
    }
    // Both roots of each side matter: a ray may pass through the hole and meet the far wall.
    const struct {
        float radius;
        float facing;
        TAnnulusPart part;
    } sides[] = {{top_radius_, 1, anOuterSides}, {top_inner_radius_, -1, anInnerSides}};
    for (const auto& side : sides) {
        if (!parts_.Contains(side.part)) continue;
        for (double t : SideRoots(s, d, side.radius)) {
            if (!(t > 0) || t < tMin || t >= tMax) continue;
            const TVec4 p = Vec4PlusScaled(s, d, float(t));
            consider(float(t), Vec4AsPoint(p), {side.facing * p.x, 0, side.facing * p.z, 0});
        }
    }
    // No candidate passed its tests.
    if (best == std::numeric_limits<float>::infinity()) return false;
    if (point) *point = LocalToWorld(bestPoint);
    if (normal) *normal = LocalToWorld(bestNormal);
    return true;
}

// ---- Arrow line ------------------------------------------------------------------------------

TGLArrowLine::TGLArrowLine(TComponent* owner) : TGLCylinderBase(owner) { SetBottomRadius(0.1f); }

void TGLArrowLine::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLArrowLine*>(source)) {
        top_radius_ = other->top_radius_;
        top_head_height_ = other->top_head_height_;
        top_head_radius_ = other->top_head_radius_;
        bottom_head_height_ = other->bottom_head_height_;
        bottom_head_radius_ = other->bottom_head_radius_;
        head_stacking_style_ = other->head_stacking_style_;
        parts_ = other->parts_;
    }
    TGLCylinderBase::Assign(source);
}

// kStacking is indexed by the stacking style and gives f, the share of each head's height that
// lies within Height. No base rotation is applied, so the arrow runs along the current Z axis. For
// Height 2, top head height 0.4 and f = 0.5, the head base sits at z = 1 - 0.2 = 0.8 and the shaft
// shrinks to 1.8.
void TGLArrowLine::EmitGeometry(TRenderContextInfo&) {
    TQuadric quadric(*this);
    static constexpr float kStacking[] = {0, 0.5f, 1};
    const float f = kStacking[head_stacking_style_];
    const bool line = parts_.Contains(alLine);
    float length = Height(), lineStart = -Height() * 0.5f;
    auto head = [&](float headHeight, float headRadius, float lineRadius) {
        glTranslatef(0, 0, Height() * 0.5f - f * headHeight);
        OrientQuadric(quadric);
        gluCylinder(quadric, headRadius, 0, headHeight, TessellationSteps(Slices()), TessellationSteps(Stacks()));
        OrientQuadricReversed(quadric);
        // When the shaft is drawn, the disk under the head starts at the shaft radius so it does
        // not cover the shaft's end.
        gluDisk(quadric, line ? lineRadius : 0, headRadius, TessellationSteps(Slices()), TessellationSteps(Loops()));
    };
    if (parts_.Contains(alTopArrow)) {
        auto matrix = PushedMatrix();
        length -= f * top_head_height_;
        head(top_head_height_, top_head_radius_, top_radius_);
    }
    if (parts_.Contains(alBottomArrow)) {
        auto matrix = PushedMatrix();
        length -= f * bottom_head_height_;
        lineStart += f * bottom_head_height_;
        // Turning 180° about X lets the same head routine place the bottom head at the other end,
        // pointing the other way.
        glRotatef(180, 1, 0, 0);
        head(bottom_head_height_, bottom_head_radius_, BottomRadius());
    }
    // The shaft is skipped when the heads take up the whole height. Its ends are closed with disks
    // only where no head covers them.
    if (line && length > 0) {
        auto matrix = PushedMatrix();
        glTranslatef(0, 0, lineStart);
        OrientQuadric(quadric);
        gluCylinder(quadric, BottomRadius(), top_radius_, length, TessellationSteps(Slices()), TessellationSteps(Stacks()));
        if (!parts_.Contains(alTopArrow)) {
            auto top = PushedMatrix();
            glTranslatef(0, 0, length);
            gluDisk(quadric, 0, top_radius_, TessellationSteps(Slices()), TessellationSteps(Loops()));
        }
        if (!parts_.Contains(alBottomArrow)) {
            OrientQuadricReversed(quadric);
            gluDisk(quadric, 0, BottomRadius(), TessellationSteps(Slices()), TessellationSteps(Loops()));
        }
    }
}

// ---- Disk ------------------------------------------------------------------------------------

void TGLDisk::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLDisk*>(source)) {
        inner_radius_ = other->inner_radius_;
        outer_radius_ = other->outer_radius_;
        slices_ = other->slices_;
        loops_ = other->loops_;
        start_angle_ = other->start_angle_;
        sweep_angle_ = other->sweep_angle_;
    }
    TGLQuadricObject::Assign(source);
}

// The disk lies in the local XY plane, so the Z extent is zero.
TVec4 TGLDisk::HalfExtentsUnscaled() const {
    const float r = std::fabs(outer_radius_);
    return {r, r, 0, 0};
}

void TGLDisk::EmitGeometry(TRenderContextInfo&) {
    TQuadric quadric(*this);
    // GLU takes the start and sweep angles in degrees.
    gluPartialDisk(quadric, inner_radius_, outer_radius_, TessellationSteps(slices_), TessellationSteps(loops_), start_angle_, sweep_angle_);
}

// Finds where the ray crosses the plane through the object's world position and direction. It then
// brings that point into local space and compares its squared distance from the centre with the
// squared radii, so a crossing in the hole or beyond the rim is a miss.
bool TGLDisk::IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point, TVec4* normal) {
    TVec4 crossing;
    if (!RayPlaneHit(start, vector, WorldPosition(), WorldDirection(), &crossing)) return false;
    if (point) *point = crossing;
    const TVec4 local = WorldToLocal(crossing);
    const float r2 = local.x * local.x + local.y * local.y + local.z * local.z;
    if (r2 < inner_radius_ * inner_radius_ || r2 > outer_radius_ * outer_radius_) return false;
    if (normal) *normal = WorldDirection();
    return true;
}

} // namespace vantor
