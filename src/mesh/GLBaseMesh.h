#pragma once
// The scene object that draws a list of mesh objects with the materials of a library, and its
// concrete form for static meshes.

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "mesh/GLVectorFileObjects.h"
#include "platform/EnumInfo.h"
#include "scene/SceneObject.h"

namespace vantor {

class TGLMaterialLibrary;
class TVectorFile;

VANTOR_ENUM(TMeshAutoCentering, std::uint8_t, macCenterX, macCenterY, macCenterZ, macUseBarycenter);
using TMeshAutoCenterings = TSet<TMeshAutoCentering>;

VANTOR_ENUM(TMeshNormalsOrientation, std::uint8_t, mnoDefault, mnoInvert);

// The fraction of a mesh file loaded so far (0 to 1; below 0 when unknown).
using TMeshLoadProgressEvent = std::function<void(TObject* sender, float fraction)>;

// The bone data of an animated mesh, owned by its mesh; static meshes keep it empty. Meshes here
// are not animated: it holds the names of the root bones and nothing more.
class TSkeleton : public TPersistentObject {
public:
    VANTOR_CLASS(TSkeleton)
    explicit TSkeleton(TGLBaseMesh* owner = nullptr) : owner_(owner) {}

    TGLBaseMesh* Owner() const { return owner_; }
    std::vector<std::string>& RootBones() { return root_bones_; }
    const std::vector<std::string>& RootBones() const { return root_bones_; }
    void Clear() { root_bones_.clear(); }

    void Assign(const TPersistent* source) override;

private:
    TGLBaseMesh* owner_;
    std::vector<std::string> root_bones_;
};

class TGLBaseMesh : public TVantorObject {
public:
    VANTOR_CLASS(TGLBaseMesh)

    explicit TGLBaseMesh(TComponent* owner);
    ~TGLBaseMesh() override;

    TMeshObjectList& Meshes() const { return *meshes_; }
    TSkeleton& SkeletonData() const { return *skeleton_; }
    // Whether an animated mesh draws its skeleton over itself.
    bool OverlaySkeleton() const { return overlay_skeleton_; }
    void SetOverlaySkeleton(bool value) { overlay_skeleton_ = value; }
    // Whether loading goes on when a texture that a mesh file names cannot be found.
    bool IgnoreMissingTextures() const { return ignore_missing_textures_; }
    void SetIgnoreMissingTextures(bool value) { ignore_missing_textures_ = value; }
    TGLMaterialLibrary* MaterialLibrary() const { return material_library_; }
    void SetMaterialLibrary(TGLMaterialLibrary* value);
    TGLMaterialLibrary* LightmapLibrary() const { return lightmap_library_; }
    void SetLightmapLibrary(TGLMaterialLibrary* value);
    bool UseMeshMaterials() const { return use_mesh_materials_; }
    void SetUseMeshMaterials(bool value);
    TMeshNormalsOrientation NormalsOrientation() const { return normals_orientation_; }
    void SetNormalsOrientation(TMeshNormalsOrientation value);
    TMeshAutoCenterings AutoCentering() const { return auto_centering_; }
    void SetAutoCentering(TMeshAutoCenterings value) { auto_centering_ = value; }
    TGLCoordinates* AutoScaling() const { return auto_scaling_.get(); }
    void SetAutoScaling(const TGLCoordinates& value);
    const std::string& LastFileName() const { return last_file_name_; }
    // Told how far a mesh file being loaded or added has come, where its format can tell.
    const TMeshLoadProgressEvent& OnLoadProgress() const { return on_load_progress_; }
    void SetOnLoadProgress(TMeshLoadProgressEvent handler) { on_load_progress_ = std::move(handler); }
    bool MaterialCacheReady() const { return material_cache_ready_; }

    void Assign(const TPersistent* source) override;
    void Notification(TComponent* component, TOperation operation) override;
    void ReleaseList() override;

    void PrepareMaterialCache();
    void DropMaterialCache();
    void ReadyMaterials(TRenderContextInfo& rci);
    void EmitGeometry(TRenderContextInfo& rci) override;
    void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void InvalidateGeometry() override;

    TVec4 HalfExtentsUnscaled() const override;
    void MeshBounds(TVec3& min, TVec3& max) const;
    TVec3 VertexCentroid() const;
    void ApplyAutoCentering();
    void ApplyAutoScaling();
    bool IntersectRay(const TVec4& start, const TVec4& direction, TVec4* point = nullptr,
                      TVec4* normal = nullptr) override;

    void LoadMeshFile(const std::string& fileName);
    void LoadMeshStream(const std::string& fileName, std::istream& stream);
    void AddMeshFile(const std::string& fileName);
    void AddMeshStream(const std::string& fileName, std::istream& stream);
    void SaveMeshFile(const std::string& fileName);
    void SaveMeshStream(const std::string& fileName, std::ostream& stream);

private:
    // A file object of the format for fileName that loads into target for this mesh.
    std::unique_ptr<TVectorFile> NewFileToLoad(const std::string& fileName, TGLBaseMesh& target);
    void ReadMeshStream(const std::string& fileName, std::istream& stream);
    void SetLibrary(TGLMaterialLibrary*& field, TGLMaterialLibrary* value);

    TMeshNormalsOrientation normals_orientation_ = mnoDefault;
    TGLMaterialLibrary* material_library_ = nullptr;
    TGLMaterialLibrary* lightmap_library_ = nullptr;
    mutable TVec4 half_extents_cache_{-1, 0, 0, 0};
    bool use_mesh_materials_ = true;
    bool overlay_skeleton_ = false;
    bool ignore_missing_textures_ = false;
    TMeshAutoCenterings auto_centering_;
    std::unique_ptr<TGLCoordinates> auto_scaling_;
    bool material_cache_ready_ = false;
    std::string last_file_name_;
    TMeshLoadProgressEvent on_load_progress_;
    std::unique_ptr<TMeshObjectList> meshes_;
    std::unique_ptr<TSkeleton> skeleton_;
};

class TGLFreeForm : public TGLBaseMesh {
public:
    VANTOR_CLASS(TGLFreeForm)
    using TGLBaseMesh::TGLBaseMesh;

    // The mesh file shown, as its forms name it: the one last loaded (LastFileName). Setting it
    // loads the file (an empty name only clears the name). While a form is read the file is
    // loaded once the form is, so that the material library the form names gets its materials.
    const std::string& FileName() const { return loading_ ? pending_file_name_ : LastFileName(); }
    void SetFileName(const std::string& value);
    void Loaded() override;

private:
    bool loading_ = false;
    std::string pending_file_name_;
};

} // namespace vantor
