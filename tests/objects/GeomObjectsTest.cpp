// The quadric family without OpenGL: setter rules, extents, ray tests, copying and streaming.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "math/Exceptions.h"
#include "materials/GLMaterial.h"
#include "objects/GLGeomObjects.h"
#include "objects/GLObjects.h"
#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "scene/Scene.h"

namespace vantor {
namespace {

// All four components are compared, w included, so a point (w 1) cannot pass for a direction (w
// 0). The default tolerance is 1e-5.
void ExpectVec(const TVec4& v, const TVec4& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
    EXPECT_NEAR(v.w, expected.w, tolerance);
}

TEST(Quadrics, SettersStoreOnlyChangesAndApplyTheirLimits) {
    TGLCylinder cylinder(nullptr);
    // Unlike the cube, the cylinder does not carry otNoList.
    EXPECT_FALSE(cylinder.Traits().Contains(otNoList));
    cylinder.ClearGeometryChanged();
    // Each of these values equals the current one. Loops 0 and -3 are both raised to 1, which is
    // also the current value, so cfGeometry stays clear until Loops really changes to 3.
    cylinder.SetBottomRadius(0.5f);
    cylinder.SetParts({cySides, cyBottom, cyTop});
    cylinder.SetNormals(nsSmooth);
    cylinder.SetLoops(0);
    cylinder.SetLoops(-3);
    EXPECT_EQ(cylinder.Loops(), 1);
    EXPECT_FALSE(cylinder.ChangeFlags().Contains(cfGeometry));
    cylinder.SetLoops(3);
    EXPECT_TRUE(cylinder.ChangeFlags().Contains(cfGeometry));
    EXPECT_EQ(cylinder.Loops(), 3);

    TGLSphere sphere(nullptr);
    // Slices and Stacks below 1 read back as 1.
    sphere.SetSlices(0);
    sphere.SetStacks(-4);
    EXPECT_EQ(sphere.Slices(), 1);
    EXPECT_EQ(sphere.Stacks(), 1);
    // A Stop below Start, or a Start above Stop, throws EAssertionFailed and stores nothing: Stop
    // keeps 360 and Start keeps 100.
    sphere.SetStart(100);
    EXPECT_THROW(sphere.SetStop(50), EAssertionFailed);
    EXPECT_EQ(sphere.Stop(), 360);
    sphere.SetStop(200);
    EXPECT_THROW(sphere.SetStart(250), EAssertionFailed);
    EXPECT_EQ(sphere.Start(), 100);

    TGLTorus torus(nullptr);
    // Values below the torus's lower bounds are raised: Rings 1 reads back 2, and Sides 2 reads
    // back 3.
    torus.SetRings(1);
    torus.SetSides(2);
    EXPECT_EQ(torus.Rings(), 2);
    EXPECT_EQ(torus.Sides(), 3);
}

TEST(Quadrics, FrustumSizesRefuseNegativesAndKeepTheApexAboveTheTop) {
    // Negative or NaN sizes are ignored and the defaults stay: BaseWidth 1, Height 0.5, ApexHeight
    // 1. The apex is kept at or above the top. An ApexHeight of 0.25 pulls Height down to 0.25,
    // and a Height of 2 pushes ApexHeight up to 2.
    TGLFrustrum f(nullptr);
    f.SetBaseWidth(-1);
    f.SetHeight(-0.1f);
    f.SetApexHeight(std::nanf(""));
    EXPECT_EQ(f.BaseWidth(), 1);
    EXPECT_EQ(f.Height(), 0.5f);
    EXPECT_EQ(f.ApexHeight(), 1);
    f.SetApexHeight(0.25f);
    EXPECT_EQ(f.Height(), 0.25f);
    f.SetHeight(2);
    EXPECT_EQ(f.ApexHeight(), 2);
}

TEST(Quadrics, HalfExtents) {
    TGLCylinder cylinder(nullptr);
    cylinder.SetTopRadius(-0.7f);
    cylinder.SetAlignment(caBottom);
    TGLCone cone(nullptr);
    cone.SetBottomRadius(-2);
    TGLDisk disk(nullptr);
    disk.SetOuterRadius(-3);
    TGLTorus torus(nullptr);
    TGLFrustrum frustum(nullptr);
    TGLArrowLine arrow(nullptr);
    TGLSphere sphere(nullptr);
    // Negative sizes count by their magnitude: TopRadius -0.7 gives 0.7 on x and z, and
    // OuterRadius -3 gives 3 on x and y. The disk has no z extent. The torus is 0.1 thick in z.
    // The frustum's y of 0.25 is half its default height of 0.5.
    const struct {
        const char* name;
        TGLBaseSceneObject* object;
        TVec4 expected;
    } cases[] = {
        {"cylinder, bottom-aligned, still centred", &cylinder, {0.7f, 0.5f, 0.7f, 0}},
        {"cone", &cone, {2, 0.5f, 2, 0}},
        {"disk", &disk, {3, 3, 0, 0}},
        {"torus", &torus, {0.5f, 0.5f, 0.1f, 0}},
        {"frustum", &frustum, {0.5f, 0.25f, 0.5f, 0}},
        {"arrow line, inherited", &arrow, {0.5f, 0.5f, 0.5f, 0}},
        {"sphere", &sphere, {0.5f, 0.5f, 0.5f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectVec(c.object->HalfExtentsUnscaled(), c.expected);
    }
}

struct RayCase {
    const char* name;
    TVec4 start, vector;
    bool hit;
    TVec4 point, normal;
};

// ASSERT_EQ returns from this helper at the first wrong hit or miss, so the point and normal
// checks of that case and all later cases are skipped. Tolerance is 1e-4.
void CheckRays(TGLBaseSceneObject& object, std::initializer_list<RayCase> cases) {
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        TVec4 point{9, 9, 9, 9}, normal{9, 9, 9, 9};
        ASSERT_EQ(object.IntersectRay(c.start, c.vector, &point, &normal), c.hit);
        if (!c.hit) continue;
        ExpectVec(point, c.point, 1e-4f);
        ExpectVec(normal, c.normal, 1e-4f);
    }
}

TEST(Quadrics, CylinderRays) {
    TComponent form(nullptr);
    TVantor scene(&form);
    auto* cylinder = new TGLCylinder(&form);
    scene.ObjectRoot()->AppendChild(cylinder);
    // The default cylinder has radius 0.5 and height 1, centred, so its caps lie at y = ±0.5. The
    // side normal is the radial vector of the hit, (0.5, 0, 0), and is not unit length. A level
    // ray at y = 0.6 passes above the top.
    CheckRays(*cylinder, {
        {"top cap", {0, 5, 0, 1}, {0, -1, 0, 0}, true, {0, 0.5f, 0, 1}, {0, 1, 0, 0}},
        {"bottom cap", {0.1f, -5, 0, 1}, {0, 1, 0, 0}, true, {0.1f, -0.5f, 0, 1}, {0, -1, 0, 0}},
        {"side, unnormalised normal", {5, 0, 0, 1}, {-1, 0, 0, 0}, true, {0.5f, 0, 0, 1}, {0.5f, 0, 0, 0}},
        {"beside", {5, 0, 0.6f, 1}, {-1, 0, 0, 0}, false, {}, {}},
        {"level ray above", {5, 0.6f, 0, 1}, {-1, 0, 0, 0}, false, {}, {}},
        {"pointing away", {0, 5, 0, 1}, {0, 1, 0, 0}, false, {}, {}},
    });
    // Bottom-aligned: the solid spans y = 0 .. Height.
    cylinder->SetAlignment(caBottom);
    // When bottom-aligned, the top cap moves from y = 0.5 to y = 1.
    CheckRays(*cylinder, {{"top at Height", {0, 5, 0, 1}, {0, -1, 0, 0}, true, {0, 1, 0, 1}, {0, 1, 0, 0}}});
    // Every test uses TopRadius, whatever BottomRadius says.
    cylinder->SetAlignment(caCenter);
    cylinder->SetTopRadius(0.2f);
    // With TopRadius 0.2 and BottomRadius still 0.5, the side is hit at x = 0.2. A bottom-cap ray
    // at x = 0.3 misses even though it lies inside BottomRadius.
    CheckRays(*cylinder, {
        {"side at the top radius", {5, 0, 0, 1}, {-1, 0, 0, 0}, true, {0.2f, 0, 0, 1}, {0.2f, 0, 0, 0}},
        {"bottom cap outside the top radius", {0.3f, -5, 0, 1}, {0, 1, 0, 0}, false, {}, {}},
    });
    // An open tube has no caps; a moved and scaled cylinder answers in world coordinates.
    cylinder->SetParts({cySides});
    // Without cyTop and cyBottom, a ray down the axis enters the open end and meets nothing.
    CheckRays(*cylinder, {{"into the open end", {0, 5, 0, 1}, {0, -1, 0, 0}, false, {}, {}}});
    cylinder->SetParts({cySides, cyTop, cyBottom});
    cylinder->Position()->SetValue({3, 0, 0, 1});
    cylinder->Scale()->SetValue({1, 2, 1, 0});
    // After a move to x = 3 and a y scale of 2, the top cap is hit at world y = 1. The normal
    // comes back as (0, 2, 0): it is scaled with the object and not renormalised.
    CheckRays(*cylinder, {{"moved and scaled", {3, 5, 0, 1}, {0, -1, 0, 0}, true, {3, 1, 0, 1}, {0, 2, 0, 0}}});
}

TEST(Quadrics, OtherRays) {
    TComponent form(nullptr);
    TVantor scene(&form);
    auto add = [&](auto* object) {
        scene.ObjectRoot()->AppendChild(object);
        return object;
    };
    auto* sphere = add(new TGLSphere(&form));
    // The sphere normal is the hit point's offset from the centre, (0, 0, 0.5). A direction of
    // length 2 still stops at the surface.
    CheckRays(*sphere, {
        {"sphere front", {0, 0, 5, 1}, {0, 0, -2, 0}, true, {0, 0, 0.5f, 1}, {0, 0, 0.5f, 0}},
        {"sphere miss", {0.6f, 0, 5, 1}, {0, 0, -1, 0}, false, {}, {}},
    });
    auto* torus = add(new TGLTorus(&form));
    // The torus ring lies in the xy-plane with a tube radius of 0.1. The outer wall is hit at x =
    // 0.5 with normal (0.1, 0, 0). A ray along the z axis passes through the hole. A ray at x =
    // 0.4 meets the top of the tube at z = 0.1.
    CheckRays(*torus, {
        {"torus outer wall", {5, 0, 0, 1}, {-1, 0, 0, 0}, true, {0.5f, 0, 0, 1}, {0.1f, 0, 0, 0}},
        {"torus through the hole", {0, 0, 5, 1}, {0, 0, -1, 0}, false, {}, {}},
        {"torus top of the tube", {0.4f, 0, 5, 1}, {0, 0, -1, 0}, true, {0.4f, 0, 0.1f, 1}, {0, 0, 0.1f, 0}},
    });
    auto* disk = add(new TGLDisk(&form));
    // An inner radius of 0.2 opens a hole. The disk lies at z = 0 and reports a unit normal (0, 0,
    // 1).
    disk->SetInnerRadius(0.2f);
    CheckRays(*disk, {
        {"disk ring", {0.3f, 0, 5, 1}, {0, 0, -1, 0}, true, {0.3f, 0, 0, 1}, {0, 0, 1, 0}},
        {"disk hole", {0.1f, 0, 5, 1}, {0, 0, -1, 0}, false, {}, {}},
        {"disk outside", {0.6f, 0, 5, 1}, {0, 0, -1, 0}, false, {}, {}},
    });
    auto* annulus = add(new TGLAnnulus(&form));
    // The hits show the annulus walls at radii 0.3 and 0.5 and its top at y = 0.5. The outer wall
    // normal (0.5, 0, 0) is the radial vector of the hit.
    CheckRays(*annulus, {
        {"annulus top ring", {0.4f, 5, 0, 1}, {0, -1, 0, 0}, true, {0.4f, 0.5f, 0, 1}, {0, 1, 0, 0}},
        {"annulus down the hole", {0, 5, 0, 1}, {0, -1, 0, 0}, false, {}, {}},
        {"annulus outer wall", {5, 0, 0, 1}, {-1, 0, 0, 0}, true, {0.5f, 0, 0, 1}, {0.5f, 0, 0, 0}},
    });
    // At t = 1 this slanted ray reaches (-0.3, 0, 0) on the inner wall, from inside the hole. Its
    // normal (0.3, 0, 0) points back toward the axis.
    CheckRays(*annulus, {
        {"annulus inner wall through the hole", {0, 5, 0, 1}, {-0.3f, -5, 0, 0}, true, {-0.3f, 0, 0, 1}, {0.3f, 0, 0, 0}},
    });
    // With only the inner sides present, the +X ray passes the missing outer wall and meets the
    // inner wall at x = 0.3. The normal (-0.3, 0, 0) again points toward the axis.
    annulus->SetParts({anInnerSides});
    CheckRays(*annulus, {
        {"annulus bare inner wall", {5, 0, 0, 1}, {-1, 0, 0, 0}, true, {0.3f, 0, 0, 1}, {-0.3f, 0, 0, 0}},
    });
}

TEST(Quadrics, AssignCopiesTheFamilyProperties) {
    TGLCylinder source(nullptr);
    source.SetTopRadius(0.25f);
    source.SetBottomRadius(2);
    source.SetSlices(7);
    source.SetParts({cyTop});
    source.SetAlignment(caTop);
    source.SetNormalDirection(ndInside);
    source.SetNormals(nsFlat);
    TGLCylinder copy(nullptr);
    // Assign carries the radii, Slices, Parts and both normal settings, but not Alignment: the
    // copy stays caCenter although the source is caTop.
    copy.Assign(&source);
    EXPECT_EQ(copy.TopRadius(), 0.25f);
    EXPECT_EQ(copy.BottomRadius(), 2);
    EXPECT_EQ(copy.Slices(), 7);
    EXPECT_EQ(copy.Parts(), TCylinderParts{cyTop});
    EXPECT_EQ(copy.Alignment(), caCenter);
    EXPECT_EQ(copy.NormalDirection(), ndInside);
    EXPECT_EQ(copy.Normals(), nsFlat);
    // A cone takes what the cylinder base and the quadric have in common.
    TGLCone cone(nullptr);
    // Assigning a cylinder to a cone still transfers BottomRadius and NormalDirection.
    cone.Assign(&source);
    EXPECT_EQ(cone.BottomRadius(), 2);
    EXPECT_EQ(cone.NormalDirection(), ndInside);
}

TEST(Quadrics, FormRoundTrip) {
    TComponent form(nullptr);
    form.SetName("Form");
    auto* cylinder = new TGLCylinder(&form);
    cylinder->SetName("Cylinder");
    cylinder->SetTopRadius(0.2f);
    cylinder->SetParts({cySides, cyTop});
    cylinder->SetAlignment(caBottom);
    auto* frustum = new TGLFrustrum(&form);
    frustum->SetName("Frustum");
    auto* untouched = new TGLFrustrum(&form);
    untouched->SetName("Untouched");
    frustum->SetApexHeight(3);
    frustum->SetBaseDepth(2);
    frustum->SetHeight(1.5f);
    auto* sphere = new TGLSphere(&form);
    sphere->SetName("Sphere");
    sphere->SetTop(45);
    sphere->SetTopCap(ctFlat);

    // The frustum's four sizes are written together as one binary FrustrumSize value.
    const std::string text = WriteComponent(&form);
    // ApexHeight 3, BaseDepth 2, BaseWidth 1, Height 1.5 as little-endian singles.
    EXPECT_NE(text.find("FrustrumSize = {0000404000000040" "0000803F0000C03F}"), std::string::npos) << text;
    // No frustum size is written as a property of its own.
    EXPECT_EQ(text.find("ApexHeight"), std::string::npos) << text;
    const std::size_t untouchedAt = text.find("object Untouched");
    ASSERT_NE(untouchedAt, std::string::npos);
    // The search starts at Untouched's header, so it checks only what follows it. Untouched kept
    // every default size and writes no FrustrumSize.
    EXPECT_EQ(text.find("FrustrumSize", untouchedAt), std::string::npos) << text;

    std::unique_ptr<TComponent> read(ReadComponent(text, nullptr));
    auto* c = dynamic_cast<TGLCylinder*>(read->FindComponent("Cylinder"));
    auto* f = dynamic_cast<TGLFrustrum*>(read->FindComponent("Frustum"));
    auto* s = dynamic_cast<TGLSphere*>(read->FindComponent("Sphere"));
    // dynamic_cast yields null when a name is missing or has another class, so all three pointers
    // are checked before use.
    ASSERT_TRUE(c && f && s);
    EXPECT_EQ(c->TopRadius(), 0.2f);
    EXPECT_EQ(c->Parts(), (TCylinderParts{cySides, cyTop}));
    EXPECT_EQ(c->Alignment(), caBottom);
    EXPECT_EQ(f->ApexHeight(), 3);
    EXPECT_EQ(f->BaseDepth(), 2);
    EXPECT_EQ(f->BaseWidth(), 1);
    EXPECT_EQ(f->Height(), 1.5f);
    EXPECT_EQ(s->Top(), 45);
    EXPECT_EQ(s->TopCap(), ctFlat);
    // Writing the re-read form must reproduce the text exactly, so nothing the writer emits is
    // lost on reading.
    EXPECT_EQ(WriteComponent(read.get()), text);
}

// Binary properties of the wrong length are refused with the property's name and the form's line,
// and the object read into keeps what it had.
TEST(BinaryProperties, WrongLengthsAreRefusedAndChangeNothing) {
    // text is a complete one-object form. error is the exact expected message. value reads back a
    // field set before the read, and kept is its expected value.
    struct Row {
        const char* name;
        const char* text;
        const char* error;
        std::function<float(TGLCube&, TGLFrustrum&)> value;
        float kept;
    };
    const Row rows[] = {
        {"cube size of two singles", "object Cube: TGLCube\n  CubeSize = {0000803F0000803F}\nend\n",
         "Line 2: Error reading Cube.CubeSize: CubeSize needs 12 bytes of data, found 8",
         [](TGLCube& c, TGLFrustrum&) { return c.CubeWidth(); }, 2},
        {"frustum size of two singles", "object Frustum: TGLFrustrum\n  FrustrumSize = {0000404000000040}\nend\n",
         "Line 2: Error reading Frustum.FrustrumSize: FrustrumSize needs 16 bytes of data, found 8",
         [](TGLCube&, TGLFrustrum& f) { return f.ApexHeight(); }, 3},
        {"colour of three singles",
         "object Cube: TGLCube\n  Material.FrontProperties.Diffuse.Color = {0000803F0000803F0000803F}\nend\n",
         "Line 2: Error reading Cube.Material.FrontProperties.Diffuse.Color: Color needs 16 bytes of data, found 12",
         [](TGLCube& c, TGLFrustrum&) {
             return dynamic_cast<TGLMaterial*>(c.Material())->FrontProperties()->Diffuse()->Color().x;
         },
         0.25f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TGLCube cube(nullptr);
        cube.SetCubeWidth(2);
        // The diffuse red is set to 0.25 before reading, so the third row can show that the
        // too-short colour left it unchanged.
        dynamic_cast<TGLMaterial*>(cube.Material())->FrontProperties()->Diffuse()->SetColorVector({0.25f, 0, 0, 1});
        TGLFrustrum frustum(nullptr);
        frustum.SetApexHeight(3);
        // The object header at the start of the text decides whether the cube or the frustum is
        // read into.
        const bool intoCube = std::string_view(row.text).starts_with("object Cube");
        try {
            // The read must throw. Reaching ADD_FAILURE means the short data was accepted.
            ReadRootComponent(intoCube ? static_cast<TComponent*>(&cube) : &frustum, row.text);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), row.error);
        }
        // The value set before reading survives, so a refused property writes no part of its short
        // data.
        EXPECT_EQ(row.value(cube, frustum), row.kept);
    }
}

} // namespace
} // namespace vantor

namespace vantor {
namespace {

// Seen from far along +Z, the outline of a cylinder is its two vertical side edges plus the rims
// of the half of the side that faces the viewer; every outline edge lies on the shell.
TEST(Quadrics, CylinderOutline) {
    TGLCylinder cylinder(nullptr);
    // A slice count of 4 is raised to 5, so two rims of five vertices plus two more make twelve
    // vertices.
    cylinder.SetSlices(4);  // at least 5 are used
    cylinder.SetAlignment(caBottom);  // ignored: the outline solid is centred
    TOutlineRequest request;
    request.ViewPoint = {0, 0, 100};
    const auto outline = cylinder.BuildOutline(request);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->Vertices.size(), 2u * 5 + 2);
    ASSERT_EQ(outline->Indices.size() % 2, 0u);
    int vertical = 0, rims = 0;
    // Index pairs form edges. Every endpoint lies on a rim at |y| = 0.5 and at radius 0.5, even
    // though the alignment is caBottom.
    for (std::size_t i = 0; i < outline->Indices.size(); i += 2) {
        const TVec4 a = outline->Vertices.at(outline->Indices[i]);
        const TVec4 b = outline->Vertices.at(outline->Indices[i + 1]);
        EXPECT_NEAR(std::fabs(a.y), 0.5f, 1e-6f);
        EXPECT_NEAR(std::hypot(a.x, a.z), 0.5f, 1e-6f);
        // An edge whose ends differ in y is one of the two vertical side edges; an edge with equal
        // y is a rim segment.
        if (a.y != b.y)
            ++vertical;
        else
            ++rims;
    }
    EXPECT_EQ(vertical, 2);
    EXPECT_GE(rims, 4);
    // Capped was not set, so no cap triangles are produced.
    EXPECT_TRUE(outline->CapIndices.empty());
    // A cone's top circle shrinks to its apex.
    TGLCone cone(nullptr);
    // The request is reused with Capped now set, and the viewer is still far along +Z.
    request.Capped = true;
    const auto coneOutline = cone.BuildOutline(request);
    EXPECT_FALSE(coneOutline->CapIndices.empty());
    for (const TVec4& v : coneOutline->Vertices) {
        // Every cone vertex above y = 0 sits on the axis, which is the apex.
        if (v.y > 0) {
            EXPECT_NEAR(std::hypot(v.x, v.z), 0, 1e-6f);
        }
    }
}

} // namespace
} // namespace vantor
