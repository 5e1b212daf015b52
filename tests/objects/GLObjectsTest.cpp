// Dummy cubes and cubes without OpenGL: extents, centres, rays and the "CubeSize" property.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "objects/GLObjects.h"
#include "platform/Properties.h"
#include "scene/Scene.h"

namespace vantor {
namespace {

// Captures the binary properties an object defines.
class TCaptureFiler : public TFiler {
public:
    // One recorded DefineBinaryProperty call. The read and write callbacks are kept so a test can
    // drive the object's binary streaming directly, without any form text.
    struct Entry {
        std::string name;
        TBinaryRead read;
        TBinaryWrite write;
        bool hasData;
    };
    // Records every call in the order it arrives and filters nothing, so a name defined twice is
    // stored twice and Find returns the earlier one.
    void DefineBinaryProperty(const std::string& name, const TBinaryRead& read,
                              const TBinaryWrite& write, bool hasData) override {
        entries.push_back({name, read, write, hasData});
    }
    // Linear search by exact name. It returns nullptr when the object never defined that property,
    // so callers assert before dereferencing. The returned pointer points into entries, and a
    // later push_back can invalidate it.
    const Entry* Find(const std::string& name) const {
        for (const Entry& e : entries)
            if (e.name == name) return &e;
        return nullptr;
    }
    std::vector<Entry> entries;
};

// With all three sizes at their default the property is still defined, but hasData is false, so a
// writer would skip it; changing only the depth to 2.5 makes hasData true.
TEST(Cube, CubeSizeIsStoredOnlyWhenASizeDiffersFromOne) {
    TGLCube cube(nullptr);
    {
        // A fresh filer for each DefineProperties call keeps the entries of the default state
        // apart from those after the change.
        TCaptureFiler filer;
        cube.DefineProperties(filer);
        ASSERT_NE(filer.Find("CubeSize"), nullptr);
        EXPECT_FALSE(filer.Find("CubeSize")->hasData);
    }
    cube.SetCubeDepth(2.5f);
    TCaptureFiler filer;
    cube.DefineProperties(filer);
    const auto* entry = filer.Find("CubeSize");
    ASSERT_TRUE(entry->hasData);
    // write returns the whole stored value at once, and it is compared byte for byte, so this
    // table fixes both the order and the byte layout of the three singles.
    const std::vector<std::uint8_t> data = entry->write();
    const std::vector<std::uint8_t> expected = {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x20, 0x40};
    EXPECT_EQ(data, expected);

    // Reading copies the three singles without a signal.
    TGLCube copy(nullptr);
    // A separate object and filer make sure the sizes come only from these twelve bytes. The
    // checks below show that they fill width, height and depth in that order.
    TCaptureFiler reader;
    copy.DefineProperties(reader);
    const std::uint8_t bytes[12] = {0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40};
    reader.Find("CubeSize")->read(std::span<const std::uint8_t>(bytes, 12));
    EXPECT_EQ(copy.CubeWidth(), 2);
    EXPECT_EQ(copy.CubeHeight(), 3);
    EXPECT_EQ(copy.CubeDepth(), 4);
}

// start is a point with w = 1 and vector is a direction with w = 0. point and normal are compared
// only when hit is true.
struct RayCase {
    const char* name;
    TVec4 start, vector;
    bool hit;
    TVec4 point, normal;
};

TEST(Cube, IntersectRay) {
    TComponent form(nullptr);
    auto* scene = new TVantor(&form);
    auto* cube = new TGLCube(&form);
    // The cube must hang under the scene's ObjectRoot for RayCastNearest, at the end, to find it.
    scene->ObjectRoot()->AppendChild(cube);
    // The default cube spans -0.5 to 0.5 on each axis. A ray starting inside reports no hit. The
    // +X ray has length 2 yet still stops at the face x = -0.5, so the direction need not be unit.
    // The "away" ray finds nothing behind its start.
    const RayCase cases[] = {
        {"down -Z", {0, 0, 5, 1}, {0, 0, -1, 0}, true, {0, 0, 0.5f, 1}, {0, 0, 1, 0}},
        {"from inside", {0, 0, 0, 1}, {0, 0, -1, 0}, false, {}, {}},
        {"along +X", {-3, 0.2f, 0.1f, 1}, {2, 0, 0, 0}, true, {-0.5f, 0.2f, 0.1f, 1}, {-1, 0, 0, 0}},
        {"up +Y", {0.3f, -4, 0, 1}, {0, 1, 0, 0}, true, {0.3f, -0.5f, 0, 1}, {0, -1, 0, 0}},
        {"beside", {2, 0, 5, 1}, {0, 0, -1, 0}, false, {}, {}},
        {"away", {0, 0, 5, 1}, {0, 0, 1, 0}, false, {}, {}},
    };
    for (const RayCase& c : cases) {
        // The 9s are sentinels: they remain if a hit case leaves point or normal unwritten.
        TVec4 point{9, 9, 9, 9}, normal{9, 9, 9, 9};
        EXPECT_EQ(cube->IntersectRay(c.start, c.vector, &point, &normal), c.hit) << c.name;
        if (!c.hit) continue;
        // Steps through x, y, z and w by treating TVec4 as four consecutive floats starting at x.
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR((&point.x)[i], (&c.point.x)[i], 1e-5) << c.name;
            EXPECT_NEAR((&normal.x)[i], (&c.normal.x)[i], 1e-5) << c.name;
        }
    }
    // Moved and stretched: the hit and the normal come back in world space.
    cube->Position()->SetAsPoint(10, 0, 0);
    // A depth of 4 puts the front face at z = 2. The hit keeps x at the moved centre 10, and the
    // normal's z is 1 despite the stretch.
    cube->SetCubeDepth(4);
    TVec4 point, normal;
    ASSERT_TRUE(cube->IntersectRay({10, 0, 5, 1}, {0, 0, -1, 0}, &point, &normal));
    EXPECT_NEAR(point.z, 2, 1e-5);
    EXPECT_NEAR(point.x, 10, 1e-5);
    EXPECT_NEAR(normal.z, 1, 1e-5);
    // point and normal are optional outputs here: the call passes only the ray.
    EXPECT_EQ(scene->RayCastNearest({10, 0, 5, 1}, {0, 0, -1, 0}), cube);
}

// far stays at the origin with its front face at z = 0.5. near is moved to z = 2, so its front
// face is at z = 2.5, and a ray going -Z from z = 9 meets it first.
TEST(Cube, RayCastNearestFindsTheNearestVisibleCube) {
    TComponent form(nullptr);
    auto* scene = new TVantor(&form);
    auto* group = new TGLDummyCube(&form);
    scene->ObjectRoot()->AppendChild(group);
    auto* far = new TGLCube(&form);
    auto* near = new TGLCube(&form);
    group->AppendChild(far);
    group->AppendChild(near);
    near->Position()->SetAsPoint(0, 0, 2);
    TVec4 point, normal;
    EXPECT_EQ(scene->RayCastNearest({0, 0, 9, 1}, {0, 0, -1, 0}, &point, &normal), near);
    EXPECT_NEAR(point.z, 2.5f, 1e-5);
    EXPECT_NEAR(normal.z, 1, 1e-5);
    // Once near is hidden, far is the only visible cube on the ray.
    near->SetVisible(false);
    EXPECT_EQ(scene->RayCastNearest({0, 0, 9, 1}, {0, 0, -1, 0}), far);
    group->SetVisible(false);  // its children are not visited either
    EXPECT_EQ(scene->RayCastNearest({0, 0, 9, 1}, {0, 0, -1, 0}), nullptr);
}

// The outline edges of a 2 × 4 × 6 cube: those between a face seen and one not seen, or at the
// border of a face seen whose neighbour is missing from Parts.
TEST(Cube, OutlineFollowsTheFacesInParts) {
    // Each row gives the parts present, where the viewer stands, the style and the expected count
    // of outline edges. Indices hold two entries per edge. A lone top face seen from below is not
    // seen, so it yields no edges. The last row leaves ViewPoint at zero and sets Style 1 with the
    // downward LightDirection set below.
    const struct {
        const char* name;
        TCubeParts parts;
        TVec3 viewPoint;
        int style;
        int edges;
    } cases[] = {
        {"front face only seen", kAllCubeParts, {0, 0, 10}, 0, 4},
        {"three faces seen from a corner", kAllCubeParts, {10, 10, 10}, 0, 6},
        {"a lone top face from above", TCubeParts{cpTop}, {0, 10, 0}, 0, 4},
        {"a lone top face from below", TCubeParts{cpTop}, {0, -10, 0}, 0, 0},
        {"lit from above along a parallel direction", kAllCubeParts, {}, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGLCube cube(nullptr);
        cube.SetCubeWidth(2);
        cube.SetCubeHeight(4);
        cube.SetCubeDepth(6);
        cube.SetParts(c.parts);
        TOutlineRequest request;
        request.ViewPoint = c.viewPoint;
        request.LightDirection = {0, -1, 0};
        request.Style = c.style;
        const auto outline = cube.BuildOutline(request);
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->Indices.size(), 2u * c.edges);
        // Every outline vertex is a corner of the 2 × 4 × 6 box, so each component's magnitude is
        // exactly half a size: 1, 2 and 3.
        for (const TVec4& v : outline->Vertices) {
            EXPECT_EQ(std::fabs(v.x), 1);
            EXPECT_EQ(std::fabs(v.y), 2);
            EXPECT_EQ(std::fabs(v.z), 3);
        }
    }
    // Seen from the front, the outline is the front face's border.
    TGLCube cube(nullptr);
    // A default cube of size 1 has its front face at z = 0.5. Capped also requests CapIndices that
    // fill the outline.
    TOutlineRequest request;
    request.ViewPoint = {0, 0, 10};
    request.Capped = true;
    const auto outline = cube.BuildOutline(request);
    for (int index : outline->Indices) EXPECT_EQ(outline->Vertices[std::size_t(index)].z, 0.5f);
    EXPECT_EQ(outline->CapIndices.size(), 6u);  // the front quad as two triangles
}

// Values equal to the current ones, width 1 and outside normals, leave cfGeometry clear; only a
// real change, here Parts, sets it. The flags are cleared first so that changes made during
// construction don't count.
TEST(Cube, SettersInvalidateOnlyOnChange) {
    TGLCube cube(nullptr);
    EXPECT_TRUE(cube.Traits().Contains(otNoList));
    EXPECT_EQ(cube.Parts(), kAllCubeParts);
    cube.ClearGeometryChanged();
    cube.SetCubeWidth(1);
    cube.SetNormalDirection(ndOutside);
    EXPECT_FALSE(cube.ChangeFlags().Contains(cfGeometry));
    cube.SetParts({cpFront});
    EXPECT_TRUE(cube.ChangeFlags().Contains(cfGeometry));
    cube.SetCubeWidth(3);
    // A width of 3 gives a half extent of 1.5; the untouched height of 1 gives 0.5.
    const TVec4 h = cube.HalfExtentsUnscaled();
    EXPECT_EQ(h.x, 1.5f);
    EXPECT_EQ(h.y, 0.5f);
    TGLCube copy(nullptr);
    copy.Assign(&cube);
    EXPECT_EQ(copy.CubeWidth(), 3);
    EXPECT_EQ(copy.Parts(), TCubeParts{cpFront});
}

TEST(DummyCube, ExtentsCentreAndRays) {
    TComponent form(nullptr);
    auto* scene = new TVantor(&form);
    auto* dummy = new TGLDummyCube(&form);
    scene->ObjectRoot()->AppendChild(dummy);
    dummy->Position()->SetAsPoint(5, 0, 0);
    // A negative CubeSize still gives a positive half extent, -3 giving 1.5, while the stored
    // value stays -3, as the copy shows below.
    dummy->SetCubeSize(-3);
    EXPECT_EQ(dummy->HalfExtentsUnscaled().x, 1.5f);
    // With no children, the centre is the dummy's own world position.
    EXPECT_TRUE(Vec4Identical(dummy->CentreWorld(), {5, 0, 0, 1}));
    auto* a = new TGLBaseSceneObject(&form);
    auto* b = new TGLBaseSceneObject(&form);
    dummy->AppendChild(a);
    dummy->AppendChild(b);
    a->Position()->SetAsPoint(-5, 0, 0);  // world (0, 0, 0)
    b->Position()->SetAsPoint(-3, 0, 0);  // world (2, 0, 0)
    // With children at world x 0 and 2, the centre is x = 1, not the dummy's own x = 5.
    EXPECT_TRUE(Vec4Identical(dummy->CentreWorld(), {1, 0, 0, 1}));
    // A ray passing straight through the dummy's position reports no hit.
    EXPECT_FALSE(dummy->IntersectRay({5, 0, 5, 1}, {0, 0, -1, 0}));
    EXPECT_TRUE(dummy->Traits().Contains(otNoList));
    // Amalgamate adds otAltersState to the traits, and clearing it removes the trait again.
    dummy->SetAmalgamate(true);
    EXPECT_TRUE(dummy->Traits().Contains(otAltersState));
    dummy->SetAmalgamate(false);
    EXPECT_FALSE(dummy->Traits().Contains(otAltersState));

    TGLDummyCube copy(nullptr);
    dummy->EdgeColor()->SetColorVector({1, 0, 0, 1});
    dummy->SetVisibleAtRunTime(true);
    // Assign carries CubeSize, VisibleAtRunTime and EdgeColor over to the copy.
    copy.Assign(dummy);
    EXPECT_EQ(copy.CubeSize(), -3);
    EXPECT_TRUE(copy.VisibleAtRunTime());
    EXPECT_TRUE(Vec4Identical(copy.EdgeColor()->Color(), {1, 0, 0, 1}));
}

} // namespace
} // namespace vantor
