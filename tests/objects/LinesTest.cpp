// Polygon base and line objects without OpenGL: setter rules, node colours, extents, copying
// and the stream form.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "objects/GLLines.h"
#include "platform/FormReader.h"
#include "platform/FormWriter.h"

namespace vantor {
namespace {

// kBlue is the colour a new node starts with, as the first colour checks in the tests show.
constexpr TVec4 kBlue{0, 0, 1, 1}, kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1};

void ExpectColor(const TGLColor& c, const TVec4& expected) {
    // On failure, the four components are printed for comparison.
    EXPECT_TRUE(Vec4Identical(c.Color(), expected))
        << c.Red() << ", " << c.Green() << ", " << c.Blue() << ", " << c.Alpha();
}

TEST(Lines, SettersApplyTheirLimitsAndInvalidateOnlyOnChange) {
    TGLLines lines(nullptr);
    // Setting current values leaves cfGeometry clear: Division 10, lsmLines, pattern 0xFFFF, width
    // 1, lnaAxes. A Division of 0 is raised to 1, which differs from 10 and so sets the flag.
    EXPECT_FALSE(lines.Traits().Contains(otNoList));
    lines.ClearGeometryChanged();
    lines.SetDivision(10);
    lines.SetSplineMode(lsmLines);
    lines.SetLinePattern(0xFFFF);
    lines.SetLineWidth(1);
    lines.SetNodesAspect(lnaAxes);
    EXPECT_FALSE(lines.ChangeFlags().Contains(cfGeometry));
    lines.SetDivision(0);
    EXPECT_EQ(lines.Division(), 1);
    EXPECT_TRUE(lines.ChangeFlags().Contains(cfGeometry));
    lines.SetDivision(-5);
    EXPECT_EQ(lines.Division(), 1);
    for (float size : {0.0f, -2.0f}) {
        // NodeSize is set to 3 first, which shows that 0 or -2 replaces it with 1.0 rather than
        // leaving 3.
        lines.SetNodeSize(3);
        lines.SetNodeSize(size);
        EXPECT_EQ(lines.NodeSize(), 1.0f) << size;
    }

    TGLPolygonBase polygon(nullptr);
    // The polygon base shares the Division floor of 1 and starts in lsmLines.
    polygon.SetDivision(0);
    EXPECT_EQ(polygon.Division(), 1);
    EXPECT_EQ(polygon.SplineMode(), lsmLines);
}

TEST(Lines, NodeEditsReachTheGeometryEvenInsideABatch) {
    // Moving a node sets cfGeometry at once, inside a BeginUpdate/EndUpdate batch, not only at
    // EndUpdate. Recolouring a node also counts as a geometry change.
    TGLLines lines(nullptr);
    lines.AddNode(0, 0, 0);
    lines.ClearGeometryChanged();
    lines.Nodes()->BeginUpdate();
    lines.Nodes()->Items(0)->SetX(2);
    EXPECT_TRUE(lines.ChangeFlags().Contains(cfGeometry));
    lines.Nodes()->EndUpdate();
    lines.ClearGeometryChanged();
    lines.Nodes()->Items(0)->Color()->SetColorVector(kRed);
    EXPECT_TRUE(lines.ChangeFlags().Contains(cfGeometry));

    TGLPolygonBase polygon(nullptr);
    polygon.Nodes()->AddNode({1, 2, 3});
    polygon.ClearGeometryChanged();
    polygon.Nodes()->Items(0)->SetY(5);
    EXPECT_TRUE(polygon.ChangeFlags().Contains(cfGeometry));
}

TEST(Lines, NodeColorRecoloursExactlyTheNodesStillOfThePreviousColour) {
    // SetNodeColor recolours only the nodes whose colour still equals the old NodeColor, blue.
    // Node 1, already red, keeps red.
    TGLLines lines(nullptr);
    lines.AddNode(0, 0, 0);
    lines.AddNode(1, 0, 0);
    lines.AddNode(2, 0, 0);
    ExpectColor(*lines.Nodes()->Items(0)->Color(), kBlue);
    lines.Nodes()->Items(1)->Color()->SetColorVector(kRed);
    TGLColor green(nullptr, kGreen);
    lines.SetNodeColor(green);
    ExpectColor(*lines.Nodes()->Items(0)->Color(), kGreen);
    ExpectColor(*lines.Nodes()->Items(1)->Color(), kRed);
    ExpectColor(*lines.Nodes()->Items(2)->Color(), kGreen);
    // A node given the new colour follows the next change too; a new node starts with it.
    lines.AddNode(3, 0, 0);
    // A new node starts with the current NodeColor, green. Changing NodeColor again to blue
    // recolours nodes 0 and 3 but leaves red node 1 alone.
    ExpectColor(*lines.Nodes()->Items(3)->Color(), kGreen);
    lines.NodeColor()->SetColorVector(kBlue);
    ExpectColor(*lines.Nodes()->Items(0)->Color(), kBlue);
    ExpectColor(*lines.Nodes()->Items(3)->Color(), kBlue);
    ExpectColor(*lines.Nodes()->Items(1)->Color(), kRed);
}

TEST(Lines, HalfExtentsAreTheLargestAbsoluteNodeComponents) {
    // With no nodes the extents are zero. Otherwise each axis takes the largest absolute node
    // component: x max(1, 2) = 2, y max(3, 1) = 3, z 4, and w stays 0.
    TGLLines lines(nullptr);
    const TVec4 empty = lines.HalfExtentsUnscaled();
    EXPECT_TRUE(Vec4Identical(empty, TVec4{0, 0, 0, 0}));
    lines.AddNode(1, -3, 0);
    lines.AddNode(-2, 1, 4);
    EXPECT_TRUE(Vec4Identical(lines.HalfExtentsUnscaled(), TVec4{2, 3, 4, 0}));
}

TEST(Lines, AssignCopiesNodesStyleAndPath) {
    TGLLines source(nullptr);
    source.AddNode(1, 2, 3);
    source.AddNode(4, 5, 6);
    source.Nodes()->Items(1)->Color()->SetColorVector(kRed);
    source.SetDivision(4);
    source.SetSplineMode(lsmCubicSpline);
    source.SetOptions({loUseNodeColorForLines});
    source.SetNodesAspect(lnaCube);
    source.SetNodeSize(0.5f);
    source.LineColor()->SetColorVector({0.5f, 0.5f, 0.5f, 0.5f});
    source.SetLinePattern(0x0F0F);
    source.SetAntiAliased(true);
    TGLLines copy(nullptr);
    // Assign carries each node's coordinates and colour along with every line style setting.
    copy.Assign(&source);
    ASSERT_EQ(copy.Nodes()->Count(), 2);
    EXPECT_EQ(copy.Nodes()->Items(1)->Z(), 6);
    ExpectColor(*copy.Nodes()->Items(1)->Color(), kRed);
    ExpectColor(*copy.Nodes()->Items(0)->Color(), kBlue);
    EXPECT_EQ(copy.Division(), 4);
    EXPECT_EQ(copy.SplineMode(), lsmCubicSpline);
    EXPECT_EQ(copy.Options(), TLinesOptions{loUseNodeColorForLines});
    EXPECT_EQ(copy.NodesAspect(), lnaCube);
    EXPECT_EQ(copy.NodeSize(), 0.5f);
    ExpectColor(*copy.LineColor(), {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(copy.LinePattern(), 0x0F0F);
    EXPECT_TRUE(copy.AntiAliased());
}

TEST(Lines, FormRoundTripWritesOnlyWhatDiffers) {
    TComponent form(nullptr);
    form.SetName("Form");
    auto* lines = new TGLLines(&form);
    lines->SetName("Lines1");
    lines->AddNode(1, 0, 0);
    lines->AddNode(0, 2, 0);
    lines->Nodes()->Items(1)->Color()->SetColorVector(kRed);
    lines->SetSplineMode(lsmBezierSpline);
    lines->SetOptions({loUseNodeColorForLines});
    lines->SetNodeSize(2);
    lines->SetLinePattern(0xF0F0);
    const std::string text = WriteComponent(&form);
    // Properties at their default values, LineWidth and Division, are left out of the text.
    EXPECT_EQ(text.find("LineWidth"), std::string::npos) << text;
    EXPECT_EQ(text.find("Division"), std::string::npos) << text;
    EXPECT_NE(text.find("SplineMode = lsmBezierSpline"), std::string::npos) << text;
    EXPECT_NE(text.find("Options = [loUseNodeColorForLines]"), std::string::npos) << text;
    // One node colour differs from NodeColor: only it is written.
    const std::size_t nodes = text.find("Nodes = <");
    ASSERT_NE(nodes, std::string::npos) << text;
    const std::size_t firstColor = text.find("Color.Color", nodes);
    ASSERT_NE(firstColor, std::string::npos) << text;
    EXPECT_EQ(text.find("Color.Color", firstColor + 1), std::string::npos) << text;

    std::unique_ptr<TComponent> read(ReadComponent(text, nullptr));
    auto* copy = dynamic_cast<TGLLines*>(read->FindComponent("Lines1"));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Nodes()->Count(), 2);
    EXPECT_EQ(copy->Nodes()->Items(1)->Y(), 2);
    ExpectColor(*copy->Nodes()->Items(0)->Color(), kBlue);
    ExpectColor(*copy->Nodes()->Items(1)->Color(), kRed);
    EXPECT_EQ(copy->SplineMode(), lsmBezierSpline);
    EXPECT_EQ(copy->NodeSize(), 2);
    EXPECT_EQ(copy->LinePattern(), 0xF0F0);
    // A second write of the re-read form must match the first text exactly.
    EXPECT_EQ(WriteComponent(read.get()), text);
}

// Nodes of a non-default NodeColor store no colour: they get it back on loading, and follow
// the next change of NodeColor.
TEST(Lines, NodesOfACustomNodeColorKeepItThroughTheForm) {
    TComponent form(nullptr);
    form.SetName("Form");
    auto* lines = new TGLLines(&form);
    lines->SetName("Lines1");
    // With NodeColor set to green, node 0 writes no colour. It is green again after reading, and
    // it follows NodeColor when that changes to blue, while red node 1 stays red.
    lines->NodeColor()->SetColorVector(kGreen);
    lines->AddNode(1, 0, 0);
    lines->AddNode(2, 0, 0);
    lines->Nodes()->Items(1)->Color()->SetColorVector(kRed);
    std::unique_ptr<TComponent> read(ReadComponent(WriteComponent(&form), nullptr));
    auto* copy = dynamic_cast<TGLLines*>(read->FindComponent("Lines1"));
    ASSERT_NE(copy, nullptr);
    ExpectColor(*copy->Nodes()->Items(0)->Color(), kGreen);
    ExpectColor(*copy->Nodes()->Items(1)->Color(), kRed);
    copy->NodeColor()->SetColorVector(kBlue);
    ExpectColor(*copy->Nodes()->Items(0)->Color(), kBlue);
    ExpectColor(*copy->Nodes()->Items(1)->Color(), kRed);
}

} // namespace
} // namespace vantor
