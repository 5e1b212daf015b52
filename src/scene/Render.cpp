// The render traversal of scene objects: culling, matrices, pick names, axes, compiled geometry
// and the sorted drawing of children.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "context/XOpenGL.h"
#include "math/Exceptions.h"
#include "scene/Buffer.h"
#include "scene/Camera.h"
#include "scene/ChildCache.h"
#include "scene/Scene.h"
#include "scene/SceneMaterial.h"
#include "scene/SceneObject.h"
#include "scene/ScopedValue.h"
#include "context/GLState.h"

namespace vantor {

// ---- Pick names ------------------------------------------------------------------------------

namespace {

// Names are handed out in increasing order (0 is never one) and looked up in pages of 4096
// entries: a page costs 8 bytes per name in one block, and goes once all its names are dropped.
// After the 32-bit names wrap around, names still in use are skipped.
class TPickNameTable {
public:
    std::uint32_t Add(TGLBaseSceneObject* object) {
        std::uint32_t name = next_++;
        while (name == 0 || Find(name) != nullptr) name = next_++;
        const std::size_t index = name >> kPageBits;
        if (index >= pages_.size()) pages_.resize(index + 1);
        if (!pages_[index]) pages_[index] = std::make_unique<TPage>();
        TPage& page = *pages_[index];
        page.objects[name & kPageMask] = object;
        ++page.used;
        return name;
    }

    void Drop(std::uint32_t name) {
        const std::size_t index = name >> kPageBits;
        if (name == 0 || index >= pages_.size() || !pages_[index]) return;
        TPage& page = *pages_[index];
        TGLBaseSceneObject*& slot = page.objects[name & kPageMask];
        if (slot == nullptr) return;
        slot = nullptr;
        // The page names are still being handed out from stays.
        if (--page.used == 0 && index != (next_ >> kPageBits)) pages_[index].reset();
    }

    TGLBaseSceneObject* Find(std::uint32_t name) const {
        const std::size_t index = name >> kPageBits;
        if (index >= pages_.size() || !pages_[index]) return nullptr;
        return pages_[index]->objects[name & kPageMask];
    }

private:
    static constexpr unsigned kPageBits = 12;
    static constexpr std::uint32_t kPageMask = (1u << kPageBits) - 1;
    struct TPage {
        std::array<TGLBaseSceneObject*, std::size_t{1} << kPageBits> objects{};
        std::uint32_t used = 0;
    };
    std::vector<std::unique_ptr<TPage>> pages_;
    std::uint32_t next_ = 1;
};

TPickNameTable& PickNames() {
    static TPickNameTable table;
    return table;
}

} // namespace

std::uint32_t TGLBaseSceneObject::NewPickName(TGLBaseSceneObject* object) { return PickNames().Add(object); }

void TGLBaseSceneObject::DropPickName(std::uint32_t name) { PickNames().Drop(name); }

TGLBaseSceneObject* TGLBaseSceneObject::ObjectForPickName(std::uint32_t name) {
    return name == 0 ? nullptr : PickNames().Find(name);
}

// ---- One object ------------------------------------------------------------------------------

void TGLBaseSceneObject::RenderNode(TRenderContextInfo& rci) {
    bool drawSelf, drawChildren;
    switch (rci.CullMode) {
    case vcObjectBased: {
        // The sphere in world units: a parent's scale and turn count as much as the own scale.
        const TVec4 sphere = WorldBoundingSphere();
        drawSelf = traits_.Contains(otNeverCulled) ||
                   !SphereOutside({sphere.x, sphere.y, sphere.z}, sphere.w, rci.Clip.Volume);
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
        drawSelf = !Unseen(rci);
        drawChildren = HasChildrenList();
        break;
    default:
        drawSelf = true;
        drawChildren = HasChildrenList();
        Assert(false, kVantorUnit, "Unknown visibility culling option");
    }
    const bool unseen = !drawSelf && (rci.CullMode == vcNone || rci.CullMode == vcInherited);
    if (!drawSelf && !drawChildren) {
        if (unseen) KeepStateOfUnseen(rci);
        return;
    }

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
        if (unseen) KeepStateOfUnseen(rci);
        DrawSelfAndChildren(rci, false, drawChildren);
    }
    if (rci.Pass == rpPick && rci.NestPickNames) glPopName();
    glPopMatrix();
}

namespace {

// Whether the pass draws objects at their world transforms: not inside a proxy (nested names),
// a camera-invariant object (pushed modelview), a list being compiled.
bool DrawsAtWorldTransforms(const TRenderContextInfo& rci) {
    return !rci.NestPickNames && !rci.CompilingList && rci.BufferRef && rci.BufferRef->ModelViewStackDepth() == 0;
}

} // namespace

bool TGLBaseSceneObject::MayBeUnseen() const {
    return BoundedGeometry() && !show_axes_ && !traits_.Contains(otNeverCulled) && scene_;
}

TVec4 TGLBaseSceneObject::WorldBoundingSphere() {
    const TMat4& world = WorldTransform();
    // The farthest corner of the box in world space. Under a parent scaled unequally the axes of
    // a turned child are no longer at right angles, and the longest axis alone falls short. A hair
    // larger, so that rounding never leaves out what touches the volume.
    const TVec4 h = HalfExtentsUnscaled();
    const TVec4 x = Vec4Scaled(world[0], h.x), y = Vec4Scaled(world[1], h.y), z = Vec4Scaled(world[2], h.z);
    float reach2 = 0;
    for (const TVec4& side : {Vec4Sum(x, y), Vec4Diff(x, y)})
        reach2 = std::max({reach2, Vec4LengthSq3(Vec4Sum(side, z)), Vec4LengthSq3(Vec4Diff(side, z))});
    return {world[3].x, world[3].y, world[3].z, std::sqrt(reach2) * 1.000001f};
}

bool TGLBaseSceneObject::Unseen(const TRenderContextInfo& rci) {
    // A pass over a subtree does not draw objects at their world transforms either.
    if (!MayBeUnseen() || !scene_->DrawingWholeTree() || !DrawsAtWorldTransforms(rci)) return false;
    const TVec4 sphere = WorldBoundingSphere();
    return SphereOutside({sphere.x, sphere.y, sphere.z}, sphere.w, rci.Clip.Volume);
}

void TGLBaseSceneObject::KeepStateOfUnseen(TRenderContextInfo&) {}

bool TGLBaseSceneObject::OrderFreeKey(const TRenderContextInfo&, std::uint64_t*) const { return false; }

void TGLCustomSceneObject::KeepStateOfUnseen(TRenderContextInfo& rci) {
    TGLSceneMaterial* material = rci.SkipMaterials ? nullptr : DrawnMaterial();
    if (material == nullptr) return;
    if (Scene()) Scene()->SetRenderedObject(this);
    material->Apply(rci);
    while (material->Revert(rci)) {
    }
}

bool TGLCustomSceneObject::OrderFreeKey(const TRenderContextInfo& rci, std::uint64_t* key) const {
    if (!BoundedGeometry() || ShowAxes() || traits_.Contains(otAltersState) || ChildCount() != 0) return false;
    const TGLSceneMaterial* material = DrawnMaterial();
    return material != nullptr && material->OrderFreeState(rci, key);
}

void TGLBaseSceneObject::DrawGeometry(TRenderContextInfo& rci) {
    if (rci.CompilingList)
        EmitGeometry(rci);
    else if (!traits_.Contains(otNoList))
        glCallList(CompiledList(rci));
    else if (!CallSharedList(rci))
        EmitGeometry(rci);
}

// ---- Shared lists ----------------------------------------------------------------------------

// One display list for all objects of one key, alive while an object uses it.
class TSharedList {
public:
    explicit TSharedList(const TSharedListKey& key) : key_(key) {}
    const TSharedListKey& Key() const { return key_; }
    TGLListHandle& Handle() { return handle_; }

private:
    TSharedListKey key_;
    TGLListHandle handle_;
};

namespace {

struct KeyOrder {
    bool operator()(const TSharedListKey& a, const TSharedListKey& b) const {
        return std::tie(a.Kind, a.Words, a.Routing) < std::tie(b.Kind, b.Words, b.Routing);
    }
};

// The lists in use by key. The objects own them; the table only finds them.
std::shared_ptr<TSharedList> SharedListFor(const TSharedListKey& key) {
    static std::map<TSharedListKey, std::weak_ptr<TSharedList>, KeyOrder> table;
    static std::size_t sweepAt = 64;
    if (std::shared_ptr<TSharedList> list = table[key].lock()) return list;
    if (table.size() >= sweepAt) {
        std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
        sweepAt = 2 * table.size() + 64;
    }
    auto list = std::make_shared<TSharedList>(key);
    table[key] = list;
    return list;
}

// The texture-coordinate routing in force, as part of a key: geometry compiled under one routing
// sends its coordinates to those units only. 0 while a batch is open or before any routing
// (nothing is shared then).
std::uint32_t RoutingWord() {
    if (TexCoordDispatch.BatchDepth() > 0) return 0;
    const TMapTexCoordMode mode = TexCoordDispatch.RouteMode();
    if (mode == mtcmUndefined) return 0;
    return mode == mtcmArbitrary ? 0x100u | TexCoordDispatch.TexCoordUnitMask() : std::uint32_t(mode);
}

} // namespace

void EmitQuads(const std::vector<TShapeCorner>& corners) {
    glBegin(GL_QUADS);
    for (const TShapeCorner& c : corners) {
        const GLfloat st[2] = {c.S, c.T};
        TexCoordDispatch.glTexCoord2fv(st);
        glNormal3fv(&c.Normal.x);
        glVertex3fv(&c.Position.x);
    }
    glEnd();
}

bool TGLBaseSceneObject::CallSharedList(TRenderContextInfo& rci) {
    TSharedListKey key;
    if (!SharedListKey(key)) return false;
    key.Routing = RoutingWord();
    if (key.Routing == 0) return false;
    if (!shared_list_ || !(shared_list_->Key() == key)) shared_list_ = SharedListFor(key);
    TGLListHandle& handle = shared_list_->Handle();
    if (handle.GLName() == 0) {
        GLint compiling = 0;
        glGetIntegerv(GL_LIST_INDEX, &compiling);
        if (compiling != 0) return false;
        handle.AllocateName();
        Assert(handle.GLName() != 0, kVantorUnit);
        glNewList(handle.GLName(), GL_COMPILE);
        try {
            EmitGeometry(rci);
        } catch (...) {
            glEndList();
            handle.ReleaseName();
            throw;
        }
        glEndList();
    }
    glCallList(handle.GLName());
    return true;
}

void TGLBaseSceneObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                             bool drawChildren) {
    if (drawSelf) DrawGeometry(rci);
    if (drawChildren) DrawAllChildren(rci);
}

void TGLBaseSceneObject::DrawInOwnState(TRenderContextInfo&, const std::function<void()>& draw) { draw(); }

void TGLCustomSceneObject::DrawInOwnState(TRenderContextInfo& rci, const std::function<void()>& draw) {
    if (Scene()) Scene()->SetRenderedObject(this);
    DrawWithMaterial(rci.SkipMaterials ? nullptr : DrawnMaterial(), rci, draw);
}

void TGLCustomSceneObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                               bool drawChildren) {
    if (drawSelf) DrawInOwnState(rci, [&] { DrawGeometry(rci); });
    if (drawChildren) DrawAllChildren(rci);
}

void TGLImmaterialSceneObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                                   bool drawChildren) {
    TGLBaseSceneObject::DrawSelfAndChildren(rci, drawSelf, drawChildren);
}

void TGLImmaterialSceneObject::DrawInOwnState(TRenderContextInfo& rci, const std::function<void()>& draw) {
    TGLBaseSceneObject::DrawInOwnState(rci, draw);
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

// Consecutive opaque children that may be drawn in any order (see OrderFreeKey). A run of them is
// drawn grouped by material state, so that equal materials follow each other and the state cache
// filters their calls, when that cannot change the picture; otherwise in list order. Children
// that cannot be seen are left out, and after the run the material of its last child in list
// order is applied again, so that the state left behind is the same as in list order. Children
// that the parent's TChildCache draws from batches are only noted: the run draws their chunks.
class TOpaqueRun {
public:
    TOpaqueRun(TRenderContextInfo& rci, TChildCache* chunks, bool cullChunks)
        : rci_(rci), enabled_(EnabledIn(rci)), chunks_(chunks), cull_chunks_(cullChunks) {}
    TOpaqueRun(const TOpaqueRun&) = delete;
    TOpaqueRun& operator=(const TOpaqueRun&) = delete;

    // Whether a pass draws runs: rendering with materials and the depth test, no list compiled.
    static bool EnabledIn(const TRenderContextInfo& rci) {
        return rci.Pass == rpRender && !rci.SkipMaterials && !rci.CompilingList &&
               rci.States->EnabledCaps().Contains(capDepthTest);
    }

    // Takes a child that the batches of chunk draw.
    void TakeBatched(TGLBaseSceneObject* child, std::int32_t chunk) {
        last_ = child;
        chunk_ = chunk;
    }

    // Takes the child into the run when it may be drawn in any order.
    bool Take(TGLBaseSceneObject* child) {
        if (!enabled_ || !child->OrderFreeKey(rci_, nullptr)) return false;
        last_ = child;
        if (culled_ && child->Unseen(rci_)) return true;
        std::uint64_t key = 0;
        child->OrderFreeKey(rci_, &key);
        if (!entries_.empty() && entries_.front().key != key) mixed_ = true;
        entries_.push_back(RunEntryOf(child, key, child->WorldTransform()));
        return true;
    }

    void Draw() {
        if (!last_) return;
        TGLBaseSceneObject* last = last_;
        last_ = nullptr;
        if (chunk_ >= 0) chunks_->DrawRun(chunk_, rci_, cull_chunks_);
        if (mixed_ && entries_.size() > 2 && DepthDecidesOrder() && DifferentStatesApart(entries_))
            std::stable_sort(entries_.begin(), entries_.end(),
                             [](const TRunEntry& a, const TRunEntry& b) { return a.key < b.key; });
        mixed_ = false;
        if (culled_)
            DrawSeen();
        else
            for (const TRunEntry& entry : entries_) entry.object->RenderNode(rci_);
        const bool lastDrawnLast = chunk_ < 0 && !entries_.empty() && entries_.back().object == last;
        entries_.clear();
        chunk_ = -1;
        if (!lastDrawnLast) last->KeepStateOfUnseen(rci_);
    }

private:
    // Draws the entries, all known to be seen, as RenderNode would (no pick names in a render
    // pass, no axes, children or state of their own): each under the model-view of the run's
    // parent times its local matrix, loaded in one call, and the parent's loaded again after.
    void DrawSeen() {
        if (entries_.empty()) return;
        TMat4 parent;
        glGetFloatv(GL_MODELVIEW_MATRIX, parent.data());
        TScopeExit reload([&parent] { glLoadMatrixf(parent.data()); });
        for (const TRunEntry& entry : entries_) {
            TGLBaseSceneObject& object = *entry.object;
            glLoadMatrixf(Mat4Mul(object.LocalTransform(), parent).data());
            object.DrawSelfAndChildren(rci_, true, object.HasChildrenList());
        }
    }

    TRenderContextInfo& rci_;
    bool enabled_;
    TChildCache* chunks_;
    bool cull_chunks_;
    // Whether the run leaves out unseen children itself (no culling option of its own applies).
    bool culled_ = rci_.CullMode != vcObjectBased && rci_.CullMode != vcHierarchical;
    bool mixed_ = false;
    TGLBaseSceneObject* last_ = nullptr;
    std::int32_t chunk_ = -1;
    std::vector<TRunEntry> entries_;
};

namespace {

// Below this many children their spheres are not kept: visiting them costs little.
constexpr int kSpheresFrom = 16;

} // namespace

void TGLBaseSceneObject::DrawChildren(int first, int last, TRenderContextInfo& rci) {
    if (!children_) return;
    TScopedValue<TGLVisibilityCulling> keepCull(rci.CullMode);
    if (visibility_culling_ != vcInherited) rci.CullMode = visibility_culling_;
    const auto& list = children_->Dense();
    if (first == last) {
        if (list[first]->Visible()) list[first]->RenderNode(rci);
        return;
    }
    if (first > last) return;
    TScopedValue<TGLObjectsSorting> keepSort(rci.SortMode);
    if (objects_sorting_ != osInherited) rci.SortMode = objects_sorting_;
    const bool inheritedCulling = rci.CullMode == vcNone || rci.CullMode == vcInherited;
    // What is kept about the children serves passes over all of them that draw them at their
    // world transforms (a pass over a subtree, a proxy, a capture or a list compiled do not).
    const bool keeps = first == 0 && last == ChildCount() - 1 && scene_ && inheritedCulling;
    const bool atWorldTransforms = scene_ && scene_->DrawingWholeTree() && DrawsAtWorldTransforms(rci);
    // Without materials (picks, depth-only passes) a childless object out of view leaves no trace
    // at all: it is passed over before anything else of it is looked at, from the kept spheres
    // while nothing changes (drawing a child may change the scene: then the children's own tests
    // take over again).
    const bool passOverUnseen = rci.SkipMaterials && inheritedCulling;
    const std::vector<TVec4>* spheres = nullptr;
    std::uint64_t version = 0;
    if (passOverUnseen && keeps && atWorldTransforms && ChildCount() >= kSpheresFrom) {
        spheres = &ChildCache().Spheres(list);
        version = child_cache_->Version();
    }
    // The block of children last tested as a whole, and whether it lies out of view.
    std::size_t block = std::size_t(-1);
    bool blockOutside = false;
    // Whether child i is left out of this pass: not visible, or passed over.
    auto skipped = [&](int i) {
        if (spheres && child_cache_->Version() != version) spheres = nullptr;
        if (spheres) {
            if (const std::size_t b = std::size_t(i) / TChildCache::kSphereBlock; b != block) {
                block = b;
                const TVec4& s = child_cache_->SphereBlocks()[b];
                blockOutside = s.w >= 0 && SphereOutside({s.x, s.y, s.z}, s.w, rci.Clip.Volume);
            }
            if (blockOutside) return true;
        }
        if (spheres && (*spheres)[std::size_t(i)].w >= 0) {
            const TVec4& s = (*spheres)[std::size_t(i)];
            return SphereOutside({s.x, s.y, s.z}, s.w, rci.Clip.Volume);
        }
        TGLBaseSceneObject* child = list[i];
        return !child->Visible() || (passOverUnseen && child->ChildCount() == 0 && child->Unseen(rci));
    };

    using TKeyed = std::pair<float, TGLBaseSceneObject*>;
    auto collect = [&](std::vector<TKeyed>& into, TGLBaseSceneObject* child) {
        into.emplace_back(child->SquaredDistanceTo(rci.EyePosition), child);
    };
    auto byKey = [](const TKeyed& a, const TKeyed& b) { return a.first < b.first; };

    switch (rci.SortMode) {
    case osNone:
        for (int i = first; i <= last; ++i)
            if (!skipped(i)) list[i]->RenderNode(rci);
        break;
    case osRenderFarthestFirst:
    case osRenderNearestFirst: {
        std::vector<TKeyed> sorted;
        sorted.reserve(last + 1);
        for (int i = first; i <= last; ++i)
            if (!skipped(i)) collect(sorted, list[i]);
        std::sort(sorted.begin(), sorted.end(), byKey);
        if (rci.SortMode == osRenderFarthestFirst)
            for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) it->second->RenderNode(rci);
        else
            for (const TKeyed& k : sorted) k.second->RenderNode(rci);
        break;
    }
    case osRenderBlendedLast: {
        std::vector<TKeyed> blended;
        // Chunks of the runs drawn from batches, while the list stays as it was prepared.
        TChildCache* chunks = nullptr;
        if (keeps && TOpaqueRun::EnabledIn(rci) && !passOverUnseen &&
            ChildCache().PrepareRuns(list, rci, RoutingWord())) {
            chunks = child_cache_.get();
            version = chunks->Version();
        }
        TOpaqueRun run(rci, chunks, atWorldTransforms);
        for (int i = first; i <= last; ++i) {
            if (chunks && chunks->Version() != version) chunks = nullptr;
            if (chunks)
                if (const std::int32_t chunk = chunks->BatchedIn(std::size_t(i)); chunk >= 0) {
                    run.TakeBatched(list[i], chunk);
                    continue;
                }
            if (skipped(i)) continue;
            TGLBaseSceneObject* child = list[i];
            if (child->IsTranslucent()) {
                collect(blended, child);
            } else if (!run.Take(child)) {
                run.Draw();
                child->RenderNode(rci);
            }
        }
        run.Draw();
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
