#include "scene/Light.h"

#include "scene/Scene.h"

namespace vantor {

TGLLightSource::TGLLightSource(TComponent* owner) : TGLBaseSceneObject(owner) {}

TGLLightSource::~TGLLightSource() {
    if (Scene()) Scene()->UnregisterLight(this);
}

} // namespace vantor
