#pragma once
// Solids swept from node paths: the pipe, a circular cross-section swept along the polyline or
// the cubic spline through its nodes, each node widening the tube and optionally colouring it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "objects/GLLines.h"
#include "platform/Sets.h"
#include "scene/GLColor.h"

namespace vantor {

inline constexpr const char* kGLExtrusionUnit = "GLExtrusion";

enum TPipePart : std::uint8_t { ppOutside, ppInside, ppStartDisk, ppStopDisk };
using TPipeParts = TSet<TPipePart>;
enum TPipeNodesColorMode : std::uint8_t {
    pncmNone,
    pncmEmission,
    pncmAmbient,
    pncmDiffuse,
    pncmAmbientAndDiffuse
};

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

} // namespace vantor
