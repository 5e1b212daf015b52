#pragma once
// Node-based objects: the polygon base that owns a node collection and the rule turning it into a
// path, and the line objects (line style, nodes with their own colours and markers, polylines
// and curves through the nodes).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/EnumInfo.h"
#include "platform/Sets.h"
#include "scene/GLColor.h"
#include "scene/GLMisc.h"
#include "scene/SceneObject.h"

namespace vantor {

VANTOR_ENUM(TLineSplineMode, std::uint8_t, lsmLines, lsmCubicSpline, lsmBezierSpline, lsmNURBSCurve,
    lsmSegments);
VANTOR_ENUM(TLineNodesAspect, std::uint8_t, lnaInvisible, lnaAxes, lnaCube, lnaDodecahedron);
VANTOR_ENUM(TLinesOption, std::uint8_t, loUseNodeColorForLines);
using TLinesOptions = TSet<TLinesOption>;


// The base of the node-based solids: the nodes and how they become a path.
class TGLPolygonBase : public TVantorObject {
public:
    VANTOR_CLASS(TGLPolygonBase)

    explicit TGLPolygonBase(TComponent* owner);
    ~TGLPolygonBase() override;

    TGLNodes* Nodes() const { return nodes_.get(); }
    void SetNodes(const TGLNodes& value);
    int Division() const { return division_; }
    // Stores max(value, 1).
    void SetDivision(int value);
    TLineSplineMode SplineMode() const { return spline_mode_; }
    void SetSplineMode(TLineSplineMode value);

    // A node edit reaches the geometry through here.
    void SignalChange(TObject* sender) override;
    void Assign(const TPersistent* source) override;

protected:
    using TNodesFactory = std::unique_ptr<TGLNodes> (*)(TGLPolygonBase* owner);
    // For descendants with a node collection of their own class.
    TGLPolygonBase(TComponent* owner, TNodesFactory makeNodeCollection);

private:
    std::unique_ptr<TGLNodes> nodes_;
    int division_ = 10;
    TLineSplineMode spline_mode_ = lsmLines;
};

// A node with a colour; a new node takes the NodeColor of the line object owning its collection.
class TGLLinesNode : public TGLNode {
public:
    VANTOR_CLASS(TGLLinesNode)
    explicit TGLLinesNode(TCollection* collection);
    ~TGLLinesNode() override;

    TGLColor* Color() const { return color_.get(); }
    void SetColor(const TGLColor& value);
    void Assign(const TPersistent* source) override;

private:
    std::unique_ptr<TGLColor> color_;
};

// Any change of the nodes invalidates the owner's geometry, batch or not.
class TGLLinesNodes : public TGLNodes {
public:
    VANTOR_CLASS(TGLLinesNodes)
    explicit TGLLinesNodes(TPersistent* owner, const TClassInfo& nodeClass = TGLLinesNode::StaticClass());

    TGLLinesNode* Items(int index) const { return static_cast<TGLLinesNode*>(TGLNodes::Items(index)); }
    void NodesChanged() override;

protected:
    std::unique_ptr<TGLNodes> NewEmpty(TPersistent* owner, const TClassInfo& nodeClass) const override {
        return std::make_unique<TGLLinesNodes>(owner, nodeClass);
    }
};

// Line colour, stipple, width and smoothing; drawn without a material.
class TGLLineBase : public TGLImmaterialSceneObject {
public:
    VANTOR_CLASS(TGLLineBase)

    explicit TGLLineBase(TComponent* owner);
    ~TGLLineBase() override;

    TGLColor* LineColor() const { return line_color_.get(); }
    void SetLineColor(const TGLColor& value);
    std::uint16_t LinePattern() const { return line_pattern_; }
    void SetLinePattern(std::uint16_t value);
    float LineWidth() const { return line_width_; }
    void SetLineWidth(float value);
    bool AntiAliased() const { return anti_aliased_; }
    void SetAntiAliased(bool value);

    void Assign(const TPersistent* source) override;

protected:
    // Pushes the colour-buffer, enable, line and current groups and sets the line state;
    // EndLineStyle pops them.
    void BeginLineStyle(TRenderContextInfo& rci);
    void EndLineStyle(TRenderContextInfo& rci);

private:
    std::unique_ptr<TGLColor> line_color_;
    std::uint16_t line_pattern_ = 0xFFFF;
    float line_width_ = 1;
    bool anti_aliased_ = false;
};

class TGLNodedLines : public TGLLineBase {
public:
    VANTOR_CLASS(TGLNodedLines)

    explicit TGLNodedLines(TComponent* owner);
    ~TGLNodedLines() override;

    TGLLinesNodes* Nodes() const { return nodes_.get(); }
    void SetNodes(const TGLLinesNodes& value);
    TLineNodesAspect NodesAspect() const { return nodes_aspect_; }
    void SetNodesAspect(TLineNodesAspect value);
    // Nodes still of the previous NodeColor follow a change of it.
    TGLColor* NodeColor() const { return node_color_.get(); }
    void SetNodeColor(const TGLColor& value);
    float NodeSize() const { return node_size_; }
    // Values <= 0 store 1.
    void SetNodeSize(float value);
    void AddNode(float x, float y, float z);

    void Assign(const TPersistent* source) override;
    void Loaded() override;
    // The component-wise maximum of the nodes' absolute X, Y, Z and W.
    TVec4 HalfExtentsUnscaled() const override;

protected:
    void DrawNodeMarker(TRenderContextInfo& rci, const TGLColor& color, float x, float y, float z);

private:
    void NodeColorChanged();

    std::unique_ptr<TGLLinesNodes> nodes_;
    std::unique_ptr<TGLColor> node_color_;
    TVec4 previous_node_color_{0, 0, 1, 1};
    TLineNodesAspect nodes_aspect_ = lnaAxes;
    float node_size_ = 1;
};

// Polylines, segments and curves through the nodes, with a marker at every node.
class TGLLines : public TGLNodedLines {
public:
    VANTOR_CLASS(TGLLines)

    explicit TGLLines(TComponent* owner);

    int Division() const { return division_; }
    void SetDivision(int value);
    TLineSplineMode SplineMode() const { return spline_mode_; }
    void SetSplineMode(TLineSplineMode value);
    TLinesOptions Options() const { return options_; }
    void SetOptions(TLinesOptions value);

    // The NURBS description of lsmNURBSCurve (not published).
    std::vector<float>& KnotVector() { return knot_vector_; }
    int CurveOrder() const { return curve_order_; }
    void SetCurveOrder(int value) { curve_order_ = value; }
    float SamplingTolerance() const { return sampling_tolerance_; }
    void SetSamplingTolerance(float value) { sampling_tolerance_ = value; }

    void Assign(const TPersistent* source) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    void EmitPoints(int n);

    int division_ = 10;
    TLineSplineMode spline_mode_ = lsmLines;
    TLinesOptions options_;
    std::vector<float> knot_vector_;
    int curve_order_ = 0;
    float sampling_tolerance_ = 50;
};

} // namespace vantor
