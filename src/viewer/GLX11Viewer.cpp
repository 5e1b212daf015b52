/*
 * Implements the scene viewer: it registers its published properties, creates its buffer at
 * construction and routes the buffer's change, structure-change and before-render events back to
 * itself. Before the X window exists, a throwaway context request picks the window's visual and a
 * matching colormap. Once the window exists, the buffer's context is created on it, and it is torn
 * down again before the window goes. Each paint renders one frame through the buffer, and the swap
 * interval is set from VSync just before that frame.
 */
#include "viewer/GLX11Viewer.h"

#include "context/GLX11Context.h"
#include "context/OpenGL1x.h"
#include "math/VectorGeometry.h"

#include <X11/Xlib.h>

#include <cmath>

namespace vantor {

const TClassInfo& TVantorViewer::StaticClass() {
    using V = TVantorViewer;
    static const TClassInfo info = DefineClass<V, TWinControl>("TVantorViewer", [](TClassBuilder<V>& b) {
        b.Redeclare("Width").Default(100);
        b.Redeclare("Height").Default(100);
        b.Component("Camera", &V::Camera, &V::SetCamera);
        b.Enumeration("VSync", &V::VSync, &V::SetVSync).Default(vsmNoSync);
        b.Event("BeforeRender", &V::BeforeRender);
        b.Event("PostRender", &V::PostRender);
        b.Event("AfterRender", &V::AfterRender);
        b.Object("Buffer", &V::Buffer);
        // The camera's focal length seen through the viewer's size: nothing without a camera.
        b.Single("FieldOfView", &V::FieldOfView, &V::SetFieldOfView)
            .Stored(std::function<bool(const TObject*)>(
                [](const TObject* o) { return static_cast<const V*>(o)->Camera() != nullptr; }));
    });
    return info;
}

namespace {
// A namespace-scope object registers the class while the program loads.
const TClassRegistration registration(TVantorViewer::StaticClass());
} // namespace

TVantorViewer::TVantorViewer(TComponent* owner)
    : TWinControl(owner), gl_available_(LoadOpenGLLibraries()) {
    SetBounds(Left(), Top(), 100, 100);
    buffer_ = std::make_unique<TVantorBuffer>(this);
    // This event makes ApplyVSync run before each frame the buffer renders.
    buffer_->OnViewerBeforeRender = [this](TObject*) { ApplyVSync(); };
    buffer_->OnChange = [this](TObject*) { BufferChanged(); };
    buffer_->OnStructuralChange = [this](TObject*) { BufferStructureChanged(); };
    buffer_->ForwardRenderEvents(BeforeRender, PostRender, AfterRender);
}

TVantorViewer::~TVantorViewer() {
    // The context goes with the window, before it.
    DestroyHandle();
    // The callbacks capture this. They are cleared so that nothing the buffer fires while it is
    // freed can reach the dying viewer.
    buffer_->OnChange = nullptr;
    buffer_->OnStructuralChange = nullptr;
    buffer_->OnViewerBeforeRender = nullptr;
    buffer_.reset();
    // The colormap is freed last, after the window that used it is gone.
    FreeColormap();
}

// ---- Field of view -------------------------------------------------------------------------

float TVantorViewer::FieldOfView() const {
    const TGLCamera* camera = Camera();
    // A focal length of 0 would divide by zero in the formula below.
    if (!camera || camera->FocalLength() == 0) return 0;
    const float d = float(Width() < Height() ? Width() : Height());
    // For example, with a smaller side of 100 and a focal length of 50: 2·atan(50/50) = 90
    // degrees.
    return RadiansToDegrees(2 * std::atan((d / 2) / camera->FocalLength()));
}

void TVantorViewer::SetFieldOfView(float degrees) {
    TGLCamera* camera = Camera();
    if (!camera) return;
    const float d = float(Width() < Height() ? Width() : Height());
    // This is the inverse of FieldOfView: 90 degrees on a smaller side of 100 gives 100 / (2·tan
    // 45°) = 50.
    camera->SetFocalLength(d / (2 * std::tan(DegreesToRadians(degrees) / 2)));
}

// ---- Window ----------------------------------------------------------------------------------

void TVantorViewer::ChooseVisual() {
    visual_ = nullptr;
    depth_ = 0;
    if (!gl_available_) return;
    // The request exists only to choose a visual, and the unique_ptr frees it when the function
    // returns.
    std::unique_ptr<TGLContext> request = ContextManager() ? ContextManager()->NewContext() : nullptr;
    auto* x11 = dynamic_cast<TGLX11Context*>(request.get());
    if (!x11) return;
    buffer_->FillContextRequest(*x11);
    const TGLXVisual chosen = x11->ChooseWindowVisual();
    if (!chosen.visual) return;
    visual_ = chosen.visual;
    depth_ = chosen.depth;
    // The existing colormap is kept while the chosen visual stays the same.
    if (chosen.visualId != visual_id_ || !colormap_) {
        FreeColormap();
        Display* display = XDisplay::Get();
        colormap_ = XCreateColormap(display, XDisplay::Root(), static_cast<Visual*>(visual_), AllocNone);
        visual_id_ = chosen.visualId;
    }
}

void TVantorViewer::FreeColormap() {
    // X is called only while the display is still open.
    if (colormap_ && XDisplay::IsOpen()) XFreeColormap(XDisplay::Get(), colormap_);
    colormap_ = 0;
    visual_id_ = 0;
}

void TVantorViewer::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    // Asked again for the background of an existing window: the visual stays the window's.
    if (!HandleAllocated()) ChooseVisual();
    if (!gl_available_) return;
    params.opaque = true;
    params.visual = visual_;
    params.depth = depth_;
    params.colormap = colormap_;
}

void TVantorViewer::CreateWnd() {
    TWinControl::CreateWnd();
    if (!gl_available_) return;
    // The viewport is sized before the context is created on the window.
    buffer_->Resize(Width(), Height());
    own_device_context_ = Handle();
    try {
        buffer_->CreateContext(own_device_context_, false);
    } catch (const std::exception& e) {
        // The window stays, without a context: paints then draw nothing.
        Application().HandleException(e);
    }
}

void TVantorViewer::DestroyWnd() {
    buffer_->DestroyContext();
    own_device_context_ = 0;
    TWinControl::DestroyWnd();
}

void TVantorViewer::Loaded() {
    TWinControl::Loaded();
    // The context exists before the first paint.
    HandleNeeded();
}

void TVantorViewer::Resize() {
    TWinControl::Resize();
    if (buffer_) buffer_->Resize(ClientWidth(), ClientHeight());
}

// ---- Messages --------------------------------------------------------------------------------

void TVantorViewer::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_PAINT:
        PaintFrame();
        message.Result = 0;
        break;
    case WM_ERASEBKGND:
        // With OpenGL, the erase is reported as done without drawing, so only the rendered frame
        // fills the window.
        if (gl_available_)
            message.Result = 1;
        else
            TWinControl::WndProc(message);
        break;
    default:
        TWinControl::WndProc(message);
        break;
    }
}

void TVantorViewer::PaintFrame() {
    if (!HandleAllocated() || !Showing()) return;
    const TPoint origin = ClientToScreen({0, 0});
    if (origin != last_screen_origin_ && buffer_->HasContext()) {
        // The window moved: its size is handled again.
        Application().PostMessage(Handle(), WM_SIZE, SIZE_RESTORED,
                                  intptr_t(Width()) | (intptr_t(Height()) << 16));
    }
    last_screen_origin_ = origin;
    if (!gl_available_) {
        // An empty control: the platform paints its background.
        TMessage paint;
        paint.Window = Handle();
        paint.Msg = WM_PAINT;
        TWinControl::WndProc(paint);
        return;
    }
    // Windows with a zero width or height skip rendering.
    if (Width() > 0 && Height() > 0) buffer_->RenderFrame(nullptr);
}

void TVantorViewer::BufferChanged() {
    // Changes made while a frame is rendering do not ask for another paint.
    if (!buffer_->Rendering()) Invalidate();
}

// Recreating the window runs CreateParams again, which chooses a new visual for the new pixel
// format.
void TVantorViewer::BufferStructureChanged() { RecreateWnd(); }

void TVantorViewer::ApplyVSync() {
    auto* context = dynamic_cast<TGLX11Context*>(buffer_->RenderingContext());
    if (!context || !GLCaps.WS_EXT_swap_control) return;
    const int wanted = vsync_ == vsmSync ? 1 : 0;
    // The interval is written only when it differs from what the context already has.
    if (context->SwapInterval() != wanted) context->SetSwapInterval(wanted);
}

} // namespace vantor
