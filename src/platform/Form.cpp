/*
 * Puts a form on a top-level X window and runs its life cycle. The constructor sets hidden,
 * form-coloured defaults. CreateWnd centres the window if asked, then adds close-button handling,
 * size hints and a UTF-8 caption. X events, keys and focus pass through here. Tab moves focus in
 * tab order, Ctrl+Tab goes to DialogKey handlers, and characters go to OnKeyPress and the active
 * control. ShowModal keeps pumping the application's messages until Close, SetModalResult or a
 * lost window sets modal_result_. The same flag makes Close cancel rather than free.
 */
#include "platform/Form.h"

#include "platform/Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

namespace vantor {

const TClassInfo& TForm::StaticClass() {
    static const TClassInfo info = DefineClass<TForm, TWinControl>("TForm", [](TClassBuilder<TForm>& b) {
        // Defaults redeclared here match what the constructor sets.
        b.Redeclare("Width").Default(320);
        b.Redeclare("Height").Default(240);
        // A form's description always says whether it takes colour and font from its parent.
        b.Redeclare("ParentColor").NoDefault();
        b.Redeclare("ParentFont").NoDefault();
        b.String("Caption", &TForm::Caption, &TForm::SetCaption);
        b.Boolean("KeyPreview", &TForm::KeyPreview, &TForm::SetKeyPreview);
        b.Enumeration("Position", &TForm::Position, &TForm::SetPosition);
        b.Event("OnClose", &TForm::OnClose);
        b.Event("OnCreate", &TForm::OnCreate);
        b.Event("OnDestroy", &TForm::OnDestroy);
        b.Event("OnKeyPress", &TForm::OnKeyPress);
        b.Event("OnMouseWheel", &TForm::OnMouseWheel);
    });
    return info;
}

static TClassRegistration registration(TForm::StaticClass());

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    // A form starts hidden and with its own colour and font, not its parent's.
    SetVisible(false);
    SetColor(clBtnFace);
    SetParentColor(false);
    SetParentFont(false);
    SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
    // The body runs before any member or base is torn down.
    Destroying();
    if (OnDestroy) {
        // Exceptions from OnDestroy go to the application handler, since none may leave a
        // destructor.
        try {
            OnDestroy(this);
        } catch (const std::exception& e) {
            Application().HandleException(e);
        }
    }
    // Cleared before the children are deleted so that no dangling pointer to one is kept.
    active_control_ = nullptr;
    Application().EndModal(this);
    Application().FormDestroyed(this);
    DestroyHandle();
    while (!Controls().empty()) delete Controls().back();
}

// Non-visual components are reported first, then the controls.
void TForm::GetChildren(const TGetChildProc& proc, TComponent* root) {
    TComponent::GetChildren(proc, root);
    TWinControl::GetChildren(proc, root);
}

void TForm::DoCreate() {
    if (OnCreate) OnCreate(this);
}

void TForm::SetPosition(TPosition position) {
    position_ = position;
    if (HandleAllocated()) PlaceOnScreen();
}

void TForm::PlaceOnScreen() {
    // All four centring positions centre on the screen; the others leave the bounds alone. A
    // 320x240 form on a 1920x1080 screen goes to (800, 420).
    if (position_ != poScreenCenter && position_ != poDesktopCenter &&
        position_ != poMainFormCenter && position_ != poOwnerFormCenter)
        return;
    Display* display = XDisplay::Get();
    int sw = DisplayWidth(display, XDisplay::Screen());
    int sh = DisplayHeight(display, XDisplay::Screen());
    SetBounds((sw - Width()) / 2, (sh - Height()) / 2, Width(), Height());
}

void TForm::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.event_mask |= FocusChangeMask;
}

void TForm::CreateWnd() {
    // Placing the form before the window exists lets the window be created at its final position.
    PlaceOnScreen();
    TWinControl::CreateWnd();
    Display* display = XDisplay::Get();
    // With WM_DELETE_WINDOW registered, the close button arrives as a ClientMessage that
    // HandleXEvent turns into Close, instead of the window manager destroying the window.
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, Handle(), &delete_window, 1);
    XSizeHints hints{};
    // USPosition and USSize mark the position and size as chosen by the user, so the window
    // manager keeps them.
    hints.flags = USPosition | USSize;
    hints.x = Left();
    hints.y = Top();
    hints.width = Width();
    hints.height = Height();
    XSetWMNormalHints(display, Handle(), &hints);
    SetWindowCaption();
}

void TForm::CaptionChanged() { SetWindowCaption(); }

void TForm::SetWindowCaption() {
    if (!HandleAllocated()) return;
    Display* display = XDisplay::Get();
    const std::string& text = Caption();
    // WM_NAME gets the raw bytes, and _NET_WM_NAME marks the same bytes as UTF-8, so non-ASCII
    // captions still show correctly.
    XStoreName(display, Handle(), text.c_str());
    Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, Handle(), name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
}

void TForm::HandleXEvent(const XEvent& event) {
    Display* display = XDisplay::Get();
    switch (event.type) {
    case MapNotify: {
        // Without a window manager nobody gives us the keyboard: take it when we appear.
        XErrorTrap trap;
        XSetInputFocus(display, Handle(), RevertToParent, CurrentTime);
        break;
    }
    case ConfigureNotify:
        // Only the size is taken from the window manager and the position is kept. Acting only on
        // a real change avoids resizing in reply to the form's own configure events.
        if (event.xconfigure.width != Width() || event.xconfigure.height != Height())
            SetBounds(Left(), Top(), event.xconfigure.width, event.xconfigure.height);
        break;
    case ClientMessage:
        if (Atom(event.xclient.data.l[0]) == XInternAtom(display, "WM_DELETE_WINDOW", False))
            Close();
        break;
    default:
        TWinControl::HandleXEvent(event);
    }
}

void TForm::WindowDestroyedOutside() {
    TWinControl::WindowDestroyedOutside();
    active_control_ = nullptr;
    SetVisible(false);
    // A modal form is ended as cancelled; otherwise losing the main form's window ends the
    // application.
    if (modal_)
        modal_result_ = mrCancel;
    else if (Application().MainForm() == this)
        Application().Terminate();
}

void TForm::FocusControl(TWinControl* control) {
    if (control == active_control_) return;
    TWinControl* old = active_control_;
    // The new control is stored before DoExit and DoEnter run, so both handlers already see it as
    // the active control.
    active_control_ = control;
    if (old) old->DoExit();
    if (control) control->DoEnter();
}

void TForm::SelectNext(bool forward) {
    std::vector<TWinControl*> order;
    CollectTabOrder(order);
    // Only controls that can take focus stay in the cycle.
    order.erase(std::remove_if(order.begin(), order.end(),
                               [](TWinControl* c) { return !c->CanFocus(); }),
                order.end());
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), active_control_);
    size_t n = order.size();
    size_t index;
    // Without a current control, the first or last control is chosen. Adding n-1 instead of
    // subtracting 1 keeps size_t from wrapping. With three controls and the active one at index 1,
    // forward gives 2 and backward gives (1+2)%3 = 0.
    if (it == order.end())
        index = forward ? 0 : n - 1;
    else
        index = (size_t(it - order.begin()) + (forward ? 1 : n - 1)) % n;
    FocusControl(order[index]);
}

namespace {

// Offers a navigation key to the control and its descendants; true when one took it.
bool Broadcast(TWinControl* control, unsigned long keysym, TShiftState shift) {
    // Depth first, hidden subtrees skipped; the first control to accept ends the search.
    for (TWinControl* c : control->Controls()) {
        if (!c->Showing()) continue;
        if (c->DialogKey(keysym, shift) || Broadcast(c, keysym, shift)) return true;
    }
    return false;
}

} // namespace

void TForm::HandleKey(const XEvent& event) {
    XKeyEvent key_event = event.xkey;
    char buffer[8] = {};
    KeySym keysym = 0;
    int length = XLookupString(&key_event, buffer, sizeof buffer, &keysym, nullptr);
    TShiftState shift = ShiftStateFromX(key_event.state);

    if (keysym == XK_Tab || keysym == XK_ISO_Left_Tab) {
        // XK_ISO_Left_Tab is the keysym many layouts give for Shift+Tab, so Shift is added to
        // match.
        if (keysym == XK_ISO_Left_Tab) shift.Include(ssShift);
        if (shift.Contains(ssCtrl)) {
            // Ctrl+Tab is offered to the active control and its ancestors first, then to every
            // showing control.
            for (TWinControl* c = active_control_; c; c = c->Parent())
                if (c->DialogKey(XK_Tab, shift)) return;
            Broadcast(this, XK_Tab, shift);
        } else {
            SelectNext(!shift.Contains(ssShift));
        }
        return;
    }
    // Only keys that produce exactly one byte become key presses.
    if (length != 1) return;
    char32_t key = static_cast<unsigned char>(buffer[0]);  // Latin-1
    if (key_preview_ || !active_control_) {
        // The guard reports whether OnKeyPress freed the form, in which case no member may be
        // touched. A key of 0 after the handler means it was consumed.
        TFreeGuard guard(free_watch_);
        if (OnKeyPress) OnKeyPress(this, key);
        if (guard.Freed() || key == 0) return;
    }
    if (active_control_) active_control_->DoKeyPress(key);
}

// Passes straight to the base class.
bool TForm::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    return TWinControl::DoMouseWheel(shift, wheelDelta, mousePos);
}

void TForm::Close() {
    // A modal form is never freed here; setting mrCancel ends the loop in ShowModal, which hides
    // it.
    if (modal_) {
        modal_result_ = mrCancel;
        return;
    }
    // Without a handler the action stays caFree. caNone keeps the form open, and caHide or
    // caMinimize only hide it.
    TCloseAction action = caFree;
    TFreeGuard guard(free_watch_);
    if (OnClose) OnClose(this, action);
    if (guard.Freed() || action == caNone) return;
    Hide();
    if (action != caFree) return;
    if (Application().MainForm() == this) Application().Terminate();
    // ReleaseForm is passed the form instead of deleting it here, while this member function is
    // still running.
    Application().ReleaseForm(this);
}

TModalResult TForm::ShowModal() {
    Assert(!modal_ && !Visible(), "Forms", "Cannot make a visible window modal");
    modal_ = true;
    modal_result_ = mrNone;
    Application().BeginModal(this);
    Show();
    // Gives the modal form a focused control when none was set.
    if (!ActiveControl()) SelectNext(true);
    try {
        // Also ends when the application terminates; ShowModal then returns mrNone unless a result
        // was set.
        while (modal_result_ == mrNone && !Application().Terminated())
            Application().HandleMessage();
    } catch (...) {
        // Restores the modal state before rethrowing, so the form is not left blocking the other
        // forms.
        modal_ = false;
        Application().EndModal(this);
        Hide();
        throw;
    }
    modal_ = false;
    Application().EndModal(this);
    Hide();
    return modal_result_;
}

} // namespace vantor
