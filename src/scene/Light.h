#pragma once
// A light source of the scene: a scene object that takes one of its scene's eight light slots
// while it is in the scene's tree, and whose settings become that OpenGL light each frame.

#include <cstdint>
#include <memory>

#include "platform/EnumInfo.h"
#include "scene/GLColor.h"
#include "scene/SceneObject.h"

namespace vantor {

VANTOR_ENUM(TLightStyle, std::uint8_t, lsSpot, lsOmni, lsParallel);

class TGLLightSource : public TGLBaseSceneObject {
public:
    VANTOR_CLASS(TGLLightSource)

    explicit TGLLightSource(TComponent* owner);
    ~TGLLightSource() override;

    // GL_LIGHT0 + the slot while registered, 0 before.
    std::uint32_t GLLightNumber() const { return light_number_; }

    // For a parallel light the direction it shines along, in its own frame; for a spot light
    // the spot's direction in its parent's frame.
    TGLCoordinates* SpotDirection() const { return spot_direction_.get(); }
    void SetSpotDirection(const TGLCoordinates& value);
    float SpotExponent() const { return spot_exponent_; }
    void SetSpotExponent(float value) { StoreAndSignal(spot_exponent_, value); }
    // Only values in [0, 90] and 180 are taken; others are ignored.
    float SpotCutOff() const { return spot_cut_off_; }
    void SetSpotCutOff(float value);
    float ConstAttenuation() const { return const_attenuation_; }
    void SetConstAttenuation(float value) { StoreAndSignal(const_attenuation_, value); }
    float LinearAttenuation() const { return linear_attenuation_; }
    void SetLinearAttenuation(float value) { StoreAndSignal(linear_attenuation_, value); }
    float QuadraticAttenuation() const { return quadratic_attenuation_; }
    void SetQuadraticAttenuation(float value) { StoreAndSignal(quadratic_attenuation_, value); }
    bool Shining() const { return shining_; }
    void SetShining(bool value) { StoreAndSignal(shining_, value); }
    TGLColor* Ambient() const { return ambient_.get(); }
    TGLColor* Diffuse() const { return diffuse_.get(); }
    TGLColor* Specular() const { return specular_.get(); }
    void SetAmbient(const TGLColor& value) { SetColor(*ambient_, value); }
    void SetDiffuse(const TGLColor& value) { SetColor(*diffuse_, value); }
    void SetSpecular(const TGLColor& value) { SetColor(*specular_, value); }
    TLightStyle LightStyle() const { return light_style_; }
    void SetLightStyle(TLightStyle value) { StoreAndSignal(light_style_, value); }

    // Sends the light's settings to its OpenGL light; the view matrix is current.
    void ApplyToGL();

    void OwnCoordinatesChanged(TGLCoordinates* coordinates) override;
    void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    std::uint32_t CompiledList(TRenderContextInfo& rci) override;
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;
    std::unique_ptr<TGLSilhouette> BuildOutline(const TOutlineRequest& request) override;

private:
    friend class TVantor;
    void SetColor(TGLColor& own, const TGLColor& value);

    std::uint32_t light_number_ = 0;
    std::unique_ptr<TGLCoordinates> spot_direction_;
    float spot_exponent_ = 0;
    float spot_cut_off_ = 180;
    float const_attenuation_ = 1;
    float linear_attenuation_ = 0;
    float quadratic_attenuation_ = 0;
    bool shining_ = true;
    std::unique_ptr<TGLColor> ambient_, diffuse_, specular_;
    TLightStyle light_style_ = lsSpot;
};

} // namespace vantor
