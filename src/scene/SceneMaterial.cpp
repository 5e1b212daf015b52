#include "scene/SceneMaterial.h"

#include "platform/Properties.h"
#include "scene/SceneObject.h"

namespace vantor {

const TClassInfo& TGLSceneMaterial::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLSceneMaterial, TGLUpdateAbleObject>("TGLSceneMaterial");
    return info;
}

std::unique_ptr<TGLSceneMaterial> TGLSceneMaterial::Create(TGLCustomSceneObject& object) {
    const TClassInfo* cls = GetClass("TGLMaterial");
    if (cls == nullptr || !cls->InheritsFrom(StaticClass()) || !cls->CanCreate()) return nullptr;
    return std::unique_ptr<TGLSceneMaterial>(static_cast<TGLSceneMaterial*>(cls->Create(&object)));
}

} // namespace vantor
