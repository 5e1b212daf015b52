/*
 * Gives TGLSceneTexture class information with TGLUpdateAbleObject as its parent class and no
 * published properties of its own.
 */
#include "scene/SceneTexture.h"

#include "platform/Properties.h"

namespace vantor {

const TClassInfo& TGLSceneTexture::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLSceneTexture, TGLUpdateAbleObject>("TGLSceneTexture");
    return info;
}

} // namespace vantor
