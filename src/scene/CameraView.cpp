// The camera's view and projection, and the camera-relative moves.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

#include "math/Exceptions.h"
#include "scene/Buffer.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace vantor {

TVec4 TGLCamera::ViewVector() {
    // With a target the vector is normalised; without one it is the world direction as it stands.
    if (target_object_) return Vec4Normalized(Vec4Diff(target_object_->WorldPosition(), WorldPosition()));
    return WorldDirection();
}

void TGLCamera::ApplyView() {
    const TVec4 eye = WorldPosition();
    if (target_object_) {
        const TVec4 centre = target_object_->WorldPosition();
        last_view_direction_ = Vec4Normalized(Vec4Diff(centre, eye));
        const TVec4& up = Up()->Value();
        gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, up.x, up.y, up.z);
    } else {
        // A camera without a parent looks along its own axes.
        const TMat4 m = Parent() ? Parent()->WorldTransform() : Mat4Identity;
        // Direction and Up are in the parent's frame, so the parent's world transform turns them
        // into world axes. The look-at centre is the eye plus that direction, so the direction's
        // length does not matter.
        const TVec4 dir = Vec4MulMat(Direction()->Value(), m);
        last_view_direction_ = dir;
        const TVec4 up = Vec4MulMat(Up()->Value(), m);
        gluLookAt(eye.x, eye.y, eye.z, eye.x + dir.x, eye.y + dir.y, eye.z + dir.z, up.x, up.y, up.z);
    }
    ClearGeometryChanged();
}

void TGLCamera::ApplyProjection(const TRectangle& viewport, int width, int height, int dpi) {
    // An empty viewport leaves the projection matrix and the near distance and view radius of the
    // last frame untouched.
    if (width < 1 || height < 1) return;
    switch (camera_style_) {
    case csOrtho2D:
        gluOrtho2D(0, width, 0, height);
        near_distance_ = -1;
        view_radius_ = Vec2Length(float(width), float(height)) / 2;
        return;
    case csCustom:
        view_radius_ = Vec2Length(float(width), float(height)) / 2;
        // The handler gets view_radius_ by reference and may replace the half-diagonal default.
        if (OnCustomPerspective) OnCustomPerspective(viewport, width, height, dpi, view_radius_);
        return;
    case csPerspective:
    case csOrthogonal:
    case csInfinitePerspective: break;
    default: Assert(false, kVantorUnit); return;
    }
    const double w = width, h = height, maxDim = std::max(w, h);
    const double nb = near_plane_bias_, ss = scene_scale_, fl = focal_length_;
    double fx, fy;
    if (camera_style_ == csOrthogonal) {
        // In orthogonal mode the extent also shrinks by 100 / focal length, so a longer lens shows
        // less of the scene.
        fx = 100 * nb / (w * fl * ss);
        fy = 100 * nb / (h * fl * ss);
    } else {
        fx = nb / (w * ss);
        fy = nb / (h * ss);
    }
    // For a viewport that covers the whole 800 x 600 surface, maxDim is 800, so right = -left =
    // 0.5 * nb / ss and top = -bottom = 0.375 * nb / ss. The larger dimension always spans ±0.5
    // before the scale.
    const double right = w * ((2.0 * viewport.Width + 2.0 * viewport.Left - w) * fx) / (2 * maxDim);
    const double left = -w * ((w - 2.0 * viewport.Left) * fx) / (2 * maxDim);
    const double top = h * ((2.0 * viewport.Height + 2.0 * viewport.Top - h) * fy) / (2 * maxDim);
    const double bottom = -h * ((h - 2.0 * viewport.Top) * fy) / (2 * maxDim);
    // The focal length is converted from millimetres through dpi over 25.4 mm per inch. With fl =
    // 50, dpi = 96, maxDim = 800 and nb = 1, the near distance is 9600 / 20320 ≈ 0.472.
    near_distance_ = static_cast<float>(fl * 2 * dpi / (25.4 * maxDim) * nb);
    const double n = near_distance_;
    const double far = n + depth_of_view_;
    if (camera_style_ == csPerspective) {
        glFrustum(left, right, bottom, top, n, far);
    } else if (camera_style_ == csOrthogonal) {
        glOrtho(left, right, bottom, top, n, far);
    } else {
        // The far plane is at infinity: the projection keeps any distance inside the depth range,
        // and eps keeps depths just short of its far limit.
        constexpr double eps = 0.0001;
        TMat4 m = Mat4Identity;
        m(0, 0) = float(2 * n / (right - left));
        m(1, 1) = float(2 * n / (top - bottom));
        m(2, 0) = float((right + left) / (right - left));
        m(2, 1) = float((top + bottom) / (top - bottom));
        m(2, 2) = float(eps - 1);
        m(2, 3) = -1;
        m(3, 2) = float((eps - 2) * n);
        m(3, 3) = 0;
        glMultMatrixf(m.data());
    }
    // The near plane's half-diagonal divided by the near distance: 0.625 / 0.472 ≈ 1.32 in the
    // example above.
    view_radius_ = Vec2Length(float(right), float(top)) / near_distance_;
}

float TGLCamera::FieldOfViewFor(float dimension) const {
    if (focal_length_ == 0) return 0;
    // The dimension is in the same units as the focal length: 50 across at focal length 50 gives 2
    // * atan(0.5) ≈ 53.13 degrees.
    return RadiansToDegrees(2 * ArcTangent2(dimension * 0.5f, focal_length_));
}

void TGLCamera::SetFieldOfViewFor(float fieldOfView, float dimension) {
    SetFocalLength(dimension / (2 * Tangent(DegreesToRadians(fieldOfView / 2))));
}

void TGLCamera::ScaleTargetDistance(float ratio) {
    if (!target_object_) return;
    const TVec4 position = WorldPosition();
    // The move is (ratio - 1) times the offset from the target: 0.5 halves the distance, and 1
    // leaves the camera in place.
    const TVec4 v = Vec4Scaled(Vec4Diff(position, target_object_->WorldPosition()), ratio - 1);
    TVec4 moved = Vec4Sum(position, v);
    // Position is relative to the parent, so the world point is converted into the parent's frame
    // first.
    if (Parent()) moved = Parent()->WorldToLocal(moved);
    Position()->SetValue(moved);
}

void TGLCamera::TurnObjectInView(TGLBaseSceneObject* object, float pitchDelta, float turnDelta,
                                 float rollDelta) {
    if (!object) return;
    TVec4 up = WorldUp();
    TVec4 view, right;
    if (target_object_) {
        view = ViewVector();
        right = Vec4Cross(view, up);
        // Only with a target is up made perpendicular to the view; without one, world up is used
        // as it is.
        up = Vec4Cross(right, view);
    } else {
        view = WorldDirection();
        right = Vec4Cross(view, up);
    }
    const TVec4 scale = object->Scale()->Value();
    const TVec4 position = object->Position()->Value();
    TMat4 m = object->LocalTransform();
    // Orthonormalising drops the scale, and the rotations may disturb the translation, so both are
    // restored after SetLocalTransform.
    Mat4Orthonormalize(m);
    const std::pair<float, TVec4> turns[] = {{rollDelta, view}, {turnDelta, up}, {pitchDelta, right}};
    for (const auto& [delta, axis] : turns) {
        if (delta == 0) continue;
        // Each world axis is carried into the object's frame as a direction. The rotations go
        // roll, then turn, then pitch, and a zero delta skips its axis.
        const TVec4 a = object->WorldToLocal(Vec4AsDirection(axis));
        m = Mat4Mul(Mat4RotAxis(a, DegreesToRadians(delta)), m);
    }
    object->SetLocalTransform(m);
    object->Scale()->SetValue(scale);
    object->Position()->SetValue(position);
}

void TGLCamera::ReframeOrigin() {
    TVantorBuffer* buffer = Scene() ? Scene()->CurrentBuffer() : nullptr;
    // Without a frame drawn there is no viewport to measure the distance by.
    if (!buffer) return;
    const TRectangle& viewport = buffer->Viewport();
    // An 800 x 600 viewport gives d = 150, so with a near distance of 0.472 the camera backs off
    // about 70.8 units.
    const float d = 0.25f * float(std::min(viewport.Width, viewport.Height));
    Position()->SetSilently({0, 0, 0, 1});
    MoveForward(-near_distance_ * d);
    // Pointing opposite to the position aims the camera at the origin.
    Direction()->SetComponents(-Position()->X(), -Position()->Y(), -Position()->Z(), 0);
}

void TGLCamera::DrawSelfAndChildren(TRenderContextInfo& rci, bool, bool drawChildren) {
    // The camera draws nothing itself, only its children.
    if (drawChildren) DrawAllChildren(rci);
}

} // namespace vantor
