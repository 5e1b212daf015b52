#pragma once
// The rendering context of the X window system: frame-buffer config choice, window contexts
// drawing into an X window, off-screen contexts on GLX pixel buffers, display-list sharing and
// buffer swaps.
//
// GLX shares display lists and textures only when a context is created. Every context is therefore
// created sharing with one hidden root context that lives while any context exists; all contexts
// share one name space, and JoinShareGroup only checks that the partner is an X11 context too.

#include "context/GLContext.h"

#include <vector>

struct __GLXcontextRec;
struct __GLXFBConfigRec;

namespace vantor {

// An X visual suited to a context request, for creating a window that a context can draw to.
struct TGLXVisual {
    unsigned long visualId = 0;
    int depth = 0;
    void* visual = nullptr; // the Xlib Visual*
    int frameBufferConfigId = 0;
};

class TGLX11Context : public TGLContext {
public:
    TGLX11Context();
    ~TGLX11Context() override;

    static std::unique_ptr<TGLContext> CreateInstance();

    bool HasPlatformContext() const override { return context_ != nullptr; }
    void PresentFrame() override;
    TGLDevice OutputDevice() const override { return device_; }

    __GLXcontextRec* RenderingContextHandle() const { return context_; }
    // What the context draws to: the GLX window of the device, or the pixel buffer.
    unsigned long DrawableHandle() const { return drawable_; }
    unsigned long PbufferHandle() const { return pbuffer_; }
    // The GLX_FBCONFIG_ID of the chosen config (0 while no context exists).
    int FrameBufferConfigId() const { return config_id_; }

    // The attribute list of the last config choice: pairs ending with a single 0.
    const std::vector<int>& IntAttributes() const { return int_attributes_; }

    // The visual of the config this context's request would choose for a window. The window
    // layer creates a viewer's window with it (and a colormap for it) so that the context can
    // draw into that window with exactly the requested buffers.
    TGLXVisual ChooseWindowVisual();

    // Swap interval of the current context's drawable (nothing without swap control).
    void SetSwapInterval(int interval);
    int SwapInterval() const;

protected:
    void PlatformActivate() override;
    void PlatformDeactivate() override;
    void PlatformCreate(TGLDevice outputDevice) override;
    void PlatformCreateOffscreen(TGLDevice outputDevice, int width, int height) override;
    void PlatformShareLists(TGLContext* other) override;
    void PlatformDestroy() override;

private:
    // Candidate configs in order of preference, honouring the request with the fallbacks: without
    // the sample attributes, depth 32 -> 24 -> 16, colour -> 16, then without the acceleration
    // attribute. visualId != 0 keeps only configs of that visual (an existing window).
    std::vector<__GLXFBConfigRec*> ChooseConfigs(int drawableBit, unsigned long visualId);
    std::vector<__GLXFBConfigRec*> AskConfigs(int maximum);
    void SetAttribute(int attribute, int value);
    void RemoveAttribute(int attribute);
    int Attribute(int attribute) const;
    __GLXFBConfigRec* PickConfig(const std::vector<__GLXFBConfigRec*>& configs) const;
    __GLXcontextRec* NewGLXContext(__GLXFBConfigRec* config);
    // Takes over a created context and what it draws to.
    void Adopt(__GLXFBConfigRec* config, __GLXcontextRec* context, unsigned long drawable,
               unsigned long pbuffer, TGLDevice device);
    void Discover();
    void WatchWindow(TGLDevice window);
    void UnwatchWindow();

    __GLXcontextRec* context_ = nullptr;
    unsigned long drawable_ = 0;
    unsigned long pbuffer_ = 0;
    TGLDevice device_ = 0;
    int config_id_ = 0;
    bool double_buffered_ = false;
    unsigned long visual_filter_ = 0;
    std::vector<int> int_attributes_{0};
};

// The hidden root context every X11 context shares with (nullptr while no context exists).
__GLXcontextRec* GLX11RootContext();

// Releases the contexts of watched windows that descend from a window about to be destroyed.
// The message hook calls this for every DestroyNotify; exposed for the window layer and tests.
void ReleaseContextsUnderWindow(XWindow window);
// Number of windows whose contexts are watched.
int WatchedWindowCount();

} // namespace vantor
