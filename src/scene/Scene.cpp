/*
 * Implements the scene component. It builds and tears down its two root objects, fills up to
 * kMaxLights light slots from the object tree, and forwards change signals to every attached
 * buffer unless they are held. It also passes each progress step down both roots. Hold and release
 * calls must balance: the last release sends one change signal for everything held back.
 */
#include "scene/Scene.h"

#include "math/Exceptions.h"
#include "scene/Buffer.h"
#include "scene/Light.h"

namespace vantor {

TVantor::TVantor(TComponent* owner) : TGLUpdateAbleComponent(owner) {
    // The scene passes itself as owner, which is what TVantorRootObject's constructor requires.
    object_root_ = new TVantorRootObject(this);
    object_root_->SetName("ObjectRoot");
    camera_root_ = new TVantorRootObject(this);
    camera_root_->SetName("CameraRoot");
}

TVantor::~TVantor() {
    // Marks the component as destroying first; ChangesHeld consults IsDestroying, so signals
    // raised while the trees come down are held back.
    Destroying();
    object_root_->ReleaseListsInTree();
    delete camera_root_;
    camera_root_ = nullptr;
    // Slots are cleared before the object root is freed, so no slot keeps pointing at a freed
    // light.
    light_slots_.fill(nullptr);
    delete object_root_;
    object_root_ = nullptr;
    // Objects still listed here were not freed with the roots; they drop their pointer to this
    // scene.
    attached_.ForEach([](TGLBaseSceneObject* o) { o->scene_ = nullptr; });
}

void TVantor::SetObjectsSorting(TGLObjectsSorting value) {
    // The scene is the top of the inheritance, so inherited resolves to the default; an unchanged
    // value sends no signal.
    if (value == osInherited) value = osRenderBlendedLast;
    if (value == objects_sorting_) return;
    objects_sorting_ = value;
    SignalChange(this);
}

void TVantor::SetVisibilityCulling(TGLVisibilityCulling value) {
    if (value == vcInherited) value = vcNone;
    if (value == visibility_culling_) return;
    visibility_culling_ = value;
    SignalChange(this);
}

void TVantor::RegisterLight(TGLLightSource* light) {
    // First fit: the scan stops at the first slot that holds this light or is empty. With slots 0
    // and 1 taken, a new light gets slot 2. When all slots are full the light gets no slot and its
    // number is left as it was.
    for (int i = 0; i < kMaxLights; ++i) {
        if (light_slots_[i] == light) return;
        if (light_slots_[i] == nullptr) {
            light_slots_[i] = light;
            light->light_number_ = 0x4000 + i;  // GL_LIGHT0 + i
            return;
        }
    }
}

void TVantor::UnregisterLight(TGLLightSource* light) {
    // Other lights keep their slots, so their numbers do not shift.
    for (auto& slot : light_slots_)
        if (slot == light) slot = nullptr;
}

void TVantor::RegisterLightsIn(TGLBaseSceneObject* object) {
    if (object->Traits().Contains(otLightSource)) RegisterLight(static_cast<TGLLightSource*>(object));
    for (int i = 0; i < object->ChildCount(); ++i) RegisterLightsIn(object->Child(i));
}

void TVantor::UnregisterLightsIn(TGLBaseSceneObject* object) {
    if (object->Traits().Contains(otLightSource)) UnregisterLight(static_cast<TGLLightSource*>(object));
    for (int i = 0; i < object->ChildCount(); ++i) UnregisterLightsIn(object->Child(i));
}

void TVantor::SignalChange(TObject*) {
    // Held signals are dropped, not queued; ReleaseChanges sends one when the count returns to
    // zero.
    if (ChangesHeld()) return;
    for (TVantorBuffer* buffer : buffers_) buffer->SignalChange(this);
}

bool TVantor::ChangesHeld() const {
    return hold_count_ > 0 || IsLoading() || IsDestroying();
}

void TVantor::HoldChanges() { ++hold_count_; }

void TVantor::ReleaseChanges() {
    Assert(hold_count_ > 0, kVantorUnit);
    if (--hold_count_ == 0) SignalChange(this);
}

void TVantor::Progress(double deltaTime, double newTime) {
    const TProgressStep step{deltaTime, newTime};
    // Ordinary objects advance before cameras.
    object_root_->Advance(step);
    camera_root_->Advance(step);
}

void TVantor::GetChildren(const TGetChildProc& proc, TComponent*) {
    // Only the direct children of both roots are reported, not the roots themselves.
    for (int i = 0; i < object_root_->ChildCount(); ++i) proc(object_root_->Child(i));
    for (int i = 0; i < camera_root_->ChildCount(); ++i) proc(camera_root_->Child(i));
}

} // namespace vantor
