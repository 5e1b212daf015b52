#pragma once
// The persistent RGBA colour of the engine, streamed as the 16-byte "Color" binary property, and
// the conversion of window-system colours.

#include <cstdint>

#include "math/VectorGeometry.h"
#include "scene/GLMisc.h"

namespace vantor {

// The unit name carried by the assertion failures of colours, materials and textures.
inline constexpr const char* kGLTextureUnit = "GLTexture";

inline constexpr TVec4 clrBlack{0, 0, 0, 1};
inline constexpr TVec4 clrGray20{0.2f, 0.2f, 0.2f, 1};
inline constexpr TVec4 clrGray80{0.8f, 0.8f, 0.8f, 1};
inline constexpr TVec4 clrWhite{1, 1, 1, 1};

class TGLColor : public TGLUpdateAbleObject {
public:
    VANTOR_CLASS(TGLColor)

    // Black, opaque.
    explicit TGLColor(TPersistent* owner);
    TGLColor(TPersistent* owner, const TVec4& color, TNotifyEvent changeHandler = nullptr);

    const TVec4& Color() const { return color_; }
    // Copies all four components and signals, whether or not anything changed.
    void SetColorVector(const TVec4& color);

    float Red() const { return color_.x; }
    float Green() const { return color_.y; }
    float Blue() const { return color_.z; }
    float Alpha() const { return color_.w; }
    // Each signals only when the component really changes.
    void SetRed(float value) { SetComponent(color_.x, value); }
    void SetGreen(float value) { SetComponent(color_.y, value); }
    void SetBlue(float value) { SetComponent(color_.z, value); }
    void SetAlpha(float value) { SetComponent(color_.w, value); }

    // The four floats, as glMaterialfv, glColor4fv, glLightfv and friends take them.
    const float* ColorData() const { return &color_.x; }

    // Copies the four components without signalling (owners that signal once for a batch).
    void SetSilently(const TVec4& color) { color_ = color; }

    void Assign(const TPersistent* source) override;
    // Nothing without an owner; a scene-object owner first invalidates its compiled geometry.
    void SignalChange(TObject* sender) override;
    void DefineProperties(TFiler& filer) override;

private:
    void SetComponent(float& component, float value);

    TVec4 color_;
};

// A window-system colour (0x00BBGGRR; negative: a system colour numbered by its low byte) as an
// RGBA vector with the given alpha.
TVec4 WinColorToVec4(std::int32_t winColor, float alpha = 1.0f);

} // namespace vantor
