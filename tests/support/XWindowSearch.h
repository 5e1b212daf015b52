#pragma once
// Finding the windows of another process (the demo) through a connection of the test's own.

#include <X11/Xlib.h>

#include <string>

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

// The window's UTF-8 title (_NET_WM_NAME), or an empty string.
inline std::string WindowTitle(Display* display, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, w, XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// The first child of parent (not deeper) whose title is name, or 0.
inline Window FindWindowByTitle(Display* display, Window parent, const std::string& name) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && found == 0; ++i)
        if (WindowTitle(display, children[i]) == name) found = children[i];
    if (children) XFree(children);
    return found;
}

inline bool WindowViewable(Display* display, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
}

} // namespace vantor::test
