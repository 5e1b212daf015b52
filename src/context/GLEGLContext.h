#pragma once
// The rendering context for machines without an X display: EGL on Mesa's surfaceless platform,
// drawing off-screen into an EGL pixel buffer. It serves off-screen viewers only; a window
// context needs the X display and raises EGLContext here.
//
// As with GLX, every context is created sharing with one hidden root context that lives while any
// context exists, so all of them share display lists and textures. The root is current without a
// surface while discovery runs.

#include "context/GLContext.h"

namespace vantor {

class TGLEGLContext : public TGLContext {
public:
    TGLEGLContext();
    ~TGLEGLContext() override;

    static std::unique_ptr<TGLContext> CreateInstance();

    bool HasPlatformContext() const override { return context_ != nullptr; }
    void PresentFrame() override {}
    TGLDevice OutputDevice() const override { return 0; }

    // The EGLContext and the pbuffer EGLSurface (nullptr while no context exists).
    void* RenderingContextHandle() const { return context_; }
    void* SurfaceHandle() const { return surface_; }
    // The EGL_CONFIG_ID of the chosen config (0 while no context exists).
    int ConfigId() const { return config_id_; }

protected:
    void PlatformActivate() override;
    void PlatformDeactivate() override;
    void PlatformCreate(TGLDevice outputDevice) override;
    void PlatformCreateOffscreen(TGLDevice outputDevice, int width, int height) override;
    void PlatformShareLists(TGLContext* other) override;
    void PlatformDestroy() override;

private:
    // The config that fits the request best, or nullptr: the requested buffers with the
    // fallbacks of the X11 binding (no multisampling, depth 32 -> 24 -> 16, colour -> 16).
    void* ChooseConfig();

    void* context_ = nullptr;
    void* surface_ = nullptr;
    int config_id_ = 0;
};

} // namespace vantor
