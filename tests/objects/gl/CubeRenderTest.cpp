// Cubes and dummy cubes drawn through a memory viewer with real OpenGL.
#include <gtest/gtest.h>

#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "support/SceneRig.h"

namespace vantor::test {
namespace {

class CubeRenderTest : public GLTest {};

TRGB ButtonFace() {
    const TVec4 c = WinColorToVec4(clBtnFace);
    return {int(c.x * 255 + 0.5f), int(c.y * 255 + 0.5f), int(c.z * 255 + 0.5f)};
}

// The object-manipulation page's cube: its colour, orientation, light and camera.
TEST_F(CubeRenderTest, DemoCubeRendersLitInTheMiddleOverTheButtonFace) {
    TSceneRig rig(633, 501);
    auto* target = rig.Add<TGLDummyCube>();
    rig.Camera().SetTargetObject(target);
    auto* cube = rig.Add<TGLCube>();
    auto* material = dynamic_cast<TGLMaterial*>(cube->Material());
    ASSERT_NE(material, nullptr);
    material->FrontProperties()->Diffuse()->SetColorVector({0.55f, 0.47f, 0.14f, 1});
    cube->Direction()->SetValue({0.49992386f, 0.008726209f, 0.8660253f, 0});
    cube->Up()->SetValue({-0.43505764f, 0.86715895f, 0.24240479f, 0});

    TRGBAImage frame = rig.Render("demo-cube");
    ASSERT_EQ(frame.Width, 633);
    ASSERT_EQ(frame.Height, 501);
    EXPECT_TRUE(Near(PixelAt(frame, 5, 5), ButtonFace())) << PixelAt(frame, 5, 5);
    EXPECT_TRUE(Near(PixelAt(frame, 600, 480), ButtonFace()));
    // The middle is the cube, lit: a warm colour (red > green > blue), brighter than the ambient
    // light alone would make it.
    const TRGB middle = PixelAt(frame, 316, 250);
    EXPECT_GT(middle.r, middle.g);
    EXPECT_GT(middle.g, middle.b);
    EXPECT_GT(middle.r, int(0.55f * 0.2f * 2 * 255));
    // The cube covers a block around the middle and nothing near the borders.
    const int covered = CountDiffering(frame, ButtonFace(), 3);
    EXPECT_GT(covered, 70 * 70);
    EXPECT_LT(covered, 200 * 200);
}

} // namespace
} // namespace vantor::test
