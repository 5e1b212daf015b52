#pragma once
// The scene viewer: a windowed control that shows a scene. It owns one scene buffer, creates the
// buffer's rendering context on its X window (created with the visual of the context's
// frame-buffer config), keeps the buffer's viewport equal to its client size and renders a frame
// whenever the window is painted.

#include "platform/Control.h"
#include "platform/EnumInfo.h"
#include "scene/Buffer.h"

#include <cstdint>
#include <memory>

namespace vantor {

inline constexpr const char* kGLX11ViewerUnit = "GLX11Viewer";

VANTOR_ENUM(TVSyncMode, std::uint8_t, vsmSync, vsmNoSync);


class TVantorViewer : public TWinControl {
public:
    VANTOR_CLASS(TVantorViewer)

    explicit TVantorViewer(TComponent* owner);
    ~TVantorViewer() override;

    TGLCamera* Camera() const { return buffer_->Camera(); }
    void SetCamera(TGLCamera* camera) { buffer_->SetCamera(camera); }
    TVSyncMode VSync() const { return vsync_; }
    void SetVSync(TVSyncMode mode) { vsync_ = mode; }
    TVantorBuffer* Buffer() const { return buffer_.get(); }
    // Takes over the settings of the given buffer.
    void SetBuffer(const TVantorBuffer& buffer) { buffer_->Assign(&buffer); }
    // Degrees, derived from the camera's focal length and the smaller side of the control.
    float FieldOfView() const;
    void SetFieldOfView(float degrees);

    TNotifyEvent BeforeRender;
    TNotifyEvent PostRender;
    TNotifyEvent AfterRender;

    // Whether the OpenGL and GLU libraries could be loaded (decided at construction).
    bool GLAvailable() const { return gl_available_; }
    // The screen position of the client origin at the last paint.
    TPoint LastScreenOrigin() const { return last_screen_origin_; }
    // The window the buffer's context draws to while it exists, else 0.
    XWindow OwnDeviceContext() const { return own_device_context_; }

    void Loaded() override;
    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Resize() override;
    // The buffer asks for a redraw.
    virtual void BufferChanged();
    // The buffer needs a new pixel format: a new window and context.
    void BufferStructureChanged();
    // Sets the swap interval that VSync asks for, before each frame.
    void ApplyVSync();

private:
    void PaintFrame();
    // The visual (and a colormap for it) the buffer's context request chooses.
    void ChooseVisual();
    void FreeColormap();

    std::unique_ptr<TVantorBuffer> buffer_;
    TVSyncMode vsync_ = vsmNoSync;
    bool gl_available_ = false;
    XWindow own_device_context_ = 0;
    TPoint last_screen_origin_{0, 0};
    // The visual of the window: chosen when the window is created, with its colormap.
    void* visual_ = nullptr;
    int depth_ = 0;
    unsigned long visual_id_ = 0;
    unsigned long colormap_ = 0;
};

} // namespace vantor
