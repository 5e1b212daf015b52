// Alignment of child controls inside their parent (no window needed).

#include "platform/Control.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

TEST(ControlLayout, AlignedChildrenShareTheParentInOrder) {
    TWinControl parent(nullptr);
    parent.SetBounds(0, 0, 200, 100);
    struct Row {
        const char* name;
        TAlign align;
        int width, height;
        TRect expected;
    };
    const Row rows[] = {
        {"client", alClient, 5, 5, {30, 10, 160, 80}},
        {"top", alTop, 5, 10, {0, 0, 200, 10}},
        {"bottom", alBottom, 5, 20, {0, 80, 200, 100}},
        {"left", alLeft, 30, 5, {0, 10, 30, 80}},
        {"right", alRight, 40, 5, {160, 10, 200, 80}},
        {"none", alNone, 7, 8, {3, 4, 10, 12}},
    };
    std::vector<TWinControl*> children;
    for (const Row& row : rows) {
        auto* c = new TWinControl(nullptr);
        c->SetBounds(3, 4, row.width, row.height);
        c->SetAlign(row.align);
        c->SetParent(&parent);
        children.push_back(c);
    }
    for (size_t i = 0; i < children.size(); ++i) EXPECT_EQ(children[i]->BoundsRect(), rows[i].expected) << rows[i].name;

    // The parent grows: the aligned children follow; a hidden one gives its room away.
    parent.SetBounds(0, 0, 300, 150);
    EXPECT_EQ(children[0]->BoundsRect(), (TRect{30, 10, 260, 130}));
    EXPECT_EQ(children[2]->BoundsRect(), (TRect{0, 130, 300, 150}));
    children[1]->SetVisible(false);
    EXPECT_EQ(children[0]->BoundsRect(), (TRect{30, 0, 260, 130}));
    // A child freed on its own leaves its parent's list.
    delete children[3];
    EXPECT_EQ(parent.ControlCount(), 5);
    EXPECT_EQ(children[0]->BoundsRect(), (TRect{0, 0, 260, 130}));
}

} // namespace
} // namespace vantor
