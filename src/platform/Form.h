#pragma once
// The top-level form: caption, position, keyboard routing with key preview, the mouse wheel,
// focus among its controls, modal showing, and closing.

#include "platform/Control.h"
#include "platform/EnumInfo.h"

namespace vantor {

VANTOR_ENUM(TPosition, uint8_t, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
    poDesktopCenter, poMainFormCenter, poOwnerFormCenter);

enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

class TForm : public TWinControl {
public:
    VANTOR_CLASS(TForm)

    explicit TForm(TComponent* owner = nullptr);
    ~TForm() override;

    // Form streaming: a form writes its non-visual components, then its controls. A form placed
    // inside another control is written once, as that control's child.
    bool HasParent() const override { return Parent() != nullptr; }
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;

    TPosition Position() const { return position_; }
    void SetPosition(TPosition position);
    bool VisibleByDefault() const override { return false; }
    bool KeyPreview() const { return key_preview_; }
    void SetKeyPreview(bool v) { key_preview_ = v; }

    TWinControl* ActiveControl() const override { return active_control_; }
    void SetActiveControl(TWinControl* control) { FocusControl(control); }
    void FocusControl(TWinControl* control) override;
    // Moves the focus to the next (or previous) control in tab order that can take it.
    void SelectNext(bool forward);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TKeyPressEvent OnKeyPress;
    TCloseEvent OnClose;

    // Runs OnCreate; the application calls it once the form is complete.
    virtual void DoCreate();
    // Hides the form; the main form also ends the application and is freed by it. A modal form
    // gets mrCancel.
    void Close();
    // Shows the form and handles messages until ModalResult is set; other forms get no input
    // meanwhile.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return modal_result_; }
    void SetModalResult(TModalResult result) { modal_result_ = result; }

    void HandleKey(const XEvent& event) override;
    bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;

protected:
    void CreateWnd() override;
    void CreateParams(TCreateParams& params) override;
    void HandleXEvent(const XEvent& event) override;
    // Without its window a modal form ends as cancelled and the main form ends the program.
    void WindowDestroyedOutside() override;
    void CaptionChanged() override;
    void SetWindowCaption();
    void PlaceOnScreen();

private:
    TPosition position_ = poDesigned;
    bool key_preview_ = false;
    bool modal_ = false;
    TModalResult modal_result_ = mrNone;
    TWinControl* active_control_ = nullptr;
};

} // namespace vantor
