/*
 * Implements the mesh scene object: property registration for free-form meshes, links to material
 * and lightmap libraries, drawing, bounds, ray picking, and loading and saving through the mesh
 * file formats. A mesh owns its mesh object list, its skeleton and its auto-scaling coordinates.
 * The material cache is a flag-guarded state that InvalidateGeometry and library changes drop and
 * that drawing rebuilds on demand. Loading clears the list, reads through a format's file object
 * while the scene's change signals are held, then applies auto-scaling, then auto-centering, then
 * invalidates geometry. Adding a file reads into a separate mesh and moves the objects over.
 */
#include <GL/gl.h>

#include <cmath>
#include <istream>
#include <limits>
#include <utility>

#include "context/GLState.h"
#include "context/XOpenGL.h"
#include "materials/GLMaterialLibrary.h"
#include "mesh/ApplicationFileIO.h"
#include "mesh/GLBaseMesh.h"
#include "platform/Properties.h"
#include "scene/Scene.h"
#include "scene/SceneMaterial.h"
#include "scene/ScopedValue.h"

namespace vantor {

namespace {

// Holds the change signals of a scene until the returned guard goes.
auto HeldChanges(TVantor* scene) {
    // A null scene skips both the hold and the release; the guard releases on an exception too.
    if (scene != nullptr) scene->HoldChanges();
    return TScopeExit([scene] {
        if (scene != nullptr) scene->ReleaseChanges();
    });
}

} // namespace

const TClassInfo& TGLBaseMesh::StaticClass() {
    static const TClassInfo info = DefineClass<TGLBaseMesh, TVantorObject>("TGLBaseMesh");
    return info;
}

const TClassInfo& TGLFreeForm::StaticClass() {
    static const TClassInfo info = DefineClass<TGLFreeForm, TGLBaseMesh>("TGLFreeForm", [](TClassBuilder<TGLFreeForm>& b) {
        b.Set("AutoCentering", &TGLFreeForm::AutoCentering, &TGLFreeForm::SetAutoCentering)
            .Default(TMeshAutoCenterings{});
        b.Object("AutoScaling", &TGLFreeForm::AutoScaling);
        b.Component("MaterialLibrary", &TGLFreeForm::MaterialLibrary, &TGLFreeForm::SetMaterialLibrary);
        b.Component("LightmapLibrary", &TGLFreeForm::LightmapLibrary, &TGLFreeForm::SetLightmapLibrary);
        b.Boolean("UseMeshMaterials", &TGLFreeForm::UseMeshMaterials, &TGLFreeForm::SetUseMeshMaterials).Default(true);
        b.Enumeration("NormalsOrientation", &TGLFreeForm::NormalsOrientation, &TGLFreeForm::SetNormalsOrientation)
            .Default(mnoDefault);
        // FileName goes through SetFileName, which puts off the load while the component is being
        // streamed in.
        b.String("FileName", &TGLFreeForm::FileName, &TGLFreeForm::SetFileName);
    });
    return info;
}

void TGLFreeForm::SetFileName(const std::string& value) {
    // While streaming in, the name is only remembered, and Loaded loads it once streaming has
    // finished.
    if (IsLoading()) {
        loading_ = true;
        pending_file_name_ = value;
        return;
    }
    LoadMeshFile(value);
}

void TGLFreeForm::Loaded() {
    TGLBaseMesh::Loaded();
    if (!loading_) return;
    loading_ = false;
    // The exchange empties the pending name before loading, so a load that throws does not leave
    // it behind.
    LoadMeshFile(std::exchange(pending_file_name_, std::string()));
}

const TClassInfo& TSkeleton::StaticClass() {
    static const TClassInfo info = DefineClass<TSkeleton, TPersistentObject>("TSkeleton");
    return info;
}

void TSkeleton::Assign(const TPersistent* source) {
    if (const auto* other = dynamic_cast<const TSkeleton*>(source)) {
        root_bones_ = other->root_bones_;
        return;
    }
    // Any source that is not a skeleton goes to the base class.
    TPersistentObject::Assign(source);
}

TGLBaseMesh::TGLBaseMesh(TComponent* owner)
    : TVantorObject(owner),
      auto_scaling_(std::make_unique<TGLCoordinates>(*this, TVec4{1, 1, 1, 1}, ckFree)),
      meshes_(std::make_unique<TMeshObjectList>(this)),
      skeleton_(std::make_unique<TSkeleton>(this)) {
    traits_.Include(otAltersState);
}

TGLBaseMesh::~TGLBaseMesh() {
    // The cache is dropped first, then both library links are cleared through SetLibrary so the
    // free notifications are removed.
    DropMaterialCache();
    SetLibrary(material_library_, nullptr);
    SetLibrary(lightmap_library_, nullptr);
}

void TGLBaseMesh::SetLibrary(TGLMaterialLibrary*& field, TGLMaterialLibrary* value) {
    // An equal value returns early, so the notification is neither removed nor registered again.
    if (field == value) return;
    if (field != nullptr) field->RemoveFreeNotification(this);
    field = value;
    if (field != nullptr) field->FreeNotification(this);
}

void TGLBaseMesh::SetMaterialLibrary(TGLMaterialLibrary* value) {
    if (value == material_library_) return;
    // The cache and the texture handles belong to the old library, so both are released before the
    // field changes; ReleaseList reads the fields as they stand.
    DropMaterialCache();
    if (material_library_ != nullptr) ReleaseList();
    SetLibrary(material_library_, value);
    InvalidateGeometry();
}

void TGLBaseMesh::SetLightmapLibrary(TGLMaterialLibrary* value) {
    if (value == lightmap_library_) return;
    if (lightmap_library_ != nullptr) ReleaseList();
    SetLibrary(lightmap_library_, value);
    InvalidateGeometry();
}

void TGLBaseMesh::SetUseMeshMaterials(bool value) {
    if (value == use_mesh_materials_) return;
    use_mesh_materials_ = value;
    // Turning mesh materials off drops the cache; turning them on leaves it for the next draw to
    // build.
    if (!value) DropMaterialCache();
    InvalidateGeometry();
}

void TGLBaseMesh::SetNormalsOrientation(TMeshNormalsOrientation value) {
    if (value == normals_orientation_) return;
    normals_orientation_ = value;
    InvalidateGeometry();
}

void TGLBaseMesh::SetAutoScaling(const TGLCoordinates& value) { auto_scaling_->Assign(&value); }

void TGLBaseMesh::Assign(const TPersistent* source) {
    if (const auto* other = dynamic_cast<const TGLBaseMesh*>(source)) {
        skeleton_->Clear();
        normals_orientation_ = other->normals_orientation_;
        SetLibrary(material_library_, other->material_library_);
        SetLibrary(lightmap_library_, other->lightmap_library_);
        // The cached half extents are copied as they are, including the invalid marker −1.
        half_extents_cache_ = other->half_extents_cache_;
        use_mesh_materials_ = other->use_mesh_materials_;
        overlay_skeleton_ = other->overlay_skeleton_;
        ignore_missing_textures_ = other->ignore_missing_textures_;
        auto_centering_ = other->auto_centering_;
        auto_scaling_->Assign(other->auto_scaling_.get());
        skeleton_->Assign(other->skeleton_.get());
        // Drops the cache before the list is replaced, since it was built for the old objects; the
        // copied objects are then given this mesh's list as their owner.
        DropMaterialCache();
        meshes_->Assign(other->meshes_.get());
        for (int i = 0; i < meshes_->Count(); ++i) meshes_->Items(i)->SetOwner(meshes_.get());
    }
    TVantorObject::Assign(source);
}

void TGLBaseMesh::Notification(TComponent* component, TOperation operation) {
    // A library being freed has lost its materials already: forget it without asking them to
    // release anything.
    if (operation == opRemove && (component == material_library_ || component == lightmap_library_)) {
        // A library being freed gets no ReleaseList call, only the fields are cleared.
        DropMaterialCache();
        if (component == material_library_) material_library_ = nullptr;
        if (component == lightmap_library_) lightmap_library_ = nullptr;
        InvalidateGeometry();
    }
    TVantorObject::Notification(component, operation);
}

void TGLBaseMesh::ReleaseList() {
    for (TGLMaterialLibrary* library : {material_library_, lightmap_library_}) {
        if (library == nullptr) continue;
        for (int i = 0; i < library->Materials()->Count(); ++i) library->Materials()->Items(i)->ReleaseTextureHandles();
    }
    TVantorObject::ReleaseList();
}

void TGLBaseMesh::PrepareMaterialCache() {
    DropMaterialCache();
    meshes_->PrepareMaterialCache(material_library_);
    material_cache_ready_ = true;
}

void TGLBaseMesh::DropMaterialCache() {
    // The flag keeps the list from being asked to drop a cache it does not hold.
    if (!material_cache_ready_) return;
    meshes_->DropMaterialCache();
    material_cache_ready_ = false;
}

void TGLBaseMesh::ReadyMaterials(TRenderContextInfo& rci) { meshes_->ReadyMaterials(rci); }

void TGLBaseMesh::EmitGeometry(TRenderContextInfo& rci) { meshes_->Emit(rci); }

void TGLBaseMesh::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    // Unit 1 carries the lightmaps: library materials keep off it meanwhile.
    const bool lightmaps = lightmap_library_ != nullptr;
    // ForbidSecondUnit is paired with AllowSecondUnit in a guard, so a throw while drawing still
    // allows the unit again.
    if (lightmaps) TexCoordDispatch.ForbidSecondUnit();
    TScopeExit allow([lightmaps] {
        if (lightmaps) TexCoordDispatch.AllowSecondUnit();
    });
    if (drawSelf) {
        // Only the default and inverted orientations are drawn.
        Assert(normals_orientation_ == mnoDefault || normals_orientation_ == mnoInvert, kVectorFileObjectsUnit);
        // Flipping needs a state tracker; without one the faces draw unflipped. The guard flips
        // back on any exit.
        const bool invert = normals_orientation_ == mnoInvert && rci.States != nullptr;
        if (invert) rci.States->FlipFrontFace();
        TScopeExit flipBack([&rci, invert] {
            if (invert) rci.States->FlipFrontFace();
        });
        if (Scene() != nullptr) Scene()->SetRenderedObject(this);
        if (rci.SkipMaterials) {
            DrawGeometry(rci);
        } else {
            if (use_mesh_materials_ && material_library_ != nullptr) {
                // The cache is built lazily, at the first draw with materials after it was
                // dropped.
                if (!material_cache_ready_) PrepareMaterialCache();
                rci.ActiveMaterialLibrary = material_library_;
            } else {
                rci.ActiveMaterialLibrary = nullptr;
            }
            rci.ActiveLightmapLibrary = lightmap_library_;
            // Only the material library is cleared afterwards; the lightmap library stays set in
            // rci.
            TScopeExit clearLibrary([&rci] { rci.ActiveMaterialLibrary = nullptr; });
            // Materials are readied when a list is being compiled or is about to be, that is when
            // lists are in use and none is valid.
            if (rci.CompilingList || (!traits_.Contains(otNoList) && !HasValidList())) ReadyMaterials(rci);
            DrawWithMaterial(DrawnMaterial(), rci, [&] { DrawGeometry(rci); });
        }
    }
    if (drawChildren) DrawAllChildren(rci);
}

void TGLBaseMesh::InvalidateGeometry() {
    // A negative x marks the cache invalid, and HalfExtentsUnscaled recomputes it.
    half_extents_cache_.x = -1;
    DropMaterialCache();
    meshes_->GeometryChanged();
    TVantorObject::InvalidateGeometry();
}

TVec4 TGLBaseMesh::HalfExtentsUnscaled() const {
    // With bounds min (−3, 0, −1) and max (2, 4, 1), the half extents become (3, 4, 1, 0), the
    // larger absolute value on each axis.
    if (half_extents_cache_.x < 0) {
        TVec3 min, max;
        meshes_->Bounds(min, max);
        half_extents_cache_ = {static_cast<float>(LargerOf(std::fabs(max.x), std::fabs(min.x))),
                               static_cast<float>(LargerOf(std::fabs(max.y), std::fabs(min.y))),
                               static_cast<float>(LargerOf(std::fabs(max.z), std::fabs(min.z))), 0};
    }
    return half_extents_cache_;
}

void TGLBaseMesh::MeshBounds(TVec3& min, TVec3& max) const {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // With no mesh objects, min stays +∞ and max −∞.
    min = {inf, inf, inf};
    max = {-inf, -inf, -inf};
    for (int i = 0; i < meshes_->Count(); ++i) {
        TVec3 lo, hi;
        meshes_->Items(i)->Bounds(lo, hi);
        min = {std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z)};
        max = {std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z)};
    }
}

TVec3 TGLBaseMesh::VertexCentroid() const {
    TVec3 sum{0, 0, 0};
    int count = 0;
    // Each object adds its vertices to the sum and the count; an empty mesh gives the origin.
    for (int i = 0; i < meshes_->Count(); ++i) meshes_->Items(i)->AddToBarycenter(sum, count);
    if (count == 0) return {0, 0, 0};
    const float f = 1.0f / static_cast<float>(count);
    return {sum.x * f, sum.y * f, sum.z * f};
}

void TGLBaseMesh::ApplyAutoCentering() {
    TVec3 offset{0, 0, 0};
    // The barycenter takes over from the per-axis flags when both are set.
    if (auto_centering_.Contains(macUseBarycenter)) {
        const TVec3 c = VertexCentroid();
        offset = {-c.x, -c.y, -c.z};
    } else {
        TVec3 min, max;
        MeshBounds(min, max);
        // With min.x 2 and max.x 6, the offset is −4, which puts the box on x from −2 to 2.
        if (auto_centering_.Contains(macCenterX)) offset.x = -(min.x + max.x) * 0.5f;
        if (auto_centering_.Contains(macCenterY)) offset.y = -(min.y + max.y) * 0.5f;
        if (auto_centering_.Contains(macCenterZ)) offset.z = -(min.z + max.z) * 0.5f;
    }
    meshes_->TranslateAll(offset);
}

void TGLBaseMesh::ApplyAutoScaling() {
    const TVec4 s = auto_scaling_->Value();
    // Only an exact (1, 1, 1) is skipped; w is never used.
    if (s.x == 1 && s.y == 1 && s.z == 1) return;
    for (int i = 0; i < meshes_->Count(); ++i) meshes_->Items(i)->Vertices().ScaleComponents({s.x, s.y, s.z});
}

bool TGLBaseMesh::IntersectRay(const TVec4& start, const TVec4& direction, TVec4* point, TVec4* normal) {
    const auto triangles = meshes_->CollectTriangles();
    TVec4 from = start;
    from.w = 1;
    // The direction is turned into a second point so both go through WorldToLocal as points (w =
    // 1) and the local direction is their difference (w = 0).
    TVec4 to = Vec4Sum(from, direction);
    to.w = 1;
    const TVec4 localStart = WorldToLocal(from);
    TVec4 localDirection = Vec4Diff(WorldToLocal(to), localStart);
    localDirection.w = 0;
    bool found = false;
    float best = 0;
    TVec4 bestPoint{}, bestNormal{};
    // Triangles come in triples of vertices; a trailing incomplete triple is ignored.
    for (int t = 0; 3 * t + 2 < triangles->Count(); ++t) {
        TVec4 hit, n;
        if (!RayTriangleHit(localStart, localDirection, (*triangles)[3 * t], (*triangles)[3 * t + 1],
                            (*triangles)[3 * t + 2], &hit, &n))
            continue;
        // Under an affine map, distances along one line scale by a single factor, so comparing
        // local distances picks the same nearest hit as world distances.
        const float d = Vec4DistanceSq3(localStart, hit);
        if (found && d >= best) continue;
        found = true;
        best = d;
        bestPoint = hit;
        bestNormal = n;
    }
    if (!found) return false;
    if (point != nullptr) *point = LocalToWorld(bestPoint);
    if (normal != nullptr) {
        // w = 0 makes the normal transform as a direction, without the translation.
        TVec4 n = LocalToWorld({bestNormal.x, bestNormal.y, bestNormal.z, 0});
        // An inverted mesh reports the opposite normal, in line with the flipped front face when
        // drawing.
        if (normals_orientation_ == mnoInvert) n = {-n.x, -n.y, -n.z, 0};
        n.w = 0;
        *normal = n;
    }
    return true;
}

std::unique_ptr<TVectorFile> TGLBaseMesh::NewFileToLoad(const std::string& fileName, TGLBaseMesh& target) {
    // An unknown extension throws EInvalidVectorFile here.
    std::unique_ptr<TVectorFile> file = FindFormatForFile(fileName).NewFile(&target);
    file->SetResourceName(fileName);
    file->SetNormalsOrientation(normals_orientation_);
    // The handler captures this mesh and reports it as the sender, so the file must not outlive
    // the mesh.
    if (on_load_progress_) file->SetOnProgress([this](float fraction) { on_load_progress_(this, fraction); });
    return file;
}

void TGLBaseMesh::ReadMeshStream(const std::string& fileName, std::istream& stream) {
    const std::unique_ptr<TVectorFile> file = NewFileToLoad(fileName, *this);
    // The guard is destroyed before the file, so the changes are released once the load has ended.
    auto held = HeldChanges(Scene());
    file->LoadFromStream(stream);
}

void TGLBaseMesh::LoadMeshStream(const std::string& fileName, std::istream& stream) {
    // Cleared first and set only after the read succeeds, so an empty name or a failed load leaves
    // it empty.
    last_file_name_.clear();
    if (fileName.empty()) return;
    // The list is emptied before the format is looked up, so an unknown extension still leaves the
    // mesh empty.
    meshes_->Clear();
    skeleton_->Clear();
    // The list has just been emptied, so only the flag is reset instead of asking the list to drop
    // its cache.
    material_cache_ready_ = false;
    ReadMeshStream(fileName, stream);
    last_file_name_ = fileName;
    // Scaling comes before centering, so the offset is measured on scaled coordinates: with scale
    // 2 on x, an extent of 1..3 becomes 2..6 and is shifted by −4.
    ApplyAutoScaling();
    ApplyAutoCentering();
    InvalidateGeometry();
}

void TGLBaseMesh::LoadMeshFile(const std::string& fileName) {
    last_file_name_.clear();
    if (fileName.empty()) return;
    const auto stream = OpenFileStream(fileName, fmOpenRead);
    LoadMeshStream(fileName, *stream);
}

void TGLBaseMesh::AddMeshStream(const std::string& fileName, std::istream& stream) {
    if (fileName.empty()) return;
    // The archive reader empties the list it reads into: read into a mesh apart, then move the
    // objects over.
    TGLBaseMesh apart(nullptr);
    TMeshObjectList& added = apart.Meshes();
    const std::unique_ptr<TVectorFile> file = NewFileToLoad(fileName, apart);
    {
        auto held = HeldChanges(Scene());
        // The braces release the held changes before the objects move into this mesh.
        file->LoadFromStream(stream);
    }
    DropMaterialCache();
    for (int i = 0; i < added.Count(); ++i) {
        TMeshObject* object = added.Items(i);
        object->SetOwner(meshes_.get());
        meshes_->Add(object);
    }
    // The base-class Clear is called explicitly and empties the list of objects that now belong to
    // meshes_.
    added.TPersistentObjectList::Clear();
    // After an add, the last file name is the added file.
    last_file_name_ = fileName;
    InvalidateGeometry();
}

void TGLBaseMesh::AddMeshFile(const std::string& fileName) {
    if (fileName.empty()) return;
    const auto stream = OpenFileStream(fileName, fmOpenRead);
    AddMeshStream(fileName, *stream);
}

void TGLBaseMesh::SaveMeshStream(const std::string& fileName, std::ostream& stream) {
    if (fileName.empty()) return;
    // No normals orientation or progress handler is set for a save, only the resource name.
    const std::unique_ptr<TVectorFile> file = FindFormatForFile(fileName).NewFile(this);
    file->SetResourceName(fileName);
    file->SaveToStream(stream);
}

void TGLBaseMesh::SaveMeshFile(const std::string& fileName) {
    if (fileName.empty()) return;
    const std::unique_ptr<TVectorFile> file = FindFormatForFile(fileName).NewFile(this);
    // SaveToFile replaces an existing file only after the whole file is written.
    file->SaveToFile(fileName);
}

// Registers the classes with the class registry during static initialization.
static TClassRegistration registerFreeForm(TGLFreeForm::StaticClass());
static TClassRegistration registerSkeleton(TSkeleton::StaticClass());

} // namespace vantor
