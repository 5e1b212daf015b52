#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Properties.h"

using namespace vantor;

namespace {

std::vector<std::string> g_freed;

// Records its destruction and the notifications it receives.
class TProbe : public TComponent {
public:
    VANTOR_CLASS(TProbe)
    explicit TProbe(TComponent* owner, std::string label = "") : TComponent(owner), label_(std::move(label)) {}
    ~TProbe() override { g_freed.push_back(label_); }

    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        if (op == opRemove && c == watched) watched = nullptr;
        seen.push_back({c, op});
    }

    TComponent* watched = nullptr;
    std::vector<std::pair<TComponent*, TOperation>> seen;

private:
    std::string label_;
};

const TClassInfo& TProbe::StaticClass() {
    static const TClassInfo info = DefineClass<TProbe, TComponent>("TProbe");
    return info;
}

// A node that owns its children besides being owned by a form, as scene objects are.
class TNode : public TProbe {
public:
    VANTOR_CLASS(TNode)
    using TProbe::TProbe;
    ~TNode() override {
        while (!children.empty()) {
            TNode* c = children.back();
            children.pop_back();
            c->parent = nullptr;
            delete c;
        }
        if (parent != nullptr) std::erase(parent->children, this);
    }
    void Append(TNode* child) {
        children.push_back(child);
        child->parent = this;
    }
    std::vector<TNode*> children;
    TNode* parent = nullptr;
};

const TClassInfo& TNode::StaticClass() {
    static const TClassInfo info = DefineClass<TNode, TProbe>("TNode");
    return info;
}

} // namespace

TEST(Component, OwnerFreesOwnedInReverseOrderOfCreation) {
    g_freed.clear();
    {
        TProbe form(nullptr, "form");
        new TProbe(&form, "a");
        new TProbe(&form, "b");
        new TProbe(new TProbe(&form, "c"), "c.child");
        ASSERT_EQ(form.ComponentCount(), 3);
        EXPECT_EQ(form.Components(1)->ComponentIndex(), 1);
    }
    // A destructor body runs before the component frees what it owns.
    EXPECT_EQ(g_freed, (std::vector<std::string>{"form", "c", "c.child", "b", "a"}));
}

TEST(Component, ComponentFreedDirectlyLeavesItsOwner) {
    TProbe form(nullptr);
    auto* a = new TProbe(&form);
    delete a;
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_THROW(form.Components(0), EListError);
}

TEST(Component, NodesOwnedByFormAndByParentAreFreedOnce) {
    g_freed.clear();
    {
        TProbe form(nullptr, "form");
        auto* root = new TNode(&form, "root");
        auto* child = new TNode(&form, "child");
        auto* grandchild = new TNode(&form, "grandchild");
        auto* other = new TNode(&form, "other");
        root->Append(child);
        child->Append(grandchild);
        // Re-parented after creation: the form's order no longer follows the tree.
        grandchild->Append(other);
    }
    std::sort(g_freed.begin(), g_freed.end());
    EXPECT_EQ(g_freed, (std::vector<std::string>{"child", "form", "grandchild", "other", "root"}));
}

TEST(Component, NamesAreIdentifiersUniqueUnderTheOwner) {
    TComponent form(nullptr);
    auto* a = new TComponent(&form);
    auto* b = new TComponent(&form);
    a->SetName("Cube1");
    EXPECT_THROW(b->SetName("cube1"), EComponentError);
    EXPECT_THROW(b->SetName("1Cube"), EComponentError);
    EXPECT_THROW(b->SetName("Cube 2"), EComponentError);
    EXPECT_EQ(b->Name(), "");
    b->SetName("Cube2");
    EXPECT_EQ(form.FindComponent("CUBE2"), b);
    try {
        b->SetName("Cube1");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "A component named Cube1 already exists");
    }
    // Moving a component to an owner that has its name is refused too.
    TComponent other(nullptr);
    auto* c = new TComponent(&other);
    c->SetName("Cube1");
    EXPECT_THROW(form.InsertComponent(c), EComponentError);
    EXPECT_EQ(c->Owner(), &other);
}

TEST(Component, FreeNotificationClearsReferencesAcrossOwners) {
    TProbe formA(nullptr), formB(nullptr);
    auto* camera = new TProbe(&formA);
    auto* target = new TProbe(&formB);
    camera->watched = target;
    camera->FreeNotification(target);
    delete target;
    EXPECT_EQ(camera->watched, nullptr);

    // After RemoveFreeNotification nothing is said, and freeing the watcher first is safe.
    auto* target2 = new TProbe(&formB);
    camera->FreeNotification(target2);
    camera->RemoveFreeNotification(target2);
    camera->seen.clear();
    delete target2;
    EXPECT_TRUE(camera->seen.empty());

    auto* target3 = new TProbe(&formB);
    camera->FreeNotification(target3);
    delete camera;
    delete target3; // must not notify the freed camera
}

// Each of two components that refer to each other asks for the other's free notification; the
// one that lets go of its reference first (a setter taking another value, or its destructor) must
// not cancel the other's request.
TEST(Component, MutualReferencesKeepTheirOwnFreeNotifications) {
    TProbe formA(nullptr), formB(nullptr);
    auto* a = new TProbe(&formA);
    auto* b = new TProbe(&formB);
    a->watched = b;
    b->FreeNotification(a);
    b->watched = a;
    a->FreeNotification(b);
    a->RemoveFreeNotification(b);
    b->watched = nullptr;
    delete b;
    EXPECT_EQ(a->watched, nullptr);

    // Referring to the same component twice (two properties) asks twice; letting go of one
    // reference keeps the other's.
    auto* c = new TProbe(&formB);
    a->watched = c;
    c->FreeNotification(a);
    c->FreeNotification(a);
    c->RemoveFreeNotification(a);
    delete c;
    EXPECT_EQ(a->watched, nullptr);
}

TEST(Component, OwnerTellsItsComponentsOfInsertAndRemove) {
    TProbe form(nullptr);
    auto* watcher = new TProbe(&form);
    auto* item = new TProbe(&form);
    watcher->watched = item;
    ASSERT_FALSE(watcher->seen.empty());
    EXPECT_EQ(watcher->seen.back(), (std::pair<TComponent*, TOperation>{item, opInsert}));
    delete item;
    EXPECT_EQ(watcher->watched, nullptr);
    EXPECT_EQ(watcher->seen.back(), (std::pair<TComponent*, TOperation>{item, opRemove}));
}

namespace {
bool g_sawDestroying = false;
struct TDestroyChecker : TComponent {
    using TComponent::TComponent;
    ~TDestroyChecker() override { g_sawDestroying = Owner() == nullptr && IsDestroying(); }
};
} // namespace

TEST(Component, DestroyingMarksOwnedComponents) {
    {
        TComponent form(nullptr);
        new TDestroyChecker(&form);
    }
    EXPECT_TRUE(g_sawDestroying);
}

TEST(Component, AssignWithoutRuleRaisesConvertError) {
    TComponent a(nullptr), b(nullptr);
    try {
        a.Assign(&b);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TComponent to a TComponent");
    }
    EXPECT_THROW(a.Assign(nullptr), EConvertError);
}

namespace {

class TValueItem : public TCollectionItem {
public:
    VANTOR_CLASS(TValueItem)
    using TCollectionItem::TCollectionItem;
    int Value() const { return value_; }
    void SetValue(int v) {
        value_ = v;
        Changed(false);
    }
    void Assign(const TPersistent* source) override {
        if (auto* s = dynamic_cast<const TValueItem*>(source)) {
            value_ = s->value_;
            return;
        }
        TCollectionItem::Assign(source);
    }

private:
    int value_ = 0;
};

const TClassInfo& TValueItem::StaticClass() {
    static const TClassInfo info = DefineClass<TValueItem, TCollectionItem>("TValueItem");
    return info;
}

class TRecordingCollection : public TOwnedCollection {
public:
    using TOwnedCollection::TOwnedCollection;
    std::vector<TCollectionItem*> updates;

protected:
    void Update(TCollectionItem* item) override { updates.push_back(item); }
};

} // namespace

TEST(Collection, UpdatesArriveOutsideBatchesOnly) {
    TComponent owner(nullptr);
    TRecordingCollection c(&owner, TValueItem::StaticClass());
    EXPECT_EQ(c.GetOwner(), &owner);
    auto* a = static_cast<TValueItem*>(c.Add());
    EXPECT_EQ(c.updates, (std::vector<TCollectionItem*>{nullptr}));
    c.updates.clear();
    a->SetValue(3);
    EXPECT_EQ(c.updates, (std::vector<TCollectionItem*>{a}));

    c.updates.clear();
    c.BeginUpdate();
    c.Add();
    a->SetValue(4);
    c.BeginUpdate();
    c.EndUpdate();
    EXPECT_TRUE(c.updates.empty());
    c.EndUpdate();
    EXPECT_EQ(c.updates, (std::vector<TCollectionItem*>{nullptr}));
}

TEST(Collection, ItemsOrderIndexAndAssign) {
    TCollection c(TValueItem::StaticClass());
    for (int v : {10, 20, 30}) static_cast<TValueItem*>(c.Add())->SetValue(v);
    auto* inserted = static_cast<TValueItem*>(c.Insert(1));
    inserted->SetValue(15);
    c.Items(3)->SetIndex(0);
    std::vector<int> values;
    for (int i = 0; i < c.Count(); ++i) values.push_back(static_cast<TValueItem*>(c.Items(i))->Value());
    EXPECT_EQ(values, (std::vector<int>{30, 10, 15, 20}));
    EXPECT_EQ(c.FindItemID(inserted->ID()), inserted);
    EXPECT_THROW(c.Items(4), EListError);
    EXPECT_THROW(c.Insert(9), EListError);

    TCollection copy(TValueItem::StaticClass());
    copy.Add();
    copy.Assign(&c);
    ASSERT_EQ(copy.Count(), 4);
    EXPECT_EQ(static_cast<TValueItem*>(copy.Items(2))->Value(), 15);

    c.Delete(0);
    delete c.Items(0);
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(static_cast<TValueItem*>(c.Items(0))->Value(), 15);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
}

TEST(ClassRegistry, CreatesRegisteredClassesByName) {
    RegisterClass(TProbe::StaticClass());
    RegisterClass(TProbe::StaticClass()); // again: nothing
    TComponent form(nullptr);
    TComponent* p = CreateComponent("tprobe", &form);
    EXPECT_EQ(p->ClassName(), "TProbe");
    EXPECT_EQ(p->Owner(), &form);
    EXPECT_TRUE(p->InheritsFrom(TComponent::StaticClass()));
    EXPECT_FALSE(p->InheritsFrom(TNode::StaticClass()));

    try {
        CreateComponent("TGLNothing", &form);
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TGLNothing not found");
    }
    RegisterClass(TValueItem::StaticClass());
    EXPECT_THROW(CreateComponent("TValueItem", &form), EFilerError);
    static const TClassInfo impostor("TProbe", &TComponent::StaticClass());
    EXPECT_THROW(RegisterClass(impostor), EFilerError);
    UnRegisterClass(TProbe::StaticClass());
    EXPECT_EQ(GetClass("TProbe"), nullptr);
}
