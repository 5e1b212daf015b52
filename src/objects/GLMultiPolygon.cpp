/*
 * Turns contours of nodes into filled top and bottom faces through the GLU tessellator in two
 * passes. Outlines runs a boundary-only pass over all contours, the first as given and the rest
 * reversed, and caches the resulting loops until a contour change drops the cache and invalidates
 * the geometry. RenderOutlines tessellates those loops again into primitives sent straight to
 * OpenGL in immediate mode. In both passes the vertex pointers handed to the tessellator come from
 * a TVectorPool living until the pass ends, and callback errors are stored in a TTessJob and
 * raised only after the tessellator is deleted.
 */
#include "objects/GLMultiPolygon.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "context/XOpenGL.h"
#include "math/Exceptions.h"
#include "platform/Properties.h"

namespace vantor {

// ---- Contours --------------------------------------------------------------------------------

void TGLContourNodes::NodesChanged() {
    if (auto* contour = dynamic_cast<TGLContour*>(GetOwner())) contour->NotifyChanged();
}

TGLContour::TGLContour(TCollection* collection)
    : TCollectionItem(collection), nodes_(std::make_unique<TGLContourNodes>(this)) {}

TGLContour::~TGLContour() = default;

void TGLContour::SetNodes(const TGLContourNodes& value) {
    nodes_->Assign(&value);
    NotifyChanged();
}

void TGLContour::SetDivision(int value) {
    // Clamped before the comparison, so 0 stores 1 and a repeat of the stored value notifies
    // nothing.
    value = std::max(value, 1);
    if (value == division_) return;
    division_ = value;
    NotifyChanged();
}

void TGLContour::SetSplineMode(TLineSplineMode value) {
    if (value == spline_mode_) return;
    spline_mode_ = value;
    NotifyChanged();
}

void TGLContour::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLContour*>(source)) {
        nodes_->Assign(other->nodes_.get());
        division_ = other->division_;
        spline_mode_ = other->spline_mode_;
        description_ = other->description_;
        return;
    }
    TCollectionItem::Assign(source);
}

std::string TGLContour::DisplayName() const {
    if (!description_.empty()) return description_;
    char text[48];
    // Any int count fits the buffer; 4 nodes give "GLContour: 4 nodes".
    std::snprintf(text, sizeof text, "GLContour: %d nodes", nodes_->Count());
    return text;
}

// ---- Outline list ----------------------------------------------------------------------------

TPolygonList::~TPolygonList() { Clear(); }

void TPolygonList::AddOutline() {
    auto outline = std::make_unique<TAffineVectorList>();
    // An outline may take tens of thousands of points one by one: grown in steps of 16 it would be
    // copied thousands of times.
    outline->SetGrowBy(1024);
    // Set before ownership moves into the list so OutlineVertex appends to this newest outline.
    current_ = outline.get();
    Add(outline.release());
}

void TPolygonList::Clear() {
    // The list owns its outlines.
    FreeItems();
    TPersistentObjectList::Clear();
    // Reset so CurrentOutline cannot point at a freed outline.
    current_ = nullptr;
}

// ---- Vector pool -----------------------------------------------------------------------------

TVectorPool::TVectorPool(int entriesPerBlock, int entrySize)
    : entry_size_(entrySize), entries_per_block_(entriesPerBlock) {
    Assert(entriesPerBlock > 0 && entrySize > 0, kGLMultiPolygonUnit);
    // For a 12-byte TVec3, 100 entries per block make 1200 bytes.
    block_size_ = static_cast<std::size_t>(entriesPerBlock) * static_cast<std::size_t>(entrySize);
    AddBlock();
}

void TVectorPool::AddBlock() {
    // Earlier blocks stay in blocks_, so every entry handed out stays valid until the pool is
    // destroyed.
    blocks_.push_back(std::make_unique<std::byte[]>(block_size_));
    current_ = blocks_.back().get();
    used_ = 0;
}

void* TVectorPool::NewVector() {
    // Entries are never returned one by one; with 8 entries per block the ninth request opens a
    // second block.
    if (used_ == entries_per_block_) AddBlock();
    void* entry = current_ + static_cast<std::size_t>(used_) * static_cast<std::size_t>(entry_size_);
    ++used_;
    return entry;
}

// ---- Tessellation ----------------------------------------------------------------------------

namespace {

// What the callbacks of one tessellation share: the pool of vertex entries, the outlines being
// filled (when building them) and the first error reported.
struct TTessJob {
    TVectorPool* pool;
    TPolygonList* outlines = nullptr;
    GLenum error = 0;
};

// Built in pool memory so its address can serve as the tessellator's vertex data.
TVec3* NewPoint(TVectorPool& pool, const TVec3& p) { return new (pool.NewVector()) TVec3(p); }

// In boundary-only mode each primitive is one outline loop, so each begin starts a new outline.
void GLAPIENTRY OutlineBegin(GLenum, void* job) { static_cast<TTessJob*>(job)->outlines->AddOutline(); }

void GLAPIENTRY OutlineVertex(void* vertex, void* job) {
    // Copies the point, so outlines hold no pointer into the pool once it is gone.
    static_cast<TTessJob*>(job)->outlines->CurrentOutline()->Add(*static_cast<const TVec3*>(vertex));
}

void GLAPIENTRY FillBegin(GLenum mode) { glBegin(mode); }
void GLAPIENTRY FillEnd() { glEnd(); }
void GLAPIENTRY FillVertex(void* vertex) { glVertex3fv(static_cast<const GLfloat*>(vertex)); }
// The vertex's x and y double as its texture coordinate: a point at (2, 3, 0) gets (2, 3).
void GLAPIENTRY FillVertexTextured(void* vertex) {
    const auto* v = static_cast<const GLfloat*>(vertex);
    TexCoordDispatch.glTexCoord2fv(v);
    glVertex3fv(v);
}

// An intersection point keeps only its position; the neighbour weights are ignored.
void GLAPIENTRY Combine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* job) {
    *out = NewPoint(*static_cast<TTessJob*>(job)->pool,
                    {static_cast<float>(coords[0]), static_cast<float>(coords[1]), static_cast<float>(coords[2])});
}

// Only recorded: raising here would unwind through the library's frames.
void GLAPIENTRY Error(GLenum error, void* job) {
    auto* j = static_cast<TTessJob*>(job);
    // Keeps the first error only.
    if (j->error == 0) j->error = error;
}

using TessCallback = _GLUfuncptr;

// A tessellator with the shared combine and error callbacks, deleted with its scope.
struct TTessellator {
    GLUtesselator* tess = gluNewTess();
    TTessellator() {
        // gluNewTess returns null when it cannot allocate.
        Assert(tess != nullptr, kGLMultiPolygonUnit);
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(&Combine));
        gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(&Error));
    }
    ~TTessellator() { gluDeleteTess(tess); }
    TTessellator(const TTessellator&) = delete;
    TTessellator& operator=(const TTessellator&) = delete;
};

// Hands one point to the tessellator through a pool entry; points that are not finite are left
// out, since the tessellator cannot order them.
void TessPoint(GLUtesselator* tess, TVectorPool& pool, const TVec3& p) {
    if (!Vec3IsFinite(p)) return;
    // gluTessVertex copies these coordinates, but the data pointer must last until the polygon
    // ends, hence the pool entry rather than a stack value.
    GLdouble coords[3] = {p.x, p.y, p.z};
    gluTessVertex(tess, coords, NewPoint(pool, p));
}

void FeedContour(GLUtesselator* tess, TVectorPool& pool, const TGLContour& contour, bool reversed) {
    const TGLNodes& nodes = *contour.Nodes();
    const int count = nodes.Count();
    gluTessBeginContour(tess);
    const int division = SplineDivision(count, contour.Division());
    // Any mode but lsmLines takes the spline path, given two or more nodes and a division of at
    // least 2; otherwise the nodes are fed as they stand.
    if (contour.SplineMode() != lsmLines && division >= 2 && count >= 2) {
        const std::unique_ptr<TCubicSpline> spline = nodes.MakeSpline();
        const float step = 1.0f / static_cast<float>(division);
        // Samples cover parameters 0 to count - 1 in steps of 1/division: 4 nodes at division 10
        // give last = 30 and 31 points from 0 to 3.0; reversed walks from 30 down to 0.
        const int last = division * (count - 1);
        for (int k = 0; k <= last; ++k)
            TessPoint(tess, pool, spline->EvalVec3(static_cast<float>(reversed ? last - k : k) * step));
    } else {
        for (int i = 0; i < count; ++i) TessPoint(tess, pool, nodes.Items(reversed ? count - 1 - i : i)->XYZ());
    }
    gluTessEndContour(tess);
}

[[noreturn]] void RaiseTessError(GLenum error) {
    const auto* text = reinterpret_cast<const char*>(gluErrorString(error));
    // gluErrorString can give null for a code it does not know, leaving the text part empty.
    throw EAssertionFailed(std::to_string(error) + " : " + (text != nullptr ? text : ""), kGLMultiPolygonUnit);
}

} // namespace

// ---- Multi-polygon base ----------------------------------------------------------------------

TMultiPolygonBase::TMultiPolygonBase(TComponent* owner)
    : TVantorObject(owner), contours_(std::make_unique<TGLContours>(this)) {
    contours_->ChangeHandler = [this](TObject* sender) { ContoursChanged(sender); };
}

TMultiPolygonBase::~TMultiPolygonBase() {
    outlines_.reset();
    // contours_ is destroyed after this body, so clearing the handler first keeps its teardown
    // from calling back into this object.
    contours_->ChangeHandler = nullptr;
}

void TMultiPolygonBase::SetContours(const TGLContours& value) { contours_->Assign(&value); }

TGLContourNodes* TMultiPolygonBase::ContourNodes(int i) {
    Assert(i >= 0, kGLMultiPolygonUnit);
    while (i >= contours_->Count()) contours_->Add();
    return contours_->Items(i)->Nodes();
}

TPolygonList& TMultiPolygonBase::Outlines() {
    if (!outlines_) {
        outlines_ = std::make_unique<TPolygonList>();
        BuildOutlines(*outlines_);
    }
    return *outlines_;
}

void TMultiPolygonBase::ContoursChanged(TObject*) {
    // With no cache, nothing has been built from the contours since the last drop, so there is
    // nothing to invalidate.
    if (!outlines_) return;
    outlines_.reset();
    InvalidateGeometry();
}

void TMultiPolygonBase::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TMultiPolygonBase*>(source)) contours_->Assign(other->contours_.get());
    TVantorObject::Assign(source);
}

void TMultiPolygonBase::BuildOutlines(TPolygonList& list) {
    list.Clear();
    // A first contour with fewer than three nodes leaves the list empty.
    if (contours_->Count() == 0 || contours_->Items(0)->Nodes()->Count() < 3) return;
    int total = 0;
    for (int i = 0; i < contours_->Count(); ++i) total += contours_->Items(i)->Nodes()->Count();
    // Sized to the node count; spline samples and combined points beyond it open further blocks.
    TVectorPool pool(total, sizeof(TVec3));
    TTessJob job{&pool, &list};
    {
        TTessellator t;
        gluTessCallback(t.tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(&OutlineBegin));
        gluTessCallback(t.tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(&OutlineVertex));
        gluTessNormal(t.tess, outline_normal_.x, outline_normal_.y, outline_normal_.z);
        // Later contours are fed reversed, so one turning the same way as the first counts
        // negative and its overlap is cut out as a hole; boundary only returns the outline loops
        // of the result instead of triangles.
        gluTessProperty(t.tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_POSITIVE);
        gluTessProperty(t.tess, GLU_TESS_BOUNDARY_ONLY, GL_TRUE);
        gluTessBeginPolygon(t.tess, &job);
        for (int i = 0; i < contours_->Count(); ++i) FeedContour(t.tess, pool, *contours_->Items(i), i > 0);
        gluTessEndPolygon(t.tess);
    }
    // Raised after the inner scope has deleted the tessellator; the pool is freed on return, which
    // the outlines survive since they hold copies.
    if (job.error != 0) RaiseTessError(job.error);
}

void TMultiPolygonBase::RenderOutlines(bool textured, const TVec3* normal, bool reverse) {
    TPolygonList& outlines = Outlines();
    // An outline of fewer than two points draws nothing.
    if (outlines.Count() == 0 || outlines.Outline(0)->Count() < 2) return;
    int total = 0;
    for (int i = 0; i < outlines.Count(); ++i) total += outlines.Outline(i)->Count();
    TVectorPool pool(total, sizeof(TVec3));
    TTessJob job{&pool};
    {
        TTessellator t;
        // These callbacks issue glBegin, glVertex and glEnd during tessellation, so this must run
        // inside a draw.
        gluTessCallback(t.tess, GLU_TESS_BEGIN, reinterpret_cast<TessCallback>(&FillBegin));
        gluTessCallback(t.tess, GLU_TESS_VERTEX,
                        reinterpret_cast<TessCallback>(textured ? &FillVertexTextured : &FillVertex));
        gluTessCallback(t.tess, GLU_TESS_END, reinterpret_cast<TessCallback>(&FillEnd));
        if (normal != nullptr) {
            // Sets the current normal for the emitted vertices and gives the tessellator the plane
            // normal instead of letting it compute one.
            glNormal3fv(&normal->x);
            gluTessNormal(t.tess, normal->x, normal->y, normal->z);
        }
        gluTessProperty(t.tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_POSITIVE);
        gluTessBeginPolygon(t.tess, &job);
        for (int i = 0; i < outlines.Count(); ++i) {
            const TAffineVectorList& outline = *outlines.Outline(i);
            const int count = outline.Count();
            gluTessBeginContour(t.tess);
            // Reversing flips the turning of every loop, which the bottom face needs to face the
            // other way.
            for (int k = 0; k < count; ++k) TessPoint(t.tess, pool, outline[reverse ? count - 1 - k : k]);
            gluTessEndContour(t.tess);
        }
        gluTessEndPolygon(t.tess);
    }
    if (job.error != 0) RaiseTessError(job.error);
}

// ---- Multi-polygon ---------------------------------------------------------------------------

void TGLMultiPolygon::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLMultiPolygon*>(source)) parts_ = other->parts_;
    TMultiPolygonBase::Assign(source);
}

void TGLMultiPolygon::EmitGeometry(TRenderContextInfo&) {
    // Outlines builds the cache if needed; no outlines means nothing to draw.
    if (Outlines().Count() == 0) return;
    static constexpr TVec3 kUp{0, 0, 1}, kDown{0, 0, -1};
    // Both faces use the same outline points; the bottom uses -Z and reversed loops.
    if (parts_.Contains(ppTop)) RenderOutlines(true, &kUp, false);
    if (parts_.Contains(ppBottom)) RenderOutlines(true, &kDown, true);
}

// ---- Class information -----------------------------------------------------------------------

const TClassInfo& TGLContourNodes::StaticClass() {
    static const TClassInfo info = DefineClass<TGLContourNodes, TGLNodes>("TGLContourNodes");
    return info;
}

const TClassInfo& TGLContour::StaticClass() {
    using C = TGLContour;
    static const TClassInfo info = DefineClass<C, TCollectionItem>("TGLContour", [](TClassBuilder<C>& b) {
        b.String("Description", &C::Description, &C::SetDescription);
        b.Collection("Nodes", &C::Nodes);
        b.Integer("Division", &C::Division, &C::SetDivision).Default(10);
        b.Enumeration("SplineMode", &C::SplineMode, &C::SetSplineMode).Default(lsmLines);
    });
    return info;
}

const TClassInfo& TGLContours::StaticClass() {
    static const TClassInfo info = DefineClass<TGLContours, TNotifyCollection>("TGLContours");
    return info;
}

const TClassInfo& TPolygonList::StaticClass() {
    static const TClassInfo info = DefineClass<TPolygonList, TPersistentObjectList>("TPolygonList");
    return info;
}

const TClassInfo& TMultiPolygonBase::StaticClass() {
    using M = TMultiPolygonBase;
    static const TClassInfo info = DefineClass<M, TVantorObject>("TMultiPolygonBase", [](TClassBuilder<M>& b) {
        b.Collection("Contours", &M::Contours);
    });
    return info;
}

const TClassInfo& TGLMultiPolygon::StaticClass() {
    using M = TGLMultiPolygon;
    static const TClassInfo info = DefineClass<M, TMultiPolygonBase>("TGLMultiPolygon", [](TClassBuilder<M>& b) {
        b.Set("Parts", &M::Parts, &M::SetParts).Default(TPolygonParts{ppTop, ppBottom});
    });
    return info;
}

namespace {
const TClassRegistration registrations[] = {
    TClassRegistration(TGLMultiPolygon::StaticClass()),
};
} // namespace

} // namespace vantor
