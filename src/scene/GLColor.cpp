#include "scene/GLColor.h"

#include <bit>

#include "context/GLCrossPlatform.h"
#include "platform/Properties.h"
#include "scene/SceneObject.h"

namespace vantor {

namespace {

// The stream form is little-endian whatever the machine.
float GetSingleLE(const std::uint8_t* p) {
    std::uint32_t bits = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                         std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    return std::bit_cast<float>(bits);
}

void PutSingleLE(float value, std::uint8_t* p) {
    auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

} // namespace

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
    ChangeHandler = std::move(changeHandler);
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
    if (owner == nullptr) return;
    if (auto* object = dynamic_cast<TGLBaseSceneObject*>(owner)) object->InvalidateGeometry();
    TGLUpdateAbleObject::SignalChange(sender);
}

void TGLColor::DefineProperties(TFiler& filer) {
    TGLUpdateAbleObject::DefineProperties(filer);
    // Always written; reading it copies the 16 bytes and signals nothing.
    filer.DefineBinaryProperty(
        "Color",
        [this](std::span<const std::uint8_t> data) {
            CheckBinarySize(data, 16, "Color");
            color_ = {GetSingleLE(&data[0]), GetSingleLE(&data[4]), GetSingleLE(&data[8]),
                      GetSingleLE(&data[12])};
        },
        [this]() {
            std::vector<std::uint8_t> data(16);
            const float* c = ColorData();
            for (int i = 0; i < 4; ++i)
                PutSingleLE(c[i], &data[4 * i]);
            return data;
        },
        true);
}

TVec4 WinColorToVec4(std::int32_t winColor, float alpha) {
    std::uint32_t rgb = static_cast<std::uint32_t>(winColor);
    if (winColor < 0) rgb = GetSystemColorRGB(static_cast<int>(rgb & 0xFF));
    return {static_cast<float>(rgb & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, alpha};
}

} // namespace vantor
