#pragma once
// The camera: the scene object that gives a buffer its view. It looks down its Direction, which
// starts as (0, 0, -1), and may watch a target object.

#include <functional>

#include "scene/SceneObject.h"

namespace vantor {

enum TGLCameraStyle : std::uint8_t {
    csPerspective,
    csOrthogonal,
    csOrtho2D,
    csCustom,
    csInfinitePerspective
};

class TGLCamera : public TGLBaseSceneObject {
public:
    VANTOR_CLASS(TGLCamera)

    explicit TGLCamera(TComponent* owner);
    ~TGLCamera() override;

    float DepthOfView() const { return depth_of_view_; }
    void SetDepthOfView(float value);
    float FocalLength() const { return focal_length_; }
    void SetFocalLength(float value);
    float SceneScale() const { return scene_scale_; }
    void SetSceneScale(float value);
    float NearPlaneBias() const { return near_plane_bias_; }
    void SetNearPlaneBias(float value);
    TGLCameraStyle CameraStyle() const { return camera_style_; }
    void SetCameraStyle(TGLCameraStyle value);
    // The watched object, not owned; cleared when that object is freed.
    TGLBaseSceneObject* TargetObject() const { return target_object_; }
    void SetTargetObject(TGLBaseSceneObject* value);

    // OrbitAround the target; nothing without one.
    void OrbitTarget(float pitchDelta, float turnDelta);

    void Notification(TComponent* component, TOperation operation) override;
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;

protected:
    TGLBaseSceneObject* RootIn(TVantor& scene) const override;

private:
    float focal_length_ = 50;
    float depth_of_view_ = 100;
    float near_plane_bias_ = 1;
    TGLBaseSceneObject* target_object_ = nullptr;
    TGLCameraStyle camera_style_ = csPerspective;
    float scene_scale_ = 1;
};

} // namespace vantor
