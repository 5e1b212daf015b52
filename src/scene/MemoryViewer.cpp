/*
 * Registers the two viewer classes with their published properties, and sizes and renders an
 * off-screen buffer. A size change destroys the buffer's context, and the next Render creates one
 * of Width x Height before drawing.
 */
#include "scene/MemoryViewer.h"

#include "platform/Properties.h"

namespace vantor {

const TClassInfo& TGLNonVisualViewer::StaticClass() {
    using V = TGLNonVisualViewer;
    static const TClassInfo info = DefineClass<V, TComponent>("TGLNonVisualViewer", [](TClassBuilder<V>& b) {
        b.Component("Camera", &V::Camera, &V::SetCamera);
        b.Integer("Width", &V::Width, &V::SetWidth).Default(256);
        b.Integer("Height", &V::Height, &V::SetHeight).Default(256);
        b.Event("BeforeRender", &V::BeforeRender);
        b.Event("PostRender", &V::PostRender);
        b.Event("AfterRender", &V::AfterRender);
        b.Object("Buffer", &V::Buffer);
    });
    return info;
}

const TClassInfo& TGLMemoryViewer::StaticClass() {
    static const TClassInfo info = DefineClass<TGLMemoryViewer, TGLNonVisualViewer>("TGLMemoryViewer");
    return info;
}

namespace {
const TClassRegistration registration(TGLMemoryViewer::StaticClass());
} // namespace

TGLNonVisualViewer::TGLNonVisualViewer(TComponent* owner)
    : TComponent(owner), buffer_(std::make_unique<TVantorBuffer>(this)) {
    // Buffer changes reach the viewer's virtual hooks; by default a structural change destroys the
    // context.
    buffer_->OnChange = [this](TObject*) { BufferChanged(); };
    buffer_->OnStructuralChange = [this](TObject*) { BufferStructureChanged(); };
    buffer_->ForwardRenderEvents(BeforeRender, PostRender, AfterRender);
}

TGLNonVisualViewer::~TGLNonVisualViewer() = default;

void TGLNonVisualViewer::SetWidth(int value) {
    // Sizes below 1 become 1, and an unchanged size keeps the context: SetWidth(0) on a width of 1
    // does nothing.
    if (value < 1) value = 1;
    if (value == width_) return;
    width_ = value;
    BufferStructureChanged();
}

void TGLNonVisualViewer::SetHeight(int value) {
    if (value < 1) value = 1;
    if (value == height_) return;
    height_ = value;
    BufferStructureChanged();
}

void TGLNonVisualViewer::CopyFrameToTexture(TGLSceneTexture* texture) {
    buffer_->CopyFrameToTexture(texture, 0, 0, width_, height_, 0, 0);
}

void TGLMemoryViewer::Render(TGLBaseSceneObject* base) {
    TVantorBuffer& buffer = *Buffer();
    // The viewport and context are set up only when there is no context, at the first Render or
    // after a size change.
    if (!buffer.HasContext()) {
        buffer.PlaceViewport(0, 0, Width(), Height());
        buffer.CreateContext(0, true);
    }
    buffer.RenderFrame(base);
}

} // namespace vantor
