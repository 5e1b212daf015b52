// The scene's side of drawing: the buffers that show it, its lights, ray casts and the entry point
// of a render pass.
#include <GL/gl.h>

#include <algorithm>

#include "context/GLContext.h"
#include "scene/Buffer.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/ScopedValue.h"

namespace vantor {

// A buffer already attached is ignored. The first buffer's context becomes the share base, and the
// contexts of later buffers join its share group. If the first buffer had no context yet, the base
// stays null and is looked for again from the front buffer on the next attach.
void TVantor::AttachBuffer(TVantorBuffer* buffer) {
    if (std::find(buffers_.begin(), buffers_.end(), buffer) != buffers_.end()) return;
    buffers_.push_back(buffer);
    if (!share_base_context_) share_base_context_ = buffers_.front()->RenderingContext();
    if (buffers_.size() > 1 && share_base_context_ && buffer->RenderingContext())
        share_base_context_->JoinShareGroup(buffer->RenderingContext());
}

// Detaching clears the current buffer if it was this one. The share base is taken again from the
// new front buffer: detaching A from A, B makes B's context the base.
void TVantor::DetachBuffer(TVantorBuffer* buffer) {
    auto it = std::find(buffers_.begin(), buffers_.end(), buffer);
    if (it == buffers_.end()) return;
    buffers_.erase(it);
    if (current_buffer_ == buffer) current_buffer_ = nullptr;
    share_base_context_ = buffers_.empty() ? nullptr : buffers_.front()->RenderingContext();
}

namespace {

// Depth-first search in which an invisible child skips its whole subtree. best holds the smallest
// squared distance so far; point, normal and result change only when a hit is closer.
void RayCastChildren(TGLBaseSceneObject* parent, const TVec4& start, const TVec4& vector,
                     TVec4* point, TVec4* normal, float& best, TGLBaseSceneObject*& result) {
    for (int i = 0; i < parent->ChildCount(); ++i) {
        TGLBaseSceneObject* child = parent->Child(i);
        if (!child->Visible()) continue;
        TVec4 hitPoint{0, 0, 0, 1}, hitNormal{0, 0, 0, 0};
        if (child->IntersectRay(start, vector, &hitPoint, &hitNormal)) {
            const float d = Vec4DistanceSq3(start, hitPoint);
            if (d < best) {
                best = d;
                result = child;
                if (point) *point = hitPoint;
                if (normal) *normal = hitNormal;
            }
        }
        RayCastChildren(child, start, vector, point, normal, best, result);
    }
}

} // namespace

TGLBaseSceneObject* TVantor::RayCastNearest(const TVec4& start, const TVec4& vector, TVec4* point,
                                            TVec4* normal) {
    // Distances are squared, so any hit nearer than 1e20 wins. With no hit, the result is null and
    // point and normal are left untouched. Only the object root is searched, not the camera root.
    float best = 1e20f;
    TGLBaseSceneObject* result = nullptr;
    RayCastChildren(object_root_, start, vector, point, normal, best, result);
    return result;
}

// Lights slots up to the smaller of maxLights and kMaxLights; GL lights from there to maxLights
// are disabled. Before each shining light, the matrix is popped and pushed again, so every
// ApplyToGL starts from the modelview that was current on entry. An empty slot disables GL_LIGHT0
// + i, while a light uses its own GLLightNumber().
void TVantor::ApplySceneLights(int maxLights) {
    const int n = std::min(maxLights, kMaxLights);
    glPushMatrix();
    for (int i = 0; i < n; ++i) {
        TGLLightSource* light = light_slots_[i];
        if (!light) {
            glDisable(GL_LIGHT0 + i);
        } else if (!light->Shining()) {
            glDisable(light->GLLightNumber());
        } else {
            glEnable(light->GLLightNumber());
            glPopMatrix();
            glPushMatrix();
            light->ApplyToGL();
        }
    }
    glPopMatrix();
    for (int i = n; i < maxLights; ++i) glDisable(GL_LIGHT0 + i);
}

// Fills the render context from the buffer and camera, then renders from base, or from the object
// root when base is null. The clip volume is read from the current GL modelview and projection, so
// the caller must set those first.
void TVantor::RenderTree(TVantorBuffer& buffer, int width, int height, TRenderPass pass,
                         TGLBaseSceneObject* base) {
    rendered_object_ = nullptr;
    current_buffer_ = &buffer;

    TRenderContextInfo rci{};
    rci.SceneRef = this;
    rci.BufferRef = &buffer;
    rci.EyePosition = buffer.CameraWorldPosition();
    if (TGLCamera* camera = buffer.Camera()) {
        rci.EyeDirection = Vec4AsDirection(Vec4Normalized(camera->LastViewDirection()));
        // The camera's Up is re-orthogonalised against the view direction: the first cross product
        // gives the right vector, and the second gives an up vector at right angles to the view.
        const TVec4 r = Vec4Cross(rci.EyeDirection, camera->Up()->Value());
        rci.EyeUp = Vec4AsDirection(Vec4Normalized(Vec4Cross(r, rci.EyeDirection)));
        rci.Clip.ViewRadius = camera->ViewRadius();
        rci.Clip.FarDistance = camera->NearDistance() + camera->DepthOfView();
    }
    rci.ModelViewRef = &buffer.ModelViewMatrix();
    rci.ViewportWidth = width;
    rci.ViewportHeight = height;
    rci.Dpi = buffer.RenderDpi();
    rci.Pass = pass;
    rci.SortMode = objects_sorting_;
    rci.CullMode = visibility_culling_;
    rci.States = &buffer.States();
    rci.Clip.Origin = rci.EyePosition;
    rci.Clip.Heading = rci.EyeDirection;
    TMat4 modelView, projection;
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    rci.Clip.Volume = FrustumFromMatrix(Mat4Mul(modelView, projection));
    rci.AmbientColor = buffer.AmbientColor()->Color();
    rci.CullBackFaces = buffer.FaceCulling();
    // Materials and colour writes are skipped when there is no colour buffer or in the pick pass.
    rci.SkipMaterials = buffer.ContextOptions().Contains(roNoColorBuffer) || pass == rpPick;

    rci.States->RestoreDefaults();
    const GLboolean write = rci.SkipMaterials ? GL_FALSE : GL_TRUE;
    glColorMask(write, write, write, write);
    if (buffer.InitiateRendering) buffer.InitiateRendering(&buffer, rci);
    {
        // drawing_whole_tree_ is true only when base is null, and it is restored when the scope
        // ends, even if RenderNode throws.
        TScopedValue<bool> wholeTree(drawing_whole_tree_, base == nullptr);
        (base ? base : object_root_)->RenderNode(rci);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (buffer.WrapUpRendering) buffer.WrapUpRendering(&buffer, rci);
    // After the pass, blending and both texture targets are off and alpha test is on, passing any
    // alpha above 0.
    rci.States->DisableCap(capBlend);
    rci.States->DisableCap(capTexture2D);
    rci.States->DisableCap(capTextureRect);
    rci.States->EnableCap(capAlphaTest);
    glAlphaFunc(GL_GREATER, 0);
}

} // namespace vantor
