/*
 * Three scene objects that draw by other means than meshes of their own: a proxy that draws,
 * hit-tests and outlines another object (its master) in its own place, an object that hands its
 * drawing to one event handler, and a render point that calls each registered callback in turn.
 * All three mark themselves as altering OpenGL state, and the last two as kept out of display
 * lists (the direct object only until UseBuildList is set). The proxy follows its master's
 * lifetime through free notifications, so a removed master is forgotten before the proxy draws
 * again. The class information at the end publishes each class's properties, and the array after
 * it registers all three classes.
 */
#include "scene/DirectObjects.h"

#include <GL/gl.h>

#include "context/XOpenGL.h"
#include "platform/Properties.h"
#include "scene/Buffer.h"
#include "scene/ScopedValue.h"

namespace vantor {

// ---- Proxy -----------------------------------------------------------------------------------

TGLProxyObject::TGLProxyObject(TComponent* owner) : TGLBaseSceneObject(owner) {
    traits_.Include(otAltersState);
}

// Setting null unhooks the master's free notification, so the master keeps no link to a destroyed
// proxy.
TGLProxyObject::~TGLProxyObject() { SetMasterObject(nullptr); }

void TGLProxyObject::SetMasterObject(TGLBaseSceneObject* value) {
    if (value == master_) return;
    // The notification moves from the old master to the new one, so only the current master's
    // removal clears master_ in Notification.
    if (master_) master_->RemoveFreeNotification(this);
    master_ = value;
    if (master_) master_->FreeNotification(this);
    // Extents, rays and outlines all come from the master, so a new master invalidates the proxy's
    // geometry.
    InvalidateGeometry();
}

void TGLProxyObject::SetProxyOptions(TGLProxyObjectOptions value) {
    if (value == options_) return;
    options_ = value;
    InvalidateGeometry();
}

void TGLProxyObject::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component == master_) master_ = nullptr;
    TGLBaseSceneObject::Notification(component, operation);
}

void TGLProxyObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    // A proxy reached again through its own master draws nothing the second time.
    if (drawing_) return;
    // The flag stays set while the master's subtree draws (where this proxy may be reached again)
    // and is restored when the scope ends.
    TScopedValue<bool> drawing(drawing_, true);
    if (master_ && options_.Contains(pooObjects)) {
        TScopedValue<bool> nest(rci.NestPickNames, true);
        // The master's own local transform is applied on top of the proxy's matrix, so the copy
        // keeps the master's offset, turn and scale relative to the proxy.
        if (options_.Contains(pooTransformation)) glMultMatrixf(master_->LocalTransform().data());
        // A pick reports the proxy with its master's name among the further names.
        const bool pick = rci.Pass == rpPick;
        if (pick) glPushName(master_->PickName());
        // The master's children are drawn only when it has some.
        master_->DrawSelfAndChildren(rci, drawSelf, master_->ChildCount() > 0);
        if (pick) glPopName();
    }
    if (drawChildren) DrawAllChildren(rci);
    ClearGeometryChanged();
}

TVec4 TGLProxyObject::HalfExtentsUnscaled() const {
    return master_ ? master_->HalfExtentsUnscaled() : TGLBaseSceneObject::HalfExtentsUnscaled();
}

bool TGLProxyObject::IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point, TVec4* normal) {
    if (!master_) return false;
    // The ray is taken into the proxy's local frame and then out through the master's frame, so
    // the master tests it as if the proxy stood where the master is; the hit goes back the
    // opposite way.
    const TVec4 localStart = master_->LocalToWorld(WorldToLocal(start));
    // Normalized again because the two frames may scale differently.
    const TVec4 localVector = Vec4Normalized(master_->LocalToWorld(WorldToLocal(vector)));
    TVec4 hitPoint, hitNormal;
    if (!master_->IntersectRay(localStart, localVector, &hitPoint, &hitNormal)) return false;
    if (point) *point = LocalToWorld(master_->WorldToLocal(hitPoint));
    if (normal) *normal = LocalToWorld(master_->WorldToLocal(hitNormal));
    return true;
}

std::unique_ptr<TGLSilhouette> TGLProxyObject::BuildOutline(const TOutlineRequest& request) {
    return master_ ? master_->BuildOutline(request) : nullptr;
}

// ---- Direct OpenGL ---------------------------------------------------------------------------

TGLDirectOpenGL::TGLDirectOpenGL(TComponent* owner) : TGLImmaterialSceneObject(owner) {
    // Matches use_build_list_ starting false: drawn directly each pass until a build list is asked
    // for.
    traits_.Include(otNoList);
    traits_.Include(otAltersState);
}

void TGLDirectOpenGL::SetUseBuildList(bool value) {
    if (value == use_build_list_) return;
    use_build_list_ = value;
    if (value)
        traits_.Exclude(otNoList);
    else
        traits_.Include(otNoList);
    InvalidateGeometry();
}

void TGLDirectOpenGL::EmitGeometry(TRenderContextInfo& rci) {
    TexCoordDispatch.MapTexCoordsMain();
    if (OnRender) OnRender(this, rci);
}

// ---- Render point ----------------------------------------------------------------------------

TGLRenderPoint::TGLRenderPoint(TComponent* owner) : TGLImmaterialSceneObject(owner) {
    traits_.Include(otNoList);
    traits_.Include(otAltersState);
}

TGLRenderPoint::~TGLRenderPoint() { Clear(); }

void TGLRenderPoint::RegisterCallback(TDirectRenderEvent render, TNotifyEvent release) {
    callbacks_.emplace_back(std::move(render), std::move(release));
}

void TGLRenderPoint::Clear() {
    // The list is emptied before any release callback runs, so a callback that registers or clears
    // again does not touch the list being walked; releases run newest first.
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it)
        if (it->second) it->second(this);
}

void TGLRenderPoint::EmitGeometry(TRenderContextInfo& rci) {
    // Render callbacks run in registration order; entries with no render function are skipped.
    for (auto& callback : callbacks_)
        if (callback.first) callback.first(this, rci);
}

// ---- Class information -----------------------------------------------------------------------

const TClassInfo& TGLProxyObject::StaticClass() {
    using P = TGLProxyObject;
    static const TClassInfo info = DefineClass<P, TGLBaseSceneObject>("TGLProxyObject", [](TClassBuilder<P>& b) {
        b.Component("MasterObject", &P::MasterObject, &P::SetMasterObject);
        b.Set("ProxyOptions", &P::ProxyOptions, &P::SetProxyOptions)
            .Default(kAllProxyOptions);
        b.Object("Direction", &P::Direction);
        b.Object("Position", &P::Position);
        b.Object("Scale", &P::Scale);
        b.Object("Up", &P::Up);
        b.Boolean("Visible", &P::Visible, &P::SetVisible).Default(true);
        b.Boolean("ShowAxes", &P::ShowAxes, &P::SetShowAxes).Default(false);
    });
    return info;
}

const TClassInfo& TGLDirectOpenGL::StaticClass() {
    using D = TGLDirectOpenGL;
    static const TClassInfo info = DefineClass<D, TGLImmaterialSceneObject>("TGLDirectOpenGL", [](TClassBuilder<D>& b) {
        b.Boolean("UseBuildList", &D::UseBuildList, &D::SetUseBuildList).Default(false);
        b.Boolean("Blend", &D::Blend, &D::SetBlend).Default(false);
        b.Event("OnRender", &D::OnRender);
    });
    return info;
}

const TClassInfo& TGLRenderPoint::StaticClass() {
    static const TClassInfo info = DefineClass<TGLRenderPoint, TGLImmaterialSceneObject>("TGLRenderPoint");
    return info;
}

namespace {
// Building this array runs each StaticClass at static initialization, defining every class's
// information once.
const TClassRegistration registrations[] = {
    TClassRegistration(TGLProxyObject::StaticClass()),
    TClassRegistration(TGLDirectOpenGL::StaticClass()),
    TClassRegistration(TGLRenderPoint::StaticClass()),
};
} // namespace

} // namespace vantor
