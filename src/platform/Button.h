#pragma once
// A push button: clicked by the mouse, or by Space or Enter while it has the focus.

#include "platform/Control.h"

namespace vantor {

class TButton : public TWinControl {
public:
    VANTOR_CLASS(TButton)

    explicit TButton(TComponent* owner);

    // When set, a click also sets the form's ModalResult.
    int ModalResult() const { return modal_result_; }
    void SetModalResult(int result) { modal_result_ = result; }
    bool Down() const { return down_; }
    bool TabStopByDefault() const override { return true; }

    void DoKeyPress(char32_t& key) override;
    void Click() override;

protected:
    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseLeave() override;

private:
    int modal_result_ = 0;
    bool tracking_ = false;  // the left button went down on us and is still held
    bool down_ = false;      // drawn pressed
};

} // namespace vantor
