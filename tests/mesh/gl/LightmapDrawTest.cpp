// Lightmaps of face groups: the library material named by the face group's index is bound on
// texture unit 1 and modulates the faces through the mesh object's lightmap coordinates.
#include <GL/gl.h>

#include "context/GLState.h"
#include "materials/GLMaterialLibrary.h"
#include "mesh/GLBaseMesh.h"
#include "mesh/gl/MeshCanvas.h"

using namespace vantor;
using namespace vantor::test;

namespace {

class LightmapDraw : public MeshCanvas {};

TEST_F(LightmapDraw, LightmapOnUnitOneModulatesTheFaces) {
    // Lightmap 1 (of two): grey on the left half, white on the right.
    TGLMaterialLibrary library(nullptr);
    TBitmap unused(4, 4, pf24bit), light(4, 4, pf24bit);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) std::fill_n(light.ScanLine(y) + 3 * x, 3, x < 2 ? 128 : 255);
    library.AddBitmapMaterial("unused", &unused);
    TGLTexture* lightmap = library.AddBitmapMaterial("light", &light)->Material()->Texture();
    lightmap->SetMinFilter(miNearest);
    lightmap->SetMagFilter(maNearest);
    rci.ActiveLightmapLibrary = &library;

    // A white quad over the whole view, lightmap coordinates from corner to corner.
    TMeshObject m;
    const TVec3 corners[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const TTexCoord lightmapCorners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        m.Vertices().Add(corners[i]);
        m.Colors().Add(TVec4{1, 1, 1, 1});
        m.LightmapCoords().Add(lightmapCorners[i]);
    }
    m.SetMode(mlFaceGroups);
    auto* group = TFGVertexIndexList::CreateInList(&m.FaceGroups());
    group->SetMode(fpQuads);
    group->VertexIndices().Add2(0, 1);
    group->VertexIndices().Add2(2, 3);
    group->SetLightmapIndex(1);
    m.Emit(rci);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_NE(lightmap->TextureHandle().GLName(), 0u);
    EXPECT_EQ(states.BoundTexture(1), lightmap->TextureHandle().GLName());

    std::vector<std::uint8_t> rgba(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    auto red = [&](int x, int y) { return int(rgba[4 * (std::size_t(y) * kSize + std::size_t(x))]); };
    EXPECT_NEAR(red(8, 16), 128, 2);
    EXPECT_EQ(red(24, 16), 255);

    // Index -1 switches the unit off again: the next draw is plain white.
    group->SetLightmapIndex(-1);
    glClear(GL_COLOR_BUFFER_BIT);
    m.Emit(rci);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(red(8, 16), 255);
    library.Materials()->Clear();
}

} // namespace
