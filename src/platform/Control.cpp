/*
 * Implements windowed controls over Xlib. Each control sits in a tree of parents and children and
 * has bounds, alignment, visibility, a colour and font that may come from its parent, and an X
 * window made on demand. HandleNeeded creates windows from the top down and CreateWnd registers
 * each with the application; DestroyHandle and ForgetHandle undo this for a control and its
 * children. X events arrive through WndProc and HandleXEvent, which turn them into mouse, click,
 * wheel and key virtuals and their event properties while guarding against a handler that frees
 * the control. The class registration lists the published properties and when each is stored.
 */
#include "platform/Control.h"

#include "platform/Properties.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace vantor {

namespace {

// A second press of the same button counts as a double click within this time and this distance of
// the first.
constexpr uint32_t kDoubleClickTime = 500;  // ms
constexpr int kDoubleClickDistance = 4;     // pixels

// Every control window asks for these events unless a CreateParams override changes the mask.
constexpr long kEventMask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask | KeyPressMask;

unsigned long PixelOf(TColor color) {
    // TrueColor visuals of 24 bits: 0x00RRGGBB.
    TColor rgb = ColorToRGB(color);
    // Swaps the low and high bytes: an RGB value of 0x0000FF gives the pixel 0xFF0000.
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

} // namespace

TShiftState ShiftStateFromX(unsigned state) {
    TShiftState shift;
    if (state & ShiftMask) shift.Include(ssShift);
    if (state & ControlMask) shift.Include(ssCtrl);
    // Mod1 is taken as Alt.
    if (state & Mod1Mask) shift.Include(ssAlt);
    if (state & Button1Mask) shift.Include(ssLeft);
    if (state & Button2Mask) shift.Include(ssMiddle);
    if (state & Button3Mask) shift.Include(ssRight);
    return shift;
}

const TClassInfo& TWinControl::StaticClass() {
    static const TClassInfo info =
        DefineClass<TWinControl, TComponent>("TWinControl", [](TClassBuilder<TWinControl>& b) {
            // Controls that their parent places store no bounds, alignment or tab order.
            const std::function<bool(const TObject*)> placed_itself = [](const TObject* o) {
                return !static_cast<const TWinControl*>(o)->PlacedByParent();
            };
            b.Integer("Left", &TWinControl::Left, &TWinControl::SetLeft).Stored(placed_itself);
            b.Integer("Top", &TWinControl::Top, &TWinControl::SetTop).Stored(placed_itself);
            b.Integer("Width", &TWinControl::Width, &TWinControl::SetWidth).Stored(placed_itself);
            b.Integer("Height", &TWinControl::Height, &TWinControl::SetHeight).Stored(placed_itself);
            b.Enumeration("Align", &TWinControl::Align, &TWinControl::SetAlign).Stored(placed_itself);
            b.Boolean("ParentColor", &TWinControl::ParentColor, &TWinControl::SetParentColor).Default(true);
            // Color and Font are written only when the control does not take them from its parent.
            b.Color("Color", &TWinControl::Color, &TWinControl::SetColor)
                .Default(clBtnFace)
                .Stored(std::function<bool(const TObject*)>(
                    [](const TObject* o) { return !static_cast<const TWinControl*>(o)->ParentColor(); }));
            b.Boolean("ParentFont", &TWinControl::ParentFont, &TWinControl::SetParentFont).Default(true);
            b.Object("Font", [](const TWinControl& c) { return &c.Font(); })
                .Stored(std::function<bool(const TObject*)>(
                    [](const TObject* o) { return !static_cast<const TWinControl*>(o)->ParentFont(); }));
            b.Boolean("Enabled", &TWinControl::Enabled, &TWinControl::SetEnabled).Default(true);
            // Visible and TabStop have defaults of their own per class.
            b.Boolean("Visible", &TWinControl::Visible, &TWinControl::SetVisible)
                .NoDefault()
                .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
                    auto* c = static_cast<const TWinControl*>(o);
                    // Stored only when the value differs from the class's own default, since the
                    // property has no fixed one.
                    return c->Visible() != c->VisibleByDefault();
                }));
            b.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder)
                .NoDefault()
                .Stored(std::function<bool(const TObject*)>(
                    [](const TObject* o) {
                        auto* c = static_cast<const TWinControl*>(o);
                        // A top-level control and one placed by its parent store no tab order.
                        return c->Parent() != nullptr && !c->PlacedByParent();
                    }));
            b.Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop)
                .NoDefault()
                .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
                    auto* c = static_cast<const TWinControl*>(o);
                    return c->TabStop() != c->TabStopByDefault();
                }));
            b.Event("OnClick", &TWinControl::OnClick);
            b.Event("OnDblClick", &TWinControl::OnDblClick);
            b.Event("OnEnter", &TWinControl::OnEnter);
            b.Event("OnExit", &TWinControl::OnExit);
            b.Event("OnMouseDown", &TWinControl::OnMouseDown);
            b.Event("OnMouseEnter", &TWinControl::OnMouseEnter);
            b.Event("OnMouseLeave", &TWinControl::OnMouseLeave);
            b.Event("OnMouseMove", &TWinControl::OnMouseMove);
            b.Event("OnMouseUp", &TWinControl::OnMouseUp);
            b.Event("OnResize", &TWinControl::OnResize);
        });
    return info;
}

// Registers the class at program start-up, so the registry knows it before any form is read.
static TClassRegistration registration(TWinControl::StaticClass());

TWinControl::TWinControl(TComponent* owner) : TComponent(owner) {
    // A font set on this control ends its use of the parent's font and goes on to the children
    // that use parent fonts.
    font_.OnChange = [this] {
        NotifyChildrenFont();
        parent_font_ = false;
        FontChanged();
    };
}

void TWinControl::SetParentComponent(TComponent* parent) {
    auto* control = dynamic_cast<TWinControl*>(parent);
    // A null parent detaches; any other component that is not a windowed control is refused.
    if (parent && !control)
        throw EComponentError("A control's parent must be a windowed control: " + parent->Name());
    SetParent(control);
}

void TWinControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // Iterates a copy, so a proc that reparents or frees a child does not disturb the loop; only
    // children owned by root are nested.
    for (TWinControl* c : std::vector<TWinControl*>(children_))
        if (c->Owner() == root) proc(c);
}

TWinControl::~TWinControl() {
    // The window first, so that message hooks see it go while its children still exist; then
    // the children, last to first. Controls that override DestroyWnd call DestroyHandle in
    // their own destructor.
    DestroyHandle();
    while (!children_.empty()) delete children_.back();
    if (parent_) {
        TWinControl* top = parent_->TopLevel();
        // Focus held by this control is dropped before it leaves the tree.
        if (top->ActiveControl() == this) top->FocusControl(nullptr);
        parent_->RemoveChild(this);
    }
    font_.OnChange = nullptr;
}

void TWinControl::RemoveChild(TWinControl* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    // Removing an aligned child frees its space for the siblings.
    if (child->align_ != alNone) Realign();
}

void TWinControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    Assert(parent != this, "Controls", "A control cannot be its own parent");
    if (parent_) {
        // The window is an X child of the old parent's window, so it goes; it is made again below
        // when the new parent has a window.
        DestroyHandle();
        parent_->RemoveChild(this);
    }
    parent_ = parent;
    if (!parent_) return;
    // The tab order defaults to the end of the new parent's children.
    tab_order_ = int(parent_->children_.size());
    parent_->children_.push_back(this);
    if (parent_->HandleAllocated()) HandleNeeded();
    if (align_ != alNone) parent_->Realign();
    // The inherited colour now comes from the new parent.
    if (parent_color_) NotifyChildrenColor();
}

TWinControl* TWinControl::TopLevel() {
    TWinControl* c = this;
    while (c->parent_) c = c->parent_;
    return c;
}

// --- Bounds and alignment ---------------------------------------------------------------

void TWinControl::SetBounds(int left, int top, int width, int height) {
    // Negative sizes become 0. The X window itself is given at least 1x1, since X does not accept
    // zero sizes.
    width = std::max(0, width);
    height = std::max(0, height);
    bool sized = width != width_ || height != height_;
    bool moved = left != left_ || top != top_;
    if (!sized && !moved) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (handle_) {
        XMoveResizeWindow(XDisplay::Get(), handle_, left_, top_, unsigned(std::max(1, width_)),
                          unsigned(std::max(1, height_)));
    }
    // Only a size change realigns children and fires OnResize; a move alone does neither.
    if (sized) {
        Realign();
        Resize();
        Invalidate();
    }
    // Skipped while the parent is placing its children, since its own Realign is what called
    // SetBounds here, so no nested realign starts.
    if (parent_ && align_ != alNone && !parent_->aligning_) parent_->Realign();
}

TPoint TWinControl::ClientToScreen(TPoint p) const {
    if (handle_) {
        int x = 0, y = 0;
        ::Window child;
        // With a window, the server translates the point from this window's coordinates to the
        // root's.
        XTranslateCoordinates(XDisplay::Get(), handle_, XDisplay::Root(), p.X, p.Y, &x, &y, &child);
        return {x, y};
    }
    // Without a window, the offsets of this control and each ancestor are added up, including the
    // top-level control's position.
    for (const TWinControl* c = this; c; c = c->parent_) {
        p.X += c->left_;
        p.Y += c->top_;
    }
    return p;
}

void TWinControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (parent_) parent_->Realign();
}

void TWinControl::AdjustClientRect(TRect&) const {}

void TWinControl::Realign() {
    // The flag stops the SetBounds calls below from starting a nested realign of this control.
    if (aligning_) return;
    // Nothing to place: the client rectangle (which may need font metrics) is not asked for.
    if (std::none_of(children_.begin(), children_.end(),
                     [](const TWinControl* c) { return c->align_ != alNone && c->visible_; }))
        return;
    aligning_ = true;
    TRect r = ClientRect();
    // Derived classes may shrink the rectangle before placement.
    AdjustClientRect(r);
    // Each aligned, visible child takes its part from the remaining rectangle r, which then
    // shrinks. alClient children take what is left without shrinking it.
    auto place = [&](TAlign which) {
        for (TWinControl* c : children_) {
            if (c->align_ != which || !c->visible_) continue;
            switch (which) {
            case alTop:
                c->SetBounds(r.Left, r.Top, r.Width(), c->height_);
                r.Top += c->height_;
                break;
            case alBottom:
                c->SetBounds(r.Left, r.Bottom - c->height_, r.Width(), c->height_);
                r.Bottom -= c->height_;
                break;
            case alLeft:
                c->SetBounds(r.Left, r.Top, c->width_, r.Height());
                r.Left += c->width_;
                break;
            case alRight:
                c->SetBounds(r.Right - c->width_, r.Top, c->width_, r.Height());
                r.Right -= c->width_;
                break;
            case alClient:
                c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
                break;
            case alNone:
                break;
            }
        }
    };
    // The order fixes precedence. In a client rectangle (0,0)-(200,100), an alTop child 20 high
    // gets (0,0,200,20), an alLeft child 50 wide then gets (0,20,50,80), and an alClient child
    // gets (50,20,150,80).
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) place(a);
    aligning_ = false;
}

// --- Visibility, colour, font, caption --------------------------------------------------

void TWinControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    // VisibleChanging runs while the old value still holds.
    VisibleChanging();
    visible_ = visible;
    // A child becoming visible gets its window when its parent has one; a top-level control gets
    // one whenever it is shown.
    if (visible_ && parent_ && parent_->HandleAllocated()) HandleNeeded();
    if (!parent_ && visible_) HandleNeeded();
    if (handle_) {
        if (visible_)
            XMapWindow(XDisplay::Get(), handle_);
        else
            XUnmapWindow(XDisplay::Get(), handle_);
    }
    if (!visible_ && parent_) {
        TWinControl* top = parent_->TopLevel();
        TWinControl* active = top->ActiveControl();
        // Focus is dropped when the active control is this one or lies inside it.
        for (TWinControl* c = active; c; c = c->parent_)
            if (c == this) top->FocusControl(nullptr);
    }
    if (parent_ && align_ != alNone) parent_->Realign();
}

bool TWinControl::Showing() const {
    // Showing only when this control and every ancestor are visible.
    for (const TWinControl* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

void TWinControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Invalidate();
}

bool TWinControl::AcceptsInput() const {
    const TWinControl* top = this;
    // Every control up the chain must be enabled; top ends as the top-level control.
    for (const TWinControl* c = this; c; c = c->parent_) {
        if (!c->enabled_) return false;
        top = c;
    }
    TWinControl* modal = Application().ModalForm();
    // While a modal form is up, only controls under it accept input.
    return !modal || modal == top;
}

void TWinControl::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    CaptionChanged();
}

void TWinControl::SetColor(TColor color) {
    // Setting a colour always ends use of the parent's colour, even when the value is unchanged.
    parent_color_ = false;
    if (color == color_) return;
    color_ = color;
    ColorChanged();
    NotifyChildrenColor();
}

void TWinControl::SetParentColor(bool v) {
    if (v == parent_color_) return;
    parent_color_ = v;
    ColorChanged();
    NotifyChildrenColor();
}

TColor TWinControl::EffectiveColor() const {
    const TWinControl* c = this;
    while (c->parent_color_ && c->parent_) c = c->parent_;
    return c->color_;
}

void TWinControl::ColorChanged() {
    UpdateWindowBackground();
    Invalidate();
}

void TWinControl::NotifyChildrenColor() {
    // Goes down only through children that inherit. A child with its own colour stops the walk,
    // since its own children follow it.
    for (TWinControl* c : children_)
        if (c->parent_color_) {
            c->ColorChanged();
            c->NotifyChildrenColor();
        }
}

void TWinControl::SetParentFont(bool v) {
    // No early return: setting the same value still runs FontChanged and notifies the children.
    parent_font_ = v;
    FontChanged();
    NotifyChildrenFont();
}

const TFont& TWinControl::EffectiveFont() const {
    const TWinControl* c = this;
    while (c->parent_font_ && c->parent_) c = c->parent_;
    return c->font_;
}

void TWinControl::NotifyChildrenFont() {
    for (TWinControl* c : children_)
        if (c->parent_font_) {
            c->FontChanged();
            c->NotifyChildrenFont();
        }
}

void TWinControl::UpdateWindowBackground() {
    if (!handle_) return;
    TCreateParams params;
    CreateParams(params);
    // Opaque windows are created with no background (see CreateWnd), so there is none to update.
    if (params.opaque) return;
    XSetWindowBackground(XDisplay::Get(), handle_, PixelOf(EffectiveColor()));
}

// --- Focus ------------------------------------------------------------------------------

void TWinControl::SetTabOrder(int order) { tab_order_ = order; }

bool TWinControl::CanFocus() const {
    // Needs TabStop on this control, and every ancestor visible and enabled.
    if (!tab_stop_) return false;
    for (const TWinControl* c = this; c; c = c->parent_)
        if (!c->visible_ || !c->enabled_) return false;
    return true;
}

bool TWinControl::Focused() const {
    const TWinControl* c = this;
    while (c->parent_) c = c->parent_;
    // Focus is kept by the top-level control as its ActiveControl.
    return c->ActiveControl() == this;
}

void TWinControl::SetFocus() { TopLevel()->FocusControl(this); }

void TWinControl::FocusControl(TWinControl*) {}

void TWinControl::DoEnter() {
    Invalidate();
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    Invalidate();
    if (OnExit) OnExit(this);
}

void TWinControl::DoKeyPress(char32_t&) {}

bool TWinControl::DialogKey(unsigned long, TShiftState) { return false; }

bool TWinControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    bool handled = false;
    // handled starts false; a handler sets it to stop the search in HandleXEvent.
    if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    return handled;
}

void TWinControl::HandleKey(const XEvent& event) {
    // A child passes keys to its top-level control; in this class a top-level control does nothing
    // further with them.
    if (parent_) TopLevel()->HandleKey(event);
}

void TWinControl::CollectTabOrder(std::vector<TWinControl*>& out) {
    std::vector<TWinControl*> sorted = children_;
    // The sort is stable, so children with equal tab orders keep their insertion order. Each child
    // is followed at once by its own descendants, depth first.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](TWinControl* a, TWinControl* b) { return a->tab_order_ < b->tab_order_; });
    for (TWinControl* c : sorted) {
        out.push_back(c);
        c->CollectTabOrder(out);
    }
}

// --- Window -----------------------------------------------------------------------------

void TWinControl::CreateParams(TCreateParams& params) { params.event_mask = kEventMask; }

XWindow TWinControl::ParentWindow() const {
    // A top-level control's window is a child of the root window.
    return parent_ ? parent_->handle_ : XDisplay::Root();
}

void TWinControl::HandleNeeded() {
    if (handle_) return;
    if (parent_) parent_->HandleNeeded();
    // Creating the parent's window may have created this one with the parent's other children.
    if (!handle_) CreateWnd();
}

void TWinControl::CreateWnd() {
    Display* display = XDisplay::Get();
    Application().Initialize();
    TCreateParams params;
    CreateParams(params);
    XSetWindowAttributes attributes{};
    unsigned long mask = CWEventMask;
    attributes.event_mask = params.event_mask;
    // An opaque control gets no background, so the server does not clear it before Paint; others
    // get the effective colour.
    if (params.opaque) {
        attributes.background_pixmap = 0;  // None: nothing is painted under the control
        mask |= CWBackPixmap;
    } else {
        attributes.background_pixel = PixelOf(EffectiveColor());
        mask |= CWBackPixel;
    }
    // A colormap of its own comes with a border pixel, which X requires when the visual differs
    // from the parent's.
    if (params.colormap) {
        attributes.colormap = params.colormap;
        attributes.border_pixel = 0;
        mask |= CWColormap | CWBorderPixel;
    }
    // Catches an X error from XCreateWindow so that Check can report it with the control's name.
    XErrorTrap trap;
    XWindow window = XCreateWindow(
        display, ParentWindow(), left_, top_, unsigned(std::max(1, width_)),
        unsigned(std::max(1, height_)), 0, params.depth ? params.depth : CopyFromParent,
        InputOutput, params.visual ? static_cast<Visual*>(params.visual) : CopyFromParent, mask, &attributes);
    trap.Check("Cannot create the window of " + (Name().empty() ? std::string("a control") : Name()));
    handle_ = window;
    visual_ = params.visual;
    colormap_ = params.colormap;
    Application().RegisterWindow(handle_, this);
    // Children are made after this window, since their windows are X children of it.
    for (TWinControl* c : children_)
        if (!c->handle_) c->CreateWnd();
    // Mapped only after the children exist, so they appear together with it.
    if (visible_) XMapWindow(display, handle_);
    Realign();
}

void TWinControl::DestroyWnd() {}

void TWinControl::DestroyHandle() {
    if (!handle_) return;
    // The hooks learn of the destruction while the window and its children still exist.
    const XWindow window = ForgetHandle();
    // At shutdown the display may be gone; the handle is forgotten all the same.
    if (XDisplay::IsOpen()) {
        XErrorTrap trap;  // the server may have destroyed it with its parent already
        XDestroyWindow(XDisplay::Get(), window);
    }
}

XWindow TWinControl::ForgetHandle() {
    const XWindow window = handle_;
    // The hooks hear first, then DestroyWnd runs, then the children forget their windows, which X
    // destroys along with this one.
    Application().NotifyDestroy(window);
    DestroyWnd();
    for (TWinControl* c : children_)
        if (c->handle_) c->ForgetHandle();
    handle_ = 0;
    // Reset so that a new window starts with a fresh MouseEnter.
    mouse_inside_ = false;
    Application().UnregisterWindow(window);
    return window;
}

void TWinControl::WindowDestroyedOutside() {
    // Our own windows are forgotten before we destroy them, so this one went by the hand of
    // another client (a window manager, xdotool): the control stays, without a window.
    Application().NoteDestroyedOutside(handle_);
    ForgetHandle();
}

void TWinControl::RecreateWnd() {
    // A control without a window gets none; one with a window gets a new one built from the
    // current CreateParams.
    if (!handle_) return;
    DestroyHandle();
    HandleNeeded();
}

void TWinControl::Invalidate() {
    // Painting is only scheduled through the application here; Update paints at once instead.
    if (handle_ && Showing()) Application().SchedulePaint(handle_);
}

void TWinControl::Update() {
    if (handle_ && Showing()) {
        // Flushes pending requests before painting synchronously.
        XFlush(XDisplay::Get());
        DoPaint();
    }
}

void TWinControl::DoPaint() {
    if (!handle_ || !Showing()) return;
    // The canvas draws with the inherited font.
    TCanvas canvas(handle_, visual_, colormap_, EffectiveFont());
    Paint(canvas);
}

void TWinControl::Paint(TCanvas& canvas) { canvas.FillRect(ClientRect(), EffectiveColor()); }

void TWinControl::Resize() {
    if (OnResize) OnResize(this);
}

// --- Messages ---------------------------------------------------------------------------

void TWinControl::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_XEVENT:
        HandleXEvent(*message.Event);
        break;
    case WM_PAINT:
        DoPaint();
        break;
    case WM_SIZE:  // posted by a control to itself: handle its size again
        Realign();
        Resize();
        break;
    default:
        break;
    }
}

void TWinControl::HandleXEvent(const XEvent& event) {
    // A handler may free this control: nothing of it is touched after that.
    TFreeGuard guard(free_watch_);
    switch (event.type) {
    case Expose:
        // Exposure only schedules a paint, as Invalidate does.
        Application().SchedulePaint(handle_);
        break;
    case ButtonPress: {
        const XButtonEvent& b = event.xbutton;
        // Buttons 4 and 5 are the wheel: 4 gives +WHEEL_DELTA and 5 gives -WHEEL_DELTA. The
        // top-level control is asked first, then this control and its ancestors below the top
        // level, until one handles the wheel or the control is freed.
        if (b.button == Button4 || b.button == Button5) {
            int delta = b.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
            TShiftState shift = ShiftStateFromX(b.state);
            TPoint pos{b.x_root, b.y_root};
            if (!TopLevel()->DoMouseWheel(shift, delta, pos) && !guard.Freed()) {
                for (TWinControl* c = this; c && c != TopLevel(); c = c->parent_)
                    if (c->DoMouseWheel(shift, delta, pos) || guard.Freed()) break;
            }
            break;
        }
        // Any other extra button is ignored.
        if (b.button > Button3) break;
        TMouseButton button = b.button == Button1 ? mbLeft : b.button == Button2 ? mbMiddle : mbRight;
        TShiftState shift = ShiftStateFromX(b.state);
        // The state X reports is the one before the press, so the pressed button is added.
        shift.Include(button == mbLeft ? ssLeft : button == mbMiddle ? ssMiddle : ssRight);
        uint32_t now = uint32_t(b.time);
        // Compared as unsigned 32-bit milliseconds, so the difference stays right across a wrap of
        // the server time. For example, presses of one button at 1000 ms at (10,10) and 1300 ms at
        // (12,13) make a double click; at 1600 ms the second would not.
        bool is_double = b.button == last_press_button_ && now - last_press_time_ <= kDoubleClickTime &&
                         std::abs(b.x - last_press_pos_.X) <= kDoubleClickDistance &&
                         std::abs(b.y - last_press_pos_.Y) <= kDoubleClickDistance;
        if (is_double) {
            shift.Include(ssDouble);
            // Reset so a third press starts a new pair: three presses give single, double, single.
            last_press_button_ = 0;  // a third press starts over
        } else {
            last_press_button_ = b.button;
            last_press_time_ = now;
            last_press_pos_ = {b.x, b.y};
        }
        // Focus moves before the mouse handlers run; a focus handler may free the control, hence
        // the check after it.
        if (CanFocus() && !Focused()) SetFocus();
        if (guard.Freed()) break;
        // Remembered so that a later release inside the control counts as a click.
        if (button == mbLeft) left_pressed_ = true;
        if (is_double && button == mbLeft) DblClick();
        if (guard.Freed()) break;
        MouseDown(button, shift, b.x, b.y);
        break;
    }
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        if (b.button > Button3) break;
        TMouseButton button = b.button == Button1 ? mbLeft : b.button == Button2 ? mbMiddle : mbRight;
        TShiftState shift = ShiftStateFromX(b.state);
        // The state is the one before the release, so the released button is taken out.
        shift.Exclude(button == mbLeft ? ssLeft : button == mbMiddle ? ssMiddle : ssRight);
        // A click needs the left button pressed on this control and released inside its client
        // area.
        bool click = button == mbLeft && left_pressed_ && ClientRect().Contains(b.x, b.y);
        if (button == mbLeft) left_pressed_ = false;
        MouseUp(button, shift, b.x, b.y);
        // Skipped when MouseUp freed the control or took its window.
        if (click && !guard.Freed() && handle_) Click();
        break;
    }
    case MotionNotify: {
        // Only the latest position matters when the mouse moves faster than we handle it.
        XEvent latest = event;
        Display* display = XDisplay::Get();
        // Only events already read are looked at (QueuedAlready), so there is no round trip to the
        // server. Consecutive motion events for this window are taken off the queue, and the last
        // one is used.
        while (XEventsQueued(display, QueuedAlready) > 0) {
            XEvent next;
            XPeekEvent(display, &next);
            if (next.type != MotionNotify || next.xmotion.window != handle_) break;
            XNextEvent(display, &latest);
        }
        MouseMove(ShiftStateFromX(latest.xmotion.state), latest.xmotion.x, latest.xmotion.y);
        break;
    }
    case EnterNotify:
        // Crossings caused by grabs, and crossings into or out of a child window, are ignored;
        // mouse_inside_ keeps enters and leaves paired.
        if (event.xcrossing.mode == NotifyNormal && event.xcrossing.detail != NotifyInferior &&
            !mouse_inside_) {
            mouse_inside_ = true;
            MouseEnter();
        }
        break;
    case LeaveNotify:
        if (event.xcrossing.mode == NotifyNormal && event.xcrossing.detail != NotifyInferior &&
            mouse_inside_) {
            mouse_inside_ = false;
            MouseLeave();
        }
        break;
    case KeyPress:
        // Keys are handled by the top-level control.
        TopLevel()->HandleKey(event);
        break;
    case DestroyNotify:
        // Only the destruction of this control's own window counts.
        if (event.xdestroywindow.window == handle_) WindowDestroyedOutside();
        break;
    default:
        break;
    }
}

void TWinControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // These are the default behaviours of the virtuals, each firing its event property when one is
    // set; derived controls override them.
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TWinControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TWinControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TWinControl::Click() {
    if (OnClick) OnClick(this);
}

void TWinControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TWinControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TWinControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

} // namespace vantor
