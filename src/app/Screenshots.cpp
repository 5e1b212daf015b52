/*
 * Saves a picture of each of the demo's pages. SavePageScreenshots shows the form and handles
 * messages until its window is on screen. For each page it makes the page active, waits for that
 * page's viewer to draw a frame and lets the other controls paint. It then flushes the X
 * connection and copies the screen under the window through ScreenImageOf. PumpUntil does all the
 * waiting, handling messages and sleeping 2 ms between checks.
 */
#include "app/Screenshots.h"

#include "app/Unit1.h"
#include "platform/XDisplay.h"
#include "scene/RGBAImage.h"
#include "viewer/GLX11Viewer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace vantor {

namespace {

// Handles messages until the condition holds or the time is up; answers the condition.
template <class Condition>
bool PumpUntil(Condition condition, int milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The condition is checked before the clock, so a condition that already holds answers true
    // without handling any message. A condition that becomes true only after the deadline still
    // answers false.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A condition that never holds makes PumpUntil handle messages for the full time; its false answer
// carries no meaning here.
void Pump(int milliseconds) { PumpUntil([] { return false; }, milliseconds); }

bool Viewable(XWindow window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(XDisplay::Get(), window, &attributes) &&
           attributes.map_state == IsViewable;
}

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// Counts the zero bits below the mask's lowest set bit, so that masking and shifting gives the
// channel value. For example, pixel 0x123456 with red mask 0xff0000 gives shift 16 and red 0x12. A
// zero mask gives 0.
int Shift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

TRGBAImage ScreenImageOf(XWindow window) {
    Display* display = XDisplay::Get();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) throw Exception("No such window");
    // The pixels are read from the root window at the window's screen position, not from the
    // window itself. This way the child windows, OpenGL views included, appear as the screen shows
    // them.
    XWindow root = RootWindow(display, XDisplay::Screen());
    int x = 0, y = 0;
    XWindow child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    XImage* raw = XGetImage(display, root, x, y, unsigned(attributes.width), unsigned(attributes.height),
                            AllPlanes, ZPixmap);
    if (raw == nullptr) throw Exception("Cannot read the screen under the window");
    std::unique_ptr<XImage, ImageDeleter> image(raw);
    TRGBAImage result;
    result.Width = image->width;
    result.Height = image->height;
    // Four bytes per pixel in red, green, blue, alpha order; alpha is always 255.
    result.Pixels.resize(std::size_t(result.Width) * std::size_t(result.Height) * 4);
    const int rs = Shift(image->red_mask), gs = Shift(image->green_mask), bs = Shift(image->blue_mask);
    std::uint8_t* out = result.Pixels.data();
    for (int row = 0; row < result.Height; ++row) {
        for (int col = 0; col < result.Width; ++col) {
            unsigned long pixel = XGetPixel(image.get(), col, row);
            *out++ = std::uint8_t((pixel & image->red_mask) >> rs);
            *out++ = std::uint8_t((pixel & image->green_mask) >> gs);
            *out++ = std::uint8_t((pixel & image->blue_mask) >> bs);
            *out++ = 255;
        }
    }
    return result;
}

std::vector<std::string> SavePageScreenshots(TForm1& form, const std::string& directory) {
    std::filesystem::create_directories(directory);
    form.Show();
    if (!PumpUntil([&] { return form.HandleAllocated() && Viewable(form.Handle()); }, 5000))
        throw Exception("The main window did not appear on the screen");
    TVantorViewer* viewers[] = {form.VantorViewer1, form.VantorViewer2, form.VantorViewer3};
    std::vector<std::string> files;
    for (int page = 0; page < form.Page1->PageCount(); ++page) {
        form.Page1->SetActivePageIndex(page);
        TVantorViewer* viewer = viewers[page];
        // The frame count is taken after the page switch, so only a frame drawn after that counts.
        // If 5 s pass first, the capture is taken all the same.
        int drawn = viewer->Buffer()->FramesDrawn();
        // Its first frame once the page shows, then a moment for the other controls to paint.
        PumpUntil([&] { return Viewable(viewer->Handle()) && viewer->Buffer()->FramesDrawn() > drawn; },
                  5000);
        Pump(200);
        // Waits until the server has handled every request sent so far, so that the screen read
        // below sees the finished drawing.
        XSync(XDisplay::Get(), False);
        // Files are numbered from 1, so page index 0 is written to page1.png.
        std::string file = (std::filesystem::path(directory) / ("page" + std::to_string(page + 1) + ".png")).string();
        ScreenImageOf(form.Handle()).SavePNG(file);
        files.push_back(file);
    }
    return files;
}

} // namespace vantor
