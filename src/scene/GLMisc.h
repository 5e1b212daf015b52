#pragma once
// The small persistent building blocks of the scene graph: the change-signalling bases that pass
// a change up to whatever acts on it, coordinates owned by a component, node collections with the
// geometry the noded primitives need, and the enumerations shared by later units.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "math/Spline.h"
#include "math/VectorGeometry.h"
#include "platform/Component.h"
#include "platform/EnumInfo.h"

namespace vantor {

inline constexpr const char* kGLMiscUnit = "GLMisc";

class TComponentDataWriter;
class TComponentDataReader;

VANTOR_ENUM(TGLObjectsSorting, std::uint8_t, osInherited, osNone, osRenderFarthestFirst, osRenderBlendedLast,
    osRenderNearestFirst);
VANTOR_ENUM(TGLVisibilityCulling, std::uint8_t, vcInherited, vcNone, vcObjectBased, vcHierarchical);
VANTOR_ENUM(TMeshMode, std::uint8_t, mmTriangleStrip, mmTriangleFan, mmTriangles, mmQuadStrip, mmQuads,
    mmPolygon);
VANTOR_ENUM(TVertexMode, std::uint8_t, vmV, vmVN, vmVNC, vmVNCT, vmVNT, vmVT);

// One step of time: the time elapsed since the previous step, then the current time.
struct TProgressStep {
    double deltaTime;
    double newTime;
};

using TGLProgressEvent = std::function<void(TObject* sender, double deltaTime, double newTime)>;

// A persistent value that tells its owner when it changed.
class TGLUpdateAbleObject : public TPersistent {
public:
    VANTOR_CLASS(TGLUpdateAbleObject)

    explicit TGLUpdateAbleObject(TPersistent* owner);

    TPersistent* Owner() const { return owner_; }
    TPersistent* GetOwner() const override { return owner_; }

    // Tells the owner (HearChange, with this object as sender), then calls the change handler
    // with this object.
    virtual void SignalChange(TObject* sender);
    // Called after every change; none by default.
    void SetChangeHandler(TNotifyEvent handler);
    // A value owned or used by this one changed: this one signals in turn.
    void HearChange(TObject* sender) override { SignalChange(sender); }

private:
    TPersistent* owner_;
    // Kept apart from the object: most never get one, and scenes hold many such objects.
    std::unique_ptr<TNotifyEvent> change_handler_;
};

// A component that receives steps of time.
class TGLCadenceAbleComponent : public TComponent {
public:
    VANTOR_CLASS(TGLCadenceAbleComponent)
    using TComponent::TComponent;

    virtual void Advance(const TProgressStep& step);
};

// A component that passes changes to the component that owns it.
class TGLUpdateAbleComponent : public TGLCadenceAbleComponent {
public:
    VANTOR_CLASS(TGLUpdateAbleComponent)
    using TGLCadenceAbleComponent::TGLCadenceAbleComponent;

    // Tells the owning component (HearChange, with this component as sender).
    virtual void SignalChange(TObject* sender);
    // A value owned or used by this component changed: the component signals in turn.
    void HearChange(TObject* sender) override { SignalChange(sender); }
};

class TGLCoordinates;

// A component whose own coordinates report their changes to it directly: coordinates made with
// the component itself (a reference) as owner.
class TGLCoordinatesUpdateAbleComponent : public TGLUpdateAbleComponent {
public:
    VANTOR_CLASS(TGLCoordinatesUpdateAbleComponent)
    using TGLUpdateAbleComponent::TGLUpdateAbleComponent;

    virtual void OwnCoordinatesChanged(TGLCoordinates* coordinates) = 0;
};

enum TCoordinatesKind : std::uint8_t { ckPoint, ckDirection, ckFree };

// Four singles owned by a component or value: a point (W held at 1), a direction (W held at 0)
// or a free vector. Streams as the 16-byte binary property "Coordinates".
class TGLCoordinates : public TGLUpdateAbleObject {
public:
    VANTOR_CLASS(TGLCoordinates)

    // Coordinates that signal along their owner (HearChange) like any value.
    TGLCoordinates(TPersistent* owner, const TVec4& value, TCoordinatesKind kind);
    // Coordinates of a component's own frame: their changes go to the component's
    // OwnCoordinatesChanged alone.
    TGLCoordinates(TGLCoordinatesUpdateAbleComponent& owner, const TVec4& value, TCoordinatesKind kind);
    // A coordinates component passes itself by reference, saying which of the two it means.
    template <class C>
        requires std::derived_from<C, TGLCoordinatesUpdateAbleComponent>
    TGLCoordinates(C* owner, const TVec4& value, TCoordinatesKind kind) = delete;

    TCoordinatesKind Kind() const { return kind_; }

    // The single-component writers signal on every write, changed or not.
    float X() const { return value_.x; }
    float Y() const { return value_.y; }
    float Z() const { return value_.z; }
    float W() const { return value_.w; }
    void SetX(float v);
    void SetY(float v);
    void SetZ(float v);
    void SetW(float v);

    const TVec4& Value() const { return value_; }
    // Copies all four, then holds W by the kind, and signals.
    void SetValue(const TVec4& v);
    TVec3 XYZ() const { return {value_.x, value_.y, value_.z}; }
    // The four singles, for OpenGL.
    const float* AsAddress() const { return &value_.x; }

    // Refused with an assertion failure, before any change, when the kind forbids it.
    void SetAsPoint(float x, float y, float z);
    void SetAsDirection(float x, float y, float z);
    void SetComponents(float x, float y, float z, float w);
    // No signal and no kind rule.
    void SetSilently(const TVec4& v) { value_ = v; }

    void Translate(const TVec3& delta);
    void AddMultiple(const TVec4& v, float factor);
    void Multiply(float factor);
    void Normalize();
    float Length() const { return Vec4Length3(value_); }
    bool Equals(const TVec4& v) const { return Vec4Identical(value_, v); }

    // From other coordinates: the four components, without a signal.
    void Assign(const TPersistent* source) override;
    // Coordinates of a component's own frame: only the component's OwnCoordinatesChanged.
    void SignalChange(TObject* sender) override;
    void DefineProperties(TFiler& filer) override;

    // The form inside behaviour data: version 0, "present", the 16 bytes. Neither signals.
    void WriteToArchive(TComponentDataWriter& writer) const;
    void ReadFromArchive(TComponentDataReader& reader);

private:
    void Signal() { SignalChange(this); }

    TVec4 value_;
    TCoordinatesKind kind_;
    bool own_frame_ = false; // made by a coordinates component for its own frame
};

// Coordinates that publish W as well.
class TGLCoordinates4 : public TGLCoordinates {
public:
    VANTOR_CLASS(TGLCoordinates4)
    using TGLCoordinates::TGLCoordinates;
};

class TGLNodes;

// A point of a node collection; W is kept but not published.
class TGLNode : public TCollectionItem {
public:
    VANTOR_CLASS(TGLNode)
    explicit TGLNode(TCollection* collection);

    float X() const { return coords_.x; }
    float Y() const { return coords_.y; }
    float Z() const { return coords_.z; }
    float W() const { return coords_.w; }
    // Store, then the collection's NodesChanged.
    void SetX(float v);
    void SetY(float v);
    void SetZ(float v);
    // Stores W only.
    void SetW(float v) { coords_.w = v; }

    TVec3 XYZ() const { return {coords_.x, coords_.y, coords_.z}; }
    const TVec4& AsVector() const { return coords_; }
    // Stores all four and calls NodesChanged once.
    void SetAsVector(const TVec4& v);
    const float* AsAddress() const { return &coords_.x; }

    void Assign(const TPersistent* source) override;
    // "x; y; z" with four decimals.
    std::string DisplayName() const override;

protected:
    void NodeChanged();

private:
    friend class TGLNodes; // moves all nodes with one signal
    TVec4 coords_{0, 0, 0, 0};
};

// The most points a curve through nodes is sampled into: finer than any screen shows, and a bound
// on the work that a form's Division and node count can ask of one frame (GLU's tessellator takes
// seconds for a filled outline of 65536 points in a sanitizer build).
inline constexpr int kMaxSplinePoints = 1 << 14;

// The spline samples per node interval of a curve through count nodes: division (at least 1),
// lowered so that the whole curve holds at most kMaxSplinePoints points.
int SplineDivision(int count, int division);

// The nodes of a line, polygon, revolution or pipe, owned by that object.
class TGLNodes : public TOwnedCollection {
public:
    VANTOR_CLASS(TGLNodes)
    explicit TGLNodes(TPersistent* owner, const TClassInfo& nodeClass = TGLNode::StaticClass());

    TGLNode* Items(int index) const { return static_cast<TGLNode*>(TCollection::Items(index)); }
    TGLNode* Add() { return static_cast<TGLNode*>(TCollection::Add()); }
    void AddNode(const TVec3& p);

    // Tells the owner (HearChange) unless a batch is open.
    virtual void NodesChanged();
    void EndUpdate() override;

    // A new collection of this class owned by newOwner, with base nodes copied from these.
    std::unique_ptr<TGLNodes> CloneFor(TPersistent* newOwner) const;

    TVec3 Centroid() const;
    TVec3 PlaneNormal() const;
    TVec3 TangentAt(int index) const;
    void Translate(const TVec3& delta);
    void TurnAboutY(float angleDegrees);
    std::unique_ptr<TCubicSpline> MakeSpline() const;

    // Draws the nodes as one filled polygon through a GLU tessellator (a context must be
    // current). With splineDivisions > 1 the outline follows a spline through the nodes.
    void DrawTessellatedPolygon(bool textured, const TVec3* normal = nullptr, int splineDivisions = 1,
                                bool invertOrder = false) const;

protected:
    void Update(TCollectionItem* item) override;
    TVec3 NodePoint(int index) const { return Items(index)->XYZ(); }
    // An empty collection of this very class holding nodes of nodeClass: each descendant
    // overrides it (CloneFor checks that one did).
    virtual std::unique_ptr<TGLNodes> NewEmpty(TPersistent* owner, const TClassInfo& nodeClass) const;
};

// An owned collection that tells ChangeHandler of every change; bound to the owner's HearChange
// when there is an owner.
class TNotifyCollection : public TOwnedCollection {
public:
    VANTOR_CLASS(TNotifyCollection)
    TNotifyCollection(TPersistent* owner, const TClassInfo& itemClass);

    TNotifyEvent ChangeHandler;

protected:
    void Update(TCollectionItem* item) override;
};

} // namespace vantor
