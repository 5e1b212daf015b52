/*
 * Sets up and tears down the camera and keeps its settings in range. Depth of view, focal length
 * and the target invalidate the transform (not while loading); scene scale, near-plane bias and
 * style are stored with a change signal. The target is watched through free notifications, so
 * Notification clears it when that object is removed.
 */
#include "scene/Camera.h"

namespace vantor {

TGLCamera::TGLCamera(TComponent* owner) : TGLBaseSceneObject(owner) {
    Direction()->SetSilently({0, 0, -1, 0});
}

TGLCamera::~TGLCamera() {
    // Buffers that show through the camera let go of it while it is still whole.
    SendFreeNotifications();
    // Clearing the target also removes the free notification registered on it, so the target never
    // notifies a destroyed camera.
    SetTargetObject(nullptr);
}

void TGLCamera::SetDepthOfView(float value) {
    if (value == depth_of_view_) return;
    depth_of_view_ = value;
    if (!IsLoading()) InvalidateTransform();
}

void TGLCamera::SetFocalLength(float value) {
    // The !(value > 0) test turns zero, negative and NaN focal lengths into 1.
    if (!(value > 0)) value = 1;
    if (value == focal_length_) return;
    focal_length_ = value;
    if (!IsLoading()) InvalidateTransform();
}

void TGLCamera::SetSceneScale(float value) {
    StoreAndSignal(scene_scale_, value == 0 ? 1.0f : value);
}

void TGLCamera::SetNearPlaneBias(float value) {
    StoreAndSignal(near_plane_bias_, value > 0 ? value : 1.0f);
}

void TGLCamera::SetCameraStyle(TGLCameraStyle value) {
    StoreAndSignal(camera_style_, value);
}

void TGLCamera::SetTargetObject(TGLBaseSceneObject* value) {
    if (value == target_object_) return;
    if (target_object_) target_object_->RemoveFreeNotification(this);
    target_object_ = value;
    if (target_object_) target_object_->FreeNotification(this);
    if (!IsLoading()) InvalidateTransform();
}

void TGLCamera::OrbitTarget(float pitchDelta, float turnDelta) {
    OrbitAround(target_object_, pitchDelta, turnDelta);
}

void TGLCamera::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component == target_object_) SetTargetObject(nullptr);
    TGLBaseSceneObject::Notification(component, operation);
}

bool TGLCamera::IntersectRay(const TVec4&, const TVec4&, TVec4*, TVec4*) { return false; }

} // namespace vantor
