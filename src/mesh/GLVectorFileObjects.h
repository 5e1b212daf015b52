#pragma once
// Mesh objects and their face groups: the geometry that mesh scene objects draw, how each part
// draws itself, how its faces become plain triangle lists and how it archives itself.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lists/PersistentClasses.h"
#include "lists/VectorLists.h"
#include "platform/Sets.h"
#include "scene/RenderContextInfo.h"

namespace vantor {

inline constexpr const char* kVectorFileObjectsUnit = "GLVectorFileObjects";

class TGLBaseMesh;
class TGLLibMaterial;
class TMeshObjectList;
class TFaceGroups;
class TMeshObject;

enum TMeshLayout : std::uint8_t { mlTriangles, mlTriangleStrip, mlFaceGroups };

// Points and lines hold no triangles: they are drawn (and so picked), but ray hits and triangle
// lists pass over them.
enum TFacePrimitive : std::uint8_t { fpTriangles, fpTriangleStrip, fpFlatTriangles, fpTriangleFan, fpQuads, fpPoints, fpLines };

enum TMeshRenderOption : std::uint8_t { mroGroupByMaterial };
using TMeshRenderOptions = TSet<TMeshRenderOption>;

// Name, vertices and normals: what every kind of mesh object has.
class TBaseMeshObject : public TPersistentObject {
public:
    VANTOR_CLASS(TBaseMeshObject)

    TBaseMeshObject();
    ~TBaseMeshObject() override;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value) { name_ = value; }
    TAffineVectorList& Vertices() const { return *vertices_; }
    TAffineVectorList& Normals() const { return *normals_; }
    void SetVertices(const TAffineVectorList& list) { vertices_->Assign(&list); }
    void SetNormals(const TAffineVectorList& list) { normals_->Assign(&list); }
    bool Visible() const { return visible_; }
    void SetVisible(bool value) { visible_ = value; }

    void WriteArchive(TVirtualWriter* writer) const override;
    void ReadArchive(TVirtualReader* reader) override;

    void AddToBarycenter(TVec3& sum, int& count) const;
    virtual void Clear();
    void TranslateVertices(const TVec3& delta);
    // A copy of the vertices when they form whole triangles, else an empty list; normalsOut (when
    // given) then becomes a copy of the normals.
    virtual std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList* normalsOut = nullptr) const;

private:
    std::string name_;
    std::unique_ptr<TAffineVectorList> vertices_;
    std::unique_ptr<TAffineVectorList> normals_;
    bool visible_ = true;
};

// A mesh object: vertex data drawn as triangles or one strip, or through its face groups.
class TMeshObject : public TBaseMeshObject {
public:
    VANTOR_CLASS(TMeshObject)

    TMeshObject();
    // Created into owner (when given), which it leaves again when destroyed.
    static TMeshObject* CreateInList(TMeshObjectList* owner);
    ~TMeshObject() override;

    TMeshObjectList* Owner() const { return owner_; }
    void SetOwner(TMeshObjectList* owner) { owner_ = owner; }
    TAffineVectorList& TexCoords() const { return *tex_coords_; }
    TTexPointList& LightmapCoords() const { return *lightmap_coords_; }
    TVectorList& Colors() const { return *colors_; }
    TFaceGroups& FaceGroups() const { return *face_groups_; }
    TMeshLayout Mode() const { return mode_; }
    void SetMode(TMeshLayout value) { mode_ = value; }
    TMeshRenderOptions RenderOptions() const { return render_options_; }
    void SetRenderOptions(TMeshRenderOptions value) { render_options_ = value; }
    int BinormalUnit() const { return binormal_unit_; }
    void SetBinormalUnit(int value);
    int TangentUnit() const { return tangent_unit_; }
    void SetTangentUnit(int value);
    // The texture coordinates of unit i, created (with every unit below it) on demand.
    TVectorList& UnitTexCoords(int unit);
    int UnitTexCoordsCount() const { return static_cast<int>(unit_tex_coords_.size()); }

    // Drawing state of one Emit.
    bool ArraysBound() const { return arrays_bound_; }
    bool LightmapUnitOn() const { return lightmap_unit_on_; }
    int LastLightmapIndex() const { return last_lightmap_index_; }
    void SetLastLightmapIndex(int value) { last_lightmap_index_ = value; }

    void WriteArchive(TVirtualWriter* writer) const override;
    void ReadArchive(TVirtualReader* reader) override;

    void Clear() override;
    std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList* normalsOut = nullptr) const override;
    std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList* texOut, TAffineVectorList* normalsOut) const;
    int CountTriangles() const;
    void Bounds(TVec3& min, TVec3& max) const;
    virtual bool BoxContains(const TVec3& p) const;
    void GeometryChanged();

    virtual void ReadyMaterials(TRenderContextInfo& rci);
    virtual void Emit(TRenderContextInfo& rci);

    void BindArrays(TRenderContextInfo& rci, bool forced);
    void UnbindArrays(TRenderContextInfo& rci);
    void EnableLightmapUnit();
    void DisableLightmapUnit();

private:
    void EmitImmediate(int primitive);

    TMeshObjectList* owner_ = nullptr;
    std::unique_ptr<TAffineVectorList> tex_coords_;
    std::unique_ptr<TTexPointList> lightmap_coords_;
    std::unique_ptr<TVectorList> colors_;
    std::unique_ptr<TFaceGroups> face_groups_;
    TMeshLayout mode_ = mlTriangles;
    TMeshRenderOptions render_options_;
    bool arrays_bound_ = false;
    bool lightmap_unit_on_ = false;
    bool arrays_locked_ = false;
    int last_lightmap_index_ = -1;
    std::vector<std::unique_ptr<TVectorList>> unit_tex_coords_;
    int binormal_unit_ = 2;
    int tangent_unit_ = 1;
    int last_tex_mapping_ = 0;
};

// The mesh objects of a mesh scene object; owns them.
class TMeshObjectList : public TPersistentObjectList {
public:
    VANTOR_CLASS(TMeshObjectList)

    explicit TMeshObjectList(TGLBaseMesh* owner = nullptr) : owner_(owner) {}
    ~TMeshObjectList() override;

    TGLBaseMesh* Owner() const { return owner_; }
    TMeshObject* Items(int index) const { return static_cast<TMeshObject*>(TPersistentObjectList::Items(index)); }

    void ReadyMaterials(TRenderContextInfo& rci);
    void Emit(TRenderContextInfo& rci);
    void PrepareMaterialCache(class TGLMaterialLibrary* library);
    void DropMaterialCache();
    void Clear() override;
    void FreeItemsAndClear() override { Clear(); }
    void Bounds(TVec3& min, TVec3& max) const;
    void TranslateAll(const TVec3& delta);
    std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList* texOut = nullptr,
                                                        TAffineVectorList* normalsOut = nullptr) const;
    void GeometryChanged();

    void ReadArchive(TVirtualReader* reader) override;

protected:
    void ItemCreatedByReader(TPersistentObject* object) override;

private:
    TGLBaseMesh* owner_;
};

// How the entries of a face group reach the lists of its mesh object: entry i is a corner of the
// group's primitives with vertex Vertices[i], normal Normals[i] and texture coordinate
// TexCoords[i] of the mesh object, or OwnTexCoords[i] when the group holds its own texture
// coordinates (TexCoords is then none). Vertices is none for a group without indexed corners.
struct TFaceCorners {
    TFacePrimitive Mode = fpTriangles;
    const TIntegerList* Vertices = nullptr;
    const TIntegerList* Normals = nullptr;
    const TIntegerList* TexCoords = nullptr;
    const TAffineVectorList* OwnTexCoords = nullptr;
};

// The positions within an index list of n entries, three per triangle, that the primitive forms
// (every other strip triangle turned so that all keep one winding; none for points and lines).
std::vector<int> TrianglePositions(TFacePrimitive mode, int n);

class TFaceGroup : public TPersistentObject {
public:
    VANTOR_CLASS(TFaceGroup)

    TFaceGroup() = default;
    ~TFaceGroup() override;

    TFaceGroups* Owner() const { return owner_; }
    void SetOwner(TFaceGroups* owner) { owner_ = owner; }
    const std::string& MaterialName() const { return material_name_; }
    void SetMaterialName(const std::string& value) { material_name_ = value; }
    TGLLibMaterial* LinkedLibMaterial() const { return linked_lib_material_; }
    void SetLinkedLibMaterial(TGLLibMaterial* value) { linked_lib_material_ = value; }
    int LightmapIndex() const { return lightmap_index_; }
    void SetLightmapIndex(int value) { lightmap_index_ = value; }
    std::uint32_t RenderPassId() const { return render_pass_id_; }
    void SetRenderPassId(std::uint32_t value) { render_pass_id_ = value; }
    // The mesh object whose face group list holds this group, or none.
    TMeshObject* MeshObject() const;

    void WriteArchive(TVirtualWriter* writer) const override;
    void ReadArchive(TVirtualReader* reader) override;

    virtual void Emit(TRenderContextInfo& rci) = 0;
    virtual TFaceCorners Corners() const { return {}; }
    // Appends the corners of the group's triangles: positions, texture coordinates and normals
    // (zeros where the mesh object has none).
    void CollectTriangles(TAffineVectorList* vertsOut, TAffineVectorList* texOut, TAffineVectorList* normalsOut) const;
    virtual int CountTriangles() const = 0;
    virtual void ReverseWinding() {}
    virtual void GeometryChanged() {}
    void ApplyLightmap(TRenderContextInfo& rci);

    // Whether every index of this group lies within the lists of mesh object m that it indexes.
    virtual bool IndicesWithin(const TMeshObject& m) const = 0;

private:
    TFaceGroups* owner_ = nullptr;
    std::string material_name_;
    TGLLibMaterial* linked_lib_material_ = nullptr;
    int lightmap_index_ = -1;
    std::uint32_t render_pass_id_ = 0;
};

// Creates a face group of class T into owner (when given), which it leaves again when destroyed.
template <class T>
T* CreateFaceGroupInList(TFaceGroups* owner);

// Faces given by indices into the mesh object's vertices, drawn from its vertex arrays.
class TFGVertexIndexList : public TFaceGroup {
public:
    VANTOR_CLASS(TFGVertexIndexList)

    TFGVertexIndexList();
    ~TFGVertexIndexList() override;
    static TFGVertexIndexList* CreateInList(TFaceGroups* owner) { return CreateFaceGroupInList<TFGVertexIndexList>(owner); }

    TIntegerList& VertexIndices() const { return *vertex_indices_; }
    TFacePrimitive Mode() const { return mode_; }
    void SetMode(TFacePrimitive value) { mode_ = value; }

    void WriteArchive(TVirtualWriter* writer) const override;
    void ReadArchive(TVirtualReader* reader) override;

    void Emit(TRenderContextInfo& rci) override;
    TFaceCorners Corners() const override;
    int CountTriangles() const override;
    void ReverseWinding() override;
    bool IndicesWithin(const TMeshObject& m) const override;

private:
    std::unique_ptr<TIntegerList> vertex_indices_;
    TFacePrimitive mode_ = fpTriangles;
};

// Faces with separate indices for vertices, normals and texture coordinates, drawn vertex by vertex.
class TFGVertexNormalTexIndexList : public TFGVertexIndexList {
public:
    VANTOR_CLASS(TFGVertexNormalTexIndexList)

    TFGVertexNormalTexIndexList();
    ~TFGVertexNormalTexIndexList() override;
    static TFGVertexNormalTexIndexList* CreateInList(TFaceGroups* owner) {
        return CreateFaceGroupInList<TFGVertexNormalTexIndexList>(owner);
    }

    TIntegerList& NormalIndices() const { return *normal_indices_; }
    TIntegerList& TexCoordIndices() const { return *tex_coord_indices_; }

    void WriteArchive(TVirtualWriter* writer) const override;
    void ReadArchive(TVirtualReader* reader) override;

    void Emit(TRenderContextInfo& rci) override;
    TFaceCorners Corners() const override;
    bool IndicesWithin(const TMeshObject& m) const override;

private:
    // NormalIndices, or VertexIndices when it is empty; TexCoordIndices likewise.
    const TIntegerList& NormalIndicesUsed() const;
    const TIntegerList& TexCoordIndicesUsed() const;

    std::unique_ptr<TIntegerList> normal_indices_;
    std::unique_ptr<TIntegerList> tex_coord_indices_;
};

// Faces given by vertex indices with one texture coordinate of their own per index entry.
class TFGIndexTexCoordList : public TFGVertexIndexList {
public:
    VANTOR_CLASS(TFGIndexTexCoordList)

    TFGIndexTexCoordList();
    ~TFGIndexTexCoordList() override;
    static TFGIndexTexCoordList* CreateInList(TFaceGroups* owner) {
        return CreateFaceGroupInList<TFGIndexTexCoordList>(owner);
    }

    TAffineVectorList& TexCoords() const { return *tex_coords_; }

    void WriteArchive(TVirtualWriter* writer) const override;
    void ReadArchive(TVirtualReader* reader) override;

    void Emit(TRenderContextInfo& rci) override;
    TFaceCorners Corners() const override;
    bool IndicesWithin(const TMeshObject& m) const override;

private:
    std::unique_ptr<TAffineVectorList> tex_coords_;
};

// The face groups of one mesh object; owns them.
class TFaceGroups : public TPersistentObjectList {
public:
    VANTOR_CLASS(TFaceGroups)

    explicit TFaceGroups(TMeshObject* owner = nullptr) : owner_(owner) {}
    ~TFaceGroups() override;

    TMeshObject* Owner() const { return owner_; }
    TFaceGroup* Items(int index) const { return static_cast<TFaceGroup*>(TPersistentObjectList::Items(index)); }

    void Clear() override;
    void FreeItemsAndClear() override { Clear(); }
    void CollectTriangles(TAffineVectorList* vertsOut, TAffineVectorList* texOut,
                          TAffineVectorList* normalsOut) const;

    void ReadArchive(TVirtualReader* reader) override;

protected:
    void ItemCreatedByReader(TPersistentObject* object) override;

private:
    TMeshObject* owner_;
};

template <class T>
T* CreateFaceGroupInList(TFaceGroups* owner) {
    auto group = std::make_unique<T>();
    group->SetOwner(owner);
    if (owner != nullptr) owner->Add(group.get());
    return group.release();
}

} // namespace vantor
