#pragma once
// The scene: a non-visual component that owns the two roots of its object tree (ordinary objects
// and cameras), keeps the slots of its light sources, holds back change signals while asked to,
// and hands progress steps to its objects.

#include <array>
#include <vector>

#include "scene/RenderContextInfo.h"

#include "scene/GLMisc.h"
#include "scene/SceneObject.h"

namespace vantor {

class TGLLightSource;
class TGLCamera;
class TGLContext;
class TVantorBuffer;

class TVantor : public TGLUpdateAbleComponent {
public:
    VANTOR_CLASS(TVantor)

    static constexpr int kMaxLights = 8;

    explicit TVantor(TComponent* owner);
    ~TVantor() override;

    TVantorRootObject* ObjectRoot() const { return object_root_; }
    TVantorRootObject* CameraRoot() const { return camera_root_; }

    TGLObjectsSorting ObjectsSorting() const { return objects_sorting_; }
    void SetObjectsSorting(TGLObjectsSorting value);
    TGLVisibilityCulling VisibilityCulling() const { return visibility_culling_; }
    void SetVisibilityCulling(TGLVisibilityCulling value);
    const TGLProgressEvent& OnProgress() const { return on_progress_; }

    // Light slots: slot i drives OpenGL light i.
    TGLLightSource* LightSlot(int index) const { return light_slots_.at(index); }
    void RegisterLight(TGLLightSource* light);
    void UnregisterLight(TGLLightSource* light);
    // The same for every light source in the subtree of object, object included.
    void RegisterLightsIn(TGLBaseSceneObject* object);
    void UnregisterLightsIn(TGLBaseSceneObject* object);

    void SignalChange(TObject* sender) override;
    bool ChangesHeld() const;
    int HoldCount() const { return hold_count_; }
    void HoldChanges();
    void ReleaseChanges();

    // One progress step for the object root, then the camera root.
    void Progress(double deltaTime, double newTime);

    // ---- Buffers ----
    // A buffer that draws the scene; the first one's context is the base the others share with.
    void AttachBuffer(TVantorBuffer* buffer);
    void DetachBuffer(TVantorBuffer* buffer);
    const std::vector<TVantorBuffer*>& Buffers() const { return buffers_; }
    TGLContext* ShareBaseContext() const { return share_base_context_; }
    // The buffer of the pass under way (or of the last one), and the camera it last set up.
    TVantorBuffer* CurrentBuffer() const { return current_buffer_; }
    // True while a pass draws the whole object tree (no base object), so that each object is
    // drawn at its world transform.
    bool DrawingWholeTree() const { return drawing_whole_tree_; }
    TGLCamera* CurrentCamera() const { return current_camera_; }
    void SetCurrentCamera(TGLCamera* camera) { current_camera_ = camera; }
    // The material-bearing object being drawn.
    TGLBaseSceneObject* RenderedObject() const { return rendered_object_; }
    void SetRenderedObject(TGLBaseSceneObject* object) { rendered_object_ = object; }

    // The nearest visible object under the object root that the ray hits, or none.
    TGLBaseSceneObject* RayCastNearest(const TVec4& start, const TVec4& vector,
                                       TVec4* point = nullptr, TVec4* normal = nullptr);
    // Sets up OpenGL lights 0 .. maxLights - 1 from the slots (the view matrix is current).
    void ApplySceneLights(int maxLights);
    // One pass over the object tree (or the subtree of base) for buffer.
    void RenderTree(TVantorBuffer& buffer, int width, int height, TRenderPass pass,
                    TGLBaseSceneObject* base = nullptr);

    void GetChildren(const TGetChildProc& proc, TComponent* root) override;

private:
    friend class TGLBaseSceneObject;
    // Every object whose Scene is this one, in the tree or detached from it; when the scene goes,
    // the detached ones forget it.
    TSlotList<TGLBaseSceneObject, TGLBaseSceneObject::TSceneSlot> attached_;
    TVantorRootObject* object_root_ = nullptr;
    TVantorRootObject* camera_root_ = nullptr;
    std::array<TGLLightSource*, kMaxLights> light_slots_{};
    int hold_count_ = 0;
    std::vector<TVantorBuffer*> buffers_;
    TGLContext* share_base_context_ = nullptr;
    TVantorBuffer* current_buffer_ = nullptr;
    bool drawing_whole_tree_ = false;
    TGLCamera* current_camera_ = nullptr;
    TGLBaseSceneObject* rendered_object_ = nullptr;
    TGLObjectsSorting objects_sorting_ = osRenderBlendedLast;
    TGLVisibilityCulling visibility_culling_ = vcNone;
    TGLProgressEvent on_progress_;
};

} // namespace vantor
