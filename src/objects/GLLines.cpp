/*
 * Draws polylines and curves through a list of nodes, each node with its own colour, plus an
 * optional marker at every node. The node colour has a default held by the owning noded-lines
 * object: new nodes take it on, nodes still using it follow when it changes, and only nodes whose
 * colour differs from it are written out. TGLLineBase sets up the line style in BeginLineStyle and
 * must be closed by EndLineStyle. TGLLines::EmitGeometry draws the path straight, as segments, or
 * as a cubic, Bezier or NURBS curve, and then draws the node markers. The class-info functions
 * declare the stored properties and their defaults, and at static initialisation TGLLines is
 * registered.
 */
#include "objects/GLLines.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "context/GLState.h"
#include "context/OpenGL1x.h"
#include "objects/GLObjects.h"
#include "objects/GLPolyhedron.h"
#include "platform/Properties.h"

namespace vantor {

// ---- Polygon base ----------------------------------------------------------------------------

TGLPolygonBase::TGLPolygonBase(TComponent* owner)
    : TGLPolygonBase(owner, [](TGLPolygonBase* o) { return std::make_unique<TGLNodes>(o); }) {}

// The factory receives this object, so each subclass can choose which node collection type it
// owns.
TGLPolygonBase::TGLPolygonBase(TComponent* owner, TNodesFactory makeNodeCollection)
    : TVantorObject(owner), nodes_(makeNodeCollection(this)) {}

TGLPolygonBase::~TGLPolygonBase() = default;

// The nodes are copied into the owned collection, and ownership of value is not taken.
void TGLPolygonBase::SetNodes(const TGLNodes& value) {
    nodes_->Assign(&value);
    InvalidateGeometry();
}

// Divisions below 1 are raised to 1, so 0 or -3 is stored as 1.
void TGLPolygonBase::SetDivision(int value) {
    value = std::max(value, 1);
    if (value == division_) return;
    division_ = value;
    InvalidateGeometry();
}

void TGLPolygonBase::SetSplineMode(TLineSplineMode value) { StoreAndInvalidate(spline_mode_, value); }

void TGLPolygonBase::SignalChange(TObject* sender) {
    // Only changes coming from this object's own node collection invalidate the geometry; every
    // signal still reaches the base.
    if (sender != nullptr && sender == nodes_.get()) InvalidateGeometry();
    TVantorObject::SignalChange(sender);
}

void TGLPolygonBase::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLPolygonBase*>(source)) {
        SetNodes(*other->nodes_);
        division_ = other->division_;
        spline_mode_ = other->spline_mode_;
    }
    TVantorObject::Assign(source);
}

// ---- Line nodes ------------------------------------------------------------------------------

namespace {

// Returns null when the collection is missing or not owned by a noded-lines object.
TGLNodedLines* LinesOwning(const TCollection* collection) {
    return collection ? dynamic_cast<TGLNodedLines*>(collection->GetOwner()) : nullptr;
}

} // namespace

TGLLinesNode::TGLLinesNode(TCollection* collection) : TGLNode(collection) {
    // Outside a line object a node starts with the line objects' default node colour.
    const TGLNodedLines* lines = LinesOwning(collection);
    const TVec4 initial = lines ? lines->NodeColor()->Color() : TVec4{0, 0, 1, 1};
    // Colour edits are reported through NodeChanged, so they count as changes to the node.
    color_ = std::make_unique<TGLColor>(this, initial, [this](TObject*) { NodeChanged(); });
}

TGLLinesNode::~TGLLinesNode() = default;

void TGLLinesNode::SetColor(const TGLColor& value) { color_->Assign(&value); }

void TGLLinesNode::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLLinesNode*>(source)) color_->Assign(other->color_.get());
    TGLNode::Assign(source);
}

TGLLinesNodes::TGLLinesNodes(TPersistent* owner, const TClassInfo& nodeClass) : TGLNodes(owner, nodeClass) {}

// Any change to the collection is passed to the owner as a structure change.
void TGLLinesNodes::NodesChanged() {
    if (TPersistent* owner = GetOwner()) owner->HearStructureChange(this);
}

// ---- Line base -------------------------------------------------------------------------------

TGLLineBase::TGLLineBase(TComponent* owner)
    : TGLImmaterialSceneObject(owner), line_color_(std::make_unique<TGLColor>(this, clrWhite)) {}

TGLLineBase::~TGLLineBase() = default;

// Only the colour vector is copied into the owned colour, and then the geometry is invalidated.
void TGLLineBase::SetLineColor(const TGLColor& value) {
    line_color_->SetColorVector(value.Color());
    InvalidateGeometry();
}

void TGLLineBase::SetLinePattern(std::uint16_t value) { StoreAndInvalidate(line_pattern_, value); }

void TGLLineBase::SetLineWidth(float value) { StoreAndInvalidate(line_width_, value); }

void TGLLineBase::SetAntiAliased(bool value) { StoreAndInvalidate(anti_aliased_, value); }

void TGLLineBase::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLLineBase*>(source)) {
        SetLineColor(*other->line_color_);
        SetLinePattern(other->line_pattern_);
        SetLineWidth(other->line_width_);
        SetAntiAliased(other->anti_aliased_);
        return;
    }
    TGLImmaterialSceneObject::Assign(source);
}

void TGLLineBase::BeginLineStyle(TRenderContextInfo&) {
    // Every state changed below is inside this push, so EndLineStyle must be called to undo it;
    // lighting is turned off so that glColor alone gives the line its colour.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    // Pattern 0xFFFF is a solid line and needs no stipple; with factor 1 each pattern bit covers
    // one pixel.
    if (line_pattern_ != 0xFFFF) {
        glEnable(GL_LINE_STIPPLE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glLineStipple(1, line_pattern_);
    }
    if (anti_aliased_) {
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_LINE_SMOOTH);
    }
    glLineWidth(line_width_);
    // A translucent colour needs blending and a four-component colour; the current colour is saved
    // in the push, so it comes back afterwards.
    if (line_color_->Alpha() != 1) {
        if (!anti_aliased_) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        glColor4fv(line_color_->ColorData());
    } else {
        glColor3fv(line_color_->ColorData());
    }
}

// Pops the attribute group pushed in BeginLineStyle.
void TGLLineBase::EndLineStyle(TRenderContextInfo&) { glPopAttrib(); }

// ---- Noded lines -----------------------------------------------------------------------------

TGLNodedLines::TGLNodedLines(TComponent* owner)
    : TGLLineBase(owner),
      node_color_(std::make_unique<TGLColor>(this, TVec4{0, 0, 1, 1}, [this](TObject*) { NodeColorChanged(); })) {
    nodes_ = std::make_unique<TGLLinesNodes>(this);
}

TGLNodedLines::~TGLNodedLines() = default;

void TGLNodedLines::SetNodes(const TGLLinesNodes& value) {
    nodes_->Assign(&value);
    InvalidateGeometry();
}

void TGLNodedLines::SetNodesAspect(TLineNodesAspect value) { StoreAndInvalidate(nodes_aspect_, value); }

void TGLNodedLines::SetNodeColor(const TGLColor& value) {
    node_color_->SetColorVector(value.Color());
    InvalidateGeometry();
}

void TGLNodedLines::SetNodeSize(float value) {
    // Sizes that are not positive, NaN included, become 1, so -2 is stored as 1.
    node_size_ = value > 0 ? value : 1.0f;
    InvalidateGeometry();
}

void TGLNodedLines::AddNode(float x, float y, float z) { nodes_->AddNode({x, y, z}); }

// Only nodes still holding the previous default are recoloured; for example, when blue turns red,
// blue nodes become red and a green node stays green.
void TGLNodedLines::NodeColorChanged() {
    const TVec4 color = node_color_->Color();
    for (int i = 0; i < nodes_->Count(); ++i) {
        TGLColor* c = nodes_->Items(i)->Color();
        if (Vec4Identical(c->Color(), previous_node_color_)) c->SetColorVector(color);
    }
    previous_node_color_ = color;
}

void TGLNodedLines::Loaded() {
    TGLLineBase::Loaded();
    // A loaded NodeColor arrives without a signal.
    previous_node_color_ = node_color_->Color();
}

void TGLNodedLines::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLNodedLines*>(source)) {
        SetNodes(*other->nodes_);
        nodes_aspect_ = other->nodes_aspect_;
        node_color_->SetColorVector(other->node_color_->Color());
        node_size_ = other->node_size_;
    }
    TGLLineBase::Assign(source);
}

// Each component, w included, is the largest absolute value over all nodes; with no nodes the
// extents are all zero.
TVec4 TGLNodedLines::HalfExtentsUnscaled() const {
    TVec4 r{0, 0, 0, 0};
    for (int i = 0; i < nodes_->Count(); ++i) {
        const TVec4& v = nodes_->Items(i)->AsVector();
        r.x = std::max(r.x, std::fabs(v.x));
        r.y = std::max(r.y, std::fabs(v.y));
        r.z = std::max(r.z, std::fabs(v.z));
        r.w = std::max(r.w, std::fabs(v.w));
    }
    return r;
}

// Lnainvisible draws nothing, but the matrix is still pushed and popped; the dodecahedron is
// scaled only when the size is not 1, and its colour goes through rci.States.
void TGLNodedLines::DrawNodeMarker(TRenderContextInfo& rci, const TGLColor& color, float x, float y, float z) {
    glPushMatrix();
    glTranslatef(x, y, z);
    switch (nodes_aspect_) {
    case lnaInvisible:
        break;
    case lnaAxes:
        DrawAxesOfLength(rci, 0xCCCC, node_size_ * 0.5f);
        break;
    case lnaCube:
        DrawWireCube(rci, false, color, node_size_);
        break;
    case lnaDodecahedron:
        if (node_size_ != 1) {
            glPushMatrix();
            glScalef(node_size_, node_size_, node_size_);
        }
        rci.States->ApplyMaterialColors(GL_FRONT, {0, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 1}, color.Color(),
                                        {0, 0, 0, 1}, 0);
        DrawDodecahedron();
        if (node_size_ != 1) glPopMatrix();
        break;
    }
    glPopMatrix();
}

// ---- Lines -----------------------------------------------------------------------------------

TGLLines::TGLLines(TComponent* owner) : TGLNodedLines(owner) {}

// The unchanged check uses the raw value, so 0 against a stored 1 still clamps to 1 and
// invalidates.
void TGLLines::SetDivision(int value) {
    if (value == division_) return;
    division_ = std::max(value, 1);
    InvalidateGeometry();
}

void TGLLines::SetSplineMode(TLineSplineMode value) { StoreAndInvalidate(spline_mode_, value); }

// Options always invalidate the geometry, even when the value is unchanged.
void TGLLines::SetOptions(TLinesOptions value) {
    options_ = value;
    InvalidateGeometry();
}

void TGLLines::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLLines*>(source)) {
        division_ = other->division_;
        spline_mode_ = other->spline_mode_;
        options_ = other->options_;
    }
    TGLNodedLines::Assign(source);
}

// The points of the node path as one primitive (separate segments or a strip).
void TGLLines::EmitPoints(int n) {
    const TGLLinesNodes& nodes = *Nodes();
    const bool nodeColors = options_.Contains(loUseNodeColorForLines);
    const int d = SplineDivision(n, division_);
    glBegin(spline_mode_ == lsmSegments ? GL_LINES : GL_LINE_STRIP);
    if (spline_mode_ == lsmCubicSpline && d > 1) {
        const std::unique_ptr<TCubicSpline> spline = nodes.MakeSpline();
        const float step = 1.0f / static_cast<float>(d);
        // The cubic spline gives (n-1)*d+1 vertices with a parameter from 0 to n-1; for example 3
        // nodes and d 10 give 21 vertices, and vertex 25 of a longer line would blend nodes 2 and
        // 3 at 0.5.
        for (int a = 0; a <= (n - 1) * d; ++a) {
            if (nodeColors) {
                const int b = a / d;
                const TVec4 c = b < n - 1 ? Vec4Lerp(nodes.Items(b)->Color()->Color(),
                                                     nodes.Items(b + 1)->Color()->Color(),
                                                     static_cast<float>(a % d) * step)
                                          : nodes.Items(n - 1)->Color()->Color();
                glColor4fv(&c.x);
            }
            const TVec3 p = spline->EvalVec3(static_cast<float>(a) * step);
            glVertex3fv(&p.x);
        }
    } else if (spline_mode_ == lsmBezierSpline && d > 1) {
        // This evaluates the maps set up in EmitGeometry at d+1 evenly spaced points across their
        // domain of 0 to 1.
        for (int a = 0; a <= d; ++a) glEvalCoord1f(static_cast<float>(a) / static_cast<float>(d));
    } else {
        // Segments pair the nodes; an unpaired last node draws nothing.
        const int count = spline_mode_ == lsmSegments ? n - n % 2 : n;
        for (int i = 0; i < count; ++i) {
            if (nodeColors) glColor4fv(nodes.Items(i)->Color()->ColorData());
            glVertex3fv(nodes.Items(i)->AsAddress());
        }
    }
    glEnd();
}

void TGLLines::EmitGeometry(TRenderContextInfo& rci) {
    const TGLLinesNodes& nodes = *Nodes();
    const int n = nodes.Count();
    // With fewer than two nodes neither the line nor the node markers are drawn.
    if (n < 2) return;
    BeginLineStyle(rci);
    std::vector<TVec3> positions;
    std::vector<TVec4> colors;
    // Only Bezier and NURBS curves need the nodes copied into contiguous position and colour
    // arrays, to hand them to glMap1f and gluNurbsCurve.
    if (spline_mode_ == lsmBezierSpline || spline_mode_ == lsmNURBSCurve) {
        positions.reserve(static_cast<std::size_t>(n));
        colors.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            positions.push_back(nodes.Items(i)->XYZ());
            colors.push_back(nodes.Items(i)->Color()->Color());
        }
    }
    bool bezier = spline_mode_ == lsmBezierSpline;
    if (bezier) {
        // A curve of more control points than the evaluators take is not drawn.
        GLint maxOrder = 0;
        glGetIntegerv(GL_MAX_EVAL_ORDER, &maxOrder);
        bezier = n <= maxOrder;
    }
    if (bezier) {
        glPushAttrib(GL_EVAL_BIT);
        glEnable(GL_MAP1_VERTEX_3);
        glEnable(GL_MAP1_COLOR_4);
        glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, n, &positions[0].x);
        glMap1f(GL_MAP1_COLOR_4, 0, 1, 4, n, &colors[0].x);
    }
    // NURBS needs a division of at least 2; otherwise the nodes are drawn as plain points.
    if (spline_mode_ != lsmNURBSCurve || division_ < 2) {
        // In Bezier mode with division 2 or more, too many nodes means nothing is drawn here.
        if (bezier || spline_mode_ != lsmBezierSpline || division_ < 2) EmitPoints(n);
    } else if (curve_order_ > 0 && !knot_vector_.empty() &&
               static_cast<int>(knot_vector_.size()) <= n + curve_order_) {
        // GLU reads (knots - order) control points: fewer knots use the first nodes only, more
        // would read past the nodes.
        GLUnurbs* renderer = gluNewNurbsRenderer();
        if (renderer != nullptr) {
            // A NURBS renderer is created and deleted for every draw.
            gluNurbsProperty(renderer, GLU_SAMPLING_TOLERANCE, sampling_tolerance_);
            gluNurbsProperty(renderer, GLU_DISPLAY_MODE, GLU_FILL);
            gluBeginCurve(renderer);
            gluNurbsCurve(renderer, static_cast<GLint>(knot_vector_.size()), knot_vector_.data(), 3,
                          &positions[0].x, curve_order_, GL_MAP1_VERTEX_3);
            gluEndCurve(renderer);
            gluDeleteNurbsRenderer(renderer);
        }
    }
    // The eval attributes are popped only when they were pushed above.
    if (bezier) glPopAttrib();
    EndLineStyle(rci);

    // Markers are drawn after the line style is popped, so they use their own state.
    if (NodesAspect() == lnaInvisible) return;
    glPushAttrib(GL_ENABLE_BIT);
    // Blending is left off when the pass asks for it to be skipped.
    if (!rci.SkipBlending) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Textures are turned off so that markers show their plain colour.
    glDisable(GL_TEXTURE_2D);
    if (GLCaps.ARB_texture_cube_map) glDisable(GL_TEXTURE_CUBE_MAP);
    for (int i = 0; i < n; ++i) {
        const TGLLinesNode* node = nodes.Items(i);
        DrawNodeMarker(rci, *node->Color(), node->X(), node->Y(), node->Z());
    }
    glPopAttrib();
}

// ---- Class information -----------------------------------------------------------------------

const TClassInfo& TGLPolygonBase::StaticClass() {
    using P = TGLPolygonBase;
    // The class info is built once, on the first call, with Division defaulting to 10 and
    // SplineMode defaulting to lines.
    static const TClassInfo info = DefineClass<P, TVantorObject>("TGLPolygonBase", [](TClassBuilder<P>& b) {
        b.Collection("Nodes", &P::Nodes);
        b.Integer("Division", &P::Division, &P::SetDivision).Default(10);
        b.Enumeration("SplineMode", &P::SplineMode, &P::SetSplineMode).Default(lsmLines);
    });
    return info;
}

const TClassInfo& TGLLinesNode::StaticClass() {
    using N = TGLLinesNode;
    static const TClassInfo info = DefineClass<N, TGLNode>("TGLLinesNode", [](TClassBuilder<N>& b) {
        // Written only when it differs from the owner's NodeColor.
        b.Object("Color", &N::Color).Stored(std::function<bool(const TObject*)>([](const TObject* o) {
            const auto* node = static_cast<const N*>(o);
            const TGLNodedLines* lines = LinesOwning(node->Collection());
            // A node with no noded-lines owner is always stored.
            return lines == nullptr || !Vec4Identical(node->Color()->Color(), lines->NodeColor()->Color());
        }));
    });
    return info;
}

const TClassInfo& TGLLinesNodes::StaticClass() {
    static const TClassInfo info = DefineClass<TGLLinesNodes, TGLNodes>("TGLLinesNodes");
    return info;
}

const TClassInfo& TGLLineBase::StaticClass() {
    using L = TGLLineBase;
    static const TClassInfo info = DefineClass<L, TGLImmaterialSceneObject>("TGLLineBase", [](TClassBuilder<L>& b) {
        b.Boolean("AntiAliased", &L::AntiAliased, &L::SetAntiAliased).Default(false);
        b.Object("LineColor", &L::LineColor);
        b.Integer("LinePattern", &L::LinePattern, &L::SetLinePattern).Default(0xFFFF);
        b.Single("LineWidth", &L::LineWidth, &L::SetLineWidth).Default(1.0f);
    });
    return info;
}

const TClassInfo& TGLNodedLines::StaticClass() {
    using L = TGLNodedLines;
    static const TClassInfo info = DefineClass<L, TGLLineBase>("TGLNodedLines", [](TClassBuilder<L>& b) {
        // NodeColor comes first: the nodes read after it compare their colours with it.
        b.Object("NodeColor", &L::NodeColor);
        b.Collection("Nodes", &L::Nodes);
        b.Enumeration("NodesAspect", &L::NodesAspect, &L::SetNodesAspect).Default(lnaAxes);
        b.Single("NodeSize", &L::NodeSize, &L::SetNodeSize).Default(1.0f);
    });
    return info;
}

const TClassInfo& TGLLines::StaticClass() {
    using L = TGLLines;
    static const TClassInfo info = DefineClass<L, TGLNodedLines>("TGLLines", [](TClassBuilder<L>& b) {
        b.Integer("Division", &L::Division, &L::SetDivision).Default(10);
        b.Enumeration("SplineMode", &L::SplineMode, &L::SetSplineMode).Default(lsmLines);
        b.Set("Options", &L::Options, &L::SetOptions);
    });
    return info;
}

namespace {
// Building the TGLLines class info during static initialisation registers it.
const TClassRegistration registrations[] = {
    TClassRegistration(TGLLines::StaticClass()),
};
} // namespace

} // namespace vantor
