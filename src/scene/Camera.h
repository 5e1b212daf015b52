#pragma once
// The camera: the scene object that gives a buffer its view. It looks down its Direction, which
// starts as (0, 0, -1), and may watch a target object.

#include <cstdint>
#include <functional>

#include "platform/EnumInfo.h"
#include "scene/SceneObject.h"

namespace vantor {

// A viewport in pixels: left, top, width and height.
struct TRectangle {
    std::int32_t Left, Top, Width, Height;
};

// Loads a projection of its own for a csCustom camera; may change the view radius.
using TOnCustomPerspective = std::function<void(const TRectangle& viewport, int width, int height,
                                                int dpi, float& viewRadius)>;

VANTOR_ENUM(TGLCameraStyle, std::uint8_t, csPerspective, csOrthogonal, csOrtho2D, csCustom,
    csInfinitePerspective);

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

    // Outputs of the last frame that used the camera.
    float NearDistance() const { return near_distance_; }
    float ViewRadius() const { return view_radius_; }
    const TVec4& LastViewDirection() const { return last_view_direction_; }
    TOnCustomPerspective OnCustomPerspective;

    // OrbitAround the target; nothing without one.
    void OrbitTarget(float pitchDelta, float turnDelta);
    // Moves the camera along the line to its target so that the distance is multiplied by ratio.
    void ScaleTargetDistance(float ratio);
    // Turns object about its own origin, about axes parallel to the camera's view, up and right.
    void TurnObjectInView(TGLBaseSceneObject* object, float pitchDelta, float turnDelta,
                          float rollDelta);
    // Moves the camera back from the origin by the near distance times a quarter of the viewport
    // and aims it at the origin.
    void ReframeOrigin();
    // Towards the target, or the world direction without one.
    TVec4 ViewVector();
    // The modelview of the camera's view (modelview mode current, identity loaded).
    void ApplyView();
    // The projection of the camera's style for a viewport (projection mode current).
    void ApplyProjection(const TRectangle& viewport, int width, int height, int dpi);
    // Field of view in degrees across a viewport dimension in pixels, and its inverse.
    float FieldOfViewFor(float dimension) const;
    void SetFieldOfViewFor(float fieldOfView, float dimension);

    void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;

    void Notification(TComponent* component, TOperation operation) override;
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;

protected:
    TGLBaseSceneObject* RootIn(TVantor& scene) const override;
    bool TakenOutBeforeFreeing() const override { return true; }

private:
    float focal_length_ = 50;
    float depth_of_view_ = 100;
    float near_distance_ = 0;
    float near_plane_bias_ = 1;
    float view_radius_ = 0;
    TGLBaseSceneObject* target_object_ = nullptr;
    TVec4 last_view_direction_{0, 0, -1, 0};
    TGLCameraStyle camera_style_ = csPerspective;
    float scene_scale_ = 1;
};

} // namespace vantor
