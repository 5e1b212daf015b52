// Windows created on demand from deep inside a tree of controls: one X window per control.

#include <gtest/gtest.h>

#include "platform/Form.h"
#include "platform/PageControl.h"

#include <X11/Xlib.h>

namespace vantor {
namespace {

int ChildWindowCount(XWindow window) {
    XWindow root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(XDisplay::Get(), window, &root, &parent, &children, &count)) return -1;
    if (children) XFree(children);
    return int(count);
}

TEST(HandleCreation, AGrandchildAskingFirstCreatesEveryWindowOnce) {
    Application().Initialize();
    TForm form;
    auto* page = new TPageControl(&form);
    page->SetParent(&form);
    TTabSheet* sheets[2];
    TWinControl* inner[2];
    for (int i = 0; i < 2; ++i) {
        sheets[i] = new TTabSheet(&form);
        sheets[i]->SetPageControl(page);
        inner[i] = new TWinControl(&form);
        inner[i]->SetParent(sheets[i]);
    }
    // As a control that needs its window at once after loading does.
    inner[0]->HandleNeeded();
    inner[1]->HandleNeeded();
    ASSERT_TRUE(form.HandleAllocated());
    EXPECT_EQ(ChildWindowCount(form.Handle()), 1);
    EXPECT_EQ(ChildWindowCount(page->Handle()), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ChildWindowCount(sheets[i]->Handle()), 1) << i;
    XWindow before = inner[0]->Handle();
    inner[0]->HandleNeeded();
    EXPECT_EQ(inner[0]->Handle(), before);
}

} // namespace
} // namespace vantor
