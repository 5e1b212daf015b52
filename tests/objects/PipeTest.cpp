// The pipe without OpenGL: setter rules, node properties, the cross-sections and their alignment,
// copying and the stream form of the scene-rotation page's pipe.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "objects/GLExtrusion.h"
#include "platform/FormReader.h"
#include "platform/FormWriter.h"

namespace vantor {
namespace {

// Compares component by component within the tolerance; the callers that pass 0 demand exact
// equality, for points that must come out unchanged or exactly as read.
void ExpectVec3(const TVec3& v, const TVec3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// The pipe of the scene-rotation page.
void MakeDemoPipe(TGLPipe& pipe) {
    // The nodes run up the Y axis by one, step diagonally to x = -1, then rise two more, all in
    // the z = 0 plane, so consecutive tangents change direction twice.
    pipe.AddNode(0, 0, 0);
    pipe.AddNode(0, 1, 0);
    pipe.AddNode(-1, 2, 0);
    pipe.AddNode(-1, 4, 0);
    pipe.SetSplineMode(lsmSegments);
    pipe.SetParts({ppOutside, ppStartDisk, ppStopDisk});
    pipe.SetRadius(0.3f);
}

// The first checks are the defaults of a fresh pipe with no owner: 16 slices, only the outside
// part, radius 1, colour mode none, division 10, lines spline mode, and unscaled half extents of
// 0.5 with w = 0.
TEST(Pipe, DefaultsAndSetterRules) {
    TGLPipe pipe(nullptr);
    EXPECT_EQ(pipe.Slices(), 16);
    EXPECT_EQ(pipe.Parts(), TPipeParts{ppOutside});
    EXPECT_EQ(pipe.Radius(), 1.0f);
    EXPECT_EQ(pipe.NodesColorMode(), pncmNone);
    EXPECT_EQ(pipe.Division(), 10);
    EXPECT_EQ(pipe.SplineMode(), lsmLines);
    EXPECT_FALSE(pipe.Traits().Contains(otNoList));
    EXPECT_TRUE(Vec4Identical(pipe.HalfExtentsUnscaled(), TVec4{0.5f, 0.5f, 0.5f, 0}));
    // Clearing first means the flag checked below can only come from the calls that follow.
    pipe.ClearGeometryChanged();
    // Slice counts of 0 and -3 are refused and 16 stays. Setting 16 slices and radius 1, which are
    // already the values, counts as no change, so none of these four calls raises cfGeometry.
    pipe.SetSlices(0);
    pipe.SetSlices(-3);
    pipe.SetSlices(16);
    pipe.SetRadius(1);
    EXPECT_EQ(pipe.Slices(), 16);
    EXPECT_FALSE(pipe.ChangeFlags().Contains(cfGeometry));
    // A real change, from 16 to 8 slices, does raise it.
    pipe.SetSlices(8);
    EXPECT_TRUE(pipe.ChangeFlags().Contains(cfGeometry));
}

TEST(Pipe, EveryNodeChangeInvalidatesTheGeometry) {
    TGLPipe pipe(nullptr);
    TGLPipeNode* node = pipe.AddNode(1, 2, 3);
    // Captureless lambdas convert to plain function pointers, so the table needs no std::function.
    const struct {
        const char* name;
        void (*change)(TGLPipeNode&);
    } changes[] = {
        {"X", [](TGLPipeNode& n) { n.SetX(5); }},
        {"RadiusFactor", [](TGLPipeNode& n) { n.SetRadiusFactor(2); }},
        {"Color", [](TGLPipeNode& n) { n.Color()->SetRed(1); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // Cleared on each pass, so each edit must raise the flag by itself rather than inherit it
        // from the previous one.
        pipe.ClearGeometryChanged();
        // The edit goes through the node alone, so the flag on the pipe shows that every node
        // change reaches its owner, the colour edit included.
        c.change(*node);
        EXPECT_TRUE(pipe.ChangeFlags().Contains(cfGeometry));
    }
    pipe.ClearGeometryChanged();
    // The table already set the factor to 2, so this call is a no-op and must leave the flag down.
    node->SetRadiusFactor(2);  // the same value
    EXPECT_FALSE(pipe.ChangeFlags().Contains(cfGeometry));
}

// A clone keeps the collection's own class (and so its change rule) with plain nodes in it.
TEST(Pipe, NodesCloneKeepsTheCollectionClass) {
    // The clone is made for another pipe, and its edits must flag that target pipe, not the
    // source.
    TGLPipe source(nullptr), target(nullptr);
    source.AddNode(1, 2, 3);
    std::unique_ptr<TGLNodes> clone = source.Nodes()->CloneFor(&target);
    // The collection keeps the pipe-node collection class, while its items are created as plain
    // TGLNode.
    EXPECT_EQ(&clone->ClassType(), &TGLPipeNodes::StaticClass());
    EXPECT_EQ(&clone->ItemClass(), &TGLNode::StaticClass());
    ASSERT_EQ(clone->Count(), 1);
    // The coordinates of the single node are carried over, here z = 3.
    EXPECT_EQ(clone->Items(0)->Z(), 3);
    target.ClearGeometryChanged();
    clone->BeginUpdate();
    // BeginUpdate does not hold the signal back: the flag is already set before EndUpdate.
    clone->Items(0)->SetX(5);  // line nodes signal even inside a batch
    EXPECT_TRUE(target.ChangeFlags().Contains(cfGeometry));
    clone->EndUpdate();
}

TEST(Pipe, NodeTextAndCopying) {
    TGLPipe source(nullptr);
    TGLPipeNode* node = source.AddNode(1, -2, 0.5f);
    node->SetRadiusFactor(1.5f);
    node->Color()->SetColorVector({1, 0, 0, 1});
    // The display text shows the coordinates with four decimals and the radius factor after " / rf
    // = " with three.
    EXPECT_EQ(node->DisplayName(), "1.0000; -2.0000; 0.5000 / rf = 1.500");
    source.SetSlices(7);
    source.SetParts({ppInside, ppStopDisk});
    source.SetRadius(0.25f);
    source.SetNodesColorMode(pncmAmbient);
    source.SetSplineMode(lsmCubicSpline);
    source.SetDivision(3);
    TGLPipe copy(nullptr);
    // Assign copies every pipe property set above and the node list with its coordinates and
    // factors.
    copy.Assign(&source);
    EXPECT_EQ(copy.Slices(), 7);
    EXPECT_EQ(copy.Parts(), (TPipeParts{ppInside, ppStopDisk}));
    EXPECT_EQ(copy.Radius(), 0.25f);
    EXPECT_EQ(copy.NodesColorMode(), pncmAmbient);
    EXPECT_EQ(copy.SplineMode(), lsmCubicSpline);
    EXPECT_EQ(copy.Division(), 3);
    ASSERT_EQ(copy.Nodes()->Count(), 1);
    EXPECT_EQ(copy.Nodes()->Items(0)->RadiusFactor(), 1.5f);
    EXPECT_EQ(copy.Nodes()->Items(0)->Y(), -2);
    // A node copies its radius factor, not its colour.
    EXPECT_TRUE(Vec4Identical(copy.Nodes()->Items(0)->Color()->Color(), clrBlack));
}

TEST(Pipe, RingsFollowTheDirectionAndTheFixedReferenceAxis) {
    TGLPipe pipe(nullptr);
    MakeDemoPipe(pipe);
    TRowData row;
    // Up the Y axis: u = (-1, 0, 0), v = (0, 0, 1), scaled by the radius.
    pipe.FillRow(row, {0, 0, 0}, {0, 1, 0}, 1);
    // Sixteen slices give 17 points, because the last one repeats the first and closes the ring.
    ASSERT_EQ(row.Points.size(), 17u);
    ExpectVec3(row.Points[0].Point, {-0.3f, 0, 0});
    // Point 4 of 16 is a quarter turn, so it lies on v.
    ExpectVec3(row.Points[4].Point, {0, 0, 0.3f});
    ExpectVec3(row.Points[16].Point, row.Points[0].Point);
    // The normals have the length of the radius, 0.3, not unit length.
    ExpectVec3(row.Points[4].Normal, {0, 0, 0.3f});
    // A node factor widens the ring but not its normals.
    pipe.FillRow(row, {1, 1, 1}, {0, 1, 0}, 2);
    // Centre (1, 1, 1) and factor 2 give a ring radius of 0.3 × 2 = 0.6, so point 0 = 1 + (-1) ×
    // 0.6 = 0.4 along X.
    ExpectVec3(row.Points[0].Point, {0.4f, 1, 1});
    EXPECT_NEAR(Vec3Length(row.Points[0].Normal), 0.3f, 1e-6f);
    // No direction: the ring lies in the XZ plane (u = X, v = Z).
    pipe.FillRow(row, {0, 0, 0}, {0, 0, 0}, 1);
    ExpectVec3(row.Points[0].Point, {0.3f, 0, 0});
    ExpectVec3(row.Points[4].Point, {0, 0, 0.3f});
    // Along Z the X axis is the reference: u = X x Z = (0, -1, 0).
    pipe.FillRow(row, {0, 0, 0}, {0, 0, 2}, 1);
    ExpectVec3(row.Points[0].Point, {0, -0.3f, 0});
    // Every point has z = 0, so the ring is square to the Z direction.
    for (const TRowPoint& p : row.Points) EXPECT_NEAR(p.Point.z, 0, 1e-6f);
}

TEST(Pipe, AlignRowUndoesATwistAndLeavesTheDemoRingsAlone) {
    TGLPipe pipe(nullptr);
    MakeDemoPipe(pipe);
    const TGLPipeNodes& nodes = *pipe.Nodes();
    for (int k = 1; k < nodes.Count(); ++k) {
        TRowData a, b;
        // Each pair of rings sits at two neighbouring nodes and faces along the tangent at that
        // node.
        pipe.FillRow(a, nodes.Items(k - 1)->XYZ(), nodes.TangentAt(k - 1), 1);
        pipe.FillRow(b, nodes.Items(k)->XYZ(), nodes.TangentAt(k), 1);
        // The copy taken before aligning is what the ring must still equal afterwards, with
        // tolerance 0.
        const TRowData before = a;
        pipe.AlignRow(a, b);
        for (std::size_t i = 0; i < a.Points.size(); ++i)
            ExpectVec3(a.Points[i].Point, before.Points[i].Point, 0);
    }
    // A ring turned by five places against its neighbour is turned back.
    TRowData b, a;
    pipe.FillRow(b, {0, 1, 0}, {0, 1, 0}, 1);
    a = b;
    // a[j] takes b[(j + 11) % 16], so a[0] = b[11]; this is b turned by five places. a[16] also
    // maps to b[11] and still closes the ring.
    for (int j = 0; j <= 16; ++j) a.Points[j] = b.Points[(j + 16 - 5) % 16];
    // Dropping the ring to y = 0 makes the points differ from b's, so the normals, which are
    // unaffected, are what the loop compares.
    for (TRowPoint& p : a.Points) p.Point.y = 0;
    pipe.AlignRow(a, b);
    for (int j = 0; j <= 16; ++j) {
        SCOPED_TRACE(j);
        // b[16] repeats b[0], so j % 16 reads the same point for every j.
        ExpectVec3(a.Points[j].Normal, b.Points[j % 16].Normal);
    }
}

TEST(Pipe, TheScenePagePipeReadsFromItsFormAndWritesBackTheSame) {
    const char* text = "object Form: TComponent\n"
                       "  object Pipe1: TGLPipe\n"
                       "    Position.Coordinates = {00000000000080BF000000000000803F}\n"
                       "    ShowAxes = True\n"
                       "    Nodes = <\n"
                       "      item\n"
                       "      end\n"
                       "      item\n"
                       "        Y = 1.000000000000000000\n"
                       "      end\n"
                       "      item\n"
                       "        X = -1.000000000000000000\n"
                       "        Y = 2.000000000000000000\n"
                       "      end\n"
                       "      item\n"
                       "        X = -1.000000000000000000\n"
                       "        Y = 4.000000000000000000\n"
                       "      end>\n"
                       "    SplineMode = lsmSegments\n"
                       "    Parts = [ppOutside, ppStartDisk, ppStopDisk]\n"
                       "    Radius = 0.300000011920929000\n"
                       "  end\n"
                       "end\n";
    // The form object owns every component read from the text, so the unique_ptr frees the whole
    // tree.
    std::unique_ptr<TComponent> form(ReadComponent(text, nullptr));
    // dynamic_cast yields null if the name is missing or is not a pipe, and the ASSERT stops the
    // test there.
    auto* pipe = dynamic_cast<TGLPipe*>(form->FindComponent("Pipe1"));
    ASSERT_NE(pipe, nullptr);
    EXPECT_TRUE(pipe->ShowAxes());
    EXPECT_EQ(pipe->Position()->Y(), -1);
    ASSERT_EQ(pipe->Nodes()->Count(), 4);
    const TVec3 expected[] = {{0, 0, 0}, {0, 1, 0}, {-1, 2, 0}, {-1, 4, 0}};
    // A node item with no properties reads as the origin; properties left out of an item stay at
    // 0.
    for (int i = 0; i < 4; ++i) ExpectVec3(pipe->Nodes()->Items(i)->XYZ(), expected[i], 0);
    EXPECT_EQ(pipe->SplineMode(), lsmSegments);
    EXPECT_EQ(pipe->Parts(), (TPipeParts{ppOutside, ppStartDisk, ppStopDisk}));
    EXPECT_EQ(pipe->Radius(), 0.3f);
    // Slices is not in the text, so it keeps its default of 16.
    EXPECT_EQ(pipe->Slices(), 16);

    // Factors and colours travel only when they differ from their defaults.
    pipe->Nodes()->Items(2)->SetRadiusFactor(2);
    pipe->Nodes()->Items(3)->Color()->SetColorVector({0, 1, 0, 1});
    pipe->SetNodesColorMode(pncmDiffuse);
    const std::string written = WriteComponent(form.get());
    // find equal to rfind means RadiusFactor appears at most once; the next check proves it
    // appears, with the value 2, so nodes with factor 1 write none.
    EXPECT_EQ(written.find("RadiusFactor"), written.rfind("RadiusFactor")) << written;
    EXPECT_NE(written.find("RadiusFactor = 2"), std::string::npos) << written;
    // Likewise Color.Color appears at most once, so only the node whose colour changed writes it.
    EXPECT_EQ(written.find("Color.Color"), written.rfind("Color.Color")) << written;
    std::unique_ptr<TComponent> again(ReadComponent(written, nullptr));
    auto* copy = dynamic_cast<TGLPipe*>(again->FindComponent("Pipe1"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Nodes()->Items(2)->RadiusFactor(), 2);
    // Node 1 wrote no factor and reads back the default 1.
    EXPECT_EQ(copy->Nodes()->Items(1)->RadiusFactor(), 1);
    EXPECT_TRUE(Vec4Identical(copy->Nodes()->Items(3)->Color()->Color(), TVec4{0, 1, 0, 1}));
    EXPECT_EQ(copy->NodesColorMode(), pncmDiffuse);
    // Writing the re-read form gives the same text, so a second round trip changes nothing.
    EXPECT_EQ(WriteComponent(again.get()), written);
}

} // namespace
} // namespace vantor
