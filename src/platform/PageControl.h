#pragma once
// A page control: a row of tabs over a stack of tab sheets of which one shows at a time.

#include "platform/Control.h"

#include <vector>

namespace vantor {

class TTabSheet;

class TPageControl : public TWinControl {
public:
    VANTOR_CLASS(TPageControl)

    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;

    int PageCount() const { return int(pages_.size()); }
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const { return active_; }
    void SetActivePage(TTabSheet* page);
    // -1 without active page.
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    // The next (or previous) page, wrapping around.
    void SelectNextPage(bool forward);

    // The tab of a page, in the control's client coordinates.
    TRect TabRect(int index) const;
    int TabHeight() const;
    bool TabStopByDefault() const override { return true; }

    // Called after the active page changed.
    TNotifyEvent OnChange;

    bool DialogKey(unsigned long keysym, TShiftState shift) override;
    // The pages, in page order.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void AdjustClientRect(TRect& rect) const override;
    void FontChanged() override;
    void CaptionsChanged();

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page, int index);
    void RemovePage(TTabSheet* page);

    std::vector<TTabSheet*> pages_;
    TTabSheet* active_ = nullptr;
};

class TTabSheet : public TWinControl {
public:
    VANTOR_CLASS(TTabSheet)

    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return page_control_; }
    void SetPageControl(TPageControl* pageControl);
    int PageIndex() const;
    void SetPageIndex(int index);
    int ImageIndex() const { return image_index_; }
    void SetImageIndex(int index) { image_index_ = index; }
    // Read into a page control, a sheet becomes one of its pages.
    void SetParentComponent(TComponent* parent) override;
    // The page control shows and hides its sheets: their visibility is never stored.
    bool VisibleByDefault() const override { return Visible(); }
    bool PlacedByParent() const override { return true; }

protected:
    void CaptionChanged() override;

private:
    friend class TPageControl;
    TPageControl* page_control_ = nullptr;
    int image_index_ = -1;
};

} // namespace vantor
