/*
 * Builds flat triangle lists from face groups whose index lists point into a mesh object's vertex,
 * normal and texture-coordinate lists, and reads and writes those groups in archives. Each
 * face-group class reports its lists through Corners(), and CollectTriangles expands the primitive
 * mode into triangle positions with TrianglePositions, then gathers the indexed items into
 * parallel output lists. Archives hold the base class's data first, then each subclass's version
 * integer and its own lists, so reading must follow the same order. TFaceGroups owns its groups,
 * and a group that is destroyed removes itself from its owner.
 */
#include <algorithm>

#include "mesh/GLVectorFileObjects.h"
#include "mesh/OwnedItems.h"
#include "platform/Properties.h"

namespace vantor {

namespace {

// An empty list passes; every index must lie in [0, limit).
bool AllBelow(const TIntegerList& indices, int limit) {
    for (int i = 0; i < indices.Count(); ++i)
        if (indices[i] < 0 || indices[i] >= limit) return false;
    return true;
}

// Appends source(indices(p)) for each position p to out; zero items when the source is empty.
void AppendIndexed(const std::vector<int>& positions, const TIntegerList& indices, const TAffineVectorList& source,
                   TAffineVectorList* out) {
    // A null output or no positions adds nothing.
    if (out == nullptr || positions.empty()) return;
    out->EnsureCapacity(out->Count() + static_cast<int>(positions.size()));
    // Zeros keep this output the same length as the others: 6 positions on a mesh without normals
    // append 6 zero vectors, matching the 6 vertices.
    if (source.Count() == 0) {
        out->AddZeroed(static_cast<int>(positions.size()));
        return;
    }
    for (int p : positions) {
        Assert(p < indices.Count(), kVectorFileObjectsUnit);
        const int k = indices[p];
        Assert(k >= 0 && k < source.Count(), kVectorFileObjectsUnit, "Index out of range");
        out->Add(source[k]);
    }
}

// The mesh object lists that the vertex arrays of a face group's mesh object expose.
int ArrayLimit(const TMeshObject& m) {
    // One index addresses every per-vertex list, so the limit is the smallest count among the
    // vertices and the non-empty lists: 10 vertices, 8 normals and no texture coordinates give 8.
    int limit = m.Vertices().Count();
    for (const TBaseList* list : {static_cast<const TBaseList*>(&m.Normals()),
                                  static_cast<const TBaseList*>(&m.TexCoords()),
                                  static_cast<const TBaseList*>(&m.Colors()),
                                  static_cast<const TBaseList*>(&m.LightmapCoords())})
        if (list->Count() > 0) limit = std::min(limit, list->Count());
    return limit;
}

void ReadFaceGroupVersion(const TPersistentObject& object, TVirtualReader* reader) {
    // Only version 0 of a subclass's own data is accepted.
    const std::int32_t version = reader->GetInteger();
    if (version != 0) object.RaiseUnknownVersion(version);
}

} // namespace

// Returns positions into a corner index list, three per triangle; fewer than 3 corners give none.
std::vector<int> TrianglePositions(TFacePrimitive mode, int n) {
    std::vector<int> p;
    if (n < 3) return p;
    switch (mode) {
    case fpTriangles:
    case fpFlatTriangles:
        // Corners beyond a multiple of 3 are dropped: n=7 gives positions 0 to 5.
        for (int i = 0; i < 3 * (n / 3); ++i) p.push_back(i);
        break;
    case fpTriangleStrip:
        for (int k = 0; k + 2 < n; ++k) {
            // Odd strip triangles are reversed so all triangles keep one winding: n=4 gives 0,1,2
            // then 3,2,1.
            if (k % 2 == 0)
                p.insert(p.end(), {k, k + 1, k + 2});
            else
                p.insert(p.end(), {k + 2, k + 1, k});
        }
        break;
    case fpTriangleFan:
        // n=5 gives (0,1,2), (0,2,3), (0,3,4).
        for (int k = 2; k < n; ++k) p.insert(p.end(), {0, k - 1, k});
        break;
    case fpQuads:
        // Each quad is split along the diagonal q to q+2, so n=4 gives 0,1,2,0,2,3; a trailing
        // partial quad is dropped.
        for (int q = 0; q + 3 < n; q += 4) p.insert(p.end(), {q, q + 1, q + 2, q, q + 2, q + 3});
        break;
    case fpPoints:
    // Points and lines yield no triangles.
    case fpLines: break;
    default:
        RaiseAssertion(kVectorFileObjectsUnit);
    }
    return p;
}

// ---- TFaceGroup

const TClassInfo& TFaceGroup::StaticClass() {
    static const TClassInfo info = DefineClass<TFaceGroup, TPersistentObject>("TFaceGroup");
    return info;
}

TFaceGroup::~TFaceGroup() {
    // Detaches from the owning list so it holds no pointer to a destroyed group.
    if (owner_ != nullptr) owner_->Remove(this);
}

TMeshObject* TFaceGroup::MeshObject() const { return owner_ != nullptr ? owner_->Owner() : nullptr; }

void TFaceGroup::WriteArchive(TVirtualWriter* writer) const {
    TPersistentObject::WriteArchive(writer);
    // Version 0 means no lightmap index (any negative value); version 1 adds the index after the
    // material name.
    if (lightmap_index_ < 0) {
        writer->PutInteger(0);
        writer->PutString(material_name_);
    } else {
        writer->PutInteger(1);
        writer->PutString(material_name_);
        writer->PutInteger(lightmap_index_);
    }
}

void TFaceGroup::ReadArchive(TVirtualReader* reader) {
    TPersistentObject::ReadArchive(reader);
    const std::int32_t version = reader->GetInteger();
    if (version < 0 || version > 1) RaiseUnknownVersion(version);
    material_name_ = reader->GetString();
    // Version 0 archives come back with -1, the same state that writes version 0.
    lightmap_index_ = version >= 1 ? reader->GetInteger() : -1;
}

void TFaceGroup::CollectTriangles(TAffineVectorList* vertsOut, TAffineVectorList* texOut,
                                  TAffineVectorList* normalsOut) const {
    const TFaceCorners c = Corners();
    // A group without a vertex index list contributes nothing.
    if (c.Vertices == nullptr) return;
    const TMeshObject* m = MeshObject();
    Assert(m != nullptr, kVectorFileObjectsUnit);
    // The same positions drive every output, so vertices, normals and texture coordinates stay
    // aligned triangle by triangle.
    const std::vector<int> p = TrianglePositions(c.Mode, c.Vertices->Count());
    AppendIndexed(p, *c.Vertices, m->Vertices(), vertsOut);
    AppendIndexed(p, *c.Normals, m->Normals(), normalsOut);
    // When the group keeps its own texture coordinates, positions index them directly instead of
    // going through an index list.
    if (c.OwnTexCoords == nullptr) {
        AppendIndexed(p, *c.TexCoords, m->TexCoords(), texOut);
        return;
    }
    if (texOut == nullptr || p.empty()) return;
    // Own texture coordinates are accepted only outside quad mode.
    Assert(c.Mode != fpQuads, kVectorFileObjectsUnit);
    texOut->EnsureCapacity(texOut->Count() + static_cast<int>(p.size()));
    // As in AppendIndexed, an empty list yields zeros to keep the outputs aligned.
    if (c.OwnTexCoords->Count() == 0) {
        texOut->AddZeroed(static_cast<int>(p.size()));
        return;
    }
    for (int k : p) {
        Assert(k < c.OwnTexCoords->Count(), kVectorFileObjectsUnit, "Index out of range");
        texOut->Add((*c.OwnTexCoords)[k]);
    }
}

// ---- TFGVertexIndexList

const TClassInfo& TFGVertexIndexList::StaticClass() {
    static const TClassInfo info = DefineClass<TFGVertexIndexList, TFaceGroup>("TFGVertexIndexList");
    return info;
}

TFGVertexIndexList::TFGVertexIndexList() : vertex_indices_(std::make_unique<TIntegerList>()) {}
TFGVertexIndexList::~TFGVertexIndexList() = default;

void TFGVertexIndexList::WriteArchive(TVirtualWriter* writer) const {
    TFaceGroup::WriteArchive(writer);
    // Version 0 of this class's data, then the indices, then the mode as an integer.
    writer->PutInteger(0);
    vertex_indices_->WriteArchive(writer);
    writer->PutInteger(mode_);
}

void TFGVertexIndexList::ReadArchive(TVirtualReader* reader) {
    TFaceGroup::ReadArchive(reader);
    ReadFaceGroupVersion(*this, reader);
    vertex_indices_->ReadArchive(reader);
    const std::int32_t mode = reader->GetInteger();
    // An out-of-range mode throws before mode_ is touched, so the previous mode remains.
    if (mode < fpTriangles || mode > fpLines)
        throw EFilerException(ClassName() + " : invalid mode " + std::to_string(mode));
    mode_ = static_cast<TFacePrimitive>(mode);
}

int TFGVertexIndexList::CountTriangles() const {
    const int n = vertex_indices_->Count();
    switch (mode_) {
    case fpTriangles:
    case fpFlatTriangles: return n / 3;
    case fpTriangleStrip:
    // Strips and fans add one triangle per corner after the first two: n=5 gives 3.
    case fpTriangleFan: return std::max(n - 2, 0);
    case fpQuads: return n / 2;
    case fpPoints:
    case fpLines: return 0;
    }
    RaiseAssertion(kVectorFileObjectsUnit);
}

TFaceCorners TFGVertexIndexList::Corners() const {
    // Vertex, normal and texture indices all share the one list.
    return {mode_, vertex_indices_.get(), vertex_indices_.get(), vertex_indices_.get(), nullptr};
}

// For fpTriangles, [a,b,c,d,e,f] becomes [f,e,d,c,b,a], i.e. triangles (f,e,d) and (c,b,a), each
// with its corners reversed.
void TFGVertexIndexList::ReverseWinding() { vertex_indices_->ReverseOrder(); }

// Vertex indices must fit every non-empty per-vertex list of the mesh.
bool TFGVertexIndexList::IndicesWithin(const TMeshObject& m) const { return AllBelow(*vertex_indices_, ArrayLimit(m)); }

// ---- TFGVertexNormalTexIndexList

const TClassInfo& TFGVertexNormalTexIndexList::StaticClass() {
    static const TClassInfo info =
        DefineClass<TFGVertexNormalTexIndexList, TFGVertexIndexList>("TFGVertexNormalTexIndexList");
    return info;
}

TFGVertexNormalTexIndexList::TFGVertexNormalTexIndexList()
    : normal_indices_(std::make_unique<TIntegerList>()), tex_coord_indices_(std::make_unique<TIntegerList>()) {}
TFGVertexNormalTexIndexList::~TFGVertexNormalTexIndexList() = default;

void TFGVertexNormalTexIndexList::WriteArchive(TVirtualWriter* writer) const {
    TFGVertexIndexList::WriteArchive(writer);
    // Version 0, then the normal indices, then the texture-coordinate indices.
    writer->PutInteger(0);
    normal_indices_->WriteArchive(writer);
    tex_coord_indices_->WriteArchive(writer);
}

void TFGVertexNormalTexIndexList::ReadArchive(TVirtualReader* reader) {
    TFGVertexIndexList::ReadArchive(reader);
    ReadFaceGroupVersion(*this, reader);
    normal_indices_->ReadArchive(reader);
    tex_coord_indices_->ReadArchive(reader);
}

TFaceCorners TFGVertexNormalTexIndexList::Corners() const {
    return {Mode(), &VertexIndices(), &NormalIndicesUsed(), &TexCoordIndicesUsed(), nullptr};
}

const TIntegerList& TFGVertexNormalTexIndexList::NormalIndicesUsed() const {
    // An empty normal index list falls back on the vertex indices.
    return normal_indices_->Count() > 0 ? *normal_indices_ : VertexIndices();
}

const TIntegerList& TFGVertexNormalTexIndexList::TexCoordIndicesUsed() const {
    return tex_coord_indices_->Count() > 0 ? *tex_coord_indices_ : VertexIndices();
}

bool TFGVertexNormalTexIndexList::IndicesWithin(const TMeshObject& m) const {
    const int n = VertexIndices().Count();
    const TIntegerList& normals = NormalIndicesUsed();
    const TIntegerList& tex = TexCoordIndicesUsed();
    // Separate lists must have an entry for every corner; their indices are checked only against
    // mesh lists that are non-empty, since empty ones produce zeros.
    return AllBelow(VertexIndices(), m.Vertices().Count()) &&
           (normal_indices_->Count() == 0 || normal_indices_->Count() >= n) &&
           (tex_coord_indices_->Count() == 0 || tex_coord_indices_->Count() >= n) &&
           (m.Normals().Count() == 0 || AllBelow(normals, m.Normals().Count())) &&
           (m.TexCoords().Count() == 0 || AllBelow(tex, m.TexCoords().Count()));
}

// ---- TFGIndexTexCoordList

const TClassInfo& TFGIndexTexCoordList::StaticClass() {
    static const TClassInfo info = DefineClass<TFGIndexTexCoordList, TFGVertexIndexList>("TFGIndexTexCoordList");
    return info;
}

TFGIndexTexCoordList::TFGIndexTexCoordList() : tex_coords_(std::make_unique<TAffineVectorList>()) {}
TFGIndexTexCoordList::~TFGIndexTexCoordList() = default;

void TFGIndexTexCoordList::WriteArchive(TVirtualWriter* writer) const {
    TFGVertexIndexList::WriteArchive(writer);
    writer->PutInteger(0);
    tex_coords_->WriteArchive(writer);
}

void TFGIndexTexCoordList::ReadArchive(TVirtualReader* reader) {
    TFGVertexIndexList::ReadArchive(reader);
    ReadFaceGroupVersion(*this, reader);
    tex_coords_->ReadArchive(reader);
}

TFaceCorners TFGIndexTexCoordList::Corners() const {
    // Normals go through the vertex indices; texture coordinates come from the group's own list.
    return {Mode(), &VertexIndices(), &VertexIndices(), nullptr, tex_coords_.get()};
}

bool TFGIndexTexCoordList::IndicesWithin(const TMeshObject& m) const {
    // Own texture coordinates must be empty or hold exactly one per corner.
    return AllBelow(VertexIndices(), m.Vertices().Count()) &&
           (tex_coords_->Count() == 0 || tex_coords_->Count() == VertexIndices().Count());
}

// ---- TFaceGroups

const TClassInfo& TFaceGroups::StaticClass() {
    static const TClassInfo info = DefineClass<TFaceGroups, TPersistentObjectList>("TFaceGroups");
    return info;
}

// Frees every owned group.
TFaceGroups::~TFaceGroups() { Clear(); }

void TFaceGroups::Clear() { FreeOwnedItems<TFaceGroup>(*this); }

void TFaceGroups::CollectTriangles(TAffineVectorList* vertsOut, TAffineVectorList* texOut,
                                   TAffineVectorList* normalsOut) const {
    // Groups append their triangles in list order to the same outputs.
    for (int i = 0; i < Count(); ++i) Items(i)->CollectTriangles(vertsOut, texOut, normalsOut);
}

// The reader rejects any item that is not a face group.
void TFaceGroups::ItemCreatedByReader(TPersistentObject* object) { CheckItemClass<TFaceGroup>(object, "face group"); }

void TFaceGroups::ReadArchive(TVirtualReader* reader) { ReadOwnedItems<TFaceGroup>(*this, reader); }

// These registrations run at static initialization, making the classes known to the reader by
// name.
static TClassRegistration registerFaceGroup(TFaceGroup::StaticClass());
static TClassRegistration registerVertexIndexList(TFGVertexIndexList::StaticClass());
static TClassRegistration registerVertexNormalTexIndexList(TFGVertexNormalTexIndexList::StaticClass());
static TClassRegistration registerIndexTexCoordList(TFGIndexTexCoordList::StaticClass());
static TClassRegistration registerFaceGroups(TFaceGroups::StaticClass());

} // namespace vantor
