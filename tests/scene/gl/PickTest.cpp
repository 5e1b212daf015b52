// Selection-mode picking and window/world conversion through a memory viewer with real OpenGL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <functional>
#include <set>
#include <vector>

#include "materials/GLMaterial.h"
#include "math/Exceptions.h"
#include "objects/GLGeomObjects.h"
#include "objects/GLObjects.h"
#include "scene/DirectObjects.h"
#include "support/SceneRig.h"
#include "support/WindowPoints.h"

namespace vantor::test {
namespace {

class PickTest : public GLTest {};

// The object-manipulation page: a cube at the origin and a cylinder at (2, 0, 0), the camera at
// (0, 0, 5) aimed at a dummy cube, a 633 x 501 view.
struct TDemoScene {
    TSceneRig rig{633, 501};
    TGLCube* cube;
    TGLCylinder* cylinder;

    TDemoScene() {
        auto* target = rig.Add<TGLDummyCube>();
        rig.Camera().SetTargetObject(target);
        cube = rig.Add<TGLCube>();
        cube->Direction()->SetValue({0.49992386f, 0.008726209f, 0.8660253f, 0});
        cube->Up()->SetValue({-0.43505764f, 0.86715895f, 0.24240479f, 0});
        cylinder = rig.Add<TGLCylinder>();
        cylinder->Position()->SetAsPoint(2, 0, 0);
        cylinder->Up()->SetValue({-0.70710677f, 0.70710677f, 0, 0});
        rig.Render();
    }
    TVantorBuffer& Buffer() { return rig.Buffer(); }
    // The object under the projected world position of an object.
    TGLBaseSceneObject* PickAt(TGLBaseSceneObject* object) {
        const TPixel p = PixelOf(Buffer(), object->WorldPosition());
        return Buffer().ObjectAtPoint(p.x, p.y);
    }
};

TEST_F(PickTest, EachObjectAnswersAtItsCentreAndTheBackgroundAnswersNone) {
    TDemoScene demo;
    EXPECT_EQ(demo.PickAt(demo.cube), demo.cube);
    EXPECT_EQ(demo.PickAt(demo.cylinder), demo.cylinder);
    EXPECT_EQ(demo.Buffer().ObjectAtPoint(10, 10), nullptr);
    EXPECT_EQ(demo.Buffer().ObjectAtPoint(620, 490), nullptr);
    // Between the two objects there is nothing either.
    const TPixel gap = PixelOf(demo.Buffer(), {1.05f, 0, 0, 1});
    EXPECT_EQ(demo.Buffer().ObjectAtPoint(gap.x, gap.y), nullptr);
    // A pick leaves the projection of the last frame and the frame count alone.
    const TMat4 projection = demo.Buffer().ProjectionTransform();
    const int frames = demo.Buffer().FramesDrawn();
    demo.PickAt(demo.cube);
    EXPECT_EQ(std::memcmp(&projection, &demo.Buffer().ProjectionTransform(), sizeof projection), 0);
    EXPECT_EQ(demo.Buffer().FramesDrawn(), frames);
    // The frame after a pick draws as any other: the cube in the middle, then hidden, leaves the
    // background there.
    const int x = 633 / 2, y = 501 / 2;
    EXPECT_FALSE(Near(PixelAt(demo.rig.Render(), x, y), ViewerBackground(), 8));
    demo.PickAt(demo.cube);
    demo.cube->SetVisible(false);
    EXPECT_TRUE(Near(PixelAt(demo.rig.Render(), x, y), ViewerBackground(), 2));
}

TEST_F(PickTest, TheNearerOfTwoOverlappingObjectsWins) {
    TDemoScene demo;
    auto* behind = demo.rig.Add<TGLSphere>();
    behind->Position()->SetAsPoint(0, 0, -2);
    behind->SetRadius(2);
    EXPECT_EQ(demo.PickAt(demo.cube), demo.cube);
    auto* front = demo.rig.Add<TGLCube>();
    front->Position()->SetAsPoint(0, 0, 2);
    front->Scale()->SetValue({0.3f, 0.3f, 0.3f, 0});
    EXPECT_EQ(demo.PickAt(demo.cube), front);
    // The full list holds all three, nearest first.
    const TPixel p = PixelOf(demo.Buffer(), {0, 0, 0, 1});
    const auto list = demo.Buffer().HitListAt({p.x - 1, p.y - 1, p.x + 1, p.y + 1}, 4);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Hit(0), front);
    EXPECT_EQ(list->Hit(1), demo.cube);
    EXPECT_EQ(list->Hit(2), behind);
    EXPECT_LE(list->Item(0).DepthMin, list->Item(1).DepthMin);
    EXPECT_LE(list->Item(1).DepthMin, list->Item(2).DepthMin);
    EXPECT_LE(list->Item(0).DepthMin, list->Item(0).DepthMax);
}

TEST_F(PickTest, AProxyIsReportedWithItsMasterAmongTheSubNames) {
    TDemoScene demo;
    auto* proxy = demo.rig.Add<TGLProxyObject>();
    // The master's own frame (at x = 2) is applied within the proxy's: the copy shows at x = -2.
    proxy->Position()->SetAsPoint(-4, 0, 0);
    proxy->SetMasterObject(demo.cylinder);
    demo.rig.Render();
    const TPixel p = PixelOf(demo.Buffer(), {-2, 0, 0, 1});
    const auto list = demo.Buffer().HitListAt({p.x - 1, p.y - 1, p.x + 1, p.y + 1}, 4);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Hit(0), proxy);
    EXPECT_EQ(list->Item(0).SubNames, TPickSubObjects{std::int32_t(demo.cylinder->PickName())});
    EXPECT_EQ(demo.Buffer().ObjectAtPoint(p.x, p.y), proxy);
}

// A region pick reports every object drawn in the region once, nearest first, in each sorting
// mode: cubes beside the region leave no record, a cube inside does, and so does the child of a
// cube beside the region when the child lies inside it, as does a blended cube.
TEST_F(PickTest, ARegionPickReportsWhatLiesInsideWhateverLiesAround) {
    for (TGLObjectsSorting sorting : {osRenderBlendedLast, osNone, osRenderFarthestFirst}) {
        SCOPED_TRACE(int(sorting));
        TSceneRig rig;
        rig.Camera().Position()->SetAsPoint(0, 0, 30);
        rig.Scene().ObjectRoot()->SetObjectsSorting(sorting);
        auto* inside = rig.Add<TGLCube>();
        auto* left = rig.Add<TGLCube>();
        left->Position()->SetAsPoint(-4, 0, 0);
        auto* right = rig.Add<TGLCube>();
        right->Position()->SetAsPoint(4, 0, 0);
        auto* child = rig.Add<TGLCube>(right);  // under the right cube, back behind the inside one
        child->Position()->SetAsPoint(-4, 0, -2);
        auto* blended = rig.Add<TGLCube>();
        blended->Position()->SetAsPoint(0, 0, 2);
        blended->SetCubeWidth(0.5f);
        dynamic_cast<TGLMaterial*>(blended->Material())->SetBlendingMode(bmTransparency);
        rig.Render();
        const TPixel centre = PixelOf(rig.Buffer(), {0, 0, 0, 1});
        const auto hits = rig.Buffer().HitListAt({centre.x - 2, centre.y - 2, centre.x + 2, centre.y + 2}, 8);
        ASSERT_EQ(hits->Count(), 3);
        EXPECT_EQ(hits->Hit(0), blended);
        EXPECT_EQ(hits->Hit(1), inside);
        EXPECT_EQ(hits->Hit(2), child);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(hits->Item(i).SubNames.empty());
        EXPECT_LT(hits->Item(0).DepthMin, hits->Item(1).DepthMin);
        EXPECT_LT(hits->Item(1).DepthMin, hits->Item(2).DepthMin);
    }
}

// Picks in a row of many cubes under one parent, each after a change of another kind: every pick
// reports the scene as it is then, not as an earlier pick found it.
TEST_F(PickTest, PicksInALargeSceneFollowEveryChangeBetweenThem) {
    TSceneRig rig;
    rig.Camera().Position()->SetAsPoint(0, 0, 30);
    auto* row = rig.Add<TGLDummyCube>();
    std::vector<TGLCube*> cubes;
    // A row of 40 along x through the centre, and 100 more above and below it (the kept
    // spheres go in blocks: those of the row and those beside it are tested whole).
    for (int i = 0; i < 140; ++i) {
        cubes.push_back(rig.Add<TGLCube>(row));
        if (i < 40)
            cubes.back()->Position()->SetAsPoint(2.0f * float(i - 20), 0, 0);
        else
            cubes.back()->Position()->SetAsPoint(2.0f * float(i % 50 - 25), i < 90 ? 6.0f : -6.0f, 0);
    }
    TGLCube* child = nullptr;
    rig.Render();
    const TPixel centre = PixelOf(rig.Buffer(), {0, 0, 0, 1});
    auto hitsAtCentre = [&] {
        const auto list = rig.Buffer().HitListAt({centre.x - 1, centre.y - 1, centre.x + 1, centre.y + 1}, 8);
        std::vector<TGLBaseSceneObject*> hits;
        for (int i = 0; i < list->Count(); ++i) hits.push_back(list->Hit(i));
        return hits;
    };
    using THits = std::vector<TGLBaseSceneObject*>;
    const struct {
        const char* change;
        std::function<void()> apply;
        std::function<THits()> expected;
    } steps[] = {
        {"none", [] {}, [&] { return THits{cubes[20]}; }},
        {"moved in front", [&] { cubes[5]->Position()->SetAsPoint(0, 0, 2); },
         [&] { return THits{cubes[5], cubes[20]}; }},
        {"hidden", [&] { cubes[5]->SetVisible(false); }, [&] { return THits{cubes[20]}; }},
        {"shown again", [&] { cubes[5]->SetVisible(true); }, [&] { return THits{cubes[5], cubes[20]}; }},
        {"moved away", [&] { cubes[5]->Position()->SetAsPoint(-30, 0, 0); }, [&] { return THits{cubes[20]}; }},
        {"grown", [&] {
             cubes[19]->SetCubeWidth(5);
             cubes[19]->SetCubeDepth(3);
         }, [&] { return THits{cubes[19], cubes[20]}; }},
        {"shrunk", [&] {
             cubes[19]->SetCubeWidth(1);
             cubes[19]->SetCubeDepth(1);
         }, [&] { return THits{cubes[20]}; }},
        {"parent moved", [&] { row->Position()->SetAsPoint(2, 0, 0); }, [&] { return THits{cubes[19]}; }},
        {"parent scaled", [&] { row->Scale()->SetValue({0.5f, 1, 1, 0}); }, [&] { return THits{cubes[18]}; }},
        {"parent back", [&] {
             row->Position()->SetAsPoint(0, 0, 0);
             row->Scale()->SetValue({1, 1, 1, 0});
         }, [&] { return THits{cubes[20]}; }},
        {"child added", [&] {
             child = rig.Add<TGLCube>(cubes[25]);
             child->Position()->SetAsPoint(-10, 0, 4);
         }, [&] { return THits{child, cubes[20]}; }},
        {"axes shown", [&] { cubes[22]->SetShowAxes(true); }, [&] { return THits{child, cubes[20], cubes[22]}; }},
        {"removed", [&] {
             delete child;
             delete cubes[20];
             cubes[22]->SetShowAxes(false);
         }, [&] { return THits{}; }},
        {"inserted", [&] {
             cubes[20] = new TGLCube(&rig.Form());
             row->InsertChild(3, cubes[20]);
         }, [&] { return THits{cubes[20]}; }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        EXPECT_EQ(hitsAtCentre(), step.expected());
    }
}

TEST_F(PickTest, AnOverflowingBufferIsDoubledAndEveryHitReportedOnce) {
    TDemoScene demo;
    // Twenty cubes under one pixel need 80 entries; an expectation of one object gives 64 first.
    std::set<TGLBaseSceneObject*> stack;
    for (int i = 0; i < 20; ++i) {
        auto* cube = demo.rig.Add<TGLCube>();
        cube->Position()->SetAsPoint(0, 2, 0);
        stack.insert(cube);
    }
    const TPixel p = PixelOf(demo.Buffer(), {0, 2, 0, 1});
    const auto list = demo.Buffer().HitListAt({p.x - 1, p.y - 1, p.x + 1, p.y + 1}, 1);
    ASSERT_EQ(list->Count(), 20);
    std::set<TGLBaseSceneObject*> reported;
    for (int i = 0; i < list->Count(); ++i) reported.insert(list->Hit(i));
    EXPECT_EQ(reported, stack);
}

TEST_F(PickTest, PickingInsideAFrameOrWithoutACameraIsRefusedOrEmpty) {
    TDemoScene demo;
    TVantorBuffer& buffer = demo.Buffer();
    buffer.PostRender = [&](TObject*) { buffer.ObjectAtPoint(1, 1); };
    try {
        demo.rig.Render();
        ADD_FAILURE() << "a pick inside a frame went through";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Already rendering"), std::string::npos) << e.what();
    }
    buffer.PostRender = nullptr;
    EXPECT_FALSE(buffer.Rendering());
    EXPECT_EQ(demo.PickAt(demo.cube), demo.cube);  // the buffer still works

    buffer.SetCamera(nullptr);
    TGLPickList list(pkNone);
    list.AddHit(demo.cube, {}, 0, 0);
    buffer.CollectHits({0, 0, 633, 501}, &list, 8);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(buffer.ObjectAtPoint(316, 250), nullptr);
    const TVec3 p{10, 20, 0.5f};
    const TVec3 same = buffer.WindowToWorld(p);
    EXPECT_EQ(same.x, 10);
    EXPECT_EQ(same.y, 20);
    EXPECT_EQ(same.z, 0.5f);
    TVec4 out{1, 2, 3, 4};
    EXPECT_FALSE(buffer.WindowToZPlane(p, out, 0));
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.w, 0);
}

// The window point of a world point by the inverse of view times projection, computed with the
// engine's own matrix functions rather than GLU.
TVec4 UnprojectByHand(TVantorBuffer& buffer, const TVec3& w) {
    TMat4 m = Mat4Mul(buffer.ViewTransform(), buffer.ProjectionTransform());
    Mat4Invert(m);
    const TRectangle& v = buffer.Viewport();
    const TVec4 ndc{2 * (w.x - v.Left) / v.Width - 1, 2 * (w.y - v.Top) / v.Height - 1, 2 * w.z - 1, 1};
    const TVec4 h = Vec4MulMat(ndc, m);
    return {h.x / h.w, h.y / h.w, h.z / h.w, 1};
}

TEST_F(PickTest, WindowToWorldAgreesWithAnIndependentUnprojection) {
    TDemoScene demo;
    TVantorBuffer& buffer = demo.Buffer();
    for (const TVec3 w : {TVec3{316.5f, 250.5f, 0}, TVec3{316.5f, 250.5f, 1}, TVec3{12, 480, 0.3f},
                          TVec3{600, 7, 0.99f}}) {
        SCOPED_TRACE(w.z);
        const TVec4 got = buffer.WindowToWorldPoint(w);
        const TVec4 expected = UnprojectByHand(buffer, w);
        const float tolerance = 1e-4f * (1 + std::fabs(expected.z));
        EXPECT_NEAR(got.x, expected.x, tolerance * 10);
        EXPECT_NEAR(got.y, expected.y, tolerance * 10);
        EXPECT_NEAR(got.z, expected.z, tolerance * 10);
        EXPECT_EQ(got.w, 1);
        // And the forward projection returns to the window point.
        const TVec3 back = ProjectToWindow(buffer, got);
        EXPECT_NEAR(back.x, w.x, 0.01f);
        EXPECT_NEAR(back.y, w.y, 0.01f);
    }
    // Depth 0 is the near plane, depth 1 the far plane: seen from the eye at (0, 0, 5) looking
    // down -Z, the far point lies DepthOfView (100) further than the near one, roughly.
    const TVec4 nearPoint = buffer.WindowToWorldPoint({316.5f, 250.5f, 0});
    const TVec4 farPoint = buffer.WindowToWorldPoint({316.5f, 250.5f, 1});
    EXPECT_GT(nearPoint.z, 0);
    EXPECT_LT(nearPoint.z, 5);
    EXPECT_LT(farPoint.z, -90);
    EXPECT_NEAR(ProjectToWindow(buffer, nearPoint).z, 0, 1e-4f);
    EXPECT_NEAR(ProjectToWindow(buffer, farPoint).z, 1, 1e-4f);
    // The ray runs from the eye through the point, not normalised.
    const TVec4 ray = buffer.WindowToRay({316.5f, 250.5f, 0});
    EXPECT_EQ(ray.w, 0);
    EXPECT_NEAR(ray.z, nearPoint.z - 5, 1e-4f);
}

TEST_F(PickTest, WindowToZPlaneFindsThePointUnderThePixel) {
    TDemoScene demo;
    TVantorBuffer& buffer = demo.Buffer();
    // The slide gesture: the world point under the cylinder's centre on the plane z = 0.
    const TVec3 w = ProjectToWindow(buffer, {2, 0.5f, 0, 1});
    TVec4 point{};
    ASSERT_TRUE(buffer.WindowToZPlane({w.x, w.y, 0}, point, 0));
    EXPECT_NEAR(point.x, 2, 1e-3f);
    EXPECT_NEAR(point.y, 0.5f, 1e-3f);
    EXPECT_NEAR(point.z, 0, 1e-4f);
    EXPECT_EQ(point.w, 0);
    TVec4 onPlane{};
    ASSERT_TRUE(buffer.WindowRayHitsPlane({w.x, w.y, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, onPlane));
    EXPECT_EQ(onPlane.w, 1);

    // The plane z = 10 lies behind the eye at z = 5.
    TVec4 untouched{7, 8, 9, 1};
    EXPECT_FALSE(buffer.WindowToZPlane({w.x, w.y, 0}, untouched, 10));
    EXPECT_EQ(untouched.x, 7);
    EXPECT_EQ(untouched.y, 8);
    EXPECT_EQ(untouched.z, 9);
    EXPECT_EQ(untouched.w, 0);

    // Looking along -X from (5, 0, 0), the ray through the middle runs parallel to z = 0.
    demo.rig.Camera().SetTargetObject(nullptr);
    demo.rig.Camera().Position()->SetAsPoint(5, 0, 0);
    demo.rig.Camera().Direction()->SetValue({-1, 0, 0, 0});
    demo.rig.Render();
    const TRectangle& v = buffer.Viewport();
    TVec4 parallel{7, 8, 9, 1};
    EXPECT_FALSE(buffer.WindowToZPlane({v.Width / 2.0f, v.Height / 2.0f, 0}, parallel, 0));
    EXPECT_EQ(parallel.x, 7);
    EXPECT_EQ(parallel.w, 0);
}

} // namespace
} // namespace vantor::test
