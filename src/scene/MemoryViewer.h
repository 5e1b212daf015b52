#pragma once
// Viewers without a window: a component that owns a buffer and draws it on demand, and the one
// that draws into an off-screen surface of its own size.

#include <memory>

#include "scene/Buffer.h"

namespace vantor {

class TGLSceneTexture;

class TGLNonVisualViewer : public TComponent {
public:
    VANTOR_CLASS(TGLNonVisualViewer)

    explicit TGLNonVisualViewer(TComponent* owner);
    ~TGLNonVisualViewer() override;

    TVantorBuffer* Buffer() const { return buffer_.get(); }
    // Takes over the settings of the given buffer.
    void SetBuffer(const TVantorBuffer& value) { buffer_->Assign(&value); }
    TGLCamera* Camera() const { return buffer_->Camera(); }
    void SetCamera(TGLCamera* camera) { buffer_->SetCamera(camera); }
    // At least 1; a change needs a new context of the new size.
    int Width() const { return width_; }
    void SetWidth(int value);
    int Height() const { return height_; }
    void SetHeight(int value);

    virtual void Render(TGLBaseSceneObject* base = nullptr) = 0;
    // Copies the whole Width x Height frame into the texture.
    virtual void CopyFrameToTexture(TGLSceneTexture* texture);
    // The pixels of the last frame, top row first.
    TRGBAImage ReadFrame() { return buffer_->ReadFrame(); }

    TNotifyEvent BeforeRender;
    TNotifyEvent PostRender;
    TNotifyEvent AfterRender;

protected:
    virtual void BufferChanged() {}
    virtual void BufferStructureChanged() { buffer_->DestroyContext(); }

private:
    std::unique_ptr<TVantorBuffer> buffer_;
    int width_ = 256;
    int height_ = 256;
};

// Draws into an off-screen context of Width x Height pixels.
class TGLMemoryViewer : public TGLNonVisualViewer {
public:
    VANTOR_CLASS(TGLMemoryViewer)
    using TGLNonVisualViewer::TGLNonVisualViewer;

    void Render(TGLBaseSceneObject* base = nullptr) override;
};

} // namespace vantor
