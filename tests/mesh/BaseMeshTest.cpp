/*
 * Checks the free form mesh container: its cached half extents against explicit invalidation, auto
 * centering and scaling of vertices, ray picking of the nearest triangle, material links through a
 * library, and native mesh files. Each test builds geometry with AddTriangles, which puts mesh
 * objects straight into the form's own list, so the tests never delete them. Where two mesh lists
 * must hold the same data, their archives are compared as strings. Changes that must reach cached
 * values are followed by InvalidateGeometry or PrepareMaterialCache before the check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "materials/GLMaterialLibrary.h"
#include "mesh/ApplicationFileIO.h"
#include "mesh/GLBaseMesh.h"
#include "support/TempPath.h"

using namespace vantor;

namespace {

// A mesh object of plain triangles with the given corners, in the free form's list.
TMeshObject* AddTriangles(TGLFreeForm& form, std::initializer_list<TVec3> corners) {
    // CreateInList adds the new mesh object to the form's mesh list; nothing here deletes it
    // later.
    TMeshObject* m = TMeshObject::CreateInList(&form.Meshes());
    for (const TVec3& v : corners) m->Vertices().Add(v);
    return m;
}

} // namespace

TEST(FreeFormTest, ExtentsFollowGeometryChanges) {
    TGLFreeForm form(nullptr);
    // With no vertices at all, each tested axis is expected to report 1e30.
    EXPECT_EQ(form.HalfExtentsUnscaled().x, 1e30f);
    EXPECT_EQ(form.HalfExtentsUnscaled().z, 1e30f);
    TMeshObject* m = AddTriangles(form, {{-3, 1, 0}, {2, -4, 0}, {0, 0, 5}});
    // The half extents are the largest absolute coordinate on each axis, not half of each span: x
    // from -3 and 2 gives 3, y from 1 and -4 gives 4, z from 5 gives 5.
    form.InvalidateGeometry();
    const TVec4 h = form.HalfExtentsUnscaled();
    EXPECT_EQ(h.x, 3);
    EXPECT_EQ(h.y, 4);
    EXPECT_EQ(h.z, 5);
    m->Vertices().Add(0, 9, 0);
    EXPECT_EQ(form.HalfExtentsUnscaled().y, 4);  // cached until the geometry is said to change
    form.InvalidateGeometry();
    // Only after invalidation does the vertex at y = 9 replace the cached 4.
    EXPECT_EQ(form.HalfExtentsUnscaled().y, 9);
}

TEST(FreeFormTest, AutoCenteringAndScaling) {
    TGLFreeForm form(nullptr);
    TMeshObject* m = AddTriangles(form, {{2, 1, 7}, {6, 3, 8}, {4, 5, 9}});
    // Only x is centered: x runs 2 to 6, so a shift of 4 gives -2, 2 and 0, while y and z keep
    // their values.
    form.SetAutoCentering({macCenterX});
    form.ApplyAutoCentering();
    EXPECT_EQ(m->Vertices()[0].x, -2);
    EXPECT_EQ(m->Vertices()[1].x, 2);
    EXPECT_EQ(m->Vertices()[0].y, 1);
    EXPECT_EQ(m->Vertices()[2].z, 9);

    const std::string before = m->Vertices().SaveArchiveToString();
    // The default scaling leaves every vertex as it was, byte for byte in the archive.
    form.ApplyAutoScaling();
    EXPECT_EQ(m->Vertices().SaveArchiveToString(), before);
    form.AutoScaling()->SetValue(TVec4{2, 1, 1, 1});
    form.ApplyAutoScaling();
    // A factor of 2 on x takes the centered x of 2 to 4.
    EXPECT_EQ(m->Vertices()[1].x, 4);

    form.SetAutoCentering({macUseBarycenter});
    // Barycenter centering moves the mean of the vertices to the origin on every axis.
    form.ApplyAutoCentering();
    const TVec3 c = form.VertexCentroid();
    EXPECT_NEAR(c.x, 0, 1e-6);
    EXPECT_NEAR(c.y, 0, 1e-6);
    EXPECT_NEAR(c.z, 0, 1e-6);
}

TEST(FreeFormTest, IntersectRayFindsNearestTriangle) {
    TGLFreeForm form(nullptr);
    // Two parallel triangles at z = 2 and z = 1; a ray from z = 5 going down meets the one at 2
    // first.
    AddTriangles(form, {{-1, -1, 2}, {1, -1, 2}, {0, 1, 2}, {-1, -1, 1}, {1, -1, 1}, {0, 1, 1}});
    TVec4 point, normal;
    ASSERT_TRUE(form.IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}, &point, &normal));
    EXPECT_FLOAT_EQ(point.z, 2);
    EXPECT_GT(normal.z, 0);
    // Inverting the normals orientation flips the normal reported at the same hit.
    form.SetNormalsOrientation(mnoInvert);
    ASSERT_TRUE(form.IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}, &point, &normal));
    EXPECT_LT(normal.z, 0);
    // A ray at x = y = 5 misses both triangles; the point and normal outputs may be left out.
    EXPECT_FALSE(form.IntersectRay({5, 5, 5, 1}, {0, 0, -1, 0}));
}

TEST(FreeFormTest, LibraryReferences) {
    TComponent owner(nullptr);
    auto* library = new TGLMaterialLibrary(&owner);
    TGLFreeForm form(nullptr);
    form.SetMaterialLibrary(library);
    // An empty corner list gives a mesh object with no vertices, used here only to carry a face
    // group.
    TMeshObject* m = AddTriangles(form, {});
    auto* group = TFGVertexIndexList::CreateInList(&m->FaceGroups());
    // The name is set before the library holds such a material; the link is made when the cache is
    // prepared after the material exists.
    group->SetMaterialName("stone");
    library->Materials()->Add()->SetName("stone");
    form.PrepareMaterialCache();
    EXPECT_EQ(group->LinkedLibMaterial(), library->FindMaterial("stone"));
    form.SetMaterialLibrary(library);  // the same library: the cache stays
    EXPECT_TRUE(form.MaterialCacheReady());
    // Destroying the library is expected to clear both the form's reference and the face group's
    // link, so neither is left pointing at freed memory.
    delete library;
    EXPECT_EQ(form.MaterialLibrary(), nullptr);
    EXPECT_EQ(group->LinkedLibMaterial(), nullptr);
}

TEST(FreeFormTest, MeshFilesSaveLoadAndFail) {
    const std::string name = test::TempPath("free_form.vtrm").string();
    TGLFreeForm source(nullptr);
    TMeshObject* m = AddTriangles(source, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // In face group mode the triangle comes from the group's indices 0, 1, 2.
    m->SetMode(mlFaceGroups);
    TFGVertexIndexList::CreateInList(&m->FaceGroups())->VertexIndices().Add3(0, 1, 2);
    source.SaveMeshFile(name);

    TGLFreeForm loaded(nullptr);
    loaded.LoadMeshFile(name);
    EXPECT_EQ(loaded.LastFileName(), name);
    EXPECT_EQ(loaded.Meshes().SaveArchiveToString(), source.Meshes().SaveArchiveToString());
    // AddMeshFile appends to the loaded meshes instead of replacing them, and the added mesh
    // belongs to the same list.
    loaded.AddMeshFile(name);
    EXPECT_EQ(loaded.Meshes().Count(), 2);
    EXPECT_EQ(loaded.Meshes().Items(1)->Owner(), &loaded.Meshes());

    loaded.SkeletonData().RootBones() = {"hip"};
    // The bone set just before must not survive a load.
    loaded.LoadMeshFile(name);  // loading starts from an empty skeleton
    EXPECT_TRUE(loaded.SkeletonData().RootBones().empty());
    std::filesystem::remove(name);

    // Once the file is removed, loading it raises EFOpenError.
    EXPECT_THROW(loaded.LoadMeshFile(name), EFOpenError);
    std::istringstream junk("junk");
    EXPECT_THROW(loaded.LoadMeshStream("model.abc", junk), EInvalidVectorFile);
    // A failed load still leaves no meshes and clears the last file name.
    EXPECT_EQ(loaded.Meshes().Count(), 0);
    EXPECT_EQ(loaded.LastFileName(), "");
    // The first 20 characters of an archive cut it short, which the archive reader reports as
    // EFilerError.
    std::istringstream broken(source.Meshes().SaveArchiveToString().substr(0, 20));
    EXPECT_THROW(loaded.LoadMeshStream("x.vtrm", broken), EFilerError);
    EXPECT_EQ(loaded.Meshes().Count(), 0);
}

TEST(FreeFormTest, CreatedByNameAndAssigned) {
    TComponent owner(nullptr);
    // The class is created by its registered name with a component as owner; the test keeps only
    // the cast pointer.
    auto* form = dynamic_cast<TGLFreeForm*>(FindClass("TGLFreeForm").Create(&owner));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->UseMeshMaterials());
    EXPECT_TRUE(form->Traits().Contains(otAltersState));
    EXPECT_FALSE(form->OverlaySkeleton());
    EXPECT_FALSE(form->IgnoreMissingTextures());
    EXPECT_EQ(form->SkeletonData().Owner(), form);
    AddTriangles(*form, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    form->SetAutoCentering({macCenterY});
    form->SetOverlaySkeleton(true);
    form->SetIgnoreMissingTextures(true);
    form->SkeletonData().RootBones() = {"hip"};

    TGLFreeForm copy(nullptr);
    copy.SkeletonData().RootBones() = {"old", "bones"};
    // Assign replaces the target's own root bones and copies the meshes as new objects owned by
    // the copy's list, while the skeleton stays owned by the copy.
    copy.Assign(form);
    EXPECT_TRUE(copy.AutoCentering().Contains(macCenterY));
    EXPECT_TRUE(copy.OverlaySkeleton());
    EXPECT_TRUE(copy.IgnoreMissingTextures());
    EXPECT_EQ(copy.SkeletonData().RootBones(), std::vector<std::string>{"hip"});
    EXPECT_EQ(copy.SkeletonData().Owner(), &copy);
    ASSERT_EQ(copy.Meshes().Count(), 1);
    EXPECT_NE(copy.Meshes().Items(0), form->Meshes().Items(0));
    EXPECT_EQ(copy.Meshes().Items(0)->Owner(), &copy.Meshes());
    EXPECT_EQ(copy.Meshes().SaveArchiveToString(), form->Meshes().SaveArchiveToString());
}
