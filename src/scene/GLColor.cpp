/*
 * Holds the engine's RGBA colour. A single-component setter signals only on a real change;
 * SetColorVector and Assign always signal. SignalChange first invalidates a scene-object owner's
 * compiled geometry, then passes the change up through the base class. The four components are
 * published for editing but stream only as the binary "Color" property. WinColorToVec4 turns a
 * window-system colour into a vector.
 */
#include "scene/GLColor.h"

#include <algorithm>

#include "context/GLCrossPlatform.h"
#include "platform/SinglesProperty.h"
#include "scene/SceneObject.h"

namespace vantor {

const TClassInfo& TGLColor::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLColor, TGLUpdateAbleObject>("TGLColor", [](TClassBuilder<TGLColor>& b) {
            // The four components travel in the "Color" binary property, never one by one.
            b.Single("Red", &TGLColor::Red, &TGLColor::SetRed).Stored(false);
            b.Single("Green", &TGLColor::Green, &TGLColor::SetGreen).Stored(false);
            b.Single("Blue", &TGLColor::Blue, &TGLColor::SetBlue).Stored(false);
            b.Single("Alpha", &TGLColor::Alpha, &TGLColor::SetAlpha).Stored(false);
        });
    return info;
}

TGLColor::TGLColor(TPersistent* owner) : TGLColor(owner, clrBlack) {}

TGLColor::TGLColor(TPersistent* owner, const TVec4& color, TNotifyEvent changeHandler)
    : TGLUpdateAbleObject(owner), color_(color) {
    // The handler is stored only after the base is built; the constructor itself sends no signal.
    SetChangeHandler(std::move(changeHandler));
}

void TGLColor::SetColorVector(const TVec4& color) {
    color_ = color;
    SignalChange(this);
}

void TGLColor::SetComponent(float& component, float value) {
    if (component == value) return;
    component = value;
    SignalChange(this);
}

void TGLColor::Assign(const TPersistent* source) {
    if (auto* color = dynamic_cast<const TGLColor*>(source)) {
        color_ = color->color_;
        SignalChange(this);
    } else {
        TGLUpdateAbleObject::Assign(source);
    }
}

void TGLColor::SignalChange(TObject* sender) {
    TPersistent* owner = Owner();
    // With no owner the change handler is not called either, because the base call that would call
    // it is skipped.
    if (owner == nullptr) return;
    // The object owner rebuilds its geometry before the change travels further up.
    if (auto* object = dynamic_cast<TGLBaseSceneObject*>(owner)) object->InvalidateGeometry();
    TGLUpdateAbleObject::SignalChange(sender);
}

void TGLColor::DefineProperties(TFiler& filer) {
    TGLUpdateAbleObject::DefineProperties(filer);
    // Always written; reading it copies the 16 bytes and signals nothing.
    DefineSinglesProperty(
        filer, "Color", 4, [this](const float* c) { color_ = {c[0], c[1], c[2], c[3]}; },
        [this](float* c) { std::copy_n(ColorData(), 4, c); }, true);
}

TVec4 WinColorToVec4(std::int32_t winColor, float alpha) {
    std::uint32_t rgb = static_cast<std::uint32_t>(winColor);
    // A negative value is replaced by the RGB of the system colour numbered by its low byte.
    if (winColor < 0) rgb = GetSystemColorRGB(static_cast<int>(rgb & 0xFF));
    // Red is the low byte. For example, 0x000080FF gives red 255/255 = 1, green 128/255 ≈ 0.502,
    // blue 0, and the given alpha.
    return {static_cast<float>(rgb & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, alpha};
}

} // namespace vantor
