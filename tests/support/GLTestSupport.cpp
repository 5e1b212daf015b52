/*
 * Implements the display-test helpers: X windows for contexts to draw into, contexts from the
 * manager with their request already set, a fixture check that no context stays current across
 * tests, and reading pixels back to save them as PNG. A window built from a context request takes
 * that request's visual and owns a colormap for it, which the destructor frees only after the
 * window is gone. NewOffscreenContext builds on NewContext, so depth bits and flags are set before
 * CreateOffscreen makes the platform context.
 */
#include "support/GLTestSupport.h"

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <png.h>

#include <cstdio>
#include <stdexcept>

namespace vantor::test {

TTestWindow::TTestWindow(int width, int height, TGLX11Context* request, XWindow parent) {
    Display* display = XDisplay::Get();
    int screen = DefaultScreen(display);
    // Without a parent the window is top-level, a child of the screen's root.
    if (!parent) parent = RootWindow(display, screen);
    Visual* visual = DefaultVisual(display, screen);
    int depth = DefaultDepth(display, screen);
    XSetWindowAttributes attributes{};
    unsigned long mask = CWBorderPixel | CWBackPixel;
    if (request) {
        TGLXVisual chosen = request->ChooseWindowVisual();
        if (!chosen.visual) throw std::runtime_error("no visual for the context request");
        visual = static_cast<Visual*>(chosen.visual);
        depth = chosen.depth;
        // X requires a window's colormap to match its visual, so a visual other than the default
        // needs its own colormap; the border pixel is set in the mask for the same matching rule.
        colormap_ = XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
        attributes.colormap = colormap_;
        mask |= CWColormap;
    }
    window_ = XCreateWindow(display, parent, 0, 0, unsigned(width), unsigned(height), 0, depth,
                            InputOutput, visual, mask, &attributes);
    // XSync waits until the server has created and mapped the window, so a context attached right
    // after finds it.
    XMapWindow(display, window_);
    XSync(display, False);
}

TTestWindow::~TTestWindow() {
    // The window goes first, so the colormap it uses is freed only afterwards.
    Destroy();
    if (colormap_) XFreeColormap(XDisplay::Get(), colormap_);
}

void TTestWindow::Destroy(bool notifyHooks) {
    // Zeroing window_ at the end makes a second call, or the destructor after an explicit Destroy,
    // return here.
    if (!window_) return;
    if (notifyHooks) Application().NotifyDestroy(window_);
    XDestroyWindow(XDisplay::Get(), window_);
    XSync(XDisplay::Get(), False);
    window_ = 0;
}

std::unique_ptr<TGLContext> NewContext(int depthBits, TGLContextFlags flags) {
    std::unique_ptr<TGLContext> context = ContextManager()->NewContext();
    // The manager hands back null when no context class is registered; that is turned into an
    // exception.
    if (!context) throw std::runtime_error("no context class registered");
    context->SetDepthBitCount(depthBits);
    context->SetContextFlags(flags);
    return context;
}

std::unique_ptr<TGLContext> NewOffscreenContext(int width, int height, int depthBits) {
    std::unique_ptr<TGLContext> context = NewContext(depthBits, {});
    context->CreateOffscreen(0, width, height);
    return context;
}

void GLTest::SetUp() {
    XDisplay::Get();
    // ASSERT ends the test at once, so a test never runs on a context another test left current.
    ASSERT_EQ(ActiveGLContext(), nullptr) << "a previous test left a context current";
}

void GLTest::TearDown() {
    EXPECT_EQ(ActiveGLContext(), nullptr) << "the test left a context current";
}

std::vector<uint8_t> ReadPixelsRGBA(int width, int height) {
    // Sized in size_t: pixel (x, y) starts at (y * width + x) * 4.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void WritePNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any encoding error; the structs and file are released before
    // throwing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("cannot encode " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows go from height - 1 down, because PNG stores the top row first; with height 64 the first
    // row written starts at 63 * width * 4.
    for (int row = height - 1; row >= 0; --row)
        png_write_row(png, rgba.data() + size_t(row) * width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

} // namespace vantor::test
