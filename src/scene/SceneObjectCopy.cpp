// Copying, streaming hooks and load completion of scene objects.
#include <memory>

#include "math/Exceptions.h"
#include "platform/Properties.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneMaterial.h"
#include "scene/SceneObject.h"

namespace vantor {

namespace {

// Walks up from the object's parent, so an object is never counted as its own ancestor, and a root
// object gives false.
bool IsAncestorOf(const TGLBaseSceneObject* ancestor, const TGLBaseSceneObject* object) {
    for (const TGLBaseSceneObject* p = object->Parent(); p; p = p->Parent())
        if (p == ancestor) return true;
    return false;
}

} // namespace

TGLBaseSceneObject* TGLBaseSceneObject::AppendNewChild(const TClassInfo& objectClass) {
    // The unique_ptr deletes the new object if AppendChild throws. Once the object is in the child
    // list, release hands it over. The child gets this object's Owner as its owner.
    std::unique_ptr<TGLBaseSceneObject> child(NewSceneObject(objectClass, Owner()));
    AppendChild(child.get());
    return child.release();
}

TGLBaseSceneObject* TGLBaseSceneObject::PrependNewChild(const TClassInfo& objectClass) {
    std::unique_ptr<TGLBaseSceneObject> child(NewSceneObject(objectClass, Owner()));
    // Same as AppendNewChild, but the new child goes in at index 0.
    InsertChild(0, child.get());
    return child.release();
}

TGLBaseSceneObject* TGLBaseSceneObject::NewSceneObject(const TClassInfo& objectClass,
                                                       TComponent* owner) {
    // The static_cast below relies on this check that the class derives from TGLBaseSceneObject
    // and can be created.
    Assert(objectClass.InheritsFrom(TGLBaseSceneObject::StaticClass()) && objectClass.CanCreate(),
           kVantorUnit, "AppendNewChild expects a scene object class");
    return static_cast<TGLBaseSceneObject*>(objectClass.Create(owner));
}

// Deep-copies a scene object. A source that is not a scene object goes to the base Assign, and
// assigning an object to itself does nothing. Settings are copied first. Then the children are
// freed and rebuilt recursively: a new child of each source child's class is appended and assigned
// from it. For example, a source child A holding B yields A', whose own Assign creates B'.
void TGLBaseSceneObject::Assign(const TPersistent* source) {
    const auto* src = dynamic_cast<const TGLBaseSceneObject*>(source);
    if (!src) {
        TGLCoordinatesUpdateAbleComponent::Assign(source);
        return;
    }
    if (src == this) return;
    // Freeing the children would free the source too.
    Assert(!IsAncestorOf(this, src), kVantorUnit, "Assign from a descendant");
    auto& from = const_cast<TGLBaseSceneObject&>(*src);
    TellParent();

    ReleaseListsInTree();
    SetVisible(from.Visible());
    SetLocalTransform(from.LocalTransform());
    show_axes_ = from.show_axes_;
    objects_sorting_ = from.objects_sorting_;
    visibility_culling_ = from.visibility_culling_;
    angles_.Assign(&from.angles_);

    FreeAllChildren();
    // The scene is attached before the children are copied, so that the change hold below applies
    // to that scene.
    AttachToScene(from.scene_);
    TVantor* scene = scene_;
    if (scene) scene->HoldChanges();
    // If copying a child throws, the catch releases the hold before rethrowing, so HoldChanges and
    // ReleaseChanges stay paired.
    try {
        for (int i = 0; i < from.ChildCount(); ++i) {
            TGLBaseSceneObject* fromChild = from.Child(i);
            AppendNewChild(fromChild->ClassType())->Assign(fromChild);
        }
    } catch (...) {
        if (scene) scene->ReleaseChanges();
        throw;
    }
    if (scene) scene->ReleaseChanges();

    on_progress_ = from.on_progress_;
    // A source without behaviours or effects resets ours, so their absence is copied too.
    if (from.behaviours_)
        Behaviours().Assign(from.behaviours_.get());
    else
        behaviours_.reset();
    if (from.effects_)
        Effects().Assign(from.effects_.get());
    else
        effects_.reset();
    SetTag(from.Tag());
    tag_float_ = from.tag_float_;
}

void TGLCustomSceneObject::Assign(const TPersistent* source) {
    // The material and hint are copied before the base Assign, which then copies settings and
    // children. When the source has no material, an existing material of ours is reset to the
    // default settings rather than freed.
    if (const auto* src = dynamic_cast<const TGLCustomSceneObject*>(source)) {
        // An object without a material of its own draws as with one of default settings.
        if (src->material_)
            Material()->Assign(src->material_.get());
        else if (material_)
            material_->Assign(TGLSceneMaterial::Default());
        hint_ = src->hint_;
    }
    TGLBaseSceneObject::Assign(source);
}

void TGLCameraInvariantObject::Assign(const TPersistent* source) {
    // The mode is copied first; the rest goes up the Assign chain.
    if (const auto* src = dynamic_cast<const TGLCameraInvariantObject*>(source))
        cam_invariance_mode_ = src->cam_invariance_mode_;
    TGLImmaterialSceneObject::Assign(source);
}

// ---- Streaming hooks -------------------------------------------------------------------------

void TGLBaseSceneObject::GetChildren(const TGetChildProc& proc, TComponent*) {
    // Hands only the direct children to proc; each child hands on its own children in turn. The
    // owner argument is ignored.
    for (int i = 0; i < ChildCount(); ++i) proc(Child(i));
}

void TGLBaseSceneObject::SetParentComponent(TComponent* parent) {
    TGLBaseSceneObject* newParent = nullptr;
    // When the parent is the scene, the virtual RootIn picks the root: cameras go under CameraRoot
    // and every other object under ObjectRoot. A parent that is neither the scene nor a scene
    // object detaches the object from the scene.
    if (auto* scene = dynamic_cast<TVantor*>(parent))
        newParent = RootIn(*scene);
    else
        newParent = dynamic_cast<TGLBaseSceneObject*>(parent);
    // An unchanged parent returns early, so the object is not removed and re-appended at the end
    // of the child list.
    if (newParent == parent_) return;
    if (parent_) parent_->RemoveChild(this, false);
    if (newParent)
        newParent->AppendChild(this);
    else
        AttachToScene(nullptr);
}

TGLBaseSceneObject* TGLBaseSceneObject::RootIn(TVantor& scene) const { return scene.ObjectRoot(); }

TGLBaseSceneObject* TGLCamera::RootIn(TVantor& scene) const { return scene.CameraRoot(); }

void TGLBaseSceneObject::DefineProperties(TFiler& filer) {
    TGLCoordinatesUpdateAbleComponent::DefineProperties(filer);
    // Behaviours and effects are streamed as binary blobs. Each blob has a load lambda and a save
    // lambda, and HasBehaviours() or HasEffects() is passed as the last argument.
    filer.DefineBinaryProperty(
        "BehavioursData",
        [this](std::span<const std::uint8_t> data) { Behaviours().LoadData(data); },
        [this] { return Behaviours().SaveData(); }, HasBehaviours());
    filer.DefineBinaryProperty(
        "EffectsData", [this](std::span<const std::uint8_t> data) { Effects().LoadData(data); },
        [this] { return Effects().SaveData(); }, HasEffects());
}

void TGLBaseSceneObject::Loaded() {
    TGLCoordinatesUpdateAbleComponent::Loaded();
    // A position is a point, so its w is set to 1 after loading, whatever the stream held.
    position_.SetW(1);
}

void TGLCustomSceneObject::Loaded() {
    TGLBaseSceneObject::Loaded();
    // The material's own Loaded runs after the object's.
    if (material_) material_->Loaded();
}

} // namespace vantor
