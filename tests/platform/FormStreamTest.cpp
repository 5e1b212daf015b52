/*
 * Round-trips components through the text form format and checks how reading fails. A form class
 * publishes event handlers by name. A node class exposes one property of each kind, places child
 * nodes through the set-parent hook, and holds a binary-streamed four-float object and an owned
 * collection of points. The classes are registered by name during static initialisation so the
 * reader can create them from the text. Tests read kForm into a form, compare every value, write
 * it back and expect the same text, then feed malformed texts and expect an EReadError naming the
 * line, with no component left behind.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "platform/Properties.h"

using namespace vantor;

namespace {

// Enumerations whose enumerator names appear in the text: Shape takes one name, Options a
// bracketed list of them.
VANTOR_ENUM(TShape, std::uint8_t, shCube, shSphere, shCone);
VANTOR_ENUM(TThingOption, std::uint8_t, toFog, toLight, toCull);

// Loaded overrides append here in the order they run; it is cleared before each test so only that
// test's reading shows.
std::vector<std::string> g_log;

// Four singles streamed as one 16-byte binary property, as vectors and colours are.
class TQuad : public TPersistent {
public:
    VANTOR_CLASS(TQuad)
    float v[4] = {0, 0, 0, 0};
    // Coordinates has no getter or setter of its own: the filer hands the bytes it decodes to the
    // first lambda and writes out whatever the second returns, as hex inside braces.
    void DefineProperties(TFiler& filer) override {
        filer.DefineBinaryProperty(
            "Coordinates",
            [this](std::span<const std::uint8_t> data) {
                // Refuses any length but 16 before copying; the "binary length" case gives 4 bytes
                // and expects "Coordinates needs 16 bytes of data, found 4".
                CheckBinarySize(data, 16, "Coordinates");
                std::memcpy(v, data.data(), 16);
            },
            [this] {
                // The bytes go out in memory order, the same order the reader copies them back in,
                // so a float's exact bits survive the round trip.
                std::vector<std::uint8_t> out(16);
                std::memcpy(out.data(), v, 16);
                return out;
            },
            true);
    }
};

// Published only as an object property, so its members appear in the text as dotted paths such as
// Look.Diffuse.Coordinates and Look.Shininess; giving Look itself a value is an error.
class TLook : public TPersistent {
public:
    VANTOR_CLASS(TLook)
    TQuad* Diffuse() const { return diffuse_.get(); }
    int Shininess() const { return shininess_; }
    void SetShininess(int s) { shininess_ = s; }

private:
    // Created along with the object, so the reader always has an instance to fill; Diffuse has no
    // setter.
    std::unique_ptr<TQuad> diffuse_ = std::make_unique<TQuad>();
    int shininess_ = 0;
};

// A collection item written as an item block inside the angle brackets of Points; in kForm, Y = 0
// is left out of the first item, while X = -0 is kept in the second.
class TPointItem : public TCollectionItem {
public:
    VANTOR_CLASS(TPointItem)
    using TCollectionItem::TCollectionItem;
    float X() const { return x_; }
    void SetX(float x) { x_ = x; }
    float Y() const { return y_; }
    void SetY(float y) { y_ = y; }

private:
    float x_ = 0, y_ = 0;
};

// A node that owns its children besides being owned by the form, placed by the set-parent hook.
class TThing : public TComponent {
public:
    VANTOR_CLASS(TThing)
    explicit TThing(TComponent* owner) : TComponent(owner), points_(this, TPointItem::StaticClass()) {}
    // Each child's destructor erases itself from this node's children_, so deleting back() shrinks
    // the vector and the loop ends. The child also leaves its form owner as it is freed, so a node
    // held both by the form and by a parent is freed only once.
    ~TThing() override {
        while (!children_.empty()) delete children_.back();
        // Leaves the parent's list when freed on its own, so the parent never deletes it a second
        // time; ReferencesToFreedComponentsAreCleared checks that Root's list is empty once Leaf
        // is deleted.
        if (parent_ != nullptr) std::erase(parent_->children_, this);
    }

    float Size() const { return size_; }
    void SetSize(float v) { size_ = v; }
    double Weight() const { return weight_; }
    void SetWeight(double v) { weight_ = v; }
    int Count() const { return count_; }
    void SetCount(int v) { count_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    TShape Shape() const { return shape_; }
    void SetShape(TShape v) { shape_ = v; }
    TSet<TThingOption> Options() const { return options_; }
    void SetOptions(TSet<TThingOption> v) { options_ = v; }
    TColor Color() const { return color_; }
    void SetColor(TColor v) { color_ = v; }
    TThing* Target() const { return target_; }
    // Drops the request made to the old target before asking the new one, so each held reference
    // matches one free-notification request; Notification clears target_ if that target is freed.
    void SetTarget(TThing* t) {
        if (target_ != nullptr) target_->RemoveFreeNotification(this);
        target_ = t;
        if (t != nullptr) t->FreeNotification(this);
    }
    TLook* Look() const { return look_.get(); }
    TQuad* Position() const { return position_.get(); }
    TOwnedCollection* Points() const { return const_cast<TOwnedCollection*>(&points_); }

    TNotifyEvent OnClick;
    std::function<void(TObject*, double)> OnStep;

    const std::vector<TThing*>& Children() const { return children_; }
    TThing* Parent() const { return parent_; }

    // Returning true ties the node's placement to GetParentComponent and SetParentComponent: Leaf,
    // written inside Root's block, is read back with Root as its parent while the form stays its
    // owner.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override { return parent_; }
    void SetParentComponent(TComponent* p) override {
        // Only a node can be a parent here; an object read directly inside the form, such as Root
        // or Loose, gets no parent because the form is not a TThing.
        if (auto* node = dynamic_cast<TThing*>(p)) {
            node->children_.push_back(this);
            parent_ = node;
        }
    }
    // Hands the writer this node's children in children_ order, so each is written nested inside
    // this node's block; the second argument is not used.
    void GetChildren(const TGetChildProc& proc, TComponent*) override {
        for (TThing* c : children_) proc(c);
    }
    // The base call comes first. A caption of "boom" then throws, so the "loaded" error case can
    // check that a failure here is reported as "Error loading B: boom". The " reading" suffix
    // would show if csReading were still set, and the expected log never has it.
    void Loaded() override {
        TComponent::Loaded();
        if (caption_ == "boom") throw Exception("boom");
        g_log.push_back("loaded " + Name() + (ComponentState().Contains(csReading) ? " reading" : ""));
    }
    // The base handling runs first, and only a remove notice about the current target resets the
    // reference.
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        if (op == opRemove && c == target_) target_ = nullptr;
    }

private:
    // Matches the Default(1.0f) given in StaticClass, so a fresh node writes no Size line.
    float size_ = 1;
    double weight_ = 0;
    int count_ = 0;
    bool visible_ = true;
    std::string caption_;
    TShape shape_ = shCube;
    TSet<TThingOption> options_;
    // Matches the Color default declared in StaticClass, so a fresh node writes no Color line.
    TColor color_ = clBtnFace;
    TThing* target_ = nullptr;
    std::unique_ptr<TLook> look_ = std::make_unique<TLook>();
    std::unique_ptr<TQuad> position_ = std::make_unique<TQuad>();
    TOwnedCollection points_;
    std::vector<TThing*> children_;
    TThing* parent_ = nullptr;
};

// The form: publishes the handlers that events are bound to.
class TTestForm : public TComponent {
public:
    // ThingClick and ThingStep are published as methods, so "OnClick = ThingClick" in the text
    // binds a node's event to this form's handler by name.
    VANTOR_CLASS(TTestForm)
    using TComponent::TComponent;
    void ThingClick(TObject* sender) { clicked.push_back(sender); }
    void ThingStep(TObject*, double dt) { steps.push_back(dt); }
    void Loaded() override {
        TComponent::Loaded();
        g_log.push_back("loaded form");
    }
    std::vector<TObject*> clicked;
    std::vector<double> steps;
};

const TClassInfo& TQuad::StaticClass() {
    static const TClassInfo info = DefineClass<TQuad, TPersistent>("TQuad");
    return info;
}

const TClassInfo& TLook::StaticClass() {
    // The builder lambda lists the published properties. The base named in DefineClass contributes
    // its own properties as well: the form writes Tag although no builder here lists it.
    static const TClassInfo info = DefineClass<TLook, TPersistent>("TLook", [](TClassBuilder<TLook>& b) {
        b.Object("Diffuse", &TLook::Diffuse);
        b.Integer("Shininess", &TLook::Shininess, &TLook::SetShininess);
    });
    return info;
}

const TClassInfo& TPointItem::StaticClass() {
    static const TClassInfo info =
        DefineClass<TPointItem, TCollectionItem>("TPointItem", [](TClassBuilder<TPointItem>& b) {
            b.Single("X", &TPointItem::X, &TPointItem::SetX);
            b.Single("Y", &TPointItem::Y, &TPointItem::SetY);
        });
    return info;
}

const TClassInfo& TThing::StaticClass() {
    // The properties are registered in the same order they appear in kForm, which is written
    // exactly as the writer writes it. Object and Collection entries take only a getter, because
    // the reader fills the existing instance.
    static const TClassInfo info = DefineClass<TThing, TComponent>("TThing", [](TClassBuilder<TThing>& b) {
        // A Default lets the writer skip a value equal to it. In DefaultsAreNotWritten a fresh
        // node writes no Size, Visible or Color line, and its zero Weight and Count, empty Caption
        // and null Target are not written either.
        b.Single("Size", &TThing::Size, &TThing::SetSize).Default(1.0f);
        b.Double("Weight", &TThing::Weight, &TThing::SetWeight);
        b.Integer("Count", &TThing::Count, &TThing::SetCount);
        b.Boolean("Visible", &TThing::Visible, &TThing::SetVisible).Default(true);
        b.String("Caption", &TThing::Caption, &TThing::SetCaption);
        b.Enumeration("Shape", &TThing::Shape, &TThing::SetShape);
        b.Set("Options", &TThing::Options, &TThing::SetOptions);
        b.Color("Color", &TThing::Color, &TThing::SetColor).Default(clBtnFace);
        // A component property is written as its target's name. kForm names Leaf before Leaf's own
        // block, so the reference can be resolved only once the objects exist.
        b.Component("Target", &TThing::Target, &TThing::SetTarget);
        b.Object("Look", &TThing::Look);
        b.Object("Position", &TThing::Position);
        b.Collection("Points", &TThing::Points);
        // Events are written as handler names. TNotifyEvent and the two-argument std::function are
        // told apart, so binding ThingStep to OnClick fails with "does not fit".
        b.Event("OnClick", &TThing::OnClick);
        b.Event("OnStep", &TThing::OnStep);
    });
    return info;
}

const TClassInfo& TTestForm::StaticClass() {
    static const TClassInfo info = DefineClass<TTestForm, TComponent>("TTestForm", [](TClassBuilder<TTestForm>& b) {
        b.Method("ThingClick", &TTestForm::ThingClick);
        b.Method("ThingStep", &TTestForm::ThingStep);
    });
    return info;
}

// Registration by name is what lets the reader create Root and Loose from "TThing". TPointItem is
// registered too, so the "not a component" case reaches the class check instead of failing with
// "not found".
TClassRegistration r1(TThing::StaticClass());
TClassRegistration r2(TTestForm::StaticClass());
TClassRegistration r3(TPointItem::StaticClass());

// Written exactly as the writer writes it, so the text itself is the round-trip check.
const char* const kForm = R"(object Form1: TTestForm
  Tag = 7
  object Root: TThing
    Size = 2.5
    Weight = 0.1
    Count = -3
    Visible = False
    Caption = '場景 ''one'''#10'two'
    Shape = shCone
    Options = [toFog, toCull]
    Color = clRed
    Target = Leaf
    Look.Diffuse.Coordinates = {CDCC0C3F8FC2F53E295C0F3E0000803F}
    Look.Shininess = 64
    Position.Coordinates = {0000803F00000040000040400000C07F}
    Points = <
      item
        X = 1
      end
      item
        X = -0
        Y = 1e-45
      end>
    OnClick = ThingClick
    object Leaf: TThing
      Color = 12345
      Look.Diffuse.Coordinates = {00000000000000000000000000000000}
      Position.Coordinates = {00000000000000000000000000000000}
      OnClick = ThingClick
      OnStep = ThingStep
    end
  end
  object Loose: TThing
    Size = NaN
    Weight = -Inf
    Look.Diffuse.Coordinates = {00000000000000000000000000000000}
    Position.Coordinates = {00000000000000000000000000000000}
  end
end
)";

// Each test gets a fresh form with no name and no owner to read into.
class FormStream : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    TTestForm form{nullptr};
};

} // namespace

TEST_F(FormStream, ReadsEveryKindOfValueAndWritesTheSameText) {
    // Reads into the existing form instead of creating one, so the root line's class must be
    // TTestForm, as the "root class" error case shows.
    ReadRootComponent(&form, kForm);
    EXPECT_EQ(form.Name(), "Form1");
    EXPECT_EQ(form.Tag(), 7);
    // Leaf counts here although it is nested in Root: the form owns every object in the text, and
    // nesting only sets the parent.
    ASSERT_EQ(form.ComponentCount(), 3);
    auto* root = dynamic_cast<TThing*>(form.FindComponent("Root"));
    auto* leaf = dynamic_cast<TThing*>(form.FindComponent("Leaf"));
    auto* loose = dynamic_cast<TThing*>(form.FindComponent("Loose"));
    ASSERT_TRUE(root && leaf && loose);

    EXPECT_EQ(root->Size(), 2.5f);
    EXPECT_EQ(root->Weight(), 0.1);
    EXPECT_EQ(root->Count(), -3);
    EXPECT_FALSE(root->Visible());
    // '' inside quotes is one quote, and #10 outside them is a newline joined to the next quoted
    // run.
    EXPECT_EQ(root->Caption(), "場景 'one'\ntwo");
    EXPECT_EQ(root->Shape(), shCone);
    EXPECT_EQ(root->Options(), (TSet<TThingOption>{toFog, toCull}));
    EXPECT_EQ(root->Color(), clRed);
    EXPECT_EQ(root->Target(), leaf);
    EXPECT_EQ(root->Look()->Diffuse()->v[0], 0.55f);
    EXPECT_EQ(root->Look()->Diffuse()->v[3], 1.0f);
    EXPECT_EQ(root->Look()->Shininess(), 64);
    ASSERT_EQ(root->Points()->Count(), 2);
    auto* p1 = static_cast<TPointItem*>(root->Points()->Items(1));
    // -0 keeps its sign, and 1e-45 reads as the smallest subnormal float.
    EXPECT_TRUE(std::signbit(p1->X()));
    EXPECT_EQ(p1->Y(), std::numeric_limits<float>::denorm_min());
    // Checked on bits rather than by equality, since a NaN compares equal to nothing; the exact
    // pattern shows the binary block was copied, not converted.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(root->Position()->v[3]), 0x7FC00000u);
    EXPECT_EQ(leaf->Color(), 12345);
    EXPECT_TRUE(std::isnan(loose->Size()));
    EXPECT_EQ(loose->Weight(), -std::numeric_limits<double>::infinity());

    // The set-parent hook placed the leaf; events call the form's handlers.
    EXPECT_EQ(leaf->Parent(), root);
    EXPECT_EQ(root->Children(), (std::vector<TThing*>{leaf}));
    EXPECT_EQ(loose->Parent(), nullptr);
    root->OnClick(root);
    leaf->OnStep(leaf, 0.25);
    EXPECT_EQ(form.clicked, (std::vector<TObject*>{root}));
    EXPECT_EQ(form.steps, (std::vector<double>{0.25}));

    // Loaded once everything is read, in read order, the root first; nothing is still reading.
    EXPECT_EQ(g_log, (std::vector<std::string>{"loaded form", "loaded Root", "loaded Leaf", "loaded Loose"}));
    EXPECT_FALSE(root->IsLoading());

    // Comparing the whole text checks writing and reading at once.
    EXPECT_EQ(WriteComponent(&form), kForm);
}

TEST_F(FormStream, WrittenTreeReadsBackBitForBit) {
    ReadRootComponent(&form, kForm);
    std::string first = WriteComponent(&form);
    // A null owner makes the reader create the root from its class name; the caller owns the
    // result, hence the unique_ptr.
    TComponent* copy = ReadComponent(first, nullptr);
    std::unique_ptr<TComponent> owned(copy);
    EXPECT_EQ(copy->ClassName(), "TTestForm");
    EXPECT_EQ(WriteComponent(copy), first);
    auto* leaf = dynamic_cast<TThing*>(copy->FindComponent("Leaf"));
    ASSERT_NE(leaf, nullptr);
    // References are resolved within the new tree, to the copy's own Leaf.
    EXPECT_EQ(dynamic_cast<TThing*>(copy->FindComponent("Root"))->Target(), leaf);
    leaf->OnClick(leaf);
    // The event is bound to the copy's handler, not to the first form's.
    EXPECT_EQ(static_cast<TTestForm*>(copy)->clicked, (std::vector<TObject*>{leaf}));
}

TEST_F(FormStream, DefaultsAreNotWritten) {
    auto* thing = new TThing(&form);
    thing->SetName("Plain");
    // A form with no name writes only its class after "object". The Coordinates blocks are written
    // even though they are all zero.
    EXPECT_EQ(WriteComponent(&form),
              "object TTestForm\n"
              "  object Plain: TThing\n"
              "    Look.Diffuse.Coordinates = {00000000000000000000000000000000}\n"
              "    Position.Coordinates = {00000000000000000000000000000000}\n"
              "  end\n"
              "end\n");
}

TEST_F(FormStream, ReferencesToFreedComponentsAreCleared) {
    ReadRootComponent(&form, kForm);
    auto* root = dynamic_cast<TThing*>(form.FindComponent("Root"));
    // Freeing Leaf sends its remove notice, which clears Root's Target, and its destructor takes
    // it out of Root's children.
    delete form.FindComponent("Leaf");
    EXPECT_EQ(root->Target(), nullptr);
    EXPECT_TRUE(root->Children().empty());
}

TEST(FormStreamValues, StringsAndFloatsKeepTheirExactValue) {
    // Quotes are doubled inside a quoted run, and a control character goes out as # followed by
    // its code, outside the quotes.
    EXPECT_EQ(QuoteString(""), "''");
    EXPECT_EQ(QuoteString("it's"), "'it''s'");
    EXPECT_EQ(QuoteString("\t"), "#9");
    // 0.1f is written as 0.1 rather than as its full decimal expansion; -0 keeps its sign, and
    // infinity is written as Inf.
    EXPECT_EQ(FormatSingle(0.1f), "0.1");
    EXPECT_EQ(FormatSingle(-0.0f), "-0");
    EXPECT_EQ(FormatDouble(0.1), "0.1");
    EXPECT_EQ(FormatSingle(std::numeric_limits<float>::infinity()), "Inf");
}

namespace {

// One malformed text per case, with the exact message expected; name becomes the suffix of the
// generated test.
struct ReadErrorCase {
    const char* name;
    const char* text;
    const char* message;
};

const ReadErrorCase kReadErrors[] = {
    {"no object", "thing Form1: TTestForm\nend\n", "Line 1: 'object' expected but 'thing' found"},
    {"missing equals", "object Form1: TTestForm\n  Tag 7\nend\n", "Line 2: '=' expected but number 7 found"},
    {"missing end", "object Form1: TTestForm\n  object A: TThing\n  end\n", "Line 4: Identifier expected but end of text found"},
    {"trailing text", "object Form1: TTestForm\nend\nend\n", "Line 3: Text after the final 'end'"},
    {"unterminated string", "object Form1: TTestForm\n  object A: TThing\n    Caption = 'abc\n  end\nend\n",
     "Line 3: Unterminated string"},
    {"bad hex", "object Form1: TTestForm\n  object A: TThing\n    Position.Coordinates = {00GG}\n  end\nend\n",
     "Line 3: Invalid binary data"},
    {"odd hex", "object Form1: TTestForm\n  object A: TThing\n    Position.Coordinates = {000}\n  end\nend\n",
     "Line 3: Binary data with an odd number of hexadecimal digits"},
    {"bad utf8", "object Form1: TTestForm\n  object A: TThing\n    Caption = '\xC3('\n  end\nend\n",
     "Line 3: Invalid UTF-8 text"},
    {"unknown class", "object Form1: TTestForm\n  object A: TThing\n  end\n  object B: TGLNothing\n  end\nend\n",
     "Line 4: Class TGLNothing not found"},
    {"not a component", "object Form1: TTestForm\n  object A: TPointItem\n  end\nend\n",
     "Line 2: TPointItem is not a component class"},
    {"duplicate name", "object Form1: TTestForm\n  object A: TThing\n  end\n  object a: TThing\n  end\nend\n",
     "Line 4: Error creating a: A component named a already exists"},
    {"unknown property", "object Form1: TTestForm\n  object A: TThing\n    Sise = 1\n  end\nend\n",
     "Line 3: Error reading A.Sise: Property Sise does not exist"},
    {"unknown sub-property", "object Form1: TTestForm\n  object A: TThing\n    Look.Shine = 1\n  end\nend\n",
     "Line 3: Error reading A.Look.Shine: Property Shine does not exist"},
    {"boolean kind", "object Form1: TTestForm\n  object A: TThing\n    Visible = 1\n  end\nend\n",
     "Line 3: Error reading A.Visible: Invalid property value: True or False expected"},
    {"integer kind", "object Form1: TTestForm\n  object A: TThing\n    Count = 1.5\n  end\nend\n",
     "Line 3: Error reading A.Count: Invalid property value: integer expected"},
    {"integer range", "object Form1: TTestForm\n  object A: TThing\n    Count = 3000000000\n  end\nend\n",
     "Line 3: Error reading A.Count: Integer value 3000000000 out of range"},
    {"float range", "object Form1: TTestForm\n  object A: TThing\n    Size = 1e99\n  end\nend\n",
     "Line 3: Error reading A.Size: Floating-point value 1e99 out of range"},
    {"string kind", "object Form1: TTestForm\n  object A: TThing\n    Caption = Hello\n  end\nend\n",
     "Line 3: Error reading A.Caption: Invalid property value: string expected"},
    {"enumerator", "object Form1: TTestForm\n  object A: TThing\n    Shape = shTorus\n  end\nend\n",
     "Line 3: Error reading A.Shape: Invalid property value: one of TShape expected"},
    {"set member", "object Form1: TTestForm\n  object A: TThing\n    Options = [toFog, toRain]\n  end\nend\n",
     "Line 3: Error reading A.Options: Invalid property value: toRain is not a TThingOption value"},
    {"colour name", "object Form1: TTestForm\n  object A: TThing\n    Color = clPlaid\n  end\nend\n",
     "Line 3: Error reading A.Color: Invalid property value: unknown identifier clPlaid"},
    {"object value", "object Form1: TTestForm\n  object A: TThing\n    Look = 3\n  end\nend\n",
     "Line 3: Error reading A.Look: Invalid property value: the properties of Look are set one by one"},
    {"binary length", "object Form1: TTestForm\n  object A: TThing\n    Position.Coordinates = {0000803F}\n  end\nend\n",
     "Line 3: Error reading A.Position.Coordinates: Coordinates needs 16 bytes of data, found 4"},
    {"binary kind", "object Form1: TTestForm\n  object A: TThing\n    Position.Coordinates = 1\n  end\nend\n",
     "Line 3: Error reading A.Position.Coordinates: Invalid property value: binary data expected"},
    {"item property", "object Form1: TTestForm\n  object A: TThing\n    Points = <\n      item\n        Z = 1\n      end>\n  end\nend\n",
     "Line 5: Error reading A.Points[0].Z: Property Z does not exist"},
    {"missing reference", "object Form1: TTestForm\n  object A: TThing\n    Target = Nobody\n  end\nend\n",
     "Line 3: Error reading A.Target: Component Nobody not found"},
    {"reference class", "object Form1: TTestForm\n  object A: TThing\n    Target = Form1\n  end\nend\n",
     "Line 3: Error reading A.Target: Invalid property value: Form1 is not a TThing"},
    {"missing handler", "object Form1: TTestForm\n  object A: TThing\n    OnClick = ThingKlick\n  end\nend\n",
     "Line 3: Error reading A.OnClick: Handler ThingKlick not found"},
    {"handler signature", "object Form1: TTestForm\n  object A: TThing\n    OnClick = ThingStep\n  end\nend\n",
     "Line 3: Error reading A.OnClick: Invalid property value: handler ThingStep does not fit OnClick"},
    {"root class", "object Form1: TThing\nend\n", "Line 1: The text describes a TThing, not a TTestForm"},
    {"loaded", "object Form1: TTestForm\n  object B: TThing\n    Caption = 'boom'\n  end\n  object A: TThing\n  end\nend\n",
     "Line 2: Error loading B: boom"},
};

class FormReadErrors : public ::testing::TestWithParam<ReadErrorCase> {};

} // namespace

// A failed read must free every component it created and take the form out of its loading state.
TEST_P(FormReadErrors, NameTheLineAndFreeWhatWasCreated) {
    const ReadErrorCase& c = GetParam();
    g_log.clear();
    TTestForm form(nullptr);
    try {
        ReadRootComponent(&form, c.text);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_FALSE(form.IsLoading());
    // Only the root may have completed its loading before the failure.
    for (const std::string& entry : g_log) EXPECT_EQ(entry, "loaded form");
}

// gtest parameter names allow only letters, digits and underscores, so "unknown sub-property"
// becomes unknown_sub_property.
INSTANTIATE_TEST_SUITE_P(Cases, FormReadErrors, ::testing::ValuesIn(kReadErrors),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ' || ch == '-') ch = '_';
                             return n;
                         });

TEST(FormReadErrorsNested, FailedReadFreesNestedNodesOnce) {
    // The parent frees its child before the reader reaches it in its own list.
    const char* text =
        "object Form1: TTestForm\n"
        "  object A: TThing\n"
        "    object B: TThing\n"
        "      object C: TThing\n"
        "      end\n"
        "    end\n"
        "  end\n"
        "  object D: TThing\n"
        "    Count = x\n"
        "  end\n"
        "end\n";
    // Both ways of reading must free A, B and C once each; D's Count = x fails only after they
    // exist.
    EXPECT_THROW(ReadComponent(text, nullptr), EReadError);
    TTestForm form(nullptr);
    EXPECT_THROW(ReadRootComponent(&form, text), EReadError);
    EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(FormReadErrorsNested, DeepNestingIsRefused) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "object TThing\n";
    for (int i = 0; i < 5000; ++i) text += "end\n";
    try {
        ReadComponent(text, nullptr);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Line 102: Objects nested too deeply");
    }
}

TEST(ComponentData, ValuesReadBackInOrderAndKindsAreChecked) {
    // Each value is written with a kind tag; reads must come in the same order and ask for the
    // same kinds.
    TComponentDataWriter w;
    w.WriteInteger(-7);
    w.WriteBoolean(true);
    w.WriteString("場景");
    const float raw[2] = {1.5f, -2};
    w.Write(raw, sizeof raw);

    TComponentDataReader r(w.Data());
    EXPECT_EQ(r.ReadInteger(), -7);
    EXPECT_TRUE(r.ReadBoolean());
    EXPECT_EQ(r.ReadString(), "場景");
    float back[2];
    r.Read(back, sizeof back);
    EXPECT_EQ(back[1], -2.0f);
    EXPECT_TRUE(r.AtEnd());
    // Reading past the end throws instead of returning a default.
    EXPECT_THROW(r.ReadBoolean(), EReadError);

    TComponentDataReader wrongKind(w.Data());
    // A fresh reader over the same data starts at the integer, so asking for a boolean is a kind
    // mismatch.
    EXPECT_THROW(wrongKind.ReadBoolean(), EReadError);
    // A string length beyond the data is refused, not allocated.
    const std::uint8_t hostile[] = {kDataTagString, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
    // The length after the string tag is far larger than the single byte that follows it.
    TComponentDataReader truncated(hostile);
    EXPECT_THROW(truncated.ReadString(), EReadError);
}

// A form read inside another form is both owned by it and placed in it: it is written once.
TEST(FormStreamValues, AFormInsideAFormIsWrittenOnceAndReadsBack) {
    // Inner is both owned by Outer and placed in it.
    const char* text = "object Outer: TForm\n  object Inner: TForm\n    Tag = 3\n  end\nend\n";
    std::unique_ptr<vantor::TComponent> root(vantor::ReadComponent(text, nullptr));
    const std::string written = vantor::WriteComponent(root.get());
    // Equal first and last positions mean "object Inner" does not appear twice.
    EXPECT_EQ(written.find("object Inner"), written.rfind("object Inner")) << written;
    std::unique_ptr<vantor::TComponent> again(vantor::ReadComponent(written, nullptr));
    EXPECT_EQ(vantor::WriteComponent(again.get()), written);
}
