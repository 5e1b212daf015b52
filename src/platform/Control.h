#pragma once
// The windowed control: one X window per control, with parent, bounds, visibility, alignment,
// focus and tab order, mouse and keyboard events, enter/leave and painting.

#include "platform/Application.h"
#include "platform/Component.h"
#include "platform/EnumInfo.h"
#include "platform/Font.h"
#include "platform/FreeGuard.h"
#include "platform/Sets.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantor {

class TWinControl;

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
enum TShiftStateElement : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

using TShiftState = TSet<TShiftStateElement>;

// The shift state of an X state mask (modifier keys and held buttons).
TShiftState ShiftStateFromX(unsigned state);

VANTOR_ENUM(TAlign, uint8_t, alNone, alTop, alBottom, alLeft, alRight, alClient);

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TMouseWheelEvent = std::function<void(TObject* sender, TShiftState shift, int wheelDelta,
                                            TPoint mousePos, bool& handled)>;
using TKeyPressEvent = std::function<void(TObject* sender, char32_t& key)>;

// One notch of the mouse wheel.
inline constexpr int WHEEL_DELTA = 120;

// What a control asks of its X window when it is created.
struct TCreateParams {
    void* visual = nullptr;          // Visual*; nullptr: the parent's
    int depth = 0;                   // 0: the parent's
    unsigned long colormap = 0;      // 0: the parent's
    bool opaque = false;             // no background: the control paints every pixel itself
    long event_mask = 0;
};

// A control is owned (and freed) by its owner like any component, and shown inside its parent,
// which frees the children it still has when it goes.
class TWinControl : public TComponent, public TMessageTarget {
public:
    VANTOR_CLASS(TWinControl)

    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    // Hierarchy.
    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);
    const std::vector<TWinControl*>& Controls() const { return children_; }
    int ControlCount() const { return int(children_.size()); }
    TWinControl* TopLevel();

    // Form streaming: a control is read into its parent, and writes the controls it holds.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override { return parent_; }
    void SetParentComponent(TComponent* parent) override;
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;

    // Bounds relative to the parent.
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    TRect ClientRect() const { return {0, 0, width_, height_}; }
    int ClientWidth() const { return width_; }
    int ClientHeight() const { return height_; }
    // The screen position of a client point.
    TPoint ClientToScreen(TPoint p) const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, and so are all its parents.
    bool Showing() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool ParentColor() const { return parent_color_; }
    void SetParentColor(bool v);
    // The colour painted: the parent's while ParentColor.
    TColor EffectiveColor() const;
    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }
    bool ParentFont() const { return parent_font_; }
    void SetParentFont(bool v);
    // The font painted: the parent's while ParentFont.
    const TFont& EffectiveFont() const;

    // Focus and tab order (among the siblings; lower first).
    int TabOrder() const { return tab_order_; }
    void SetTabOrder(int order);
    bool TabStop() const { return tab_stop_; }
    void SetTabStop(bool v) { tab_stop_ = v; }
    // What a new control of the class has (the form writer leaves these out).
    virtual bool TabStopByDefault() const { return false; }
    virtual bool VisibleByDefault() const { return true; }
    virtual bool PlacedByParent() const { return false; }
    bool CanFocus() const;
    bool Focused() const;
    void SetFocus();

    bool MouseInside() const { return mouse_inside_; }

    // The X window; HandleNeeded creates it (and those of its parents).
    XWindow Handle() const { return handle_; }
    bool HandleAllocated() const { return handle_ != 0; }
    void HandleNeeded();
    // Destroys the window (and those of the children); the control stays.
    void DestroyHandle();
    // Destroys and creates the window again.
    void RecreateWnd();

    // Schedules a paint; Update paints at once what is scheduled.
    void Invalidate();
    void Update();

    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnResize;

    void WndProc(TMessage& message) override;
    bool AcceptsInput() const override;

    // Called by the top-level control when focus moves.
    virtual void DoEnter();
    virtual void DoExit();
    // A key typed while this control has the focus.
    virtual void DoKeyPress(char32_t& key);
    // Navigation keys (Tab, Ctrl+Tab, ...): true when handled. keysym is the X key symbol.
    virtual bool DialogKey(unsigned long keysym, TShiftState shift);
    // The wheel: the top-level's handler first, then the control's own OnMouseWheel.
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
    // Called by controls when one of them wants the focus (the top-level keeps it).
    virtual void FocusControl(TWinControl* control);
    virtual TWinControl* ActiveControl() const { return nullptr; }
    // Key events from any window of the top-level arrive here.
    virtual void HandleKey(const XEvent& event);

protected:
    virtual void CreateParams(TCreateParams& params);
    virtual void CreateWnd();
    // Called before the window goes (while children still exist).
    virtual void DestroyWnd();
    virtual void Paint(TCanvas& canvas);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void Click();
    virtual void DblClick();
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void Resize();
    virtual void CaptionChanged() { Invalidate(); }
    virtual void FontChanged() { Invalidate(); }
    virtual void ColorChanged();
    virtual void VisibleChanging() {}
    // The rectangle aligned children share.
    virtual void AdjustClientRect(TRect& rect) const;
    void Realign();
    // Handles the X event addressed to this control's window.
    virtual void HandleXEvent(const XEvent& event);
    // Another client destroyed the window (and those below it): the control forgets them.
    virtual void WindowDestroyedOutside();

    // Whether the X window is mapped (the control is visible); top-levels override placement.
    virtual XWindow ParentWindow() const;
    void UpdateWindowBackground();
    // All controls of the window tree below this one, in tab order.
    void CollectTabOrder(std::vector<TWinControl*>& out);

    // Guards calls out to handlers that may free the control.
    TFreeWatch free_watch_;

private:
    // Tells the hooks and DestroyWnd that the window goes, forgets it and those of the children
    // without asking the server; answers the window that was forgotten.
    XWindow ForgetHandle();
    void DoPaint();
    void NotifyChildrenColor();
    void NotifyChildrenFont();
    void RemoveChild(TWinControl* child);

    TWinControl* parent_ = nullptr;
    std::vector<TWinControl*> children_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    bool visible_ = true;
    bool enabled_ = true;
    std::string caption_;
    TColor color_ = clBtnFace;
    bool parent_color_ = true;
    TFont font_;
    bool parent_font_ = true;
    int tab_order_ = 0;
    bool tab_stop_ = false;
    bool mouse_inside_ = false;
    bool aligning_ = false;
    XWindow handle_ = 0;
    void* visual_ = nullptr;       // as created: null and 0 for the parent's (the screen's)
    unsigned long colormap_ = 0;
    // Double-click detection.
    uint32_t last_press_time_ = 0;
    unsigned last_press_button_ = 0;
    TPoint last_press_pos_;
    bool left_pressed_ = false;
};

} // namespace vantor
