/*
 * Exercises the GLX context on an X server: creation for a window or a pbuffer, the choice of
 * frame-buffer config from the requested depth, stencil, accumulation, alpha, antialiasing and
 * colour bits, nested activation, sharing, error reporting and the release of contexts when their
 * windows go. ConfigValue reads back any attribute of the config a context chose, by looking that
 * config up again by its id. The process defines its own glXCreatePbuffer, which forwards to the
 * library's but can first leave a GL error pending, so that the error path of pbuffer creation can
 * be driven. Tests that set the injection flag must clear it before the next creation.
 */
#include "context/GLX11Context.h"
#include "context/OpenGL1x.h"
#include "support/GLTestSupport.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

// glXCreatePbuffer of this process, which can be told to leave an OpenGL error pending on the
// context current at the time, as a failing call during the creation of a buffer would.
namespace {
// Read by the glXCreatePbuffer below on every call; it stays set until a test clears it, so any
// later pbuffer would also leave an error.
bool g_pbufferLeavesGLError = false;
}

extern "C" GLXPbuffer glXCreatePbuffer(Display* display, GLXFBConfig config, const int* attributes) {
    using TCreate = GLXPbuffer (*)(Display*, GLXFBConfig, const int*);
    // RTLD_NEXT finds the next definition after this one in the lookup order, so the call reaches
    // the library's function and not this one again; the static resolves it once.
    static const auto real = reinterpret_cast<TCreate>(dlsym(RTLD_NEXT, "glXCreatePbuffer"));
    // The error lands on whatever context is current when the pbuffer is made, and the creation
    // code is expected to notice it afterwards.
    if (g_pbufferLeavesGLError) glEnable(0x7FFF);  // GL_INVALID_ENUM
    return real(display, config, attributes);
}

namespace vantor::test {
namespace {

using ContextGL = GLTest;

TGLX11Context& X11(TGLContext& context) { return dynamic_cast<TGLX11Context&>(context); }

int ConfigValue(TGLContext& context, int attribute) {
    Display* display = XDisplay::Get();
    // An attribute list of one key and value, ended by None, asking for exactly the context's own
    // config.
    const int wanted[] = {GLX_FBCONFIG_ID, X11(context).FrameBufferConfigId(), None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
    // An id names one config, so any other count means the id was not found.
    EXPECT_EQ(count, 1);
    int value = -1;
    // value stays -1 when the id matched nothing, which no expectation below accepts.
    if (count > 0) glXGetFBConfigAttrib(display, configs[0], attribute, &value);
    if (configs) XFree(configs);
    return value;
}

TEST_F(ContextGL, WindowAndOffscreenContextsAreCreatedMadeCurrentAndReleased) {
    auto window_context = NewContext(24, {cfDoubleBuffered});
    TTestWindow window(64, 48, &X11(*window_context));
    window_context->CreateForDevice(window.Handle());
    auto offscreen = NewOffscreenContext(32, 16);

    EXPECT_TRUE(window_context->HasPlatformContext());
    EXPECT_EQ(window_context->OutputDevice(), window.Handle());
    // A context that has joined nothing shares only with itself.
    EXPECT_EQ(window_context->ShareGroup(), std::vector<TGLContext*>{window_context.get()});
    EXPECT_EQ(window_context->RasterizerKind(), rkSoftware); // llvmpipe
    EXPECT_EQ(offscreen->RasterizerKind(), rkSoftware);
    EXPECT_NE(X11(*offscreen).PbufferHandle(), 0u);
    EXPECT_EQ(ConfigValue(*window_context, GLX_DOUBLEBUFFER), 1);

    window_context->MakeCurrent();
    // Activations nest: the second MakeCurrent raises the depth to 2, so the first ReleaseCurrent
    // leaves the context current with depth 1 and only the second clears it.
    window_context->MakeCurrent();
    EXPECT_EQ(ActiveGLContext(), window_context.get());
    EXPECT_EQ(glXGetCurrentContext(), X11(*window_context).RenderingContextHandle());
    EXPECT_TRUE(GLCaps.Version_1_1);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    window_context->PresentFrame();
    window_context->ReleaseCurrent();
    EXPECT_EQ(window_context->ActivationDepth(), 1);
    window_context->ReleaseCurrent();
    EXPECT_EQ(ActiveGLContext(), nullptr);
    EXPECT_EQ(glXGetCurrentContext(), nullptr);

    {
        // TCurrent keeps the context current for the block and releases it at the closing brace.
        TCurrent current(*offscreen);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        offscreen->PresentFrame(); // nothing to swap off-screen
        auto pixels = ReadPixelsRGBA(32, 16);
        // A red clear gives 255 in the first byte and 0 in the second of the first RGBA pixel.
        EXPECT_EQ(pixels[0], 255);
        EXPECT_EQ(pixels[1], 0);
        EXPECT_EQ(glXGetCurrentDrawable(), X11(*offscreen).PbufferHandle());
    }

    int created = ContextManager()->CreatedContextCount();
    offscreen->ReleaseContext();
    EXPECT_FALSE(offscreen->HasPlatformContext());
    EXPECT_EQ(offscreen->RasterizerKind(), rkUnknown);
    // ReleaseContext takes the context off the manager's count and resets its rasterizer kind to
    // unknown.
    EXPECT_EQ(ContextManager()->CreatedContextCount(), created - 1);
    // A released context can be created again.
    offscreen->CreateOffscreen(0, 8, 8);
    EXPECT_TRUE(offscreen->HasPlatformContext());
}

TEST_F(ContextGL, WindowContextDrawsWhatItPresents) {
    auto context = NewContext(24, {cfDoubleBuffered});
    TTestWindow window(40, 30, &X11(*context));
    context->CreateForDevice(window.Handle());
    TCurrent current(*context);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    context->PresentFrame();
    // Waits until the GL rendering has finished, so the X server's copy of the window holds the
    // presented frame when XGetImage reads it.
    glXWaitGL();
    XImage* image = XGetImage(XDisplay::Get(), window.Handle(), 0, 0, 40, 30, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    unsigned long pixel = XGetPixel(image, 20, 15);
    XDestroyImage(image);
    // Masking keeps only the 24 colour bits, so the pure blue clear must read as 0x0000FF whatever
    // the byte above them holds.
    EXPECT_EQ(pixel & 0xFFFFFF, 0x0000FFu);
}

TEST_F(ContextGL, ContextOnDefaultVisualWindowTakesThatVisualsConfig) {
    // The context cannot pick the visual of a window it did not create, so it must take the config
    // that matches the window's visual.
    TTestWindow window(16, 16); // default visual: not chosen for the request
    auto context = NewContext(32, {cfDoubleBuffered});
    context->CreateForDevice(window.Handle());
    XWindowAttributes attributes{};
    XGetWindowAttributes(XDisplay::Get(), window.Handle(), &attributes);
    EXPECT_EQ(static_cast<unsigned long>(ConfigValue(*context, GLX_VISUAL_ID)),
              XVisualIDFromVisual(attributes.visual));
    // 32 depth bits do not exist for this visual: the fallback ends on its 24.
    EXPECT_EQ(ConfigValue(*context, GLX_DEPTH_SIZE), 24);
}

TEST_F(ContextGL, ConfigChoiceHonoursTheRequest) {
    struct Row {
        const char* name;
        int depth;
        int stencil;
        TGLAntiAliasing aa;
        int wantDepth;
        int wantSampleBuffers;
        int wantStencil;
    };
    const Row rows[] = {
        {"deepest depth", 32, 0, aaDefault, 32, 0, 0},
        {"depth 24", 24, 0, aaDefault, 24, 0, 0},
        {"depth 16", 16, 0, aaDefault, 16, 0, 0},
        {"stencil", 24, 8, aaDefault, 24, 0, 8},
        {"multisampled", 24, 0, aa4x, 24, 1, 0},
        {"explicitly none", 24, 0, aaNone, 24, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto context = NewContext(row.depth, {cfDoubleBuffered});
        context->SetStencilBitCount(row.stencil);
        context->SetAntialias(row.aa);
        TTestWindow window(8, 8, &X11(*context));
        context->CreateForDevice(window.Handle());
        EXPECT_EQ(ConfigValue(*context, GLX_DEPTH_SIZE), row.wantDepth);
        EXPECT_EQ(ConfigValue(*context, GLX_SAMPLE_BUFFERS), row.wantSampleBuffers);
        EXPECT_EQ(ConfigValue(*context, GLX_STENCIL_SIZE), row.wantStencil);
        EXPECT_EQ(ConfigValue(*context, GLX_RED_SIZE), 8); // not the 10-bit configs
        EXPECT_EQ(ConfigValue(*context, GLX_CONFIG_CAVEAT), GLX_NONE);
        // The attribute list passed to GLX ends in 0, the None terminator.
        EXPECT_EQ(X11(*context).IntAttributes().back(), 0);
        TCurrent current(*context);
        GLint depthBits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        // GL itself must report the same depth as the chosen config.
        EXPECT_EQ(depthBits, row.wantDepth);
    }
}

TEST_F(ContextGL, AccumulationBuffersFallBackToUnacceleratedConfigs) {
    auto context = NewContext(24, {cfDoubleBuffered});
    context->SetAccumBitCount(64);
    TTestWindow window(8, 8, &X11(*context));
    context->CreateForDevice(window.Handle());
    // No accelerated config offers 64 accumulation bits, so the choice falls back to a slow one
    // with at least 16 bits per channel.
    EXPECT_EQ(ConfigValue(*context, GLX_CONFIG_CAVEAT), GLX_SLOW_CONFIG);
    EXPECT_GE(ConfigValue(*context, GLX_ACCUM_RED_SIZE), 16);
    EXPECT_EQ(context->RasterizerKind(), rkSoftware);
    // The last attempt asks without the acceleration attribute.
    const auto& attributes = X11(*context).IntAttributes();
    // Steps over key and value pairs and leaves out the closing terminator, so only keys are
    // compared.
    for (size_t i = 0; i + 1 < attributes.size(); i += 2) EXPECT_NE(attributes[i], GLX_CONFIG_CAVEAT);
}

TEST_F(ContextGL, OffscreenContextsAvoidSingleBufferedAlphaConfigs) {
    auto context = NewContext(24, {});
    context->SetAlphaBitCount(8);
    context->CreateOffscreen(0, 16, 16);
    // A double-buffered config is chosen although none was requested.
    EXPECT_EQ(ConfigValue(*context, GLX_DOUBLEBUFFER), 1);
    EXPECT_GE(ConfigValue(*context, GLX_ALPHA_SIZE), 8);
    TCurrent current(*context);
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    // An alpha of 0.5 is stored as 127.5 of 255, so either 127 or 128 is accepted.
    EXPECT_NEAR(ReadPixelsRGBA(16, 16)[3], 128, 1);
}

TEST_F(ContextGL, SwapControlIsAbsentUnderTheVirtualFrameBuffer) {
    auto context = NewContext(24, {cfDoubleBuffered});
    TTestWindow window(8, 8, &X11(*context));
    context->CreateForDevice(window.Handle());
    TCurrent current(*context);
    EXPECT_FALSE(GLCaps.WS_EXT_swap_control);
    X11(*context).SetSwapInterval(1); // does nothing, crashes nothing
    // Where the swap-control extension is absent, the interval stays at 0.
    EXPECT_EQ(X11(*context).SwapInterval(), 0);
    EXPECT_TRUE(GLCaps.WS_ARB_pbuffer);
    EXPECT_TRUE(GLCaps.WS_ARB_pixel_format);
    EXPECT_TRUE(GLCaps.WS_ARB_multisample);
    EXPECT_TRUE(GLCaps.ARB_multitexture);
    // The last discovered pixel format is the config of the context that ran discovery.
    EXPECT_EQ(LastDiscoveredPixelFormat(), X11(*context).FrameBufferConfigId());
}

TEST_F(ContextGL, OffscreenCreationRaisesAnOpenGLErrorLeftPending) {
    auto keepRoot = NewOffscreenContext(4, 4);  // the error lands on the shared root context
    auto context = NewContext(24, {});
    g_pbufferLeavesGLError = true;
    try {
        context->CreateOffscreen(0, 8, 8);
        ADD_FAILURE() << "no error";
    } catch (const EOpenGLError& e) {
        // The pending error is turned into an EOpenGLError with the GL error's text.
        EXPECT_STREQ(e.what(), "invalid enumerant");
    }
    g_pbufferLeavesGLError = false;
    // The failed creation leaves no platform context behind.
    EXPECT_FALSE(context->HasPlatformContext());
    // Nothing is left pending for the next one.
    context->CreateOffscreen(0, 8, 8);
    // The retry succeeds with the injection off, so nothing stayed pending from the first attempt.
    EXPECT_TRUE(context->HasPlatformContext());
}

TEST_F(ContextGL, CreationErrors) {
    auto context = NewOffscreenContext(8, 8);
    try {
        // A second creation on a context that already has one is refused.
        context->CreateOffscreen(0, 8, 8);
        FAIL();
    } catch (const EGLContext& e) {
        EXPECT_STREQ(e.what(), "Context already created");
    }

    auto huge = NewContext(24, {});
    try {
        huge->CreateOffscreen(0, 100000, 100000);
        FAIL();
    } catch (const Exception& e) {
        // No pbuffer can be made at this size, and the context is left without a platform context.
        EXPECT_STREQ(e.what(), "Unabled to create pbuffer.");
    }
    EXPECT_FALSE(huge->HasPlatformContext());

    auto impossible = NewContext(24, {});
    impossible->SetAuxBufferCount(64);
    try {
        // No config has 64 auxiliary buffers.
        impossible->CreateOffscreen(0, 8, 8);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Format not supported for pbuffer operation.");
    }

    auto no_window = NewContext();
    try {
        no_window->CreateForDevice(0x7FFFFFF0); // not a window
        FAIL();
    } catch (const EOSError& e) {
        // rfind from position 0 tests whether the message starts with the prefix.
        EXPECT_EQ(std::string(e.what()).rfind("OS Error : ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(no_window->HasPlatformContext());
    // The failed window creation leaves no window under watch.
    EXPECT_EQ(WatchedWindowCount(), 0);
}

TEST_F(ContextGL, ActivationOfAContextWhoseWindowIsGoneFails) {
    auto context = NewContext(24, {cfDoubleBuffered});
    TTestWindow window(8, 8, &X11(*context));
    context->CreateForDevice(window.Handle());
    window.Destroy(false); // behind the context's back
    try {
        context->MakeCurrent();
        FAIL();
    } catch (const EGLContext& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Context activation failed: ", 0), 0u) << e.what();
        // The message carries more than one part, separated by ", ".
        EXPECT_NE(std::string(e.what()).find(", "), std::string::npos);
    }
    EXPECT_EQ(context->ActivationDepth(), 0);
    // The failed activation leaves no context current and the depth at 0.
    EXPECT_EQ(ActiveGLContext(), nullptr);

    // It can still be released, and its names deleted.
    auto other = NewOffscreenContext(4, 4);
    TGLListHandle list;
    {
        TCurrent current(*other);
        list.AllocateName();
    }
    // Joining puts the two contexts in one group, so releasing the offscreen one hands its handles
    // to the context without a window.
    other->JoinShareGroup(context.get());
    other->ReleaseContext(); // the list moves to the context without window
    ASSERT_EQ(list.OwnerContext(), context.get());
    context->ReleaseContext();
    EXPECT_FALSE(context->HasPlatformContext());
    // The list's name is deleted even though the context's window is gone.
    EXPECT_EQ(list.GLName(), 0u);
}

TEST_F(ContextGL, SharingWithAnotherKindOfContextIsRefused) {
    auto context = NewOffscreenContext(8, 8);
    TPlainContext plain;
    try {
        context->JoinShareGroup(&plain);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Incompatible contexts");
    }
    // The refused join leaves the group as it was.
    EXPECT_EQ(context->ShareGroup().size(), 1u);
}

TEST_F(ContextGL, OpenGLErrorsAreRaisedWithTheirText) {
    auto context = NewOffscreenContext(8, 8);
    TCurrent current(*context);
    // 0x1234 is not a capability glEnable accepts, so it leaves the "invalid enumerant" error
    // checked below.
    glEnable(0x1234);
    glPopMatrix(); // stack underflow, drained with the first
    try {
        RaiseOnGLError();
        FAIL();
    } catch (const EOpenGLError& e) {
        EXPECT_STREQ(e.what(), "invalid enumerant");
    }
    // RaiseOnGLError drains the remaining pending errors as well as raising the first.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glEnable(0x1234);
    // Discards pending errors without throwing.
    DrainGLErrors();
    EXPECT_NO_THROW(RaiseOnGLError());
}


TEST_F(ContextGL, DestroyingAParentWindowReleasesTheContextsBelowIt) {
    TTestWindow form(64, 64);
    auto inner = NewContext(24, {cfDoubleBuffered});
    auto own = NewContext(24, {cfDoubleBuffered});
    TTestWindow viewer(32, 32, &X11(*inner), form.Handle());
    TTestWindow nested(8, 8, &X11(*own), viewer.Handle());
    inner->CreateForDevice(viewer.Handle());
    own->CreateForDevice(nested.Handle());
    // Both windows that carry contexts are watched; form carries none.
    EXPECT_EQ(WatchedWindowCount(), 2);

    // The window's own destruction is its owner's business.
    Application().NotifyDestroy(viewer.Handle());
    EXPECT_TRUE(inner->HasPlatformContext());
    // Notifying the viewer's destruction releases the contexts on windows below it, but not the
    // one on the viewer itself.
    EXPECT_FALSE(own->HasPlatformContext()); // below the destroyed window
    EXPECT_EQ(WatchedWindowCount(), 1);

    form.Destroy(); // tells the hooks first, while the windows still exist
    EXPECT_FALSE(inner->HasPlatformContext());
    EXPECT_EQ(WatchedWindowCount(), 0);
}


TEST_F(ContextGL, FloatColorAsksForFloatConfigs) {
    Display* display = XDisplay::Get();
    const int floatConfigs[] = {GLX_RENDER_TYPE, GLX_RGBA_FLOAT_BIT_ARB, GLX_DRAWABLE_TYPE,
                                GLX_PBUFFER_BIT, None};
    int count = 0;
    // Probes whether the server offers any float RGBA config that can draw to a pbuffer.
    if (GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), floatConfigs, &count))
        XFree(configs);
    auto context = NewContext(0, {});
    // 128 colour bits asks for a floating-point config.
    context->SetColorBitCount(128);
    if (count == 0) {
        // The software rasterizer offers none, although the server names the extension.
        EXPECT_THROW(
            {
                try {
                    context->CreateOffscreen(0, 4, 4);
                } catch (const Exception& e) {
                    EXPECT_STREQ(e.what(), "Format not supported for pbuffer operation.");
                    // The message is checked here and the exception rethrown, so EXPECT_THROW
                    // still sees it leave the block.
                    throw;
                }
            },
            Exception);
        return;
    }
    context->CreateOffscreen(0, 4, 4);
    // The chosen config's render type includes the float RGBA bit.
    EXPECT_EQ(ConfigValue(*context, GLX_RENDER_TYPE) & GLX_RGBA_FLOAT_BIT_ARB,
              GLX_RGBA_FLOAT_BIT_ARB);
}


TEST_F(ContextGL, OffscreenContextsNeedPixelBuffers) {
    auto context = NewContext(24, {});
    X11(*context).ChooseWindowVisual(); // discovery has just run: the flags stand as they are
    // Set after the visual is chosen, so creation sees a window system without pixel buffers.
    GLCaps.WS_ARB_pbuffer = false;      // as on a window system without pixel buffers
    try {
        context->CreateOffscreen(0, 4, 4);
        ADD_FAILURE() << "created";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "WGL_ARB_pbuffer support required.");
    }
    // Set back before the second attempt, which then succeeds on the same context.
    GLCaps.WS_ARB_pbuffer = true;
    EXPECT_FALSE(context->HasPlatformContext());
    context->CreateOffscreen(0, 4, 4);
    EXPECT_TRUE(context->HasPlatformContext());
}

} // namespace
} // namespace vantor::test
