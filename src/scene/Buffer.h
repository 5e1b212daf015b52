#pragma once
// The scene buffer: turns a scene, seen through one camera, into the pixels of one rendering
// context. It holds the drawing options, creates and destroys the context and its state cache,
// sets up projection and view from its camera, draws whole frames, counts frame rates and tells
// its owner (a viewer) when a redraw or a new context is needed.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "context/GLContext.h"
#include "context/GLState.h"
#include "math/VectorGeometry.h"
#include "platform/EnumInfo.h"
#include "platform/Properties.h"
#include "scene/Camera.h"
#include "scene/Fog.h"
#include "scene/GLColor.h"
#include "scene/GLMisc.h"
#include "scene/Picking.h"
#include "scene/RGBAImage.h"
#include "scene/RenderContextInfo.h"

namespace vantor {

class TGLBaseSceneObject;
class TGLSceneTexture;

VANTOR_ENUM(TContextOption, std::uint8_t, roDoubleBuffer, roStencilBuffer, roRenderToWindow,
    roTwoSideLighting, roStereo, roDestinationAlpha, roNoColorBuffer, roNoColorBufferClear, roNoSwapBuffers);
using TContextOptions = TSet<TContextOption>;

VANTOR_ENUM(TGLDepthPrecision, std::uint8_t, dpDefault, dp16bits, dp24bits, dp32bits);
VANTOR_ENUM(TGLColorDepth, std::uint8_t, cdDefault, cd8bits, cd16bits, cd24bits, cdFloat64bits,
    cdFloat128bits);
VANTOR_ENUM(TGLShadeModel, std::uint8_t, smDefault, smSmooth, smFlat);

// A pick rectangle in window pixels, y downwards.
struct TPickRect {
    int Left, Top, Right, Bottom;
};

class TVantorBuffer : public TGLUpdateAbleObject {
public:
    VANTOR_CLASS(TVantorBuffer)

    // The owner is the viewer component that shows the buffer (or none).
    explicit TVantorBuffer(TComponent* owner);
    ~TVantorBuffer() override;

    TGLStateCache& States() { return *states_; }
    bool Rendering() const { return rendering_; }
    TGLContext* RenderingContext() const { return context_.get(); }

    // ---- Matrices of the last setup ----
    const TMat4& ProjectionTransform() const { return projection_; }
    const TMat4& BaseProjectionTransform() const { return base_projection_; }
    // The modelview right after the camera was applied (the bottom of the modelview stack).
    const TMat4& ViewTransform() const { return view_; }
    // The current top of the modelview stack: the view, or what a camera-invariant object pushed.
    TMat4& ModelViewMatrix() { return model_view_; }
    void PushModelView(const TMat4& m);
    void PopModelView();
    int ModelViewStackDepth() const { return static_cast<int>(model_view_stack_.size()); }
    const TVec4& CameraWorldPosition() const { return camera_world_position_; }
    const TRectangle& Viewport() const { return viewport_; }
    int RenderDpi() const { return render_dpi_; }
    void SetRenderDpi(int dpi) { render_dpi_ = dpi; }

    // ---- Options ----
    bool FaceCulling() const { return face_culling_; }
    void SetFaceCulling(bool value) { StoreAndSignal(face_culling_, value); }
    bool FogEnable() const { return fog_enable_; }
    void SetFogEnable(bool value) { StoreAndSignal(fog_enable_, value); }
    bool Lighting() const { return lighting_; }
    void SetLighting(bool value) { StoreAndSignal(lighting_, value); }
    bool DepthTest() const { return depth_test_; }
    void SetDepthTest(bool value) { StoreAndSignal(depth_test_, value); }
    TColor BackgroundColor() const { return background_color_; }
    void SetBackgroundColor(TColor value) { StoreAndSignal(background_color_, value); }
    float BackgroundAlpha() const { return background_alpha_; }
    void SetBackgroundAlpha(float value) { StoreAndSignal(background_alpha_, value); }
    TGLColor* AmbientColor() const { return ambient_color_.get(); }
    void SetAmbientColor(const TGLColor& value) { ambient_color_->Assign(&value); }
    TGLShadeModel ShadeModel() const { return shade_model_; }
    void SetShadeModel(TGLShadeModel value) { StoreAndSignal(shade_model_, value); }
    TGLFogEnvironment* FogEnvironment() const { return fog_environment_.get(); }
    void SetFogEnvironment(const TGLFogEnvironment& value);

    // Changing these needs a new context (OnStructuralChange).
    TGLAntiAliasing AntiAliasing() const { return anti_aliasing_; }
    void SetAntiAliasing(TGLAntiAliasing value) { StoreAndRestructure(anti_aliasing_, value); }
    TGLDepthPrecision DepthPrecision() const { return depth_precision_; }
    void SetDepthPrecision(TGLDepthPrecision value) { StoreAndRestructure(depth_precision_, value); }
    TGLColorDepth ColorDepth() const { return color_depth_; }
    void SetColorDepth(TGLColorDepth value) { StoreAndRestructure(color_depth_, value); }
    TContextOptions ContextOptions() const { return context_options_; }
    void SetContextOptions(TContextOptions value) { StoreAndRestructure(context_options_, value); }
    int AccumBufferBits() const { return accum_buffer_bits_; }
    void SetAccumBufferBits(int value) { StoreAndRestructure(accum_buffer_bits_, value); }

    // The camera whose scene is drawn; not owned. A camera that belongs to no scene is refused.
    TGLCamera* Camera() const { return camera_; }
    void SetCamera(TGLCamera* camera);

    // ---- Frame statistics ----
    int FramesDrawn() const { return frames_drawn_; }
    float FrameRate() const { return frame_rate_; }
    std::int64_t FirstFrameCounter() const { return first_frame_counter_; }
    float LastFrameTime() const { return last_frame_time_; }
    void ResetFrameCounter();

    // ---- Context ----
    // Creates the rendering context for a window (or an off-screen one of the viewport's size).
    void CreateContext(TGLDevice device, bool offscreen);
    void DestroyContext();
    bool HasContext() const { return context_ != nullptr; }
    // The request sent to a new context, from the options.
    void FillContextRequest(TGLContext& context);
    // Capabilities, light model, depth function and shade model of a fresh context or frame.
    void SetupContextState();

    // ---- Frames ----
    void Resize(int width, int height);
    void PlaceViewport(int left, int top, int width, int height);
    void RenderFrame(TGLBaseSceneObject* base = nullptr);
    void Render() { RenderFrame(nullptr); }
    void SetupProjectionAndView(const TRectangle& viewport, int dpi, const TPickRect* pick = nullptr);
    void DrawScenePass(const TRectangle& viewport, int dpi, TGLBaseSceneObject* base,
                       TRenderPass pass);
    void ClearFrame();

    // The pixels of the last frame, top row first (an empty image without a context or frame).
    TRGBAImage ReadFrame();
    // Copies the width x height block at (xSrc, ySrc) of the last frame into the texture at
    // (xDest, yDest) of target (a cube-map face, or 0 for the image's own target). A new texture,
    // or a full copy, gets the block as its whole image (with mipmaps when its filter wants them).
    void CopyFrameToTexture(TGLSceneTexture* texture, int xSrc, int ySrc, int width, int height,
                            int xDest, int yDest, GLenum target = 0, bool fullCopy = false);

    // ---- Picking and screen/world conversion (BufferPicking.cpp) ----
    // The objects drawn inside the rectangle, by a selection-mode pass sized for about
    // expectedObjects hits; nothing without a camera or a context.
    void CollectHits(const TPickRect& rect, TGLPickList* list, int expectedObjects);
    // A new list ordered by nearest depth, owned by the caller.
    std::unique_ptr<TGLPickList> HitListAt(const TPickRect& rect, int expectedObjects);
    // The nearest object under the window pixel (y downwards), or none.
    TGLBaseSceneObject* ObjectAtPoint(int x, int y);
    // The world point of a window point (y upwards, z the depth 0 .. 1) through the matrices of
    // the last setup; the point itself without a camera.
    TVec3 WindowToWorld(const TVec3& p) const;
    TVec4 WindowToWorldPoint(const TVec3& p) const;
    // From the eye through the window point, not normalised (w = 0).
    TVec4 WindowToRay(const TVec3& p) const;
    // Where the ray through the window point meets the plane (point w = 1); false without a
    // camera, for a parallel plane or one behind the eye.
    bool WindowRayHitsPlane(const TVec3& p, const TVec4& planePoint, const TVec4& planeNormal,
                            TVec4& point) const;
    // The same for the plane Z = z; the point's w is 0 afterwards whatever the answer.
    bool WindowToZPlane(const TVec3& p, TVec4& point, float z) const;

    // ---- Change signalling ----
    // Tells OnChange that a redraw is needed (not while a frame is drawn).
    void SignalChange(TObject* sender) override;
    void NotifyStructuralChange();

    // From another buffer: every published option (not the camera or the events).
    void Assign(const TPersistent* source) override;

    // Hands BeforeRender, PostRender and AfterRender on to the owning viewer's events of those
    // names, which must outlive the buffer's frames.
    void ForwardRenderEvents(TNotifyEvent& before, TNotifyEvent& post, TNotifyEvent& after);

    TNotifyEvent OnChange;
    TNotifyEvent OnStructuralChange;
    TNotifyEvent OnPrepareContext;
    TNotifyEvent BeforeRender;
    TNotifyEvent OnViewerBeforeRender;
    TNotifyEvent PostRender;
    TNotifyEvent AfterRender;
    TDirectRenderEvent InitiateRendering;
    TDirectRenderEvent WrapUpRendering;

private:
    template <class V> void StoreAndSignal(V& field, V value) {
        if (field == value) return;
        field = value;
        SignalChange(this);
    }
    template <class V> void StoreAndRestructure(V& field, V value) {
        if (field == value) return;
        field = value;
        NotifyStructuralChange();
    }
    // Makes the buffer that holds the last frame the one read from.
    void SelectFrameReadBuffer();
    // Sets a capability through the cache and directly, so that both agree.
    void ForceCap(TGLCapability cap, bool on);
    bool OwnerDesigning() const;
    class TCameraWatch;

    std::unique_ptr<TGLStateCache> states_;
    bool rendering_ = false;
    std::unique_ptr<TGLContext> context_;
    TMat4 projection_ = Mat4Identity;
    TMat4 view_ = Mat4Identity;
    TMat4 model_view_ = Mat4Identity;
    std::vector<TMat4> model_view_stack_;
    TMat4 base_projection_ = Mat4Identity;
    TVec4 camera_world_position_{0, 0, 0, 1};
    TRectangle viewport_{0, 0, 0, 0};
    bool face_culling_ = true;
    bool fog_enable_ = false;
    bool lighting_ = true;
    bool depth_test_ = true;
    TColor background_color_ = clBtnFace;
    float background_alpha_ = 1;
    std::unique_ptr<TGLColor> ambient_color_;
    TGLAntiAliasing anti_aliasing_ = aaDefault;
    TGLDepthPrecision depth_precision_ = dpDefault;
    TGLColorDepth color_depth_ = cdDefault;
    TContextOptions context_options_{roDoubleBuffer, roRenderToWindow};
    TGLShadeModel shade_model_ = smDefault;
    int render_dpi_ = 96;
    std::unique_ptr<TGLFogEnvironment> fog_environment_;
    int accum_buffer_bits_ = 0;
    TGLCamera* camera_ = nullptr;
    // Hears of the camera's destruction and clears the reference.
    std::unique_ptr<TCameraWatch> camera_watch_;
    int frames_drawn_ = 0;
    float frame_rate_ = 0;
    std::int64_t first_frame_counter_ = 0;
    float last_frame_time_ = 0;
    bool last_frame_presented_ = false;
};

} // namespace vantor
