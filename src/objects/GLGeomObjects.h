#pragma once
// Solids with circular cross-sections: the GLU-drawn quadrics (cylinder, cone, annulus, arrow,
// disk) and the parametric solids that emit their own triangles (sphere, torus, frustum); and the
// filled node polygon.
// Each compiles its geometry into the object's display list; every setter that changes a value
// invalidates that list.

#include <cstdint>

#include "objects/GLLines.h"
#include "objects/GLObjects.h"
#include "platform/EnumInfo.h"
#include "platform/Sets.h"
#include "scene/SceneObject.h"

struct GLUquadric;

namespace vantor {

inline constexpr const char* kGLGeomObjectsUnit = "GLGeomObjects";

// The most steps a quadric, sphere or torus is divided into in one direction: finer than any
// screen shows, and a bound on the work that a form's Slices, Stacks, Loops, Rings or Sides can ask
// of one frame. The properties keep what was set; drawing takes at most this many.
inline constexpr int kMaxTessellationSteps = 512;
inline int TessellationSteps(int count) { return count < kMaxTessellationSteps ? count : kMaxTessellationSteps; }

VANTOR_ENUM(TNormalSmoothing, std::uint8_t, nsFlat, nsSmooth, nsNone);

// Turns the two normal settings into GLU quadric state.
class TGLQuadricObject : public TVantorObject {
public:
    VANTOR_CLASS(TGLQuadricObject)
    using TVantorObject::TVantorObject;

    TNormalSmoothing Normals() const { return normals_; }
    void SetNormals(TNormalSmoothing value) { StoreAndInvalidate(normals_, value); }
    TNormalDirection NormalDirection() const { return normal_direction_; }
    void SetNormalDirection(TNormalDirection value) { StoreAndInvalidate(normal_direction_, value); }

    // Fill style, normals, orientation and texture coordinates of a quadric.
    void PrepareQuadric(GLUquadric* quadric) const;
    void OrientQuadric(GLUquadric* quadric) const;
    // The opposite orientation: for bottom caps and inner surfaces.
    void OrientQuadricReversed(GLUquadric* quadric) const;

    void Assign(const TPersistent* source) override;

private:
    TNormalSmoothing normals_ = nsSmooth;
    TNormalDirection normal_direction_ = ndOutside;
};

// Size and tessellation of everything cylinder-shaped; the axis is the local Y axis.
class TGLCylinderBase : public TGLQuadricObject {
public:
    VANTOR_CLASS(TGLCylinderBase)
    using TGLQuadricObject::TGLQuadricObject;

    float BottomRadius() const { return bottom_radius_; }
    void SetBottomRadius(float value) { StoreAndInvalidate(bottom_radius_, value); }
    float Height() const { return height_; }
    void SetHeight(float value) { StoreAndInvalidate(height_, value); }
    int Slices() const { return slices_; }
    void SetSlices(int value) { StoreAndInvalidate(slices_, value); }
    int Stacks() const { return stacks_; }
    void SetStacks(int value) { StoreAndInvalidate(stacks_, value); }
    int Loops() const { return loops_; }
    // Values of 0 or less are ignored.
    void SetLoops(int value) {
        if (value > 0) StoreAndInvalidate(loops_, value);
    }

    // The radius of the top circle of the outline solid.
    virtual float OutlineTopRadius() const { return bottom_radius_; }

    void Assign(const TPersistent* source) override;
    // The outline of the solid between a bottom circle of BottomRadius and a top circle of
    // OutlineTopRadius, centred on the origin whatever the alignment, with at least 5 slices.
    std::unique_ptr<TGLSilhouette> BuildOutline(const TOutlineRequest& request) override;

private:
    float bottom_radius_ = 0.5f;
    float height_ = 1;
    int slices_ = 16;
    int stacks_ = 4;
    int loops_ = 1;
};

VANTOR_ENUM(TCylinderPart, std::uint8_t, cySides, cyBottom, cyTop);
using TCylinderParts = TSet<TCylinderPart>;
VANTOR_ENUM(TCylinderAlignment, std::uint8_t, caCenter, caTop, caBottom);

class TGLCylinder : public TGLCylinderBase {
public:
    VANTOR_CLASS(TGLCylinder)
    using TGLCylinderBase::TGLCylinderBase;

    float TopRadius() const { return top_radius_; }
    void SetTopRadius(float value) { StoreAndInvalidate(top_radius_, value); }
    TCylinderParts Parts() const { return parts_; }
    void SetParts(TCylinderParts value) { StoreAndInvalidate(parts_, value); }
    TCylinderAlignment Alignment() const { return alignment_; }
    void SetAlignment(TCylinderAlignment value) { StoreAndInvalidate(alignment_, value); }

    float OutlineTopRadius() const override { return top_radius_; }
    // Copies Parts and TopRadius, not Alignment.
    void Assign(const TPersistent* source) override;
    TVec4 HalfExtentsUnscaled() const override;
    // Top cap, bottom cap, then the side, each at TopRadius; a later hit overwrites an earlier.
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float top_radius_ = 0.5f;
    TCylinderParts parts_{cySides, cyBottom, cyTop};
    TCylinderAlignment alignment_ = caCenter;
};

VANTOR_ENUM(TConePart, std::uint8_t, coSides, coBottom);
using TConeParts = TSet<TConePart>;

// A cylinder whose top radius is 0, always centred on its origin.
class TGLCone : public TGLCylinderBase {
public:
    VANTOR_CLASS(TGLCone)
    using TGLCylinderBase::TGLCylinderBase;

    TConeParts Parts() const { return parts_; }
    void SetParts(TConeParts value) { StoreAndInvalidate(parts_, value); }

    float OutlineTopRadius() const override { return 0; }
    void Assign(const TPersistent* source) override;
    TVec4 HalfExtentsUnscaled() const override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    TConeParts parts_{coSides, coBottom};
};

VANTOR_ENUM(TAnnulusPart, std::uint8_t, anInnerSides, anOuterSides, anBottom, anTop);
using TAnnulusParts = TSet<TAnnulusPart>;

// A thick-walled tube: outer and inner sides and two ring-shaped caps, centred on its origin.
class TGLAnnulus : public TGLCylinderBase {
public:
    VANTOR_CLASS(TGLAnnulus)
    using TGLCylinderBase::TGLCylinderBase;

    float BottomInnerRadius() const { return bottom_inner_radius_; }
    void SetBottomInnerRadius(float value) { StoreAndInvalidate(bottom_inner_radius_, value); }
    float TopInnerRadius() const { return top_inner_radius_; }
    void SetTopInnerRadius(float value) { StoreAndInvalidate(top_inner_radius_, value); }
    float TopRadius() const { return top_radius_; }
    void SetTopRadius(float value) { StoreAndInvalidate(top_radius_, value); }
    TAnnulusParts Parts() const { return parts_; }
    void SetParts(TAnnulusParts value) { StoreAndInvalidate(parts_, value); }

    void Assign(const TPersistent* source) override;
    TVec4 HalfExtentsUnscaled() const override;
    // The nearest of the ring caps, the outer side (at TopRadius) and the inner side (at
    // TopInnerRadius).
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float bottom_inner_radius_ = 0.3f;
    float top_inner_radius_ = 0.3f;
    float top_radius_ = 0.5f;
    TAnnulusParts parts_{anInnerSides, anOuterSides, anBottom, anTop};
};

VANTOR_ENUM(TArrowHeadStackingStyle, std::uint8_t, ahssStacked, ahssCentered, ahssIncluded);
VANTOR_ENUM(TArrowLinePart, std::uint8_t, alLine, alTopArrow, alBottomArrow);
using TArrowLineParts = TSet<TArrowLinePart>;

// A thin line along the local Z axis with a cone-shaped head at either end.
class TGLArrowLine : public TGLCylinderBase {
public:
    VANTOR_CLASS(TGLArrowLine)
    explicit TGLArrowLine(TComponent* owner);

    float TopRadius() const { return top_radius_; }
    void SetTopRadius(float value) { StoreAndInvalidate(top_radius_, value); }
    float TopArrowHeadHeight() const { return top_head_height_; }
    void SetTopArrowHeadHeight(float value) { StoreAndInvalidate(top_head_height_, value); }
    float TopArrowHeadRadius() const { return top_head_radius_; }
    void SetTopArrowHeadRadius(float value) { StoreAndInvalidate(top_head_radius_, value); }
    float BottomArrowHeadHeight() const { return bottom_head_height_; }
    void SetBottomArrowHeadHeight(float value) { StoreAndInvalidate(bottom_head_height_, value); }
    float BottomArrowHeadRadius() const { return bottom_head_radius_; }
    void SetBottomArrowHeadRadius(float value) { StoreAndInvalidate(bottom_head_radius_, value); }
    TArrowHeadStackingStyle HeadStackingStyle() const { return head_stacking_style_; }
    void SetHeadStackingStyle(TArrowHeadStackingStyle value) {
        StoreAndInvalidate(head_stacking_style_, value);
    }
    TArrowLineParts Parts() const { return parts_; }
    void SetParts(TArrowLineParts value) { StoreAndInvalidate(parts_, value); }

    void Assign(const TPersistent* source) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float top_radius_ = 0.1f;
    float top_head_height_ = 0.5f;
    float top_head_radius_ = 0.2f;
    float bottom_head_height_ = 0.5f;
    float bottom_head_radius_ = 0.2f;
    TArrowHeadStackingStyle head_stacking_style_ = ahssStacked;
    TArrowLineParts parts_{alLine, alTopArrow};
};

// A flat disk, ring or sector in the local XY plane.
class TGLDisk : public TGLQuadricObject {
public:
    VANTOR_CLASS(TGLDisk)
    using TGLQuadricObject::TGLQuadricObject;

    float InnerRadius() const { return inner_radius_; }
    void SetInnerRadius(float value) { StoreAndInvalidate(inner_radius_, value); }
    float OuterRadius() const { return outer_radius_; }
    void SetOuterRadius(float value) { StoreAndInvalidate(outer_radius_, value); }
    int Slices() const { return slices_; }
    void SetSlices(int value) { StoreAndInvalidate(slices_, value); }
    int Loops() const { return loops_; }
    void SetLoops(int value) { StoreAndInvalidate(loops_, value); }
    float StartAngle() const { return start_angle_; }
    void SetStartAngle(float value) { StoreAndInvalidate(start_angle_, value); }
    float SweepAngle() const { return sweep_angle_; }
    void SetSweepAngle(float value) { StoreAndInvalidate(sweep_angle_, value); }

    void Assign(const TPersistent* source) override;
    TVec4 HalfExtentsUnscaled() const override;
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float inner_radius_ = 0;
    float outer_radius_ = 0.5f;
    int slices_ = 16;
    int loops_ = 2;
    float start_angle_ = 0;
    float sweep_angle_ = 360;
};

VANTOR_ENUM(TCapType, std::uint8_t, ctNone, ctCenter, ctFlat);

// A sphere, or a band of latitudes and longitudes of one, with its own normals and texture
// coordinates.
class TGLSphere : public TGLQuadricObject {
public:
    VANTOR_CLASS(TGLSphere)
    using TGLQuadricObject::TGLQuadricObject;

    float Radius() const { return radius_; }
    void SetRadius(float value) { StoreAndInvalidate(radius_, value); }
    int Slices() const { return slices_; }
    void SetSlices(int value) { StoreAndInvalidate(slices_, value < 1 ? 1 : value); }
    int Stacks() const { return stacks_; }
    void SetStacks(int value) { StoreAndInvalidate(stacks_, value < 1 ? 1 : value); }
    // Latitudes in degrees, -90 .. 90.
    int Top() const { return top_; }
    void SetTop(int value);
    int Bottom() const { return bottom_; }
    void SetBottom(int value);
    // Longitudes in degrees, 0 .. 360; Start may not pass Stop.
    int Start() const { return start_; }
    void SetStart(int value);
    int Stop() const { return stop_; }
    void SetStop(int value);
    TCapType TopCap() const { return top_cap_; }
    void SetTopCap(TCapType value) { StoreAndInvalidate(top_cap_, value); }
    TCapType BottomCap() const { return bottom_cap_; }
    void SetBottomCap(TCapType value) { StoreAndInvalidate(bottom_cap_, value); }

    void Assign(const TPersistent* source) override;
    TVec4 HalfExtentsUnscaled() const override;
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float radius_ = 0.5f;
    int slices_ = 16;
    int stacks_ = 16;
    int top_ = 90;
    int bottom_ = -90;
    int start_ = 0;
    int stop_ = 360;
    TCapType top_cap_ = ctNone;
    TCapType bottom_cap_ = ctNone;
};

// A ring around the local Z axis in the local XY plane.
class TGLTorus : public TVantorObject {
public:
    VANTOR_CLASS(TGLTorus)
    using TVantorObject::TVantorObject;

    float MajorRadius() const { return major_radius_; }
    void SetMajorRadius(float value) { StoreAndInvalidate(major_radius_, value); }
    float MinorRadius() const { return minor_radius_; }
    void SetMinorRadius(float value) { StoreAndInvalidate(minor_radius_, value); }
    int Rings() const { return rings_; }
    void SetRings(int value) { StoreAndInvalidate(rings_, value < 2 ? 2 : value); }
    int Sides() const { return sides_; }
    void SetSides(int value) { StoreAndInvalidate(sides_, value < 3 ? 3 : value); }

    void Assign(const TPersistent* source) override;
    TVec4 HalfExtentsUnscaled() const override;
    bool IntersectRay(const TVec4& start, const TVec4& vector, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float major_radius_ = 0.4f;
    float minor_radius_ = 0.1f;
    int rings_ = 25;
    int sides_ = 15;
};

VANTOR_ENUM(TFrustrumPart, std::uint8_t, fpTop, fpBottom, fpFront, fpBack, fpLeft, fpRight);
using TFrustrumParts = TSet<TFrustrumPart>;

// A pyramid of rectangular base cut at Height below its apex; the base lies at y = 0.
class TGLFrustrum : public TVantorObject {
public:
    VANTOR_CLASS(TGLFrustrum)
    using TVantorObject::TVantorObject;

    float ApexHeight() const { return apex_height_; }
    // Negative values are refused; a value below Height lowers Height to it.
    void SetApexHeight(float value);
    float BaseWidth() const { return base_width_; }
    void SetBaseWidth(float value);
    float BaseDepth() const { return base_depth_; }
    void SetBaseDepth(float value);
    float Height() const { return height_; }
    // Negative values are refused; a value above ApexHeight raises ApexHeight to it.
    void SetHeight(float value);
    TFrustrumParts Parts() const { return parts_; }
    void SetParts(TFrustrumParts value);
    TNormalDirection NormalDirection() const { return normal_direction_; }
    void SetNormalDirection(TNormalDirection value);

    void Assign(const TPersistent* source) override;
    // The four sizes travel as the 16-byte "FrustrumSize" property when one differs from its
    // default.
    void DefineProperties(TFiler& filer) override;
    TVec4 HalfExtentsUnscaled() const override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    float apex_height_ = 1;
    float base_width_ = 1;
    float base_depth_ = 1;
    float height_ = 0.5f;
    TFrustrumParts parts_{fpTop, fpBottom, fpFront, fpBack, fpLeft, fpRight};
    TNormalDirection normal_direction_ = ndOutside;
};

VANTOR_ENUM(TPolygonPart, std::uint8_t, ppTop, ppBottom);
using TPolygonParts = TSet<TPolygonPart>;

// The nodes as one filled polygon (through a spline when SplineMode is curved), its top facing
// the nodes' plane normal and its bottom the other way.
class TGLPolygon : public TGLPolygonBase {
public:
    VANTOR_CLASS(TGLPolygon)
    explicit TGLPolygon(TComponent* owner) : TGLPolygonBase(owner) {}

    TPolygonParts Parts() const { return parts_; }
    void SetParts(TPolygonParts value) { StoreAndInvalidate(parts_, value); }

    void Assign(const TPersistent* source) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    TPolygonParts parts_{ppTop, ppBottom};
};

} // namespace vantor
