/*
 * A push button that draws itself pressed while the left mouse button, pressed on it, is held over
 * it, and that clicks on Space or Enter. MouseDown starts tracking, MouseMove makes the pressed
 * look follow the pointer in and out of the client rectangle, and MouseUp or MouseLeave clear it;
 * each change calls Invalidate so that Paint redraws. Click hands a nonzero ModalResult to the
 * top-level form before the base click runs.
 */
#include "platform/Button.h"

#include "platform/Form.h"
#include "platform/Properties.h"

namespace vantor {

const TClassInfo& TButton::StaticClass() {
    // Width and Height are redeclared only to give them defaults of 75 and 25, the same size the
    // constructor sets.
    static const TClassInfo info = DefineClass<TButton, TWinControl>("TButton", [](TClassBuilder<TButton>& b) {
        b.Redeclare("Width").Default(75);
        b.Redeclare("Height").Default(25);
        b.String("Caption", &TButton::Caption, &TButton::SetCaption);
        b.Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult);
    });
    return info;
}

static TClassRegistration registration(TButton::StaticClass());

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
}

void TButton::DoKeyPress(char32_t& key) {
    // Space and Enter are consumed (the key set to 0) and turned into a click; other keys pass
    // through unchanged.
    if (key == U' ' || key == U'\r') {
        key = 0;
        Click();
    }
}

void TButton::Click() {
    // A ModalResult of 0 means none; it reaches the form only when the top-level control is a
    // TForm.
    if (modal_result_)
        if (auto* form = dynamic_cast<TForm*>(TopLevel())) form->SetModalResult(modal_result_);
    TWinControl::Click();
}

void TButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        tracking_ = true;
        down_ = true;
        Invalidate();
    }
    TWinControl::MouseDown(button, shift, x, y);
}

void TButton::MouseMove(TShiftState shift, int x, int y) {
    // Repaints only when the inside/outside state changes, not on every move.
    if (tracking_) {
        bool inside = ClientRect().Contains(x, y);
        if (inside != down_) {
            down_ = inside;
            Invalidate();
        }
    }
    TWinControl::MouseMove(shift, x, y);
}

void TButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        tracking_ = false;
        down_ = false;
        Invalidate();
    }
    TWinControl::MouseUp(button, shift, x, y);
}

void TButton::MouseLeave() {
    // Clears the pressed look but leaves tracking_ set, so moving back inside while the button is
    // still held draws it pressed again.
    if (down_) {
        down_ = false;
        Invalidate();
    }
    TWinControl::MouseLeave();
}

void TButton::Paint(TCanvas& canvas) {
    TRect r = ClientRect();
    canvas.FillRect(r, clBtnFace);
    if (Focused()) {
        canvas.FrameRect(r, clBlack);
        r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    if (down_)
        canvas.FrameRect(r, clBtnShadow);
    else
        canvas.Bevel(r, true);
    const TFont& font = EffectiveFont();
    int shift = down_ ? 1 : 0;
    // Centres the caption and shifts it one pixel when pressed: a width of 75 and a text width of
    // 35 give x = 20, or 21 when down.
    int x = (Width() - font.TextWidth(Caption())) / 2 + shift;
    int y = (Height() - font.LineHeight()) / 2 + shift;
    canvas.TextOut(x, y, Caption(), Enabled() ? clBtnText : clBtnShadow);
    if (Focused()) canvas.FocusRect({4, 4, Width() - 4, Height() - 4});
}

} // namespace vantor
