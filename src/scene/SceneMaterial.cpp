/*
 * Links the material interface to whatever class is registered under "TGLMaterial". That class is
 * used only when it derives from TGLSceneMaterial and can be created; otherwise both factories
 * yield no material.
 */
#include "scene/SceneMaterial.h"

#include "platform/Properties.h"
#include "scene/SceneObject.h"

namespace vantor {

const TClassInfo& TGLSceneMaterial::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLSceneMaterial, TGLUpdateAbleObject>("TGLSceneMaterial");
    return info;
}

namespace {

std::unique_ptr<TGLSceneMaterial> NewMaterial(TComponent* owner) {
    const TClassInfo* cls = GetClass("TGLMaterial");
    if (cls == nullptr || !cls->InheritsFrom(TGLSceneMaterial::StaticClass()) || !cls->CanCreate()) return nullptr;
    return std::unique_ptr<TGLSceneMaterial>(static_cast<TGLSceneMaterial*>(cls->Create(owner)));
}

} // namespace

std::unique_ptr<TGLSceneMaterial> TGLSceneMaterial::Create(TGLCustomSceneObject& object) { return NewMaterial(&object); }

TGLSceneMaterial* TGLSceneMaterial::Default() {
    // Built once, on the first call, with no owner; a null result is kept too, so a class
    // registered afterwards yields no default.
    static const std::unique_ptr<TGLSceneMaterial> material = NewMaterial(nullptr);
    return material.get();
}

} // namespace vantor
