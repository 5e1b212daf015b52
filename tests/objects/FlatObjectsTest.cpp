// Plane, sprite, points, polygon and vertex-list mesh without OpenGL: setter rules, traits, bounds,
// ray hits, outlines, copying and their stream forms.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "math/Exceptions.h"
#include "objects/GLGeomObjects.h"
#include "objects/GLMesh.h"
#include "objects/GLObjects.h"
#include "objects/FormRoundTrip.h"

#include "../math/MathTestUtil.h"

namespace vantor {
namespace {

using test::ExpectWrittenBack;
using test::ReadForm;

using testing::Vec4Near;


// The plane is drawn without a display list; sprites and points are also never culled; polygons
// and vertex-list meshes have neither trait.
TEST(FlatObjects, TraitsDecideListsAndCulling) {
    TGLPlane plane(nullptr);
    TGLSprite sprite(nullptr);
    TGLPoints points(nullptr);
    TGLPolygon polygon(nullptr);
    TGLMesh mesh(nullptr);
    EXPECT_EQ(plane.Traits(), TObjectTraits{otNoList});
    EXPECT_EQ(sprite.Traits(), (TObjectTraits{otNoList, otNeverCulled}));
    EXPECT_EQ(points.Traits(), (TObjectTraits{otNoList, otNeverCulled}));
    EXPECT_EQ(polygon.Traits(), TObjectTraits{});
    EXPECT_EQ(mesh.Traits(), TObjectTraits{});
    // Static points go into the display list, and back out.
    points.ClearGeometryChanged();
    points.SetStatic(true);
    EXPECT_EQ(points.Traits(), TObjectTraits{otNeverCulled});
    // The flags were cleared first, so cfGeometry here can only have come from SetStatic, which
    // makes the display list get built again.
    EXPECT_TRUE(points.ChangeFlags().Contains(cfGeometry));
    points.SetStatic(false);
    EXPECT_EQ(points.Traits(), (TObjectTraits{otNoList, otNeverCulled}));
}

// Scopes are capped at 1: 1.5 becomes 1.0 while 0.25 stays as given.
TEST(FlatObjects, SettersClampAndInvalidate) {
    TGLPlane plane(nullptr);
    plane.SetXScope(1.5f);
    plane.SetYScope(0.25f);
    EXPECT_EQ(plane.XScope(), 1.0f);
    EXPECT_EQ(plane.YScope(), 0.25f);
    // Cleared so that only the setters below can raise cfGeometry: width 1 and NoZWrite leave it
    // clear in this test, three X tiles set it.
    plane.ClearGeometryChanged();
    plane.SetWidth(1);
    plane.SetNoZWrite(true);
    EXPECT_FALSE(plane.ChangeFlags().Contains(cfGeometry));
    plane.SetXTiles(3);
    EXPECT_TRUE(plane.ChangeFlags().Contains(cfGeometry));

    TGLSprite sprite(nullptr);
    // Alpha is clamped into [0, 1]: 2 becomes 1 and -1 becomes 0.
    sprite.SetAlphaChannel(2);
    EXPECT_EQ(sprite.AlphaChannel(), 1.0f);
    sprite.SetAlphaChannel(-1);
    EXPECT_EQ(sprite.AlphaChannel(), 0.0f);

    TGLPoints points(nullptr);
    TGLPointParameters& p = *points.PointParameters();
    EXPECT_FALSE(p.Enabled());
    EXPECT_EQ(p.MinSize(), 0.0f);
    EXPECT_EQ(p.MaxSize(), 128.0f);
    EXPECT_EQ(p.FadeTresholdSize(), 1.0f);
    EXPECT_TRUE(Vec4Near(p.DistanceAttenuation()->Value(), {1, 0, 0, 0}, 0));
    // Each negative size is clamped to 0, including the maximum.
    p.SetMinSize(-2);
    p.SetMaxSize(-3);
    p.SetFadeTresholdSize(-4);
    EXPECT_EQ(p.MinSize(), 0.0f);
    EXPECT_EQ(p.MaxSize(), 0.0f);
    EXPECT_EQ(p.FadeTresholdSize(), 0.0f);
    // A parameter change reaches the points.
    points.ClearGeometryChanged();
    int signals = 0;
    // One signal per change, whether it comes through a setter of the parameters or through their
    // attenuation vector: two changes, two signals.
    p.SetChangeHandler([&signals](TObject*) { ++signals; });
    p.SetMinSize(4);
    p.DistanceAttenuation()->SetX(2);
    EXPECT_EQ(signals, 2);

    TGLPolygon polygon(nullptr);
    EXPECT_EQ(polygon.Parts(), (TPolygonParts{ppTop, ppBottom}));
    polygon.ClearGeometryChanged();
    polygon.SetParts({ppTop});
    EXPECT_TRUE(polygon.ChangeFlags().Contains(cfGeometry));
}

TEST(FlatObjects, BoundsRayHitsAndOutline) {
    TGLPlane plane(nullptr);
    // A negative width counts by its size: width -2 gives half extent 1.
    plane.SetWidth(-2);
    plane.SetHeight(4);
    EXPECT_TRUE(Vec4Near(plane.HalfExtentsUnscaled(), {1, 2, 0, 0}, 0));
    TGLSprite sprite(nullptr);
    sprite.SetWidth(3);
    sprite.SetHeight(-1);
    // The sprite's z half extent equals its x half extent (1.5), whatever the height.
    EXPECT_TRUE(Vec4Near(sprite.HalfExtentsUnscaled(), {1.5f, 0.5f, 1.5f, 0}, 0));

    const struct {
        const char* name;
        TVec4 start, direction;
        bool hit;
        TVec4 point, normal;
    } rays[] = {
        {"front, through the centre", {0, 0, 5, 1}, {0, 0, -1, 0}, true, {0, 0, 0, 1}, {0, 0, 1, 0}},
        {"behind, pointing away", {0, 0, -5, 1}, {0, 0, -1, 0}, false, {}, {}},
        {"back side, hit from below", {0.25f, -0.5f, -5, 1}, {0, 0, 1, 0}, true, {0.25f, -0.5f, 0, 1}, {0, 0, -1, 0}},
        {"slanted onto the corner", {1.5f, 1.5f, 1, 1}, {-1, -1, -1, 0}, true, {0.5f, 0.5f, 0, 1}, {0, 0, 1, 0}},
        {"parallel to the plane", {0, 0, 1, 1}, {1, 0, 0, 0}, false, {}, {}},
        {"beside the rectangle", {0.6f, 0, 5, 1}, {0, 0, -1, 0}, false, {}, {}},
    };
    // The corner hit at 0.5 and the miss at 0.6 put this default plane's edges at ±0.5. A ray that
    // meets the back face gets the normal (0, 0, -1), one facing the side it came from. The
    // slanted ray from (1.5, 1.5, 1) along (-1, -1, -1) reaches z = 0 at t = 1, at (0.5, 0.5, 0),
    // exactly on the corner, which still counts as a hit.
    TGLPlane unit(nullptr);
    for (const auto& r : rays) {
        SCOPED_TRACE(r.name);
        TVec4 point{}, normal{};
        ASSERT_EQ(unit.IntersectRay(r.start, r.direction, &point, &normal), r.hit);
        if (!r.hit) continue;
        EXPECT_TRUE(Vec4Near(point, r.point));
        EXPECT_TRUE(Vec4Near(normal, r.normal));
    }
    // The hit is reported in world space.
    unit.Position()->SetAsPoint(0, 0, -2);
    TVec4 point{};
    ASSERT_TRUE(unit.IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}, &point));
    // Moved to z = -2, the plane is hit at z = -2, not at its local origin.
    EXPECT_TRUE(Vec4Near(point, {0, 0, -2, 1}));

    TGLPlane outlined(nullptr);
    outlined.SetWidth(2);
    // Width 2 and the default height of 1 put corner 1 at (1, -0.5).
    const auto outline = outlined.BuildOutline({{0, 0, 5}, {0, 0, -1}, 0, true});
    ASSERT_EQ(outline->Vertices.size(), 4u);
    EXPECT_TRUE(Vec4Near(outline->Vertices[1], {1, -0.5f, 0, 1}, 0));
    // Pairs of corners give the four edges in order, and the cap is two triangles, (0, 1, 2) and
    // (2, 3, 0).
    EXPECT_EQ(outline->Indices, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 0}));
    EXPECT_EQ(outline->CapIndices, (std::vector<int>{0, 1, 2, 2, 3, 0}));
    // With default arguments no cap indices are made.
    EXPECT_TRUE(outlined.BuildOutline({})->CapIndices.empty());
}

TEST(FlatObjects, CopiesTakeWhatEachClassNames) {
    TGLPlane plane(nullptr);
    plane.SetWidth(2);
    plane.SetHeight(3);
    plane.SetXTiles(4);
    TGLPlane planeCopy(nullptr);
    planeCopy.Assign(&plane);
    EXPECT_EQ(planeCopy.Width(), 2.0f);
    EXPECT_EQ(planeCopy.Height(), 3.0f);
    // Width and height are copied, but the tiles come back as 1, so a plane's Assign does not take
    // XTiles.
    EXPECT_EQ(planeCopy.XTiles(), 1u);

    TGLPoints points(nullptr);
    points.SetSize(5);
    points.SetStyle(psSmooth);
    points.PointPositions().Add(1, 2, 3);
    points.PointColors().Add(TVec4{1, 0, 0, 1});
    points.PointParameters()->SetEnabled(true);
    TGLPoints pointsCopy(nullptr);
    pointsCopy.Assign(&points);
    EXPECT_EQ(pointsCopy.Size(), 5.0f);
    EXPECT_EQ(pointsCopy.Style(), psSmooth);
    ASSERT_EQ(pointsCopy.PointPositions().Count(), 1);
    EXPECT_EQ(pointsCopy.PointPositions()[0].z, 3.0f);
    EXPECT_EQ(pointsCopy.PointColors().Count(), 1);
    TGLPointParameters params(nullptr);
    params.Assign(points.PointParameters());
    // Assigning from enabled parameters leaves Enabled off, so the enabled state is not among the
    // values copied.
    EXPECT_FALSE(params.Enabled());

    TGLMesh mesh(nullptr);
    mesh.SetMode(mmQuads);
    mesh.SetVertexMode(vmVN);
    mesh.VertexData().AddVertex({5, 5, 5}, {0, 1, 0}, {1, 1}, {1, 1, 1, 1});
    TGLMesh meshCopy(nullptr);
    meshCopy.ClearGeometryChanged();
    meshCopy.Assign(&mesh);
    // Assign marks the copy's geometry as changed, which was cleared just before.
    EXPECT_TRUE(meshCopy.ChangeFlags().Contains(cfGeometry));
    EXPECT_EQ(meshCopy.Mode(), mmQuads);
    EXPECT_EQ(meshCopy.VertexMode(), vmVN);
    ASSERT_EQ(meshCopy.VertexData().Count(), 4);
    // Three default records plus one added make four, and the copy's capacity is four as well, not
    // the source's.
    EXPECT_EQ(meshCopy.VertexData().Capacity(), 4);
    EXPECT_EQ(meshCopy.VertexData().Items(3).Position.y, 5.0f);
}

TEST(FlatObjects, VertexListGrowsInStepsAndRefusesToGrowWhileLocked) {
    TGLMesh mesh(nullptr);
    TVertexList& list = mesh.VertexData();
    // A new mesh: three records on the axes, facing +Z, black.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Capacity(), 256);
    EXPECT_EQ(list.Items(1).Position.y, 1.0f);
    EXPECT_EQ(list.Items(1).Normal.z, 1.0f);
    EXPECT_EQ(list.Items(2).Color.w, 1.0f);
    EXPECT_EQ(mesh.Mode(), mmTriangleStrip);
    EXPECT_EQ(mesh.VertexMode(), vmVNCT);
    mesh.ClearGeometryChanged();
    // Adds 254 records for 257 in all: one past the 256 reserved, which raises the capacity to
    // 512.
    for (int i = 3; i < 257; ++i) list.AddVertex({float(i), 0, 0}, {0, 0, 1}, {0, 0}, {1, 1, 1, 1});
    EXPECT_TRUE(mesh.ChangeFlags().Contains(cfGeometry));
    EXPECT_EQ(list.Capacity(), 512);
    // Locked: adding within the capacity works, growing is refused and changes nothing.
    list.SetLocked(true);
    while (list.Count() < list.Capacity()) list.AddVertex({}, {}, {}, {});
    // The 513th record would need the list to grow, which a locked list refuses with
    // EAssertionFailed.
    try {
        list.AddVertex({}, {}, {}, {});
        FAIL() << "a locked list grew";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot add to a locked list !"), std::string::npos) << e.what();
    }
    EXPECT_EQ(list.Count(), 512);
}

// Each class is created by name from a form, and what it writes reads back to the same text.
TEST(FlatObjects, FormsRoundTrip) {
    // PointParams is a binary block and is not spelled as separate sizes. Nodes items with no
    // values read as all-zero nodes, apart from the one coordinate each names.
    const char* text = "object Form: TComponent\n"
                       "  object Plane1: TGLPlane\n"
                       "    Height = 2.000000000000000000\n"
                       "    XScope = 0.500000000000000000\n"
                       "    XTiles = 4\n"
                       "    YTiles = 2\n"
                       "    Style = [psTileTexture]\n"
                       "    NoZWrite = True\n"
                       "  end\n"
                       "  object Sprite1: TGLSprite\n"
                       "    Width = 3.000000000000000000\n"
                       "    Rotation = 45.000000000000000000\n"
                       "    AlphaChannel = 0.500000000000000000\n"
                       "    MirrorU = True\n"
                       "  end\n"
                       "  object Points1: TGLPoints\n"
                       "    Static = True\n"
                       "    Size = 4.000000000000000000\n"
                       "    Style = psRound\n"
                       "    PointParameters.Enabled = True\n"
                       "    PointParameters.PointParams = {000080400000004300000040}\n"
                       "  end\n"
                       "  object Polygon1: TGLPolygon\n"
                       "    Nodes = <\n"
                       "      item\n"
                       "      end\n"
                       "      item\n"
                       "        X = 1.000000000000000000\n"
                       "      end\n"
                       "      item\n"
                       "        Y = 1.000000000000000000\n"
                       "      end>\n"
                       "    Parts = [ppBottom]\n"
                       "  end\n"
                       "  object Mesh1: TGLMesh\n"
                       "    Mode = mmTriangles\n"
                       "    VertexMode = vmVN\n"
                       "  end\n"
                       "end\n";
    auto form = ReadForm(text);
    // ReadForm makes each object from its class name; the dynamic_cast proves which class was
    // made.
    auto* plane = dynamic_cast<TGLPlane*>(form->FindComponent("Plane1"));
    auto* sprite = dynamic_cast<TGLSprite*>(form->FindComponent("Sprite1"));
    auto* points = dynamic_cast<TGLPoints*>(form->FindComponent("Points1"));
    auto* polygon = dynamic_cast<TGLPolygon*>(form->FindComponent("Polygon1"));
    auto* mesh = dynamic_cast<TGLMesh*>(form->FindComponent("Mesh1"));
    ASSERT_TRUE(plane && sprite && points && polygon && mesh);
    EXPECT_EQ(plane->Height(), 2.0f);
    EXPECT_EQ(plane->XScope(), 0.5f);
    EXPECT_EQ(plane->YTiles(), 2u);
    EXPECT_EQ(plane->Style(), TPlaneStyles{psTileTexture});
    EXPECT_TRUE(plane->NoZWrite());
    EXPECT_EQ(sprite->Rotation(), 45.0f);
    EXPECT_EQ(sprite->AlphaChannel(), 0.5f);
    EXPECT_TRUE(sprite->MirrorU());
    EXPECT_TRUE(points->Static());
    // Reading Static = True takes otNoList away, as the setter does.
    EXPECT_FALSE(points->Traits().Contains(otNoList));
    EXPECT_EQ(points->Style(), psRound);
    EXPECT_TRUE(points->PointParameters()->Enabled());
    EXPECT_EQ(points->PointParameters()->MinSize(), 4.0f);
    EXPECT_EQ(points->PointParameters()->MaxSize(), 128.0f);
    EXPECT_EQ(points->PointParameters()->FadeTresholdSize(), 2.0f);
    EXPECT_EQ(polygon->Nodes()->Count(), 3);
    EXPECT_EQ(polygon->Parts(), TPolygonParts{ppBottom});
    EXPECT_EQ(mesh->Mode(), mmTriangles);
    EXPECT_EQ(mesh->VertexMode(), vmVN);
    // Values read as 0.500000000000000000 are expected back in the short spelling 0.5.
    ExpectWrittenBack(form.get(), {"XScope = 0.5", "PointParams = {000080400000004300000040}", "Style = psRound",
                                   "AlphaChannel = 0.5", "Parts = [ppBottom]", "VertexMode = vmVN"});

    // Defaults write nothing of their own: the point sizes, scopes and alpha included.
    auto plain = ReadForm("object Form: TComponent\n"
                          "  object P: TGLPlane\n  end\n"
                          "  object S: TGLSprite\n  end\n"
                          "  object Q: TGLPoints\n  end\n"
                          "end\n");
    // None of the default-valued properties may show up in the written text.
    const std::string written = WriteComponent(plain.get());
    for (const char* name : {"XScope", "AlphaChannel", "Size", "PointParams", "Style", "Width"})
        EXPECT_EQ(written.find(name), std::string::npos) << name << " in\n" << written;
}

// A PointParams block shorter than the one in the round-trip form is refused with EReadError
// rather than read in part.
TEST(FlatObjects, ShortPointSizesAreAReadError) {
    EXPECT_THROW(ReadForm("object Form: TComponent\n"
                          "  object Points1: TGLPoints\n"
                          "    PointParameters.PointParams = {00008040}\n"
                          "  end\n"
                          "end\n"),
                 EReadError);
}

} // namespace
} // namespace vantor
