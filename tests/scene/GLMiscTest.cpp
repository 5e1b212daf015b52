/*
 * Checks how changes travel along the scene's change chain: coordinates, values and node lists
 * notify their owner, components pass the call on to theirs, and handlers run afterwards. The
 * doubles below append every SignalChange and OwnCoordinatesChanged to g_trace. Tests can then
 * compare the exact order of a chain running from coordinates through Cube to Scene. Further tests
 * cover the kind rules, arithmetic and bitwise equality of coordinates, their binary streaming and
 * archive form, node geometry and splines, and batching of node changes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "platform/Properties.h"
#include "scene/GLMisc.h"

using namespace vantor;

namespace {

// Shared by all doubles. The Chain fixture clears it once setup is done, so a trace holds only
// what the test itself caused.
std::vector<std::string> g_trace;

// Components are labelled by Name and other objects by class name. As a result a TValueDouble,
// which declares no class of its own, appears as TGLUpdateAbleObject in the traces.
std::string Label(TObject* o) {
    if (auto* c = dynamic_cast<TComponent*>(o)) return c->Name();
    return o != nullptr ? o->ClassName() : "none";
}

// Stands in for a scene: the end of the chain.
class TSceneDouble : public TGLUpdateAbleComponent {
public:
    VANTOR_CLASS(TSceneDouble)
    using TGLUpdateAbleComponent::TGLUpdateAbleComponent;
    void SignalChange(TObject* sender) override { g_trace.push_back(Name() + " <- " + Label(sender)); }
};

// A material-like value owned by the object, owning a colour-like value.
class TValueDouble : public TGLUpdateAbleObject {
public:
    using TGLUpdateAbleObject::TGLUpdateAbleObject;
    // Records the change before calling the base, so this value's entry always comes before its
    // owner's entry.
    void SignalChange(TObject* sender) override {
        g_trace.push_back(name + " <- " + Label(sender));
        TGLUpdateAbleObject::SignalChange(sender);
    }
    std::string name;
};

// Stands in for a scene object: owns coordinates, nodes and values, and passes changes on.
class TObjectDouble : public TGLCoordinatesUpdateAbleComponent {
public:
    // Its own coordinates report through OwnCoordinatesChanged, which turns into a SignalChange
    // with the object itself as sender. SignalChange then passes on through the base to the owning
    // component.
    VANTOR_CLASS(TObjectDouble)
    explicit TObjectDouble(TComponent* owner)
        : TGLCoordinatesUpdateAbleComponent(owner),
          position(std::make_unique<TGLCoordinates>(*this, TVec4{0, 0, 0, 1}, ckPoint)),
          free4(std::make_unique<TGLCoordinates4>(*this, TVec4{0, 0, 0, 0}, ckFree)),
          nodes(std::make_unique<TGLNodes>(this)) {}

    // Tells Position apart from Free4 in the trace. Every change to the object's own coordinates
    // then signals with this object as sender, which gives "Cube <- Cube".
    void OwnCoordinatesChanged(TGLCoordinates* c) override {
        g_trace.push_back(Name() + " own " + (c == position.get() ? "Position" : "other"));
        SignalChange(this);
    }
    void SignalChange(TObject* sender) override {
        g_trace.push_back(Name() + " <- " + Label(sender));
        TGLCoordinatesUpdateAbleComponent::SignalChange(sender);
    }

    // These accessors are what the class registration below publishes as streamed properties.
    TGLCoordinates* Position() const { return position.get(); }
    TGLCoordinates4* Free4() const { return free4.get(); }
    TGLNodes* Nodes() const { return nodes.get(); }

    std::unique_ptr<TGLCoordinates> position;
    std::unique_ptr<TGLCoordinates4> free4;
    std::unique_ptr<TGLNodes> nodes;
};

const TClassInfo& TSceneDouble::StaticClass() {
    static const TClassInfo info = DefineClass<TSceneDouble, TGLUpdateAbleComponent>("TSceneDouble");
    return info;
}

// Publishes Position and Free4 as nested objects and Nodes as a collection. This produces the
// "Position.Coordinates", "Free4.W" and "Nodes = <" lines that the streaming tests look for.
const TClassInfo& TObjectDouble::StaticClass() {
    static const TClassInfo info =
        DefineClass<TObjectDouble, TGLCoordinatesUpdateAbleComponent>("TObjectDouble", [](TClassBuilder<TObjectDouble>& b) {
            b.Object("Position", &TObjectDouble::Position);
            b.Object("Free4", &TObjectDouble::Free4);
            b.Collection("Nodes", &TObjectDouble::Nodes);
        });
    return info;
}

// Registered at start-up so that reading a description can create both doubles from their class
// names.
TClassRegistration r1(TSceneDouble::StaticClass());
TClassRegistration r2(TObjectDouble::StaticClass());

// Cube is owned by Scene, which ends the chain. The trace is cleared after the naming, so setup
// leaves nothing in it.
struct Chain : ::testing::Test {
    Chain() {
        scene.SetName("Scene");
        object = new TObjectDouble(&scene);
        object->SetName("Cube");
        g_trace.clear();
    }
    TSceneDouble scene{nullptr};
    TObjectDouble* object;
};

} // namespace

// Writing the same x twice still gives two full rounds, so a write signals even when the value
// does not change. The handler on Position never runs, because coordinates owned by such a
// component report through OwnCoordinatesChanged instead.
TEST_F(Chain, CoordinatesWriteReachesTheOwnerThroughOwnCoordinatesChangedOnly) {
    int handlerCalls = 0;
    object->Position()->SetChangeHandler([&](TObject*) { ++handlerCalls; });
    object->Position()->SetX(2);
    object->Position()->SetX(2);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Cube own Position", "Cube <- Cube", "Scene <- Cube",
                                                 "Cube own Position", "Cube <- Cube", "Scene <- Cube"}));
    EXPECT_EQ(handlerCalls, 0);
}

// Each value forwards to its owner before it calls its own handler. The chain from Color up to
// Scene is therefore traced first, and the handlers follow from the outermost, Material, inward.
TEST_F(Chain, ValuesSignalAlongTheirOwnersThenTheirHandlers) {
    TValueDouble material(object);
    material.name = "Material";
    TValueDouble color(&material);
    color.name = "Color";
    material.SetChangeHandler([](TObject*) { g_trace.push_back("material handler"); });
    color.SetChangeHandler([](TObject*) { g_trace.push_back("color handler"); });
    color.SignalChange(&color);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Color <- TGLUpdateAbleObject", "Material <- TGLUpdateAbleObject",
                                                 "Cube <- TGLUpdateAbleObject", "Scene <- Cube",
                                                 "material handler", "color handler"}));
}

// Coordinates owned by a plain value notify that owner and also call their own handler, with
// themselves as sender.
TEST_F(Chain, CoordinatesOfPlainValuesUseTheBaseRule) {
    TValueDouble material(object);
    material.name = "Material";
    TGLCoordinates offset(&material, {0, 0, 0, 0}, ckFree);
    int handlerCalls = 0;
    offset.SetChangeHandler([&](TObject* sender) { handlerCalls += sender == &offset; });
    offset.SetY(1);
    EXPECT_EQ(g_trace.front(), "Material <- TGLCoordinates");
    EXPECT_EQ(handlerCalls, 1);
    // Without an owner only the handler hears of it.
    TGLCoordinates loose(nullptr, {0, 0, 0, 0}, ckFree);
    loose.SetChangeHandler([&](TObject*) { ++handlerCalls; });
    loose.SetZ(1);
    EXPECT_EQ(handlerCalls, 2);
    // A handler can be taken away again.
    loose.SetChangeHandler(nullptr);
    loose.SetZ(2);
    EXPECT_EQ(handlerCalls, 2);
}

// SetValue forces w to 1 for a point and to 0 for a direction, and keeps the written 7 for free
// coordinates. The z written is kept for every kind.
TEST(Coordinates, ValueWriteHoldsWByKind) {
    struct Row {
        TCoordinatesKind kind;
        float w;
    } rows[] = {{ckPoint, 1}, {ckDirection, 0}, {ckFree, 7}};
    for (const Row& row : rows) {
        TGLCoordinates c(nullptr, {0, 0, 0, 0}, row.kind);
        c.SetValue({1, 2, 3, 7});
        EXPECT_EQ(c.Value().w, row.w) << int(row.kind);
        EXPECT_EQ(c.XYZ().z, 3.0f);
    }
}

// Each refused call must throw the generic assertion from unit GLMisc, leave the values as they
// were and fire no signal. A point refuses SetComponents with w 0, yet a direction accepts
// SetComponents with w 5.
TEST(Coordinates, KindGuardedSettersRefuseBeforeChanging) {
    TGLCoordinates point(nullptr, {1, 2, 3, 1}, ckPoint);
    TGLCoordinates direction(nullptr, {0, 0, 1, 0}, ckDirection);
    int signals = 0;
    const auto count = [&](TObject*) { ++signals; };
    point.SetChangeHandler(count);
    direction.SetChangeHandler(count);
    auto refused = [](auto op) {
        try {
            op();
        } catch (const EAssertionFailed& e) {
            return e.Text() == "Assertion failure" && e.Unit() == "GLMisc";
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { direction.SetAsPoint(4, 5, 6); }));
    EXPECT_TRUE(refused([&] { point.SetAsDirection(4, 5, 6); }));
    EXPECT_TRUE(refused([&] { point.SetComponents(4, 5, 6, 0); }));
    EXPECT_TRUE(point.Equals({1, 2, 3, 1}));
    EXPECT_TRUE(direction.Equals({0, 0, 1, 0}));
    EXPECT_EQ(signals, 0);

    point.SetAsPoint(4, 5, 6);
    direction.SetComponents(1, 0, 0, 5);
    EXPECT_TRUE(point.Equals({4, 5, 6, 1}));
    EXPECT_TRUE(direction.Equals({1, 0, 0, 5}));
    EXPECT_EQ(signals, 2);
}

// Translate moves x, y and z only. AddMultiple adds twice the vector to all four components,
// taking w from 1 to 3. Multiply scales x, y and z and leaves w at 3. Normalize divides (3, 0, 4)
// by 5 and sets w to 0. Only those four calls signal; SetSilently does not.
TEST(Coordinates, ArithmeticAndComparison) {
    TGLCoordinates c(nullptr, {1, 2, 3, 1}, ckPoint);
    int signals = 0;
    c.SetChangeHandler([&](TObject*) { ++signals; });
    c.Translate({1, 1, 1});
    EXPECT_TRUE(c.Equals({2, 3, 4, 1}));
    c.AddMultiple({1, 0, 0, 1}, 2);
    EXPECT_TRUE(c.Equals({4, 3, 4, 3}));
    c.Multiply(0.5f);
    EXPECT_TRUE(c.Equals({2, 1.5f, 2, 3}));
    c.SetSilently({3, 0, 4, 1});
    EXPECT_EQ(c.Length(), 5.0f);
    c.Normalize();
    EXPECT_TRUE(c.Equals({0.6f, 0, 0.8f, 0}));
    EXPECT_EQ(signals, 4);
    // Bit for bit: -0 is not 0.
    EXPECT_FALSE(c.Equals({0.6f, -0.0f, 0.8f, 0}));

    TGLCoordinates other(nullptr, {9, 8, 7, 6}, ckFree);
    // Assign copies all four components, giving this point w 6, without signalling. A source of
    // another type raises EConvertError instead.
    c.Assign(&other);
    EXPECT_TRUE(c.Equals({9, 8, 7, 6}));
    EXPECT_EQ(signals, 4);
    TGLNodes nodes(nullptr);
    EXPECT_THROW(c.Assign(&nodes), EConvertError);
}

// The values written silently include -0 and the smallest denormal. Position is streamed as one
// binary Coordinates property and never as Position.X, and reading it back must equal the original
// bit for bit.
TEST_F(Chain, StreamingRestoresEveryBitWithoutSignals) {
    object->Position()->SetSilently({1.5f, -0.0f, std::numeric_limits<float>::denorm_min(), 0.25f});
    object->Free4()->SetSilently({1, 2, 3, 4});
    std::string text = WriteComponent(&scene);
    EXPECT_NE(text.find("    Position.Coordinates = {0000C03F00000080010000000000803E}\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    Free4.W = 4\n    Free4.Coordinates = "), std::string::npos) << text;
    EXPECT_EQ(text.find("Position.X"), std::string::npos);

    TSceneDouble copy(nullptr);
    g_trace.clear();
    ReadRootComponent(&copy, text);
    auto* read = dynamic_cast<TObjectDouble*>(copy.FindComponent("Cube"));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->Position()->Equals(object->Position()->Value()));
    EXPECT_TRUE(read->Free4()->Equals({1, 2, 3, 4}));
    // Only the published W wrote through its writer; the binary property never signals.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Cube own other", "Cube <- Cube", "Scene <- Cube"}));

    // A binary value of 12 bytes where 16 are needed fails the read. The message names the line
    // and the full property path.
    TSceneDouble bad(nullptr);
    try {
        ReadRootComponent(&bad, "object Scene: TSceneDouble\n  object Cube: TObjectDouble\n"
                                "    Position.Coordinates = {0000C03F0000008001000000}\n  end\nend\n");
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Line 3: Error reading Cube.Position.Coordinates: Coordinates needs 16 bytes of "
                               "data, found 12");
    }
}

// The archive holds a version integer, a presence flag and the 16 bytes of the four floats.
// Reading fills all four components, even into a direction, whose w becomes 1, and fires no
// signal. A presence flag of false leaves the value unchanged.
TEST(Coordinates, ArchiveFormCarriesVersionPresenceAndBytes) {
    TGLCoordinates source(nullptr, {1, -2, 3.5f, 1}, ckPoint);
    TComponentDataWriter writer;
    source.WriteToArchive(writer);
    ASSERT_EQ(writer.Data().size(), 5u + 1u + 16u);

    TGLCoordinates target(nullptr, {0, 0, 0, 0}, ckDirection);
    int signals = 0;
    target.SetChangeHandler([&](TObject*) { ++signals; });
    TComponentDataReader reader(writer.Data());
    target.ReadFromArchive(reader);
    EXPECT_TRUE(target.Equals({1, -2, 3.5f, 1}));
    EXPECT_TRUE(reader.AtEnd());

    TComponentDataWriter absent;
    absent.WriteInteger(3);
    absent.WriteBoolean(false);
    TComponentDataReader absentReader(absent.Data());
    target.ReadFromArchive(absentReader);
    EXPECT_TRUE(target.Equals({1, -2, 3.5f, 1}));
    EXPECT_EQ(signals, 0);
}

namespace {

// Builds a node list from the points in order, optionally with an owner.
std::unique_ptr<TGLNodes> MakeNodes(std::initializer_list<TVec3> points, TPersistent* owner = nullptr) {
    auto nodes = std::make_unique<TGLNodes>(owner);
    for (const TVec3& p : points) nodes->AddNode(p);
    return nodes;
}

void ExpectVec3(const TVec3& v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

} // namespace

// Tangents are normalized differences: forward at the first node, central in between and backward
// at the last. For example, (0, 2, 0) gives (0, 1, 0), and (0, 0, -4) gives (0, 0, -1). A single
// node, or nodes 1e-6 apart, give zero. An index outside 0 to count - 1 throws.
TEST(Nodes, TangentAt) {
    struct Row {
        const char* name;
        std::initializer_list<TVec3> points;
        int index;
        TVec3 expected;
    } rows[] = {
        {"single node", {{1, 2, 3}}, 0, {0, 0, 0}},
        {"coincident nodes", {{1, 1, 1}, {1, 1, 1.000001f}}, 0, {0, 0, 0}},
        {"first", {{0, 0, 0}, {0, 2, 0}, {5, 5, 5}}, 0, {0, 1, 0}},
        {"central difference", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, 1, {1, 0, 0}},
        {"last", {{0, 0, 0}, {1, 0, 0}, {1, 0, -4}}, 2, {0, 0, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectVec3(MakeNodes(row.points)->TangentAt(row.index), row.expected.x, row.expected.y, row.expected.z);
    }
    auto nodes = MakeNodes({{0, 0, 0}, {1, 0, 0}});
    EXPECT_THROW(nodes->TangentAt(2), EAssertionFailed);
    EXPECT_THROW(nodes->TangentAt(-1), EAssertionFailed);
}

// The centroid of an empty list is the origin, and (0+2+1)/3 with (0+0+3)/3 gives (1, 1, 0). Three
// nodes taken counter-clockwise in the XY plane give +Z, while two nodes define no plane and give
// zero. A 90 degree turn about Y sends (1, 0, 0) to (0, 0, -1) and (0, 7, 2) to (2, 7, 0). Neither
// turning nor translating changes w.
TEST(Nodes, CentroidPlaneNormalAndTurn) {
    ExpectVec3(MakeNodes({})->Centroid(), 0, 0, 0);
    ExpectVec3(MakeNodes({{0, 0, 0}, {2, 0, 0}, {1, 3, 0}})->Centroid(), 1, 1, 0);
    ExpectVec3(MakeNodes({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})->PlaneNormal(), 0, 0, 1);
    ExpectVec3(MakeNodes({{0, 0, 0}, {1, 0, 0}})->PlaneNormal(), 0, 0, 0);

    auto nodes = MakeNodes({{1, 0, 0}, {0, 7, 2}});
    nodes->Items(1)->SetW(5);
    nodes->TurnAboutY(90);
    ExpectVec3(nodes->Items(0)->XYZ(), 0, 0, -1);
    ExpectVec3(nodes->Items(1)->XYZ(), 2, 7, 0);
    nodes->Translate({1, 1, 1});
    ExpectVec3(nodes->Items(1)->XYZ(), 3, 8, 1);
    EXPECT_EQ(nodes->Items(1)->W(), 5.0f);
}

// The spline's parameter counts nodes, so evaluating at i must return node i to within 1e-5.
TEST(Nodes, SplinePassesThroughTheNodes) {
    auto nodes = MakeNodes({{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 2}});
    std::unique_ptr<TCubicSpline> spline = nodes->MakeSpline();
    for (int i = 0; i < 4; ++i) {
        TVec3 p = spline->EvalVec3(static_cast<float>(i));
        TVec3 n = nodes->Items(i)->XYZ();
        ExpectVec3(p, n.x, n.y, n.z, 1e-5f);
    }
}

// Outside a batch, each node write signals the owner once, with the list as sender. Between
// BeginUpdate and EndUpdate nothing is signalled, and EndUpdate releases the deferred changes as
// owner signals in two-entry pairs. A turn of the whole list signals once, not once per node.
TEST_F(Chain, NodeChangesSignalTheOwnerOutsideBatches) {
    TGLNodes* nodes = object->Nodes();
    TGLNode* node = nodes->Add();
    g_trace.clear();
    node->SetX(1);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Cube <- TGLNodes", "Scene <- Cube"}));

    g_trace.clear();
    nodes->BeginUpdate();
    node->SetY(2);
    nodes->Add();
    nodes->Translate({1, 0, 0});
    EXPECT_TRUE(g_trace.empty());
    nodes->EndUpdate();
    EXPECT_FALSE(g_trace.empty());
    for (size_t i = 0; i < g_trace.size(); i += 2) EXPECT_EQ(g_trace[i], "Cube <- TGLNodes");

    g_trace.clear();
    nodes->TurnAboutY(10);
    EXPECT_EQ(g_trace.size(), 2u);
}

// The clone belongs to the given owner and keeps the item class along with x, y, z and w.
// DisplayName shows four decimals, so 0.00004 reads as 0.0000.
TEST(Nodes, CloneAssignAndDisplayName) {
    TSceneDouble other(nullptr);
    auto nodes = MakeNodes({{1, 2, 3}, {-4.5f, 0.00004f, 6}});
    nodes->Items(0)->SetW(9);
    std::unique_ptr<TGLNodes> clone = nodes->CloneFor(&other);
    EXPECT_EQ(clone->GetOwner(), &other);
    EXPECT_EQ(&clone->ItemClass(), &TGLNode::StaticClass());
    ASSERT_EQ(clone->Count(), 2);
    EXPECT_TRUE(Vec4Identical(clone->Items(0)->AsVector(), {1, 2, 3, 9}));
    EXPECT_EQ(clone->Items(1)->DisplayName(), "-4.5000; 0.0000; 6.0000");
}

// Only non-zero components are written, so W never appears and each item lists just its non-zero
// axes. Reading back fills the omitted components with 0.
TEST_F(Chain, NodesStreamOnlyTheirNonZeroComponents) {
    object->Nodes()->AddNode({0, 2, 0});
    object->Nodes()->AddNode({1, 0, -0.5f});
    std::string text = WriteComponent(&scene);
    EXPECT_NE(text.find("    Nodes = <\n"
                        "      item\n"
                        "        Y = 2\n"
                        "      end\n"
                        "      item\n"
                        "        X = 1\n"
                        "        Z = -0.5\n"
                        "      end>\n"),
              std::string::npos)
        << text;
    TSceneDouble copy(nullptr);
    ReadRootComponent(&copy, text);
    TGLNodes* read = dynamic_cast<TObjectDouble*>(copy.FindComponent("Cube"))->Nodes();
    ASSERT_EQ(read->Count(), 2);
    EXPECT_TRUE(Vec4Identical(read->Items(0)->AsVector(), {0, 2, 0, 0}));
    EXPECT_TRUE(Vec4Identical(read->Items(1)->AsVector(), {1, 0, -0.5f, 0}));
}

// Adding an item signals the owner, with the collection as sender. Assigning ChangeHandler
// replaces that route: afterwards Delete reaches only the new handler, and the owner hears
// nothing. Without an owner the handler starts empty.
TEST_F(Chain, NotifyCollectionSignalsItsOwnerAndCanBeRebound) {
    TNotifyCollection items(object, TGLNode::StaticClass());
    items.Add();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Cube <- TNotifyCollection", "Scene <- Cube"}));

    int rebound = 0;
    items.ChangeHandler = [&](TObject* sender) { rebound += sender == &items; };
    g_trace.clear();
    static_cast<TGLNode*>(items.Items(0))->SetX(1); // not a TGLNodes: no NodesChanged
    items.Delete(0);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(rebound, 1);

    TNotifyCollection unbound(nullptr, TGLNode::StaticClass());
    EXPECT_FALSE(static_cast<bool>(unbound.ChangeHandler));
}
