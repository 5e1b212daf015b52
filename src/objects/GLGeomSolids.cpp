// The solids that emit their own geometry: sphere, torus and frustum.
#include "objects/GLGeomObjects.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "context/GLState.h"
#include "context/XOpenGL.h"
#include "math/Exceptions.h"
#include "math/Polynomials.h"
#include "platform/Properties.h"
#include "platform/SinglesProperty.h"
#include "scene/RenderContextInfo.h"

namespace vantor {

namespace {


// The unit-sphere point at latitude phi and longitude theta (radians).
TVec3 SpherePoint(float phi, float theta) {
    // Latitude phi lifts the point along +Y and longitude theta turns it from +Z towards +X; for
    // example phi 0 and theta pi/2 give (1, 0, 0), and phi pi/2 gives the pole (0, 1, 0) whatever
    // theta is.
    return {std::cos(phi) * std::sin(theta), std::sin(phi), std::cos(phi) * std::cos(theta)};
}

TVec3 Scaled(const TVec3& v, float f) { return {v.x * f, v.y * f, v.z * f}; }

// Turns the front face for the duration of a scope, through the pass's cache when there is one.
class TFrontFaceFlip {
public:
    // When active, the winding is flipped once here and once more in the destructor, so the two
    // flips cancel and the scope leaves the front face as it found it; copying is deleted so that
    // no second object can undo or repeat the flip.
    TFrontFaceFlip(TRenderContextInfo& rci, bool active) : rci_(rci), active_(active) {
        if (active_) Flip();
    }
    ~TFrontFaceFlip() {
        if (active_) Flip();
    }
    TFrontFaceFlip(const TFrontFaceFlip&) = delete;
    TFrontFaceFlip& operator=(const TFrontFaceFlip&) = delete;

private:
    void Flip() {
        // With a state cache the flip goes through it, so the cache does not hold a stale winding;
        // without one, the current winding is read back from GL and toggled.
        if (rci_.States) return rci_.States->FlipFrontFace();
        GLint face = GL_CCW;
        glGetIntegerv(GL_FRONT_FACE, &face);
        glFrontFace(face == GL_CCW ? GL_CW : GL_CCW);
    }
    TRenderContextInfo& rci_;
    bool active_;
};

} // namespace

// ---- Sphere ----------------------------------------------------------------------------------

void TGLSphere::SetTop(int value) { StoreAndInvalidate(top_, std::clamp(value, -90, 90)); }
// Latitudes are clamped to -90..90 degrees, so a value of 120 is stored as 90 (the pole).
void TGLSphere::SetBottom(int value) { StoreAndInvalidate(bottom_, std::clamp(value, -90, 90)); }

void TGLSphere::SetStart(int value) {
    // The order test uses the value before it is clamped to 0..360, so Start 400 with Stop 360 is
    // reported even though clamping would have made them equal.
    if (value > stop_) RaiseAssertion(kGLGeomObjectsUnit, "Start must not lie above Stop");
    StoreAndInvalidate(start_, std::clamp(value, 0, 360));
}

void TGLSphere::SetStop(int value) {
    if (value < start_) RaiseAssertion(kGLGeomObjectsUnit, "Stop must not lie below Start");
    StoreAndInvalidate(stop_, std::clamp(value, 0, 360));
}

// Sphere fields are copied only when the source is a sphere; the base Assign runs for any source.
void TGLSphere::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLSphere*>(source)) {
        radius_ = other->radius_;
        slices_ = other->slices_;
        stacks_ = other->stacks_;
        top_ = other->top_;
        bottom_ = other->bottom_;
        start_ = other->start_;
        stop_ = other->stop_;
        top_cap_ = other->top_cap_;
        bottom_cap_ = other->bottom_cap_;
    }
    TGLQuadricObject::Assign(source);
}

// The extents are the full radius on every axis, whatever latitude or longitude range has been cut
// away; the absolute value keeps a negative radius from giving negative extents.
TVec4 TGLSphere::HalfExtentsUnscaled() const {
    const float r = std::fabs(radius_);
    return {r, r, r, 0};
}

// Inside normals need two changes together: the normals are negated through sign, and the front
// face is flipped so that the inner surface is the lit front side.
void TGLSphere::EmitGeometry(TRenderContextInfo& rci) {
    const bool inside = NormalDirection() == ndInside;
    const int slices = TessellationSteps(slices_), stacks = TessellationSteps(stacks_);
    const float sign = inside ? -1.0f : 1.0f;
    glPushAttrib(GL_POLYGON_BIT);
    {
        // The flip lives only in this block, so its destructor restores the winding before
        // glPopAttrib restores the polygon state around it.
        TFrontFaceFlip flip(rci, inside);
        const float phiTop = top_ * kDegToRad, phiBottom = bottom_ * kDegToRad;
        const float thetaStart = start_ * kDegToRad, thetaStop = stop_ * kDegToRad;
        // For example, Start 0, Stop 360 and 16 slices give 22.5 degrees per slice; Top 90, Bottom
        // -90 and 8 stacks give 22.5 degrees per stack, walked downwards from Top.
        const float dTheta = (thetaStop - thetaStart) / slices;
        const float dPhi = (phiTop - phiBottom) / stacks;
        glPushMatrix();
        glScalef(radius_, radius_, radius_);

        // A cap: a fan around the pole axis at latitude phi, walking the longitudes from first
        // by step; up is +1 for the top cap and -1 for the bottom one.
        auto cap = [&](TCapType type, float phi, float up, float first, float step) {
            // Normals are negated for inside spheres, so a top cap faces down into the sphere when
            // drawn inside.
            const float centreNormal = up * sign;
            glBegin(GL_TRIANGLE_FAN);
            TexCoordDispatch.glTexCoord2f(0.5f, 0.5f);
            glNormal3f(0, centreNormal, 0);
            // A flat cap puts its centre in the cap's own plane at height sin(phi); a centre cap
            // puts it at the origin, so the fan becomes a cone down to the sphere's centre.
            glVertex3f(0, type == ctFlat ? std::sin(phi) : 0, 0);
            for (int i = 0; i <= slices; ++i) {
                const float theta = first + i * step;
                const TVec3 p = SpherePoint(phi, theta);
                // The cap's texture is a disc of radius 0.5 around (0.5, 0.5), indexed by
                // longitude.
                TexCoordDispatch.glTexCoord2f(0.5f + 0.5f * std::sin(theta), 0.5f + 0.5f * std::cos(theta));
                const TVec3 n = type == ctFlat ? TVec3{0, centreNormal, 0}
                                               : Scaled(Vec3RemoveAlong({0, up, 0}, p), sign);
                glNormal3f(n.x, n.y, n.z);
                glVertex3f(p.x, p.y, p.z);
            }
            glEnd();
        };

        // At Top 90 the first stack already closes at the pole, so no top cap is drawn there.
        if (top_ < 90 && (top_cap_ == ctCenter || top_cap_ == ctFlat))
            cap(top_cap_, phiTop, 1, thetaStart, dTheta);
        for (int j = 0; j < stacks; ++j) {
            // Each stack runs from phi1 down to phi2, while t runs from 1 at the top down to 0 at
            // the bottom.
            const float phi1 = phiTop - j * dPhi, phi2 = phi1 - dPhi;
            const float t1 = 1 - float(j) / stacks, t2 = 1 - float(j + 1) / stacks;
            glBegin(GL_TRIANGLE_STRIP);
            for (int i = 0; i <= slices; ++i) {
                const float theta = thetaStart + i * dTheta, s = float(i) / slices;
                // Each longitude gives an upper and then a lower vertex, and that order sets the
                // strip's winding.
                for (const auto& [phi, t] : {std::pair{phi1, t1}, std::pair{phi2, t2}}) {
                    const TVec3 p = SpherePoint(phi, theta);
                    TexCoordDispatch.glTexCoord2f(s, t);
                    // On a unit sphere the outward normal equals the point itself, and sign turns
                    // it inward.
                    glNormal3f(p.x * sign, p.y * sign, p.z * sign);
                    glVertex3f(p.x, p.y, p.z);
                }
            }
            glEnd();
        }
        if (bottom_ > -90 && (bottom_cap_ == ctCenter || bottom_cap_ == ctFlat))
            cap(bottom_cap_, phiBottom, -1, thetaStop, -dTheta);
        glPopMatrix();
    }
    glPopAttrib();
}

// The ray is moved into local space, where the sphere sits at the origin with radius radius_; only
// the nearer hit is reported, and the normal is the direction from the centre to that hit.
bool TGLSphere::IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point, TVec4* normal) {
    const TVec4 s = WorldToLocal(start), d = Vec4Normalized(WorldToLocal(vector));
    TVec4 nearer{}, farther{};
    if (RaySphereHits(s, d, {0, 0, 0, 1}, radius_, nearer, farther) == 0) return false;
    if (point) *point = LocalToWorld(nearer);
    if (normal) *normal = LocalToWorld(Vec4AsDirection(nearer));
    return true;
}

// ---- Torus -----------------------------------------------------------------------------------

void TGLTorus::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLTorus*>(source)) {
        major_radius_ = other->major_radius_;
        minor_radius_ = other->minor_radius_;
        rings_ = other->rings_;
        sides_ = other->sides_;
    }
    TVantorObject::Assign(source);
}

// The torus ring lies in the XY plane, so the tube adds to X and Y but makes up all of Z; for
// example R 2 and r 0.5 give (2.5, 2.5, 0.5).
TVec4 TGLTorus::HalfExtentsUnscaled() const {
    const float big = std::fabs(major_radius_), small = std::fabs(minor_radius_);
    return {big + small, big + small, small, 0};
}

// Each ring k is one quad strip from theta0 to theta1 around Z; Y is negated, so the rings advance
// clockwise seen from +Z, and phi starts one step in at dPhi yet still closes a full turn of the
// tube.
void TGLTorus::EmitGeometry(TRenderContextInfo&) {
    const float twoPi = 2 * std::numbers::pi_v<float>;
    const int rings = TessellationSteps(rings_), sides = TessellationSteps(sides_);
    const float dTheta = twoPi / rings, dPhi = twoPi / sides;
    for (int k = 0; k < rings; ++k) {
        const float theta0 = k * dTheta, theta1 = theta0 + dTheta;
        // Ring k spans s from (rings-k)/rings down to (rings-1-k)/rings; with 4 rings, ring 0
        // spans s from 1 down to 0.75.
        const float s1 = float(rings - 1 - k) / rings, s0 = float(rings - k) / rings;
        glBegin(GL_QUAD_STRIP);
        for (int m = 0; m <= sides; ++m) {
            const float phi = (m + 1) * dPhi;
            const float d = major_radius_ + minor_radius_ * std::cos(phi);
            const float t = float(sides - m) / sides;
            // theta1 comes before theta0 in each pair, and that order fixes the strip's winding.
            for (const auto& [theta, s] : {std::pair{theta1, s1}, std::pair{theta0, s0}}) {
                const float c = std::cos(theta), sn = std::sin(theta);
                TexCoordDispatch.glTexCoord2f(s, t);
                // The normal is the unit vector from the tube's centre circle to the vertex.
                glNormal3f(c * std::cos(phi), -sn * std::cos(phi), std::sin(phi));
                glVertex3f(c * d, -sn * d, minor_radius_ * std::sin(phi));
            }
        }
        glEnd();
    }
}

bool TGLTorus::IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point, TVec4* normal) {
    const TVec4 s4 = WorldToLocal(start), d4 = Vec4Normalized(WorldToLocal(vector));
    const double sx = s4.x, sy = s4.y, sz = s4.z, dx = d4.x, dy = d4.y, dz = d4.z;
    const double big2 = double(major_radius_) * major_radius_;
    const double small2 = double(minor_radius_) * minor_radius_;
    // |p|² = t² + 2bt + |s|² with a unit direction; the torus is (|p|² + R² − r²)² = 4R²(x² + y²).
    const double b = sx * dx + sy * dy + sz * dz;
    const double k = sx * sx + sy * sy + sz * sz + big2 - small2;
    // Coefficients run from the constant term up to t^4, and the leading 1 holds only because the
    // direction is normalized.
    const std::array<double, 5> c = {
        k * k - 4 * big2 * (sx * sx + sy * sy),
        4 * b * k - 8 * big2 * (sx * dx + sy * dy),
        4 * b * b + 2 * k - 4 * big2 * (dx * dx + dy * dy),
        4 * b,
        1,
    };
    // The result is the smallest strictly positive root, with -1 marking none, so hits behind or
    // at the ray start are ignored.
    double best = -1;
    for (double t : SolveQuartic(c))
        if (t > 0 && (best < 0 || t < best)) best = t;
    if (best < 0) return false;
    const TVec4 p = Vec4PlusScaled(s4, d4, float(best));
    if (point) *point = LocalToWorld(Vec4AsPoint(p));
    if (normal) {
        // The normal is p minus its projection onto the ring circle of radius R, so it has length
        // about r and is not normalized; for R 2 and p (2.5, 0, 0) it is (0.5, 0, 0), and on the Z
        // axis f is 0 and p itself is used.
        const float ring = std::hypot(p.x, p.y);
        const float f = ring > 0 ? major_radius_ / ring : 0;
        *normal = LocalToWorld({p.x - p.x * f, p.y - p.y * f, p.z, 0});
    }
    return true;
}

// ---- Frustum ---------------------------------------------------------------------------------

void TGLFrustrum::SetApexHeight(float value) {
    // The test rejects negative and NaN values; height never exceeds the apex, so lowering the
    // apex below the height pulls the height down with it.
    if (!(value >= 0) || value == apex_height_) return;
    apex_height_ = value;
    if (height_ > value) height_ = value;
    InvalidateGeometry();
}

void TGLFrustrum::SetHeight(float value) {
    if (!(value >= 0) || value == height_) return;
    height_ = value;
    // Raising the height above the apex pushes the apex up to it, keeping height <= apex.
    if (apex_height_ < value) apex_height_ = value;
    InvalidateGeometry();
}

void TGLFrustrum::SetBaseWidth(float value) {
    if (!(value >= 0) || value == base_width_) return;
    base_width_ = value;
    InvalidateGeometry();
}

void TGLFrustrum::SetBaseDepth(float value) {
    if (!(value >= 0) || value == base_depth_) return;
    base_depth_ = value;
    InvalidateGeometry();
}

void TGLFrustrum::SetParts(TFrustrumParts value) {
    if (value == parts_) return;
    parts_ = value;
    InvalidateGeometry();
}

void TGLFrustrum::SetNormalDirection(TNormalDirection value) {
    if (value == normal_direction_) return;
    normal_direction_ = value;
    InvalidateGeometry();
}

void TGLFrustrum::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLFrustrum*>(source)) {
        apex_height_ = other->apex_height_;
        base_width_ = other->base_width_;
        base_depth_ = other->base_depth_;
        height_ = other->height_;
        parts_ = other->parts_;
        normal_direction_ = other->normal_direction_;
    }
    TVantorObject::Assign(source);
}

void TGLFrustrum::DefineProperties(TFiler& filer) {
    TVantorObject::DefineProperties(filer);
    // Four floats are stored in the order apex height, base depth, base width, height, and only
    // when they differ from the defaults 1, 1, 1 and 0.5.
    DefineSinglesProperty(
        filer, "FrustrumSize", 4,
        [this](const float* sizes) {
            // Through the writers, so that stored sizes obey the same rules as set ones.
            SetApexHeight(sizes[0]);
            SetBaseDepth(sizes[1]);
            SetBaseWidth(sizes[2]);
            // Height is set last, so a stored height above the stored apex lifts the apex to that
            // height.
            SetHeight(sizes[3]);
        },
        [this](float* sizes) {
            sizes[0] = apex_height_;
            sizes[1] = base_depth_;
            sizes[2] = base_width_;
            sizes[3] = height_;
        },
        apex_height_ != 1 || base_depth_ != 1 || base_width_ != 1 || height_ != 0.5f);
}

TVec4 TGLFrustrum::HalfExtentsUnscaled() const {
    return {base_width_ * 0.5f, height_ * 0.5f, base_depth_ * 0.5f, 0};
}

void TGLFrustrum::EmitGeometry(TRenderContextInfo&) {
    const float n = normal_direction_ == ndOutside ? 1.0f : -1.0f;
    const float hw = base_width_ * 0.5f, hd = base_depth_ * 0.5f, h = height_;
    // The top rectangle shrinks linearly towards the apex (a flat apex leaves no top at all).
    const float shrink = apex_height_ > 0 ? (apex_height_ - height_) / apex_height_ : 0;
    const float tw = shrink * hw, td = shrink * hd;
    float ca = 0, sa = 0, cb = 0, sb = 0;
    if (parts_.Contains(fpFront) || parts_.Contains(fpBack)) {
        // The slope angles are worked out only for the faces that will be drawn; the front and
        // back normals tilt by alpha and the sides by beta.
        const float alpha = std::atan(apex_height_ / hd);
        ca = std::cos(alpha), sa = std::sin(alpha);
    }
    if (parts_.Contains(fpLeft) || parts_.Contains(fpRight)) {
        const float beta = std::atan(apex_height_ / hw);
        cb = std::cos(beta), sb = std::sin(beta);
    }
    struct Corner {
        float s, t, x, y, z;
    };
    struct Face {
        TFrustrumPart part;
        float nx, ny, nz;
        Corner corners[4];
    };
    // Each face lists its part, its normal and four corners of texture s, t and position, running
    // from the base at y 0 to the top at y h.
    const Face faces[] = {
        {fpFront, 0, n * ca, n * sa, {{1, 1, tw, h, td}, {0, 1, -tw, h, td}, {0, 0, -hw, 0, hd}, {1, 0, hw, 0, hd}}},
        {fpBack, 0, n * ca, -n * sa, {{0, 1, tw, h, -td}, {0, 0, hw, 0, -hd}, {1, 0, -hw, 0, -hd}, {1, 1, -tw, h, -td}}},
        {fpLeft, -n * sb, n * cb, 0, {{1, 1, -tw, h, td}, {0, 1, -tw, h, -td}, {0, 0, -hw, 0, -hd}, {1, 0, -hw, 0, hd}}},
        {fpRight, n * sb, n * cb, 0, {{0, 1, tw, h, td}, {0, 0, hw, 0, hd}, {1, 0, hw, 0, -hd}, {1, 1, tw, h, -td}}},
        {fpTop, 0, n, 0, {{0, 1, -tw, h, -td}, {0, 0, -tw, h, td}, {1, 0, tw, h, td}, {1, 1, tw, h, -td}}},
        {fpBottom, 0, -n, 0, {{0, 0, -hw, 0, -hd}, {1, 0, hw, 0, -hd}, {1, 1, hw, 0, hd}, {0, 1, -hw, 0, hd}}},
    };
    glBegin(GL_QUADS);
    for (const Face& face : faces) {
        if (!parts_.Contains(face.part)) continue;
        // When the height reaches the apex, the top has shrunk to a point and is not drawn.
        if (face.part == fpTop && !(height_ < apex_height_)) continue;
        glNormal3f(face.nx, face.ny, face.nz);
        for (const Corner& c : face.corners) {
            const GLfloat st[2] = {c.s, c.t};
            TexCoordDispatch.glTexCoord2fv(st);
            glVertex3f(c.x, c.y, c.z);
        }
    }
    glEnd();
}

} // namespace vantor
