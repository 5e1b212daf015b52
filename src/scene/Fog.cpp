/*
 * Sends the fog settings to OpenGL and registers their published properties. ApplyFog finds its
 * context through the owning buffer and makes that context current only if it is not already in
 * use. It then writes the mode, colour, start and end, plus a distance mode when the
 * NV_fog_distance capability is present. In the exponential modes the fog colour's alpha is the
 * density. The setters, SetFogColor and Assign all end in a change signal that goes up to the
 * owner.
 */
#include "scene/Fog.h"

#include <GL/gl.h>

#include "context/OpenGL1x.h"
#include "platform/Properties.h"
#include "scene/Buffer.h"
#include "scene/SceneObject.h"

namespace vantor {

namespace {

constexpr GLenum kFogDistanceModeNV = 0x855A;
constexpr GLint kEyeRadialNV = 0x855B;
constexpr GLint kEyePlaneAbsoluteNV = 0x855C;

// The implementation's own fog distance mode, read the first time the default is asked for.
GLint initial_fog_distance_mode = -1;

} // namespace

// The defaults registered here match the member initializers and the values that IsDefault checks.
const TClassInfo& TGLFogEnvironment::StaticClass() {
    static const TClassInfo info = DefineClass<TGLFogEnvironment, TGLUpdateAbleObject>(
        "TGLFogEnvironment", [](TClassBuilder<TGLFogEnvironment>& b) {
            b.Object("FogColor", &TGLFogEnvironment::FogColor);
            b.Single("FogStart", &TGLFogEnvironment::FogStart, &TGLFogEnvironment::SetFogStart)
                .Default(10);
            b.Single("FogEnd", &TGLFogEnvironment::FogEnd, &TGLFogEnvironment::SetFogEnd)
                .Default(1000);
            b.Enumeration("FogMode", &TGLFogEnvironment::FogMode, &TGLFogEnvironment::SetFogMode)
                .Default(fmLinear);
            b.Enumeration("FogDistance", &TGLFogEnvironment::FogDistance,
                          &TGLFogEnvironment::SetFogDistance)
                .Default(fdDefault);
        });
    return info;
}

TGLFogEnvironment::TGLFogEnvironment(TPersistent* owner)
    : TGLUpdateAbleObject(owner), fog_color_(std::make_unique<TGLColor>(this, clrBlack)) {}

TGLFogEnvironment::~TGLFogEnvironment() = default;

void TGLFogEnvironment::SetFogColor(const TGLColor& value) {
    // Passing the object's own colour, or an identical colour, changes nothing and signals
    // nothing. Otherwise the colour's Assign signals, and its owner (this environment) hears the
    // change and signals in turn.
    if (&value == fog_color_.get() || Vec4Identical(value.Color(), fog_color_->Color())) return;
    fog_color_->Assign(&value);
}

bool TGLFogEnvironment::IsDefault() const {
    return Vec4Identical(fog_color_->Color(), clrBlack) && fog_start_ == 10 && fog_end_ == 1000 &&
           fog_mode_ == fmLinear && fog_distance_ == fdDefault;
}

void TGLFogEnvironment::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TGLFogEnvironment*>(source);
    // A source that is not a fog environment goes to the base class's Assign.
    if (!other) return TGLUpdateAbleObject::Assign(source);
    // SetSilently keeps the colour from signalling by itself, so a copy sends exactly one signal:
    // the SignalChange at the end.
    fog_color_->SetSilently(other->fog_color_->Color());
    fog_start_ = other->fog_start_;
    fog_end_ = other->fog_end_;
    fog_mode_ = other->fog_mode_;
    fog_distance_ = other->fog_distance_;
    SignalChange(this);
}

void TGLFogEnvironment::ApplyFog() {
    auto* buffer = dynamic_cast<TVantorBuffer*>(Owner());
    TGLContext* context = buffer ? buffer->RenderingContext() : nullptr;
    if (!context) return;
    // If another caller already holds the context, it stays current after this call, because only
    // a context made current here is released.
    const bool activate = !context->IsInUse();
    if (activate) context->MakeCurrent();
    // The guard's destructor releases the context on every way out of the function.
    struct Release {
        TGLContext* context;
        ~Release() {
            if (context) context->ReleaseCurrent();
        }
    } release{activate ? context : nullptr};

    switch (fog_mode_) {
    case fmLinear: glFogi(GL_FOG_MODE, GL_LINEAR); break;
    case fmExp:
        glFogi(GL_FOG_MODE, GL_EXP);
        // Density comes from the fog colour's alpha; linear fog does not use it.
        glFogf(GL_FOG_DENSITY, fog_color_->Alpha());
        break;
    case fmExp2:
        glFogi(GL_FOG_MODE, GL_EXP2);
        glFogf(GL_FOG_DENSITY, fog_color_->Alpha());
        break;
    }
    glFogfv(GL_FOG_COLOR, fog_color_->ColorData());
    glFogf(GL_FOG_START, fog_start_);
    glFogf(GL_FOG_END, fog_end_);
    // Without the capability, the fog distance setting is ignored.
    if (GLCaps.NV_fog_distance) {
        switch (fog_distance_) {
        case fdEyeRadial: glFogi(kFogDistanceModeNV, kEyeRadialNV); break;
        case fdEyePlane: glFogi(kFogDistanceModeNV, kEyePlaneAbsoluteNV); break;
        case fdDefault:
            // The first default request only reads the implementation's current mode into the
            // shared variable. Later default requests write that stored mode back.
            if (initial_fog_distance_mode < 0)
                glGetIntegerv(kFogDistanceModeNV, &initial_fog_distance_mode);
            else
                glFogi(kFogDistanceModeNV, initial_fog_distance_mode);
            break;
        default: Assert(false, kVantorUnit);
        }
    }
}

} // namespace vantor
