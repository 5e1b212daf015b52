#pragma once
// A scene object that, while active, draws its children through OpenGL's feedback mode and keeps
// what OpenGL reports; the triangles of that capture become mesh data (vertices, averaged
// normals, indices, texture coordinates) expressed in the feedback object's own frame.
//
//   feedback->SetActive(true);
//   buffer->RenderFrame(feedback);          // one frame from the feedback object down
//   feedback->CaptureToMesh(&m->Vertices(), &m->Normals(), &g->TexCoords(), &g->VertexIndices());
//   feedback->SetActive(false);             // later frames draw the children normally

#include <cstdint>
#include <memory>

#include "lists/VectorLists.h"
#include "platform/EnumInfo.h"
#include "scene/SceneObject.h"

namespace vantor {

inline constexpr const char* kGLFeedbackUnit = "GLFeedback";

// What OpenGL reports per vertex: GL_2D, GL_3D, GL_3D_COLOR, GL_3D_COLOR_TEXTURE,
// GL_4D_COLOR_TEXTURE.
VANTOR_ENUM(TFeedbackMode, std::uint8_t, fm2D, fm3D, fm3DColor, fm3DColorTexture, fm4DColorTexture);

class TGLFeedback : public TGLBaseSceneObject {
public:
    VANTOR_CLASS(TGLFeedback)

    explicit TGLFeedback(TComponent* owner);
    ~TGLFeedback() override;

    // Bytes; the buffer holds MaxBufferSize div 4 values. A change drops the capture. A size above
    // kMaxFeedbackBufferSize is an assertion failure (the buffer is taken when the form is read
    // and zero-filled at every active frame).
    static constexpr std::uint32_t kMaxFeedbackBufferSize = std::uint32_t{1} << 28;
    std::uint32_t MaxBufferSize() const { return max_buffer_size_; }
    void SetMaxBufferSize(std::uint32_t value);
    // While true, drawing the children captures them (and then draws them as usual).
    bool Active() const { return active_; }
    void SetActive(bool value) { active_ = value; }
    // A change drops the capture.
    TFeedbackMode Mode() const { return mode_; }
    void SetMode(TFeedbackMode value);

    // The values OpenGL reported at the last capture (Count() of them).
    const TSingleList& FeedbackBuffer() const { return *feedback_buffer_; }
    // Whether the buffer holds a capture.
    bool Buffered() const { return buffered_; }
    // The factor by which the captured coordinates were divided to fit OpenGL's unit cube.
    float CaptureScale() const { return capture_scale_; }

    void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    // Mesh data from the triangles of the capture; every list is optional. With vertexIndices,
    // bit-identical positions are merged into one vertex; texCoords (filled only by the modes
    // with texture) stay one per captured vertex, matching the entries of vertexIndices.
    void CaptureToMesh(TAffineVectorList* vertices, TAffineVectorList* normals,
                       TAffineVectorList* texCoords, TIntegerList* vertexIndices) const;

    void Assign(const TPersistent* source) override;

private:
    void Capture(TRenderContextInfo& rci);

    std::uint32_t max_buffer_size_ = 1048576;
    bool active_ = false;
    TFeedbackMode mode_ = fm3DColorTexture;
    bool buffered_ = false;
    float capture_scale_ = 1;
    std::unique_ptr<TSingleList> feedback_buffer_;
};

} // namespace vantor
