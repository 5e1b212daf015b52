#pragma once
// The node of the scene tree: hierarchy, local frame, cached matrices, change handling, progress.
//
// A scene object is a component (named, owned for freeing by its owner, normally the form, and
// streamed with it) and at the same time the owner of its children. Both ownerships coexist:
// freeing an object detaches it from its parent and removes it from its owner's component list,
// so whichever of the two frees it first, it is freed once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/GLContext.h"
#include "math/GeometryBB.h"
#include "math/VectorGeometry.h"
#include "platform/BlockPool.h"
#include "platform/ClassRegistry.h"
#include "platform/EnumInfo.h"
#include "scene/GLMisc.h"
#include "scene/ObjectItems.h"

namespace vantor {

inline constexpr const char* kVantorUnit = "Vantor";

struct TRenderContextInfo;
class TVantor;
class TGLBaseSceneObject;
class TGLSceneMaterial;
template <class T> class TClassBuilder;

// Fired inside a render pass with the pass's record.
using TDirectRenderEvent = std::function<void(TObject* sender, TRenderContextInfo& rci)>;

// otLightSource marks a light source (set and cleared by TGLLightSource itself).
enum TObjectTrait : std::uint8_t { otNoList, otAltersState, otNeverCulled, otLightSource };
using TObjectTraits = TSet<TObjectTrait>;

enum TChangeFlag : std::uint8_t { cfLocal, cfWorld, cfInverse, cfGeometry };
using TChangeFlags = TSet<TChangeFlag>;

VANTOR_ENUM(TGLCameraInvarianceMode, std::uint8_t, cimNone, cimPosition, cimOrientation);

// What an object's own geometry depends on, for objects without a list of their own whose
// geometry follows from a few settings: objects with equal keys emit the same calls, so they
// replay one display list compiled for the key. Kind tells the classes apart (their type info);
// unused words stay 0; the traversal adds the texture-coordinate routing the list is compiled for.
struct TSharedListKey {
    const void* Kind = nullptr;
    std::array<std::uint32_t, 5> Words{};
    std::uint32_t Routing = 0;
    bool operator==(const TSharedListKey&) const = default;
};
class TSharedList;
class TChildCache;

// One corner of a shape drawn as quads: texture coordinates, normal and position in the object's
// own frame.
struct TShapeCorner {
    float S, T;
    TVec3 Normal;
    TVec3 Position;
};
// Emits the quads (four corners each) between glBegin(GL_QUADS) and glEnd, the texture
// coordinates through the routing in force.
void EmitQuads(const std::vector<TShapeCorner>& corners);

// What a silhouette outline is asked for: seen from ViewPoint (Style 0) or along a parallel
// direction (Style 1), optionally capped.
struct TOutlineRequest {
    TVec3 ViewPoint;
    TVec3 LightDirection;
    int Style = 0;
    bool Capped = false;
};

// An outline: vertices, edges as index pairs and cap triangles as index triples.
struct TGLSilhouette {
    std::vector<TVec4> Vertices;
    std::vector<int> Indices;
    std::vector<int> CapIndices;
};

class TGLBaseSceneObject : public TGLCoordinatesUpdateAbleComponent {
public:
    VANTOR_CLASS(TGLBaseSceneObject)

    explicit TGLBaseSceneObject(TComponent* owner);
    ~TGLBaseSceneObject() override;

    // Scene objects are made and freed in large numbers: their memory comes from the block pool,
    // which keeps it for the next ones.
    static void* operator new(std::size_t bytes) { return TBlockPool::Allocate(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { TBlockPool::Release(block, bytes); }

    // ---- Tree ----
    int ChildCount() const { return children_ ? static_cast<int>(children_->Count()) : 0; }
    // The child at index; an index out of range raises the list's index error.
    TGLBaseSceneObject* Child(int index) const;
    bool HasChildrenList() const { return children_ != nullptr; }
    TGLBaseSceneObject* Parent() const { return parent_; }
    TVantor* Scene() const { return scene_; }
    int IndexInParent() const;

    virtual void AppendChild(TGLBaseSceneObject* child);
    virtual void InsertChild(int index, TGLBaseSceneObject* child);
    // A new object of the class, owned for freeing by this object's owner, appended (or put
    // first) as a child.
    virtual TGLBaseSceneObject* AppendNewChild(const TClassInfo& objectClass);
    virtual TGLBaseSceneObject* PrependNewChild(const TClassInfo& objectClass);
    template <class T> T* AppendNewChild() {
        return static_cast<T*>(AppendNewChild(T::StaticClass()));
    }
    template <class T> T* PrependNewChild() {
        return static_cast<T*>(PrependNewChild(T::StaticClass()));
    }
    virtual void RemoveChild(TGLBaseSceneObject* child, bool keepChildren);
    virtual void Reparent(TGLBaseSceneObject* newParent);
    void MoveToIndex(int index);
    virtual void FreeAllChildren();
    void AttachToScene(TVantor* scene);

    // ---- Frame and matrices ----
    TGLCoordinates* Position() const { return &position_; }
    TGLCoordinates* Direction() const { return &direction_; }
    TGLCoordinates* Up() const { return &up_; }
    TGLCoordinates* Scale() const { return &scale_; }
    void SetPosition(const TGLCoordinates& value);
    void SetDirection(const TGLCoordinates& value);
    void SetUp(const TGLCoordinates& value);
    void SetScale(const TGLCoordinates& value);

    const TMat4& LocalTransform();
    void SetLocalTransform(const TMat4& m);
    const TMat4& WorldTransform();
    const TMat4& InverseWorldTransform();
    TVec4 WorldPosition();
    TVec4 WorldDirection();
    TVec4 WorldUp();
    TVec4 LocalToWorld(const TVec4& v);
    TVec4 WorldToLocal(const TVec4& v);
    TVec3 WorldPointToLocal(const TVec3& p);
    TVec4 LeftAxis() const;
    TVec4 RightAxis() const;
    float SquaredDistanceTo(const TVec4& p);
    TVec4 HalfExtents() const;
    float EnclosingRadius() const;
    float EnclosingRadiusUnscaled() const;
    // Box of the object and its subtree in the object's own axes, relative to its own origin.
    TAabb TreeBounds();

    virtual TVec4 CentreWorld();
    virtual TVec4 HalfExtentsUnscaled() const;
    virtual bool ContainsPoint(const TVec4& point);
    virtual bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                              TVec4* normal = nullptr);
    virtual std::unique_ptr<TGLSilhouette> BuildOutline(const TOutlineRequest& request);

    // ---- Orientation and moves ----
    float PitchAngle() const;
    float TurnAngle() const;
    float RollAngle() const;
    void SetPitchAngle(float value);
    void SetTurnAngle(float value);
    void SetRollAngle(float value);
    void MoveForward(float distance);
    void RotateAboutWorldAxes(float xAngle, float yAngle, float zAngle);
    void OrbitAround(TGLBaseSceneObject* anchor, float pitchDelta, float turnDelta);

    void InvalidateTransform();
    void InvalidateWorldTransforms();
    TChangeFlags ChangeFlags() const { return changes_; }

    // ---- Change handling ----
    void SignalChange(TObject* sender) override;
    bool ChangesHeld() const;
    int HoldCount() const { return hold_count_; }
    virtual void HoldChanges();
    virtual void ReleaseChanges();
    void OwnCoordinatesChanged(TGLCoordinates* coordinates) override;
    // A value that the compiled geometry holds changed in structure: InvalidateGeometry.
    void HearStructureChange(TObject* sender) override;

    // ---- Drawing state (used by the render traversal) ----
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value);
    bool ShowAxes() const { return show_axes_; }
    void SetShowAxes(bool value);
    TGLObjectsSorting ObjectsSorting() const { return objects_sorting_; }
    void SetObjectsSorting(TGLObjectsSorting value);
    TGLVisibilityCulling VisibilityCulling() const { return visibility_culling_; }
    void SetVisibilityCulling(TGLVisibilityCulling value);
    TObjectTraits Traits() const { return traits_; }
    virtual bool IsTranslucent() const { return false; }
    // The OpenGL calls of the object's own geometry in its own frame; nothing here.
    virtual void EmitGeometry(TRenderContextInfo& rci);
    // Fills the key when the own geometry follows from the key alone (see TSharedListKey);
    // false here.
    virtual bool SharedListKey(TSharedListKey& key) const;
    // For an object with a shared-list key, the corners of the quads its geometry emits (its
    // EmitGeometry emits them with EmitQuads), so that objects of one key and one material can be
    // drawn together from one batch; false here.
    virtual bool SharedQuads(std::vector<TShapeCorner>& corners) const;
    // True when the own geometry lies within the box of HalfExtentsUnscaled around the own
    // origin, is depth-tested, and drawing it changes no state but through the material: the
    // traversal then leaves it out where it cannot be seen. False here.
    virtual bool BoundedGeometry() const { return false; }
    // The part of the unseen test (Unseen) that depends on the object alone: bounded geometry, no axes, may be
    // culled, in a scene.
    bool MayBeUnseen() const;
    // The world sphere that bounds the box of HalfExtentsUnscaled under the world matrix, as
    // culling tests it: centre (x, y, z) and radius (w).
    TVec4 WorldBoundingSphere();
    // True when the object may be drawn anywhere among its opaque siblings without changing the
    // picture (bounded geometry, an order-free material, no children, no axes); key tells equal
    // material states apart when asked for. False here.
    virtual bool OrderFreeKey(const TRenderContextInfo& rci, std::uint64_t* key) const;
    virtual void InvalidateGeometry();
    void ClearGeometryChanged() { changes_.Exclude(cfGeometry); }
    virtual void ReleaseList();
    void ReleaseListsInTree();
    // True when the compiled list exists and the geometry has not changed since.
    bool HasValidList() const;

    // ---- Rendering ----
    // One object of a pass: culling, matrix, pick name, axes, own geometry and children.
    void RenderNode(TRenderContextInfo& rci);
    virtual void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren);
    // Runs draw in the state the object draws its own geometry in (its material applied, and
    // again for each further pass the material asks for); draw() alone here.
    virtual void DrawInOwnState(TRenderContextInfo& rci, const std::function<void()>& draw);
    // Children first .. last (the visible ones), in the sort order of the pass.
    virtual void DrawChildren(int first, int last, TRenderContextInfo& rci);
    // The display list of the own geometry, compiled first when missing or stale.
    virtual std::uint32_t CompiledList(TRenderContextInfo& rci);
    // The three axes of the own frame as stippled lines, as long as the camera's depth of view.
    void DrawAxes(TRenderContextInfo& rci, std::uint16_t pattern);
    // The name the object loads in a pick pass; ObjectForPickName maps it back (none for 0 or a
    // freed object).
    std::uint32_t PickName() const { return pick_name_; }
    static TGLBaseSceneObject* ObjectForPickName(std::uint32_t name);

    // ---- Progress, behaviours, effects ----
    void Advance(const TProgressStep& step) override;
    const TGLProgressEvent& OnProgress() const { return on_progress_; }
    void SetOnProgress(TGLProgressEvent handler) { on_progress_ = std::move(handler); }
    TGLBehaviours& Behaviours();
    TGLObjectEffects& Effects();
    bool HasBehaviours() const { return behaviours_ && behaviours_->Count() > 0; }
    bool HasEffects() const { return effects_ && effects_->Count() > 0; }
    float TagFloat() const { return tag_float_; }
    void SetTagFloat(float value) { tag_float_ = value; }

    // ---- Component ----
    void Assign(const TPersistent* source) override;
    void Loaded() override;
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    TComponent* GetParentComponent() const override { return parent_; }
    bool HasParent() const override { return true; }
    void SetParentComponent(TComponent* parent) override;
    void DefineProperties(TFiler& filer) override;

protected:
    TObjectTraits traits_;
    TChangeFlags changes_{cfLocal, cfWorld, cfInverse, cfGeometry};
    TGLProgressEvent on_progress_;
    // Stores a property value and signals the change; nothing when the value is the same.
    template <class V> void StoreAndSignal(V& field, V value) {
        if (field == value) return;
        field = value;
        SignalChange(this);
    }
    // Stores a geometry setting and invalidates the geometry; nothing when the value is the same.
    template <class V> void StoreAndInvalidate(V& field, V value) {
        if (field == value) return;
        field = value;
        InvalidateGeometry();
    }
    // The own geometry: emitted directly (no list, or an enclosing list being compiled) or called
    // from the compiled list.
    void DrawGeometry(TRenderContextInfo& rci);
    // Calls the display list shared by the objects of the same key; false when the geometry
    // cannot be shared now (no key, a texture-coordinate batch open, a list being compiled).
    bool CallSharedList(TRenderContextInfo& rci);
    void DrawAllChildren(TRenderContextInfo& rci) {
        if (ChildCount() > 0) DrawChildren(0, ChildCount() - 1, rci);
    }
    // What drawing the object leaves behind in the state cache, without its geometry: its
    // material applied and reverted. Nothing here.
    virtual void KeepStateOfUnseen(TRenderContextInfo& rci);
    // True when the object has bounded geometry that lies wholly outside the view volume of a
    // pass that draws every object at its world transform.
    bool Unseen(const TRenderContextInfo& rci);
    // The root of a scene under which the form reader puts an object of this class.
    virtual TGLBaseSceneObject* RootIn(TVantor& scene) const;
    // True for objects that leave the tree before the subtree they are in is freed, their
    // children moving up to their parent (cameras); false here.
    virtual bool TakenOutBeforeFreeing() const { return false; }
    // False for an object whose own matrix is not part of its children's world frame (a
    // scene's root objects); true here.
    virtual bool FramesChildren() const { return true; }
    // Publishes the frame, drawing and progress properties of the object classes that show them.
    template <class T> static void PublishSceneObject(TClassBuilder<T>& b);

private:
    friend class TVantor;
    friend class TOpaqueRun;
    friend class TChildCache;
    static TGLBaseSceneObject* NewSceneObject(const TClassInfo& objectClass, TComponent* owner);
    static std::uint32_t NewPickName(TGLBaseSceneObject* object);
    static void DropPickName(std::uint32_t name);
    // Tells the parent's kept knowledge of its children (TChildCache) that this object changed.
    void TellParent();
    // What this object keeps about its children, made on first need.
    TChildCache& ChildCache();
    void RebuildLocal();
    TGLBaseSceneObject* ParentFrame() const;
    void UpdateLocal() {
        if (changes_.Contains(cfLocal)) RebuildLocal();
    }
    void RotateByAngle(float& entry, float value, const TVec4& axis);
    void TakeOutCameras();
    // Takes a child off the list (with keepChildren through RemoveChild, its children moving up
    // to this object; without, quietly) and frees it: the one place where children are freed.
    void FreeChild(TGLBaseSceneObject* child, bool keepChildren);
    TGLCoordinates& Angles() { return angles_; }

    TMat4 local_ = Mat4Identity;
    std::unique_ptr<std::array<TMat4, 2>> world_;  // world, inverse world: on first need
    // The frame's parts, handed out for changing also by a const object.
    mutable TGLCoordinates position_, direction_, up_, scale_, angles_;
    TGLBaseSceneObject* parent_ = nullptr;
    TVantor* scene_ = nullptr;
    struct TParentSlot {
        static std::uint32_t& Of(TGLBaseSceneObject* o) { return o->parent_slot_; }
    };
    struct TSceneSlot {
        static std::uint32_t& Of(TGLBaseSceneObject* o) { return o->scene_slot_; }
    };
    // The children, as plain pointers: the list only orders them. They are this object's to
    // free, which FreeChild alone does (FreeAllChildren, and the destructor through it).
    using TChildList = TSlotList<TGLBaseSceneObject, TParentSlot>;
    std::unique_ptr<TChildList> children_;
    std::uint32_t parent_slot_ = 0;
    std::uint32_t scene_slot_ = 0; // in the scene's attached objects
    bool visible_ = true;
    int hold_count_ = 0;
    bool show_axes_ = false;
    bool recomputing_ = false;
    TGLObjectsSorting objects_sorting_ = osInherited;
    TGLVisibilityCulling visibility_culling_ = vcInherited;
    std::unique_ptr<TGLBehaviours> behaviours_;
    std::unique_ptr<TGLObjectEffects> effects_;
    float tag_float_ = 0;
    std::unique_ptr<TGLListHandle> list_handle_;
    std::shared_ptr<TSharedList> shared_list_;
    std::uint32_t pick_name_ = 0;
    std::unique_ptr<TChildCache> child_cache_;
    // Where the parent's TChildCache holds this object: a chunk (>= 0), out of its chunk (<= -2)
    // or neither (-1).
    std::int32_t batch_slot_ = -1;
};

// The three axes of the current frame as stippled lines of the given length each way, dark on
// the negative side.
void DrawAxesOfLength(TRenderContextInfo& rci, std::uint16_t pattern, float length);

// A scene object with a material and a hint text.
class TGLCustomSceneObject : public TGLBaseSceneObject {
public:
    VANTOR_CLASS(TGLCustomSceneObject)

    explicit TGLCustomSceneObject(TComponent* owner);
    ~TGLCustomSceneObject() override;

    // The material, made on first use; none while no material class is registered (see
    // TGLSceneMaterial). Until then the object draws as with a material of default settings.
    TGLSceneMaterial* Material() const;
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string value) { hint_ = std::move(value); }
    bool IsTranslucent() const override;
    void ReleaseList() override;
    void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void DrawInOwnState(TRenderContextInfo& rci, const std::function<void()>& draw) override;
    bool OrderFreeKey(const TRenderContextInfo& rci, std::uint64_t* key) const override;
    void Assign(const TPersistent* source) override;
    void Loaded() override;

protected:
    void KeepStateOfUnseen(TRenderContextInfo& rci) override;
    // The material drawing applies: the own one, or the shared one of default settings while the
    // object has none.
    TGLSceneMaterial* DrawnMaterial() const;

private:
    mutable std::unique_ptr<TGLSceneMaterial> material_;
    std::string hint_;
};

// Base of the material-bearing primitives; publishes Material.
class TVantorObject : public TGLCustomSceneObject {
public:
    VANTOR_CLASS(TVantorObject)
    using TGLCustomSceneObject::TGLCustomSceneObject;
    void SetMaterial(const TGLSceneMaterial& value);
};

// Drawn without applying its material.
class TGLImmaterialSceneObject : public TGLCustomSceneObject {
public:
    VANTOR_CLASS(TGLImmaterialSceneObject)
    using TGLCustomSceneObject::TGLCustomSceneObject;
    void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void DrawInOwnState(TRenderContextInfo& rci, const std::function<void()>& draw) override;
    bool OrderFreeKey(const TRenderContextInfo&, std::uint64_t*) const override { return false; }

protected:
    void KeepStateOfUnseen(TRenderContextInfo&) override {}
};

class TGLCameraInvariantObject : public TGLImmaterialSceneObject {
public:
    VANTOR_CLASS(TGLCameraInvariantObject)
    using TGLImmaterialSceneObject::TGLImmaterialSceneObject;
    TGLCameraInvarianceMode CamInvarianceMode() const { return cam_invariance_mode_; }
    void SetCamInvarianceMode(TGLCameraInvarianceMode value);
    void Assign(const TPersistent* source) override;
    void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;

private:
    TGLCameraInvarianceMode cam_invariance_mode_ = cimNone;
};

// One of the two roots of a scene; its owner must be the scene.
class TVantorRootObject : public TGLBaseSceneObject {
public:
    VANTOR_CLASS(TVantorRootObject)
    explicit TVantorRootObject(TComponent* owner);

protected:
    bool FramesChildren() const override { return false; }
};

} // namespace vantor
