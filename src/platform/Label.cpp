/*
 * A label sizes itself to its caption's text width and its font's line height while AutoSize is
 * on, and repaints whenever the caption or font changes.
 */
#include "platform/Label.h"

#include "platform/Properties.h"

namespace vantor {

const TClassInfo& TLabel::StaticClass() {
    static const TClassInfo info = DefineClass<TLabel, TWinControl>("TLabel", [](TClassBuilder<TLabel>& b) {
        // An auto-sized label takes its size from its caption and font.
        const std::function<bool(const TObject*)> sized_by_hand = [](const TObject* o) {
            auto* label = static_cast<const TLabel*>(o);
            return !label->PlacedByParent() && !label->AutoSize();
        };
        // Width and Height are written to the form only when neither the parent places the label
        // nor AutoSize sizes it; 65 x 17 matches the constructor.
        b.Redeclare("Width").Default(65).Stored(sized_by_hand);
        b.Redeclare("Height").Default(17).Stored(sized_by_hand);
        b.Boolean("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(true);
        b.String("Caption", &TLabel::Caption, &TLabel::SetCaption);
    });
    return info;
}

static TClassRegistration registration(TLabel::StaticClass());

TLabel::TLabel(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 65, 17); }

void TLabel::SetAutoSize(bool v) {
    // Turning AutoSize off keeps the current size; turning it on fits the caption at once.
    auto_size_ = v;
    if (v) AdjustSize();
}

void TLabel::AdjustSize() {
    if (!auto_size_) return;
    const TFont& font = EffectiveFont();
    SetBounds(Left(), Top(), font.TextWidth(Caption()), font.LineHeight());
}

void TLabel::CaptionChanged() {
    AdjustSize();
    Invalidate();
}

void TLabel::FontChanged() {
    AdjustSize();
    Invalidate();
}

void TLabel::Paint(TCanvas& canvas) {
    canvas.FillRect(ClientRect(), EffectiveColor());
    canvas.TextOut(0, 0, Caption(), Enabled() ? clDefault : clBtnShadow);
}

} // namespace vantor
