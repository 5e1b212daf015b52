/*
 * Creates OpenGL contexts through GLX on the X display, for windows and for pixel buffers. Every
 * context shares with a counted root context, which AcquireRoot creates and ReleaseRoot destroys
 * at zero users. Config choice fills an attribute list, asks the server, filters and ranks the
 * answers, and relaxes the request when nothing fits; PickConfig then takes one config. Window
 * contexts join a shared watch list, and a message hook releases those whose window lies under a
 * window being destroyed. PlatformActivate and PlatformDestroy must therefore cope with windows
 * that are already gone.
 */
#include "context/GLX11Context.h"

#include "context/OpenGL1x.h"

#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vantor {

namespace {

Display* Dpy() { return XDisplay::Get(); }

// A failed query leaves the value at 0, so an unreadable attribute reads as 0.
int ConfigAttrib(GLXFBConfig config, int attribute) {
    int value = 0;
    glXGetFBConfigAttrib(Dpy(), config, attribute, &value);
    return value;
}

// ---- the root context --------------------------------------------------------------------------

// The hidden context every other one is created sharing with. It lives while anything uses it:
// each created context, and each config choice (which makes it current to run discovery).
struct TRootContext {
    GLXContext context = nullptr;
    GLXPbuffer pbuffer = 0; // only when the implementation cannot be current without drawable
    int configId = 0;
    int users = 0;
    std::string renderer;
};

TRootContext& Root() {
    static TRootContext root;
    return root;
}

// Prefers glXCreateContextAttribsARB with the compatibility profile. It falls back to
// glXCreateNewContext when that entry point is missing, returns nothing or raises an X error; both
// paths ask for direct rendering. On nullptr the last system error holds the trapped X error, or
// else a generic text.
GLXContext CreateGLXContext(GLXFBConfig config, GLXContext share) {
    XErrorTrap trap;
    GLXContext context = nullptr;
    if (GLEntry.glXCreateContextAttribsARB) {
        const int attributes[] = {GLX_CONTEXT_PROFILE_MASK_ARB,
                                  GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, 0};
        context = GLEntry.glXCreateContextAttribsARB(Dpy(), config, share, True, attributes);
    }
    // A context that came with an X error is destroyed before the retry, so it is never returned.
    if (!context || NoteXError(trap)) {
        if (context) glXDestroyContext(Dpy(), context);
        XErrorTrap retry;
        context = glXCreateNewContext(Dpy(), config, GLX_RGBA_TYPE, share, True);
        if (context && NoteXError(retry)) {
            glXDestroyContext(Dpy(), context);
            context = nullptr;
        }
        // ErrorCode 0 means the retry failed without an X error, which would otherwise leave no
        // text to report.
        if (!context && retry.ErrorCode() == 0)
            SetLastSystemError(0, "the window system refused to create an OpenGL context");
    }
    return context;
}

// Takes the first RGBA, pbuffer-capable, double-buffered config and creates an unshared context.
// The context is bound once to learn whether it can be current without a drawable, and the
// function ends with nothing current. Entry points are resolved first because CreateGLXContext
// reads GLEntry.
void CreateRoot() {
    TRootContext& root = Root();
    if (!LoadOpenGLLibraries()) RaiseLastOSError();
    ResolveWindowSystemEntryPoints();
    const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE,
                              GLX_PBUFFER_BIT, GLX_DOUBLEBUFFER, True, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(Dpy(), XDisplay::Screen(), attributes, &count);
    if (!configs || count == 0) {
        if (configs) XFree(configs);
        SetLastSystemError(0, "no frame-buffer configuration for the root context");
        RaiseLastOSError();
    }
    GLXFBConfig config = configs[0];
    XFree(configs);
    root.context = CreateGLXContext(config, nullptr);
    if (!root.context) {
        // Keeps the code CreateGLXContext recorded but replaces the text.
        SetLastSystemError(LastSystemErrorCode(), "cannot create the root OpenGL context");
        RaiseLastOSError();
    }
    root.configId = ConfigAttrib(config, GLX_FBCONFIG_ID);
    // Current without drawable where the implementation allows it, else on a tiny buffer.
    XErrorTrap trap;
    Bool ok = glXMakeContextCurrent(Dpy(), None, None, root.context);
    // When binding without a drawable is refused, a 1x1 pbuffer is made for TRootActivation to
    // bind instead.
    if (!ok || trap.Failed()) {
        const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
        root.pbuffer = glXCreatePbuffer(Dpy(), config, size);
    }
    // Unbinding after the probe leaves nothing current whichever way the probe went.
    glXMakeContextCurrent(Dpy(), None, None, nullptr);
}

// The root plays the part of a bootstrap context: its failure is reported as such.
void AcquireRoot() {
    // Only EOSError is rewrapped under the bootstrap prefix; other exceptions pass unchanged. The
    // count grows only after success, so callers acquire before their try block or track the
    // acquire with a flag.
    TRootContext& root = Root();
    if (!root.context) {
        try {
            CreateRoot();
        } catch (const EOSError& e) {
            throw Exception(std::string("Unable to create legacy context\r\nEOSError: ") + e.what());
        }
    }
    ++root.users;
}

void ReleaseRoot() {
    TRootContext& root = Root();
    // Each AcquireRoot needs exactly one ReleaseRoot. The last one destroys the context and any
    // pbuffer under a trap that catches X errors without recording them, then resets every field.
    if (--root.users > 0 || !root.context) return;
    XErrorTrap trap;
    glXDestroyContext(Dpy(), root.context);
    if (root.pbuffer) glXDestroyPbuffer(Dpy(), root.pbuffer);
    root = TRootContext{};
}

// Makes the root current for the duration, restoring whatever was current before.
class TRootActivation {
public:
    // Binds the root to its pbuffer, which is None (0) when the implementation accepts no
    // drawable; the result is not checked. The destructor restores the previous binding, or
    // unbinds when there was none.
    TRootActivation()
        : context_(glXGetCurrentContext()), draw_(glXGetCurrentDrawable()),
          read_(glXGetCurrentReadDrawable()) {
        glXMakeContextCurrent(Dpy(), Root().pbuffer, Root().pbuffer, Root().context);
    }
    ~TRootActivation() {
        if (context_)
            glXMakeContextCurrent(Dpy(), draw_, read_, context_);
        else
            glXMakeContextCurrent(Dpy(), None, None, nullptr);
    }

private:
    GLXContext context_;
    GLXDrawable draw_;
    GLXDrawable read_;
};

// Multisampled configs can be asked for. The flag of the extension is searched with a leading
// blank and so misses it when it heads the extension string (as it does on Mesa); multisampling is
// part of OpenGL 1.3 anyway.
bool MultisampleSupported() {
    return GLCaps.WS_ARB_multisample && (GLCaps.ARB_multisample || GLCaps.Version_1_3);
}

// ---- window watching ---------------------------------------------------------------------------

struct TWatched {
    XWindow window;
    TGLX11Context* context;
};

// hook holds the id from AddMessageHook while the list is non-empty, and 0 otherwise.
struct TWatch {
    std::vector<TWatched> windows;
    int hook = 0;
};

TWatch& Watch() {
    static TWatch watch;
    return watch;
}

// Whether window lies strictly below ancestor; false when window no longer exists.
bool IsDescendant(XWindow window, XWindow ancestor) {
    // Climbs parent links with XQueryTree until it reaches the root window, freeing each child
    // list on the way. The trap turns a query on a destroyed window into false.
    XErrorTrap trap;
    Window current = window;
    while (true) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(Dpy(), current, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (trap.Failed() || parent == 0) return false;
        if (parent == ancestor) return true;
        if (parent == root) return false;
        current = parent;
    }
}

// The window layer sends WM_DESTROY while the window and its children still exist.
void OnWindowMessage(TMessage& message) {
    if (message.Msg == WM_DESTROY) ReleaseContextsUnderWindow(message.Window);
}

} // namespace

// nullptr while no root exists.
__GLXcontextRec* GLX11RootContext() { return Root().context; }

void ReleaseContextsUnderWindow(XWindow window) {
    auto& list = Watch().windows;
    // Walks from the end and copies each entry before acting on it. ReleaseContext can reach
    // PlatformDestroy, whose UnwatchWindow removes entries and shrinks the list mid-loop, and
    // indices past the new size are skipped.
    for (size_t i = list.size(); i-- > 0;) {
        if (i >= list.size()) continue; // entries removed meanwhile are skipped
        TWatched entry = list[i];
        if (IsDescendant(entry.window, window)) entry.context->ReleaseContext();
    }
}

int WatchedWindowCount() { return int(Watch().windows.size()); }

// ---- TGLX11Context -----------------------------------------------------------------------------

TGLX11Context::TGLX11Context() = default;

// UnwatchWindow runs whatever the release did, so no watch entry keeps pointing at a destroyed
// object.
TGLX11Context::~TGLX11Context() {
    ReleaseContextQuietly();
    UnwatchWindow();
}

std::unique_ptr<TGLContext> TGLX11Context::CreateInstance() {
    return std::make_unique<TGLX11Context>();
}

// Null windows are not watched. The hook is installed with the first entry and shared by all
// entries, and a context gets one entry per call.
void TGLX11Context::WatchWindow(TGLDevice window) {
    if (!window) return;
    TWatch& watch = Watch();
    if (watch.windows.empty()) watch.hook = Application().AddMessageHook(OnWindowMessage);
    watch.windows.push_back({window, this});
}

void TGLX11Context::UnwatchWindow() {
    TWatch& watch = Watch();
    auto& list = watch.windows;
    size_t before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const TWatched& w) { return w.context == this; }),
               list.end());
    // The hook is removed only when this call emptied a list that was not empty.
    if (before && list.empty()) {
        Application().RemoveMessageHook(watch.hook);
        watch.hook = 0;
    }
}

// Requires the root acquired. It records the root's renderer, which Adopt tests for a software
// rasterizer, and drops the OpenGL errors discovery left while the root is still current.
void TGLX11Context::Discover() {
    TRootActivation active;
    Root().renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    DiscoverOnActivation(Root().configId);
    DrainGLErrors();
}

// int_attributes_ is a flat attribute/value list ending in a single 0 terminator. The i + 1 bound
// keeps the terminator out of the search, and new pairs go in front of it: {0} becomes
// {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, 0}.
void TGLX11Context::SetAttribute(int attribute, int value) {
    for (size_t i = 0; i + 1 < int_attributes_.size(); i += 2) {
        if (int_attributes_[i] == attribute) {
            int_attributes_[i + 1] = value;
            return;
        }
    }
    int_attributes_.insert(int_attributes_.end() - 1, {attribute, value});
}

// Removes the pair and keeps the terminator last; an absent attribute changes nothing.
void TGLX11Context::RemoveAttribute(int attribute) {
    for (size_t i = 0; i + 1 < int_attributes_.size(); i += 2) {
        if (int_attributes_[i] == attribute) {
            int_attributes_.erase(int_attributes_.begin() + i, int_attributes_.begin() + i + 2);
            return;
        }
    }
}

int TGLX11Context::Attribute(int attribute) const {
    for (size_t i = 0; i + 1 < int_attributes_.size(); i += 2)
        if (int_attributes_[i] == attribute) return int_attributes_[i + 1];
    // 0 stands for absent, so absence and an explicit 0 read alike.
    return 0;
}

// Asks the server with the current list, drops configs that fail the filters, ranks the rest by
// closeness to the request and returns at most maximum of them; a negative maximum gives none.
std::vector<__GLXFBConfigRec*> TGLX11Context::AskConfigs(int maximum) {
    int count = 0;
    GLXFBConfig* found = glXChooseFBConfig(Dpy(), XDisplay::Screen(), int_attributes_.data(), &count);
    std::vector<GLXFBConfig> configs;
    for (int i = 0; found && i < count; ++i) {
        GLXFBConfig c = found[i];
        // visual_filter_ 0 accepts any visual; otherwise only configs of that X visual pass.
        if (visual_filter_ && static_cast<unsigned long>(ConfigAttrib(c, GLX_VISUAL_ID)) != visual_filter_) continue;
        // A config without an X visual cannot back a window, so window requests skip it.
        if (Attribute(GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT && ConfigAttrib(c, GLX_VISUAL_ID) == 0)
            continue;
        // Single-buffered pixel buffers with alpha make the software rasterizer fail inside the
        // X image transfer: never choose them.
        if (Attribute(GLX_DRAWABLE_TYPE) & GLX_PBUFFER_BIT && !ConfigAttrib(c, GLX_DOUBLEBUFFER) &&
            ConfigAttrib(c, GLX_ALPHA_SIZE) > 0)
            continue;
        configs.push_back(c);
    }
    if (found) XFree(found);
    // The server ranks deeper colour first; prefer the channel size asked for, then the depth
    // closest to the one asked for, keeping the server's order otherwise.
    int wantColor = ColorChannelBits(ColorBitCount()) * 3;
    int wantDepth = Attribute(GLX_DEPTH_SIZE);
    // Each key is read once: asking a configuration for an attribute is not free.
    struct TRanked {
        std::pair<int, int> key;
        GLXFBConfig config;
    };
    std::vector<TRanked> ranked;
    ranked.reserve(configs.size());
    for (GLXFBConfig c : configs) {
        // With 8-bit channels wantColor is 24: 10-bit channels give rgb 30 and a first key of 6,
        // so plain 8-bit configs rank ahead. With wantDepth 24 a depth-32 config has a second key
        // of 8. When wantColor is 0 only depth decides.
        int rgb = ConfigAttrib(c, GLX_RED_SIZE) + ConfigAttrib(c, GLX_GREEN_SIZE) +
                  ConfigAttrib(c, GLX_BLUE_SIZE);
        ranked.push_back({{wantColor ? std::abs(rgb - wantColor) : 0,
                           std::abs(ConfigAttrib(c, GLX_DEPTH_SIZE) - wantDepth)},
                          c});
    }
    // stable_sort keeps the server's order among equal keys.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const TRanked& a, const TRanked& b) { return a.key < b.key; });
    size_t kept = std::min(ranked.size(), size_t(std::max(maximum, 0)));
    configs.clear();
    for (size_t i = 0; i < kept; ++i) configs.push_back(ranked[i].config);
    return configs;
}

// Rebuilds the list from {0} on each call from the requested formats, then asks. When nothing
// comes back it relaxes the request and asks again, and each relaxation stays in force for the
// later steps.
std::vector<__GLXFBConfigRec*> TGLX11Context::ChooseConfigs(int drawableBit, unsigned long visualId) {
    visual_filter_ = visualId;
    int_attributes_ = {0};
    SetAttribute(GLX_DRAWABLE_TYPE, drawableBit);
    if (drawableBit == GLX_WINDOW_BIT) {
        SetAttribute(GLX_X_RENDERABLE, True);
        SetAttribute(GLX_STEREO, ContextFlags().Contains(cfStereo) ? True : False);
        SetAttribute(GLX_DOUBLEBUFFER, ContextFlags().Contains(cfDoubleBuffered) ? True : False);
    }
    // Accelerated configs first.
    SetAttribute(GLX_CONFIG_CAVEAT, GLX_NONE);
    // 64 or 128 colour bits ask for float RGBA, but only when the float pixel format flag is set;
    // otherwise plain RGBA.
    bool floatColor = ColorBitCount() == 64 || ColorBitCount() == 128;
    SetAttribute(GLX_RENDER_TYPE, floatColor && GLCaps.WS_ATI_pixel_format_float
                                      ? GLX_RGBA_FLOAT_BIT_ARB
                                      : GLX_RGBA_BIT);
    auto setColor = [this](int colorBits) {
        int channel = ColorChannelBits(colorBits);
        SetAttribute(GLX_RED_SIZE, channel);
        SetAttribute(GLX_GREEN_SIZE, channel);
        SetAttribute(GLX_BLUE_SIZE, channel);
    };
    setColor(ColorBitCount());
    if (AlphaBitCount() > 0) SetAttribute(GLX_ALPHA_SIZE, AlphaBitCount());
    SetAttribute(GLX_DEPTH_SIZE, DepthBitCount());
    if (StencilBitCount() > 0) SetAttribute(GLX_STENCIL_SIZE, StencilBitCount());
    if (AccumBitCount() > 0) {
        // The accumulation request is split over four channels but only red, green and blue are
        // set: 64 bits ask for 16 each.
        int channel = AccumBitCount() / 4;
        SetAttribute(GLX_ACCUM_RED_SIZE, channel);
        SetAttribute(GLX_ACCUM_GREEN_SIZE, channel);
        SetAttribute(GLX_ACCUM_BLUE_SIZE, channel);
    }
    if (AuxBufferCount() > 0) SetAttribute(GLX_AUX_BUFFERS, AuxBufferCount());
    // With aaDefault, or without multisample support, the sample attributes stay unset; aaNone
    // asks explicitly for no sample buffers.
    if (Antialias() != aaDefault && MultisampleSupported()) {
        if (Antialias() == aaNone) {
            SetAttribute(GLX_SAMPLE_BUFFERS, 0);
        } else {
            SetAttribute(GLX_SAMPLE_BUFFERS, 1);
            SetAttribute(GLX_SAMPLES, Antialias() <= aa2xHQ ? 2 : 4);
        }
    }

    const int maximum = 32;
    std::vector<GLXFBConfig> configs = AskConfigs(maximum);
    // The sample attributes are dropped for all later asks, and the depth, colour and final steps
    // below ask again.
    if (configs.empty() && Antialias() != aaDefault) {
        RemoveAttribute(GLX_SAMPLE_BUFFERS);
        RemoveAttribute(GLX_SAMPLES);
    }
    // Depth relaxes in two steps: a request of 32 tries 24 then 16, and one of 24 tries only 16.
    if (configs.empty() && DepthBitCount() > 31) {
        SetAttribute(GLX_DEPTH_SIZE, 24);
        configs = AskConfigs(maximum);
    }
    if (configs.empty() && DepthBitCount() > 23) {
        SetAttribute(GLX_DEPTH_SIZE, 16);
        configs = AskConfigs(maximum);
    }
    if (configs.empty() && ColorBitCount() > 23) {
        setColor(16);
        configs = AskConfigs(maximum);
    }
    // The last try restores the requested colour and depth and drops the caveat, admitting slow
    // configs; sample attributes dropped earlier stay dropped.
    if (configs.empty()) {
        setColor(ColorBitCount());
        SetAttribute(GLX_DEPTH_SIZE, DepthBitCount());
        RemoveAttribute(GLX_CONFIG_CAVEAT);
        configs = AskConfigs(maximum);
    }
    return configs;
}

__GLXFBConfigRec* TGLX11Context::PickConfig(const std::vector<__GLXFBConfigRec*>& configs) const {
    if (configs.empty()) return nullptr;
    // When samples were asked for, or multisampling is unavailable, the best-ranked config wins.
    // Otherwise the first config without sample buffers is taken, or the last-ranked one if every
    // config has them.
    if (!MultisampleSupported() || Antialias() > aaNone) return configs.front();
    for (GLXFBConfig c : configs)
        if (ConfigAttrib(c, GLX_SAMPLE_BUFFERS) == 0) return c;
    return configs.back();
}

__GLXcontextRec* TGLX11Context::NewGLXContext(__GLXFBConfigRec* config) {
    // Sharing with the root puts all contexts' lists and textures in one name space, which is why
    // PlatformShareLists only checks the type.
    return CreateGLXContext(config, Root().context);
}

TGLXVisual TGLX11Context::ChooseWindowVisual() {
    // Holds the root only for discovery and the config choice, and releases it on both paths.
    // Without a fitting config the result stays default, and the visual fields are filled only
    // when the config has an X visual.
    AcquireRoot();
    TGLXVisual result;
    try {
        Discover();
        GLXFBConfig config = PickConfig(ChooseConfigs(GLX_WINDOW_BIT, 0));
        if (config) {
            if (XVisualInfo* info = glXGetVisualFromFBConfig(Dpy(), config)) {
                result.visualId = info->visualid;
                result.depth = info->depth;
                result.visual = info->visual;
                XFree(info);
            }
            result.frameBufferConfigId = ConfigAttrib(config, GLX_FBCONFIG_ID);
        }
    } catch (...) {
        ReleaseRoot();
        throw;
    }
    ReleaseRoot();
    return result;
}

// Called only after every creation step succeeded, so all fields change together. A slow caveat or
// a software renderer string marks the rasterizer as software, and double_buffered_ keeps the
// config's own buffering for PresentFrame.
void TGLX11Context::Adopt(__GLXFBConfigRec* config, __GLXcontextRec* context,
                          unsigned long drawable, unsigned long pbuffer, TGLDevice device) {
    // Unaccelerated configs and the software rasterizers are generic.
    bool software = ConfigAttrib(config, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG ||
                    IsSoftwareRenderer(Root().renderer);
    SetRasterizerKind(software ? rkSoftware : rkHardware);
    ForgetDiscoveredPixelFormat();
    context_ = context;
    drawable_ = drawable;
    pbuffer_ = pbuffer;
    device_ = device;
    config_id_ = ConfigAttrib(config, GLX_FBCONFIG_ID);
    double_buffered_ = ConfigAttrib(config, GLX_DOUBLEBUFFER) != 0;
}

void TGLX11Context::PlatformCreate(TGLDevice outputDevice) {
    // Watching starts first and every failure below unwatches again; rootAcquired makes the catch
    // call ReleaseRoot only when AcquireRoot succeeded.
    WatchWindow(outputDevice);
    bool rootAcquired = false;
    try {
        if (!LoadOpenGLLibraries()) RaiseLastOSError();
        AcquireRoot();
        rootAcquired = true;
        Discover();

        XWindowAttributes attributes{};
        {
            XErrorTrap trap;
            // A null device is reported as BadWindow with its own text; a failed query keeps the X
            // error the trap recorded.
            if (!outputDevice || !XGetWindowAttributes(Dpy(), outputDevice, &attributes) ||
                NoteXError(trap)) {
                if (!outputDevice) SetLastSystemError(BadWindow, "no window to draw to");
                RaiseLastOSError();
            }
        }
        // Only configs of the window's own visual are considered, since glXCreateWindow needs a
        // config that matches the window's visual.
        GLXFBConfig config =
            PickConfig(ChooseConfigs(GLX_WINDOW_BIT, XVisualIDFromVisual(attributes.visual)));
        if (!config) {
            SetLastSystemError(BadMatch, "no frame-buffer configuration of the window's visual "
                                         "fits the request");
            RaiseLastOSError();
        }
        GLXContext context = NewGLXContext(config);
        if (!context) RaiseLastOSError();
        GLXWindow drawable = 0;
        {
            XErrorTrap trap;
            // On failure the new context is destroyed before raising; the catch below releases the
            // root.
            drawable = glXCreateWindow(Dpy(), config, outputDevice, nullptr);
            if (!drawable || NoteXError(trap)) {
                glXDestroyContext(Dpy(), context);
                RaiseLastOSError();
            }
        }
        Adopt(config, context, drawable, 0, outputDevice);
    } catch (...) {
        if (rootAcquired) ReleaseRoot();
        UnwatchWindow();
        throw;
    }
}

void TGLX11Context::PlatformCreateOffscreen(TGLDevice, int width, int height) {
    if (!LoadOpenGLLibraries()) RaiseLastOSError();
    AcquireRoot();
    try {
        // The root stands for the bootstrap context: current while the buffer is made, and
        // whatever OpenGL error that leaves pending is raised before the context is kept.
        TRootActivation active;
        // Discover's own activation nests inside this one and leaves the root bound when it ends.
        Discover();
        // Both flags come from the discovery just run, and both must be set.
        if (!GLCaps.WS_ARB_pixel_format || !GLCaps.WS_ARB_pbuffer)
            throw Exception("WGL_ARB_pbuffer support required.");
        GLXFBConfig config = PickConfig(ChooseConfigs(GLX_PBUFFER_BIT, 0));
        if (!config) throw Exception("Format not supported for pbuffer operation.");

        GLXPbuffer pbuffer = 0;
        {
            const int size[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height,
                                GLX_PRESERVED_CONTENTS, True, GLX_LARGEST_PBUFFER, False, None};
            XErrorTrap trap;
            // A zero or negative size makes no pbuffer and fails below. Contents are preserved,
            // and with GLX_LARGEST_PBUFFER False creation fails rather than return a smaller
            // buffer.
            pbuffer = width > 0 && height > 0 ? glXCreatePbuffer(Dpy(), config, size) : 0;
            if (pbuffer && trap.Failed()) {
                glXDestroyPbuffer(Dpy(), pbuffer);
                pbuffer = 0;
            }
        }
        if (!pbuffer) throw Exception("Unabled to create pbuffer.");
        GLXContext context = NewGLXContext(config);
        if (!context) {
            glXDestroyPbuffer(Dpy(), pbuffer);
            throw Exception("Unabled to create pbuffer's RC.");
        }
        try {
            // Any OpenGL error still pending after creation destroys both new objects before the
            // exception leaves.
            RaiseOnGLError();
        } catch (...) {
            glXDestroyContext(Dpy(), context);
            glXDestroyPbuffer(Dpy(), pbuffer);
            throw;
        }
        // The pbuffer serves as both drawable and pbuffer, with no device; PlatformDestroy tells
        // pbuffers from windows by pbuffer_.
        Adopt(config, context, pbuffer, pbuffer, 0);
    } catch (...) {
        // The TRootActivation inside the try has already restored the previous binding when this
        // runs, before the root may be destroyed.
        ReleaseRoot();
        throw;
    }
}

void TGLX11Context::PlatformActivate() {
    // Released after its window went behind our back: clean up without a drawable. The driver
    // must never be given the dead window, whose size it would then take from a failed query.
    const auto activateWithoutDrawable = [this] {
        XErrorTrap trap;
        return glXMakeContextCurrent(Dpy(), None, None, context_) && !trap.Failed();
    };
    // Applies only while a window context is being released and its window is gone; pbuffer
    // contexts and live windows take the normal path.
    if (IsReleasing() && !pbuffer_ && device_ && !XDisplay::WindowExists(device_)) {
        if (activateWithoutDrawable()) return;
        glXMakeContextCurrent(Dpy(), None, None, nullptr);
        throw EGLContext(FormatActivationError(BadWindow, "the context's window no longer exists"));
    }
    XErrorTrap trap;
    Bool ok = glXMakeContextCurrent(Dpy(), drawable_, drawable_, context_);
    if (!ok || NoteXError(trap)) {
        // With no X error recorded a generic text is set, so the message describes this failure;
        // code and text are copied before the fallback calls.
        if (trap.ErrorCode() == 0)
            SetLastSystemError(0, "the window system refused to make the context current");
        uint32_t code = LastSystemErrorCode();
        std::string text = LastSystemErrorText();
        // While releasing, a context that cannot bind its drawable is bound without one so cleanup
        // can go on; otherwise nothing is left current and the error is raised.
        if (IsReleasing() && activateWithoutDrawable()) return;
        glXMakeContextCurrent(Dpy(), None, None, nullptr);
        throw EGLContext(FormatActivationError(code, text));
    }
    // Reached only after a successful bind with the drawable.
    DiscoverOnActivation(config_id_);
    // The NV filter hint is set only for the HQ modes, and only when multisampling and the hint
    // extension are both available.
    if ((Antialias() == aa2xHQ || Antialias() == aa4xHQ) && MultisampleSupported() &&
        GLCaps.NV_multisample_filter_hint)
        glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
}

void TGLX11Context::PlatformDeactivate() {
    XErrorTrap trap;
    Bool ok = glXMakeContextCurrent(Dpy(), None, None, nullptr);
    if (!ok || trap.Failed()) throw Exception("Context deactivation failed");
}

void TGLX11Context::PlatformShareLists(TGLContext* other) {
    if (!dynamic_cast<TGLX11Context*>(other)) throw Exception("Incompatible contexts");
    // Both were created sharing with the root context: their name spaces are one already.
}

void TGLX11Context::PlatformDestroy() {
    // Unwatched first, so a later WM_DESTROY no longer reaches this context.
    UnwatchWindow();
    // A pbuffer context's drawable_ is its pbuffer, destroyed below, so only window drawables are
    // destroyed here.
    if (drawable_ && !pbuffer_) {
        XErrorTrap trap; // the window may already be gone with its parent
        glXDestroyWindow(Dpy(), drawable_);
    }
    bool failed = false;
    {
        XErrorTrap trap;
        glXDestroyContext(Dpy(), context_);
        // Only the context's destruction decides failure; the traps around the drawable and the
        // pbuffer swallow their errors.
        failed = trap.Failed();
    }
    if (pbuffer_) {
        XErrorTrap trap;
        glXDestroyPbuffer(Dpy(), pbuffer_);
        pbuffer_ = 0;
    }
    // All handles are cleared and the root released before the failure is thrown, so the object
    // ends without a context and the root count stays balanced.
    context_ = nullptr;
    drawable_ = 0;
    device_ = 0;
    config_id_ = 0;
    ReleaseRoot();
    if (failed) throw EGLContext("Delete context failed");
}

void TGLX11Context::PresentFrame() {
    // Swaps only for a window context whose config is double-buffered and whose flags ask for
    // double buffering; pbuffers are never swapped.
    if (!pbuffer_ && device_ && context_ && double_buffered_ &&
        ContextFlags().Contains(cfDoubleBuffered))
        glXSwapBuffers(Dpy(), drawable_);
}

void TGLX11Context::SetSwapInterval(int interval) {
    if (!GLCaps.WS_EXT_swap_control || !drawable_) return;
    // The EXT call sets the interval on this drawable; the MESA call takes no drawable.
    if (GLEntry.glXSwapIntervalEXT)
        GLEntry.glXSwapIntervalEXT(Dpy(), drawable_, interval);
    else if (GLEntry.glXSwapIntervalMESA)
        GLEntry.glXSwapIntervalMESA(unsigned(interval));
}

int TGLX11Context::SwapInterval() const {
    if (!GLCaps.WS_EXT_swap_control || !drawable_) return 0;
    // Without the MESA query the interval reads as 0, even after it was set through the EXT call.
    if (GLEntry.glXGetSwapIntervalMESA) return GLEntry.glXGetSwapIntervalMESA();
    return 0;
}

} // namespace vantor
