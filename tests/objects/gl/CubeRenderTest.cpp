// Cubes and dummy cubes drawn through a memory viewer with real OpenGL.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "context/XOpenGL.h"
#include "materials/GLMaterial.h"
#include "context/GLState.h"
#include "objects/GLGeomObjects.h"
#include "objects/GLObjects.h"
#include "scene/DirectObjects.h"
#include "support/SceneRig.h"
#include "support/WindowPoints.h"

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

// The triangles of a cube's geometry in feedback mode, with identity matrices and a 2 x 2
// viewport, so that window coordinates are the object coordinates plus one.
struct FeedbackVertex {
    float x, y, z, s, t;
};

std::vector<FeedbackVertex> CubeTriangles(TGLCube& cube) {
    auto context = NewOffscreenContext(4, 4);
    TCurrent current(*context);
    glViewport(0, 0, 2, 2);
    glDisable(GL_CULL_FACE);
    std::vector<GLfloat> buffer(4096);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    TexCoordDispatch.MapTexCoordsMain();
    TRenderContextInfo rci{};
    cube.EmitGeometry(rci);
    const GLint n = glRenderMode(GL_RENDER);
    std::vector<FeedbackVertex> vertices;
    for (GLint i = 0; i < n;) {
        EXPECT_EQ(buffer[i], GL_POLYGON_TOKEN);
        const int count = int(buffer[i + 1]);
        i += 2;
        EXPECT_EQ(count, 3);
        for (int k = 0; k < count; ++k, i += 11)  // x y z, r g b a, s t r q
            vertices.push_back({buffer[i] - 1, buffer[i + 1] - 1, buffer[i + 2] * 2 - 1,
                                buffer[i + 7], buffer[i + 8]});
    }
    return vertices;
}

TEST_F(CubeRenderTest, CubeGeometryCoversItsPartsWithFullTextureSquares) {
    TGLCube cube(nullptr);
    std::vector<FeedbackVertex> all = CubeTriangles(cube);
    EXPECT_EQ(all.size(), 6u * 2 * 3);  // six quads, as triangles
    for (const FeedbackVertex& v : all) {
        for (float c : {v.x, v.y}) EXPECT_NEAR(std::fabs(c), 0.5f, 1e-5);
        EXPECT_NEAR(std::fabs(v.z), 0.5f, 1e-5);
        EXPECT_TRUE(v.s == 0 || v.s == 1);
        EXPECT_TRUE(v.t == 0 || v.t == 1);
    }
    // The front face maps s to x and t to y.
    for (const FeedbackVertex& v : std::vector<FeedbackVertex>(all.begin(), all.begin() + 6)) {
        EXPECT_NEAR(v.z, 0.5f, 1e-5);
        EXPECT_EQ(v.s, v.x > 0 ? 1 : 0);
        EXPECT_EQ(v.t, v.y > 0 ? 1 : 0);
    }
    cube.SetParts({cpFront, cpBack, cpLeft, cpRight});
    std::vector<FeedbackVertex> tube = CubeTriangles(cube);
    EXPECT_EQ(tube.size(), 4u * 2 * 3);
    cube.SetParts({});
    EXPECT_TRUE(CubeTriangles(cube).empty());
}

TEST_F(CubeRenderTest, InsideNormalsFlipTheLightingButNotTheWinding) {
    TSceneRig rig;
    rig.Camera().Position()->SetAsPoint(0, 0, 12);
    auto* cube = rig.Add<TGLCube>();
    cube->SetCubeWidth(4);
    cube->SetCubeHeight(4);
    rig.Light().SetLightStyle(lsParallel);
    rig.Light().SpotDirection()->SetAsDirection(0, 0, 1);
    const TRGB outside = PixelAt(rig.Render(), 32, 32);
    cube->SetNormalDirection(ndInside);
    const TRGB inside = PixelAt(rig.Render(), 32, 32);
    EXPECT_GT(outside.r, 150);
    EXPECT_LT(inside.r, 20);  // the front face is still the one seen: only its normal turned
}

// Cubes of one shape draw from one compiled list; each still shows its own shape after a change.
TEST_F(CubeRenderTest, CubesOfOneShapeEachDrawTheirOwnShapeAfterAChange) {
    TSceneRig rig(96, 64);
    rig.Camera().Position()->SetAsPoint(0, 0, 30);
    auto* left = rig.Add<TGLCube>();
    auto* right = rig.Add<TGLCube>();
    left->Position()->SetAsPoint(-1.5f, 0, 0);
    right->Position()->SetAsPoint(1.5f, 0, 0);
    const TRGB background = ViewerBackground();
    rig.Render();
    const TPixel leftCentre = PixelOf(rig.Buffer(), {-1.5f, 0, 0.5f, 1});
    const TPixel rightCentre = PixelOf(rig.Buffer(), {1.5f, 0, 0.5f, 1});
    const TPixel gap = PixelOf(rig.Buffer(), {-0.7f, 0, 0.5f, 1});
    TRGBAImage frame = rig.Render("cubes-one-shape");
    EXPECT_FALSE(Near(PixelAt(frame, leftCentre.x, leftCentre.y), background));
    EXPECT_FALSE(Near(PixelAt(frame, rightCentre.x, rightCentre.y), background));
    EXPECT_TRUE(Near(PixelAt(frame, gap.x, gap.y), background));
    const int oneShape = CountDiffering(frame, background);

    left->SetCubeWidth(2);  // now reaches from x = -2.5 to -0.5, over the gap
    frame = rig.Render("cubes-two-shapes");
    EXPECT_FALSE(Near(PixelAt(frame, gap.x, gap.y), background));
    EXPECT_FALSE(Near(PixelAt(frame, rightCentre.x, rightCentre.y), background));
    const TPixel rightEdge = PixelOf(rig.Buffer(), {2.2f, 0, 0.5f, 1});
    EXPECT_TRUE(Near(PixelAt(frame, rightEdge.x, rightEdge.y), background));  // right kept its size
    EXPECT_GT(CountDiffering(frame, background), oneShape);

    left->SetCubeWidth(1);  // back to the shape of the other one: the same picture as before
    EXPECT_EQ(CountDiffering(rig.Render(), background), oneShape);
}

TGLCube* AddColouredCube(TSceneRig& rig, const TVec4& colour, float x, TGLBaseSceneObject* parent = nullptr) {
    auto* cube = rig.Add<TGLCube>(parent);
    cube->Position()->SetAsPoint(x, 0, 0);
    dynamic_cast<TGLMaterial*>(cube->Material())->FrontProperties()->Diffuse()->SetColorVector(colour);
    return cube;
}

constexpr TVec4 kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kGreen{0, 1, 0, 1};

// A cube that never made its material draws as one that made it and kept its default settings,
// also right after a cube of another colour (grouped or not), and a cube assigned from it drops
// its own colour.
TEST_F(CubeRenderTest, CubesWithoutAMaterialOfTheirOwnDrawWithTheDefaultOne) {
    for (bool grouped : {true, false}) {
        SCOPED_TRACE(grouped ? "grouped" : "one by one");
        TSceneRig rig;
        rig.Camera().Position()->SetAsPoint(0, 0, 30);
        rig.Light().Position()->SetAsPoint(0, 0, 20);
        AddColouredCube(rig, kRed, -1.5f);
        auto* plain = rig.Add<TGLCube>();
        auto* made = rig.Add<TGLCube>();
        ASSERT_NE(made->Material(), nullptr);
        auto* copied = AddColouredCube(rig, kBlue, 0);
        copied->Assign(plain);
        if (!grouped) plain->SetShowAxes(true);  // axes keep an object out of the opaque groups
        rig.Render();
        const TPixel centre = PixelOf(rig.Buffer(), {0, 0, 0.5f, 1});
        std::vector<TRGB> seen;
        for (TGLCube* shown : {plain, made, copied}) {
            for (TGLCube* cube : {plain, made, copied}) cube->SetVisible(cube == shown);
            seen.push_back(PixelAt(rig.Render(), centre.x + 3, centre.y + 3));
        }
        EXPECT_GT(seen[0].g, seen[0].r / 2) << seen[0];  // grey, not the red drawn before it
        EXPECT_TRUE(Near(seen[0], seen[1], 0)) << seen[0] << " " << seen[1];
        EXPECT_TRUE(Near(seen[0], seen[2], 0)) << seen[0] << " " << seen[2];
    }
}

// Opaque cubes of different colours may be drawn grouped by colour, but never where that could
// change the picture: two cubes in one place show the first one drawn in list order (the depth
// test keeps the first of equal depths), whichever colour it has.
TEST_F(CubeRenderTest, CubesInOnePlaceShowTheFirstInListOrder) {
    struct Row {
        const char* name;
        TVec4 first, second;
    };
    for (const Row& row : {Row{"red first", kRed, kBlue}, Row{"blue first", kBlue, kRed}}) {
        SCOPED_TRACE(row.name);
        TSceneRig rig;
        rig.Camera().Position()->SetAsPoint(0, 0, 30);
        rig.Light().Position()->SetAsPoint(0, 0, 20);
        AddColouredCube(rig, kGreen, -1.5f);
        AddColouredCube(rig, row.first, 0);
        AddColouredCube(rig, row.second, 0);
        AddColouredCube(rig, kGreen, 1.5f);
        rig.Render();
        const TPixel centre = PixelOf(rig.Buffer(), {0, 0, 0.5f, 1});
        const TRGB c = PixelAt(rig.Render(), centre.x, centre.y);
        if (row.first.x > 0)
            EXPECT_GT(c.r, c.b) << c;
        else
            EXPECT_GT(c.b, c.r) << c;
    }
}

// The grouping of a still scene is kept from frame to frame, but a cube moved onto another of a
// different colour makes the first in list order show again.
TEST_F(CubeRenderTest, CubesMovedTogetherAfterGroupedFramesShowTheFirstInListOrder) {
    for (bool redFirst : {true, false}) {
        SCOPED_TRACE(redFirst ? "red first" : "blue first");
        TSceneRig rig;
        rig.Camera().Position()->SetAsPoint(0, 0, 30);
        rig.Light().Position()->SetAsPoint(0, 0, 20);
        AddColouredCube(rig, kGreen, -1.5f);
        AddColouredCube(rig, redFirst ? kRed : kBlue, 0);
        TGLCube* second = AddColouredCube(rig, redFirst ? kBlue : kRed, 3);
        AddColouredCube(rig, kGreen, 1.5f);
        rig.Render();
        rig.Render();
        second->Position()->SetAsPoint(0, 0, 0);
        const TPixel centre = PixelOf(rig.Buffer(), {0, 0, 0.5f, 1});
        const TRGB c = PixelAt(rig.Render(), centre.x, centre.y);
        if (redFirst)
            EXPECT_GT(c.r, c.b) << c;
        else
            EXPECT_GT(c.b, c.r) << c;
    }
}

// Grouped cubes under a moved and rolled parent are drawn at their own places, and what follows
// them (a sphere under the same parent, a cube beside the parent) at theirs.
TEST_F(CubeRenderTest, GroupedCubesUnderAParentAndTheObjectsAfterThemKeepTheirPlaces) {
    TSceneRig rig;
    rig.Camera().Position()->SetAsPoint(0, 0, 60);
    rig.Light().Position()->SetAsPoint(0, 0, 20);
    auto* parent = rig.Add<TGLDummyCube>();
    parent->Position()->SetAsPoint(1, 0.5f, 0);
    parent->SetRollAngle(90);
    std::vector<std::pair<TGLBaseSceneObject*, TVec4>> expected;
    const TVec4 colours[] = {kRed, kBlue, kRed, kBlue};
    for (int i = 0; i < 4; ++i)
        expected.emplace_back(AddColouredCube(rig, colours[i], float(i) * 2 - 3, parent), colours[i]);
    auto* sphere = rig.Add<TGLSphere>(parent);
    sphere->Position()->SetAsPoint(0, 3, 0);
    dynamic_cast<TGLMaterial*>(sphere->Material())->FrontProperties()->Diffuse()->SetColorVector(kGreen);
    expected.emplace_back(sphere, kGreen);
    expected.emplace_back(AddColouredCube(rig, kGreen, -4), kGreen);
    const TRGBAImage frame = rig.Render();
    for (auto& [object, colour] : expected) {
        const TVec4 world = object->WorldPosition();
        SCOPED_TRACE(testing::Message() << "at " << world.x << ", " << world.y);
        const TPixel p = PixelOf(rig.Buffer(), world);
        const TRGB c = PixelAt(frame, p.x, p.y);
        const int channels[3] = {c.r, c.g, c.b};
        const int k = colour.x > 0 ? 0 : colour.y > 0 ? 1 : 2;
        EXPECT_GT(channels[k], 60) << c;
        EXPECT_GT(channels[k], 2 * std::max(channels[(k + 1) % 3], channels[(k + 2) % 3])) << c;
    }
}

// After a group of cubes drawn out of list order, the state cache holds the material of the last
// cube in list order, as drawing in list order leaves it: object by object and from the batches
// of later frames alike.
TEST_F(CubeRenderTest, GroupedCubesLeaveTheStateOfTheLastInListOrder) {
    TSceneRig rig;
    rig.Camera().Position()->SetAsPoint(0, 0, 30);
    const TVec4 colours[] = {kRed, kBlue, kRed, kBlue, kGreen, kRed};
    for (int i = 0; i < 6; ++i) AddColouredCube(rig, colours[i], float(i) * 1.5f - 4);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        rig.Render();
        const TVec4 diffuse = rig.Buffer().States().MaterialCache(0).diffuse;
        EXPECT_TRUE(Vec4Identical(diffuse, kRed)) << diffuse.x << " " << diffuse.y << " " << diffuse.z;
    }
}

// Cubes drawn away from their world place (through a proxy, or under an object that follows the
// camera) are drawn even where their world place lies out of view.
TEST_F(CubeRenderTest, CubesDrawnAwayFromTheirWorldPlaceAreNotLeftOut) {
    for (const char* how : {"proxy", "camera-invariant"}) {
        SCOPED_TRACE(how);
        TSceneRig rig;
        rig.Camera().Position()->SetAsPoint(0, 0, 12);
        if (std::string(how) == "proxy") {
            auto* master = AddColouredCube(rig, kRed, 100);
            master->SetParts({});
            master->SetVisible(false);
            AddColouredCube(rig, kRed, 0, master);  // at x = 100 in the world, shown at 0 by the proxy
            auto* proxy = rig.Add<TGLProxyObject>();
            proxy->SetMasterObject(master);
            proxy->SetProxyOptions({pooObjects});
        } else {
            // Drawn 15 ahead of the eye; its world place (0, 0, 15) lies behind the camera.
            auto* follower = rig.Add<TGLCameraInvariantObject>();
            follower->SetCamInvarianceMode(cimOrientation);
            AddColouredCube(rig, kRed, 0, follower)->Position()->SetAsPoint(0, 0, 15);
        }
        const TRGBAImage frame = rig.Render();
        EXPECT_FALSE(Near(PixelAt(frame, 32, 32), ViewerBackground())) << PixelAt(frame, 32, 32);
    }
}

TEST_F(CubeRenderTest, DummyCubeDrawsNothingButItsChildrenAndAWireCubeOnRequest) {
    TSceneRig rig(100, 100);
    rig.Camera().Position()->SetAsPoint(0, 0, 120);
    rig.Camera().SetDepthOfView(200);
    auto* dummy = rig.Add<TGLDummyCube>();
    dummy->SetCubeSize(20);
    const TRGB background = PixelAt(rig.Render(), 0, 0);
    EXPECT_EQ(CountDiffering(rig.Render(), background), 0);
    auto* child = rig.Add<TGLCube>(dummy);
    const int childPixels = CountDiffering(rig.Render(), background);
    EXPECT_GT(childPixels, 0);
    child->SetVisible(false);

    // Shown at run time: a dashed white wire cube, unlit whatever the lights.
    dummy->SetVisibleAtRunTime(true);
    rig.Light().SetShining(false);
    TRGBAImage wire = rig.Render("dummy-wire");
    int white = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (Near(PixelAt(wire, x, y), {255, 255, 255}, 8)) ++white;
    EXPECT_GT(white, 50);
    EXPECT_LT(white, CountDiffering(wire, background));  // dashes blend into the background
    dummy->SetCubeSize(-20);  // the same cube
    EXPECT_NEAR(CountDiffering(rig.Render(), background), CountDiffering(wire, background), 20);

    // Vetoed: neither the wire cube nor the children.
    dummy->SetVisibleAtRunTime(false);
    child->SetVisible(true);
    dummy->OnVisibilityDetermination = [](TObject*, TRenderContextInfo&) { return false; };
    EXPECT_EQ(CountDiffering(rig.Render(), background), 0);
}

TEST_F(CubeRenderTest, AnAmalgamatedDummyCubeKeepsItsPictureUntilInvalidated) {
    TSceneRig rig(64, 64);
    rig.Camera().Position()->SetAsPoint(0, 0, 20);
    auto* dummy = rig.Add<TGLDummyCube>();
    auto* child = rig.Add<TGLCube>(dummy);
    dummy->SetAmalgamate(true);
    const TRGBAImage before = rig.Render();
    EXPECT_NE(dummy->GroupList().GLName(), 0u);
    child->Position()->SetAsPoint(3, 0, 0);
    EXPECT_EQ(rig.Render().Pixels, before.Pixels);
    dummy->InvalidateGeometry();
    EXPECT_EQ(dummy->GroupList().GLName(), 0u);
    EXPECT_NE(rig.Render().Pixels, before.Pixels);
    dummy->SetAmalgamate(false);
    child->Position()->SetAsPoint(0, 0, 0);
    EXPECT_EQ(rig.Render().Pixels, before.Pixels);
}

// A cube of which only an edge or a corner enters the view, under a dummy cube scaled 10 (turned
// 45 degrees under unequal scales in the second row, which shears its box), shows the same pixels
// in every culling mode, also once the scene stands still and the parent keeps its children's
// spheres (15 siblings far out of view make it keep them).
TEST_F(CubeRenderTest, CubesUnderScaledParentsShowTheSameInEveryCullingMode) {
    const float h = std::sqrt(0.5f);
    struct Row {
        const char* name;
        TVec4 parentScale;
        float x;
        TVec4 up;
    };
    const Row rows[] = {
        {"edge under a parent scaled 10", {10, 10, 10, 0}, 0.6f, {0, 1, 0, 0}},
        {"corner of a turned cube under unequal scales", {10, 2, 1, 0}, 0.82f, {-h, h, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TSceneRig rig;
        rig.Camera().Position()->SetAsPoint(0, 0, 20);
        auto* parent = rig.Add<TGLDummyCube>();
        parent->Scale()->SetValue(row.parentScale);
        AddColouredCube(rig, kRed, row.x, parent)->Up()->SetValue(row.up);
        for (int i = 0; i < 15; ++i) AddColouredCube(rig, kBlue, 0, parent)->Position()->SetAsPoint(0, 10, float(i));
        int shown = -1;
        for (TGLVisibilityCulling mode : {vcNone, vcObjectBased, vcHierarchical}) {
            rig.Scene().SetVisibilityCulling(mode);
            for (int frame = 0; frame < 3; ++frame) {
                const int pixels = CountDiffering(rig.Render(), ViewerBackground());
                if (shown < 0) shown = pixels;
                EXPECT_EQ(pixels, shown) << "mode " << int(mode) << ", frame " << frame;
            }
        }
        EXPECT_GT(shown, 0);
    }
}

} // namespace
} // namespace vantor::test
