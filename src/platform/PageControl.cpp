/*
 * A page control keeps its tab sheets in an ordered list, shows only the active one, and draws a
 * strip of tabs above a framed page area into which the sheets are fitted. Sheets join and leave
 * through TTabSheet::SetPageControl, which calls InsertPage and RemovePage. Each sheet points back
 * at its control, and both sides must agree, because SetActivePage refuses a sheet whose back
 * pointer names another control. Clicking a tab, Ctrl+Tab and the page index setters all end in
 * SetActivePage, which swaps visibility, realigns and fires OnChange.
 */
#include "platform/PageControl.h"

#include "platform/Properties.h"

#include <X11/keysym.h>

#include <algorithm>

namespace vantor {

namespace {
constexpr int kTabPadding = 10;  // left and right of a tab's caption
constexpr int kStripLeft = 2;
constexpr int kRaise = 2;        // the active tab stands this much taller and wider
constexpr int kMargin = 4;       // between the page frame and the sheets
} // namespace

const TClassInfo& TPageControl::StaticClass() {
    static const TClassInfo info =
        DefineClass<TPageControl, TWinControl>("TPageControl", [](TClassBuilder<TPageControl>& b) {
            b.Redeclare("Width").Default(289);
            b.Redeclare("Height").Default(193);
            b.Component("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
            b.Event("OnChange", &TPageControl::OnChange);
        });
    return info;
}

const TClassInfo& TTabSheet::StaticClass() {
    static const TClassInfo info = DefineClass<TTabSheet, TWinControl>("TTabSheet", [](TClassBuilder<TTabSheet>& b) {
        b.String("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption);
        b.Integer("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex).Default(-1);
        // The order of the sheets in the form gives their page index.
        b.Integer("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex).Stored(false);
    });
    return info;
}

static TClassRegistration page_control_registration(TPageControl::StaticClass());
static TClassRegistration tab_sheet_registration(TTabSheet::StaticClass());

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
}

// Clearing each back pointer makes the sheets' destructors, run as the children go, skip
// RemovePage on this control.
TPageControl::~TPageControl() {
    // Sheets are children: they go with the control; forget them first.
    for (TTabSheet* page : pages_) page->page_control_ = nullptr;
    pages_.clear();
    active_ = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
    Assert(index >= 0 && index < PageCount(), "ComCtrls", "Page index out of range");
    return pages_[size_t(index)];
}

void TPageControl::InsertPage(TTabSheet* page, int index) {
    // An index past either end is clamped: inserting at 7 among 3 pages appends. The first page
    // inserted becomes active; later ones start hidden.
    index = std::clamp(index, 0, PageCount());
    pages_.insert(pages_.begin() + index, page);
    page->SetParent(this);
    if (!active_)
        SetActivePage(page);
    else
        page->SetVisible(false);
    Invalidate();
}

void TPageControl::RemovePage(TTabSheet* page) {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return;
    size_t index = size_t(it - pages_.begin());
    pages_.erase(it);
    if (active_ == page) {
        active_ = nullptr;
        // The page that slides into the freed slot becomes active, or else the new last one: with
        // A, B, C, removing active B selects C, and removing active C selects B.
        if (!pages_.empty()) SetActivePage(pages_[std::min(index, pages_.size() - 1)]);
    }
    Invalidate();
}

void TPageControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // A copy is walked so that proc may add or remove pages; only sheets owned by root are
    // reported.
    for (TTabSheet* page : std::vector<TTabSheet*>(pages_))
        if (page->Owner() == root) proc(page);
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
}

void TPageControl::SetActivePage(TTabSheet* page) {
    if (page == active_) return;
    // Only a sheet whose back pointer names this control can be shown; nullptr hides the old page
    // and leaves none active.
    if (page && page->page_control_ != this) return;
    TTabSheet* old = active_;
    active_ = page;
    if (page) page->SetVisible(true);
    if (old) old->SetVisible(false);
    Realign();
    Invalidate();
    if (OnChange) OnChange(this);
}

int TPageControl::ActivePageIndex() const {
    auto it = std::find(pages_.begin(), pages_.end(), active_);
    return it == pages_.end() ? -1 : int(it - pages_.begin());
}

void TPageControl::SetActivePageIndex(int index) {
    SetActivePage(index >= 0 && index < PageCount() ? pages_[size_t(index)] : nullptr);
}

void TPageControl::SelectNextPage(bool forward) {
    int n = PageCount();
    if (n == 0) return;
    int current = ActivePageIndex();
    // Stepping back adds n - 1 so the sum stays non-negative: with 3 pages, going back from 0
    // gives 2. With no active page, either direction starts at 0.
    int next = current < 0 ? 0 : (current + (forward ? 1 : n - 1)) % n;
    SetActivePageIndex(next);
}

int TPageControl::TabHeight() const { return EffectiveFont().LineHeight() + 6; }

TRect TPageControl::TabRect(int index) const {
    const TFont& font = EffectiveFont();
    int x = kStripLeft;
    // Tabs sit side by side from x = 2, each as wide as its caption plus 10 on each side: captions
    // of 30 and 40 pixels give tabs from 2 to 52 and from 52 to 112.
    for (int i = 0; i < index; ++i) x += font.TextWidth(pages_[size_t(i)]->Caption()) + 2 * kTabPadding;
    int width = font.TextWidth(pages_[size_t(index)]->Caption()) + 2 * kTabPadding;
    return {x, kRaise, x + width, kRaise + TabHeight()};
}

void TPageControl::AdjustClientRect(TRect& rect) const {
    int top = kRaise + TabHeight();
    // Sheets get the area below the tab strip, inset by 4 on every side; the incoming top is
    // ignored.
    rect = {rect.Left + kMargin, top + kMargin, rect.Right - kMargin, rect.Bottom - kMargin};
}

void TPageControl::FontChanged() {
    Realign();
    Invalidate();
}

void TPageControl::CaptionsChanged() { Invalidate(); }

bool TPageControl::DialogKey(unsigned long keysym, TShiftState shift) {
    // Ctrl+Tab moves forward and Ctrl+Shift+Tab moves back; any other key, or a control with no
    // pages, returns false.
    if (keysym != XK_Tab || !shift.Contains(ssCtrl) || pages_.empty()) return false;
    SelectNextPage(!shift.Contains(ssShift));
    return true;
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        for (int i = 0; i < PageCount(); ++i) {
            TRect r = TabRect(i);
            // The active tab is drawn grown by kRaise to the left, top and right, so its hit area
            // grows the same way.
            if (i == ActivePageIndex()) r = {r.Left - kRaise, r.Top - kRaise, r.Right + kRaise, r.Bottom};
            if (r.Contains(x, y)) {
                SetActivePageIndex(i);
                break;
            }
        }
    }
    TWinControl::MouseDown(button, shift, x, y);
}

void TPageControl::Paint(TCanvas& canvas) {
    canvas.FillRect(ClientRect(), EffectiveColor());
    int strip = kRaise + TabHeight();
    canvas.Bevel({0, strip, Width(), Height()}, true);
    int active = ActivePageIndex();
    const TFont& font = EffectiveFont();
    for (int i = 0; i < PageCount(); ++i) {
        TRect r = TabRect(i);
        bool is_active = i == active;
        // The active tab also reaches one pixel below the strip, over the top row of the bevelled
        // frame, so that it joins its page.
        if (is_active) r = {r.Left - kRaise, r.Top - kRaise, r.Right + kRaise, r.Bottom + 1};
        canvas.FillRect(r, EffectiveColor());
        canvas.FillRect({r.Left, r.Top, r.Right - 1, r.Top + 1}, clBtnHighlight);
        canvas.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, clBtnHighlight);
        canvas.FillRect({r.Right - 1, r.Top + 1, r.Right, r.Bottom}, cl3DDkShadow);
        canvas.FillRect({r.Right - 2, r.Top + 1, r.Right - 1, r.Bottom}, clBtnShadow);
        TRect tab = TabRect(i);
        // Text is placed by the unraised rect, centred in the tab, and lifted one pixel on the
        // active tab.
        int text_y = tab.Top + (tab.Height() - font.LineHeight()) / 2 - (is_active ? 1 : 0);
        canvas.TextOut(tab.Left + kTabPadding, text_y, pages_[size_t(i)]->Caption(), clBtnText);
        if (is_active && Focused())
            canvas.FocusRect({tab.Left + 3, tab.Top + 1, tab.Right - 3, tab.Bottom - 2});
    }
}

// --- Tab sheets -------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) { SetAlign(alClient); }

void TTabSheet::SetParentComponent(TComponent* parent) {
    auto* page_control = dynamic_cast<TPageControl*>(parent);
    if (parent && !page_control)
        throw EComponentError("A tab sheet's parent must be a page control: " + parent->Name());
    SetPageControl(page_control);
}

TTabSheet::~TTabSheet() {
    if (page_control_) page_control_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
    if (pageControl == page_control_) return;
    if (page_control_) page_control_->RemovePage(this);
    // page_control_ is set before InsertPage because SetActivePage, reached from it for the first
    // page, checks this back pointer.
    page_control_ = pageControl;
    if (page_control_)
        page_control_->InsertPage(this, page_control_->PageCount());
    else
        SetParent(nullptr);
}

int TTabSheet::PageIndex() const {
    if (!page_control_) return -1;
    const auto& pages = page_control_->pages_;
    return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index) {
    if (!page_control_) return;
    auto& pages = page_control_->pages_;
    // The sheet is taken out first, so the clamp is against the shorter list: among 3 pages, index
    // 5 moves the sheet to the end. The active page stays as it was.
    pages.erase(std::find(pages.begin(), pages.end(), this));
    index = std::clamp(index, 0, int(pages.size()));
    pages.insert(pages.begin() + index, this);
    page_control_->Invalidate();
}

void TTabSheet::CaptionChanged() {
    // TabRect computes tab widths from the captions on each call, so a repaint is all that a
    // caption change needs.
    if (page_control_) page_control_->CaptionsChanged();
}

} // namespace vantor
