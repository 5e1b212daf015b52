/*
 * Checks the mesh layer end to end: how face groups count triangles, how the mesh utilities merge,
 * compact and average vertex data, how mesh objects collect triangles in each layout, and how mesh
 * lists own and free their objects. It also checks that archives round-trip byte for byte and that
 * bad archives are refused. The V and ExpectVec helpers build and compare vectors throughout.
 * FillList builds one list that fills every archived part, and both the round-trip test and the
 * truncation loop reuse it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "lists/PersistentClasses.h"
#include "math/Exceptions.h"
#include "mesh/GLVectorFileObjects.h"
#include "mesh/MeshUtils.h"

using namespace vantor;

namespace {

TVec3 V(float x, float y, float z) { return {x, y, z}; }

// EXPECT_FLOAT_EQ allows a few units in the last place, so normals produced by division still
// match exact expected components.
void ExpectVec(const TVec3& a, const TVec3& b) {
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
}

} // namespace

TEST(FaceGroupTest, CountTrianglesByPrimitive) {
    struct Row { TFacePrimitive mode; int n; int expected; };
    // Rows give mode, index count and triangles: a strip of 5 gives 5-2=3, quads of 8 give 2 quads
    // = 4, flat triangles of 7 give 7/3 = 2, a fan of 6 gives 6-2=4, and 2 indices are too few for
    // any mode.
    for (const Row& r : {Row{fpTriangleStrip, 5, 3}, Row{fpQuads, 8, 4}, Row{fpTriangles, 2, 0},
                         Row{fpTriangleFan, 2, 0}, Row{fpFlatTriangles, 7, 2}, Row{fpTriangleFan, 6, 4}}) {
        TFGVertexIndexList g;
        g.SetMode(r.mode);
        g.VertexIndices().AddSeries(0, 1, r.n);
        // Printing mode and count identifies which table row failed.
        EXPECT_EQ(g.CountTriangles(), r.expected) << int(r.mode) << " " << r.n;
    }
}

TEST(MeshUtilsTest, MergeTellsVerticesApartByEveryBitAndByTheirCompanionLists) {
    auto merged = [](const TAffineVectorList& v, const TAffineVectorList* list2 = nullptr) {
        auto idx = MergeVertexIndices(v, list2);
        return std::vector<int>(idx->List(), idx->List() + idx->Count());
    };
    TAffineVectorList verts, uv;
    // -0.0f compares equal to 0.0f as a float but differs in its sign bit, so a bitwise merge must
    // keep it separate.
    for (const TVec3& v : {V(0, 0, 0), V(-0.0f, 0, 0), V(0, 0, 0), V(0, 0, 0)}) verts.Add(v);
    for (const TVec3& t : {V(0, 0, 0), V(0, 0, 0), V(1, 0, 0), V(1, 0, 0)}) uv.Add(t);
    // Each vertex maps to the index of the first bitwise-identical vertex, so the zeros at 2 and 3
    // reuse 0 while -0 keeps 1.
    EXPECT_EQ(merged(verts), (std::vector<int>{0, 1, 0, 0}));
    // With the companion list, vertices 2 and 3 carry (1,0,0) instead of vertex 0's (0,0,0), so
    // they form a new group at 2 and vertex 3 points back to 2.
    EXPECT_EQ(merged(verts, &uv), (std::vector<int>{0, 1, 2, 2}));

    // A dense grid seen twice: every point of the second pass finds its first.
    TAffineVectorList grid;
    // The 100 by 100 grid with 0.01 spacing is added twice, so the nearby but distinct points must
    // stay apart while each second-pass point k merges with k-10000.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 100; ++j) grid.Add(float(i) / 100, float(j) / 100, 0.5f);
    std::vector<int> expected(20000);
    for (int k = 0; k < 20000; ++k) expected[k] = k % 10000;
    EXPECT_EQ(merged(grid), expected);
}

TEST(MeshUtilsTest, StripMergeCompactAndNormals) {
    const TVec3 a = V(0, 0, 0), b = V(1, 0, 0), c = V(0, 1, 0), d = V(1, 1, 0);
    TAffineVectorList strip, out;
    for (const TVec3& v : {a, b, c, d}) strip.Add(v);
    // Strip a,b,c,d yields triangles a,b,c and d,c,b; the second reverses b,c,d so both faces stay
    // counterclockwise in the xy plane.
    StripToTriangles(strip, out);
    ASSERT_EQ(out.Count(), 6);
    const TVec3 expected[] = {a, b, c, d, c, b};
    for (int i = 0; i < 6; ++i) ExpectVec(out[i], expected[i]);

    TAffineVectorList verts;
    for (const TVec3& v : {a, b, a, c, b}) verts.Add(v);
    auto idx = MergeVertexIndices(verts);
    // Merged indices still point into the uncompacted list, so c keeps its original index 3.
    EXPECT_EQ(std::vector<int>(idx->List(), idx->List() + idx->Count()), (std::vector<int>{0, 1, 0, 3, 1}));
    // Compaction drops the duplicate entries and renumbers the indices, leaving a,b,c with c moved
    // from 3 to 2.
    CompactVertices(verts, *idx);
    ASSERT_EQ(verts.Count(), 3);
    ExpectVec(verts[2], c);
    EXPECT_EQ(std::vector<int>(idx->List(), idx->List() + idx->Count()), (std::vector<int>{0, 1, 0, 2, 1}));

    // One triangle plus an unused vertex: the unit normal at each corner, zero for the unused one.
    TAffineVectorList tri;
    for (const TVec3& v : {a, b, c, d}) tri.Add(v);
    TIntegerList ti;
    ti.Add3(0, 1, 2);
    // One normal comes back per vertex: triangle a,b,c is counterclockwise in z=0, so its corners
    // get +z, while d, which no triangle uses, gets the zero vector.
    auto normals = AverageNormals(tri, ti);
    ASSERT_EQ(normals->Count(), 4);
    for (int i = 0; i < 3; ++i) ExpectVec((*normals)[i], V(0, 0, 1));
    ExpectVec((*normals)[3], V(0, 0, 0));
}

// A fan centre shared by 256 flat triangles (more than a byte can count) keeps its normal.
TEST(MeshUtilsTest, AverageNormalsOfAVertexSharedByManyTriangles) {
    TAffineVectorList fan;
    fan.Add(V(0, 0, 0));
    const int rim = 256;
    for (int i = 0; i < rim; ++i) {
        // Rim point i sits at angle 2π·i/256 on the unit circle.
        const float angle = 6.2831853f * float(i) / float(rim);
        fan.Add(V(std::cos(angle), std::sin(angle), 0));
    }
    TIntegerList indices;
    // Triangle i joins the centre to rim points i and i+1, and the modulo closes the fan by
    // pairing the last rim point with the first.
    for (int i = 0; i < rim; ++i) indices.Add3(0, 1 + i, 1 + (i + 1) % rim);
    auto normals = AverageNormals(fan, indices);
    // The centre averages 256 coplanar faces and must still come out as unit +z; rim vertex 1
    // shares two faces.
    ExpectVec((*normals)[0], V(0, 0, 1));
    ExpectVec((*normals)[1], V(0, 0, 1));
}

// Empty normal or texture-coordinate indices fall back to the vertex indices, as drawing does.
TEST(MeshObjectTest, VertexNormalTexGroupCollectsThroughVertexIndicesWhenItsOwnAreEmpty) {
    // Normals (0,0,i) and texcoords (i,1,0) encode the vertex index, so each collected value shows
    // which index was used.
    TMeshObject m;
    for (int i = 0; i < 4; ++i) {
        m.Vertices().Add(V(float(i), 0, 0));
        m.Normals().Add(V(0, 0, float(i)));
        m.TexCoords().Add(V(float(i), 1, 0));
    }
    m.SetMode(mlFaceGroups);
    auto* g = TFGVertexNormalTexIndexList::CreateInList(&m.FaceGroups());
    g->VertexIndices().Add3(3, 1, 2);
    TAffineVectorList verts, tex, normals;
    m.FaceGroups().CollectTriangles(&verts, &tex, &normals);
    ASSERT_EQ(normals.Count(), 3);
    ASSERT_EQ(tex.Count(), 3);
    // The first corner uses vertex index 3, so its normal is (0,0,3); collection copies normals
    // without normalizing them.
    ExpectVec(normals[0], V(0, 0, 3));
    // The third corner uses vertex index 2, giving texcoord (2,1,0).
    ExpectVec(tex[2], V(2, 1, 0));
    // Given indices still win over the vertex indices.
    g->NormalIndices().Add3(0, 0, 0);
    normals.Clear();
    // Null outputs skip vertices and texcoords; only normals are gathered.
    m.FaceGroups().CollectTriangles(nullptr, nullptr, &normals);
    ExpectVec(normals[0], V(0, 0, 0));
}

// Each mesh class an object list can hold is found again by name when the list is read back.
TEST(MeshObjectTest, MeshClassesReadBackFromAnObjectList) {
    // All seven mesh-related classes are tried, each saved alone inside a generic persistent list.
    for (const TClassInfo* cls : {&TBaseMeshObject::StaticClass(), &TMeshObject::StaticClass(),
                                  &TMeshObjectList::StaticClass(), &TFaceGroups::StaticClass(),
                                  &TFGVertexIndexList::StaticClass(), &TFGVertexNormalTexIndexList::StaticClass(),
                                  &TFGIndexTexCoordList::StaticClass()}) {
        SCOPED_TRACE(cls->Name());
        TPersistentObjectList list;
        // Each instance is created without an owner and is then held by the list.
        list.Add(static_cast<TPersistentObject*>(cls->Create(nullptr)));
        TPersistentObjectList back;
        EXPECT_NO_THROW(back.LoadArchiveFromString(list.SaveArchiveToString()));
        // Indexing only when one item came back keeps a failed load from reading an empty list.
        if (back.Count() == 1) {
            // Class identity is checked by the address of its class info.
            EXPECT_EQ(&back.Items(0)->ClassType(), cls);
        }
        back.FreeItemsAndClear();
        list.FreeItemsAndClear();
    }
}

TEST(MeshObjectTest, CollectTrianglesByLayout) {
    TMeshObject m;
    for (int i = 0; i < 7; ++i) m.Vertices().Add(float(i), 0, 0);
    // In the default mode, 7 vertices count as 7/3 = 2 triangles, yet collection yields nothing.
    EXPECT_EQ(m.CollectTriangles()->Count(), 0);
    EXPECT_EQ(m.CountTriangles(), 2);
    m.SetMode(mlTriangleStrip);
    // As a strip, 7 vertices give 7-2 = 5 triangles, which collect to 15 vertices.
    EXPECT_EQ(m.CountTriangles(), 5);
    EXPECT_EQ(m.CollectTriangles()->Count(), 15);

    // Two face groups without texture coordinates: texOut stays parallel to the vertices.
    m.SetMode(mlFaceGroups);
    auto* quads = TFGVertexIndexList::CreateInList(&m.FaceGroups());
    quads->SetMode(fpQuads);
    // Quad 0,1,2,3 splits into triangles 0,1,2 and 0,2,3.
    quads->VertexIndices().Add2(0, 1);
    quads->VertexIndices().Add2(2, 3);
    auto* fan = TFGVertexIndexList::CreateInList(&m.FaceGroups());
    fan->SetMode(fpTriangleFan);
    // Fan 6,5,4,3 splits into 6,5,4 and 6,4,3.
    fan->VertexIndices().Add3(6, 5, 4);
    fan->VertexIndices().Add(3);
    TAffineVectorList tex;
    auto verts = m.CollectTriangles(&tex, nullptr);
    ASSERT_EQ(verts->Count(), 12);
    // Without texcoords, tex still gets one entry per collected vertex, so both lists stay
    // index-aligned.
    EXPECT_EQ(tex.Count(), 12);
    const float xs[] = {0, 1, 2, 0, 2, 3, 6, 5, 4, 6, 4, 3};
    for (int i = 0; i < 12; ++i) EXPECT_EQ((*verts)[i].x, xs[i]) << i;
    // The face groups hold 2 quad triangles plus 2 fan triangles.
    EXPECT_EQ(m.CountTriangles(), 4);
}

TEST(MeshObjectTest, OwnershipInListsAndGroups) {
    TMeshObjectList list;
    TMeshObject* a = TMeshObject::CreateInList(&list);
    TMeshObject* b = TMeshObject::CreateInList(&list);
    TFGVertexIndexList::CreateInList(&b->FaceGroups());
    auto* g = TFGVertexIndexList::CreateInList(&b->FaceGroups());
    // A group created in a mesh's face groups reports that mesh as its owner.
    EXPECT_EQ(g->MeshObject(), b);
    // Deleting a group removes it from its owner's face groups.
    delete g;
    EXPECT_EQ(b->FaceGroups().Count(), 1);
    // Deleting a mesh object likewise unlinks it from its list.
    delete a;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0), b);
    list.Clear();  // frees b without b touching the list again
    EXPECT_EQ(list.Count(), 0);
}

TEST(MeshObjectTest, UnitsAndBounds) {
    TMeshObject m;
    EXPECT_THROW(m.SetBinormalUnit(-1), EAssertionFailed);
    EXPECT_THROW(m.SetTangentUnit(-1), EAssertionFailed);
    // Asking for unit 2 creates units 0 through 2, giving a count of 3.
    m.UnitTexCoords(2);
    EXPECT_EQ(m.UnitTexCoordsCount(), 3);
    m.Vertices().Add(-1, 0, 2);
    m.Vertices().Add(1, 3, 4);
    // The box spans (-1,0,2) to (1,3,4): (1,3,2) lies on its faces and counts as inside, while
    // y=3.5 is outside.
    EXPECT_TRUE(m.BoxContains(V(1, 3, 2)));
    EXPECT_FALSE(m.BoxContains(V(0, 3.5f, 3)));
    TMeshObjectList empty;
    TVec3 lo, hi;
    // An empty list leaves the bounds at their sentinels, low +1e30 and high -1e30.
    empty.Bounds(lo, hi);
    EXPECT_EQ(lo.x, 1e30f);
    EXPECT_EQ(hi.z, -1e30f);
}

namespace {

// A mesh object list with one of every part filled, for the archive round trip.
void FillList(TMeshObjectList& list) {
    TMeshObject* m = TMeshObject::CreateInList(&list);
    m->SetName("merged");
    for (int i = 0; i < 4; ++i) {
        m->Vertices().Add(float(i), 1, 2);
        m->Normals().Add(0, 0, 1);
        m->Colors().Add(TVec4{1, 0, 0, 1});
        m->TexCoords().Add(0.5f, 0.25f, 0);
        m->LightmapCoords().Add(0.1f, 0.2f);
    }
    m->SetMode(mlFaceGroups);
    m->SetRenderOptions({mroGroupByMaterial});
    // Filling unit 1 makes two texcoord units.
    m->UnitTexCoords(1).Add(TVec4{1, 2, 3, 4});
    m->SetBinormalUnit(5);
    m->SetTangentUnit(6);
    auto* g1 = TFGVertexIndexList::CreateInList(&m->FaceGroups());
    g1->SetMaterialName("stone");
    g1->SetLightmapIndex(3);
    g1->SetMode(fpTriangleStrip);
    g1->VertexIndices().Add3(0, 1, 2);
    auto* g2 = TFGIndexTexCoordList::CreateInList(&m->FaceGroups());
    g2->VertexIndices().Add3(1, 2, 3);
    for (int i = 0; i < 3; ++i) g2->TexCoords().Add(float(i), 0, 0);
    auto* g3 = TFGVertexNormalTexIndexList::CreateInList(&m->FaceGroups());
    g3->VertexIndices().Add3(3, 2, 1);
    g3->NormalIndices().Add3(0, 0, 0);
    // The second mesh is left empty and invisible, so the visibility flag must survive on its own.
    TMeshObject* hidden = TMeshObject::CreateInList(&list);
    hidden->SetVisible(false);
}

} // namespace

TEST(MeshArchiveTest, RoundTripKeepsEverything) {
    TMeshObjectList list;
    FillList(list);
    const std::string data = list.SaveArchiveToString();
    TMeshObjectList back;
    back.LoadArchiveFromString(data);
    // Re-saving the loaded list reproduces the same bytes, which shows every saved field was read
    // back.
    EXPECT_EQ(back.SaveArchiveToString(), data);
    ASSERT_EQ(back.Count(), 2);
    TMeshObject* m = back.Items(0);
    // Loading relinks each mesh object to the list that read it.
    EXPECT_EQ(m->Owner(), &back);
    EXPECT_EQ(m->Name(), "merged");
    EXPECT_EQ(m->Mode(), mlFaceGroups);
    EXPECT_TRUE(m->RenderOptions().Contains(mroGroupByMaterial));
    EXPECT_EQ(m->BinormalUnit(), 5);
    EXPECT_EQ(m->TangentUnit(), 6);
    EXPECT_EQ(m->UnitTexCoordsCount(), 2);
    EXPECT_EQ(m->UnitTexCoords(1)[0].w, 4);
    EXPECT_EQ(m->LightmapCoords()[0].t, 0.2f);
    ASSERT_EQ(m->FaceGroups().Count(), 3);
    auto* g1 = dynamic_cast<TFGVertexIndexList*>(m->FaceGroups().Items(0));
    ASSERT_NE(g1, nullptr);
    EXPECT_EQ(g1->MeshObject(), m);
    EXPECT_EQ(g1->MaterialName(), "stone");
    EXPECT_EQ(g1->LightmapIndex(), 3);
    EXPECT_EQ(g1->Mode(), fpTriangleStrip);
    EXPECT_NE(dynamic_cast<TFGIndexTexCoordList*>(m->FaceGroups().Items(1)), nullptr);
    EXPECT_NE(dynamic_cast<TFGVertexNormalTexIndexList*>(m->FaceGroups().Items(2)), nullptr);
    EXPECT_FALSE(back.Items(1)->Visible());
}

TEST(MeshArchiveTest, BadArchivesAreRefused) {
    TMeshObject m;
    m.Vertices().Add(1, 2, 3);
    std::string data = m.SaveArchiveToString();
    // The mesh object's own version follows the base part; bump it to 3.
    TMeshObject probe;
    TBaseMeshObject base;
    base.Vertices().Add(1, 2, 3);
    // The base object saved with the same vertex gives the byte length of the base part, which is
    // the offset where the mesh object's own data starts.
    const std::size_t at = base.SaveArchiveToString().size();
    // The byte at that offset must be the int8 type tag, so the next byte is the version value.
    ASSERT_EQ(std::uint8_t(data[at]), atInt8);
    data[at + 1] = 3;
    try {
        probe.LoadArchiveFromString(data);
        FAIL();
    } catch (const EFilerException& e) {
        // The error names both the class and the rejected version.
        EXPECT_STREQ(e.what(), "TMeshObject : unknown archive version 3");
    }

    // A face group whose indices reach past the vertices, and a list holding a non-mesh class.
    TMeshObjectList list;
    TMeshObject* owner = TMeshObject::CreateInList(&list);
    owner->Vertices().Add(0, 0, 0);
    // Index 7 points past the single vertex, which must make the load fail.
    TFGVertexIndexList::CreateInList(&owner->FaceGroups())->VertexIndices().Add3(0, 0, 7);
    TMeshObjectList back;
    EXPECT_THROW(back.LoadArchiveFromString(list.SaveArchiveToString()), EFilerException);
    // A failed load leaves the target list empty.
    EXPECT_EQ(back.Count(), 0);

    TPersistentObjectList foreign;
    TAffineVectorList item;
    foreign.Add(&item);
    // A list holding a vector list instead of a mesh object is refused.
    EXPECT_THROW(back.LoadArchiveFromString(foreign.SaveArchiveToString()), EFilerException);
    EXPECT_EQ(back.Count(), 0);

    // Truncated archives raise read errors at every cut.
    TMeshObjectList full;
    FillList(full);
    const std::string whole = full.SaveArchiveToString();
    // Cutting every 7 bytes, starting from the empty string, checks that each partial archive
    // raises a read error.
    for (std::size_t cut = 0; cut < whole.size(); cut += 7)
        EXPECT_THROW(back.LoadArchiveFromString(whole.substr(0, cut)), EFilerError) << cut;
}
