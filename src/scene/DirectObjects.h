#pragma once
// Scene objects that draw something other than geometry of their own: a proxy that draws another
// object in its place, an object whose drawing is an event of the application, and a point in the
// tree where registered callbacks draw.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/EnumInfo.h"
#include "scene/SceneObject.h"

namespace vantor {

VANTOR_ENUM(TGLProxyObjectOption, std::uint8_t, pooEffects, pooObjects, pooTransformation);
using TGLProxyObjectOptions = TSet<TGLProxyObjectOption>;
inline constexpr TGLProxyObjectOptions kAllProxyOptions{pooEffects, pooObjects, pooTransformation};

class TGLProxyObject : public TGLBaseSceneObject {
public:
    VANTOR_CLASS(TGLProxyObject)

    explicit TGLProxyObject(TComponent* owner);
    ~TGLProxyObject() override;

    // Not owned; cleared when the master is freed.
    TGLBaseSceneObject* MasterObject() const { return master_; }
    void SetMasterObject(TGLBaseSceneObject* value);
    TGLProxyObjectOptions ProxyOptions() const { return options_; }
    void SetProxyOptions(TGLProxyObjectOptions value);

    void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    TVec4 HalfExtentsUnscaled() const override;
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;
    std::unique_ptr<TGLSilhouette> BuildOutline(const TOutlineRequest& request) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    TGLBaseSceneObject* master_ = nullptr;
    TGLProxyObjectOptions options_ = kAllProxyOptions;
    bool drawing_ = false;
};

// Drawn by its OnRender event, directly every pass or, with UseBuildList, from a list.
class TGLDirectOpenGL : public TGLImmaterialSceneObject {
public:
    VANTOR_CLASS(TGLDirectOpenGL)

    explicit TGLDirectOpenGL(TComponent* owner);

    bool UseBuildList() const { return use_build_list_; }
    void SetUseBuildList(bool value);
    // Whether the drawing blends (the object then counts as translucent).
    bool Blend() const { return blend_; }
    void SetBlend(bool value) { StoreAndSignal(blend_, value); }
    TDirectRenderEvent OnRender;

    bool IsTranslucent() const override { return blend_; }
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    bool use_build_list_ = false;
    bool blend_ = false;
};

// A place in the tree where registered callbacks draw, in registration order.
class TGLRenderPoint : public TGLImmaterialSceneObject {
public:
    VANTOR_CLASS(TGLRenderPoint)

    explicit TGLRenderPoint(TComponent* owner);
    // Calls the release callbacks, last registered first.
    ~TGLRenderPoint() override;

    void RegisterCallback(TDirectRenderEvent render, TNotifyEvent release = nullptr);
    // Calls the release callbacks, last registered first, and drops every registration.
    void Clear();
    int CallbackCount() const { return static_cast<int>(callbacks_.size()); }

    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    std::vector<std::pair<TDirectRenderEvent, TNotifyEvent>> callbacks_;
};

} // namespace vantor
