// Opaque runs of a still scene drawn from batches: the display-list calls and the vertices of a
// frame are counted by a thin layer that this test program puts in front of the real entry points.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "context/GLState.h"
#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "support/SceneRig.h"

namespace {

int listCalls = 0, vertexCalls = 0;

} // namespace

extern "C" {
void glCallList(GLuint list) {
    static auto next = reinterpret_cast<void (*)(GLuint)>(dlsym(RTLD_NEXT, "glCallList"));
    ++listCalls;
    next(list);
}
void glVertex3fv(const GLfloat* v) {
    static auto next = reinterpret_cast<void (*)(const GLfloat*)>(dlsym(RTLD_NEXT, "glVertex3fv"));
    ++vertexCalls;
    next(v);
}
}

namespace vantor::test {
namespace {

class OpaqueBatchTest : public GLTest {};

constexpr TVec4 kRed{0.9f, 0.2f, 0.2f, 1}, kBlue{0.2f, 0.4f, 0.9f, 1}, kGreen{0.2f, 0.8f, 0.3f, 1};

void Colour(TGLCube* cube, const TVec4& colour) {
    dynamic_cast<TGLMaterial*>(cube->Material())->FrontProperties()->Diffuse()->SetColorVector(colour);
}

// Pixels where some channel of the two frames differs by more than 3.
int PixelsApart(const TRGBAImage& a, const TRGBAImage& b) {
    int apart = 0;
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.Pixel(x, y)[c]) - int(b.Pixel(x, y)[c])) > 3) {
                    ++apart;
                    break;
                }
    return apart;
}

// Two runs: 16 turned cubes of two colours and two shapes, some scaled unevenly, and 4 cubes out of
// view under a rolled parent scaled unevenly; 4 cubes of two colours under the root.
struct TBatchScene {
    TBatchScene() : rig(128, 128) {
        rig.Camera().Position()->SetAsPoint(0, 0, 45);
        rig.Light().Position()->SetAsPoint(3, 4, 10);
        parent = rig.Add<TGLDummyCube>();
        parent->Position()->SetAsPoint(0.5f, 1, 0);
        parent->SetRollAngle(20);
        parent->Scale()->SetAsDirection(1.2f, 0.8f, 1);
        for (int i = 0; i < 16; ++i) {
            auto* cube = rig.Add<TGLCube>(parent);
            cube->Position()->SetAsPoint(float(i % 4) * 2.2f - 3.3f, float(i / 4) * 2.2f - 3.3f, 0);
            cube->SetCubeWidth(i < 4 ? 1.0f : 0.8f);
            cube->SetCubeHeight(0.8f);
            cube->SetCubeDepth(0.8f);
            cube->SetTurnAngle(float(i * 17));
            cube->SetPitchAngle(float(i * 11));
            if (i % 3 == 0) cube->Scale()->SetAsDirection(1, 1.3f, 0.7f);
            Colour(cube, i % 2 ? kBlue : kRed);
            cubes.push_back(cube);
        }
        // Out of view, the last one green.
        for (int i = 0; i < 4; ++i) {
            auto* cube = rig.Add<TGLCube>(parent);
            cube->Position()->SetAsPoint(-60, float(i) * 2, 0);
            Colour(cube, i == 3 ? kGreen : kBlue);
            unseen.push_back(cube);
        }
        for (int i = 0; i < 4; ++i) {
            auto* cube = rig.Add<TGLCube>();
            cube->Position()->SetAsPoint(float(i) * 2 - 3, -7, 1);
            cube->SetTurnAngle(30);
            Colour(cube, i % 2 ? kGreen : kRed);
            roots.push_back(cube);
        }
    }
    // Renders a frame, counting its list calls and vertices.
    TRGBAImage Frame() {
        listCalls = vertexCalls = 0;
        TRGBAImage image = rig.Render();
        lists = listCalls;
        vertices = vertexCalls;
        return image;
    }

    TSceneRig rig;
    TGLDummyCube* parent;
    std::vector<TGLCube*> cubes, unseen, roots;
    int lists = 0, vertices = 0;
};

// After a few unchanged frames each run draws from one list per stretch of one colour and one
// shape, compiled once without the faces turned away, and the picture stays the one drawn object
// by object.
TEST_F(OpaqueBatchTest, AStillSceneDrawsEachColourAndShapeFromOneList) {
    TBatchScene scene;
    const TRGBAImage oneByOne = scene.Frame();
    EXPECT_GE(scene.lists, 20);
    scene.Frame();
    scene.Frame();
    // At most three faces of a box face the eye: at most 12 of its 24 corners are compiled.
    EXPECT_GT(scene.vertices, 0);
    EXPECT_LE(scene.vertices, 20 * 12);
    const TRGBAImage batched = scene.Frame();
    EXPECT_EQ(scene.vertices, 0);
    // Under the parent: wide red, red, wide blue, blue; under the root: red, green.
    EXPECT_EQ(scene.lists, 6);
    EXPECT_GT(CountDiffering(batched, ViewerBackground()), 1000);
    EXPECT_LE(PixelsApart(oneByOne, batched), 10);
}

// The state left behind by a run is that of its last object in list order, also when that one
// is out of view and the run draws from batches.
TEST_F(OpaqueBatchTest, ARunLeavesTheStateOfItsLastObjectOutOfView) {
    TBatchScene scene;
    for (TGLCube* root : scene.roots) root->SetVisible(false);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        scene.Frame();
        const TVec4 diffuse = scene.rig.Buffer().States().MaterialCache(0).diffuse;
        EXPECT_TRUE(Vec4Identical(diffuse, kGreen)) << diffuse.x << " " << diffuse.y << " " << diffuse.z;
    }
}

// Every change shows in the very next frame, also those that leave every box where it was (a
// face taken off, normals turned inside), and the runs draw from batches again once still.
TEST_F(OpaqueBatchTest, EveryChangeShowsInTheNextFrame) {
    TBatchScene scene;
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    TGLCube* added = nullptr;
    const std::vector<Step> steps = {
        {"moved", [&] { scene.cubes[5]->Position()->SetAsPoint(-2, 0.5f, 0); }},
        {"turned", [&] { scene.cubes[1]->SetTurnAngle(77); }},
        {"front taken off", [&] { scene.cubes[10]->SetParts({cpTop, cpBottom, cpBack, cpLeft, cpRight}); }},
        {"normals inside", [&] { scene.cubes[6]->SetNormalDirection(ndInside); }},
        {"recoloured", [&] { Colour(scene.cubes[7], kGreen); }},
        {"hidden", [&] { scene.cubes[8]->SetVisible(false); }},
        {"re-parented", [&] { scene.roots[0]->Reparent(scene.parent); }},
        {"added",
         [&] {
             added = scene.rig.Add<TGLCube>(scene.parent);
             added->Position()->SetAsPoint(0, 5, 0);
             Colour(added, kBlue);
         }},
        {"freed", [&] { delete scene.cubes[9]; }},
        {"parent scaled", [&] { scene.parent->Scale()->SetAsDirection(1, 1, 1); }},
        {"brought into view", [&] { scene.unseen[1]->Position()->SetAsPoint(3, -5, 0); }},
        {"sent out of view", [&] { scene.cubes[12]->Position()->SetAsPoint(60, 0, 0); }},
        {"camera moved", [&] { scene.rig.Camera().Position()->SetAsPoint(-3, 2, 42); }},
    };
    scene.Frame();
    scene.Frame();
    TRGBAImage still = scene.Frame();
    ASSERT_EQ(scene.lists, 6);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const TRGBAImage next = scene.Frame();
        const int oneByOne = scene.lists;
        EXPECT_GT(PixelsApart(next, still), 10);
        scene.Frame();
        still = scene.Frame();
        EXPECT_LT(scene.lists, oneByOne);
        EXPECT_LE(PixelsApart(next, still), 10);
    }
}

} // namespace
} // namespace vantor::test
