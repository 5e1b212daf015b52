#pragma once
// A line of text on its parent's background.

#include "platform/Control.h"

namespace vantor {

class TLabel : public TWinControl {
public:
    VANTOR_CLASS(TLabel)

    explicit TLabel(TComponent* owner);

    // While AutoSize, the label takes the size of its caption.
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool v);
    void AdjustSize();

protected:
    void Paint(TCanvas& canvas) override;
    void CaptionChanged() override;
    void FontChanged() override;

private:
    bool auto_size_ = true;
};

} // namespace vantor
