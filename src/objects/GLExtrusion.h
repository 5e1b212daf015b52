#pragma once
// Solids swept from node paths and contours: the pipe, a circular cross-section swept along the
// polyline or the cubic spline through its nodes, each node widening the tube and optionally
// colouring it; the solid of revolution, a profile turned about the Y axis (rising as it turns
// when asked); and the extrusion, merged contours pushed along Z with caps.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objects/GLGeomObjects.h"
#include "objects/GLLines.h"
#include "objects/GLMultiPolygon.h"
#include "platform/EnumInfo.h"
#include "platform/Sets.h"
#include "scene/GLColor.h"

namespace vantor {

inline constexpr const char* kGLExtrusionUnit = "GLExtrusion";

VANTOR_ENUM(TPipePart, std::uint8_t, ppOutside, ppInside, ppStartDisk, ppStopDisk);
using TPipeParts = TSet<TPipePart>;
VANTOR_ENUM(TPipeNodesColorMode, std::uint8_t, pncmNone, pncmEmission, pncmAmbient, pncmDiffuse,
    pncmAmbientAndDiffuse);

class TGLPipeNode : public TGLNode {
public:
    VANTOR_CLASS(TGLPipeNode)
    explicit TGLPipeNode(TCollection* collection);
    ~TGLPipeNode() override;

    float RadiusFactor() const { return radius_factor_; }
    void SetRadiusFactor(float value);
    TGLColor* Color() const { return color_.get(); }
    void SetColor(const TGLColor& value);

    // Copies the radius factor (not the colour) and the position.
    void Assign(const TPersistent* source) override;
    // "x; y; z / rf = f".
    std::string DisplayName() const override;

private:
    float radius_factor_ = 1;
    std::unique_ptr<TGLColor> color_;
};

class TGLPipeNodes : public TGLLinesNodes {
public:
    VANTOR_CLASS(TGLPipeNodes)
    explicit TGLPipeNodes(TPersistent* owner, const TClassInfo& nodeClass = TGLPipeNode::StaticClass())
        : TGLLinesNodes(owner, nodeClass) {}
    TGLPipeNode* Items(int index) const { return static_cast<TGLPipeNode*>(TGLNodes::Items(index)); }

protected:
    std::unique_ptr<TGLNodes> NewEmpty(TPersistent* owner, const TClassInfo& nodeClass) const override {
        return std::make_unique<TGLPipeNodes>(owner, nodeClass);
    }
};

// One cross-section of the tube: Slices + 1 points (the last on top of the first) with their
// normals, and the colour of the ring.
struct TRowPoint {
    TVec3 Point;
    TVec3 Normal;
};
static_assert(sizeof(TRowPoint) == 24);

struct TRowData {
    std::vector<TRowPoint> Points;
    TVec4 RowColor;
};

class TGLPipe : public TGLPolygonBase {
public:
    VANTOR_CLASS(TGLPipe)

    explicit TGLPipe(TComponent* owner);

    TGLPipeNodes* Nodes() const { return static_cast<TGLPipeNodes*>(TGLPolygonBase::Nodes()); }
    TGLPipeNode* AddNode(float x, float y, float z);
    TPipeParts Parts() const { return parts_; }
    void SetParts(TPipeParts value);
    int Slices() const { return slices_; }
    // Values <= 0 are ignored.
    void SetSlices(int value);
    float Radius() const { return radius_; }
    void SetRadius(float value);
    TPipeNodesColorMode NodesColorMode() const { return nodes_color_mode_; }
    void SetNodesColorMode(TPipeNodesColorMode value);

    void Assign(const TPersistent* source) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

    // The ring around centre c facing direction d, its radius scaled by factor.
    void FillRow(TRowData& row, const TVec3& c, const TVec3& d, float factor) const;
    // Rotates the point order of ring a when its points have turned against those of ring b.
    void AlignRow(TRowData& a, const TRowData& b) const;

private:
    void DrawPipeCap(const TRowData& row, const TVec3& centre, const TVec3& normal, bool reversed) const;
    void DrawPipeStrip(TRowData& a, const TRowData& b) const;

    TPipeParts parts_{ppOutside};
    int slices_ = 16;
    float radius_ = 1;
    TPipeNodesColorMode nodes_color_mode_ = pncmNone;
};

VANTOR_ENUM(TRevolutionSolidPart, std::uint8_t, rspOutside, rspInside, rspStartPolygon, rspStopPolygon);
using TRevolutionSolidParts = TSet<TRevolutionSolidPart>;

// The profile nodes (X the distance from the axis, Y the height) turned about the Y axis from
// StartAngle to StopAngle, optionally closed by the profile at both ends.
class TGLRevolutionSolid : public TGLPolygonBase {
public:
    VANTOR_CLASS(TGLRevolutionSolid)

    explicit TGLRevolutionSolid(TComponent* owner) : TGLPolygonBase(owner) {}

    TRevolutionSolidParts Parts() const { return parts_; }
    void SetParts(TRevolutionSolidParts value) { StoreAndInvalidate(parts_, value); }
    // Degrees; a start beyond the stop moves the stop along, and a stop before the start the start.
    float StartAngle() const { return start_angle_; }
    void SetStartAngle(float value);
    float StopAngle() const { return stop_angle_; }
    void SetStopAngle(float value);
    // Rise along Y per full turn.
    float YOffsetPerTurn() const { return y_offset_per_turn_; }
    void SetYOffsetPerTurn(float value) { StoreAndInvalidate(y_offset_per_turn_, value); }
    // Steps per full turn; values <= 0 are ignored.
    int Slices() const { return slices_; }
    void SetSlices(int value);
    TNormalSmoothing Normals() const { return normals_; }
    void SetNormals(TNormalSmoothing value) { StoreAndInvalidate(normals_, value); }
    TNormalDirection NormalDirection() const { return normal_direction_; }
    void SetNormalDirection(TNormalDirection value) { StoreAndInvalidate(normal_direction_, value); }

    void Assign(const TPersistent* source) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

    // The most rings one band of the swept surface has, and the most quads of each side: a longer
    // sweep (or a finer profile) is drawn with fewer, wider steps.
    static constexpr int kMaxRings = 1 << 16;
    static constexpr int kMaxSweepQuads = 1 << 18;

private:
    struct TSweep;
    void DrawBand(const TSweep& sweep, TVec3 a, TVec3 b, float ta, float tb, bool invert);
    void DrawCap(float angle, float rise, const TVec3& normal) const;

    TRevolutionSolidParts parts_{rspOutside};
    float start_angle_ = 0, stop_angle_ = 360, y_offset_per_turn_ = 0;
    int slices_ = 16;
    TNormalSmoothing normals_ = nsFlat;
    TNormalDirection normal_direction_ = ndOutside;
    // One normal per ring of the previous band, while a smooth solid is drawn.
    std::vector<TVec3> normal_cache_;
    bool first_band_ = false;
};

VANTOR_ENUM(TExtrusionSolidPart, std::uint8_t, espOutside, espInside, espStartPolygon, espStopPolygon);
using TExtrusionSolidParts = TSet<TExtrusionSolidPart>;

// The merged outlines pushed Height along Z: walls along every outline, the filled outlines as
// the start (Z = 0) and stop (Z = Height) caps.
class TGLExtrusionSolid : public TMultiPolygonBase {
public:
    VANTOR_CLASS(TGLExtrusionSolid)

    explicit TGLExtrusionSolid(TComponent* owner);

    TExtrusionSolidParts Parts() const { return parts_; }
    void SetParts(TExtrusionSolidParts value) { StoreAndInvalidate(parts_, value); }
    float Height() const { return height_; }
    void SetHeight(float value) { StoreAndInvalidate(height_, value); }
    // Rows of quads along Z; values <= 0 are ignored.
    // Rows of quads along Z; values <= 0 are ignored. The walls are flat, so a count past what
    // the outlines leave of kMaxWallQuads is drawn with fewer rows, which shows the same.
    static constexpr int kMaxWallQuads = 1 << 18;
    int Stacks() const { return stacks_; }
    void SetStacks(int value);
    TNormalSmoothing Normals() const { return normals_; }
    void SetNormals(TNormalSmoothing value) { StoreAndInvalidate(normals_, value); }
    TNormalDirection NormalDirection() const { return normal_direction_; }
    void SetNormalDirection(TNormalDirection value) { StoreAndInvalidate(normal_direction_, value); }
    // Degrees; smooth walls turning by more than this meet at a hard edge. Taken at the next
    // rebuild: setting it does not invalidate the geometry.
    float MinSmoothAngle() const { return min_smooth_angle_; }
    void SetMinSmoothAngle(float value);

    // Copies Stacks, Normals, NormalDirection and Parts (not Height, not MinSmoothAngle).
    void Assign(const TPersistent* source) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    TVec3 SegmentNormal(const TVec3& a, const TVec3& b) const;
    // One wall of rows quads along Z between the outline points a and b.
    void DrawWall(const TVec3& a, const TVec3& b, bool swap, float ta, float tb, int rows, TVec3& prev) const;

    TExtrusionSolidParts parts_{espOutside};
    float height_ = 1;
    int stacks_ = 1;
    TNormalSmoothing normals_ = nsFlat;
    TNormalDirection normal_direction_ = ndOutside;
    float min_smooth_angle_ = 5;
    float min_smooth_cos_;
};

} // namespace vantor
