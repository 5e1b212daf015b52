#include "platform/Label.h"

namespace vantor {

TLabel::TLabel(TWinControl* parent) : TWinControl(parent) { SetBounds(0, 0, 65, 17); }

void TLabel::SetAutoSize(bool v) {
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
    canvas.TextOut(0, 0, Caption(), Enabled() ? -1 : clBtnShadow);
}

} // namespace vantor
