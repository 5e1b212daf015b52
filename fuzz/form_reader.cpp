// Feeds arbitrary text to the form reader. Whatever is read must write back to a text that reads
// again and writes to the same text; whatever fails must fail with EReadError and leak nothing.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "platform/Properties.h"
#include "scene/GLMisc.h"

using namespace vantor;

namespace {

// Three values give the Shape enumeration and the Shapes set a name table for the reader to match
// identifiers against.
VANTOR_ENUM(TFuzzShape, std::uint8_t, fsCube, fsSphere, fsCone);

// A component with one published property of each kind the class builder offers here, and parent
// links, so that fuzzed text can nest objects and exercise every value decoder.
class TFuzzThing : public TGLUpdateAbleComponent {
public:
    VANTOR_CLASS(TFuzzThing)
    explicit TFuzzThing(TComponent* owner)
        : TGLUpdateAbleComponent(owner),
          position_(std::make_unique<TGLCoordinates4>(this, TVec4{0, 0, 0, 1}, ckFree)),
          nodes_(std::make_unique<TGLNodes>(this)) {}
    // Each child's own destructor erases it from children_ through its parent_, so deleting the
    // back element shrinks the vector and the loop ends; then this object leaves its parent and
    // drops its free notification on the target.
    ~TFuzzThing() override {
        while (!children_.empty()) delete children_.back();
        if (parent_ != nullptr) std::erase(parent_->children_, this);
        SetTarget(nullptr);
    }

    int Count() const { return count_; }
    void SetCount(int v) { count_ = v; }
    float Size() const { return size_; }
    void SetSize(float v) { size_ = v; }
    double Time() const { return time_; }
    void SetTime(double v) { time_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    TFuzzShape Shape() const { return shape_; }
    void SetShape(TFuzzShape v) { shape_ = v; }
    TSet<TFuzzShape> Shapes() const { return shapes_; }
    void SetShapes(TSet<TFuzzShape> v) { shapes_ = v; }
    TColor Color() const { return color_; }
    void SetColor(TColor v) { color_ = v; }
    TFuzzThing* Target() const { return target_; }
    // Moving the free notification from the old target to the new one lets Notification clear
    // target_ when the target is destroyed first.
    void SetTarget(TFuzzThing* t) {
        if (target_ != nullptr) target_->RemoveFreeNotification(this);
        target_ = t;
        if (t != nullptr) t->FreeNotification(this);
    }
    TGLCoordinates4* Position() const { return position_.get(); }
    TGLNodes* Nodes() const { return nodes_.get(); }
    TNotifyEvent OnClick;

    // Every thing reports having a parent, and GetParentComponent returns null for a root.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override { return parent_; }
    // Only another TFuzzThing becomes a parent; any other component passed here is ignored and
    // parent_ stays null.
    void SetParentComponent(TComponent* p) override {
        if (auto* node = dynamic_cast<TFuzzThing*>(p)) {
            node->children_.push_back(this);
            parent_ = node;
        }
    }
    // Children are reported in the order they were attached, so a write keeps the order of the
    // text that was read.
    void GetChildren(const TGetChildProc& proc, TComponent*) override {
        for (TFuzzThing* c : children_) proc(c);
    }
    // Clearing target_ on removal keeps the Target property from pointing at a freed component.
    void Notification(TComponent* c, TOperation op) override {
        TGLUpdateAbleComponent::Notification(c, op);
        if (op == opRemove && c == target_) target_ = nullptr;
    }

private:
    int count_ = 0;
    float size_ = 1;
    double time_ = 0;
    bool visible_ = true;
    std::string caption_;
    TFuzzShape shape_ = fsCube;
    TSet<TFuzzShape> shapes_;
    TColor color_ = clBtnFace;
    TFuzzThing* target_ = nullptr;
    std::unique_ptr<TGLCoordinates4> position_;
    std::unique_ptr<TGLNodes> nodes_;
    std::vector<TFuzzThing*> children_;
    TFuzzThing* parent_ = nullptr;
};

class TFuzzForm : public TGLUpdateAbleComponent {
public:
    VANTOR_CLASS(TFuzzForm)
    using TGLUpdateAbleComponent::TGLUpdateAbleComponent;
    void Clicked(TObject*) {}
};

// Property defaults declared here match the field initialisers (size_ 1, visible_ true, color_
// clBtnFace); Position and Nodes have only getters because the object owns them and their contents
// are filled in place.
const TClassInfo& TFuzzThing::StaticClass() {
    static const TClassInfo info =
        DefineClass<TFuzzThing, TGLUpdateAbleComponent>("TFuzzThing", [](TClassBuilder<TFuzzThing>& b) {
            b.Integer("Count", &TFuzzThing::Count, &TFuzzThing::SetCount);
            b.Single("Size", &TFuzzThing::Size, &TFuzzThing::SetSize).Default(1.0f);
            b.Double("Time", &TFuzzThing::Time, &TFuzzThing::SetTime);
            b.Boolean("Visible", &TFuzzThing::Visible, &TFuzzThing::SetVisible).Default(true);
            b.String("Caption", &TFuzzThing::Caption, &TFuzzThing::SetCaption);
            b.Enumeration("Shape", &TFuzzThing::Shape, &TFuzzThing::SetShape);
            b.Set("Shapes", &TFuzzThing::Shapes, &TFuzzThing::SetShapes);
            b.Color("Color", &TFuzzThing::Color, &TFuzzThing::SetColor).Default(clBtnFace);
            b.Component("Target", &TFuzzThing::Target, &TFuzzThing::SetTarget);
            b.Object("Position", &TFuzzThing::Position);
            b.Collection("Nodes", &TFuzzThing::Nodes);
            // The event is published so that an OnClick line can name the form's Clicked method.
            b.Event("OnClick", &TFuzzThing::OnClick);
        });
    return info;
}

// Clicked is published as a method by name, giving OnClick values in the text something to resolve
// to.
const TClassInfo& TFuzzForm::StaticClass() {
    static const TClassInfo info =
        DefineClass<TFuzzForm, TGLUpdateAbleComponent>("TFuzzForm", [](TClassBuilder<TFuzzForm>& b) {
            b.Method("Clicked", &TFuzzForm::Clicked);
        });
    return info;
}

// Registration runs during static initialisation, before the first input, so both class names can
// be created by name while reading.
TClassRegistration registerThing(TFuzzThing::StaticClass());
TClassRegistration registerForm(TFuzzForm::StaticClass());

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<TComponent> root;
    try {
        // No owner is given, so the unique_ptr alone frees the root and, through ownership,
        // whatever it read.
        root.reset(ReadComponent(text, nullptr));
    } catch (const EReadError&) {
        return 0;
    }
    // The first write is the normalised text; reading it again outside any try means even a read
    // error here is reported, and a second write must match it byte for byte or the process
    // aborts.
    const std::string written = WriteComponent(root.get());
    std::unique_ptr<TComponent> again(ReadComponent(written, nullptr));
    if (WriteComponent(again.get()) != written) std::abort();
    return 0;
}
