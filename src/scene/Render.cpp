// The render traversal of scene objects: culling, matrices, pick names, axes, compiled geometry
// and the sorted drawing of children.
#include <GL/gl.h>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "math/Exceptions.h"
#include "scene/Buffer.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneMaterial.h"
#include "scene/SceneObject.h"
#include "scene/ScopedValue.h"

namespace vantor {

// ---- Pick names ------------------------------------------------------------------------------

namespace {

struct PickNameTable {
    std::unordered_map<std::uint32_t, TGLBaseSceneObject*> objects;
    std::uint32_t next = 1;
};

PickNameTable& PickNames() {
    static PickNameTable table;
    return table;
}

} // namespace

std::uint32_t TGLBaseSceneObject::NewPickName(TGLBaseSceneObject* object) {
    PickNameTable& table = PickNames();
    std::uint32_t name = table.next++;
    while (name == 0 || table.objects.contains(name)) name = table.next++;
    table.objects.emplace(name, object);
    return name;
}

void TGLBaseSceneObject::DropPickName(std::uint32_t name) { PickNames().objects.erase(name); }

TGLBaseSceneObject* TGLBaseSceneObject::ObjectForPickName(std::uint32_t name) {
    const auto& objects = PickNames().objects;
    auto it = objects.find(name);
    return it == objects.end() ? nullptr : it->second;
}

// ---- One object ------------------------------------------------------------------------------

void TGLBaseSceneObject::RenderNode(TRenderContextInfo& rci) {
    bool drawSelf, drawChildren;
    switch (rci.CullMode) {
    case vcObjectBased: {
        const TVec4 p = WorldPosition();
        drawSelf = traits_.Contains(otNeverCulled) ||
                   !SphereOutside({p.x, p.y, p.z}, EnclosingRadius(), rci.Clip.Volume);
        drawChildren = HasChildrenList();
        break;
    }
    case vcHierarchical: {
        // The tree's box is in the object's own axes: it is taken into world space first.
        TAabb box = TreeBounds();
        TMat4 toWorld = WorldTransform();
        TVec4 scale = Scale()->Value();
        for (int i = 0; i < 3; ++i) {
            const float s = (&scale.x)[i];
            if (s != 0) toWorld[i] = Vec4Scaled(toWorld[i], 1 / s);
        }
        AabbTransform(box, toWorld);
        drawSelf = traits_.Contains(otNeverCulled) || !BoxOutside(box.Min, box.Max, rci.Clip.Volume);
        drawChildren = drawSelf && HasChildrenList();
        break;
    }
    case vcInherited:
    case vcNone:
        drawSelf = true;
        drawChildren = HasChildrenList();
        break;
    default:
        drawSelf = true;
        drawChildren = HasChildrenList();
        Assert(false, kVantorUnit, "Unknown visibility culling option");
    }
    if (!drawSelf && !drawChildren) return;

    glPushMatrix();
    glMultMatrixf(LocalTransform().data());
    if (rci.Pass == rpPick) {
        if (rci.NestPickNames)
            glPushName(pick_name_);
        else
            glLoadName(pick_name_);
    }
    if (drawSelf) {
        if (show_axes_) DrawAxes(rci, 0xCCCC);
        DrawSelfAndChildren(rci, true, drawChildren);
        if (traits_.Contains(otAltersState)) rci.States->RestoreDefaults();
    } else {
        DrawSelfAndChildren(rci, false, drawChildren);
    }
    if (rci.Pass == rpPick && rci.NestPickNames) glPopName();
    glPopMatrix();
}

void TGLBaseSceneObject::DrawGeometry(TRenderContextInfo& rci) {
    if (traits_.Contains(otNoList) || rci.CompilingList)
        EmitGeometry(rci);
    else
        glCallList(CompiledList(rci));
}

void TGLBaseSceneObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                             bool drawChildren) {
    if (drawSelf) DrawGeometry(rci);
    if (drawChildren) DrawAllChildren(rci);
}

void TGLCustomSceneObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                               bool drawChildren) {
    if (drawSelf) {
        if (Scene()) Scene()->SetRenderedObject(this);
        if (rci.SkipMaterials || !material_) {
            DrawGeometry(rci);
        } else {
            material_->Apply(rci);
            do {
                DrawGeometry(rci);
            } while (material_->Revert(rci));
        }
    }
    if (drawChildren) DrawAllChildren(rci);
}

void TGLImmaterialSceneObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                                   bool drawChildren) {
    TGLBaseSceneObject::DrawSelfAndChildren(rci, drawSelf, drawChildren);
}

void TGLCameraInvariantObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                                   bool drawChildren) {
    if (cam_invariance_mode_ == cimNone)
        return TGLImmaterialSceneObject::DrawSelfAndChildren(rci, drawSelf, drawChildren);
    Assert(cam_invariance_mode_ == cimPosition || cam_invariance_mode_ == cimOrientation,
           kVantorUnit);
    TVantorBuffer* buffer = rci.BufferRef;
    glPushMatrix();
    if (cam_invariance_mode_ == cimPosition) {
        glLoadMatrixf(buffer->ModelViewMatrix().data());
        glTranslatef(rci.EyePosition.x, rci.EyePosition.y, rci.EyePosition.z);
    } else {
        glLoadIdentity();
        glScalef(1, -1, -1);
    }
    glMultMatrixf(LocalTransform().data());
    TMat4 modelView;
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
    buffer->PushModelView(modelView);
    try {
        TGLImmaterialSceneObject::DrawSelfAndChildren(rci, drawSelf, drawChildren);
    } catch (...) {
        buffer->PopModelView();
        glPopMatrix();
        throw;
    }
    buffer->PopModelView();
    glPopMatrix();
}

// ---- Children --------------------------------------------------------------------------------

void TGLBaseSceneObject::DrawChildren(int first, int last, TRenderContextInfo& rci) {
    if (!children_) return;
    TScopedValue<TGLVisibilityCulling> keepCull(rci.CullMode);
    if (visibility_culling_ != vcInherited) rci.CullMode = visibility_culling_;
    const TChildList& list = *children_;
    if (first == last) {
        if (list[first]->Visible()) list[first]->RenderNode(rci);
        return;
    }
    if (first > last) return;
    TScopedValue<TGLObjectsSorting> keepSort(rci.SortMode);
    if (objects_sorting_ != osInherited) rci.SortMode = objects_sorting_;

    using TKeyed = std::pair<float, TGLBaseSceneObject*>;
    auto collect = [&](std::vector<TKeyed>& into, TGLBaseSceneObject* child) {
        into.emplace_back(child->SquaredDistanceTo(rci.EyePosition), child);
    };
    auto byKey = [](const TKeyed& a, const TKeyed& b) { return a.first < b.first; };

    switch (rci.SortMode) {
    case osNone:
        for (int i = first; i <= last; ++i)
            if (list[i]->Visible()) list[i]->RenderNode(rci);
        break;
    case osRenderFarthestFirst:
    case osRenderNearestFirst: {
        std::vector<TKeyed> sorted;
        sorted.reserve(last + 1);
        for (int i = first; i <= last; ++i)
            if (list[i]->Visible()) collect(sorted, list[i].get());
        std::sort(sorted.begin(), sorted.end(), byKey);
        if (rci.SortMode == osRenderFarthestFirst)
            for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) it->second->RenderNode(rci);
        else
            for (const TKeyed& k : sorted) k.second->RenderNode(rci);
        break;
    }
    case osRenderBlendedLast: {
        std::vector<TKeyed> blended;
        for (int i = first; i <= last; ++i) {
            TGLBaseSceneObject* child = list[i].get();
            if (!child->Visible()) continue;
            if (child->IsTranslucent())
                collect(blended, child);
            else
                child->RenderNode(rci);
        }
        std::sort(blended.begin(), blended.end(), byKey);
        for (auto it = blended.rbegin(); it != blended.rend(); ++it) it->second->RenderNode(rci);
        break;
    }
    default: Assert(false, kVantorUnit);
    }
}

// ---- Display lists ---------------------------------------------------------------------------

std::uint32_t TGLBaseSceneObject::CompiledList(TRenderContextInfo& rci) {
    if (HasValidList()) return list_handle_->GLName();
    changes_.Exclude(cfGeometry);
    if (!list_handle_) list_handle_ = std::make_unique<TGLListHandle>();
    if (list_handle_->GLName() == 0) {
        list_handle_->AllocateName();
        Assert(list_handle_->GLName() != 0, kVantorUnit);
    }
    const GLuint name = list_handle_->GLName();
    glNewList(name, GL_COMPILE);
    try {
        EmitGeometry(rci);
    } catch (...) {
        glEndList();
        throw;
    }
    glEndList();
    return name;
}

// ---- Axes ------------------------------------------------------------------------------------

void TGLBaseSceneObject::DrawAxes(TRenderContextInfo& rci, std::uint16_t pattern) {
    float l = 0;
    if (TVantorBuffer* buffer = scene_ ? scene_->CurrentBuffer() : nullptr)
        if (TGLCamera* camera = buffer->Camera()) l = camera->DepthOfView();
    DrawAxesOfLength(rci, pattern, l);
}

void DrawAxesOfLength(TRenderContextInfo& rci, std::uint16_t pattern, float l) {
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_STIPPLE);
    if (!rci.SkipBlending) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glLineWidth(1);
    glLineStipple(1, pattern);
    glBegin(GL_LINES);
    glColor3f(0.5f, 0, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(-l, 0, 0);
    glColor3f(1, 0, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(l, 0, 0);
    glColor3f(0, 0.5f, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, -l, 0);
    glColor3f(0, 1, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, l, 0);
    glColor3f(0, 0, 0.5f);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, -l);
    glColor3f(0, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, l);
    glEnd();
    glPopAttrib();
}

} // namespace vantor
