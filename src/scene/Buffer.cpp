/*
 * Owns an OpenGL context and renders a scene into it through a camera, keeping the settings that
 * shape the pixel format and the per-frame GL state. CreateContext builds the context from these
 * settings and sets its initial state. RenderFrame attaches the buffer to the camera's scene for
 * each frame, sets state, clears, runs DrawScenePass (projection, view, lights, fog, the scene
 * tree), presents the frame and updates the timing figures. ReadFrame and CopyFrameToTexture read
 * the frame back. The rendering_ flag, set during creation and drawing, silences SignalChange and
 * makes RenderFrame and ReadFrame return early.
 */
#include "scene/Buffer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>

#include "context/GLCrossPlatform.h"
#include "context/OpenGL1x.h"
#include "context/XOpenGL.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneTexture.h"
#include "scene/ScopedValue.h"

namespace vantor {

// A separate, ownerless component that registers for the camera's free notification, so the buffer
// drops its camera pointer when that camera goes away.
class TVantorBuffer::TCameraWatch : public TComponent {
public:
    explicit TCameraWatch(TVantorBuffer& buffer) : TComponent(nullptr), buffer_(buffer) {}
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        // The base handling runs first. SetCamera(nullptr) then detaches the buffer from the scene
        // and unregisters this watch before camera_ is cleared.
        if (operation == opRemove && component == buffer_.camera_) buffer_.SetCamera(nullptr);
    }

private:
    TVantorBuffer& buffer_;
};

namespace {

// cdDefault and any depth not listed fall to 24 bits.
int ColorBits(TGLColorDepth depth) {
    switch (depth) {
    case cd8bits: return 8;
    case cd16bits: return 16;
    case cdFloat64bits: return 64;
    case cdFloat128bits: return 128;
    default: return 24;
    }
}

int DepthBits(TGLDepthPrecision precision) {
    switch (precision) {
    case dp16bits: return 16;
    case dp32bits: return 32;
    default: return 24;
    }
}

// Makes a context current for a scope.
class CurrentScope {
public:
    explicit CurrentScope(TGLContext& context) : context_(context) { context_.MakeCurrent(); }
    ~CurrentScope() { context_.ReleaseCurrent(); }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    TGLContext& context_;
};

} // namespace

const TClassInfo& TVantorBuffer::StaticClass() {
    using B = TVantorBuffer;
    // Built once, as a function-local static. Each Default value should match the field's initial
    // value in the class, or stored streams will leave out values that differ.
    static const TClassInfo info = DefineClass<B, TGLUpdateAbleObject>("TVantorBuffer", [](TClassBuilder<B>& b) {
        b.Boolean("FaceCulling", &B::FaceCulling, &B::SetFaceCulling).Default(true);
        b.Boolean("FogEnable", &B::FogEnable, &B::SetFogEnable).Default(false);
        b.Boolean("Lighting", &B::Lighting, &B::SetLighting).Default(true);
        b.Boolean("DepthTest", &B::DepthTest, &B::SetDepthTest).Default(true);
        b.Color("BackgroundColor", &B::BackgroundColor, &B::SetBackgroundColor).Default(clBtnFace);
        b.Object("AmbientColor", &B::AmbientColor);
        b.Enumeration("AntiAliasing", &B::AntiAliasing, &B::SetAntiAliasing)
            .Default(aaDefault);
        b.Enumeration("DepthPrecision", &B::DepthPrecision, &B::SetDepthPrecision)
            .Default(dpDefault);
        b.Enumeration("ColorDepth", &B::ColorDepth, &B::SetColorDepth)
            .Default(cdDefault);
        b.Set("ContextOptions", &B::ContextOptions, &B::SetContextOptions)
            .Default(TContextOptions{roDoubleBuffer, roRenderToWindow});
        b.Enumeration("ShadeModel", &B::ShadeModel, &B::SetShadeModel)
            .Default(smDefault);
        b.Object("FogEnvironment", &B::FogEnvironment)
            .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
                return !static_cast<const B*>(o)->FogEnvironment()->IsDefault();
            }));
        b.Integer("AccumBufferBits", &B::AccumBufferBits, &B::SetAccumBufferBits).Default(0);
    });
    return info;
}

TVantorBuffer::TVantorBuffer(TComponent* owner)
    : TGLUpdateAbleObject(owner),
      states_(std::make_unique<TGLStateCache>()),
      ambient_color_(std::make_unique<TGLColor>(this, clrGray20)),
      fog_environment_(std::make_unique<TGLFogEnvironment>(this)),
      camera_watch_(std::make_unique<TCameraWatch>(*this)) {
    // Starts the frame rate, frame count and first-frame counter at zero, so the first rendered
    // frame sets the timing base.
    ResetFrameCounter();
}

TVantorBuffer::~TVantorBuffer() {
    // The owner may be half gone already: it hears of nothing from here on.
    OnChange = nullptr;
    // Both handlers are cleared before SetCamera and DestroyContext, because those can call
    // SignalChange or detach from a scene, and the owner must not hear of it.
    OnStructuralChange = nullptr;
    // Unregisters the watch from the camera while camera_watch_ is still alive; members are
    // destroyed only after this body.
    SetCamera(nullptr);
    DestroyContext();
}

void TVantorBuffer::SetFogEnvironment(const TGLFogEnvironment& value) {
    fog_environment_->Assign(&value);
    SignalChange(this);
}

void TVantorBuffer::SetCamera(TGLCamera* camera) {
    if (camera == camera_) return;
    // The old camera's scene forgets this buffer and the watch stops listening before the pointer
    // is dropped.
    if (camera_) {
        if (camera_->Scene()) camera_->Scene()->DetachBuffer(this);
        camera_->RemoveFreeNotification(camera_watch_.get());
        camera_ = nullptr;
    }
    // A camera with no scene is not adopted: camera_ stays null. Invalidating its transform makes
    // the next WorldTransform call recompute it.
    if (camera && camera->Scene()) {
        camera_ = camera;
        camera_->FreeNotification(camera_watch_.get());
        camera_->InvalidateTransform();
    }
    SignalChange(this);
}

void TVantorBuffer::ResetFrameCounter() {
    frame_rate_ = 0;
    frames_drawn_ = 0;
    first_frame_counter_ = 0;
}

void TVantorBuffer::SignalChange(TObject*) {
    // Silent while rendering_ is set, so state changes made during creation or a frame do not
    // trigger a new render.
    if (!rendering_ && OnChange) OnChange(this);
}

void TVantorBuffer::ForwardRenderEvents(TNotifyEvent& before, TNotifyEvent& post,
                                        TNotifyEvent& after) {
    auto forward = [](TNotifyEvent& target) {
        // Captures target by reference, so later assignments to the caller's events take effect.
        // Those events must outlive this buffer.
        return [&target](TObject* sender) {
            if (target) target(sender);
        };
    };
    BeforeRender = forward(before);
    PostRender = forward(post);
    AfterRender = forward(after);
}

void TVantorBuffer::NotifyStructuralChange() {
    if (OnStructuralChange) OnStructuralChange(this);
}

bool TVantorBuffer::OwnerDesigning() const {
    auto* component = dynamic_cast<TComponent*>(Owner());
    // False when the owner is missing or is not a TComponent.
    return component && component->ComponentState().Contains(csDesigning);
}

void TVantorBuffer::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TVantorBuffer*>(source);
    // Anything other than a TVantorBuffer is handed to the base class.
    if (!other) return TGLUpdateAbleObject::Assign(source);
    face_culling_ = other->face_culling_;
    fog_enable_ = other->fog_enable_;
    lighting_ = other->lighting_;
    depth_test_ = other->depth_test_;
    background_color_ = other->background_color_;
    background_alpha_ = other->background_alpha_;
    ambient_color_->SetSilently(other->ambient_color_->Color());
    shade_model_ = other->shade_model_;
    fog_environment_->Assign(other->fog_environment_.get());
    // Computed before the copies below, while the old values are still present. Only the fields
    // that FillContextRequest turns into a pixel format need a new context.
    const bool restructure = anti_aliasing_ != other->anti_aliasing_ ||
                             depth_precision_ != other->depth_precision_ ||
                             color_depth_ != other->color_depth_ ||
                             context_options_ != other->context_options_ ||
                             accum_buffer_bits_ != other->accum_buffer_bits_;
    anti_aliasing_ = other->anti_aliasing_;
    depth_precision_ = other->depth_precision_;
    color_depth_ = other->color_depth_;
    context_options_ = other->context_options_;
    accum_buffer_bits_ = other->accum_buffer_bits_;
    if (restructure) NotifyStructuralChange();
    SignalChange(this);
}

// ---- Modelview stack -------------------------------------------------------------------------

void TVantorBuffer::PushModelView(const TMat4& m) {
    // Saves the current matrix; PopModelView restores it in last-in, first-out order.
    model_view_stack_.push_back(model_view_);
    model_view_ = m;
}

void TVantorBuffer::PopModelView() {
    Assert(!model_view_stack_.empty(), kVantorUnit, "Unbalanced PopModelViewMatrix");
    model_view_ = model_view_stack_.back();
    model_view_stack_.pop_back();
}

// ---- Context ---------------------------------------------------------------------------------

void TVantorBuffer::FillContextRequest(TGLContext& context) {
    TGLContextFlags flags;
    if (context_options_.Contains(roDoubleBuffer)) flags.Include(cfDoubleBuffered);
    if (context_options_.Contains(roStereo)) flags.Include(cfStereo);
    context.SetContextFlags(flags);
    // roNoColorBuffer asks for no colour bits at all. Otherwise, for example, cd16bits asks for
    // 16.
    context.SetColorBitCount(context_options_.Contains(roNoColorBuffer) ? 0 : ColorBits(color_depth_));
    context.SetDepthBitCount(DepthBits(depth_precision_));
    context.SetStencilBitCount(context_options_.Contains(roStencilBuffer) ? 8 : 0);
    context.SetAlphaBitCount(context_options_.Contains(roDestinationAlpha) ? 8 : 0);
    context.SetAccumBitCount(accum_buffer_bits_);
    context.SetAuxBufferCount(0);
    context.SetAntialias(anti_aliasing_);
    // Runs last, so the handler can override any of the requested values.
    if (OnPrepareContext) OnPrepareContext(this);
}

void TVantorBuffer::CreateContext(TGLDevice device, bool offscreen) {
    DestroyContext();
    // While creation runs, SignalChange stays silent, and a render or read started from
    // OnPrepareContext returns at once.
    TScopedValue<bool> rendering(rendering_, true);
    std::unique_ptr<TGLContext> context = ContextManager() ? ContextManager()->NewContext() : nullptr;
    if (!context) throw Exception("Failed to create RenderingContext.");
    FillContextRequest(*context);
    // An offscreen context takes its size from the current viewport, so Resize before creating one
    // sets that size.
    if (offscreen)
        context->CreateOffscreen(device, viewport_.Width, viewport_.Height);
    else
        context->CreateForDevice(device);
    {
        // If the version check throws, the local unique_ptr still owns the context and frees it
        // after this scope releases it. After the move, the scope's reference still names the same
        // object, now held by context_.
        CurrentScope current(*context);
        if (!GLCaps.Version_1_1) throw EOpenGLError("Need at least OpenGL version 1.1");
        context_ = std::move(context);
        glViewport(0, 0, viewport_.Width, viewport_.Height);
        SetupContextState();
        // Alpha is 1 here; RenderFrame sets the clear colour again with background_alpha_ for
        // every frame.
        const TVec4 bg = WinColorToVec4(background_color_, 1);
        glClearColor(bg.x, bg.y, bg.z, bg.w);
    }
}

void TVantorBuffer::DestroyContext() {
    if (!context_) return;
    // The scene is told before the context is freed.
    if (camera_ && camera_->Scene()) camera_->Scene()->DetachBuffer(this);
    context_.reset();
}

void TVantorBuffer::ForceCap(TGLCapability cap, bool on) {
    if (on) {
        states_->EnableCap(cap);
        // Updates the state cache and also issues the GL call itself.
        glEnable(kCapabilityEnums[cap]);
    } else {
        states_->DisableCap(cap);
        glDisable(kCapabilityEnums[cap]);
    }
}

void TVantorBuffer::SetupContextState() {
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient_color_->ColorData());
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, context_options_.Contains(roTwoSideLighting) ? 1 : 0);
    ForceCap(capNormalize, true);
    ForceCap(capDepthTest, depth_test_);
    ForceCap(capCullFace, face_culling_);
    ForceCap(capLighting, lighting_);
    ForceCap(capFog, fog_enable_);
    GLint redBits = 0;
    glGetIntegerv(GL_RED_BITS, &redBits);
    // Dithering is turned on only for shallow colour buffers, for example a 16-bit format with 5
    // red bits. With 8 or more red bits it is off.
    ForceCap(capDither, redBits < 8);
    glDepthFunc(GL_LESS);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    switch (shade_model_) {
    case smDefault:
    case smSmooth: glShadeModel(GL_SMOOTH); break;
    case smFlat: glShadeModel(GL_FLAT); break;
    default: Assert(false, kVantorUnit);
    }
}

// ---- Frames ----------------------------------------------------------------------------------

void TVantorBuffer::Resize(int width, int height) {
    // Clamped to at least 1; for example, Resize(0, 480) gives a 1 x 480 viewport. Without a
    // context the size is only stored.
    viewport_.Width = width < 1 ? 1 : width;
    viewport_.Height = height < 1 ? 1 : height;
    if (context_) {
        CurrentScope current(*context_);
        glViewport(0, 0, viewport_.Width, viewport_.Height);
    }
}

void TVantorBuffer::PlaceViewport(int left, int top, int width, int height) {
    // Unlike Resize, this neither clamps nor calls glViewport; it signals a change instead.
    viewport_ = {left, top, width, height};
    SignalChange(this);
}

void TVantorBuffer::ClearFrame() {
    // The depth buffer is always cleared. Colour is cleared unless either no-colour option is set,
    // and stencil only when a stencil buffer was requested.
    GLbitfield mask = GL_DEPTH_BUFFER_BIT;
    if (!context_options_.Contains(roNoColorBuffer) && !context_options_.Contains(roNoColorBufferClear))
        mask |= GL_COLOR_BUFFER_BIT;
    if (context_options_.Contains(roStencilBuffer)) mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
}

void TVantorBuffer::RenderFrame(TGLBaseSceneObject* base) {
    // Returns for a nested call made during a frame or creation, and when there is no context.
    if (rendering_ || !context_) return;
    const TVec4 bg = WinColorToVec4(background_color_, background_alpha_);
    const std::int64_t t0 = PerformanceCounter();
    // The camera's world transform is brought up to date and the buffer attached to its scene
    // before the context is made current.
    if (camera_ && camera_->Scene()) {
        camera_->WorldTransform();
        camera_->Scene()->AttachBuffer(this);
    }
    {
        TScopedValue<bool> rendering(rendering_, true);
        CurrentScope current(*context_);
        // The frame rate is averaged over every frame since the last ResetFrameCounter.
        if (frames_drawn_ == 0) first_frame_counter_ = PerformanceCounter();
        render_dpi_ = 96;
        DrainGLErrors();
        SetupContextState();
        glClearColor(bg.x, bg.y, bg.z, bg.w);
        ClearFrame();
        RaiseOnGLError();
        DrawScenePass(viewport_, render_dpi_, base, rpRender);
        RaiseOnGLError();
        // With roNoSwapBuffers nothing is presented, and SelectFrameReadBuffer then reads the draw
        // buffer instead of the front one.
        last_frame_presented_ = !context_options_.Contains(roNoSwapBuffers);
        if (last_frame_presented_) context_->PresentFrame();
        ++frames_drawn_;
        const std::int64_t t1 = PerformanceCounter();
        const double frequency = double(PerformanceFrequency());
        last_frame_time_ = float(double(t1 - t0) / frequency);
        // Guards against division by zero. For example, 120 frames over 2,000,000 ticks at a
        // frequency of 1,000,000 give 60 frames per second. last_frame_time_ is in seconds.
        if (t1 - first_frame_counter_ > 0)
            frame_rate_ = float(frames_drawn_ * frequency / double(t1 - first_frame_counter_));
        RaiseOnGLError();
    }
    // Called after rendering_ is cleared and the context released, so the handler may render again
    // or read the frame.
    if (AfterRender && !OwnerDesigning()) AfterRender(this);
}

void TVantorBuffer::SetupProjectionAndView(const TRectangle& viewport, int dpi, const TPickRect* pick) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (pick) {
        GLint vp[4] = {viewport_.Left, viewport_.Top, viewport_.Width, viewport_.Height};
        // The pick centre's y is flipped from window rows to GL's bottom-up rows. For example,
        // pick x 10..20 and y 30..40 with a height of 480 give centre (15, 445) and size 10 x 10.
        gluPickMatrix((pick->Left + pick->Right) / 2,
                      viewport_.Height - (pick->Top + pick->Bottom) / 2,
                      std::abs(pick->Right - pick->Left), std::abs(pick->Bottom - pick->Top), vp);
    }
    // base_projection_ keeps the projection without the camera's part: the identity, or the pick
    // matrix only.
    glGetFloatv(GL_PROJECTION_MATRIX, base_projection_.data());
    if (camera_) {
        camera_->ApplyProjection(viewport, viewport_.Width, viewport_.Height, dpi);
        glGetFloatv(GL_PROJECTION_MATRIX, projection_.data());
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (camera_) {
        if (camera_->Scene()) camera_->Scene()->SetCurrentCamera(camera_);
        camera_->ApplyView();
        camera_world_position_ = camera_->WorldPosition();
    }
    glGetFloatv(GL_MODELVIEW_MATRIX, view_.data());
    // Object transforms pushed during the pass start from the camera's view.
    model_view_ = view_;
}

void TVantorBuffer::DrawScenePass(const TRectangle& viewport, int dpi, TGLBaseSceneObject* base,
                                  TRenderPass pass) {
    // Entries left over from an earlier pass that threw are discarded.
    model_view_stack_.clear();
    SetupProjectionAndView(viewport, dpi, nullptr);
    TexCoordDispatch.MapTexCoordsNull();
    TexCoordDispatch.MapTexCoordsMain();
    if (OnViewerBeforeRender) OnViewerBeforeRender(this);
    if (BeforeRender && !OwnerDesigning()) BeforeRender(this);
    if (camera_ && camera_->Scene()) {
        TVantor* scene = camera_->Scene();
        // If the query writes nothing, 8 is used.
        GLint maxLights = 8;
        glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
        scene->ApplySceneLights(maxLights);
        if (fog_enable_) {
            glEnable(GL_FOG);
            fog_environment_->ApplyFog();
        } else {
            glDisable(GL_FOG);
        }
        scene->RenderTree(*this, viewport.Width, viewport.Height, pass, base);
    }
    if (PostRender && !OwnerDesigning()) PostRender(this);
    // Unbalanced pushes are discarded and model_view_ is reset before the assertion is raised, so
    // the next pass starts clean.
    if (!model_view_stack_.empty()) {
        model_view_stack_.clear();
        model_view_ = view_;
        RaiseAssertion(kVantorUnit, "Unbalance Push/PopModelViewMatrix.");
    }
}

TRGBAImage TVantorBuffer::ReadFrame() {
    // An empty image is returned while rendering, without a context, or for a degenerate viewport.
    if (!context_ || rendering_ || viewport_.Width < 1 || viewport_.Height < 1) return {};
    CurrentScope current(*context_);
    SelectFrameReadBuffer();
    // Four bytes per pixel; pack alignment 1 keeps the rows tight, matching this size.
    std::vector<std::uint8_t> pixels(std::size_t(viewport_.Width) * viewport_.Height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, viewport_.Width, viewport_.Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    RaiseOnGLError();
    // glReadPixels delivers rows from the bottom up, hence FromBottomUp.
    return TRGBAImage::FromBottomUp(viewport_.Width, viewport_.Height, pixels.data());
}

void TVantorBuffer::SelectFrameReadBuffer() {
    // After a presented frame on a double-buffered context with an output device, the image has
    // been swapped to the front buffer. Otherwise it is still in the current draw buffer. GL_BACK
    // is the value used if the query writes nothing.
    const bool swapped = last_frame_presented_ && context_->OutputDevice() != 0 &&
                         context_->ContextFlags().Contains(cfDoubleBuffered);
    GLint readBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &readBuffer);
    glReadBuffer(swapped ? GL_FRONT : GLenum(readBuffer));
}

void TVantorBuffer::CopyFrameToTexture(TGLSceneTexture* texture, int xSrc, int ySrc, int width,
                                       int height, int xDest, int yDest, GLenum target,
                                       bool fullCopy) {
    if (!context_ || texture == nullptr || width < 1 || height < 1) return;
    CurrentScope current(*context_);
    if (target == 0) target = texture->ImageTextureTarget();
    // A cube map face is copied to its own target but bound through GL_TEXTURE_CUBE_MAP.
    const GLenum bindTarget = target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X &&
                                      target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z
                                  ? GLenum(GL_TEXTURE_CUBE_MAP)
                                  : target;
    // Checked before PreparedName, so a texture without a name yet gets a full upload that
    // allocates its storage.
    const bool isNew = !texture->HasTextureName();
    states_->BindTextureCached(0, bindTarget, texture->PreparedName());
    SelectFrameReadBuffer();
    // A new texture or a full copy goes through client memory and uploads the whole image.
    // Otherwise glCopyTexSubImage2D copies into the existing storage at (xDest, yDest).
    if (isNew || fullCopy) {
        std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(xSrc, ySrc, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (!texture->UsesMipmaps()) {
            glTexImage2D(target, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        } else if (GLCaps.SGIS_generate_mipmap && target == GL_TEXTURE_2D) {
            glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, 1);
            glTexImage2D(target, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        } else {
            gluBuild2DMipmaps(target, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        // Puts the unpack alignment back to GL's default of 4 for later uploads.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    } else {
        glCopyTexSubImage2D(target, 0, xDest, yDest, xSrc, ySrc, width, height);
    }
    DrainGLErrors();
}

} // namespace vantor
