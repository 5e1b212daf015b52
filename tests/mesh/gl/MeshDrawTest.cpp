/*
 * Draws mesh objects onto the MeshCanvas's 32-pixel view, cleared to opaque black, and checks both
 * the pixels and the OpenGL state left behind. Each test fills a TMeshObject's vertex and colour
 * lists, then either adds face groups in mlFaceGroups mode or leaves the mesh in its default mode,
 * and calls Emit with the canvas's render-context info. Pixel (8, 16) lies in the left half and
 * (24, 16) in the right, so a quad over x from -1 to 0 colours only the first. Bad indices must
 * raise EAssertionFailed from Emit without leaving an OpenGL error.
 */
#include <GL/gl.h>

#include <functional>

#include "context/GLState.h"
#include "mesh/GLBaseMesh.h"
#include "mesh/gl/MeshCanvas.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// Adds nothing to MeshCanvas; every test here starts from its fresh context and state cache.
class MeshDraw : public MeshCanvas {};

// A quad over the left half of the view (x from -1 to 0) as four vertices.
void AddLeftHalf(TMeshObject& m, const TVec4& color) {
    // Counter-clockwise seen from +z. Each vertex gets one colour, so the vertex and colour lists
    // always have the same length for the array draw.
    for (const TVec3& v : {TVec3{-1, -1, 0}, TVec3{0, -1, 0}, TVec3{0, 1, 0}, TVec3{-1, 1, 0}}) {
        m.Vertices().Add(v);
        m.Colors().Add(color);
    }
}

} // namespace

// Pixel x = 8 has its centre at -1 + 2 * 8.5 / 32 ≈ -0.47 in clip space, inside the left quad,
// while x = 24 is at about 0.53, inside the right triangles.
TEST_F(MeshDraw, FaceGroupsAndTrianglesDrawWithVertexColours) {
    // Left half: one quad face group drawn from the vertex arrays.
    TMeshObject quads;
    AddLeftHalf(quads, {1, 0, 0, 1});
    quads.SetMode(mlFaceGroups);
    // CreateInList makes the group and appends it to the mesh's face-group list; indices 0, 1, 2,
    // 3 in fpQuads mode make one quad.
    auto* group = TFGVertexIndexList::CreateInList(&quads.FaceGroups());
    group->SetMode(fpQuads);
    group->VertexIndices().Add2(0, 1);
    group->VertexIndices().Add2(2, 3);
    quads.Emit(rci);

    // Right half: two immediate-mode triangles.
    TMeshObject triangles;
    // Vertices 0 and 3 and vertices 2 and 4 repeat because this mesh has no face groups and no
    // index list to share them.
    for (const TVec3& v : {TVec3{0, -1, 0}, TVec3{1, -1, 0}, TVec3{1, 1, 0}, TVec3{0, -1, 0}, TVec3{1, 1, 0},
                           TVec3{0, 1, 0}}) {
        triangles.Vertices().Add(v);
        triangles.Colors().Add(TVec4{0, 0, 1, 1});
    }
    triangles.Emit(rci);

    // After both emits, colour material and the vertex and colour arrays must be off and the mesh
    // must not keep its arrays bound, so that the next draw starts from OpenGL's defaults.
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(quads.ArraysBound());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const auto rgba = ReadPixelsRGBA(kSize, kSize);
    // Colours of exactly 0 or 1 come back as exact bytes, so the pixels are compared whole.
    EXPECT_EQ(Pixel(rgba, 8, 16), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(rgba, 24, 16), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

TEST_F(MeshDraw, IndexTexCoordGroupAndEmptyMeshes) {
    rci.States = nullptr;  // straight to OpenGL

    // An empty mesh emits without error both in its default mode and in face-group mode with an
    // empty group.
    TMeshObject empty;
    empty.Emit(rci);  // nothing to draw, nothing raised
    empty.SetMode(mlFaceGroups);
    auto* past = TFGVertexIndexList::CreateInList(&empty.FaceGroups());
    empty.Emit(rci);
    // An index beyond the vertex arrays is refused before OpenGL would follow it.
    empty.Vertices().Add(0, 0, 0);
    // Index 1 names a second vertex where only one exists (valid range 0..0).
    past->VertexIndices().Add3(0, 0, 1);
    EXPECT_THROW(empty.Emit(rci), EAssertionFailed);
    // The refused draw still leaves the vertex array switched off.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));

    TMeshObject m;
    AddLeftHalf(m, {0, 1, 0, 1});
    m.SetMode(mlFaceGroups);
    // Two triangles (0, 1, 2) and (0, 2, 3) cover the left half; this group type needs one texture
    // coordinate per index entry, six here, so one is refused.
    auto* group = TFGIndexTexCoordList::CreateInList(&m.FaceGroups());
    group->VertexIndices().Add3(0, 1, 2);
    group->VertexIndices().Add3(0, 2, 3);
    group->TexCoords().Add(0, 0, 0);
    EXPECT_THROW(m.Emit(rci), EAssertionFailed);  // one texture coordinate per index entry
    // Brings the count to six, matching the six index entries.
    for (int i = 1; i < 6; ++i) group->TexCoords().Add(0, 0, 0);
    m.Emit(rci);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    const auto rgba = ReadPixelsRGBA(kSize, kSize);
    EXPECT_EQ(Pixel(rgba, 8, 16), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    // The right half was never drawn, so it keeps the clear colour.
    EXPECT_EQ(Pixel(rgba, 24, 16), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

TEST_F(MeshDraw, FreeFormDrawsThroughItsListWithInvertedWinding) {
    // The free form owns the mesh through its Meshes list; a triangle fan over 0, 1, 2, 3 gives
    // two triangles covering the left quad.
    TGLFreeForm form(nullptr);
    TMeshObject* m = TMeshObject::CreateInList(&form.Meshes());
    AddLeftHalf(*m, {1, 1, 0, 1});
    m->SetMode(mlFaceGroups);
    auto* group = TFGVertexIndexList::CreateInList(&m->FaceGroups());
    group->SetMode(fpTriangleFan);
    group->VertexIndices().Add2(0, 1);
    group->VertexIndices().Add2(2, 3);
    form.SetNormalsOrientation(mnoInvert);
    form.DrawSelfAndChildren(rci, true, false);  // compiles the list and calls it
    form.DrawSelfAndChildren(rci, true, false);  // calls the same list again

    GLint frontFace = 0;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    // The test expects GL_CCW after drawing, so the winding used for mnoInvert does not outlast
    // the draw.
    EXPECT_EQ(frontFace, GL_CCW);
    EXPECT_EQ(rci.ActiveMaterialLibrary, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const auto rgba = ReadPixelsRGBA(kSize, kSize);
    EXPECT_EQ(Pixel(rgba, 8, 16), (std::array<uint8_t, 4>{255, 255, 0, 255}));
    EXPECT_EQ(Pixel(rgba, 24, 16), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    // Frees the display list while the canvas context is still current; TearDown drops the context
    // afterwards.
    form.ReleaseList();
}

// Face groups built in code with an index beyond the lists they name are refused before drawing.
TEST_F(MeshDraw, VertexByVertexGroupsRefuseBadIndices) {
    // Each case adds one group with a single out-of-range index into a mesh of four vertices,
    // normals and texture coordinates, so only 0..3 are valid: 7, 9, -1 and 6 each fall outside.
    const struct {
        const char* name;
        std::function<void(TMeshObject&)> addGroup;
    } cases[] = {
        {"vertex index past the vertices",
         [](TMeshObject& m) { TFGVertexNormalTexIndexList::CreateInList(&m.FaceGroups())->VertexIndices().Add3(0, 1, 7); }},
        {"normal index past the normals",
         [](TMeshObject& m) {
             auto* g = TFGVertexNormalTexIndexList::CreateInList(&m.FaceGroups());
             g->VertexIndices().Add3(0, 1, 2);
             g->NormalIndices().Add3(0, 1, 9);
         }},
        {"negative texture-coordinate index",
         [](TMeshObject& m) {
             auto* g = TFGVertexNormalTexIndexList::CreateInList(&m.FaceGroups());
             g->VertexIndices().Add3(0, 1, 2);
             g->TexCoordIndices().Add3(0, -1, 2);
         }},
        {"index-texcoord group past the vertices",
         [](TMeshObject& m) {
             auto* g = TFGIndexTexCoordList::CreateInList(&m.FaceGroups());
             g->VertexIndices().Add3(0, 1, 6);
             for (int i = 0; i < 3; ++i) g->TexCoords().Add(0, 0, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMeshObject m;
        AddLeftHalf(m, {1, 1, 1, 1});
        for (int i = 0; i < 4; ++i) {
            m.Normals().Add(0, 0, 1);
            m.TexCoords().Add(0, 0, 0);
        }
        m.SetMode(mlFaceGroups);
        c.addGroup(m);
        // A try block instead of EXPECT_THROW, so that the message of the exception can be checked
        // too.
        try {
            m.Emit(rci);
            ADD_FAILURE() << "no error";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(), "Index out of range (GLVectorFileObjects)");
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));  // no glBegin left open
    }
}
