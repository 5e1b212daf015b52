// Solids of revolution and extrusion and the contour machinery without a context: setter rules,
// contours and the outlines the tessellator merges from them, the vector pool, copying and the
// stream forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "math/Exceptions.h"
#include "objects/GLExtrusion.h"
#include "objects/GLMultiPolygon.h"
#include "objects/FormRoundTrip.h"

namespace vantor {
namespace {

using test::ExpectWrittenBack;
using test::ReadForm;

// Adds four nodes counter-clockwise seen from +Z, in the z = 0 plane. For (0, 0, 1) they are (0,
// 0), (1, 0), (1, 1), (0, 1).
void AddSquare(TGLContourNodes& nodes, float x0, float y0, float size) {
    nodes.AddNode({x0, y0, 0});
    nodes.AddNode({x0 + size, y0, 0});
    nodes.AddNode({x0 + size, y0 + size, 0});
    nodes.AddNode({x0, y0 + size, 0});
}

// Twice the signed area of a closed loop seen from +Z: positive when counter-clockwise.
float SignedArea2(const TAffineVectorList& loop) {
    // The shoelace sum; the index wraps through % Count so that the last point pairs with the
    // first. A counter-clockwise square of side 2 gives 2 × 4 = 8.
    float sum = 0;
    for (int i = 0; i < loop.Count(); ++i) {
        const TVec3 a = loop[i], b = loop[(i + 1) % loop.Count()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

TEST(RevolutionSolid, DefaultsAndAngleRules) {
    TGLRevolutionSolid solid(nullptr);
    EXPECT_EQ(solid.Parts(), TRevolutionSolidParts{rspOutside});
    EXPECT_EQ(solid.StartAngle(), 0.0f);
    EXPECT_EQ(solid.StopAngle(), 360.0f);
    EXPECT_EQ(solid.Slices(), 16);
    EXPECT_EQ(solid.Normals(), nsFlat);
    EXPECT_EQ(solid.NormalDirection(), ndOutside);
    EXPECT_FALSE(solid.Traits().Contains(otNoList));
    EXPECT_TRUE(Vec4Identical(solid.HalfExtentsUnscaled(), TVec4{0.5f, 0.5f, 0.5f, 0}));

    // A start angle of 400 above the stop angle of 360 pushes the stop up to 400.
    solid.SetStartAngle(400);
    EXPECT_EQ(solid.StopAngle(), 400.0f);
    // A stop angle of -30 below the start angle of 400 pulls the start down to -30, so start never
    // exceeds stop.
    solid.SetStopAngle(-30);
    EXPECT_EQ(solid.StartAngle(), -30.0f);
    solid.ClearGeometryChanged();
    // Slice counts of 0 and -5 are refused. Setting the stop angle to -30, which it already is,
    // counts as no change, so the flag must stay down.
    solid.SetSlices(0);
    solid.SetSlices(-5);
    solid.SetStopAngle(-30);
    EXPECT_EQ(solid.Slices(), 16);
    EXPECT_FALSE(solid.ChangeFlags().Contains(cfGeometry));
    // A node edit reaches the geometry.
    solid.Nodes()->AddNode({1, 0, 0});
    EXPECT_TRUE(solid.ChangeFlags().Contains(cfGeometry));

    TGLRevolutionSolid copy(nullptr);
    solid.SetYOffsetPerTurn(2);
    solid.SetNormals(nsSmooth);
    solid.SetParts({rspInside, rspStopPolygon});
    solid.SetSplineMode(lsmCubicSpline);
    // Assign copies the angles, the offset per turn, the normals, the parts, the spline mode and
    // the nodes.
    copy.Assign(&solid);
    EXPECT_EQ(copy.StartAngle(), -30.0f);
    EXPECT_EQ(copy.YOffsetPerTurn(), 2.0f);
    EXPECT_EQ(copy.Normals(), nsSmooth);
    EXPECT_EQ(copy.Parts(), (TRevolutionSolidParts{rspInside, rspStopPolygon}));
    EXPECT_EQ(copy.SplineMode(), lsmCubicSpline);
    EXPECT_EQ(copy.Nodes()->Count(), 1);
}

TEST(Contours, NamesIndicesAndChangeRules) {
    TGLMultiPolygon polygon(nullptr);
    // Asking for index 2 on an empty polygon creates contours up to it, so there are three.
    TGLContourNodes* third = polygon.ContourNodes(2);
    ASSERT_EQ(polygon.Contours()->Count(), 3);
    AddSquare(*third, 0, 0, 1);
    TGLContour* contour = polygon.Contours()->Items(2);
    // Without a description, the display name counts the nodes; once a description is set, it is
    // shown instead.
    EXPECT_EQ(contour->DisplayName(), "GLContour: 4 nodes");
    contour->SetDescription("rim");
    EXPECT_EQ(contour->DisplayName(), "rim");
    // A division of 0 is raised to 1.
    contour->SetDivision(0);
    EXPECT_EQ(contour->Division(), 1);
    // A negative index throws EAssertionFailed instead of creating anything.
    EXPECT_THROW(polygon.ContourNodes(-1), EAssertionFailed);

    // The outlines are built on request and dropped by every contour edit, which invalidates.
    TGLMultiPolygon square(nullptr);
    AddSquare(*square.ContourNodes(0), 0, 0, 2);
    ASSERT_EQ(square.Outlines().Count(), 1);
    const struct {
        const char* name;
        void (*edit)(TGLMultiPolygon&);
    } edits[] = {
        {"node moved", [](TGLMultiPolygon& p) { p.ContourNodes(0)->Items(1)->SetX(3); }},
        {"node added", [](TGLMultiPolygon& p) { p.ContourNodes(0)->AddNode({1, 3, 0}); }},
        {"spline mode", [](TGLMultiPolygon& p) { p.Contours()->Items(0)->SetSplineMode(lsmCubicSpline); }},
        {"division", [](TGLMultiPolygon& p) { p.Contours()->Items(0)->SetDivision(4); }},
        {"contour added", [](TGLMultiPolygon& p) { p.Contours()->Add(); }},
        {"contour removed", [](TGLMultiPolygon& p) { p.Contours()->Delete(p.Contours()->Count() - 1); }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        // Calling Outlines() builds them before each edit, so a false HasOutlines afterwards
        // proves that this edit dropped them.
        square.Outlines();
        square.ClearGeometryChanged();
        e.edit(square);
        EXPECT_FALSE(square.HasOutlines());
        EXPECT_TRUE(square.ChangeFlags().Contains(cfGeometry));
    }
    // The description is no change; nor is the smoothing angle of an extrusion.
    square.Outlines();
    // Changing only the description keeps the outlines already built.
    square.Contours()->Items(0)->SetDescription("outer");
    EXPECT_TRUE(square.HasOutlines());
    TGLExtrusionSolid extrusion(nullptr);
    extrusion.ClearGeometryChanged();
    // The smoothing angle is stored but raises no cfGeometry.
    extrusion.SetMinSmoothAngle(30);
    EXPECT_EQ(extrusion.MinSmoothAngle(), 30.0f);
    EXPECT_FALSE(extrusion.ChangeFlags().Contains(cfGeometry));
    // A stack count of 0 is raised to 1.
    extrusion.SetStacks(0);
    EXPECT_EQ(extrusion.Stacks(), 1);
}

TEST(Contours, OutlinesOfAFrameAndOfBadContours) {
    TGLMultiPolygon frame(nullptr);
    AddSquare(*frame.ContourNodes(0), 0, 0, 2);
    // A 1 × 1 square inside the 2 × 2 one. Both are added counter-clockwise, so the clockwise hole
    // found below is produced by the merging.
    AddSquare(*frame.ContourNodes(1), 0.5f, 0.5f, 1);
    TPolygonList& outlines = frame.Outlines();
    ASSERT_EQ(outlines.Count(), 2);
    float areas[2] = {SignedArea2(*outlines.Outline(0)), SignedArea2(*outlines.Outline(1))};
    // The order of the outlines is not fixed, so the areas are sorted with the larger first.
    if (areas[0] < areas[1]) std::swap(areas[0], areas[1]);
    // The outer square gives 2 × 4 = 8, and the hole gives 2 × 1 with a negative sign, -2.
    EXPECT_NEAR(areas[0], 8, 1e-4f) << "outer square counter-clockwise";
    EXPECT_NEAR(areas[1], -2, 1e-4f) << "hole clockwise";

    const struct {
        const char* name;
        std::vector<TVec3> nodes;
        int outlines;
    } cases[] = {
        {"two nodes", {{0, 0, 0}, {1, 0, 0}}, 0},
        {"three coincident nodes", {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, 0},
        {"collinear nodes", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0},
        {"bow tie", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, 1},
        {"a point that is not a number", {{0, 0, 0}, {2, 0, 0}, {std::nanf(""), 1, 0}, {2, 2, 0}, {0, 2, 0}}, 1},
    };
    // In the bow tie the path crosses itself at (1, 1). The lobe through (0, 2) and (0, 0) turns
    // counter-clockwise (twice its area is 2), and the lobe through (2, 2) and (2, 0) turns
    // clockwise (-2), which is why one outline is expected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGLMultiPolygon polygon(nullptr);
        for (const TVec3& p : c.nodes) polygon.ContourNodes(0)->AddNode(p);
        TPolygonList& list = polygon.Outlines();
        // Only the counter-clockwise lobe of a bow tie has a positive winding number.
        EXPECT_EQ(list.Count(), c.outlines);
        // Whatever remains, the NaN case included, must hold only finite coordinates.
        for (int i = 0; i < list.Count(); ++i)
            for (int k = 0; k < list.Outline(i)->Count(); ++k) {
                const TVec3 p = (*list.Outline(i))[k];
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            }
    }
}

// The list owns its outlines: clearing it frees them (the leak check of the sanitizer build sees
// any it drops), and it fills again afterwards.
TEST(PolygonList, ClearFreesTheOutlines) {
    TPolygonList list;
    for (int i = 0; i < 3; ++i) {
        // AddOutline starts a new outline, and CurrentOutline is the one the points go into.
        list.AddOutline();
        list.CurrentOutline()->Add(TVec3{float(i), 0, 0});
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Once the list is cleared, no current outline is left.
    EXPECT_EQ(list.CurrentOutline(), nullptr);
    list.AddOutline();
    // FreeItemsAndClear also empties the list, and the list takes new outlines afterwards.
    list.FreeItemsAndClear();
    EXPECT_EQ(list.Count(), 0);
    list.AddOutline();
    EXPECT_EQ(list.Count(), 1);
}

TEST(VectorPool, EntriesKeepTheirAddressesAcrossBlocks) {
    // A zero count or a zero entry size throws EAssertionFailed.
    EXPECT_THROW(TVectorPool(0, 12), EAssertionFailed);
    EXPECT_THROW(TVectorPool(4, 0), EAssertionFailed);
    // Two entries per block, each the size of a TVec3.
    TVectorPool pool(2, sizeof(TVec3));
    std::vector<TVec3*> entries;
    for (int i = 0; i < 5; ++i) {
        entries.push_back(static_cast<TVec3*>(pool.NewVector()));
        *entries.back() = {float(i), 0, 0};
    }
    // Five entries at two per block need three blocks.
    EXPECT_EQ(pool.BlockCount(), 3);
    // Entries in one block lie next to each other.
    EXPECT_EQ(entries[1] - entries[0], 1);
    // Values written before later blocks were added can still be read through their first
    // pointers, so adding blocks moves no entry.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(entries[static_cast<std::size_t>(i)]->x, float(i));
}

TEST(SweptSolids, FormsRoundTrip) {
    const char* text = "object Form: TComponent\n"
                       "  object Lathe1: TGLRevolutionSolid\n"
                       "    Nodes = <\n"
                       "      item\n"
                       "        X = 1.000000000000000000\n"
                       "      end\n"
                       "      item\n"
                       "        X = 0.500000000000000000\n"
                       "        Y = 1.000000000000000000\n"
                       "      end>\n"
                       "    Parts = [rspOutside, rspStartPolygon, rspStopPolygon]\n"
                       "    StartAngle = 30.000000000000000000\n"
                       "    StopAngle = 270.000000000000000000\n"
                       "    YOffsetPerTurn = 0.500000000000000000\n"
                       "    Slices = 24\n"
                       "    Normals = nsSmooth\n"
                       "  end\n"
                       "  object Extrusion1: TGLExtrusionSolid\n"
                       "    Contours = <\n"
                       "      item\n"
                       "        Description = 'outer'\n"
                       "        Nodes = <\n"
                       "          item\n"
                       "          end\n"
                       "          item\n"
                       "            X = 2.000000000000000000\n"
                       "          end\n"
                       "          item\n"
                       "            Y = 2.000000000000000000\n"
                       "          end>\n"
                       "        SplineMode = lsmCubicSpline\n"
                       "      end\n"
                       "      item\n"
                       "      end>\n"
                       "    Parts = [espOutside, espStopPolygon]\n"
                       "    Height = -2.000000000000000000\n"
                       "    Stacks = 3\n"
                       "    NormalDirection = ndInside\n"
                       "    MinSmoothAngle = 20.000000000000000000\n"
                       "  end\n"
                       "  object Shape1: TGLMultiPolygon\n"
                       "    Parts = [ppTop]\n"
                       "  end\n"
                       "end\n";
    // ReadForm builds the tree from the text and owns it, just as the unique_ptr does in the other
    // tests.
    auto form = ReadForm(text);
    auto* lathe = dynamic_cast<TGLRevolutionSolid*>(form->FindComponent("Lathe1"));
    auto* extrusion = dynamic_cast<TGLExtrusionSolid*>(form->FindComponent("Extrusion1"));
    auto* shape = dynamic_cast<TGLMultiPolygon*>(form->FindComponent("Shape1"));
    // Each component must be found by name and have the class the text gives it.
    ASSERT_TRUE(lathe && extrusion && shape);
    EXPECT_EQ(lathe->Nodes()->Count(), 2);
    EXPECT_EQ(lathe->StopAngle(), 270.0f);
    EXPECT_EQ(lathe->StartAngle(), 30.0f);
    EXPECT_EQ(lathe->Slices(), 24);
    EXPECT_EQ(lathe->Normals(), nsSmooth);
    ASSERT_EQ(extrusion->Contours()->Count(), 2);
    EXPECT_EQ(extrusion->Contours()->Items(0)->Description(), "outer");
    // The empty first item gives a node at the origin, and the second item has only X = 2.
    EXPECT_EQ(extrusion->ContourNodes(0)->Count(), 3);
    EXPECT_EQ(extrusion->ContourNodes(0)->Items(1)->X(), 2.0f);
    EXPECT_EQ(extrusion->Contours()->Items(0)->SplineMode(), lsmCubicSpline);
    EXPECT_EQ(extrusion->Height(), -2.0f);
    EXPECT_EQ(extrusion->Stacks(), 3);
    EXPECT_EQ(extrusion->NormalDirection(), ndInside);
    EXPECT_EQ(extrusion->MinSmoothAngle(), 20.0f);
    EXPECT_EQ(shape->Parts(), TPolygonParts{ppTop});
    // The fragments are values read above that differ from their defaults.
    ExpectWrittenBack(form.get(), {"StopAngle = 270", "Description = 'outer'", "SplineMode = lsmCubicSpline",
                                   "Parts = [espOutside, espStopPolygon]", "MinSmoothAngle = 20"});

    // Defaults stay out of the form.
    auto plain = ReadForm("object Form: TComponent\n"
                          "  object L: TGLRevolutionSolid\n  end\n"
                          "  object E: TGLExtrusionSolid\n  end\n"
                          "end\n");
    // The components read with no properties write only their defaults.
    const std::string defaults = WriteComponent(plain.get());
    // None of these names may appear in the written form, since every value is at its default.
    for (const char* name : {"StopAngle", "Slices", "Height", "Stacks", "MinSmoothAngle", "Parts"})
        EXPECT_EQ(defaults.find(name), std::string::npos) << name << " in\n" << defaults;
}

} // namespace
} // namespace vantor
