// The flat primitives of GLObjects: the tiled plane, the camera-facing sprite and the point cloud.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "context/GLState.h"
#include "context/OpenGL1x.h"
#include "context/XOpenGL.h"
#include "objects/GLObjects.h"
#include "platform/Properties.h"
#include "platform/SinglesProperty.h"

namespace vantor {

// ---- Plane -----------------------------------------------------------------------------------

namespace {
// The grid of a tiled plane carries only lighting and fog across it: texture coordinates run
// linearly over the flat rectangle, so a finer grid than this per side changes nothing on screen
// but the frame time (a form may ask for 4294967295 tiles).
constexpr std::uint32_t kMaxPlaneGridSide = 512;
} // namespace

// The plane takes otNoList at construction; unlike the sprite and the point cloud, it does not
// also take otNeverCulled.
TGLPlane::TGLPlane(TComponent* owner) : TVantorObject(owner) { traits_.Include(otNoList); }

// Only the upper end is clamped: 1.5 is stored as 1, while 0 or a negative scope is kept as given.
// The Y setter below follows the same rule.
void TGLPlane::SetXScope(float value) { StoreAndInvalidate(x_scope_, std::min(value, 1.0f)); }

void TGLPlane::SetYScope(float value) { StoreAndInvalidate(y_scope_, std::min(value, 1.0f)); }

// Only width_ and height_ are copied at this level, and only from another TGLPlane; the base
// Assign then runs for any source.
void TGLPlane::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLPlane*>(source)) {
        width_ = other->width_;
        height_ = other->height_;
    }
    TVantorObject::Assign(source);
}

// Absolute values keep the extents positive for a mirrored plane, and z is 0 because the plane has
// no thickness. For example, width -2 and height 3 give {1, 1.5, 0, 0}.
TVec4 TGLPlane::HalfExtentsUnscaled() const {
    return {std::fabs(width_) * 0.5f, std::fabs(height_) * 0.5f, 0, 0};
}

// The work is done in the local frame, where the plane is z = 0. A start on or above the plane
// needs a falling direction, and a start below it needs a rising one. The negated tests also
// reject a parallel ray (d.z == 0) and a NaN d.z. As a result, t = -s.z / d.z is never negative.
// For example, s.z = 2 and d.z = -1 give t = 2.
bool TGLPlane::IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point, TVec4* normal) {
    const TVec4 s = WorldToLocal(start);
    const TVec4 d = WorldToLocal(vector);
    const bool front = s.z >= 0;
    if (front ? !(d.z < 0) : !(d.z > 0)) return false;
    const TVec4 p = Vec4PlusScaled(s, d, -s.z / d.z);
    // The bounds test uses the signed half sizes, so a negative width or height yields no hit.
    if (!(std::fabs(p.x) <= width_ * 0.5f && std::fabs(p.y) <= height_ * 0.5f)) return false;
    // The returned normal faces the side the ray started from.
    if (normal) *normal = front ? WorldDirection() : Vec4Negated(WorldDirection());
    if (point) *point = LocalToWorld({p.x, p.y, 0, 1});
    return true;
}

// The four corners are listed clockwise as seen from +z. The index pairs close the loop 0-1-2-3-0,
// and the optional cap uses the two triangles 0-1-2 and 2-3-0.
std::unique_ptr<TGLSilhouette> TGLPlane::BuildOutline(const TOutlineRequest& request) {
    const float w = width_ * 0.5f, h = height_ * 0.5f;
    auto outline = std::make_unique<TGLSilhouette>();
    outline->Vertices = {{w, h, 0, 1}, {w, -h, 0, 1}, {-w, -h, 0, 1}, {-w, h, 0, 1}};
    outline->Indices = {0, 1, 1, 2, 2, 3, 3, 0};
    if (request.Capped) outline->CapIndices = {0, 1, 2, 2, 3, 0};
    return outline;
}

void TGLPlane::EmitGeometry(TRenderContextInfo&) {
    const float w = width_ * 0.5f, h = height_ * 0.5f;
    glNormal3f(0, 0, 1);
    float s0 = 0, s1 = x_scope_, t0 = 0, t1 = y_scope_;
    if (style_.Contains(psTileTexture)) {
        s0 = x_offset_;
        s1 = static_cast<float>(x_tiles_) * x_scope_ + x_offset_;
        t0 = y_offset_;
        t1 = static_cast<float>(y_tiles_) * y_scope_ + y_offset_;
    }
    // Depth writes stay off for the whole draw and are set back to GL_TRUE at the end.
    if (no_z_write_) glDepthMask(GL_FALSE);
    // psSingleQuad takes precedence over the grid. The corners are wound counterclockwise as seen
    // from +z, matching the normal, and each corner takes the extreme texture coordinates of its
    // side.
    if (style_.Contains(psSingleQuad)) {
        glBegin(GL_QUADS);
        TexCoordDispatch.glTexCoord2f(s1, t1);
        glVertex2f(w, h);
        TexCoordDispatch.glTexCoord2f(s0, t1);
        glVertex2f(-w, h);
        TexCoordDispatch.glTexCoord2f(s0, t0);
        glVertex2f(-w, -h);
        TexCoordDispatch.glTexCoord2f(s1, t0);
        glVertex2f(w, -h);
        glEnd();
    } else if (x_tiles_ > 0 && y_tiles_ > 0) {
        // Capping the grid leaves s0..s1 and t0..t1 unchanged, because they were computed from the
        // full tile counts. For example, x_tiles 1000 draws 512 columns, but s still spans 1000 *
        // x_scope.
        const std::uint32_t columnCount = std::min(x_tiles_, kMaxPlaneGridSide);
        const std::uint32_t rowCount = std::min(y_tiles_, kMaxPlaneGridSide);
        const float columns = static_cast<float>(columnCount), rows = static_cast<float>(rowCount);
        // Each row is one triangle strip. Every column boundary emits its upper vertex and then
        // its lower one, so a row of c columns sends 2(c + 1) vertices, and the first triangle
        // winds counterclockwise from +z. Both divisors are at least 1.
        for (std::uint32_t r = 0; r < rowCount; ++r) {
            // For example, height 2 with 4 rows puts row 1 between y = -0.5 and y = 0.
            const float yLow = -h + static_cast<float>(r) * height_ / rows;
            const float yHigh = -h + static_cast<float>(r + 1) * height_ / rows;
            const float tLow = t0 + static_cast<float>(r) * (t1 - t0) / rows;
            const float tHigh = t0 + static_cast<float>(r + 1) * (t1 - t0) / rows;
            glBegin(GL_TRIANGLE_STRIP);
            for (std::uint32_t c = 0; c <= columnCount; ++c) {
                const float x = -w + static_cast<float>(c) * width_ / columns;
                const float s = s0 + static_cast<float>(c) * (s1 - s0) / columns;
                TexCoordDispatch.glTexCoord2f(s, tHigh);
                glVertex2f(x, yHigh);
                TexCoordDispatch.glTexCoord2f(s, tLow);
                glVertex2f(x, yLow);
            }
            glEnd();
        }
    }
    if (no_z_write_) glDepthMask(GL_TRUE);
}

// ---- Sprite ----------------------------------------------------------------------------------

TGLSprite::TGLSprite(TComponent* owner) : TVantorObject(owner) {
    // The sprite is also marked otNeverCulled, which the plane is not.
    traits_.Include(otNoList);
    traits_.Include(otNeverCulled);
}

// The value is clamped into 0..1, so 1.3 is stored as 1 and -0.2 as 0.
void TGLSprite::SetAlphaChannel(float value) {
    StoreAndSignal(alpha_channel_, std::clamp(value, 0.0f, 1.0f));
}

// This setter, like the two mirror setters below, signals a change even when the value is
// unchanged.
void TGLSprite::SetNoZWrite(bool value) {
    no_z_write_ = value;
    SignalChange(this);
}

void TGLSprite::SetMirrorU(bool value) {
    mirror_u_ = value;
    SignalChange(this);
}

void TGLSprite::SetMirrorV(bool value) {
    mirror_v_ = value;
    SignalChange(this);
}

// The mirror flags are not among the fields copied here.
void TGLSprite::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLSprite*>(source)) {
        width_ = other->width_;
        height_ = other->height_;
        rotation_ = other->rotation_;
        alpha_channel_ = other->alpha_channel_;
        no_z_write_ = other->no_z_write_;
    }
    TVantorObject::Assign(source);
}

// The z half extent repeats the x one. For example, width -4 and height 2 give {2, 1, 2, 0}.
TVec4 TGLSprite::HalfExtentsUnscaled() const {
    const float w = std::fabs(width_) * 0.5f;
    return {w, std::fabs(height_) * 0.5f, w, 0};
}

namespace {

// v scaled to the length, or zero when v has none (a degenerate modelview).
TVec3 ScaledTo(const TVec3& v, float length) {
    // The zero-length test avoids dividing by zero. For example, (3, 4, 0) scaled to length 1
    // becomes (0.6, 0.8, 0).
    const float l = Vec3Length(v);
    return l > 0 ? Vec3Scaled(v, length / l) : TVec3{0, 0, 0};
}

} // namespace

void TGLSprite::EmitGeometry(TRenderContextInfo& rci) {
    // The alpha is pushed only when it differs from 1 and a state cache is present.
    if (alpha_channel_ != 1 && rci.States != nullptr) rci.States->ApplyDiffuseAlpha(GL_FRONT, alpha_channel_);
    if (no_z_write_) glDepthMask(GL_FALSE);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // The camera's right and up axes in the object's own frame.
    const TVec3 a = ScaledTo({m[0], m[4], m[8]}, width_ * 0.5f);
    // After normalising, a is half the width along the camera's right axis and v is half the
    // height along its up axis.
    const TVec3 v = ScaledTo({m[1], m[5], m[9]}, height_ * 0.5f);
    // The rotation is glRotatef's angle in degrees, taken about the third row of the modelview,
    // the viewing axis. The push and pop happen only when the rotation is non-zero.
    if (rotation_ != 0) {
        glPushMatrix();
        glRotatef(rotation_, m[2], m[6], m[10]);
    }
    // Mirroring swaps the ends of a texture axis. Without it, the corners receive (1,1), (0,1),
    // (0,0) and (1,0).
    const float su = mirror_u_ ? 0 : 1, tv = mirror_v_ ? 0 : 1;
    auto corner = [](float s, float t, const TVec3& p) {
        TexCoordDispatch.glTexCoord2f(s, t);
        glVertex3fv(&p.x);
    };
    // The corners right-top, left-top, left-bottom and right-bottom wind counterclockwise as seen
    // from the camera.
    glBegin(GL_QUADS);
    corner(su, tv, Vec3Sum(a, v));
    corner(1 - su, tv, Vec3Diff(v, a));
    corner(1 - su, 1 - tv, Vec3Negated(Vec3Sum(a, v)));
    corner(su, 1 - tv, Vec3Diff(a, v));
    glEnd();
    if (rotation_ != 0) glPopMatrix();
    if (no_z_write_) glDepthMask(GL_TRUE);
}

// ---- Point parameters ------------------------------------------------------------------------

TGLPointParameters::TGLPointParameters(TPersistent* owner)
    : TGLUpdateAbleObject(owner),
      distance_attenuation_(std::make_unique<TGLCoordinates>(this, TVec4{1, 0, 0, 0}, ckDirection)) {}

TGLPointParameters::~TGLPointParameters() = default;

// A repeated value returns early without signalling.
void TGLPointParameters::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    SignalChange(this);
}

// Sizes below zero become 0, and an unchanged value does not signal. For example, -3 stored into a
// field already 0 does nothing.
void TGLPointParameters::StoreSize(float& field, float value) {
    value = std::max(value, 0.0f);
    if (value == field) return;
    field = value;
    SignalChange(this);
}

void TGLPointParameters::SetMinSize(float value) { StoreSize(min_size_, value); }
void TGLPointParameters::SetMaxSize(float value) { StoreSize(max_size_, value); }
void TGLPointParameters::SetFadeTresholdSize(float value) { StoreSize(fade_treshold_size_, value); }

// Only the value is copied into the owned coordinates; the argument object is not kept.
void TGLPointParameters::SetDistanceAttenuation(const TGLCoordinates& value) {
    distance_attenuation_->SetValue(value.Value());
}

namespace {

// The capability flag and both entry points must all be present before any parameter is sent.
bool PointParametersAvailable() {
    return GLCaps.ARB_point_parameters && GLEntry.glPointParameterfARB != nullptr &&
           GLEntry.glPointParameterfvARB != nullptr;
}

void SetPointParameters(float minSize, float maxSize, float fade, const float* attenuation) {
    GLEntry.glPointParameterfARB(GL_POINT_SIZE_MIN_ARB, minSize);
    GLEntry.glPointParameterfARB(GL_POINT_SIZE_MAX_ARB, maxSize);
    GLEntry.glPointParameterfARB(GL_POINT_FADE_THRESHOLD_SIZE_ARB, fade);
    GLEntry.glPointParameterfvARB(GL_POINT_DISTANCE_ATTENUATION_ARB, attenuation);
}

} // namespace

// This runs before points are drawn, and ResetPointParameters undoes it afterwards. When the
// parameters are disabled or the extension is missing, it does nothing.
void TGLPointParameters::ApplyPointParameters() {
    if (!enabled_ || !PointParametersAvailable()) return;
    SetPointParameters(min_size_, max_size_, fade_treshold_size_, distance_attenuation_->AsAddress());
}

// These are the same values that DefineProperties treats as defaults. An attenuation of (1, 0, 0)
// keeps only the constant term, so distance has no effect on size.
void TGLPointParameters::ResetPointParameters() {
    if (!enabled_ || !PointParametersAvailable()) return;
    static const float kNoAttenuation[3] = {1, 0, 0};
    SetPointParameters(0, 128, 1, kNoAttenuation);
}

// The sizes are written straight into the fields without signalling, and enabled_ is not copied.
// The base Assign runs only for sources that are not TGLPointParameters.
void TGLPointParameters::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLPointParameters*>(source)) {
        min_size_ = other->min_size_;
        max_size_ = other->max_size_;
        fade_treshold_size_ = other->fade_treshold_size_;
        distance_attenuation_->Assign(other->distance_attenuation_.get());
        return;
    }
    TGLUpdateAbleObject::Assign(source);
}

// The three sizes are streamed as one "PointParams" record of three floats, written only when one
// differs from 0, 128 or 1. Reading goes through the setters, so negative stored sizes come back
// as 0.
void TGLPointParameters::DefineProperties(TFiler& filer) {
    TGLUpdateAbleObject::DefineProperties(filer);
    DefineSinglesProperty(
        filer, "PointParams", 3,
        [this](const float* sizes) {
            SetMinSize(sizes[0]);
            SetMaxSize(sizes[1]);
            SetFadeTresholdSize(sizes[2]);
        },
        [this](float* sizes) {
            sizes[0] = min_size_;
            sizes[1] = max_size_;
            sizes[2] = fade_treshold_size_;
        },
        min_size_ != 0 || max_size_ != 128 || fade_treshold_size_ != 1);
}

// ---- Points ----------------------------------------------------------------------------------

TGLPoints::TGLPoints(TComponent* owner)
    : TGLImmaterialSceneObject(owner),
      point_parameters_(std::make_unique<TGLPointParameters>(this)),
      positions_(std::make_unique<TAffineVectorList>()),
      colors_(std::make_unique<TVectorList>()) {
    // Starting with otNoList gives the same state as SetStatic(false).
    traits_.Include(otNoList);
    traits_.Include(otNeverCulled);
}

TGLPoints::~TGLPoints() = default;

// A static cloud drops otNoList; a non-static one takes it back. Either way, the geometry is
// invalidated.
void TGLPoints::SetStatic(bool value) {
    if (value)
        traits_.Exclude(otNoList);
    else
        traits_.Include(otNoList);
    InvalidateGeometry();
}

// The argument is copied through Assign and never adopted.
void TGLPoints::SetPointParameters(const TGLPointParameters& value) { point_parameters_->Assign(&value); }

// NoZWrite and the point parameters are not copied here.
void TGLPoints::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLPoints*>(source)) {
        size_ = other->size_;
        style_ = other->style_;
        positions_->Assign(other->positions_.get());
        colors_->Assign(other->colors_.get());
        InvalidateGeometry();
    }
    TGLImmaterialSceneObject::Assign(source);
}

void TGLPoints::EmitGeometry(TRenderContextInfo&) {
    // OpenGL refuses point sizes that are not positive.
    if (!(size_ > 0)) return;
    int n = positions_->Count();
    const int colorCount = colors_->Count();
    // No colours draws every point white, and one colour draws them all in that colour. Two or
    // more colours supply one colour per point and cap the count at the shorter list: 10 positions
    // and 6 colours draw 6 points.
    if (colorCount == 0) {
        glColor4f(1, 1, 1, 1);
    } else if (colorCount == 1) {
        glColor4fv(&colors_->List()[0].x);
    } else {
        glColorPointer(4, GL_FLOAT, 0, colors_->List());
        glEnableClientState(GL_COLOR_ARRAY);
        n = std::min(n, colorCount);
    }
    // The attribute stack restores only the enable flags. Blend and alpha functions and client
    // arrays are reset by hand below.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    static const float kOrigin[3] = {0, 0, 0};
    // An empty position list draws one point at the local origin in immediate mode.
    const bool single = n == 0;
    if (single) {
        n = 1;
    } else {
        glVertexPointer(3, GL_FLOAT, 0, positions_->List());
        glEnableClientState(GL_VERTEX_ARRAY);
    }
    if (no_z_write_) glDepthMask(GL_FALSE);
    glPointSize(size_);
    point_parameters_->ApplyPointParameters();
    // Array locking is used only above 64 points, and only when the extension and both of its
    // entry points exist. The unlock below uses the same flag.
    const bool locked = !single && n > 64 && GLCaps.EXT_compiled_vertex_array &&
                        GLEntry.glLockArraysEXT != nullptr && GLEntry.glUnlockArraysEXT != nullptr;
    if (locked) GLEntry.glLockArraysEXT(0, n);
    // psSquare draws hard squares. psRound keeps smoothed pixels above 0.5 alpha, giving
    // hard-edged discs. psSmooth blends by alpha and drops fully transparent pixels. The two
    // additive styles add colour weighted by alpha.
    switch (style_) {
    case psSquare:
        glDisable(GL_BLEND);
        break;
    case psRound:
        glEnable(GL_POINT_SMOOTH);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.5f);
        glDisable(GL_BLEND);
        break;
    case psSmooth:
        glEnable(GL_POINT_SMOOTH);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_NOTEQUAL, 0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case psSmoothAdditive:
        glEnable(GL_POINT_SMOOTH);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_NOTEQUAL, 0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case psSquareAdditive:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    }
    if (single) {
        glBegin(GL_POINTS);
        glVertex3fv(kOrigin);
        glEnd();
    } else {
        glDrawArrays(GL_POINTS, 0, n);
    }
    // The teardown runs roughly in reverse order of the setup.
    if (locked) GLEntry.glUnlockArraysEXT();
    point_parameters_->ResetPointParameters();
    if (no_z_write_) glDepthMask(GL_TRUE);
    // The vertex array is disabled in every case; the colour array only when it was enabled.
    glDisableClientState(GL_VERTEX_ARRAY);
    if (colorCount > 1) glDisableClientState(GL_COLOR_ARRAY);
    glPopAttrib();
    // The alpha function is not part of GL_ENABLE_BIT, so it is set to GREATER 0 here rather than
    // restored to its earlier value.
    glAlphaFunc(GL_GREATER, 0);
}

// ---- Class information -----------------------------------------------------------------------

const TClassInfo& TGLPlane::StaticClass() {
    using P = TGLPlane;
    // This publishes the plane's properties with their defaults. Style defaults to both a single
    // quad and texture tiling.
    static const TClassInfo info = DefineClass<P, TVantorObject>("TGLPlane", [](TClassBuilder<P>& b) {
        b.Single("Height", &P::Height, &P::SetHeight).Default(1.0f);
        b.Single("Width", &P::Width, &P::SetWidth).Default(1.0f);
        b.Single("XOffset", &P::XOffset, &P::SetXOffset);
        b.Single("XScope", &P::XScope, &P::SetXScope).Default(1.0f);
        b.Integer("XTiles", &P::XTiles, &P::SetXTiles).Default(1);
        b.Single("YOffset", &P::YOffset, &P::SetYOffset);
        b.Single("YScope", &P::YScope, &P::SetYScope).Default(1.0f);
        b.Integer("YTiles", &P::YTiles, &P::SetYTiles).Default(1);
        b.Set("Style", &P::Style, &P::SetStyle).Default(TPlaneStyles{psSingleQuad, psTileTexture});
        b.Boolean("NoZWrite", &P::NoZWrite, &P::SetNoZWrite);
    });
    return info;
}

const TClassInfo& TGLSprite::StaticClass() {
    using S = TGLSprite;
    // The sprite's published defaults are 1 × 1 with full alpha, and its mirror flags are
    // published too.
    static const TClassInfo info = DefineClass<S, TVantorObject>("TGLSprite", [](TClassBuilder<S>& b) {
        b.Single("Width", &S::Width, &S::SetWidth).Default(1.0f);
        b.Single("Height", &S::Height, &S::SetHeight).Default(1.0f);
        b.Single("Rotation", &S::Rotation, &S::SetRotation);
        b.Single("AlphaChannel", &S::AlphaChannel, &S::SetAlphaChannel).Default(1.0f);
        b.Boolean("NoZWrite", &S::NoZWrite, &S::SetNoZWrite);
        b.Boolean("MirrorU", &S::MirrorU, &S::SetMirrorU);
        b.Boolean("MirrorV", &S::MirrorV, &S::SetMirrorV);
    });
    return info;
}

const TClassInfo& TGLPointParameters::StaticClass() {
    using P = TGLPointParameters;
    // Enabled and DistanceAttenuation are stored as ordinary properties, while the sizes are
    // stored by DefineProperties.
    static const TClassInfo info = DefineClass<P, TGLUpdateAbleObject>("TGLPointParameters", [](TClassBuilder<P>& b) {
        b.Boolean("Enabled", &P::Enabled, &P::SetEnabled);
        // The sizes travel together in "PointParams".
        b.Single("MinSize", &P::MinSize, &P::SetMinSize).Stored(false);
        b.Single("MaxSize", &P::MaxSize, &P::SetMaxSize).Stored(false);
        b.Single("FadeTresholdSize", &P::FadeTresholdSize, &P::SetFadeTresholdSize).Stored(false);
        b.Object("DistanceAttenuation", &P::DistanceAttenuation);
    });
    return info;
}

const TClassInfo& TGLPoints::StaticClass() {
    using P = TGLPoints;
    // Static is published here and maps onto the otNoList trait through SetStatic.
    static const TClassInfo info = DefineClass<P, TGLImmaterialSceneObject>("TGLPoints", [](TClassBuilder<P>& b) {
        b.Boolean("NoZWrite", &P::NoZWrite, &P::SetNoZWrite);
        b.Boolean("Static", &P::Static, &P::SetStatic);
        b.Single("Size", &P::Size, &P::SetSize).Default(1.0f);
        b.Enumeration("Style", &P::Style, &P::SetStyle).Default(psSquare);
        b.Object("PointParameters", &P::PointParameters);
    });
    return info;
}

namespace {
// Building this array at static initialisation calls each StaticClass and registers the plane,
// sprite and point cloud. TGLPointParameters has class info but is not in this list.
const TClassRegistration registrations[] = {
    TClassRegistration(TGLPlane::StaticClass()),
    TClassRegistration(TGLSprite::StaticClass()),
    TClassRegistration(TGLPoints::StaticClass()),
};
} // namespace

} // namespace vantor
