// The quadric family drawn through a memory viewer: silhouettes at known places, ray tests that
// agree with the rendered depth, and display lists compiled once per change.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "objects/GLGeomObjects.h"
#include "context/GLState.h"
#include "scene/RenderContextInfo.h"
#include "support/PrimitiveCapture.h"
#include "support/SceneRig.h"
#include "support/WindowPoints.h"

namespace vantor::test {
namespace {

// Renders the quadric objects (cylinder, cone, disk, annulus, arrow, sphere, torus, frustum) into
// a memory viewer and checks them against known pixels and depths. Each test builds a TSceneRig,
// adds objects through factory lambdas, renders, and then reads back colours or depths. The reads
// use pixel positions that the buffer's own projection computes. Capture tests emit geometry
// directly with a fresh state cache and count triangles, to show that huge step counts stay
// bounded. Other tests compare IntersectRay with the depth buffer, check how normal direction
// interacts with face culling, and check that a display list stays valid until a property really
// changes.
class QuadricRenderTest : public GLTest {};

// Width and height of every square frame here; the row flip in the ray test uses it too.
constexpr int kSize = 256;

// Converts clBtnFace to 0–255 channels, rounding to the nearest value: a channel of 0.5 gives
// int(127.5 + 0.5) = 128.
TRGB Background() {
    const TVec4 c = WinColorToVec4(clBtnFace);
    return {int(c.x * 255 + 0.5f), int(c.y * 255 + 0.5f), int(c.z * 255 + 0.5f)};
}

// One silhouette check: a factory that adds the object to the rig, plus world points whose pixels
// must differ from, or match, the background.
struct SilhouetteCase {
    const char* name;
    std::function<TGLBaseSceneObject*(TSceneRig&)> make;
    std::vector<TVec4> covered;  // world points whose pixel shows the object
    std::vector<TVec4> clear;    // world points whose pixel shows the background
};

// Camera at (0, 0, 3) looking down -Z; every object at the origin.
TEST_F(QuadricRenderTest, SilhouettesAtKnownPlaces) {
    const SilhouetteCase cases[] = {
        {"cylinder", [](TSceneRig& r) { return r.Add<TGLCylinder>(); },
         {{0.4f, 0.4f, 0, 1}, {-0.4f, -0.4f, 0, 1}}, {{0.6f, 0, 0, 1}, {0, 0.75f, 0, 1}}},
        {"cylinder on its base",
         [](TSceneRig& r) {
             auto* c = r.Add<TGLCylinder>();
             // With bottom alignment the cylinder stands on the origin, so y = 0.9 is covered and
             // y = -0.2 below it is clear.
             c->SetAlignment(caBottom);
             return c;
         },
         {{0, 0.9f, 0, 1}}, {{0, -0.2f, 0, 1}}},
        {"open tube, no parts",
         [](TSceneRig& r) {
             auto* c = r.Add<TGLCylinder>();
             // An empty part set draws nothing, so every sampled point must show background.
             c->SetParts({});
             return c;
         },
         {}, {{0, 0, 0, 1}, {0.4f, 0.4f, 0, 1}}},
        {"cone", [](TSceneRig& r) { return r.Add<TGLCone>(); },
         {{0, 0.3f, 0, 1}, {0.4f, -0.4f, 0, 1}}, {{0.4f, 0.4f, 0, 1}, {0.6f, -0.4f, 0, 1}}},
        {"disk with a hole",
         [](TSceneRig& r) {
             auto* d = r.Add<TGLDisk>();
             d->SetInnerRadius(0.2f);
             return d;
         },
         {{0.4f, 0, 0, 1}, {0, -0.3f, 0, 1}}, {{0, 0, 0, 1}, {0.6f, 0, 0, 1}}},
        {"annulus seen down its axis",
         [](TSceneRig& r) {
             auto* a = r.Add<TGLAnnulus>();
             // Pitched 90 degrees, the annulus faces the camera, so its hole at the centre and the
             // ring's outside stay clear.
             a->SetPitchAngle(90);
             return a;
         },
         {{0.4f, 0, 0, 1}, {0, -0.4f, 0, 1}}, {{0, 0, 0, 1}, {0.7f, 0, 0, 1}}},
        {"arrow along +X",
         [](TSceneRig& r) {
             auto* a = r.Add<TGLArrowLine>();
             a->Direction()->SetValue({1, 0, 0, 0});
             return a;
         },
         {{0, 0, 0, 1}, {0.6f, 0.15f, 0, 1}}, {{0, 0.15f, 0, 1}, {-0.6f, 0.15f, 0, 1}}},
        {"sphere", [](TSceneRig& r) { return r.Add<TGLSphere>(); },
         {{0.45f, 0, 0, 1}, {0, -0.45f, 0, 1}}, {{0.6f, 0, 0, 1}, {0.4f, 0.4f, 0, 1}}},
        {"southern half of a sphere",
         [](TSceneRig& r) {
             auto* s = r.Add<TGLSphere>();
             // Cutting the sphere at top 0 with a flat cap leaves only the lower half, so y = 0.3
             // is clear.
             s->SetTop(0);
             s->SetTopCap(ctFlat);
             return s;
         },
         {{0, -0.3f, 0, 1}}, {{0, 0.3f, 0, 1}}},
        {"eastern half of a sphere",
         [](TSceneRig& r) {
             auto* s = r.Add<TGLSphere>();
             // Stopping the sweep at 180 leaves only the half on +X.
             s->SetStop(180);
             return s;
         },
         {{0.3f, 0, 0, 1}}, {{-0.3f, 0, 0, 1}}},
        {"torus", [](TSceneRig& r) { return r.Add<TGLTorus>(); },
         {{0.4f, 0, 0, 1}, {0, -0.4f, 0, 1}}, {{0, 0, 0, 1}, {0.6f, 0, 0, 1}}},
        {"frustum", [](TSceneRig& r) { return r.Add<TGLFrustrum>(); },
         {{0, 0.25f, 0, 1}, {0.4f, 0.05f, 0, 1}}, {{0, -0.1f, 0, 1}, {0.45f, 0.45f, 0, 1}}},
    };
    // Each case gets its own rig, so objects from earlier cases never appear in later frames.
    for (const SilhouetteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSceneRig rig(kSize, kSize);
        rig.Camera().Position()->SetAsPoint(0, 0, 3);
        c.make(rig);
        const TRGBAImage frame = rig.Render(std::string("quadric-") + c.name);
        // Confirms the frame matches kSize before pixel indices derived from it are used.
        ASSERT_EQ(frame.Width, kSize);
        for (const TVec4& p : c.covered) {
            const TPixel px = PixelOf(rig.Buffer(), p);
            EXPECT_FALSE(Near(PixelAt(frame, px.x, px.y), Background(), 3))
                << "(" << p.x << ", " << p.y << ") at " << px.x << ", " << px.y;
        }
        for (const TVec4& p : c.clear) {
            const TPixel px = PixelOf(rig.Buffer(), p);
            EXPECT_TRUE(Near(PixelAt(frame, px.x, px.y), Background(), 3))
                << "(" << p.x << ", " << p.y << ") at " << px.x << ", " << px.y;
        }
    }
}

// The ray through a pixel, as the buffer's conversions give it, meets the object where the
// rendered depth says (within the tessellation's deviation from the true surface).
// Counts far past any real scene (up to the largest a form carries) still end the frame: each
// direction is drawn in at most 512 steps.
TEST_F(QuadricRenderTest, HugeStepCountsDrawABoundedNumberOfTriangles) {
    // One capture row: an object factory given an owner, and the triangle count that the 512-step
    // cap allows.
    struct TRow {
        const char* name;
        std::function<TGLBaseSceneObject*(TComponent*)> make;
        std::size_t triangles;
    };
    const TRow rows[] = {
        {"cylinder stacks",
         [](TComponent* o) {
             auto* c = new TGLCylinder(o);
             c->SetParts({cySides});
             // Both 100000 and the largest int must give the same capped count, 512 stacks times
             // the slices times 2 triangles per quad.
             c->SetStacks(100000);
             return c;
         },
         16u * 512 * 2},
        {"largest cylinder stacks",
         [](TComponent* o) {
             auto* c = new TGLCylinder(o);
             c->SetParts({cySides});
             c->SetStacks(2147483647);
             return c;
         },
         16u * 512 * 2},
        {"disk loops",
         [](TComponent* o) {
             auto* d = new TGLDisk(o);
             d->SetLoops(2147483647);
             return d;
         },
         16u * 512 * 2 - 16},
        {"sphere slices",
         [](TComponent* o) {
             auto* s = new TGLSphere(o);
             s->SetSlices(2147483647);
             // Slices are capped at 512; with 2 stacks the limit is 512 × 2 × 2 triangles.
             s->SetStacks(2);
             return s;
         },
         512u * 2 * 2},
        {"torus rings",
         [](TComponent* o) {
             auto* t = new TGLTorus(o);
             // Rings are capped at 512 while the 3 sides are kept, giving 512 × 3 × 2; the next
             // row swaps the roles.
             t->SetRings(2147483647);
             t->SetSides(3);
             return t;
         },
         512u * 3 * 2},
        {"torus sides",
         [](TComponent* o) {
             auto* t = new TGLTorus(o);
             t->SetRings(3);
             t->SetSides(2147483647);
             return t;
         },
         3u * 512 * 2},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Owner for the object made by the row's factory.
        TComponent owner(nullptr);
        TGLBaseSceneObject* object = row.make(&owner);
        const auto primitives = CapturePrimitives([&] {
            // A fresh state cache per emission, referenced by the render context, as EmitGeometry
            // is given here.
            TGLStateCache states;
            TRenderContextInfo rci{};
            rci.States = &states;
            object->EmitGeometry(rci);
        });
        // Triangles that meet at a pole or the centre may be left out as empty.
        EXPECT_GT(primitives.size(), row.triangles / 3);
        EXPECT_LE(primitives.size(), row.triangles);
    }
}

TEST_F(QuadricRenderTest, IntersectRayAgreesWithTheRenderedDepth) {
    const struct {
        const char* name;
        std::function<TGLBaseSceneObject*(TSceneRig&)> make;
        std::vector<TVec4> aims;
    } cases[] = {
        {"cylinder side and top",
         [](TSceneRig& r) {
             auto* c = r.Add<TGLCylinder>();
             // 64 slices keep the facets close to the true surface, so the 0.01 tolerance below
             // holds.
             c->SetSlices(64);
             c->Position()->SetAsPoint(0, -0.8f, 0);
             return c;
         },
         {{0, -0.8f, 0.5f, 1}, {0.3f, -0.6f, 0.4f, 1}, {0.1f, -0.3f, 0, 1}}},
        {"sphere",
         [](TSceneRig& r) {
             auto* s = r.Add<TGLSphere>();
             s->SetSlices(64);
             s->SetStacks(64);
             return s;
         },
         {{0, 0, 0.5f, 1}, {0.3f, 0.2f, 0.3f, 1}}},
        {"torus",
         [](TSceneRig& r) {
             auto* t = r.Add<TGLTorus>();
             t->SetRings(64);
             t->SetSides(32);
             return t;
         },
         {{0.4f, 0, 0.1f, 1}, {0, -0.45f, 0.05f, 1}}},
        {"disk turned towards the light",
         [](TSceneRig& r) {
             auto* d = r.Add<TGLDisk>();
             d->SetTurnAngle(30);
             return d;
         },
         {{0.2f, 0.1f, 0, 1}}},
        {"annulus",
         [](TSceneRig& r) {
             auto* a = r.Add<TGLAnnulus>();
             a->SetSlices(64);
             a->SetPitchAngle(60);
             return a;
         },
         {{0.4f, 0, 0, 1}, {0, -0.4f, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSceneRig rig(kSize, kSize);
        rig.Camera().Position()->SetAsPoint(0, 0, 3);
        TGLBaseSceneObject* object = c.make(rig);
        rig.Render();
        TVantorBuffer& buffer = rig.Buffer();
        for (const TVec4& aim : c.aims) {
            const TPixel px = PixelOf(buffer, aim);
            // The depth buffer holds 1.0 where only the clear value remains, so a smaller value
            // means the object was drawn there.
            const float depth = DepthAt(buffer, px);
            ASSERT_LT(depth, 1.0f) << "nothing drawn at " << px.x << ", " << px.y;
            // Image rows run top-down while window y runs bottom-up, and the + 0.5 aims at the
            // pixel centre: row 0 becomes window y 255.5.
            const TVec3 window{px.x + 0.5f, kSize - 1 - px.y + 0.5f, depth};
            // Unprojects the pixel centre at its rendered depth, giving the surface point that the
            // picture shows.
            const TVec4 rendered = buffer.WindowToWorldPoint(window);
            TVec4 hit{};
            // Casts from the camera through the same window point, so hit and rendered should meet
            // within the tessellation error.
            ASSERT_TRUE(object->IntersectRay(buffer.CameraWorldPosition(), buffer.WindowToRay(window), &hit));
            EXPECT_NEAR(hit.x, rendered.x, 0.01f);
            EXPECT_NEAR(hit.y, rendered.y, 0.01f);
            EXPECT_NEAR(hit.z, rendered.z, 0.01f);
        }
    }
}

// With back faces culled, a solid seen from inside shows only when its normals point inwards.
TEST_F(QuadricRenderTest, InsideNormalsShowTheSolidFromWithin) {
    const struct {
        const char* name;
        std::function<TGLQuadricObject*(TSceneRig&)> make;
    } solids[] = {
        {"sphere",
         [](TSceneRig& r) {
             auto* s = r.Add<TGLSphere>();
             s->SetRadius(10);
             return s;
         }},
        {"cylinder",
         [](TSceneRig& r) {
             auto* c = r.Add<TGLCylinder>();
             c->SetTopRadius(10);
             c->SetBottomRadius(10);
             c->SetHeight(40);
             return c;
         }},
    };
    for (const auto& solid : solids) {
        for (TNormalDirection direction : {ndInside, ndOutside}) {
            SCOPED_TRACE(std::string(solid.name) + (direction == ndInside ? " inside" : " outside"));
            TSceneRig rig(64, 64);
            // The camera sits at the centre, inside both the radius-10 sphere and the cylinder.
            rig.Camera().Position()->SetAsPoint(0, 0, 0);
            // The test needs culling on, because only then does the normal direction decide
            // whether faces seen from inside are drawn.
            ASSERT_TRUE(rig.Buffer().FaceCulling());
            solid.make(rig)->SetNormalDirection(direction);
            const TRGBAImage frame = rig.Render();
            // Inward normals make the surrounding surface show at the centre pixel; outward ones
            // cull it, leaving background.
            EXPECT_EQ(Near(PixelAt(frame, 32, 32), Background(), 3), direction == ndOutside);
        }
    }
}

TEST_F(QuadricRenderTest, GeometryIsCompiledOncePerChange) {
    TSceneRig rig(kSize, kSize);
    rig.Camera().Position()->SetAsPoint(0, 0, 3);
    auto* cylinder = rig.Add<TGLCylinder>();
    const TRGBAImage first = rig.Render();
    ASSERT_TRUE(cylinder->HasValidList());
    // The number of pixels differing from the background is the baseline for the cylinder's size
    // in the frame.
    const int covered = CountDiffering(first, Background(), 3);
    EXPECT_GT(covered, 0);
    // Setting the value the cylinder already has must not invalidate its list; the test assumes
    // 0.5 is that value.
    cylinder->SetTopRadius(0.5f);  // the same value: the list stays
    EXPECT_TRUE(cylinder->HasValidList());
    // A real change drops the list, and the next render compiles it again.
    cylinder->SetTopRadius(0.05f);
    EXPECT_FALSE(cylinder->HasValidList());
    const TRGBAImage second = rig.Render();
    EXPECT_TRUE(cylinder->HasValidList());
    // A narrower top covers fewer pixels, showing that the recompiled list carries the new radius.
    EXPECT_LT(CountDiffering(second, Background(), 3), covered);
}

} // namespace
} // namespace vantor::test
