// Textures drawn through a memory viewer: which texels land where on a cube, minification through
// mipmaps, cube maps, texture-coordinate generation, and frames copied into textures.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "support/SceneRig.h"
#include "support/WindowPoints.h"

namespace vantor::test {
namespace {

class TexturePixelTest : public GLTest {};

constexpr TRGB kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0},
    kWhite{255, 255, 255}, kBlack{0, 0, 0};

// A picture of width x height whose pixel (x, y), y = 0 the top row, has the colour colour(x, y).
std::unique_ptr<TBitmap> Picture(int width, int height, const std::function<TRGB(int, int)>& colour) {
    auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            TRGB c = colour(x, y);
            std::uint8_t* p = bitmap->ScanLine(y) + 3 * x;
            p[0] = std::uint8_t(c.b), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.r);
        }
    return bitmap;
}

// Four quadrants: red top left, green top right, blue bottom left, yellow bottom right.
std::unique_ptr<TBitmap> Quadrants() {
    return Picture(4, 4, [](int x, int y) {
        return y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kYellow);
    });
}

TGLMaterial& MaterialOf(TGLCustomSceneObject& object) {
    return *static_cast<TGLMaterial*>(object.Material());
}

// The object shows the picture as it is: nearest texels, replacing the lit colour.
TGLTexture& Show(TGLCustomSceneObject& object, const TGraphic& picture) {
    TGLTexture& texture = *MaterialOf(object).Texture();
    texture.Image()->Assign(&picture);
    texture.SetMinFilter(miNearest);
    texture.SetMagFilter(maNearest);
    texture.SetTextureMode(tmReplace);
    texture.SetDisabled(false);
    return texture;
}

TRGB At(TSceneRig& rig, const TRGBAImage& frame, TVec4 world) {
    TPixel p = PixelOf(rig.Buffer(), world);
    return PixelAt(frame, p.x, p.y);
}

void LookFrom(TSceneRig& rig, TVec4 position) {
    rig.Camera().Position()->SetAsPoint(position.x, position.y, position.z);
    TVec4 d = Vec4Negated(position);
    Vec4Normalize(d);
    rig.Camera().Direction()->SetAsDirection(d.x, d.y, d.z);
}

TEST_F(TexturePixelTest, CheckerCubeShowsEachQuadrantOnTheRightSideOfEachFace) {
    TSceneRig rig(96, 96);
    auto* cube = rig.Add<TGLCube>();
    Show(*cube, *Quadrants());
    struct Row {
        const char* face;
        TVec4 eye;
        // World points on the face: top left, top right, bottom left, bottom right as seen.
        TVec4 points[4];
    };
    const float q = 0.25f;
    const Row rows[] = {
        {"front", {0, 0, 5, 1}, {{-q, q, 0.5f, 1}, {q, q, 0.5f, 1}, {-q, -q, 0.5f, 1}, {q, -q, 0.5f, 1}}},
        {"right", {5, 0, 0, 1}, {{0.5f, q, q, 1}, {0.5f, q, -q, 1}, {0.5f, -q, q, 1}, {0.5f, -q, -q, 1}}},
    };
    for (const Row& row : rows) {
        LookFrom(rig, row.eye);
        TRGBAImage frame = rig.Render(std::string("checker-cube-") + row.face);
        const TRGB expected[4] = {kRed, kGreen, kBlue, kYellow};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(Near(At(rig, frame, row.points[i]), expected[i], 4))
                << row.face << " corner " << i << ": " << At(rig, frame, row.points[i]);
    }
}

TEST_F(TexturePixelTest, MipmapsAverageAFineCheckerWhenMinified) {
    // One-texel black and white stripes seen from afar: mipmaps give grey, a single level gives
    // only black and white.
    auto stripes = Picture(256, 256, [](int x, int y) { return (x + y) % 2 ? kWhite : kBlack; });
    for (TGLMinFilter filter : {miLinearMipmapLinear, miNearest}) {
        TSceneRig rig(64, 64);
        auto* cube = rig.Add<TGLCube>();
        cube->Position()->SetAsPoint(0, 0, -20);
        Show(*cube, *stripes).SetMinFilter(filter);
        TRGBAImage frame = rig.Render(filter == miNearest ? "stripes-nearest" : "stripes-mipmapped");
        TRGB c = At(rig, frame, {0, 0, -19.5f, 1});
        if (filter == miNearest)
            EXPECT_TRUE(Near(c, kBlack, 8) || Near(c, kWhite, 8)) << c;
        else
            EXPECT_TRUE(Near(c, {128, 128, 128}, 24)) << c;
    }
}

TEST_F(TexturePixelTest, CubeMapFollowsNormalsInWorldSpace) {
    TSceneRig rig(96, 96);
    auto* cube = rig.Add<TGLCube>();
    TGLTexture& texture = *MaterialOf(*cube).Texture();
    texture.SetImageClassName("TGLCubeMapImage");
    auto* image = static_cast<TGLCubeMapImage*>(texture.Image());
    const TRGB faces[6] = {kRed, {0, 255, 255}, kGreen, {255, 0, 255}, kBlue, kYellow};
    for (int face = 0; face < 6; ++face)
        image->Pictures(face)->SetGraphic(Picture(4, 4, [&](int, int) { return faces[face]; }).get());
    texture.SetTextureMode(tmReplace);
    texture.SetMinFilter(miLinear);
    texture.SetDisabled(false);
    struct Row {
        TGLTextureMappingMode mode;
        TVec4 eye, facePoint;
        TRGB expected;
    } rows[] = {
        {tmmCubeMapNormal, {0, 0, 5, 1}, {0, 0, 0.5f, 1}, kBlue},   // +Z face
        {tmmCubeMapNormal, {5, 0, 0, 1}, {0.5f, 0, 0, 1}, kRed},    // +X face
        {tmmCubeMapReflection, {5, 0, 0, 1}, {0.5f, 0, 0, 1}, kRed}, // the eye's ray reflected back
    };
    for (const Row& row : rows) {
        texture.SetMappingMode(row.mode);
        LookFrom(rig, row.eye);
        TRGBAImage frame = rig.Render(std::string("cube-map-") + std::to_string(int(row.mode)));
        EXPECT_TRUE(Near(At(rig, frame, row.facePoint), row.expected, 4))
            << int(row.mode) << ": " << At(rig, frame, row.facePoint);
    }
}

TEST_F(TexturePixelTest, GeneratedCoordinatesByMode) {
    // Left half red, right half green, clamped.
    auto halves = Picture(2, 1, [](int x, int) { return x == 0 ? kRed : kGreen; });
    // s = 2x: red where x < 0.25, green beyond. Object linear takes x in the cube's frame, so the
    // split turns with the cube; eye linear takes it in the eye's frame.
    struct Row {
        const char* name;
        TGLTextureMappingMode mode;
        bool rolled;       // the cube turned a quarter about Z
        bool splitAcross;  // red and green split between left and right (else between top and bottom)
    };
    const Row rows[] = {{"object linear", tmmObjectLinear, false, true},
                        {"object linear, rolled", tmmObjectLinear, true, false},
                        {"eye linear", tmmEyeLinear, false, true}};
    for (const Row& row : rows) {
        TSceneRig rig(96, 96);
        LookFrom(rig, {0, 0, 5, 1});
        auto* cube = rig.Add<TGLCube>();
        if (row.rolled) cube->SetRollAngle(90);
        TGLTexture& texture = Show(*cube, *halves);
        texture.SetTextureWrap(twNone);
        texture.SetMappingMode(row.mode);
        texture.MappingSCoordinates()->SetAsDirection(2, 0, 0);
        texture.MappingTCoordinates()->SetAsDirection(0, 0, 0);
        TRGBAImage frame = rig.Render(std::string("texgen-") + row.name);
        TRGB left = At(rig, frame, {-0.35f, -0.35f, 0.5f, 1}), right = At(rig, frame, {0.35f, -0.35f, 0.5f, 1}),
             top = At(rig, frame, {-0.35f, 0.35f, 0.5f, 1});
        for (TRGB c : {left, right, top}) EXPECT_TRUE(Near(c, kRed, 4) || Near(c, kGreen, 4)) << row.name << c;
        if (row.splitAcross) {
            EXPECT_TRUE(Near(left, kRed, 4) && Near(right, kGreen, 4) && Near(top, kRed, 4)) << row.name;
        } else {
            EXPECT_TRUE(Near(left, right, 4)) << row.name;
            EXPECT_FALSE(Near(left, top, 4)) << row.name;
        }
    }

    // Sphere mapping looks up around the picture's centre wherever the face is flat towards the
    // eye: the corners of the face show the centre, which user coordinates would not.
    auto framed = Picture(8, 8, [](int x, int y) { return x >= 2 && x < 6 && y >= 2 && y < 6 ? kWhite : kBlack; });
    for (TGLTextureMappingMode mode : {tmmUser, tmmSphere}) {
        TSceneRig rig(96, 96);
        LookFrom(rig, {0, 0, 5, 1});
        auto* cube = rig.Add<TGLCube>();
        Show(*cube, *framed).SetMappingMode(mode);
        TRGBAImage frame = rig.Render();
        TRGB corner = At(rig, frame, {-0.45f, 0.45f, 0.5f, 1});
        EXPECT_TRUE(Near(corner, mode == tmmSphere ? kWhite : kBlack, 4)) << int(mode) << ": " << corner;
    }
}

TEST_F(TexturePixelTest, FrameCopiedIntoATextureReadsBackAsTheFrame) {
    constexpr int kSide = 96;
    TSceneRig rig(kSide, kSide);
    LookFrom(rig, {0, 0, 5, 1});
    auto* cube = rig.Add<TGLCube>();
    Show(*cube, *Quadrants());
    TRGBAImage frame = rig.Render();
    TGLTexture target(nullptr);
    target.SetImageClassName("TGLBlankImage");
    target.SetMinFilter(miNearest);
    auto readTexture = [&, kSide] {
        std::vector<std::uint8_t> texels(kSide * kSide * 4);
        TGLContext& context = *rig.Buffer().RenderingContext();
        context.MakeCurrent();
        glBindTexture(GL_TEXTURE_2D, target.TextureHandle().GLName());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        rig.Buffer().States().ForgetTextureBindings();
        context.ReleaseCurrent();
        return TRGBAImage::FromBottomUp(kSide, kSide, texels.data());
    };
    // New texture: the whole frame becomes its image.
    rig.Viewer().CopyFrameToTexture(&target);
    ASSERT_NE(target.TextureHandle().GLName(), 0u);
    EXPECT_EQ(readTexture().Pixels, frame.Pixels);
    // Existing texture: the frame is copied into it.
    cube->Position()->SetAsPoint(0.3f, 0, 0);
    TRGBAImage moved = rig.Render();
    ASSERT_NE(moved.Pixels, frame.Pixels);
    rig.Viewer().CopyFrameToTexture(&target);
    EXPECT_EQ(readTexture().Pixels, moved.Pixels);
}

} // namespace
} // namespace vantor::test
