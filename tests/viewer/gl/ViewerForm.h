#pragma once
// A form like the demo's for viewer tests: a page control, a viewer showing a lit cube, a label
// and a button; and reading back what the X server shows.

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "objects/GLObjects.h"
#include "platform/Button.h"
#include "platform/Form.h"
#include "platform/Label.h"
#include "platform/PageControl.h"
#include "scene/Light.h"
#include "scene/RGBAImage.h"
#include "scene/Scene.h"
#include "viewer/GLX11Viewer.h"

namespace vantor::test {

struct MouseRecord {
    char kind;  // 'D'own, 'M'ove, 'U'p
    TMouseButton button;
    TShiftState shift;
    int x, y;
};

// Notes whether the context was still there, and the window too, when the window went.
class WatchedViewer : public TVantorViewer {
public:
    using TVantorViewer::TVantorViewer;
    static inline int destroyed = 0, contextBeforeWindow = 0;

protected:
    void DestroyWnd() override {
        bool windowThere = false;
        {
            XErrorTrap trap;  // another client may have destroyed it
            XWindowAttributes a;
            windowThere = XGetWindowAttributes(XDisplay::Get(), Handle(), &a) != 0 && !trap.Failed();
        }
        const bool hadContext = Buffer()->HasContext();
        TVantorViewer::DestroyWnd();
        ++destroyed;
        if (windowThere && hadContext && !Buffer()->HasContext()) ++contextBeforeWindow;
    }
};

// A form like the demo's: a page control, a viewer showing a lit cube on the first sheet, with a
// label above it and a button below it.
class ViewerForm : public TForm {
public:
    ViewerForm() {
        SetCaption("Viewer");
        SetBounds(100, 80, 640, 480);
        SetKeyPreview(true);
        page = new TPageControl(this);
        page->SetParent(this);
        page->SetAlign(alClient);
        for (const char* caption : {"場景旋轉", "物體合併"}) {
            auto* sheet = new TTabSheet(this);
            sheet->SetPageControl(page);
            sheet->SetCaption(caption);
            sheets.push_back(sheet);
        }
        label = new TLabel(this);
        label->SetParent(sheets[0]);
        label->SetAlign(alTop);
        label->SetHeight(21);
        label->SetCaption("左鍵旋轉物體");
        button = new TButton(this);
        button->SetParent(sheets[0]);
        button->SetAlign(alBottom);
        button->SetHeight(30);
        button->SetCaption("Zoom All");

        scene = new TVantor(this);
        camera = new TGLCamera(this);
        scene->CameraRoot()->AppendChild(camera);
        camera->Position()->SetAsPoint(0, 0, 5);
        light = new TGLLightSource(this);
        scene->ObjectRoot()->AppendChild(light);
        light->Position()->SetAsPoint(-4, 3, 5);
        cube = new TGLCube(this);
        scene->ObjectRoot()->AppendChild(cube);
        cube->SetTurnAngle(30);
        cube->SetPitchAngle(20);

        viewer = new WatchedViewer(this);
        viewer->SetParent(sheets[0]);
        viewer->SetAlign(alClient);
        viewer->Buffer()->SetBackgroundColor(clBlack);
        viewer->SetCamera(camera);
        viewer->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            mouse.push_back({'D', b, s, x, y});
        };
        viewer->OnMouseMove = [this](TObject*, TShiftState s, int x, int y) {
            mouse.push_back({'M', mbLeft, s, x, y});
        };
        viewer->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            mouse.push_back({'U', b, s, x, y});
        };
        viewer->OnClick = [this](TObject*) { ++clicks; };
        viewer->OnMouseEnter = [this](TObject*) { crossings += "E"; };
        viewer->OnMouseLeave = [this](TObject*) { crossings += "L"; };
        viewer->OnResize = [this](TObject*) { ++resizes; };
        viewer->PostRender = [this](TObject*) { glGetIntegerv(GL_VIEWPORT, viewport); };
        OnMouseWheel = [this](TObject*, TShiftState s, int delta, TPoint, bool& handled) {
            wheel.push_back({s, delta});
            handled = true;
        };
        OnKeyPress = [this](TObject*, char32_t& key) { keys.push_back(key); };
        button->OnClick = [this](TObject*) { ++buttonClicks; };
        page->SetActivePage(sheets[0]);
        // As after reading a form: the windows and the viewer's context exist before the first paint.
        viewer->Loaded();
    }

    ~ViewerForm() override {
        // The handlers record into this part of the form, which goes first.
        if (viewer) {
            viewer->OnResize = nullptr;
            viewer->PostRender = nullptr;
            viewer->OnMouseLeave = nullptr;
        }
    }

    int Frames() const { return viewer->Buffer()->FramesDrawn(); }

    TPageControl* page;
    std::vector<TTabSheet*> sheets;
    TLabel* label;
    TButton* button;
    TVantor* scene;
    TGLCamera* camera;
    TGLLightSource* light;
    TGLCube* cube;
    WatchedViewer* viewer;

    std::vector<MouseRecord> mouse;
    std::vector<std::pair<TShiftState, int>> wheel;
    std::u32string keys;
    std::string crossings;
    int clicks = 0, buttonClicks = 0, resizes = 0;
    GLint viewport[4] = {0, 0, 0, 0};
};

inline bool Viewable(XWindow window) {
    XWindowAttributes a;
    return XGetWindowAttributes(XDisplay::Get(), window, &a) && a.map_state == IsViewable;
}

// The pixels of a window as the X server holds them, top row first.
inline TRGBAImage Capture(XWindow window) {
    Display* display = XDisplay::Get();
    XWindowAttributes a;
    XGetWindowAttributes(display, window, &a);
    XImage* image = XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    TRGBAImage result;
    if (!image) return result;
    result.Width = a.width;
    result.Height = a.height;
    result.Pixels.resize(std::size_t(a.width) * a.height * 4);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            uint8_t* out = &result.Pixels[(std::size_t(y) * a.width + x) * 4];
            out[0] = uint8_t((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
            out[1] = uint8_t((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
            out[2] = uint8_t((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            out[3] = 255;
        }
    XDestroyImage(image);
    return result;
}

inline int CountNonBlack(const TRGBAImage& image, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = image.Pixel(x, y);
            if (p[0] + p[1] + p[2] > 30) ++count;
        }
    return count;
}

} // namespace vantor::test
