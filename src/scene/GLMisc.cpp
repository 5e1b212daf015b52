/*
 * Holds the change-signalling bases and the values built on them. A value calls SignalChange,
 * which tells its owner through HearChange; the owner signals in turn, so a change climbs the
 * chain of owners. Coordinates made for a component's own frame report only to that component's
 * OwnCoordinatesChanged. Each node setter calls its collection's NodesChanged, which stays silent
 * while a BeginUpdate batch is open; the outermost EndUpdate sends a single signal. The node
 * collection also supplies the geometry that noded shapes need: centroid, plane normal, tangents,
 * whole-set moves, and a cubic spline through the points.
 */
#include "scene/GLMisc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "platform/Properties.h"
#include "platform/SinglesProperty.h"

namespace vantor {

// ---- Change signalling

const TClassInfo& TGLUpdateAbleObject::StaticClass() {
    static const TClassInfo info = DefineClass<TGLUpdateAbleObject, TPersistent>("TGLUpdateAbleObject");
    return info;
}

TGLUpdateAbleObject::TGLUpdateAbleObject(TPersistent* owner) : owner_(owner) {}

void TGLUpdateAbleObject::SignalChange(TObject*) {
    // The owner hears the change first; the optional handler is called afterwards, with this
    // object as sender.
    if (owner_) owner_->HearChange(this);
    if (change_handler_) (*change_handler_)(this);
}

void TGLUpdateAbleObject::SetChangeHandler(TNotifyEvent handler) {
    // Passing an empty handler frees the stored one.
    if (handler)
        change_handler_ = std::make_unique<TNotifyEvent>(std::move(handler));
    else
        change_handler_.reset();
}

const TClassInfo& TGLCadenceAbleComponent::StaticClass() {
    static const TClassInfo info = DefineClass<TGLCadenceAbleComponent, TComponent>("TGLCadenceAbleComponent");
    return info;
}

// Does nothing by default; components that react to time override it.
void TGLCadenceAbleComponent::Advance(const TProgressStep&) {}

const TClassInfo& TGLUpdateAbleComponent::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLUpdateAbleComponent, TGLCadenceAbleComponent>("TGLUpdateAbleComponent");
    return info;
}

void TGLUpdateAbleComponent::SignalChange(TObject*) {
    // A component without an owner sends nothing.
    if (TComponent* owner = Owner()) owner->HearChange(this);
}

const TClassInfo& TGLCoordinatesUpdateAbleComponent::StaticClass() {
    static const TClassInfo info = DefineClass<TGLCoordinatesUpdateAbleComponent, TGLUpdateAbleComponent>(
        "TGLCoordinatesUpdateAbleComponent");
    return info;
}

// ---- Coordinates

const TClassInfo& TGLCoordinates::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLCoordinates, TGLUpdateAbleObject>("TGLCoordinates", [](TClassBuilder<TGLCoordinates>& b) {
            // Published for editing, streamed together as "Coordinates".
            b.Single("X", &TGLCoordinates::X, &TGLCoordinates::SetX).Stored(false);
            b.Single("Y", &TGLCoordinates::Y, &TGLCoordinates::SetY).Stored(false);
            b.Single("Z", &TGLCoordinates::Z, &TGLCoordinates::SetZ).Stored(false);
        });
    return info;
}

TGLCoordinates::TGLCoordinates(TPersistent* owner, const TVec4& value, TCoordinatesKind kind)
    : TGLUpdateAbleObject(owner), value_(value), kind_(kind) {}

TGLCoordinates::TGLCoordinates(TGLCoordinatesUpdateAbleComponent& owner, const TVec4& value, TCoordinatesKind kind)
    : TGLUpdateAbleObject(&owner), value_(value), kind_(kind), own_frame_(true) {}

void TGLCoordinates::SetX(float v) {
    value_.x = v;
    Signal();
}

void TGLCoordinates::SetY(float v) {
    value_.y = v;
    Signal();
}

void TGLCoordinates::SetZ(float v) {
    value_.z = v;
    Signal();
}

void TGLCoordinates::SetW(float v) {
    value_.w = v;
    Signal();
}

void TGLCoordinates::SetValue(const TVec4& v) {
    value_ = v;
    // The kind decides W. For example, SetValue({1,2,3,5}) on a point stores {1,2,3,1}, on a
    // direction {1,2,3,0}, and on a free vector it stores the value as given.
    if (kind_ == ckPoint)
        value_.w = 1;
    else if (kind_ == ckDirection)
        value_.w = 0;
    Signal();
}

void TGLCoordinates::SetAsPoint(float x, float y, float z) {
    Assert(kind_ != ckDirection, kGLMiscUnit);
    value_ = {x, y, z, 1};
    Signal();
}

void TGLCoordinates::SetAsDirection(float x, float y, float z) {
    Assert(kind_ != ckPoint, kGLMiscUnit);
    value_ = {x, y, z, 0};
    Signal();
}

void TGLCoordinates::SetComponents(float x, float y, float z, float w) {
    // Only points refuse this call; a direction keeps whatever w it is given.
    Assert(kind_ != ckPoint, kGLMiscUnit);
    value_ = {x, y, z, w};
    Signal();
}

void TGLCoordinates::Translate(const TVec3& delta) {
    value_.x += delta.x;
    value_.y += delta.y;
    value_.z += delta.z;
    Signal();
}

void TGLCoordinates::AddMultiple(const TVec4& v, float factor) {
    Vec4AccumulateScaled(value_, v, factor);
    Signal();
}

void TGLCoordinates::Multiply(float factor) {
    // W is left alone, so scaling a point keeps W at 1.
    value_.x *= factor;
    value_.y *= factor;
    value_.z *= factor;
    Signal();
}

void TGLCoordinates::Normalize() {
    Vec4Normalize(value_);
    Signal();
}

void TGLCoordinates::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLCoordinates*>(source)) {
        // The copy sends no signal; callers that need one must signal themselves.
        value_ = other->value_;
        return;
    }
    TGLUpdateAbleObject::Assign(source);
}

void TGLCoordinates::SignalChange(TObject* sender) {
    // The static_cast holds because own_frame_ is set only by the constructor that takes a
    // TGLCoordinatesUpdateAbleComponent.
    if (own_frame_)
        static_cast<TGLCoordinatesUpdateAbleComponent*>(Owner())->OwnCoordinatesChanged(this);
    else
        TGLUpdateAbleObject::SignalChange(sender);
}

void TGLCoordinates::DefineProperties(TFiler& filer) {
    TGLUpdateAbleObject::DefineProperties(filer);
    // On reading, all four floats are stored as they are, with no kind rule and no signal.
    DefineSinglesProperty(
        filer, "Coordinates", 4, [this](const float* v) { value_ = {v[0], v[1], v[2], v[3]}; },
        [this](float* v) {
            v[0] = value_.x;
            v[1] = value_.y;
            v[2] = value_.z;
            v[3] = value_.w;
        },
        true);
}

void TGLCoordinates::WriteToArchive(TComponentDataWriter& writer) const {
    // The version is written as 0 and the "present" flag as true. On reading, the version is
    // ignored, and the 16 bytes are read only when the flag is set; otherwise the value stays as
    // it was.
    writer.WriteInteger(0);
    writer.WriteBoolean(true);
    writer.Write(&value_, 16);
}

void TGLCoordinates::ReadFromArchive(TComponentDataReader& reader) {
    reader.ReadInteger();
    if (reader.ReadBoolean()) reader.Read(&value_, 16);
}

const TClassInfo& TGLCoordinates4::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLCoordinates4, TGLCoordinates>("TGLCoordinates4", [](TClassBuilder<TGLCoordinates4>& b) {
            b.Single("W", &TGLCoordinates4::W, &TGLCoordinates4::SetW);
        });
    return info;
}

// ---- Nodes

const TClassInfo& TGLNode::StaticClass() {
    static const TClassInfo info = DefineClass<TGLNode, TCollectionItem>("TGLNode", [](TClassBuilder<TGLNode>& b) {
        b.Single("X", &TGLNode::X, &TGLNode::SetX);
        b.Single("Y", &TGLNode::Y, &TGLNode::SetY);
        b.Single("Z", &TGLNode::Z, &TGLNode::SetZ);
    });
    return info;
}

TGLNode::TGLNode(TCollection* collection) : TCollectionItem(collection) {}

// A node whose collection is not a TGLNodes signals nothing.
void TGLNode::NodeChanged() {
    if (auto* nodes = dynamic_cast<TGLNodes*>(Collection())) nodes->NodesChanged();
}

void TGLNode::SetX(float v) {
    coords_.x = v;
    NodeChanged();
}

void TGLNode::SetY(float v) {
    coords_.y = v;
    NodeChanged();
}

void TGLNode::SetZ(float v) {
    coords_.z = v;
    NodeChanged();
}

void TGLNode::SetAsVector(const TVec4& v) {
    coords_ = v;
    NodeChanged();
}

void TGLNode::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLNode*>(source)) {
        coords_ = other->coords_;
        return;
    }
    TCollectionItem::Assign(source);
}

std::string TGLNode::DisplayName() const {
    char text[128];
    std::snprintf(text, sizeof text, "%.4f; %.4f; %.4f", coords_.x, coords_.y, coords_.z);
    return text;
}

const TClassInfo& TGLNodes::StaticClass() {
    static const TClassInfo info = DefineClass<TGLNodes, TOwnedCollection>("TGLNodes");
    return info;
}

TGLNodes::TGLNodes(TPersistent* owner, const TClassInfo& nodeClass) : TOwnedCollection(owner, nodeClass) {
    Assert(nodeClass.InheritsFrom(TGLNode::StaticClass()), kGLMiscUnit);
}

// Nodes added this way get W = 0.
void TGLNodes::AddNode(const TVec3& p) { Add()->SetAsVector({p.x, p.y, p.z, 0}); }

void TGLNodes::NodesChanged() {
    // While a batch is open nothing is sent; EndUpdate sends one signal when the outermost batch
    // closes.
    if (UpdateCount() != 0) return;
    if (TPersistent* owner = GetOwner()) owner->HearChange(this);
}

void TGLNodes::Update(TCollectionItem* item) {
    TOwnedCollection::Update(item);
    NodesChanged();
}

void TGLNodes::EndUpdate() {
    TOwnedCollection::EndUpdate();
    // Only the outermost close signals. For example, after Begin, Begin, End the count is 1 and
    // nothing is sent; the second End brings it to 0 and sends the signal.
    if (UpdateCount() == 0) NodesChanged();
}

std::unique_ptr<TGLNodes> TGLNodes::NewEmpty(TPersistent* owner, const TClassInfo& nodeClass) const {
    return std::make_unique<TGLNodes>(owner, nodeClass);
}

std::unique_ptr<TGLNodes> TGLNodes::CloneFor(TPersistent* newOwner) const {
    // The node class is always TGLNode here. A descendant that does not override NewEmpty gets a
    // plain TGLNodes back and fails the class-equality assertion.
    auto clone = NewEmpty(newOwner, TGLNode::StaticClass());
    Assert(&clone->ClassType() == &ClassType(), kGLMiscUnit, "TGLNodes.CloneFor: NewEmpty not overridden");
    clone->Assign(this);
    return clone;
}

TVec3 TGLNodes::Centroid() const {
    TVec3 sum{0, 0, 0};
    // An empty collection returns the origin, which avoids dividing by zero. For example, nodes
    // (0,0,0), (2,0,0) and (1,3,0) give (1,1,0).
    if (Count() == 0) return sum;
    for (int i = 0; i < Count(); ++i) sum = Vec3Sum(sum, NodePoint(i));
    return Vec3Scaled(sum, 1.0f / static_cast<float>(Count()));
}

TVec3 TGLNodes::PlaneNormal() const {
    // Only the first three nodes count: the result is (p1−p0)×(p2−p0), normalized. Fewer than
    // three nodes give the zero vector.
    if (Count() < 3) return {0, 0, 0};
    const TVec3 a = Vec3Diff(NodePoint(1), NodePoint(0));
    const TVec3 b = Vec3Diff(NodePoint(2), NodePoint(0));
    return Vec3Normalized(Vec3Cross(a, b));
}

TVec3 TGLNodes::TangentAt(int index) const {
    Assert(index >= 0 && index < Count(), kGLMiscUnit);
    TVec3 d;
    // The end nodes use a one-sided difference and inner nodes a central one. For example, with
    // nodes (0,0,0), (1,0,0) and (3,0,0), index 1 gives (3,0,0) normalized, which is (1,0,0). A
    // difference shorter than 1e-5, as between duplicate nodes, gives the zero vector.
    if (index == 0) {
        if (Count() == 1) return {0, 0, 0};
        d = Vec3Diff(NodePoint(1), NodePoint(0));
    } else if (index == Count() - 1) {
        d = Vec3Diff(NodePoint(index), NodePoint(index - 1));
    } else {
        d = Vec3Diff(NodePoint(index + 1), NodePoint(index - 1));
    }
    if (Vec3Length(d) < 1e-5f) return {0, 0, 0};
    return Vec3Normalized(d);
}

void TGLNodes::Translate(const TVec3& delta) {
    for (int i = 0; i < Count(); ++i) {
        // Writing coords_ directly, through the friend access, skips the per-node NodeChanged; one
        // NodesChanged follows the loop.
        TVec4& v = Items(i)->coords_;
        v.x += delta.x;
        v.y += delta.y;
        v.z += delta.z;
    }
    NodesChanged();
}

void TGLNodes::TurnAboutY(float angleDegrees) {
    // The factor converts degrees to radians, π/180.
    const float r = angleDegrees * 0.017453292f;
    const float s = std::sin(r), c = std::cos(r);
    for (int i = 0; i < Count(); ++i) {
        TVec4& v = Items(i)->coords_;
        const float x = v.x;
        // Rotation about Y: x' = c·x + s·z and z' = c·z − s·x. For example, 90° turns (1,0,0) into
        // (0,0,−1). W and Y are untouched.
        v.x = c * x + s * v.z;
        v.z = c * v.z - s * x;
    }
    NodesChanged();
}

int SplineDivision(int count, int division) {
    // A single node still counts as one interval. For example, count 101 with division 500 gives a
    // cap of 16384/100 = 163, so the result is 163. A division of 0 or less becomes 1.
    const int intervals = std::max(count - 1, 1);
    return std::clamp(division, 1, std::max(kMaxSplinePoints / intervals, 1));
}

std::unique_ptr<TCubicSpline> TGLNodes::MakeSpline() const {
    const int n = Count();
    // Only X, Y and Z are copied; node W does not reach the spline.
    std::vector<float> x(static_cast<size_t>(n)), y(x.size()), z(x.size());
    for (int i = 0; i < n; ++i) {
        const TGLNode* node = Items(i);
        x[static_cast<size_t>(i)] = node->X();
        y[static_cast<size_t>(i)] = node->Y();
        z[static_cast<size_t>(i)] = node->Z();
    }
    return std::make_unique<TCubicSpline>(x.data(), y.data(), z.data(), nullptr, n);
}

// ---- Notify collection

const TClassInfo& TNotifyCollection::StaticClass() {
    static const TClassInfo info = DefineClass<TNotifyCollection, TOwnedCollection>("TNotifyCollection");
    return info;
}

TNotifyCollection::TNotifyCollection(TPersistent* owner, const TClassInfo& itemClass)
    : TOwnedCollection(owner, itemClass) {
    // Without an owner, ChangeHandler stays empty until a caller sets it. The lambda holds the
    // owner pointer as it is.
    if (owner) ChangeHandler = [owner](TObject* sender) { owner->HearChange(sender); };
}

void TNotifyCollection::Update(TCollectionItem* item) {
    TOwnedCollection::Update(item);
    // The handler gets the collection itself as sender, not the item that changed.
    if (ChangeHandler) ChangeHandler(this);
}

} // namespace vantor
