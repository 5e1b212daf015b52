/*
 * Draws a tube that follows a list of nodes, each with its own radius factor and colour.
 * EmitGeometry walks the nodes, or a cubic spline through them, and at each station FillRow builds
 * a ring of slices+1 points around the local direction. DrawPipeStrip joins each ring to the one
 * before it, after AlignRow may rotate one of them to reduce twisting, and DrawPipeCap closes
 * either end with a fan. Two row buffers take turns, so each ring is computed once and then serves
 * as the previous ring of the next strip. The ring sine and cosine tables are shared by all pipes
 * and are rebuilt only when the slice count changes.
 */
#include <GL/gl.h>

#include <cstdio>
#include <limits>

#include "objects/GLExtrusion.h"
#include "platform/Properties.h"

namespace vantor {

namespace {

// The ring angles of the last Slices drawn, shared by all pipes.
std::vector<float> RingSines, RingCosines;

// The cache is keyed only on the table size, so pipes that use different slice counts rebuild the
// tables each time they alternate. Sizes are slices+1: with 16 slices each table holds 17 entries
// over 0..360, and the extra last entry closes the ring.
void PrepareRingTables(int slices) {
    const auto size = static_cast<std::size_t>(slices) + 1;
    if (RingSines.size() == size && RingCosines.size() == size) return;
    RingSines.assign(size, 0);
    RingCosines.assign(size, 0);
    FillSinCosTable(RingSines, RingCosines, 0, 360);
}

// Reference axes that FillRow crosses with the path direction to find two vectors perpendicular to
// it.
constexpr TVec3 kAxisX{1, 0, 0};
constexpr TVec3 kAxisZ{0, 0, 1};

} // namespace

// ---- Pipe nodes ------------------------------------------------------------------------------

TGLPipeNode::TGLPipeNode(TCollection* collection)
    : TGLNode(collection), color_(std::make_unique<TGLColor>(this, clrBlack, [this](TObject*) { NodeChanged(); })) {}

TGLPipeNode::~TGLPipeNode() = default;

// Returning early when the value is equal skips the change notification, so setting the same
// factor again does not invalidate the pipe.
void TGLPipeNode::SetRadiusFactor(float value) {
    if (value == radius_factor_) return;
    radius_factor_ = value;
    Changed(false);
}

// The colour is copied into the owned TGLColor rather than replaced, so later edits still reach
// NodeChanged through the callback set in the constructor.
void TGLPipeNode::SetColor(const TGLColor& value) { color_->Assign(&value); }

// The radius factor is copied only from another pipe node; any other source still goes to the base
// Assign.
void TGLPipeNode::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLPipeNode*>(source)) radius_factor_ = other->radius_factor_;
    TGLNode::Assign(source);
}

// For a radius factor of 1.5 this appends " / rf = 1.500" to the base name; snprintf cuts the
// result to fit the 192-byte buffer.
std::string TGLPipeNode::DisplayName() const {
    char text[192];
    std::snprintf(text, sizeof text, "%s / rf = %.3f", TGLNode::DisplayName().c_str(), radius_factor_);
    return text;
}

// ---- Pipe ------------------------------------------------------------------------------------

TGLPipe::TGLPipe(TComponent* owner)
    : TGLPolygonBase(owner, [](TGLPolygonBase* o) -> std::unique_ptr<TGLNodes> {
          // The base builds its node collection through this factory, so a pipe's nodes are
          // TGLPipeNodes; AddNode and EmitGeometry rely on that when they treat the items as
          // TGLPipeNode.
          return std::make_unique<TGLPipeNodes>(o);
      }) {}

TGLPipeNode* TGLPipe::AddNode(float x, float y, float z) {
    auto* node = static_cast<TGLPipeNode*>(Nodes()->Add());
    node->SetAsVector({x, y, z, 0});
    return node;
}

void TGLPipe::SetParts(TPipeParts value) { StoreAndInvalidate(parts_, value); }

// Zero or negative counts are ignored and the old value is kept. FillRow sizes rings as slices+1,
// and AlignRow takes indices modulo slices_, so the count must stay positive.
void TGLPipe::SetSlices(int value) {
    if (value <= 0 || value == slices_) return;
    slices_ = value;
    InvalidateGeometry();
}

void TGLPipe::SetRadius(float value) { StoreAndInvalidate(radius_, value); }

void TGLPipe::SetNodesColorMode(TPipeNodesColorMode value) { StoreAndInvalidate(nodes_color_mode_, value); }

void TGLPipe::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLPipe*>(source)) {
        slices_ = other->slices_;
        parts_ = other->parts_;
        radius_ = other->radius_;
        nodes_color_mode_ = other->nodes_color_mode_;
    }
    TGLPolygonBase::Assign(source);
}

// Builds a frame perpendicular to d: u = Z×d, or X×d when d is within 1e-7 squared length of the Z
// axis, or the fixed X/Z pair when d is itself near zero. Then v = d×u. For d = (0,0,1), Z×d is
// zero, so u = X×d = (0,-1,0) and v = d×u = (1,0,0). Point i is c plus factor times (u·cos +
// v·sin), with u and v already scaled by radius_, so the ring's radius is radius_·factor.
void TGLPipe::FillRow(TRowData& row, const TVec3& c, const TVec3& d, float factor) const {
    TVec3 u = Vec3Cross(kAxisZ, d), v;
    if (Vec3LengthSq(u) < 1e-7f) {
        if (Vec3LengthSq(d) < 1e-7f) {
            u = kAxisX;
            v = kAxisZ;
        } else {
            u = Vec3Normalized(Vec3Cross(kAxisX, d));
            v = Vec3Cross(d, u);
        }
    } else {
        u = Vec3Normalized(u);
        v = Vec3Cross(d, u);
    }
    // Normalising here means a direction d that is not unit length does not change the ring size.
    v = Vec3Normalized(v);
    u = Vec3Scaled(u, radius_);
    v = Vec3Scaled(v, radius_);
    PrepareRingTables(slices_);
    row.Points.resize(static_cast<std::size_t>(slices_) + 1);
    for (int i = 0; i <= slices_; ++i) {
        const TVec3 n = Vec3Sum(Vec3Scaled(u, RingCosines[i]), Vec3Scaled(v, RingSines[i]));
        row.Points[i].Normal = n;
        row.Points[i].Point = Vec3Sum(c, Vec3Scaled(n, factor));
    }
}

// Counts, for each of the six normal and point components, how many ring positions change sign
// between a and b. Each counter starts at 1 so that the products are never zero. The rows count as
// aligned when both the normal product and the point product stay within (slices/2)². Otherwise a
// is rotated by the offset that gives the smallest Manhattan distance to b.
void TGLPipe::AlignRow(TRowData& a, const TRowData& b) const {
    int counters[6] = {1, 1, 1, 1, 1, 1};
    for (int i = 0; i <= slices_; ++i) {
        const TRowPoint& pa = a.Points[i];
        const TRowPoint& pb = b.Points[i];
        const float ca[6] = {pa.Normal.x, pa.Normal.y, pa.Normal.z, pa.Point.x, pa.Point.y, pa.Point.z};
        const float cb[6] = {pb.Normal.x, pb.Normal.y, pb.Normal.z, pb.Point.x, pb.Point.y, pb.Point.z};
        for (int k = 0; k < 6; ++k)
            if (SignOf(ca[k]) != SignOf(cb[k])) ++counters[k];
    }
    const long long pN = 1LL * counters[0] * counters[1] * counters[2];
    const long long pP = 1LL * counters[3] * counters[4] * counters[5];
    // With 16 slices h = 64: flips in 3 and 4 positions on x and y give 4·5·1 = 20 and no search,
    // while 7 flips on each of x, y and z give 8·8·8 = 512 and start the search. With an odd
    // count, 5 slices give h = 2·2 = 4.
    const long long h = 1LL * (slices_ / 2) * (slices_ / 2);
    if (pN <= h && pP <= h) return;
    int best = 0;
    double bestSum = std::numeric_limits<double>::infinity();
    // This search is quadratic in the slice count and only covers the first slices_ points,
    // because the last point repeats the first.
    for (int k = 0; k < slices_; ++k) {
        double s = 0;
        for (int j = 0; j < slices_; ++j)
            s += Vec3Manhattan(a.Points[(k + j) % slices_].Point, b.Points[j].Point);
        if (s < bestSum) {
            bestSum = s;
            best = k;
        }
    }
    if (best == 0) return;
    std::vector<TRowPoint> rotated(a.Points.size());
    for (int j = 0; j < slices_; ++j) rotated[j] = a.Points[(j + best) % slices_];
    // Copying point 0 into the last slot keeps the ring closed after the rotation.
    rotated[slices_] = rotated[0];
    a.Points.swap(rotated);
}

// A fan from the centre around the ring with one shared normal. When reversed is set the ring is
// walked backwards, which flips the winding, as the start cap needs because it faces along -d.
void TGLPipe::DrawPipeCap(const TRowData& row, const TVec3& centre, const TVec3& normal, bool reversed) const {
    if (nodes_color_mode_ != pncmNone) glColor4fv(&row.RowColor.x);
    glBegin(GL_TRIANGLE_FAN);
    glNormal3fv(&normal.x);
    glVertex3fv(&centre.x);
    if (reversed) {
        for (int i = slices_; i >= 0; --i) glVertex3fv(&row.Points[i].Point.x);
    } else {
        for (int i = 0; i <= slices_; ++i) glVertex3fv(&row.Points[i].Point.x);
    }
    glEnd();
}

// Aligns a in place before drawing, so the first argument is modified. Vertices go b0, a0, b1, a1,
// …, b_s, a_s, which is 2·slices+2 vertices. Swapping the arguments reverses the winding, which is
// how the inside and outside surfaces are told apart.
void TGLPipe::DrawPipeStrip(TRowData& a, const TRowData& b) const {
    AlignRow(a, b);
    const bool colored = nodes_color_mode_ != pncmNone;
    auto vertex = [colored](const TRowData& row, int i) {
        // Colours are set per vertex from each row, so colours blend along the strip between
        // neighbouring rows.
        if (colored) glColor4fv(&row.RowColor.x);
        glNormal3fv(&row.Points[i].Normal.x);
        glVertex3fv(&row.Points[i].Point.x);
    };
    glBegin(GL_TRIANGLE_STRIP);
    vertex(b, 0);
    for (int i = 0; i < slices_; ++i) {
        vertex(a, i);
        vertex(b, i + 1);
    }
    vertex(a, slices_);
    glEnd();
}

// With one node only the caps are drawn, because strips need at least two nodes. Rows alternate as
// r = step % 2, and strips(r) joins rows[1-r], the previous ring, to rows[r], the new one.
void TGLPipe::EmitGeometry(TRenderContextInfo&) {
    const TGLPipeNodes& nodes = *Nodes();
    const int n = nodes.Count();
    if (n == 0) return;
    TRowData rows[2];
    PrepareRingTables(slices_);
    const bool colored = nodes_color_mode_ != pncmNone;
    const bool cubic = SplineMode() == lsmCubicSpline && n >= 2;
    std::unique_ptr<TCubicSpline> path, radii;
    TVec3 d;
    if (cubic) {
        path = nodes.MakeSpline();
        std::vector<float> factors(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) factors[static_cast<std::size_t>(i)] = nodes.Items(i)->RadiusFactor();
        // The radius factors get their own spline in its first channel, so the ring size blends
        // smoothly between nodes in step with the path.
        radii = std::make_unique<TCubicSpline>(factors.data(), nullptr, nullptr, nullptr, n);
        d = path->SlopeVec3(0);
    } else {
        d = nodes.TangentAt(0);
    }
    if (colored) {
        static constexpr GLenum kModes[] = {0, GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_AMBIENT_AND_DIFFUSE};
        // Saves the enable flags so that glPopAttrib at the end turns colour material back to its
        // earlier state.
        glPushAttrib(GL_ENABLE_BIT);
        glEnable(GL_COLOR_MATERIAL);
        // kModes is indexed by the colour mode's ordinal to pick which material property follows
        // glColor.
        glColorMaterial(GL_FRONT_AND_BACK, kModes[nodes_color_mode_]);
    }
    const TGLPipeNode* first = nodes.Items(0);
    FillRow(rows[0], first->XYZ(), d, first->RadiusFactor());
    rows[0].RowColor = first->Color()->Color();
    if (parts_.Contains(ppStartDisk)) DrawPipeCap(rows[0], first->XYZ(), Vec3Negated(d), true);

    // Outside passes (previous, current) and inside passes them swapped, so the two surfaces get
    // opposite windings from the same rows.
    auto strips = [this, &rows](int r) {
        if (parts_.Contains(ppOutside)) DrawPipeStrip(rows[1 - r], rows[r]);
        if (parts_.Contains(ppInside)) DrawPipeStrip(rows[r], rows[1 - r]);
    };
    if (n >= 2 && cubic) {
        const int division = SplineDivision(n, Division());
        const float step = 1.0f / static_cast<float>(division);
        // The parameter runs from 1/division up to n-1 in steps of 1/division. For n = 3 and a
        // division of 4, a runs from 1 to 8 and t from 0.25 to 2.0.
        for (int a = 1; a <= (n - 1) * division; ++a) {
            const float t = static_cast<float>(a) * step;
            const int r = a % 2;
            FillRow(rows[r], path->EvalVec3(t), Vec3Normalized(path->SlopeVec3(t)), radii->EvalX(t));
            if (colored) {
                // k is the node segment and the fractional part of t blends its two colours. At t
                // = n-1 the colour comes straight from the last node, so Items(n) is never read.
                const int k = TruncToInt(t);
                rows[r].RowColor = k < n - 1 ? Vec4Lerp(nodes.Items(k)->Color()->Color(),
                                                        nodes.Items(k + 1)->Color()->Color(), FracPart(t))
                                             : nodes.Items(k)->Color()->Color();
            }
            strips(r);
        }
    } else if (n >= 2) {
        for (int k = 1; k < n; ++k) {
            const int r = k % 2;
            const TGLPipeNode* node = nodes.Items(k);
            FillRow(rows[r], node->XYZ(), nodes.TangentAt(k), node->RadiusFactor());
            rows[r].RowColor = node->Color()->Color();
            strips(r);
        }
    }
    // rows[0] is reused for the end cap. The cap normal is the end direction itself, not reversed,
    // so it faces forward.
    if (parts_.Contains(ppStopDisk)) {
        const int last = n - 1;
        const TGLPipeNode* node = nodes.Items(last);
        d = cubic ? path->SlopeVec3(static_cast<float>(last)) : nodes.TangentAt(last);
        FillRow(rows[0], node->XYZ(), d, node->RadiusFactor());
        rows[0].RowColor = node->Color()->Color();
        DrawPipeCap(rows[0], node->XYZ(), d, false);
    }
    if (colored) glPopAttrib();
}

// ---- Class information -----------------------------------------------------------------------

const TClassInfo& TGLPipeNode::StaticClass() {
    using N = TGLPipeNode;
    // Colour is written only when it differs from black, the value the node constructor starts
    // with.
    static const TClassInfo info = DefineClass<N, TGLNode>("TGLPipeNode", [](TClassBuilder<N>& b) {
        b.Single("RadiusFactor", &N::RadiusFactor, &N::SetRadiusFactor).Default(1.0f);
        b.Object("Color", &N::Color).Stored(std::function<bool(const TObject*)>([](const TObject* o) {
            return !Vec4Identical(static_cast<const N*>(o)->Color()->Color(), clrBlack);
        }));
    });
    return info;
}

const TClassInfo& TGLPipeNodes::StaticClass() {
    // Adds no properties of its own to TGLLinesNodes.
    static const TClassInfo info = DefineClass<TGLPipeNodes, TGLLinesNodes>("TGLPipeNodes");
    return info;
}

const TClassInfo& TGLPipe::StaticClass() {
    using P = TGLPipe;
    // The stored defaults: outside surface only, 16 slices, radius 1 and no node colouring.
    static const TClassInfo info = DefineClass<P, TGLPolygonBase>("TGLPipe", [](TClassBuilder<P>& b) {
        b.Set("Parts", &P::Parts, &P::SetParts).Default(TPipeParts{ppOutside});
        b.Integer("Slices", &P::Slices, &P::SetSlices).Default(16);
        b.Single("Radius", &P::Radius, &P::SetRadius).Default(1.0f);
        b.Enumeration("NodesColorMode", &P::NodesColorMode, &P::SetNodesColorMode)
            .Default(pncmNone);
    });
    return info;
}

namespace {
// Built during static initialisation, so TGLPipe is registered before any code runs that looks up
// classes by name.
const TClassRegistration registrations[] = {
    TClassRegistration(TGLPipe::StaticClass()),
};
} // namespace

} // namespace vantor
