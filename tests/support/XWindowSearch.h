#pragma once
// Finding the windows of another process (the demo) through a connection of the test's own.

#include <X11/Xlib.h>

namespace vantor::test {

// The first window below parent (depth first) of exactly that size, or 0.
inline Window FindWindowBySize(Display* display, Window parent, int width, int height) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && found == 0; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) && a.width == width && a.height == height)
            found = children[i];
        else
            found = FindWindowBySize(display, children[i], width, height);
    }
    if (children) XFree(children);
    return found;
}

} // namespace vantor::test
