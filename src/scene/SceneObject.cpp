/*
 * Implements scene objects: the parent/child tree, the coordinates and the matrices built lazily
 * from them, change signalling, and per-step progress. Matrices are cached behind change flags:
 * cfLocal marks the local matrix stale, cfWorld and cfInverse the two world matrices. Invalidation
 * spreads down to children, while signals go up to the parent's child cache and to the scene. Tree
 * edits keep the child lists, each object's scene membership and the scene's light slots in step.
 * Custom objects add a material created on first request, and root objects attach to their scene
 * at construction.
 */
#include "scene/SceneObject.h"

#include <algorithm>
#include <string>

#include "math/Exceptions.h"
#include "scene/ChildCache.h"
#include "scene/Scene.h"
#include "scene/SceneMaterial.h"
#include "scene/ScopedValue.h"

namespace vantor {

namespace {

// A w of 0 makes these directions; kUnitScale selects the rigid inverse path.
constexpr TVec4 kAxisX4{1, 0, 0, 0};
constexpr TVec4 kAxisZ4{0, 0, 1, 0};
constexpr TVec4 kUnitScale{1, 1, 1, 0};

// r := Direction × Up, falling back to Z × Up and then X × Up when the two are (nearly) parallel.
TVec4 PerpendicularTo(const TVec4& direction, const TVec4& up) {
    TVec4 r = Vec4Cross(direction, up);
    // Example: direction and up both (0,1,0) give a zero cross, so Z × Up = (-1,0,0) is used; with
    // up (0,0,1), Z × Up is zero too and X × Up = (0,-1,0).
    if (Vec4Length3(r) < 1e-5f) {
        r = Vec4Cross(kAxisZ4, up);
        if (Vec4Length3(r) < 1e-5f) r = Vec4Cross(kAxisX4, up);
    }
    return r;
}

[[noreturn]] void RaiseListIndexError(int index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Appending an object to itself or to one of its descendants would make a cycle.
void CheckNoCycle(const TGLBaseSceneObject* parent, const TGLBaseSceneObject* child) {
    // Walks from parent up to the root, so both the object itself and any ancestor of parent are
    // rejected as child.
    for (const TGLBaseSceneObject* p = parent; p; p = p->Parent())
        Assert(p != child, kVantorUnit, "A scene object cannot become its own descendant");
}

} // namespace

void TGLBaseSceneObject::TellParent() {
    // Only a parent that has built a child cache is told; others cost nothing.
    if (parent_ && parent_->child_cache_) parent_->child_cache_->ChildChanged(this);
}

TChildCache& TGLBaseSceneObject::ChildCache() {
    // Built on first request and then kept until the object goes.
    if (!child_cache_) child_cache_ = std::make_unique<TChildCache>(*this);
    return *child_cache_;
}

// ---- Construction and destruction ------------------------------------------------------------

TGLBaseSceneObject::TGLBaseSceneObject(TComponent* owner)
    : TGLCoordinatesUpdateAbleComponent(owner),
      position_(*this, Vec4Set(0, 0, 0, 1), ckPoint), direction_(*this, Vec4Set(0, 0, 1, 0), ckDirection),
      up_(*this, Vec4Set(0, 1, 0, 0), ckDirection), scale_(*this, Vec4Set(1, 1, 1, 0), ckDirection),
      angles_(*this, Vec4Set(0, 0, 0, 0), ckDirection),
      pick_name_(NewPickName(this)) {}

// Order matters: cameras are taken out while children still exist, then the object leaves its
// parent's list before its children are freed. It leaves the scene's attached list next and drops
// its pick name last.
TGLBaseSceneObject::~TGLBaseSceneObject() {
    TakeOutCameras();
    world_.reset();
    effects_.reset();
    behaviours_.reset();
    ReleaseList();
    if (parent_) parent_->RemoveChild(this, false);
    FreeAllChildren();
    children_.reset();
    if (scene_) scene_->attached_.Remove(this);
    DropPickName(pick_name_);
}

// ---- Tree ------------------------------------------------------------------------------------

TGLBaseSceneObject* TGLBaseSceneObject::Child(int index) const {
    // Throws EListError for a negative or too-large index, and for any index when no child list
    // exists yet.
    if (!children_ || index < 0 || index >= ChildCount()) RaiseListIndexError(index);
    return children_->At(static_cast<std::size_t>(index));
}

int TGLBaseSceneObject::IndexInParent() const {
    // Returns -1 for an object with no parent.
    return parent_ ? static_cast<int>(parent_->children_->IndexOf(this)) : -1;
}

void TGLBaseSceneObject::AppendChild(TGLBaseSceneObject* child) {
    CheckNoCycle(this, child);
    // Callers detach the child first; detaching here keeps a child from sitting in two lists.
    if (child->parent_) child->parent_->RemoveChild(child, false);
    // Lights are registered under this object's scene before the child is moved into it.
    if (scene_) scene_->RegisterLightsIn(child);
    if (!children_) children_ = std::make_unique<TChildList>();
    children_->Append(child);
    child->parent_ = this;
    child->AttachToScene(scene_);
    // Both objects are invalidated: this one to signal the change, the child because its world
    // matrices now build on a new parent.
    InvalidateTransform();
    child->InvalidateTransform();
}

void TGLBaseSceneObject::InsertChild(int index, TGLBaseSceneObject* child) {
    CheckNoCycle(this, child);
    if (child_cache_) child_cache_->Rearranged();
    // When the child is already here it is removed first, shrinking the list by one. With three
    // children, moving one of them accepts 0..2, while a new child accepts 0..3.
    const int limit = ChildCount() - (child->parent_ == this ? 1 : 0);
    if (index < 0 || index > limit) RaiseListIndexError(index);
    if (!children_) children_ = std::make_unique<TChildList>();
    if (child->parent_) child->parent_->RemoveChild(child, false);
    children_->Insert(static_cast<std::size_t>(index), child);
    child->parent_ = this;
    // A child arriving from another scene, or from none, drops its display lists before it joins
    // this one.
    if (child->scene_ != scene_) child->ReleaseListsInTree();
    child->AttachToScene(scene_);
    if (scene_) scene_->RegisterLightsIn(child);
    child->InvalidateTransform();
}

void TGLBaseSceneObject::RemoveChild(TGLBaseSceneObject* child, bool keepChildren) {
    // Null children and children of another parent are ignored.
    if (!children_ || !child || child->parent_ != this) return;
    if (child_cache_) child_cache_->ChildRemoved(child);
    if (scene_) scene_->UnregisterLightsIn(child);
    // Ownership goes with it, so this object will not free the child as its owner.
    if (child->Owner() == this) RemoveComponent(child);
    children_->Remove(child);
    child->parent_ = nullptr;
    if (keepChildren) {
        // Holding makes the whole regrouping send one signal, on release.
        HoldChanges();
        // Moved in their order, first to last (taking the first one every time would squeeze
        // the child's list once per grandchild).
        if (child->children_) {
            // A snapshot is walked, because Reparent edits the list being read; entries that have
            // already moved fail the parent check and are skipped.
            const TChildList::TStorage moving = child->children_->Dense();
            for (TGLBaseSceneObject* grandchild : moving)
                if (grandchild->parent_ == child) grandchild->Reparent(this);
        }
        while (child->ChildCount() > 0) child->Child(0)->Reparent(this);
        ReleaseChanges();
    } else {
        SignalChange(this);
    }
}

void TGLBaseSceneObject::Reparent(TGLBaseSceneObject* newParent) {
    // Reparent(nullptr) leaves the object outside any tree and any scene.
    if (parent_) parent_->RemoveChild(this, false);
    if (newParent)
        newParent->AppendChild(this);
    else
        AttachToScene(nullptr);
}

void TGLBaseSceneObject::MoveToIndex(int index) {
    if (!parent_) return;
    TGLBaseSceneObject* parent = parent_;
    // Example with four children: 9 clamps to 3 and -2 to 0. After the removal below, 3 is still
    // within InsertChild's limit for a child that is no longer here.
    index = std::clamp(index, 0, parent->ChildCount() - 1);
    if (index == IndexInParent()) return;
    // Holding the scene makes the remove-and-insert pair send a single signal.
    if (scene_) scene_->HoldChanges();
    parent->RemoveChild(this, false);
    parent->InsertChild(index, this);
    if (scene_) scene_->ReleaseChanges();
}

void TGLBaseSceneObject::TakeOutCameras() {
    if (!children_) return;
    // A camera's children move up to the end of this list; its own cameras are out by then, so
    // they need no second look.
    children_->ForEach([this](TGLBaseSceneObject* child) {
        child->TakeOutCameras();
        // Depth first: each child's own descendants are handled before the child is freed, when
        // TakenOutBeforeFreeing says so, with its children kept.
        if (child->TakenOutBeforeFreeing()) FreeChild(child, true);
    });
}

void TGLBaseSceneObject::FreeAllChildren() {
    if (child_cache_) child_cache_->Rearranged();
    TakeOutCameras();
    if (scene_) scene_->UnregisterLightsIn(this);
    while (TGLBaseSceneObject* last = children_ ? children_->Last() : nullptr) FreeChild(last, false);
}

void TGLBaseSceneObject::FreeChild(TGLBaseSceneObject* child, bool keepChildren) {
    if (keepChildren) {
        RemoveChild(child, true);
    } else {
        // The short path skips light unregistering and ownership, since FreeAllChildren has
        // already unregistered the whole subtree; it sends no signal either.
        if (child_cache_) child_cache_->ChildRemoved(child);
        children_->Remove(child);
        child->parent_ = nullptr;
    }
    // Unlinked first, so the child's destructor finds no parent and does not remove itself again.
    delete child;
}

void TGLBaseSceneObject::AttachToScene(TVantor* scene) {
    if (scene == scene_) return;
    TellParent();
    if (scene_) {
        // Leaving a scene releases the lists of the whole subtree.
        ReleaseListsInTree();
        scene_->attached_.Remove(this);
    }
    scene_ = scene;
    if (scene_) scene_->attached_.Append(this);
    // Each descendant follows, and each stops early if it is already in that scene.
    if (children_) children_->ForEach([scene](TGLBaseSceneObject* child) { child->AttachToScene(scene); });
}

// ---- Coordinates writers ---------------------------------------------------------------------

void TGLBaseSceneObject::SetPosition(const TGLCoordinates& value) {
    const TVec4 v = value.Value();
    // Only x, y and z of the value are taken.
    position_.SetAsPoint(v.x, v.y, v.z);
}

void TGLBaseSceneObject::SetDirection(const TGLCoordinates& value) {
    const TVec4 v = value.Value();
    // A zero vector is ignored, keeping the last usable direction; SetUp does the same.
    if (!Vec4IsZero3(v)) direction_.SetAsDirection(v.x, v.y, v.z);
}

void TGLBaseSceneObject::SetUp(const TGLCoordinates& value) {
    const TVec4 v = value.Value();
    if (!Vec4IsZero3(v)) up_.SetAsDirection(v.x, v.y, v.z);
}

void TGLBaseSceneObject::SetScale(const TGLCoordinates& value) {
    scale_.Assign(&value);
    InvalidateTransform();
}

// ---- Matrices --------------------------------------------------------------------------------

void TGLBaseSceneObject::RebuildLocal() {
    // Rows are right × scale.x, up × scale.y, direction × scale.z and position. With scale (2,1,1)
    // and right (1,0,0), row 0 is (2,0,0,0).
    const TVec4 s = scale_.Value();
    const TVec4 right = RightAxis();
    const TVec4 up = up_.Value();
    const TVec4 dir = direction_.Value();
    local_[0] = {right.x * s.x, right.y * s.x, right.z * s.x, 0};
    local_[1] = {up.x * s.y, up.y * s.y, up.z * s.y, 0};
    local_[2] = {dir.x * s.z, dir.y * s.z, dir.z * s.z, 0};
    local_[3] = position_.Value();
    // The local matrix is now fresh; both world matrices depend on it and become stale.
    changes_.Exclude(cfLocal).Include(cfWorld).Include(cfInverse);
}

const TMat4& TGLBaseSceneObject::LocalTransform() {
    UpdateLocal();
    return local_;
}

void TGLBaseSceneObject::SetLocalTransform(const TMat4& m) {
    local_ = m;
    // Decomposes the matrix: direction and up come from normalised rows 2 and 1, and scale from
    // the row lengths. A row 2 of (0,0,3,0) yields direction (0,0,1) and z scale 3.
    direction_.SetSilently(Vec4Normalized(m[2]));
    up_.SetSilently(Vec4Normalized(m[1]));
    scale_.SetComponents(Vec4Length3(m[0]), Vec4Length3(m[1]), Vec4Length3(m[2]), 0);
    position_.SetSilently(m[3]);
    InvalidateTransform();
}

// The parent whose frame this object's world matrices build on: none for a child of a root
// object, whose own matrix is not part of the world frame.
TGLBaseSceneObject* TGLBaseSceneObject::ParentFrame() const {
    return parent_ != nullptr && parent_->FramesChildren() ? parent_ : nullptr;
}

const TMat4& TGLBaseSceneObject::WorldTransform() {
    if (!changes_.Contains(cfWorld)) return (*world_)[0];
    UpdateLocal();
    if (!world_) world_ = std::make_unique<std::array<TMat4, 2>>();
    // The world matrix is local × parent world, computed recursively up the parents, each of which
    // caches its own result.
    if (ParentFrame() == nullptr)
        (*world_)[0] = local_;
    else
        (*world_)[0] = Mat4Mul(local_, parent_->WorldTransform());
    changes_.Exclude(cfWorld).Include(cfInverse);
    return (*world_)[0];
}

const TMat4& TGLBaseSceneObject::InverseWorldTransform() {
    if (!changes_.Contains(cfInverse)) return (*world_)[1];
    // Only an exactly unit scale takes the cheaper path: the inverse of local × parentWorld is
    // parentInverse × rigid inverse of local. A scale of 1.0001 takes the general inversion.
    if (Vec4Identical(scale_.Value(), kUnitScale)) {
        if (!world_) world_ = std::make_unique<std::array<TMat4, 2>>();
        UpdateLocal();
        const TMat4 li = Mat4InvertRigid(local_);
        (*world_)[1] = ParentFrame() != nullptr ? Mat4Mul(parent_->InverseWorldTransform(), li) : li;
    } else {
        TMat4 inverse = WorldTransform();
        Mat4Invert(inverse);
        (*world_)[1] = inverse;
    }
    changes_.Exclude(cfInverse);
    return (*world_)[1];
}

// Rows 3, 2 and 1 of the world matrix are the position, direction and up.
TVec4 TGLBaseSceneObject::WorldPosition() { return WorldTransform()[3]; }
TVec4 TGLBaseSceneObject::WorldDirection() { return Vec4Normalized(WorldTransform()[2]); }
TVec4 TGLBaseSceneObject::WorldUp() { return Vec4Normalized(WorldTransform()[1]); }
TVec4 TGLBaseSceneObject::LocalToWorld(const TVec4& v) { return Vec4MulMat(v, WorldTransform()); }
TVec4 TGLBaseSceneObject::WorldToLocal(const TVec4& v) {
    return Vec4MulMat(v, InverseWorldTransform());
}
TVec3 TGLBaseSceneObject::WorldPointToLocal(const TVec3& p) {
    return Vec3MulMatPoint(p, InverseWorldTransform());
}
// Left and right are the same cross product in swapped order, so they point opposite ways.
TVec4 TGLBaseSceneObject::LeftAxis() const { return Vec4Cross(direction_.Value(), up_.Value()); }
TVec4 TGLBaseSceneObject::RightAxis() const { return Vec4Cross(up_.Value(), direction_.Value()); }
float TGLBaseSceneObject::SquaredDistanceTo(const TVec4& p) {
    return Vec4DistanceSq3(CentreWorld(), p);
}

TVec4 TGLBaseSceneObject::HalfExtents() const {
    TVec4 h = HalfExtentsUnscaled();
    // Only this object's own scale is applied, not its parents'.
    Vec4MulComponents(h, scale_.Value());
    return h;
}
float TGLBaseSceneObject::EnclosingRadius() const { return Vec4Length3(HalfExtents()); }
float TGLBaseSceneObject::EnclosingRadiusUnscaled() const {
    return Vec4Length3(HalfExtentsUnscaled());
}

TVec4 TGLBaseSceneObject::CentreWorld() { return WorldPosition(); }
// The default shape is a unit cube, half extent 0.5 each way.
TVec4 TGLBaseSceneObject::HalfExtentsUnscaled() const { return {0.5f, 0.5f, 0.5f, 0}; }

// A point is inside when it lies within the object's scaled box around its own origin.
bool TGLBaseSceneObject::ContainsPoint(const TVec4& point) {
    // The inverse world matrix already removes the scale, so unscaled extents are compared. With
    // scale 2, a point 0.9 along x from the centre maps to 0.45 ≤ 0.5 and counts as inside.
    const TVec3 local = WorldPointToLocal({point.x, point.y, point.z});
    const TVec4 h = HalfExtentsUnscaled();
    return std::fabs(local.x) <= h.x && std::fabs(local.y) <= h.y && std::fabs(local.z) <= h.z;
}

// Without a shape of its own an object is hit where the ray meets its enclosing sphere.
bool TGLBaseSceneObject::IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point,
                                      TVec4* normal) {
    const TVec4 centre = CentreWorld();
    TVec4 first{}, second{};
    // The ray direction is normalised first; the first hit is reported, with a normal pointing
    // away from the centre.
    if (RaySphereHits(start, Vec4Normalized(vector), centre, EnclosingRadius(), first, second) == 0)
        return false;
    if (point) *point = first;
    if (normal) *normal = Vec4Normalized(Vec4Diff(first, centre));
    return true;
}

TAabb TGLBaseSceneObject::TreeBounds() {
    // The children's boxes are taken unscaled; only the final box gets this object's scale.
    std::function<TAabb(TGLBaseSceneObject&)> unscaled = [&](TGLBaseSceneObject& o) {
        const TVec4 h = o.HalfExtentsUnscaled();
        TAabb box = AabbFromExtents({h.x, h.y, h.z});
        for (int i = 0; i < o.ChildCount(); ++i) {
            TGLBaseSceneObject& child = *o.Child(i);
            TAabb childBox = unscaled(child);
            // The child's box is moved into this object's frame by the child's local matrix, which
            // carries the child's own scale.
            AabbTransform(childBox, child.LocalTransform());
            AabbUnion(box, childBox);
        }
        return box;
    };
    TAabb box = unscaled(*this);
    const TVec4 s = scale_.Value();
    AabbScale(box, {s.x, s.y, s.z});
    return box;
}

std::unique_ptr<TGLSilhouette> TGLBaseSceneObject::BuildOutline(const TOutlineRequest& request) {
    const float r = EnclosingRadiusUnscaled();
    const float d = Vec3Length(request.ViewPoint);
    float radius = 0;
    switch (request.Style) {
    // Style 0 uses the radius the sphere appears to have at distance d, style 1 the plain radius;
    // any other style fails an assertion.
    case 0: radius = SphereApparentRadius(d, r); break;
    case 1: radius = r; break;
    default: RaiseAssertion(kVantorUnit);
    }
    TVec3 a = Vec3Cross(request.ViewPoint, AxisX);
    // Falls back to Y when the view point lies along X, where the first cross product vanishes.
    if (Vec3Length(a) < 0.001f) a = Vec3Cross(request.ViewPoint, AxisY);
    TVec3 b = Vec3Cross(request.ViewPoint, a);
    Vec3Normalize(a);
    Vec3Normalize(b);
    // Shrinks the outline by 2%.
    radius *= 0.98f;
    constexpr int kSegments = 21;
    constexpr float kStep = 0.2991993f;
    auto outline = std::make_unique<TGLSilhouette>();
    for (int i = 0; i < kSegments; ++i) {
        const float angle = i * kStep;
        const TVec3 p = Vec3Blend2(a, b, radius * std::cos(angle), radius * std::sin(angle));
        outline->Vertices.push_back(Vec4AsPoint(p));
        const int next = (i + 1) % kSegments;
        // Index pairs form a closed loop: segment 20 joins back to vertex 0.
        outline->Indices.insert(outline->Indices.end(), {i, next});
        if (request.Capped)
            outline->CapIndices.insert(outline->CapIndices.end(), {kSegments, i, next});
    }
    if (request.Capped) outline->Vertices.push_back(Origin4);
    return outline;
}

// ---- Orientation -----------------------------------------------------------------------------

float TGLBaseSceneObject::PitchAngle() const { return angles_.Value().x; }
float TGLBaseSceneObject::TurnAngle() const { return angles_.Value().y; }
float TGLBaseSceneObject::RollAngle() const { return angles_.Value().z; }

void TGLBaseSceneObject::RotateByAngle(float& entry, float value, const TVec4& axis) {
    if (value == entry) return;
    if (!IsLoading()) {
        // While the guard is set, OwnCoordinatesChanged ignores the silent writes and
        // normalisations below.
        TScopedValue<bool> guard(recomputing_, true);
        // Turns by the difference between the old and new angle: going from 10 to 40 degrees turns
        // by -30.
        const float theta = DegreesToRadians(entry - value);
        const TMat4 m = Mat4RotAxis(axis, theta);
        up_.SetSilently(Vec4MulMat(up_.Value(), m));
        up_.Normalize();
        direction_.SetSilently(Vec4MulMat(direction_.Value(), m));
        direction_.Normalize();
        InvalidateTransform();
    }
    // While loading, only the stored angle changes, and the vectors are left alone.
    entry = WrapDegrees(value);
}

void TGLBaseSceneObject::SetPitchAngle(float value) {
    TVec4 a = angles_.Value();
    // Pitch turns about the left axis, turn about up, roll about the direction.
    RotateByAngle(a.x, value, LeftAxis());
    angles_.SetSilently(a);
}

void TGLBaseSceneObject::SetTurnAngle(float value) {
    TVec4 a = angles_.Value();
    RotateByAngle(a.y, value, up_.Value());
    angles_.SetSilently(a);
}

void TGLBaseSceneObject::SetRollAngle(float value) {
    TVec4 a = angles_.Value();
    RotateByAngle(a.z, value, direction_.Value());
    angles_.SetSilently(a);
}

void TGLBaseSceneObject::MoveForward(float distance) {
    // The position is in the parent's frame, so the move follows the local direction vector.
    position_.AddMultiple(direction_.Value(), distance);
    InvalidateTransform();
}

void TGLBaseSceneObject::RotateAboutWorldAxes(float xAngle, float yAngle, float zAngle) {
    TMat4 m = LocalTransform();
    const float angles[3] = {xAngle, yAngle, zAngle};
    const TVec3 axes[3] = {AxisX, AxisY, AxisZ};
    for (int i = 0; i < 3; ++i) {
        if (angles[i] == 0) continue;
        // Each world axis is brought into the local frame, and its rotation is applied in front of
        // m with a negated angle; zero angles are skipped.
        const TVec3 a = WorldPointToLocal(axes[i]);
        m = Mat4Mul(Mat4RotAxis(a, -DegreesToRadians(angles[i])), m);
    }
    SetLocalTransform(m);
}

void TGLBaseSceneObject::OrbitAround(TGLBaseSceneObject* anchor, float pitchDelta,
                                     float turnDelta) {
    if (!anchor) return;
    const TVec4 offset = Vec4Diff(WorldPosition(), anchor->WorldPosition());
    const float dist = Vec4Length3(offset);
    const TVec4 d = Vec4Normalized(offset);
    const TVec4 up = WorldUp();
    TVec4 axis = Vec4Cross(up, d);
    // Falls back to X when the object sits straight along the up vector from the anchor.
    if (Vec4Length3(axis) < 0.001f)
        axis = kAxisX4;
    else
        Vec4Normalize(axis);
    float polar = ArcCosine(Vec4Dot3(up, d));
    // The polar angle between up and the offset takes the pitch delta and is clamped between the
    // two constants.
    polar = Clamp(polar + DegreesToRadians(pitchDelta), 0.025f, 3.1165926f);
    TVec4 v = WorldUp();
    // v is up turned by the polar angle and then about up by the turn delta, scaled to the old
    // distance. It is the new offset, so target = position + (v − offset) = anchor + v.
    Vec4TurnAboutAxis(v, {axis.x, axis.y, axis.z}, -polar);
    const TVec4 worldUp = WorldUp();
    Vec4TurnAboutAxis(v, {worldUp.x, worldUp.y, worldUp.z}, -DegreesToRadians(turnDelta));
    Vec4ScaleBy(v, dist);
    TVec4 target = Vec4Sum(WorldPosition(), Vec4Diff(v, offset));
    // Converted into the parent's frame, because the position is stored there.
    if (parent_) target = parent_->WorldToLocal(target);
    position_.SetValue(target);
}

void TGLBaseSceneObject::InvalidateTransform() {
    TellParent();
    // When the transform is already stale, only the parent cache hears; the scene is signalled
    // once until the matrix is rebuilt.
    if (changes_.Contains(cfLocal)) return;
    changes_.Include(cfLocal);
    InvalidateWorldTransforms();
    if (!IsLoading()) SignalChange(this);
}

void TGLBaseSceneObject::InvalidateWorldTransforms() {
    // Stops where both flags are already set, since that object's descendants are stale already.
    if (changes_.Contains(cfWorld) && changes_.Contains(cfInverse)) return;
    if (child_cache_) child_cache_->FrameMoved();
    changes_.Include(cfWorld).Include(cfInverse);
    for (int i = 0; i < ChildCount(); ++i) Child(i)->InvalidateWorldTransforms();
}

// ---- Change handling -------------------------------------------------------------------------

void TGLBaseSceneObject::SignalChange(TObject*) {
    TellParent();
    if (scene_ && !ChangesHeld()) scene_->SignalChange(this);
}

bool TGLBaseSceneObject::ChangesHeld() const {
    // Also held while the component is reading its stored form.
    return hold_count_ > 0 || ComponentState().Contains(csReading);
}

void TGLBaseSceneObject::HoldChanges() { ++hold_count_; }

void TGLBaseSceneObject::ReleaseChanges() {
    Assert(hold_count_ >= 1, kVantorUnit, "Unbalanced Begin/EndUpdate");
    if (--hold_count_ == 0) SignalChange(this);
}

void TGLBaseSceneObject::HearStructureChange(TObject*) { InvalidateGeometry(); }

void TGLBaseSceneObject::OwnCoordinatesChanged(TGLCoordinates* c) {
    // The silent writes and normalisations below would otherwise come back here.
    if (recomputing_) return;
    TScopedValue<bool> guard(recomputing_, true);
    if (c == &direction_) {
        // A zero direction becomes +Z; a zero up likewise becomes +Y.
        if (direction_.Length() == 0) direction_.SetSilently(kAxisZ4);
        direction_.Normalize();
        const TVec4 r = PerpendicularTo(direction_.Value(), up_.Value());
        // Up is rebuilt perpendicular to the direction, staying in the plane of the direction and
        // the old up; when up changes instead, direction is rebuilt from it.
        up_.SetSilently(Vec4Cross(r, direction_.Value()));
        up_.Normalize();
    } else if (c == &up_) {
        if (up_.Length() == 0) up_.SetSilently({0, 1, 0, 0});
        up_.Normalize();
        const TVec4 r = PerpendicularTo(direction_.Value(), up_.Value());
        direction_.SetSilently(Vec4Cross(up_.Value(), r));
        direction_.Normalize();
    }
    InvalidateTransform();
}

// ---- Drawing state ---------------------------------------------------------------------------

void TGLBaseSceneObject::SetVisible(bool value) { StoreAndSignal(visible_, value); }

void TGLBaseSceneObject::SetShowAxes(bool value) { StoreAndSignal(show_axes_, value); }

void TGLBaseSceneObject::SetObjectsSorting(TGLObjectsSorting value) {
    StoreAndSignal(objects_sorting_, value);
}

void TGLBaseSceneObject::SetVisibilityCulling(TGLVisibilityCulling value) {
    StoreAndSignal(visibility_culling_, value);
}

void TGLBaseSceneObject::EmitGeometry(TRenderContextInfo&) {}

bool TGLBaseSceneObject::SharedListKey(TSharedListKey&) const { return false; }

bool TGLBaseSceneObject::SharedQuads(std::vector<TShapeCorner>&) const { return false; }

void TGLBaseSceneObject::InvalidateGeometry() {
    TellParent();
    // Repeated geometry changes before the list is rebuilt fold into one signal, except for
    // otNoList objects, which signal every time.
    if (!changes_.Contains(cfGeometry)) {
        changes_.Include(cfGeometry);
        SignalChange(this);
    } else if (traits_.Contains(otNoList)) {
        SignalChange(this);
    }
}

void TGLBaseSceneObject::ReleaseList() {
    if (list_handle_) list_handle_->ReleaseName();
    shared_list_.reset();
}

bool TGLBaseSceneObject::HasValidList() const {
    // A list counts only when it has a GL name and the geometry has not changed since it was
    // built.
    return list_handle_ && list_handle_->GLName() != 0 && !changes_.Contains(cfGeometry);
}

void TGLBaseSceneObject::ReleaseListsInTree() {
    // Children are released before the object itself.
    for (int i = 0; i < ChildCount(); ++i) Child(i)->ReleaseListsInTree();
    ReleaseList();
}

// ---- Progress --------------------------------------------------------------------------------

void TGLBaseSceneObject::Advance(const TProgressStep& step) {
    // Children advance last to first, before the object's own behaviours, effects and handler.
    for (int i = ChildCount() - 1; i >= 0; --i) Child(i)->Advance(step);
    if (behaviours_) behaviours_->Advance(step);
    if (effects_) effects_->Advance(step);
    if (on_progress_) on_progress_(this, step.deltaTime, step.newTime);
}

TGLBehaviours& TGLBaseSceneObject::Behaviours() {
    // Behaviours and effects are created only on first request; Advance skips them until then.
    if (!behaviours_) behaviours_ = std::make_unique<TGLBehaviours>(this);
    return *behaviours_;
}

TGLObjectEffects& TGLBaseSceneObject::Effects() {
    if (!effects_) effects_ = std::make_unique<TGLObjectEffects>(this);
    return *effects_;
}

// ---- Descendants -----------------------------------------------------------------------------

TGLCustomSceneObject::TGLCustomSceneObject(TComponent* owner) : TGLBaseSceneObject(owner) {}

TGLCustomSceneObject::~TGLCustomSceneObject() = default;

TGLSceneMaterial* TGLCustomSceneObject::Material() const {
    // Created on first request; with no registered class the result stays null and the next call
    // tries again.
    if (!material_) material_ = TGLSceneMaterial::Create(const_cast<TGLCustomSceneObject&>(*this));
    return material_.get();
}

TGLSceneMaterial* TGLCustomSceneObject::DrawnMaterial() const {
    // Never creates a material; falls back to the shared default.
    return material_ ? material_.get() : TGLSceneMaterial::Default();
}

bool TGLCustomSceneObject::IsTranslucent() const {
    // An object without its own material counts as opaque.
    return material_ && material_->UsesBlending();
}

void TGLCustomSceneObject::ReleaseList() {
    TGLBaseSceneObject::ReleaseList();
    // A custom object's textures are released along with its display list.
    if (material_) material_->ReleaseTextureHandles();
}

void TVantorObject::SetMaterial(const TGLSceneMaterial& value) {
    // Material() creates the material if needed; with no registered class nothing is assigned, but
    // the change is still signalled.
    if (TGLSceneMaterial* material = Material()) material->Assign(&value);
    SignalChange(this);
}

void TGLCameraInvariantObject::SetCamInvarianceMode(TGLCameraInvarianceMode value) {
    StoreAndSignal(cam_invariance_mode_, value);
}

namespace {
TVantor* RequireScene(TComponent* owner) {
    auto* scene = dynamic_cast<TVantor*>(owner);
    // A root object's owner must be a scene; any other owner fails the assertion.
    Assert(scene != nullptr, kVantorUnit);
    return scene;
}
} // namespace

TVantorRootObject::TVantorRootObject(TComponent* owner)
    : TGLBaseSceneObject(RequireScene(owner)) {
    // Root objects never compile display lists, and they join their scene as soon as they are
    // built.
    traits_.Include(otNoList);
    AttachToScene(static_cast<TVantor*>(owner));
}

} // namespace vantor
