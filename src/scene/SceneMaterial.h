#pragma once
// What a custom scene object asks of the material it carries. The materials unit derives its
// material class from this one and registers it under the name "TGLMaterial" with a factory that
// takes the owning scene object as its owner; every custom scene object then creates one when it
// is first asked for it. Without that registration custom scene objects carry no material.

#include <cstdint>
#include <memory>

#include "scene/GLMisc.h"

namespace vantor {

struct TRenderContextInfo;
class TGLCustomSceneObject;

class TGLSceneMaterial : public TGLUpdateAbleObject {
public:
    VANTOR_CLASS(TGLSceneMaterial)
    using TGLUpdateAbleObject::TGLUpdateAbleObject;

    // A new material owned by object, or none when no material class is registered.
    static std::unique_ptr<TGLSceneMaterial> Create(TGLCustomSceneObject& object);
    // One material of default settings without an owner, shared by every object that has not
    // made its own yet (drawing through it is drawing through a new material); none when no
    // material class is registered.
    static TGLSceneMaterial* Default();

    virtual bool UsesBlending() const = 0;
    virtual void Apply(TRenderContextInfo& rci) = 0;
    // True when the geometry must be drawn once more (a multi-pass material).
    virtual bool Revert(TRenderContextInfo& rci) = 0;
    virtual void ReleaseTextureHandles() = 0;
    // True when applying the material sets, through the state cache, only front-face colours and
    // polygon mode with back faces culled, opaque and untextured: objects drawn with such
    // materials give the same depth-tested picture in any order. A key, when asked for, then
    // tells equal states apart (equal keys: equal calls).
    virtual bool OrderFreeState(const TRenderContextInfo&, std::uint64_t* /*key*/) const { return false; }
    // Completes loading once the form has been read.
    virtual void Loaded() {}
};

// Draws through a material: applies it, draws, and reverts it, drawing again for as long as a
// multi-pass material asks for another pass. Without a material, draws once.
template <class Draw> void DrawWithMaterial(TGLSceneMaterial* material, TRenderContextInfo& rci, Draw&& draw) {
    if (material == nullptr) return draw();
    material->Apply(rci);
    do {
        draw();
    } while (material->Revert(rci));
}

} // namespace vantor
