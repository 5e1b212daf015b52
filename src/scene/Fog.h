#pragma once
// The fog settings of a buffer.

#include <cstdint>
#include <memory>

#include "platform/EnumInfo.h"
#include "scene/GLColor.h"
#include "scene/GLMisc.h"

namespace vantor {

class TVantorBuffer;

VANTOR_ENUM(TFogMode, std::uint8_t, fmLinear, fmExp, fmExp2);
VANTOR_ENUM(TFogDistance, std::uint8_t, fdDefault, fdEyeRadial, fdEyePlane);

class TGLFogEnvironment : public TGLUpdateAbleObject {
public:
    VANTOR_CLASS(TGLFogEnvironment)

    // The owner is the buffer (or none).
    explicit TGLFogEnvironment(TPersistent* owner);
    ~TGLFogEnvironment() override;

    // The colour; its alpha is the density of the exponential modes.
    TGLColor* FogColor() const { return fog_color_.get(); }
    void SetFogColor(const TGLColor& value);
    float FogStart() const { return fog_start_; }
    void SetFogStart(float value) { StoreAndSignal(fog_start_, value); }
    float FogEnd() const { return fog_end_; }
    void SetFogEnd(float value) { StoreAndSignal(fog_end_, value); }
    TFogMode FogMode() const { return fog_mode_; }
    void SetFogMode(TFogMode value) { StoreAndSignal(fog_mode_, value); }
    TFogDistance FogDistance() const { return fog_distance_; }
    void SetFogDistance(TFogDistance value) { StoreAndSignal(fog_distance_, value); }

    // All five at their defaults.
    bool IsDefault() const;
    // From another fog environment: all five, then one signal.
    void Assign(const TPersistent* source) override;

    // Sends the settings to OpenGL in the owning buffer's context (nothing without one).
    void ApplyFog();

private:
    template <class V> void StoreAndSignal(V& field, V value) {
        if (field == value) return;
        field = value;
        SignalChange(this);
    }

    std::unique_ptr<TGLColor> fog_color_;
    float fog_start_ = 10;
    float fog_end_ = 1000;
    TFogMode fog_mode_ = fmLinear;
    TFogDistance fog_distance_ = fdDefault;
};

} // namespace vantor
