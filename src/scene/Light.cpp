/*
 * Sets up a scene light with default colours and setters that signal changes, and in ApplyToGL
 * sends its settings to the OpenGL light numbered light_number_. ApplyToGL first multiplies the
 * current matrix by the light's own or its parent's world transform and leaves it multiplied. The
 * light draws no geometry: no display list, no ray hit and no outline.
 */
#include "scene/Light.h"

#include <GL/gl.h>

#include "scene/Scene.h"

namespace vantor {

TGLLightSource::TGLLightSource(TComponent* owner)
    : TGLBaseSceneObject(owner),
      spot_direction_(std::make_unique<TGLCoordinates>(*this, Vec4Set(0, 0, -1, 0), ckDirection)),
      ambient_(std::make_unique<TGLColor>(this, clrBlack)),
      diffuse_(std::make_unique<TGLColor>(this, clrWhite)),
      specular_(std::make_unique<TGLColor>(this, clrBlack)) {
    traits_.Include(otLightSource);
}

TGLLightSource::~TGLLightSource() {
    // Also takes the light out of its scene's list of lights, when it is in a scene.
    traits_.Exclude(otLightSource);
    if (Scene()) Scene()->UnregisterLight(this);
}

void TGLLightSource::SetSpotDirection(const TGLCoordinates& value) {
    spot_direction_->SetSilently(value.Value());
    // W is forced to 0 after the copy, so the value stays a direction whatever W the source had.
    spot_direction_->SetW(0);
    SignalChange(this);
}

void TGLLightSource::SetSpotCutOff(float value) {
    if (value == spot_cut_off_) return;
    // A NaN fails every comparison and is ignored, as is a value such as 120; 180 means no cone.
    if ((value >= 0 && value <= 90) || value == 180) {
        spot_cut_off_ = value;
        SignalChange(this);
    }
}

void TGLLightSource::SetColor(TGLColor& own, const TGLColor& value) {
    own.SetSilently(value.Color());
    SignalChange(this);
}

void TGLLightSource::OwnCoordinatesChanged(TGLCoordinates* coordinates) {
    if (coordinates == spot_direction_.get()) {
        InvalidateTransform();
        return;
    }
    TGLBaseSceneObject::OwnCoordinatesChanged(coordinates);
}

void TGLLightSource::ApplyToGL() {
    const GLenum light = light_number_;
    // A parallel light's position is the spot direction with W 0, so OpenGL treats it as a
    // direction in the light's own frame.
    if (light_style_ == lsParallel) {
        glMultMatrixf(WorldTransform().data());
        glLightfv(light, GL_POSITION, spot_direction_->AsAddress());
    } else {
        if (Parent()) glMultMatrixf(Parent()->WorldTransform().data());
        glLightfv(light, GL_POSITION, Position()->AsAddress());
    }
    glLightfv(light, GL_AMBIENT, ambient_->ColorData());
    glLightfv(light, GL_DIFFUSE, diffuse_->ColorData());
    glLightfv(light, GL_SPECULAR, specular_->ColorData());
    if (light_style_ == lsSpot) {
        // At 180 the light shines in every direction, so the direction and exponent are not sent.
        if (spot_cut_off_ != 180) {
            glLightfv(light, GL_SPOT_DIRECTION, spot_direction_->AsAddress());
            glLightf(light, GL_SPOT_EXPONENT, spot_exponent_);
        }
        glLightf(light, GL_SPOT_CUTOFF, spot_cut_off_);
    } else {
        glLightf(light, GL_SPOT_CUTOFF, 180);
    }
    glLightf(light, GL_CONSTANT_ATTENUATION, const_attenuation_);
    glLightf(light, GL_LINEAR_ATTENUATION, linear_attenuation_);
    glLightf(light, GL_QUADRATIC_ATTENUATION, quadratic_attenuation_);
}

void TGLLightSource::DrawSelfAndChildren(TRenderContextInfo& rci, bool, bool drawChildren) {
    // Draws only the children; the light itself has nothing to draw.
    if (drawChildren && HasChildrenList()) DrawAllChildren(rci);
}

std::uint32_t TGLLightSource::CompiledList(TRenderContextInfo&) { return 0; }

bool TGLLightSource::IntersectRay(const TVec4&, const TVec4&, TVec4*, TVec4*) { return false; }

std::unique_ptr<TGLSilhouette> TGLLightSource::BuildOutline(const TOutlineRequest&) {
    return nullptr;
}

} // namespace vantor
