/*
 * Creates OpenGL contexts through EGL's surfaceless platform, each drawing into its own pixel
 * buffer. A counted root context is the share partner of every context. AcquireRoot creates it for
 * its first user and ReleaseRoot destroys it when the count returns to zero. Creation runs in a
 * fixed order: acquire the root, make it current briefly for discovery, choose a config, then
 * create the pbuffer and a context that shares with the root. Any failure along the way releases
 * the root again, and destruction releases it last.
 */
#include "context/GLEGLContext.h"

#include "context/OpenGL1x.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vantor {

namespace {

// The engine's exception class of the same name hides EGL's handle type (and EGL_NO_CONTEXT,
// which casts to it) in this namespace.
using TEGLContextHandle = ::EGLContext;
constexpr TEGLContextHandle kNoContext = nullptr;

// eglGetError returns and clears the pending error, so this must run right after the failing call
// and before any other EGL call; the code prints as zero-padded hex of at least four digits.
std::string EGLErrorText(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", unsigned(eglGetError()));
    return std::string(what) + " (EGL error " + code + ")";
}

// ---- the root context --------------------------------------------------------------------------

// The display of the surfaceless platform and the hidden context every other one shares with. It
// lives while anything uses it: each created context, and each context being created.
struct TRootContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    TEGLContextHandle context = kNoContext;
    int configId = 0;
    int users = 0;
    std::string renderer;
};

TRootContext& Root() {
    static TRootContext root;
    return root;
}

// The compatibility profile keeps the fixed-function calls of OpenGL 1.x available; both the root
// and every pbuffer context are created with it.
const EGLint kContextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};

// Each failure throws EGLContext. Once the display is initialised, the fail lambda terminates it
// before throwing, and Root() is written only after the context exists, so a failed attempt leaves
// the root empty.
void CreateRoot() {
    TRootContext& root = Root();
    if (!LoadOpenGLLibraries()) RaiseLastOSError();
    if (!HasExtensionToken("EGL_MESA_platform_surfaceless", eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS)))
        throw EGLContext("No X display, and EGL offers no surfaceless platform to draw off-screen");
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        throw EGLContext(EGLErrorText("Cannot initialise EGL's surfaceless platform"));
    // The text is built before eglTerminate, which would otherwise replace the pending EGL error.
    const auto fail = [display](const char* what) {
        const std::string text = EGLErrorText(what);
        eglTerminate(display);
        throw EGLContext(text);
    };
    if (!eglBindAPI(EGL_OPENGL_API)) fail("EGL offers no desktop OpenGL");
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1)
        fail("no EGL configuration for the root context");
    TEGLContextHandle context = eglCreateContext(display, config, kNoContext, kContextAttributes);
    if (context == kNoContext) fail("cannot create the root OpenGL context");
    root.display = display;
    root.context = context;
    eglGetConfigAttrib(display, config, EGL_CONFIG_ID, &root.configId);
}

// The root plays the part of a bootstrap context: its failure is reported as such.
void AcquireRoot() {
    TRootContext& root = Root();
    // The user count grows only after creation succeeded, so a failed acquire has nothing to give
    // back; callers therefore acquire before their try block.
    if (root.context == kNoContext) {
        try {
            CreateRoot();
        } catch (const Exception& e) {
            // Any engine exception from creation, EGL ones included, is rewrapped under the
            // bootstrap prefix, with \r\n separating it from the cause.
            throw Exception(std::string("Unable to create legacy context\r\n") + e.what());
        }
    }
    ++root.users;
}

void ReleaseRoot() {
    TRootContext& root = Root();
    // The count drops before the test, so each AcquireRoot must be matched by exactly one
    // ReleaseRoot.
    if (--root.users > 0 || root.context == kNoContext) return;
    // The display stays initialised: terminating it unloads the driver, whose allocations for the
    // life of the process then show as leaks of an unknown module; the next root initialises the
    // same display again.
    eglDestroyContext(root.display, root.context);
    // Resetting also drops the display, config id and renderer, so the next AcquireRoot rebuilds
    // them all through CreateRoot.
    root = TRootContext{};
}

// What EGL offers an off-screen context: pixel buffers of any config, multisampling through the
// config, no swap control (nothing is swapped).
void ReadEGLWindowSystemInfo() {
    // These flags are fixed rather than queried: pbuffers and pixel formats are always reported
    // present, and swap control is off because nothing is ever presented.
    TGLCapabilityFlags& caps = GLCaps;
    caps.WS_ARB_multisample = true;
    caps.WS_EXT_swap_control = false;
    caps.WS_ARB_buffer_region = false;
    caps.WS_ARB_extensions_string = true;
    caps.WS_ARB_pbuffer = true;
    caps.WS_ARB_pixel_format = true;
    caps.WS_ATI_pixel_format_float = false;
}

// Makes the root current without a surface for the duration, restoring what was current before.
class TRootActivation {
public:
    // The current context and surfaces are captured before the switch, so activations can nest; if
    // the switch throws, the destructor never runs and nothing is restored.
    TRootActivation()
        : context_(eglGetCurrentContext()), draw_(eglGetCurrentSurface(EGL_DRAW)),
          read_(eglGetCurrentSurface(EGL_READ)) {
        if (!eglMakeCurrent(Root().display, EGL_NO_SURFACE, EGL_NO_SURFACE, Root().context))
            throw EGLContext(EGLErrorText("Cannot make the root OpenGL context current"));
    }
    ~TRootActivation() {
        // When nothing was current before, it unbinds, so the root never stays current after
        // discovery.
        if (context_ != kNoContext)
            eglMakeCurrent(Root().display, draw_, read_, context_);
        else
            eglMakeCurrent(Root().display, EGL_NO_SURFACE, EGL_NO_SURFACE, kNoContext);
    }
    TRootActivation(const TRootActivation&) = delete;
    TRootActivation& operator=(const TRootActivation&) = delete;

private:
    TEGLContextHandle context_;
    EGLSurface draw_;
    EGLSurface read_;
};

// Needs an acquired root. It records the renderer string that PlatformCreateOffscreen tests for a
// software rasterizer, then drops the OpenGL errors discovery left while the root is still
// current.
void Discover() {
    TRootActivation active;
    Root().renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    DiscoverOnActivation(Root().configId, ReadEGLWindowSystemInfo);
    DrainGLErrors();
}

// A failed query leaves the value at 0, so an unreadable attribute reads as 0.
int ConfigAttrib(EGLConfig config, EGLint attribute) {
    EGLint value = 0;
    eglGetConfigAttrib(Root().display, config, attribute, &value);
    return value;
}

} // namespace

// ---- TGLEGLContext -----------------------------------------------------------------------------

TGLEGLContext::TGLEGLContext() = default;

TGLEGLContext::~TGLEGLContext() { ReleaseContextQuietly(); }

std::unique_ptr<TGLContext> TGLEGLContext::CreateInstance() { return std::make_unique<TGLEGLContext>(); }

// Builds an attribute/value list without the EGL_NONE terminator, which best appends on each ask,
// so pairs can be replaced between asks. It then relaxes the request in order: multisampling,
// depth, colour; each relaxation stays in force for the later steps.
void* TGLEGLContext::ChooseConfig() {
    std::vector<EGLint> attributes = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                      EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER};
    // Only even positions hold attributes: an existing one gets its value replaced and a new one
    // is appended as a pair, so no attribute appears twice.
    const auto set = [&attributes](EGLint attribute, EGLint value) {
        for (std::size_t i = 0; i < attributes.size(); i += 2)
            if (attributes[i] == attribute) {
                attributes[i + 1] = value;
                return;
            }
        attributes.insert(attributes.end(), {attribute, value});
    };
    const auto setColor = [&set](int colorBits) {
        const int channel = ColorChannelBits(colorBits);
        for (EGLint attribute : {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE}) set(attribute, channel);
    };
    setColor(ColorBitCount());
    if (AlphaBitCount() > 0) set(EGL_ALPHA_SIZE, AlphaBitCount());
    set(EGL_DEPTH_SIZE, DepthBitCount());
    if (StencilBitCount() > 0) set(EGL_STENCIL_SIZE, StencilBitCount());
    // aaDefault and aaNone both mean no sample buffers; modes ordered up to aa2xHQ ask for 2
    // samples, later ones for 4.
    const bool multisample = Antialias() != aaDefault && Antialias() != aaNone;
    set(EGL_SAMPLE_BUFFERS, multisample ? 1 : 0);
    set(EGL_SAMPLES, !multisample ? 0 : Antialias() <= aa2xHQ ? 2 : 4);

    // EGL ranks deeper colour first: prefer the channel size asked for, then the depth closest to
    // the one asked for, keeping EGL's order otherwise.
    const auto best = [&]() -> EGLConfig {
        std::vector<EGLint> list = attributes;
        list.push_back(EGL_NONE);
        EGLint count = 0;
        // The first call, with no array, only counts the matches; the second fills the array, and
        // the resize trims it if fewer came back.
        if (!eglChooseConfig(Root().display, list.data(), nullptr, 0, &count) || count < 1) return nullptr;
        std::vector<EGLConfig> configs(std::size_t(count), nullptr);
        eglChooseConfig(Root().display, list.data(), configs.data(), count, &count);
        configs.resize(std::size_t(std::max(count, 0)));
        const int wantColor = ColorChannelBits(ColorBitCount()) * 3;
        // Pairs compare colour distance first, then depth distance. With wantColor 24 and depth 24
        // asked, 8-bit channels at depth 32 key (0, 8) and beat 10-bit channels at depth 24, keyed
        // (6, 0). With wantColor 0 only depth counts.
        const auto key = [&](EGLConfig c) {
            const int rgb = ConfigAttrib(c, EGL_RED_SIZE) + ConfigAttrib(c, EGL_GREEN_SIZE) + ConfigAttrib(c, EGL_BLUE_SIZE);
            return std::pair(wantColor ? std::abs(rgb - wantColor) : 0,
                             std::abs(ConfigAttrib(c, EGL_DEPTH_SIZE) - DepthBitCount()));
        };
        // min_element returns the first of equal keys, which keeps EGL's order among ties.
        const auto found = std::min_element(configs.begin(), configs.end(),
                                            [&key](EGLConfig a, EGLConfig b) { return key(a) < key(b); });
        return found == configs.end() ? nullptr : *found;
    };
    EGLConfig config = best();
    if (!config && multisample) {
        set(EGL_SAMPLE_BUFFERS, 0);
        set(EGL_SAMPLES, 0);
        config = best();
    }
    // Smaller depths are tried only while nothing fits and only below the request: 32 tries 24
    // then 16, 24 tries just 16, and 16 tries neither.
    for (int depth : {24, 16}) {
        if (config || DepthBitCount() <= depth) continue;
        set(EGL_DEPTH_SIZE, depth);
        config = best();
    }
    // Colour falls to the 16-bit request only when more than 23 bits were asked for; the earlier
    // depth and multisampling fallbacks stay in force.
    if (!config && ColorBitCount() > 23) {
        setColor(16);
        config = best();
    }
    return config;
}

// A window context needs the X display, so this always throws.
void TGLEGLContext::PlatformCreate(TGLDevice) {
    throw EGLContext("No X display: an EGL context draws off-screen only, not to a window");
}

// AcquireRoot stays outside the try: if it throws there is no count to give back, while anything
// thrown later releases the root exactly once.
void TGLEGLContext::PlatformCreateOffscreen(TGLDevice, int width, int height) {
    AcquireRoot();
    try {
        Discover();
        EGLDisplay display = Root().display;
        EGLConfig config = ChooseConfig();
        if (!config) throw Exception("Format not supported for pbuffer operation.");
        const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_LARGEST_PBUFFER, EGL_FALSE, EGL_NONE};
        // A zero or negative size skips eglCreatePbufferSurface and fails like a refused creation;
        // with EGL_LARGEST_PBUFFER false, creation fails rather than return a smaller buffer.
        EGLSurface surface = width > 0 && height > 0 ? eglCreatePbufferSurface(display, config, size) : EGL_NO_SURFACE;
        if (surface == EGL_NO_SURFACE) throw Exception("Unabled to create pbuffer.");
        // Sharing with the root puts every context's display lists and textures in one name space,
        // which PlatformShareLists relies on.
        TEGLContextHandle context = eglCreateContext(display, config, Root().context, kContextAttributes);
        if (context == kNoContext) {
            eglDestroySurface(display, surface);
            throw Exception("Unabled to create pbuffer's RC.");
        }
        // The members are set only after every step succeeded, so a failure leaves
        // HasPlatformContext false.
        SetRasterizerKind(IsSoftwareRenderer(Root().renderer) ? rkSoftware : rkHardware);
        ForgetDiscoveredPixelFormat();
        context_ = context;
        surface_ = surface;
        config_id_ = ConfigAttrib(config, EGL_CONFIG_ID);
    } catch (...) {
        ReleaseRoot();
        throw;
    }
}

void TGLEGLContext::PlatformActivate() {
    if (!eglMakeCurrent(Root().display, surface_, surface_, context_)) {
        // The code is read before the unbinding call, which would reset the pending EGL error;
        // unbinding leaves nothing current behind the exception.
        const EGLint code = eglGetError();
        eglMakeCurrent(Root().display, EGL_NO_SURFACE, EGL_NO_SURFACE, kNoContext);
        throw EGLContext(FormatActivationError(uint32_t(code), "EGL refused to make the context current"));
    }
    // ReadEGLWindowSystemInfo is handed on to fill the window-system flags of discovery.
    DiscoverOnActivation(config_id_, ReadEGLWindowSystemInfo);
}

void TGLEGLContext::PlatformDeactivate() {
    if (!eglMakeCurrent(Root().display, EGL_NO_SURFACE, EGL_NO_SURFACE, kNoContext))
        throw Exception("Context deactivation failed");
}

void TGLEGLContext::PlatformShareLists(TGLContext* other) {
    if (!dynamic_cast<TGLEGLContext*>(other)) throw Exception("Incompatible contexts");
    // Both were created sharing with the root context: their name spaces are one already.
}

// The handles are cleared and the root released before a failed destruction is reported, so the
// object ends without a context and the root count stays balanced. The result of eglDestroySurface
// is not checked.
void TGLEGLContext::PlatformDestroy() {
    EGLDisplay display = Root().display;
    eglDestroySurface(display, surface_);
    const bool failed = !eglDestroyContext(display, context_);
    context_ = nullptr;
    surface_ = nullptr;
    config_id_ = 0;
    ReleaseRoot();
    if (failed) throw EGLContext("Delete context failed");
}

} // namespace vantor
