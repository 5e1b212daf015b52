#pragma once
// Helpers for tests that need the X display and real OpenGL contexts (run under Xvfb).

#include "context/GLContext.h"
#include "context/GLX11Context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantor::test {

// A mapped top-level X window of the given size. With a context request, the window gets the
// visual that request chooses (and a colormap for it); otherwise the screen's default visual.
class TTestWindow {
public:
    TTestWindow(int width, int height, TGLX11Context* request = nullptr, XWindow parent = 0);
    ~TTestWindow();
    TTestWindow(const TTestWindow&) = delete;
    TTestWindow& operator=(const TTestWindow&) = delete;

    XWindow Handle() const { return window_; }
    // Destroys the X window now (as the window layer would, after telling the message hooks).
    void Destroy(bool notifyHooks = true);

private:
    XWindow window_ = 0;
    unsigned long colormap_ = 0;
};

// A new context from the manager with its request set: depth bits and flags.
std::unique_ptr<TGLContext> NewContext(int depthBits = 24,
                                       TGLContextFlags flags = {cfDoubleBuffered});

// An off-screen context of the given size, created (not current).
std::unique_ptr<TGLContext> NewOffscreenContext(int width, int height, int depthBits = 24);

// Makes a context current for a scope.
class TCurrent {
public:
    explicit TCurrent(TGLContext& context) : context_(context) { context_.MakeCurrent(); }
    ~TCurrent() { context_.ReleaseCurrent(); }
    TCurrent(const TCurrent&) = delete;
    TCurrent& operator=(const TCurrent&) = delete;

private:
    TGLContext& context_;
};

// Fixture for display tests: opens the display and checks that no context is left current.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// RGBA bytes of the current read buffer, bottom row first.
std::vector<uint8_t> ReadPixelsRGBA(int width, int height);
// Writes RGBA bytes (bottom row first, as OpenGL reads them) to a PNG file, for looking at what
// a test drew.
void WritePNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

} // namespace vantor::test

namespace vantor::test {

// A context without window system, for the rules TGLContext itself enforces: it counts the
// platform calls and lets a test take its platform context away behind its back.
class TPlainContext : public TGLContext {
public:
    ~TPlainContext() override { ReleaseContextQuietly(); }
    bool HasPlatformContext() const override { return created; }
    void PresentFrame() override {}
    TGLDevice OutputDevice() const override { return 0; }

    bool created = false;
    int activations = 0, deactivations = 0, shares = 0, destroys = 0;

protected:
    void PlatformActivate() override { ++activations; }
    void PlatformDeactivate() override { ++deactivations; }
    void PlatformCreate(TGLDevice) override { created = true; }
    void PlatformCreateOffscreen(TGLDevice, int, int) override { created = true; }
    void PlatformShareLists(TGLContext*) override { ++shares; }
    void PlatformDestroy() override {
        created = false;
        ++destroys;
    }
};

} // namespace vantor::test
