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

// A change made to a scene: its objects are found again in each copy of the scene.
using TChange = std::function<void(TBatchScene&)>;

// The picture of a scene drawn object by object (its first frame), after the changes.
TRGBAImage OneByOne(const std::vector<TChange>& changes) {
    TBatchScene scene;
    for (const TChange& change : changes) change(scene);
    return scene.Frame();
}

// Renders frames until the batches are compiled and drawn.
void Settle(TBatchScene& scene) {
    for (int frame = 0; frame < 3; ++frame) scene.Frame();
}

// A cube that draws only its front face: the quads of a whole cube are not its geometry.
class TGLFrontOnlyCube : public TGLCube {
public:
    using TGLCube::TGLCube;
    void EmitGeometry(TRenderContextInfo&) override {
        std::vector<TShapeCorner> corners;
        CubeQuads(corners);
        corners.resize(4);
        EmitQuads(corners);
    }
};

// After a few unchanged frames each run draws from one list per stretch of one colour and one
// shape, compiled once, and the picture stays the one drawn object by object.
TEST_F(OpaqueBatchTest, AStillSceneDrawsEachColourAndShapeFromOneList) {
    TBatchScene scene;
    const TRGBAImage oneByOne = scene.Frame();
    EXPECT_GE(scene.lists, 20);
    scene.Frame();
    scene.Frame();
    // Every face of the 24 cubes is compiled once: OpenGL culls those turned away.
    EXPECT_EQ(scene.vertices, 24 * 24);
    const TRGBAImage batched = scene.Frame();
    EXPECT_EQ(scene.vertices, 0);
    // Under the parent: wide red, red, wide blue, blue, and the unit blue and green cubes out of
    // view, which share a chunk with those in view; under the root: red, green.
    EXPECT_EQ(scene.lists, 8);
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

// Every change shows in the very next frame as drawn object by object, also those that leave
// every box where it was (a face taken off, normals turned inside); the batches of what changed
// are compiled again once still. Moving the camera, a light or a parent changes no batch, nor
// does adding an object (drawn on its own).
TEST_F(OpaqueBatchTest, EveryChangeShowsInTheNextFrame) {
    struct Step {
        const char* name;
        TChange change;
        bool keepsBatches;
    };
    const std::vector<Step> steps = {
        {"moved", [](TBatchScene& s) { s.cubes[5]->Position()->SetAsPoint(-2, 0.5f, 0); }, false},
        {"turned", [](TBatchScene& s) { s.cubes[1]->SetTurnAngle(77); }, false},
        {"front taken off",
         [](TBatchScene& s) { s.cubes[10]->SetParts({cpTop, cpBottom, cpBack, cpLeft, cpRight}); }, false},
        {"normals inside", [](TBatchScene& s) { s.cubes[6]->SetNormalDirection(ndInside); }, false},
        {"recoloured", [](TBatchScene& s) { Colour(s.cubes[7], kGreen); }, false},
        {"hidden", [](TBatchScene& s) { s.cubes[8]->SetVisible(false); }, false},
        {"re-parented", [](TBatchScene& s) { s.roots[0]->Reparent(s.parent); }, false},
        {"added",
         [](TBatchScene& s) {
             auto* added = s.rig.Add<TGLCube>(s.parent);
             added->Position()->SetAsPoint(0, 5, 0);
             Colour(added, kBlue);
         },
         true},
        {"freed", [](TBatchScene& s) { delete s.cubes[9]; }, false},
        {"brought into view", [](TBatchScene& s) { s.unseen[1]->Position()->SetAsPoint(3, -5, 0); }, false},
        {"sent out of view", [](TBatchScene& s) { s.cubes[12]->Position()->SetAsPoint(60, 0, 0); }, false},
        {"parent scaled", [](TBatchScene& s) { s.parent->Scale()->SetAsDirection(1, 1, 1); }, true},
        {"camera moved", [](TBatchScene& s) { s.rig.Camera().Position()->SetAsPoint(-3, 2, 42); }, true},
        {"light moved", [](TBatchScene& s) { s.rig.Light().Position()->SetAsPoint(-8, 2, 6); }, true},
    };
    TBatchScene scene;
    Settle(scene);
    TRGBAImage still = scene.Frame();
    int stillLists = scene.lists;
    ASSERT_EQ(stillLists, 8);
    std::vector<TChange> done;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(scene);
        done.push_back(step.change);
        const TRGBAImage next = scene.Frame();
        const int nextLists = scene.lists;
        EXPECT_GT(PixelsApart(next, still), 10);
        EXPECT_LE(PixelsApart(next, OneByOne(done)), 10);
        if (step.keepsBatches) {
            // Nothing compiled; chunks out of view are left out, an added object is drawn with
            // its own list.
            EXPECT_LE(nextLists, stillLists + 1);
            EXPECT_EQ(scene.vertices, 0);
        }
        Settle(scene);
        still = scene.Frame();
        EXPECT_LE(PixelsApart(next, still), 10);
        if (!step.keepsBatches) {
            EXPECT_LT(scene.lists, nextLists);
        }
        stillLists = scene.lists;
    }
}

// With the camera and the light moving in every frame, nothing is compiled again and every
// frame is the one drawn object by object.
TEST_F(OpaqueBatchTest, TheCameraAndALightMovingKeepEveryBatch) {
    TBatchScene scene;
    Settle(scene);
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        const TChange move = [frame](TBatchScene& s) {
            s.rig.Camera().Position()->SetAsPoint(float(frame) - 3, 1, 45 - float(frame));
            s.rig.Light().Position()->SetAsPoint(3, 4 - float(frame), 10);
        };
        move(scene);
        const TRGBAImage image = scene.Frame();
        EXPECT_EQ(scene.vertices, 0);
        EXPECT_EQ(scene.lists, 8);
        if (frame % 2 == 0) {
            EXPECT_LE(PixelsApart(image, OneByOne({move})), 10);
        }
    }
}

// An object that changes in every frame is drawn on its own; the rest of its chunk is compiled
// once without it and then drawn from its batches frame after frame.
TEST_F(OpaqueBatchTest, AnObjectChangingInEveryFrameIsDrawnOnItsOwn) {
    TBatchScene scene;
    Settle(scene);
    for (int frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(frame);
        const float angle = 20.0f + 7.0f * float(frame);
        scene.cubes[5]->SetTurnAngle(angle);
        const TRGBAImage image = scene.Frame();
        if (frame >= 3) {
            EXPECT_EQ(scene.vertices, 0);
            // The eight lists of the still scene and the turning cube's own.
            EXPECT_EQ(scene.lists, 9);
        }
        if (frame == 7) {
            const TChange turned = [angle](TBatchScene& s) { s.cubes[5]->SetTurnAngle(angle); };
            EXPECT_LE(PixelsApart(image, OneByOne({turned})), 10);
        }
    }
    // Still again, it goes back into its chunk.
    for (int frame = 0; frame < 8; ++frame) scene.Frame();
    EXPECT_EQ(scene.lists, 8);
}

// Every parent keeps its own batches: six parents of four cubes each draw from six lists.
TEST_F(OpaqueBatchTest, EveryParentKeepsItsBatches) {
    TSceneRig rig(96, 96);
    rig.Camera().Position()->SetAsPoint(0, 0, 30);
    for (int p = 0; p < 6; ++p) {
        auto* parent = rig.Add<TGLDummyCube>();
        parent->Position()->SetAsPoint(float(p % 3) * 6 - 6, float(p / 3) * 6 - 3, 0);
        for (int i = 0; i < 4; ++i) {
            auto* cube = rig.Add<TGLCube>(parent);
            cube->Position()->SetAsPoint(float(i % 2) * 2 - 1, float(i / 2) * 2 - 1, 0);
            cube->SetTurnAngle(30);
            Colour(cube, kBlue);
        }
    }
    for (int frame = 0; frame < 4; ++frame) rig.Render();
    listCalls = vertexCalls = 0;
    rig.Render();
    EXPECT_EQ(listCalls, 6);
    EXPECT_EQ(vertexCalls, 0);
}

// A run whose states overlap is one chunk in list order, however long: more objects than a pass
// compiles at once are compiled in a pass of their own.
TEST_F(OpaqueBatchTest, ALongRunInListOrderIsCompiledToo) {
    TSceneRig rig(64, 64);
    rig.Camera().Position()->SetAsPoint(0, 0, 30);
    for (int i = 0; i < 9000; ++i) {
        auto* cube = rig.Add<TGLCube>();
        cube->Position()->SetAsPoint(float(i % 7) * 0.3f, float(i % 5) * 0.3f, 0);
        Colour(cube, i < 4500 ? kRed : kBlue);
    }
    for (int frame = 0; frame < 4; ++frame) rig.Render();
    listCalls = 0;
    rig.Render();
    EXPECT_EQ(listCalls, 2);
}

// A class derived from the cube that draws its own geometry is drawn with it, never from the
// quads of a plain cube, in every frame.
TEST_F(OpaqueBatchTest, ADerivedCubeIsDrawnWithItsOwnGeometry) {
    TSceneRig rig(96, 96);
    rig.Camera().Position()->SetAsPoint(0, 0, 20);
    for (int i = 0; i < 12; ++i) {
        auto* cube = rig.Add<TGLFrontOnlyCube>();
        cube->Position()->SetAsPoint(float(i % 4) * 2.5f - 3.75f, float(i / 4) * 2.5f - 2.5f, 0);
        cube->SetTurnAngle(40);
        cube->SetPitchAngle(25);
        Colour(cube, kRed);
    }
    const TRGBAImage first = rig.Render();
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_LE(PixelsApart(rig.Render(), first), 10);
    }
}

} // namespace
} // namespace vantor::test
