#pragma once
// A light source of the scene: a scene object that takes one of its scene's eight light slots
// while it is in the scene's tree.

#include <cstdint>

#include "scene/SceneObject.h"

namespace vantor {

class TGLLightSource : public TGLBaseSceneObject {
public:
    VANTOR_CLASS(TGLLightSource)

    explicit TGLLightSource(TComponent* owner);
    ~TGLLightSource() override;

    // GL_LIGHT0 + the slot while registered, 0 before.
    std::uint32_t GLLightNumber() const { return light_number_; }

private:
    friend class TVantor;
    std::uint32_t light_number_ = 0;
};

} // namespace vantor
