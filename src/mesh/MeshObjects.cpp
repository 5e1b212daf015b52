/*
 * Mesh objects that keep vertex and normal lists, write and read them as versioned archives, and
 * turn their geometry into flat triangle lists. TBaseMeshObject holds the name, vertices, normals
 * and visibility. TMeshObject adds texture, lightmap, colour and per-unit texture lists plus face
 * groups, and its layout mode decides how triangles are collected and counted. TMeshObjectList
 * owns its mesh objects, hands rendering, bounds, translation and triangle collection to each one,
 * and links face groups to library materials by name. Every archive level writes its own version
 * number before its fields, base class first, and reading follows the same order.
 */
#include <algorithm>

#include "materials/GLMaterialLibrary.h"
#include "mesh/GLVectorFileObjects.h"
#include "mesh/MeshUtils.h"
#include "mesh/OwnedItems.h"
#include "platform/Properties.h"

namespace vantor {

namespace {

// The size of the raw options byte that the archive of a mesh object carries.
constexpr int kRenderOptionsSize = 1;

} // namespace

// ---- TBaseMeshObject

const TClassInfo& TBaseMeshObject::StaticClass() {
    static const TClassInfo info = DefineClass<TBaseMeshObject, TPersistentObject>("TBaseMeshObject");
    return info;
}

TBaseMeshObject::TBaseMeshObject()
    : vertices_(std::make_unique<TAffineVectorList>()), normals_(std::make_unique<TAffineVectorList>()) {}

TBaseMeshObject::~TBaseMeshObject() = default;

// The field order here (version 1, name, vertices, normals, visibility) must match ReadArchive
// step for step, since the archive carries no field tags.
void TBaseMeshObject::WriteArchive(TVirtualWriter* writer) const {
    TPersistentObject::WriteArchive(writer);
    writer->PutInteger(1);
    writer->PutString(name_);
    vertices_->WriteArchive(writer);
    normals_->WriteArchive(writer);
    writer->PutBoolean(visible_);
}

void TBaseMeshObject::ReadArchive(TVirtualReader* reader) {
    TPersistentObject::ReadArchive(reader);
    const std::int32_t version = reader->GetInteger();
    // Versions 0 and 1 are accepted. Version 0 archives carry no visibility flag, so such objects
    // load as visible.
    if (version < 0 || version > 1) RaiseUnknownVersion(version);
    name_ = reader->GetString();
    vertices_->ReadArchive(reader);
    normals_->ReadArchive(reader);
    visible_ = version >= 1 ? reader->GetBoolean() : true;
}

// Adds this object's vertex sum and vertex count to the caller's running totals without resetting
// them, so several objects can be summed one after another.
void TBaseMeshObject::AddToBarycenter(TVec3& sum, int& count) const {
    const TVec3 s = vertices_->SumAll();
    sum = {sum.x + s.x, sum.y + s.y, sum.z + s.z};
    count += vertices_->Count();
}

// Only the lists are released; the name and the visibility stay.
void TBaseMeshObject::Clear() {
    normals_->Release();
    vertices_->Release();
}

void TBaseMeshObject::TranslateVertices(const TVec3& delta) { vertices_->TranslateAll(delta); }

// Vertices are copied as triangles only when their count is a multiple of 3. With 7 vertices the
// result is empty and normalsOut is left untouched.
std::unique_ptr<TAffineVectorList> TBaseMeshObject::CollectTriangles(TAffineVectorList* normalsOut) const {
    auto result = std::make_unique<TAffineVectorList>();
    if (vertices_->Count() % 3 == 0) {
        result->Assign(vertices_.get());
        if (normalsOut != nullptr) normalsOut->Assign(normals_.get());
    }
    return result;
}

// ---- TMeshObject

const TClassInfo& TMeshObject::StaticClass() {
    static const TClassInfo info = DefineClass<TMeshObject, TBaseMeshObject>("TMeshObject");
    return info;
}

TMeshObject::TMeshObject()
    : tex_coords_(std::make_unique<TAffineVectorList>()),
      lightmap_coords_(std::make_unique<TTexPointList>()),
      colors_(std::make_unique<TVectorList>()),
      face_groups_(std::make_unique<TFaceGroups>(this)) {}

// The object is added to owner before release hands back the raw pointer, so the list holds it
// from then on. With a null owner the caller owns it.
TMeshObject* TMeshObject::CreateInList(TMeshObjectList* owner) {
    auto object = std::make_unique<TMeshObject>();
    object->owner_ = owner;
    if (owner != nullptr) owner->Add(object.get());
    return object.release();
}

// The face groups go first. The object then takes itself out of its owner so the list keeps no
// dangling pointer. FreeOwnedItems clears the owner beforehand, so this step is skipped while a
// list frees its items.
TMeshObject::~TMeshObject() {
    face_groups_.reset();
    if (owner_ != nullptr) owner_->Remove(this);
}

void TMeshObject::SetBinormalUnit(int value) {
    Assert(value >= 0, kVectorFileObjectsUnit);
    binormal_unit_ = value;
}

void TMeshObject::SetTangentUnit(int value) {
    Assert(value >= 0, kVectorFileObjectsUnit);
    tangent_unit_ = value;
}

// Grows the list set on demand: asking for unit 3 when one list exists creates lists 1 to 3. Lists
// are held through unique_ptr, so a returned reference stays valid when later calls grow the
// vector.
TVectorList& TMeshObject::UnitTexCoords(int unit) {
    Assert(unit >= 0, kVectorFileObjectsUnit);
    while (static_cast<int>(unit_tex_coords_.size()) < unit + 1)
        unit_tex_coords_.push_back(std::make_unique<TVectorList>());
    return *unit_tex_coords_[static_cast<std::size_t>(unit)];
}

void TMeshObject::WriteArchive(TVirtualWriter* writer) const {
    TBaseMeshObject::WriteArchive(writer);
    // This is TMeshObject's own version, written after the base class's fields.
    writer->PutInteger(2);
    tex_coords_->WriteArchive(writer);
    lightmap_coords_->WriteArchive(writer);
    colors_->WriteArchive(writer);
    face_groups_->WriteArchive(writer);
    writer->PutInteger(mode_);
    // The options size goes before the byte so a reader can refuse an archive whose options block
    // has another size.
    writer->PutInteger(kRenderOptionsSize);
    const auto options = static_cast<std::uint8_t>(render_options_.Bits());
    writer->PutRaw(&options, 1);
    // The count of unit lists comes first, then each list, then the binormal and tangent units.
    // All of these exist only from version 2 on.
    writer->PutInteger(static_cast<std::int32_t>(unit_tex_coords_.size()));
    for (const auto& list : unit_tex_coords_) list->WriteArchive(writer);
    writer->PutInteger(binormal_unit_);
    writer->PutInteger(tangent_unit_);
}

void TMeshObject::ReadArchive(TVirtualReader* reader) {
    TBaseMeshObject::ReadArchive(reader);
    const std::int32_t version = reader->GetInteger();
    // Versions 0 to 2 are accepted. Version 0 has no lightmap coordinates, so that list is
    // emptied. Before version 2 there are no unit lists, and the binormal and tangent units keep
    // their current values.
    if (version < 0 || version > 2) RaiseUnknownVersion(version);
    tex_coords_->ReadArchive(reader);
    if (version >= 1)
        lightmap_coords_->ReadArchive(reader);
    else
        lightmap_coords_->Release();
    colors_->ReadArchive(reader);
    face_groups_->ReadArchive(reader);
    const std::int32_t mode = reader->GetInteger();
    // The range is checked before the cast, so a bad archive value never becomes a TMeshLayout.
    if (mode < mlTriangles || mode > mlFaceGroups)
        throw EFilerException(ClassName() + " : invalid mode " + std::to_string(mode));
    mode_ = static_cast<TMeshLayout>(mode);
    const std::int32_t optionsSize = reader->GetInteger();
    if (optionsSize != kRenderOptionsSize)
        throw EFilerException(ClassName() + " : invalid options size " + std::to_string(optionsSize));
    std::uint8_t options = 0;
    reader->GetRaw(&options, 1);
    // Only bit 0 of the stored byte is kept; any other bits are dropped.
    render_options_ = TMeshRenderOptions::FromBits(options & 1u);
    // Cleared before the version check, so an older archive leaves no unit lists over from earlier
    // state.
    unit_tex_coords_.clear();
    if (version >= 2) {
        // Each list is read before the next one is created: the count alone allocates nothing.
        const std::int32_t units = reader->GetInteger();
        if (units < 0) throw EFilerException(ClassName() + " : invalid unit count " + std::to_string(units));
        for (std::int32_t i = 0; i < units; ++i) {
            auto list = std::make_unique<TVectorList>();
            list->ReadArchive(reader);
            unit_tex_coords_.push_back(std::move(list));
        }
        const std::int32_t binormal = reader->GetInteger();
        const std::int32_t tangent = reader->GetInteger();
        // Negative units are refused here, the same rule that SetBinormalUnit and SetTangentUnit
        // assert.
        if (binormal < 0 || tangent < 0) throw EFilerException(ClassName() + " : negative texture unit");
        binormal_unit_ = binormal;
        tangent_unit_ = tangent;
    }
    // Indices that reach past the lists they index would be followed when drawing.
    for (int i = 0; i < face_groups_->Count(); ++i)
        if (!face_groups_->Items(i)->IndicesWithin(*this)) {
            // The face groups are emptied before throwing, so a rejected archive leaves no
            // out-of-range indices behind; the fields already read keep their new values.
            face_groups_->Clear();
            throw EFilerException(ClassName() + " : face group index out of range");
        }
}

// Unit lists are released but stay in the vector, so the number of units is unchanged.
void TMeshObject::Clear() {
    TBaseMeshObject::Clear();
    face_groups_->Clear();
    colors_->Release();
    tex_coords_->Release();
    lightmap_coords_->Release();
    for (auto& list : unit_tex_coords_) list->Release();
}

// The base-class signature, answered without texture output.
std::unique_ptr<TAffineVectorList> TMeshObject::CollectTriangles(TAffineVectorList* normalsOut) const {
    return CollectTriangles(nullptr, normalsOut);
}

std::unique_ptr<TAffineVectorList> TMeshObject::CollectTriangles(TAffineVectorList* texOut,
                                                                 TAffineVectorList* normalsOut) const {
    switch (mode_) {
    case mlTriangles: {
        auto result = TBaseMeshObject::CollectTriangles(normalsOut);
        if (texOut != nullptr) texOut->Assign(tex_coords_.get());
        return result;
    }
    case mlTriangleStrip: {
        auto result = std::make_unique<TAffineVectorList>();
        // Vertices, texture coordinates and normals go through the same strip expansion, so the
        // three outputs stay aligned triangle by triangle.
        StripToTriangles(Vertices(), *result);
        if (texOut != nullptr) StripToTriangles(*tex_coords_, *texOut);
        if (normalsOut != nullptr) StripToTriangles(Normals(), *normalsOut);
        return result;
    }
    case mlFaceGroups: {
        auto result = std::make_unique<TAffineVectorList>();
        face_groups_->CollectTriangles(result.get(), texOut, normalsOut);
        return result;
    }
    }
    // Reached only for a mode outside the three layouts.
    RaiseAssertion(kVectorFileObjectsUnit);
}

int TMeshObject::CountTriangles() const {
    switch (mode_) {
    // Any remainder is dropped: 10 vertices count as 3 triangles.
    case mlTriangles: return Vertices().Count() / 3;
    // A strip of n vertices makes n - 2 triangles, clamped at 0: 5 vertices give 3 and 2 vertices
    // give 0.
    case mlTriangleStrip: return std::max(Vertices().Count() - 2, 0);
    case mlFaceGroups: {
        int sum = 0;
        for (int i = 0; i < face_groups_->Count(); ++i) sum += face_groups_->Items(i)->CountTriangles();
        return sum;
    }
    }
    return 0;
}

// The box covers the vertex list only.
void TMeshObject::Bounds(TVec3& min, TVec3& max) const { Vertices().Bounds(min, max); }

// Inclusive on every face, so a point lying on the box surface counts as inside.
bool TMeshObject::BoxContains(const TVec3& p) const {
    TVec3 min, max;
    Bounds(min, max);
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
}

void TMeshObject::GeometryChanged() {
    for (int i = 0; i < face_groups_->Count(); ++i) face_groups_->Items(i)->GeometryChanged();
}

void TMeshObject::ReadyMaterials(TRenderContextInfo& rci) {
    // Library materials compile nothing of their own ahead of a display list yet: finding them is
    // all the preparation there is.
    if (mode_ != mlFaceGroups || rci.ActiveMaterialLibrary == nullptr) return;
}

// ---- TMeshObjectList

const TClassInfo& TMeshObjectList::StaticClass() {
    static const TClassInfo info = DefineClass<TMeshObjectList, TPersistentObjectList>("TMeshObjectList");
    return info;
}

// Goes through Clear, so the material links are dropped before the items are freed.
TMeshObjectList::~TMeshObjectList() { Clear(); }

// Hidden objects are skipped here and in Emit.
void TMeshObjectList::ReadyMaterials(TRenderContextInfo& rci) {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Visible()) Items(i)->ReadyMaterials(rci);
}

void TMeshObjectList::Emit(TRenderContextInfo& rci) {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Visible()) Items(i)->Emit(rci);
}

// Every face group of every object, visible or not, is linked to the library material of its name.
// A null library or an empty name gives a null link.
void TMeshObjectList::PrepareMaterialCache(TGLMaterialLibrary* library) {
    for (int i = 0; i < Count(); ++i) {
        const TFaceGroups& groups = Items(i)->FaceGroups();
        for (int j = 0; j < groups.Count(); ++j) {
            TFaceGroup* group = groups.Items(j);
            group->SetLinkedLibMaterial(library != nullptr && !group->MaterialName().empty()
                                            ? library->FindMaterial(group->MaterialName())
                                            : nullptr);
        }
    }
}

// A null library unlinks every face group.
void TMeshObjectList::DropMaterialCache() { PrepareMaterialCache(nullptr); }

// The links are dropped first, while the items still exist.
void TMeshObjectList::Clear() {
    DropMaterialCache();
    FreeOwnedItems<TMeshObject>(*this);
}

// Starts from ±1e30 so the first object's bounds replace the start values. With no objects, min
// stays at 1e30 and max at -1e30, an inverted box.
void TMeshObjectList::Bounds(TVec3& min, TVec3& max) const {
    min = {1e30f, 1e30f, 1e30f};
    max = {-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < Count(); ++i) {
        TVec3 lo, hi;
        Items(i)->Bounds(lo, hi);
        min = {std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z)};
        max = {std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z)};
    }
}

void TMeshObjectList::TranslateAll(const TVec3& delta) {
    for (int i = 0; i < Count(); ++i) Items(i)->TranslateVertices(delta);
}

std::unique_ptr<TAffineVectorList> TMeshObjectList::CollectTriangles(TAffineVectorList* texOut,
                                                                     TAffineVectorList* normalsOut) const {
    // The scratch lists are cleared on each pass, so each output receives only the current
    // object's data. Outputs are appended to, not replaced.
    auto result = std::make_unique<TAffineVectorList>();
    TAffineVectorList tex, normals;
    for (int i = 0; i < Count(); ++i) {
        tex.Clear();
        normals.Clear();
        // Scratch lists are passed only for the outputs the caller asked for, so objects skip work
        // nobody will read.
        const auto part = Items(i)->CollectTriangles(texOut != nullptr ? &tex : nullptr,
                                                     normalsOut != nullptr ? &normals : nullptr);
        result->AppendList(part.get());
        if (texOut != nullptr) texOut->AppendList(&tex);
        if (normalsOut != nullptr) normalsOut->AppendList(&normals);
    }
    return result;
}

void TMeshObjectList::GeometryChanged() {
    for (int i = 0; i < Count(); ++i) Items(i)->GeometryChanged();
}

// Objects created by the reader must be TMeshObject or a subclass of it.
void TMeshObjectList::ItemCreatedByReader(TPersistentObject* object) { CheckItemClass<TMeshObject>(object, "mesh object"); }

// An empty reference fails the read and leaves the list empty; each item read gets this list as
// its owner.
void TMeshObjectList::ReadArchive(TVirtualReader* reader) { ReadOwnedItems<TMeshObject>(*this, reader); }

// Registers the three classes during static initialisation, so the reader can create them by class
// name.
static TClassRegistration registerBaseMeshObject(TBaseMeshObject::StaticClass());
static TClassRegistration registerMeshObject(TMeshObject::StaticClass());
static TClassRegistration registerMeshObjectList(TMeshObjectList::StaticClass());

} // namespace vantor
